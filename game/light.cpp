#include "game/light.h"

#include <algorithm>
#include <iterator>

#include "game/object.h"
#include "game/perk.h"
#include "game/tile.h"

namespace {

// The perk that brightens the ambient light, and what each rank adds.
constexpr int kPerkNightVision = 9;
constexpr int64_t kNightVisionBonus = 13107;

int g_ambient = kLightMaxLevel;
int32_t g_grid[kLightElevations][kLightTiles];

bool in_grid(int elevation, int tile) {
    return elevation >= 0 && elevation < kLightElevations && tile >= 0 && tile < kLightTiles;
}

// Formed in 64 bits so that no level or rank count can overflow before the
// clamp.
void set_ambient(int64_t level, int refresh) {
    int64_t bonus = kNightVisionBonus * perk_rank(obj_dude, kPerkNightVision);
    int64_t held = std::clamp<int64_t>(level + bonus, kLightMinAmbient, kLightMaxLevel);
    int old = g_ambient;
    g_ambient = static_cast<int>(held);
    if (refresh != 0 && old != g_ambient) tile_refresh_display();
}

int32_t wrapping_sum(int32_t entry, uint32_t amount) {
    return static_cast<int32_t>(static_cast<uint32_t>(entry) + amount);
}

}  // namespace

int light_init() {
    light_reset();
    return 0;
}

void light_reset() {
    for (auto& elevation : g_grid) {
        std::fill(std::begin(elevation), std::end(elevation), kLightBaseLevel);
    }
}

int light_get_ambient() { return g_ambient; }

void light_set_ambient(int level, int refresh) { set_ambient(level, refresh); }

void light_add_ambient(int delta, int refresh) {
    set_ambient(static_cast<int64_t>(g_ambient) + delta, refresh);
}

void light_subtract_ambient(int delta, int refresh) {
    set_ambient(static_cast<int64_t>(g_ambient) - delta, refresh);
}

int light_get_tile(int elevation, int tile) {
    if (!in_grid(elevation, tile)) return 0;
    return std::min<int32_t>(g_grid[elevation][tile], kLightMaxLevel);
}

int light_get_tile_raw(int elevation, int tile) {
    if (!in_grid(elevation, tile)) return 0;
    return g_grid[elevation][tile];
}

void light_set_tile(int elevation, int tile, int level) {
    if (in_grid(elevation, tile)) g_grid[elevation][tile] = level;
}

void light_add_to_tile(int elevation, int tile, int amount) {
    if (in_grid(elevation, tile)) {
        g_grid[elevation][tile] = wrapping_sum(g_grid[elevation][tile], static_cast<uint32_t>(amount));
    }
}

void light_subtract_from_tile(int elevation, int tile, int amount) {
    if (in_grid(elevation, tile)) {
        g_grid[elevation][tile] =
            wrapping_sum(g_grid[elevation][tile], 0u - static_cast<uint32_t>(amount));
    }
}
