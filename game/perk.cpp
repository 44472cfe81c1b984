#include "game/perk.h"

#include <cstdio>

namespace {

int g_stub_ranks[119];

}  // namespace

// STUB: perks have not landed; the ranks tests set, the same for everyone.
int perk_rank(Object*, int perk) { return perk >= 0 && perk < 119 ? g_stub_ranks[perk] : 0; }

// STUB: perks have not landed; see perk.h.
void perk_stub_set_rank(int perk, int rank) {
    if (perk >= 0 && perk < 119) g_stub_ranks[perk] = rank;
}

namespace {

char g_perk_names[119][12];

}  // namespace

// STUB: perks have not landed; the names are their numbers.
char* perk_name(int perk) {
    if (perk < 0 || perk >= 119) return nullptr;
    std::snprintf(g_perk_names[perk], sizeof g_perk_names[perk], "perk %d", perk);
    return g_perk_names[perk];
}

// STUB: perks have not landed; nobody holds a rank to clear.
int perk_reset() { return 0; }

#include "game/stub_block.h"

namespace {
std::vector<uint8_t> g_stub_block_0(0);
}  // namespace

// STUB: the owner of the perk ranks has not landed; the block is kept as bytes.
int perk_save(XFile* file) { return stub_block_write(file, g_stub_block_0); }
int perk_load(XFile* file) { return stub_block_read(file, g_stub_block_0); }
// STUB: perks have not landed; nothing done.
int perk_init() { return 0; }


// STUB: perks have not landed; nothing done.
int perk_exit() { return 0; }
