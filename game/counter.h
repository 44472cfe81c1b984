// A frame counter for measuring the frame rate: a background process that
// reports the rate every 256 frames. Owns only its count and start time.
#pragma once

#include <cstdint>

// elapsed_ms: the time the last 256 frames took; frames_per_second from it.
typedef void (*CounterReportFunc)(uint32_t elapsed_ms, double frames_per_second);

void counter_on(CounterReportFunc report);
void counter_off();
// The per-frame step that counter_on installs.
void counter_tick();
