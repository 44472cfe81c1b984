/*
 * Tests the interface bar by driving its public calls and reading back what they leave: hand
 * slots, return values, pixels of the bar's window and, for redraws, the screen. The fixture adds
 * a few item records and keeps a pointer to the window's buffer; a test gives the player items
 * marked for a hand, refreshes the hands, then changes actions, hands or wounds. Expected pixels
 * come from the interface art itself, from known coordinates, or from a second bar built afresh.
 * The later tests cover the saved block, a repeated init, the combat box and the swap button.
 */
#include "game/intface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/combat.h"
#include "game/gmouse.h"
#include "game/item.h"
#include "game/monitor.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/xfile.h"
#include "plib/zeb/win.h"
#include "tests/game/rules_test_util.h"
#include "tools/lib/barart.h"

namespace {

// An id here needs a record in SetUp, where its costs, ranges and rounds are set, before make()
// can build an object from it.
enum : int32_t {
    kPidPistol = 0x00000011,   // single shot, no second mode, 6 rounds
    kPidClub = 0x00000012,     // swing, then thrust; no ammunition
    kPidBox = 0x00000013,      // ammunition of the pistol, 2 rounds a box
    kPidStone = 0x00000014,    // not a weapon
    kPidCostly = 0x00000015,   // a shot costs 10
};

// Also the stride of the bar's buffer: the pixel at (463, 26) is byte 26 * 640 + 463 = 17103.
constexpr int kBarWidth = 640;

// Returned by value, so a caller can fill in the part that belongs to the type before handing it
// to proto_fixture_add.
Proto item_record(int pid, int type) {
    Proto p = proto_fixture_record(pid, kWorldFidItem);
    p.item.type = type;
    return p;
}

// Items are made by make() and put in a hand by hold(). Neither redraws the bar, so a test calls
// intface_refresh_hands or intface_redraw before it looks at slots or pixels.
class BarTest : public RulesTest {
 protected:
    void SetUp() override {
        RulesTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be asked
        // for here before the records are added.
        if (HasFatalFailure()) return;
        Proto pistol = item_record(kPidPistol, kItemWeapon);
        pistol.item.action_flags = 6;  // single shot
        pistol.item.data.weapon.max_range_primary = 20;
        pistol.item.data.weapon.ap_cost_primary = 5;
        // The box record below has the same caliber, and ammo_type_pid names that box. The reload
        // test depends on the two fitting each other.
        pistol.item.data.weapon.caliber = 7;
        pistol.item.data.weapon.ammo_capacity = 6;
        pistol.item.data.weapon.ammo_type_pid = kPidBox;
        proto_fixture_add(pistol);
        // Copied after the pistol is complete, so the two differ in id and in cost, and the test
        // of the cost caption compares nothing else.
        Proto costly = pistol;
        costly.item.pid = kPidCostly;
        costly.item.data.weapon.ap_cost_primary = 10;
        proto_fixture_add(costly);
        Proto club = item_record(kPidClub, kItemWeapon);
        // Two modes packed four bits each, the primary in the low ones: 3 | 4 << 4 is 3 + 64 = 67.
        // The pistol's plain 6 leaves the upper four bits at 0, which is why it has no second
        // mode.
        club.item.action_flags = 3 | 4 << 4;
        club.item.data.weapon.max_range_primary = 1;
        club.item.data.weapon.max_range_secondary = 1;
        club.item.data.weapon.ap_cost_primary = 3;
        club.item.data.weapon.ap_cost_secondary = 3;
        proto_fixture_add(club);
        Proto box = item_record(kPidBox, kItemAmmo);
        box.item.data.ammo.caliber = 7;
        box.item.data.ammo.quantity = 2;
        proto_fixture_add(box);
        proto_fixture_add(item_record(kPidStone, kItemMisc));
        bar_buffer = win_get_buf(intface_window());
        ASSERT_NE(bar_buffer, nullptr);
    }

