// The inventory screen on the rules fixture with the screen's art and texts:
// opening and closing with the slots, a failed opening undone step by step,
// the drops onto the list, the hands, the armour slot and the picture, the
// bag levels, the action menu's lists and actions, the quantity and timer
// dialogs on posted keys, the panel's word wrap and the quantity text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/anim.h"
#include "game/art.h"
#include "game/critter.h"
#include "game/intface.h"
#include "game/inven.h"
#include "game/inven_internal.h"
#include "game/item.h"
#include "game/main.h"
#include "game/map.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/stat.h"
#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/zeb/win.h"
#include "tests/game/rules_test_util.h"
#include "tests/game/sample_screen_util.h"
#include "tests/support/script_world.h"
#include "plib/fontmgr.h"
#include "tools/lib/aaffont.h"
#include "tools/lib/artlst.h"
#include "tools/lib/frmfile.h"
#include "tools/lib/barart.h"
#include "tools/lib/invenart.h"
#include "tools/lib/sample.h"

namespace {

enum : int32_t {
    kPidRifle = 0x00000101,  // two-handed, caliber 5, 10 rounds, weighs 5, costs 50
    kPidClub = 0x00000102,
    kPidClip = 0x00000103,   // caliber 5, 4 rounds a box
    kPidRock = 0x00000104,   // weighs 3
    kPidBag = 0x00000105,
    kPidVest = 0x00000106,   // armour class 7, weighs 7, costs 70
    kPidPill = 0x00000107,
    kPidToken = 0x00000108,  // a hidden item: never listed
    kPidArmedDynamite = 206,
};

// Screen points (the window is at (80, 0)).
constexpr int kListX = 150;
constexpr int kListY = 60;
constexpr int kLeftHandX = 280;
constexpr int kRightHandX = 370;
constexpr int kHandY = 310;
constexpr int kArmourX = 280;
constexpr int kArmourY = 210;
constexpr int kPictureX = 286;
constexpr int kPictureY = 80;

// A screen's loop that waits for a code that never comes is ended through
// the game's exit, and the test fails on what it then finds.
long g_polls = 0;
// Steps a test plays into a screen's own loop: each acts once its poll
// has come, counted from the step before.
struct Step {
    long after;
    std::function<void()> act;
};
std::vector<Step> g_steps;
size_t g_next_step = 0;
long g_step_poll = 0;
void count_polls() {
    if (++g_polls > 200000) game_loop_exit = 1;
    if (g_next_step < g_steps.size() && g_polls - g_step_poll >= g_steps[g_next_step].after) {
        g_step_poll = g_polls;
        g_steps[g_next_step++].act();
    }
}

// The window shows the interface art's pixels at a point of it.
bool window_shows_art(int window, int art_number, int x, int y) {
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    const unsigned char* art =
        art_lock_frame_data_and_size(art_id(kArtTypeInterface, art_number, 0, 0, 0), &handle, &width, &height);
    if (art == nullptr) return false;
    const unsigned char* buffer = win_get_buf(window);
    const int pitch = win_get_width(window);
    bool same = true;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            same = same && buffer[(y + row) * pitch + x + column] == art[row * width + column];
        }
    }
    art_unlock(handle);
    return same;
}

class InvenScreenTest : public RulesTest {
 protected:
    int world_flags() const override { return kWorldWithBar | kWorldWithInventory; }
    void SetUp() override {
        RulesTest::SetUp();
        make_host_dirs("text/english/game");
        write_host_file("text/english/game/item.msg", std::string("{500}{}{too dark}\n"));
        Proto rifle = item_record(kPidRifle, kItemWeapon);
        rifle.item.action_flags = 6 | kProtoTwoHanded;
        rifle.item.data.weapon.caliber = 5;
        rifle.item.data.weapon.ammo_capacity = 10;
        rifle.item.data.weapon.perk = -1;
        rifle.item.weight = 5;
        rifle.item.cost = 50;
        proto_fixture_add(rifle);
        Proto club = item_record(kPidClub, kItemWeapon);
        club.item.action_flags = 3;
        club.item.data.weapon.perk = -1;
        proto_fixture_add(club);
        Proto clip = item_record(kPidClip, kItemAmmo);
        clip.item.data.ammo = {5, 4, 0, 0, 1, 1};
        proto_fixture_add(clip);
        Proto rock = item_record(kPidRock, kItemMisc);
        rock.item.weight = 3;
        proto_fixture_add(rock);
        Proto bag = item_record(kPidBag, kItemContainer);
        bag.item.data.container.max_size = 100;
        proto_fixture_add(bag);
        Proto vest = item_record(kPidVest, kItemArmor);
        vest.item.data.armor = {7, {}, {}, -1, 0, 0};
        vest.item.weight = 7;
        vest.item.cost = 70;
        proto_fixture_add(vest);
        Proto pill = item_record(kPidPill, kItemDrug);
        pill.item.action_flags = kProtoCanUseOn;
        for (int& stat : pill.item.data.drug.stat) stat = -1;
        proto_fixture_add(pill);
        Proto token = item_record(kPidToken, kItemMisc);
        token.item.action_flags = kItemHiddenItem;
        proto_fixture_add(token);
        Proto money = item_record(kPidMoney, kItemMisc);
        proto_fixture_add(money);
        Proto dynamite = item_record(kPidArmedDynamite, kItemWeapon);
        proto_fixture_add(dynamite);
        queue_init();
        ASSERT_EQ(anim_init(), 0);
        ASSERT_EQ(item_init(), 0);
        ASSERT_EQ(obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr), 0);
        inven_owner_to_dude();
        map_was_paused = map_processing_paused();
        g_polls = 0;
        g_steps.clear();
        g_next_step = 0;
        g_step_poll = 0;
        input_add_background_process(count_polls);
        // Counters and the turning picture wait on the clock.
        plat_test_step_clock(1);
        g_ui_log.clear();
    }
    void TearDown() override {
        plat_test_step_clock(0);
        input_remove_background_process(count_polls);
        game_loop_exit = 0;
        close();
        item_exit();
        anim_exit();
        queue_exit();
        RulesTest::TearDown();
    }

    static Proto item_record(int pid, int type) {
        Proto p = proto_fixture_record(pid, kWorldFidItem);
        p.item.type = type;
        p.item.inventory_fid = kWorldFidItem;
        return p;
    }
    static Object* make(int pid) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidItem, pid), 0);
        EXPECT_EQ(obj_unlink_from_tile(obj, nullptr), 0);
        return obj;
    }
    static Object* give(Object* owner, int pid, uint32_t flags = 0, int quantity = 1) {
        Object* item = make(pid);
        item->flags |= flags;
        EXPECT_EQ(item_add(owner, item, quantity), 0);
        return item;
    }
    static void open() {
        ASSERT_EQ(inven_open_resources(), 0) << g_ui_log;
        ASSERT_EQ(inven_setup(kInvenWindowInventory, nullptr), 0) << g_ui_log;
    }
    static void close() {
        inven_teardown();
        inven_close_resources();
    }
    // The list row's code of the item (the newest stack is row 0).
    static int row_of(Object* item) {
        Object* container = inven_list_container(&inven_state.left);
        for (int i = 0; i < container->inventory.count; i++) {
            if (container->inventory.items[i].item == item) {
                return kInvenCodeLeftList + container->inventory.count - 1 - i -
                       inven_state.left.levels[inven_state.left.current].first;
            }
        }
        return -1;
    }
    static bool holds(Object* owner, Object* item) {
        for (int i = 0; i < owner->inventory.count; i++) {
            if (owner->inventory.items[i].item == item) return true;
        }
        return false;
    }
    int map_was_paused = 0;
    static void post(const std::vector<int>& codes) {
        for (int code : codes) input_post_event(code);
    }
};

