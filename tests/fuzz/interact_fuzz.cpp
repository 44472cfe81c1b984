// The interactions on the small world: the input makes one object of any
// type and subtype beside the player (an item of any item type, a critter,
// scenery of any subtype, a wall, an exit grid or other misc object), with
// its data words (a door's state, a way's destination word, the lock and
// jam bits), its prototype's script word and one proto.msg text the
// interactions fill. Its script is made from the prototype, then the player
// looks at it, examines it, uses it (picks an item up, uses it from the
// inventory and drops it), and uses a skill on it, while its script's
// procedures take over, watch, or destroy it. After each input every object
// on the map lies on the grid, every script list is dense and each record's
// objects are alive, and once the object is gone the map and the lists hold
// what they held before.
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/anim.h"
#include "game/combat.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/interact.h"
#include "game/item.h"
#include "game/main.h"
#include "game/map.h"
#include "game/message.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/scripts.h"
#include "game/scripts_internal.h"
#include "game/stat.h"
#include "int/intrpret.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_world_check.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/intasm.h"
#include "tools/lib/scriptlist.h"

namespace {

constexpr int kTile = kWorldCentre;

// Items by the pids whose use has rules of its own (a flare, a fuel cell, a
// single-use device) and a plain one; their item type comes from the input.
constexpr int32_t kItemPids[] = {0x100, 79, 38, 331};
constexpr int32_t kCritterPid = 0x01000005;
constexpr int32_t kSceneryPid = 0x02000003;
constexpr int32_t kWallPid = 0x03000004;
constexpr int32_t kExitGridPid = 0x05000010;
constexpr int32_t kMiscPid = 0x05000005;

// The proto.msg texts the interactions fill or print.
const int kTexts[] = {480, 485, 486, 487, 490, 491, 492, 493, 500, 501, 502, 503, 504, 518, 520, 522, 523,
                      530, 531, 532, 533, 535, 537, 544, 545, 546, 547, 550, 582, 587, 588, 597, 700, 905};

std::string g_folder;
char g_start[kPlatMaxPath * 4];
std::vector<std::string> g_default_texts;
int g_objects_before = 0;
int g_scripts_before[kScriptTypeCount] = {};

// The procedures the interactions run: the first script takes each over,
// the second only watches, the third destroys its own object in each, the
// fourth only when it is used.
bool write_scripts() {
    const char* ret = "d_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n";
    const char* procs[] = {"look_at_p_proc", "description_p_proc", "use_p_proc", "use_skill_on_p_proc",
                           "pickup_p_proc",  "drop_p_proc",        "use_obj_on_p_proc"};
    const char* destroy = "self_obj\ndestroy_object\n";
    const char* names[] = {"over", "watch", "gone", "usegone"};
    plat_mkdir("scripts");
    std::vector<ScriptListLine> lines;
    for (int s = 0; s < 4; ++s) {
        std::string text = ".start\nstop_prog\n.proc placeholder\npop\npush_base 0\npush 0\n" + std::string(ret);
        for (const char* proc : procs) {
            const bool used = std::strcmp(proc, "use_p_proc") == 0;
            const char* body = s == 0 ? "script_overrides\n" : s == 2 || (s == 3 && used) ? destroy : "";
            text += std::string(".proc ") + proc + "\npop\npush_base 0\n" + body + "push 0\n" + ret;
        }
        std::vector<uint8_t> bytes;
        std::string error;
        if (intasm_assemble(text, &bytes, &error) != 0) return false;
        const std::string file = std::string("scripts/") + names[s] + ".int";
        if (plat_test_write_file(file.c_str(), bytes.data(), bytes.size()) != 0) return false;
        lines.push_back({names[s], 2, "fuzzed"});
    }
    const std::string list = scriptlist_text(lines);
    return plat_test_write_file("scripts/scripts.lst", list.data(), list.size()) == 0;
}

bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_folder = fuzz_enter_temporary_folder();
    if (!world_start()) return false;
    config_set_string(&game_config, "system", "language", "english");
    plat_mkdir("text");
    plat_mkdir("text/english");
    plat_mkdir("text/english/game");
    const char items[] = "{500}{}{dark}\n";
    if (plat_test_write_file("text/english/game/item.msg", items, sizeof items - 1) != 0) return false;
    for (int32_t pid : kItemPids) {
        Proto item = proto_fixture_record(pid, kWorldFidItem);
        item.item.type = kItemTypeMisc;
        proto_fixture_add(item, "thing");
    }
    Proto critter = proto_fixture_record(kCritterPid, kWorldFidCritter);
    stat_data_defaults(&critter.critter.data);
    proto_fixture_add(critter, "guard");
    proto_fixture_add(proto_fixture_record(kSceneryPid, kWorldFidScenery), "way");
    proto_fixture_add(proto_fixture_record(kWallPid, kWorldFidWall), "wall");
    proto_fixture_add(proto_fixture_record(kExitGridPid, kWorldFidMarker), "grid");
    proto_fixture_add(proto_fixture_record(kMiscPid, kWorldFidMarker), "mark");
    if (item_init() != 0) return false;
    // Each text in a form of its own conversions, put back after each input.
    for (int number : kTexts) {
        std::string text = std::to_string(number) + " %s %d";
        g_default_texts.push_back(text);
        MessageListItem entry = {number, 0, const_cast<char*>(""), text.data()};
        if (message_add(proto_main_message_list(), &entry) != 1) return false;
    }
    if (!write_scripts() || scr_list_load() != 0) return false;
    initInterpreter();
    scr_initialised = true;
    scr_enable();
    queue_init();
    anim_init();
    obj_move_to_tile(obj_dude, kTile, 0, nullptr);
    g_objects_before = fuzz_check_world();
    for (int type = 0; type < kScriptTypeCount; ++type) g_scripts_before[type] = scr_list_count(type);
    return plat_chdir(g_start) == 0;
}

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
    int32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | next();
        return static_cast<int32_t>(v);
    }
};

