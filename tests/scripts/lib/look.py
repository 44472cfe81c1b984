# What the game's screen shows in a screenshot (PPM) of the virtual display.
# The display is 1280 x 1024: the 640 x 480 mode is shown twice as large,
# centred, so screen pixel (x, y) covers display pixels from (2x, 32 + 2y).
# The main menu is checked against what the sample game's generator draws
# (tools/lib/sample.cpp): its background, a gradient framed by a light edge,
# and its six round buttons at (30, 19 + 41 i), each 26 pixels across with a
# light rim, red while up and dark red while pressed. The generator picks the
# nearest entries of its palette, so colours are compared within a margin.
# Usage: look.py SHOT.ppm; prints one line each:
#   cursor X Y (or none)
#   menu yes | menu no WHAT-IS-WRONG
#   button I up|down|other, for I in 0..5
#   labels N (the fewest pixels of text found beside a button)
#   help yes|no (the help screen: drawn like the menu's background, framed,
#   with a checkered band across its middle, but in the help screen's own
#   palette, so only its layout is matched)
#   prefs yes | prefs no WHAT-IS-WRONG (the preferences: the menu's frame
#   around a darker gradient of their own)
#   knob I F, for the preferences' knobs I in 0..4 (game difficulty,
#   combat difficulty, violence, target highlight, combat looks): the frame
#   F 0..3 shown, told by its mark's colour, or none
#   switch I F, for the switches I in 0..5 (combat messages, taunts,
#   language filter, running, subtitles, item highlight): frame 0 or 1, told
#   by its colour, or none
#   thumb I X, for the sliders I in 0..7 (combat speed, text delay, the four
#   volumes, brightness, mouse speed): the left edge of the thumb, resting or
#   dragged, or none
#   premade red|blue|yellow|none (the character selection's portrait:
#   the generator grounds each premade's portrait in a colour of its own)
#   editor creation|sheet|none (the character editor's background)
#   strength NN, points NN, tags NN (the editor's counters, read segment by
#   segment as the generator draws its digit strip; ?? when unreadable)
#   name HASH (the text pixels on the editor's name button or picture)
#   bar yes|no (the interface bar's face under the map)
#   hp NNN, ac NNN (the bar's hit-point and armour-class counters, read
#   segment by segment; ? for a digit that cannot be read)
#   label punch|kick|other|none (the item button's label, by its colour)
#   aimed yes|no (the item button's aimed mark)
#   cost N|?|none (the item button's action-point cost digit)
#   monitor N (the lines of text in the bar's message monitor)
#   hex N (pixels of the hex cursor's outline colour on the map)
#   movie logo|intro|none (the sample's cut scenes, 320 x 240 centred on
#   black: the maker's gold ring, or the intro's blue sky)
#   subtitle N (white pixels in the band under the centred picture)
#   keeper facing R|none (the sample's keeper standing on the map: the
#   rotation 0..5 that the band across his robe names, or none; the band's
#   palette entries are read from tools/lib/sample.h and their colours from
#   the game's color.pal in the current folder, as the program shows them)
# With --take it first takes the screenshot of $DISPLAY into SHOT.ppm itself.
# look.py --watch-movies SECONDS SHOT.ppm watches the cut scenes (see
# watch_movies).
# look.py --probe only opens the display.
import ctypes
import os
import sys

WIDTH, HEIGHT = 640, 480
MARGIN = 40

# The generator's colours (8-bit channels).
EDGE = (200, 180, 120)
RIM = (240, 200, 160)
BUTTON_UP = (170, 40, 30)
BUTTON_DOWN = (100, 20, 15)
BUTTON_LEFT, BUTTON_TOP, BUTTON_STEP, BUTTON_SIZE = 30, 19, 41, 26


