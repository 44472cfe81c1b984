#include "game/perk.h"

#include <cstdio>

namespace {

int g_stub_ranks[119];

}  // namespace

// STUB: perks have not landed; the ranks tests set, the same for everyone.
int perk_rank(Object*, int perk) { return perk >= 0 && perk < 119 ? g_stub_ranks[perk] : 0; }


namespace {

char g_perk_names[119][12];

}  // namespace

// STUB: perks have not landed; the names are their numbers.
char* perk_name(int perk) {
    if (perk < 0 || perk >= 119) return nullptr;
    std::snprintf(g_perk_names[perk], sizeof g_perk_names[perk], "perk %d", perk);
    return g_perk_names[perk];
}

// STUB: perks have not landed; the stand-in's ranks to 0.
int perk_reset() {
    for (int& rank : g_stub_ranks) rank = 0;
    return 0;
}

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

// STUB: perks have not landed; nothing is available.
int perk_available(Object*, int) { return 0; }
// STUB: perks have not landed; nothing is available.
int perk_list_available(Object*, int*) { return 0; }
// STUB: perks have not landed; the stand-in's rank grows.
int perk_add(Object* critter, int perk) { return perk_add_force(critter, perk); }
// STUB: perks have not landed; the stand-in's rank grows.
int perk_add_force(Object*, int perk) {
    if (perk < 0 || perk >= kPerkCount) return -1;
    g_stub_ranks[perk]++;
    return 0;
}
// STUB: perks have not landed; the stand-in's rank falls.
int perk_sub(Object*, int perk) {
    if (perk < 0 || perk >= kPerkCount || g_stub_ranks[perk] <= 0) return -1;
    g_stub_ranks[perk]--;
    return 0;
}
// STUB: perks have not landed; no effects.
void perk_add_effect(Object*, int) {}
// STUB: perks have not landed; no effects.
void perk_remove_effect(Object*, int) {}
// STUB: perks have not landed; no adjustments.
int perk_adjust_skill(Object*, int) { return 0; }
// STUB: perks have not landed; no texts.
char* perk_description(int) { return nullptr; }
// STUB: perks have not landed; no pictures.
int perk_picture(int) { return 0; }
