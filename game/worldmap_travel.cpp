// Travel over the world map: the line to the destination stepped one pixel
// at a time at the terrain's pace, walk masks, the car and its fuel, the fog
// of war and the game time that passes on the way.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "game/game.h"
#include "game/intface.h"
#include "game/main.h"
#include "game/map.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/queue.h"
#include "game/scripts.h"
#include "game/worldmap.h"
#include "game/worldmap_internal.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/input.h"

namespace {

enum {
    kPerkPathfinder = 43,
    kPerkScout = 45,
    kGvarCarFaster = 439,
    kGvarCarFuelHalf = 453,
    kGvarCarBetter = 455,
    kGvarCarBest = 456,
    kHealIntervalMs = 1000,
    kTicksPerFrame = 18000,
};

// Timer reading at the last heal, shared by wm_travel_heal_reset and wmTravelFrameStep.
uint32_t g_last_heal_ms = 0;

// Zeroing steps is what makes further wmTravelStep calls return at once, so a car that is blocked
// halfway through its frame makes no more moves.
void stop_travel() {
    wm_state.moving = 0;
    wm_state.dest_x = 0;
    wm_state.dest_y = 0;
    wm_state.steps = 0;
}

// A missing subtile or a terrain index outside the table counts as difficulty 1, the quickest
// pace.
int terrain_difficulty(const WmSubtile* sub) {
    if (sub == nullptr || sub->terrain < 0 || sub->terrain >= static_cast<int>(wm_tables.terrains.size())) {
        return 1;
    }
    return wm_tables.terrains[static_cast<size_t>(sub->terrain)].difficulty;
}

// Reads the walk mask on first need and keeps it in the tile. A short read is thrown away, so the
// mask stays empty and the next call tries again.
bool load_mask(WmTile& tile) {
    if (!tile.mask.empty()) return true;
    if (tile.mask_name[0] == '\0') return false;
    char path[80];
    std::snprintf(path, sizeof path, "data\\%s.msk", tile.mask_name);
    XFile* file = db_fopen(path, "rb");
    if (file == nullptr) return false;
    std::vector<unsigned char> bytes(kWmMaskBytes);
    const bool full = db_fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    db_fclose(file);
    if (!full) return false;
    tile.mask = std::move(bytes);
    return true;
}

}  // namespace

// Positions off the map are blocked, while a tile whose mask cannot be loaded is open everywhere.
int wmIsBlocked(int x, int y) {
    int index = -1;
    if (wm_subtile_at(x, y, &index) == nullptr) return 1;
    WmTile& tile = wm_tables.tiles[static_cast<size_t>(index)];
    if (!load_mask(tile)) return 0;
    const int px = x % kWmTileWidth;
    const int py = y % kWmTileHeight;
    const unsigned char byte = tile.mask[static_cast<size_t>(py * kWmMaskRowBytes + px / 8)];
    return (byte >> ((px / 8) % 4)) & 1;
}

// Sets up an integer line walk that wmTravelStep consumes. From (10,10) to (13,18), steps is 8,
// error -2 and the increments 6 and -10, which gives three diagonal and five straight moves.
// Starting on the destination leaves steps at 0, and the next wmTravelFrameStep ends the trip.
void wmStartTravel(int tx, int ty) {
    WmState& s = wm_state;
    s.dest_x = tx;
    s.dest_y = ty;
    s.current_area = -1;
    s.moving = 1;
    const int dx = std::abs(tx - s.x);
    const int dy = std::abs(ty - s.y);
    // Entry 0 of the step arrays moves along the longer axis only, entry 1 moves along both. Equal
    // distances take the else branch, where increment[1] is 0 and each step is diagonal.
    if (dx < dy) {
        s.steps = dy;
        s.error = 2 * dx - dy;
        s.increment[0] = 2 * dx;
        s.increment[1] = 2 * (dx - dy);
        s.step_x[0] = 0;
        s.step_x[1] = 1;
        s.step_y[0] = 1;
        s.step_y[1] = 1;
    } else {
        s.steps = dx;
        s.error = 2 * dy - dx;
        s.increment[0] = 2 * dy;
        s.increment[1] = 2 * (dy - dx);
        s.step_x[0] = 1;
        s.step_x[1] = 1;
        s.step_y[0] = 0;
        s.step_y[1] = 1;
    }
    if (tx < s.x) {
        s.step_x[0] = -s.step_x[0];
        s.step_x[1] = -s.step_x[1];
    }
    if (ty < s.y) {
        s.step_y[0] = -s.step_y[0];
        s.step_y[1] = -s.step_y[1];
    }
    // The view later moves by the same offsets as the party, so the party has to be inside it at
    // the start.
    if (s.x < s.view_x || s.x >= s.view_x + kWmViewWidth || s.y < s.view_y ||
        s.y >= s.view_y + kWmViewHeight) {
        wmCenterView();
    }
}

