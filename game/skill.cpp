#include "game/skill.h"

#include "game/object_types.h"

// STUB: skills have not landed; there is nothing tagged or timed.
int skill_reset() { return 0; }

// STUB: skills have not landed; the points are cleared as they will be.
void skill_points_zero(CritterData* data) {
    if (data == nullptr) return;
    for (int& points : data->skills) points = 0;
}

#include "game/stub_block.h"

namespace {
std::vector<uint8_t> g_stub_block_0(4 * 4);
std::vector<uint8_t> g_stub_block_1(4 * 54);
}  // namespace

// STUB: the owner of the tagged skills has not landed; the block is kept as bytes.
int skill_save_tags(XFile* file) { return stub_block_write(file, g_stub_block_0); }
int skill_load_tags(XFile* file) { return stub_block_read(file, g_stub_block_0); }

// STUB: the owner of the skill use times has not landed; the block is kept as bytes.
int skill_save_use_times(XFile* file) { return stub_block_write(file, g_stub_block_1); }
int skill_load_use_times(XFile* file) { return stub_block_read(file, g_stub_block_1); }
// STUB: the skill module has not landed; nothing done.
int skill_init() { return 0; }


// STUB: the skill module has not landed; nothing done.
int skill_exit() { return 0; }

#include "game/proto.h"
#include "game/roll.h"

// STUB: skills have not landed; the points stored in the prototype.
int skill_value(Object* critter, int skill) {
    Proto* proto;
    if (critter == nullptr || skill < 0 || skill >= kCritterDataSkills) return 0;
    if (pid_type(critter->pid) != kPidTypeCritter || proto_ptr(critter->pid, &proto) == -1) return 0;
    return proto->critter.data.skills[skill];
}

// STUB: skills have not landed; see skill.h.
int skill_check(Object* critter, int skill, int modifier, int* margin) {
    const int value = skill_value(critter, skill) + modifier;
    const int draw = roll_random_range(1, 100);
    if (margin != nullptr) *margin = value - draw;
    return value >= draw ? 2 : 1;
}

namespace {
int g_stub_tags[4] = {-1, -1, -1, -1};
}  // namespace

// STUB: skills have not landed; four plain slots.
int skill_tagged_set(const int* skills, int count) {
    if (skills == nullptr || count < 0) return 0;
    if (count > 4) count = 4;
    for (int i = 0; i < count; i++) g_stub_tags[i] = skills[i];
    return count;
}

// STUB: skills have not landed; four plain slots.
int skill_tagged_get(int* out, int count) {
    if (out == nullptr || count < 0) return 0;
    if (count > 4) count = 4;
    for (int i = 0; i < count; i++) out[i] = g_stub_tags[i];
    return count;
}
