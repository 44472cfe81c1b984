#!/usr/bin/env bash
# Starts the program in a real window on a virtual X display larger than
# the window, without a window manager, in a copy of the sample game whose
# main menu art is damaged in the patch folder: the start stops with the box
# that names the file. The box must stand over the program's window, centred
# across it and inside it, not at its lower right; a click on its OK ends
# the program with status 1.
# Usage: xvfb_error_box.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_error_box

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$name: $tool is not installed; skipped."
        exit 0
    fi
done

binary_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
for tool in convert xauth mcookie python3; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
source "$source_dir/tests/scripts/lib/display.bash"
source "$source_dir/tests/scripts/lib/game.bash"
trap 'display_stop; rm -rf "$work"' EXIT
copy_game "$work/run"
mkdir -p "$work/run/data/art/intrface"
printf 'damaged' >"$work/run/data/art/intrface/mainmenu.frm"
# The window (twice the game's screen) is centred on the display with room
# on every side, where a box counted from the window twice would show.
display_size=1920x1200
display_start

cd "$work/run"
export XDG_RUNTIME_DIR=$work/run
DUNMARL2_EXIT_AFTER_MS=$hang_limit_ms "$program" >program.log 2>&1 &
pid=$!

wait_for_window "DUNMARL II"
read -r win_x win_y win_w win_h < <(xdotool getwindowgeometry --shell "$window" |
    sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=//p' | tr '\n' ' '; echo)
echo "$name: the window stands at ($win_x, $win_y), $win_w x $win_h"

# The box: the rectangle of the message box's own grey (SDL draws it in
# 56, 54, 53), "x0 y0 x1 y1", or none.
box=none
box_found() {
    box=$("$python" -S - "$work/shot.ppm" <<'BOX'
import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(b"\n", 3)
width, height = map(int, parts[1].split())
pixels = parts[3]
grey = b"\x38\x36\x35"
xs, ys = [], []
for y in range(0, height, 2):
    row = pixels[3 * width * y:3 * width * (y + 1)]
    at = row.find(grey)
    while at != -1:
        if at % 3 == 0:
            xs.append(at // 3)
            ys.append(y)
        at = row.find(grey, at + 3)
print("none" if len(xs) < 500 else "%d %d %d %d" % (min(xs), min(ys), max(xs), max(ys)))
BOX
)
    echo "the box is at $box"
    [ "$box" != none ]
}
wait_for "the box naming the damaged art showed" box_found
read -r x0 y0 x1 y1 <<<"$box"
box_middle=$(((x0 + x1) / 2))
window_middle=$((win_x + win_w / 2))
echo "$name: the box spans ($x0, $y0)-($x1, $y1); its middle $box_middle, the window's $window_middle"
[ "$x0" -ge "$win_x" ] && [ "$x1" -lt $((win_x + win_w)) ] && [ "$y0" -ge "$win_y" ] &&
    [ "$y1" -lt $((win_y + win_h)) ] || fail "the box does not stand inside the window"
[ $((box_middle - window_middle)) -le 4 ] && [ $((window_middle - box_middle)) -le 4 ] ||
    fail "the box is not centred across the window"

# Its OK button, in the middle of its lower part: a click ends the start.
xdotool mousemove "$box_middle" $((y1 - 20)) click 1
wait_for_end "a click on the box's OK"
[ "$status" = 1 ] || fail "the refused start ended with status $status"
echo "$name: the box stands centred over the window, and its OK ends the start with status 1"
