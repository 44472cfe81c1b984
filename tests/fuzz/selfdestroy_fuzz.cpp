// Scripts that destroy objects from inside the calls that run them: on the
// small world with the bar and the inventory screen, headless, the input
// makes three critters beside the player with stats, teams, drugs (whose
// doses may kill), guns and boxes in their packs, and gives the player a gun
// and boxes of its ammunition. Each critter and item gets one of the
// scripts below, or none; they destroy their own object, or the source of
// the call, from the combat, destroy, pick-up, use-on, map-update, timer and
// damage procedures, or give a dying object events and a place on the map.
// Then, as the input says: the player reloads by dragging boxes onto the gun
// in the inventory screen; the critters take their doses and the delayed
// phases fall due; in a loaded fight each critter is asked whether it would
// join and takes its AI turn; and a whole fight runs, the player's turns
// ended by Space or Enter from the input. Nothing may read an object a
// script destroyed (the address checker stops the run), and after each
// input every object on the map lies on the grid, every script record's
// objects are alive, and once the critters and the player's items are gone
// the map and the script lists hold what they held before.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/interact.h"
#include "game/intface.h"
#include "game/inven.h"
#include "game/inven_internal.h"
#include "game/item.h"
#include "game/main.h"
#include "game/map.h"
#include "game/message.h"
#include "game/object.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/scripts_internal.h"
#include "game/stat.h"
#include "int/intrpret.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/input.h"
#include "tests/fuzz/fuzz_fight.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_world_check.h"
#include "tests/fuzz/fuzz_ui.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/aitxt.h"
#include "tools/lib/intasm.h"
#include "tools/lib/scriptlist.h"

