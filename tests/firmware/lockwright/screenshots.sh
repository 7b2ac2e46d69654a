#!/usr/bin/env bash
# Screenshots of Lockwright's stages 1, 2 and 3 (and the password sheet) under Xvfb, to look at.
# Usage: tests/firmware/lockwright/screenshots.sh [build directory] [output directory]
# Runs as root, like the tests: the directory store it makes must belong to root.
set -euo pipefail
build="${1:-build}"
out="${2:-$build/screenshots}"
mkdir -p "$out"
cmake --build "$build" --target lockwright_screenshots >/dev/null
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build/tests/firmware/lockwright/lockwright_screenshots" "$out"
