#!/usr/bin/env bash
# Starts the program in a real window on a virtual X display in a copy of the
# sample game and moves the host's pointer with xdotool out of the window
# and back in at places all over it: each time the game's pointer is drawn
# exactly where the host's came in. Out over a corner and clicked there, the
# game's pointer stays where the host's left (the preferences, opened by a
# key after the click, show it there), and back in, the pointer and the keys
# work as before. Each step waits until the screen shows its result.
# Usage: xvfb_pointer.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_pointer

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
prefs_shown() { local p; p=$(look prefs); echo "prefs $p"; [ "$p" = yes ]; }
cursor_at() { cursor=$(look cursor); echo "the cursor is at $cursor"; [ "$cursor" = "$1 $2" ]; }
# The display shows the screen twice as large from (0, 32); these places of
# the display lie above and below the window.
above() { xdotool mousemove 640 10; }
below() { xdotool mousemove 1275 1020; }
# enter_at X Y: the host's pointer straight onto screen pixel (X, Y).
enter_at() { xdotool mousemove $((2 * $1)) $((32 + 2 * $2)); }

focus_window "DUNMARL II"
wait_for "the main menu showed" menu_shown
wait_for "the cursor was drawn" cursor_found

# The places and their mirror images keep the whole arrow on the screen.
for place in "100 100" "500 60" "30 400" "620 460" "319 239" "8 9"; do
    read -r x y <<<"$place"
    above
    enter_at "$x" "$y"
    wait_for "the cursor came in from above at ($x, $y)" cursor_at "$x" "$y"
    below
    enter_at "$((639 - x))" "$((479 - y))"
    wait_for "the cursor came in from below at ($((639 - x)), $((479 - y)))" \
        cursor_at "$((639 - x))" "$((479 - y))"
done
echo "$name: the cursor comes in where the host's pointer does, from above and below"

# Out past the corner, a click there; 'o' then opens the preferences, which
# show the cursor where it was.
enter_at 600 440
wait_for "the cursor stood at (600, 440)" cursor_at 600 440
below
xdotool click 1
xdotool key --window "$window" o
wait_for "'o' opened the preferences" prefs_shown
wait_for "the cursor stayed at (600, 440) after a click outside" cursor_at 600 440
echo "$name: out past a corner and clicked there, the cursor stays where it left"

xdotool key --window "$window" Escape
wait_for "Esc brought the menu back" menu_shown
enter_at 250 180
wait_for "the cursor came back in at (250, 180)" cursor_at 250 180
xdotool key --window "$window" o
wait_for "'o' opened the preferences again" prefs_shown
xdotool key --window "$window" Escape
wait_for "Esc brought the menu back again" menu_shown
echo "$name: back in after the click outside, the cursor and the keys work"

xdotool key --window "$window" e
wait_for_end "'e'"
[ "$status" = 0 ] || fail "the program ended with status $status after 'e'"
echo "$name: 'e' ends the program with status 0"
