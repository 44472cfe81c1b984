#!/usr/bin/env bash
# Runs a script in a real window on a virtual X display through the script
# host: the script opens a managed window with a text button and a polygon
# region, each with a procedure that fills a square of its own colour, and
# binds Escape to ending itself. The test clicks the button, then the region,
# with xdotool, checks each square on screenshots only after its click, and
# checks that Escape ends the host with status 0.
# Usage: xvfb_script_window.sh <binary-dir> <source-dir>
set -euo pipefail

for tool in xvfb-run xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "xvfb_script_window: $tool is not installed; skipped."
        exit 0
    fi
done

binary_dir=$(cd "$1" && pwd)
host=$binary_dir/script_host
assembler=$binary_dir/intasm
for tool in import convert xauth python3; do
    command -v "$tool" >/dev/null || { echo "xvfb_script_window: $tool is missing" >&2; exit 1; }
done
for built in "$host" "$assembler"; do
    [ -x "$built" ] || { echo "xvfb_script_window: $built is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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

cat >"$work/look.py" <<'LOOK'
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

width, height, pixels = read_ppm(sys.argv[2])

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
    return "other"

# The squares: the button's at (100, 400), the region's at (400, 400), 40 wide.
print(kind(120, 420), kind(420, 420))
LOOK

cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
host=$1
work=$2
cd "$work/run"
export XDG_RUNTIME_DIR=$work/run
export SDL_VIDEODRIVER=x11
unset DUNMARL2_FULLSCREEN

fail() { echo "xvfb_script_window: $*" >&2; cat host.log >&2 || true; exit 1; }

"$host" window.int >host.log 2>&1 &
pid=$!
stop() { kill "$pid" 2>/dev/null || true; }
trap stop EXIT

shot() { import -window root shot.png 2>/dev/null && convert shot.png shot.ppm 2>/dev/null; }
look() { python3 "$work/look.py" squares shot.ppm; }
# Takes screenshots until the squares look other than $1.
wait_change() {
    local seen=$1
    for attempt in $(seq 1 40); do
        kill -0 "$pid" 2>/dev/null || fail "the host ended early"
        if shot; then
            seen=$(look)
            [ "$seen" != "$1" ] && { echo "$seen"; return 0; }
        fi
        sleep 0.25
    done
    echo "$seen"
}
# Where the host last put the cursor.
cursor() { grep '^mouse ' host.log | tail -1 | cut -d' ' -f2-; }
wait_cursor_change() {
    local seen=$1
    for attempt in $(seq 1 40); do
        seen=$(cursor)
        [ "$seen" != "$1" ] && { echo "$seen"; return 0; }
        sleep 0.1
    done
    echo "$seen"
}
# Steers the cursor into the rectangle (left top right bottom), step by step
# whatever the scale of the motion.
steer() {
    local left=$1 top=$2 right=$3 bottom=$4
    local tx=$(( (left + right) / 2 )) ty=$(( (top + bottom) / 2 ))
    local at x y
    for attempt in $(seq 1 10); do
        at=$(cursor)
        read -r x y <<<"$at"
        if [ "$x" -ge "$left" ] && [ "$x" -le "$right" ] && [ "$y" -ge "$top" ] && [ "$y" -le "$bottom" ]; then
            return 0
        fi
        xdotool mousemove_relative -- $(( (tx - x) * 2 )) $(( (ty - y) * 2 ))
        wait_cursor_change "$at" >/dev/null
    done
    fail "the cursor did not reach $left $top $right $bottom (it is at $(cursor))"
}

window=""
for attempt in $(seq 1 40); do
    kill -0 "$pid" 2>/dev/null || fail "the host ended early"
    window=$(xdotool search --name "DUNMARL II script host" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.25
done
[ -n "$window" ] || fail "no window appeared"
xdotool windowfocus --sync "$window"
for attempt in $(seq 1 40); do
    [ -n "$(cursor)" ] && break
    sleep 0.1
done
[ -n "$(cursor)" ] || fail "the host reports no cursor"

# Before any click neither square is drawn.
shot || fail "no screenshot"
squares=$(look)
[ "$squares" = "other other" ] || fail "the squares show '$squares' before any click"

steer 50 45 150 65
xdotool click 1
squares=$(wait_change "other other")
[ "$squares" = "red other" ] || fail "a click on the button gave '$squares', not 'red other'"
echo "xvfb_script_window: the button's procedure drew its square"

steer 320 220 400 280
xdotool click 1
squares=$(wait_change "red other")
[ "$squares" = "red green" ] || fail "a click on the region gave '$squares', not 'red green'"
echo "xvfb_script_window: the region's procedure drew its square"

xdotool key --window "$window" Escape
ended=0
for attempt in $(seq 1 40); do
    if ! kill -0 "$pid" 2>/dev/null; then
        ended=1
        break
    fi
    sleep 0.25
done
[ "$ended" = 1 ] || fail "Escape did not end the host"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "the host ended with status $status after Escape"
echo "xvfb_script_window: Escape ends the script and the host"
INSIDE

# Under the leak checker: the desktop bus library that SDL opens on X keeps a
# block it never frees; that one is not ours to report.
printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp"

xvfb-run -a -s '-screen 0 1280x1024x24' bash "$work/inside.sh" "$host" "$work"
