#include "game/loadsave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/automap.h"
#include "game/combat.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/gconfig.h"
#include "game/map.h"
#include "game/object.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/trait.h"
#include "game/worldmap.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "plib/xfile.h"
#include "game/intface.h"
#include "tests/int/ui_test_util.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/script_world.h"
#include "tests/support/test_util.h"
#include "tests/support/world_fixture.h"
#include "tests/support/worldmap_fixture.h"
#include "tools/lib/mapfile.h"
#include "tools/lib/ruleblocks.h"
#include "tools/lib/savefile.h"

namespace {

bool host_file_exists(const std::string& path) {
    PlatFile* f = plat_fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    plat_fclose(f);
    return true;
}

const char kSlot[] = "data/SAVEGAME/SLOT01/";

// The files of a folder and their bytes.
std::map<std::string, std::vector<uint8_t>> snapshot(const std::string& dir) {
    std::map<std::string, std::vector<uint8_t>> files;
    PlatFindData data;
    intptr_t h = plat_findfirst((dir + "*").c_str(), &data);
    if (h == -1) return files;
    do {
        if ((data.attrib & kPlatAttrDirectory) == 0) files[data.name] = read_host_file(dir + data.name);
    } while (plat_findnext(h, &data) == 0);
    plat_findclose(h);
    return files;
}

std::vector<std::string> names_of(const std::map<std::string, std::vector<uint8_t>>& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    return names;
}

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

// The first 131 bytes of a header, every field at its offset, written from
// the layout, padded to the header's full size.
std::vector<uint8_t> hand_written_header() {
    std::vector<uint8_t> b(30051, 0);
    std::memcpy(b.data(), "DUNMARL SAVE FILE", 17);
    put16(b, 24, 1);
    put16(b, 26, 2);
    b[28] = 'R';
    std::memset(b.data() + 29, 'N', 32);  // a name filling its field
    std::memcpy(b.data() + 61, "a comment", 9);
    put16(b, 91, 15);
    put16(b, 93, 12);
    put16(b, 95, 2026);
    b[97] = 0;
    b[98] = 0;
    b[99] = 0;
    b[100] = 44;  // 14:30
    put16(b, 101, 7);
    put16(b, 103, 21);
    put16(b, 105, 2242);
    b[107] = 0x01;
    b[108] = 0x02;
    b[109] = 0x03;
    b[110] = 0x04;
    put16(b, 111, 2);
    put16(b, 113, 9);
    std::memcpy(b.data() + 115, "ALPHA.sav", 9);
    return b;
}

class LoadSaveTest : public testing::Test {
 protected:
    void SetUp() override {
        std::string error;
        // The save carries the interface bar's block: the bar must exist.
        ui_start();
        ASSERT_TRUE(world_start({}, &error, kWorldWithBar)) << error;
        ASSERT_EQ(intface_init(), 0) << g_ui_log;
        config_set_string(&game_config, "system", "master_patches", "data");
        make_host_dirs("data/maps");
        make_host_dirs("data/outside");
        make_host_dirs(kSlot);
        xfile_add_path("data");
        ASSERT_TRUE(worldmap_fixture_load({{"alpha", true, false, 3}}));
        game_clock_set_ticks(100);
        // As a game has it from its start.
        ASSERT_EQ(scr_set_dude_script(), 0);
        ASSERT_EQ(automap_init(), 0);
        loadsave_current_slot = 0;
        debug_capture_start();
    }
    void TearDown() override {
        debug_capture_stop();
        plat_test_fail_writes_after(-1);
        plat_test_fail_nth_rename(0);
        loadsave_set_thumbnail(nullptr);
        map_new_map();
        scr_free_all();
        xfile_remove_path("data");
        worldmap_fixture_clear();
        intface_exit();
        world_stop();
        ui_stop();
    }

    static void load_alpha() {
        MapFileDesc desc;
        desc.name = "ALPHA.MAP";
        desc.map_vars = {1, 2};
        ASSERT_EQ(mapfile_write("data/maps/alpha.map", desc), 0);
        ASSERT_EQ(map_load("alpha.map"), 0) << debug_captured();
    }

