# Checks what the screenshots (F12) of a played-back session show, as
# screens.txt says each one must: the looks of look.py, read from the game's
# own screenshots. Run in the game's folder (the colour tables are read
# there). Prints one line a shot and exits 1 when a shot does not show what
# it must, or a kind that must show somewhere among its shots never does.
# Usage: play_checks.py SCREENS SHOT-FOLDER
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import look  # noqa: E402

PICKS = None


def picks():
    global PICKS
    if PICKS is None:
        PICKS = look.load_picks()
        if PICKS is None:
            sys.exit("no colour table here to tell the sample's colours by")
    return PICKS


def menu(rows):
    problems = look.screen_problems(rows, look.background)
    return not problems, "menu " + ("yes" if not problems else " ".join(problems))


def prefs(switches):
    def check(rows):
        wrong = look.prefs_problems(rows)
        if wrong:
            return False, "not the preferences: " + " ".join(wrong)
        got = [look.frame_by_colour(rows, look.SWITCH_LEFT, top, look.SWITCH_SIZE, look.SWITCH_FRAMES, 100)
               for top in look.SWITCH_TOPS]
        want = [str(switches.get(i, got[i])) for i in range(len(got))]
        got = [str(v) for v in got]
        return got == want, "switches %s" % " ".join(map(str, got))
    return check


def subtitled(rows):
    n = look.subtitle_pixels(rows)
    return n > 20, "%d pixels of subtitles" % n


def credits(rows):
    # Lines of text on black, and nothing of the menu.
    lit = sum(1 for row in rows for v in row[200:440] if v != 0)
    black = sum(1 for row in rows for v in row[:100] if v == 0)
    return lit > 200 and black > 100 * 470, "%d lit pixels in the middle, the edge black: %s" % (lit, black > 100 * 470)


def premade(colour):
    def check(rows):
        got = look.premade(rows)
        return got == colour, "premade " + got
    return check


def editor(kind, strength=None, points=None, tags=None):
    def check(rows):
        got = look.editor(rows)
        said = ["editor " + got]
        ok = got == kind
        for what, want, x, y in (("strength", strength, 58, 37), ("points", points, 126, 282), ("tags", tags, 522, 228)):
            if want is not None:
                value = look.counter(rows, x, y)
                said.append("%s %s" % (what, value))
                ok = ok and value == want
        return ok, ", ".join(said)
    return check


def on_map(rows):
    bar = look.bar_shown(rows)
    return bar, "bar " + ("yes" if bar else "no")


COLOURS = None


def colours():
    # What mksample --colours says the screens' things are drawn in.
    global COLOURS
    if COLOURS is None:
        COLOURS = look.read_colours(os.environ["DUNMARL2_LOOK_COLOURS"])
    return COLOURS


def inventory(**want):
    def check(rows):
        lines = dict(line.split(" ", 1) for line in look.inventory_looks(rows, colours())[0])
        ok = lines["inventory"] == "yes"
        for key, value in want.items():
            if value == "any":
                ok = ok and lines[key] != "none"
            elif key == "clubbutton":
                ok = ok and int(lines[key]) >= value
            else:
                ok = ok and lines[key] == value
        return ok, ", ".join("%s %s" % (k, lines[k].split()[0]) for k in ["inventory"] + list(want))
    return check


def held_club(rows):
    lines = dict(line.split(" ", 1) for line in look.inventory_looks(rows, colours())[0])
    n = int(lines["clubbutton"])
    return on_map(rows)[0] and n >= 30, "%d pixels of the club on the item button" % n


def icons(want):
    def check(rows):
        got = look.action_icons(rows, picks())
        return on_map(rows)[0] and got == want, "action icons " + got
    return check


def club_off_floor(rows):
    lines = dict(line.split(" ", 1) for line in look.inventory_looks(rows, colours())[0])
    return on_map(rows)[0] and lines["clubmap"] == "0", "%s pixels of the club on the map" % lines["clubmap"]


# The palette entries the temple's fighters are drawn in (tools/lib/sample.h):
# skin, cloth, mark, legs, and the body lying dead.
def fighter_entries(who):
    text = open(os.path.join(look.SOURCE_DIR, "tools", "lib", "sample.h")).read()
    found = re.search(r"kSample%sColours = \{([0-9, ]+)\}" % who, text)
    return [int(v) for v in found.group(1).split(",")]