    // A failed obj_create is reported but does not end the test; the caller gets whatever the
    // pointer then holds, which hold() checks for null.
    Object* make(int pid) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidItem, pid), 0);
        // Held items are on no list.
        EXPECT_EQ(obj_unlink_from_tile(obj, nullptr), 0);
        return obj;
    }

    // Puts the item into the player's inventory and marks it for the hand.
    Object* hold(int pid, int slot, int rounds = -1) {
        // With rounds at its default of -1 the count that obj_create gave is left alone; 0 is a
        // real value and empties the weapon.
        Object* item = make(pid);
        if (item == nullptr) return nullptr;
        if (rounds >= 0) item->data.item.weapon.ammo_quantity = rounds;
        EXPECT_EQ(item_add(obj_dude, item, 1), 0);
        // The flag is what ties an item to a hand. Two items flagged for the same hand would
        // compete for it, so tests that swap items clear the old flag first.
        item->flags |= slot == 0 ? kObjectInLeftHand : kObjectInRightHand;
        return item;
    }

    static int unarmed_skill() { return skill_value(obj_dude, kSkillUnarmed); }

    // The player at the given unarmed skill (added in free points), agility,
    // strength and level; false when the skill cannot be had exactly.
    static bool unarmed_player(int skill, int agility, int strength, int level) {
        stat_base_store(obj_dude, kStatAgility, agility);
        stat_base_store(obj_dude, kStatStrength, strength);
        stat_pc_set(kPcStatLevel, level);
        // Points are only ever added, so a player already above the wanted skill stays there, and
        // a step of more than one point may jump past it. Both make the function return false. The
        // 400 tries keep the loop finite when the skill stops rising.
        for (int i = 0; i < 400 && unarmed_skill() < skill; ++i) skill_point_add_free(obj_dude, kSkillUnarmed);
        return unarmed_skill() == skill;
    }

    unsigned char pixel(int x, int y) const { return bar_buffer[y * kBarWidth + x]; }

    // The value a counter shows, read back glyph by glyph against the digit
    // strip of colour block 0.
    int counter_value(int x, int y) {
        CacheEntry* handle = nullptr;
        int w = 0, h = 0;
        unsigned char* strip = art_lock_frame_data_and_size(art_id(kArtTypeInterface, 82, 0, 0, 0), &handle, &w, &h);
        EXPECT_NE(strip, nullptr);
        if (strip == nullptr) return -10000;
        auto matches = [&](int cell_x, int source_x, int width) {
            for (int row = 0; row < 17; ++row) {
                for (int col = 0; col < width; ++col) {
                    if (pixel(cell_x + col, y + row) != strip[row * w + source_x + col]) return false;
                }
            }
            return true;
        };
        // The sign takes the first 6 pixels and each digit 9, so the cells begin at x + 6, x + 15
        // and x + 24. For 47 the value goes 0, then 4, then 47.
        int value = 0;
        for (int cell = 0; cell < 3; ++cell) {
            int digit = -1;
            for (int d = 0; d < 10; ++d) {
                if (matches(x + 6 + 9 * cell, 9 * d, 9)) digit = d;
            }
            if (digit == -1) {
                art_unlock(handle);
                return -10000;
            }
            value = value * 10 + digit;
        }
        // The minus glyph sits at column 108 of the strip and is 6 pixels wide. It is compared
        // before the unlock, since strip points into the locked art.
        const bool negative = matches(x, 108, 6);
        art_unlock(handle);
        return negative ? -value : value;
    }

    // Belongs to the bar that existed in SetUp. The tests that call intface_exit and intface_init
    // get a new window, so they ask win_get_buf again instead of reading through this pointer.
    unsigned char* bar_buffer = nullptr;
};

TEST_F(BarTest, EmptyHandsTakeTheFirstUnarmedRowWhoseThresholdsAllHold) {
    struct Case {
        int skill, agility, strength, level;
        int left_primary, left_secondary, right_primary, right_secondary;
    };
    // Skill, agility, strength and level, then the hit modes expected for both hands. From the
    // first row, one point less skill or one level less takes the left primary from 10 to 9; one
    // less agility also takes the left secondary from 11 to 4; one less strength gives 8 and 4.
    const Case cases[] = {
        // The best punch just met, then each threshold just missed.
        {100, 7, 5, 9, 10, 11, 15, 5},
        {99, 7, 5, 9, 9, 11, 15, 5},
        {100, 6, 5, 9, 9, 4, 15, 5},
        {100, 7, 5, 8, 9, 11, 15, 5},
        {100, 7, 4, 9, 8, 4, 15, 5},
        // The strongest kicks, just met and just missed.
        {125, 8, 6, 15, 10, 12, 16, 19},
        {124, 8, 6, 15, 10, 12, 16, 18},
        {130, 8, 6, 16, 10, 13, 16, 19},
    };
    for (const Case& c : cases) {
        RulesTest::player_defaults();
        // unarmed_player cannot lower a skill, so without this the case at 99 could not follow the
        // one at 100.
        skill_points_zero(&data_of(obj_dude));
        if (!unarmed_player(c.skill, c.agility, c.strength, c.level)) {
            ADD_FAILURE() << "cannot reach skill " << c.skill << " (at " << unarmed_skill() << ")";
            continue;
        }
        ASSERT_EQ(intface_refresh_hands(0, -1, -1), 0);
        const IntfaceHandSlot* left = intface_hand_slot(0);
        const IntfaceHandSlot* right = intface_hand_slot(1);
        EXPECT_EQ(left->primary_hit_mode, c.left_primary) << c.skill << "/" << c.agility << "/" << c.strength << "/" << c.level;
        EXPECT_EQ(left->secondary_hit_mode, c.left_secondary) << c.skill << "/" << c.agility;
        EXPECT_EQ(right->primary_hit_mode, c.right_primary) << c.skill << "/" << c.agility;
        EXPECT_EQ(right->secondary_hit_mode, c.right_secondary) << c.skill << "/" << c.agility;
        // A bare hand counts as a weapon set to its primary attack, though there is no item and so
        // no inventory picture.
        EXPECT_EQ(left->action, kIntfaceItemPrimary);
        EXPECT_EQ(left->is_weapon, 1);
        EXPECT_EQ(left->inventory_fid, -1);
    }
}

