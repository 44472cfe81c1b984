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
// STUB: dialogue has not landed. The party module's word that a critter
// joined or left; only recorded.
void gdialog_refresh_party_panel();

// The conversation's state that a script's start sets: the partner, the sid
// of its script, the head's art and the mood. STUB: the conversation has not
// landed; the state is kept here for its opcodes.
extern Object* gdialog_partner;
extern int gdialog_partner_sid;
extern int gdialog_head;
extern int gdialog_mood;

struct Program;
// The conversation's steps for scripts: 0, or -1 when refused. STUB: the
// conversation has not landed; each call is recorded.
int gdialog_open(int head_fid, int mood);
int gdialog_close();
void gdialog_set_background(int background);
void gdialog_reaction(int mood);
int gdialog_say_start();
int gdialog_say_end();
int gdialog_say_reply_msg(Program* program, int list, int number);
int gdialog_say_reply_text(Program* program, const char* text);
int gdialog_add_option_msg(int list, int number, int procedure, int reaction);
int gdialog_add_option_text(int list, const char* text, int procedure, int reaction);
int gdialog_say_message_end();
int gdialog_barter(int modifier);
void gdialog_set_barter_mod(int modifier);
void gdialog_pause_head();
void gdialog_resume_head();