    static int scan_state(int slot) {
        EXPECT_EQ(loadsave_scan_slots(), 10);
        return loadsave_slot(slot)->state;
    }
};

TEST_F(LoadSaveTest, HeadersGiveTheSlotStates) {
    EXPECT_EQ(scan_state(0), kSlotEmpty);
    const std::vector<uint8_t> good = hand_written_header();
    write_host_file(std::string(kSlot) + "SAVE.DAT", good);
    ASSERT_EQ(scan_state(0), kSlotValid);
    const LoadSaveSlot* s = loadsave_slot(0);
    EXPECT_EQ(std::string(s->character_name), std::string(32, 'N'));
    EXPECT_STREQ(s->comment, "a comment");
    EXPECT_EQ(s->real_day, 15);
    EXPECT_EQ(s->real_month, 12);
    EXPECT_EQ(s->real_year, 2026);
    EXPECT_EQ(s->real_time, 44);
    EXPECT_EQ(s->game_month, 7);
    EXPECT_EQ(s->game_day, 21);
    EXPECT_EQ(s->game_year, 2242);
    EXPECT_EQ(s->game_time, 0x01020304u);
    EXPECT_EQ(s->elevation, 2);
    EXPECT_EQ(s->map, 9);
    EXPECT_STREQ(s->file_name, "ALPHA.sav");

    const struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
        size_t cut;  // 0: whole
        int state;
    } cases[] = {
        {"signature", 3, 'X', 0, kSlotCorrupt},
        {"signature's zero", 17, 'X', 0, kSlotCorrupt},
        {"version 1.1", 27, 1, 0, kSlotOlderVersion},
        {"major version", 25, 2, 0, kSlotOlderVersion},
        {"letter", 28, 'Q', 0, kSlotOlderVersion},
        {"cut in the signature", 0, 'D', 10, kSlotCorrupt},
        {"cut in the texts", 0, 'D', 80, kSlotCorrupt},
        {"cut in the thumbnail", 0, 'D', 20000, kSlotCorrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        bad[c.offset] = c.value;
        if (c.cut != 0) bad.resize(c.cut);
        write_host_file(std::string(kSlot) + "SAVE.DAT", bad);
        EXPECT_EQ(scan_state(0), c.state);
    }
}

TEST_F(LoadSaveTest, SaveLoadAndSaveAgainGiveTheSameFiles) {
    load_alpha();
    map_set_global_var(1, 42);
    std::vector<unsigned char> thumb(kLoadSaveThumbnailSize);
    for (size_t i = 0; i < thumb.size(); ++i) thumb[i] = static_cast<unsigned char>(i * 7);
    loadsave_set_thumbnail(thumb.data());
    std::strcpy(loadsave_slot(0)->comment, "first");
    ASSERT_EQ(loadsave_save_slot(), 0) << debug_captured();
    auto first = snapshot(kSlot);
    EXPECT_EQ(names_of(first), (std::vector<std::string>{"ALPHA.SAV", "AUTOMAP.SAV", "SAVE.DAT"}));
    const std::vector<uint8_t>& dat = first["SAVE.DAT"];
    ASSERT_GT(dat.size(), 30051u);
    EXPECT_EQ(std::memcmp(dat.data() + 131, thumb.data(), thumb.size()), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dat.data()) + 115), "ALPHA.sav");
    // The slot's copies are compressed.
    EXPECT_EQ(first["ALPHA.SAV"][0], 0x1F);
    EXPECT_EQ(first["ALPHA.SAV"][1], 0x8B);

    // Another map's working copy goes away on load; the slot's comes back.
    write_host_file("data/maps/OTHER.SAV", std::string("other"));
    map_set_global_var(1, 0);
    ASSERT_EQ(scan_state(0), kSlotValid);
    ASSERT_EQ(loadsave_load_slot(0), 0) << debug_captured();
    EXPECT_EQ(names_of(snapshot("data/maps/")),
              (std::vector<std::string>{"ALPHA.SAV", "AUTOMAP.DB", "alpha.map"}));
    EXPECT_EQ(map_get_global_var(1), 42);
    // A saved game's map is known by its working copy's name.
    EXPECT_STREQ(map_header.name, "ALPHA.SAV");

    loadsave_set_thumbnail(thumb.data());  // lent for one save at a time
    ASSERT_EQ(loadsave_save_slot(), 0) << debug_captured();
    auto second = snapshot(kSlot);
    EXPECT_EQ(names_of(second), names_of(first));
    // Beyond the real date and time of saving, the saves agree.
    std::vector<uint8_t> a = first["SAVE.DAT"];
    std::vector<uint8_t> b = second["SAVE.DAT"];
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 91; i < 101; ++i) a[i] = b[i] = 0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(second["AUTOMAP.SAV"], first["AUTOMAP.SAV"]);
}

// A playback's clock gives the real date of saving too: noon of the first of
// January 2000 and the clock's time, so that every playback writes the same
// save.
TEST_F(LoadSaveTest, OnAPlaybacksClockTheRealDateOfSavingIsTheClocks) {
    load_alpha();
    plat_test_use_recording_clock((1 * 3600 + 2 * 60 + 3) * 1000);
    const int status = loadsave_save_slot();
    plat_test_use_real_clock();
    ASSERT_EQ(status, 0) << debug_captured();
    auto saved = snapshot(kSlot);
    const std::vector<uint8_t>& dat = saved["SAVE.DAT"];
    ASSERT_GT(dat.size(), 101u);
    // Day, month, year, then the hour and the minute added up, big-endian.
    EXPECT_EQ(std::vector<uint8_t>(dat.begin() + 91, dat.begin() + 101),
              (std::vector<uint8_t>{0, 1, 0, 1, 0x07, 0xD0, 0, 0, 0, 13 + 2}));
}

// A script run while a saved game is read (here from the file layer's
// read-progress callback, which fires as the save's header is read), and
// what the world showed right after it, before the load puts the saved map
// in place of this one.
struct WhileLoading {
    Program* program = nullptr;
    ObjectHandle guard = kObjectHandleNone;
    int runs = 0;
    bool present = false, visible = false, alive = false;
    int critters = 0;
    int32_t loading = -1, made = -1;  // what metarule 22 and create_object gave
} g_while_loading;

void run_while_loading() {
    WhileLoading& w = g_while_loading;
    if (w.program == nullptr || IsLoadingGame() == 0 || w.runs != 0) return;
    ++w.runs;
    runProgram(w.program);
    executeProgram(w.program, -1);
    Object* guard = obj_from_handle(w.guard);
    w.present = guard != nullptr;
    w.visible = guard != nullptr && (guard->flags & kObjectHidden) == 0;
    w.alive = guard != nullptr && critter_check_dead(guard) == 0;
    for (Object* o = obj_find_first_at_elevation(0); o != nullptr; o = obj_find_next_at_elevation()) {
        if (((o->fid >> 24) & 0xF) == 1) ++w.critters;
    }
    w.loading = script_world_exported("loading");
    w.made = script_world_exported("made");
}

