#!/usr/bin/env bash
# Starts the program in a real window on a virtual X display in a copy of the
# sample game and travels the world map: a new game ('n', 't'); the player
# walks onto the temple's exit grids, and the world map shows the party
# resting in the temple's circle, with the village's circle beside it; a
# click on the village sends the party's marker travelling, until it rests
# inside the village's circle; a click on the party enters the village's
# map (its own floor), the first time with that map damaged: the box that
# says so, and Enter leaves the party on the world map, whose town map then
# enters the mended village; the player walks onto its exit grids, and from the
# world map a click deep into the wastes to the south asks the encounter's
# question; 'y' loads the wastes' map, with two or three wanderers around
# the player. Ctrl+Q, 'y' and 'e' end the program with status 0. Each step
# waits until the screen shows its result; what the screen shows is told
# by the colours the sample's generator draws it in (look.py's world looks).
# Usage: xvfb_worldmap.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_worldmap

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
export DUNMARL2_LOOK_WORLD=$work/run/color.pal
display_start

cd "$work/run"
export XDG_RUNTIME_DIR=$work/run
# The pointer starts in the display's middle, so that it can move every way.
xdotool mousemove 640 512
DUNMARL2_EXIT_AFTER_MS=$hang_limit_ms "$program" >program.log 2>&1 &
pid=$!

is() { local v; v=$(look "$1"); echo "$1 is $v"; [ "$v" = "$2" ]; }
key() { xdotool key --window "$window" "$@"; }
menu_shown() { local m; m=$(look menu); echo "menu $m"; [ "$m" = yes ]; }
click_at() {
    wait_for "the cursor was drawn" cursor_found
    move_into $(($1 - 2)) $(($2 - 2)) $(($1 + 2)) $(($2 + 2))
    xdotool click 1
}
# Sends the party travelling to the point ($3 says where to), and once it
# travels takes the cursor out of the view onto the frame below it, so that
# the marker never rests under it.
travel_to() {
    click_at "$1" "$2"
    wait_for "the click $3 sent the party travelling" moves_or_asks
    move_into 476 466 484 472
}
moves_or_asks() { [ "$(look dialog)" = yes ] || party_is travelling; }

# The party's marker on the world map: its place in party_x, party_y and
# what it shows in party_kind.
party_x=0
party_y=0
party_kind=none
party_is() {
    local v
    v=$(look party)
    echo "the world map is $(look worldmap), the party $v"
    [ "$(look worldmap)" = yes ] || return 1
    read -r party_x party_y party_kind <<<"$v"
    [ "$party_x" != none ] && [ "$party_kind" = "$1" ]
}
# The circle (x,y,width) around the party's marker, in around.
around=""
party_in_circle() {
    party_is resting || return 1
    local c cx cy d
    around=""
    echo "the circles are $(look circles)"
    for c in $(look circles); do
        IFS=, read -r cx cy d <<<"$c"
        if [ $((party_x - cx)) -gt $((-d / 2)) ] && [ $((party_x - cx)) -lt $((d / 2)) ] &&
            [ $((party_y - cy)) -gt $((-d / 2)) ] && [ $((party_y - cy)) -lt $((d / 2)) ]; then
            around=$c
        fi
    done
    [ -n "$around" ]
}
# The exit grids to the world map on the map under the bar: their middle
# in exit_x, exit_y.
exit_x=0
exit_y=0
exits_shown() {
    local v n
    v=$(look exits)
    echo "the bar is $(look bar), the floor $(look floor), the exit grids $v"
    [ "$(look bar)" = yes ] && [ "$v" != none ] || return 1
    read -r exit_x exit_y n <<<"$v"
    [ "$n" -ge 100 ]
}
on_floor() {
    local f
    f=$(look floor)
    echo "the bar is $(look bar), the floor $f"
    [ "$(look bar)" = yes ] && [ "$(look worldmap)" = no ] && [ "$f" = "$1" ]
}

wait_for_window "DUNMARL II"
wait_for "the main menu showed" menu_shown
focus_window "DUNMARL II"
key n
wait_for "'n' showed the selection with the first premade" is premade red
pass_new_game_movie key t
wait_for "'t' took the player to the temple's map, its exit grids in sight" exits_shown
echo "$name: a new game starts in the temple, its exit grids to the world map in sight"

# 1. Onto the temple's exit grids: the world map, the party resting in the
# temple's circle; another circle, the village's, lies in sight.
click_at "$exit_x" "$exit_y"
wait_for "walking onto the exit grids showed the world map with the party in the temple's circle" party_in_circle
temple=$around
village=""
for c in $(look circles); do [ "$c" = "$temple" ] || village=$c; done
[ -n "$village" ] || fail "the world map shows no circle but the temple's ($(look circles))"
echo "$name: the world map shows the party in the temple's circle ($temple) and the village's ($village)"

