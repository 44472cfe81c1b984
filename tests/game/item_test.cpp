#include "game/item.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/gconfig.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/scripts.h"
#include "game/stat.h"
#include "plib/debug.h"
#include "game/intface.h"
#include "tests/int/ui_test_util.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/test_util.h"
#include "tests/support/world_fixture.h"

namespace {

enum : int32_t {
    kPidRock = 0x00000001,
    kPidBox = 0x00000002,  // a container of size 10
    kPidBullets = 0x00000003,  // boxes of 20 rounds, weight 2, cost 30
    kPidPistol = 0x00000004,   // capacity 24, weight 5, cost 100
    kPidArmor = 0x00000005,
    kPidHiddenTag = 0x00000006,
    kPidBattery = 0x00000007,
    kPidCharger = 0x00000008,  // misc, takes batteries
    kPidNoBox = 0x00000009,    // ammunition with a box size of 0
    kPidLead = 0x0000000A,  // small and heavy
    kPidLeather = 0x00000003 + 229,  // 232: weighs half
    kPidPorter = 0x01000001,
    kPidDog = 0x01000002,  // body type 1
};

class ItemTest : public testing::Test {
 protected:
    void SetUp() override {
        std::string error;
        ui_start();
        ASSERT_TRUE(world_start({}, &error, kWorldWithBar)) << error;
        ASSERT_EQ(intface_init(), 0);
        ASSERT_EQ(config_set_string(&game_config, "system", "language", "english"), 1);
        make_host_dirs("text/english/game");
        write_host_file("text/english/game/item.msg",
                        std::string("{5}{}{out %s}\n{6}{}{on %s}\n{7}{}{off %s}\n{8}{}{reading %d}\n"
                                    "{9}{}{carry %s}\n{500}{}{too dark}\n"));
        game_clock_set_ticks(1000);
        queue_init();
        add_item(kPidRock, kItemMisc, 3, 7, 2);
        Proto box = item_record(kPidBox, kItemContainer, 4, 5, 3);
        box.item.data.container.max_size = 10;
        proto_fixture_add(box, "box");
        Proto bullets = item_record(kPidBullets, kItemAmmo, 1, 2, 30);
        bullets.item.data.ammo = {9, 20, 0, 0, 1, 1};
        proto_fixture_add(bullets, "bullets");
        Proto no_box = item_record(kPidNoBox, kItemAmmo, 1, 2, 30);
        no_box.item.data.ammo = {9, 0, 0, 0, 1, 1};
        proto_fixture_add(no_box, "nobox");
        Proto pistol = item_record(kPidPistol, kItemWeapon, 2, 5, 100);
        pistol.item.data.weapon.caliber = 9;
        pistol.item.data.weapon.ammo_capacity = 24;
        pistol.item.data.weapon.ammo_type_pid = kPidBullets;
        proto_fixture_add(pistol, "pistol");
        add_item(kPidArmor, kItemArmor, 5, 30, 200);
        add_item(kPidLeather, kItemArmor, 5, 30, 200);
        Proto tag = item_record(kPidHiddenTag, kItemMisc, 1, 50, 0);
        tag.item.action_flags = kItemHiddenItem;
        proto_fixture_add(tag, "tag");
        add_item(kPidBattery, kItemMisc, 1, 1, 5);
        add_item(kPidLead, kItemMisc, 1, 40, 5);
        Proto charger = item_record(kPidCharger, kItemMisc, 2, 2, 5);
        charger.item.data.misc.power_type_pid = kPidBattery;
        proto_fixture_add(charger, "charger");
        for (int pid : {kPidLight, kPidLightOn, kPidDetector, kPidDetectorOn, kPidMotionScanner}) {
            Proto device = item_record(pid, kItemMisc, 1, 1, 10);
            device.item.data.misc.charges = 3;
            proto_fixture_add(device, "device" + std::to_string(pid));
        }
        add_item(kPidMoney, kItemMisc, 0, 0, 1);
        Proto porter = proto_fixture_record(kPidPorter, kWorldFidCritter);
        // Carry weight 100: the derived 50 of the lowest strength, and a bonus.
        porter.critter.data.base_stats[12] = 50;
        porter.critter.data.bonus_stats[12] = 50;
        porter.critter.data.base_stats[7] = 10;
        proto_fixture_add(porter, "porter");
        Proto dog = porter;
        dog.critter.pid = kPidDog;
        dog.critter.data.body_type = 1;
        proto_fixture_add(dog, "dog");
        // The names of records added after the first are read at a new start.
        proto_exit();
        ASSERT_EQ(proto_init(), 0);
        ASSERT_EQ(item_init(), 0);
        monitor_clear();
    }
    void TearDown() override {
        item_exit();
        queue_exit();
        proto_fixture_clear();
        intface_exit();
        world_stop();
        ui_stop();
    }