TEST_F(BarTest, APistolCyclesThroughAimAndReloadOnlyWhenNotFull) {
    Object* pistol = hold(kPidPistol, 0, 6);
    ASSERT_NE(pistol, nullptr);
    ASSERT_EQ(intface_refresh_hands(0, -1, -1), 0);
    // Records the action after each of four steps, not the one it starts from. Four steps are
    // enough to show the longest cycle here, three actions, closing on itself.
    auto cycle = [] {
        std::vector<int> seen;
        for (int i = 0; i < 4; ++i) {
            intface_cycle_item_action();
            seen.push_back(intface_hand_slot(0)->action);
        }
        return seen;
    };
    // Whether the aimed action is offered depends on the player as well as the weapon, so the
    // expected cycles are chosen by asking the same rule.
    const int aim = item_hit_mode_can_aim(obj_dude, kHitModeLeftPrimary) ? kIntfaceItemPrimaryAimed : kIntfaceItemPrimary;
    std::vector<int> full = cycle();
    if (aim == kIntfaceItemPrimaryAimed) {
        // 1 is the primary attack, 2 the aimed one and 5 the reload. A full pistol alternates
        // between the attacks; with one round gone the reload comes in before the primary, giving
        // 2, 5, 1 and then 2 again.
        EXPECT_EQ(full, (std::vector<int>{2, 1, 2, 1}));
    } else {
        EXPECT_EQ(full, (std::vector<int>{1, 1, 1, 1}));
    }
    pistol->data.item.weapon.ammo_quantity = 5;
    intface_get_item_actions(nullptr, nullptr);
    ASSERT_EQ(intface_hand_slot(0)->action, kIntfaceItemPrimary);
    std::vector<int> spent = cycle();
    if (aim == kIntfaceItemPrimaryAimed) {
        EXPECT_EQ(spent, (std::vector<int>{2, 5, 1, 2}));
    } else {
        EXPECT_EQ(spent, (std::vector<int>{5, 1, 5, 1}));
    }
    int hit_mode = -1, aimed = -1;
    intface_hand_slot(0);
    // The reload action has no hit mode.
    while (intface_hand_slot(0)->action != kIntfaceItemReload) intface_cycle_item_action();
    EXPECT_EQ(intface_get_hit_mode(&hit_mode, &aimed), -1);
}

TEST_F(BarTest, ReloadingFromSeveralBoxesEndsOnThePrimaryAttack) {
    Object* pistol = hold(kPidPistol, 0, 0);
    ASSERT_NE(pistol, nullptr);
    // Three boxes of 2 rounds fill the empty pistol's 6 exactly. A reload that stopped after one
    // box would leave 2 rounds and fail the check below.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(item_add(obj_dude, make(kPidBox), 1), 0);
    ASSERT_EQ(intface_refresh_hands(0, -1, -1), 0);
    ASSERT_EQ(intface_refresh_hands(0, kIntfaceItemReload, -1), 0);
    while (intface_hand_slot(0)->action != kIntfaceItemReload) intface_cycle_item_action();
    intface_activate_item();
    EXPECT_EQ(item_ammo_quantity(pistol), 6);
    // With the pistol full the reload is no longer on offer, so the slot must not stay on it.
    EXPECT_EQ(intface_hand_slot(0)->action, kIntfaceItemPrimary);
    // Nothing left to load: refused.
    EXPECT_EQ(intface_reload_weapon(), -1);
}

TEST_F(BarTest, ACrippledArmShowsTheUnusableLookAndDisablesTheButtonButDrawsTheItem) {
    hold(kPidClub, 0);
    obj_dude->data.critter.combat.damage_flags |= kDamageCrippledLeftArm | kDamageCrippledRightArm;
    ASSERT_EQ(intface_refresh_hands(0, -1, -1), 0);
    ASSERT_EQ(intface_hand_slot(0)->unusable, 1);
    CacheEntry* handle = nullptr;
    int w = 0, h = 0;
    unsigned char* unusable =
        art_lock_frame_data_and_size(art_id(kArtTypeInterface, 73, 0, 0, 0), &handle, &w, &h);
    ASSERT_NE(unusable, nullptr);
    // A corner of the button is the unusable look, its middle the item.
    EXPECT_EQ(pixel(267 + 2, 26 + 2), unusable[2 * w + 2]);
    art_unlock(handle);
    EXPECT_EQ(pixel(267 + 94, 26 + 33), 40);  // the item art's colour
    Window* window = nullptr;
    Button* button = nullptr;
    // Button ids are not known to the test, so the low ids are searched for the button whose
    // corner is at the item button's place.
    for (int id = 0; id < 200 && button == nullptr; ++id) {
        Button* b = win_find_button(id, &window);
        if (b != nullptr && b->rect.left == 267 && b->rect.top == 26) button = b;
    }
    ASSERT_NE(button, nullptr);
    EXPECT_NE(button->flags & kButtonDisabled, 0);
}