# 2. A click on the village: the marker travels, then rests in the village's
# circle, of the village's width.
IFS=, read -r village_x village_y village_width <<<"$village"
travel_to "$village_x" "$village_y" "on the village"
in_village() { party_in_circle && [ "${around##*,}" = "$village_width" ] && [ "$around" != "$temple" ]; }
wait_for "the party's marker rested in the village's circle" in_village
echo "$name: the party travelled and rests in the village's circle ($around)"

# 3. A click on the party with the village's map damaged in the patch
# folder: the box that says it could not be loaded, over the world map;
# Enter leaves the party resting there. With the map mended a click on the
# party opens the village's town map, now visited, and '1' its first
# entrance: the village's map.
maps=$(find data -maxdepth 1 -iname maps -print -quit)
[ -n "$maps" ] || fail "the game made no folder for its maps under data"
printf 'damaged' >"$maps/VILLAGE.MAP"
click_at "$party_x" "$party_y"
wait_for "the click on the party told that the village's map could not be loaded" is dialog yes
key Return
# The cursor off the marker, which it would hide.
move_into 476 466 484 472
wait_for "Enter left the party resting on the world map" party_is resting
rm "$maps/VILLAGE.MAP"
echo "$name: a damaged village map is told, and the party stays on the world map"
# The '1' comes after the click, which opens the town map that reads it.
click_at "$party_x" "$party_y"
key 1
wait_for "'1' on the town map showed the village's map" on_floor village
echo "$name: the town map's first entrance enters the village"

# 4. Out of the village onto its exit grids, and from the world map deep
# into the wastes to the south: the encounter's question. A trip that ends
# without one (the wastes' forced chance still misses one roll in 101) goes
# on from where it ended.
wait_for "the village's exit grids showed" exits_shown
click_at "$exit_x" "$exit_y"
wait_for "walking onto the village's exit grids showed the world map" party_is resting
questioned() {
    local d
    d=$(look dialog)
    echo "the dialog is $d"
    [ "$d" = yes ] && return 0
    party_is resting && return 2
    return 1
}
asked=no
for trip in 1 2 3; do
    target_y=$((party_y + 180))
    [ "$target_y" -lt 455 ] || target_y=455
    [ "$target_y" -gt $((party_y + 40)) ] || fail "no room in the view south of the party at $party_x, $party_y"
    travel_to "$party_x" "$target_y" "into the wastes"
    end=$((SECONDS + deadline))
    result=1
    while [ "$result" = 1 ]; do
        program_alive || fail "the program ended early, waiting for the encounter's question"
        shot
        result=0
        questioned >"$work/said.txt" || result=$?
        [ "$result" = 1 ] && [ "$SECONDS" -ge "$end" ] && { cat "$work/said.txt" >&2; fail "the trip into the wastes neither asked nor ended within $deadline s"; }
        [ "$result" = 1 ] && sleep 0.1
    done
    if [ "$result" = 0 ]; then asked=yes; break; fi
    echo "$name: trip $trip ended at $party_x, $party_y without an encounter"
done
[ "$asked" = yes ] || fail "three trips into the wastes asked no encounter's question"
echo "$name: travelling into the wastes asks the encounter's question"

# 5. 'y': the wastes' map, the wanderers around the player.
key y
wanderers_around() {
    on_floor wastes || return 1
    local p w n px py x y
    p=$(look player)
    w=$(look wanderers)
    echo "the player is at $p, the wanderers $w"
    [ "$p" != none ] || return 1
    read -r px py <<<"$p"
    read -r n w <<<"$w"
    [ "$n" -ge 2 ] && [ "$n" -le 3 ] || return 1
    for c in $w; do
        IFS=, read -r x y <<<"$c"
        [ $((x - px)) -le 160 ] && [ $((px - x)) -le 160 ] && [ $((y - py)) -le 160 ] && [ $((py - y)) -le 160 ] ||
            return 1
    done
}
wait_for "'y' showed the wastes' map with the wanderers around the player" wanderers_around
echo "$name: 'y' meets $(look wanderers | cut -d' ' -f1) wanderers around the player in the wastes"

# 6. The game and the program end.
key ctrl+q y
wait_for "Ctrl+Q and 'y' brought the menu back" menu_shown
key e
wait_for_end "'e'"
[ "$status" = 0 ] || fail "the program ended with status $status after 'e'"
echo "$name: the world map played through; 'e' ends the program with status 0"
