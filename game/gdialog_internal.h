// The conversation's state shared by the three sources of the dialogue
// module: the flow (gdialog.cpp), the screen (gdialog_screen.cpp) and the
// barter and party panels (gdialog_panels.cpp).
#pragma once

#include <cstdint>

#include "game/gdialog.h"
#include "game/object_types.h"

struct CacheEntry;
struct Program;

enum {
    kGdialogMaxOptions = 30,
    kGdialogMaxReview = 80,
    kGdialogTextSize = 900,
    kGdialogTextList = -4,
    kGdialogEndOption = -1,
    kGdialogDoneOption = -2,
    kGdialogNotChosen = -3,
};

// GdialogMode
enum {
    kGdialogModeNone = 0,
    kGdialogModeTalk = 1,
    kGdialogModeBarter = 4,
    kGdialogModeParty = 10,
    kGdialogModeCustom = 13,
};

// GdialogPanelRequest
enum {
    kGdialogRequestNone = 0,
    kGdialogRequestTalk = 1,
    kGdialogRequestBarter = 2,
    kGdialogRequestBarterUp = 3,
    kGdialogRequestParty = 8,
    kGdialogRequestPartyUp = 9,
    kGdialogRequestCustom = 11,
    kGdialogRequestCustomUp = 12,
};

// Screen places the flow needs.
enum {
    kGdialogReplyX = 135,
    kGdialogReplyY = 225,
    kGdialogReplyWidth = 379,
    kGdialogReplyHeight = 58,
    kGdialogOptionX = 127,
    kGdialogOptionY = 335,
    kGdialogOptionWidth = 393,
    kGdialogOptionHeight = 117,
    kGdialogFont = 101,
};

// The talk panel's buttons: codes no key gives.
enum {
    kGdialogCodeBarter = 0x3000,
    kGdialogCodeReview = 0x3001,
    kGdialogCodeParty = 0x3002,
};

struct DialogReply {
    Program* program;
    int list;
    int number;
    int scroll;
    char text[kGdialogTextSize];
};

struct DialogOption {
    int list;
    int number;
    int reaction;
    int procedure;
    int button;
    int top;
    char text[kGdialogTextSize];
    int bottom;
};

struct DialogReview {
    int reply_list;
    int reply_number;
    char* reply_text;
    int option_list;
    int option_number;
    char* option_text;
};

struct GdialogState {
    int active;
    ObjectHandle partner;
    int partner_is_member;
    int head_fid;
    int partner_sid;
    int mood;
    int mode;
    int panel_request;
    int screen_open;
    int recentre;
    int started_by_request;
    int loop_depth;
    int reply_has_more;
    int barter_mod;
    int view_tile;
    int start_tile;
    // The music's volume kept over a conversation without a head; -1 none.
    int kept_volume;
};

extern GdialogState gdialog_state;
extern DialogReply gdialog_reply;
extern DialogOption gdialog_options[kGdialogMaxOptions];
extern int gdialog_option_count;
extern DialogReview gdialog_reviews[kGdialogMaxReview];
extern int gdialog_review_count;

// The partner while its object exists, else null.
Object* gdialog_partner_object();
// The texts as shown: the reply's (speech started for a message with one) and
// an option's, with "Error" for a message that cannot be had.
void gdialog_resolve_reply();
// False when drawing the options must stop (a proto.msg text is missing).
bool gdialog_resolve_option(int index);
// The text of a message of a script's list or of proto.msg; "Error" logged
// for one that cannot be had.
const char* gdialog_message_text(int list, int number);
const char* gdialog_proto_text(int number);

// A locked interface art with its size.
struct GdialogPicture {
    CacheEntry* handle = nullptr;
    unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
};
// Locks frame 0 of an interface art: false (nothing locked) without pixels.
bool gdialog_lock_interface(GdialogPicture* picture, int index);
void gdialog_release(GdialogPicture* picture);

// ---- The screen (gdialog_screen.cpp)
int gdialog_screen_build();
void gdialog_screen_teardown();
int gdialog_text_windows_build();
void gdialog_text_windows_remove();
void gdialog_text_windows_show(bool show);
void gdialog_draw_reply_and_options();
void gdialog_draw_reply();
void gdialog_option_highlight(int index, bool on);
// The reply and option windows emptied and only the chosen option drawn,
// lit, where it stood.
void gdialog_show_chosen_option(int index);
void gdialog_remove_option_buttons();
// The head for a head art id (-1: the map around the partner) and a mood.
void gdialog_head_setup(int head_fid, int mood);
// The fidget (1..3) a roll of 1..100 plus half the boredom picks among the
// count; three fidgets reset the boredom first. The boredom in seconds.
int gdialog_head_choose_fidget(int count);
int& gdialog_head_boredom();
void gdialog_head_release();
void gdialog_head_stop_fidget_wait();
void gdialog_head_transition(int reaction);
void gdialog_head_register();
void gdialog_head_unregister();
void gdialog_head_step();
int gdialog_review_window();
// The lower panel: its window, the talk panel's building and removal.
int gdialog_panel_window();
int gdialog_panel_top();
int gdialog_talk_panel_build(bool instant);
void gdialog_talk_panel_remove();
// Slides a panel art in (or at once) or out of the lower panel window.
void gdialog_panel_slide_in(const unsigned char* art, int width, int height, bool instant);
void gdialog_panel_slide_out(const unsigned char* art, int width, int height);
// Creates the lower panel window for an art of that height, holding the
// background under it: its id or -1.
int gdialog_panel_window_create(int height);
void gdialog_panel_window_remove();
// Copies an art into a window's buffer at (x, y), cut to both sizes.
void gdialog_copy_cut(const unsigned char* art, int art_width, int art_height, int art_pitch, unsigned char* dest,
                      int dest_width, int dest_height, int dest_pitch, int x, int y, bool transparent);
void gdialog_panel_restore(int x, int y, int width, int height);
// The picture of the barter, party or custom panel that is up; null when
// none is.
const GdialogPicture* gdialog_open_panel_art();
void gdialog_head_draw_frame(int frame);
int gdialog_head_frame_count();
// The button images of every panel (small button, normal and pressed).
unsigned char* gdialog_small_button(bool pressed);

// ---- The panels (gdialog_panels.cpp)
int gdialog_barter_panel_build();
void gdialog_barter_panel_remove();
void gdialog_barter_run();
int gdialog_party_panel_build();
void gdialog_party_panel_remove();
void gdialog_party_control_loop();
int gdialog_custom_panel_build();
void gdialog_custom_panel_remove();
void gdialog_custom_loop();
