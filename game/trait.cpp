#include "game/trait.h"

// STUB: traits have not landed; none is ever chosen.
int trait_reset() { return 0; }

#include "game/stub_block.h"

namespace {
std::vector<uint8_t> g_stub_block_0(4 * 2);
}  // namespace

// STUB: the owner of the selected traits has not landed; the block is kept as bytes.
int trait_save(XFile* file) { return stub_block_write(file, g_stub_block_0); }
int trait_load(XFile* file) { return stub_block_read(file, g_stub_block_0); }
// STUB: the trait module has not landed; nothing done.
int trait_init() { return 0; }


// STUB: the trait module has not landed; nothing done.
int trait_exit() { return 0; }

// STUB: traits have not landed; none is ever chosen.
void trait_set_selected(int, int) {}
// STUB: traits have not landed; none is ever chosen.
void trait_get_selected(int* trait1, int* trait2) {
    if (trait1 != nullptr) *trait1 = -1;
    if (trait2 != nullptr) *trait2 = -1;
}
// STUB: traits have not landed; both slots are empty.
int trait_is_selected(int trait) { return trait == -1 ? 1 : 0; }
// STUB: traits have not landed; no texts.
char* trait_name(int) { return nullptr; }
// STUB: traits have not landed; no texts.
char* trait_description(int) { return nullptr; }
// STUB: traits have not landed; no pictures.
int trait_picture(int) { return 0; }
// STUB: traits have not landed; nothing adjusted.
int trait_adjust_stat(int) { return 0; }
// STUB: traits have not landed; nothing adjusted.
int trait_adjust_skill(int) { return 0; }