void wmTravelStep(int) {
    WmState& s = wm_state;
    if (s.steps <= 0) return;
    // The pace runs 1, 2, 3, 4 and round again, and a call moves the party only when pace is at
    // least d. Difficulty 1 moves on each call, 3 on two calls in four, 4 on one.
    s.pace = s.pace % 4 + 1;
    int d = terrain_difficulty(wm_subtile_at(s.x, s.y)) - perk_rank(obj_dude, kPerkPathfinder);
    // Terrain above 4 would never let the party move again.
    d = std::clamp(d, 1, 4);
    if (s.pace / d == 0) return;
    const int c = s.error < 0 ? 0 : 1;
    const int nx = s.x + s.step_x[c];
    const int ny = s.y + s.step_y[c];
    // Tested before error and position change, so the party stays on its last open pixel.
    if (wmIsBlocked(nx, ny)) {
        stop_travel();
        s.current_area = wmAreaAt(s.x, s.y);
        return;
    }
    s.error += s.increment[c];
    s.x = nx;
    s.y = ny;
    // The view follows the party by the same pixel.
    s.view_x = std::clamp(s.view_x + s.step_x[c], 0, s.view_max_x);
    s.view_y = std::clamp(s.view_y + s.step_y[c], 0, s.view_max_y);
    if (--s.steps <= 0) {
        s.dest_x = 0;
        s.dest_y = 0;
        s.moving = 0;
    }
}

// Row and column may run over the tile's edge and carry into the neighbour: column -1 becomes the
// last column of the tile to the left. Only one carry is made, so an overshoot must be smaller
// than a tile.
void wmMarkSubtile(int tile, int row, int column, int state) {
    const int per_row = wm_tables.tiles_per_row;
    if (per_row <= 0) return;
    int tx = tile % per_row;
    int ty = tile / per_row;
    if (column < 0) {
        column += kWmSubtileColumns;
        --tx;
    } else if (column >= kWmSubtileColumns) {
        column -= kWmSubtileColumns;
        ++tx;
    }
    if (row < 0) {
        row += kWmSubtileRows;
        --ty;
    } else if (row >= kWmSubtileRows) {
        row -= kWmSubtileRows;
        ++ty;
    }
    // Without the tx test, a carry past the left or right edge of the map would land in a tile of
    // another row.
    if (tx < 0 || tx >= per_row || ty < 0) return;
    const int index = ty * per_row + tx;
    if (index >= static_cast<int>(wm_tables.tiles.size())) return;
    WmSubtile& sub = wm_tables.tiles[static_cast<size_t>(index)].subtiles[row][column];
    // State 1 never replaces a higher state already reached.
    if (state == 1 && sub.state != 0) return;
    sub.state = state;
}

void wmRevealAround(int x, int y) {
    int tile = -1;
    WmSubtile* here = wm_subtile_at(x, y, &tile);
    if (here == nullptr) return;
    const int r = perk_rank(obj_dude, kPerkScout) != 0 ? 2 : 1;
    const int column = (x % kWmTileWidth) / kWmSubtileSize;
    const int row = (y % kWmTileHeight) / kWmSubtileSize;
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) wmMarkSubtile(tile, row + dy, column + dx, 1);
    }
    // Set after the loop, which may have given this subtile state 1.
    here->state = 2;
    if (here->fill == kWmFillS) {
        for (int k = row - 1; k >= 1; --k) wmMarkSubtile(tile, k, column, 2);
    } else if (here->fill == kWmFillW) {
        for (int k = column - 1; k >= 0; --k) wmMarkSubtile(tile, row, k, 2);
        // tile - 1 is a left neighbour only when the tile does not begin a row.
        if (tile % wm_tables.tiles_per_row != 0) {
            for (int k = 0; k < kWmSubtileColumns; ++k) wmMarkSubtile(tile - 1, row, k, 2);
        }
    }
}

void wmSetAllSubtileStates(int state) {
    for (WmTile& tile : wm_tables.tiles) {
        for (auto& row : tile.subtiles) {
            for (WmSubtile& sub : row) sub.state = state;
        }
    }
}

// Advances the clock in pieces that stop at each queued event. With 18000 ticks and an event 5000
// ahead, it adds 5000, runs the queue, then goes on with 13000. A nonzero result from the queue
// returns 1 and drops the remaining ticks.
int wmPassTime(unsigned int ticks) {
    while (ticks > 0) {
        unsigned int step = ticks;
        if (!queue_is_empty()) {
            const uint32_t now = game_clock_ticks();
            const uint32_t next = queue_next_event_time();
            // An overdue event gets a step of 0, so it runs before the clock moves.
            if (next >= now && next - now < ticks) step = next - now;
            else if (next < now) step = 0;
        }
        ticks -= step;
        game_clock_add_ticks(step);
        wm_screen_time_changed();
        if (queue_process_due_events() != 0) return 1;
        // An event due now that did not run would hold the loop still.
        if (step == 0 && !queue_is_empty() && queue_next_event_time() <= game_clock_ticks()) {
            step = 1;
            ticks -= std::min(ticks, step);
            game_clock_add_ticks(step);
        }
    }
    return 0;
}