// While a saved game loads, a script is refused what would change the world
// being read: making, destroying, hiding and killing critters, each with its
// line; asking whether a game loads answers 1.
TEST_F(LoadSaveTest, WhileAGameLoadsScriptsMayNotMakeDestroyHideOrKill) {
    constexpr int32_t kGuardPid = 0x01000005;
    proto_fixture_add(proto_fixture_record(kGuardPid, kWorldFidCritter), "guard");
    std::string error;
    ASSERT_TRUE(script_world_start({}, &error)) << error;
    load_alpha();
    Object* guard = nullptr;
    ASSERT_EQ(obj_create(&guard, kWorldFidCritter, kGuardPid), 0);
    ASSERT_EQ(obj_move_to_tile(guard, kWorldCentre + 4, 0, nullptr), 0);
    guard->data.critter.hp = 10;
    ASSERT_EQ(loadsave_save_slot(), 0) << debug_captured();
    int critters = 0;
    for (Object* o = obj_find_first_at_elevation(0); o != nullptr; o = obj_find_next_at_elevation()) {
        if (((o->fid >> 24) & 0xF) == 1) ++critters;
    }

    const std::string g = std::to_string(obj_handle(guard));
    const std::string pid = std::to_string(kGuardPid);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(intasm_assemble(".start\npush 22\npush 0\nmetarule\nstore_external @loading\n"
                              "push " + pid + "\npush 300\npush 0\npush -1\ncreate_object\nstore_external @made\n"
                              "push " + g + "\npush 1\nset_obj_visibility\n"
                              "push " + g + "\npush 0\nkill_critter\n"
                              "push " + pid + "\npush 1\nkill_critter_type\n"
                              "push " + g + "\ndestroy_object\nstop_prog\n",
                              &bytes, &error),
              0)
        << error;
    write_host_file("w.int", bytes);
    script_world_variable("loading", -1);
    script_world_variable("made", -1);
    g_while_loading = WhileLoading{};
    g_while_loading.program = loadProgram("w.int");
    ASSERT_NE(g_while_loading.program, nullptr);
    g_while_loading.guard = obj_handle(guard);
    db_register_callback(run_while_loading, 1024);
    debug_captured().clear();
    const int rc = loadsave_load_slot(0);
    db_register_callback(nullptr, 0);
    const WhileLoading seen = g_while_loading;
    g_while_loading = WhileLoading{};
    ASSERT_EQ(rc, 0) << debug_captured();
    ASSERT_EQ(seen.runs, 1) << "the script never ran while the game loaded";
    EXPECT_TRUE(seen.present) << "destroyed";
    EXPECT_TRUE(seen.visible) << "hidden";
    EXPECT_TRUE(seen.alive) << "killed";
    EXPECT_EQ(seen.critters, critters) << "a critter made or destroyed";
    EXPECT_EQ(seen.loading, 1);
    EXPECT_EQ(seen.made, 0);
    const std::string& log = debug_captured();
    for (const char* line : {"\nError: attempt to Create critter in load/save-game: w.int!",
                             "\nError: attempt to set_obj_visibility in load/save-game: w.int!"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // Once for each of kill_critter, kill_critter_type and destroy_object.
    const std::string refused = "\nError: attempt to destroy critter in load/save-game: w.int!";
    size_t refusals = 0;
    for (size_t at = log.find(refused); at != std::string::npos; at = log.find(refused, at + 1)) ++refusals;
    EXPECT_EQ(refusals, 3u) << log;
    map_new_map();
    script_world_stop();
}

// Every object of the world once: on the map and, at any depth, held.
void every_object(Object* obj, std::vector<Object*>* out) {
    out->push_back(obj);
    for (int i = 0; i < obj->inventory.count; ++i) every_object(obj->inventory.items[i].item, out);
}

std::vector<Object*> every_object() {
    std::vector<Object*> all;
    for (Object* o = obj_find_first(); o != nullptr; o = obj_find_next()) every_object(o, &all);
    return all;
}

// The one object on the map at the tile with the pid; null when there is
// none or more than one.
Object* only_at(int tile, int32_t pid) {
    Object* found = nullptr;
    for (Object* o = obj_find_first_at_tile(0, tile); o != nullptr; o = obj_find_next_at_tile()) {
        if (o->pid != pid) continue;
        if (found != nullptr) return nullptr;
        found = o;
    }
    return found;
}

// A map whose objects number from 1, as the sample's maps do: objects the
// map script, a script, a split stack and the game make afterwards get ids
// no object holds, and everything that names an object by id (queued
// events, the fight's records, a script's timer) names the same one after a
// save and a load.
TEST_F(LoadSaveTest, ObjectsMadeOnAMapNumberedFromOneGetIdsOfTheirOwnThatASaveKeepsApart) {
    constexpr int32_t kGuardPid = 0x01000005;
    constexpr int32_t kStonePid = 0x00000003;
    Proto stone = proto_fixture_record(kStonePid, kWorldFidItem);
    stone.item.type = kItemMisc;
    proto_fixture_add(stone, "stone");
    proto_fixture_add(proto_fixture_record(kGuardPid, kWorldFidCritter), "guard");
    // The map script makes a stone each time the map is entered. (A
    // procedure a program lacks runs its first one: that does nothing.)
    constexpr int kMadeTile = kWorldCentre + 10;
    const std::string make_stone = "push " + std::to_string(kStonePid) + "\npush " + std::to_string(kMadeTile) +
                                   "\npush 0\npush -1\ncreate_object\npop\n";
    std::string error;
    ASSERT_TRUE(script_world_start({{"dude", {{"no_p_proc", ""}}, 0, ""},
                                    {"alpha", {{"no_p_proc", ""}, {"map_enter_p_proc", make_stone}}, 0, ""},
                                    {"timer", {{"no_p_proc", ""}}, 0, ""}},
                                   &error))
        << error;

    // Guards 1 to 4, stones 5 to 11 and, held by the first guard, a stack of
    // five stones numbered 12.
    MapFileDesc desc;
    desc.name = "ALPHA.MAP";
    desc.script_index = 2;
    int32_t id = 0;
    auto stored = [&](int32_t pid, int tile) {
        MapObjectDesc o;
        o.id = ++id;
        o.tile = tile;
        o.pid = pid;
        const bool guard = pid == kGuardPid;
        o.fid = guard ? kWorldFidCritter : kWorldFidItem;
        o.kind = guard ? kMapObjectCritter : kMapObjectOneWord;
        o.words = guard ? std::vector<int32_t>{0, 0, 0, 0, 0, 1, -1, 10, 0, 0} : std::vector<int32_t>{0};
        return o;
    };
    for (int i = 0; i < 4; ++i) desc.elevation_objects[0].push_back(stored(kGuardPid, kWorldCentre + 200 + 2 * i));
    for (int i = 0; i < 7; ++i) desc.elevation_objects[0].push_back(stored(kStonePid, kWorldCentre + 400 + 2 * i));
    MapObjectStack stack;
    stack.quantity = 5;
    stack.item = stored(kStonePid, -1);
    desc.elevation_objects[0][0].inventory.push_back(stack);
    ASSERT_EQ(mapfile_write("data/maps/alpha.map", desc), 0);
    ASSERT_EQ(map_load("alpha.map"), 0) << debug_captured();
    ASSERT_NE(only_at(kMadeTile, kStonePid), nullptr) << "the map script made no stone";

    // Two stones of the held stack leave it, the stack's rest a copy; a
    // critter and a stone are made by the game.
    Object* holder = only_at(kWorldCentre + 200, kGuardPid);
    ASSERT_NE(holder, nullptr);
    Object* taken = holder->inventory.items[0].item;
    ASSERT_EQ(item_remove(holder, taken, 2), 0);
    ASSERT_EQ(obj_link_to_tile(taken, kWorldCentre + 12, 0, nullptr), 0);
    Object* newcomer = nullptr;
    ASSERT_EQ(obj_create(&newcomer, kWorldFidCritter, kGuardPid), 0);
    ASSERT_EQ(obj_move_to_tile(newcomer, kWorldCentre + 14, 0, nullptr), 0);
    newcomer->data.critter.hp = 10;
    Object* pebble = nullptr;
    ASSERT_EQ(obj_create(&pebble, kWorldFidItem, kStonePid), 0);
    ASSERT_EQ(obj_move_to_tile(pebble, kWorldCentre + 16, 0, nullptr), 0);

    auto ids_unique = [](const char* when) {
        std::map<int32_t, int> seen;
        for (Object* o : every_object()) {
            if (++seen[o->id] > 1) ADD_FAILURE() << when << ": id " << o->id << " is held twice";
        }
        return seen.size();
    };
    // The guards, the stones, the stack, the marker, the made stone, the
    // split's copy, the newcomer, the pebble, the player and its mask.
    EXPECT_EQ(ids_unique("before the save"), 12u + 7u);

    // What names the newcomer and the pebble by id: a queued event of each,
    // the newcomer's script with its timer, and in a fight the newcomer's
    // target, the pebble.
    ASSERT_EQ(queue_add_event(500, newcomer, nullptr, kQueueKnockout), 0);
    ASSERT_EQ(queue_add_event(500, pebble, nullptr, kQueueDispose), 0);
    const int sid = script_world_record(kScriptTypeCritter, 2, newcomer);
    ASSERT_NE(sid, -1);
    newcomer->script_id = sid;
    ScriptRecord* record = nullptr;
    ASSERT_EQ(scr_ptr(sid, &record), 0);
    record->owner_id = newcomer->id;
    ASSERT_EQ(scr_add_timed_event(sid, 600, 7), 0);
    obj_dude->flags &= ~static_cast<uint32_t>(kObjectHidden);
    Object** list = nullptr;
    const int count = obj_list_of_type(-1, 0, kArtTypeCritters, &list);
    ASSERT_GT(count, 0);
    const std::vector<Object*> critters(list, list + count);
    obj_free_list(list);
    SaveCombatDesc fight;
    fight.flags = 3;
    fight.in_sequence = static_cast<int32_t>(critters.size());
    for (size_t i = 0; i < critters.size(); ++i) {
        critters[i]->cid = static_cast<int>(i);
        fight.cids.push_back(static_cast<int32_t>(i));
        if (critters[i] == obj_dude) fight.player_cid = static_cast<int32_t>(i);
    }
    fight.records = std::vector<SaveCombatRecord>(critters.size());
    write_host_file("fight.bin", savefile_combat_block(fight));
    XFile* in = db_fopen("fight.bin", "rb");
    ASSERT_EQ(combat_load(in), 0) << debug_captured();
    db_fclose(in);
    ASSERT_EQ(combat_set_target(newcomer, pebble), 0);

    ASSERT_EQ(loadsave_save_slot(), 0) << debug_captured();
    combat_reset();
    queue_reset();
    ASSERT_EQ(loadsave_load_slot(0), 0) << debug_captured();
    // The same, with a new marker in place of the old (a script may make
    // nothing while a game loads).
    EXPECT_EQ(ids_unique("after the load"), 12u + 7u);
    newcomer = only_at(kWorldCentre + 14, kGuardPid);
    pebble = only_at(kWorldCentre + 16, kStonePid);
    ASSERT_NE(newcomer, nullptr);
    ASSERT_NE(pebble, nullptr);
    for (Object* o : every_object()) {
        EXPECT_EQ(queue_has_object_event(o, kQueueKnockout), o == newcomer ? 1 : 0) << "object " << o->id;
        EXPECT_EQ(queue_has_object_event(o, kQueueDispose), o == pebble ? 1 : 0) << "object " << o->id;
        EXPECT_EQ(queue_has_object_event(o, kQueueScriptTimer), o == newcomer ? 1 : 0) << "object " << o->id;
    }
    ASSERT_EQ(scr_ptr(newcomer->script_id, &record), 0);
    EXPECT_EQ(record->self, newcomer);
    EXPECT_EQ(record->owner_id, newcomer->id);
    EXPECT_EQ(combat_get_target(newcomer), pebble);
    combat_reset();
    queue_reset();
    map_new_map();
    script_world_stop();
}

TEST_F(LoadSaveTest, ASaveWithoutWorkingCopiesFails) {
    // No map is loaded, so there is no working copy to list.
    EXPECT_EQ(loadsave_save_slot(), -1);
    EXPECT_NE(debug_captured().find("Error writing save function #3"), std::string::npos);
    EXPECT_TRUE(snapshot(kSlot).empty());
}

TEST_F(LoadSaveTest, CraftedNamesCannotReachOutsideTheSlot) {
    load_alpha();
    ASSERT_EQ(loadsave_save_slot(), 0);
    const std::vector<uint8_t> good = read_host_file(std::string(kSlot) + "SAVE.DAT");
    const std::vector<uint8_t> alpha = read_host_file(std::string(kSlot) + "ALPHA.SAV");
    // Block 3 starts after the header and block 1's word (there are no game
    // variables for block 2 here).
    const size_t block3 = 30051 + 4;
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(good.data()) + block3 + 4), "ALPHA.SAV");
    const std::vector<uint8_t> tail(good.begin() + static_cast<long>(block3 + 4 + 10), good.end());
    const char* names[] = {"..\\..\\X.SAV", "\\X.SAV", "C:X.SAV", "A/B.SAV", "ABCDEFGHI.SAV", "", "ALPHA.MAP", ".SAV"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bad(good.begin(), good.begin() + static_cast<long>(block3 + 4));
        bad.insert(bad.end(), name, name + std::strlen(name) + 1);
        bad.insert(bad.end(), tail.begin(), tail.end());
        write_host_file(std::string(kSlot) + "SAVE.DAT", bad);
        write_host_file(std::string(kSlot) + "X.SAV", std::string("x"));
        debug_captured().clear();
        EXPECT_EQ(loadsave_load_slot(0), -1);
        EXPECT_NE(debug_captured().find("LOADSAVE: returning 7"), std::string::npos) << debug_captured();
        EXPECT_TRUE(snapshot("data/outside/").empty());
        EXPECT_FALSE(host_file_exists("X.SAV"));
        EXPECT_FALSE(host_file_exists("data/X.SAV"));
    }

    // A header whose map name is no plain saved-map name fails the last step.
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + 115, "..\\outside\\A.SAV", 16);
    write_host_file(std::string(kSlot) + "SAVE.DAT", bad);
    write_host_file(std::string(kSlot) + "ALPHA.SAV", alpha);
    debug_captured().clear();
    EXPECT_EQ(loadsave_load_slot(0), -1);
    EXPECT_NE(debug_captured().find("LOADSAVE: returning 13"), std::string::npos) << debug_captured();
    EXPECT_TRUE(snapshot("data/outside/").empty());

    // A count of 0 or less fails its step.
    bad = good;
    std::memset(bad.data() + block3, 0xFF, 4);
    write_host_file(std::string(kSlot) + "SAVE.DAT", bad);
    debug_captured().clear();
    EXPECT_EQ(loadsave_load_slot(0), -1);
    EXPECT_NE(debug_captured().find("LOADSAVE: returning 2"), std::string::npos);
}

