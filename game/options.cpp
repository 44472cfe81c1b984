#include "game/options.h"

#include "game/stub_block.h"

namespace {
std::vector<uint8_t> g_stub_block_0(0);
}  // namespace

// STUB: the owner of the preferences has not landed; the block is kept as bytes.
int options_save(XFile* file) { return stub_block_write(file, g_stub_block_0); }
int options_load(XFile* file) { return stub_block_read(file, g_stub_block_0); }
