#!/usr/bin/env bash
# Starts the program itself headless (SDL's dummy drivers, no display) in a
# copy of the build's sample game, playing a recording that starts a new
# game, turns the character selection to its second premade (Right), takes
# her ('t'), takes a screenshot of the map (F12), saves the game in the
# first slot with a comment (F4, Enter on the slot, the comment, Enter), and
# leaves (Ctrl+Q, 'y', then 'e' on the menu). The program must exit with
# status 0; the screenshot must show the heroine's dress where the player
# stands, at the view's centre; slot 1's SAVE.DAT must carry her name; and
# slot_report must find in that slot her character as the rules compute it
# from her character file, with the party, money and addictions it gives. A
# second recording starts a new game with the first premade character,
# takes a screenshot (F12), quick-saves (F6; with no quick slot yet the save
# screen opens: Enter, a comment, Enter), scrolls the view away, quick-loads
# (F7), takes a second screenshot and leaves: the map must look as it did
# before the save, but for the keeper, who stands where he stood and may
# have turned.
# Usage: character_save.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_character_save
binary_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
mkvcr=$binary_dir/mkvcr
report=$binary_dir/slot_report
for tool in "$mkvcr" "$report"; do
    [ -x "$tool" ] || { echo "$name: $tool is not built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$source_dir/tests/scripts/lib/game.bash"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DUNMARL2_VCR_RECORD DUNMARL2_EXIT_AFTER_MS

# Scan codes: pressed, and let go with 0x80 added. Each screen has many polls
# to open before its key comes. The start-up movies come first (a poll a
# frame, about a hundred), so the keys start at poll 260.
cat >"$work/save.txt" <<'VCR'
start 320 240
key 0 260 0x31   # n: a new game
key 0 261 0xB1
key 0 300 0xE0   # Right: the second premade, Sela
key 0 301 0x4D
key 0 302 0xE0
key 0 303 0xCD
key 0 340 0x14   # t: take her
key 0 341 0x94
key 0 400 0x58  # F12: a screenshot of the map
key 0 401 0xD8
key 0 500 0x3E  # F4: the save screen
key 0 501 0xBE
key 0 650 0x1C  # Enter on the first slot
key 0 651 0x9C
key 0 750 0x2E  # the comment "cab"
key 0 751 0xAE
key 0 755 0x1E
key 0 756 0x9E
key 0 760 0x30
key 0 761 0xB0
key 0 800 0x1C  # Enter: saved
key 0 801 0x9C
key 0 1000 0x1D  # Ctrl+Q
key 0 1001 0x10
key 0 1002 0x90
key 0 1003 0x9D
key 0 1050 0x15  # y
key 0 1051 0x95
key 0 1200 0x12 # e on the menu
key 0 1201 0x92
mouse 0 1600 0 0 0
VCR

"$mkvcr" "$work/save.txt" "$work/save.vcr" || { echo "$name: mkvcr failed" >&2; exit 1; }
game=$work/game
copy_game "$game"
keep_for_again "$game"
status=0
(cd "$game" && XDG_RUNTIME_DIR=$work DUNMARL2_VCR_PLAY=$work/save.vcr DUNMARL2_SCREEN_LOG=$work/screen.log \
    timeout "$hang_limit" "$program" >"$work/run.out" 2>&1) || status=$?
if [ "$status" != 0 ]; then
    cat "$work/run.out" >&2
    echo "$name: the program ended with status $status" >&2
    exit 1
fi
save=$game/data/SAVEGAME/SLOT01/SAVE.DAT
[ -f "$save" ] || { echo "$name: slot 1 holds no SAVE.DAT" >&2; find "$game" -iname 'save*' >&2; exit 1; }
# The save's date comes from the program's clock, which a playback takes from
# the recording: a second playback writes the very same save.
play_again "$game" "$work/save.vcr" "$work/screen.log" || exit 1
cmp "$save" "$game.again/data/SAVEGAME/SLOT01/SAVE.DAT" >&2 ||
    { echo "$name: the two playbacks saved other games" >&2; exit 1; }

status=0
XDG_RUNTIME_DIR=$work "$report" "$game" 1 >"$work/report.txt" 2>"$work/report.err" || status=$?
if [ "$status" != 0 ]; then
    cat "$work/report.err" >&2
    echo "$name: slot_report ended with status $status" >&2
    exit 1
fi

# The screenshot: an 8-bit picture, rows from the bottom, its colours after
# the 54-byte header. The dress's colour is the palette's nearest to the
# sample's, and no other art of the set uses it.
shot=$game/scr00000.bmp
[ -f "$shot" ] || { echo "$name: F12 left no screenshot" >&2; exit 1; }
python3 - "$shot" "$source_dir/tools/lib/sample.h" <<'CHECK'
import re, struct, sys

data = open(sys.argv[1], "rb").read()
header = open(sys.argv[2]).read()
rgb = [int(re.search(r"kSampleHeroine%s = (\d+)" % c, header).group(1)) for c in ("Red", "Green", "Blue")]
offset, width, height = struct.unpack_from("<I", data, 10)[0], *struct.unpack_from("<ii", data, 18)
palette = [(data[54 + 4 * i + 2], data[54 + 4 * i + 1], data[54 + 4 * i]) for i in range(256)]
dress = min(range(1, 228), key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], rgb)))
row = (width + 3) & ~3
def pixel(x, y):
    return data[offset + (height - 1 - y) * row + x]
