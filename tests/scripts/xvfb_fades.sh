#!/usr/bin/env bash
# Watches the fades of two starts of the program in a real window on a
# virtual X display, each in a fresh copy of the sample game, picture by
# picture: on the main menu 'n' fades the menu to black and the selection in
# from black, and a half-faded menu, then a half-faded red premade, are seen
# before the selection shows whole; Escape goes back to the menu and 'e'
# ends the program with status 0. A fade takes its time on any machine, in
# every start.
# Usage: xvfb_fades.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_fades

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
display_start

key() { xdotool key --window "$window" "$@"; }
menu_shown() { local m; m=$(look menu); echo "menu $m"; [ "$m" = yes ]; }

for start in 1 2; do
    copy_game "$work/run$start"
    cd "$work/run$start"
    export XDG_RUNTIME_DIR=$work/run$start
    DUNMARL2_EXIT_AFTER_MS=$hang_limit_ms "$program" >program.log 2>&1 &
    pid=$!
    wait_for_window "DUNMARL II"
    wait_for "the main menu showed (start $start)" menu_shown
    focus_window "DUNMARL II"
    # The pointer off the menu's buttons and the portrait.
    xdotool mousemove 1200 1000
    watch_during "'n' faded the menu out and the selection in (start $start)" \
        "menufade premadefade premade" key n
    echo "$name: start $start: 'n' fades the menu out and the selection in"
    key Escape
    wait_for "Escape brought the menu back (start $start)" menu_shown
    key e
    wait_for_end "'e' (start $start)"
    [ "$status" = 0 ] || fail "the program ended with status $status after 'e' (start $start)"
    pid=""
done
echo "$name: both starts fade; 'e' ends the program with status 0"
