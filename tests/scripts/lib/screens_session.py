# The screens a player meets between the menu and the keeper's trade, each
# looked at when and where a player looks (tests/scripts/screens_session.sh
# plays it back): the credits scrolling with no pointer over them; the
# character editor's counters and hit points while Strength is raised (red
# past ten), and its sex chosen with the mouse; the character sheet's Level
# card, its text beside its picture; the map's and the inventory's action
# menus held open; the monitor scrolled back; the barter panel's purse well
# after the deal; the preferences' master volume after F2.
#
#   python3 screens_session.py write FOLDER   session.txt and screens.txt
#   python3 screens_session.py check SCREENS SHOT-FOLDER   (in the game's folder)
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import look  # noqa: E402
from play_through import KEEPER, MENU_X, MENU_Y, PILLAR, Play, click_on, rest_on  # noqa: E402

# The master volume's thumb: the default volume stepped down three times
# by F2 (2047 a step), on the slider's 219 pixels from x 384.
STEPPED_VOLUME = 22281 - 3 * 2047
STEPPED_THUMB = int(STEPPED_VOLUME * 219 / 32767 + 384)
# The sex window at (236, 15): its male square at (22, 2), its female at
# (71, 3), each 36 pixels across in the sample.
MALE = (236 + 22 + 18, 15 + 2 + 18)
FEMALE = (236 + 71 + 18, 15 + 3 + 18)
# The second trait's square, Heavy Build (+2 Strength in the sample), and
# a place on the Strength row that only selects it.
HEAVY_BUILD = (30, 367)
STRENGTH_ROW = (60, 45)
# The sheet's Level line, which selects the Level card.
LEVEL_ROW = (60, 283)
# The monitor's upper half on the bar, which scrolls back.
MONITOR_UP = (100, 379 + 30)
# The barter panel under the dialogue, at the screen's row 290.
PANEL_TOP = 290


def session():
    p = Play()
    s = p.s
    s.wait(14000)
    s.shot("menu")
    s.click(MENU_X, MENU_Y[4])
    s.wait(3000)
    s.shot("credits without a pointer")
    s.key("Esc")
    s.wait(3000)
    s.shot("menu")

    # A new character: Strength raised with the five points.
    s.key("n")
    s.wait(2500)
    s.key("c")
    s.wait(2500)
    for _ in range(5):
        s.key("=", held="Shift")
        s.wait(300)
    s.shot("editor strength raised")
    # Heavy Build takes Strength past ten, where its counter turns red;
    # taken back, and Strength selected again for the keys below.
    s.click(*HEAVY_BUILD)
    s.wait(600)
    s.shot("editor strength past ten")
    s.click(*HEAVY_BUILD)
    s.wait(600)
    s.click(*STRENGTH_ROW)
    s.wait(300)
    # The sex window: a click on the female square chooses it; the male
    # square chosen back the same way.
    s.key("s")
    s.wait(800)
    s.click(*FEMALE)
    s.wait(600)
    s.shot("sex female")
    s.key("Enter")
    s.wait(600)
    s.shot("sex chosen female")
    s.key("s")
    s.wait(800)
    s.click(*MALE)
    s.wait(600)
    s.shot("sex male")
    s.key("Enter")
    s.wait(600)
    for _ in range(4):
        s.key("Tab")
        s.wait(250)
    for downs in (4, 5, 1):
        for _ in range(downs):
            s.key("Down")
            s.wait(200)
        s.key("=", held="Shift")
        s.wait(300)
    s.key("n")
    s.wait(600)
    s.type("tam")
    s.key("Enter")
    s.wait(600)
    s.key("d")
    s.wait(9000)
    s.shot("temple")

    # The character sheet's Level card: its text wraps beside the picture.
    s.key("c")
    s.wait(1500)
    s.click(*LEVEL_ROW)
    s.wait(600)
    s.shot("sheet level card")
    s.key("Esc")
    s.wait(1000)

    # The map's action menu held on a pillar: its own pointer only.
    p.set_mode("interact")
    rest_on(p, *p.at(PILLAR, up=25))
    s.button("left", True)
    s.wait(700)
    s.shot("map menu held")
    s.button("left", False)
    s.wait(1000)
    p.set_mode("move")

    # The monitor scrolled back far past its first line: that line stays at
    # its top, no empty line above it.
    for _ in range(60):
        s.click(*MONITOR_UP, settle=50)
        s.wait(100)
    s.move(320, 200)
    s.wait(500)
    s.shot("monitor scrolled back")

    # The coins' action menu in the inventory, held: its own pointer only,
    # the row lit that the motion chose; let go on cancel.
    s.key("i")
    s.wait(1500)
    s.click(400, 300, which="right")
    s.wait(800)
    rest_on(p, 156, 59, 800)
    s.button("left", True)
    s.wait(700)
    s.shot("menu held on look")
    s.move(156, 59 + 11)
    s.wait(300)
    s.move(156, 59 + 22)
    s.wait(300)
    s.shot("menu held on cancel")
    s.button("left", False)
    s.wait(1000)
    s.key("Esc")
    s.wait(1200)

    # The keeper's trade: a salve for thirty coins, the deal, and a look at
    # the purse once the pictures beside it have turned for seconds.
    p.set_mode("interact")
    click_on(p, KEEPER, 20)
    s.wait(3500)
    s.key("3")
    s.wait(2500)
    top = 480 - 190
    s.drag(507, top + 35 + 48 + 20, 362, top + 40)
    s.wait(800)
    s.key("Enter")
    s.wait(800)
    s.drag(141, top + 35 + 20, 277, top + 40)
    s.wait(1000)
    s.type("30")
    s.key("Enter")
    s.wait(800)
    s.key("m")
    s.wait(6000)
    s.shot("barter settled")
    s.key("t")
    s.wait(2000)
    s.key("6")
    s.wait(3000)

    # F2 three times on the map; the preferences show the volume, and keep
    # it after a cancel.
    for _ in range(3):
        s.key("F2")
        s.wait(300)
    s.key("o")
    s.wait(1500)
    s.key("p")
    s.wait(2500)
    s.shot("preferences stepped volume")
    s.key("Esc")
    s.wait(1500)
    s.key("p")
    s.wait(2500)
    s.shot("preferences stepped volume")
    s.key("Esc")
    s.wait(1500)
    s.key("d")
    s.wait(1500)
    s.key("q", held="Ctrl")
    s.wait(1000)
    s.key("y")
    s.wait(3000)
    s.shot("menu")
    s.key("e")
    return s


