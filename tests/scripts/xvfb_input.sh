#!/usr/bin/env bash
# Starts the program in a real window on a virtual X display and drives it
# with xdotool: the mouse cursor is drawn and follows the mouse, a typed key
# shows in the typing window, a click on the box changes its colour, and
# Escape ends the program. Each step waits until the screen shows its result.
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
program=$binary_dir/dunmarl2
for tool in convert xauth mcookie python3; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing" >&2; exit 1; }
done
[ -x "$program" ] || { echo "$name: $program is not built" >&2; exit 1; }

work=$(mktemp -d)
source "$source_dir/tests/scripts/lib/display.bash"
trap 'display_stop; rm -rf "$work"' EXIT
display_start

mkdir -p "$work/run"
cd "$work/run"
export XDG_RUNTIME_DIR=$work/run
DUNMARL2_EXIT_AFTER_MS=120000 "$program" >program.log 2>&1 &
pid=$!

cursor=none
cursor_at() { cursor=$(look cursor); echo "the cursor is at $cursor"; [ "$cursor" = "$1" ]; }
# The cursor is found and stands elsewhere than at $1, or inside the box.
cursor_moved() {
    cursor=$(look cursor)
    echo "the cursor is at $cursor"
    [ "$cursor" != none ] || return 1
    [ "$cursor" != "$1" ] || in_box
}
in_box() {
    local x y
    read -r x y <<<"$cursor"
    [ "$x" -ge 204 ] && [ "$x" -le 270 ] && [ "$y" -ge 28 ] && [ "$y" -le 80 ]
}
typed_shows() { typed=$(look typed); echo "$typed pixels typed"; [ "$typed" != 0 ]; }
box_is() { box=$(look box); echo "the box is grey $box"; [ "$box" = "$1" ]; }

# The window, focused (there is no window manager to do it), and its first
# picture: the arrow mid-screen, the typing window empty, the box dark.
wait_for_window "DUNMARL II"
timeout "$deadline" xdotool windowfocus --sync "$window" || fail "the window did not take the focus"
wait_for "the cursor was drawn mid-screen" cursor_at "320 240"
[ "$(look typed)" = 0 ] || fail "the typing window shows text before any key"
[ "$(look box)" = 64 ] || fail "the box shows grey $(look box) before any click, not 64"
echo "$name: the cursor is drawn mid-screen"

xdotool key --window "$window" a
wait_for "a typed key showed in the typing window" typed_shows
echo "$name: a typed key shows in the typing window"

# The host pointer moves twice as far as the cursor on the doubled display.
xdotool mousemove_relative -- 60 40
wait_for "the cursor followed the mouse" cursor_moved "320 240"
echo "$name: the cursor moved from 320 240 to $cursor"

# Onto the box, step by step, whatever the scale of the motion.
for attempt in $(seq 1 8); do
    in_box && break
    read -r x y <<<"$cursor"
    xdotool mousemove_relative -- $(((240 - x) * 2)) $(((56 - y) * 2))
    wait_for "the cursor moved on from $cursor towards the box" cursor_moved "$cursor"
done
in_box || fail "the cursor did not reach the box (it is at $cursor)"
xdotool click 1
wait_for "a click on the box turned it grey 188" box_is 188
xdotool click 1
wait_for "a second click turned the box back to grey 64" box_is 64
echo "$name: clicks on the box change its colour"

xdotool key --window "$window" Escape
wait_for_end "Escape"
[ "$status" = 0 ] || fail "the program ended with status $status after Escape"
echo "$name: Escape ends the program"
