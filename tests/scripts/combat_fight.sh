#!/usr/bin/env bash
# Starts the program itself headless (SDL's dummy drivers, no display) in a
# copy of the build's sample game and plays a fight from recordings whose
# records carry their times, so that each is paced as it was recorded: at
# least 3 s after each click and 8 s after each space, for the critters'
# turns. Each run starts from the menu: 'n', 't' and F12 on the map.
#   look: Ctrl+Q and 'y' at once; where the raider and the acolyte stand is
#     found in its screenshot (their standing colours, both next to the
#     player).
#   close: 'a', the right button twice (in combat, with empty hands, the
#     mode goes to attack), a click on the raider, the right button once (the
#     move mode) and a click on a hex three off, away from both; space, and
#     once the critters' turns are over F12, Ctrl+Q and 'y'. The raider comes
#     up to the player there and hits back: where he stands now is found in
#     its last screenshot.
#   fight: the close run's records, without its quitting, then the right
#     button twice and six turns of two clicks on the raider where he stands
#     now, then space; Enter, which the acolyte standing by refuses, and F12; the
#     right button once and a click on the hex the game began on, beside the
#     acolyte; the right button twice, a click on him and space; a click on
#     him (he has run, or is hit again) and space; Enter, which ends the
#     fight, F12, Ctrl+Q and 'y'.
# It must exit with status 0. The checks, from the screenshots (the monitor's
# messages read with the game's own font): both critters stand next to the
# player with his hit points full; after the raider's first turn he stands
# next to the player, every message since the player's own is one of the
# raider's blows ("You were hit ..." or "Raider missed."), none is the
# acolyte's, and the hit points are what those lines say they cost; with the
# raider dead the monitor's last message is the refusal to end the fight;
# at the end the fight is over (its last message pays the raider's
# experience), the raider lies dead, the acolyte is gone from where he stood
# and the player's hit points are below full; after the 'y' the menu's
# picture comes back.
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
lib=$source_dir/tests/scripts/lib

# run NAME: plays $work/NAME.txt in a fresh copy of the game; its screenshots
# stay in $work/NAME, its screen log is $work/NAME.log.
run() {
    "$mkvcr" "$work/$1.txt" "$work/$1.vcr" || { echo "$name: mkvcr failed on $1" >&2; exit 1; }
    copy_game "$work/$1"
    keep_for_again "$work/$1"
    local status=0
    (cd "$work/$1" && XDG_RUNTIME_DIR=$work/$1 DUNMARL2_VCR_PLAY=$work/$1.vcr \
        DUNMARL2_SCREEN_LOG=$work/$1.log timeout "$hang_limit" "$program" >"$work/$1.out" 2>&1) || status=$?
    if [ "$status" != 0 ]; then
        cat "$work/$1.out" >&2
        echo "$name: the $1 run ended with status $status" >&2
        exit 1
    fi
    play_again "$work/$1" "$work/$1.vcr" "$work/$1.log" || exit 1
}

# shots NAME: the run's screenshots, in order, into the array shots.
shots() {
    shots=("$work/$1"/scr*.bmp)
    [ -f "${shots[0]}" ] || { echo "$name: F12 wrote no screenshot in the $1 run" >&2; exit 1; }
}

