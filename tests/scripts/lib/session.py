# Writes a recorded session in the text form mkvcr reads, from steps said
# the way a player plays: keys by name, the pointer moved to a screen point,
# clicks, waits. Each record carries its time and its input poll; the polls
# are spread over the time at a fixed pace, so that a playback waits out at
# least the time a step was given before the next one comes, however fast
# the machine.
#
#   s = Session()
#   s.key("n"); s.wait(2000)
#   s.click(320, 200); s.wait(3000)
#   s.shot("map")                 # F12: a screenshot, and what it must show
#   print(s.text())
#
# Screenshots are numbered in the order taken (the game names them
# scr00000.bmp on); shots() lists what each one was taken for.

# Set-1 scan codes as the keyboard driver takes them; the extended keys
# come after an 0xE0 byte.
SCAN = {
    "Esc": 0x01, "1": 0x02, "2": 0x03, "3": 0x04, "4": 0x05, "5": 0x06, "6": 0x07,
    "7": 0x08, "8": 0x09, "9": 0x0A, "0": 0x0B, "-": 0x0C, "=": 0x0D, "Backspace": 0x0E,
    "Tab": 0x0F, "q": 0x10, "w": 0x11, "e": 0x12, "r": 0x13, "t": 0x14, "y": 0x15,
    "u": 0x16, "i": 0x17, "o": 0x18, "p": 0x19, "Enter": 0x1C, "Ctrl": 0x1D, "a": 0x1E,
    "s": 0x1F, "d": 0x20, "f": 0x21, "g": 0x22, "h": 0x23, "j": 0x24, "k": 0x25,
    "l": 0x26, "Shift": 0x2A, "z": 0x2C, "x": 0x2D, "c": 0x2E, "v": 0x2F, "b": 0x30,
    "n": 0x31, "m": 0x32, ",": 0x33, ".": 0x34, "space": 0x39, "F1": 0x3B, "F2": 0x3C,
    "F3": 0x3D, "F4": 0x3E, "F5": 0x3F, "F6": 0x40, "F7": 0x41, "F8": 0x42, "F9": 0x43,
    "F10": 0x44, "F12": 0x58, "keypad +": 0x4E, "keypad -": 0x4A,
}
EXTENDED = {"Home": 0x47, "Up": 0x48, "Left": 0x4B, "Right": 0x4D, "End": 0x4F, "Down": 0x50}

SCREEN_WIDTH, SCREEN_HEIGHT = 640, 480


class Session:
    def __init__(self, ms_per_poll=25, x=320, y=240):
        self.ms_per_poll = ms_per_poll
        self.now = 0
        self.x, self.y = x, y
        self.buttons = 0
        self.lines = ["start %d %d" % (x, y)]
        self.taken = []
        # Stretches of polls whose pictures follow the real clock (a movie,
        # a walk, a fight's animations): (first poll, last poll, why).
        self.clocked = []

    def poll(self):
        return self.now // self.ms_per_poll

    def note(self, text):
        self.lines.append("# " + text)

    def wait(self, ms):
        self.now += ms

    def _record(self, kind, fields, comment=""):
        line = "%s %d %d %s" % (kind, self.now, self.poll(), fields)
        self.lines.append(line + ("  # " + comment if comment else ""))
        # Two records of one poll share it; the next one comes a poll later.
        self.now += self.ms_per_poll

    def _code(self, code, comment):
        self._record("key", "0x%02X" % code, comment)

    def press(self, name):
        if name in EXTENDED:
            self._code(0xE0, name)
            self._code(EXTENDED[name], name)
        else:
            self._code(SCAN[name], name)

    def release(self, name):
        if name in EXTENDED:
            self._code(0xE0, name + " up")
            self._code(EXTENDED[name] | 0x80, name + " up")
        else:
            self._code(SCAN[name] | 0x80, name + " up")

    def key(self, name, held=None):
        # A key typed once; with held, typed while that key is down (Ctrl+Q).
        if held:
            self.press(held)
        self.press(name)
        self.wait(40)
        self.release(name)
        if held:
            self.release(held)

    def type(self, text):
        for c in text:
            self.key(c)
            self.wait(60)

    def move(self, x, y, comment=""):
        x = max(0, min(SCREEN_WIDTH - 1, x))
        y = max(0, min(SCREEN_HEIGHT - 1, y))
        dx, dy = x - self.x, y - self.y
        # The motion of one record is a 16-bit number; the screen is small.
        self._record("mouse", "%d %d %d" % (dx, dy, self.buttons), comment or "to %d %d" % (x, y))
        self.x, self.y = x, y

    def button(self, which, down):
        bit = 1 if which == "left" else 2
        self.buttons = self.buttons | bit if down else self.buttons & ~bit
        self._record("mouse", "0 0 %d" % self.buttons, "%s %s" % (which, "down" if down else "up"))

    def click(self, x, y, which="left", settle=150):
        # The pointer rests on the spot before the press, as a hand's does,
        # so that the game has seen where it is.
        # The release comes in the very next poll: the game takes a button
        # held over kMouseRepeatMs for a hold (the action menu), and a
        # playback that lags on a loaded machine stretches every poll.
        self.move(x, y)
        self.wait(settle)
        self.button(which, True)
        self.button(which, False)

    def hold(self, x, y, ms, which="left"):
        self.move(x, y)
        self.wait(150)
        self.button(which, True)
        self.wait(ms)

    def drag(self, x0, y0, x1, y1):
        self.move(x0, y0)
        self.wait(200)
        self.button("left", True)
        self.wait(300)
        self.move((x0 + x1) // 2, (y0 + y1) // 2)
        self.wait(200)
        self.move(x1, y1)
        self.wait(300)
        self.button("left", False)

    def warped(self, x, y):
        # The game put the pointer there itself (an action menu gives it back
        # where it was pressed): the next motion starts from there.
        self.x, self.y = x, y

    def shot(self, what):
        self.key("F12")
        self.taken.append((len(self.taken), self.poll(), what))
        self.wait(300)

    def clock(self, first, why):
        # From poll first to now the pictures follow the real clock.
        self.clocked.append((first, self.poll(), why))

    def text(self):
        # The last record lets the final keys' releases reach the game.
        self.wait(1000)
        self.lines.append("mouse %d %d 0 0 %d  # the end" % (self.now, self.poll(), self.buttons))
        return "\n".join(self.lines) + "\n"


# Where a hex of the map lies on the screen while the view is centred on
# another: the middle of its cell in the 640 x 380 map window (the screen's
# top). The grid is 200 hexes wide; columns run right to left.
def hex_on_screen(tile, centre):
    def split(t):
        return t // 200, 199 - t % 200
    row, mcol = split(tile)
    centre_row, centre_mcol = split(centre)
    origin_x, origin_y = (640 - 32) // 2, (380 - 16) // 2
    if centre_mcol & 1:
        centre_mcol -= 1
        origin_x -= 32
    d = int((mcol - centre_mcol) / 2)
    x = origin_x + 48 * d
    y = origin_y - 12 * d
    if mcol & 1:
        if mcol > centre_mcol:
            x += 32
        else:
            x -= 16
            y += 12
    x += 16 * (row - centre_row)
    y += 12 * (row - centre_row)
    return x + 16, y + 8
