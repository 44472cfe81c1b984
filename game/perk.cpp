#include "game/perk.h"

#include <cstdio>

// STUB: perks have not landed; nobody holds a rank in any perk.
int perk_rank(Object*, int) { return 0; }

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
