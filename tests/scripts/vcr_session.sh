#!/usr/bin/env bash
# Records an input session against the stand-in main in a real window on a
# virtual X display, driven with xdotool (a key typed, a click on the box, a
# click on the name button, a name typed into the text prompt, Escape), then
# plays the recording back without a display and compares the screens of
# both runs at every input poll they share. The runs log a hash of the whole
# screen, cursor included, at each poll (DUNMARL2_SCREEN_LOG). Each step of
# the recording waits until the screen shows its result.
# Usage: vcr_session.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_vcr_session

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$name: $tool is not installed; skipped."
        exit 0
    fi
done

binary_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
program=$binary_dir/dunmarl2
for tool in convert xauth mcookie python3; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing" >&2; exit 1; }
done
[ -x "$program" ] || { echo "$name: $program is not built" >&2; exit 1; }

work=$(mktemp -d)
source "$source_dir/tests/scripts/lib/display.bash"
trap 'display_stop; rm -rf "$work"' EXIT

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

display_start
mkdir -p "$work/run"
cd "$work/run"
export XDG_RUNTIME_DIR=$work/run
DUNMARL2_EXIT_AFTER_MS=240000 DUNMARL2_VCR_RECORD=$work/session.vcr \
    DUNMARL2_SCREEN_LOG=$work/recorded.log "$program" >program.log 2>&1 &
pid=$!

cursor=none
cursor_found() { cursor=$(look cursor); echo "the cursor is at $cursor"; [ "$cursor" != none ]; }
# The cursor is found and stands elsewhere than at $1, or inside the
# rectangle ($2, $3)-($4, $5).
cursor_moved() {
    cursor=$(look cursor)
    echo "the cursor is at $cursor"
    [ "$cursor" != none ] || return 1
    [ "$cursor" != "$1" ] || cursor_in "$2" "$3" "$4" "$5"
}
cursor_in() {
    local x y
    read -r x y <<<"$cursor"
    [ "$x" -ge "$1" ] && [ "$x" -le "$3" ] && [ "$y" -ge "$2" ] && [ "$y" -le "$4" ]
}
# Moves the cursor into the rectangle (left, top, right, bottom) step by step,
# whatever the scale of the motion.
move_into() {
    local x y
    for attempt in $(seq 1 8); do
        cursor_in "$@" && return 0
        read -r x y <<<"$cursor"
        xdotool mousemove_relative -- $(((($1 + $3) / 2 - x) * 2)) $(((($2 + $4) / 2 - y) * 2))
        wait_for "the cursor moved on from $cursor towards ($1, $2)-($3, $4)" \
            cursor_moved "$cursor" "$@"
    done
    cursor_in "$@" || fail "the cursor did not reach ($1, $2)-($3, $4) (it is at $cursor)"
}
typed_more_than() { typed=$(look typed); echo "$typed pixels typed"; [ "$typed" -gt "$1" ]; }
box_not() { box=$(look box); echo "the box is grey $box"; [ "$box" != "$1" ]; }
prompt_not() { prompt=$(look prompt); echo "the prompt's place is grey $prompt"; [ "$prompt" != "$1" ]; }
# The prompt gone and the name in the typing window.
name_typed() {
    prompt=$(look prompt)
    typed_now=$(look typed)
    echo "the prompt's place is grey $prompt, $typed_now pixels typed"
    [ "$prompt" = "$1" ] && [ "$typed_now" -gt "$2" ]
}

wait_for_window "DUNMARL II"
timeout "$deadline" xdotool windowfocus --sync "$window" || fail "the window did not take the focus"
wait_for "the cursor was drawn" cursor_found

xdotool key --window "$window" a
wait_for "a typed key showed" typed_more_than 0

move_into 210 34 270 80
xdotool click 1
wait_for "a click on the box changed it" box_not 64

# The name button: a text button inside the window at (296, 24).
move_into 308 32 340 42
before=$(look prompt)
xdotool click 1
wait_for "the name button opened the prompt" prompt_not "$before"
xdotool type --window "$window" --delay 150 Ada
xdotool key --window "$window" Return
wait_for "the prompt closed on Enter with the name in the typing window" name_typed "$before" "$typed"

xdotool key --window "$window" Escape
wait_for_end "Escape"
[ "$status" = 0 ] || fail "the recording run ended with status $status"
echo "$name: recorded a session of $(stat -c %s "$work/session.vcr") bytes"
display_stop

# The playback, headless; it ends with the recorded Escape.
mkdir -p "$work/play"
status=0
(cd "$work/play" && XDG_RUNTIME_DIR=$work/play SDL_VIDEODRIVER=dummy DUNMARL2_EXIT_AFTER_MS=120000 \
    DUNMARL2_VCR_PLAY=$work/session.vcr DUNMARL2_SCREEN_LOG=$work/played.log \
    timeout 150 "$program" >"$work/play.log" 2>&1) || status=$?
[ "$status" = 0 ] || { cat "$work/play.log" >&2; echo "$name: the playback ended with status $status" >&2; exit 1; }
python3 "$work/compare.py" "$work/recorded.log" "$work/played.log" ||
    { echo "$name: the playback does not show the recorded screens" >&2; exit 1; }
echo "$name: the playback shows the recorded screens"
