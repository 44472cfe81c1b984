#!/usr/bin/env bash
# Talks with the temple's keeper through the program in a real window on a
# virtual X display, in a copy of the sample game, waiting each time for the
# picture the sample's generator draws: a new game shows the keeper on the
# map in his robe's colour; with the pointer on him the right button turns
# the game mouse to interact, and a click on him opens the dialogue screen:
# the background's frame, his head (plain), his greeting in the reply colour
# and the six options of his script. '2', the rude remark, is watched picture
# by picture: the chosen line lit while his head finishes its fidget, then
# still lit while the head turns sour (the transition's frames), then his
# changed reply. '3' opens the barter screen with the player's coins and
# his goods in their lists; 't' brings the talk panel back. '4' plays his
# vision, watched picture by picture as it plays (the citadel's night, then
# the dialogue again). '6', farewell, with the pointer over the bar, ends the
# conversation on the map with no pointer of the map's left over him;
# Ctrl+Q, 'y' and 'e' end the program with status 0.
# Usage: xvfb_dialogue.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_dialogue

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

# look.py learns the sample's colours from the game's colour table here.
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
key() { xdotool key --window "$window" "$@"; }
menu_shown() { local m; m=$(look menu); echo "menu $m"; [ "$m" = yes ]; }
keeper_found() { keeper=$(look keeperat); echo "the keeper is at $keeper"; [ "$keeper" != none ]; }
interact_shown() { local n; n=$(look interact); echo "$n pixels of the interact pointer"; [ "$n" -gt 20 ]; }
# The dialogue screen with the talk panel, the head in a mood and the six
# options; the reply's pixels and their hash in reply.
talking() {
    are dialogue yes head "$1" options 6 panel talk || return 1
    reply=$(look reply)
    echo "the reply is $reply"
    [ "${reply%% *}" -gt 0 ]
}
trading() {
    local coins goods
    are dialogue yes panel barter || return 1
    read -r coins goods <<<"$(look barter)"
    echo "$coins pixels of coins in the player's list, $goods of goods in the keeper's"
    [ "$coins" -gt 50 ] && [ "$goods" -gt 50 ]
}

wait_for_window "DUNMARL II"
wait_for "the main menu showed" menu_shown
focus_window "DUNMARL II"

# 1. A new game with the first premade.
key n
wait_for "'n' showed the selection with the first premade" is premade red
pass_new_game_movie key t
wait_for "'t' took the player to the map" is bar yes
wait_for "the keeper showed on the map in his robe's colour" keeper_found
echo "$name: the keeper stands in the temple at $keeper"

# 2. The pointer on him, the right button to interact, and a click.
wait_for "the cursor was drawn" cursor_found
read -r kx ky <<<"$keeper"
move_into $((kx - 2)) $((ky - 2)) $((kx + 2)) $((ky + 2))
xdotool click --window "$window" 3
wait_for "the right button turned the game mouse to interact" interact_shown
xdotool click --window "$window" 1

# 3. The dialogue screen: frame, plain head, greeting, six options.
wait_for "a click on the keeper opened the dialogue screen with his head, greeting and options" talking plain
greeting=$reply
echo "$name: the keeper greets with his head and six options"

# 4. The rude remark: the chosen line lit, the head turning sour, then a sour
# head and another reply.
watch_during "'2' showed the chosen line lit while his head finished its fidget and then turned sour" \
    "chosen turning" key 2
echo "$name: the rude remark shows lit while his head turns sour"
changed() { talking sour && [ "$reply" != "$greeting" ]; }
wait_for "'2', the rude remark, soured his head and his reply" changed
echo "$name: the rude remark sours him"

# 5. Trade: the barter screen with both inventories.
key 3
wait_for "'3' opened the barter screen with the player's coins and the keeper's goods" trading
echo "$name: the barter screen lists the player's coins and the keeper's goods"

# 6. 't' goes back to talk.
key t
wait_for "'t' brought the talk panel back" talking sour
echo "$name: 't' leaves the barter screen for the talk panel"

# The vision: a movie, watched as it plays.
watch_during "'4' showed the vision and then the dialogue again" "vision dialogue" key 4
wait_for "the conversation went on after the vision" talking sour
echo "$name: '4' plays his vision of the citadel, and the conversation goes on"

# 7. Farewell, with the pointer over the bar (where the option window was):
# the map again, with the keeper on it and no pointer of the map's over him.
xdotool mousemove_relative -- 0 $(((440 - ky) * 2))
key 6
back_on_map() { are dialogue no bar yes interact 0 && keeper_found; }
wait_for "'6', farewell, brought the map back without the interact pointer over him" back_on_map
echo "$name: farewell ends the conversation on the map"

# 8. Leave.
key ctrl+q y
wait_for "Ctrl+Q and 'y' brought the menu back" menu_shown
key e
wait_for_end "'e'"
[ "$status" = 0 ] || fail "the program ended with status $status after 'e'"
echo "$name: the conversation played through; 'e' ends the program with status 0"