    static Proto item_record(int pid, int type, int size, int weight, int cost) {
        Proto p = proto_fixture_record(pid, kWorldFidItem);
        p.item.message_id = 100 * (pid & kPidIndexMask);  // its name
        p.item.type = type;
        p.item.size = size;
        p.item.weight = weight;
        p.item.cost = cost;
        return p;
    }
    static void add_item(int pid, int type, int size, int weight, int cost) {
        proto_fixture_add(item_record(pid, type, size, weight, cost), "item" + std::to_string(pid));
    }
    static Object* make(int pid) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidItem, pid), 0);
        EXPECT_EQ(obj_unlink_from_tile(obj, nullptr), 0);
        return obj;
    }
    static Object* make_critter(int pid, int tile = kWorldCentre + 2) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidCritter, pid), 0);
        EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        return obj;
    }
    std::vector<std::string> lines() {
        std::vector<std::string> got = monitor_messages();
        monitor_clear();
        return got;
    }
};

// Sets data word n of an object, named by its type or not.
void set_word(Object* o, int n, int32_t value) {
    std::memcpy(reinterpret_cast<unsigned char*>(&o->data) + sizeof(int32_t) * n, &value,
                sizeof value);
}

// Units stack when their words agree, counts of ammunition and money aside;
// hand, worn and queued items, containers, items holding others and
// different scripts never stack, whether the stack or the newcomer differs.
TEST_F(ItemTest, StacksJoinOnlyEqualItems) {
    struct Case {
        const char* what;
        int pid;
        void (*change)(Object*);
        bool joins;
        bool on_stack = false;  // the change is made to the first unit, not the newcomer
    } cases[] = {
        {"equal rocks", kPidRock, [](Object*) {}, true},
        {"a rock with another word", kPidRock, [](Object* o) { o->data.item.misc.charges = 1; },
         false},
        {"a rock with another flag word", kPidRock,
         [](Object* o) { o->data.item.updated_flags = 4; }, false},
        {"a rock with another fifth word", kPidRock, [](Object* o) { set_word(o, 4, 9); }, false},
        {"a rock beside a stack with another fifth word", kPidRock,
         [](Object* o) { set_word(o, 4, 9); }, false, true},
        {"a rock with a sixth word of its own", kPidRock, [](Object* o) { set_word(o, 5, 9); },
         true},
        {"ammunition with another count", kPidBullets,
         [](Object* o) { o->data.item.ammo.quantity = 3; }, true},
        {"ammunition with another flag word", kPidBullets,
         [](Object* o) { o->data.item.updated_flags = 4; }, false},
        {"ammunition with another third word", kPidBullets, [](Object* o) { set_word(o, 2, 7); },
         false},
        {"ammunition with another fifth word", kPidBullets, [](Object* o) { set_word(o, 4, 7); },
         false},
        {"money with another amount", kPidMoney, [](Object* o) { o->data.item.misc.charges = 9; },
         true},
        {"money with another third word", kPidMoney, [](Object* o) { set_word(o, 2, 7); }, false},
        {"a rock in a hand", kPidRock, [](Object* o) { o->flags |= kObjectInLeftHand; }, false},
        {"a rock beside a stack in a hand", kPidRock,
         [](Object* o) { o->flags |= kObjectInRightHand; }, false, true},
        {"worn armour", kPidArmor, [](Object* o) { o->flags |= kObjectWorn; }, false},
        {"armour beside a worn stack", kPidArmor, [](Object* o) { o->flags |= kObjectWorn; }, false,
         true},
        {"a rock with events", kPidRock, [](Object* o) { o->flags |= kObjectQueued; }, false},
        {"a rock beside a stack with events", kPidRock,
         [](Object* o) { o->flags |= kObjectQueued; }, false, true},
        {"a rock holding a rock", kPidRock, [](Object* o) { item_add(o, make(kPidRock), 1); },
         false},
        {"a rock beside a stack holding a rock", kPidRock,
         [](Object* o) { item_add(o, make(kPidRock), 1); }, false, true},
        {"a rock with a script", kPidRock, [](Object* o) { o->script_id = 77; }, false},
        {"boxes", kPidBox, [](Object*) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* owner = make_critter(kPidPorter);
        Object* first = make(c.pid);
        if (c.pid == kPidBullets) first->data.item.ammo.quantity = 5;
        if (c.on_stack) c.change(first);
        ASSERT_EQ(item_add(owner, first, 2), 0);
        Object* second = make(c.pid);
        if (!c.on_stack) c.change(second);
        ASSERT_EQ(item_add(owner, second, 3), 0);
        if (c.joins) {
            ASSERT_EQ(owner->inventory.count, 1);
            EXPECT_EQ(owner->inventory.items[0].item, second);  // the newer object stays
            EXPECT_EQ(owner->inventory.items[0].quantity, c.pid == kPidBullets ? 4 : 5);
        } else {
            EXPECT_EQ(owner->inventory.count, 2);
        }
        EXPECT_EQ(second->owner, owner);
        second->script_id = -1;
        obj_destroy(owner, nullptr);
    }

    Object* owner = make_critter(kPidPorter);
    Object* rock = make(kPidRock);
    ASSERT_EQ(item_add(owner, rock, 1), 0);
    debug_capture_start();
    EXPECT_EQ(item_add(owner, rock, 4), 0);
    debug_capture_stop();
    EXPECT_NE(debug_captured().find("Warning! Attempt to add same item twice in item_add()"), std::string::npos);
    EXPECT_EQ(owner->inventory.items[0].quantity, 1);
    Object* none = make(kPidRock);
    EXPECT_EQ(item_add(owner, none, 0), -1);
    obj_destroy(none, nullptr);

    // A stack counts in one int: a unit more than that is refused.
    owner->inventory.items[0].quantity = INT_MAX - 1;
    Object* more = make(kPidRock);
    EXPECT_EQ(item_add(owner, more, 2), -1);
    EXPECT_EQ(owner->inventory.items[0].quantity, INT_MAX - 1);
    EXPECT_EQ(owner->inventory.items[0].item, rock);
    EXPECT_EQ(more->owner, nullptr);
    obj_destroy(more, nullptr);
    EXPECT_EQ(item_add(owner, make(kPidRock), 1), 0);
    EXPECT_EQ(owner->inventory.items[0].quantity, INT_MAX);
}

// Boxes of rounds joining a stack pool their rounds: 15 + 10 of 20 a box
// leaves 5 in the new box and one unit more.
TEST_F(ItemTest, AmmunitionJoiningAStackPoolsItsRounds) {
    Object* owner = make_critter(kPidPorter);
    Object* old_box = make(kPidBullets);
    old_box->data.item.ammo.quantity = 15;
    ASSERT_EQ(item_add(owner, old_box, 2), 0);
    Object* new_box = make(kPidBullets);
    new_box->data.item.ammo.quantity = 10;
    ASSERT_EQ(item_add(owner, new_box, 3), 0);
    ASSERT_EQ(owner->inventory.count, 1);
    EXPECT_EQ(owner->inventory.items[0].item, new_box);
    EXPECT_EQ(owner->inventory.items[0].quantity, 5);
    EXPECT_EQ(new_box->data.item.ammo.quantity, 5);

    // Taking two boxes: the stack keeps a fresh full box.
    ASSERT_EQ(item_remove(owner, new_box, 2), 0);
    ASSERT_EQ(owner->inventory.count, 1);
    EXPECT_NE(owner->inventory.items[0].item, new_box);
    EXPECT_EQ(owner->inventory.items[0].quantity, 3);
    EXPECT_EQ(owner->inventory.items[0].item->data.item.ammo.quantity, 20);
    EXPECT_EQ(owner->inventory.items[0].item->owner, owner);
    EXPECT_EQ(owner->inventory.items[0].item->tile, -1);
    EXPECT_EQ(new_box->owner, nullptr);
    EXPECT_EQ(item_remove(owner, owner->inventory.items[0].item, 4), -1);
    obj_destroy(new_box, nullptr);
}

// The receiver's checks: critters carry by body type and weight,
// containers by size (and their holder's weight), a misc item takes only
// its charge.
TEST_F(ItemTest, CheckedAddingAnswersByTheReceiver) {
    Object* porter = make_critter(kPidPorter);
    Object* dog = make_critter(kPidDog, kWorldCentre + 4);
    Object* box = make(kPidBox);
    Object* charger = make(kPidCharger);
    Object* rock = make(kPidRock);  // size 3, weight 7
    EXPECT_EQ(item_add_checked(dog, rock, 1), -5);
    EXPECT_EQ(item_add_checked(porter, rock, 15), -6);  // 105 > 100
    EXPECT_EQ(item_add_checked(porter, rock, 0), -1);
    EXPECT_EQ(item_add_checked(charger, rock, 1), -1);
    Object* stone = make(kPidRock);
    EXPECT_EQ(item_add_checked(rock, stone, 1), -1);
    obj_destroy(stone, nullptr);
    Object* battery = make(kPidBattery);
    EXPECT_EQ(item_add_checked(charger, battery, 1), 0);
    EXPECT_EQ(item_add_checked(box, rock, 4), -6);  // 12 > 10
    Object* pebble = make(kPidRock);
    pebble->data.item.misc.charges = 1;  // keeps it apart from the rock
    ASSERT_EQ(item_add_checked(box, pebble, 2), 0);
    EXPECT_EQ(item_container_contents_size(box), 6);
    EXPECT_EQ(item_add_checked(box, rock, 2), -6);  // 6 + 6 > 10
    EXPECT_EQ(item_add_checked(box, rock, 1), 0);
    EXPECT_EQ(item_add_checked(porter, box, 1), 0);
    EXPECT_EQ(item_inventory_weight(porter), 5 + 7 * 3);
    Object* heavy = make(kPidArmor);  // size 5, weight 30
    EXPECT_EQ(item_add_checked(box, heavy, 1), -6);  // 9 + 5 > 10
    box->inventory.items[0].quantity = 1;  // one pebble less
    EXPECT_EQ(item_container_contents_size(box), 6);
    EXPECT_EQ(item_add_checked(porter, heavy, 3), -6);  // 19 + 90 > 100
    EXPECT_EQ(item_add_checked(porter, heavy, 2), 0);
    // The box's holder must carry it too: 79 + 40 > 100.
    Object* lead = make(kPidLead);
    EXPECT_EQ(item_add_checked(box, lead, 1), -6);
    obj_destroy(lead, nullptr);
    obj_destroy(charger, nullptr);
}

// Removal finds the item inside containers at any depth, and a refused move
// puts the items back or, when even that fails, where the giver stands.
TEST_F(ItemTest, RemovalAndMovesNeverLoseItems) {
    Object* porter = make_critter(kPidPorter);
    Object* outer = make(kPidBox);
    Object* inner = make(kPidBox);
    Object* rock = make(kPidRock);
    ASSERT_EQ(item_add(inner, rock, 3), 0);
    ASSERT_EQ(item_add(outer, inner, 1), 0);
    ASSERT_EQ(item_add(porter, outer, 1), 0);
    EXPECT_EQ(item_quantity_of(porter, rock), 3);
    EXPECT_EQ(item_remove(porter, rock, 4), -1);
    ASSERT_EQ(item_remove(porter, rock, 3), 0);
    EXPECT_EQ(inner->inventory.count, 0);
    EXPECT_EQ(rock->owner, nullptr);
    EXPECT_EQ(item_quantity_of(porter, rock), 0);

    // The dog cannot carry: the rock goes back to the porter.
    Object* dog = make_critter(kPidDog, kWorldCentre + 4);
    ASSERT_EQ(item_add(porter, rock, 2), 0);
    EXPECT_EQ(item_transfer(porter, dog, rock, 2), -1);
    EXPECT_EQ(item_quantity_of(porter, rock), 2);
    EXPECT_EQ(dog->inventory.count, 0);
    EXPECT_EQ(item_transfer_unchecked(porter, dog, rock, 2), 0);
    EXPECT_EQ(rock->owner, dog);

    ASSERT_EQ(item_transfer_all(dog, porter), 0);
    EXPECT_EQ(dog->inventory.count, 0);
    EXPECT_EQ(item_remove(porter, rock, 2), 0);
    obj_destroy(rock, nullptr);

    // The porter's stack of INT_MAX equal rocks cannot take the refused one
    // back; it lands on the porter's tile.
    Object* full = make(kPidRock);
    ASSERT_EQ(item_add(porter, full, INT_MAX), 0);
    Object* held = make(kPidRock);
    held->flags |= kObjectInLeftHand;
    ASSERT_EQ(item_add(porter, held, 1), 0);
    EXPECT_EQ(item_transfer(porter, dog, held, 1), -1);
    EXPECT_EQ(held->owner, nullptr);
    EXPECT_EQ(held->tile, porter->tile);
    EXPECT_EQ(held->flags & kObjectInLeftHand, 0u);

    Object* tag = make(kPidHiddenTag);
    ASSERT_EQ(item_add(porter, tag, 1), 0);
    ASSERT_EQ(item_transfer_hidden(porter, dog), 0);
    ASSERT_EQ(dog->inventory.count, 1);
    EXPECT_EQ(dog->inventory.items[0].item, tag);
    EXPECT_EQ(item_destroy_hidden(dog), 0);
    EXPECT_EQ(dog->inventory.count, 0);
}

// Dropping everything: money as one object holding the amount, other
// stacks unit by unit; worn armour's stats come off and the critter looks
// unarmed afterwards.
TEST_F(ItemTest, DroppingTheInventoryLeavesEveryUnitOnTheTile) {
    Object* porter = make_critter(kPidPorter);
    porter->fid = art_id(kArtTypeCritters, 0, 0, 3, 0);
    Object* money = make(kPidMoney);
    ASSERT_EQ(item_add(porter, money, 250), 0);
    ASSERT_EQ(item_add(porter, make(kPidRock), 3), 0);
    Object* armor = make(kPidArmor);
    armor->flags |= kObjectWorn;
    ASSERT_EQ(item_add(porter, armor, 1), 0);
    // Worn, the armour's class is in the porter's bonus; dropped, it leaves.
    Proto* armour_proto = nullptr;
    ASSERT_EQ(proto_ptr(kPidArmor, &armour_proto), 0);
    armour_proto->item.data.armor.armor_class = 6;
    ASSERT_EQ(stat_bonus_store(porter, kStatArmorClass, 6), 0);
    const int tile = kWorldCentre + 10;
    EXPECT_EQ(item_drop_inventory(porter, tile), 0);
    EXPECT_EQ(porter->inventory.count, 0);
    int rocks = 0;
    int moneys = 0;
    int armors = 0;
    for (Object* o = obj_find_first_at_tile(0, tile); o != nullptr; o = obj_find_next_at_tile()) {
        if (o->pid == kPidRock) rocks++;
        if (o->pid == kPidArmor) armors++;
        if (o->pid == kPidMoney) {
            moneys++;
            EXPECT_EQ(o->data.item.misc.charges, 250);
        }
    }
    EXPECT_EQ(rocks, 3);
    EXPECT_EQ(moneys, 1);
    EXPECT_EQ(armors, 1);
    EXPECT_EQ(armor->flags & kObjectWorn, 0u);
    EXPECT_EQ(stat_bonus_value(porter, kStatArmorClass), 0);
    EXPECT_EQ((porter->fid >> 12) & 0xF, 0);
}

// Weights and values from the prototypes, with containers' contents, the
// rounds a weapon holds, hidden items and the half-weight armours; a box
// size of 0 adds nothing and divides nothing.
TEST_F(ItemTest, WeightsAndValuesFollowThePrototypes) {
    Object* pistol = make(kPidPistol);
    pistol->data.item.weapon.ammo_quantity = 25;
    pistol->data.item.weapon.ammo_type_pid = kPidBullets;
    EXPECT_EQ(item_weight_of(pistol), 5 + 2 * 2);
    EXPECT_EQ(item_value(pistol), 100 + 25 * 30 / 20);
    pistol->data.item.weapon.ammo_type_pid = kPidNoBox;
    EXPECT_EQ(item_weight_of(pistol), 5);
    EXPECT_EQ(item_value(pistol), 100);
    pistol->data.item.weapon.ammo_type_pid = 0x00000777;  // no such prototype
    EXPECT_EQ(item_weight_of(pistol), 5);
    EXPECT_EQ(item_value(pistol), 100);

    Object* bullets = make(kPidBullets);
    bullets->data.item.ammo.quantity = 10;
    EXPECT_EQ(item_value(bullets), 15);
    Object* odd = make(kPidNoBox);
    odd->data.item.ammo.quantity = 10;
    EXPECT_EQ(item_value(odd), 30);
    for (auto [pid, weight] : std::vector<std::pair<int, int>>{{kPidHiddenTag, 0}, {kPidLeather, 15}, {kPidArmor, 30}}) {
        Object* item = make(pid);
        EXPECT_EQ(item_weight_of(item), weight) << pid;
        obj_destroy(item, nullptr);
    }
    obj_destroy(odd, nullptr);
    obj_destroy(pistol, nullptr);

    Object* box = make(kPidBox);
    ASSERT_EQ(item_add(box, bullets, 3), 0);
    EXPECT_EQ(item_weight_of(box), 5 + 2 * 3);
    EXPECT_EQ(item_value(box), 3 + 15 + 30 * 2);
    Object* porter = make_critter(kPidPorter);
    ASSERT_EQ(item_add(porter, box, 1), 0);
    Object* rocks = make(kPidRock);
    ASSERT_EQ(item_add(porter, rocks, 1000000), 0);
    ASSERT_EQ(item_add(porter, make(kPidRock), INT_MAX - 1000000), 0);  // joins the stack
    EXPECT_EQ(item_inventory_weight(porter), INT_MAX);  // held to the int range
    EXPECT_EQ(critter_over_carry_weight(porter), 1);
    EXPECT_EQ(item_inventory_value(porter), INT_MAX);
    EXPECT_EQ(item_contains_queued_item(porter), 0);
    bullets->flags |= kObjectQueued;
    EXPECT_EQ(item_contains_queued_item(porter), 1);
}

// An item.msg text is data: one whose conversions are not the caller's is
// shown as it stands, never used as a format.
TEST_F(ItemTest, DeviceTextsWhoseConversionsAreNotTheCallersAreShownAsTheyStand) {
    write_host_file("text/english/game/item.msg",
                    std::string("{6}{}{on %d of %d}\n{8}{}{reading %s}\n{9}{}{carry %n %}\n"));
    item_exit();
    ASSERT_EQ(item_init(), 0);
    Object* detector = make(kPidDetector);
    EXPECT_EQ(item_misc_turn_on(detector), -1);
    EXPECT_EQ(lines(), std::vector<std::string>{"carry %n %"});
    ASSERT_EQ(item_add(obj_dude, detector, 1), 0);
    obj_dude->data.critter.radiation = 42;
    EXPECT_EQ(item_misc_turn_on(detector), 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"on %d of %d", "reading %s"}));
}

