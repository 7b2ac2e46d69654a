#!/usr/bin/env bash
# Fails when a model layer includes a Qt Gui or Widgets header.
set -u
root=${1:-.}
hits=$(grep -rnE '#\s*include\s*[<"](QtGui|QtWidgets|QtPrintSupport)?/?(Q(Application|Widget|Window|Painter|Font|Color|Image|Pixmap|GuiApplication|KeyEvent|MouseEvent|Clipboard|Screen|Icon)\b|QtGui/|QtWidgets/)' \
  "$root/Vizadera/engine" "$root/Vizadera/profiles" "$root/host/foundation" 2>/dev/null)
if [ -n "$hits" ]; then
  echo "Qt Gui or Widgets headers in a model layer:"
  echo "$hits"
  exit 1
fi
echo "model layers are free of Qt Gui and Widgets"
