#!/usr/bin/env bash
# Starts the program headless in a copy of the build's sample game and
# listens: a recording presses 'n' well after the menu shows and ends on the
# map. The sound log (a line for each buffer that starts playing: poll,
# bytes, channels, rate, looping) must show the menu's tune looping in stereo
# while the menu shows, the click of the key as one mono buffer of the length
# SNDLIST.LST gives it, then the map's wind looping; the run ends with
# status 0. The screen log tells which polls showed the menu.
# Usage: program_sound.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_program_sound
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
# premade of the selection; the recording ends at poll 500.
cat >"$work/new_game.txt" <<'VCR'
start 320 240
key 0 120 0x31   # n
key 0 121 0xB1
key 0 180 0x14   # t: the first premade
key 0 181 0x94
mouse 0 500 0 0 0
VCR
"$mkvcr" "$work/new_game.txt" "$work/new_game.vcr" || { echo "$name: mkvcr failed" >&2; exit 1; }
copy_game "$work/run"
keep_for_again "$work/run"
status=0
(cd "$work/run" && XDG_RUNTIME_DIR=$work/run DUNMARL2_VCR_PLAY=$work/new_game.vcr \
    DUNMARL2_SCREEN_LOG=$work/screen.log DUNMARL2_SOUND_LOG=$work/sound.log \
    timeout "$hang_limit" "$program" >"$work/out.txt" 2>&1) || status=$?
if [ "$status" != 0 ]; then
    cat "$work/out.txt" >&2
    echo "$name: the run ended with status $status" >&2
    exit 1
fi
# The sound follows the recording's clock too: the second playback plays the
# same sounds at the same polls.
play_again "$work/run" "$work/new_game.vcr" "$work/screen.log" DUNMARL2_SOUND_LOG="$work/sound.log.again" || exit 1
cmp -s "$work/sound.log" "$work/sound.log.again" ||
    { diff "$work/sound.log" "$work/sound.log.again" | head -n 5 >&2; echo "$name: the two playbacks played other sounds" >&2; exit 1; }

python3 - "$work/screen.log" "$work/sound.log" "$work/run/sound/sfx/SNDLIST.LST" \
    "$work/run/sound/music/wind2.ACM" <<'CHECK'
import struct, sys

screens = [line.split() for line in open(sys.argv[1])]
sounds = [tuple(int(v) for v in line.split()) for line in open(sys.argv[2])]
lines = open(sys.argv[3]).read().split("\n")
listed = {lines[1 + 4 * i].lower(): int(lines[2 + 4 * i]) for i in range(int(lines[0]))}
click = listed["nmselec1.acm"]
wind = struct.unpack("<I", open(sys.argv[4], "rb").read()[4:8])[0] * 2

before_key = {int(n): h for n, h in screens if int(n) < 120}
if 119 not in before_key:
    sys.exit("the screen log does not reach the key")
menu = before_key[119]
shown = sorted(n for n, h in before_key.items() if h == menu)
# A looping stereo buffer that starts before the menu is gone: the tune,
# which loops on while the menu shows.
tune = [s for s in sounds if s[0] <= shown[-1] and s[2] == 2 and s[4] == 1]
if not tune:
    sys.exit("no looping stereo buffer plays while the menu shows (polls %d-%d): %s" % (shown[0], shown[-1], sounds))
at_key = [s for s in sounds if 120 <= s[0] <= 124]
clicks = [s for s in at_key if s[2] == 1]
if len(clicks) != 1 or clicks[0][1] != click:
    sys.exit("at the key: %s, not one mono buffer of %d bytes" % (at_key, click))
after = [s for s in sounds if s[0] >= clicks[0][0] and s[4] == 1]
if not after or after[0][1] != wind:
    sys.exit("no looping buffer of the wind's %d bytes follows the key: %s" % (wind, sounds))
print("the tune %s, the click %s, the wind %s" % (tune[0], clicks[0], after[0]))
CHECK
echo "$name: the menu plays its tune, the key its click, the map its wind, and the run ends with status 0"
