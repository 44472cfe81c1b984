// Dialogue with critters: a conversation run by the partner's script through
// the dialogue opcodes, the dialogue screen with its talking head, reply,
// options and review, and the barter and party-control panels under it.
#pragma once

#include "game/lips.h"

struct Object;
struct Program;
struct Rect;

int gdialog_init();
void gdialog_reset();
// Starts the dialogue that a script asked for, then restores the view and
// the game state.
void gdialog_enter_requested();

// 1 while a conversation runs, else 0.
int gdialog_is_active();
// Talks to the critter: runs its talk procedure, which drives the screen.
int gdialogEnter(Object* target, int print_to_monitor);

// The conversation's partner (kept by handle: null once its object is gone),
// the sid of its script, its head's art id (-1 for none) and the head's mood.
// The start opcode sets them.
void gdialog_set_partner(Object* partner);
Object* gdialog_partner();
void gdialog_set_partner_sid(int sid);
int gdialog_partner_sid();
void gdialog_set_head_fid(int fid);
int gdialog_head_fid();
void gdialog_set_mood(int mood);
int gdialog_mood();

// The party module's word that a critter joined or left.
void gdialog_refresh_party_panel();

// The opcodes' entry points: 0, or -1 when refused.
int gdialog_open(int head_fid, int mood);
int gdialog_close();
int gdialog_set_background(int background);
// -1 good, 0 neutral, 1 bad: the head's transition.
void gdialog_reaction(int reaction);
int gdialog_say_start();
int gdialog_say_end();
int gdialog_say_reply_msg(Program* program, int list, int number);
int gdialog_say_reply_text(Program* program, const char* text);
int gdialog_add_option_msg(int list, int number, int procedure, int reaction);
// The list is not used: a text option has none.
int gdialog_add_option_text(int list, const char* text, int procedure, int reaction);
int gdialog_say_message_end();
int gdialog_barter(int modifier);
int gdialog_set_barter_mod(int modifier);
void gdialog_pause_head();
void gdialog_resume_head();

// The barter panel's button and the 'b' key; the barter screen's talk button.
void gdialog_barter_button();
void gdialog_leave_barter();
// Gives the items left on the offer tables back to their owners.
void gdialog_return_offers();
// A remark in the reply window (barter and party remarks).
void gdialog_show_reply_text(const char* text);
// The player's money on the lower panel, drawn again (after a deal).
void gdialog_draw_money();
// A random equip remark of a party member, from proto.msg.
const char* gdialog_party_remark(Object* critter);

// Word wrap of text from *consumed (null: 0) in the rectangle; the y below
// the last line. flag 0 only measures; 1 indents the text's first line.
int display_msg(unsigned char* buffer, Rect* rect, const char* text, int* consumed, int line_height, int pitch,
                int colour, int flag);
// The lines a text needs at that width.
int gdialog_text_lines(const char* text, int width);
