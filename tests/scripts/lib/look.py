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
#   thumbframe I F: the thumb's frame, 0 resting or 1 dragged, by its colour,
#   or none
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
#   hexat X Y (the middle of the hex cursor's outline), or none
#   interact N (pixels of the interact mode's pointer on the map)
#   monitortext L0 ... L6 (the monitor's lines from the top, each its text
#   as a number, - when empty; see monitor_text)
#   and with the game's palette at hand (see Picks):
#   door closed|open|other (the sample's door by its frames' colours)
#   stone N, stoneat X Y|none (the stone's pixels on the map, their middle)
#   figures X Y;X Y...|none (each figure in the player's colours: the
#   middle of its columns and its lowest row)
#   actions C C*...|none (the action icons on the map from the top by their
#   codes, * on the highlighted one)
#   dbox N (pixels of the dialog boxes' ground)
#   movie logo|intro|device|none (the sample's cut scenes, 320 x 240
#   centred on black: the maker's gold ring, the intro's blue sky, or the
#   status device's movie, its lit screen in a green of its own)
#   subtitle N (white pixels in the band under the centred picture)
#   vision yes|no (the keeper's vision, the citadel's night sky, centred)
#   keeperat X Y|none (the middle of the keeper's robe on the map), only when
#   the dialogue screen is not shown; keeperat unknown without the colour table
#   dialogue yes|no (the dialogue screen's frame), and with it: head
#   warm|plain|sour|none (his face's skin), reply N HASH (the reply's text
#   pixels), options N (lines of text in the option window), panel
#   talk|barter|none (the lower panel by its buttons), barter N M (pixels of
#   the player's coins in his list and of the keeper's goods in his)
#   The keeper's, the goods' and the dialogue's colours are learned from the
#   generator's names for them and the game's colour table in the working
#   folder (see Palette).
# With DUNMARL2_LOOK_WORLD naming the game's colour table (color.pal), also
# the world map and the maps around it (see world_looks):
#   worldmap yes|no (the screen's frame around its view)
#   party X Y resting|travelling|encounter, or party none (the party's
#   marker in the view)
#   circles X,Y,D ... (the area circles in the view: centre and width)
#   dialog yes|no (the large dialog box the encounter's question shows in)
#   floor village|wastes|none (the outdoor map's floor)
#   exits X Y N, or exits none (the exit grids to the world map on the map)
#   player X Y, or player none (the player's figure on the map)
#   wanderers N X,Y ... (the wanderers' figures on the map)
# With DUNMARL2_LOOK_COLOURS naming a file that `mksample --colours` wrote,
# also (see inventory_looks):
#   inventory yes | inventory no WHAT-IS-WRONG (the inventory screen's areas)
#   clubrow N|none, clubslot left|right|armour|none (the list row, the
#   hand or armour slot that shows the club; none while it is dragged)
#   pointer X Y|none (the inventory screens' arrow cursor); cursor then
#   also gives it, or the middle of the dragged club, on that screen
#   clubmap N, clubspot X Y|none (the club's pixels on the map above the
#   bar and their middle), clubbutton N (its pixels on the item button)
#   interact N (pixels of the interact mode's pointer on the map)
#   keeper facing R|none (the sample's keeper standing on the map: the
#   rotation 0..5 that the band across his robe names, or none; the band's
#   palette entries are read from tools/lib/sample.h and their colours from
#   the game's color.pal in the current folder, as the program shows them)
# With --take it first takes the screenshot of $DISPLAY into SHOT.ppm itself.
# look.py --watch-movies SECONDS SHOT.ppm GO watches the cut scenes (see
# watch_movies); look.py --watch-device-movie SECONDS SHOT.ppm GO watches
# for the status device's movie (see watch_device_movie); look.py --watch
# SECONDS SHOT.ppm KIND... watches for pictures of the kinds in their order
# (see watch_kinds).
# look.py --probe only opens the display.
import ctypes
import os
import re
import sys

WIDTH, HEIGHT = 640, 480
MARGIN = 40

# The generator's colours (8-bit channels).
EDGE = (200, 180, 120)
DEVICE_SCREEN = (40, 240, 150)  # kSampleDeviceMovieRgb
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


# The whole root window's pixels (4 bytes each, blue first, rows without
# padding) and its width and height.
def capture(x, display):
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
    return raw, width, height


def take_from(x, display, path):
    write_ppm(path, *capture(x, display))


def write_ppm(path, raw, width, height):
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
# ends the watch. The first look comes before the program starts: it says
# "watching" and waits for the file GO, which the caller makes once it
# started the program, as a busy machine may start the watcher later than
# the program plays the logo through. Until a cut scene shows, the looks do
# not hold the server, which would hold up the program's start on a busy
# machine for as long as each look takes. An intro without the logo before
# it ends the watch at once: the menu's demos that follow would keep the
# picture changing.
def watch_movies(path, seconds, go):
    import time
    x, display = open_display()
    end = time.monotonic() + seconds
    seen = []
    last = None
    try:
        bare = hash(capture(x, display)[0])
        print("watching", flush=True)
        while not os.path.exists(go):
            if time.monotonic() >= end:
                print("the program was not started within %g s" % seconds, flush=True)
                return 1
            time.sleep(0.01)
        end = time.monotonic() + seconds
        kind = "none"
        while kind == "none":
            if time.monotonic() >= end:
                print("no cut scene showed within %g s" % seconds, flush=True)
                return 1
            time.sleep(0.01)
            raw, width, _ = capture(x, display)
            if hash(raw) != bare:
                kind = movie_kind(CapturedScreen(raw, width))
        if kind == "logo":
            seen.append("logo")
            print("the maker's mark showed", flush=True)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            x.XGrabServer(display)
            x.XSync(display, 0)
            take_from(x, display, path)
            rows = read_screen(path)
            kind, subtitle = movie_kind(rows), subtitle_pixels(rows)
            x.XUngrabServer(display)
            x.XSync(display, 0)
            if kind == "intro" and not seen:
                print("the intro showed before the maker's mark was seen", flush=True)
                return 1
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


