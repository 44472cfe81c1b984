#!/usr/bin/env bash
# Records an input session against the stand-in main in a real window on a
# virtual X display, driven with xdotool (a key typed, a click on the box, a
# click on the name button, a name typed into the text prompt, Escape), then
# plays the recording back without a display and compares the screens of
# both runs at every input poll they share. The runs log a hash of the whole
# screen, cursor included, at each poll (DUNMARL2_SCREEN_LOG).
# Usage: vcr_session.sh <binary-dir> <source-dir>
set -euo pipefail

for tool in xvfb-run xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "vcr_session: $tool is not installed; skipped."
        exit 0
    fi
done

binary_dir=$1
program=$(cd "$binary_dir" && pwd)/dunmarl2
for tool in import convert xauth python3; do
    command -v "$tool" >/dev/null || { echo "vcr_session: $tool is missing" >&2; exit 1; }
done
[ -x "$program" ] || { echo "vcr_session: $program is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/look.py" <<'LOOK'
import sys

# Places on the 640 x 480 screen, as game/main.cpp puts them.
TYPING = (16, 392, 240, 24)  # left, top, width, height
BOX = (200, 24, 80, 64)
PROMPT = (200, 160)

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

# The 640 x 480 mode is shown twice as large, centred on the 1280 x 1024
# display: screen pixel (x, y) covers display pixels from (2x, 32 + 2y).
def at(x, y):
    dx, dy = 2 * x + 1, 32 + 2 * y + 1
    i = (dy * width + dx) * 3
    r, g, b = pixels[i:i + 3]
    return r if r == g == b else -1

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
    print(at(left + w - 4, top + h - 4))
elif what == "typed":
    left, top, w, h = TYPING
    print(sum(1 for y in range(top, top + h) for x in range(left, left + w) if at(x, y) == 252))
elif what == "prompt":
    # The bars of the pattern show there unless the prompt covers them.
    x, y = PROMPT
    print(at(x + 20, y + 4))
LOOK

cat >"$work/compare.py" <<'COMPARE'
import sys

def read(path):
    polls = {}
    for line in open(path):
        number, value = line.split()
        polls[int(number)] = value
    return polls

recorded = read(sys.argv[1])
played = read(sys.argv[2])
common = sorted(set(recorded) & set(played))
if len(common) < 100:
    sys.exit("only %d polls in both runs (%d recorded, %d played)" %
             (len(common), len(recorded), len(played)))
wrong = [n for n in common if recorded[n] != played[n]]
if wrong:
    sys.exit("%d of %d polls show other screens, the first at poll %d" %
             (len(wrong), len(common), wrong[0]))
looks = len(set(recorded[n] for n in common))
if looks < 5:
    sys.exit("the session showed only %d different screens" % looks)
print("%d polls compared, %d different screens" % (len(common), looks))
COMPARE

cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
program=$1
work=$2
mkdir -p "$work/run"
cd "$work/run"
export XDG_RUNTIME_DIR=$work/run
export SDL_VIDEODRIVER=x11
unset DUNMARL2_FULLSCREEN

fail() { echo "vcr_session: $*" >&2; cat program.log >&2 || true; exit 1; }

DUNMARL2_EXIT_AFTER_MS=120000 DUNMARL2_VCR_RECORD=$work/session.vcr \
    DUNMARL2_SCREEN_LOG=$work/recorded.log "$program" >program.log 2>&1 &
pid=$!
stop() { kill "$pid" 2>/dev/null || true; }
trap stop EXIT

shot() { import -window root shot.png 2>/dev/null && convert shot.png shot.ppm 2>/dev/null; }
look() { python3 "$work/look.py" "$1" shot.ppm; }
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
# Moves the cursor into the rectangle (left, top, right, bottom) step by step,
# whatever the scale of the motion.
move_into() {
    local cursor=$1 x y
    for attempt in $(seq 1 8); do
        read -r x y <<<"$cursor"
        if [ "$x" -ge "$2" ] && [ "$x" -le "$4" ] && [ "$y" -ge "$3" ] && [ "$y" -le "$5" ]; then
            echo "$cursor"
            return 0
        fi
        xdotool mousemove_relative -- $(( (($2 + $4) / 2 - x) * 2 )) $(( (($3 + $5) / 2 - y) * 2 ))
        cursor=$(wait_change cursor "$cursor")
        [ "$cursor" != none ] || fail "the cursor was lost"
    done
    fail "the cursor did not reach ($2, $3)-($4, $5) (it is at $cursor)"
}

window=""
for attempt in $(seq 1 40); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended early"
    window=$(xdotool search --name "DUNMARL II" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.25
done
[ -n "$window" ] || fail "no window appeared"
xdotool windowfocus --sync "$window"

cursor=$(wait_change cursor none)
[ "$cursor" != none ] || fail "no cursor is drawn"

xdotool key --window "$window" a
typed=$(wait_change typed 0)
[ "$typed" != 0 ] || fail "a typed key did not show"

cursor=$(move_into "$cursor" 210 34 270 80)
xdotool click 1
box=$(wait_change box 64)
[ "$box" != 64 ] || fail "a click on the box did not change it"

# The name button: a text button inside the window at (296, 24).
cursor=$(move_into "$cursor" 308 32 340 42)
before=$(look prompt)
xdotool click 1
prompt=$(wait_change prompt "$before")
[ "$prompt" != "$before" ] || fail "the name button did not open the prompt"
xdotool type --window "$window" --delay 150 Ada
sleep 0.5
xdotool key --window "$window" Return
after=$(wait_change prompt "$prompt")
[ "$after" = "$before" ] || fail "the prompt did not close on Enter"
typed_now=$(look typed)
[ "$typed_now" -gt "$typed" ] || fail "the name did not reach the typing window"
sleep 0.5

xdotool key --window "$window" Escape
for attempt in $(seq 1 40); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
done
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "the recording run ended with status $status"
echo "vcr_session: recorded a session of $(stat -c %s "$work/session.vcr") bytes"
INSIDE

printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp"

xvfb-run -a -s '-screen 0 1280x1024x24' bash "$work/inside.sh" "$program" "$work"

# The playback, headless; it ends with the recorded Escape.
mkdir -p "$work/play"
status=0
(cd "$work/play" && XDG_RUNTIME_DIR=$work/play SDL_VIDEODRIVER=dummy DUNMARL2_EXIT_AFTER_MS=120000 \
    DUNMARL2_VCR_PLAY=$work/session.vcr DUNMARL2_SCREEN_LOG=$work/played.log \
    timeout 150 "$program" >"$work/play.log" 2>&1) || status=$?
[ "$status" = 0 ] || { cat "$work/play.log" >&2; echo "vcr_session: the playback ended with status $status" >&2; exit 1; }
python3 "$work/compare.py" "$work/recorded.log" "$work/played.log" ||
    { echo "vcr_session: the playback does not show the recorded screens" >&2; exit 1; }
echo "vcr_session: the playback shows the recorded screens"