// The item button keeps its pictures while what they show stays the same,
// and a redraw of the whole bar puts it on the screen in one refresh: after
// every change of hands and actions, in an order that comes back to earlier
// looks, the pictures are those a fresh bar composes for the same hands, and
// the screen shows the bar's buffer.
TEST_F(BarTest, RedrawsShowWhatAFreshBarComposesForTheSameHands) {
    Object* pistol = hold(kPidPistol, 0, 6);
    Object* club = hold(kPidClub, 1);
    ASSERT_NE(pistol, nullptr);
    ASSERT_NE(club, nullptr);
    // Steps through the current hand's actions, at most six times, so that an action that is not
    // offered ends the loop instead of hanging the test. The replay below checks that the action
    // was reached.
    auto cycle_to = [](int action) {
        for (int i = 0; i < 6 && intface_hand_slot(intface_get_current_hand())->action != action; ++i) {
            intface_cycle_item_action();
        }
    };
    struct Step {
        const char* name;
        std::function<void()> apply;
    };
    // The changes add up: each step starts from what the ones before it left. The pistol is in
    // hand 0 and the club in hand 1, so each switch alternates between them, and the stone takes
    // the pistol's place before the last switch.
    const std::vector<Step> steps = {
        {"pistol", [] {}},
        {"pistol spent", [&] { pistol->data.item.weapon.ammo_quantity = 3; }},
        {"pistol reload", [&] { cycle_to(kIntfaceItemReload); }},
        {"club", [&] { intface_switch_hand(0); }},
        {"club thrust", [&] { cycle_to(kIntfaceItemSecondary); }},
        {"pistol again", [&] { intface_switch_hand(0); }},
        {"crippled", [&] { obj_dude->data.critter.combat.damage_flags |= kDamageCrippledLeftArm | kDamageCrippledRightArm; }},
        {"healed", [&] { obj_dude->data.critter.combat.damage_flags &= ~(kDamageCrippledLeftArm | kDamageCrippledRightArm); }},
        {"stone", [&] {
             Object* stone = make(kPidStone);
             item_add(obj_dude, stone, 1);
             // The pistol gives up the hand before the stone is marked for it, so that just one
             // item carries the left hand's flag.
             pistol->flags &= ~kObjectInLeftHand;
             stone->flags |= kObjectInLeftHand;
         }},
        {"club last", [&] { intface_switch_hand(0); }},
    };
    auto item_button = []() -> Button* {
        Window* window = nullptr;
        for (int id = 0; id < 200; ++id) {
            Button* b = win_find_button(id, &window);
            if (b != nullptr && b->rect.left == 267 && b->rect.top == 26) return b;
        }
        return nullptr;
    };
    // Copies the normal picture followed by the pressed one, each 188 x 67, because the button's
    // own memory is reused or gone by the time they are compared.
    auto pictures = [&] {
        Button* b = item_button();
        EXPECT_NE(b, nullptr);
        if (b == nullptr) return std::vector<unsigned char>();
        std::vector<unsigned char> both(b->normal_image, b->normal_image + 188 * 67);
        both.insert(both.end(), b->pressed_image, b->pressed_image + 188 * 67);
        return both;
    };
    // The pointer drawn over the bar would stand between the two.
    mouse_hide_cursor();
    intface_show();
    ASSERT_EQ(intface_refresh_hands(0, -1, -1), 0);
    // What the first pass leaves for the second: the pictures, the current hand and a copy of its
    // slot. The slot is copied by value because later steps change it in place.
    std::vector<std::vector<unsigned char>> kept;
    std::vector<int> hands;
    std::vector<IntfaceHandSlot> slots;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.apply();
        intface_redraw();
        kept.push_back(pictures());
        hands.push_back(intface_get_current_hand());
        slots.push_back(*intface_hand_slot(intface_get_current_hand()));
        PlatTestSurface screen;
        ASSERT_EQ(plat_test_primary_surface(&screen), 0);
        ASSERT_EQ(screen.bits, 8);
        const unsigned char* bar = win_get_buf(intface_window());
        int differ = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < kBarWidth; ++x) {
                // The bar's row 0 is row 379 of the screen, and its last, 99, is row 478. The
                // screen has its own pitch, which need not be the bar's width.
                if (screen.pixels[(379 + y) * screen.pitch + x] != bar[y * kBarWidth + x]) {
                    // Names the first three differing pixels and just counts the rest, so a wrong
                    // picture does not flood the log.
                    if (differ++ < 3) ADD_FAILURE() << x << "," << y;
                }
            }
        }
        EXPECT_EQ(differ, 0);
    }
    // The same hands on a bar made afresh for each.
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].name);
        obj_dude->data.critter.combat.damage_flags &= ~(kDamageCrippledLeftArm | kDamageCrippledRightArm);
        if (slots[i].unusable) {
            obj_dude->data.critter.combat.damage_flags |= kDamageCrippledLeftArm | kDamageCrippledRightArm;
        }
        Object* held = obj_from_handle(slots[i].item);
        // Clears both hands completely, so the other hand is empty in the replay even where it
        // held something the first time. The pictures must therefore depend on the current hand
        // alone.
        for (int n = 0; n < obj_dude->inventory.count; ++n) {
            Object* it = obj_dude->inventory.items[n].item;
            it->flags &= ~(kObjectInLeftHand | kObjectInRightHand);
        }
        if (held != nullptr) held->flags |= hands[i] == 0 ? kObjectInLeftHand : kObjectInRightHand;
        ASSERT_EQ(intface_exit(), 0);
        ASSERT_EQ(intface_init(), 0);
        intface_show();
        // A fresh bar starts on hand 0, so one switch is enough for a state recorded on hand 1.
        // The assertion below holds this to account.
        if (hands[i] == 1) intface_switch_hand(0);
        ASSERT_EQ(intface_refresh_hands(0, -1, -1), 0);
        // Comes after the refresh, which puts the flagged item into the slot; the actions to step
        // through are those of that item.
        cycle_to(slots[i].action);
        intface_redraw();
        ASSERT_EQ(intface_get_current_hand(), hands[i]);
        EXPECT_EQ(intface_hand_slot(hands[i])->action, slots[i].action);
        EXPECT_TRUE(pictures() == kept[i]);
    }
}

