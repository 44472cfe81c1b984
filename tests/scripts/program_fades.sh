#!/usr/bin/env bash
# Plays a recording headless twice in copies of the build's sample game and
# watches the fades picture by picture: 'n' on the main menu, then 't' takes
# the first premade to the map. The display log (a line for each picture the
# display presents: poll, a hash of its pixels and one of its colours) must
# show every fade as a run of pictures of one picture in changing colours,
# the menu's fade to black after 'n' and the fades of the selection and of
# the map among them, each of some tens of steps; the two playbacks, on the
# recording's clock, present the same pictures at the same polls.
# Usage: program_fades.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_program_fades
binary_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
mkvcr=$binary_dir/mkvcr
[ -x "$mkvcr" ] || { echo "$name: $mkvcr is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$source_dir/tests/scripts/lib/game.bash"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DUNMARL2_VCR_RECORD DUNMARL2_EXIT_AFTER_MS

# 'n' pressed at poll 120 and let go at the next, 't' at 180 takes the first
# premade of the selection; the recording ends at poll 400.
cat >"$work/new_game.txt" <<'VCR'
start 320 240
key 0 120 0x31   # n
key 0 121 0xB1
key 0 180 0x14   # t: the first premade
key 0 181 0x94
mouse 0 400 0 0 0
VCR
"$mkvcr" "$work/new_game.txt" "$work/new_game.vcr" || { echo "$name: mkvcr failed" >&2; exit 1; }
copy_game "$work/run"
keep_for_again "$work/run"
status=0
(cd "$work/run" && XDG_RUNTIME_DIR=$work/run DUNMARL2_VCR_PLAY=$work/new_game.vcr \
    DUNMARL2_SCREEN_LOG=$work/screen.log DUNMARL2_DISPLAY_LOG=$work/display.log \
    timeout "$hang_limit" "$program" >"$work/out.txt" 2>&1) || status=$?
if [ "$status" != 0 ]; then
    cat "$work/out.txt" >&2
    echo "$name: the run ended with status $status" >&2
    exit 1
fi
play_again "$work/run" "$work/new_game.vcr" "$work/screen.log" DUNMARL2_DISPLAY_LOG="$work/display.log.again" || exit 1
cmp -s "$work/display.log" "$work/display.log.again" || {
    diff "$work/display.log" "$work/display.log.again" | head -n 5 >&2
    echo "$name: the two playbacks presented other pictures" >&2
    exit 1
}

python3 - "$work/display.log" <<'CHECK'
import sys

shown = [line.split() for line in open(sys.argv[1])]
# A fade: pictures in a row of the same pixels, each in colours of its own.
fades = []
start = 0
for i in range(1, len(shown) + 1):
    if i < len(shown) and shown[i][1] == shown[i - 1][1] and shown[i][2] != shown[i - 1][2]:
        continue
    if i - start >= 2:
        fades.append((int(shown[start][0]), i - start))
    start = i
print("fades (poll, pictures): %s" % fades)
# The display shows each step of a fade at a refresh of its own: a fade of
# 700 ms is some forty pictures.
long_fades = [f for f in fades if f[1] >= 30]
menu_out = [f for f in long_fades if 120 <= f[0] < 180]
if not menu_out:
    sys.exit("no fade of 30 pictures or more after 'n' (polls 120-179): %s" % fades)
if len(long_fades) < 3:
    sys.exit("fewer than three fades of 30 pictures or more: %s" % fades)
CHECK
echo "$name: every fade shows its steps, and the two playbacks show the same ones"
