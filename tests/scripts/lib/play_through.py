# The sample game played end to end, as a player plays it: the session that
# tests/scripts/play_through.sh plays back. Run it to write the session's
# files into a folder (the fixture is tests/fixtures/play_through):
#
#   python3 tests/scripts/lib/play_through.py tests/fixtures/play_through
#
#   session.txt  the recording, in the text form mkvcr reads
#   screens.txt  "SHOT POLL KIND": what each screenshot (F12) must show
#   steps.txt    "FIRST LAST HOW NAME": the steps by their polls, and how a
#                second playback's screens compare with the first one's:
#                same (at every poll), settled (at the step's last poll,
#                once what the step set going by the clock is over) or
#                clocked (not at all: the reason is in NAME)
#
# The view stays where it is while the player walks, until Home centres it
# on him, so the map's places are worked out from the hexes things stand on.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from session import Session, hex_on_screen  # noqa: E402

ENTERING = 100 * 200 + 100
RAIDER = 101 * 200 + 100
ACOLYTE = 99 * 200 + 100
CLUB = 102 * 200 + 100
DOOR = 90 * 200 + 98
PILLAR = 95 * 200 + 95

# The main menu's buttons, top to bottom: intro, new game, load game,
# options, credits, exit.
MENU_X = 43
MENU_Y = [31, 72, 113, 154, 195, 236]


class Play:
    def __init__(self):
        self.s = Session()
        self.steps = []
        self.centre = ENTERING

    def step(self, name, how="same"):
        self.steps.append([self.s.poll(), how, name])

    def at(self, tile, up=0):
        x, y = hex_on_screen(tile, self.centre)
        return x, y - up

    def write(self, folder):
        text = self.s.text()
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "session.txt"), "w") as f:
            f.write("# The sample game played end to end; written by tests/scripts/lib/play_through.py.\n")
            f.write(text)
        with open(os.path.join(folder, "screens.txt"), "w") as f:
            for index, poll, kind in self.s.taken:
                f.write("%d %d %s\n" % (index, poll, kind))
        last = self.s.poll()
        with open(os.path.join(folder, "steps.txt"), "w") as f:
            for i, (first, how, name) in enumerate(self.steps):
                end = self.steps[i + 1][0] - 1 if i + 1 < len(self.steps) else last
                f.write("%d %d %s %s\n" % (first, end, how, name))


def menu_and_options(p):
    s = p.s
    # The maker's logo and the intro play by the clock before the menu.
    p.step("the start-up movies", "clocked")
    s.wait(14000)
    p.step("the main menu")
    s.shot("menu")
    # Options: the preferences, where the subtitles are switched on.
    s.click(MENU_X, MENU_Y[3])
    s.wait(2500)
    s.shot("preferences")
    s.click(310, 350)
    s.wait(600)
    s.shot("preferences subtitles on")
    s.click(155, 457)
    s.wait(2500)
    s.shot("menu")
    # The intro again, with its subtitles: a shot now and then while it plays,
    # for however fast the machine plays it.
    p.step("the intro with subtitles", "clocked")
    s.click(MENU_X, MENU_Y[0])
    for _ in range(10):
        s.wait(300)
        s.shot("intro or menu")
    s.wait(5000)
    p.step("the menu after the intro")
    s.shot("menu")
    p.step("the credits scroll by the clock", "clocked")
    s.click(MENU_X, MENU_Y[4])
    s.wait(3000)
    s.shot("credits")
    # They scroll a row a poll, each at least 38 ms: over 600 polls.
    s.wait(16000)
    p.step("the menu after the credits")
    s.shot("menu")


