// The game clock, its calendar and time limit, the frame tick that advances
// it in real time and runs the per-frame script work, and the two events the
// clock queues for itself.
#include <cstdint>
#include <cstdio>

#include "game/combat.h"
#include "game/critter.h"
#include "game/endgame.h"
#include "game/game.h"
#include "game/gdialog.h"
#include "game/gmovie.h"
#include "game/interact.h"
#include "game/main.h"
#include "game/map.h"
#include "game/object.h"
#include "game/queue.h"
#include "game/scripts_internal.h"
#include "game/tile.h"
#include "game/worldmap.h"
#include "int/intrpret.h"
#include "int/window.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/zeb/win.h"

namespace {

// The clock counts tenths of a second: 600 ticks make a minute and 864000 a day. A year is 365
// days flat, with no leap day.
constexpr uint32_t kTicksPerMinute = 600;
constexpr uint32_t kTicksPerHour = 36000;
constexpr uint32_t kTicksPerDay = 864000;
constexpr uint32_t kTicksPerYear = 315360000;
constexpr uint32_t kTimeLimitYears = 13;
constexpr int kDeathEndingTimeLimit = 2;

// The calendar starts on day 25 of July; the count's year runs from July.
constexpr int kDayOffset = 24;
constexpr int kFirstYear = 2241;
// Counts from 0, so 6 is July, matching the index into kMonthDays.
constexpr int kFirstMonthIndex = 6;
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr unsigned kMapUpdateMs = 30000;
constexpr unsigned kClockStepMs = 100;
constexpr uint32_t kMapUpdateDelay = 600;

constexpr int kGlobalEnding = 7;
constexpr int kGlobalMorale = 47;
constexpr int kGlobalStoryStage = 494;

// Stays at 1 or above: it starts at 1, add_ticks clamps to 1, and game_clock_set_ticks turns 0
// into 1.
uint32_t g_ticks = 1;
unsigned g_last_clock_step = 0;
unsigned g_last_map_update = 0;
int g_critter_turn = 0;

void apply_time_limit() {
    // Whole years are compared, so the limit falls at tick 4099680000, which still fits in 32
    // unsigned bits.
    if (g_ticks / kTicksPerYear < kTimeLimitYears) return;
    endgameSetupDeathEnding(kDeathEndingTimeLimit);
    game_loop_exit = 2;
}

// A sum past the unsigned range holds the clock at its end, which lies past
// the time limit: the game ends instead of starting the calendar over.
void add_ticks(int64_t delta) {
    // The sum is made in signed 64 bits so that a negative delta and an overflow both show. With
    // the clock at 5 and a delta of -10 the sum is -5, and the clock ends at 1.
    int64_t sum = static_cast<int64_t>(g_ticks) + delta;
    if (sum > static_cast<int64_t>(UINT32_MAX)) sum = UINT32_MAX;
    if (sum < 1) sum = 1;
    g_ticks = static_cast<uint32_t>(sum);
    apply_time_limit();
}

int queue_map_update() {
    // With no map name there is nothing to update; 0 keeps callers from taking this for a queue
    // failure.
    if (map_header.name[0] == 0) return 0;
    return queue_add_event(kMapUpdateDelay, nullptr, nullptr, kQueueMapUpdate);
}

// Runs one critter script per call, in turn, so the cost of a frame doesn't grow with the number
// of critters. With three records the turn goes 0, 1, 2, 0; a null record uses up its turn.
void run_next_critter_proc() {
    ScriptList* list = &scr_lists[kScriptTypeCritter];
    const int count = scr_list_walk_count(list);
    g_critter_turn += 1;
    if (g_critter_turn >= count) g_critter_turn = 0;
    ScriptRecord* r = scr_list_record_at(list, g_critter_turn);
    if (r != nullptr) exec_script_proc(r->sid, kScriptProcCritter);
}

void clock_step() {
    const unsigned now = timer_last_poll_time();
    const bool in_dialogue_state = game_get_state() == 4;
    const bool combat = (combat_state & 1) != 0;
    // In combat, outside the dialogue state, due events are looked at on every call; otherwise
    // they wait for a clock step.
    const bool events_for_combat = combat && !in_dialogue_state;
    // This update goes by real time, every 30 seconds, apart from the queued one, which goes by
    // game time.
    if (!in_dialogue_state && timer_elapsed_between(now, g_last_map_update) >= kMapUpdateMs) {
        g_last_map_update = now;
        scr_exec_map_update();
    }
    bool stepped = false;
    if (timer_elapsed_between(now, g_last_clock_step) >= kClockStepMs) {
        g_last_clock_step = now;
        stepped = true;
        // One tick per 100 ms of real time keeps the clock at real speed. A long frame still adds
        // a single tick, and combat adds none here.
        if (!combat) add_ticks(1);
    }
    if (!stepped && !events_for_combat) return;
    while (!queue_is_empty() && queue_next_event_time() <= g_ticks) queue_process_due_events();
}

}  // namespace

void scr_clock_reset_frame_state() {
    // Both timers restart from the last poll, so time that passed before the reset doesn't count
    // as elapsed on the next frame.
    g_last_clock_step = timer_last_poll_time();
    g_last_map_update = g_last_clock_step;
    g_critter_turn = 0;
}

uint32_t game_clock_ticks() { return g_ticks; }