def write(folder):
    s = session()
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "session.txt"), "w") as f:
        f.write(s.text())
    with open(os.path.join(folder, "screens.txt"), "w") as f:
        for index, poll, kind in s.taken:
            f.write("%d %d %s\n" % (index, poll, kind))


# ---- what each screenshot must show

GREEN = (0, 248, 0)


def green(v):
    r, g, b = look.rgb(v)
    return g > 150 and r < 120 and b < 120


def text_at(rows, x, y, width, lit=green):
    font = look.AafFont("font1.aaf")
    return look.read_text(font, lambda dx, dy: lit(rows[y + dy][x + dx]), width).strip()


def menu(rows):
    problems = look.screen_problems(rows, look.background)
    return not problems, "menu " + ("yes" if not problems else " ".join(problems))


def no_pointer_on_credits(rows):
    lit = sum(1 for row in rows for v in row[200:440] if v != 0)
    cursors = look.find_cursor(rows)
    return lit > 200 and not cursors, "%d lit pixels, pointers at %s" % (lit, cursors or "none")


def strength_raised(rows):
    strength = look.counter(rows, 58, 37)
    hp = text_at(rows, 194, 46, 118)
    numbers = hp.rsplit(" ", 1)[-1].split("/")
    full = len(numbers) == 2 and numbers[0] == numbers[1]
    return look.editor(rows) == "creation" and strength == "10" and full, \
        "editor %s, strength %s, hit points '%s'" % (look.editor(rows), strength, hp)


def strength_past_ten(rows):
    # Each digit read in the counters' red alone.
    digits = ""
    for x in (58, 72):
        lit = "".join(k for k, (dx, dy) in sorted(look.SEGMENTS.items())
                      if look.near(rows[37 + dy][x + dx], look.DIGIT_RED))
        digits += str(look.DIGITS.index(lit)) if lit in look.DIGITS else "?"
    return digits == "12", "strength reads %s in red" % digits


def card_text_beside_picture(rows):
    # The description's lines from y 315; the picture from x 484.
    beside = sum(1 for y in range(315, 447) for v in rows[y][348:484] if green(v))
    over = sum(1 for y in range(315, 447) for v in rows[y][484:614] if green(v))
    return look.editor(rows) == "sheet" and beside > 50 and over == 0, \
        "editor %s, %d text pixels beside the picture, %d over it" % (look.editor(rows), beside, over)


