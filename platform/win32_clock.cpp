// The stand-in's clock: GetTickCount and timeGetTime, the multimedia
// timers, and the clock's test controls. The clock is the wall's (the host's
// monotonic clock), a test's frozen one, or, while a recorded session plays
// back, the recording's: a clock of the stand-in's own that moves only where
// the program waits, so that a playback sees the same times on any machine
// at any load and never waits for the wall.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/plat_internal.h"
#include "platform/plat_test.h"
#include "platform/win32.h"

namespace {

enum ClockMode { kClockWall, kClockFrozen, kClockRecording };

// Atomic: the timers' thread and the sound device's host thread look at the
// clock too.
std::atomic<int> g_mode{kClockWall};
// The frozen and the recording's clock, in ms.
std::atomic<DWORD> g_clock{0};
// Each read of the frozen clock moves it on by this much (0: it stays put).
std::atomic<DWORD> g_clock_step{0};

// The recording's clock: the reads since the clock last moved by a wait. A
// busy wait reads a clock that nothing else moves; from the fifth read in a
// row each read moves it on by 1 ms, so that the wait ends, and ends at the
// same time in every playback.
constexpr unsigned kFreeReads = 4;
unsigned g_reads_since_move = 0;
// True while due timers are being called: what they do with the clock does
// not call them again.
bool g_firing = false;

// On the wall's clock, a thread that has read the same millisecond this many
// times in a row is in a busy wait for the next one: it sleeps until that
// millisecond begins, which no read can tell from spinning.
constexpr unsigned kBusyReads = 64;

// The wall's clock as the program sees it stands behind the host's by this
// much after the program has waited idle (up to a refresh): the program
// then sees each millisecond it slept through in the polls that follow, one
// a poll, as if it had polled all along, so that whatever it does by the
// clock comes when it would have come. It never runs ahead of the host's.
std::atomic<uint64_t> g_lag_ns{0};
// The millisecond of the last idle poll.
uint64_t g_last_idle_ms = UINT64_MAX;

void mm_timers_clock_changed();
void mm_fire_due_on_this_thread();
// The due time of the timer due soonest; false when none is set.
bool mm_next_due(DWORD* due);

uint64_t wall_ns() { return plat_host_ns() - g_lag_ns.load(); }

DWORD wall_ticks() { return static_cast<DWORD>(wall_ns() / 1000000u); }

// Moves the program's wall clock on to the next millisecond: out of its lag
// when it has one, else by sleeping until it comes.
void wall_next_ms() {
    const uint64_t now = wall_ns();
    const uint64_t step = (now / 1000000u + 1) * 1000000u - now;
    const uint64_t lag = g_lag_ns.load();
    if (lag >= step) {
        g_lag_ns = lag - step;
    } else {
        g_lag_ns = 0;
        plat_host_sleep_ns(step - lag);
    }
}

DWORD wall_read() {
    const DWORD now = wall_ticks();
    thread_local DWORD last_tick = 0;
    thread_local unsigned same_reads = 0;
    if (now != last_tick) {
        last_tick = now;
        same_reads = 0;
        return now;
    }
    if (++same_reads < kBusyReads) return now;
    same_reads = 0;
    wall_next_ms();
    last_tick = wall_ticks();
    return last_tick;
}

// A read of the recording's clock; fire: whether timers that come due may be
// called from here.
DWORD recording_read(bool fire) {
    if (++g_reads_since_move > kFreeReads) g_clock.fetch_add(1);
    if (fire) mm_fire_due_on_this_thread();
    return g_clock.load();
}

}  // namespace

uint64_t plat_host_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

