#include "game/stat.h"

#include "game/object_types.h"
#include "game/proto.h"

// STUB: stats have not landed; base plus bonus of the prototype's record, 0
// for anything else.
int stat_value(Object* critter, int stat) {
    if (critter == nullptr || stat < 0 || stat >= kStatStoredCount) return 0;
    Proto* proto = nullptr;
    if (pid_type(critter->pid) != kPidTypeCritter || proto_ptr(critter->pid, &proto) != 0) return 0;
    return proto->critter.data.base_stats[stat] + proto->critter.data.bonus_stats[stat];
}
