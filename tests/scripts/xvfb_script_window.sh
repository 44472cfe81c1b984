#!/usr/bin/env bash
# Runs a script in a real window on a virtual X display through the script
# host: the script opens a managed window with a text button and a polygon
# region, each with a procedure that fills a square of its own colour, and
# binds Escape to ending itself. The test clicks the button, then the region,
# with xdotool, checks each square on screenshots only after its click, and
# checks that Escape ends the host with status 0. Each step waits until the
# screen (or the host's log, for the cursor) shows its result.
# Usage: xvfb_script_window.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_script_window

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$name: $tool is not installed; skipped."
        exit 0
    fi
done

binary_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
host=$binary_dir/script_host
assembler=$binary_dir/intasm
for tool in convert xauth mcookie python3; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing" >&2; exit 1; }
done
for built in "$host" "$assembler"; do
    [ -x "$built" ] || { echo "$name: $built is not built" >&2; exit 1; }
done

work=$(mktemp -d)
source "$source_dir/tests/scripts/lib/display.bash"
trap 'display_stop; rm -rf "$work"' EXIT
mkdir -p "$work/run"

cat >"$work/run/window.s" <<'SCRIPT'
.start
push "w"
push 0
push 0
push 640
push 480
createwin
push "w"
select
push 0
push 0
push 0
fillwin
push "b"
push 40
push 40
push 120
push 30
addbutton
push "b"
push "Press"
addbuttontext
push "b"
push 0
push 0
push 0
push #on_button
addbuttonproc
push "r"
push 300
push 200
push 420
push 200
push 420
push 300
push 300
push 300
push 9
addregion
push "r"
push 0
push 0
push 0
push #on_region
addregionproc
push 27
push #on_escape
addkey
showwin
stop_prog
.proc unused
pop
push_base 0
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
.proc on_button
pop
push_base 0
push 100
push 400
push 40
push 40
push 1
push 0
push 0
fillrect
showwin
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
.proc on_region
pop
push_base 0
push 400
push 400
push 40
push 40
push 0
push 1
push 0
fillrect
showwin
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
.proc on_escape
pop
push_base 0
exit
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
SCRIPT
"$assembler" "$work/run/window.s" "$work/run/window.int"

cat >"$work/squares.py" <<'SQUARES'
import sys

def read_ppm(path):
    data = open(path, "rb").read()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    return int(fields[1]), int(fields[2]), data[at + 1:]

width, height, pixels = read_ppm(sys.argv[1])

# The display is 1280 x 1024: the 640 x 480 mode is shown twice as large,
# centred, so screen pixel (x, y) covers display pixels from (2x, 32 + 2y).
def at(x, y):
    dx, dy = 2 * x + 1, 32 + 2 * y + 1
    i = (dy * width + dx) * 3
    return tuple(pixels[i:i + 3])

def kind(x, y):
    r, g, b = at(x, y)
    if r > 150 and g < 100 and b < 100:
        return "red"
    if g > 150 and r < 100 and b < 100:
        return "green"
    if r < 50 and g < 50 and b < 50:
        return "black"
    return "other"

# The squares: the button's at (100, 400), the region's at (400, 400), 40 wide.
print(kind(120, 420), kind(420, 420))
SQUARES

display_start
cd "$work/run"
export XDG_RUNTIME_DIR=$work/run
"$host" window.int >program.log 2>&1 &
pid=$!

# What the squares show on the last screenshot: red, green, black (the
# window's fill, neither square drawn) or other.
squares=""
squares_are() {
    squares=$("$python" -S "$work/squares.py" "$work/shot.ppm")
    echo "the squares show '$squares'"
    [ "$squares" = "$1" ]
}
# Where the host last put the cursor, as its log says.
cursor=""
cursor_now() { cursor=$(grep '^mouse ' program.log | tail -1 | cut -d' ' -f2- || true); }
cursor_known() { cursor_now; echo "the host reports the cursor at '${cursor:-nowhere}'"; [ -n "$cursor" ]; }
inside() {
    local x y
    read -r x y <<<"$cursor"
    [ "$x" -ge "$1" ] && [ "$x" -le "$3" ] && [ "$y" -ge "$2" ] && [ "$y" -le "$4" ]
}
# The cursor stands elsewhere than at $1, or inside the rectangle $2..$5.
cursor_moved() {
    cursor_now
    echo "the host reports the cursor at '${cursor:-nowhere}'"
    [ -n "$cursor" ] || return 1
    [ "$cursor" != "$1" ] || inside "$2" "$3" "$4" "$5"
}
# Steers the cursor into the rectangle (left top right bottom), step by step
# whatever the scale of the motion.
steer() {
    local left=$1 top=$2 right=$3 bottom=$4
    local tx=$(((left + right) / 2)) ty=$(((top + bottom) / 2))
    local x y attempt
    cursor_now
    for attempt in $(seq 1 10); do
        inside "$left" "$top" "$right" "$bottom" && return 0
        read -r x y <<<"$cursor"
        xdotool mousemove_relative -- $(((tx - x) * 2)) $(((ty - y) * 2))
        wait_for "the cursor moved on from $cursor towards $left $top $right $bottom" \
            cursor_moved "$cursor" "$left" "$top" "$right" "$bottom"
    done
    inside "$left" "$top" "$right" "$bottom" ||
        fail "the cursor did not reach $left $top $right $bottom (it is at $cursor)"
}

# The window, focused (there is no window manager to do it), its first
# picture with neither square drawn, and the cursor the host reports.
focus_window "DUNMARL II script host"
wait_for "the window showed with neither square drawn" squares_are "black black"
wait_for "the host reported its cursor" cursor_known

steer 50 45 150 65
xdotool click 1
wait_for "a click on the button filled its square red" squares_are "red black"
echo "$name: the button's procedure drew its square"

steer 320 220 400 280
xdotool click 1
wait_for "a click on the region filled its square green" squares_are "red green"
echo "$name: the region's procedure drew its square"

xdotool key --window "$window" Escape
wait_for_end "Escape"
[ "$status" = 0 ] || fail "the host ended with status $status after Escape"
echo "$name: Escape ends the script and the host"