def background(y):
    return (40 + 80 * y // 480, 30 + 60 * y // 480, 20 + 30 * y // 480)


# The preferences, as the generator draws them: their background's
# gradient; knobs of 46 x 47 at x 76, each frame's mark in a colour of its
# own; switches of 22 x 25 at x 299, each frame in a colour of its own;
# slider thumbs of 21 x 12 on a track from x 384, a dark border round a
# colour that tells a resting thumb from a dragged one.
def prefs_background(y):
    return (30 + 30 * y // 480, 25 + 25 * y // 480, 15 + 15 * y // 480)


KNOB_LEFT, KNOB_TOPS, KNOB_SIZE = 76, (71, 149, 226, 309, 387), (46, 47)
KNOB_MARKS = ((250, 0, 0), (0, 250, 0), (0, 0, 250), (250, 0, 250))
SWITCH_LEFT, SWITCH_TOPS, SWITCH_SIZE = 299, (74, 141, 207, 271, 338, 404), (22, 25)
SWITCH_FRAMES = ((250, 120, 0), (120, 0, 250))
THUMB_TRACK, THUMB_TOPS, THUMB_SIZE = (384, 624), (50, 125, 196, 247, 298, 349, 400, 451), (21, 12)
THUMB_INSIDES = ((250, 250, 0), (0, 250, 250))
# Nothing of the dialog is drawn at these points: the background shows.
PREFS_CLEAR = ((250, 30), (560, 150), (180, 440), (20, 420))


def prefs_problems(rows):
    wrong = []
    for x, y in [(3, 3), (636, 3), (3, 476), (636, 240)]:
        if not near(rows[y][x], EDGE):
            wrong.append("edge(%d,%d)=%s" % (x, y, rgb(rows[y][x])))
    for x, y in PREFS_CLEAR:
        if not near(rows[y][x], prefs_background(y)):
            wrong.append("background(%d,%d)=%s" % (x, y, rgb(rows[y][x])))
    return wrong


# The frame whose colour covers the most of the rectangle (at least a tenth
# of the marks' or frames' usual share), or none: the cursor may stand on it.
def frame_by_colour(rows, left, top, size, colours, least):
    counts = [0] * len(colours)
    for y in range(top, top + size[1]):
        for x in range(left, left + size[0]):
            for i, want in enumerate(colours):
                if near(rows[y][x], want):
                    counts[i] += 1
    best = max(range(len(colours)), key=lambda i: counts[i])
    return str(best) if counts[best] >= least else "none"


def thumb_left(rows, top):
    lefts = []
    for y in range(top + 2, top + THUMB_SIZE[1] - 2):
        for x in range(THUMB_TRACK[0] + 1, THUMB_TRACK[1]):
            if any(near(rows[y][x], want) for want in THUMB_INSIDES):
                lefts.append(x - 1)
                break
    return str(min(lefts)) if lefts else "none"


def framed_screen(rows):
    edge = {rows[y][x] for x, y in [(3, 3), (636, 3), (3, 476), (636, 240), (320, 2)]}
    band = [rows[240][x] for x in range(96, 160, 8)]
    return len(edge) == 1 and band[0::2] == [band[0]] * 4 and band[1::2] == [band[1]] * 4 \
        and band[0] != band[1] and rows[100][320] not in edge


# The library's arrow: 1 outline, F fill, 0 transparent; its hot spot is
# (1, 1). Its colours follow the palette, so only its shape is matched: every
# fill pixel one colour, every outline pixel another.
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
FILL = [(c, r) for r, line in enumerate(ARROW) for c, k in enumerate(line) if k == "F"]
OUTLINE = [(c, r) for r, line in enumerate(ARROW) for c, k in enumerate(line) if k == "1"]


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


# The display through the X library, and the whole root window as a PPM:
# one request, much quicker than a screenshot tool. 32-bit pixels, blue
# first, as the virtual display keeps them.
def open_display():
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
    for call in (x.XGrabServer, x.XUngrabServer, x.XCloseDisplay):
        call.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = x.XOpenDisplay(os.environ["DISPLAY"].encode())
    if not display:
        sys.exit("look.py: cannot open the display")
    return x, display


def take_from(x, display, path):
    root = x.XDefaultRootWindow(display)
    image = x.XGetImage(display, root, 0, 0, 1280, 1024, 0xFFFFFFFF, 2)  # ZPixmap
    if not image or image.contents.bits_per_pixel != 32 or image.contents.byte_order != 0:
        sys.exit("look.py: the display's pixels are not 32-bit, blue first")
    im = image.contents
    raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
    if im.bytes_per_line != im.width * 4:
        raw = b"".join(raw[y * im.bytes_per_line:y * im.bytes_per_line + im.width * 4]
                       for y in range(im.height))
    width, height = im.width, im.height
    x.XDestroyImage(image)
    rgb = bytearray(width * height * 3)
    rgb[0::3] = raw[2::4]
    rgb[1::3] = raw[1::4]
    rgb[2::3] = raw[0::4]
    with open(path + ".part", "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height))
        out.write(rgb)
    os.replace(path + ".part", path)


def take(path):
    x, display = open_display()
    take_from(x, display, path)
    x.XCloseDisplay(display)


# Watches the cut scenes until the maker's mark and then the intro with a
# subtitle have been seen, or the picture has stood still for the given
# seconds. A cut scene plays by the real clock, and a screenshot read on a
# busy machine can take longer than the whole logo; so the server is held
# (grabbed) from each screenshot until it has been read. The program waits
# at its next picture for the server, and between two looks it shows at most
# about one picture, however slow the looks are; the scenes then take as
# many looks as they have pictures, so only a picture that stops changing
# ends the watch.
def watch_movies(path, seconds):
    import time
    x, display = open_display()
    end = time.monotonic() + seconds
    seen = []
    last = None
    try:
        while time.monotonic() < end:
            x.XGrabServer(display)
            x.XSync(display, 0)
            take_from(x, display, path)
            rows = read_screen(path)
            kind, subtitle = movie_kind(rows), subtitle_pixels(rows)
            x.XUngrabServer(display)
            x.XSync(display, 0)
            picture = hash(tuple(tuple(row) for row in rows))
            if picture != last:
                last = picture
                end = time.monotonic() + seconds
            if kind == "logo" and not seen:
                seen.append("logo")
                print("the maker's mark showed", flush=True)
            if kind == "intro" and subtitle > 40 and seen == ["logo"]:
                print("the intro showed with a white subtitle under it", flush=True)
                return 0
            time.sleep(0.01)
        print("the picture stood still for %g s; seen: %s; the last look: movie %s with %d subtitle pixels"
              % (seconds, " ".join(seen) or "nothing", kind, subtitle), flush=True)
        return 1
    finally:
        x.XUngrabServer(display)
        x.XCloseDisplay(display)


# The screen as rows of packed colours (0xRRGGBB).
def read_screen(path):
    width, _, data = read_ppm(path)
    rows = []
    for y in range(HEIGHT):
        start = ((32 + 2 * y + 1) * width + 1) * 3
        red = data[start:start + 6 * WIDTH:6]
        green = data[start + 1:start + 6 * WIDTH:6]
        blue = data[start + 2:start + 6 * WIDTH:6]
        rows.append([r << 16 | g << 8 | b for r, g, b in zip(red, green, blue)])
    return rows


def rgb(v):
    return (v >> 16, (v >> 8) & 255, v & 255)


def near(v, want):
    return all(abs(a - b) <= MARGIN for a, b in zip(rgb(v), want))


def find_cursor(rows):
    found = []
    for top in range(HEIGHT - 7):
        row = rows[top + 1]
        for left in range(WIDTH - 7):
            fill = row[left + 1]
            if row[left + 5] != fill or row[left] == fill:
                continue
            line = rows[top]
            outline = line[left]
            if all(rows[top + r][left + c] == fill for c, r in FILL) and \
                    all(rows[top + r][left + c] == outline for c, r in OUTLINE):
                found.append((left + 1, top + 1))
    return found


def button_state(rows, i):
    x = BUTTON_LEFT + BUTTON_SIZE // 2
    y = BUTTON_TOP + BUTTON_STEP * i
    if not near(rows[y][x], RIM):
        return "other"
    # Beside the centre, where the cursor standing on the button leaves it.
    inside = rows[y + 6][x + 6]
    if near(inside, BUTTON_UP):
        return "up"
    if near(inside, BUTTON_DOWN):
        return "down"
    return "other"


def screen_problems(rows, background):
    wrong = []
    for x, y in [(3, 3), (636, 3), (3, 476), (636, 240)]:
        if not near(rows[y][x], EDGE):
            wrong.append("edge(%d,%d)=%s" % (x, y, rgb(rows[y][x])))
    for x, y in [(560, 60), (560, 150), (560, 330), (400, 420)]:
        if not near(rows[y][x], background(y)):
            wrong.append("background(%d,%d)=%s" % (x, y, rgb(rows[y][x])))
    return wrong


# Text beside each button: pixels far from the background of their row.
def label_pixels(rows, i):
    top = BUTTON_TOP + BUTTON_STEP * i
    count = 0
    for y in range(top, top + BUTTON_SIZE):
        want = background(y)
        for x in range(BUTTON_LEFT + BUTTON_SIZE + 4, 240):
            if not near(rows[y][x], want):
                count += 1
    return count


# The centred movie picture and the subtitle band below it.
def movie_kind(rows):
    gold = sky = 0
    for y in range(120, 360, 2):
        for x in range(160, 480, 2):
            r, g, b = rgb(rows[y][x])
            if r > 150 and g > 90 and b < 80 and r > g:
                gold += 1
            if b > 110 and b > r + 60:
                sky += 1
    if sky > 2000:
        return "intro"
    if gold > 100:
        return "logo"
    return "none"


def subtitle_pixels(rows):
    return sum(1 for y in range(362, HEIGHT) for x in range(WIDTH)
               if all(c >= 220 for c in rgb(rows[y][x])))


# The character screens (tools/lib/sample.cpp, character_screens_art).
PORTRAITS = {"red": (200, 40, 40), "blue": (40, 40, 200), "yellow": (200, 200, 40)}
EDITOR_GROUNDS = {"creation": (20, 30, 50), "sheet": (45, 30, 15)}
DIGIT_ON = (0, 250, 0)
DIGIT_RED = (250, 0, 0)
SEGMENTS = {"a": (7, 2), "b": (11, 7), "c": (11, 17), "d": (7, 21), "e": (2, 17), "f": (2, 7), "g": (7, 12)}
DIGITS = ["abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"]


def premade(rows):
    for word, want in PORTRAITS.items():
        if all(near(rows[y][x], want) for x, y in [(30, 26), (120, 30), (32, 60)]):
            return word
    return "none"


def editor(rows):
    for word, want in EDITOR_GROUNDS.items():
        if all(near(rows[y][x], want) for x, y in [(335, 240), (8, 262), (630, 250)]):
            return word
    return "none"


def digit(rows, x, y):
    for colour in (DIGIT_ON, DIGIT_RED):
        lit = "".join(k for k, (dx, dy) in sorted(SEGMENTS.items()) if near(rows[y + dy][x + dx], colour))
        if lit in DIGITS:
            return str(DIGITS.index(lit))
    return "?"


def counter(rows, x, y):
    return digit(rows, x, y) + digit(rows, x + 14, y)


def name_hash(rows):
    text = [(x, y) for y in range(2, 22) for x in range(12, 146) if near(rows[y][x], DIGIT_ON)]
    return "%d-%d" % (len(text), sum(x * 31 + y for x, y in text) % 1000003)


# The interface bar under the map (tools/lib/barart.cpp, game/intface.cpp):
# its window's top is screen row 379. Colours are the generator's picks
# (kBarArtColours) before the palette's nearest.
BAR_TOP = 379
BAR_FACE = (96, 88, 72)
BAR_DIGIT_COLOURS = [(80, 250, 80), (250, 220, 40), (250, 40, 40)]
BAR_LABELS = {"punch": (250, 130, 20), "kick": (20, 200, 250)}
BAR_AIMED = (250, 40, 250)
BAR_COST = (240, 240, 240)
# A lit pixel of each segment (a top, b upper right, c lower right, d
# bottom, e lower left, f upper left, g middle) in a counter's 9 x 17 cell
# and in the item button's 9 x 13 cost cell.
COUNTER_SEGMENTS = {"a": (3, 1), "b": (6, 4), "c": (6, 11), "d": (3, 14), "e": (1, 11), "f": (1, 4), "g": (3, 7)}
COST_SEGMENTS = {"a": (3, 1), "b": (6, 3), "c": (6, 8), "d": (3, 10), "e": (1, 8), "f": (1, 3), "g": (3, 5)}


def bar_shown(rows):
    return all(near(rows[BAR_TOP + y][x], BAR_FACE) for x, y in [(10, 50), (250, 10), (560, 10), (460, 15)])


def cell_digit(rows, x, y, segments, colours):
    for colour in colours:
        lit = "".join(k for k, (dx, dy) in sorted(segments.items()) if near(rows[y + dy][x + dx], colour))
        if lit in DIGITS:
            return str(DIGITS.index(lit))
    return "?"


# A counter's three digits after its sign cell, at bar (x, y).
def bar_counter(rows, x, y):
    return "".join(cell_digit(rows, x + 6 + 9 * i, BAR_TOP + y, COUNTER_SEGMENTS, BAR_DIGIT_COLOURS)
                   for i in range(3))


# The item button (bar (267, 26)): the label ends at its column 181 from
# row 7, the aimed mark's bottom right is (181, 60), the cost digit stands
# at (34, 47); the pictures start one column to the right of where they are
# placed.
def bar_label(rows):
    box = [rows[BAR_TOP + 33 + y][408 + x] for y in range(1, 11) for x in range(40) if x % 3 != 2]
    for word, want in BAR_LABELS.items():
        if sum(1 for v in box if near(v, want)) > len(box) // 2:
            return word
    return "other" if any(max(rgb(v)) > 150 for v in box) else "none"


def bar_aimed(rows):
    lit = sum(1 for y in range(76, 86) for x in range(432, 448) if near(rows[BAR_TOP + y][x], BAR_AIMED))
    return "yes" if lit > 40 else "no"


def bar_cost(rows):
    if not any(near(rows[BAR_TOP + 73 + y][301 + x], BAR_COST) for y in range(13) for x in range(10)):
        return "none"
    return cell_digit(rows, 301, BAR_TOP + 73, COST_SEGMENTS, [BAR_COST])


# The monitor's lines of text: runs of rows in its well (bar (23, 24) to
# (189, 83)) that hold the text's green.
def bar_monitor_lines(rows):
    lines, inside = 0, False
    for y in range(24, 84):
        text = any(g > 150 and r < 180 and b < 180 for r, g, b in (rgb(rows[BAR_TOP + y][x]) for x in range(23, 190)))
        if text and not inside:
            lines += 1
        inside = text
    return lines


# The hex cursor's outline colour (kBarArtColours.hex) anywhere on the map.
BAR_HEX = (250, 250, 0)


def hex_pixels(rows):
    # By colour first: the map holds few colours and many pixels.
    wanted = [c for c in set().union(*rows[:BAR_TOP]) if near(c, BAR_HEX)]
    return sum(row.count(c) for row in rows[:BAR_TOP] for c in wanted)


# The keeper's band (tools/lib/sample.h, kSampleKeeperBand): one palette
# entry for each rotation, shown as the display takes the palette's 6-bit
# components (shifted up by two). None without the palette or the header.
def keeper_band_colours():
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "lib", "sample.h")
    try:
        text = open(header).read()
        palette = open("color.pal", "rb").read(768)
    except OSError:
        return None
    import re
    found = re.search(r"kSampleKeeperBand\[6\] = \{([0-9, ]+)\}", text)
    if not found or len(palette) < 768:
        return None
    entries = [int(v) for v in found.group(1).split(",")]
    return [palette[3 * e] << 18 | palette[3 * e + 1] << 10 | palette[3 * e + 2] << 2 for e in entries]


# The rotation whose band shows most on the map, with at least a few rows of
# it; none when no band shows.
def keeper_facing(rows):
    bands = keeper_band_colours()
    if bands is None:
        return "none"
    counts = [0] * 6
    for row in rows[:BAR_TOP]:
        for rotation, colour in enumerate(bands):
            counts[rotation] += row.count(colour)
    best = max(range(6), key=lambda r: counts[r])
    return str(best) if counts[best] >= 20 else "none"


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
if sys.argv[1] == "--watch-movies":
    sys.exit(watch_movies(sys.argv[3], float(sys.argv[2])))
options = sys.argv[1:-1]
if "--take" in options:
    take(sys.argv[-1])
rows = read_screen(sys.argv[-1])
found = find_cursor(rows)
print("cursor " + ("%d %d" % found[0] if len(found) == 1 else "none"))
problems = screen_problems(rows, background)
print("menu " + ("yes" if not problems else "no " + " ".join(problems)))
for i in range(6):
    print("button %d %s" % (i, button_state(rows, i)))
print("labels %d" % min(label_pixels(rows, i) for i in range(6)))
print("help " + ("yes" if framed_screen(rows) and problems else "no"))
print("movie " + movie_kind(rows))
print("subtitle %d" % subtitle_pixels(rows))
wrong = prefs_problems(rows)
print("prefs " + ("yes" if not wrong else "no " + " ".join(wrong)))
if not wrong:
    for i, top in enumerate(KNOB_TOPS):
        print("knob %d %s" % (i, frame_by_colour(rows, KNOB_LEFT, top, KNOB_SIZE, KNOB_MARKS, 20)))
    for i, top in enumerate(SWITCH_TOPS):
        print("switch %d %s" % (i, frame_by_colour(rows, SWITCH_LEFT, top, SWITCH_SIZE, SWITCH_FRAMES, 100)))
    for i, top in enumerate(THUMB_TOPS):
        print("thumb %d %s" % (i, thumb_left(rows, top)))
print("premade " + premade(rows))
print("editor " + editor(rows))
print("strength " + counter(rows, 58, 37))
print("points " + counter(rows, 126, 282))
print("tags " + counter(rows, 522, 228))
print("name " + name_hash(rows))
print("bar " + ("yes" if bar_shown(rows) else "no"))
print("hp " + bar_counter(rows, 473, 40))
print("ac " + bar_counter(rows, 473, 75))
print("label " + bar_label(rows))
print("aimed " + bar_aimed(rows))
print("cost " + bar_cost(rows))
print("monitor %d" % bar_monitor_lines(rows))
print("hex %d" % hex_pixels(rows))
print("keeper facing " + keeper_facing(rows))
