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


// STUB: dialogue has not landed; see gdialog.h.
void gdialog_refresh_party_panel() { stub_record("gdialog_refresh_party_panel"); }
Object* gdialog_partner = nullptr;
int gdialog_partner_sid = -1;
int gdialog_head = -1;
int gdialog_mood = 0;

// STUB: the conversation has not landed; the call is only recorded.
int gdialog_open(int head_fid, int mood) {
    stub_record("gdialog_open(%d, %d)", head_fid, mood);
    return 0;
}
// STUB: the conversation has not landed; the call is only recorded.
int gdialog_close() {
    stub_record("gdialog_close");
    return 0;
}
// STUB: the conversation has not landed; the call is only recorded.
void gdialog_set_background(int background) { stub_record("gdialog_set_background(%d)", background); }
// STUB: the conversation has not landed; the call is only recorded.
void gdialog_reaction(int mood) { stub_record("gdialog_reaction(%d)", mood); }
// STUB: the conversation has not landed; the call is only recorded.
int gdialog_say_start() {
    stub_record("gdialog_say_start");
    return 0;
}
// STUB: the conversation has not landed; the call is only recorded.
int gdialog_say_end() {
    stub_record("gdialog_say_end");
    return 0;
}
// STUB: the conversation has not landed; the call is only recorded.
int gdialog_say_reply_msg(Program*, int list, int number) {
    stub_record("gdialog_say_reply_msg(%d, %d)", list, number);
    return 0;
}
// STUB: the conversation has not landed; the call is only recorded.
int gdialog_say_reply_text(Program*, const char* text) {
    stub_record("gdialog_say_reply_text(%s)", text != nullptr ? text : "null");
    return 0;
}
// STUB: the conversation has not landed; the call is only recorded.
int gdialog_add_option_msg(int list, int number, int procedure, int reaction) {
    stub_record("gdialog_add_option_msg(%d, %d, %d, %d)", list, number, procedure, reaction);
    return 0;
}
// STUB: the conversation has not landed; the call is only recorded.
int gdialog_add_option_text(int list, const char* text, int procedure, int reaction) {
    stub_record("gdialog_add_option_text(%d, %s, %d, %d)", list, text != nullptr ? text : "null",
                procedure, reaction);
    return 0;
}
// STUB: the conversation has not landed; the call is only recorded.
int gdialog_say_message_end() {
    stub_record("gdialog_say_message_end");
    return 0;
}
// STUB: barter has not landed; the call is only recorded.
int gdialog_barter(int modifier) {
    stub_record("gdialog_barter(%d)", modifier);
    return 0;
}
// STUB: barter has not landed; the call is only recorded.
void gdialog_set_barter_mod(int modifier) { stub_record("gdialog_set_barter_mod(%d)", modifier); }
// STUB: the dialogue screen has not landed; the call is only recorded.
void gdialog_pause_head() { stub_record("gdialog_pause_head"); }
// STUB: the dialogue screen has not landed; the call is only recorded.
void gdialog_resume_head() { stub_record("gdialog_resume_head"); }
