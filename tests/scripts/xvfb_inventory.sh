#!/usr/bin/env bash
# Starts the program in a real window on a virtual X display in a copy of the
# sample game and plays the inventory: a new game with the first premade,
# who finds the club on the floor near the stone; in interact mode ('m') a
# click on the club has him walk there and pick it up, until the floor
# shows it no more. 'i' opens the inventory screen with the club in a list
# row; dragging that row onto the left hand slot shows the club there and
# no longer in the list. Esc closes the screen: the item button (the first
# hand's) shows the club, and so does the figure on the map. 'i' again, the
# club dragged from its slot back to the list, and after Esc the item button
# shows the punch label again. Ctrl+Q, 'y' and 'e' end the program with
# status 0. Each step waits until the screen shows its result; the club and
# the screen's areas are told by the palette entries the generator draws
# them in (mksample --colours).
# Usage: xvfb_inventory.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_inventory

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
[ -x "$binary_dir/mksample" ] || { echo "$name: $binary_dir/mksample is not built" >&2; exit 1; }

work=$(mktemp -d)
source "$source_dir/tests/scripts/lib/display.bash"
source "$source_dir/tests/scripts/lib/game.bash"
trap 'display_stop; rm -rf "$work"' EXIT
copy_game "$work/run"
"$binary_dir/mksample" --colours >"$work/colours.txt"
export DUNMARL2_LOOK_COLOURS=$work/colours.txt
display_start

cd "$work/run"
export XDG_RUNTIME_DIR=$work/run
# The pointer starts in the display's middle, where the program's cursor
# is shown, so that it can move every way.
xdotool mousemove 640 512
DUNMARL2_EXIT_AFTER_MS=$hang_limit_ms "$program" >program.log 2>&1 &
pid=$!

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
inventory_shown() { local v; v=$(look inventory); echo "inventory $v"; [ "$v" = yes ]; }
# The club lies on the floor: its pixels on the map, where (club_x, club_y).
club_x="" club_y=""
club_on_floor() {
    local spot
    spot=$(look clubspot)
    echo "the club's pixels on the map: $(look clubmap), their middle $spot"
    [ "$(look clubmap)" -ge 30 ] && [ "$spot" != none ] && read -r club_x club_y <<<"$spot"
}
# The screen shows the club in a list row, where (row_x, row_y), and in no
# slot, with the arrow cursor (not a dragged club).
row_x="" row_y=""
club_in_list() {
    local row
    are inventory yes clubslot none || return 1
    row=$(look clubrow)
    echo "clubrow is $row, the pointer at $(look pointer)"
    [ "$row" != none ] && [ "$(look pointer)" != none ] || return 1
    row_x=$((124 + 32)) row_y=$((35 + 48 * row + 24))
}
club_in_left_hand() {
    are inventory yes clubslot left clubrow none || return 1
    echo "the pointer is at $(look pointer)"
    [ "$(look pointer)" != none ]
}
# The club was lifted: the arrow has given way to the dragged club as the
# cursor (which may cover the row or slot it came from).
club_lifted() {
    are inventory yes pointer none || return 1
    cursor_found
}

# The screen closed, the map and the bar under it, and the check given.
closed_showing() {
    local v
    v=$(look inventory)
    echo "inventory ${v%% *}"
    [ "${v%% *}" = no ] && are bar yes && "$@"
}
# The club on the item button, and in the figure's hands on the map.
club_held() { at_least clubbutton 30 && at_least clubmap 10; }
punch_again() { are label punch clubbutton 0 clubmap 0; }

wait_for_window "DUNMARL II"
wait_for "the main menu showed" menu_shown
focus_window "DUNMARL II"

key n
wait_for "'n' showed the character selection" are premade red
pass_new_game_movie key t
wait_for "'t' took Borun to the map with the bar and the punch" are bar yes label punch
wait_for "the club lay on the map" club_on_floor
echo "$name: the club lies on the floor at ($club_x, $club_y)"

# 1. Interact mode, and a click on the club; the pointer then goes to the bar,
# so that nothing of it covers the floor where the club lay.
wait_for "the cursor was drawn" cursor_found
move_into $((club_x - 2)) $((club_y - 2)) $((club_x + 2)) $((club_y + 2))
key m
wait_for "'m' turned the pointer to interact mode" at_least interact 40
xdotool click 1
move_into 300 440 340 460
wait_for "the click had the club picked up from the floor" are clubmap 0 clubbutton 0
echo "$name: in interact mode a click on the club picks it up"

# 2. The inventory screen, with the club in a list row.
key i
wait_for "'i' showed the inventory screen with the club in a list row" club_in_list
echo "$name: 'i' shows the inventory with the club in list row $(look clubrow)"

# 3. The row dragged onto the left hand slot.
move_into $((row_x - 6)) $((row_y - 6)) $((row_x + 6)) $((row_y + 6))
xdotool mousedown 1
wait_for "the club was lifted from its row" club_lifted
move_into 264 305 294 325
xdotool mouseup 1
wait_for "the club dropped on the left hand slot showed there and not in the list" club_in_left_hand
echo "$name: the club dragged onto the left hand slot shows there and not in the list"

# 4. Closed: the item button and the figure on the map show the club.
key Escape
wait_for "Esc closed the screen, the item button and the figure showing the club" \
    closed_showing club_held
echo "$name: after Esc the item button and the player's figure show the club"

# 5. Again, the club dragged from its slot back to the list; closed, the
# item button shows the punch again.
key i
wait_for "'i' showed the inventory screen with the club in the left hand slot" club_in_left_hand
move_into 264 305 294 325
xdotool mousedown 1
wait_for "the club was lifted from the left hand slot" club_lifted
move_into 150 53 162 65
xdotool mouseup 1
wait_for "the club dropped on the list showed in a list row and in no slot" club_in_list
key Escape
wait_for "Esc closed the screen with the punch on the item button" closed_showing punch_again
echo "$name: the club dragged back to the list leaves the hand to the punch"

# 6. Back to the menu, and the end.
key ctrl+q y
wait_for "Ctrl+Q and 'y' brought the menu back" menu_shown
key e
wait_for_end "'e'"
[ "$status" = 0 ] || fail "the program ended with status $status after 'e'"
echo "$name: the inventory played through; 'e' ends the program with status 0"
