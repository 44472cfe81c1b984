# The sample game played end to end, as a player plays it: the session that
# tests/scripts/play_through.sh plays back. Run it to write the session's
# files into a folder (the fixture is tests/fixtures/play_through):
#
#   python3 tests/scripts/lib/play_through.py tests/fixtures/play_through
#
#   session.txt  the recording, in the text form mkvcr reads
#   screens.txt  "SHOT POLL KIND": what each screenshot (F12) must show
#   steps.txt    "FIRST LAST NAME": the steps by their polls, which name
#                where two playbacks' screens part, should they (they are
#                compared at every poll)
#   facts.txt    "SLOT PATTERN": a line that the saved game in that slot
#                must hold as slot_report prints it (with the temple's map
#                reported too), a regular expression over the whole line;
#                "SLOT !PATTERN": one that it must not hold
#   reload.txt   a second recording, played in the first one's folder: the
#                village's save loaded from the menu and saved again into
#                slot 3, which must then hold what slot 1 holds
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
CHEST = 96 * 200 + 102
KEEPER = 99 * 200 + 96
# The lift: the call panels stand two hexes east of the hexes a ride arrives
# on, the landing north of the hall's door and the cellar below it.
LANDING = 70 * 200 + 104
CELLAR = 112 * 200 + 104
EXIT = 108 * 200 + 100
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
        # The game mouse's mode on the map: 'm' turns move into interact and
        # back out of a fight; a skill used or a fight ended leaves it moving.
        self.mode = "move"
        # The view scrolled by the arrow keys from its centre hex: steps of
        # 32 pixels across and 24 down. Walking never moves it; a map, an
        # elevation or a load centres it on the player again.
        self.view = [0, 0]

    def set_mode(self, mode):
        if self.mode != mode:
            self.s.key("m")
            self.s.wait(400)
            self.mode = mode

    def step(self, name):
        self.steps.append([self.s.poll(), name])

    def at(self, tile, up=0):
        x, y = hex_on_screen(tile, self.centre)
        return x - 32 * self.view[0], y - 24 * self.view[1] - up

    def recentre(self, tile):
        self.centre = tile
        self.view = [0, 0]

    def scroll(self, key, times):
        step = {"Left": (-1, 0), "Right": (1, 0), "Up": (0, -1), "Down": (0, 1)}[key]
        for _ in range(times):
            self.s.key(key)
            self.s.wait(150)
            self.view[0] += step[0]
            self.view[1] += step[1]

    def write(self, folder):
        text = self.s.text()
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "facts.txt"), "w") as f:
            for slot, pattern in FACTS:
                f.write("%d %s\n" % (slot, pattern))
        with open(os.path.join(folder, "reload.txt"), "w") as f:
            f.write("# The village's save loaded and saved again; written by tests/scripts/lib/play_through.py.\n")
            f.write(reload_session())
        with open(os.path.join(folder, "session.txt"), "w") as f:
            f.write("# The sample game played end to end; written by tests/scripts/lib/play_through.py.\n")
            f.write(text)
        with open(os.path.join(folder, "screens.txt"), "w") as f:
            for index, poll, kind in self.s.taken:
                f.write("%d %d %s\n" % (index, poll, kind))
        last = self.s.poll()
        with open(os.path.join(folder, "steps.txt"), "w") as f:
            for i, (first, name) in enumerate(self.steps):
                end = self.steps[i + 1][0] - 1 if i + 1 < len(self.steps) else last
                f.write("%d %d %s\n" % (first, end, name))


def menu_and_options(p):
    s = p.s
    # The maker's logo and the intro play by the clock before the menu.
    p.step("the start-up movies")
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
    p.step("the intro with subtitles")
    s.click(MENU_X, MENU_Y[0])
    for _ in range(10):
        s.wait(300)
        s.shot("intro or menu")
    s.wait(5000)
    p.step("the menu after the intro")
    s.shot("menu")
    p.step("the credits")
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
    p.step("the keeper's gift, a movie")
    s.key("d")
    s.wait(9000)
    p.step("the temple")
    s.shot("temple")


def rest_on(p, x, y, ms=1000):
    # The pointer rests on the spot until the game shows what lies there.
    p.s.move(x, y)
    p.s.wait(ms)


def click_on(p, tile, up):
    # The pointer rests on the thing standing there (its picture up so many
    # pixels from the hex) until the game names it, then a click.
    rest_on(p, *p.at(tile, up=up))
    p.s.button("left", True)
    p.s.button("left", False)


