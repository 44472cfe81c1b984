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
