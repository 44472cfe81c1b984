#!/usr/bin/env bash
# Records a demo from the main menu in a real window on a virtual X display,
# in a fresh copy of the sample game (whose folder has no demo folder yet),
# driven with xdotool: Ctrl+R, Enter on the first map of the list, the name
# "arrival" and Enter start the recording on the map; ',' and '.' turn the
# player (each held until the map has been seen again) and Ctrl+R ends the
# recording and brings the menu back. The demo's description and its
# recording must then be in the patch folder's demo folder (and no second
# patch folder inside the first), and 'd' at the menu plays the new demo,
# the first of the list, until it ends by itself and the menu comes back.
# Each step waits until the screen shows its result.
# Usage: xvfb_demo_record.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_demo_record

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
[ ! -e "$work/run/data/selfrun" ] || { echo "$name: the sample already has a demo folder" >&2; exit 1; }
display_start
cd "$work/run"
export XDG_RUNTIME_DIR=$work/run
DUNMARL2_EXIT_AFTER_MS=$hang_limit_ms "$program" >program.log 2>&1 &
pid=$!

menu_shown() { local m; m=$(look menu); echo "menu $m"; [ "$m" = yes ]; }
map_shown() {
    local m h
    m=$(look menu)
    h=$(look help)
    echo "menu $m, help $h"
    [ "$m" != yes ] && [ "$h" = no ]
}

focus_window "DUNMARL II"
wait_for "the main menu showed" menu_shown

# The list and the name question read the keys that follow in their order.
xdotool key --window "$window" ctrl+r Return a r r i v a l Return
wait_for "the recording opened the map" map_shown
recording_start=$SECONDS
# The demo plays back as long as it was recorded, and the playback must be
# seen on the map: each turn is held until a screenshot has shown the map
# again, so that the recording lasts at least as long as several looks take,
# however slow the machine.
for key in comma period comma period comma period; do
    xdotool key --window "$window" "$key"
    wait_for "the map stayed after '$key'" map_shown
done
xdotool key --window "$window" ctrl+r
wait_for "Ctrl+R ended the recording and brought the menu back" menu_shown
recorded=$((SECONDS - recording_start))

[ -s data/selfrun/arrival.sdf ] || fail "no description in data/selfrun: $(find . -name 'arrival*' | tr '\n' ' ')"
[ "$(stat -c %s data/selfrun/arrival.sdf)" = 30 ] || fail "the description is not 30 bytes"
[ -s data/selfrun/arrival.vcr ] || fail "no recording in data/selfrun"
[ ! -e data/data ] || fail "the patch folder was put in front twice: data/data exists"
echo "$name: recorded arrival.vcr of $(stat -c %s data/selfrun/arrival.vcr) bytes"

xdotool key --window "$window" d
wait_for "'d' played the new demo on its map" map_shown
# The demo plays as long as its recording lasted, however long that was.
deadline=$((deadline + recorded)) wait_for "the demo ended by itself and the menu came back" menu_shown
xdotool key --window "$window" e
wait_for_end "'e'"
[ "$status" = 0 ] || fail "the program ended with status $status"
echo "$name: the new demo played back from the menu"
