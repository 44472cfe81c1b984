// Dialogue with critters: the dialogue screen, its talking heads and
// lip-synched speech, and the dialogue a script asked for.
#pragma once

int gdialog_init();
void gdialog_reset();
// Starts the dialogue that a script asked for, then restores the view and
// the game state.
void gdialog_enter_requested();

struct Object;
// 1 while a conversation runs, else 0.
int gdialog_is_active();
// Talks to the critter (its talk procedure, then the dialogue screen): 0 or -1.
int gdialogEnter(Object* target, int print_to_monitor);
// The talking-head art of the conversation's partner, -1 for none.
int gdialog_head_fid();
// Starts the spoken line of a message (NULL: the filter's bleep).
void GDialog(const char* audio_name);
// STUB: dialogue has not landed. The party module's word that a critter
// joined or left; only recorded.
void gdialog_refresh_party_panel();