void game_clock_date(int* month, int* day, int* year) {
    // At tick 1 this gives 24, so the date is July 25, 2241. Seven days later it gives 31, which
    // uses up July and leaves August 1.
    const uint32_t days = g_ticks / kTicksPerDay + kDayOffset;
    int y = kFirstYear + static_cast<int>(days / 365);
    int d = static_cast<int>(days % 365);
    int m = kFirstMonthIndex;
    while (d >= kMonthDays[m]) {
        d -= kMonthDays[m];
        if (++m == 12) {
            m = 0;
            y += 1;
        }
    }
    if (month != nullptr) *month = m + 1;
    if (day != nullptr) *day = d + 1;
    if (year != nullptr) *year = y;
}

int game_clock_hhmm() {
    const int minutes = static_cast<int>((g_ticks / kTicksPerMinute) % 60);
    const int hours = static_cast<int>((g_ticks / kTicksPerHour) % 24);
    // Packs the time as decimal hhmm: tick 302400 is 08:24 and gives 824.
    return hours * 100 + minutes;
}

char* game_clock_hhmm_str() {
    // The buffer is shared between calls, so a caller must use or copy the text before the next
    // one.
    static char text[16];
    const int hhmm = game_clock_hhmm();
    std::snprintf(text, sizeof text, "%d:%02d", hhmm / 100, hhmm % 100);
    return text;
}

// Writes the clock without the time limit check; that follows with the next add_ticks.
void game_clock_set_ticks(uint32_t ticks) { g_ticks = ticks == 0 ? 1 : ticks; }

void game_clock_set_seconds(int seconds) {
    game_clock_set_ticks(static_cast<uint32_t>(seconds) * 10u);
}

void game_clock_add_ticks(uint32_t ticks) { add_ticks(ticks); }

void game_clock_add_seconds(int seconds) { add_ticks(static_cast<int64_t>(seconds) * 10); }

int game_clock_queue_events() {
    // One of each at a time: a map load queues them, and so does a saved
    // game's queue block after it; copies would pile up save after save.
    queue_remove_events_of_type(kQueueMidnight, nullptr);
    queue_remove_events_of_type(kQueueMapUpdate, nullptr);
    const int hhmm = game_clock_hhmm();
    // At 08:24 the delay is 864000 - 288000 - 14400 = 561600 ticks. At 00:00 it is a full day
    // rather than 0, so the midnight event doesn't queue itself for the same moment. Ticks within
    // the current minute are ignored, so the event may land up to 599 ticks after midnight.
    const uint32_t delay = kTicksPerDay - kTicksPerHour * static_cast<uint32_t>(hhmm / 100) -
                           kTicksPerMinute * static_cast<uint32_t>(hhmm % 100);
    if (queue_add_event(delay, nullptr, nullptr, kQueueMidnight) == -1) return -1;
    if (queue_map_update() == -1) return -1;
    return 0;
}

int game_clock_timed_movie_check(int* movie_out, int window) {
    const uint32_t days = g_ticks / kTicksPerDay;
    int movie = -1;
    int flags = kGmovieFadeBefore | kGmovieFadeAfter | kGmoviePauseMusic;
    bool ending = false;
    if (game_get_global_var(kGlobalEnding) != 0) {
        movie = 4;
        flags = kGmovieFadeBefore | kGmovieStopMusic;
        ending = true;
    } else if (days >= 360 || game_get_global_var(kGlobalStoryStage) >= 3) {
        // The latest stage is tested first, and one movie at most is considered: on day 200 that
        // is 13, even if 12 was missed.
        movie = 15;
        // The area changes belong to the first showing, so they are made before the movie plays
        // and not repeated once it has.
        if (gmovie_has_played(15) == 0) {
            wmAreaSetStartState(0, 0, 1);
            wmAreaSetStartState(22, 1, 1);
            wmAreaSetState(22, 2);
        }
    } else if (days >= 270) {
        movie = 14;
    } else if (days >= 180) {
        movie = 13;
    } else if (days >= 90) {
        movie = 12;
    }
    if (movie != -1) {
        if (gmovie_has_played(movie) == 0) {
            if (window != -1) win_hide(window);
            gmovie_play(movie, flags);
            if (window != -1) win_show(window);
            if (!ending) game_set_global_var(kGlobalMorale, game_get_global_var(kGlobalMorale) - 15);
        } else {
            // Callers learn of a movie through movie_out only when it played in this call.
            movie = -1;
        }
    }
    if (ending) {
        // The ending leaves the game loop even when its movie had already been shown.
        game_loop_exit = 2;
    } else {
        tile_refresh_display();
    }
    if (movie_out != nullptr) *movie_out = movie;
    return 0;
}

int game_clock_midnight_event(Object*, void*) {
    debug_printf("\nQUEUE PROCESS: Midnight!");
    if (gmovie_is_playing() != 0) return 0;
    obj_clear_all_jammed();
    int movie = -1;
    // A conversation skips the movies, but the radiation check and the queueing for the next day
    // still take place.
    if (gdialog_is_active() == 0) game_clock_timed_movie_check(&movie, -1);
    critter_radiation_sickness_check(obj_dude);
    queue_remove_events_of_type(kQueueMidnight, nullptr);
    game_clock_queue_events();
    return movie != -1 ? 1 : 0;
}

int game_clock_map_update_event(Object*, void*) {
    scr_exec_map_update();
    queue_remove_events_of_type(kQueueMapUpdate, nullptr);
    // Queues its own successor one game minute ahead; without a map the chain stops here.
    if (queue_map_update() == -1) return -1;
    return 0;
}

void scr_frame_tick() {
    if (scr_is_running) updatePrograms();
    windowUpdate();
    // Programs and windows above still get their time during a conversation, while critter scripts
    // and the clock stand still.
    if (!scr_is_running || !scr_frame_tick_on || gdialog_is_active() != 0) return;
    if ((combat_state & 1) == 0) run_next_critter_proc();
    clock_step();
}