namespace {

constexpr int kCritters = 3;
constexpr int32_t kPidFirstCritter = 0x01000001;
constexpr int32_t kPidGun = 0x00000010;
constexpr int32_t kPidBox = 0x00000011;
constexpr int32_t kPidStim = 40;       // a healing drug to the AI
constexpr int32_t kPidPoison = 0x13;  // a drug the packet desires
constexpr int kPacket = 1;
// Polls a fight or a turn may take, and rounds a fight may last, before
// the game is left.
constexpr int kPollsMax = 50000;
constexpr int kRoundsMax = 2;

std::string g_folder;
char g_start[kPlatMaxPath * 4];
int g_polls = 0;
int g_objects_before = 0;
int g_scripts_before[kScriptTypeCount] = {};
// The objects and script records of the world before any input.
std::set<ObjectHandle> g_handles_before;
std::set<int> g_sids_before;

// The keys the player's turns take, from the input.
std::vector<int> g_keys;
size_t g_key = 0;

using Bytes = FuzzBytes;

// The scripts: which procedures destroy what. "self" destroys its own
// object, "source" the object the call came from; "haunt" gives its dying
// object a timer and a place on the map.
struct ScriptKind {
    const char* name;
    std::vector<const char*> self_procs;
    std::vector<const char*> source_procs;
    bool haunt;
};
const ScriptKind kScripts[] = {
    {"calm", {}, {}, false},
    {"gone",
     {"combat_p_proc", "destroy_p_proc", "pickup_p_proc", "use_obj_on_p_proc", "map_update_p_proc", "critter_p_proc",
      "timed_event_p_proc", "damage_p_proc"},
     {},
     false},
    {"joingone", {"combat_p_proc"}, {}, false},
    {"diegone", {"destroy_p_proc"}, {}, false},
    {"srcgone", {}, {"pickup_p_proc", "use_obj_on_p_proc", "damage_p_proc"}, false},
    {"updgone", {"map_update_p_proc", "timed_event_p_proc"}, {}, false},
    {"haunt", {}, {}, true},
};
constexpr int kScriptCount = static_cast<int>(std::size(kScripts));

bool write_scripts() {
    const char* ret = "d_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n";
    const char* procs[] = {"no_p_proc",         "combat_p_proc",  "destroy_p_proc", "pickup_p_proc",
                           "use_obj_on_p_proc", "map_update_p_proc", "critter_p_proc", "timed_event_p_proc",
                           "damage_p_proc"};
    plat_mkdir("scripts");
    std::vector<ScriptListLine> lines;
    for (const ScriptKind& kind : kScripts) {
        std::string text = ".start\nstop_prog\n.proc placeholder\npop\npush_base 0\npush 0\n" + std::string(ret);
        for (const char* proc : procs) {
            auto listed = [proc](const std::vector<const char*>& list) {
                for (const char* p : list) {
                    if (std::strcmp(p, proc) == 0) return true;
                }
                return false;
            };
            std::string body;
            if (listed(kind.source_procs)) body += "source_obj\ndestroy_object\n";
            if (listed(kind.self_procs)) body += "self_obj\ndestroy_object\n";
            if (kind.haunt && std::strcmp(proc, "destroy_p_proc") == 0) {
                body += "self_obj\npush 10\npush 1\nadd_timer_event\n";
                body += "self_obj\npush " + std::to_string(kWorldCentre + 4) + "\npush 0\nmove_to\npop\n";
            }
            text += std::string(".proc ") + proc + "\npop\npush_base 0\n" + body + "push 0\n" + ret;
        }
        std::vector<uint8_t> bytes;
        std::string error;
        if (intasm_assemble(text, &bytes, &error) != 0) return false;
        const std::string file = std::string("scripts/") + kind.name + ".int";
        if (plat_test_write_file(file.c_str(), bytes.data(), bytes.size()) != 0) return false;
        lines.push_back({kind.name, 0, "fuzzed"});
    }
    const std::string list = scriptlist_text(lines);
    return plat_test_write_file("scripts/scripts.lst", list.data(), list.size()) == 0;
}

Proto item(int pid, int type) {
    Proto p = proto_fixture_record(pid, kWorldFidItem);
    p.item.type = type;
    p.item.inventory_fid = kWorldFidItem;
    return p;
}


std::vector<int> all_sids() {
    std::vector<int> sids;
    for (int type = 0; type < kScriptTypeCount; ++type) {
        for (ScriptListBlock* block = scr_lists[type].head; block != nullptr; block = block->next) {
            for (int i = 0; i < block->count; ++i) sids.push_back(block->records[i].sid);
        }
    }
    return sids;
}

// Ends a fight or a turn that will not end, and plays the player's keys.
void watchdog() {
    if (++g_polls > kPollsMax || combat_round() > kRoundsMax) game_loop_exit = 1;
    if (combat_current_critter() != obj_dude || obj_dude == nullptr || intface_is_enabled() == 0) return;
    // Once the input's keys are used, each turn ends at once.
    input_post_event(g_key < g_keys.size() ? g_keys[g_key++] : ' ');
}

bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_folder = fuzz_start_ui_world("selfdestroy fuzz");
    if (plat_chdir(g_folder.c_str()) != 0) return false;
    if (!world_start({}, nullptr, kWorldWithBar | kWorldWithInventory)) return false;
    if (intface_init() != 0) return false;
    config_set_string(&game_config, "system", "language", "english");
    plat_mkdir("data");
    plat_mkdir("text");
    plat_mkdir("text/english");
    plat_mkdir("text/english/game");
    const char item_msg[] = "{500}{}{dark}\n{600}{}{%s dies.}\n";
    const char misc[] = "{5000}{}{takes}\n{5001}{}{is out of ammo}\n{5002}{}{reloads}\n";
    const char taunts[] = "{1}{}{Run}\n{2}{}{Come}\n";
    const char combat_msg[] = "{103}{}{Not yet.}\n";
    if (plat_test_write_file("text/english/game/item.msg", item_msg, sizeof item_msg - 1) != 0 ||
        plat_test_write_file("text/english/game/misc.msg", misc, sizeof misc - 1) != 0 ||
        plat_test_write_file("text/english/game/combatai.msg", taunts, sizeof taunts - 1) != 0 ||
        plat_test_write_file("text/english/game/combat.msg", combat_msg, sizeof combat_msg - 1) != 0) {
        return false;
    }
    AiTxtPacket packet;
    packet.name = "Fuzzed";
    packet.packet_num = kPacket;
    packet.chem_primary_desire = {kPidPoison, -1, -1};
    if (aitxt_write_file("data/ai.txt", {packet}) != 0 || combatai_init() != 0 || combat_init() != 0) return false;
    if (message_init(&misc_message_file) != 1 || message_load(&misc_message_file, "game\\misc.msg") != 1) return false;
    if (!fuzz_write_fight_art()) return false;
    for (int i = 0; i < kCritters; ++i) {
        Proto p = proto_fixture_record(kPidFirstCritter + i, kWorldFidCritter);
        stat_data_defaults(&p.critter.data);
        proto_fixture_add(p);
    }
    Proto gun = item(kPidGun, kItemWeapon);
    gun.item.data.weapon = {};
    gun.item.data.weapon.animation_code = 1;
    gun.item.data.weapon.ammo_type_pid = kPidBox;
    gun.item.data.weapon.ammo_capacity = 12;
    gun.item.data.weapon.max_range_primary = 20;
    gun.item.data.weapon.min_damage = 1;
    gun.item.data.weapon.max_damage = 8;
    gun.item.data.weapon.ap_cost_primary = 3;
    gun.item.data.weapon.rounds = 1;
    gun.item.data.weapon.perk = -1;
    gun.item.data.weapon.projectile_pid = -1;
    gun.item.action_flags = 6;
    proto_fixture_add(gun);
    Proto box = item(kPidBox, kItemAmmo);
    box.item.data.ammo = {0, 4, 0, 0, 1, 1};
    proto_fixture_add(box);
    for (int pid : {kPidStim, kPidPoison}) {
        Proto drug = item(pid, kItemDrug);
        drug.item.data.drug = {};
        for (int32_t& s : drug.item.data.drug.stat) s = -1;
        drug.item.data.drug.withdrawal_effect = -1;
        proto_fixture_add(drug);
    }
    if (item_init() != 0) return false;
    if (!write_scripts() || scr_list_load() != 0) return false;
    initInterpreter();
    scr_initialised = true;
    scr_enable();
    queue_init();
    if (anim_init() != 0) return false;
    if (inven_open_resources() != 0) return false;
    inven_owner_to_dude();
    obj_dude->flags &= ~static_cast<uint32_t>(kObjectHidden);
    obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr);
    // Each poll moves the clock on by a frame's worth, so that animations
    // end in few polls.
    plat_test_set_clock(100000);
    plat_test_step_clock(10);
    input_add_background_process(anim_tick);
    input_add_background_process(watchdog);
    g_objects_before = fuzz_check_world();
    for (int type = 0; type < kScriptTypeCount; ++type) g_scripts_before[type] = scr_list_count(type);
    for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) g_handles_before.insert(obj_handle(obj));
    for (int sid : all_sids()) g_sids_before.insert(sid);
    return plat_chdir(g_start) == 0;
}