def temple_first_steps(p):
    s = p.s
    p.step("looking at and examining a pillar")
    p.set_mode("interact")
    rest_on(p, *p.at(PILLAR, up=25))
    s.shot("pillar looked at")
    s.button("left", True)
    s.wait(700)
    s.shot("action menu")
    s.button("left", False)
    s.wait(1000)
    s.shot("pillar examined")
    # Back to the move mode, and a walk to beside the club.
    p.step("a walk")
    p.set_mode("move")
    s.click(*p.at(101 * 200 + 102))
    s.wait(3500)
    s.shot("temple walked")


def club_wielded(p):
    s = p.s
    p.step("the club picked up")
    p.set_mode("interact")
    click_on(p, CLUB, 3)
    s.wait(5000)
    s.shot("club taken")
    p.step("the inventory, where the player's figure turns")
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


def chest_opened(p):
    s = p.s
    # The skill selector on the bar's key, Lockpick, and a click on the chest:
    # the player walks to it and picks its lock.
    p.step("the chest's lock picked")
    s.key("s")
    s.wait(1500)
    s.shot("skill selector")
    s.click(500, 95)
    s.wait(800)
    s.click(*p.at(CHEST, up=6))
    p.mode = "move"
    s.wait(6000)
    s.shot("chest unlocked")
    # Interact mode ('m') and a click: the chest opens on the loot screen.
    p.step("the chest looted, its screen's figures turning")
    p.set_mode("interact")
    click_on(p, CHEST, 6)
    s.wait(3000)
    s.shot("loot screen")
    # The holodisk from the chest's list into the player's.
    s.drag(402, 58, 288, 150)
    s.wait(1000)
    s.shot("holodisk taken")
    s.key("Esc")
    s.wait(2000)
    p.step("the holodisk carried")
    s.shot("holodisk read")


def fight(p):
    s = p.s
    p.step("back to the entering hex")
    p.set_mode("move")
    s.click(*p.at(ENTERING))
    s.wait(4000)
    p.step("the fight")
    s.key("a")
    s.wait(2500)
    # Twice the right button: with the club in hand, the attack mode.
    for _ in range(2):
        s.click(*p.at(99 * 200 + 104), which="right")
        s.wait(700)
    s.shot("combat")
    # The acolyte struck once runs; the raider fights back from beside the
    # player until he falls: the turns after that strike his body, which
    # does nothing. Each space waits for the critters' blows and walks.
    raider, acolyte = p.at(RAIDER, up=18), p.at(ACOLYTE, up=18)
    plan = [["acolyte", "raider"]] + [["raider", "raider"]] * 6
    for turn in plan:
        for who in turn:
            s.click(*(raider if who == "raider" else acolyte))
            s.wait(2000)
        s.key("space")
        s.wait(7000)
    s.shot("raider dead")
    s.key("Enter")
    s.wait(3000)
    p.mode = "move"
    s.shot("fight over")


def conversation(p):
    s = p.s
    # Interact mode and a click on the keeper.
    p.step("the keeper's conversation, his head fidgeting")
    p.set_mode("interact")
    click_on(p, KEEPER, 20)
    s.wait(3500)
    s.shot("dialogue greeting")
    # His seventh option now: the raider is dead. His thanks, the third
    # level and his novice.
    s.key("7")
    s.wait(3500)
    s.shot("dialogue thanks")
    # Trade: a salve onto his table, thirty coins onto the player's, the deal.
    s.key("3")
    s.wait(2500)
    s.shot("barter")
    top = 480 - 190
    s.drag(507, top + 35 + 48 + 20, 362, top + 40)
    s.wait(800)
    s.key("Enter")  # one of his three
    s.wait(800)
    # The player's list: the holodisk, then the coins.
    s.drag(141, top + 35 + 48 + 20, 277, top + 40)
    s.wait(1000)
    s.type("30")
    s.key("Enter")
    s.wait(800)
    s.shot("barter offered")
    s.key("m")
    s.wait(1500)
    s.shot("barter bought")
    s.key("t")
    s.wait(2000)
    s.key("6")
    s.wait(3000)
    p.step("the novice joins the player")
    s.wait(3000)
    s.shot("novice joined")


def perk_chosen(p):
    s = p.s
    p.step("the level-up's perk in the character editor")
    s.key("c")
    s.wait(2500)
    s.shot("perk dialog")
    s.key("Enter")
    s.wait(1500)
    s.shot("editor after perk")
    s.key("d")
    s.wait(2000)
    s.shot("back on the map")