// A whole redraw against the steps it stands for, one after the other, each
// going to the screen as it comes: two bars made afresh and taken through the
// same changes, one redrawn each way, leave the same pixels in the bar's
// window and on the screen after every change, with the pointer over the
// item button, a window over part of it and the bar hidden while the hands
// change.
TEST_F(BarTest, AWholeRedrawLeavesThePixelsItsStepsOneByOneLeave) {
    // The yardstick for intface_redraw: hands, both counters, indicators, the window, then the
    // indicators once more. If intface_redraw comes to draw something else, this list has to
    // follow, or the two runs differ.
    auto plain_redraw = [] {
        intface_refresh_hands(0, -1, -1);
        intface_update_hp(0);
        intface_update_armor_class(0);
        intface_update_indicators();
        win_refresh(intface_window());
        intface_update_indicators();
    };
    // The steps are built once but run twice, and capture this and cover by reference; run() sets
    // the pistol anew before the first step uses it.
    Object* pistol = nullptr;
    int cover = -1;
    struct Step {
        const char* name;
        std::function<void()> apply;
    };
    // Each input step takes what the pointer and the mouse button did.
    auto take_input = [] {
        for (int i = 0; i < 4; ++i) input_get_event();
    };
    const std::vector<Step> steps = {
        {"first", [] {}},
        {"again", [] {}},
        {"pointer over the item", [&] {
             mouse_show_cursor();
             // Screen coordinates: the bar's row 379, the button's corner at (267, 26) and a point
             // well inside its 188 x 67, which comes to (357, 435).
             mouse_set_position(267 + 90, 379 + 26 + 30);
             take_input();
         }},
        {"again under the pointer", [] {}},
        {"pressed", [&] {
             ASSERT_EQ(plat_test_post_mouse_button(0, 1), 0);
             take_input();
         }},
        {"pressed again", [] {}},
        {"covered while pressed", [&] {
             // Covers columns 300 to 339 and rows 409 to 428 of the screen, part of the item
             // button but not the pointer at (357, 435), so the press still belongs to the button.
             cover = win_add(300, 379 + 30, 40, 20, 77, 0);
             win_refresh(cover);
         }},
        // Leaving the button shows its normal picture where it is seen; under
        // the cover the window keeps the pressed one.
        {"pointer away while pressed", [&] {
             mouse_set_position(40, 40);
             take_input();
         }},
        {"released away", [&] {
             ASSERT_EQ(plat_test_post_mouse_button(0, 0), 0);
             take_input();
         }},
        {"covered again", [] {}},
        {"uncovered", [&] {
             win_remove(cover);
             cover = -1;
         }},
        {"spent", [&] { pistol->data.item.weapon.ammo_quantity = 3; }},
        {"reload", [] {
             for (int i = 0; i < 6 && intface_hand_slot(0)->action != kIntfaceItemReload; ++i) intface_cycle_item_action();
         }},
        {"hidden", [] { intface_hide(); }},
        {"hidden, other hand", [] { intface_switch_hand(0); }},
        {"hidden again", [] {}},
        {"shown", [] { intface_show(); }},
        {"shown again", [] {}},
        {"crippled", [] { obj_dude->data.critter.combat.damage_flags |= kDamageCrippledLeftArm | kDamageCrippledRightArm; }},
        {"crippled again", [] {}},
        {"healed", [] { obj_dude->data.critter.combat.damage_flags &= ~(kDamageCrippledLeftArm | kDamageCrippledRightArm); }},
        {"bar disabled", [] { intface_disable(); }},
        {"bar enabled", [] { intface_enable(); }},
        {"hurt", [] { obj_dude->data.critter.hp -= 7; }},
        {"pistol again", [] { intface_switch_hand(0); }},
        {"pistol once more", [] {}},
    };
    // What one step leaves: the bar's own pixels, the whole screen, and whether the item button is
    // disabled, with -1 when the button was not found.
    struct Seen {
        std::vector<unsigned char> window, screen;
        int item_disabled = -1;
    };
    auto item_button = []() -> const Button* {
        for (int id = 0; id < 200; ++id) {
            const Button* b = win_find_button(id, nullptr);
            if (b != nullptr && b->rect.left == 267 && b->rect.top == 26) return b;
        }
        return nullptr;
    };
    auto run = [&](bool whole) {
        std::vector<Seen> seen;
        // A second run finds the first run's pistol and club still in the inventory. With their
        // flags cleared, the pair added below is the one the bar picks up.
        for (int n = 0; n < obj_dude->inventory.count; ++n) {
            obj_dude->inventory.items[n].item->flags &= ~(kObjectInLeftHand | kObjectInRightHand);
        }
        obj_dude->data.critter.combat.damage_flags &= ~(kDamageCrippledLeftArm | kDamageCrippledRightArm);
        RulesTest::player_defaults();
        pistol = hold(kPidPistol, 0, 6);
        hold(kPidClub, 1);
        // Both runs must begin with the pointer hidden and away from the bar, or a leftover
        // highlight or press would show as a difference.
        mouse_hide_cursor();
        mouse_set_position(40, 40);
        EXPECT_EQ(intface_exit(), 0);
        EXPECT_EQ(intface_init(), 0);
        intface_show();
        for (const Step& step : steps) {
            step.apply();
            if (whole) {
                intface_redraw();
            } else {
                plain_redraw();
            }
            Seen now;
            const Button* b = item_button();
            EXPECT_NE(b, nullptr);
            if (b != nullptr) now.item_disabled = (b->flags & kButtonDisabled) != 0;
            const unsigned char* bar = win_get_buf(intface_window());
            now.window.assign(bar, bar + kBarWidth * 100);
            PlatTestSurface screen;
            EXPECT_EQ(plat_test_primary_surface(&screen), 0);
            for (int y = 0; y < screen.height; ++y) {
                // Copies the visible width of each row and leaves out the rest of the pitch, whose
                // bytes are not part of the picture.
                now.screen.insert(now.screen.end(), screen.pixels + y * screen.pitch, screen.pixels + y * screen.pitch + screen.width);
            }
            seen.push_back(now);
        }
        mouse_hide_cursor();
        return seen;
    };
    const std::vector<Seen> plain = run(false);
    const std::vector<Seen> whole = run(true);
    ASSERT_EQ(plain.size(), steps.size());
    ASSERT_EQ(whole.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].name);
        EXPECT_TRUE(whole[i].window == plain[i].window);
        EXPECT_TRUE(whole[i].screen == plain[i].screen);
        EXPECT_EQ(whole[i].item_disabled, plain[i].item_disabled);
    }
    // The changes showed: the bar did not stand still through them.
    auto at = [&](const char* name) {
        size_t i = 0;
        while (i < steps.size() && std::strcmp(steps[i].name, name) != 0) ++i;
        return i < steps.size() ? plain[i] : Seen();
    };
    EXPECT_FALSE(at("pressed").window == at("again under the pointer").window) << "the press";
    EXPECT_FALSE(at("reload").window == at("spent").window) << "the reload label";
    EXPECT_FALSE(at("hidden, other hand").window == at("hidden").window) << "the other hand";
    // Compared on the screen, because the pointer is drawn there and not into the bar's window.
    EXPECT_FALSE(at("pointer over the item").screen == at("again").screen) << "the pointer";
    EXPECT_EQ(at("crippled").item_disabled, 1);
}

