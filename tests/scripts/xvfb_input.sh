#!/usr/bin/env bash
# Starts the program in a real window on a virtual X display in a copy of the
# sample game and drives its main menu with xdotool: the mouse cursor is drawn
# and follows the mouse, a press on a button shows it pressed and its release
# acts (the Options button opens the preferences, after which the menu comes
# back), 'n' starts a new game on the sample map, Ctrl+Q and 'y' bring the
# menu back, and 'e' ends the program. Each step waits until the screen shows
# its result.
# Usage: xvfb_input.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_input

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
DUNMARL2_EXIT_AFTER_MS=$hang_limit_ms "$program" >program.log 2>&1 &
pid=$!

menu_shown() { local m; m=$(look menu); echo "menu $m"; [ "$m" = yes ]; }
menu_gone() { local m; m=$(look menu); echo "menu $m"; [ "$m" != yes ]; }
button_is() { local s; s=$(look "button $1"); echo "button $1 is $s"; [ "$s" = "$2" ]; }

focus_window "DUNMARL II"
wait_for "the main menu showed" menu_shown
wait_for "the cursor was drawn" cursor_found
echo "$name: the menu is up and the cursor is drawn at $cursor"

start=$cursor
xdotool mousemove_relative -- 60 40
wait_for "the cursor followed the mouse" cursor_moved "$start" -1 -1 -1 -1
echo "$name: the cursor moved from $start to $cursor"

# The Options button (the fourth): pressed while the button is held, the
# preferences on its release; Esc cancels them and the menu stands again.
move_into 34 $((19 + 41 * 3 + 4)) 52 $((19 + 41 * 3 + 22))
xdotool mousedown 1
wait_for "a press showed the Options button pressed" button_is 3 down
xdotool mouseup 1
wait_for "the preferences covered the menu" menu_gone
xdotool key --window "$window" Escape
wait_for "Esc closed the preferences and the menu stood again" button_is 3 up
echo "$name: a click on a button arrives"

xdotool key --window "$window" n
wait_for "'n' left the menu for the new game's map" menu_gone
echo "$name: 'n' starts a new game"
# The question reads the keys that follow in their order.
xdotool key --window "$window" ctrl+q y
wait_for "Ctrl+Q and 'y' brought the menu back" menu_shown
echo "$name: Ctrl+Q and 'y' end the game"

xdotool key --window "$window" e
wait_for_end "'e'"
[ "$status" = 0 ] || fail "the program ended with status $status after 'e'"
echo "$name: 'e' ends the program with status 0"