// One of the scripts on the object, or none, as the input says.
void script(Bytes& in, Object* obj) {
    const int line = in.small(kScriptCount + 2) - 2;
    if (line < 0) return;
    int sid = -1;
    if (scr_create(&sid, pid_type(obj->pid) == kPidTypeCritter ? kScriptTypeCritter : kScriptTypeItem) != 0) return;
    ScriptRecord* record = nullptr;
    if (scr_ptr(sid, &record) != 0) return;
    record->script_index = line;
    record->self = obj;
    obj->id = new_obj_id();
    record->owner_id = obj->id;
    obj->script_id = sid;
}

Object* give(Bytes& in, Object* owner, int pid, int quantity) {
    Object* obj = nullptr;
    if (obj_create(&obj, kWorldFidItem, pid) != 0) return nullptr;
    obj_unlink_from_tile(obj, nullptr);
    script(in, obj);
    if (item_add(owner, obj, quantity) != 0) {
        obj_destroy(obj, nullptr);
        return nullptr;
    }
    return obj;
}

void fill_drugs(Bytes& in) {
    for (int pid : {kPidStim, kPidPoison}) {
        Proto* proto = nullptr;
        if (proto_ptr(pid, &proto) != 0) continue;
        DrugProtoData& d = proto->item.data.drug;
        d.stat[0] = in.small(3) == 0 ? kStatStrength : kStatCurrentHitPoints;
        d.stat[1] = in.small(2) == 0 ? -1 : kStatPerception;
        d.amount[0] = in.small(60) - 45;
        d.amount[1] = in.small(5) - 2;
        d.amount1[0] = in.small(60) - 45;
        d.duration1 = in.small(4) * 10;
        d.amount2[0] = in.small(60) - 45;
        d.duration2 = in.small(4) * 30;
    }
}