# figures SHOT WHO...: the middle of each one's standing colours.
figures() {
    python3 - "$header" "$@" <<'FIND'
import re
import struct
import sys

header = open(sys.argv[1]).read()
bmp = open(sys.argv[2], "rb").read()
offset, = struct.unpack_from("<I", bmp, 10)
width, height = struct.unpack_from("<ii", bmp, 18)
row = (width + 3) & ~3
out = []
for who in sys.argv[3:]:
    found = re.search(r"kSample%sColours = \{([0-9, ]+)\}" % who, header)
    if not found:
        sys.exit("tools/lib/sample.h names no entries for the %s" % who)
    standing = set(int(v) for v in found.group(1).split(",")[:4])
    xs, ys = [], []
    for y in range(abs(height)):
        top = abs(height) - 1 - y if height > 0 else y
        for x, p in enumerate(bmp[offset + y * row:offset + y * row + width]):
            if p in standing and top < 380:
                xs.append(x)
                ys.append(top)
    if not xs:
        sys.exit("%s shows no %s" % (sys.argv[2], who))
    out += [sum(xs) // len(xs), sum(ys) // len(ys)]
print(*out)
FIND
}

# The fight's records: fight.py PART [RAIDER_X RAIDER_Y ACOLYTE_X ACOLYTE_Y
# [NOW_X NOW_Y]] prints the look run, the close run or the whole fight. The
# pointer starts at (320, 240) and moves by whole steps; polls are spread
# over the records' times, 20 ms each.
cat >"$work/fight.py" <<'MAKE'
import sys

part = sys.argv[1]
spots = [int(v) for v in sys.argv[2:]]
lines = ["start 320 240"]
at = [320, 240]
t = [0]

def frame(when):
    return when // 20

def key(code, wait, release=True):
    lines.append("key %d %d 0x%02X" % (t[0], frame(t[0]), code))
    if release:
        lines.append("key %d %d 0x%02X" % (t[0] + 20, frame(t[0]) + 1, code | 0x80))
    t[0] += wait

def move(spot):
    lines.append("mouse %d %d %d %d 0" % (t[0], frame(t[0]), spot[0] - at[0], spot[1] - at[1]))
    at[0], at[1] = spot
    t[0] += 200

def click(button, wait):
    # Released in the next poll: a playback that lags stretches each poll,
    # and a button down for long reads as held.
    lines.append("mouse %d %d 0 0 %d" % (t[0], frame(t[0]), button))
    lines.append("mouse %d %d 0 0 0" % (t[0] + 20, frame(t[0]) + 1))
    t[0] += wait

def click_at(spot, button=1, wait=3000):
    move(spot)
    click(button, wait)

def modes(times):
    # The right button on the floor beside the player: in combat with empty
    # hands it goes move, interact, attack, move.
    for _ in range(times):
        click_at((320, 300), 2, 1000)

def quit_game():
    key(0x1D, 40, release=False)  # Ctrl+Q
    key(0x10, 60)
    lines.append("key %d %d 0x9D" % (t[0], frame(t[0])))
    t[0] += 1000
    move((320, 240))  # the pointer back where the menu had it
    t[0] += 800
    key(0x15, 3000)  # y
    lines.append("mouse %d %d 0 0 0" % (t[0], frame(t[0])))

t[0] = 4000
key(0x31, 3000)  # n
key(0x14, 5000)  # t
key(0x58, 1000)  # F12 on the map
if part != "look":
    raider, acolyte = (spots[0], spots[1]), (spots[2], spots[3])
    # ENTERING (320, 190) and three hexes on from it (240, 202), with the
    # view centred on the entering hex.
    entering, away = (320, 190), (240, 202)
    key(0x1E, 2500)  # a: the fight
    modes(2)
    click_at(raider)
    modes(1)
    click_at(away, wait=4000)
    key(0x39, 8000)  # space: the critters' turns
    key(0x58, 1000)  # F12: the raider has come up
    if part == "fight":
        now = (spots[4], spots[5])
        modes(2)
        for _ in range(6):
            click_at(now)
            click_at(now)
            key(0x39, 8000)
        key(0x1C, 2000)  # Enter: refused while the acolyte stands by
        key(0x58, 1000)
        modes(1)
        click_at(entering, wait=4000)
        modes(2)
        click_at(acolyte)
        key(0x39, 8000)
        click_at(acolyte)
        key(0x39, 8000)
        key(0x1C, 4000)  # Enter: the fight is over
        key(0x58, 2000)
quit_game()
print("\n".join(lines))
MAKE

python3 "$work/fight.py" look >"$work/look.txt"
run look
shots look
read -r raider_x raider_y acolyte_x acolyte_y < <(figures "${shots[0]}" Raider Acolyte)

python3 "$work/fight.py" close "$raider_x" "$raider_y" "$acolyte_x" "$acolyte_y" >"$work/close.txt"
run close
shots close
[ "${#shots[@]}" -ge 2 ] || { echo "$name: the close run wrote ${#shots[@]} screenshots, not two" >&2; exit 1; }
read -r now_x now_y < <(figures "${shots[1]}" Raider)

python3 "$work/fight.py" fight "$raider_x" "$raider_y" "$acolyte_x" "$acolyte_y" "$now_x" "$now_y" >"$work/fight.txt"
run fight
shots fight
[ "${#shots[@]}" -ge 4 ] || { echo "$name: the fight's run wrote ${#shots[@]} screenshots, not four" >&2; exit 1; }
# The polls of the 'n' and the 'y', for the menu's check.
n_poll=$(awk '/0x31$/ {print $3}' "$work/fight.txt" | head -1)
y_poll=$(awk '/0x15$/ {print $3}' "$work/fight.txt" | tail -1)

(cd "$work/fight" && python3 - "$lib" "${shots[@]:0:4}" "$header" "$work/fight.log" "$y_poll" "$acolyte_x" "$acolyte_y" \
    "$n_poll" <<'CHECK'
import re
import struct
import sys

sys.path.insert(0, sys.argv[1])
import look  # noqa: E402

first_path, closed_path, refused_path, last_path, header_path, log_path = sys.argv[2:8]
y_poll, acolyte = int(sys.argv[8]), (int(sys.argv[9]), int(sys.argv[10]))
n_poll = int(sys.argv[11])
header = open(header_path).read()
font = look.AafFont("font1.aaf")

def colours(who):
    found = re.search(r"kSample%sColours = \{([0-9, ]+)\}" % who, header)
    return [int(v) for v in found.group(1).split(",")]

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
    return [xy for xy, p in pixels.items() if p in entries and xy[1] < 380]

def middle(points):
    return (sum(x for x, _ in points) / len(points), sum(y for _, y in points) / len(points))

def hit_points(path):
    return look.bar_counter(look.read_screen(path), 473, 40)

def messages(path):
    return look.monitor_messages(look.read_screen(path), font)

raider, acolyte_entries = colours("Raider"), colours("Acolyte")
first, palette = picture(first_path)
closed, _ = picture(closed_path)
refused, _ = picture(refused_path)
last, _ = picture(last_path)
# The player's cloth: one colour a rotation, as the generator draws it.
cloth_text = re.search(r"kSamplePlayerClothRgb\[6\]\[3\] = \{(.*?)\};", header, re.S)
if not cloth_text:
    sys.exit("tools/lib/sample.h names no cloth for the player")
cloth = [tuple(map(int, t)) for t in re.findall(r"\{(\d+), *(\d+), *(\d+)\}", cloth_text.group(1))]
dress = {min(range(1, 228), key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], rgb))) for rgb in cloth}

