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

// STUB: stats have not landed; the primaries are 5 and the maximum hit
// points 30, as the rules will derive them, every other base and bonus 0.
void stat_data_defaults(CritterData* data) {
    if (data == nullptr) return;
    for (int i = 0; i < kStatStoredCount; i++) {
        data->base_stats[i] = i < 7 ? 5 : 0;
        data->bonus_stats[i] = 0;
    }
    data->base_stats[kStatMaxHitPoints] = 30;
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

#include "game/roll.h"

// STUB: stats have not landed; the prototype's bonus word.
int stat_bonus_value(Object* critter, int stat) {
    Proto* proto;
    if (critter == nullptr || stat < 0 || stat >= kStatStoredCount) return 0;
    if (pid_type(critter->pid) != kPidTypeCritter || proto_ptr(critter->pid, &proto) == -1) return 0;
    return proto->critter.data.bonus_stats[stat];
}

// STUB: stats have not landed; the prototype's bonus word is stored.
int stat_bonus_store(Object* critter, int stat, int value) {
    Proto* proto;
    if (critter == nullptr || stat < 0 || stat >= kStatStoredCount) return -5;
    if (pid_type(critter->pid) != kPidTypeCritter || proto_ptr(critter->pid, &proto) == -1) return -1;
    proto->critter.data.bonus_stats[stat] = value;
    return 0;
}

// STUB: stats have not landed; see stat.h.
int stat_roll_check(Object* critter, int stat, int modifier, int* margin) {
    const int value = stat_value(critter, stat) + modifier;
    const int draw = roll_random_range(1, 10);
    if (margin != nullptr) *margin = value - draw;
    return value >= draw ? 2 : 1;
}
