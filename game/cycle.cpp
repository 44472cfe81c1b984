/*
 * Moves colours through the reserved palette entries on timers. cycle_init converts the ranges to
 * 6 bits and registers cycle_tick as a background process; a tick asks due which timers have run
 * out, rewrites those entries in the system palette in place, then sends the block once. g_started
 * says that the tick is registered, g_enabled whether it does any work. Reset, exit and enable
 * have no effect until cycle_init has started the cycling.
 */
#include "game/cycle.h"

#include <cstdint>
#include <cstring>

#include "game/config.h"
#include "game/gconfig.h"
#include "game/palette.h"
#include "plib/color.h"
#include "plib/input.h"

namespace {

// One rotating range: its first palette entry and its colours, 8-bit.
struct CycleRange {
    int first;
    int count;
    unsigned char colours[6][3];
};

enum { kSlime, kMonitors, kSlowFire, kFastFire, kShoreline, kRangeCount };

// Kept in 8-bit form for good: every start converts them afresh, so that a
// second start does not lose two more bits.
const CycleRange kRanges[kRangeCount] = {
    {229, 4, {{0, 108, 0}, {11, 115, 7}, {27, 123, 15}, {43, 131, 27}}},
    {233, 5, {{107, 107, 111}, {99, 103, 127}, {87, 107, 143}, {0, 147, 163}, {107, 187, 255}}},
    {238, 5, {{255, 0, 0}, {215, 0, 0}, {147, 43, 11}, {255, 119, 0}, {255, 59, 0}}},
    {243, 5, {{71, 0, 0}, {123, 0, 0}, {179, 0, 0}, {123, 0, 0}, {71, 0, 0}}},
    {248, 6, {{83, 63, 43}, {75, 59, 43}, {67, 55, 39}, {63, 51, 39}, {55, 47, 35}, {51, 43, 35}}},
};

constexpr int kAlarmEntry = 254;
// Must stay a multiple of kAlarmStep, because the tick turns the pulse round by testing for
// exactly 0 and exactly this value.
constexpr int kAlarmTop = 60;
constexpr int kAlarmStep = 4;
constexpr int kFirstCycled = 229;
constexpr int kLastCycled = 255;

// Base periods in milliseconds.
constexpr int64_t kSlowPeriod = 200;  // slime, slow fire and shoreline
constexpr int64_t kFastFirePeriod = 142;
constexpr int64_t kMonitorPeriod = 100;
constexpr int64_t kAlarmPeriod = 33;

enum { kSlowTimer, kFastFireTimer, kMonitorTimer, kAlarmTimer, kTimerCount };

unsigned char g_colours[kRangeCount][6][3];  // the working 6-bit colours
// Index of the colour that the range's first entry gets at the next rotation, from 0 to count - 1.
int g_position[kRangeCount];
unsigned int g_timers[kTimerCount];
int g_alarm_red;
int g_alarm_step = -kAlarmStep;
int g_factor = 1;
bool g_started;
bool g_enabled;

// A period that has run out restarts from now, not from the moment it fell due, so a late tick
// gives one step instead of several. With factor 2 the slime's 200 ms become 400.
bool due(int timer, int64_t base, unsigned int now) {
    const int64_t period = base * g_factor;
    if (static_cast<int64_t>(timer_elapsed_between(now, g_timers[timer])) < period) return false;
    g_timers[timer] = now;
    return true;
}

// Writes the range's colours from its position on, wrapping, then moves the
// position back one colour.
void rotate(int range, unsigned char* palette) {
    const CycleRange& r = kRanges[range];
    int at = g_position[range];
    for (int i = 0; i < r.count; ++i) {
        std::memcpy(palette + (r.first + i) * 3, g_colours[range][at], 3);
        at = (at + 1) % r.count;
    }
    // Adding count - 1 steps back without going negative: with four colours 0 becomes 3, so entry
    // 229 next shows colour 3 and entry 230 takes the colour 229 had.
    g_position[range] = (g_position[range] + r.count - 1) % r.count;
}

void cycle_tick() {
    if (!g_enabled) return;
    const unsigned int now = timer_get_ticks();
    unsigned char* palette = color_get_system_palette();
    bool changed = false;
    if (due(kSlowTimer, kSlowPeriod, now)) {
        rotate(kSlime, palette);
        rotate(kSlowFire, palette);
        rotate(kShoreline, palette);
        changed = true;
    }
    if (due(kFastFireTimer, kFastFirePeriod, now)) {
        rotate(kFastFire, palette);
        changed = true;
    }
    if (due(kMonitorTimer, kMonitorPeriod, now)) {
        rotate(kMonitors, palette);
        changed = true;
    }
    if (due(kAlarmTimer, kAlarmPeriod, now)) {
        // From red 0 and step -4 the first due tick flips the step to +4, so red climbs 4, 8 and
        // on to 60, then falls back to 0.
        if (g_alarm_red == 0 || g_alarm_red == kAlarmTop) g_alarm_step = -g_alarm_step;
        g_alarm_red += g_alarm_step;
        palette[kAlarmEntry * 3] = static_cast<unsigned char>(g_alarm_red);
        palette[kAlarmEntry * 3 + 1] = 0;
        palette[kAlarmEntry * 3 + 2] = 0;
        changed = true;
    }
    if (changed) palette_set_entries(palette + kFirstCycled * 3, kFirstCycled, kLastCycled);
}

}  // namespace

void cycle_init() {
    if (g_started) return;
    int cycling = 1;
    if (!config_get_int(&game_config, "system", "color_cycling", &cycling)) cycling = 1;
    if (cycling == 0) return;

    for (int range = 0; range < kRangeCount; ++range) {
        for (int i = 0; i < kRanges[range].count; ++i) {
            // Dropping two bits maps 0-255 to 0-63: 255 becomes 63 and 108 becomes 27.
            for (int c = 0; c < 3; ++c) g_colours[range][i][c] = kRanges[range].colours[i][c] >> 2;
        }
        g_position[range] = 0;
    }
    std::memset(g_timers, 0, sizeof g_timers);
    g_alarm_red = 0;
    g_alarm_step = -kAlarmStep;

    input_add_background_process(cycle_tick);
    g_started = true;
    g_enabled = true;
    int factor = 1;
    if (!config_get_int(&game_config, "system", "cycle_speed_factor", &factor)) factor = 1;
    cycle_set_speed(factor);
}

void cycle_reset() {
    if (!g_started) return;
    // Positions and the alarm's level are kept, so the colours go on from where they stood.
    std::memset(g_timers, 0, sizeof g_timers);
    input_add_background_process(cycle_tick);
    g_enabled = true;
}

void cycle_exit() {
    if (!g_started) return;
    input_remove_background_process(cycle_tick);
    g_started = false;
    g_enabled = false;
}

void cycle_disable() { g_enabled = false; }

void cycle_enable() {
    if (g_started) g_enabled = true;
}

int cycle_is_enabled() { return g_enabled ? 1 : 0; }

void cycle_set_speed(int factor) {
    g_factor = factor;
    config_set_int(&game_config, "system", "cycle_speed_factor", factor);
}

int cycle_get_speed() { return g_factor; }
