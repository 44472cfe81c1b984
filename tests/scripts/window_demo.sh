#!/usr/bin/env bash
# Starts the program in a real window on a virtual X display from a folder
# without data (the program then finds the sample data beside itself), takes a
# screenshot and checks the stand-in main's framed window: its black outline
# and light bevel, the background pattern tiled every 32 pixels where nothing
# is drawn on it, and text breaking the tiling on the rows of the bitmap-font
# line, the interface-font line and the rows only the large interface font reaches.
# Usage: window_demo.sh <binary-dir> <source-dir>
set -euo pipefail

name=script_window_demo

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
[ -f "$binary_dir/sample/scheme.txt" ] || { echo "$name: no sample data" >&2; exit 1; }

work=$(mktemp -d)
source "$source_dir/tests/scripts/lib/display.bash"
trap 'display_stop; rm -rf "$work"' EXIT

cat >"$work/check.py" <<'CHECK'
import sys

# The window's place and size on the 640 x 480 screen, as game/main.cpp puts it.
LEFT, TOP, WIDTH, HEIGHT = 376, 368, 256, 104
PERIOD = 32

def read_ppm(path):
    data = open(path, "rb").read()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:]

width, height, pixels = read_ppm(sys.argv[1])

# The display is 1280 x 1024: the 640 x 480 mode is shown twice as large,
# centred, so screen pixel (x, y) covers display pixels from (2x, 32 + 2y).
def w(x, y):
    dx, dy = 2 * (LEFT + x) + 1, 32 + 2 * (TOP + y) + 1
    i = (dy * width + dx) * 3
    return tuple(pixels[i:i + 3])

problems = []
# The palette entry nearest to black is the ramp's darkest grey but one.
def blackish(c):
    return c[0] == c[1] == c[2] and c[0] <= 8

for x, y in [(0, 0), (WIDTH - 1, 0), (0, HEIGHT - 1), (WIDTH - 1, HEIGHT - 1), (128, 0)]:
    if not blackish(w(x, y)):
        problems.append("outline at %d,%d is %s" % (x, y, w(x, y)))
bevel = {w(x, 1) for x in range(1, WIDTH - 2)}
if len(bevel) != 1 or blackish(next(iter(bevel))):
    problems.append("the raised bevel's top edge holds %s" % sorted(bevel))

# Rows below the text: the pattern alone.
seen = set()
for y in range(76, 95):
    for x in range(8, WIDTH - 8 - PERIOD):
        seen.add(w(x, y))
        if w(x, y) != w(x + PERIOD, y):
            problems.append("the pattern does not repeat at %d,%d" % (x, y))
            break
if len(seen) < 3 or any(r != g or g != b for r, g, b in seen):
    problems.append("the pattern shows %s" % sorted(seen))

def broken_columns(rows):
    return sum(1 for y in rows for x in range(12, 140) if w(x, y) != w(x + PERIOD, y))

for name, rows in [("bitmap font", range(12, 20)), ("interface font", range(30, 38)),
                   ("large interface font", range(60, 65))]:
    if broken_columns(rows) < 20:
        problems.append("no %s text on rows %d-%d" % (name, rows[0], rows[-1]))

for p in problems[:10]:
    print(p)
sys.exit(1 if problems else 0)
CHECK

display_start
mkdir -p "$work/run"
cd "$work/run"
export XDG_RUNTIME_DIR=$work/run
DUNMARL2_EXIT_AFTER_MS=60000 "$program" >program.log 2>&1 &
pid=$!

demo_shown() { "$python" "$work/check.py" "$work/shot.ppm"; }
wait_for_window "DUNMARL II"
wait_for "the framed window showed the pattern and text in both font kinds" demo_shown
echo "$name: the framed window shows the pattern and text in both font kinds"
