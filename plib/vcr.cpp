#include "plib/vcr.h"

// STUB: the input recorder has not landed; nothing is recorded or played.
int vcr_update() { return 0; }

// STUB: the input recorder has not landed; it is always idle.
int vcr_get_state() { return kVcrIdle; }

// STUB: the input recorder has not landed; there is nothing to stop.
int vcr_stop() { return 1; }

// STUB: the input recorder has not landed; no playback runs.
int vcr_get_active_stop_flags() { return 0; }

// STUB: the input recorder has not landed; no playback runs.
void vcr_stop_by_player() {}

// STUB: the input recorder has not landed; nothing is recorded.
void vcr_record_mouse(int, int, int) {}

// STUB: the input recorder has not landed; nothing is recorded.
void vcr_record_key(int) {}