# The status device's movie: a new game's first map plays it. Watched like the
# cut scenes above, each look holding the server, until its lit screen has
# shown; or fails when the picture stood still for the given seconds first.
# It says "watching" once its first look is taken and then waits for the file
# GO, which the caller makes once it started the game.
def watch_device_movie(path, seconds, go):
    import time
    x, display = open_display()
    end = time.monotonic() + seconds
    last = None
    try:
        while time.monotonic() < end:
            x.XGrabServer(display)
            x.XSync(display, 0)
            take_from(x, display, path)
            rows = read_screen(path)
            kind = movie_kind(rows)
            x.XUngrabServer(display)
            x.XSync(display, 0)
            if last is None:
                # The key that starts the game goes between two looks, its
                # press and release together: a release held back behind a
                # look would leave the key down long enough to repeat, and
                # the repeat would end the movie.
                print("watching", flush=True)
                while not os.path.exists(go):
                    if time.monotonic() >= end:
                        print("the game was not started within %g s" % seconds, flush=True)
                        return 1
                    time.sleep(0.01)
                end = time.monotonic() + seconds
            if kind == "device":
                print("the status device's movie showed", flush=True)
                return 0
            picture = hash(tuple(tuple(row) for row in rows))
            if picture != last:
                last = picture
                end = time.monotonic() + seconds
            time.sleep(0.01)
        print("the picture stood still for %g s without the device's movie; the last look: movie %s"
              % (seconds, movie_kind(read_screen(path))), flush=True)
        return 1
    finally:
        x.XUngrabServer(display)
        x.XCloseDisplay(display)


# The screen as rows of packed colours (0xRRGGBB).
# A screenshot the game wrote itself (F12: an 8-bit BMP of the 640 x 480
# screen, rows from the bottom, its palette as the display shows it).
def read_bmp(path):
    data = open(path, "rb").read()
    offset = int.from_bytes(data[10:14], "little")
    header = int.from_bytes(data[14:18], "little")
    width = int.from_bytes(data[18:22], "little", signed=True)
    height = int.from_bytes(data[22:26], "little", signed=True)
    if data[:2] != b"BM" or data[28] != 8 or width != WIDTH or abs(height) != HEIGHT:
        sys.exit("%s is not an 8-bit screenshot of the screen" % path)
    palette = [data[14 + header + 4 * i + 2] << 16 | data[14 + header + 4 * i + 1] << 8 |
               data[14 + header + 4 * i] for i in range(256)]
    stride = (width + 3) & ~3
    rows = []
    for y in range(HEIGHT):
        line = HEIGHT - 1 - y if height > 0 else y
        start = offset + line * stride
        rows.append([palette[p] for p in data[start:start + WIDTH]])
    return rows


def read_screen(path):
    if path.lower().endswith(".bmp"):
        return read_bmp(path)
    width, _, data = read_ppm(path)
    rows = []
    for y in range(HEIGHT):
        start = ((32 + 2 * y + 1) * width + 1) * 3
        red = data[start:start + 6 * WIDTH:6]
        green = data[start + 1:start + 6 * WIDTH:6]
        blue = data[start + 2:start + 6 * WIDTH:6]
        rows.append([r << 16 | g << 8 | b for r, g, b in zip(red, green, blue)])
    return rows


# The screen's rows as read_screen gives them, straight from a capture and
# each made only when it is first read: a look at a few places is quick.
class CapturedScreen:
    def __init__(self, raw, width):
        self.raw, self.width, self.made = raw, width, {}

    def __getitem__(self, y):
        row = self.made.get(y)
        if row is None:
            start = ((32 + 2 * y + 1) * self.width + 1) * 4
            blue = self.raw[start:start + 8 * WIDTH:8]
            green = self.raw[start + 1:start + 1 + 8 * WIDTH:8]
            red = self.raw[start + 2:start + 2 + 8 * WIDTH:8]
            row = self.made[y] = [r << 16 | g << 8 | b for r, g, b in zip(red, green, blue)]
        return row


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
    gold = sky = device = 0
    for y in range(120, 360, 2):
        for x in range(160, 480, 2):
            r, g, b = rgb(rows[y][x])
            if r > 150 and g > 90 and b < 80 and r > g:
                gold += 1
            if b > 110 and b > r + 60:
                sky += 1
            if near(rows[y][x], DEVICE_SCREEN):
                device += 1
    if device > 500:
        return "device"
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


# The palette entries the generator keeps for the keeper (his robe and the
# band across it), which it leaves out of its picks as it does the fighters'.
def keeper_entries(header):
    robe = re.search(r"kSampleKeeperRobe = (\d+)", header)
    band = re.search(r"kSampleKeeperBand\[6\] = \{([0-9, ]+)\}", header)
    return ({int(robe.group(1))} if robe else set()) | ({int(v) for v in band.group(1).split(",")} if band else set())


# The world map and the maps around it, in the palette entries the sample's
# generator draws them in: its colours (tools/lib/sample.h) go to the
# nearest entry of the
# game's colour table as the generator picks them (the fixed part, 1-227,
# leaving out the fighters' entries), and each pixel of the screenshot is
# taken for the entry nearest to it. Area circles are blended into the
# tiles through the label colour's blend table, as the game builds it from
# the table's palette and inverse table, and darkened where the fog has
# only seen them through the table's intensity row 75.
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
WM_VIEW = (22, 21, 472, 464)
# The party marker's inside, resting and travelling: a disc of 21 pixels,
# and one of 9.
WM_RESTING_PIXELS = 15