TEST_F(LoadSaveTest, AFailedSaveLeavesThePreviousSaveWhole) {
    load_alpha();
    ASSERT_EQ(loadsave_save_slot(), 0);
    auto before = snapshot(kSlot);
    map_set_global_var(0, 99);
    // Budgets that cut the header, the blocks, each copy and the final close.
    const long dat_size = static_cast<long>(before.at("SAVE.DAT").size());
    const long sav_size = static_cast<long>(read_host_file("data/maps/ALPHA.SAV").size());
    for (long budget : {0L, 100L, 30051L, 30060L, 30051L + 20, 30051L + 20 + sav_size + 5,
                        30051L + 20 + 2 * sav_size + 40, dat_size + 2 * sav_size + 60}) {
        SCOPED_TRACE(budget);
        plat_test_fail_writes_after(budget);
        const int rc = loadsave_save_slot();
        plat_test_fail_writes_after(-1);
        if (rc == 0) {
            before = snapshot(kSlot);  // a whole save is the new previous one
            continue;
        }
        const auto after = snapshot(kSlot);
        EXPECT_EQ(names_of(after), names_of(before));
        for (const auto& [name, bytes] : before) EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name;
    }
    // Every rename or remove of the save in turn.
    map_set_global_var(0, 100);
    int failed = 0;
    for (int n = 1; n < 40; ++n) {
        SCOPED_TRACE(n);
        plat_test_fail_nth_rename(n);
        const int rc = loadsave_save_slot();
        plat_test_fail_nth_rename(0);
        if (rc == 0) {
            // Only the backups' deletion after the commit may still fail.
            for (const auto& [name, bytes] : snapshot(kSlot)) {
                if (name.find(".BAK") == std::string::npos) continue;
                std::remove((std::string(kSlot) + name).c_str());
            }
            break;
        }
        ++failed;
        const auto after = snapshot(kSlot);
        EXPECT_EQ(names_of(after), names_of(before));
        for (const auto& [name, bytes] : before) EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name;
    }
    EXPECT_GT(failed, 2);
}