TEST_F(InvenScreenTest, OpeningTakesTheHeldItemsOutAndClosingPutsThemBackWithTheirMarks) {
    Object* rifle = give(obj_dude, kPidRifle, kObjectInLeftHand | kObjectInRightHand);
    Object* vest = give(obj_dude, kPidVest, kObjectWorn);
    Object* rock = give(obj_dude, kPidRock, 0, 2);
    const int weight = item_inventory_weight(obj_dude);
    const int value = item_inventory_value(obj_dude);
    ASSERT_EQ(weight, 5 + 7 + 2 * 3);
    const int enabled = intface_is_enabled();
    open();
    EXPECT_EQ(inven_state.left_hand, rifle);
    EXPECT_EQ(inven_state.right_hand, rifle) << "one item fills both hand slots";
    EXPECT_EQ(inven_state.armor, vest);
    EXPECT_EQ(obj_dude->inventory.count, 1);
    EXPECT_EQ(inven_item_in_right_hand(obj_dude), rifle);
    EXPECT_EQ(item_inventory_weight(obj_dude), weight) << "the held items weigh, the one in both hands once";
    EXPECT_EQ(item_inventory_value(obj_dude), value);
    EXPECT_TRUE(map_processing_paused());
    EXPECT_FALSE(intface_is_enabled());
    EXPECT_NE(win_get(inven_state.window), nullptr);
    const int window = inven_state.window;

    close();
    EXPECT_EQ(win_get(window), nullptr);
    EXPECT_EQ(map_processing_paused(), map_was_paused);
    EXPECT_EQ(intface_is_enabled(), enabled);
    EXPECT_EQ(inven_state.left_hand, nullptr);
    EXPECT_EQ(inven_state.right_hand, nullptr);
    EXPECT_EQ(inven_state.armor, nullptr);
    EXPECT_EQ(obj_dude->inventory.count, 3);
    EXPECT_EQ(rifle->flags & (kObjectInLeftHand | kObjectInRightHand), kObjectInLeftHand | kObjectInRightHand);
    EXPECT_NE(vest->flags & kObjectWorn, 0u);
    EXPECT_TRUE(holds(obj_dude, rock));
    EXPECT_EQ(item_inventory_weight(obj_dude), weight);
}

// Marks read from a file may give one item several slots, or give a slot
// to two items: each slot takes the first item marked for it, and each item
// leaves the list once and comes back once, with the marks of its slots.
// A button whose picture is smaller than the button goes without it, and
// the player is told once which picture it was; the screen's own buttons,
// whose pictures fit, say nothing.
TEST_F(InvenScreenTest, AButtonPictureSmallerThanItsButtonIsSaidOnce) {
    said_capture_start();
    open();
    EXPECT_TRUE(said_captured().empty()) << said_captured()[0];
    const int id = inven_add_button(0, 0, 200, 100, -1, 49, 50);
    EXPECT_NE(id, -1) << "the button is there, without its picture";
    inven_add_button(0, 0, 200, 100, -1, 49, 50);
    ASSERT_EQ(said_captured().size(), 2u) << "once for each of its two pictures";
    for (const std::string& line : said_captured()) {
        EXPECT_NE(line.find("smaller than its 200 x 100 button: the button is drawn without it."), std::string::npos)
            << line;
        EXPECT_NE(line.find("art\\intrface\\"), std::string::npos) << line;
    }
    EXPECT_NE(said_captured()[0], said_captured()[1]);
}

TEST_F(InvenScreenTest, AnItemOfSeveralSlotsGoesBackOnceWithTheirMarks) {
    Object* rock = give(obj_dude, kPidRock, kObjectInLeftHand);
    Object* vest = give(obj_dude, kPidVest, kObjectInLeftHand | kObjectInRightHand | kObjectWorn, 2);
    const int weight = item_inventory_weight(obj_dude);
    open();
    EXPECT_EQ(inven_state.left_hand, rock) << "the first item marked for the left hand";
    EXPECT_EQ(inven_state.right_hand, vest);
    EXPECT_EQ(inven_state.armor, vest);
    EXPECT_EQ(item_inventory_weight(obj_dude), weight);
    close();
    int vests = 0;
    int entries = 0;
    for (int i = 0; i < obj_dude->inventory.count; i++) {
        const InventoryItem& entry = obj_dude->inventory.items[i];
        if (entry.item->pid == kPidVest) vests += entry.quantity;
        entries += entry.item == vest;
    }
    EXPECT_EQ(vests, 2) << "the stack of two is still two";
    EXPECT_EQ(entries, 1) << "the vest is listed once";
    EXPECT_EQ(vest->flags & (kObjectInLeftHand | kObjectInRightHand | kObjectWorn), kObjectInRightHand | kObjectWorn);
    EXPECT_EQ(rock->flags & (kObjectInLeftHand | kObjectInRightHand | kObjectWorn), kObjectInLeftHand);
    EXPECT_EQ(item_inventory_weight(obj_dude), weight);
    EXPECT_EQ(inven_item_in_left_hand(obj_dude), rock);
    EXPECT_EQ(inven_item_worn(obj_dude), vest);
}

TEST_F(InvenScreenTest, AFailedOpeningLeavesTheGameAsItWas) {
    Object* club = give(obj_dude, kPidClub, kObjectInRightHand);
    const int enabled = intface_is_enabled();
    auto unchanged = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(intface_is_enabled(), enabled);
        EXPECT_EQ(map_processing_paused(), map_was_paused);
        EXPECT_EQ(inven_state.mode, -1);
        EXPECT_EQ(inven_state.right_hand, nullptr);
        EXPECT_TRUE(holds(obj_dude, club));
        EXPECT_NE(club->flags & kObjectInRightHand, 0u);
        EXPECT_EQ(inven_state.resources_open, 0);
    };
    // The barter screen without the dialogue's panel window (the setup fails
    // rather than ending the program).
    ASSERT_EQ(inven_open_resources(), 0);
    inven_state.barter_panel = 12345;
    EXPECT_EQ(inven_setup(kInvenWindowBarter, nullptr), -1);
    EXPECT_TRUE(ui_logged("no dialogue panel window")) << g_ui_log;
    inven_state.barter_panel = -1;
    inven_close_resources();
    unchanged("barter without its panel");

    // Without the screen's background.
    std::remove(artlst_path(".", kArtTypeInterface, "inv048.frm").c_str());
    EXPECT_EQ(inven_show_inventory(), -1);
    unchanged("no background");

    // Without inventry.msg nothing is touched at all.
    std::remove("text/english/game/inventry.msg");
    EXPECT_EQ(inven_show_inventory(), -1);
    unchanged("no texts");
}

