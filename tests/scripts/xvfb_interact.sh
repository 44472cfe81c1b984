#!/usr/bin/env bash
# Starts the program in a real window on a virtual X display in a copy of the
# sample game and plays the mouse on the temple's map after a new game with
# the first premade:
# - a click on a floor hex walks the player's figure there, where it stands;
# - a right click turns to interact mode, and a click on the door walks the
#   player to it and opens it: the door's open frame shows;
# - the pointer resting on a pillar shows its hover icon (look), a held
#   button then opens the action menu (look highlighted, use an item on it,
#   a skill, cancel), and releasing it on look adds a line to the monitor;
# - Ctrl+Q shows the game's yes/no box, and 'n' takes it away with the map
#   shown behind it as before;
# - a click on the stone walks the player to it and takes it off the floor;
# - Ctrl+Q and 'y' bring back the main menu, and 'e' ends the program with
#   status 0.
# The stone comes last on the map: carrying it may start a fight, in which
# other critters' turns can swallow a key, so the quit question is asked
# again until its box shows. Each step waits until the screen shows its
# result.
# Usage: xvfb_interact.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_interact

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
# look.py finds the things of the map by the colours the generator picked
# from this palette.
export DUNMARL2_LOOK_PALETTE=$work/run/color.pal
DUNMARL2_EXIT_AFTER_MS=$hang_limit_ms "$program" >program.log 2>&1 &
pid=$!

is() { local v; v=$(look "$1"); echo "$1 is $v"; [ "$v" = "$2" ]; }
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

# The hex cursor under the pointer: its middle in hex_x, hex_y.
hex_x="" hex_y=""
hex_shown() {
    local at
    at=$(look hexat)
    echo "the hex cursor is at $at"
    [ "$at" != none ] || return 1
    read -r hex_x hex_y <<<"$at"
}

# A figure in the player's colours stands on the hex at ($1, $2): its lowest
# row of cloth lies a little above the hex's middle, and it stood there in
# the screenshot before too.
standing=""
figure_stands_at() {
    local figures figure x y here=""
    figures=$(look figures)
    echo "the player's figures are at $figures"
    IFS=';' read -ra figure <<<"$figures"
    for f in "${figure[@]}"; do
        [ "$f" != none ] || continue
        read -r x y <<<"$f"
        if [ $((x - $1)) -ge -10 ] && [ $((x - $1)) -le 10 ] && [ $((y - $2)) -ge -24 ] && [ $((y - $2)) -le 4 ]; then
            here=$f
        fi
    done
    [ -n "$here" ] || { standing=""; return 1; }
    [ "$here" = "$standing" ] && return 0
    standing=$here
    echo "it has come there; it must still stand there in the next screenshot"
    return 1
}

# The monitor's lines before a step, and a line added at their bottom
# since: the monitor shows other lines now, and the earlier ones moved up by
# one or more.
lines_before=""
line_added() {
    local now k
    now=$(look monitortext)
    echo "the monitor's lines were: $lines_before"
    echo "the monitor's lines are:  $now"
    [ "$now" != "$lines_before" ] || return 1
    local -a was=($lines_before) is_now=($now)
    for k in 1 2 3 4 5 6; do
        [ "${is_now[*]:0:7-k}" = "${was[*]:k}" ] && return 0
    done
    return 1
}

menu_closed() { local v; v=$(look actions); echo "the action icons are $v"; [ "$v" != "3* 2 8 0" ]; }

# Asks the quit question until its box shows: a key pressed while the game
# does not read keys (another critter's turn in a fight) is not kept. Asked
# again at most every 3 s, so that the box is not asked twice.
asked=0
quit_box_shown() {
    local n
    n=$(look dbox)
    echo "the box's ground covers $n pixels"
    [ "$n" -ge 2000 ] && return 0
    if [ $((SECONDS - asked)) -ge 3 ]; then
        key ctrl+q
        asked=$SECONDS
    fi
    return 1
}

wait_for_window "DUNMARL II"
wait_for "the main menu showed" menu_shown
focus_window "DUNMARL II"

key n
wait_for "'n' showed the selection with the first premade" is premade red
pass_new_game_movie key t
wait_for "'t' took the premade to the map with the bar and the closed door" are bar yes door closed
wait_for "the cursor was drawn" cursor_found
shot
echo "$name: on the map the player's figures are at $(look figures), the stone at $(look stoneat)"

# A floor hex north-west of the player, between him and the door.
move_into 246 128 254 134
wait_for "the hex cursor showed under the pointer" hex_shown
target_x=$hex_x target_y=$hex_y
xdotool click 1
wait_for "the player came to stand on the clicked hex ($target_x, $target_y)" figure_stands_at "$target_x" "$target_y"
echo "$name: a click on the floor walks the player to the hex ($standing)"

xdotool click 3
wait_for "the right click turned to interact mode (its pointer)" at_least interact 100
move_into 206 44 218 54
wait_for "the door's hover icon (use) showed" is actions 6
xdotool click 1
wait_for "the click on the door opened it" is door open
echo "$name: in interact mode a click on the door walks the player to it and opens it"

move_into 348 62 356 80
wait_for "the pillar's hover icon (look) showed" is actions 3
xdotool mousedown 1
wait_for "the held button opened the pillar's action menu" is actions "3* 2 8 0"
lines_before=$(look monitortext)
xdotool mouseup 1
wait_for "releasing on look added a line to the monitor" line_added
wait_for "the action menu closed" menu_closed
echo "$name: a held button opens the action menu, and releasing on look prints on the monitor"

key ctrl+q
wait_for "Ctrl+Q showed the yes/no box" at_least dbox 2000
key n
wait_for "'n' took the box away, the map and the open door shown" are dbox 0 bar yes door open
echo "$name: Ctrl+Q asks with the game's box, and 'n' goes back to the map"

shot
stone=$(look stoneat)
[ "$stone" != none ] || fail "the stone is not on the floor"
read -r stone_x stone_y <<<"$stone"
move_into $((stone_x - 4)) $((stone_y - 2)) $((stone_x + 4)) $((stone_y + 2))
wait_for "the stone's hover icon (pick up) showed" is actions 6
xdotool click 1
wait_for "the click on the stone took it off the floor" is stone 0
echo "$name: a click on the stone walks the player to it and picks it up"

asked=$SECONDS
key ctrl+q
wait_for "Ctrl+Q showed the yes/no box" quit_box_shown
key y
wait_for "'y' brought the menu back" menu_shown
key e
wait_for_end "'e'"
[ "$status" = 0 ] || fail "the program ended with status $status after 'e'"
echo "$name: the interactions played through; 'e' ends the program with status 0"
