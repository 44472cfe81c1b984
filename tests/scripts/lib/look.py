# What the stand-in main's screen shows in a screenshot (PPM) of the virtual
# display. The display is 1280 x 1024: the 640 x 480 mode is shown twice as
# large, centred, so screen pixel (x, y) covers display pixels from
# (2x, 32 + 2y). Places on the screen as game/main.cpp puts them.
# Usage: look.py SHOT.ppm; prints one line each: cursor X Y (or none), box
# GREY, typed PIXELS, prompt GREY. With --take it first takes the screenshot
# of $DISPLAY into SHOT.ppm itself. look.py --probe only opens the display.
import ctypes
import os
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


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


# The whole root window through the X library, as a PPM: one request, much
# quicker than a screenshot tool. 32-bit pixels, blue first, as the virtual
# display keeps them.
def take(path):
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    display = x.XOpenDisplay(os.environ["DISPLAY"].encode())
    if not display:
        sys.exit("look.py: cannot open the display")
    root = x.XDefaultRootWindow(display)
    image = x.XGetImage(display, root, 0, 0, 1280, 1024, 0xFFFFFFFF, 2)  # ZPixmap
    if not image or image.contents.bits_per_pixel != 32 or image.contents.byte_order != 0:
        sys.exit("look.py: the display's pixels are not 32-bit, blue first")
    im = image.contents
    raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
    if im.bytes_per_line != im.width * 4:
        raw = b"".join(raw[y * im.bytes_per_line:y * im.bytes_per_line + im.width * 4]
                       for y in range(im.height))
    rgb = bytearray(im.width * im.height * 3)
    rgb[0::3] = raw[2::4]
    rgb[1::3] = raw[1::4]
    rgb[2::3] = raw[0::4]
    with open(path + ".part", "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (im.width, im.height))
        out.write(rgb)
    os.replace(path + ".part", path)


# The screen as rows of greys (bytes); a pixel that is not a grey reads 1,
# which no place that the checks look at shows.
def read_screen(path):
    width, _, data = read_ppm(path)
    rows = []
    for y in range(HEIGHT):
        start = ((32 + 2 * y + 1) * width + 1) * 3
        red = data[start:start + 6 * WIDTH:6]
        green = data[start + 1:start + 6 * WIDTH:6]
        blue = data[start + 2:start + 6 * WIDTH:6]
        if red != green or red != blue:
            red = bytes(r if r == g == b else 1 for r, g, b in zip(red, green, blue))
        rows.append(red)
    return rows


def find_cursor(rows):
    found = []
    for top in range(HEIGHT - 7):
        fill_row = rows[top + 1]
        x = fill_row.find(252)
        while x != -1:
            left = x - 1
            if 0 <= left <= WIDTH - 8 and all(rows[top + row][left + col] == grey
                                              for col, row, grey in ARROW_PIXELS):
                found.append((left + 1, top + 1))
            x = fill_row.find(252, x + 1)
    return found


# --probe: only whether a client can open $DISPLAY now (exit status 0 or 1).
def probe():
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(os.environ["DISPLAY"].encode())
    if not display:
        sys.exit(1)
    x.XCloseDisplay(display)
    sys.exit(0)


if sys.argv[1] == "--probe":
    probe()
if sys.argv[1] == "--take":
    take(sys.argv[2])
rows = read_screen(sys.argv[-1])
at = lambda x, y: rows[y][x]
found = find_cursor(rows)
print("cursor " + ("%d %d" % found[0] if len(found) == 1 else "none"))
left, top, w, h = BOX
# Away from where the cursor may stand.
print("box %d" % at(left + w - 4, top + h - 4))
left, top, w, h = TYPING
print("typed %d" % sum(1 for y in range(top, top + h) for x in range(left, left + w) if at(x, y) == 252))
# The bars of the pattern show there unless the prompt covers them.
x, y = PROMPT
print("prompt %d" % at(x + 20, y + 4))
