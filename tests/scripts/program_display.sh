#!/usr/bin/env bash
# Starts the program with each kind of display the environment can name:
# - a display named (DISPLAY) that no server answers, no driver named: the
#   start is refused with status 1 and a line that names the display;
# - the same display with the headless driver named (SDL_VIDEODRIVER=dummy),
#   and no display at all: the program runs without a window and ends with
#   status 0.
# Usage: program_display.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_program_display
binary_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$source_dir/tests/scripts/lib/game.bash"
copy_game "$work/game"
export SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR=$work
unset SDL_VIDEODRIVER WAYLAND_DISPLAY DUNMARL2_VCR_RECORD DUNMARL2_VCR_PLAY DUNMARL2_SCREEN_LOG

# A display number no server holds: no socket, no lock file.
number=1700
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
nowhere=:$number

failed=0
# run WHAT STATUS SAID VAR=VALUE...: a start with the settings given (the
# word "-u NAME" unsets one) ends with STATUS, and its standard error holds
# SAID (nothing checked when empty).
run() {
    local what=$1 want=$2 said=$3 status=0
    shift 3
    (cd "$work/game" && env "$@" DUNMARL2_EXIT_AFTER_MS=1 timeout "$hang_limit" "$program" \
        >"$work/out.txt" 2>"$work/err.txt") || status=$?
    if [ "$status" != "$want" ] || { [ -n "$said" ] && ! grep -qF "$said" "$work/err.txt"; }; then
        echo "$name: $what: the start ended with status $status (not $want), saying:" >&2
        cat "$work/err.txt" "$work/out.txt" >&2
        failed=1
        return
    fi
    echo "$name: $what: status $status${said:+, \"$(grep -F "$said" "$work/err.txt" | head -1)\"}"
}

run "a display that cannot be reached" 1 "no video: the display DISPLAY \"$nowhere\" cannot be reached" \
    DISPLAY="$nowhere"
run "the headless driver named beside it" 0 "" DISPLAY="$nowhere" SDL_VIDEODRIVER=dummy
run "no display at all" 0 "" -u DISPLAY
exit "$failed"
