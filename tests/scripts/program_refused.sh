#!/usr/bin/env bash
# Starts the program headless while another copy runs (from a copy of the
# sample game of its own, as another checkout would be) and while the lock of
# a copy still starting is held: each second copy says in one line of
# standard error that another copy is running and where its lock is, and
# ends with status 1. A lock that cannot be made is said the same way. Once
# the first copy has ended, the next one starts.
# Usage: program_refused.sh <binary-dir> <source-dir>
set -euo pipefail

name=script_program_refused
binary_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
command -v flock >/dev/null || { echo "$name: flock is missing" >&2; exit 1; }

work=$(mktemp -d)
first=""
stop_first() {
    if [ -n "$first" ]; then
        # The window system's close request may be put to the player; the
        # test has no one to answer it.
        kill -KILL "$first" 2>/dev/null || true
        wait "$first" 2>/dev/null || true
        first=""
    fi
}
holder=""
trap 'stop_first; [ -z "$holder" ] || kill "$holder" 2>/dev/null || true; rm -rf "$work"' EXIT
source "$source_dir/tests/scripts/lib/game.bash"
copy_game "$work/second"
second=$program
copy_game "$work/first"
export XDG_RUNTIME_DIR=$work/locks
mkdir -p "$XDG_RUNTIME_DIR"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DUNMARL2_VCR_RECORD DUNMARL2_VCR_PLAY DUNMARL2_SCREEN_LOG

failed=0
# held LOCK: another process holds the lock file.
held() { [ -e "$1" ] && ! flock -n "$1" true; }

# refused WHAT LOCK: the second copy ends with status 1, saying in one line
# that another copy is running and naming the lock.
refused() {
    local status=0
    (cd "$work/second" && timeout "$hang_limit" "$second" >out.txt 2>err.txt) || status=$?
    local lines
    lines=$(wc -l <"$work/second/err.txt")
    if [ "$status" != 1 ] || [ "$lines" != 1 ] ||
        ! grep -q "another copy of the program is running" "$work/second/err.txt" ||
        ! grep -qF "$2" "$work/second/err.txt"; then
        echo "$name: $1: the second copy ended with status $status, saying:" >&2
        cat "$work/second/err.txt" "$work/second/out.txt" >&2
        failed=1
        return
    fi
    echo "$name: $1: $(cat "$work/second/err.txt")"
}

# A copy that runs: its guard holds its lock from the start of the game to
# its end.
guard=$XDG_RUNTIME_DIR/dunmarl2-mutex-BrackwellGenericAutorunMutex.lock
(cd "$work/first" && DUNMARL2_EXIT_AFTER_MS=$hang_limit_ms exec "$program") >"$work/first.log" 2>&1 &
first=$!
end=$((SECONDS + hang_limit))
until held "$guard"; do
    kill -0 "$first" 2>/dev/null || { cat "$work/first.log" >&2; echo "$name: the first copy ended" >&2; exit 1; }
    [ "$SECONDS" -lt "$end" ] || { echo "$name: the first copy took no lock" >&2; exit 1; }
    sleep 0.1
done
refused "beside a running copy" "$guard"
stop_first

# A copy still starting holds the start-up lock: here a stand-in that holds
# it until told to let go, or until the test's folder is gone.
start_lock=$XDG_RUNTIME_DIR/dunmarl2-mutex-ZEB95MUTEX.lock
: >"$start_lock"
flock "$start_lock" bash -c 'until [ -e "$1" ] || [ ! -d "${1%/*}" ]; do sleep 0.1; done' holder "$work/let-go" &
holder=$!
end=$((SECONDS + hang_limit))
until held "$start_lock"; do
    [ "$SECONDS" -lt "$end" ] || { echo "$name: the stand-in took no lock" >&2; exit 1; }
    sleep 0.1
done
refused "beside a copy still starting" "$start_lock"
: >"$work/let-go"
wait "$holder" || true
holder=""

# A lock that cannot be made stops the start too, naming the lock and why.
rm -f "$start_lock"
mkdir "$start_lock"
status=0
(cd "$work/second" && timeout "$hang_limit" "$second" >out.txt 2>err.txt) || status=$?
if [ "$status" != 1 ] || [ "$(wc -l <"$work/second/err.txt")" != 1 ] ||
    ! grep -qF "cannot take the single-instance lock $start_lock" "$work/second/err.txt"; then
    echo "$name: with a folder where the lock goes the copy ended with status $status, saying:" >&2
    cat "$work/second/err.txt" "$work/second/out.txt" >&2
    failed=1
else
    echo "$name: an unusable lock: $(cat "$work/second/err.txt")"
fi
rmdir "$start_lock"

# With no other copy left, the next one runs.
status=0
(cd "$work/second" && DUNMARL2_EXIT_AFTER_MS=1 timeout "$hang_limit" "$second" >out.txt 2>err.txt) || status=$?
if [ "$status" != 0 ]; then
    echo "$name: alone, the copy ended with status $status, saying:" >&2
    cat "$work/second/err.txt" "$work/second/out.txt" >&2
    failed=1
else
    echo "$name: alone, the copy runs"
fi
exit "$failed"