TEST_F(BarTest, ACostOfTenIsNotShown) {
    // Probes one pixel, (1, 1) of the caption. The caption starts 7 pixels into the button and its
    // bottom edge is at the button's row 60, so its top is at 26 + 60 - h whatever its height.
    auto caption_drawn = [&] {
        CacheEntry* handle = nullptr;
        int w = 0, h = 0;
        unsigned char* caption =
            art_lock_frame_data_and_size(art_id(kArtTypeInterface, 289, 0, 0, 0), &handle, &w, &h);
        EXPECT_NE(caption, nullptr);
        const bool drawn = caption != nullptr && pixel(267 + 7 + 1, 26 + 60 - h + 1) == caption[1 * w + 1];
        art_unlock(handle);
        return drawn;
    };
    hold(kPidPistol, 0, 6);
    hold(kPidCostly, 1, 6);
    ASSERT_EQ(intface_refresh_hands(0, -1, -1), 0);
    EXPECT_TRUE(caption_drawn());
    // Goes from the pistol, whose shot costs 5, to the weapon whose shot costs 10; the caption
    // seen a moment ago must be gone.
    ASSERT_EQ(intface_switch_hand(0), 0);
    EXPECT_FALSE(caption_drawn());
}

TEST_F(BarTest, TheAmmunitionColumnStaysInsideItsSeventyPixels) {
    Object* pistol = hold(kPidPistol, 0, 6);
    ASSERT_NE(pistol, nullptr);
    ASSERT_EQ(intface_refresh_hands(0, -1, -1), 0);
    // The four pixels around the column, which runs over rows 26 to 95 of x 463. They are taken
    // before the odd counts are tried and must stay as they are.
    const unsigned char above = pixel(463, 25), below = pixel(463, 96), left = pixel(462, 60), right = pixel(464, 60);
    struct Case {
        int rounds;
        int filled;  // pixels of index 196
    };
    // A full column lights 35 of its 70 rows. Half the rounds would be 17.5, and 17 is expected.
    // Counts above 6 show as full and those below 0 as empty; the largest, multiplied by 70, would
    // not fit an int. The smallest int is written as a subtraction because 2147483648 is itself
    // too large for one.
    const Case cases[] = {{6, 35}, {3, 17}, {0, 0}, {1000000, 35}, {-5, 0}, {2147483647, 35}, {-2147483647 - 1, 0}};
    for (const Case& c : cases) {
        pistol->data.item.weapon.ammo_quantity = c.rounds;
        ASSERT_EQ(intface_update_ammo_bar(), 0);
        int filled = 0;
        for (int y = 26; y < 96; ++y) filled += pixel(463, y) == 196;
        EXPECT_EQ(filled, c.filled) << c.rounds;
        EXPECT_EQ(pixel(463, 25), above) << c.rounds;
        EXPECT_EQ(pixel(463, 96), below) << c.rounds;
        EXPECT_EQ(pixel(462, 60), left) << c.rounds;
        EXPECT_EQ(pixel(464, 60), right) << c.rounds;
    }
}

