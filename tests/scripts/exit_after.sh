#!/usr/bin/env bash
# Runs the stand-in main headless with limits in DUNMARL2_EXIT_AFTER_MS: a
# value that is not a whole number of 0 or more is refused at once with a
# message naming it and exit status 2; a whole number ends the run by itself.
# Usage: exit_after.sh <binary-dir> <source-dir>
set -euo pipefail

binary_dir=$1
program=$(cd "$binary_dir" && pwd)/dunmarl2
[ -x "$program" ] || { echo "exit_after: $program is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_RUNTIME_DIR=$work
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DUNMARL2_VCR_RECORD DUNMARL2_VCR_PLAY DUNMARL2_SCREEN_LOG

# A run that should end and does not is stopped after this many seconds.
deadline=60
failed=0
for value in abc -5 "" 12x " 5" 4294967296 99999999999999999999; do
    status=0
    DUNMARL2_EXIT_AFTER_MS=$value timeout "$deadline" "$program" >out.txt 2>&1 || status=$?
    if [ "$status" != 2 ] || ! grep -qF "DUNMARL2_EXIT_AFTER_MS" out.txt ||
        ! grep -qF "'$value'" out.txt; then
        echo "exit_after: '$value' gave status $status and said:" >&2
        cat out.txt >&2
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "exit_after: values that are not whole numbers are refused with status 2"

for value in 1 250; do
    status=0
    DUNMARL2_EXIT_AFTER_MS=$value timeout "$deadline" "$program" >out.txt 2>&1 || status=$?
    if [ "$status" != 0 ]; then
        echo "exit_after: a limit of $value ms ended with status $status:" >&2
        cat out.txt >&2
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "exit_after: a whole number of milliseconds ends the run by itself"
exit "$failed"