# The map window is 640 x 380; she stands on the centre tile, drawn above it.
near = sum(1 for y in range(130, 215) for x in range(290, 350) if pixel(x, y) == dress)
if near < 100:
    sys.exit("the heroine's dress (colour %d) shows in %d pixels around the view centre" % (dress, near))
print("the heroine's dress shows in %d pixels around the view centre" % near)
CHECK
# The header's name field: 32 bytes at 29.
python3 - "$save" <<'CHECK' || exit 1
import sys
field = open(sys.argv[1], "rb").read()[29:61]
if field.rstrip(b"\0") != b"Sela":
    sys.exit("SAVE.DAT names %r, not Sela" % field)
CHECK

# The second premade, Sela: a woman, strength 4, agility 9, luck 7, every
# other primary 5, age 25, sneak and lockpick tagged, trait 1 (two more
# strength, two less action points). What the rules make of it:
#   strength 6; max hit points 15 + 6 (the base strength with the trait's
#   two) + 2 x 5 = 31, and full; action points 5 + 9 / 2 - 2 = 7; armour class 9; melee damage
#   6 - 5 = 1; carry weight 25 + 25 x 6 = 175; sequence 10; healing rate 1;
#   critical chance 7; radiation resistance 10, poison resistance 25; stat
#   29 is always 100; gender 1, so her kill type is 1.
#   Light guns 5 + 4 x 9 = 41, unarmed 30 + 2 x (9 + 6) = 60, melee
#   20 + 2 x 15 = 50, sneak 5 + 3 x 9 + 20 = 52, lockpick 10 + 5 + 9 + 20 =
#   44, steal 3 x 9 = 27, gambling 5 x 7 = 35.
{
    echo "name Sela"
    echo "level 1"
    echo "experience 0"
    echo "skill_points 0"
    echo "tags 8 9 -1 -1"
    echo "traits 1 -1"
    for skill in $(seq 0 17); do echo "uses $skill 0 0 0"; done
    echo "kills 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"
    echo "body 0"
    echo "kill_type 1"
    echo "gender 1"
    stats=(6 5 5 5 5 9 7 31 7 9 0 1 175 10 1 7 0 0 0 0 0 0 0 0 0 0 0 0 0 100 0 10 25 25 1 31 0 0)
    for stat in $(seq 0 37); do echo "stat $stat ${stats[$stat]}"; done
    skills=(41 18 18 60 50 36 20 15 52 44 27 24 20 15 25 20 35 20)
    for skill in $(seq 0 17); do echo "skill $skill ${skills[$skill]}"; done
    # The player and the novice in the table; the player travels alone, with
    # the purse the temple's first visit gives and no addiction.
    echo "party entries 2"
    echo "party members 18000"
    echo "money $(sed -n 's/^ *kSamplePurse = \([0-9]*\),.*/\1/p' "$source_dir/tools/lib/sample.h")"
    echo "addictions none"
} >"$work/expected.txt"
# The character's lines, up to the addictions; where the game stands follows.
sed '/^addictions/q' "$work/report.txt" >"$work/character.txt"
if ! diff "$work/expected.txt" "$work/character.txt" >"$work/report.diff"; then
    cat "$work/report.diff" >&2
    echo "$name: slot 1 does not hold the new game's character (expected < > reported)" >&2
    exit 1
fi
grep -q "cab" "$save" || { echo "$name: SAVE.DAT lacks the comment typed" >&2; exit 1; }

