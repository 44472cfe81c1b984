#!/usr/bin/env bash
# Runs the game headless in a copy of the sample game with limits in
# DUNMARL2_EXIT_AFTER_MS: a value that is not a whole number of 0 or more is
# refused at once with a message naming it and exit status 2; a whole number
# ends the run by itself, through the main menu's exit, with status 0 and the
# configuration saved. DUNMARL2_MENU_IDLE_MINUTES outside 1 and up is refused
# the same way.
# Usage: exit_after.sh <binary-dir> <source-dir>
set -euo pipefail

name=script_exit_after
binary_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$source_dir/tests/scripts/lib/game.bash"
copy_game "$work"
cd "$work"
export XDG_RUNTIME_DIR=$work
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DUNMARL2_VCR_RECORD DUNMARL2_VCR_PLAY DUNMARL2_SCREEN_LOG

failed=0
for value in abc -5 "" 12x " 5" 4294967296 99999999999999999999; do
    status=0
    DUNMARL2_EXIT_AFTER_MS=$value timeout "$hang_limit" "$program" >out.txt 2>&1 || status=$?
    if [ "$status" != 2 ] || ! grep -qF "DUNMARL2_EXIT_AFTER_MS" out.txt ||
        ! grep -qF "'$value'" out.txt; then
        echo "exit_after: '$value' gave status $status and said:" >&2
        cat out.txt >&2
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "exit_after: values that are not whole numbers are refused with status 2"

for value in abc 0 -1 "" 71583; do
    status=0
    DUNMARL2_MENU_IDLE_MINUTES=$value DUNMARL2_EXIT_AFTER_MS=1 timeout "$hang_limit" "$program" >out.txt 2>&1 ||
        status=$?
    if [ "$status" != 2 ] || ! grep -qF "DUNMARL2_MENU_IDLE_MINUTES" out.txt ||
        ! grep -qF "'$value'" out.txt; then
        echo "exit_after: an idle time of '$value' gave status $status and said:" >&2
        cat out.txt >&2
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "exit_after: idle times that are not whole minutes from 1 on are refused with status 2"

for value in 1 250; do
    status=0
    rm -f dunmarl2.cfg
    DUNMARL2_EXIT_AFTER_MS=$value timeout "$hang_limit" "$program" >out.txt 2>&1 || status=$?
    if [ "$status" != 0 ] || [ ! -s dunmarl2.cfg ]; then
        echo "exit_after: a limit of $value ms ended with status $status:" >&2
        [ -s dunmarl2.cfg ] || echo "exit_after: and saved no configuration" >&2
        cat out.txt >&2
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "exit_after: a whole number of milliseconds ends the run by itself"
exit "$failed"