// ---- The car

int wmCarEnter() {
    if (wm_state.fuel <= 0) {
        const char* text = wmMessageText(1502);
        if (text != nullptr) monitor_print(text);
        return -1;
    }
    wm_state.in_car = 1;
    MapTransition transition = {-2, 0, 0, 0};
    map_set_transition(&transition);
    // Takes the car's own area off the map; wmTravelFrameStep sets it again when fuel runs out in
    // open country.
    if (wm_area_ok(kWmCarArea)) {
        wm_tables.areas[kWmCarArea].start_state = 0;
        wm_tables.areas[kWmCarArea].state = 0;
    }
    return 0;
}

// Returns the part that did not fit: with room for 300, adding 500 fills the tank and returns 200.
int wmCarAddFuel(int amount) {
    if (amount <= 0) return 0;
    const int room = kWmFuelFull - wm_state.fuel;
    if (amount <= room) {
        wm_state.fuel += amount;
        return 0;
    }
    wm_state.fuel = kWmFuelFull;
    return amount - room;
}

int wmCarFuel() { return wm_state.fuel; }
int wmCarIsEmpty() { return wm_state.fuel <= 0; }
int wmCarArea() { return wm_state.car_area; }
int wmCarIsIn() { return wm_state.in_car; }

// The reductions stack, with integer rounding after each: 100 becomes 10, then 9, then 4 when all
// three variables are set.
void wmCarUseFuel(int amount) {
    if (amount <= 0) return;
    if (game_get_global_var(kGvarCarBest) != 0) amount = amount * 10 / 100;
    if (game_get_global_var(kGvarCarBetter) != 0) amount = amount * 90 / 100;
    if (game_get_global_var(kGvarCarFuelHalf) != 0) amount /= 2;
    wm_state.fuel = std::max(0, wm_state.fuel - amount);
}

// ---- One frame of travel

void wm_travel_heal_reset() { g_last_heal_ms = timer_get_ticks(); }

void wmTravelFrameStep(int* done) {
    WmState& s = wm_state;
    *done = 0;
    wmTravelStep(0);
    // The car makes 4 step calls a frame, or 9 with all three variables set, and each still obeys
    // the terrain pace.
    if (s.in_car) {
        int extra = 3;
        if (game_get_global_var(kGvarCarFaster) != 0) extra += 1;
        if (game_get_global_var(kGvarCarBetter) != 0) extra += 1;
        if (game_get_global_var(kGvarCarBest) != 0) extra += 3;
        for (int i = 0; i < extra; ++i) wmTravelStep(0);
        s.car_frame = wm_car_next_frame(s.car_frame);
        wmCarUseFuel(100);
        if (s.fuel <= 0) {
            stop_travel();
            s.in_car = 0;
            s.current_area = wmAreaAt(s.x, s.y);
            // Inside an area the car is left there; elsewhere the car's area is moved to the party
            // and becomes the current one.
            if (s.current_area != -1) {
                s.car_area = s.current_area;
            } else if (wm_area_ok(kWmCarArea)) {
                s.car_area = kWmCarArea;
                int mw = 0;
                int mh = 0;
                wm_party_marker_size(&mw, &mh);
                int cw = 0;
                int ch = 0;
                wm_circle_size(wm_tables.areas[kWmCarArea].size, &cw, &ch);
                wmAreaSetPosition(kWmCarArea, s.x + mw / 2 + cw / 2, s.y + mh / 2 + ch / 2);
                wm_tables.areas[kWmCarArea].start_state = 1;
                wm_tables.areas[kWmCarArea].state = 1;
                s.current_area = kWmCarArea;
            }
            debug_printf("\nRan outta gas!");
        }
    }
    wm_screen_redraw();
    // Healing follows the timer, not game time, and happens at most once a frame.
    if (timer_elapsed_since(g_last_heal_ms) > kHealIntervalMs) {
        if (partyMemberHealOverTime(3) != 0) intface_update_hp(0);
        g_last_heal_ms = timer_get_ticks();
    }
    wmRevealAround(s.x, s.y);
    // Covers arrival as well as a blocked path, since both leave steps at 0.
    if (s.steps <= 0) {
        s.moving = 0;
        s.current_area = wmAreaAt(s.x, s.y);
    }
    wm_screen_redraw();
    // An interrupted wait ends travel only if game_loop_exit is also set; otherwise the frame
    // carries on.
    if (wmPassTime(kTicksPerFrame) == 1 && game_loop_exit != 0) {
        *done = 1;
        return;
    }
    // A party that arrived, was blocked or ran out of fuel this frame has moving cleared and gets
    // no encounter check.
    if (s.moving && wmRandomEncounterCheck() == 1) {
        if (s.encounter_map == -1) {
            *done = 1;
            return;
        }
        if (s.in_car) {
            int area = 0;
            wmFindAreaByMap(s.encounter_map, &area);
            s.car_area = area;
        }
        if (wm_screen_load_map(s.encounter_map)) *done = 1;
    }
}