TEST_F(LoadSaveTest, ACutOffSaveIsRestoredByTheNextScan) {
    write_host_file(std::string(kSlot) + "SAVE.BAK", hand_written_header());
    write_host_file(std::string(kSlot) + "ALPHA.BAK", std::string("old map"));
    write_host_file(std::string(kSlot) + "AUTOMAP.BAK", std::string("old automap"));
    write_host_file(std::string(kSlot) + "ALPHA.SAV", std::string("half-written"));
    write_host_file(std::string(kSlot) + "SAVE.TMP", std::string("half"));
    EXPECT_EQ(scan_state(0), kSlotValid);
    auto files = snapshot(kSlot);
    EXPECT_EQ(names_of(files), (std::vector<std::string>{"ALPHA.SAV", "AUTOMAP.SAV", "SAVE.DAT"}));
    EXPECT_EQ(files["ALPHA.SAV"], std::vector<uint8_t>({'o', 'l', 'd', ' ', 'm', 'a', 'p'}));

    // A restore whose rename fails keeps what is left of the backup, and
    // the next scan finishes it.
    for (const char* name : {"SAVE", "ALPHA", "AUTOMAP"}) {
        const std::string base = std::string(kSlot) + name;
        std::rename((base + (name[0] == 'S' ? ".DAT" : ".SAV")).c_str(), (base + ".BAK").c_str());
    }
    plat_test_fail_nth_rename(4);  // the rename back of ALPHA.BAK
    EXPECT_EQ(scan_state(0), kSlotEmpty);
    plat_test_fail_nth_rename(0);
    files = snapshot(kSlot);
    EXPECT_EQ(names_of(files), (std::vector<std::string>{"ALPHA.BAK", "AUTOMAP.SAV", "SAVE.BAK"}));
    EXPECT_EQ(scan_state(0), kSlotValid);
    files = snapshot(kSlot);
    EXPECT_EQ(names_of(files), (std::vector<std::string>{"ALPHA.SAV", "AUTOMAP.SAV", "SAVE.DAT"}));
    EXPECT_EQ(files["AUTOMAP.SAV"], std::vector<uint8_t>({'o', 'l', 'd', ' ', 'a', 'u', 't', 'o', 'm', 'a', 'p'}));
}

