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

// STUB: the player's counters have not landed; level 1, the rest 0.
int stat_pc_get(int index) { return index == 1 ? 1 : 0; }
