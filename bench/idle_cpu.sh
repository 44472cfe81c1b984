#!/usr/bin/env bash
# How much of one processor the program takes while nobody touches it: the
# processor time (user and system, from /proc/PID/stat) that a copy of the
# sample game spends over a stretch of wall time, as a share of one core.
# Headless (SDL's dummy drivers): its first 12 seconds (the logo, the intro,
# the menu), the 2nd to the 12th second, and 10 seconds on the main menu
# once the start-up movies are over; in a real window on a virtual X display
# of its own: 10 seconds on the main menu and 10 seconds on the temple's map
# after a new game with the first premade. A measurement, not a test:
# nothing fails on a number (the aim is at most 5 % in each).
# Usage: bench/idle_cpu.sh [build-dir]   (default build/release)
set -euo pipefail
name=idle_cpu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
binary_dir=$(cd "${1:-$source_dir/build/release}" && pwd)
stretch=${DUNMARL2_IDLE_SECONDS:-10}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$source_dir/tests/scripts/lib/game.bash"
hz=$(getconf CLK_TCK)

# The processor ticks the process has used so far (user + system).
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# share FROM TO SECONDS: the ticks between two readings as a share of one core.
share() { awk -v a="$1" -v b="$2" -v s="$3" -v hz="$hz" 'BEGIN {printf "%.1f %%", (b - a) * 100 / hz / s}'; }
seconds() { awk -v a="$1" -v b="$2" -v hz="$hz" 'BEGIN {printf "%.2f s", (b - a) / hz}'; }

# The headless runs.
copy_game "$work/headless"
(
    cd "$work/headless"
    export XDG_RUNTIME_DIR=$work/headless SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    exec env DUNMARL2_EXIT_AFTER_MS=$(((30 + stretch) * 1000)) "$program" >program.log 2>&1
) &
run=$!
start=$(ticks "$run")
sleep 2
at2=$(ticks "$run")
sleep 10
at12=$(ticks "$run")
# The start-up movies are over well before 20 s, whatever the machine's load:
# they keep the wall's time.
sleep 8
menu0=$(ticks "$run")
sleep "$stretch"
menu1=$(ticks "$run")
wait "$run" || true
echo "headless, the first 12 s: $(seconds "$start" "$at12") of processor time"
echo "headless, the 2nd to the 12th second: $(share "$at2" "$at12" 10)"
echo "headless, $stretch s on the main menu: $(share "$menu0" "$menu1" "$stretch")"

# The real window.
for tool in Xvfb xdotool convert xauth mcookie python3; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing: no figures in a real window"; exit 0; }
done
source "$source_dir/tests/scripts/lib/display.bash"
trap 'display_stop; rm -rf "$work"' EXIT
copy_game "$work/window"
display_start
cd "$work/window"
export XDG_RUNTIME_DIR=$work/window DUNMARL2_LOOK_PALETTE=$work/window/color.pal
DUNMARL2_EXIT_AFTER_MS=$hang_limit_ms "$program" >program.log 2>&1 &
pid=$!
is() { local v; v=$(look "$1"); echo "$1 is $v"; [ "$v" = "$2" ]; }
menu_shown() { local m; m=$(look menu); echo "menu $m"; [ "$m" = yes ]; }
wait_for_window "DUNMARL II"
wait_for "the main menu showed" menu_shown
focus_window "DUNMARL II"
# The pointer rests outside the window, as a player's hand leaves the mouse.
xdotool mousemove 1279 1023
sleep 1
a=$(ticks "$pid")
sleep "$stretch"
b=$(ticks "$pid")
echo "in a window, $stretch s on the main menu: $(share "$a" "$b" "$stretch")"
xdotool key --window "$window" n
wait_for "'n' showed the selection with the first premade" is premade red
pass_new_game_movie xdotool key --window "$window" t
wait_for "'t' took the premade to the map with the bar" is bar yes
xdotool mousemove 1279 1023
# The pillars light up as the temple is entered: the map at rest after it.
sleep 5
a=$(ticks "$pid")
sleep "$stretch"
b=$(ticks "$pid")
echo "in a window, $stretch s on the temple's map: $(share "$a" "$b" "$stretch")"