// The save writer gives the hand-written header's bytes from the same
// fields, the game's own SAVE.DAT from its slot record, and a slot the game
// loads.
TEST_F(LoadSaveTest, TheSaveWriterLaysOutWhatTheGameReads) {
    SaveFileDesc hand;
    hand.character_name = std::string(32, 'N');
    hand.comment = "a comment";
    hand.real_day = 15;
    hand.real_month = 12;
    hand.real_year = 2026;
    hand.real_time = 44;
    hand.game_month = 7;
    hand.game_day = 21;
    hand.game_year = 2242;
    hand.game_time = 0x01020304;
    hand.elevation = 2;
    hand.map = 9;
    hand.map_file_name = "ALPHA.sav";
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(savefile_build(hand, &bytes, &error)) << error;
    ASSERT_GE(bytes.size(), size_t{kSaveFileHeaderSize});
    bytes.resize(kSaveFileHeaderSize);
    EXPECT_EQ(bytes, hand_written_header());
    hand.comment = std::string(31, 'c');
    EXPECT_FALSE(savefile_build(hand, &bytes, &error));

    load_alpha();
    std::vector<unsigned char> thumb(kLoadSaveThumbnailSize, 9);
    loadsave_set_thumbnail(thumb.data());
    std::strcpy(loadsave_slot(0)->comment, "by the game");
    ASSERT_EQ(loadsave_save_slot(), 0) << debug_captured();
    const std::vector<uint8_t> good = read_host_file(std::string(kSlot) + "SAVE.DAT");
    ASSERT_EQ(scan_state(0), kSlotValid);
    const LoadSaveSlot* s = loadsave_slot(0);
    SaveFileDesc same;
    same.character_name = s->character_name;
    same.comment = s->comment;
    same.real_day = s->real_day;
    same.real_month = s->real_month;
    same.real_year = s->real_year;
    same.real_time = s->real_time;
    same.game_month = s->game_month;
    same.game_day = s->game_day;
    same.game_year = s->game_year;
    same.game_time = s->game_time;
    same.elevation = s->elevation;
    same.map = s->map;
    same.map_file_name = s->file_name;
    same.thumbnail.assign(thumb.begin(), thumb.end());
    same.player_cid = obj_dude->cid;
    same.map_names = {"ALPHA.SAV"};
    // What follows the automap's length: the player and the later blocks.
    const size_t rest = kSaveFileHeaderSize + 4 + 4 + 10 + 4;
    ASSERT_GT(good.size(), rest);
    same.automap_length = static_cast<int32_t>(read_host_file("data/maps/AUTOMAP.DB").size());
    same.rest.assign(good.begin() + static_cast<long>(rest), good.end());
    ASSERT_TRUE(savefile_build(same, &bytes, &error)) << error;
    EXPECT_EQ(bytes, good);

    // A slot laid out by the writer, its map a saved copy of the map writer's.
    MapFileDesc map;
    map.name = "ALPHA.SAV";
    map.saved = 1;
    map.map_vars = {5, 6};
    SaveSlotDesc slot;
    slot.slot = 2;
    slot.save = same;
    slot.save.comment = "by the writer";
    slot.files = {{"ALPHA.SAV", mapfile_bytes(map)}, {"AUTOMAP.SAV", read_host_file("data/maps/AUTOMAP.DB")}};
    ASSERT_EQ(savefile_write_slot("data", slot, &error), 0) << error;
    EXPECT_EQ(savefile_slot_dir("data", 2), "data/SAVEGAME/SLOT02");
    const std::vector<uint8_t> packed = read_host_file("data/SAVEGAME/SLOT02/ALPHA.SAV");
    ASSERT_GT(packed.size(), 2u);
    EXPECT_EQ(packed[0], 0x1F);
    EXPECT_EQ(packed[1], 0x8B);
    ASSERT_EQ(scan_state(1), kSlotValid);
    EXPECT_STREQ(loadsave_slot(1)->comment, "by the writer");
    ASSERT_EQ(loadsave_load_slot(1), 0) << debug_captured();
    EXPECT_EQ(map_get_global_var(0), 5);
    EXPECT_EQ(map_get_global_var(1), 6);
    EXPECT_STREQ(map_header.name, "ALPHA.SAV");

    slot.slot = 11;
    EXPECT_EQ(savefile_write_slot("data", slot, &error), -1);
}

