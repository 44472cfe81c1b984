#!/usr/bin/env bash
# Starts the program in a real window on a virtual X display, takes a
# screenshot of the whole display and checks that the stand-in main's test
# pattern is where it should be, in the grey ramp's colours. Then checks that a
# second copy is refused while the first runs, and that Escape ends it.
# Usage: xvfb_window.sh <binary-dir> <source-dir>
set -euo pipefail

if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb_window: xvfb-run is not installed; skipped."
    exit 0
fi

binary_dir=$1
program=$(cd "$binary_dir" && pwd)/dunmarl2
for tool in import convert xauth; do
    command -v "$tool" >/dev/null || { echo "xvfb_window: $tool is missing" >&2; exit 1; }
done
[ -x "$program" ] || { echo "xvfb_window: $program is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
program=$1
work=$2
cd "$work"
# The mutex lock files of this run stay in this run's own folder.
export XDG_RUNTIME_DIR=$work
export SDL_VIDEODRIVER=x11
unset DUNMARL2_FULLSCREEN

fail() { echo "xvfb_window: $*" >&2; exit 1; }

DUNMARL2_EXIT_AFTER_MS=60000 "$program" >program.log 2>&1 &
pid=$!
stop() { kill "$pid" 2>/dev/null || true; }
trap stop EXIT

# The display is 1280 x 1024: the 640 x 480 mode is shown twice as large,
# centred, so display pixel (x, y) covers screen pixels from (2x, 32 + 2y).
at() { echo "$((2 * $1 + 1)),$((32 + 2 * $2 + 1))"; }
grey() { echo $(( (($1 * 63 + 127) / 255) * 4 )); }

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

matched=0
for attempt in $(seq 1 40); do
    kill -0 "$pid" 2>/dev/null || { cat program.log >&2; fail "the program ended early"; }
    if import -window root shot.png 2>/dev/null; then
        read -r -a seen <<<"$(convert shot.png -format "$format" info:)"
        wrong=""
        for i in "${!checks[@]}"; do
            read -r name _ _ index <<<"${checks[$i]}"
            v=$(grey "$index")
            [ "${seen[$i]:-}" = "$v,$v,$v" ] || wrong+=" $name=${seen[$i]:-none}(want $v,$v,$v)"
        done
        if [ -z "$wrong" ]; then
            matched=1
            break
        fi
    fi
    sleep 0.5
done
[ "$matched" = 1 ] || fail "the pattern is not on the screen:$wrong"
echo "xvfb_window: the test pattern is on the screen"

# A second copy finds the first one's mutex and stops at once.
second=0
DUNMARL2_EXIT_AFTER_MS=60000 timeout 20 "$program" >second.log 2>&1 || second=$?
[ "$second" = 1 ] || fail "a second copy ended with status $second, not 1"
kill -0 "$pid" 2>/dev/null || fail "the first copy ended with the second"
echo "xvfb_window: a second copy is refused"

if command -v xdotool >/dev/null 2>&1; then
    xdotool mousemove 640 512
    ended=0
    for attempt in $(seq 1 40); do
        xdotool key Escape
        sleep 0.25
        if ! kill -0 "$pid" 2>/dev/null; then
            ended=1
            break
        fi
    done
    [ "$ended" = 1 ] || fail "Escape did not end the program"
    status=0
    wait "$pid" || status=$?
    [ "$status" = 0 ] || fail "the program ended with status $status after Escape"
    echo "xvfb_window: Escape ends the program"
else
    echo "xvfb_window: xdotool is not installed; Escape is not tried"
fi
INSIDE

# Under the leak checker: the desktop bus library that SDL opens on X keeps a
# block it never frees; that one is not ours to report.
printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp"

xvfb-run -a -s '-screen 0 1280x1024x24' bash "$work/inside.sh" "$program" "$work"