TEST_F(BarTest, TheHitPointCounterRollsOneUnitAtATimeAndAZeroChangeDrawsOnce) {
    // Drawn without rolling, so the counter stands at the current value and the roll below has
    // exactly 100 units to go.
    intface_update_hp(0);
    const int full = critter_current_hp(obj_dude);
    EXPECT_EQ(counter_value(473, 40), full);
    obj_dude->data.critter.hp = full + 100;
    // The test's own clock is used from here, so the waits are measured in its ticks and not by
    // the speed of the machine.
    plat_test_set_clock(1000);
    plat_test_step_clock(1);
    unsigned int start = timer_get_ticks();
    intface_update_hp(1);
    unsigned int spent = timer_get_ticks() - start;
    // 250 / 101 = 2 ms a wait, at least three waits for each of 100 units.
    EXPECT_GE(spent, 100u * 3 * 2);
    EXPECT_EQ(counter_value(473, 40), full + 100);
    start = timer_get_ticks();
    intface_update_hp(1);
    spent = timer_get_ticks() - start;
    // By the same division a change of 0 would give 250 / 1 = 250 ms a wait, so a result under 250
    // shows that not even one such wait was made.
    EXPECT_LT(spent, 250u);
    EXPECT_EQ(counter_value(473, 40), full + 100);
    // Ends the stepping begun above.
    plat_test_step_clock(0);
}

// The counters' whole 33 x 17 rectangles against the digit strip, cell by
// cell: the sign, then the hundreds, tens and units of the magnitude, all in
// the colour block that the value's share of the maximum picks.
TEST_F(BarTest, ACounterShowsTheStripsGlyphsForItsValue) {
    CacheEntry* handle = nullptr;
    int w = 0, h = 0;
    const unsigned char* strip = art_lock_frame_data_and_size(art_id(kArtTypeInterface, 82, 0, 0, 0), &handle, &w, &h);
    ASSERT_NE(strip, nullptr);
    ASSERT_GE(h, 17);
    auto expected = [&](int value, int colour) {
        std::vector<unsigned char> area(33 * 17);
        const int magnitude = std::abs(value);
        // Each cell is its column in the counter, its column in the strip and its width; 6 + 3 * 9
        // makes the 33. For -47 in the block at 240 the sources are 348 for the minus, then 240,
        // 276 and 303 for 0, 4 and 7.
        const int cells[4][3] = {{0, value < 0 ? 108 : 114, 6},
                                 {6, 9 * (magnitude / 100 % 10), 9},
                                 {15, 9 * (magnitude / 10 % 10), 9},
                                 {24, 9 * (magnitude % 10), 9}};
        for (const auto& cell : cells) {
            for (int row = 0; row < 17; ++row) {
                for (int col = 0; col < cell[2]; ++col) area[row * 33 + cell[0] + col] = strip[row * w + colour + cell[1] + col];
            }
        }
        return area;
    };
    auto shown = [&](int x, int y) {
        std::vector<unsigned char> area;
        for (int row = 0; row < 17; ++row) area.insert(area.end(), bar_buffer + (y + row) * kBarWidth + x, bar_buffer + (y + row) * kBarWidth + x + 33);
        return area;
    };
    const int max_hp = stat_value(obj_dude, kStatMaxHitPoints);
    // Keeps the cases apart. With a maximum of 4 the second would be 4 / 2 - 1 = 1, the same hit
    // points as the third but with another colour expected; with 8 it is 3.
    ASSERT_GE(max_hp, 8);
    struct Case {
        int hp, shows, colour;
    };
    // The colour is the first column of a block 120 wide: ten digits from 0, the minus at 108 and
    // the blank sign at 114. The last case has more than three digits' worth of points and shows
    // 999.
    const Case cases[] = {
        {max_hp, max_hp, 0},
        {max_hp / 2 - 1, max_hp / 2 - 1, 120},
        {1, 1, 240},
        {-47, -47, 240},
        {1234, 999, 0},
    };
    for (const Case& c : cases) {
        obj_dude->data.critter.hp = c.hp;
        intface_update_hp(0);
        EXPECT_TRUE(shown(473, 40) == expected(c.shows, c.colour)) << c.hp;
    }
    intface_update_armor_class(0);
    // Armour class is expected in block 0, the counter's colour for a healthy value of hit points.
    EXPECT_TRUE(shown(473, 75) == expected(stat_value(obj_dude, kStatArmorClass), 0));
    art_unlock(handle);
}

TEST_F(BarTest, TheLampsLightPointsThenBonusPoints) {
    struct Case {
        int points, bonus;
        int lit, bonus_lit, none;
    };
    // Ten lamps in all. 12 points fill them and leave no room for the bonus; 4 points leave 6 for
    // a bonus of 9; -1 gives the third look on all ten, whatever the bonus; 0 and 0 match none of
    // the three looks.
    const Case cases[] = {{12, 3, 10, 0, 0}, {4, 9, 4, 6, 0}, {-1, 5, 0, 0, 10}, {0, 0, 0, 0, 0}};
    auto lamp_colour = [](int index) {
        CacheEntry* handle = nullptr;
        int w = 0, h = 0;
        unsigned char* p = art_lock_frame_data_and_size(art_id(kArtTypeInterface, index, 0, 0, 0), &handle, &w, &h);
        const unsigned char c = p != nullptr ? p[2 * w + 2] : 0;
        art_unlock(handle);
        return c;
    };
    const unsigned char lit = lamp_colour(83), bonus = lamp_colour(84), none = lamp_colour(85);
    for (const Case& c : cases) {
        intface_update_action_points(c.points, c.bonus);
        int counts[3] = {0, 0, 0};
        for (int i = 0; i < 10; ++i) {
            // The lamps are 9 pixels apart from x 316. The sample is at (2, 2) of each, the same
            // place from which lamp_colour takes the art's colour.
            const unsigned char p = pixel(316 + 9 * i + 2, 14 + 2);
            counts[0] += p == lit;
            counts[1] += p == bonus;
            counts[2] += p == none;
        }
        EXPECT_EQ(counts[0], c.lit) << c.points << "," << c.bonus;
        EXPECT_EQ(counts[1], c.bonus_lit) << c.points << "," << c.bonus;
        EXPECT_EQ(counts[2], c.none) << c.points << "," << c.bonus;
    }
}

