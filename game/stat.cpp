#include "game/stat.h"

#include <cstdio>

#include "game/object_types.h"
#include "game/proto.h"

namespace {

char g_stat_names[kStatCount][12];

}  // namespace

// STUB: stats have not landed; base plus bonus of the prototype's data, with
// nothing derived.
int stat_value(Object* critter, int stat) {
    if (critter == nullptr || stat < 0 || stat >= kStatStoredCount) return 0;
    Proto* proto;
    if (proto_ptr(critter->pid, &proto) == -1 || pid_type(critter->pid) != kPidTypeCritter) return 0;
    return proto->critter.data.base_stats[stat] + proto->critter.data.bonus_stats[stat];
}

// STUB: stats have not landed; the names are their numbers.
char* stat_name(int stat) {
    if (stat < 0 || stat >= kStatCount) return nullptr;
    std::snprintf(g_stat_names[stat], sizeof g_stat_names[stat], "stat %d", stat);
    return g_stat_names[stat];
}

// STUB: stats have not landed; every base stat and bonus is 0.
void stat_data_defaults(CritterData* data) {
    if (data == nullptr) return;
    for (int i = 0; i < kStatStoredCount; i++) {
        data->base_stats[i] = 0;
        data->bonus_stats[i] = 0;
    }
}

// STUB: stats have not landed; the player keeps no counters yet.
void stat_pc_defaults() {}

// STUB: stats have not landed; nothing is derived.
void stat_derived_update(Object*) {}

#include "game/stub_block.h"

namespace {
std::vector<uint8_t> g_stub_block_0(4 * 5);
}  // namespace

// STUB: the owner of the player's counters has not landed; the block is kept as bytes.
int stat_save(XFile* file) { return stub_block_write(file, g_stub_block_0); }
int stat_load(XFile* file) { return stub_block_read(file, g_stub_block_0); }
// STUB: the stat module has not landed; nothing done.
int stat_init() { return 0; }

// STUB: the stat module has not landed; nothing done.
int stat_reset() { return 0; }

// STUB: the stat module has not landed; nothing done.
int stat_exit() { return 0; }

// STUB: stats have not landed; the prototype's base.
int stat_base_value(Object* critter, int stat) { return stat_proto_base(critter, stat); }
// STUB: stats have not landed; the prototype's base.
int stat_proto_base(Object* critter, int stat) {
    if (critter == nullptr || stat < 0 || stat >= kStatStoredCount) return 0;
    Proto* proto;
    if (proto_ptr(critter->pid, &proto) == -1 || pid_type(critter->pid) != kPidTypeCritter) return 0;
    return proto->critter.data.base_stats[stat];
}
// STUB: stats have not landed; the prototype's bonus.
int stat_bonus_value(Object* critter, int stat) {
    if (critter == nullptr || stat < 0 || stat >= kStatStoredCount) return 0;
    Proto* proto;
    if (proto_ptr(critter->pid, &proto) == -1 || pid_type(critter->pid) != kPidTypeCritter) return 0;
    return proto->critter.data.bonus_stats[stat];
}
// STUB: stats have not landed; nothing stored.
int stat_base_store(Object*, int, int) { return -1; }
// STUB: stats have not landed; nothing stored.
int stat_base_inc(Object*, int) { return -1; }
// STUB: stats have not landed; nothing stored.
int stat_base_dec(Object*, int) { return -1; }
// STUB: stats have not landed; nothing stored.
int stat_bonus_store(Object*, int, int) { return -5; }
// STUB: stats have not landed; no texts.
char* stat_description(int) { return nullptr; }
// STUB: stats have not landed; no pictures.
int stat_picture(int) { return 0; }
// STUB: stats have not landed; no texts.
char* stat_value_label(int) { return nullptr; }
// STUB: stats have not landed; the player keeps no counters yet.
int stat_pc_get(int) { return 0; }
// STUB: stats have not landed; the player keeps no counters yet.
int stat_pc_set(int, int) { return -5; }
// STUB: stats have not landed; no texts.
char* stat_pc_name(int) { return nullptr; }
// STUB: stats have not landed; no texts.
char* stat_pc_description(int) { return nullptr; }
// STUB: stats have not landed; the thresholds without their cap.
int stat_exp_for_level(int level) { return level * (level - 1) / 2 * 1000; }
// STUB: stats have not landed; the player keeps no counters yet.
int stat_pc_next_level_exp() { return 1000; }
// STUB: stats have not landed; nothing gained.
int stat_pc_add_experience(int, int) { return 0; }
// STUB: stats have not landed; nothing gained.
int stat_pc_gain_experience(int) { return 0; }
// STUB: stats have not landed; nothing lost.
int stat_pc_level_down(int) { return 0; }
// STUB: stats have not landed; the check fails.
RollResult stat_roll_check(Object*, int, int, int* margin) {
    if (margin != nullptr) *margin = 0;
    return ROLL_FAILURE;
}
