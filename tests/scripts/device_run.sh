#!/usr/bin/env bash
# Starts the program itself headless (SDL's dummy drivers, no display) in a
# copy of the build's sample game and plays a recording through the automap
# and the status device: 'n' and 't' for a new game with the first premade
# (its map plays the device's movie first), Tab for the automap and Esc to
# leave it, 'p' to open the device and 'p' to close it, 'z' to open it at the
# alarm clock, a click on its first rest choice (display line 5, at the
# sample font's line height), and Esc. It must exit with status 0, and its
# screen log must show, in order: the menu before 'n', the selection before
# 't', the map before Tab; one steady picture while the automap is open,
# gone after Esc; the device's steady picture before each of its keys, gone
# after it closes; the alarm clock's steady picture before the click, and a
# changed one (the clock has run) after it.
# Usage: device_run.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_device_run
binary_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
mkvcr=$binary_dir/mkvcr
[ -x "$mkvcr" ] || { echo "$name: $mkvcr is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$source_dir/tests/scripts/lib/game.bash"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DUNMARL2_VCR_RECORD DUNMARL2_EXIT_AFTER_MS
copy_game "$work/run"

# The device prints with the sample's interface font 101 (font1.aaf): its
# line height is the glyphs' height and the line spacing of the file's
# header. The first rest choice is on display line 5 of the display area,
# whose top left is (254, 46).
read -r click_x click_y < <(python3 - "$work/run/font1.aaf" <<'FONT'
import struct
import sys

data = open(sys.argv[1], "rb").read()
if data[:4] != b"AAFF":
    sys.exit("font1.aaf is not an interface font")
height, _, _, spacing = struct.unpack_from(">4h", data, 4)
line = height + spacing
print(254 + 100, 46 + 5 * line + line // 2)
FONT
)

# Polls: the menu shows after the start-up movies (a poll a frame, about a
# hundred); the new game's map after the selection, its fades and the
# device's movie (about thirty more). Every key comes a hundred polls or so
# after the screen it needs. Scan codes: n 0x31, t 0x14, Tab 0x0F, Esc 0x01,
# p 0x19, z 0x2C; a release is the code with bit 7 set. The pointer starts at
# (320, 240).
N=240 T=300 TAB=460 ESC1=560 P1=640 P2=740 Z=840 CLICK=940 ESC2=1060 END=1160
cat >"$work/device.txt" <<VCR
start 320 240
key 0 $N 0x31
key 0 $((N + 1)) 0xB1
key 0 $T 0x14
key 0 $((T + 1)) 0x94
key 0 $TAB 0x0F
key 0 $((TAB + 1)) 0x8F
key 0 $ESC1 0x01
key 0 $((ESC1 + 1)) 0x81
key 0 $P1 0x19
key 0 $((P1 + 1)) 0x99
key 0 $P2 0x19
key 0 $((P2 + 1)) 0x99
key 0 $Z 0x2C
key 0 $((Z + 1)) 0xAC
mouse 0 $((CLICK - 20)) $((click_x - 320)) $((click_y - 240)) 0
mouse 0 $CLICK 0 0 1
mouse 0 $((CLICK + 3)) 0 0 0
key 0 $ESC2 0x01
key 0 $((ESC2 + 1)) 0x81
mouse 0 $END 0 0 0
VCR
"$mkvcr" "$work/device.txt" "$work/device.vcr" || { echo "$name: mkvcr failed" >&2; exit 1; }

keep_for_again "$work/run"
status=0
(cd "$work/run" && XDG_RUNTIME_DIR=$work/run DUNMARL2_VCR_PLAY=$work/device.vcr \
    DUNMARL2_SCREEN_LOG=$work/screens.log timeout 120 "$program" >"$work/run.out" 2>&1) || status=$?
if [ "$status" != 0 ]; then
    cat "$work/run.out" >&2
    echo "$name: the run ended with status $status" >&2
    exit 1
fi
play_again "$work/run" "$work/device.vcr" "$work/screens.log" || exit 1

python3 - "$work/screens.log" $N $T $TAB $ESC1 $P1 $P2 $Z $CLICK $ESC2 <<'CHECK'
import sys

polls = {}
for line in open(sys.argv[1]):
    number, value = line.split()
    polls[int(number)] = value
N, T, TAB, ESC1, P1, P2, Z, CLICK, ESC2 = (int(v) for v in sys.argv[2:])


def span(first, last):
    return [polls[n] for n in range(first, last) if n in polls]


def steady(first, last, what):
    seen = span(first, last)
    if len(seen) < (last - first) // 2 or len(set(seen)) != 1:
        sys.exit("%s: not one steady picture between polls %d and %d (%d pictures in %d polls)"
                 % (what, first, last, len(set(seen)), len(seen)))
    return seen[0]


menu = steady(N - 40, N, "the menu before 'n'")
selection = steady(T - 20, T, "the selection before 't'")
if selection == menu:
    sys.exit("'n' did not leave the menu")
# The map: neither the menu nor the selection, nor the picture the movie
# left (the first after 't'), in the polls before Tab.
after_t = span(T + 2, T + 4)
before_tab = span(TAB - 40, TAB)
if not after_t or not before_tab or set(before_tab) & {menu, selection, after_t[0]}:
    sys.exit("the map is not on the screen before Tab")
map_pictures = set(span(T + 2, TAB))

automap = steady(TAB + 10, ESC1, "the automap")
if automap in map_pictures:
    sys.exit("Tab did not open the automap")
if automap in span(ESC1 + 10, P1):
    sys.exit("the automap stayed after Esc")

device = steady(P1 + 10, P2, "the status device")
if device in map_pictures | {automap}:
    sys.exit("'p' did not open the device")
if device in span(P2 + 10, Z):
    sys.exit("the device stayed after the second 'p'")

# The log's pictures hold the pointer: the alarm clock before the pointer
# moves, and again with the pointer on the first choice.
alarm = steady(Z + 10, CLICK - 20, "the alarm clock")
pointed = steady(CLICK - 15, CLICK, "the alarm clock with the pointer on the first choice")
if {alarm, pointed} & (map_pictures | {automap, device}):
    sys.exit("'z' did not open the device's alarm clock")
rested = span(CLICK + 2, ESC2)
if not rested or rested[-1] in map_pictures | {alarm, pointed}:
    sys.exit("the click on the first rest choice did not change the device's picture")
resting = sorted(set(rested) - {alarm, pointed})
after = span(ESC2 + 10, ESC2 + 60)
if not after or set(after) & (set(rested) | {alarm, pointed}):
    sys.exit("Esc did not close the device")
print("the menu, the selection, the map; the automap (%s) while open; the device (%s); the alarm clock (%s), "
      "then %d pictures as the clock ran; the map again" % (automap, device, alarm, len(resting)))
CHECK
echo "$name: the automap and the status device show and close in turn, the rest runs the clock; status 0"
