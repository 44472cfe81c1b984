#!/usr/bin/env bash
# Starts the program in a real window on a virtual X display in a copy of the
# sample game with subtitles switched on, and waits for what a player sees
# before the menu: the maker's mark, then the intro with a white subtitle in
# the band under the picture. A key cuts the intro short and the main menu
# follows; 'e' ends the program with status 0. The key is one the menu does
# not know (not Esc, which leaves the menu), so that the check holds also when
# a slow machine lets the intro end before the key arrives.
# Usage: xvfb_movies.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_movies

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
# Subtitles are a preference, read from the configuration beside the program.
printf '[preferences]\nsubtitles=1\n' >"$work/run/dunmarl2.cfg"
display_start

cd "$work/run"
export XDG_RUNTIME_DIR=$work/run
# The watcher has its first look before the program starts (see look.py).
: >"$work/said.txt"
"$python" -S "$source_dir/tests/scripts/lib/look.py" --watch-movies "$deadline" "$work/shot.ppm" \
    "$work/go" >"$work/said.txt" &
watcher=$!
until grep -q '^watching' "$work/said.txt"; do
    kill -0 "$watcher" 2>/dev/null || break
    sleep 0.05
done
DUNMARL2_EXIT_AFTER_MS=$hang_limit_ms "$program" >program.log 2>&1 &
pid=$!
: >"$work/go"

menu_shown() {
    local wrong="" i
    [ "$(look menu)" = yes ] || wrong+=" menu: $(look menu)"
    for i in 0 1 2 3 4 5; do
        [ "$(look "button $i")" = up ] || wrong+=" button $i: $(look "button $i")"
    done
    echo "the screen shows:${wrong:- the menu}"
    [ -z "$wrong" ]
}

wait_for_window "DUNMARL II"
wait "$watcher" || { cat "$work/said.txt" >&2; fail "the cut scenes were not seen as a player sees them"; }
program_alive || fail "the program ended during the cut scenes"
echo "$name: the logo plays, then the intro with its subtitles"
focus_window "DUNMARL II"
xdotool key --window "$window" x
wait_for "a key cut the intro short for the menu" menu_shown
echo "$name: a key ends the intro and the menu follows"

xdotool key --window "$window" e
wait_for_end "'e'"
[ "$status" = 0 ] || fail "the program ended with status $status after 'e'"
echo "$name: 'e' ends the program with status 0"
