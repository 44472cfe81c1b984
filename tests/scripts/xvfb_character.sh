#!/usr/bin/env bash
# Builds a character through the program in a real window on a virtual X
# display, in a copy of the sample game, waiting each time for the picture
# the sample's generator draws: 'n' shows the character selection with the
# first premade's portrait, the right arrow turns to the next and the left
# arrow back; 'c' opens the creation screen, where five '+' raise strength to
# 10 (the points counter falls to 0), Tab moves to the skills and three '+'
# tag three of them, and 'n' names the character. Done starts the game on the
# map; 'c' there opens the character sheet, whose strength counter shows 10
# and whose name is the one typed. Esc closes the sheet and the program ends
# with status 0 through the quit question.
# Usage: xvfb_character.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_character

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
isnt() { local v; v=$(look "$1"); echo "$1 is $v"; [ "$v" != "$2" ]; }
key() { xdotool key --window "$window" "$@"; }

wait_for_window "DUNMARL II"
menu_shown() { local m; m=$(look menu); echo "menu $m"; [ "$m" = yes ]; }
wait_for "the main menu showed" menu_shown
focus_window "DUNMARL II"

key n
wait_for "'n' showed the selection with the first premade" is premade red
key Right
wait_for "the right arrow turned to the second premade" is premade blue
key Left
wait_for "the left arrow turned back to the first" is premade red
echo "$name: the selection shows the premades and turns through them"

key c
wait_for "'c' opened the creation screen" is editor creation
wait_for "the creation starts with strength 05" is strength 05
wait_for "the creation starts with 5 points" is points 05
wait_for "the creation starts with 3 tags to choose" is tags 03
unnamed=$(look name)
for i in 1 2 3 4 5; do key plus; sleep 0.3; done
wait_for "five '+' raised strength to 10" is strength 10
wait_for "the points are spent" is points 00
# Statistics, traits, health, derived column, skills.
for i in 1 2 3 4; do key Tab; sleep 0.2; done
key plus; sleep 0.3
key Down plus; sleep 0.3
key Down plus
wait_for "three tags left none to choose" is tags 00
key n
sleep 0.5
xdotool type --window "$window" --delay 80 Kira
key Return
wait_for "the name button shows the typed name" isnt name "$unnamed"
named=$(look name)
echo "$name: the character has strength 10, three tags and the name typed"

pass_new_game_movie key d
wait_for "Done left the editor for the map" is editor none
sleep 1
key c
wait_for "'c' opened the character sheet" is editor sheet
wait_for "the sheet shows strength 10" is strength 10
wait_for "the sheet shows the typed name" is name "$named"
echo "$name: the sheet of the game shows the character built"

key Escape
wait_for "Esc closed the sheet" is editor none
# The game's quit question, answered yes, then the menu's exit.
key ctrl+q
sleep 1
key y
wait_for "the quit led back to the menu" menu_shown
key e
wait_for_end "'e'"
[ "$status" = 0 ] || fail "the program ended with status $status"
echo "$name: the program ends with status 0"