Object* make_critter(Bytes& in, int n) {
    Object* c = nullptr;
    if (obj_create(&c, kWorldFidCritter, kPidFirstCritter + n) != 0) return nullptr;
    const int tile = kWorldCentre + 2 * (n + 1) + 200 * (in.small(5) - 2);
    obj_move_to_tile(c, tile, 0, nullptr);
    c->rotation = in.small(6);
    CritterObjectData& data = c->data.critter;
    data.hp = in.small(40) - 2;
    data.combat.damage_flags = static_cast<uint32_t>(in.small(4) == 0 ? kDamageKnockedDown : 0);
    data.combat.team = in.small(3);
    data.combat.ai_packet = kPacket;
    data.combat.damage_last_turn = in.small(3) == 0 ? 4 : 0;
    data.combat.who_hit_me_cid = -1;
    script(in, c);
    if (in.small(2) != 0) {
        Object* gun = give(in, c, kPidGun, 1);
        if (gun != nullptr && in.small(2) != 0) {
            gun->flags |= kObjectInRightHand;
            gun->data.item.weapon.ammo_quantity = in.small(8);
            gun->data.item.weapon.ammo_type_pid = kPidBox;
        }
    }
    if (in.small(2) != 0) give(in, c, kPidBox, 1 + in.small(3));
    if (in.small(2) != 0) give(in, c, kPidStim, 1 + in.small(3));
    if (in.small(2) != 0) give(in, c, kPidPoison, 1 + in.small(2));
    return c;
}

// The first item of the pid the holder carries, or NULL.
Object* carried(Object* holder, int pid) {
    for (int i = 0; i < holder->inventory.count; ++i) {
        if (holder->inventory.items[i].item->pid == pid) return holder->inventory.items[i].item;
    }
    return nullptr;
}

// The player drags boxes onto the gun, in the list or in a hand.
void drag(Bytes& in) {
    Object* gun = give(in, obj_dude, kPidGun, 1);
    if (gun == nullptr) return;
    gun->data.item.weapon.ammo_quantity = 0;
    gun->data.item.weapon.ammo_type_pid = kPidBox;
    if (in.small(2) != 0) gun->flags |= kObjectInRightHand;
    for (int boxes = 1 + in.small(3); boxes > 0; --boxes) give(in, obj_dude, kPidBox, 1 + in.small(3));
    const ObjectHandle gun_handle = obj_handle(gun);
    if (inven_setup(kInvenWindowInventory, nullptr) != 0) return;
    for (int tries = 1 + in.small(4); tries > 0; --tries) {
        gun = obj_from_handle(gun_handle);
        Object* box = carried(obj_dude, kPidBox);
        if (gun == nullptr || box == nullptr) break;
        // One box at a time, or a stack's all through the quantity dialog.
        int quantity = 1;
        if (in.small(2) != 0) {
            quantity = item_quantity_of(obj_dude, box);
            input_flush_events();
            input_post_event('0' + std::min(quantity, 9));
            input_post_event(13);
        }
        inven_reload_by_drag(gun, box, nullptr, quantity);
        input_flush_events();
    }
    inven_teardown();
}

// Each critter takes a dose of what it carries; the later phases fall due.
void doses(Bytes& in, const std::vector<ObjectHandle>& critters) {
    for (ObjectHandle handle : critters) {
        Object* c = obj_from_handle(handle);
        if (c == nullptr) continue;
        Object* drug = carried(c, in.small(2) == 0 ? kPidStim : kPidPoison);
        if (drug == nullptr || item_remove(c, drug, 1) != 0) continue;
        const ObjectHandle dose = obj_handle(drug);
        item_drug_use(c, drug);
        if (Object* left = obj_from_handle(dose)) obj_dispose(left);
    }
    for (int hours = in.small(6); hours > 0; --hours) {
        game_clock_set_ticks(game_clock_ticks() + 36000);
        while (!queue_is_empty() && queue_next_event_time() <= game_clock_ticks()) queue_process_due_events();
    }
}

