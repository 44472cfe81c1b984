#!/usr/bin/env bash
# Starts the program in a real window on a virtual X display in a copy of the
# sample game and sets preferences through the menu's Options button with
# xdotool: a click on the violence knob's centre turns it from its frame 3
# to 2, one on the subtitles switch turns it on, and the music thumb is
# dragged to the left end. Done keeps them: after 'e' the configuration holds
# them, and a second start in the same folder shows them again. There the
# subtitles are switched off and Cancel is clicked: the file still holds them
# on. Each step waits until the screen shows its result.
# Usage: xvfb_preferences.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_preferences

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
display_start
cd "$work/run"
export XDG_RUNTIME_DIR=$work/run

menu_shown() { local m; m=$(look menu); echo "menu $m"; [ "$m" = yes ]; }
prefs_shown() { local p; p=$(look prefs); echo "prefs $p"; [ "$p" = yes ]; }
# shows WHAT I VALUE: the preferences are up and look.py reads VALUE for
# their knob, switch or thumb I.
shows() {
    local p v
    p=$(look prefs)
    v=$(look "$1 $2")
    echo "prefs $p, $1 $2 is ${v:-unread}"
    [ "$p" = yes ] && [ "$v" = "$3" ]
}
# The configuration's line for the key, as "key=value".
setting() { grep -m1 "^$1=" dunmarl2.cfg || echo "$1 missing"; }

# Starts the program and opens the preferences from the menu's Options
# button (the fourth). The pointer starts in the display's middle, so that
# it can move every way (a drag leaves it at the display's edge).
start_and_open() {
    xdotool mousemove 640 512
    DUNMARL2_EXIT_AFTER_MS=$hang_limit_ms "$program" >program.log 2>&1 &
    pid=$!
    focus_window "DUNMARL II"
    wait_for "the main menu showed" menu_shown
    wait_for "the cursor was drawn" cursor_found
    move_into 34 $((19 + 41 * 3 + 4)) 52 $((19 + 41 * 3 + 22))
    xdotool click 1
    wait_for "the Options button opened the preferences" prefs_shown
}
click_in() {
    move_into "$@"
    xdotool click 1
}
# Ends the program from the menu with 'e'; it must end with status 0.
leave() {
    wait_for "the menu stood again" menu_shown
    xdotool key --window "$window" e
    wait_for_end "'e'"
    [ "$status" = 0 ] || fail "the program ended with status $status after 'e'"
}

start_and_open
echo "$name: the Options button opens the preferences"
wait_for "the violence knob showed its frame 3" shows knob 2 3
click_in 95 243 103 251
wait_for "a click on the violence knob's centre turned it to its frame 2" shows knob 2 2
wait_for "the subtitles switch showed its frame 0" shows switch 4 0
click_in 308 348 312 352
wait_for "a click on the subtitles switch turned it to its frame 1" shows switch 4 1
# The music thumb, from where it stands, to the track's left end.
thumb=$(look "thumb 3")
[ "$thumb" != none ] || fail "the music slider's thumb was not found"
move_into $((thumb + 4)) 249 $((thumb + 16)) 257
xdotool mousedown 1
# The drag goes on once the game has taken the press on the thumb: a press
# and a motion read in one input poll press where the motion ended.
wait_for "the press took the music thumb" shows thumbframe 3 1
xdotool mousemove_relative -- -600 0
wait_for "the dragged music thumb reached the left end" shows thumb 3 384
xdotool mouseup 1
wait_for "the music thumb rested at the left end" shows thumb 3 384
echo "$name: the knob, the switch and the slider follow the mouse"
wait_for "the cursor was drawn" cursor_found
click_in 152 454 158 460  # Done
leave
for want in violence_level=2 subtitles=1 music_volume=0; do
    [ "$(setting "${want%%=*}")" = "$want" ] || fail "after Done the configuration holds $(setting "${want%%=*}"), not $want"
done
echo "$name: Done keeps them in the configuration"

start_and_open
wait_for "the second start showed the violence knob at its frame 2" shows knob 2 2
wait_for "the second start showed the subtitles switch at its frame 1" shows switch 4 1
wait_for "the second start showed the music thumb at the left end" shows thumb 3 384
echo "$name: a second start shows them again"
click_in 308 348 312 352
wait_for "a click switched the subtitles off" shows switch 4 0
click_in 267 454 273 460  # Cancel
leave
[ "$(setting subtitles)" = subtitles=1 ] || fail "after Cancel the configuration holds $(setting subtitles)"
echo "$name: Cancel keeps the file as it was"