void plat_host_sleep_ns(uint64_t ns) {
    struct timespec ts;
    ts.tv_sec = time_t(ns / 1000000000u);
    ts.tv_nsec = long(ns % 1000000000u);
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool plat_clock_frozen() { return g_mode.load() == kClockFrozen; }

bool plat_clock_recording() { return g_mode.load() == kClockRecording; }

uint64_t plat_clock_ns() {
    if (g_mode.load() == kClockWall) return wall_ns();
    return uint64_t(g_clock.load()) * 1000000u;
}

uint64_t plat_clock_wall_wait(uint64_t ns) {
    if (g_mode.load() != kClockWall) return ns;
    const uint64_t lag = g_lag_ns.load();
    const uint64_t taken = std::min(lag, ns);
    g_lag_ns = lag - taken;
    return ns - taken;
}

uint64_t plat_clock_idle_poll(uint64_t refresh_ns) {
    if (g_mode.load() != kClockWall) return 0;
    const uint64_t now = wall_ns();
    const uint64_t ms = now / 1000000u;
    const uint64_t step = (ms + 1) * 1000000u - now;
    if (ms != g_last_idle_ms) {
        g_last_idle_ms = ms;
        return 0;
    }
    // Polled again within the millisecond: the next one comes from the lag
    // while there is one, else the thread sleeps until the next refresh.
    const uint64_t lag = g_lag_ns.load();
    if (lag >= step) {
        g_lag_ns = lag - step;
        g_last_idle_ms = ms + 1;
        return 0;
    }
    const uint64_t host = plat_host_ns();
    return refresh_ns == 0 ? step : refresh_ns - host % refresh_ns;
}

void plat_clock_idle_woken(bool by_input) {
    if (g_mode.load() != kClockWall) return;
    if (by_input) {
        // Input is the program's at once, at the host's time.
        g_lag_ns = 0;
        return;
    }
    // The program goes on from the millisecond after the one it polled in.
    const uint64_t host = plat_host_ns();
    const uint64_t resume = (g_last_idle_ms + 1) * 1000000u;
    g_lag_ns = host > resume ? host - resume : 0;
}

void plat_clock_catch_up() {
    if (g_mode.load() == kClockWall) g_lag_ns = 0;
}

DWORD plat_clock_ticks() {
    if (g_mode.load() == kClockWall) return wall_ticks();
    return g_clock.load();
}

DWORD plat_clock_read() {
    switch (g_mode.load()) {
        case kClockFrozen:
            return g_clock.fetch_add(g_clock_step);
        case kClockRecording:
            return recording_read(false);
        default:
            return wall_read();
    }
}

void plat_clock_move_on(DWORD ms) {
    if (g_mode.load() != kClockRecording) return;
    const DWORD end = g_clock.load() + ms;
    // Timers due on the way are called at their own times.
    mm_fire_due_on_this_thread();
    DWORD due = 0;
    while (!g_firing && mm_next_due(&due) && int32_t(due - g_clock.load()) > 0 &&
           int32_t(due - end) < 0) {
        g_clock = due;
        mm_fire_due_on_this_thread();
    }
    if (int32_t(end - g_clock.load()) > 0) g_clock = end;
    g_reads_since_move = 0;
    mm_fire_due_on_this_thread();
}

void plat_test_set_clock(uint32_t ms) {
    g_clock = ms;
    g_mode = kClockFrozen;
    mm_timers_clock_changed();
}

void plat_test_advance_clock(uint32_t ms) {
    g_clock += ms;
    g_mode = kClockFrozen;
    mm_timers_clock_changed();
}

void plat_test_step_clock(uint32_t ms) { g_clock_step = ms; }

uint32_t plat_test_clock_step() { return g_clock_step; }

void plat_test_use_real_clock() {
    g_lag_ns = 0;
    g_mode = kClockWall;
    g_clock_step = 0;
    mm_timers_clock_changed();
}

void plat_test_use_recording_clock(uint32_t ms) {
    g_clock = ms;
    g_clock_step = 0;
    g_reads_since_move = 0;
    g_mode = kClockRecording;
    mm_timers_clock_changed();
}

DWORD GetTickCount(void) {
    const DWORD now = g_mode.load() == kClockRecording ? recording_read(true) : plat_clock_read();
    plat_display_clock_read();
    return now;
}

DWORD timeGetTime(void) { return GetTickCount(); }

int plat_local_time(struct tm* out) {
    if (out == nullptr) return -1;
    time_t now = 0;
    if (g_mode.load() == kClockRecording) {
        // A fixed day (noon of the first of January 2000) and the clock.s
        // seconds.
        constexpr time_t kRecordingDay = 946728000;
        now = kRecordingDay + time_t(g_clock.load() / 1000u);
        return gmtime_r(&now, out) != nullptr ? 0 : -1;
    }
    now = time(nullptr);
    return localtime_r(&now, out) != nullptr ? 0 : -1;
}

// ---- Multimedia timers ----
// On the wall's clock one thread serves every timer, and ends when the last
// timer is killed. On the recording's clock the timers are called on the
// program's own thread as the clock reaches them; under the frozen test clock
// only plat_test_run_mm_timers calls them. The state lives on the heap for
// the whole run, so that a thread still on its way out never meets destroyed
// statics at exit.

namespace {

struct MmTimer {
    UINT id;
    UINT period;
    bool periodic;
    LPTIMECALLBACK callback;
    DWORD_PTR user;
    DWORD due;
};

struct MmTimers {
    std::mutex lock;
    std::condition_variable wake;
    std::vector<MmTimer> timers;
    UINT next_id = 1;
    bool thread_running = false;
};

MmTimers& mm() {
    static MmTimers* timers = new MmTimers;
    return *timers;
}

// The timer due first at now (the earliest due; of two due together the one
// set first), or -1 when none is due.
int mm_due_timer(const MmTimers& m, DWORD now) {
    int best = -1;
    for (size_t i = 0; i < m.timers.size(); ++i) {
        int32_t late = int32_t(now - m.timers[i].due);
        if (late < 0) continue;
        if (best < 0 || int32_t(m.timers[size_t(best)].due - m.timers[i].due) > 0) best = int(i);
    }
    return best;
}

// Takes the timer's call out of the list (periodic ones move on by a period)
// and makes it with the lock released, so that the callback may set and kill
// timers, its own included.
void mm_fire(MmTimers& m, std::unique_lock<std::mutex>& held, size_t index, DWORD now,
             bool catch_up) {
    MmTimer t = m.timers[index];
    if (t.periodic) {
        m.timers[index].due += t.period;
        // A real run that fell far behind skips the calls it missed.
        if (!catch_up && int32_t(now - m.timers[index].due) > 1000) {
            m.timers[index].due = now + t.period;
        }
    } else {
        m.timers.erase(m.timers.begin() + long(index));
    }
    held.unlock();
    t.callback(t.id, 0, t.user, 0, 0);
    held.lock();
}

// The recording's clock: every timer due by now, each once for every period
// that has passed, in the order of their due times.
void mm_fire_due_on_this_thread() {
    if (g_firing) return;
    MmTimers& m = mm();
    std::unique_lock<std::mutex> held(m.lock);
    g_firing = true;
    // A callback's reads are a run of their own: it sees its due time.
    const unsigned reads = g_reads_since_move;
    for (;;) {
        int due = mm_due_timer(m, g_clock.load());
        if (due < 0) break;
        g_reads_since_move = 0;
        mm_fire(m, held, size_t(due), g_clock.load(), true);
    }
    g_reads_since_move = reads;
    g_firing = false;
}

void mm_thread() {
    MmTimers& m = mm();
    std::unique_lock<std::mutex> held(m.lock);
    for (;;) {
        if (m.timers.empty() || g_mode.load() != kClockWall) {
            m.thread_running = false;
            return;
        }
        DWORD now = wall_ticks();
        int due = mm_due_timer(m, now);
        if (due >= 0) {
            mm_fire(m, held, size_t(due), now, false);
            continue;
        }
        int32_t wait = INT32_MAX;
        for (const MmTimer& t : m.timers) wait = std::min(wait, int32_t(t.due - now));
        m.wake.wait_for(held, std::chrono::milliseconds(wait));
    }
}

void mm_start_thread_locked(MmTimers& m) {
    if (m.thread_running || m.timers.empty() || g_mode.load() != kClockWall) return;
    m.thread_running = true;
    std::thread(mm_thread).detach();
}

void mm_timers_clock_changed() {
    MmTimers& m = mm();
    std::lock_guard<std::mutex> held(m.lock);
    mm_start_thread_locked(m);
    m.wake.notify_all();
}

bool mm_next_due(DWORD* due) {
    MmTimers& m = mm();
    std::lock_guard<std::mutex> held(m.lock);
    if (m.timers.empty()) return false;
    const DWORD now = g_clock.load();
    int32_t soonest = INT32_MAX;
    for (const MmTimer& t : m.timers) soonest = std::min(soonest, int32_t(t.due - now));
    *due = now + DWORD(soonest);
    return true;
}

}  // namespace

MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                      UINT flags) {
    plat_record("timeSetEvent(%u, %u, 0x%x)", delay, resolution, flags);
    HRESULT ignored = 0;
    if (plat_switch_take_sound_failure("timer", "timeSetEvent", &ignored)) return 0;
    if (delay < 1 || delay > 1000000 || callback == nullptr) return 0;
    if ((flags & ~UINT(TIME_PERIODIC | TIME_KILL_SYNCHRONOUS)) != 0) return 0;
    MmTimers& m = mm();
    std::lock_guard<std::mutex> held(m.lock);
    MmTimer t;
    t.id = m.next_id++;
    if (m.next_id == 0) m.next_id = 1;
    t.period = delay;
    t.periodic = (flags & TIME_PERIODIC) != 0;
    t.callback = callback;
    t.user = user;
    t.due = plat_clock_ticks() + delay;
    m.timers.push_back(t);
    mm_start_thread_locked(m);
    m.wake.notify_all();
    return t.id;
}

MMRESULT timeKillEvent(UINT timer_id) {
    plat_record("timeKillEvent(%u)", timer_id);
    MmTimers& m = mm();
    std::lock_guard<std::mutex> held(m.lock);
    for (size_t i = 0; i < m.timers.size(); ++i) {
        if (m.timers[i].id == timer_id) {
            m.timers.erase(m.timers.begin() + long(i));
            m.wake.notify_all();
            return TIMERR_NOERROR;
        }
    }
    return MMSYSERR_INVALPARAM;
}

int plat_test_run_mm_timers() {
    MmTimers& m = mm();
    std::unique_lock<std::mutex> held(m.lock);
    if (g_mode.load() != kClockFrozen) return 0;
    int fired = 0;
    for (;;) {
        DWORD now = g_clock.load();
        int due = mm_due_timer(m, now);
        if (due < 0) return fired;
        mm_fire(m, held, size_t(due), now, true);
        ++fired;
    }
}

int plat_test_mm_timer_count() {
    MmTimers& m = mm();
    std::lock_guard<std::mutex> held(m.lock);
    return int(m.timers.size());
}
