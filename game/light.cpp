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

// One bit for each run of 64 entries, set by every write into the run since
// the last reset, so that a reset puts back only the runs that lights reached
// instead of the whole grid. Before the first reset every run counts as
// written.
constexpr int kRun = 64;
constexpr int kRuns = kLightElevations * kLightTiles / kRun;
static_assert(kLightElevations * kLightTiles % kRun == 0);
uint64_t g_written[(kRuns + 63) / 64];
bool g_all_written = true;

bool in_grid(int elevation, int tile) {
    return elevation >= 0 && elevation < kLightElevations && tile >= 0 && tile < kLightTiles;
}

int32_t& written_entry(int elevation, int tile) {
    const int run = (elevation * kLightTiles + tile) / kRun;
    g_written[run / 64] |= uint64_t{1} << (run % 64);
    return g_grid[elevation][tile];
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
    if (g_all_written) {
        for (auto& elevation : g_grid) {
            std::fill(std::begin(elevation), std::end(elevation), kLightBaseLevel);
        }
        std::fill(std::begin(g_written), std::end(g_written), 0);
        g_all_written = false;
        return;
    }
    int32_t* entries = &g_grid[0][0];
    for (int word = 0; word < int(std::size(g_written)); ++word) {
        for (uint64_t runs = g_written[word]; runs != 0; runs &= runs - 1) {
            std::fill_n(entries + (word * 64 + __builtin_ctzll(runs)) * kRun, kRun,
                        kLightBaseLevel);
        }
        g_written[word] = 0;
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
    if (in_grid(elevation, tile)) written_entry(elevation, tile) = level;
}

void light_add_to_tile(int elevation, int tile, int amount) {
    if (in_grid(elevation, tile)) {
        int32_t& entry = written_entry(elevation, tile);
        entry = wrapping_sum(entry, static_cast<uint32_t>(amount));
    }
}

void light_subtract_from_tile(int elevation, int tile, int amount) {
    if (in_grid(elevation, tile)) {
        int32_t& entry = written_entry(elevation, tile);
        entry = wrapping_sum(entry, 0u - static_cast<uint32_t>(amount));
    }
}