def salve_used(p):
    s = p.s
    # The inventory in examine mode (a right click); held on the salve, the
    # action menu; one row down, use: it heals, the pointer staying where
    # the button went up.
    p.step("the salve used from the inventory, its figure turning")
    s.key("i")
    s.wait(1500)
    s.shot("inventory salve listed")
    s.click(400, 300, which="right")
    s.wait(800)
    rest_on(p, 156, 59, 800)
    s.button("left", True)
    s.wait(700)
    s.move(156, 72)
    s.wait(300)
    s.button("left", False)
    s.wait(1500)
    s.shot("inventory salve used")
    s.key("Esc")
    s.wait(1200)


def device(p):
    s = p.s
    # The status device: the temple's quests, the keeper's holodisk; the
    # alarm clock's first choice rests ten minutes. Its clock shows the
    # game's time.
    p.step("the status device and its clock")
    s.key("p")
    s.wait(2500)
    s.click(60, 345)
    s.wait(1500)
    s.shot("device status")
    s.click(300, 66)
    s.wait(1500)
    s.shot("device quests")
    s.click(60, 345)
    s.wait(1500)
    s.click(480, 66)
    s.wait(1500)
    s.shot("device holodisk")
    s.key("Esc")
    s.wait(1500)
    s.key("z")
    s.wait(2000)
    s.shot("alarm clock")
    s.click(354, 90)
    s.wait(4000)
    s.shot("alarm clock rested")
    s.key("Esc")
    s.wait(1500)
    p.step("the automap")
    s.key("Tab")
    s.wait(2000)
    s.shot("automap")
    s.key("Esc")
    s.wait(1500)


def lift(p):
    s = p.s
    p.step("the door, used")
    p.set_mode("interact")
    # The walk there, the novice at the player's heels, may take a detour
    # round him: time enough for it on a loaded machine.
    click_on(p, DOOR, 9)
    s.wait(10000)
    s.shot("door open")
    # The view up over the landing, and a click on its call panel: the player
    # walks there through the door and the panel shows its floors.
    p.step("the lift down to the cellar and up again")
    p.scroll("Left", 11)
    p.scroll("Up", 9)
    click_on(p, LANDING + 2, 10)
    s.wait(18000)
    s.shot("lift panel")
    s.click(240, 194)  # the second floor: the cellar
    s.wait(6000)
    p.recentre(CELLAR)
    s.shot("cellar")
    click_on(p, CELLAR + 2, 10)
    s.wait(5000)
    s.click(240, 134)  # the first: the landing
    s.wait(6000)
    p.recentre(LANDING)
    s.shot("landing")
    # Down the landing and through the door into the hall, the view
    # following in two halves, until it stands where the game began. The
    # acolyte who ran from the fight stands north of the hall's door, near the way.
    p.step("back to the hall")
    p.set_mode("move")
    s.click(*p.at(80 * 200 + 102))
    s.wait(7000)
    p.scroll("Right", 9)
    p.scroll("Down", 7)
    s.click(*p.at(94 * 200 + 100))
    s.wait(12000)
    p.scroll("Right", 9)
    p.scroll("Down", 7)
    p.recentre(ENTERING)
    s.shot("hall again")


def save(p, slot, comment, shot):
    s = p.s
    # The save screen, its first slot and so many down, a comment, Enter.
    s.key("F4")
    s.wait(2500)
    s.key("Home")
    s.wait(400)
    for _ in range(slot - 1):
        s.key("Down")
        s.wait(400)
    s.shot(shot)
    s.key("Enter")
    s.wait(1500)
    s.type(comment)
    s.key("Enter")
    s.wait(3000)


def load(p, slot, shot):
    s = p.s
    s.key("F5")
    s.wait(2500)
    s.key("Home")
    s.wait(400)
    for _ in range(slot - 1):
        s.key("Down")
        s.wait(400)
    s.shot(shot)
    s.key("Enter")
    s.wait(5000)
    # A loaded game starts with the mouse moving.
    p.mode = "move"


# The world map's view follows the party, which it shows here.
PARTY = (195, 143)