TEST_F(InvenScreenTest, DropsOnTheListTheHandsTheArmourSlotAndThePicture) {
    Object* rifle = give(obj_dude, kPidRifle, kObjectInLeftHand | kObjectInRightHand);
    open();
    // A two-handed weapon dragged out frees both slots.
    inven_drop_at(kInvenCodeRightHand, kListX, kListY);
    EXPECT_EQ(inven_state.left_hand, nullptr);
    EXPECT_EQ(inven_state.right_hand, nullptr);
    ASSERT_TRUE(holds(obj_dude, rifle));
    EXPECT_EQ(rifle->flags & (kObjectInLeftHand | kObjectInRightHand), 0u);

    // Into the right hand, then ammunition onto it reloads it, box by box.
    inven_drop_at(row_of(rifle), kRightHandX, kHandY);
    ASSERT_EQ(inven_state.right_hand, rifle);
    rifle->data.item.weapon.ammo_quantity = 0;
    Object* clip = give(obj_dude, kPidClip);
    inven_drop_at(row_of(clip), kRightHandX, kHandY);
    EXPECT_EQ(item_ammo_quantity(rifle), 4);
    EXPECT_FALSE(holds(obj_dude, clip)) << "the spent box is gone";
    // Ammunition onto the empty hand goes into the hand.
    Object* spare = give(obj_dude, kPidClip);
    inven_drop_at(row_of(spare), kLeftHandX, kHandY);
    EXPECT_EQ(inven_state.left_hand, spare);
    EXPECT_FALSE(holds(obj_dude, spare));

    // The armour slot takes armour only, and its values follow it.
    const int ac = stat_bonus_value(obj_dude, kStatArmorClass);
    Object* rock = give(obj_dude, kPidRock);
    inven_drop_at(row_of(rock), kArmourX, kArmourY);
    EXPECT_EQ(inven_state.armor, nullptr);
    Object* vest = give(obj_dude, kPidVest);
    inven_drop_at(row_of(vest), kArmourX, kArmourY);
    EXPECT_EQ(inven_state.armor, vest);
    EXPECT_EQ(stat_bonus_value(obj_dude, kStatArmorClass), ac + 7);
    inven_drop_at(kInvenCodeArmor, kListX, kListY);
    EXPECT_EQ(inven_state.armor, nullptr);
    EXPECT_EQ(stat_bonus_value(obj_dude, kStatArmorClass), ac);

    // Into a bag on the list, and from inside the bag up through the picture.
    Object* bag = give(obj_dude, kPidBag);
    const int rock_row = row_of(rock);
    const int bag_row = row_of(bag);
    inven_drop_at(rock_row, kListX, kListY + kInvenRowHeight * (bag_row - kInvenCodeLeftList));
    EXPECT_FALSE(holds(obj_dude, rock));
    EXPECT_TRUE(holds(bag, rock));
    ASSERT_EQ(inven_open_container(&inven_state.left, bag), 0);
    inven_drop_at(row_of(rock), kPictureX, kPictureY);
    EXPECT_TRUE(holds(obj_dude, rock));
    EXPECT_FALSE(holds(bag, rock));
    // The eleventh level is refused.
    for (int level = 2; level < kInvenLevels; level++) EXPECT_EQ(inven_open_container(&inven_state.left, bag), 0);
    EXPECT_EQ(inven_open_container(&inven_state.left, bag), -1);
    for (int level = 1; level < kInvenLevels; level++) EXPECT_EQ(inven_close_container(&inven_state.left), 0);
    EXPECT_EQ(inven_close_container(&inven_state.left), -1);
}