// Where needle stands in haystack, or npos.
size_t find_bytes(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
    return it == haystack.end() ? std::string::npos : static_cast<size_t>(it - haystack.begin());
}

// The rules blocks a save writes are the ones the block writer makes from
// the same facts, and a slot whose blocks the writer made loads its facts.
TEST_F(LoadSaveTest, TheRuleBlocksWriterLaysOutWhatTheGameSavesAndLoads) {
    load_alpha();
    stat_reset();
    skill_reset();
    trait_reset();
    perk_reset();
    critter_reset();
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kPidPlayer, &proto), 0);
    CritterData& data = proto->critter.data;
    data.base_stats[kStatStrength] = 7;
    data.skills[3] = 12;
    critter_kill_count_inc(4);
    critter_kill_count_inc(4);
    const int tags[] = {3, 6, -1, -1};
    skill_tagged_set(tags, 4);
    perk_add_force(obj_dude, 2);
    ASSERT_EQ(stat_pc_set(kPcStatUnspentSkillPoints, 7), 0);
    ASSERT_EQ(stat_pc_set(kPcStatScriptScore, -3), 0);
    trait_set_selected(2, 5);
    game_clock_set_ticks(5000);
    ASSERT_EQ(skill_use_record(6), 0);
    ASSERT_EQ(loadsave_save_slot(), 0) << debug_captured();
    const std::vector<uint8_t> good = read_host_file(std::string(kSlot) + "SAVE.DAT");

    // Blocks 6 to 10 follow one another (9 writes nothing), as do 13 to 15.
    RuleBlockCritterDesc critter;
    std::memcpy(critter.critter, &data, sizeof critter.critter);
    int32_t kills[kRuleBlockKillTypes] = {};
    kills[4] = 2;
    const int32_t block_tags[kRuleBlockTagSlots] = {3, 6, -1, -1};
    std::vector<uint8_t> first;
    ruleblocks_append(&first, ruleblocks_critter(critter));
    ruleblocks_append(&first, ruleblocks_kill_counts(kills));
    ruleblocks_append(&first, ruleblocks_tags(block_tags));
    ruleblocks_append(&first, ruleblocks_perks({{{{2, 1}}}}));
    RuleBlockPcStatsDesc pc;
    pc.unspent_skill_points = 7;
    pc.script_score = -3;
    const int32_t traits[kRuleBlockTraitSlots] = {2, 5};
    std::vector<uint8_t> second = ruleblocks_pc_stats(pc);
    RuleBlockUseTimesDesc times;
    times.times[6][0] = 5000;
    const std::vector<uint8_t> third = ruleblocks_use_times(times);
    const size_t at_first = find_bytes(good, first);
    ASSERT_NE(at_first, std::string::npos) << "blocks 6 to 10";
    const size_t at_second = find_bytes(good, second);
    ASSERT_NE(at_second, std::string::npos) << "block 13";
    ASSERT_GT(at_second, at_first);
    const std::vector<uint8_t> traits_block = ruleblocks_traits(traits);
    ASSERT_EQ(std::vector<uint8_t>(good.begin() + static_cast<long>(at_second + 20),
                                   good.begin() + static_cast<long>(at_second + 28)),
              traits_block)
        << "block 15 after block 13";
    const size_t at_third = find_bytes(good, third);
    ASSERT_NE(at_third, std::string::npos) << "block 22";
    ASSERT_GT(at_third, at_second);

    // The same save with other facts in the writer's blocks.
    critter.sneak = 1;
    critter.critter[int{kGcdBaseStats} + kStatStrength] = 9;
    kills[4] = 0;
    kills[18] = 5;
    const int32_t other_tags[kRuleBlockTagSlots] = {0, 1, 2, -1};
    std::vector<uint8_t> new_first;
    ruleblocks_append(&new_first, ruleblocks_critter(critter));
    ruleblocks_append(&new_first, ruleblocks_kill_counts(kills));
    ruleblocks_append(&new_first, ruleblocks_tags(other_tags));
    ruleblocks_append(&new_first, ruleblocks_perks({{{{9, 1}, {kRuleBlockPerks - 1, 3}}}}));
    pc.level = 4;
    pc.experience = 6000;
    std::vector<uint8_t> new_second = ruleblocks_pc_stats(pc);
    const int32_t other_traits[kRuleBlockTraitSlots] = {-1, 15};
    ruleblocks_append(&new_second, ruleblocks_traits(other_traits));
    times.times[6][0] = 0;
    times.times[17][2] = 0x80000001u;
    std::vector<uint8_t> edited = good;
    std::copy(new_first.begin(), new_first.end(), edited.begin() + static_cast<long>(at_first));
    std::copy(new_second.begin(), new_second.end(), edited.begin() + static_cast<long>(at_second));
    const std::vector<uint8_t> new_third = ruleblocks_use_times(times);
    std::copy(new_third.begin(), new_third.end(), edited.begin() + static_cast<long>(at_third));
    write_host_file(std::string(kSlot) + "SAVE.DAT", edited);
    ASSERT_EQ(loadsave_load_slot(0), 0) << debug_captured();
    ASSERT_EQ(proto_ptr(kPidPlayer, &proto), 0);
    EXPECT_EQ(proto->critter.data.base_stats[kStatStrength], 9);
    EXPECT_EQ(proto->critter.data.skills[3], 12);
    EXPECT_EQ(critter_kills_of_type(4), 0);
    EXPECT_EQ(critter_kills_of_type(18), 5);
    int loaded_tags[4] = {};
    skill_tagged_get(loaded_tags, 4);
    EXPECT_EQ(std::vector<int>(loaded_tags, loaded_tags + 4), (std::vector<int>{0, 1, 2, -1}));
    EXPECT_EQ(perk_rank(obj_dude, 2), 0);
    EXPECT_EQ(stat_pc_get(kPcStatLevel), 4);
    EXPECT_EQ(stat_pc_get(kPcStatExperience), 6000);
    EXPECT_EQ(stat_pc_get(kPcStatScriptScore), -3);
    int trait1 = 0;
    int trait2 = 0;
    trait_get_selected(&trait1, &trait2);
    EXPECT_EQ(trait1, -1);
    EXPECT_EQ(trait2, 15);
    // Read back through the game's own writers: the ranks and the use
    // times as the file gave them.
    XFile* out = db_fopen("again.bin", "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(perk_save(out), 0);
    ASSERT_EQ(skill_use_times_save(out), 0);
    db_fclose(out);
    std::vector<uint8_t> expected = ruleblocks_perks({{{{9, 1}, {kRuleBlockPerks - 1, 3}}}});
    ruleblocks_append(&expected, new_third);
    // The file layer writes under the patches folder.
    EXPECT_EQ(read_host_file("data/again.bin"), expected);
}

