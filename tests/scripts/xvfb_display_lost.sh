#!/usr/bin/env bash
# Starts the program in a real window on a virtual X display and ends the X
# server under it, once while the intro plays and once on the main menu: the
# program must end by itself each time, as a desktop program does when its
# display goes away, rather than wait on the lost display for ever.
# Usage: xvfb_display_lost.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_display_lost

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
menu_shown() { local m; m=$(look menu); echo "menu $m"; [ "$m" = yes ]; }

# lose_display WHEN: ends the X server and waits for the program to end.
lose_display() {
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    wait_for_end "the display's end $1"
    echo "$name: the program ended with status $status once its display had gone $1"
}

DUNMARL2_EXIT_AFTER_MS=$hang_limit_ms "$program" >program.log 2>&1 &
pid=$!
wait_for_window "DUNMARL II"
lose_display "during the intro"

display_start
DUNMARL2_EXIT_AFTER_MS=$hang_limit_ms "$program" >program.log 2>&1 &
pid=$!
wait_for_window "DUNMARL II"
wait_for "the main menu showed" menu_shown
lose_display "on the menu"