TEST_F(InvenScreenTest, TheActionMenuOffersByItemAndScreen) {
    // Different loads keep the two rifles apart.
    Object* rifle = make(kPidRifle);
    rifle->data.item.weapon.ammo_quantity = 3;
    rifle->data.item.weapon.ammo_type_pid = kPidClip;
    ASSERT_EQ(item_add(obj_dude, rifle, 1), 0);
    Object* empty_rifle = make(kPidRifle);
    empty_rifle->data.item.weapon.ammo_quantity = 0;
    ASSERT_EQ(item_add(obj_dude, empty_rifle, 1), 0);
    Object* bag = give(obj_dude, kPidBag);
    Object* rock = give(obj_dude, kPidRock);
    Object* pill = give(obj_dude, kPidPill);
    Object* held_bag = give(obj_dude, kPidBag, kObjectInRightHand);
    open();
    struct Case {
        const char* what;
        int code;
        int mode;
        std::vector<int> icons;
    } cases[] = {
        {"a loaded weapon", row_of(rifle), kInvenWindowInventory, {3, 7, 1, 0}},
        {"an empty weapon", row_of(empty_rifle), kInvenWindowInventory, {3, 1, 0}},
        {"a bag in the list", row_of(bag), kInvenWindowInventory, {3, 6, 1, 0}},
        {"a bag in a hand", kInvenCodeRightHand, kInvenWindowInventory, {3, 1, 0}},
        {"an item for nothing", row_of(rock), kInvenWindowInventory, {3, 1, 0}},
        {"a drug used on someone", row_of(pill), kInvenWindowInventory, {3, 6, 1, 0}},
        {"the player's loaded weapon elsewhere", row_of(rifle), kInvenWindowLoot, {3, 7, 1, 0}},
        {"the player's bag elsewhere", row_of(bag), kInvenWindowLoot, {3, 6, 1, 0}},
        {"the player's item elsewhere", row_of(rock), kInvenWindowLoot, {3, 1, 0}},
        {"nothing", kInvenCodeLeftHand, kInvenWindowInventory, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int icons[8];
        const int count = inven_action_icons(c.code, c.mode, icons);
        EXPECT_EQ(std::vector<int>(icons, icons + count), c.icons);
    }
    // Someone else's items in the right list.
    Object* chest = make(kPidBag);
    Object* loaded = make(kPidRifle);
    loaded->data.item.weapon.ammo_quantity = 2;
    loaded->data.item.weapon.ammo_type_pid = kPidClip;
    ASSERT_EQ(item_add(chest, loaded, 1), 0);
    give(chest, kPidBag);
    give(chest, kPidRock);
    inven_state.right.current = 0;
    inven_state.right.levels[0] = {chest, 0};
    const std::vector<std::vector<int>> theirs = {{3, 0}, {3, 6, 0}, {3, 7, 0}};
    for (int row = 0; row < 3; row++) {
        int icons[8];
        const int count = inven_action_icons(kInvenCodeRightList + row, kInvenWindowLoot, icons);
        EXPECT_EQ(std::vector<int>(icons, icons + count), theirs[size_t(row)]) << row;
    }
    inven_state.right.current = -1;
    (void)held_bag;
    obj_destroy(chest, nullptr);
}

// Ammunition dragged onto a weapon loads it box by box, each spent box
// destroyed as it empties; a box's destroy procedure may take away the
// weapon or the next box, and the reload then stops there.
TEST_F(InvenScreenTest, AReloadByDragStopsAtWhatASpentBoxsDestroyProcedureTookAway) {
    const std::string carried = "dude_obj\npush ";
    std::string error;
    ASSERT_TRUE(script_world_start(
                    {{"norifle",
                      {{"destroy_p_proc", carried + std::to_string(kPidRifle) + "\nobj_carrying_pid_obj\ndestroy_object\n"}},
                      0,
                      ""},
                     {"noclip",
                      {{"destroy_p_proc", carried + std::to_string(kPidClip) + "\nobj_carrying_pid_obj\ndestroy_object\n"}},
                      0,
                      ""}},
                    &error))
        << error;
    struct Case {
        const char* what;
        int line;           // of the first box's script; -1: none
        int boxes;          // in the stack, all dragged
        int rounds;         // loaded
        int boxes_left;
        bool rifle_left;
    };
    const Case cases[] = {
        {"two boxes of a stack", -1, 3, 8, 1, true},
        {"the rifle taken away", 0, 1, 4, 0, false},
        {"the next box taken away", 1, 3, 4, 0, true},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* rifle = give(obj_dude, kPidRifle);
        rifle->data.item.weapon.ammo_quantity = 0;
        const ObjectHandle rifle_handle = obj_handle(rifle);
        Object* clip = give(obj_dude, kPidClip, 0, c.boxes);
        if (c.line != -1) {
            clip->script_id = script_world_record(kScriptTypeItem, c.line, clip);
            ASSERT_NE(clip->script_id, -1);
        }
        input_flush_events();
        if (c.boxes >= 2) post({'0' + c.boxes - 1, 13});
        // Under the address checker a read of a freed box or weapon fails here.
        EXPECT_EQ(inven_reload_by_drag(rifle, clip, nullptr, c.boxes), 0);
        EXPECT_EQ(inven_count_pid(obj_dude, kPidClip), c.boxes_left);
        ASSERT_EQ(obj_from_handle(rifle_handle) != nullptr, c.rifle_left);
        if (c.rifle_left) {
            EXPECT_EQ(item_ammo_quantity(rifle), c.rounds);
            ASSERT_EQ(item_remove(obj_dude, rifle, 1), 0);
            obj_destroy(rifle, nullptr);
        }
        for (int i = obj_dude->inventory.count - 1; i >= 0; i--) {
            Object* rest = obj_dude->inventory.items[i].item;
            if (rest->pid != kPidClip) continue;
            ASSERT_EQ(item_remove(obj_dude, rest, obj_dude->inventory.items[i].quantity), 0);
            obj_destroy(rest, nullptr);
        }
    }
    close();
    script_world_stop();
}

TEST_F(InvenScreenTest, ActionsDropMoneyAsOneStackUseUpDrugsAndUnload) {
    Object* money = give(obj_dude, kPidMoney, 0, 50);
    Object* pill = give(obj_dude, kPidPill, kObjectInLeftHand);
    Object* rifle = give(obj_dude, kPidRifle);
    rifle->data.item.weapon.ammo_quantity = 6;
    rifle->data.item.weapon.ammo_type_pid = kPidClip;
    open();
    ASSERT_EQ(inven_state.left_hand, pill);
    // Twelve coins: "1", "2", Enter.
    post({'1', '2', 13});
    inven_do_action(row_of(money), 1, kInvenWindowInventory);
    EXPECT_EQ(inven_count_pid(obj_dude, kPidMoney), 38);
    (void)money;
    int dropped = 0;
    for (Object* o = obj_find_first_at_tile(0, kWorldCentre); o != nullptr; o = obj_find_next_at_tile()) {
        if (o->pid == kPidMoney) {
            dropped++;
            EXPECT_EQ(item_money_get_amount(o), 12);
        }
    }
    EXPECT_EQ(dropped, 1);

    inven_do_action(kInvenCodeLeftHand, 6, kInvenWindowInventory);
    EXPECT_EQ(inven_state.left_hand, nullptr) << "the dose is used up and leaves its slot";

    inven_do_action(row_of(rifle), 7, kInvenWindowInventory);
    EXPECT_EQ(item_ammo_quantity(rifle), 0);
    EXPECT_EQ(inven_count_pid(obj_dude, kPidClip), 2) << "6 rounds in boxes of 4";
}

TEST_F(InvenScreenTest, AnArmedExplosiveDroppedSetsNearbyCrittersOnThePlayer) {
    Object* watcher = critter(1);
    ASSERT_EQ(obj_move_to_tile(watcher, kWorldCentre + 2, 0, nullptr), 0);
    data_of(watcher).base_stats[kStatPerception] = 10;
    stat_derived_update(watcher);
    Object* dynamite = give(obj_dude, kPidArmedDynamite);
    open();
    inven_do_action(row_of(dynamite), 1, kInvenWindowInventory);
    EXPECT_EQ(inven_state.explosive_dropped, 1);
    close();
    EXPECT_EQ(obj_from_handle(watcher->data.critter.combat.who_hit_me), obj_dude);
}

TEST_F(InvenScreenTest, TheQuantityAndTimerDialogsFollowTheirLimits) {
    ASSERT_EQ(inven_open_resources(), 0);
    struct Case {
        const char* what;
        int mode;
        int max;
        std::vector<int> codes;
        int answer;
    } cases[] = {
        {"typed digits", kInvenWindowMoveQuantity, 500, {'4', '2', 13}, 42},
        {"zero beeps and stays", kInvenWindowMoveQuantity, 5, {'0', 13, 27}, -1},
        {"above the most", kInvenWindowMoveQuantity, 5, {'9', 13, 8, '3', 13}, 3},
        {"all", kInvenWindowMoveQuantity, 7, {5000, 13}, 7},
        {"more and less", kInvenWindowMoveQuantity, 7, {6000, 6000, 7000, 13}, 2},
        {"five digits at most", kInvenWindowMoveQuantity, 99999, {'1', '2', '3', '4', '5', '6', 13}, 12345},
        {"the timer starts at a minute", kInvenWindowTimer, 180, {13}, 60},
        {"the timer steps by ten", kInvenWindowTimer, 180, {6000, 6000, 13}, 80},
        {"never below ten seconds", kInvenWindowTimer, 180, {7000, 7000, 7000, 7000, 7000, 7000, 13}, 10},
        {"cancelled", kInvenWindowTimer, 180, {27}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        input_flush_events();
        post(c.codes);
        EXPECT_EQ(inven_quantity_dialog(c.mode, nullptr, c.max), c.answer);
    }
    inven_close_resources();

    // From the map the timer dialog takes what it needs and gives it back;
    // inside a screen it leaves the screen's state alone.
    post({6000, 13});
    EXPECT_EQ(inven_timer_dialog(nullptr), 70);
    EXPECT_EQ(inven_state.resources_open, 0);
    Object* club = give(obj_dude, kPidClub, kObjectInRightHand);
    open();
    post({27});
    EXPECT_EQ(inven_timer_dialog(nullptr), -1);
    EXPECT_EQ(inven_state.resources_open, 1);
    EXPECT_EQ(inven_state.right_hand, club);
    EXPECT_NE(inven_message(21), nullptr);
}

// More and less show where each dialog has them, and a click on more
// counts one up.
TEST_F(InvenScreenTest, MoreAndLessLieBesideEachDialogsDigits) {
    ASSERT_EQ(inven_open_resources(), 0);
    struct Case {
        const char* what;
        int mode;
        int more_x, more_y, less_x, less_y;
        int answer;  // after one click on more
    } cases[] = {
        {"move quantity", kInvenWindowMoveQuantity, 194, 64, 194, 58, 2},
        {"timer", kInvenWindowTimer, 200, 46, 200, 76, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        input_flush_events();
        bool more_shown = false;
        bool less_shown = false;
        Rect rect = {};
        g_steps = {
            {1,
             [&] {
                 int ids[64];
                 ASSERT_GT(win_ids_top_down(ids, 64), 0);
                 more_shown = window_shows_art(ids[0], 193, c.more_x, c.more_y);
                 less_shown = window_shows_art(ids[0], 191, c.less_x, c.less_y);
                 win_get_rect(ids[0], &rect);
                 mouse_set_position(rect.left + c.more_x + 8, rect.top + c.more_y + 3);
             }},
            {2, [] { plat_test_post_mouse_button(0, 1); }},
            {2, [] { plat_test_post_mouse_button(0, 0); }},
            {2, [] { input_post_event(13); }},
        };
        g_next_step = 0;
        g_step_poll = g_polls;
        EXPECT_EQ(inven_quantity_dialog(c.mode, nullptr, 180), c.answer);
        EXPECT_EQ(g_next_step, g_steps.size());
        EXPECT_TRUE(more_shown);
        EXPECT_TRUE(less_shown);
    }
    inven_close_resources();
}

TEST_F(InvenScreenTest, ThePanelWrapsAt152PixelsAndStopsWhereItMust) {
    open();
    inven_draw_stats();
    // Glyphs of the test font are 4 pixels and 1 apart: 30 letters fit.
    inven_display_msg("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj");
    EXPECT_EQ(inven_state.panel_line, 2);
    for (int i = 0; i < 15; i++) inven_display_msg("line");
    EXPECT_EQ(inven_state.panel_line, 17);
    EXPECT_FALSE(ui_logged("out of bound"));
    inven_display_msg("one too many");
    EXPECT_TRUE(ui_logged("\nError: inven_display_msg: out of bound!")) << g_ui_log;
    inven_draw_stats();
    EXPECT_EQ(inven_state.panel_line, 0);
    inven_display_msg(std::string(40, 'w').c_str());
    EXPECT_TRUE(ui_logged("\nError: inven_display_msg: word too long!")) << g_ui_log;
    EXPECT_EQ(inven_state.panel_line, 0);
}

// A rectangle of the inventory window's buffer and the same rectangle of the
// screen, where the window stands at (80, 0).
struct Shown {
    std::vector<unsigned char> window, screen;
    bool operator==(const Shown&) const = default;
};
Shown shown_area(int x, int y, int width, int height) {
    Shown shown;
    const unsigned char* buffer = win_get_buf(inven_state.window);
    const int pitch = win_get_width(inven_state.window);
    PlatTestSurface screen;
    EXPECT_EQ(plat_test_primary_surface(&screen), 0);
    for (int row = y; row < y + height; row++) {
        shown.window.insert(shown.window.end(), buffer + row * pitch + x, buffer + row * pitch + x + width);
        const uint8_t* on_screen = screen.pixels + row * screen.pitch + 80 + x;
        shown.screen.insert(shown.screen.end(), on_screen, on_screen + width);
    }
    return shown;
}

// The text panel drawn again on an open screen, after each change, against the
// panel a screen opened afresh draws: the same pixels in the window and on the
// screen, also over a message written into the panel and after the colour
// tables changed under the text's palette index.
TEST_F(InvenScreenTest, ThePanelDrawnAgainShowsWhatAFreshScreenDraws) {
    // The panel's font with its ink half way between the text's colour and
    // what lies under it, so that its pixels follow the colour tables.
    AafFontDesc font;
    ASSERT_TRUE(aaffont_from_design(AafDesignOptions{}, &font));
    for (AafGlyphLevels& glyph : font.glyphs) {
        for (uint8_t& level : glyph.levels) level = level != 0 ? 4 : 0;
    }
    ASSERT_EQ(aaffont_write_file("font1.aaf", font), 0);
    ASSERT_EQ(fontmgrInit(), 0);
    give(obj_dude, kPidClub, kObjectInLeftHand);
    Object* rifle = give(obj_dude, kPidRifle, kObjectInRightHand);
    rifle->data.item.weapon.ammo_quantity = 7;
    mouse_hide_cursor();
    open();
    inven_draw_stats();
    win_refresh(inven_state.window);
    unsigned char original[768];
    for (int i = 0; i < 768; i++) original[i] = static_cast<unsigned char>(color_palette[i] * 4);
    const int ink = color_index_of_rgb555[31 << 5];
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"nothing", [] {}},
        {"over a message", [] { inven_display_msg("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj"); }},
        {"stronger", [] { stat_base_store(obj_dude, kStatStrength, stat_base_value(obj_dude, kStatStrength) + 1); }},
        {"hurt", [] { obj_dude->data.critter.hp -= 3; }},
        {"a round fired", [&] { rifle->data.item.weapon.ammo_quantity -= 1; }},
        {"the other colours moved", [&] {
             // Every entry but the ink's takes another red: the ink keeps its
             // index, the mixes of ink and backdrop find other entries.
             unsigned char moved[768];
             std::copy(original, original + 768, moved);
             for (int i = 0; i < 256; i++) {
                 if (i != ink) moved[i * 3] = static_cast<unsigned char>(moved[i * 3] + 128);
             }
             ASSERT_EQ(color_load_palette8(moved, nullptr), 0);
             ASSERT_EQ(color_index_of_rgb555[31 << 5], ink) << "the ink keeps its index";
         }},
        {"over the carry weight", [&] { give(obj_dude, kPidRock, 0, 200); }},
        {"nothing again", [] {}},
    };
    std::vector<Shown> seen;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        inven_draw_stats();
        const Shown again = shown_area(297, 44, 152, 188);
        seen.push_back(again);
        close();
        open();
        win_refresh(inven_state.window);
        inven_draw_stats();
        EXPECT_TRUE(again == shown_area(297, 44, 152, 188));
    }
    EXPECT_FALSE(seen[0] == seen[2]) << "the strength";
    EXPECT_FALSE(seen[4] == seen[5]) << "the colours";
    EXPECT_EQ(color_load_palette8(original, nullptr), 0);
    // The backdrop changed between two openings: the panel's corner, under no
    // text, shows the new one.
    inven_draw_stats();
    close();
    CacheEntry* handle = nullptr;
    int width = 0, height = 0;
    unsigned char* art = art_lock_frame_data_and_size(art_id(kArtTypeInterface, 48, 0, 0, 0), &handle, &width, &height);
    ASSERT_NE(art, nullptr);
    ASSERT_GE(height, 44 + 188);
    const int corner = (44 + 187) * width + 297 + 151;
    const unsigned char was = art[corner];
    art[corner] = static_cast<unsigned char>(was ^ 0x55);
    open();
    inven_draw_stats();
    EXPECT_EQ(win_get_buf(inven_state.window)[(44 + 187) * 499 + 297 + 151], art[corner]);
    art[corner] = was;
    art_unlock(handle);
    close();
    std::remove("font1.aaf");
    EXPECT_EQ(fontmgrInit(), 0);
}

