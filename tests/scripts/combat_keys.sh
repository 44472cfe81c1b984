#!/usr/bin/env bash
# Starts the program itself headless (SDL's dummy drivers, no display) in a
# copy of the build's sample game and plays a recording of the combat keys:
# 'n' and 't' for a new game with the first premade character, F12 for a
# screenshot of the temple with its two fighters, 'a' for a fight with F1
# (the help screen) and Esc inside the player's turn and space to end it,
# 'a' and Enter to end a fight nobody else joins, and 'a' again with Ctrl+Q
# and 'y' from inside the player's turn. It must exit with status 0; the screenshot must hold the palette
# entries only the two fighters are drawn in; the polls between F1 and Esc
# must show a picture that appears nowhere else in the run (the help screen,
# reached from the combat loop); and after the 'y' the menu's picture must
# come back.
# Usage: combat_keys.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_combat_keys
binary_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
mkvcr=$binary_dir/mkvcr
[ -x "$mkvcr" ] || { echo "$name: $mkvcr is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$source_dir/tests/scripts/lib/game.bash"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DUNMARL2_VCR_RECORD DUNMARL2_EXIT_AFTER_MS

# Each key is let go at the next poll. The polls of the presses are passed
# to the checks below; the recording ends (and with it the run) at poll 1200.
# The start-up movies come first (a poll a frame, about a hundred), so the
# keys start at poll 240.
cat >"$work/combat.txt" <<'VCR'
start 320 240
key 0 240 0x31   # n: a new game, after the start-up movies
key 0 241 0xB1
key 0 300 0x14   # t: the first premade character
key 0 301 0x94
key 0 420 0x58   # F12: a screenshot of the map
key 0 421 0xD8
key 0 480 0x1E   # a: a fight
key 0 481 0x9E
key 0 540 0x3B   # F1: the help screen, from the player's turn
key 0 541 0xBB
key 0 600 0x01   # Esc: back to the fight
key 0 601 0x81
key 0 660 0x39   # space: the turn ends; nobody joins, so the fight ends
key 0 661 0xB9
key 0 720 0x1E   # a: another fight
key 0 721 0x9E
key 0 780 0x1C   # Enter: nobody would join, so it ends
key 0 781 0x9C
key 0 840 0x1E   # a: a third fight
key 0 841 0x9E
key 0 900 0x1D   # Ctrl+Q from the player's turn
key 0 901 0x10
key 0 902 0x90
key 0 903 0x9D
key 0 960 0x15   # y: the game ends and the menu returns
key 0 961 0x95
mouse 0 1200 0 0 0
VCR

"$mkvcr" "$work/combat.txt" "$work/combat.vcr" || { echo "$name: mkvcr failed" >&2; exit 1; }
copy_game "$work/run"
keep_for_again "$work/run"
status=0
(cd "$work/run" && XDG_RUNTIME_DIR=$work/run DUNMARL2_VCR_PLAY=$work/combat.vcr \
    DUNMARL2_SCREEN_LOG=$work/combat.log timeout "$hang_limit" "$program" >"$work/combat.out" 2>&1) || status=$?
if [ "$status" != 0 ]; then
    cat "$work/combat.out" >&2
    echo "$name: the run ended with status $status" >&2
    exit 1
fi
play_again "$work/run" "$work/combat.vcr" "$work/combat.log" || exit 1
shots=("$work"/run/scr*.bmp)
[ -f "${shots[0]}" ] || { echo "$name: F12 wrote no screenshot" >&2; exit 1; }

python3 - "$work/combat.log" "${shots[0]}" "$source_dir/tools/lib/sample.h" <<'CHECK'
import re
import struct
import sys

F1, ESC, Y, MENU, GAME = 540, 600, 960, 240, 300

log = [line.split() for line in open(sys.argv[1])]
polls = [(int(n), h) for n, h in log]
if not polls:
    sys.exit("the screen log is empty")

# The fighters' palette entries, as the sample's generator names them.
header = open(sys.argv[3]).read()
entries = {}
for who in ("Raider", "Acolyte"):
    found = re.search(r"kSample%sColours = \{([0-9, ]+)\}" % who, header)
    if not found:
        sys.exit("tools/lib/sample.h names no entries for the %s" % who)
    entries[who] = {int(v) for v in found.group(1).split(",")}

# The screenshot: an 8-bit picture; its pixels are palette entries.
bmp = open(sys.argv[2], "rb").read()
offset, = struct.unpack_from("<I", bmp, 10)
width, height = struct.unpack_from("<ii", bmp, 18)
bits, = struct.unpack_from("<H", bmp, 28)
if bits != 8:
    sys.exit("the screenshot has %d bits a pixel" % bits)
row = (width + 3) & ~3
pixels = set()
for y in range(abs(height)):
    pixels.update(bmp[offset + y * row:offset + y * row + width])
for who, own in entries.items():
    if not own & pixels:
        sys.exit("the screenshot shows nothing of the %s (entries %s)" % (who, sorted(own)))

# The help screen: a picture seen between F1 and Esc and at no other poll.
inside = {h for n, h in polls if F1 + 2 <= n < ESC}
outside = {h for n, h in polls if n < F1 or n > ESC + 2}
only_inside = inside - outside
if not only_inside:
    sys.exit("no picture of the polls between F1 and Esc is theirs alone (%d pictures there)" % len(inside))

# The menu: the picture of the polls before 'n', again after 'y'.
menu = {h for n, h in polls if MENU - 40 <= n < MENU}
if len(menu) != 1:
    sys.exit("the menu shows %d pictures before 'n'" % len(menu))
after = [h for n, h in polls if n > Y + 2]
if not after or not menu & set(after):
    sys.exit("the menu's picture does not come back after 'y' (%d polls logged after it)" % len(after))
if menu & {h for n, h in polls if GAME + 20 <= n < Y}:
    sys.exit("the menu's picture shows while the game runs")
print("both fighters in the screenshot; the help screen (%s) only between F1 and Esc; the menu again after 'y'"
      % sorted(only_inside)[0])
CHECK
echo "$name: the fight's keys work, the help screen opens from it, and Ctrl+Q 'y' ends the game with status 0"