def entries_of(path):
    # The pixels of a screenshot as palette entries, the map's part only.
    data = open(path, "rb").read()
    offset = int.from_bytes(data[10:14], "little")
    stride = (look.WIDTH + 3) & ~3
    counts = [0] * 256
    for y in range(380):
        start = offset + (look.HEIGHT - 1 - y) * stride
        for entry in data[start:start + look.WIDTH]:
            counts[entry] += 1
    return counts


def fighters(raider_stands, raider_dead, acolyte_stands):
    def check(rows, path):
        counts = entries_of(path)
        raider, acolyte = fighter_entries("Raider"), fighter_entries("Acolyte")
        stands, dead, other = counts[raider[1]] > 20, counts[raider[4]] > 20, counts[acolyte[1]] > 20
        said = "raider %s%s, acolyte %s" % ("standing" if stands else "not standing", ", dead" if dead else "",
                                             "standing" if other else "not standing")
        ok = on_map(rows)[0] and (stands, dead) == (raider_stands, raider_dead) and \
            (acolyte_stands is None or other == acolyte_stands)
        return ok, said
    check.wants_path = True
    return check


SAMPLE = None


def sample_colour(name):
    # The colour the screen shows for one of the generator's named colours
    # (tools/lib/sample.h), through the game's palette in this folder.
    global SAMPLE
    if SAMPLE is None:
        SAMPLE = look.Palette()
    return SAMPLE.shown(look.header_rgb(look.sample_header(), name))


def count_of(rows, name, box):
    return look.count_in(rows, sample_colour(name), *box)


# The loot screen's two lists: the player's on the left, the chest's beside it.
LOOT_PLAYER, LOOT_CHEST = (254, 30, 318, 326), (374, 30, 438, 326)


def holodisk_in(where):
    def check(rows):
        mine, chest = count_of(rows, "kSampleHolodiskRgb", LOOT_PLAYER), count_of(rows, "kSampleHolodiskRgb", LOOT_CHEST)
        ok = (mine > 20, chest > 20) == ((True, False) if where == "player" else (False, True))
        return ok, "holodisk pixels: %d in the player's list, %d in the chest's" % (mine, chest)
    return check


# The inventory's list rows, where a salve shows once bought.
INVEN_LIST_BOX = (look.INVEN_LIST[0], look.INVEN_LIST[1], look.INVEN_LIST[0] + look.INVEN_ROW[0],
                  look.INVEN_LIST[1] + look.INVEN_ROW[1] * look.INVEN_ROWS)


# The hit points the bar's counter showed beside the listed salve: used, the
# salve must have healed, not only left the list.
SALVE_HIT_POINTS = {}


def salve_listed(listed):
    def check(rows):
        shown = inventory()(rows)[0]
        n = count_of(rows, "kSampleSalveRgb", INVEN_LIST_BOX)
        hp = look.bar_counter(rows, 473, 40)
        said = "%d salve pixels in the list, hit points %s" % (n, hp)
        if listed:
            SALVE_HIT_POINTS["listed"] = hp
            return shown and n > 20 and hp.isdigit(), said
        before = SALVE_HIT_POINTS.get("listed", "?")
        healed = hp.isdigit() and before.isdigit() and int(hp) > int(before)
        return shown and n <= 20 and healed, "%s (%s before)" % (said, before)
    return check


def conversation(**want):
    def check(rows):
        lines = dict(line.split(" ", 1) for line in look.conversation_lines(rows, look.Conversation(look.Palette())))
        ok = lines.get("dialogue") == "yes" and all(lines.get(k) == v for k, v in want.items())
        return ok, ", ".join("%s %s" % (k, lines.get(k)) for k in ["dialogue"] + list(want))
    return check


# The barter's lists: the player's beside his figure, the keeper's beside his.
BARTER_PLAYER = (120, 330, 170, 445)


def salve_bought(bought):
    def check(rows):
        ok, said = conversation(panel="barter")(rows)
        n = count_of(rows, "kSampleSalveRgb", BARTER_PLAYER)
        return ok and (n > 20) == bought, "%s, %d salve pixels in the player's list" % (said, n)
    return check


def novice_on_map(rows):
    n = count_of(rows, "kSampleNoviceRobeRgb", (0, 0, look.WIDTH, look.BAR_TOP))
    return on_map(rows)[0] and n > 20, "%d pixels of the novice's robe on the map" % n