// After the list and the slots are drawn, the whole window is on the screen as
// its buffer holds it, through every change of the slots and the list, and
// the scroll buttons are enabled only where the list can move.
TEST_F(InvenScreenTest, TheListAndTheSlotsGoToTheScreenWithAllThatChanged) {
    mouse_hide_cursor();
    // Eight stacks: the list can move down two rows.
    for (int pid : {int(kPidRock), int(kPidPill), int(kPidClub), int(kPidClip), int(kPidBag), int(kPidVest),
                    int(kPidRifle), int(kPidMoney)}) {
        give(obj_dude, pid);
    }
    open();
    inven_draw_stats();
    inven_draw_list(-1);
    win_refresh(inven_state.window);
    Object* vest = make(kPidVest);
    Object* club = make(kPidClub);
    Object* rifle = make(kPidRifle);
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"nothing", [] {}},
        {"armour", [&] { inven_state.armor = vest; }},
        {"left hand", [&] { inven_state.left_hand = club; }},
        {"both hands", [&] { inven_state.left_hand = inven_state.right_hand = rifle; }},
        {"hands free", [&] { inven_state.left_hand = inven_state.right_hand = nullptr; }},
        {"armour off", [&] { inven_state.armor = nullptr; }},
        {"scrolled down", [] { inven_scroll(&inven_state.left, kInvenCodeLeftDown); }},
        {"scrolled to the end", [] { inven_scroll(&inven_state.left, kInvenCodeLast); }},
        {"scrolled back", [] { inven_scroll(&inven_state.left, kInvenCodeFirst); }},
    };
    auto disabled = [](int top) {
        for (int id = 0; id < 200; id++) {
            Window* window = nullptr;
            const Button* b = win_find_button(id, &window);
            if (b != nullptr && window->id == inven_state.window && b->rect.left == 128 && b->rect.top == top) {
                return (b->flags & kButtonDisabled) != 0;
            }
        }
        ADD_FAILURE() << "no scroll button at " << top;
        return false;
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        inven_draw_list(-1);
        const Shown whole = shown_area(0, 0, 499, 377);
        EXPECT_TRUE(whole.window == whole.screen);
        const int first = inven_state.left.levels[inven_state.left.current].first;
        EXPECT_EQ(disabled(39), first == 0);
        EXPECT_EQ(disabled(62), obj_dude->inventory.count - first <= inven_state.visible_slots);
    }
    inven_state.left_hand = inven_state.right_hand = inven_state.armor = nullptr;
    obj_destroy(vest, nullptr);
    obj_destroy(club, nullptr);
    obj_destroy(rifle, nullptr);
}

