#!/usr/bin/env bash
# Starts the program in a real window on a virtual X display in a copy of the
# sample game and plays the interface bar: a new game with the first
# premade (Borun: 15 + strength 8 + 2 x endurance 5 = 33 hit points, and
# his traits leave him no armour class) shows the bar under the map with 33
# and 0 on the counters, the plain punch of the first hand costing 3 and the
# monitor's welcome line. 'b' turns to the other hand, whose unarmed
# attack is the kick (cost 3); 'n' turns it to the aimed kick (the aimed mark,
# cost 4) and again back to the kick; 'b' comes back to the punch. Ctrl+V
# prints the version's lines on the monitor. The hex cursor follows the
# pointer over the map and leaves nothing of itself behind when the pointer
# moves onto the bar. Ctrl+Q, 'y' and 'e' end the program with status 0.
# Each step waits until the screen shows its result.
# Usage: xvfb_bar.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_bar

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

is() { local v; v=$(look "$1"); echo "$1 is $v"; [ "$v" = "$2" ]; }
# All the given "what value" pairs at once, on one screenshot.
are() {
    local ok=0 v
    while [ $# -gt 0 ]; do
        v=$(look "$1")
        echo "$1 is $v (wanted $2)"
        [ "$v" = "$2" ] || ok=1
        shift 2
    done
    return $ok
}
at_least() { local v; v=$(look "$1"); echo "$1 is $v"; [ "$v" -ge "$2" ]; }
key() { xdotool key --window "$window" "$@"; }
menu_shown() { local m; m=$(look menu); echo "menu $m"; [ "$m" = yes ]; }

wait_for_window "DUNMARL II"
wait_for "the main menu showed" menu_shown
focus_window "DUNMARL II"

key n
wait_for "'n' showed the selection with the first premade" is premade red
pass_new_game_movie key t
wait_for "'t' took Borun to the map with the bar under it" are bar yes hp 033 ac 000
wait_for "the bar shows the first hand's punch for 3 points and the welcome" \
    are label punch cost 3 aimed no monitor 1
echo "$name: the bar shows Borun's hit points and armour class, the punch and the welcome"

key b
wait_for "'b' turned to the other hand's kick" are label kick cost 3 aimed no
key n
wait_for "'n' turned the kick to the aimed kick" are label kick cost 4 aimed yes
key n
wait_for "'n' turned the aimed kick back to the kick" are label kick cost 3 aimed no
key b
wait_for "'b' came back to the first hand's punch" are label punch cost 3 aimed no
echo "$name: 'b' swaps the hands and 'n' turns through the hand's attacks"

key ctrl+v
wait_for "Ctrl+V printed the version on the monitor" at_least monitor 2
echo "$name: Ctrl+V prints on the monitor"

# The pointer over the map shows the hex cursor; on the bar, nothing of it
# stays on the map.
wait_for "the cursor was drawn" cursor_found
move_into 300 250 340 270
wait_for "the hex cursor showed under the pointer" at_least hex 20
move_into 300 440 340 460
wait_for "the hex cursor left the map with the pointer" is hex 0
echo "$name: the hex cursor follows the pointer and leaves nothing behind"

key ctrl+q y
wait_for "Ctrl+Q and 'y' brought the menu back" menu_shown
key e
wait_for_end "'e'"
[ "$status" = 0 ] || fail "the program ended with status $status after 'e'"
echo "$name: the bar played through; 'e' ends the program with status 0"
