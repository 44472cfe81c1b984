#!/usr/bin/env bash
# Starts the program itself headless (SDL's dummy drivers, no display) in a
# copy of the build's sample game and plays a fight from a recording whose
# records carry their times, so that it is paced as it was recorded: at least
# 3 s after each click and 6 s after each space, for the critters' turns.
# A first short run ('n', 't', F12, Ctrl+Q, 'y') finds where the temple's
# raider and acolyte stand in its screenshot; the fight's recording clicks
# there: 'n', 't' and F12 on the map; 'a', then the right button twice (in
# combat, with empty hands, the mode goes to attack); turn 1 a click on the
# raider, then space; turns 2-4 a click on the acolyte and one on the raider,
# then space; turns 5-9 two clicks on the raider, then space; Enter, F12,
# Ctrl+Q and 'y'. It must exit with status 0; in the first screenshot both
# critters' standing colours lie next to the player; in the last the
# raider's dead colour shows and its standing colours do not, no colour of
# the acolyte remains in the box where it stood (it fled), and the player's
# colour is on the map; after the 'y' the menu's picture comes back.
# Usage: combat_fight.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_combat_fight
binary_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
mkvcr=$binary_dir/mkvcr
[ -x "$mkvcr" ] || { echo "$name: $mkvcr is not built" >&2; exit 1; }

work=$(mktemp -d)
# DUNMARL2_KEEP_WORK=1 keeps the run's folder, for a look at what failed.
[ "${DUNMARL2_KEEP_WORK:-}" = 1 ] && echo "$name: working in $work" >&2 || trap 'rm -rf "$work"' EXIT
source "$source_dir/tests/scripts/lib/game.bash"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DUNMARL2_VCR_RECORD DUNMARL2_EXIT_AFTER_MS
header=$source_dir/tools/lib/sample.h

# run NAME: plays $work/NAME.txt in a fresh copy of the game; its screenshots
# stay in $work/NAME, its screen log is $work/NAME.log.
run() {
    "$mkvcr" "$work/$1.txt" "$work/$1.vcr" || { echo "$name: mkvcr failed on $1" >&2; exit 1; }
    copy_game "$work/$1"
    local status=0
    (cd "$work/$1" && XDG_RUNTIME_DIR=$work/$1 DUNMARL2_CLOCK_RATE=$playback_clock_rate DUNMARL2_VCR_PLAY=$work/$1.vcr \
        DUNMARL2_SCREEN_LOG=$work/$1.log timeout "$hang_limit" "$program" >"$work/$1.out" 2>&1) || status=$?
    if [ "$status" != 0 ]; then
        cat "$work/$1.out" >&2
        echo "$name: the $1 run ended with status $status" >&2
        exit 1
    fi
}

# The first run: the map as the fight begins. Polls are spread over the
# records' times, 20 ms each.
cat >"$work/look.txt" <<'VCR'
start 320 240
key 4000 200 0x31   # n: a new game, after the start-up movies
key 4020 201 0xB1
key 7000 350 0x14   # t: the first premade character
key 7020 351 0x94
key 12000 600 0x58  # F12: a screenshot of the map
key 12020 601 0xD8
key 13000 650 0x1D  # Ctrl+Q and y
key 13040 652 0x10
key 13060 653 0x90
key 13100 655 0x9D
key 14000 700 0x15
key 14020 701 0x95
mouse 16000 800 0 0 0
VCR
run look
shots=("$work"/look/scr*.bmp)
[ -f "${shots[0]}" ] || { echo "$name: F12 wrote no screenshot in the first run" >&2; exit 1; }

