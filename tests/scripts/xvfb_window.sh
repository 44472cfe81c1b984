#!/usr/bin/env bash
# Starts the program in a real window on a virtual X display, waits until a
# screenshot of the whole display shows the stand-in main's test pattern
# where it should be, in the grey ramp's colours. Then checks that a second
# copy is refused while the first runs, and that Escape ends it.
# Usage: xvfb_window.sh <binary-dir> <source-dir>
set -euo pipefail
name=script_xvfb_window

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "$name: Xvfb is not installed; skipped."
    exit 0
fi

binary_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
program=$binary_dir/dunmarl2
for tool in convert xauth mcookie python3; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing" >&2; exit 1; }
done
[ -x "$program" ] || { echo "$name: $program is not built" >&2; exit 1; }

work=$(mktemp -d)
source "$source_dir/tests/scripts/lib/display.bash"
trap 'display_stop; rm -rf "$work"' EXIT
display_start

cd "$work"
# The mutex lock files of this run stay in this run's own folder.
export XDG_RUNTIME_DIR=$work
DUNMARL2_EXIT_AFTER_MS=60000 "$program" >program.log 2>&1 &
pid=$!

# The display is 1280 x 1024: the 640 x 480 mode is shown twice as large,
# centred, so display pixel (x, y) covers screen pixels from (2x, 32 + 2y).
at() { echo "$((2 * $1 + 1)),$((32 + 2 * $2 + 1))"; }
grey() { echo $(((($1 * 63 + 127) / 255) * 4)); }

# name, display x, display y, palette index
checks=(
    "frame-top-left 0 0 255"
    "frame-bottom-right 639 479 255"
    "frame-top 320 0 255"
    "white-block 60 60 255"
    "grey-block 580 60 128"
    "background 320 60 0"
    "circle-top 320 380 200"
)
for k in 1 5 8 11 15; do
    checks+=("bar-$k $((40 * k + 20)) 240 $((17 * k))")
done

format=""
for c in "${checks[@]}"; do
    read -r _ x y _ <<<"$c"
    format+="%[fx:int(255*p{$(at "$x" "$y")}.r+0.5)],%[fx:int(255*p{$(at "$x" "$y")}.g+0.5)],%[fx:int(255*p{$(at "$x" "$y")}.b+0.5)] "
done

pattern_shown() {
    local seen wrong="" i name v
    read -r -a seen <<<"$(convert "$work/shot.ppm" -format "$format" info:)"
    for i in "${!checks[@]}"; do
        read -r name _ _ index <<<"${checks[$i]}"
        v=$(grey "$index")
        [ "${seen[$i]:-}" = "$v,$v,$v" ] || wrong+=" $name=${seen[$i]:-none}(want $v,$v,$v)"
    done
    echo "the screen shows:${wrong:- the pattern}"
    [ -z "$wrong" ]
}

wait_for_window "DUNMARL II"
wait_for "the test pattern showed on the screen" pattern_shown
echo "$name: the test pattern is on the screen"

# A second copy finds the first one's mutex and stops at once.
second=0
DUNMARL2_EXIT_AFTER_MS=60000 timeout "$deadline" "$program" >second.log 2>&1 || second=$?
[ "$second" = 1 ] || fail "a second copy ended with status $second, not 1"
program_alive || fail "the first copy ended with the second"
echo "$name: a second copy is refused"

if command -v xdotool >/dev/null 2>&1; then
    timeout "$deadline" xdotool windowfocus --sync "$window" || fail "the window did not take the focus"
    xdotool key --window "$window" Escape
    wait_for_end "Escape"
    [ "$status" = 0 ] || fail "the program ended with status $status after Escape"
    echo "$name: Escape ends the program"
else
    echo "$name: xdotool is not installed; Escape is not tried"
fi
