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