class World:
    def __init__(self, palette_path):
        import re
        table = open(palette_path, "rb").read()
        self.pal = [tuple(table[3 * i + k] for k in range(3)) for i in range(256)]
        self.inverse = table[768:768 + 32768]
        self.intensity = table[768 + 32768 + 4:768 + 32768 + 4 + 65536]
        header = open(os.path.join(SOURCE, "tools", "lib", "sample.h")).read()

        def numbers(name):
            found = re.search(r"\b%s(?:\[\d+\])+ = (\{[-\d,\s{}]+\});" % name, header)
            if not found:
                sys.exit("look.py: tools/lib/sample.h names no %s" % name)
            return [int(v) for v in re.findall(r"-?\d+", found.group(1))]

        def triples(values):
            return [tuple(values[i:i + 3]) for i in range(0, len(values), 3)]

        def enum(name):
            return int(re.search(r"\b%s = (\d+)" % name, header).group(1))

        self.fighters = set()
        for who in ("Raider", "Acolyte"):
            found = re.search(r"kSample%sColours = \{([0-9, ]+)\}" % who, header)
            self.fighters |= {int(v) for v in found.group(1).split(",")}
        self.fighters |= keeper_entries(header)
        self.party = self.entry(numbers("kSampleWmPartyRgb"))
        self.encounter = self.entry(numbers("kSampleWmEncounterRgb"))
        self.frame = [self.entry(c) for c in triples(numbers("kSampleWmFrameRgb"))]
        self.exit = self.entry(numbers("kSampleWmExitRgb"))
        self.floors = {"village": {self.entry(c) for c in triples(numbers("kSampleVillageFloorRgb"))},
                       "wastes": {self.entry(c) for c in triples(numbers("kSampleWastesFloorRgb"))}}
        self.wanderer = self.entry(numbers("kSampleWandererRgb"))
        self.box = self.entry((enum("kSampleBoxRed"), enum("kSampleBoxGreen"), enum("kSampleBoxBlue")))
        self.cloth = {self.entry(c) for c in triples(numbers("kSamplePlayerClothRgb"))}
        # The label colour: the entry of pure green (5-bit 0, 31, 0).
        label = self.inverse[31 << 5]
        rings = {self.blend(label, self.entry(c)) for c in triples(numbers("kSampleWmGroundRgb"))}
        rings |= {self.intensity[r * 256 + 75] for r in rings}
        # A blend may land in a range the game cycles (game/cycle.cpp): a
        # pixel of it shows any colour of its range as the range turns.
        cycle = open(os.path.join(SOURCE, "game", "cycle.cpp")).read()
        for first, count in re.findall(r"^\s*\{(\d+), (\d+), \{\{", cycle, re.M):
            cycled = set(range(int(first), int(first) + int(count)))
            if rings & cycled:
                rings |= cycled
        self.rings = rings
        self.known = {}

    # The generator's pick for an 8-bit colour.
    def entry(self, rgb):
        best, best_distance = 1, 1 << 30
        for i in range(1, 228):
            p = self.pal[i]
            if i in self.fighters or max(p) > 63:
                continue
            distance = sum((4 * a - b) ** 2 for a, b in zip(p, rgb))
            if distance < best_distance:
                best, best_distance = i, distance
        return best

    # Entry p seen through level 4 of entry a's blend table.
    def blend(self, a, p):
        ra, ga, ba = (c >> 1 for c in self.pal[a])
        rp, gp, bp = (c >> 1 for c in self.pal[p])
        return self.inverse[((4 * ra + 3 * rp) // 7) << 10 | ((4 * ga + 3 * gp) // 7) << 5 | (4 * ba + 3 * bp) // 7]

    # The entry a pixel of the screenshot shows.
    def at(self, v):
        found = self.known.get(v)
        if found is None:
            r, g, b = rgb(v)
            found = min(range(256), key=lambda i: (4 * self.pal[i][0] - r) ** 2 + (4 * self.pal[i][1] - g) ** 2 +
                        (4 * self.pal[i][2] - b) ** 2)
            self.known[v] = found
        return found


def centre(points):
    return sum(x for x, _ in points) // len(points), sum(y for _, y in points) // len(points)


# The points in groups that touch (8 neighbours).
def groups(points):
    left = set(points)
    found = []
    while left:
        start = left.pop()
        group, todo = [start], [start]
        while todo:
            x, y = todo.pop()
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    n = (x + dx, y + dy)
                    if n in left:
                        left.remove(n)
                        group.append(n)
                        todo.append(n)
        found.append(group)
    return found


# The points of the rectangle (left, top, right, bottom) whose entry is in
# each of the sets, one list a set.
def points_of(rows, world, box, sets):
    left, top, right, bottom = box
    # By colour first: a screen holds few colours and many pixels.
    shown = set()
    for y in range(top, bottom):
        shown.update(rows[y][left:right])
    pick = {}
    for v in shown:
        e = world.at(v)
        for i, wanted in enumerate(sets):
            if e in wanted:
                pick[v] = i
    found = [[] for _ in sets]
    if not pick:
        return found
    for y in range(top, bottom):
        row = rows[y]
        for x in range(left, right):
            i = pick.get(row[x])
            if i is not None:
                found[i].append((x, y))
    return found


def world_looks(rows, world):
    out = []
    framed = all(world.at(rows[y][x]) == world.frame[(x // 16 + y // 16) % 2]
                 for x, y in [(3, 3), (3, 470), (300, 472), (476, 300), (635, 250), (635, 5)])
    out.append("worldmap " + ("yes" if framed else "no"))
    party, encounter, rings = points_of(rows, world, WM_VIEW, [{world.party}, {world.encounter}, world.rings]) \
        if framed else ([], [], [])
    if party:
        kind = "resting" if len(party) >= WM_RESTING_PIXELS else "travelling"
        out.append("party %d %d %s" % (centre(party) + (kind,)))
    elif encounter:
        out.append("party %d %d encounter" % centre(encounter))
    else:
        out.append("party none")
    circles = []
    for group in groups(rings):
        xs = [x for x, _ in group]
        ys = [y for _, y in group]
        if len(group) >= 40:
            circles.append("%d,%d,%d" % ((min(xs) + max(xs) + 1) // 2, (min(ys) + max(ys) + 1) // 2,
                                         max(max(xs) - min(xs), max(ys) - min(ys)) + 1))
    out.append("circles " + " ".join(sorted(circles)))
    inside = [world.at(rows[y][x]) for x, y in [(180, 125), (455, 125), (180, 245), (455, 245), (320, 200)]]
    out.append("dialog " + ("yes" if inside == [world.box] * 5 else "no"))
    if framed:
        out += ["floor none", "exits none", "player none", "wanderers 0 "]
        return out
    # The map above the bar.
    village, wastes, exits, player, wanderers = points_of(
        rows, world, (0, 0, WIDTH, BAR_TOP),
        [world.floors["village"], world.floors["wastes"], {world.exit}, world.cloth, {world.wanderer}])
    floor = "none"
    for word, points in (("village", village), ("wastes", wastes)):
        if len(points) > WIDTH * BAR_TOP // 4:
            floor = word
    out.append("floor " + floor)
    out.append("exits %d %d %d" % (centre(exits) + (len(exits),)) if exits else "exits none")
    out.append("player %d %d" % centre(player) if len(player) >= 20 else "player none")
    figures = sorted(centre(g) for g in groups(wanderers) if len(g) >= 20)
    out.append("wanderers %d %s" % (len(figures), " ".join("%d,%d" % f for f in figures)))
    return out


# The inventory screen and the club, by the palette entries the generator
# really draws them in (its --colours lines: name, entry, red, green, blue as
# the display shows them), compared exactly. The screen's window stands at
# (80, 0), 499 x 377: the list's six rows of 64 x 48 from (124, 35), the hand
# slots of 90 x 61 at (234, 286) and (325, 286), the armour slot at
# (234, 183), the picture box of 60 x 100 at (256, 37), the text panel of
# 152 x 188 at (377, 44). The arrow cursor (art 286), found anywhere on the
# screen, is a right triangle with its tip at the hot spot: 17 rows, the
# outline down its left edge, its diagonal and its bottom row of 11.
INVEN_WINDOW = (80, 0, 579, 377)
INVEN_LIST, INVEN_ROW, INVEN_ROWS = (124, 35), (64, 48), 6
INVEN_SLOTS = (("left", 234, 286), ("right", 325, 286), ("armour", 234, 183))
INVEN_SLOT = (90, 61)
INVEN_PICTURE = (256, 37, 316, 137)
# Points of each area that nothing drawn over it reaches: the corners of
# the list column and the slots, the panel's right margin, the face.
INVEN_POINTS = {
    "inventory_list": [(125, 321), (186, 321), (125, 180)],
    "inventory_slot": [(236, 288), (321, 345), (327, 288), (412, 345), (236, 185), (321, 242)],
    "inventory_panel": [(526, 46), (526, 230)],
    "inventory_face": [(100, 20), (560, 360), (350, 160)],
}
CLUB_LEAST = 30


def read_colours(path):
    colours = {}
    for line in open(path):
        name, _, r, g, b = line.split()
        colours[name] = int(r) << 16 | int(g) << 8 | int(b)
    return colours


def count_in(rows, colour, left, top, right, bottom):
    return sum(row[left:right].count(colour) for row in rows[top:bottom])


def inven_pointer(rows, colours):
    edge, fill = colours["inventory_pointer_edge"], colours["inventory_pointer_fill"]
    left, right = 0, WIDTH - 10
    found = []
    for y in range(HEIGHT - 16):
        row = rows[y]
        x = row.index(edge, left, right) if edge in row[left:right] else -1
        while x != -1:
            if row[x + 1] != edge and rows[y + 1][x + 1] == edge and \
                    rows[y + 16][x] == edge and rows[y + 16][x + 10] == edge and \
                    rows[y + 10][x + 10] == edge and rows[y + 8][x + 3] == fill and rows[y + 8][x + 9] != edge:
                found.append((x, y))
            x = row.index(edge, x + 1, right) if edge in row[x + 1:right] else -1
    return found[0] if len(found) == 1 else None


# The middle of the club's pixels in the window but the picture box: the
# dragged club, which is the cursor, its middle the hot spot.
def dragged_club(rows, club):
    xs, ys = [], []
    left, top, right, bottom = INVEN_WINDOW
    for y in range(top, bottom):
        row = rows[y]
        if club not in row[left:right]:
            continue
        for x in range(left, right):
            if row[x] == club and not (INVEN_PICTURE[0] <= x < INVEN_PICTURE[2] and
                                       INVEN_PICTURE[1] <= y < INVEN_PICTURE[3]):
                xs.append(x)
                ys.append(y)
    if len(xs) < CLUB_LEAST:
        return None
    return sum(xs) // len(xs), sum(ys) // len(ys)


# The lines described at the top, and the cursor the inventory screen
# shows (None when it is not shown or no cursor is found).
def inventory_looks(rows, colours):
    lines = []
    wrong = ["%s(%d,%d)=%s" % (name, x, y, rgb(rows[y][x]))
             for name, points in INVEN_POINTS.items() for x, y in points if rows[y][x] != colours[name]]
    shown = not wrong
    lines.append("inventory " + ("yes" if shown else "no " + " ".join(wrong)))
    club = colours["club"]
    row = "none"
    for i in range(INVEN_ROWS):
        x, y = INVEN_LIST[0], INVEN_LIST[1] + INVEN_ROW[1] * i
        if shown and count_in(rows, club, x, y, x + INVEN_ROW[0], y + INVEN_ROW[1]) >= CLUB_LEAST:
            row = str(i)
            break
    lines.append("clubrow " + row)
    slot = "none"
    for word, x, y in INVEN_SLOTS:
        if shown and count_in(rows, club, x, y, x + INVEN_SLOT[0], y + INVEN_SLOT[1]) >= CLUB_LEAST:
            slot = word
            break
    lines.append("clubslot " + slot)
    pointer = inven_pointer(rows, colours) if shown else None
    lines.append("pointer " + ("%d %d" % pointer if pointer else "none"))
    cursor = pointer or (dragged_club(rows, club) if shown else None)
    spots = [(x, y) for y in range(BAR_TOP) if club in rows[y] for x in range(WIDTH) if rows[y][x] == club]
    lines.append("clubmap %d" % len(spots))
    middle = (sum(x for x, _ in spots) // len(spots), sum(y for _, y in spots) // len(spots)) if spots else None
    lines.append("clubspot " + ("%d %d" % middle if middle else "none"))
    lines.append("clubbutton %d" % count_in(rows, club, 267, BAR_TOP + 26, 455, BAR_TOP + 93))
    lines.append("interact %d" % count_in(rows, colours["interact_pointer"], 0, 0, WIDTH, BAR_TOP))
    return lines, cursor

# The interact mode's pointer (kBarArtColours.interact): its pixels on the map.
BAR_INTERACT = (0, 250, 160)


def interact_pixels(rows):
    wanted = [c for c in set().union(*rows[:BAR_TOP]) if near(c, BAR_INTERACT)]
    return sum(row.count(c) for row in rows[:BAR_TOP] for c in wanted)


# Where the hex cursor stands: the middle of its outline's pixels, or none.
def hex_at(rows):
    wanted = [c for c in set().union(*rows[:BAR_TOP]) if near(c, BAR_HEX)]
    points = [(x, y) for y in range(BAR_TOP) for x, v in enumerate(rows[y]) if v in wanted] if wanted else []
    if not points:
        return "none"
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    return "%d %d" % ((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)


# The things the interactions are seen by: the door, the stone, the player's
# figure, the action icons and the dialog box. Their colours are the ones
# tools/lib/sample.h and tools/lib/barart.h name, and each shows as the
# palette entry the generator picks for it, which is found here the way the
# generator finds it: the nearest entry of the palette's fixed part (1-227,
# none above 63, none of the fighters' own entries) in the game's own
# palette, color.pal of the game's folder ($DUNMARL2_LOOK_PALETTE, else the
# working folder). A pick is drawn as its entry times 4 (no brightness
# change); screen colours within PICK_MARGIN of that count as it.
PICK_MARGIN = 6
SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")


def source_text(name):
    with open(os.path.join(SOURCE_DIR, "tools", "lib", name)) as f:
        return f.read()


# The numbers of a constant's initialiser ("kName ... = {...};"), comments left out.
def source_ints(text, name):
    import re
    found = re.search(r"\b%s\b[^=;{]*=\s*\{(.*?)\};" % name, text, re.S)
    if not found:
        sys.exit("look.py: the generator's sources name no %s" % name)
    return [int(v) for v in re.findall(r"-?\d+", re.sub(r"//[^\n]*", "", found.group(1)))]


# An enum's "kNameRed = r, kNameGreen = g, kNameBlue = b".
def source_rgb(text, name):
    import re
    found = re.search(r"k%sRed = (\d+), k%sGreen = (\d+), k%sBlue = (\d+)" % (name, name, name), text)
    if not found:
        sys.exit("look.py: the generator's sources name no colour %s" % name)
    return tuple(int(v) for v in found.groups())


def triples(values):
    return [tuple(values[i:i + 3]) for i in range(0, len(values), 3)]


class Picks:
    def __init__(self, palette):
        import re
        sample = source_text("sample.h")
        bar = source_text("barart.h")
        reserved = set()
        for found in re.finditer(r"SampleCritterColours (k\w+Colours) = \{", sample):
            reserved.update(source_ints(sample, found.group(1)))
        reserved |= keeper_entries(sample)
        self.entries = palette
        self.reserved = reserved
        self.door_closed = self.pick(source_rgb(sample, "SampleDoorClosed"))
        self.door_open = self.pick(source_rgb(sample, "SampleDoorOpen"))
        self.box = self.pick(source_rgb(sample, "SampleBox"))
        self.stone = {self.pick(source_ints(sample, "kSampleStoneRgb")),
                      self.pick(source_ints(sample, "kSampleStoneRimRgb"))}
        self.player = {self.pick(c) for c in triples(source_ints(sample, "kSamplePlayerClothRgb"))}
        self.skin = self.pick(source_ints(sample, "kSamplePlayerSkinRgb"))
        self.player.add(self.skin)
        self.icons = [self.pick(c) for c in triples(source_ints(bar, "kBarArtIconRgb"))]
        self.icon_lit = self.pick(source_ints(bar, "kBarArtIconLitRgb"))

    # The entry the generator draws the colour in, as the screen shows it.
    def pick(self, want):
        best, best_distance = 1, 1 << 30
        for i in range(1, 228):
            p = self.entries[3 * i:3 * i + 3]
            if i in self.reserved or max(p) > 63:
                continue
            distance = sum((a * 4 - b) ** 2 for a, b in zip(p, want))
            if distance < best_distance:
                best, best_distance = i, distance
        p = self.entries[3 * best:3 * best + 3]
        return p[0] * 4 << 16 | p[1] * 4 << 8 | p[2] * 4


def load_picks():
    path = os.environ.get("DUNMARL2_LOOK_PALETTE") or "color.pal"
    try:
        with open(path, "rb") as f:
            palette = f.read(768)
    except OSError:
        return None
    return Picks(palette) if len(palette) == 768 else None


# The screen colours of the map (above the bar) that show one of the picks.
map_colours = {}


def shown_as(rows, picks):
    if id(rows) not in map_colours:
        map_colours[id(rows)] = set().union(*rows[:BAR_TOP])
    colours = map_colours[id(rows)]
    return [c for c in colours if any(all(abs(a - b) <= PICK_MARGIN for a, b in zip(rgb(c), rgb(p))) for p in picks)]


def map_count(rows, picks):
    wanted = shown_as(rows, picks)
    return sum(row.count(c) for row in rows[:BAR_TOP] for c in wanted)


def map_points(rows, picks):
    wanted = set(shown_as(rows, picks))
    if not wanted:
        return []
    return [(x, y) for y in range(BAR_TOP) if not wanted.isdisjoint(rows[y])
            for x, v in enumerate(rows[y]) if v in wanted]


# The door's frame: closed (its closed colour shows), open (only its open
# jambs show) or other (moving, or out of sight).
def door_frame(rows, picks):
    closed, opened = map_count(rows, [picks.door_closed]), map_count(rows, [picks.door_open])
    if closed > 30:
        return "closed"
    return "open" if opened > 30 else "other"


def middle(points):
    xs = [x for x, _ in points]
    ys = [y for _, y in points]
    return "%d %d" % ((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)


# The figures in the player's colours, each as the middle of its columns and
# its lowest row ("X Y", ";" between figures): pixels within 12 of each
# other are one figure, and a figure has a head of skin (what else shows
# one of the cloth colours, an outline, is no figure).
def figures(rows, picks):
    skin = set(shown_as(rows, [picks.skin]))
    groups = []
    for x, y in map_points(rows, picks.player):
        near_groups = [g for g in groups if g[0] - 12 <= x <= g[1] + 12 and g[2] - 12 <= y <= g[3] + 12]
        merged = [min([x] + [g[0] for g in near_groups]), max([x] + [g[1] for g in near_groups]),
                  min([y] + [g[2] for g in near_groups]), max([y] + [g[3] for g in near_groups]),
                  sum(g[4] for g in near_groups) + (1 if rows[y][x] in skin else 0)]
        groups = [g for g in groups if g not in near_groups] + [merged]
    return ";".join("%d %d" % ((g[0] + g[1]) // 2, g[3]) for g in sorted(groups) if g[4] >= 10) or "none"


# The action icons on the map, from the top: each icon's code, with "*" when
# it is the highlighted one (its border lit), or none.
def action_icons(rows, picks):
    lit = shown_as(rows, [picks.icon_lit])
    found = []
    for code, pick in enumerate(picks.icons):
        wanted = shown_as(rows, [pick])
        if not wanted:
            continue
        tops = [y for y in range(BAR_TOP) if any(c in rows[y] for c in wanted)]
        # An icon's face is 38 rows high; fewer are a glimpse under something.
        if len(tops) < 20:
            continue
        x = next(x for x, v in enumerate(rows[tops[0]]) if v in wanted)
        border = rows[tops[0] - 1][x] if tops[0] > 0 else 0
        found.append((tops[0], "%d%s" % (code, "*" if border in lit else "")))
    return " ".join(word for _, word in sorted(found)) or "none"


# The message monitor's seven lines, from the top: each line's text pixels
# as a number (the same text gives the same number in any line), - for an
# empty line. Its lines are 8 rows high (the sample's font 101) from bar row
# 24, each one pixel further right than the one above.
MONITOR_LEFT, MONITOR_TOP, MONITOR_LINE, MONITOR_LINES = 23, 24, 8, 7


def monitor_text(rows):
    words = []
    for i in range(MONITOR_LINES):
        total, count = 0, 0
        for dy in range(MONITOR_LINE):
            row = rows[BAR_TOP + MONITOR_TOP + i * MONITOR_LINE + dy]
            for x in range(MONITOR_LEFT + i, 190):
                r, g, b = rgb(row[x])
                if g > 150 and r < 180 and b < 180:
                    total = (total * 31 + (x - i) * 17 + dy) % 1000003
                    count += 1
        words.append("%d-%d" % (count, total) if count else "-")
    return " ".join(words)


# An interface font of the game's folder (font1.aaf is the monitor's, font
# 101): each glyph's lit pixels, as the game draws them, bottom-aligned in
# the font's height.
class AafFont:
    def __init__(self, path="font1.aaf"):
        data = open(path, "rb").read()
        if data[:4] != b"AAFF":
            raise ValueError("%s is not an interface font" % path)
        self.height = int.from_bytes(data[4:6], "big", signed=True)
        self.spacing = int.from_bytes(data[6:8], "big", signed=True)
        self.space_width = int.from_bytes(data[8:10], "big", signed=True)
        self.glyphs = {}
        body = data[12 + 8 * 256:]
        for c in range(33, 256):
            at = 12 + 8 * c
            width = int.from_bytes(data[at:at + 2], "big", signed=True)
            height = int.from_bytes(data[at + 2:at + 4], "big", signed=True)
            offset = int.from_bytes(data[at + 4:at + 8], "big")
            levels = body[offset:offset + width * height]
            top = self.height - height
            lit = frozenset((i % width, top + i // width) for i, v in enumerate(levels) if v) if width else frozenset()
            if lit:
                self.glyphs[chr(c)] = (width, lit)


# The text of one row of lit pixels, read glyph by glyph from its left edge
# (lit(x, y), x from 0, y 0 .. font height - 1): a glyph is 1 pixel clear of
# the next, a space 5; the widest glyph whose pixels are exactly those lit
# in its columns wins. "?" where nothing fits.
def read_text(font, lit, width):
    columns = [frozenset(y for y in range(font.height) if lit(x, y)) for x in range(width)]
    text, x, gap = "", 0, 0
    while x < width:
        if not columns[x]:
            gap += 1
            x += 1
            continue
        if text and gap >= font.space_width + 2 * font.spacing:
            text += " "
        gap = 0
        best = None
        for c, (w, pixels) in font.glyphs.items():
            if x + w > width or (x + w < width and columns[x + w]):
                continue
            if all(columns[x + i] == frozenset(py for px, py in pixels if px == i) for i in range(w)):
                if best is None or w > best[1]:
                    best = (c, w)
        if best is None:
            text += "?"
            while x < width and columns[x]:
                x += 1
            continue
        text += best[0]
        x += best[1]
    return text


# The message monitor's messages, oldest first, as read off its lines: the
# first line of each message stands one pixel further right (its marker),
# the lines after it join it with a space. The first message may have begun
# above the monitor's top line.
def monitor_messages(rows, font):
    messages = []
    for i in range(MONITOR_LINES):
        top = BAR_TOP + MONITOR_TOP + i * MONITOR_LINE
        left = MONITOR_LEFT + i

        def lit(x, y):
            r, g, b = rgb(rows[top + y][left + x])
            return g > 150 and r < 180 and b < 180
        width = 190 - left
        first = next((x for x in range(width) if any(lit(x, y) for y in range(MONITOR_LINE))), None)
        if first is None:
            continue
        line = read_text(font, lit, width)
        if first == 1 or not messages:
            messages.append(line)
        else:
            messages[-1] += " " + line
    return messages


# The keeper and his conversation. The generator draws in the nearest colour
# of its palette's fixed part to a colour it names (tools/lib/sample.h), so
# these colours are learned the same way from the game's colour table
# (color.pal in the working folder, the game's copy) and then matched
# exactly: each is one palette entry, shown as its 6-bit components times 4.
SAMPLE_H = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "lib", "sample.h")


def sample_header():
    try:
        return open(SAMPLE_H).read()
    except OSError:
        return ""


def header_rgb(header, name):
    found = re.search(r"%s\[3\] = \{(\d+), (\d+), (\d+)\}" % name, header)
    return tuple(int(v) for v in found.groups()) if found else None


class Palette:
    def __init__(self, path="color.pal"):
        self.entries = None
        self.inverse = None
        try:
            data = open(path, "rb").read(768 + 32768)
        except OSError:
            return
        if len(data) >= 768:
            self.entries = [tuple(data[3 * i:3 * i + 3]) for i in range(256)]
        if len(data) == 768 + 32768:
            self.inverse = data[768:]
        header = sample_header()
        self.kept = set()
        for who in ("Raider", "Acolyte"):
            found = re.search(r"kSample%sColours = \{([0-9, ]+)\}" % who, header)
            if found:
                self.kept |= {int(v) for v in found.group(1).split(",")}
        self.kept |= keeper_entries(header)

    # The colour shown for the generator's pick for an 8-bit colour (the
    # fighters' entries left out, as the generator does), or None.
    def shown(self, want):
        if self.entries is None or want is None:
            return None
        best, best_distance = 1, 1 << 30
        for i in range(1, 228):
            p = self.entries[i]
            if i in self.kept or max(p) > 63:
                continue
            distance = sum((4 * a - b) ** 2 for a, b in zip(p, want))
            if distance < best_distance:
                best, best_distance = i, distance
        r, g, b = (4 * c for c in self.entries[best])
        return r << 16 | g << 8 | b

    # The colour shown for a 15-bit colour the game draws through its colour
    # table (each component 0..31), or None.
    def game_colour(self, red, green, blue):
        if self.inverse is None:
            return None
        r, g, b = (4 * c for c in self.entries[self.inverse[red << 10 | green << 5 | blue]])
        return r << 16 | g << 8 | b


# The keeper on the map: the middle of his robe's pixels above the bar.
def keeper_on_map(rows, robe):
    xs, ys = [], []
    for y in range(BAR_TOP):
        row = rows[y]
        if robe not in row:
            continue
        for x, v in enumerate(row):
            if v == robe:
                xs.append(x)
                ys.append(y)
    if len(xs) < 20:
        return "none"
    return "%d %d" % (sum(xs) // len(xs), sum(ys) // len(ys))


# The dialogue screen (tools/lib/sample.cpp, dialogue_art and
# keeper_head_art): the background's gold frame around the head area
# (126, 14)-(514, 214); the head, 160 x 180, bottom-aligned in the middle of
# the area, its face's skin telling the mood; the reply window (135, 225)
# 379 x 58 and the option window (127, 335) 393 x 117 with their text in
# the dialogue's green; the lower panel from y 290: the talk panel with its
# review button (13, 154) and barter button (593, 41), the barter panel with
# its offer (41, 163) and talk (584, 162) buttons and the barter screen's
# lists, the player's at x 109 and the partner's at x 475, three rows of 48
# from y 325.
DIALOGUE_FRAME = [(122, 100), (517, 100), (300, 10), (300, 217)]
FACE = [(275, 114), (365, 114), (320, 75), (320, 160)]
MOODS = ("warm", "plain", "sour")
PANEL_TOP = 290


class Conversation:
    def __init__(self, palette):
        header = sample_header()
        shown = palette.shown
        # The frame's and the buttons' gold and brown (dialogue_art), and the
        # text's 15-bit green (0, 31, 0) as the colour table takes it.
        self.gold = shown((210, 170, 60))
        self.brown = shown((110, 70, 30))
        self.green = shown((0, 248, 0))
        # A lit option's 15-bit (31, 31, 11).
        self.lit = palette.game_colour(31, 31, 11)
        # His robe is an entry kept for him.
        robe = re.search(r"kSampleKeeperRobe = (\d+)", header)
        self.robe = None
        if robe and palette.entries is not None:
            r, g, b = (4 * c for c in palette.entries[int(robe.group(1))])
            self.robe = r << 16 | g << 8 | b
        skins = re.search(r"kSampleKeeperSkinRgb\[3\]\[3\] = \{(.*?)\};", header)
        self.skins = [shown(tuple(map(int, t))) for t in re.findall(r"\{(\d+), (\d+), (\d+)\}", skins.group(1))] \
            if skins else []
        self.coins = shown(header_rgb(header, "kSampleCoinsRgb"))
        self.goods = {shown(header_rgb(header, "kSampleSalveRgb")), shown(header_rgb(header, "kSampleCandleRgb"))}
        # The vision's night sky (the movie "citadel.mve").
        self.night = shown((16, 16, 48))
        self.known = None not in (self.gold, self.brown, self.green, self.lit, self.robe, self.coins) and \
            len(self.skins) == 3

    def screen(self, rows):
        return all(rows[y][x] == self.gold for x, y in DIALOGUE_FRAME)

    def head(self, rows):
        for mood, skin in zip(MOODS, self.skins):
            if sum(1 for x, y in FACE if rows[y][x] == skin) >= 3:
                return mood
        return "none"

    def text(self, rows, left, top, width, height):
        return [(x, y) for y in range(top, top + height) for x in range(left, left + width)
                if rows[y][x] == self.green]

    def reply(self, rows):
        text = self.text(rows, 135, 225, 379, 58)
        return "%d %d" % (len(text), sum(x * 31 + y for x, y in text) % 1000003)

    def option_lines(self, rows):
        lines, inside = 0, False
        for y in range(335, 335 + 117):
            lit = self.green in rows[y][127:127 + 393]
            if lit and not inside:
                lines += 1
            inside = lit
        return lines

    # An option drawn lit (chosen, or under the pointer).
    def option_lit(self, rows):
        return any(self.lit in rows[y][127:127 + 393] for y in range(335, 335 + 117))

    def panel(self, rows):
        review = rows[PANEL_TOP + 154 + 14][13] == self.gold and rows[PANEL_TOP + 154 + 14][13 + 25] == self.brown
        if review and rows[PANEL_TOP + 41 + 7][593 + 7] == self.gold:
            return "talk"
        if not review and rows[PANEL_TOP + 163 + 7][41 + 7] == self.gold and \
                rows[PANEL_TOP + 162 + 7][584 + 7] == self.gold:
            return "barter"
        return "none"

    def barter_lists(self, rows):
        coins = sum(rows[y][109:173].count(self.coins) for y in range(325, 325 + 3 * 48))
        goods = sum(rows[y][475:539].count(c) for y in range(325, 325 + 3 * 48) for c in self.goods)
        return "%d %d" % (coins, goods)

    # The keeper's vision, 320 x 240 on black: the night sky over the citadel.
    def vision(self, rows):
        if any(rows[y][x] != 0 for x, y in [(20, 20), (620, 20), (20, 460), (620, 460)]):
            return False
        return sum(rows[y][160:480].count(self.night) for y in range(120, 340, 4)) > 3000


def conversation_lines(rows, talk):
    if not talk.known:
        return ["keeperat unknown"]
    lines = ["vision " + ("yes" if talk.vision(rows) else "no")]
    if not talk.screen(rows):
        return lines + ["keeperat " + keeper_on_map(rows, talk.robe), "dialogue no"]
    lines.append("dialogue yes")
    lines.append("head " + talk.head(rows))
    lines.append("reply " + talk.reply(rows))
    lines.append("options %d" % talk.option_lines(rows))
    lines.append("panel " + talk.panel(rows))
    lines.append("barter " + talk.barter_lists(rows))
    return lines


# Whether the points show the colours, all darkened by one factor well
# between none and whole, as a fade's step shows them.
def faded(rows, points, want):
    factors = []
    for x, y in points:
        got = rgb(rows[y][x])
        k = max(got) / max(want)
        if not 0.1 <= k <= 0.9 or any(abs(g - w * k) > 12 for g, w in zip(got, want)):
            return False
        factors.append(k)
    return max(factors) - min(factors) <= 0.1


RIMS = [(BUTTON_LEFT + BUTTON_SIZE // 2, BUTTON_TOP + BUTTON_STEP * i) for i in range(6)]
PORTRAIT_POINTS = [(30, 26), (120, 30), (32, 60)]


# What a picture is, for watch_kinds: the vision, the dialogue screen (the
# chosen option lit while his head is plain, then sour: the transition), the
# main menu and the selection's red premade, whole or half faded.
def picture_kinds(rows, talk):
    kinds = set()
    if talk.vision(rows):
        kinds.add("vision")
    if talk.screen(rows) and talk.head(rows) != "none":
        kinds.add("dialogue")
        if talk.option_lit(rows):
            kinds.add({"plain": "chosen", "sour": "turning"}.get(talk.head(rows), "lit"))
    if all(near(rows[y][x], RIM) for x, y in RIMS):
        kinds.add("menu")
    elif faded(rows, RIMS, RIM):
        kinds.add("menufade")
    if premade(rows) == "red":
        kinds.add("premade")
    elif faded(rows, PORTRAIT_POINTS, PORTRAITS["red"]):
        kinds.add("premadefade")
    return kinds


# Watches until pictures of the given kinds have been seen in their order
# (each after the one before), or the next has not come within the given
# seconds of the one before (of the start for the first): a picture that goes
# on changing (a head's fidgets) does not keep a failing watch alive. A movie
# plays by the real clock, so, as in watch_movies, the server is held
# (grabbed) from each capture until its kind is known: the program waits at
# its next picture for the server. Between two looks the server is let go for
# a tenth of a second, long enough for a loaded machine to take the program's
# waiting picture, and in that time the display shows at most six pictures
# (one a refresh at 60 Hz), however late the program is: a movie whose frames
# need more than that (the movie library drops at most every other frame) is
# seen. Each look reads only the few places its kinds need, so that the server
# is held briefly. Prints "watching" once the first look is taken, so that the
# caller may start what is to be watched only then, and a line for each kind
# seen; the last capture is left in the file.
def watch_kinds(path, seconds, kinds):
    import time
    x, display = open_display()
    talk = Conversation(Palette())
    if not talk.known:
        print("the colours are unknown: no color.pal here or no sample.h", flush=True)
        return 1
    end = time.monotonic() + seconds
    seen = 0
    last = None
    capture_kept = None
    shown = set()
    # What the distinct pictures were, for the report of a failed watch.
    history = []
    try:
        while time.monotonic() < end:
            x.XGrabServer(display)
            x.XSync(display, 0)
            capture_kept = capture(x, display)
            rows = CapturedScreen(capture_kept[0], capture_kept[1])
            shown = picture_kinds(rows, talk)
            x.XUngrabServer(display)
            x.XSync(display, 0)
            if last is None:
                print("watching", flush=True)
            picture = hash(capture_kept[0])
            if picture != last:
                last = picture
                sample = [rows[y] for y in range(0, HEIGHT, 16)]
                black = sum(row.count(0) for row in sample) * 100 // (len(sample) * WIDTH)
                history = (history + ["%s (frame %s, head %s, %d%% black)" % (
                    " ".join(sorted(shown)) or "-", "yes" if talk.screen(rows) else "no", talk.head(rows),
                    black)])[-12:]
            if kinds[seen] in shown:
                print("the %s showed" % kinds[seen], flush=True)
                seen += 1
                end = time.monotonic() + seconds
                if seen == len(kinds):
                    return 0
            time.sleep(0.1)
        print("the next kind did not show within %g s; seen: %s; the last look showed: %s"
              % (seconds, " ".join(kinds[:seen]) or "nothing", " ".join(sorted(shown)) or "nothing else"),
              flush=True)
        print("the last pictures: " + "; ".join(history), flush=True)
        return 1
    finally:
        x.XUngrabServer(display)
        x.XCloseDisplay(display)
        if capture_kept is not None:
            write_ppm(path, *capture_kept)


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


def main():
    if sys.argv[1] == "--probe":
        probe()
    if sys.argv[1] == "--watch-movies":
        sys.exit(watch_movies(sys.argv[3], float(sys.argv[2]), sys.argv[4]))
    if sys.argv[1] == "--watch-device-movie":
        sys.exit(watch_device_movie(sys.argv[3], float(sys.argv[2]), sys.argv[4]))
    if sys.argv[1] == "--watch":
        sys.exit(watch_kinds(sys.argv[3], float(sys.argv[2]), sys.argv[4:]))
    options = sys.argv[1:-1]
    if "--take" in options:
        take(sys.argv[-1])
    rows = read_screen(sys.argv[-1])
    found = find_cursor(rows)
    inventory = None
    if os.environ.get("DUNMARL2_LOOK_COLOURS"):
        inventory = inventory_looks(rows, read_colours(os.environ["DUNMARL2_LOOK_COLOURS"]))
        if not found and inventory[1]:
            found = [inventory[1]]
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
        for i, top in enumerate(THUMB_TOPS):
            track = (THUMB_TRACK[1] - THUMB_TRACK[0], THUMB_SIZE[1])
            print("thumbframe %d %s" % (i, frame_by_colour(rows, THUMB_TRACK[0], top, track, THUMB_INSIDES, 50)))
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
    if os.environ.get("DUNMARL2_LOOK_WORLD"):
        print("\n".join(world_looks(rows, World(os.environ["DUNMARL2_LOOK_WORLD"]))))
    for line in inventory[0] if inventory else []:
        print(line)
    print("hexat " + hex_at(rows))
    # With the colours file the inventory's lines below say it, by that file.
    if not inventory:
        print("interact %d" % interact_pixels(rows))
    print("monitortext " + monitor_text(rows))
    picks = load_picks()
    if picks is not None:
        print("door " + door_frame(rows, picks))
        print("stone %d" % map_count(rows, picks.stone))
        stone = map_points(rows, picks.stone)
        print("stoneat " + (middle(stone) if stone else "none"))
        print("figures " + figures(rows, picks))
        print("actions " + action_icons(rows, picks))
        print("dbox %d" % map_count(rows, [picks.box]))
    for line in conversation_lines(rows, Conversation(Palette())):
        print(line)
    print("keeper facing " + keeper_facing(rows))


if __name__ == "__main__":
    main()