def player(pixels, path):
    points = where(pixels, dress)
    if not points:
        sys.exit("%s shows no player (entries %s)" % (path, sorted(dress)))
    return middle(points)

def near(points, centre, reach):
    return [p for p in points if abs(p[0] - centre[0]) <= reach and abs(p[1] - centre[1]) <= reach]

# Before the fight: both stand next to the player, told by their cloth (a
# body lying dead shows its legs too), and his hit points are full.
hero = player(first, first_path)
for who, entries in (("raider", raider), ("acolyte", acolyte_entries)):
    if not near(where(first, {entries[1]}), hero, 60):
        sys.exit("in the first screenshot the %s does not stand next to the player" % who)
full = hit_points(first_path)
if not full.isdigit():
    sys.exit("the first screenshot's hit points read %s" % full)

# After the raider's first turn: he stands next to the player, three hexes
# off where the fight began, and what the monitor says since the player's
# own line is his blows, which cost what the hit points show.
hero = player(closed, closed_path)
if not near(where(closed, {raider[1]}), hero, 40):
    sys.exit("after the raider's first turn he does not stand next to the player")
told = messages(closed_path)
mine = [i for i, m in enumerate(told) if m.startswith("Raider was ") or m.startswith("You missed") or
        m.startswith("You critically missed")]
if not mine:
    sys.exit("after the raider's first turn the monitor does not tell the player's blow: %s" % told)
his = told[mine[-1] + 1:]
blow = re.compile(r"^(You were (critically )?hit.* for (no damage|1 hit point|(\d+) hit points)|Raider (critically )?missed)")
if not his or not all(blow.match(m) for m in his):
    sys.exit("after the raider's first turn the monitor does not tell his blows alone: %s" % told)
lost = 0
for m in his:
    found = blow.match(m)
    lost += int(found.group(4)) if found.group(4) else (1 if found.group(3) == "1 hit point" else 0)
now = hit_points(closed_path)
if not now.isdigit() or int(now) != int(full) - lost:
    sys.exit("the raider's blows %s cost %d of %s hit points, but %s are left" % (his, lost, full, now))

# With the raider dead the acolyte, standing by, keeps the fight going.
if len(where(refused, {raider[4]})) < 20 or where(refused, {raider[1]}):
    sys.exit("after six turns the raider is not lying dead")
told = messages(refused_path)
if not told or told[-1] != "You cannot end the fight while an enemy is still near.":
    sys.exit("Enter with the acolyte standing by was not refused: %s" % told)

# The end: the fight is over and paid for, the raider lies dead, the acolyte
# has run from where he stood, and the player bears the fight's wounds.
told = messages(last_path)
paid = re.search(r"You earn (\d+) experience points\.$", told[-1] if told else "")
if not paid or int(paid.group(1)) != 40:
    sys.exit("the fight did not end with the raider's experience paid: %s" % told)
if len(where(last, {raider[4]})) < 20 or where(last, {raider[1]}):
    sys.exit("in the last screenshot the raider is not lying dead")
# Where he stood, no pixel of him remains: each step redraws what its
# earlier frame covered.
def in_box(points):
    return [(x, y) for (x, y) in points if abs(x - acolyte[0]) <= 16 and abs(y - acolyte[1]) <= 24]
stood = len(in_box(where(first, set(acolyte_entries))))
left = len(in_box(where(last, set(acolyte_entries))))
if stood == 0 or left > 0:
    sys.exit("in the last screenshot the acolyte is still where he stood (%d of %d pixels)" % (left, stood))
player(last, last_path)
end = hit_points(last_path)
if not end.isdigit() or int(end) >= int(full):
    sys.exit("the player ends the fight with %s of %s hit points" % (end, full))

log = [line.split() for line in open(log_path)]
polls = [(int(n), h) for n, h in log]
menu = {h for n, h in polls if n_poll - 50 <= n < n_poll}
if len(menu) != 1:
    sys.exit("the menu shows %d pictures before 'n'" % len(menu))
after = [h for n, h in polls if n > y_poll + 2]
if not after or not menu & set(after):
    sys.exit("the menu's picture does not come back after 'y' (%d polls logged after it)" % len(after))
print("the raider came up and hit back for %d of %s hit points; the acolyte held the fight until he ran; "
      "the fight paid %s; the menu again after 'y'" % (lost, full, paid.group(1)))
CHECK
)
echo "$name: the raider closes in and hits back, the fight ends once the acolyte has run, and the game ends with status 0"
