#include "game/gdialog.h"

#include "game/game.h"
#include "game/stubcalls.h"

// STUB: dialogue has not landed; nothing to start.
int gdialog_init() { return 0; }
// STUB: dialogue has not landed; no speech to end.
void gdialog_reset() {}
// STUB: dialogue has not landed; the request is recorded and then counts as
// done, so that it runs once.
void gdialog_enter_requested() {
    stub_record("gdialog_enter_requested");
    game_state = 0;
}

// STUB: dialogue has not landed; no conversation ever runs.
int gdialog_is_active() { return 0; }

// STUB: dialogue has not landed; the call is only recorded.
int gdialogEnter(Object* target, int print_to_monitor) {
    stub_record("gdialogEnter(%p, %d)", static_cast<void*>(target), print_to_monitor);
    return 0;
}

// STUB: dialogue has not landed; no conversation has a head.
int gdialog_head_fid() { return -1; }

// STUB: dialogue has not landed; the call is only recorded.
void GDialog(const char* audio_name) {
    stub_record("GDialog(%s)", audio_name == nullptr ? "null" : audio_name);
}

// STUB: dialogue has not landed; see gdialog.h.
void gdialog_refresh_party_panel() { stub_record("gdialog_refresh_party_panel"); }
