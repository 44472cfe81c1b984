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
    "raider dead": (fighters(False, True, None), True),
    "fight over": (fighters(False, True, None), True),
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