// Bytes that gzip cannot shrink, the same in every run.
std::vector<uint8_t> noise(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

std::vector<uint8_t> joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An expanded copy of a file made by appending gzip files holds every
// member, as gzip -d gives them and the file layer reads them; bytes after
// the last member are left as gzip leaves them, and a member cut short fails
// the copy and leaves nothing at the destination.
TEST(FileCopies, AnExpandedCopyOfAppendedGzipFilesHoldsEveryMember) {
    if (std::system("command -v gzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "gzip is not installed";
    const std::string text = "the first member\r\nof two\n";
    write_host_file("one", text);
    const std::vector<uint8_t> one(text.begin(), text.end());
    // The second member is larger than a read of the copy, so that it ends
    // in a later read than it starts.
    const std::vector<uint8_t> two = noise(100000, 7);
    write_host_file("two", two);
    ASSERT_EQ(std::system("gzip -n -c one > both.gz && gzip -n -9 -c two >> both.gz"), 0);
    ASSERT_EQ(std::system("gzip -d -c both.gz > both.ref"), 0);
    const std::vector<uint8_t> both = joined(one, two);
    ASSERT_EQ(read_host_file("both.ref"), both) << "what gzip -d gives";

    ASSERT_EQ(file_copy_expanded("both.gz", "both.out"), 0);
    EXPECT_EQ(read_host_file("both.out"), both);
    XFile* read = db_fopen("both.gz", "rb");
    ASSERT_NE(read, nullptr);
    std::vector<uint8_t> through(both.size() + 1);
    EXPECT_EQ(db_fread(through.data(), 1, through.size(), read), both.size()) << "the file layer's gzip reader";
    db_fclose(read);

    // Bytes after the last member that begin no other one.
    std::vector<uint8_t> trailed = read_host_file("both.gz");
    const std::vector<uint8_t> gz = trailed;
    for (const char* tail : {"x", "\x1f", "not gzip", "\x1f\x8a"}) {
        SCOPED_TRACE(tail);
        write_host_file("trailed.gz", joined(gz, std::vector<uint8_t>(tail, tail + std::strlen(tail))));
        ASSERT_EQ(file_copy_expanded("trailed.gz", "trailed.out"), 0);
        EXPECT_EQ(read_host_file("trailed.out"), both);
    }

    // A member cut short, anywhere in the last member.
    for (size_t cut : {size_t(1), size_t(8), size_t(5000)}) {
        SCOPED_TRACE(cut);
        write_host_file("cut.gz", std::vector<uint8_t>(gz.begin(), gz.end() - long(cut)));
        EXPECT_EQ(file_copy_expanded("cut.gz", "cut.out"), -1);
        EXPECT_FALSE(host_file_exists("cut.out"));
    }
    // A next member whose magic is all there is of it.
    write_host_file("cut.gz", joined(gz, {0x1F, 0x8B}));
    EXPECT_EQ(file_copy_expanded("cut.gz", "cut.out"), -1);

    // The next member's magic split between two reads of the copy: a first
    // member of 65535 bytes. gzip stores bytes it cannot shrink, with a few
    // bytes about them; the count is found by trying.
    size_t length = 65500;
    std::vector<uint8_t> first;
    for (int attempt = 0; attempt < 4; ++attempt) {
        first = noise(length, 11);
        write_host_file("first", first);
        ASSERT_EQ(std::system("gzip -n -c first > split.gz"), 0);
        const size_t made = read_host_file("split.gz").size();
        if (made == 65535) break;
        length = length + 65535 - made;
    }
    ASSERT_EQ(read_host_file("split.gz").size(), 65535u);
    ASSERT_EQ(std::system("gzip -n -c one >> split.gz"), 0);
    ASSERT_EQ(file_copy_expanded("split.gz", "split.out"), 0);
    EXPECT_EQ(read_host_file("split.out"), joined(first, one));
}

}  // namespace
