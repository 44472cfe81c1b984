#!/usr/bin/env bash
# Plays the sample game end to end from one recorded session, headless
# (SDL's dummy drivers), in a fresh copy of the build's sample game: the
# session of tests/fixtures/play_through (written by
# tests/scripts/lib/play_through.py, which says step by step what the player
# does). It must end the program with status 0. Its screenshots (F12 at each
# screen) must show what a player sees there (tests/scripts/lib/play_checks.py),
# and the games it saved must hold what the player kept (slot_report). A
# playback runs on the recording's clock, as fast as the processor allows:
# the same session is played twice side by side, and both screen logs must
# agree at every poll. In the sanitizer build's suite the second playback is
# the release build's program, when the release tree beside it is built from
# the same sources, so that the two builds are seen to agree too. A second
# recording then loads the village's save from the menu and saves it again
# into another slot, which must hold what the first one holds.
# Usage: play_through.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_play_through
binary_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
mkvcr=$binary_dir/mkvcr
report=$binary_dir/slot_report
for tool in "$mkvcr" "$report" "$binary_dir/mksample"; do
    [ -x "$tool" ] || { echo "$name: $tool is not built" >&2; exit 1; }
done
command -v python3 >/dev/null || { echo "$name: python3 is missing" >&2; exit 1; }

work=$(mktemp -d)
# DUNMARL2_KEEP_WORK=1 keeps the run's folder, for a look at what failed.
[ "${DUNMARL2_KEEP_WORK:-}" = 1 ] && echo "$name: working in $work" >&2 || trap 'rm -rf "$work"' EXIT
source "$source_dir/tests/scripts/lib/game.bash"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DUNMARL2_VCR_RECORD DUNMARL2_EXIT_AFTER_MS
fixture=$source_dir/tests/fixtures/play_through
lib=$source_dir/tests/scripts/lib

# The fixture is what the session's description writes.
python3 "$lib/play_through.py" "$work/written"
for file in session.txt screens.txt steps.txt facts.txt reload.txt; do
    cmp -s "$work/written/$file" "$fixture/$file" ||
        { echo "$name: $fixture/$file is not what play_through.py writes; run it again" >&2; exit 1; }
done
for file in session reload; do
    "$mkvcr" "$fixture/$file.txt" "$work/$file.vcr" || { echo "$name: mkvcr failed on $file.txt" >&2; exit 1; }
done

# play NAME RECORDING [PROGRAM]: plays it in a fresh copy of the game,
# $work/NAME (or in the one there), with its screen log beside it, by this
# build's program or the one given; the program must end with status 0. Its
# time in seconds goes to $work/NAME.time.
play() {
    if [ -d "$work/$1" ]; then program=$work/$1/dunmarl2; else copy_game "$work/$1"; fi
    if [ -n "${3:-}" ]; then cp "$3" "$work/$1/dunmarl2"; fi
    local status=0 start=$SECONDS
    (cd "$work/$1" && XDG_RUNTIME_DIR=$work/$1 DUNMARL2_VCR_PLAY=$2 DUNMARL2_SCREEN_LOG=$work/$1.log \
        timeout "$hang_limit" "$program" >"$work/$1.out" 2>&1) || status=$?
    echo $((SECONDS - start)) >"$work/$1.time"
    if [ "$status" != 0 ]; then
        tail -n 40 "$work/$1.out" >&2
        echo "$name: the $1 playback ended with status $status" >&2
        return 1
    fi
}

# The release tree beside a sanitizer tree, when its program is built from
# the same sources as this one: no source of the program is newer than it.
# (A dry run of its build cannot tell: one that would first check the
# globbed source folders stops there. The tests', tools' and benchmarks'
# sources do not count: a change to them leaves the program as it was.)
other_program=""
other_tree=$(dirname "$binary_dir")/release
newer_source() {
    find "$source_dir"/{game,int,movie,platform,plib,cmake} "$source_dir/CMakeLists.txt" -type f \
        \( -name '*.cpp' -o -name '*.h' -o -name CMakeLists.txt -o -name '*.cmake' \) -newer "$1" -print -quit
}
if grep -q '^DUNMARL2_SANITIZE:BOOL=ON' "$binary_dir/CMakeCache.txt" 2>/dev/null; then
    if [ -x "$other_tree/dunmarl2" ] &&
        grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$source_dir" "$other_tree/CMakeCache.txt" 2>/dev/null &&
        [ -z "$(newer_source "$other_tree/dunmarl2")" ]; then
        other_program=$other_tree/dunmarl2
    else
        echo "$name: no release program built from these sources in $other_tree: both playbacks by this build's"
    fi
fi

play first "$work/session.vcr" &
first=$!
play second "$work/session.vcr" "$other_program" &
second=$!
ok=0
wait "$first" || ok=1
wait "$second" || ok=1
[ "$ok" = 0 ] || exit 1
echo "$name: the session played to its end twice, with status 0, in $(cat "$work/first.time") s and $(cat "$work/second.time") s${other_program:+ (the second by $other_program)}"

"$binary_dir/mksample" --colours >"$work/colours.txt"
(cd "$work/first" && DUNMARL2_LOOK_COLOURS=$work/colours.txt python3 -S "$lib/play_checks.py" "$fixture/screens.txt" "$work/first") >"$work/checks.txt" ||
    { cat "$work/checks.txt" >&2; echo "$name: the screenshots are not what a player sees" >&2; exit 1; }
echo "$name: every screenshot shows what the player should see there"

python3 "$lib/compare_screens.py" "$fixture/steps.txt" "$work/first.log" "$work/second.log" >"$work/compare.txt" 2>&1 ||
    { cat "$work/compare.txt" >&2; echo "$name: the two playbacks do not show the same screens" >&2; exit 1; }
cat "$work/compare.txt"
echo "$name: the two playbacks show the same screens at every poll"

# report FOLDER SLOT: what that slot holds, into $work/FOLDER-slotSLOT.txt.
report_slot() {
    local status=0
    (cd "$work/$1" && XDG_RUNTIME_DIR=$work/$1 timeout "$hang_limit" "$report" . "$2" artemple.map) \
        >"$work/$1-slot$2.txt" 2>"$work/$1-slot$2.err" || status=$?
    if [ "$status" != 0 ]; then
        cat "$work/$1-slot$2.err" >&2
        echo "$name: slot_report on slot $2 of the $1 playback ended with status $status" >&2
        exit 1
    fi
}
mkdir -p "$work/facts"
for slot in 1 2; do
    report_slot first "$slot"
    cp "$work/first-slot$slot.txt" "$work/facts/slot$slot.txt"
done
python3 "$lib/slot_facts.py" "$fixture/facts.txt" "$work/facts" >&2 ||
    { echo "$name: the saved games do not hold what the player kept" >&2; exit 1; }
echo "$name: the temple's and the village's saves hold what the player kept"

play first "$work/reload.vcr" || exit 1
report_slot first 3
cmp -s "$work/first-slot1.txt" "$work/first-slot3.txt" ||
    { diff "$work/first-slot1.txt" "$work/first-slot3.txt" >&2; echo "$name: the village's save, loaded and saved again, holds something else" >&2; exit 1; }
echo "$name: the village's save, loaded and saved again, holds the same"
