#!/usr/bin/env bash
# Starts the program in a real window on a virtual X display and drives it
# with xdotool: the mouse cursor is drawn and follows the mouse, a typed key
# shows in the typing window, a click on the box changes its colour, and
# Escape ends the program. Each step is checked on a screenshot taken before
# and after it.
# Usage: xvfb_input.sh <binary-dir> <source-dir>
set -euo pipefail

for tool in xvfb-run xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "xvfb_input: $tool is not installed; skipped."
        exit 0
    fi
done

binary_dir=$1
program=$(cd "$binary_dir" && pwd)/dunmarl2
for tool in import convert xauth python3; do
    command -v "$tool" >/dev/null || { echo "xvfb_input: $tool is missing" >&2; exit 1; }
done
[ -x "$program" ] || { echo "xvfb_input: $program is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/look.py" <<'LOOK'
import sys

# Places on the 640 x 480 screen, as game/main.cpp puts them.
TYPING = (16, 392, 240, 24)  # left, top, width, height
BOX = (200, 24, 80, 64)

# The arrow: 1 outline, F fill, 0 transparent; its hot spot is (1, 1).
ARROW = [
    "11111110",
    "1FFFFF10",
    "1FFFF110",
    "1FFFF110",
    "1FFFFF11",
    "1F11FFF1",
    "11111FF1",
    "00001111",
]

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
    r, g, b = pixels[i:i + 3]
    return r if r == g == b else -1

# The stand-in main draws the arrow white (252 on the grey ramp) on black.
def arrow_at(left, top):
    for row in range(8):
        for col in range(8):
            kind = ARROW[row][col]
            if kind != "0" and at(left + col, top + row) != (252 if kind == "F" else 0):
                return False
    return True

def find_cursor():
    found = []
    for top in range(0, 480 - 7):
        for left in range(0, 640 - 7):
            if at(left + 1, top + 1) == 252 and at(left, top) == 0 and arrow_at(left, top):
                found.append((left + 1, top + 1))
    return found

what = sys.argv[1]
if what == "cursor":
    found = find_cursor()
    print("%d %d" % found[0] if len(found) == 1 else "none")
elif what == "box":
    left, top, w, h = BOX
    # Away from where the cursor may stand.
    print(at(left + w - 4, top + h - 4))
elif what == "typed":
    left, top, w, h = TYPING
    print(sum(1 for y in range(top, top + h) for x in range(left, left + w) if at(x, y) == 252))
LOOK

cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
program=$1
work=$2
mkdir -p "$work/run"
cd "$work/run"
export XDG_RUNTIME_DIR=$work/run
export SDL_VIDEODRIVER=x11
unset DUNMARL2_FULLSCREEN

fail() { echo "xvfb_input: $*" >&2; cat program.log >&2 || true; exit 1; }

DUNMARL2_EXIT_AFTER_MS=120000 "$program" >program.log 2>&1 &
pid=$!
stop() { kill "$pid" 2>/dev/null || true; }
trap stop EXIT

shot() { import -window root shot.png 2>/dev/null && convert shot.png shot.ppm 2>/dev/null; }
look() { python3 "$work/look.py" "$1" shot.ppm; }
# Takes screenshots until the look of $1 gives something other than $2.
wait_change() {
    local seen=$2
    for attempt in $(seq 1 40); do
        kill -0 "$pid" 2>/dev/null || fail "the program ended early"
        if shot; then
            seen=$(look "$1")
            [ "$seen" != "$2" ] && { echo "$seen"; return 0; }
        fi
        sleep 0.25
    done
    echo "$seen"
}

# The window, focused (there is no window manager to do it).
window=""
for attempt in $(seq 1 40); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended early"
    window=$(xdotool search --name "DUNMARL II" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.25
done
[ -n "$window" ] || fail "no window appeared"
xdotool windowfocus --sync "$window"

# Before: the arrow mid-screen, the typing window empty, the box dark.
cursor=$(wait_change cursor none)
[ "$cursor" = "320 240" ] || fail "the cursor is at '$cursor', not at 320 240"
[ "$(look typed)" = 0 ] || fail "the typing window shows text before any key"
box=$(look box)
[ "$box" = 64 ] || fail "the box shows grey $box before any click, not 64"
echo "xvfb_input: the cursor is drawn mid-screen"

xdotool key --window "$window" a
typed=$(wait_change typed 0)
[ "$typed" != 0 ] || fail "a typed key did not show in the typing window"
echo "xvfb_input: a typed key shows in the typing window"

# The host pointer moves twice as far as the cursor on the doubled display.
xdotool mousemove_relative -- 60 40
cursor=$(wait_change cursor "320 240")
[ "$cursor" != "320 240" ] && [ "$cursor" != none ] || fail "the cursor did not follow the mouse ('$cursor')"
echo "xvfb_input: the cursor moved from 320 240 to $cursor"

# Onto the box, step by step, whatever the scale of the motion.
target_x=240
target_y=56
for attempt in $(seq 1 8); do
    read -r x y <<<"$cursor"
    if [ "$x" -ge 204 ] && [ "$x" -le 270 ] && [ "$y" -ge 28 ] && [ "$y" -le 80 ]; then
        break
    fi
    xdotool mousemove_relative -- $(( (target_x - x) * 2 )) $(( (target_y - y) * 2 ))
    cursor=$(wait_change cursor "$cursor")
    [ "$cursor" != none ] || fail "the cursor was lost on its way to the box"
done
read -r x y <<<"$cursor"
[ "$x" -ge 204 ] && [ "$x" -le 270 ] && [ "$y" -ge 28 ] && [ "$y" -le 80 ] ||
    fail "the cursor did not reach the box (it is at $cursor)"
xdotool click 1
box=$(wait_change box 64)
[ "$box" = 188 ] || fail "a click on the box left it grey $box, not 188"
xdotool click 1
box=$(wait_change box 188)
[ "$box" = 64 ] || fail "a second click left the box grey $box, not 64"
echo "xvfb_input: clicks on the box change its colour"

xdotool key --window "$window" Escape
ended=0
for attempt in $(seq 1 40); do
    if ! kill -0 "$pid" 2>/dev/null; then
        ended=1
        break
    fi
    sleep 0.25
done
[ "$ended" = 1 ] || fail "Escape did not end the program"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "the program ended with status $status after Escape"
echo "xvfb_input: Escape ends the program"
INSIDE

# Under the leak checker: the desktop bus library that SDL opens on X keeps a
# block it never frees; that one is not ours to report.
printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp"

xvfb-run -a -s '-screen 0 1280x1024x24' bash "$work/inside.sh" "$program" "$work"
