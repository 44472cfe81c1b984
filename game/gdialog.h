// Dialogue with critters: the dialogue screen, its talking heads and
// lip-synched speech, and the dialogue a script asked for.
#pragma once

int gdialog_init();
void gdialog_reset();
// Starts the dialogue that a script asked for, then restores the view and
// the game state.
void gdialog_enter_requested();
