#include "game/counter.h"

#include "platform/win32.h"
#include "plib/debug.h"
#include "plib/input.h"

namespace {

constexpr int kFramesPerReport = 256;

CounterReportFunc g_report = nullptr;
uint8_t g_frames = 0;
DWORD g_start = 0;

}  // namespace

void counter_on(CounterReportFunc report) {
    debug_printf("Turning on counter...\n");
    g_report = report;
    g_frames = 0;
    g_start = GetTickCount();
    input_add_background_process(counter_tick);
}

void counter_off() { input_remove_background_process(counter_tick); }

void counter_tick() {
    if (++g_frames != 0) return;
    DWORD now = GetTickCount();
    uint32_t elapsed = now - g_start;
    g_start = now;
    // Too fast for the clock to see: report the rate as if one tick passed.
    double rate = kFramesPerReport * 1000.0 / (elapsed == 0 ? 1 : elapsed);
    if (g_report != nullptr) g_report(elapsed, rate);
}