TEST_F(InvenScreenTest, QuantitiesShowRoundsAndStayWithinFiveDigits) {
    Object* clip = make(kPidClip);
    Object* rock = make(kPidRock);
    struct Case {
        Object* item;
        int quantity;
        int rounds;
        int dragging;
        const char* text;
    } cases[] = {
        {rock, 1, 0, 0, ""},
        {rock, 2, 0, 0, "x2"},
        {rock, 2, 0, 1, ""},
        {rock, 250000, 0, 0, "x99999"},
        {clip, 3, 2, 0, "x10"},
        {clip, 3, 2, 1, "x9"},
        {clip, 1, 1, 0, "x1"},
        // Quantity and rounds are words of the files: no overflow.
        {clip, 2147483647, 2147483647, 0, "x99999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.item == clip) clip->data.item.ammo.quantity = c.rounds;
        char text[16];
        inven_quantity_text(c.item, c.quantity, c.dragging, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    obj_destroy(clip, nullptr);
    obj_destroy(rock, nullptr);
}

TEST_F(InvenScreenTest, EscapeClosesTheScreenWithThePlayersArtAndHands) {
    Object* club = give(obj_dude, kPidClub, kObjectInRightHand);
    if (intface_get_current_hand() != 1) intface_switch_hand(0);
    post({27});
    EXPECT_EQ(inven_show_inventory(), 0);
    EXPECT_EQ(inven_state.mode, -1);
    EXPECT_EQ(inven_item_in_right_hand(obj_dude), club);
    EXPECT_NE(club->flags & kObjectInRightHand, 0u);
    EXPECT_EQ((obj_dude->fid >> 12) & 0xF, 0) << "the club has weapon code 0";
    EXPECT_EQ(map_processing_paused(), map_was_paused);
}

// An animation of the player that the screen found under way (the map paused
// it: a fidget, a walk; here one that runs until ended) must not put the old
// art back once the map runs again.
TEST_F(InvenScreenTest, ThePlayersNewArtOutlastsAnAnimationTheScreenPaused) {
    Proto* club = nullptr;
    ASSERT_EQ(proto_ptr(kPidClub, &club), 0);
    club->item.data.weapon.animation_code = 2;
    give(obj_dude, kPidClub, kObjectInLeftHand | kObjectInRightHand);
    const int unarmed = obj_dude->fid;
    ASSERT_EQ((unarmed >> 12) & 0xF, 0);
    ASSERT_EQ(anim_begin(kAnimBeginSupersedable | 0x1), 0);
    ASSERT_EQ(anim_register_animate_forever(obj_dude, kAnimStand, 0), 0);
    ASSERT_EQ(anim_end(), 0);
    plat_test_advance_clock(1000);
    anim_tick();
    post({27});
    EXPECT_EQ(inven_show_inventory(), 0);
    EXPECT_EQ((obj_dude->fid >> 12) & 0xF, 2) << "closing gave the player the club's art";
    for (int i = 0; i < 20; i++) {
        plat_test_advance_clock(200);
        anim_tick();
    }
    EXPECT_EQ((obj_dude->fid >> 12) & 0xF, 2) << "and the animation did not take it back";
}

}  // namespace

namespace {

TEST_F(InvenScreenTest, DraggingWithTheMouseMovesTheClubIntoTheHandAndBack) {
    Object* club = give(obj_dude, kPidClub);
    // Row 0 holds the club; press there, let go over the right hand, then
    // drag it back from the hand to the list, and close.
    g_steps = {
        {5, [] { mouse_set_position(kListX, kListY); }},
        {2, [] { plat_test_post_mouse_button(0, 1); }},
        {5, [] { mouse_set_position(kRightHandX, kHandY); }},
        {2, [] { plat_test_post_mouse_button(0, 0); }},
        {5, [club] { EXPECT_EQ(inven_state.right_hand, club); }},
        {1, [] { plat_test_post_mouse_button(0, 1); }},
        {5, [] { mouse_set_position(kListX, kListY); }},
        {2, [] { plat_test_post_mouse_button(0, 0); }},
        {5, [] { input_post_event(27); }},
    };
    EXPECT_EQ(inven_show_inventory(), 0);
    EXPECT_EQ(g_next_step, g_steps.size());
    EXPECT_LT(g_polls, 200000) << "the loop waited for a step that never came";
    EXPECT_TRUE(holds(obj_dude, club));
    EXPECT_EQ(club->flags & (kObjectInLeftHand | kObjectInRightHand), 0u);
}

}  // namespace

namespace {

TEST_F(InvenScreenTest, InExamineModeAHeldButtonOpensTheMenuAndTheRowBelowDrops) {
    Object* rock = give(obj_dude, kPidRock);
    g_steps = {
        {5, [] { mouse_set_position(kListX, kListY); }},
        {2, [] { plat_test_post_mouse_button(1, 1); }},
        {2, [] { plat_test_post_mouse_button(1, 0); }},
        {5, [] { EXPECT_EQ(inven_state.cursor_mode, kInvenCursorExamine); }},
        {1, [] { plat_test_post_mouse_button(0, 1); }},
        // Held past the button's repeat, the menu (look, drop, cancel) is
        // open; 15 pixels down select its second row.
        {400, [] { mouse_set_position(kListX, kListY + 15); }},
        {5, [] { plat_test_post_mouse_button(0, 0); }},
        {5, [] { input_post_event(27); }},
    };
    EXPECT_EQ(inven_show_inventory(), 0);
    EXPECT_EQ(g_next_step, g_steps.size());
    EXPECT_FALSE(holds(obj_dude, rock));
    EXPECT_EQ(rock->tile, kWorldCentre) << "dropped at the player's feet";
}

}  // namespace

// The screen over the sample game's own art and texts, headless.
class InvenOnTheSample : public sample_screen::SampleScreen {};

TEST_F(InvenOnTheSample, TheScreenShowsTheClubInItsListRowAndClosesOnEsc) {
    Object* club = nullptr;
    ASSERT_EQ(obj_create_from_pid(&club, kSampleClubLine), 0);
    ASSERT_EQ(obj_unlink_from_tile(club, nullptr), 0);
    ASSERT_EQ(item_add(obj_dude, club, 1), 0);
    const uint8_t list = barart_colour(kInvenArtColours.list[0], kInvenArtColours.list[1], kInvenArtColours.list[2]);
    const uint8_t orange = barart_colour(kSampleClubRed, kSampleClubGreen, kSampleClubBlue);
    int list_pixels = 0;
    int club_pixels = 0;
    sample_screen::SampleScreen::steps({
        {[] { return sample_screen::top_is(499); },
         [&] {
             const unsigned char* buffer = win_get_buf(sample_screen::top_window());
             for (int y = 35; y < 35 + 6 * 48; y++) {
                 for (int x = 44; x < 108; x++) {
                     const uint8_t pixel = buffer[y * 499 + x];
                     list_pixels += pixel == list;
                     club_pixels += y < 35 + 48 && pixel == orange;
                 }
             }
             input_post_event(27);
         }},
    });
    EXPECT_EQ(inven_show_inventory(), 0);
    expect_steps_taken();
    EXPECT_GT(list_pixels, 1000) << "the list column of the screen's art";
    EXPECT_GT(club_pixels, 50) << "the club in the first row";
    EXPECT_FALSE(sample_screen::top_is(499));
}

namespace {

// A figure whose every rotation is narrower than the one before, all of one
// colour: a picture drawn over the last one without what lay under it shows
// more of that colour than its own frame has.
constexpr uint8_t kTurnColour = 140;
constexpr int kTurnHeight = 60;
int turn_width(int rotation) { return 40 - 5 * rotation; }

class InvenPictureTest : public InvenScreenTest {
 protected:
    std::vector<WorldArt> extra_art() const override {
        FrmDesc turning;
        for (int r = 0; r < 6; ++r) {
            turning.rotations[r].push_back(frmfile_solid_frame(turn_width(r), kTurnHeight, kTurnColour));
        }
        return {{kArtTypeCritters, "hfturnaa.frm", turning}};
    }
    // The critter list's second entry, after the fixture's own.
    static int turning_fid() { return art_id(kArtTypeCritters, 1, 0, 0, 0); }

    // A dead critter on the tile, holding the item.
    Object* body(int tile, int pid) {
        Object* c = critter(0);
        EXPECT_EQ(obj_move_to_tile(c, tile, 0, nullptr), 0);
        c->data.critter.combat.damage_flags |= kDamageDead;
        give(c, pid);
        return c;
    }
};

constexpr uint8_t panel_pixel(int x, int y) { return uint8_t(100 + (3 * x + y) % 9); }

// On the barter screen the pictures lie in the dialogue panel: each turn
// puts back the panel's own pixels before the next rotation is drawn.
TEST_F(InvenPictureTest, BarterPicturesTurnOverThePanelsOwnPixels) {
    const int panel = win_add(0, 290, 640, 190, 0, 0);
    ASSERT_NE(panel, -1);
    unsigned char* pixels = win_get_buf(panel);
    for (int y = 0; y < 190; ++y) {
        for (int x = 0; x < 640; ++x) pixels[y * 640 + x] = panel_pixel(x, y);
    }
    inven_state.barter_panel = panel;
    Object* partner = critter(0);
    partner->fid = turning_fid();
    ASSERT_EQ(obj_move_to_tile(partner, kWorldCentre + 2, 0, nullptr), 0);
    ASSERT_EQ(inven_open_resources(), 0);
    ASSERT_EQ(inven_setup(kInvenWindowBarter, partner), 0);
    inven_state.displayed_fid = turning_fid();  // the player's picture
    // The pictures' boxes in the panel: the player's, the partner's.
    const InvenLayout& layout = inven_layout[kInvenWindowBarter];
    auto check = [&](int x, int y, int rotation) {
        int figure = 0;
        int other = 0;
        for (int row = 0; row < kInvenPictureHeight; ++row) {
            for (int column = 0; column < kInvenPictureWidth; ++column) {
                const uint8_t v = pixels[(y + row) * 640 + x + column];
                if (v == kTurnColour) {
                    ++figure;
                } else if (v != panel_pixel(x + column, y + row)) {
                    ++other;
                }
            }
        }
        EXPECT_EQ(figure, turn_width(rotation) * kTurnHeight) << "rotation " << rotation;
        EXPECT_EQ(other, 0) << "rotation " << rotation;
    };
    for (int turn = 0; turn < 8; ++turn) {
        SCOPED_TRACE(turn);
        inven_state.turn_time = 0;
        partner->rotation = turn % 6;
        inven_turn_picture(partner);
        check(layout.left_picture_x, layout.left_picture_y, inven_state.rotation);
        check(layout.right_picture_x, layout.right_picture_y, partner->rotation);
    }
    inven_teardown();
    inven_close_resources();
    inven_state.barter_panel = -1;
    win_remove(panel);
}

// Two bodies on one tile: the loot screen shows its take-all and the arrows
// between the bodies; the next body's arrow turns the right list to him and
// take-all empties him.
TEST_F(InvenPictureTest, TheLootScreenTakesAllAndStepsBetweenTheBodiesOnATile) {
    Object* first = body(kWorldCentre + 2, kPidRock);
    Object* second = body(kWorldCentre + 2, kPidClub);
    bool take_all_shown = false;
    bool previous_shown = false;
    bool next_shown = false;
    Object* listed = nullptr;
    constexpr int kLootX = 80;  // the window's place on the screen
    auto click = [](int x, int y) {
        return std::vector<Step>{{1, [x, y] { mouse_set_position(kLootX + x, y); }},
                                 {2, [] { plat_test_post_mouse_button(0, 1); }},
                                 {2, [] { plat_test_post_mouse_button(0, 0); }}};
    };
    g_steps = {{2, [&] {
                    take_all_shown = window_shows_art(inven_state.window, 436, 432, 204);
                    previous_shown = window_shows_art(inven_state.window, 122, 436, 162);
                    next_shown = window_shows_art(inven_state.window, 124, 456, 162);
                }}};
    for (const Step& s : click(456 + 10, 162 + 9)) g_steps.push_back(s);
    g_steps.push_back({5, [&] { listed = inven_state.right.levels[0].container; }});
    for (const Step& s : click(432 + 20, 204 + 20)) g_steps.push_back(s);
    g_steps.push_back({5, [] { input_post_event(27); }});
    EXPECT_EQ(inven_loot_screen(obj_dude, first), 0);
    EXPECT_EQ(g_next_step, g_steps.size());
    EXPECT_TRUE(take_all_shown);
    EXPECT_TRUE(previous_shown);
    EXPECT_TRUE(next_shown);
    EXPECT_EQ(listed, second) << "the next body's list";
    EXPECT_EQ(inven_count_pid(obj_dude, kPidClub), 1) << "taken from the second body";
    EXPECT_EQ(inven_count_pid(second, kPidClub), 0);
    EXPECT_EQ(inven_count_pid(obj_dude, kPidRock), 0);
    EXPECT_EQ(inven_count_pid(first, kPidRock), 1) << "the first body kept his";
}

// Each body's hidden items stay its own while the arrows step between the
// bodies, and none is ever listed: stepped to the second body and back to
// the first, then left on the second.
TEST_F(InvenPictureTest, EachBodyKeepsItsHiddenItemsWhileTheArrowsStepBetweenThem) {
    Object* first = body(kWorldCentre + 2, kPidRock);
    Object* second = body(kWorldCentre + 2, kPidClub);
    give(first, kPidToken);
    give(second, kPidToken);
    give(second, kPidToken);
    constexpr int kLootX = 80;
    auto next = [] {
        return std::vector<Step>{{1, [] { mouse_set_position(kLootX + 456 + 10, 162 + 9); }},
                                 {2, [] { plat_test_post_mouse_button(0, 1); }},
                                 {2, [] { plat_test_post_mouse_button(0, 0); }}};
    };
    // What the right list holds at each look: the body shown, its listed
    // pids in order, "token" for a hidden one.
    std::vector<std::string> lists;
    auto look = [&lists] {
        Object* shown = inven_state.right.levels[0].container;
        std::string text;
        for (int i = 0; i < shown->inventory.count; i++) {
            text += inven_state.right.levels[0].container->inventory.items[i].item->pid == kPidToken ? "token " : "item ";
        }
        lists.push_back(text);
    };
    g_steps = {{2, look}};
    for (int step = 0; step < 3; step++) {
        for (const Step& s : next()) g_steps.push_back(s);
        g_steps.push_back({5, look});
    }
    g_steps.push_back({5, [] { input_post_event(27); }});
    EXPECT_EQ(inven_loot_screen(obj_dude, first), 0);
    EXPECT_EQ(g_next_step, g_steps.size());
    EXPECT_EQ(lists, (std::vector<std::string>{"item ", "item ", "item ", "item "})) << "no hidden item listed";
    EXPECT_EQ(inven_count_pid(first, kPidToken), 1) << "the first body's own";
    EXPECT_EQ(inven_count_pid(second, kPidToken), 2) << "the second body's own";
    EXPECT_EQ(inven_count_pid(first, kPidRock), 1);
    EXPECT_EQ(inven_count_pid(second, kPidClub), 1);
    EXPECT_EQ(inven_count_pid(obj_dude, kPidToken), 0);
}

// Stealing from the living there is no take-all and no other body to
// step to: the loot screen's own background shows where they would be.
TEST_F(InvenPictureTest, StealingOffersNeitherTakeAllNorTheOtherBodies) {
    Object* victim = critter(0);
    ASSERT_EQ(obj_move_to_tile(victim, kWorldCentre + 2, 0, nullptr), 0);
    give(victim, kPidRock);
    body(kWorldCentre + 2, kPidClub);
    bool take_all_shown = true;
    bool next_shown = true;
    g_steps = {{2, [&] {
                    take_all_shown = window_shows_art(inven_state.window, 436, 432, 204);
                    next_shown = window_shows_art(inven_state.window, 124, 456, 162);
                    input_post_event('A');
                }},
               {5, [] { input_post_event(27); }}};
    EXPECT_EQ(inven_steal_screen(obj_dude, victim), 0);
    EXPECT_EQ(g_next_step, g_steps.size());
    EXPECT_FALSE(take_all_shown);
    EXPECT_FALSE(next_shown);
    EXPECT_EQ(inven_count_pid(victim, kPidRock), 1) << "'A' takes nothing from the living";
}

using sample_screen::after;

// The inventory over the sample's temple, where a dropped item has a floor.
class InvenMenuOnTheSample : public sample_screen::SampleScreen {
 protected:
    void SetUp() override {
        SampleScreen::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(main_load_new_map("artemple.map"), 0) << debug_captured();
        ASSERT_NE(obj_dude->tile, -1);
    }
};

// The action icons drawn on the screen within the columns around x, from
// the top down, by their codes, "*" on the lit one: each icon a face of its
// own shade in a frame, lit in the highlight colour.
std::string drawn_menu(int x) {
    PlatTestSurface screen;
    if (plat_test_primary_surface(&screen) != 0) return "no screen";
    const uint8_t lit = barart_colour(kBarArtIconLitRgb[0], kBarArtIconLitRgb[1], kBarArtIconLitRgb[2]);
    std::vector<std::pair<int, std::string>> found;
    for (int code = 0; code < 10; code++) {
        const uint8_t shade = barart_colour(kBarArtIconRgb[code][0], kBarArtIconRgb[code][1], kBarArtIconRgb[code][2]);
        int top = -1, left = -1, rows = 0;
        for (int y = 0; y < 380; y++) {
            bool row = false;
            for (int px = std::max(0, x - 80); px < std::min(screen.width, x + 80); px++) {
                if (screen.pixels[y * screen.pitch + px] != shade) continue;
                if (top == -1) top = y, left = px;
                row = true;
            }
            rows += row;
        }
        // An icon's face is 38 rows high; fewer are something else's.
        if (rows < 30) continue;
        const bool is_lit = top > 0 && screen.pixels[(top - 1) * screen.pitch + left] == lit;
        found.push_back({top, std::to_string(code) + (is_lit ? "*" : "")});
    }
    std::sort(found.begin(), found.end());
    std::string text;
    for (const auto& [top, word] : found) text += (text.empty() ? "" : " ") + word;
    return text.empty() ? "none" : text;
}

// Every entry of the salve's and the club's menus, held open in examine mode
// and released on: the menu is drawn where the button went down with its
// own pointer, no other pointer drawn over its rows, and the entry lit is
// the one that acts.
TEST_F(InvenMenuOnTheSample, TheActionMenuIsDrawnWhileHeldAndEachEntryDoesWhatItShows) {
    enum Effect { kExamined, kHealed, kDropped, kNothing };
    struct Case {
        const char* what;
        int pid;
        int row;  // the menu row released on
        const char* menu;
        Effect effect;
        int jump = 0;  // one move of this many pixels in place of 11 a row
    } cases[] = {
        {"the salve: look", kSampleSalveLine, 0, "3* 6 1 0", kExamined},
        {"the salve: use", kSampleSalveLine, 1, "3* 6 1 0", kHealed},
        {"the salve: drop", kSampleSalveLine, 2, "3* 6 1 0", kDropped},
        {"the salve: cancel", kSampleSalveLine, 3, "3* 6 1 0", kNothing},
        {"the club: look", kSampleClubLine, 0, "3* 1 0", kExamined},
        {"the club: drop", kSampleClubLine, 1, "3* 1 0", kDropped},
        {"the club: cancel", kSampleClubLine, 2, "3* 1 0", kNothing},
        {"the salve: one jump of 40 onto the drop box lights and uses one row down", kSampleSalveLine, 1,
         "3* 6 1 0", kHealed, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The club under the salve: the salve is the list's first row.
        Object* club = nullptr;
        Object* salve = nullptr;
        ASSERT_EQ(obj_create_from_pid(&club, kSampleClubLine), 0);
        ASSERT_EQ(obj_create_from_pid(&salve, kSampleSalveLine), 0);
        for (Object* item : {club, salve}) {
            ASSERT_EQ(obj_unlink_from_tile(item, nullptr), 0);
            ASSERT_EQ(item_add(obj_dude, item, 1), 0);
        }
        Object* item = c.pid == kSampleSalveLine ? salve : club;
        const int x = 156;
        const int y = c.pid == kSampleSalveLine ? 59 : 59 + 48;
        const int max_hp = stat_value(obj_dude, kStatMaxHitPoints);
        critter_change_hp(obj_dude, 10 - stat_value(obj_dude, kStatCurrentHitPoints));
        ASSERT_EQ(stat_value(obj_dude, kStatCurrentHitPoints), 10);
        // The monitor's last lines, newest first.
        auto monitor = [] {
            std::string text;
            for (int age = 0; age < 5; age++) text += std::string(monitor_line(age) ? monitor_line(age) : "") + "|";
            return text;
        };
        std::string menu;
        bool pointer_blank = false;
        std::vector<unsigned char> panel_before, panel_after;
        auto panel = [](std::vector<unsigned char>* out) {
            const unsigned char* buffer = win_get_buf(sample_screen::top_window());
            out->assign(buffer + 44 * 499 + 297, buffer + 44 * 499 + 297 + 152);
            for (int y = 45; y < 44 + 188; y++) out->insert(out->end(), buffer + y * 499 + 297, buffer + y * 499 + 449);
        };
        std::vector<sample_screen::Step> plan = {
            {[] { return sample_screen::top_is(499); }, [=] { mouse_set_position(x, y); }},
            {after(3), [] { plat_test_post_mouse_button(1, 1); }},
            {after(3), [] { plat_test_post_mouse_button(1, 0); }},
            {after(5), [&] {
                 panel(&panel_before);
                 plat_test_post_mouse_button(0, 1);
             }},
            // Once the menu is up (its first row lit), what the screen shows;
            // a menu that never shows is seen long after the button's repeat.
            {[late = after(3000)] { return drawn_menu(x).find('*') != std::string::npos || late(); },
             [&] {
                 menu = drawn_menu(x);
                 unsigned char* pixels = nullptr;
                 int width = 0, height = 0, pitch = 0, hot_x = 0, hot_y = 0, transparent = 0;
                 mouse_get_cursor_shape(&pixels, &width, &height, &pitch, &hot_x, &hot_y, &transparent);
                 // The menu's own pointer stands where the button went
                 // down; the system cursor draws nothing over the rows.
                 pointer_blank = mouse_is_hidden() == 0 && pixels != nullptr;
                 for (int py = 0; py < height && pointer_blank; py++) {
                     for (int px = 0; px < width; px++) pointer_blank = pointer_blank && pixels[py * pitch + px] == transparent;
                 }
             }},
        };
        // Each row more than ten pixels below the last.
        for (int row = 1; row <= c.row && c.jump == 0; row++) {
            plan.push_back({after(3), [=] { mouse_set_position(x, y + 11 * row); }});
        }
        if (c.jump != 0) plan.push_back({after(3), [=] { mouse_set_position(x, y + c.jump); }});
        plan.push_back({after(3), [] { plat_test_post_mouse_button(0, 0); }});
        int width_after = 0;
        plan.push_back({after(10), [&] {
                             mouse_get_cursor_shape(nullptr, &width_after, nullptr, nullptr, nullptr, nullptr, nullptr);
                             panel(&panel_after);
                             input_post_event(27);
                         }});
        steps(std::move(plan));
        EXPECT_EQ(inven_show_inventory(), 0);
        expect_steps_taken();
        EXPECT_EQ(menu, c.menu) << "the menu drawn where the button went down";
        EXPECT_TRUE(pointer_blank) << "a second pointer drawn over the menu's rows";
        EXPECT_GT(width_after, 1) << "the pointer given back after the release";
        int px = 0, py = 0;
        mouse_get_position(&px, &py);
        EXPECT_EQ(py, c.jump != 0 ? y + c.jump : y + 11 * c.row) << "the pointer stays where the button went up";
        const bool carried = inven_count_pid(obj_dude, c.pid) == 1;
        // A used salve is gone for good.
        const bool on_floor = c.effect != kHealed && item->tile == obj_dude->tile;
        const int hp = stat_value(obj_dude, kStatCurrentHitPoints);
        const std::string monitor_after = monitor();
        switch (c.effect) {
        case kExamined:
            EXPECT_TRUE(carried);
            EXPECT_EQ(hp, 10);
            EXPECT_NE(panel_after, panel_before) << "the panel shows the item's description";
            break;
        case kHealed:
            EXPECT_FALSE(carried) << "used up";
            EXPECT_EQ(hp, std::min(20, max_hp));
            EXPECT_NE(monitor_after.find("You gain 10"), std::string::npos) << monitor_after;
            break;
        case kDropped:
            EXPECT_FALSE(carried);
            EXPECT_TRUE(on_floor) << "at the player's feet";
            EXPECT_EQ(hp, 10);
            break;
        case kNothing:
            EXPECT_TRUE(carried);
            EXPECT_EQ(hp, 10);
            EXPECT_EQ(panel_after, panel_before);
            break;
        }
        // What is left goes for the next case.
        for (Object* left : {club, salve}) {
            if (c.effect == kHealed && left == salve) continue;
            item_remove(obj_dude, left, 1);
            obj_destroy(left, nullptr);
        }
    }
}

}  // namespace
