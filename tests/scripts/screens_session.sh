#!/usr/bin/env bash
# Plays the session of tests/scripts/lib/screens_session.py headless on the
# recording's clock, twice from the same start, and checks what its
# screenshots (F12) show where and when a player looks: the credits with no
# pointer over them; the editor's Strength counter and full hit points while
# a character is made, its sex squares chosen with the mouse; the map's and
# the inventory's action menus held open with only their own pointer and the
# row lit that the motion chose; the monitor scrolled back no further than
# its lines; the barter panel's purse seconds after the deal; the
# preferences' master volume as F2 left it, again after a cancel. The two
# playbacks must show the same screen at every poll.
# Usage: screens_session.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_screens_session
binary_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
mkvcr=$binary_dir/mkvcr
for tool in "$mkvcr" "$binary_dir/mksample"; do
    [ -x "$tool" ] || { echo "$name: $tool is not built" >&2; exit 1; }
done
command -v python3 >/dev/null || { echo "$name: python3 is missing" >&2; exit 1; }

work=$(mktemp -d)
[ "${DUNMARL2_KEEP_WORK:-}" = 1 ] && echo "$name: working in $work" >&2 || trap 'rm -rf "$work"' EXIT
source "$source_dir/tests/scripts/lib/game.bash"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
unset DUNMARL2_VCR_RECORD DUNMARL2_EXIT_AFTER_MS
lib=$source_dir/tests/scripts/lib

python3 "$lib/screens_session.py" write "$work/written"
"$mkvcr" "$work/written/session.txt" "$work/session.vcr" || { echo "$name: mkvcr failed" >&2; exit 1; }

copy_game "$work/run"
"$binary_dir/mksample" --colours >"$work/colours.txt"
export DUNMARL2_LOOK_COLOURS=$work/colours.txt
keep_for_again "$work/run"
status=0
(cd "$work/run" && XDG_RUNTIME_DIR=$work/run DUNMARL2_VCR_PLAY=$work/session.vcr \
    DUNMARL2_SCREEN_LOG=$work/run.log timeout "$hang_limit" "$program" >"$work/run.out" 2>&1) || status=$?
if [ "$status" != 0 ]; then
    tail -n 40 "$work/run.out" >&2
    echo "$name: the playback ended with status $status" >&2
    exit 1
fi
(cd "$work/run" && python3 -S "$lib/screens_session.py" check "$work/written/screens.txt" "$work/run") \
    >"$work/checks.txt" || { cat "$work/checks.txt" >&2; echo "$name: the screenshots are not what a player sees" >&2; exit 1; }
cat "$work/checks.txt"
play_again "$work/run" "$work/session.vcr" "$work/run.log"
echo "$name: every screen showed what the player should see, the same in both playbacks"