# Screens that look.py has no look of its own for, told by the grounds they
# are drawn on at a few points: (x, y, colour as shown).
GROUNDS = {
    "skill selector": [(460, 150, (36, 36, 36)), (510, 300, (36, 36, 36))],
    "perk": [(100, 100, (36, 36, 36)), (150, 150, (36, 36, 36)), (200, 250, (36, 36, 36))],
    "lift panel": [(300, 100, (96, 96, 96)), (320, 200, (96, 96, 96))],
    "device": [(440, 20, (96, 96, 96)), (440, 150, (16, 16, 16)), (20, 400, (96, 96, 96))],
    "automap": [(320, 240, (0, 48, 0)), (440, 150, (0, 48, 0))],
    "slots": [(100, 100, (36, 36, 36)), (300, 300, (48, 48, 100)), (20, 400, (48, 100, 100))],
}


def grounds(name, rows):
    wrong = ["(%d,%d)=%s" % (x, y, look.rgb(rows[y][x])) for x, y, want in GROUNDS[name]
             if look.rgb(rows[y][x]) != want]
    return not wrong, ("the %s" % name) + (" not shown: " + " ".join(wrong) if wrong else "")


def ground(name, also=None):
    def check(rows):
        ok, said = grounds(name, rows)
        if also:
            more, more_said = also(rows)
            return ok and more, said + ", " + more_said
        return ok, said
    return check


# The status device's text (its two greens) on its screen.
def device_text(least):
    def check(rows):
        n = sum(look.count_in(rows, (r << 16) | (g << 8) | b, 150, 40, 630, 450) for r, g, b in ((48, 252, 48), (0, 252, 0)))
        return n >= least, "%d pixels of text" % n
    return check


def world(**want):
    def check(rows):
        lines = dict((line.split(" ", 1) + [""])[:2] for line in look.world_looks(rows, look.World("color.pal")))
        said, ok = [], True
        for key, value in want.items():
            got = lines.get(key, "")
            said.append("%s %s" % (key, got))
            if callable(value):
                ok = ok and value(got)
            else:
                ok = ok and got == value
        return ok, ", ".join(said)
    return check


def party_at(x, y, state="resting"):
    # The party's marker at (x, y), within a few pixels.
    def at(got):
        parts = got.split()
        return len(parts) == 3 and abs(int(parts[0]) - x) <= 4 and abs(int(parts[1]) - y) <= 4 and parts[2] == state
    return at


def off_the_map(rows):
    # The end slides, the pan and the credits fill the screen: no bar, no menu.
    bar = on_map(rows)[0]
    menu_up = menu(rows)[0]
    return not bar and not menu_up, "bar %s, menu %s" % ("yes" if bar else "no", "yes" if menu_up else "no")


def question(rows):
    n = look.map_count(rows, [picks().box])
    return on_map(rows)[0] and n > 10000, "%d pixels of the dialog box" % n


# Where the acolyte's cloth shows while he stands on his own hex, the view
# centred on the entering hex; fled, he stands well away from it, or has run
# out of the view.
ACOLYTE_STANDS = (303, 154)


def acolyte_fled(rows, path):
    ok, said = fighters(False, True, None)(rows, path)
    data = open(path, "rb").read()
    offset = int.from_bytes(data[10:14], "little")
    stride = (look.WIDTH + 3) & ~3
    cloth = fighter_entries("Acolyte")[1]
    points = [(x, y) for y in range(380)
              for x, v in enumerate(data[offset + (look.HEIGHT - 1 - y) * stride:][:look.WIDTH]) if v == cloth]
    if not points:
        return ok, said + ", the acolyte out of view"
    x = sum(p[0] for p in points) // len(points)
    y = sum(p[1] for p in points) // len(points)
    away = abs(x - ACOLYTE_STANDS[0]) + abs(y - ACOLYTE_STANDS[1])
    return ok and away > 40, "%s, his cloth's middle at %d %d" % (said, x, y)


acolyte_fled.wants_path = True


