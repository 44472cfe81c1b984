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
int skill_save(XFile* file) { return stub_block_write(file, g_stub_block_0); }
int skill_load(XFile* file) { return stub_block_read(file, g_stub_block_0); }

// STUB: the owner of the skill use times has not landed; the block is kept as bytes.
int skill_use_times_save(XFile* file) { return stub_block_write(file, g_stub_block_1); }
int skill_use_times_load(XFile* file) { return stub_block_read(file, g_stub_block_1); }
// STUB: the skill module has not landed; nothing done.
int skill_init() { return 0; }


// STUB: the skill module has not landed; nothing done.
int skill_exit() { return 0; }

// STUB: skills have not landed; nothing is tagged.
int skill_tagged_set(const int*, int) { return 0; }
// STUB: skills have not landed; nothing is tagged.
int skill_tagged_get(int*, int) { return 0; }
// STUB: skills have not landed; nothing is tagged.
int skill_tagged_test(int) { return 0; }
// STUB: skills have not landed; every skill is 0.
int skill_value(Object*, int skill) { return skill >= 0 && skill < kSkillCount ? 0 : -5; }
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
// STUB: skills have not landed; the check fails.
RollResult skill_check(Object*, int, int, int* margin) {
    if (margin != nullptr) *margin = 0;
    return ROLL_FAILURE;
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
