// A small world for the tests of the game's opcode families: the player and
// critters (10 hit points) on the map with the interface bar, items of known kinds, the
// animation sequencer on the test clock, and programs assembled from their
// text whose script record gives them their own object, so that the opcodes
// find the calling script as they do in the game.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/intface.h"
#include "game/item.h"
#include "game/main.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/proto.h"
#include "game/scripts.h"
#include "game/scripts_internal.h"
#include "game/queue.h"
#include "platform/plat_test.h"
#include "tests/int/script_test_util.h"
#include "tests/int/ui_test_util.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"

enum : int32_t {
    kIxPidGuard = 0x01000001,
    kIxPidRat = 0x01000002,
    kIxPidArmour = 0x00000001,
    kIxPidKnife = 0x00000002,
    kIxPidStone = 0x00000003,
    kIxPidBag = 0x00000004,
    kIxDudeTile = kWorldCentre,
    kIxGuardTile = kWorldCentre + 4,
};

// Critter art of index 0 ("hmwarr") beyond its standing: the plain fall 20,
// the lying poses 48 and 49 after falls, the two get-ups, and the violent
// deaths 51, 52, 53, 55, 62 and 63; a few frames each, action frame 2.
inline std::vector<WorldArt> intextra_world_art() {
    FrmDesc frm;
    for (int i = 0; i < 3; ++i) frm.rotations[0].push_back(frmfile_solid_frame(20, 30, 50));
    frm.action_frame = 2;
    std::vector<WorldArt> art;
    for (const char* code : {"ba", "ra", "rb", "ch", "cj", "rd", "re", "rf", "rh", "ro", "rp"}) {
        art.push_back({kArtTypeCritters, std::string("hmwarr") + code + ".frm", frm});
    }
    return art;
}

class IntextraWorld : public ScriptTest {
 protected:
    Object* guard = nullptr;

    void SetUp() override {
        ui_start();
        std::string error;
        ASSERT_TRUE(world_start(intextra_world_art(), &error, kWorldWithBar)) << error;
        ASSERT_EQ(intface_init(), 0);
        ScriptTest::SetUp();
        proto_fixture_add(proto_fixture_record(kIxPidGuard, kWorldFidCritter), "guard");
        proto_fixture_add(proto_fixture_record(kIxPidRat, kWorldFidCritter), "rat");
        add_item(kIxPidArmour, kItemArmor, "armour");
        add_item(kIxPidKnife, kItemWeapon, "knife");
        add_item(kIxPidStone, kItemMisc, "stone");
        Proto bag = proto_fixture_record(kIxPidBag, kWorldFidItem);
        bag.item.type = kItemContainer;
        bag.item.data.container.max_size = 100;
        proto_fixture_add(bag, "bag");
        plat_test_set_clock(100000);
        // The bar's counters roll frame by frame on the clock.
        plat_test_step_clock(1);
        game_clock_set_ticks(1000);
        queue_init();
        combat_state = 0;
        ASSERT_EQ(anim_init(), 0);
        obj_dude->flags &= ~static_cast<uint32_t>(kObjectHidden);
        ASSERT_EQ(obj_move_to_tile(obj_dude, kIxDudeTile, 0, nullptr), 0);
        guard = critter_at(kIxPidGuard, kIxGuardTile);
        scripts_clear_requests();
        game_loop_exit = 0;
    }

    void TearDown() override {
        for (int sid : sids_) scr_remove(sid);
        sids_.clear();
        scripts_clear_requests();
        anim_exit();
        queue_exit();
        combat_state = 0;
        game_loop_exit = 0;
        ScriptTest::TearDown();
        proto_fixture_clear();
        intface_exit();
        world_stop();
        ui_stop();
        plat_test_use_real_clock();
    }

    static void add_item(int32_t pid, int type, const std::string& name) {
        Proto p = proto_fixture_record(pid, kWorldFidItem);
        p.item.type = type;
        proto_fixture_add(p, name);
    }

    static Object* critter_at(int32_t pid, int tile) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidCritter, pid), 0);
        EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        // Alive: a critter without hit points counts as dead.
        obj->data.critter.hp = 10;
        return obj;
    }

    // An item lying on the map at the tile.
    static Object* item_at(int32_t pid, int tile) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidItem, pid), 0);
        EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        return obj;
    }

    // An item put into the holder's inventory, quantity units of it.
    static Object* held_by(Object* holder, int32_t pid, int quantity = 1, uint32_t flags = 0) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidItem, pid), 0);
        EXPECT_EQ(obj_unlink_from_tile(obj, nullptr), 0);
        EXPECT_EQ(item_add(holder, obj, quantity), 0);
        obj->flags |= flags;
        return obj;
    }

    static std::string h(const Object* obj) { return std::to_string(obj_handle(obj)); }

    // Runs the body as the start-up code of a program whose script record
    // has self as its own object and target, or of one without a record.
    Program* run_as(Object* self, const std::string& body, bool with_record = true) {
        Program* p = load(".start\n" + body + "\nstop_prog\n");
        if (p == nullptr) return nullptr;
        if (with_record) {
            int sid = -1;
            ScriptRecord* r = nullptr;
            EXPECT_EQ(scr_create(&sid, kScriptTypeCritter), 0);
            EXPECT_EQ(scr_ptr(sid, &r), 0);
            r->self = self;
            r->target = self;
            r->program = p;
            sids_.push_back(sid);
        }
        runProgram(p);
        executeProgram(p, -1);
        return p;
    }

    // The integer the program left on its stack; -99999 when there is none.
    static int32_t result(Program* p) {
        if (p == nullptr || p->failed || p->dataTop < kProgramValueSize) return -99999;
        const uint16_t type = popDataShort(p);
        const int32_t value = popDataLong(p);
        return type == VALUE_INT ? value : -99998;
    }

    // The text the program left on its stack, or "<none>".
    static std::string text_result(Program* p) {
        if (p == nullptr || p->failed || p->dataTop < kProgramValueSize) return "<none>";
        const uint16_t type = popDataShort(p);
        const int32_t value = popDataLong(p);
        if (type != VALUE_DYNAMIC_STRING) return "<type " + std::to_string(type) + ">";
        const char* text = getProgramString(p, type, value);
        return text != nullptr ? text : "<null>";
    }

    static void frames_until_idle(Object* obj, int limit = 200) {
        for (int i = 0; i < limit && anim_busy(obj) != 0; ++i) {
            plat_test_advance_clock(100);
            anim_tick();
        }
    }

    static int animation_of(const Object* obj) { return (obj->fid >> 16) & 0xFF; }

 private:
    std::vector<int> sids_;
};