def new_character(p):
    s = p.s
    p.step("the character selection")
    s.key("n")
    s.wait(2500)
    s.shot("premade red")
    s.key("Right")
    s.wait(800)
    s.shot("premade blue")
    s.key("Left")
    s.wait(800)
    p.step("a new character in the editor")
    s.key("c")
    s.wait(2500)
    s.shot("editor creation")
    # Strength up to 10 with the five points.
    for _ in range(5):
        s.key("=", held="Shift")
        s.wait(300)
    # To the skills; tag melee weapons (4), lockpick (9) and first aid (6).
    for _ in range(4):
        s.key("Tab")
        s.wait(250)
    for downs in (4, 5):
        for _ in range(downs):
            s.key("Down")
            s.wait(200)
        s.key("=", held="Shift")
        s.wait(300)
    for _ in range(3):
        s.key("Up")
        s.wait(200)
    s.key("=", held="Shift")
    s.wait(300)
    s.key("n")
    s.wait(600)
    s.type("tam")
    s.key("Enter")
    s.wait(600)
    s.shot("editor built")
    # Done: the new game's first map plays the status device's movie.
    p.step("the keeper's gift, a movie", "clocked")
    s.key("d")
    s.wait(9000)
    p.step("the temple")
    s.shot("temple")


# Interact mode: a right click on a plain floor hex away from everything.
def interact_mode(p, tile=99 * 200 + 104):
    p.s.click(*p.at(tile), which="right")
    p.s.wait(600)


def rest_on(p, x, y, ms=1000):
    # The pointer rests on the spot until the game shows what lies there.
    p.s.move(x, y)
    p.s.wait(ms)


def temple_first_steps(p):
    s = p.s
    p.step("looking at and examining a pillar")
    interact_mode(p)
    rest_on(p, *p.at(PILLAR, up=25))
    s.shot("pillar looked at")
    s.button("left", True)
    s.wait(700)
    s.shot("action menu")
    s.button("left", False)
    s.wait(1000)
    s.shot("pillar examined")
    # Back to the move mode, and a walk to beside the club.
    p.step("a walk", "settled")
    interact_mode(p)
    s.click(*p.at(101 * 200 + 102))
    s.wait(3500)
    s.shot("temple walked")


def club_wielded(p):
    s = p.s
    p.step("the club picked up", "settled")
    interact_mode(p)
    rest_on(p, *p.at(CLUB, up=3))
    s.button("left", True)
    s.wait(80)
    s.button("left", False)
    s.wait(5000)
    s.shot("club taken")
    p.step("the inventory, where the player's figure turns by the clock", "clocked")
    s.key("i")
    s.wait(1500)
    s.shot("inventory club listed")
    s.drag(156, 59, 279, 315)
    s.wait(800)
    s.shot("inventory club in hand")
    s.key("Esc")
    s.wait(1200)
    p.step("the club in hand")
    s.shot("club held")


def fight(p):
    s = p.s
    p.step("back to the entering hex", "settled")
    interact_mode(p)  # a second right click: the move mode again
    s.click(*p.at(ENTERING))
    s.wait(4000)
    p.step("the fight", "clocked")
    s.key("a")
    s.wait(2500)
    # Twice the right button: with the club in hand, the attack mode.
    for _ in range(2):
        s.click(*p.at(99 * 200 + 104), which="right")
        s.wait(700)
    s.shot("combat")
    raider, acolyte = p.at(RAIDER, up=18), p.at(ACOLYTE, up=18)
    plan = [["acolyte", "raider"]] + [["raider", "raider"]] * 4
    for turn in plan:
        for who in turn:
            s.click(*(raider if who == "raider" else acolyte))
            s.wait(1800)
        s.key("space")
        s.wait(4000)
    s.shot("raider dead")
    s.key("Enter")
    s.wait(3000)
    s.shot("fight over")


def main():
    p = Play()
    menu_and_options(p)
    new_character(p)
    temple_first_steps(p)
    club_wielded(p)
    fight(p)
    s = p.s
    p.step("back to the menu and out")
    s.key("q", held="Ctrl")
    s.wait(1500)
    s.key("y")
    s.wait(3000)
    s.shot("menu")
    s.key("e")
    s.wait(2000)
    p.write(sys.argv[1])


if __name__ == "__main__":
    main()