// The object the input asks for, beside the player, with its words; its
// prototype's subtype and script word set from the input too.
Object* make(Input& in) {
    const uint8_t kind = in.next() % 6;
    int32_t pid = kItemPids[0];
    switch (kind) {
        case 0: pid = kItemPids[in.next() % std::size(kItemPids)]; break;
        case 1: pid = kCritterPid; break;
        case 2: pid = kSceneryPid; break;
        case 3: pid = kWallPid; break;
        case 4: pid = kExitGridPid; break;
        default: pid = kMiscPid; break;
    }
    const uint8_t subtype = in.next();
    const int32_t script_word = in.word();
    Proto* proto = nullptr;
    if (proto_ptr(pid, &proto) != 0) __builtin_trap();
    switch (pid_type(pid)) {
        case kPidTypeItem:
            proto->item.type = subtype % 7;
            proto->item.script_index = script_word;
            break;
        case kPidTypeCritter: proto->critter.script_index = script_word; break;
        case kPidTypeScenery:
            proto->scenery.type = subtype % 6;
            proto->scenery.action_flags = (subtype & 0x80) != 0 ? kProtoCanUse : 0;
            proto->scenery.script_index = script_word;
            break;
        case kPidTypeWall: proto->wall.script_index = script_word; break;
        default: break;
    }
    Object* obj = nullptr;
    if (obj_create_from_pid(&obj, pid) != 0) return nullptr;
    obj_move_to_tile(obj, kTile + 2, 0, nullptr);
    if (pid_type(pid) == kPidTypeCritter) {
        obj->data.critter.hp = in.word();
        obj->data.critter.combat.damage_flags = static_cast<uint32_t>(in.word());
    } else {
        int32_t words[5];
        for (int32_t& w : words) w = in.word();
        static_assert(sizeof(ObjectData) >= sizeof words, "the data words");
        std::memcpy(&obj->data, words, sizeof words);
    }
    return obj;
}