// The bar's block as the format table gives it: enabled 1, hidden 0, hand
// 1, box 0, four big-endian words.
const uint8_t kBlock[16] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};

// Goes through a real file because intface_load reads from an XFile. The caller closes the handle.
XFile* open_with(const std::vector<uint8_t>& bytes) {
    write_host_file("block.dat", bytes);
    return xfile_fopen("block.dat", "rb");
}

TEST_F(BarTest, TheSavedBlockLoadsAndIsWrittenBackByteForByte) {
    XFile* in = open_with(std::vector<uint8_t>(kBlock, kBlock + 16));
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(intface_load(in), 0);
    xfile_fclose(in);
    EXPECT_EQ(intface_get_current_hand(), 1);
    EXPECT_EQ(intface_is_enabled(), 1);
    EXPECT_EQ(intface_is_hidden(), 0);
    XFile* out = xfile_fopen("out.dat", "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(intface_save(out), 0);
    xfile_fclose(out);
    EXPECT_EQ(read_host_file("out.dat"), std::vector<uint8_t>(kBlock, kBlock + 16));
}

TEST_F(BarTest, ASavedHiddenBarShowsNoIndicatorWindowAndAHandOfTwoIsRefused) {
    critter_dude_flag_set(0);  // sneaking
    intface_show();
    EXPECT_EQ(intface_update_indicators(), 1);
    std::vector<uint8_t> hidden(kBlock, kBlock + 16);
    // The last byte of the second word, so the big-endian value becomes 1.
    hidden[7] = 1;
    XFile* in = open_with(hidden);
    ASSERT_EQ(intface_load(in), 0);
    xfile_fclose(in);
    EXPECT_EQ(intface_is_hidden(), 1);
    EXPECT_EQ(intface_update_indicators(), 0);

    std::vector<uint8_t> bad(kBlock, kBlock + 16);
    // The third word, the hand, becomes 2. The first word says disabled and the second says shown,
    // both unlike the present state, so the checks below catch a load that applies part of the
    // block before refusing it.
    bad[11] = 2;
    bad[3] = 0;  // would disable the bar
    const int hand = intface_get_current_hand();
    in = open_with(bad);
    EXPECT_EQ(intface_load(in), -1);
    xfile_fclose(in);
    EXPECT_EQ(intface_get_current_hand(), hand);
    EXPECT_EQ(intface_is_enabled(), 1);
    EXPECT_EQ(intface_is_hidden(), 1);
    // Undoes the sneaking set at the start.
    critter_dude_flag_clear(0);
}

TEST_F(BarTest, ASecondInitIsRefusedAndLeavesTheBarAlone) {
    const int window = intface_window();
    EXPECT_EQ(intface_init(), -1);
    EXPECT_EQ(intface_window(), window);
    // The window id alone would not show that the window is still alive; its buffer does.
    EXPECT_NE(win_get_buf(window), nullptr);
}

// The closed box is the bar's own well again: its first frame leaves
// nothing of the open box (the lit cover's strip) behind.
TEST_F(BarTest, AClosedCombatBoxShowsTheBarAsBeforeItOpened) {
    intface_show();
    auto box_area = [&] {
        std::vector<unsigned char> area;
        // The box's area in the bar: 57 columns from 580 and 58 rows from 38.
        for (int y = 38; y < 38 + 58; ++y) area.insert(area.end(), bar_buffer + y * kBarWidth + 580, bar_buffer + y * kBarWidth + 637);
        return area;
    };
    const std::vector<unsigned char> before = box_area();
    intface_combat_box_open(0);
    intface_combat_buttons_on();
    // Without this the last check would pass even if opening had drawn nothing.
    EXPECT_NE(box_area(), before) << "the open box";
    intface_combat_box_close(0);
    EXPECT_EQ(box_area(), before) << "the closed box";
}

TEST_F(BarTest, TheSwapButtonStillSendsItsKeyWhileTheBarIsDisabled) {
    intface_show();
    intface_disable();
    // Drops what is already queued, so the key found below can only come from this click.
    input_flush_events();
    mouse_set_position(218 + 11, 379 + 6 + 10);
    input_get_event();
    ASSERT_EQ(plat_test_post_mouse_button(0, 1), 0);
    // Input is taken between press and release so that the button sees them as two separate
    // states.
    input_get_event();
    ASSERT_EQ(plat_test_post_mouse_button(0, 0), 0);
    int code = -1;
    // Other events may come first, so up to four are read before giving up.
    for (int i = 0; i < 4 && code != 'b'; ++i) code = input_get_event();
    EXPECT_EQ(code, 'b');
    intface_enable();
}

}  // namespace