cat >"$work/quick.txt" <<'VCR'
start 320 240
key 0 260 0x31   # n: a new game
key 0 261 0xB1
key 0 400 0x14   # t: the first premade is taken
key 0 401 0x94
key 0 550 0x58  # F12: the map before the save
key 0 551 0xD8
key 0 650 0x40  # F6: no quick slot yet, so the save screen
key 0 651 0xC0
key 0 800 0x1C  # Enter on the first slot
key 0 801 0x9C
key 0 900 0x2D  # the comment "x"
key 0 901 0xAD
key 0 950 0x1C  # Enter: saved
key 0 951 0x9C
key 0 1050 0xE0  # Up: the view scrolls away, so only a load brings it back
key 0 1051 0x48
key 0 1052 0xE0
key 0 1053 0xC8
key 0 1150 0x41  # F7: the quick load
key 0 1151 0xC1
key 0 1300 0x58  # F12: the map after it
key 0 1301 0xD8
key 0 1400 0x1D # Ctrl+Q
key 0 1401 0x10
key 0 1402 0x90
key 0 1403 0x9D
key 0 1450 0x15 # y
key 0 1451 0x95
key 0 1600 0x12 # e on the menu
key 0 1601 0x92
mouse 0 2000 0 0 0
VCR
"$mkvcr" "$work/quick.txt" "$work/quick.vcr" || { echo "$name: mkvcr failed" >&2; exit 1; }
quick=$work/quick
copy_game "$quick"
keep_for_again "$quick"
status=0
(cd "$quick" && XDG_RUNTIME_DIR=$work DUNMARL2_VCR_PLAY=$work/quick.vcr DUNMARL2_SCREEN_LOG=$work/quick.log \
    timeout "$hang_limit" "$program" >"$work/quick.out" 2>&1) || status=$?
if [ "$status" != 0 ]; then
    cat "$work/quick.out" >&2
    echo "$name: the quick save and load ended with status $status" >&2
    exit 1
fi
[ -f "$quick/data/SAVEGAME/SLOT01/SAVE.DAT" ] || { echo "$name: F6 saved nothing in slot 1" >&2; exit 1; }
play_again "$quick" "$work/quick.vcr" "$work/quick.log" || exit 1
python3 - "$quick/scr00000.bmp" "$quick/scr00001.bmp" "$work/quick.log" "$source_dir/tools/lib/sample.h" <<'CHECK'
import re, struct, sys

def view(path):
    try:
        data = open(path, "rb").read()
    except OSError:
        sys.exit("no screenshot %s" % path)
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    row = (width + 3) & ~3
    # The map window: the top 380 rows (the file keeps rows from the bottom).
    return [data[offset + (height - 1 - y) * row:offset + (height - 1 - y) * row + width] for y in range(380)]

before, after = view(sys.argv[1]), view(sys.argv[2])
changed = [(x, y) for y in range(380) for x in range(640) if before[y][x] != after[y][x]]
# The keeper turns by himself as the game runs: he stands where he stood, in
# his robe's entry, and only his own figure may show another way of facing.
robe = int(re.search(r"kSampleKeeperRobe = (\d+)", open(sys.argv[4]).read()).group(1))
def robed(rows):
    at = [(x, y) for y in range(380) for x in range(640) if rows[y][x] == robe]
    return (min(x for x, _ in at), min(y for _, y in at), max(x for x, _ in at), max(y for _, y in at)) if at else None
keeper = robed(before)
if keeper is None or keeper != robed(after):
    sys.exit("the keeper's robe does not stand where it stood after the quick load: %s, then %s"
             % (keeper, robed(after)))
left, top, right, bottom = keeper[0] - 2, keeper[1] - 12, keeper[2] + 2, keeper[3] + 16
changed = [(x, y) for x, y in changed if not (left <= x <= right and top <= y <= bottom)]
# The player's own figure, at the view's centre, comes back with a few
# pixels of another frame; everything else must be as it was.
figure = [(x, y) for x, y in changed if 290 <= x < 350 and 130 <= y < 215]
if len(changed) != len(figure) or len(figure) > 16:
    sys.exit("after the quick load %d pixels of the map differ from before the save (%d of them in the "
             "player's figure): %s" % (len(changed), len(figure), changed[:10]))
polls = [line.split() for line in open(sys.argv[3])]
if not polls:
    sys.exit("the screen log of the quick save is empty")
# The save screen showed a picture that neither screenshot's time shows.
seen = {h for n, h in polls if 650 < int(n) < 950}
if seen <= {h for n, h in polls if int(n) < 650}:
    sys.exit("no new picture between F6 and the saving Enter")
CHECK
echo "$name: the new game saved in slot 1 and the slot holds its character as the rules give it; a quick save and load keeps the map"
