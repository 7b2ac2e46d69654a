#!/bin/sh
# vtreplay --encoding: Shift JIS output, whole and one byte per chunk (a double-byte character
# split between chunks), decodes to the same screen; an encoding without a converter is refused.
set -eu
vtreplay=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# "abc", HIRAGANA A and I, the two kanji of "Japan", then DEC line drawing.
printf 'abc \202\240\202\242 \223\372\226\173\r\n\033(0lqk\033(B\r\n' > "$dir/input"
printf 'abc \343\201\202\343\201\204 \346\227\245\346\234\254\n\342\224\214\342\224\200\342\224\220\n\ncursor 2 0\nreplies \n' > "$dir/expected"

for chunk in 4096 1; do
    "$vtreplay" --rows 3 --columns 20 --chunk "$chunk" --encoding 8 "$dir/input" > "$dir/got"
    cmp "$dir/expected" "$dir/got" || { echo "Shift JIS in chunks of $chunk:"; cat "$dir/got"; exit 1; }
done
"$vtreplay" --rows 3 --columns 20 --encoding 0x80000A01 "$dir/input" > "$dir/got"
cmp "$dir/expected" "$dir/got"

if "$vtreplay" --encoding 999 "$dir/input" > /dev/null 2>&1; then
    echo "encoding 999 was accepted"
    exit 1
fi