def square_lit(rows, at):
    # Left of and below the middle, where the pointer that chose it is not.
    x, y = at
    return look.near(rows[y + 12][x - 12], (230, 220, 190))


def sex(chosen):
    def check(rows):
        male, female = square_lit(rows, MALE), square_lit(rows, FEMALE)
        want = (chosen == "male", chosen == "female")
        return (male, female) == want, "male square %s, female square %s" % (
            "lit" if male else "dark", "lit" if female else "dark")
    return check


# The sex's word on the editor's sex picture (236, 0), 76 x 24, read in
# the font it is drawn in from its lowest lit row up.
def sex_word(want):
    def check(rows):
        font = look.AafFont("font1.aaf")
        lit = [(x, y) for y in range(0, 24) for x in range(236, 312) if green(rows[y][x])]
        if not lit:
            return False, "no word on the sex picture"
        left, bottom = min(x for x, _ in lit), max(y for _, y in lit)
        # Letters without a descender end above the font's last row.
        words = [text_at(rows, left, bottom - font.height + 1 + up, 312 - left) for up in range(3)]
        word = next((w for w in words if "?" not in w), words[0])
        return word == want, "the sex picture reads '%s'" % word
    return check


def temple(rows):
    return look.bar_shown(rows), "bar " + ("yes" if look.bar_shown(rows) else "no")


def monitor_first_line_on_top(rows):
    lines = look.monitor_text(rows).split()
    return lines[0] != "-" and "-" not in lines, "monitor " + " ".join(lines)


def menu_held(lit):
    def check(rows):
        picks = look.load_picks()
        icons = look.action_icons(rows, picks) if picks is not None else "no colours"
        words = icons.split()
        # The inventory's arrow, drawn over the rows, by its colours.
        arrow = look.inven_pointer(rows, look.read_colours(os.environ["DUNMARL2_LOOK_COLOURS"]))
        ok = len(words) >= 3 and words[lit].endswith("*") and sum(w.endswith("*") for w in words) == 1
        return ok and arrow is None, "actions %s, the arrow at %s" % (icons, arrow or "none")
    return check


def map_menu_held(rows):
    picks = look.load_picks()
    icons = look.action_icons(rows, picks) if picks is not None else "no colours"
    cursors = look.find_cursor(rows)
    return icons.startswith("3*") and not cursors, "actions %s, pointers at %s" % (icons, cursors or "none")


def purse(rows):
    money = text_at(rows, 5, PANEL_TOP + 36, 66)
    return money == "$70", "the panel's money '%s'" % money


def volume(rows):
    wrong = look.prefs_problems(rows)
    if wrong:
        return False, "not the preferences: " + " ".join(wrong)
    thumb = look.thumb_left(rows, look.THUMB_TOPS[2])
    return thumb == str(STEPPED_THUMB), "master volume thumb at %s (wanted %d)" % (thumb, STEPPED_THUMB)


KINDS = {
    "menu": menu,
    "credits without a pointer": no_pointer_on_credits,
    "editor strength raised": strength_raised,
    "editor strength past ten": strength_past_ten,
    "sex female": sex("female"),
    "sex male": sex("male"),
    "sex chosen female": sex_word("FEMALE"),
    "temple": temple,
    "sheet level card": card_text_beside_picture,
    "monitor scrolled back": monitor_first_line_on_top,
    "map menu held": map_menu_held,
    "menu held on look": menu_held(0),
    "menu held on cancel": menu_held(2),
    "barter settled": purse,
    "preferences stepped volume": volume,
}


def check(screens, folder):
    failed = []
    for line in open(screens):
        index, poll, kind = line.split(None, 2)
        kind = kind.strip()
        path = os.path.join(folder, "scr%05d.bmp" % int(index))
        if not os.path.exists(path):
            failed.append("shot %s (%s) was not taken" % (index, kind))
            continue
        ok, said = KINDS[kind](look.read_screen(path))
        print("shot %s, poll %s, %s: %s%s" % (index, poll, kind, said, "" if ok else "  <- wrong"))
        if not ok:
            failed.append("shot %s (poll %s) does not show the %s: %s" % (index, poll, kind, said))
    if failed:
        print("\n".join(failed))
        sys.exit("%d screenshots are not what the player should see" % len(failed))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    else:
        check(sys.argv[2], sys.argv[3])