// In a loaded fight: each critter's join test, then each one's turn.
void turns(Bytes& in, const std::vector<ObjectHandle>& critters) {
    if (!fuzz_load_fight()) return;
    for (ObjectHandle handle : critters) {
        if (Object* c = obj_from_handle(handle)) combatai_would_join(c);
    }
    for (ObjectHandle handle : critters) {
        Object* c = obj_from_handle(handle);
        if (c == nullptr) continue;
        c->data.critter.combat.action_points = stat_value(c, kStatMaxActionPoints);
        g_polls = 0;
        combatai_turn(c, in.small(3) == 0 ? obj_dude : nullptr);
        combat_wait_for_sequences();
    }
    anim_stop_all();
    combat_reset();
    combatai_combat_over();
}

// A whole fight, the first critter attacking the player.
void fight(Bytes& in, const std::vector<ObjectHandle>& critters) {
    Object* attacker = obj_from_handle(critters[0]);
    if (attacker == nullptr) return;
    g_keys.clear();
    g_key = 0;
    for (int n = in.small(8); n > 0; --n) g_keys.push_back(in.small(2) == 0 ? ' ' : 13);
    CombatRequest request = {};
    request.attacker = attacker;
    request.defender = obj_dude;
    g_polls = 0;
    game_loop_exit = 0;
    combat_run(&request);
    game_loop_exit = 0;
    anim_stop_all();
    combat_reset();
    combatai_combat_over();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    if (!ready) __builtin_trap();
    if (size > 2048) return 0;
    if (plat_chdir(g_folder.c_str()) != 0) return 0;
    Bytes in{data, size};
    const int phases = in.small(16);
    fill_drugs(in);
    AiPacket& packet = const_cast<AiPacket&>(*ai_packet_by_number(kPacket));
    packet.chem_use = in.small(7) - 1;
    packet.min_to_hit = 0;
    game_clock_set_ticks(1 + static_cast<uint32_t>(in.small(100)));
    roll_seed(1 + in.small(100));
    obj_dude->data.critter.hp = stat_value(obj_dude, kStatMaxHitPoints);
    obj_dude->data.critter.combat.damage_flags = 0;
    obj_dude->data.critter.combat.team = 0;
    std::vector<ObjectHandle> critters;
    for (int n = 0; n < kCritters; ++n) {
        if (Object* c = make_critter(in, n)) critters.push_back(obj_handle(c));
    }
    if (critters.size() == kCritters) {
        if ((phases & 1) != 0) drag(in);
        if ((phases & 2) != 0) doses(in, critters);
        if ((phases & 4) != 0) turns(in, critters);
        if ((phases & 8) != 0) fight(in, critters);
    }
    fuzz_check_world();

    // The critters and the player's items go, with everything that names them.
    anim_stop_all();
    anim_reset();
    combat_reset();
    combatai_combat_over();
    scripts_clear_requests();
    queue_reset();
    game_loop_exit = 0;
    for (ObjectHandle handle : critters) {
        if (Object* c = obj_from_handle(handle)) obj_destroy(c, nullptr);
    }
    obj_free_inventory(&obj_dude->inventory);
    // What the critters dropped, what a dying object's procedure put back on
    // the map, and a held object that destroyed itself (only hidden while
    // its program ran) go too, and so do the records such objects let go of,
    // which would wait for the map's end.
    std::vector<ObjectHandle> strays;
    for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
        if (g_handles_before.count(obj_handle(obj)) == 0) strays.push_back(obj_handle(obj));
    }
    for (ObjectHandle handle : strays) {
        if (Object* obj = obj_from_handle(handle)) obj_destroy(obj, nullptr);
    }
    for (int sid : all_sids()) {
        if (g_sids_before.count(sid) == 0) scr_remove(sid);
    }
    queue_reset();
    input_flush_events();
    freeAllPrograms();
    *map_pending_transition() = MapTransition{};
    obj_move_to_tile(obj_dude, kWorldCentre, 0, nullptr);
    if (fuzz_check_world() != g_objects_before) __builtin_trap();
    for (int type = 0; type < kScriptTypeCount; ++type) {
        if (scr_list_count(type) != g_scripts_before[type]) __builtin_trap();
    }
    plat_chdir(g_start);
    return 0;
}
