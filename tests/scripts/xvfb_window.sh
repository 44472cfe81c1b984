#!/usr/bin/env bash
# Starts the program in a real window on a virtual X display in a copy of the
# sample game and waits until a screenshot of the whole display shows the
# main menu as the sample's generator drew it: the framed background and the
# six buttons at (30, 19 + 41 i), each with its label written beside it. A
# press on the Load Game button shows it pressed and its release opens the
# load screen, and Esc leaves it for a fresh menu. A second copy is refused
# while the first runs, and 'e' ends the program with status 0.
# Usage: xvfb_window.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_window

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
# The mutex lock files of this run stay in this run's own folder.
export XDG_RUNTIME_DIR=$work/run
DUNMARL2_EXIT_AFTER_MS=$hang_limit_ms "$program" >program.log 2>&1 &
pid=$!

# The menu, every button up and text beside each.
menu_shown() {
    local wrong="" i
    [ "$(look menu)" = yes ] || wrong+=" menu: $(look menu)"
    for i in 0 1 2 3 4 5; do
        [ "$(look "button $i")" = up ] || wrong+=" button $i: $(look "button $i")"
    done
    [ "$(look labels)" -gt 20 ] || wrong+=" labels: $(look labels) pixels"
    echo "the screen shows:${wrong:- the menu}"
    [ -z "$wrong" ]
}
menu_gone() { local m; m=$(look menu); echo "menu $m"; [ "$m" != yes ]; }
button_is() { local s; s=$(look "button $1"); echo "button $1 is $s"; [ "$s" = "$2" ]; }

wait_for_window "DUNMARL II"
wait_for "the main menu showed on the screen" menu_shown
echo "$name: the main menu is on the screen as the sample draws it"

# A second copy finds the first one's guard and stops at once.
second=0
DUNMARL2_EXIT_AFTER_MS=60000 timeout "$deadline" "$program" >second.log 2>&1 || second=$?
[ "$second" = 1 ] || fail "a second copy ended with status $second, not 1"
program_alive || fail "the first copy ended with the second"
echo "$name: a second copy is refused"

focus_window "DUNMARL II"
# The Load Game button's middle; the host pointer moves twice as far as the
# cursor on the doubled display, and the window lies at (0, 32).
xdotool mousemove $((2 * (30 + 13))) $((32 + 2 * (19 + 41 * 2 + 13)))
# The press comes once the game has drawn the pointer on the button, as a
# hand rests there first: on a loaded machine a press sent straight after the
# motion was seen to leave the button up.
on_load_button() { cursor_found && cursor_in 30 101 56 127; }
wait_for "the pointer rests on the Load Game button" on_load_button
xdotool mousedown 1
wait_for "a press showed the Load Game button pressed" button_is 2 down
xdotool mouseup 1
wait_for "the release opened the load screen" menu_gone
xdotool key --window "$window" Escape
wait_for "Esc left the load screen for a fresh menu" menu_shown
echo "$name: the Load Game button opens the load screen and the menu comes back"

xdotool key --window "$window" e
wait_for_end "'e'"
[ "$status" = 0 ] || fail "the program ended with status $status after 'e'"
[ -s dunmarl2.cfg ] || fail "no configuration was saved beside the program"
echo "$name: 'e' ends the program with status 0 and the configuration saved"
