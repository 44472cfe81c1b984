#!/usr/bin/env bash
# Records an input session with the game in a real window on a virtual X
# display, driven with xdotool: the main menu, 'n' for a new game on the
# sample map, turning the player (',' and '.'), Home, F1 for the help screen
# and a key to leave it, Ctrl+Q and 'y' back to the menu, and 'e'. Then plays
# the recording back without a display and compares the screens of both runs
# at every input poll they share; the menu, the map and the help screen must
# each show in the playback too. The runs log a hash of the whole screen,
# cursor included, at each poll (DUNMARL2_SCREEN_LOG). Each step of the
# recording waits until the screen shows its result. The start-up movies keep
# time by the clock, not by the polls, so the comparison starts at the first
# poll that shows the menu.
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
for tool in convert xauth mcookie python3; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
source "$source_dir/tests/scripts/lib/display.bash"
source "$source_dir/tests/scripts/lib/game.bash"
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
menu = sys.argv[4]
start = min([n for n in recorded if recorded[n] == menu] or [0])
common = sorted(n for n in set(recorded) & set(played) if n >= start)
if len(common) < 100:
    sys.exit("only %d polls in both runs (%d recorded, %d played)" %
             (len(common), len(recorded), len(played)))
wrong = [n for n in common if recorded[n] != played[n]]
if wrong:
    sys.exit("%d of %d polls show other screens, the first at poll %d" %
             (len(wrong), len(common), wrong[0]))
shown = set(played.values())
for what, value in zip(sys.argv[3::2], sys.argv[4::2]):
    if value not in shown:
        sys.exit("the playback never shows the %s (%s)" % (what, value))
looks = len(set(recorded[n] for n in common))
print("%d polls compared, %d different screens" % (len(common), looks))
COMPARE

copy_game "$work/record"
display_start
cd "$work/record"
export XDG_RUNTIME_DIR=$work/record
DUNMARL2_EXIT_AFTER_MS=$hang_limit_ms DUNMARL2_VCR_RECORD=$work/session.vcr \
    DUNMARL2_SCREEN_LOG=$work/recorded.log "$program" >program.log 2>&1 &
pid=$!

menu_shown() { local m; m=$(look menu); echo "menu $m"; [ "$m" = yes ]; }
help_shown() { local h; h=$(look help); echo "help $h"; [ "$h" = yes ]; }
# Neither the menu nor the help screen: the map.
map_shown() {
    local m h
    m=$(look menu)
    h=$(look help)
    echo "menu $m, help $h"
    [ "$m" != yes ] && [ "$h" = no ]
}
# The screen's hash at the last poll logged.
last_hash() { tail -n 1 "$work/recorded.log" | cut -d' ' -f2; }

focus_window "DUNMARL II"
wait_for "the main menu showed" menu_shown
menu_hash=$(last_hash)

xdotool key --window "$window" n
premade_shown() { local p; p=$(look premade); echo "premade $p"; [ "$p" = red ]; }
wait_for "'n' showed the character selection" premade_shown
pass_new_game_movie xdotool key --window "$window" t
map_only() { local p; p=$(look premade); [ "$p" = none ] && map_shown; }
wait_for "'t' took the premade and opened the map" map_only
map_hash=$(last_hash)
xdotool key --window "$window" comma period Home
xdotool key --window "$window" F1
wait_for "F1 showed the help screen" help_shown
help_hash=$(last_hash)
xdotool key --window "$window" x
wait_for "a key left the help screen" map_shown
# The question reads the keys that follow in their order.
xdotool key --window "$window" ctrl+q y
wait_for "Ctrl+Q and 'y' brought the menu back" menu_shown

xdotool key --window "$window" e
wait_for_end "'e'"
[ "$status" = 0 ] || fail "the recording run ended with status $status"
echo "$name: recorded a session of $(stat -c %s "$work/session.vcr") bytes"
display_stop

# The playback, headless, in a fresh copy; it ends with the recorded 'e'.
copy_game "$work/play"
status=0
(cd "$work/play" && XDG_RUNTIME_DIR=$work/play SDL_VIDEODRIVER=dummy DUNMARL2_EXIT_AFTER_MS=$hang_limit_ms \
    DUNMARL2_VCR_PLAY=$work/session.vcr DUNMARL2_SCREEN_LOG=$work/played.log \
    timeout "$hang_limit" "$program" >"$work/play.log" 2>&1) || status=$?
[ "$status" = 0 ] || { cat "$work/play.log" >&2; echo "$name: the playback ended with status $status" >&2; exit 1; }
python3 "$work/compare.py" "$work/recorded.log" "$work/played.log" \
    menu "$menu_hash" map "$map_hash" "help screen" "$help_hash" ||
    { echo "$name: the playback does not show the recorded screens" >&2; exit 1; }
echo "$name: the playback shows the recorded screens"
