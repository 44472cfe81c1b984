// Feeds lists of game opcode calls to the opcode library: each call is an
// opcode of the families built so far and its arguments, whose
// types and values the input picks (integers at the edges, live, stale and
// made-up handles, static and dynamic strings, floats). Each call runs in a
// program that a critter's script record owns, on a small world: the player,
// the scripted critter, a container with stacks, a door and a spatial
// script, with a world map of 49 areas whose first ones lead to two maps. After every call that did not end in a script error the stack must
// hold what the ABI says, and the world must stay sound: every held item
// names its holder, and no item is held twice.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/anim.h"
#include "game/combat.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/intextra_internal.h"
#include "game/item.h"
#include "game/main.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/queue.h"
#include "game/scripts.h"
#include "game/scripts_internal.h"
#include "int/intrpret.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/support/intextra_abi.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"
#include "tests/support/worldmap_fixture.h"
#include "tools/lib/intasm.h"
#include "tools/lib/scriptlist.h"

namespace {

constexpr int32_t kCritterPid = 0x01000005;
constexpr int32_t kItemPid = 0x00000007;
constexpr int32_t kBoxPid = 0x00000009;
constexpr int32_t kDoorPid = 0x02000003;
constexpr int kTile = kWorldCentre;
constexpr size_t kMaxCalls = 24;

// The opcodes of the context, object and rule families.
const int kOpcodes[] = {
    0x80A1, 0x80A2, 0x80A4, 0x80A6, 0x80AA, 0x80AB, 0x80AC, 0x80AD, 0x80AE, 0x80AF, 0x80B0, 0x80B1,
    0x80B3, 0x80B4, 0x80B5, 0x80B7, 0x80B9, 0x80BC, 0x80BD, 0x80BE, 0x80BF, 0x80C0, 0x80C1, 0x80C2,
    0x80C3, 0x80C4, 0x80C5, 0x80C6, 0x80C7, 0x80C8, 0x80C9, 0x80CA, 0x80CB, 0x80D1, 0x80DC, 0x80E1,
    0x80E3, 0x80EA, 0x80EB, 0x80F0, 0x80F1, 0x80F2, 0x80F3, 0x80F4, 0x80F5, 0x80F6, 0x80F7, 0x80FA,
    0x80FC, 0x8100, 0x8102, 0x8103, 0x8104, 0x8107, 0x810B, 0x8118, 0x8119, 0x812A, 0x812B, 0x812D,
    0x812E, 0x812F, 0x8130, 0x8131, 0x8132, 0x813C, 0x8144, 0x8149, 0x814A, 0x814D, 0x814F, 0x8150,
};

// The opcodes of the inventory, animation and critter families, picked by
// the bytes from 0x80 on, so that the seeds of the families above keep their
// meaning.
const int kMoreOpcodes[] = {
    0x80A3, 0x80A5, 0x80BA, 0x80CC, 0x80CD, 0x80CE, 0x80D0, 0x80D6, 0x80D7, 0x80D8, 0x80D9, 0x80DA,
    0x80DB, 0x80DD, 0x80E7, 0x80E8, 0x80ED, 0x80EE, 0x80EF, 0x80FB, 0x80FD, 0x80FE, 0x8106, 0x8109,
    0x810C, 0x810D, 0x810E, 0x810F, 0x8110, 0x8111, 0x8112, 0x8113, 0x8114, 0x8116, 0x8117, 0x8122,
    0x8123, 0x8124, 0x8125, 0x8126, 0x8127, 0x8128, 0x812C, 0x8138, 0x8139, 0x813A, 0x813B, 0x813D,
    0x813E, 0x813F, 0x8140, 0x8141, 0x8142, 0x8143, 0x8145, 0x8147, 0x814B, 0x8151, 0x8152, 0x8153,
    0x8155,
};

// The opcodes of the map, tiles, movement and the world map, picked by the
// byte after a 0xFF, so that the seeds of the families above keep their
// meaning; their arguments come from map_argument.
const int kMapOpcodes[] = {
    0x80A7, 0x80A8, 0x80A9, 0x80B2, 0x80B6, 0x80BB, 0x80CF, 0x80D2, 0x80D3, 0x80D4, 0x80D5, 0x80E2,
    0x80E4, 0x80E5, 0x80E6, 0x80E9, 0x80EC, 0x80F8, 0x80FF, 0x8101, 0x8108, 0x811A, 0x811B, 0x814C,
};
constexpr uint8_t kMapFamily = 0xFF;

// Tiles, elevations, rotations, counts, areas and light levels at and past
// their ends.
const int32_t kMapEdges[] = {-1, 0, 1, 2, 3, 5, 6, 7, 48, 49, 199, 200, 39999, 40000, 87381, 87382, -87382,
                             -66, 100, INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1};

const int32_t kEdges[] = {0, 1, -1, 2, 3, 5, 6, 10, 13, 14, 18, 42, 43, 49, 52, 100, 106, 107, 118, 119,
                          666, 669, 864000, INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1, 2000000000};

std::string g_folder;
char g_start[kPlatMaxPath * 4];

struct World {
    Object* critter = nullptr;
    Object* box = nullptr;
    Object* door = nullptr;
    int32_t stale = 0;
    int critter_sid = -1;
};
World g_world;

bool write_scripts() {
    const std::string text = ".proc placeholder\npop\npush 0\npop_return\n";
    std::vector<uint8_t> bytes;
    std::string error;
    if (intasm_assemble(text, &bytes, &error) != 0) return false;
    plat_mkdir("scripts");
    const std::string list = scriptlist_text({{"t", 4, "fuzzed"}});
    return plat_test_write_file("scripts/t.int", bytes.data(), bytes.size()) == 0 &&
           plat_test_write_file("scripts/scripts.lst", list.data(), list.size()) == 0;
}

bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_folder = fuzz_enter_temporary_folder();
    if (!world_start()) return false;
    Proto critter = proto_fixture_record(kCritterPid, kWorldFidCritter);
    for (int s = 0; s < 7; s++) critter.critter.data.base_stats[s] = 5;
    proto_fixture_add(critter);
    Proto item = proto_fixture_record(kItemPid, kWorldFidItem);
    item.item.type = kItemTypeMisc;
    proto_fixture_add(item);
    Proto box = proto_fixture_record(kBoxPid, kWorldFidItem);
    box.item.type = kItemTypeContainer;
    proto_fixture_add(box);
    Proto door = proto_fixture_record(kDoorPid, kWorldFidScenery);
    door.scenery.type = kSceneryTypeDoor;
    proto_fixture_add(door);
    if (!write_scripts() || scr_list_load() != 0) return false;
    if (!worldmap_fixture_load({{"camp", true, false, 1}, {"cave", false, false, 2}}, {1, 2})) return false;
    initInterpreter();
    scr_initialised = true;
    scr_enable();
    queue_init();
    anim_init();
    return plat_chdir(g_start) == 0;
}

