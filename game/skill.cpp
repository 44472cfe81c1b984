#include "game/skill.h"

#include "game/object_types.h"
#include "game/proto.h"
#include "game/roll.h"

namespace {
int g_stub_tags[4] = {-1, -1, -1, -1};
}  // namespace

// STUB: skills have not landed; the tagged slots to none, no times kept.
int skill_reset() {
    for (int& tag : g_stub_tags) tag = -1;
    return 0;
}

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
int skill_save(XFile* file) { return stub_block_write(file, g_stub_block_0); }
int skill_load(XFile* file) { return stub_block_read(file, g_stub_block_0); }

// STUB: the owner of the skill use times has not landed; the block is kept as bytes.
int skill_use_times_save(XFile* file) { return stub_block_write(file, g_stub_block_1); }
int skill_use_times_load(XFile* file) { return stub_block_read(file, g_stub_block_1); }
// STUB: the skill module has not landed; nothing done.
int skill_init() { return 0; }


// STUB: the skill module has not landed; nothing done.
int skill_exit() { return 0; }

// STUB: skills have not landed; four plain slots.
int skill_tagged_set(const int* skills, int count) {
    if (skills == nullptr || count < 0) return 0;
    count = count > 4 ? 4 : count;
    for (int i = 0; i < count; i++) g_stub_tags[i] = skills[i];
    return count;
}
// STUB: skills have not landed; four plain slots.
int skill_tagged_get(int* out, int count) {
    if (out == nullptr || count < 0) return 0;
    count = count > 4 ? 4 : count;
    for (int i = 0; i < count; i++) out[i] = g_stub_tags[i];
    return count;
}
// STUB: skills have not landed; nothing is tagged.
int skill_tagged_test(int) { return 0; }
// STUB: skills have not landed; the points stored in the prototype.
int skill_value(Object* critter, int skill) {
    if (skill < 0 || skill >= kSkillCount) return -5;
    Proto* proto;
    if (critter == nullptr || pid_type(critter->pid) != kPidTypeCritter || proto_ptr(critter->pid, &proto) == -1) {
        return 0;
    }
    return proto->critter.data.skills[skill];
}
// STUB: skills have not landed; every base is 0.
int skill_base_value(int skill) { return skill >= 0 && skill < kSkillCount ? 0 : -5; }
// STUB: skills have not landed; no points.
int skill_points(Object*, int skill) { return skill >= 0 && skill < kSkillCount ? 0 : -5; }
// STUB: skills have not landed; nothing bought.
int skill_point_buy(Object*, int) { return -5; }
// STUB: skills have not landed; nothing sold.
int skill_point_sell(Object*, int) { return -5; }
// STUB: skills have not landed; nothing given.
int skill_point_add_free(Object*, int) { return -5; }
// STUB: skills have not landed; nothing taken.
int skill_point_remove_free(Object*, int) { return -5; }
// STUB: skills have not landed; every point costs 1.
int skill_point_cost(int) { return 1; }
// STUB: skills have not landed; no difficulty.
int skill_difficulty_modifier(int) { return 0; }
// STUB: skills have not landed; no texts.
char* skill_name(int) { return nullptr; }
// STUB: skills have not landed; no texts.
char* skill_description(int) { return nullptr; }
// STUB: skills have not landed; no texts.
char* skill_attribute_text(int) { return nullptr; }
// STUB: skills have not landed; no pictures.
int skill_picture(int) { return 0; }
// STUB: skills have not landed; a percentile check of the value.
RollResult skill_check(Object* critter, int skill, int modifier, int* margin) {
    return roll_check(skill_value(critter, skill) + modifier, 0, margin);
}
// STUB: skills have not landed; refused.
int skill_perform(Object*, Object*, int, int) { return -1; }
// STUB: skills have not landed; always caught.
int skill_steal_check(Object*, Object*, Object*, int) { return 0; }
// STUB: skills have not landed; no texts.
char* skill_use_party_line(Object*, int) { return nullptr; }
// STUB: skills have not landed; refused.
int skill_use_slot(int) { return -1; }
// STUB: skills have not landed; refused.
int skill_use_record(int) { return -1; }
// STUB: skills have not landed; nothing gained.
int skill_use_gain_experience(Object*, int, Object*, int, int) { return 0; }