// One text of proto.msg from the input, in place of its usual form.
void replace_text(Input& in, size_t* index) {
    *index = in.next() % std::size(kTexts);
    const size_t length = in.next() % 64;
    std::string text;
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(in.next()));
    text = text.c_str();
    MessageListItem entry = {kTexts[*index], 0, const_cast<char*>(""), text.data()};
    message_add(proto_main_message_list(), &entry);
}

void put_text_back(size_t index) {
    MessageListItem entry = {kTexts[index], 0, const_cast<char*>(""), g_default_texts[index].data()};
    message_add(proto_main_message_list(), &entry);
}

// Runs the door's and the container's animations a while.
void run_animations() {
    for (int i = 0; i < 20; ++i) {
        plat_test_advance_clock(100);
        anim_tick();
    }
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
    Input in{data, size};
    size_t text = 0;
    replace_text(in, &text);
    Object* obj = make(in);
    if (obj == nullptr) {
        put_text_back(text);
        return 0;
    }
    const int skill = static_cast<int>(in.next() % 22) - 2;
    const bool fighting = (in.next() & 1) != 0;
    combat_state = fighting ? 1 : 0;

    // Made with the object from its prototype; once more on its own, which
    // must give a record of the word's type or none.
    const int sid = obj->script_id;
    int again = -1;
    if (obj_create_script_from_proto(obj, &again) == 0) {
        ScriptRecord* record = nullptr;
        if (scr_ptr(again, &record) != 0 || record->self != obj) __builtin_trap();
        if (static_cast<uint32_t>(again) >> 24 != static_cast<uint32_t>(obj->script_id) >> 24) __builtin_trap();
        scr_remove(again);
    } else if (again != -1) {
        __builtin_trap();
    }
    // A script may destroy the object on the way.
    const ObjectHandle handle = obj_handle(obj);
    auto still = [&]() { return obj_from_handle(handle) == obj; };
    obj_show_look_text(obj_dude, obj);
    if (still()) obj_describe(obj_dude, obj);
    if (still()) {
        if (pid_type(obj->pid) == kPidTypeItem) {
            if (obj_pickup_callback(obj_dude, obj) == 0 && still() && obj->owner == obj_dude) {
                obj_apply_inventory_item(obj_dude, obj);
                if (still() && obj->owner == obj_dude) obj_drop_item(obj_dude, obj);
            }
            if (still() && obj->owner == nullptr) obj_use_container(obj_dude, obj);
        } else {
            obj_operate_scenery(obj_dude, obj);
        }
    }
    run_animations();
    if (still()) obj_use_skill_on(obj_dude, obj, skill);
    fuzz_check_world();

    // The object goes, with its script and everything that names it.
    anim_reset();
    scripts_clear_requests();
    queue_reset();
    combat_state = 0;
    if (still()) {
        if (obj->owner != nullptr) item_remove(obj->owner, obj, item_quantity_of(obj->owner, obj));
        if (obj->script_id != -1) {
            scr_remove(obj->script_id);
        } else if (sid != -1) {
            // A held object that destroyed itself from its own procedure is
            // only hidden and let go of its record, which waits for the
            // map's end.
            scr_remove(sid);
        }
        obj_destroy(obj, nullptr);
    } else if (sid != -1) {
        scr_remove(sid);
    }
    obj_free_inventory(&obj_dude->inventory);
    // The programs the records ran go with them.
    freeAllPrograms();
    *map_pending_transition() = MapTransition{};
    obj_move_to_tile(obj_dude, kTile, 0, nullptr);
    put_text_back(text);
    if (fuzz_check_world() != g_objects_before) __builtin_trap();
    for (int type = 0; type < kScriptTypeCount; ++type) {
        if (scr_list_count(type) != g_scripts_before[type]) __builtin_trap();
    }
    return 0;
}