Object* make(int32_t pid, int tile) {
    Object* obj = nullptr;
    if (obj_create_from_pid(&obj, pid) != 0) __builtin_trap();
    if (tile == -1) {
        obj_unlink_from_tile(obj, nullptr);
    } else {
        obj_move_to_tile(obj, tile, 0, nullptr);
    }
    return obj;
}

void build_world() {
    game_clock_set_ticks(1000);
    obj_move_to_tile(obj_dude, kTile, 0, nullptr);
    g_world.critter = make(kCritterPid, kTile + 4);
    g_world.critter_sid = -1;
    scr_create(&g_world.critter_sid, kScriptTypeCritter);
    ScriptRecord* r = nullptr;
    scr_ptr(g_world.critter_sid, &r);
    r->script_index = 0;
    r->self = g_world.critter;
    g_world.critter->script_id = g_world.critter_sid;
    g_world.box = make(kBoxPid, kTile + 2);
    for (int n = 0; n < 2; ++n) item_add(g_world.box, make(kItemPid, -1), 5 - n);
    item_add(obj_dude, make(kItemPid, -1), 3);
    g_world.door = make(kDoorPid, kTile + 6);
    int spatial = -1;
    scr_create_spatial(&spatial, kTile + 8, 0);
    Object* gone = make(kItemPid, kTile + 10);
    g_world.stale = intextra_handle(gone);
    obj_destroy(gone, nullptr);
}

void tear_down_world() {
    // Sequences and requests name the objects about to go.
    anim_reset();
    scripts_clear_requests();
    combat_state = 0;
    queue_reset();
    scr_remove_all();
    obj_remove_all();
    obj_free_inventory(&obj_dude->inventory);
    game_loop_exit = 0;
}

// Every held item names its holder, and no item sits in two stacks.
void check_inventories(Object* holder, std::set<Object*>* seen) {
    for (int i = 0; i < holder->inventory.count; ++i) {
        Object* item = holder->inventory.items[i].item;
        if (item == nullptr || item->owner != holder || !seen->insert(item).second) __builtin_trap();
        if (obj_handle(item) == kObjectHandleNone) __builtin_trap();
        check_inventories(item, seen);
    }
}

void check_world() {
    std::set<Object*> seen;
    check_inventories(obj_dude, &seen);
    for (int32_t handle : {intextra_handle(g_world.critter), intextra_handle(g_world.box)}) {
        Object* obj = intextra_object(handle);
        // A held one was walked with its holder.
        if (obj != nullptr && obj->owner == nullptr) check_inventories(obj, &seen);
    }
}

