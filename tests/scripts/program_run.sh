#!/usr/bin/env bash
# Starts the program itself headless (SDL's dummy drivers, no display) in a
# copy of the build's sample game, playing a short recording that presses 'n'
# for a new game and 't' to take the first premade, and then ends, which
# ends the run. It must exit with status 0, and its screen log must show
# the main menu and then other screens, the selection and the sample map,
# for the rest of the recording. What the menu looks like in the log comes
# from a run of the same recording without the keys. The start-up
# movies come before the menu, so polls are counted from the first one that
# shows it.
# Usage: program_run.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_program_run
binary_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
mkvcr=$binary_dir/mkvcr
[ -x "$mkvcr" ] || { echo "$name: $mkvcr is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$source_dir/tests/scripts/lib/game.bash"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DUNMARL2_VCR_RECORD DUNMARL2_EXIT_AFTER_MS

# 'n' pressed at poll 240, after the start-up movies (a poll a frame, about
# a hundred), and let go at the next, which shows the character selection;
# 't' at poll 300 takes the first premade; the recording ends at poll 640.
# The same without the keys shows only the movies and then the menu.
cat >"$work/new_game.txt" <<'VCR'
start 320 240
key 0 240 0x31   # n
key 0 241 0xB1
key 0 300 0x14  # t
key 0 301 0x94
mouse 0 640 0 0 0
VCR
grep -v '^key' "$work/new_game.txt" >"$work/menu_only.txt"

# run NAME: plays NAME's recording in a fresh copy; its log in NAME.log.
run() {
    "$mkvcr" "$work/$1.txt" "$work/$1.vcr" || { echo "$name: mkvcr failed on $1" >&2; exit 1; }
    copy_game "$work/$1"
    keep_for_again "$work/$1"
    local status=0
    (cd "$work/$1" && XDG_RUNTIME_DIR=$work/$1 DUNMARL2_VCR_PLAY=$work/$1.vcr \
        DUNMARL2_SCREEN_LOG=$work/$1.log timeout "$hang_limit" "$program" >"$work/$1.out" 2>&1) || status=$?
    if [ "$status" != 0 ]; then
        cat "$work/$1.out" >&2
        echo "$name: the run of $1 ended with status $status" >&2
        exit 1
    fi
    play_again "$work/$1" "$work/$1.vcr" "$work/$1.log" || exit 1
}
run menu_only
run new_game

python3 - "$work/menu_only.log" "$work/new_game.log" <<'CHECK'
import sys

def read(path):
    return [tuple(line.split()) for line in open(path)]

menu_only = read(sys.argv[1])
new_game = read(sys.argv[2])
if not menu_only or not new_game:
    sys.exit("a screen log is empty")
menu = menu_only[-1][1]
first = min(int(n) for n, h in menu_only if h == menu)
if first > 200:
    sys.exit("the menu shows only from poll %d, too late for the key" % first)
if any(h != menu for n, h in menu_only if int(n) >= first + 10):
    sys.exit("the run without keys shows more than the menu")
before = [h for n, h in new_game if first + 10 <= int(n) < 240]
after = [h for n, h in new_game if int(n) > 260]
if not before or any(h != menu for h in before):
    sys.exit("the menu is not on the screen before 'n'")
if len(after) < 100 or any(h == menu for h in after[:100]):
    sys.exit("no other screen follows the menu after 'n' (%d polls logged after it)" % len(after))
print("the menu (%s) from poll %d, then the map (%s) for %d polls" % (menu, first, after[0], len(after)))
CHECK
echo "$name: the program shows the menu, then the map, and ends with status 0"
