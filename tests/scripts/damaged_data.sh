#!/usr/bin/env bash
# Starts the program itself headless (SDL's dummy drivers, no display) in
# copies of the build's sample game, each with one piece of its data
# damaged or missing, and checks what the player is told:
# - data the start cannot do without (the master archive cut to half or
#   missing, the colour table missing or holding nothing but black, all
#   zeros or every entry unused, a message file or the main menu's art that
#   does not read from the patch folder) stops the start with a message that
#   names it, and exit status 1;
# - the temple's map with 64 bytes of its entry overwritten inside the
#   master archive: a new game ('n', 't') shows the box that says the map
#   could not be loaded (F12 takes a screenshot of it), and Enter leads back
#   to the main menu (F12 again) instead of into an empty world; the run
#   ends with status 0;
# - the raider's script in the patch folder that is no script at all: a new
#   game shows the temple after its movie, and the player walks, talks with
#   the keeper, fights the raider (who strikes back) and quits to the main
#   menu, a screenshot at each; the run ends with status 0.
# Usage: damaged_data.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_damaged_data
binary_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
mkvcr=$binary_dir/mkvcr
[ -x "$mkvcr" ] || { echo "$name: $mkvcr is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$source_dir/tests/scripts/lib/game.bash"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DUNMARL2_VCR_RECORD DUNMARL2_VCR_PLAY DUNMARL2_SCREEN_LOG

failed=0

# The entry's data inside an archive: "offset length" of NAME in ARCHIVE
# (the directory at the end, its size and the file's size in the last 8
# bytes; each entry a name, its packing, sizes and offset).
entry_at() {
    python3 - "$1" "$2" <<'ENTRY'
import struct
import sys
data = open(sys.argv[1], "rb").read()
directory, _ = struct.unpack("<II", data[-8:])
at = len(data) - 8 - directory
count = struct.unpack("<I", data[at:at + 4])[0]
at += 4
for _ in range(count):
    length = struct.unpack("<I", data[at:at + 4])[0]
    entry = data[at + 4:at + 4 + length].decode()
    packed, real, stored, offset = struct.unpack("<BIII", data[at + 4 + length:at + 17 + length])
    at += 17 + length
    if entry.lower() == sys.argv[2].lower():
        print(offset, stored if packed else real)
        sys.exit(0)
sys.exit("no entry " + sys.argv[2])
ENTRY
}

# refused WHAT SAID DAMAGE...: a start in a fresh copy after the shell
# commands DAMAGE ran there must end with status 1 and say SAID.
refused() {
    local what=$1 said=$2 status=0
    shift 2
    copy_game "$work/$what"
    (cd "$work/$what" && eval "$@")
    (cd "$work/$what" && XDG_RUNTIME_DIR=$work/$what DUNMARL2_EXIT_AFTER_MS=5000 \
        timeout "$hang_limit" "$program" >"$work/$what.out" 2>&1) || status=$?
    if [ "$status" != 1 ] || ! grep -qF "$said" "$work/$what.out"; then
        echo "$name: with $what the start ended with status $status and said:" >&2
        cat "$work/$what.out" >&2
        failed=1
    else
        echo "$name: $what: status 1, \"$(grep -F "$said" "$work/$what.out" | head -1)\""
    fi
    rm -rf "${work:?}/$what"
}

refused cut_archive "The master datafile master.dat is damaged and cannot be read." \
    'truncate -s $(($(stat -c %s master.dat) / 2)) master.dat'
refused no_archive "Could not find the master datafile." 'rm master.dat'
refused no_colours "Couldn't find/load the colour table color.pal" 'rm color.pal'
refused black_colours "the colour table color.pal: it holds no colour but black" \
    'head -c 768 /dev/zero | dd of=color.pal conv=notrunc status=none'
refused unused_colours "the colour table color.pal: it holds no colour but black" \
    'head -c 768 /dev/zero | tr "\\0" "\\100" | dd of=color.pal conv=notrunc status=none'
refused damaged_messages "Couldn't find/load the message file text\\english\\game\\skill.msg" \
    'mkdir -p data/text/english/game && printf "}" >data/text/english/game/skill.msg'
refused damaged_menu_art "Couldn't find/load the main menu's art art\\intrface\\mainmenu.frm" \
    'mkdir -p data/art/intrface && printf "damaged" >data/art/intrface/mainmenu.frm'

# The temple's map damaged inside the archive. 'n' at poll 240 (after the
# start-up movies), 't' at 300 takes the first premade; the new game's movie
# and the load come before poll 420, where F12 takes the box; Enter at 480
# closes it, F12 at 600 takes what follows; the recording ends at 700.
cat >"$work/new_game.txt" <<'VCR'
start 320 240
key 0 240 0x31   # n
key 0 241 0xB1
key 0 300 0x14   # t
key 0 301 0x94
key 0 420 0x58   # F12: the box
key 0 421 0xD8
key 0 480 0x1C   # Enter
key 0 481 0x9C
key 0 600 0x58   # F12: the menu again
key 0 601 0xD8
mouse 0 700 0 0 0
VCR
"$mkvcr" "$work/new_game.txt" "$work/new_game.vcr" || { echo "$name: mkvcr failed" >&2; exit 1; }
copy_game "$work/map"
read -r offset length < <(entry_at "$work/map/master.dat" 'maps\artemple.map')
[ "$length" -ge 64 ] || { echo "$name: the temple's map entry holds $length bytes" >&2; exit 1; }
head -c 64 /dev/zero | tr '\0' '\377' |
    dd of="$work/map/master.dat" bs=1 seek="$offset" count=64 conv=notrunc status=none
status=0
(cd "$work/map" && XDG_RUNTIME_DIR=$work/map \
    DUNMARL2_VCR_PLAY=$work/new_game.vcr timeout "$hang_limit" "$program" >"$work/map.out" 2>&1) || status=$?
shots=("$work"/map/scr*.bmp)
if [ "$status" != 0 ] || [ "${#shots[@]}" != 2 ] || [ ! -f "${shots[1]}" ]; then
    cat "$work/map.out" >&2
    echo "$name: the new game on the damaged map ended with status $status, ${#shots[@]} screenshots" >&2
    exit 1
fi
look() { (cd "$work/map" && python3 "$source_dir/tests/scripts/lib/look.py" "$1" | grep "^$2 "); }
box=$(look "${shots[0]}" dbox)
bar=$(look "${shots[0]}" bar)
menu=$(look "${shots[1]}" menu)
echo "$name: at the box the screen shows $box, $bar; after Enter $menu"
if [ "${box#dbox }" -lt 2000 ] || [ "$bar" != "bar no" ]; then
    echo "$name: no box about the map (or the map was played) at the first screenshot" >&2
    failed=1
fi
if [ "$menu" != "menu yes" ]; then
    echo "$name: Enter did not lead back to the main menu" >&2
    failed=1
fi

# The raider's script damaged in the patch folder. The session is the
# play-through's start (its places and pace): the temple after the new
# game's movie, a walk, the keeper's conversation and its farewell ('6'),
# back to the entering hex, a fight of three rounds with the raider, and
# Ctrl+Q to the main menu, F12 at each.
python3 - "$source_dir/tests/scripts/lib" "$work" <<'SESSION'
import os
import sys
sys.path.insert(0, sys.argv[1])
from play_through import Play, ENTERING, RAIDER, KEEPER, click_on  # noqa: E402
p = Play()
s = p.s
s.wait(14000)  # the maker's logo and the intro
s.key("n"); s.wait(2500)
s.key("t"); s.wait(9000)
s.shot("temple")
p.set_mode("move")
s.click(*p.at(101 * 200 + 102)); s.wait(3500)
s.shot("walked")
p.set_mode("interact")
click_on(p, KEEPER, 20); s.wait(3500)
s.shot("talk")
s.key("6"); s.wait(3000)
s.shot("talked")
p.set_mode("move")
s.click(*p.at(ENTERING)); s.wait(4000)
s.key("a"); s.wait(2500)
for _ in range(2):
    s.click(*p.at(99 * 200 + 104), which="right"); s.wait(700)
for _ in range(3):
    s.click(*p.at(RAIDER, up=18)); s.wait(2000)
    s.key("space"); s.wait(7000)
s.shot("fought")
s.key("q", held="Ctrl"); s.wait(500)
s.key("y"); s.wait(3000)
s.shot("menu")
open(os.path.join(sys.argv[2], "critter.txt"), "w").write(s.text())
SESSION
"$mkvcr" "$work/critter.txt" "$work/critter.vcr" || { echo "$name: mkvcr failed" >&2; exit 1; }
copy_game "$work/critter"
mkdir -p "$work/critter/data/scripts"
printf 'damaged' >"$work/critter/data/scripts/raider.int"
status=0
(cd "$work/critter" && XDG_RUNTIME_DIR=$work/critter DUNMARL2_VCR_PLAY=$work/critter.vcr \
    timeout "$hang_limit" "$program" >"$work/critter.out" 2>&1) || status=$?
shots=("$work"/critter/scr*.bmp)
if [ "$status" != 0 ] || [ "${#shots[@]}" != 6 ]; then
    cat "$work/critter.out" >&2
    echo "$name: the new game with the raider's script damaged ended with status $status," \
        "${#shots[@]} screenshots" >&2
    exit 1
fi
# seen SHOT WHAT: what look.py says of screenshot SHOT on its line WHAT.
for shot in "${!shots[@]}"; do
    (cd "$work/critter" && python3 "$source_dir/tests/scripts/lib/look.py" "${shots[$shot]}") \
        >"$work/critter.look$shot"
done
seen() { sed -n "s/^$2 //p" "$work/critter.look$1"; }
echo "$name: with the raider's script damaged: the temple: bar $(seen 0 bar), player at $(seen 0 figures);" \
    "walked to $(seen 1 figures); talking: dialogue $(seen 2 dialogue), panel $(seen 2 panel);" \
    "after it: bar $(seen 3 bar), dialogue $(seen 3 dialogue); fought: hp $(seen 4 hp); main menu $(seen 5 menu | cut -d" " -f1)"
if [ "$(seen 0 bar)" != yes ] || [ "$(seen 0 figures)" = none ] || [ "$(seen 0 keeperat)" = none ]; then
    echo "$name: the temple is not shown after the new game's movie" >&2
    failed=1
fi
if [ "$(seen 1 bar)" != yes ] || [ "$(seen 1 figures)" = none ] || [ "$(seen 1 figures)" = "$(seen 0 figures)" ]; then
    echo "$name: the player did not walk" >&2
    failed=1
fi
if [ "$(seen 2 dialogue)" != yes ] || [ "$(seen 2 panel)" != talk ] ||
    [ "$(seen 3 bar)" != yes ] || [ "$(seen 3 dialogue)" != no ]; then
    echo "$name: the keeper's conversation did not open and close" >&2
    failed=1
fi
hp=$(seen 4 hp)
if [ "$(seen 4 bar)" != yes ] || [[ ! $hp =~ ^[0-9]+$ ]] || [ "$hp" -ge 33 ]; then
    echo "$name: no fight with the raider (the player's hit points $hp)" >&2
    failed=1
fi
if [ "$(seen 5 menu)" != yes ]; then
    echo "$name: Ctrl+Q did not lead to the main menu" >&2
    failed=1
fi
# The player is told, once, which script the game goes on without.
said=$(grep -c 'The script scripts\\raider.int could not be loaded' "$work/critter.out")
if [ "$said" != 1 ]; then
    cat "$work/critter.out" >&2
    echo "$name: the damaged raider's script was said $said times on standard error, not once" >&2
    failed=1
fi
[ "$failed" = 0 ] && echo "$name: damaged data stops the start with its name; a damaged map is told and left;" \
    "a damaged critter's script leaves the game playable"
exit "$failed"
