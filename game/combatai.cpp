#include "game/combatai.h"

#include "game/stub_block.h"
#include "game/stubcalls.h"

namespace {
std::vector<uint8_t> g_stub_block_0(0);
}  // namespace

// STUB: the owner of the party's AI choices has not landed; the block is kept as bytes.
int combatai_save(XFile* file) { return stub_block_write(file, g_stub_block_0); }
int combatai_load(XFile* file) { return stub_block_read(file, g_stub_block_0); }
// STUB: the combat AI has not landed; nothing done.
int combatai_init() { return 0; }

// STUB: the combat AI has not landed; nothing done.
int combatai_reset() { return 0; }

// STUB: the combat AI has not landed; nothing done.
int combatai_exit() { return 0; }

// STUB: the combat AI has not landed; the call is only recorded.
int combatai_language_filter_changed() {
    stub_record("combatai_language_filter_changed");
    return 0;
}