const AbiRow* abi_row(int opcode) {
    for (const AbiRow& row : kGameOpcodeAbi) {
        if (row.opcode == opcode) return &row;
    }
    return nullptr;
}

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
    bool done() const { return at >= size; }
};

// One argument's push, drawn from the input.
std::string argument(Input& in) {
    const uint8_t kind = in.next();
    const uint8_t value = in.next();
    switch (kind % 9) {
        case 0:
            return "push " + std::to_string(kEdges[value % std::size(kEdges)]);
        case 1:
            return "push " + std::to_string(static_cast<int8_t>(value));
        case 2: {
            const Object* objects[] = {obj_dude, g_world.critter, g_world.box, g_world.door};
            return "push " + std::to_string(intextra_handle(objects[value % 4]));
        }
        case 3:
            return "push " + std::to_string(g_world.stale);
        case 4:
            return "push " + std::to_string(intextra_handle(obj_dude) + 1000 + value);
        case 5:
            return "push \"s" + std::to_string(value) + "\"";
        case 6:
            // A dynamic string: a name the library hands out.
            return "push " + std::to_string(intextra_handle(obj_dude)) + "\nobj_name";
        case 7:
            return "push 1.5";
        default:
            return "push " + std::to_string(kTile + value % 12);
    }
}

// One argument of a map opcode's call, drawn from the input.
std::string map_argument(Input& in) {
    const uint8_t kind = in.next();
    const uint8_t value = in.next();
    switch (kind % 6) {
        case 0:
            return "push " + std::to_string(kMapEdges[value % std::size(kMapEdges)]);
        case 1:
            return "push " + std::to_string(kTile + static_cast<int8_t>(value));
        case 2: {
            const Object* objects[] = {obj_dude, g_world.critter, g_world.box, g_world.door};
            return "push " + std::to_string(intextra_handle(objects[value % 4]));
        }
        case 3: {
            static const char* const kNames[] = {"camp", "CAMP.SAV", "cave.map", "nowhere", ""};
            return std::string("push \"") + kNames[value % std::size(kNames)] + "\"";
        }
        case 4:
            return "push \"" + std::string(40 + value, 'm') + "\"";
        default:
            return "push " + std::to_string(g_world.stale);
    }
}

// The programs go with every call: procedures the call ran (a damage or a
// destroy procedure) left theirs in their records, which load them again.
void forget_programs() {
    for (ScriptList& list : scr_lists) {
        for (int i = 0; ScriptRecord* r = scr_list_record_at(&list, i); ++i) {
            r->program = nullptr;
            r->flags &= ~kScriptFlagLoaded;
        }
    }
}

void run_call(int opcode, const std::string& pushes) {
    const AbiRow* row = abi_row(opcode);
    if (row == nullptr) __builtin_trap();
    const std::string source = ".start\npush 4242\n" + pushes + row->name + "\nstop_prog\n";
    std::vector<uint8_t> bytes;
    std::string error;
    if (intasm_assemble(source, &bytes, &error) != 0) __builtin_trap();
    if (plat_test_write_file("call.int", bytes.data(), bytes.size()) != 0) return;
    Program* p = loadProgram("call.int");
    if (p == nullptr) return;
    ScriptRecord* r = nullptr;
    const bool owned = scr_ptr(g_world.critter_sid, &r) == 0;
    if (owned) r->program = p;
    runProgram(p);
    executeProgram(p, -1);
    if (!p->failed && (p->flags & kIntextraHalted) == 0) {
        const int expected = kProgramValueSize * (row->result == kAbiNone ? 1 : 2);
        if (p->dataTop != expected) __builtin_trap();
    }
    if ((p->flags & kIntextraBusy) != 0) __builtin_trap();
    if (scr_ptr(g_world.critter_sid, &r) == 0 && r->program == p) r->program = nullptr;
    forget_programs();
    freeAllPrograms();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    if (!ready) __builtin_trap();
    if (size > 4096) return 0;
    if (plat_chdir(g_folder.c_str()) != 0) return 0;
    struct Back {
        ~Back() { plat_chdir(g_start); }
    } back;
    build_world();
    Input in{data, size};
    for (size_t call = 0; call < kMaxCalls && !in.done(); ++call) {
        const uint8_t pick = in.next();
        const bool map_family = pick == kMapFamily;
        const int opcode = map_family    ? kMapOpcodes[in.next() % std::size(kMapOpcodes)]
                           : pick < 0x80 ? kOpcodes[pick % std::size(kOpcodes)]
                                         : kMoreOpcodes[(pick - 0x80) % std::size(kMoreOpcodes)];
        const AbiRow* row = abi_row(opcode);
        std::string pushes;
        for (int a = 0; a < row->args; ++a) pushes += (map_family ? map_argument(in) : argument(in)) + "\n";
        run_call(opcode, pushes);
        check_world();
    }
    tear_down_world();
    return 0;
}