// Lights and detectors switch by prototype, spend a charge at each tick and
// go off when empty or at a map change, telling the player.
TEST_F(ItemTest, DevicesSwitchSpendChargesAndGoOff) {
    Object* light = make(kPidLight);
    light->data.item.misc.charges = 2;
    EXPECT_EQ(item_misc_turn_on(light), -1);
    EXPECT_EQ(lines(), std::vector<std::string>{"carry device54"});
    ASSERT_EQ(item_add(obj_dude, light, 1), 0);
    EXPECT_EQ(item_misc_use(obj_dude, light), 0);
    EXPECT_EQ(light->pid, kPidLightOn);
    EXPECT_EQ(item_misc_charges(light), 1);
    EXPECT_EQ(item_device_is_on(light), 1);
    EXPECT_EQ(lines(), std::vector<std::string>{"on device210"});
    game_clock_set_ticks(1600);
    EXPECT_EQ(queue_process_due_events(), 0);
    EXPECT_EQ(item_misc_charges(light), 0);
    EXPECT_EQ(item_device_is_on(light), 0);  // no charge left
    game_clock_set_ticks(2200);
    EXPECT_EQ(queue_process_due_events(), 0);
    EXPECT_EQ(light->pid, kPidLight);
    EXPECT_EQ(queue_has_object_event(light, kQueueDevice), 0);
    EXPECT_EQ(lines(), (std::vector<std::string>{"out device210", "off device54"}));
    // The bar mirrors the hands again: the light is still the one held.
    EXPECT_EQ(light->owner, obj_dude);
    EXPECT_EQ(item_misc_use(obj_dude, light), 0);
    EXPECT_EQ(lines(), std::vector<std::string>{"out device54"});

    Object* detector = make(kPidDetector);
    detector->data.item.misc.charges = 3;
    ASSERT_EQ(item_add(obj_dude, detector, 1), 0);
    obj_dude->data.critter.radiation = 42;
    EXPECT_EQ(item_misc_turn_on(detector), 0);
    EXPECT_EQ(detector->pid, kPidDetectorOn);
    EXPECT_EQ(lines(), (std::vector<std::string>{"on device207", "reading 42"}));
    queue_clear_at_map_change();
    EXPECT_EQ(detector->pid, kPidDetector);
    EXPECT_EQ(queue_has_object_event(detector, kQueueDevice), 0);
    EXPECT_EQ(lines(), std::vector<std::string>{"off device52"});

    Object* scanner = make(kPidMotionScanner);
    scanner->data.item.misc.charges = 1;
    EXPECT_EQ(item_misc_use(obj_dude, scanner), 0);  // the automap opens with the scanner
    EXPECT_EQ(item_misc_charges(scanner), 0);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(item_misc_use(obj_dude, scanner), 0);
    EXPECT_EQ(lines(), std::vector<std::string>{"out device59"});
    Object* rock = make(kPidRock);
    EXPECT_EQ(item_misc_use(obj_dude, rock), -1);
    obj_destroy(rock, nullptr);
    EXPECT_EQ(item_misc_set_charges(scanner, 99), 0);
    EXPECT_EQ(item_misc_charges(scanner), 3);
    EXPECT_EQ(item_misc_set_charges(scanner, -4), 0);
    EXPECT_EQ(item_misc_charges(scanner), 0);

    // A lit light in a hand is read from the hands, not from a flag bit.
    Object* torch = make(kPidLightOn);
    torch->flags |= kObjectInRightHand;
    Object* porter = make_critter(kPidPorter);
    ASSERT_EQ(item_add(porter, torch, 1), 0);
    EXPECT_EQ(item_holder_has_lit_light(porter), 1);
    EXPECT_EQ(porter->flags & kObjectRenderCyan, 0u);
    ASSERT_EQ(item_remove(porter, torch, 1), 0);
    EXPECT_EQ(item_holder_has_lit_light(porter), 0);
    obj_destroy(torch, nullptr);
    obj_destroy(scanner, nullptr);
}

}  // namespace