# Where each fighter stands: the middle of its standing colours.
read -r raider_x raider_y acolyte_x acolyte_y < <(python3 - "${shots[0]}" "$header" <<'FIND'
import re
import struct
import sys

header = open(sys.argv[2]).read()
def colours(who):
    found = re.search(r"kSample%sColours = \{([0-9, ]+)\}" % who, header)
    if not found:
        sys.exit("tools/lib/sample.h names no entries for the %s" % who)
    return [int(v) for v in found.group(1).split(",")]
bmp = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", bmp, 10)
width, height = struct.unpack_from("<ii", bmp, 18)
row = (width + 3) & ~3
out = []
for who in ("Raider", "Acolyte"):
    standing = set(colours(who)[:4])
    xs, ys = [], []
    for y in range(abs(height)):
        top = abs(height) - 1 - y if height > 0 else y
        for x, p in enumerate(bmp[offset + y * row:offset + y * row + width]):
            if p in standing:
                xs.append(x)
                ys.append(top)
    if not xs:
        sys.exit("the first screenshot shows no %s" % who)
    out += [sum(xs) // len(xs), sum(ys) // len(ys)]
print(*out)
FIND
)

# The fight. The pointer starts at (320, 240) and moves by whole steps.
python3 - "$raider_x" "$raider_y" "$acolyte_x" "$acolyte_y" >"$work/fight.txt" <<'MAKE'
import sys

raider = (int(sys.argv[1]), int(sys.argv[2]))
acolyte = (int(sys.argv[3]), int(sys.argv[4]))
lines = ["start 320 240"]
now = [0]
at = [320, 240]

def frame(t):
    return t // 20

def key(t, code, release=True):
    lines.append("key %d %d 0x%02X" % (t, frame(t), code))
    if release:
        lines.append("key %d %d 0x%02X" % (t + 20, frame(t) + 1, code | 0x80))

def move(t, spot):
    lines.append("mouse %d %d %d %d 0" % (t, frame(t), spot[0] - at[0], spot[1] - at[1]))
    at[0], at[1] = spot

def click(t, button):
    # Released in the next poll: a playback that lags stretches each poll,
    # and a button down for long reads as held.
    lines.append("mouse %d %d 0 0 %d" % (t, frame(t), button))
    lines.append("mouse %d %d 0 0 0" % (t + 20, frame(t) + 1))

key(4000, 0x31)          # n
key(7000, 0x14)          # t
key(12000, 0x58)         # F12 on the map
key(13000, 0x1E)         # a: the fight
move(16000, (320, 300))  # the right button twice, on the floor
click(16500, 2)
click(17500, 2)
t = 19000
plan = [["raider"]] + [["acolyte", "raider"]] * 3 + [["raider", "raider"]] * 5
for turn in plan:
    for who in turn:
        move(t, raider if who == "raider" else acolyte)
        click(t + 200, 1)
        t += 3000
    key(t, 0x39)         # space: the critters' turns
    t += 6000
key(t, 0x1C)             # Enter: the fight is over
t += 4000
key(t, 0x58)             # F12
t += 2000
key(t, 0x1D, release=False)  # Ctrl+Q
key(t + 40, 0x10)
lines.append("key %d %d 0x9D" % (t + 100, frame(t) + 5))
t += 1000
move(t, (320, 240))      # the pointer back where the menu had it
t += 1000
key(t, 0x15)             # y
lines.append("mouse %d %d 0 0 0" % (t + 3000, frame(t + 3000)))
print("\n".join(lines))
MAKE
run fight
shots=("$work"/fight/scr*.bmp)
[ "${#shots[@]}" -ge 2 ] || { echo "$name: the fight's run wrote ${#shots[@]} screenshots, not two" >&2; exit 1; }
last=${shots[${#shots[@]}-1]}
# The polls of the 'n' and the 'y', for the menu's check.
n_poll=$(awk '/0x31$/ {print $3}' "$work/fight.txt" | head -1)
y_poll=$(awk '/0x15$/ {print $3}' "$work/fight.txt" | tail -1)

python3 - "${shots[0]}" "$last" "$header" "$work/fight.log" "$y_poll" "$acolyte_x" "$acolyte_y" \
    "$source_dir/tools/lib/sample.cpp" "$n_poll" <<'CHECK'
import re
import struct
import sys

first_path, last_path, header_path, log_path = sys.argv[1:5]
y_poll, acolyte = int(sys.argv[5]), (int(sys.argv[6]), int(sys.argv[7]))
generator_path, n_poll = sys.argv[8], int(sys.argv[9])
header = open(header_path).read()

def colours(who):
    found = re.search(r"kSample%sColours = \{([0-9, ]+)\}" % who, header)
    return [int(v) for v in found.group(1).split(",")]

def define(key):
    return int(re.search(r"%s = (\d+)" % key, header).group(1))

def picture(path):
    bmp = open(path, "rb").read()
    offset, = struct.unpack_from("<I", bmp, 10)
    width, height = struct.unpack_from("<ii", bmp, 18)
    bits, = struct.unpack_from("<H", bmp, 28)
    if bits != 8:
        sys.exit("%s has %d bits a pixel" % (path, bits))
    header_size, = struct.unpack_from("<I", bmp, 14)
    palette = [tuple(bmp[14 + header_size + 4 * i + c] for c in (2, 1, 0)) for i in range(256)]
    row = (width + 3) & ~3
    pixels = {}
    for y in range(abs(height)):
        top = abs(height) - 1 - y if height > 0 else y
        for x, p in enumerate(bmp[offset + y * row:offset + y * row + width]):
            pixels[(x, top)] = p
    return pixels, palette

def where(pixels, entries):
    return [xy for xy, p in pixels.items() if p in entries]

raider, acolyte_entries = colours("Raider"), colours("Acolyte")
first, palette = picture(first_path)
last, _ = picture(last_path)
# The player's cloth: one colour a rotation, as the generator draws it.
cloth_text = re.search(r"kSamplePlayerClothRgb\[6\]\[3\] = \{(.*?)\};", header, re.S)
if not cloth_text:
    sys.exit("tools/lib/sample.h names no cloth for the player")
cloth = [tuple(map(int, t)) for t in re.findall(r"\{(\d+), *(\d+), *(\d+)\}", cloth_text.group(1))]
dress = {min(range(1, 228), key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], rgb))) for rgb in cloth}
hero = [(x, y) for (x, y) in where(first, dress) if y < 380]
if not hero:
    sys.exit("the first screenshot shows no player (entries %s)" % sorted(dress))
hx = sum(x for x, _ in hero) / len(hero)
hy = sum(y for _, y in hero) / len(hero)

def near(points, reach=60):
    return [p for p in points if abs(p[0] - hx) <= reach and abs(p[1] - hy) <= reach]

# Standing, each is told by its cloth (a body lying dead shows its legs too).
for who, entries in (("raider", raider), ("acolyte", acolyte_entries)):
    if not near(where(first, {entries[1]})):
        sys.exit("in the first screenshot the %s does not stand next to the player" % who)
if len(where(last, {raider[4]})) < 20:
    sys.exit("in the last screenshot the raider's dead colour does not show")
if where(last, {raider[1]}):
    sys.exit("in the last screenshot the raider still stands")
# Where it stood, no pixel of it remains: each step redraws what its
# earlier frame covered.
def in_box(points):
    return [(x, y) for (x, y) in points if abs(x - acolyte[0]) <= 16 and abs(y - acolyte[1]) <= 24]
stood = len(in_box(where(first, set(acolyte_entries))))
left = len(in_box(where(last, set(acolyte_entries))))
if stood == 0 or left > 0:
    sys.exit("in the last screenshot the acolyte is still where it stood (%d of %d pixels)" % (left, stood))
if not [(x, y) for (x, y) in where(last, dress) if y < 380]:
    sys.exit("in the last screenshot the player is not on the map")

log = [line.split() for line in open(log_path)]
polls = [(int(n), h) for n, h in log]
menu = {h for n, h in polls if n_poll - 50 <= n < n_poll}
if len(menu) != 1:
    sys.exit("the menu shows %d pictures before 'n'" % len(menu))
after = [h for n, h in polls if n > y_poll + 2]
if not after or not menu & set(after):
    sys.exit("the menu's picture does not come back after 'y' (%d polls logged after it)" % len(after))
print("both fighters next to the player; the raider lies dead; the acolyte fled; the menu again after 'y'")
CHECK
echo "$name: the player fights the raider to death while the acolyte flees, and the game ends with status 0"