# Each kind: its check, and whether every shot of it must pass (else one).
KINDS = {
    "menu": (menu, True),
    "preferences": (prefs({}), True),
    "preferences subtitles on": (prefs({4: 1}), True),
    "intro or menu": (subtitled, False),
    "credits": (credits, True),
    "premade red": (premade("red"), True),
    "premade blue": (premade("blue"), True),
    "editor creation": (editor("creation", "05", "05", "03"), True),
    "editor built": (editor("creation", "10", "00", "00"), True),
    "temple": (on_map, True),
    "temple walked": (on_map, True),
    "pillar looked at": (icons("3"), True),
    "action menu": (icons("3* 2 8 0"), True),
    "pillar examined": (on_map, True),
    "club taken": (club_off_floor, True),
    "inventory club listed": (inventory(clubrow="any", clubslot="none"), True),
    "inventory club in hand": (inventory(clubrow="none", clubslot="left"), True),
    "club held": (held_club, True),
    "combat": (fighters(True, False, True), True),
    "raider dead": (acolyte_fled, True),
    "fight over": (fighters(False, True, None), True),
    "skill selector": (ground("skill selector", on_map), True),
    "chest unlocked": (on_map, True),
    "loot screen": (holodisk_in("chest"), True),
    "holodisk taken": (holodisk_in("player"), True),
    "holodisk read": (on_map, True),
    "dialogue greeting": (conversation(panel="talk", options="7"), True),
    "dialogue thanks": (conversation(panel="talk", options="6"), True),
    "barter": (salve_bought(False), True),
    "barter offered": (salve_bought(False), True),
    "barter bought": (salve_bought(True), True),
    "novice joined": (novice_on_map, True),
    "perk dialog": (ground("perk"), True),
    "editor after perk": (editor("sheet"), True),
    "back on the map": (novice_on_map, True),
    "inventory salve listed": (salve_listed(True), True),
    "inventory salve used": (salve_listed(False), True),
    "device status": (ground("device", device_text(100)), True),
    "device quests": (ground("device", device_text(100)), True),
    "device holodisk": (ground("device", device_text(2000)), True),
    "alarm clock": (ground("device", device_text(100)), True),
    "alarm clock rested": (ground("device", device_text(100)), True),
    "automap": (ground("automap"), True),
    "save screen": (ground("slots"), True),
    "door open": (lambda rows: (on_map(rows)[0] and look.door_frame(rows, picks()) == "open",
                                "door " + look.door_frame(rows, picks())), True),
    "lift panel": (ground("lift panel", on_map), True),
    "cellar": (on_map, True),
    "landing": (on_map, True),
    "hall again": (on_map, True),
    "world map at the temple": (world(worldmap="yes", party=party_at(195, 143)), True),
    "world map at the village": (world(worldmap="yes", party=party_at(195, 143)), True),
    "village": (world(floor="village"), True),
    "encounter question": (world(worldmap="yes", dialog="yes"), True),
    "wastes encounter": (world(floor="wastes", wanderers=lambda got: got.split()[:1] != ["0"]), True),
    "world map in the wastes": (world(worldmap="yes", party=party_at(195, 203)), True),
    "world map at the village again": (world(worldmap="yes", party=party_at(195, 181)), True),
    "town map": (world(worldmap="yes", circles=""), True),
    "village again": (world(floor="village"), True),
    "load screen": (ground("slots"), True),
    "temple loaded": (novice_on_map, True),
    "dialogue again": (conversation(panel="talk", options="6"), True),
    "end or credits": (off_the_map, True),
    "go on question": (question, True),
}


def main():
    shots = [line.split(None, 2) for line in open(sys.argv[1]) if line.strip()]
    folder = sys.argv[2]
    failed = []
    seen = {}
    for index, poll, kind in shots:
        kind = kind.strip()
        if kind not in KINDS:
            sys.exit("screens.txt names a kind no check knows: %s" % kind)
        path = os.path.join(folder, "scr%05d.bmp" % int(index))
        if not os.path.exists(path):
            failed.append("shot %s (%s, poll %s) was not taken" % (index, kind, poll))
            continue
        check, every = KINDS[kind]
        rows = look.read_screen(path)
        ok, said = check(rows, path) if getattr(check, "wants_path", False) else check(rows)
        print("shot %s, poll %s, %s: %s%s" % (index, poll, kind, said, "" if ok or not every else "  <- wrong"))
        seen[kind] = seen.get(kind, False) or ok
        if every and not ok:
            failed.append("shot %s (poll %s) does not show the %s: %s" % (index, poll, kind, said))
    for kind, ok in seen.items():
        if not ok and not KINDS[kind][1]:
            failed.append("no shot shows the %s" % kind)
    if failed:
        for line in failed:
            print(line)
        sys.exit("%d screenshots are not what the player should see" % len(failed))


if __name__ == "__main__":
    main()
