# What the stand-in main's screen shows in a screenshot (PPM) of the virtual
# display. The display is 1280 x 1024: the 640 x 480 mode is shown twice as
# large, centred, so screen pixel (x, y) covers display pixels from
# (2x, 32 + 2y). Places on the screen as game/main.cpp puts them.
# Usage: look.py SHOT.ppm; prints one line each: cursor X Y (or none), box
# GREY, typed PIXELS, prompt GREY.
import sys

TYPING = (16, 392, 240, 24)  # left, top, width, height
BOX = (200, 24, 80, 64)
PROMPT = (200, 160)
WIDTH, HEIGHT = 640, 480

# The arrow: 1 outline, F fill, 0 transparent; its hot spot is (1, 1). The
# stand-in main draws it white (252 on the grey ramp) on black.
ARROW = [
    "11111110",
    "1FFFFF10",
    "1FFFF110",
    "1FFFF110",
    "1FFFFF11",
    "1F11FFF1",
    "11111FF1",
    "00001111",
]
ARROW_PIXELS = [(col, row, 252 if kind == "F" else 0)
                for row, line in enumerate(ARROW) for col, kind in enumerate(line) if kind != "0"]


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
    return int(fields[1]), int(fields[2]), data[at + 1:]


# The screen as greys, row after row; -1 where a pixel is not a grey.
def read_screen(path):
    width, _, data = read_ppm(path)
    screen = []
    for y in range(HEIGHT):
        start = ((32 + 2 * y + 1) * width + 1) * 3
        red = data[start:start + 6 * WIDTH:6]
        green = data[start + 1:start + 6 * WIDTH:6]
        blue = data[start + 2:start + 6 * WIDTH:6]
        screen.extend(r if r == g == b else -1 for r, g, b in zip(red, green, blue))
    return screen


def find_cursor(screen):
    found = []
    for i, value in enumerate(screen):
        if value != 252:
            continue
        left, top = i % WIDTH - 1, i // WIDTH - 1
        if left < 0 or top < 0 or left + 8 > WIDTH or top + 8 > HEIGHT:
            continue
        if all(screen[(top + row) * WIDTH + left + col] == grey for col, row, grey in ARROW_PIXELS):
            found.append((left + 1, top + 1))
    return found


screen = read_screen(sys.argv[1])
at = lambda x, y: screen[y * WIDTH + x]
found = find_cursor(screen)
print("cursor " + ("%d %d" % found[0] if len(found) == 1 else "none"))
left, top, w, h = BOX
# Away from where the cursor may stand.
print("box %d" % at(left + w - 4, top + h - 4))
left, top, w, h = TYPING
print("typed %d" % sum(1 for y in range(top, top + h) for x in range(left, left + w) if at(x, y) == 252))
# The bars of the pattern show there unless the prompt covers them.
x, y = PROMPT
print("prompt %d" % at(x + 20, y + 4))
