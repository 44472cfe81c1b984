#!/usr/bin/env bash
# Starts the program itself headless (SDL's dummy drivers) in a copy of the
# build's sample game and plays a recording: 'n' for a new game, F12 once the
# map is up, then Ctrl+Q and 'y' back to the menu, and the end of the
# recording, which ends the run. It must exit with status 0. The screenshot
# that F12 wrote must show the temple's plaque, which the map script puts up:
# its fill colour over the plaque's rectangle in the top-left corner, with
# the temple's name on it in another colour. After the game the menu must
# look as it did before it (the plaque went with the map).
# Usage: program_scripts.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_program_scripts
binary_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
mkvcr=$binary_dir/mkvcr
[ -x "$mkvcr" ] || { echo "$name: $mkvcr is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$source_dir/tests/scripts/lib/game.bash"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DUNMARL2_VCR_RECORD DUNMARL2_EXIT_AFTER_MS

# Scan codes: n 0x31, F12 0x58, left Ctrl 0x1D, q 0x10, y 0x15; a release
# is the code with bit 7 set. The start-up movies come first (a poll a frame,
# about a hundred), so the keys start at poll 260.
cat >"$work/scripts.txt" <<'VCR'
start 320 240
key 0 260 0x31    # n
key 0 261 0xB1
key 0 300 0x14   # t: the first premade
key 0 301 0x94
key 0 400 0x58   # F12
key 0 401 0xD8
key 0 460 0x1D   # Ctrl+Q
key 0 461 0x10
key 0 462 0x90
key 0 463 0x9D
key 0 520 0x15   # y
key 0 521 0x95
mouse 0 800 0 0 0
VCR

"$mkvcr" "$work/scripts.txt" "$work/scripts.vcr" || { echo "$name: mkvcr failed" >&2; exit 1; }
copy_game "$work/run"
keep_for_again "$work/run"
status=0
(cd "$work/run" && XDG_RUNTIME_DIR=$work/run DUNMARL2_VCR_PLAY=$work/scripts.vcr \
    DUNMARL2_SCREEN_LOG=$work/screens.log timeout "$hang_limit" "$program" >"$work/run.out" 2>&1) || status=$?
if [ "$status" != 0 ]; then
    cat "$work/run.out" >&2
    echo "$name: the run ended with status $status" >&2
    exit 1
fi
play_again "$work/run" "$work/scripts.vcr" "$work/screens.log" || exit 1
shot=$(ls "$work/run"/scr*.bmp 2>/dev/null | head -n 1 || true)
[ -n "$shot" ] || { echo "$name: F12 wrote no screenshot" >&2; exit 1; }

python3 - "$shot" "$work/screens.log" <<'CHECK'
import struct
import sys

data = open(sys.argv[1], "rb").read()
if data[:2] != b"BM":
    sys.exit("the screenshot is not a BMP file")
offset = struct.unpack_from("<I", data, 10)[0]
width, height = struct.unpack_from("<ii", data, 18)
bits = struct.unpack_from("<H", data, 28)[0]
header = struct.unpack_from("<I", data, 14)[0]
if bits != 8:
    sys.exit("the screenshot has %d bits a pixel, not 8" % bits)
palette = data[14 + header:offset]
row = (width + 3) & ~3

def colour(x, y):
    line = height - 1 - y if height > 0 else y
    index = data[offset + line * row + x]
    b, g, r = palette[4 * index], palette[4 * index + 1], palette[4 * index + 2]
    return (r, g, b)

# The plaque: 200 x 40 at the view's top-left corner, its fill three parts
# red, one part green, three parts blue.
counts = {}
for y in range(40):
    for x in range(200):
        c = colour(x, y)
        counts[c] = counts.get(c, 0) + 1
fill, most = max(counts.items(), key=lambda item: item[1])
r, g, b = fill
if most < 200 * 40 * 3 // 4 or not (r > 2 * g and b > 2 * g and abs(r - b) < 40):
    sys.exit("the plaque's rectangle is not mostly its fill colour: %s on %d pixels" % (fill, most))
# The temple's name on its first line: pixels of another colour there.
text = sum(1 for y in range(6, 18) for x in range(8, 192) if colour(x, y) != fill)
if text < 20:
    sys.exit("no text on the plaque (%d pixels differ from its fill)" % text)
outside = colour(300, 200)
if outside == fill:
    sys.exit("the fill colour is not the plaque's alone")

screens = [tuple(line.split()) for line in open(sys.argv[2])]
menu_before = [h for n, h in screens if 210 <= int(n) < 260]
if not menu_before or len(set(menu_before)) != 1:
    sys.exit("the menu is not steady on the screen before 'n'")
menu = menu_before[0]
on_map = [h for n, h in screens if 300 <= int(n) < 400]
if not on_map or menu in on_map:
    sys.exit("the map is not on the screen before F12")
after = [h for n, h in screens if int(n) >= 720]
if not after or any(h != menu for h in after):
    sys.exit("after the game the menu looks otherwise than before it")
print("the plaque (%s on %d of 8000 pixels, %d text pixels), then the menu as before" % (fill, most, text))
CHECK
echo "$name: the map script's plaque shows in the game and goes with it; the run ends with status 0"
