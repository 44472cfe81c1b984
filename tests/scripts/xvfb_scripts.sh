#!/usr/bin/env bash
# Starts the program in a real window on a virtual X display in a copy of the
# sample game and watches the keeper's script: a new game with the first
# premade shows the keeper on the map, the band across his robe naming the
# way he faces; his critter procedure, run once an input poll, turns him
# every hundredth run, so a while later the band names another rotation.
# Ctrl+Q, 'y' and 'e' end the program with status 0. Each step waits until
# the screen shows its result.
# Usage: xvfb_scripts.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_scripts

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

# look.py reads the band's colours from the game's palette in this folder.
cd "$work/run"
export XDG_RUNTIME_DIR=$work/run
DUNMARL2_EXIT_AFTER_MS=$hang_limit_ms "$program" >program.log 2>&1 &
pid=$!

key() { xdotool key --window "$window" "$@"; }
menu_shown() { local m; m=$(look menu); echo "menu $m"; [ "$m" = yes ]; }
premade_shown() { local p; p=$(look premade); echo "premade $p"; [ "$p" = red ]; }
facing=none
# The keeper shows a facing other than the one given.
keeper_faces_other_than() {
    facing=$(look "keeper facing")
    echo "the keeper faces $facing (bar $(look bar))"
    [ "$facing" != none ] && [ "$facing" != "$1" ]
}

wait_for_window "DUNMARL II"
wait_for "the main menu showed" menu_shown
focus_window "DUNMARL II"

key n
wait_for "'n' showed the selection with the first premade" premade_shown
pass_new_game_movie key t
wait_for "'t' opened the map with the keeper standing on it" keeper_faces_other_than none
first=$facing
echo "$name: the keeper stands on the map facing $first"
wait_for "the keeper turned from $first" keeper_faces_other_than "$first"
echo "$name: his script turned him from $first to $facing"

key ctrl+q y
wait_for "Ctrl+Q and 'y' brought the menu back" menu_shown
key e
wait_for_end "'e'"
[ "$status" = 0 ] || fail "the program ended with status $status after 'e'"
echo "$name: the keeper's script turns him; 'e' ends the program with status 0"