def world(p):
    s = p.s
    p.step("out of the temple onto the world map")
    p.set_mode("move")
    s.click(*p.at(EXIT))
    s.wait(9000)
    s.shot("world map at the temple")
    # The world map: travel, its clock and its marks follow the frames, each
    # at least a frame's time.
    p.step("travel to the village")
    s.click(400, 180)
    s.wait(9000)
    s.shot("world map at the village")
    s.click(*PARTY)
    s.wait(6000)
    p.recentre(ENTERING)
    p.mode = "move"
    p.step("the village")
    s.shot("village")
    p.step("out of the village, into the wastes")
    s.click(*p.at(110 * 200 + 100))
    s.wait(8000)
    s.click(PARTY[0], PARTY[1] + 180)
    s.wait(9000)
    s.shot("encounter question")
    s.key("y")
    s.wait(6000)
    p.recentre(ENTERING)
    p.mode = "move"
    # How many wanderers come, and where they stand, follows the dice, which
    # the talking head's fidgets have drawn from before.
    s.shot("wastes encounter")
    s.click(*p.at(110 * 200 + 100))
    s.wait(9000)
    s.shot("world map in the wastes")
    # Back by the town list's button of the village, and in through its
    # town map's entrance.
    s.click(515, 173)
    s.wait(12000)
    s.shot("world map at the village again")
    s.key("t")
    s.wait(2500)
    s.shot("town map")
    s.click(22 + 200 + 6, 21 + 200 + 6)
    s.wait(6000)
    p.recentre(ENTERING)
    p.mode = "move"
    p.step("the village again, entered by its town map")
    s.shot("village again")


def ending(p):
    s = p.s
    p.step("the keeper's last conversation, his head fidgeting")
    p.set_mode("interact")
    click_on(p, KEEPER, 20)
    s.wait(4000)
    s.shot("dialogue again")
    # The lamp lit: the end slides, the pan and the credits by the clock,
    # then the question whether to go on.
    p.step("the end slides and the credits")
    s.key("5")
    for _ in range(8):
        s.wait(2500)
        s.shot("end or credits")
    s.wait(20000)
    s.shot("go on question")
    s.key("n")
    s.wait(4000)


# What the two saves hold (tools/lib/sample.h names the numbers): the
# player at the third level with the novice (prototype 0x01000004) beside
# him, seventy coins left of his hundred, the club in his left hand, the
# holodisk (item 46) carried and read (global 52), the salve (item 42) used
# up and the raider's quest (global 53) done; the temple's save where the
# fight left the player, with the raider (0x01000002) lying dead in the
# temple, the village's on the village's map, days later, when the temple's
# bodies have given way to remains and the raider is gone from it.
BOTH = [
    r"level 3",
    r"party pids 0x01000004",
    r"money 70",
    r"left hand 0x0000002B",
    r"carried 0x0000002E 1",
    r"!carried 0x0000002A \d+",
    r"gvar 52 1",
    r"gvar 53 2",
]
FACTS = [(2, f) for f in BOTH + [r"map ARTEMPLE\.SAV elevation 0", r"tile %d" % ENTERING,
                                 r"map artemple\.map critter 0x01000002 tile \d+ elevation 0 dead"]] + \
        [(1, f) for f in BOTH + [r"map VILLAGE\.SAV elevation 0", r"worldmap area 1 at \d+ \d+",
                                 r"!map artemple\.map critter 0x01000002 .*"]]


def reload_session():
    s = Session()
    s.wait(14000)
    s.click(MENU_X, MENU_Y[2])
    s.wait(2500)
    s.key("Home")
    s.wait(400)
    s.key("Enter")
    s.wait(6000)
    s.key("F4")
    s.wait(2500)
    s.key("Home")
    s.wait(400)
    for _ in range(2):
        s.key("Down")
        s.wait(400)
    s.key("Enter")
    s.wait(1500)
    s.type("again")
    s.key("Enter")
    s.wait(3000)
    s.key("q", held="Ctrl")
    s.wait(1500)
    s.key("y")
    s.wait(3000)
    s.key("e")
    s.wait(2000)
    return s.text()


def main():
    p = Play()
    menu_and_options(p)
    new_character(p)
    temple_first_steps(p)
    club_wielded(p)
    chest_opened(p)
    fight(p)
    conversation(p)
    perk_chosen(p)
    salve_used(p)
    device(p)
    # Saved where the fight left the player, on the hex the game began on.
    p.step("the game saved in the temple")
    save(p, 2, "temple", "save screen")
    lift(p)
    world(p)
    p.step("the game saved in the village, and the temple's save loaded")
    save(p, 1, "village", "save screen")
    load(p, 2, "load screen")
    p.recentre(ENTERING)
    p.step("the temple again")
    s = p.s
    s.shot("temple loaded")
    ending(p)
    p.step("back on the menu, and out")
    s.shot("menu")
    s.key("e")
    s.wait(2000)
    p.write(sys.argv[1])


if __name__ == "__main__":
    main()
