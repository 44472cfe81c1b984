// The conversation's flow: its state, the reply, the options and the review
// history, the option loop, the choice of an option and the entry from the
// game loop.
#include "game/gdialog.h"

#include <cstdio>
#include <cstring>

#include "game/actions.h"
#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/cycle.h"
#include "game/game.h"
#include "game/gdialog_internal.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/main.h"
#include "game/map.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/party.h"
#include "game/proto.h"
#include "game/scripts.h"
#include "game/stat.h"
#include "game/textobj.h"
#include "game/tile.h"
#include "int/dialog.h"
#include "int/intlib.h"
#include "int/intrpret.h"
#include "int/sound.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/memory.h"
#include "plib/mouse.h"
#include "plib/text.h"

// The values go by position, so a change in the order of GdialogState's fields must be matched
// here.
GdialogState gdialog_state = {0, kObjectHandleNone, 0, -1, -1, 4, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1};
// List -1 means that no reply is set: gdialog_say_end then returns at once.
// gdialog_say_message_end puts it back to -1.
DialogReply gdialog_reply = {nullptr, -1, -1, 0, {}};
DialogOption gdialog_options[kGdialogMaxOptions];
// Setting this to 0 is how options are dropped; their records stay until add_option writes over
// them.
int gdialog_option_count = 0;
// These records own their texts, which are heap copies freed by clear_review.
DialogReview gdialog_reviews[kGdialogMaxReview];
int gdialog_review_count = 0;

namespace {

constexpr int kProcTalk = 11;
constexpr int kBullet = 149;
// The number of page starts option_loop can remember for one reply.
constexpr int kPageHistory = 10;
constexpr unsigned int kAutoPageMs = 10000;
constexpr int kKeySpace = 32;
constexpr int kKeyUp = 328;
constexpr int kKeyDown = 336;
constexpr int kKeyBarter = 'b';
// An option's button sends this base plus the option's index when highlighted, and the next base
// plus the index when the highlight ends.
constexpr int kCodeHighlight = 1200;
constexpr int kCodeUnhighlight = 1300;
constexpr int kCursorArrow = 1;
constexpr int kProtoMessageNoPath = 660;
constexpr int kProtoMessageTooFar = 661;
constexpr int kProtoMessageEnd = 655;
constexpr int kProtoMessageEndDumb = 656;
constexpr int kProtoMessageDone = 650;
constexpr int kDumbIntelligence = 4;
constexpr int kMusicModeRestart = 11;
constexpr int kScriptTypeSpatialId = 1;
constexpr int kTileScrollFlags = 2;
constexpr int kGameStateAfterDialogue = 2;

// This and g_old_font hold what gdialog_open found, so that closing, or a failed opening, can put
// it back.
int g_indicators_were_on = 0;
int g_old_font = 0;

bool is_quit_key(int key) { return key == 17 || key == 24 || key == 324; }

// Cuts the text to the buffer, with its terminating zero, and turns a null text into an empty one.
void copy_text(char* dest, const char* text, size_t size) {
    std::snprintf(dest, size, "%s", text != nullptr ? text : "");
}

char* heap_copy(const char* text) { return internal_strdup(text); }

void heap_free(char* text) {
    if (text != nullptr) internal_free(text);
}

// A program that goes takes its options' procedures with it.
void forget_program(Program* program) {
    // choose_option tests this pointer before running a procedure, so a choice made after the
    // program has gone runs nothing.
    if (gdialog_reply.program == program) gdialog_reply.program = nullptr;
}

// The interpreter drops its callbacks when it closes, so the watch is set
// again with every reply (once: an earlier one is taken out first).
void watch_programs() {
    intlibRemoveProgramDeleteCallback(forget_program);
    intlibRegisterProgramDeleteCallback(forget_program);
}

void clear_review() {
    for (int i = 0; i < gdialog_review_count; ++i) {
        heap_free(gdialog_reviews[i].reply_text);
        heap_free(gdialog_reviews[i].option_text);
        // Emptying the record drops the freed pointers, so they can't be freed twice.
        gdialog_reviews[i] = DialogReview{};
    }
    gdialog_review_count = 0;
}

bool add_review(int list, int number, const char* text) {
    if (gdialog_review_count >= kGdialogMaxReview) {
        debug_printf("\nError: Ran out of review slots!");
        return false;
    }
    DialogReview& r = gdialog_reviews[gdialog_review_count++];
    // A null text marks a reply known by its message list and number. The two "not chosen" fields
    // are filled by choose_option once the player answers.
    r = DialogReview{list, number, text != nullptr ? heap_copy(text) : nullptr, kGdialogNotChosen, kGdialogNotChosen,
                     nullptr};
    return true;
}

int add_option(int list, int number, const char* text, int procedure, int reaction) {
    if (gdialog_option_count >= kGdialogMaxOptions) {
        debug_printf("\nError: dialog: Ran out of options!");
        return -1;
    }
    DialogOption& o = gdialog_options[gdialog_option_count++];
    o.list = list;
    o.number = number;
    o.reaction = reaction;
    o.procedure = procedure;
    o.button = -1;
    o.top = 0;
    o.bottom = 0;
    // Literal text is ready at once, with the bullet and a space in front. A null text leaves the
    // option empty for gdialog_resolve_option to look up by list and number.
    if (text != nullptr) {
        std::snprintf(o.text, sizeof o.text, "%c %s", kBullet, text);
    } else {
        o.text[0] = 0;
    }
    return 0;
}

void restore_view() {
    Object* partner = gdialog_partner_object();
    (void)partner;
    // If the player's character moved during the talk, the view follows it; otherwise it returns
    // to the centre saved by gdialogEnter.
    if (obj_dude != nullptr && gdialog_state.start_tile != obj_dude->tile) gdialog_state.view_tile = obj_dude->tile;
    // The flag is set when a screen opens or closes, so a talk that showed no screen leaves the
    // map where it is.
    if (gdialog_state.recentre != 0 && gdialog_state.view_tile != -1) {
        tile_scroll_to(gdialog_state.view_tile, kTileScrollFlags);
    }
}

// option_loop needs this ahead of its definition. A script procedure run from a choice can reach
// gdialog_say_end and so start a nested option_loop.
int choose_option(int index);

// The option loop of one say_end: 0, or -1 when its windows cannot be made.
int option_loop() {
    // Only the outermost loop builds the text windows, and only it removes them; nested loops
    // share them. Failing before the depth is raised keeps the count balanced.
    if (gdialog_state.loop_depth == 0 && gdialog_text_windows_build() == -1) return -1;
    ++gdialog_state.loop_depth;

    // pages[i] is the scroll position at which page i starts. page_count is the highest index
    // kept, not a number of pages, and page equal to kPageHistory stands for a page beyond the
    // history.
    int pages[kPageHistory] = {0};
    int page_count = 0;
    int page = 0;
    auto restart_pages = [&] {
        pages[0] = 0;
        page_count = 0;
        page = 0;
    };
    // Pages past the history's end are shown but not kept: going back stops
    // at the last one kept.
    auto next_page = [&] {
        if (page + 1 < kPageHistory) {
            ++page;
            // Before the draw, scroll is the start of the page about to be shown, and the draw
            // moves it on to the next one. Storing it after the draw would make going back land a
            // page too late.
            pages[page] = gdialog_reply.scroll;
            page_count = page;
        } else {
            page = kPageHistory;
        }
        gdialog_draw_reply();
    };
    restart_pages();
    gdialog_draw_reply_and_options();
    // A scroll other than 0 after drawing means that text is left over, so the pages begin to turn
    // by themselves.
    bool auto_page = gdialog_reply.scroll != 0;
    gdialog_state.reply_has_more = auto_page ? 1 : 0;
    unsigned int last_page_time = timer_get_ticks();

    while (true) {
        const int key = input_get_event();
        if (is_quit_key(key)) game_quit_with_confirm();
        // The quit question may have set this. Breaking out rather than returning lets the depth
        // and the windows be settled below.
        if (game_loop_exit != 0) break;

        bool outside = false;
        if (key == -2) {
            int x = 0, y = 0;
            mouse_get_position(&x, &y);
            // The right and bottom edges are exclusive. A pointer outside the reply window makes
            // this pass skip the panel requests and panel buttons below.
            if (x < kGdialogReplyX || x >= kGdialogReplyX + kGdialogReplyWidth || y < kGdialogReplyY ||
                y >= kGdialogReplyY + kGdialogReplyHeight) {
                if (gmouse_get_cursor_shape() != kCursorArrow) gmouse_set_cursor_shape(kCursorArrow);
                outside = true;
            }
        }
        if (!outside) {
            // The panel loops run to their end here. The pass is then abandoned, so the key read
            // before the panel opened isn't taken as an answer afterwards.
            if (gdialog_state.panel_request == kGdialogRequestBarterUp) {
                gdialog_barter_run();
                continue;
            }
            if (gdialog_state.panel_request == kGdialogRequestPartyUp) {
                gdialog_state.mode = kGdialogModeParty;
                gdialog_party_control_loop();
                gdialog_party_panel_remove();
                continue;
            }
            if (gdialog_state.panel_request == kGdialogRequestCustomUp) {
                gdialog_state.mode = kGdialogModeCustom;
                gdialog_custom_loop();
                gdialog_custom_panel_remove();
                continue;
            }
            if (key == kKeyBarter || key == kGdialogCodeBarter) gdialog_barter_button();
            if (key == kGdialogCodeReview) gdialog_review_window();
            if (key == kGdialogCodeParty && gdialog_state.partner_is_member != 0) {
                // This only asks for the party panel; the loop enters it in a later pass, once the
                // request has become kGdialogRequestPartyUp.
                gdialog_state.panel_request = kGdialogRequestParty;
                gdialog_state.mode = kGdialogModeParty;
                gdialog_text_windows_show(false);
            }
        }

        // Stays 1 on the last page of a long reply, so the player can still page back; it is
        // cleared when an option is chosen.
        if (gdialog_state.reply_has_more != 0) {
            // Pages turn after ten seconds or on the space key. Once the player pages with the
            // arrow keys, or the last page is reached, both stop, so the text doesn't move while
            // it is being read.
            if (auto_page && (timer_elapsed_since(last_page_time) >= kAutoPageMs || key == kKeySpace)) {
                next_page();
                last_page_time = timer_get_ticks();
                if (gdialog_reply.scroll == 0) auto_page = false;
            } else if (key == kKeyUp) {
                if (page > 0) {
                    // From beyond the history the step goes to the last kept page, 9; otherwise it
                    // goes back by one.
                    page = page >= kPageHistory ? kPageHistory - 1 : page - 1;
                    gdialog_reply.scroll = pages[page];
                    auto_page = false;
                    gdialog_draw_reply();
                }
            } else if (key == kKeyDown) {
                // Pages already seen are shown again from their stored starts. At the newest kept
                // page, a scroll other than 0 means there is unseen text to turn to.
                if (page < page_count) {
                    ++page;
                    gdialog_reply.scroll = pages[page];
                    gdialog_draw_reply();
                } else if (gdialog_reply.scroll != 0) {
                    next_page();
                }
                auto_page = false;
            }
        }

        if (key == -1) continue;
        if (key >= kCodeHighlight && key <= kCodeHighlight + 50) {
            gdialog_option_highlight(key - kCodeHighlight, true);
        } else if (key >= kCodeUnhighlight && key <= kCodeUnhighlight + 30) {
            gdialog_option_highlight(key - kCodeUnhighlight, false);
        } else if (key >= '1' && key <= '9') {
            const int index = key - '1';
            // A digit past the offered options is ignored: with three options, '4' gives index 3
            // and does nothing.
            if (index < gdialog_option_count) {
                // The page history belongs to the old reply, so it goes before choose_option draws
                // a new one.
                restart_pages();
                gdialog_state.reply_has_more = 0;
                // -1 means the choice led to no new options, which ends this loop.
                if (choose_option(index) == -1) break;
                last_page_time = timer_get_ticks();
                // The new reply gets its own paging and a fresh ten seconds.
                auto_page = gdialog_reply.scroll != 0;
                gdialog_state.reply_has_more = auto_page ? 1 : 0;
            }
        }
    }

    --gdialog_state.loop_depth;
    if (gdialog_state.loop_depth == 0) gdialog_text_windows_remove();
    return 0;
}

// Notes the choice in the review history, plays the reaction, and runs the option's script
// procedure, which may set a new reply and new options. Returns 0 when there are options to show,
// or -1 when none were added.
int choose_option(int index) {
    mouse_hide_cursor();
    gdialog_remove_option_buttons();
    DialogOption& o = gdialog_options[index];
    if (gdialog_review_count > 0) {
        DialogReview& r = gdialog_reviews[gdialog_review_count - 1];
        r.option_list = o.list;
        r.option_number = o.number;
        // A message option can be looked up again by its numbers, so text is copied only for a
        // literal one. Skipping two characters takes off the bullet and the space.
        if (o.list == kGdialogTextList) {
            heap_free(r.option_text);
            r.option_text = heap_copy(std::strlen(o.text) >= 2 ? o.text + 2 : "");
        }
    }
    gdialog_head_stop_fidget_wait();
    gdialog_end_lipsync();
    int reaction = 0;
    bool known = true;
    // Codes 49, 50 and 51 become -1, 0 and 1, which gdialog_reaction logs as good, neutral and
    // bad. Another code skips the reaction, but the procedure below still runs.
    switch (o.reaction) {
        case 49:
            reaction = -1;
            break;
        case 50:
            reaction = 0;
            break;
        case 51:
            reaction = 1;
            break;
        default:
            debug_printf("\nError: dialog: Empathy Perk: invalid reaction!");
            known = false;
            break;
    }
    gdialog_show_chosen_option(index);
    if (known) gdialog_reaction(reaction);
    // Copied out first, because the script may overwrite this option's record while adding new
    // ones.
    const int procedure = o.procedure;
    // Cleared before the procedure runs, so a count above 0 afterwards can come only from options
    // it added.
    gdialog_option_count = 0;
    // A choice made in a nested loop runs no procedure, so that loop ends with -1. The built-in
    // end option has procedure 0 and ends the conversation in the same way.
    if (gdialog_state.loop_depth < 2 && procedure > 0 && gdialog_reply.program != nullptr) {
        executeProcedure(gdialog_reply.program, procedure);
    }
    mouse_show_cursor();
    if (gdialog_option_count == 0) return -1;
    gdialog_draw_reply_and_options();
    return 0;
}

}  // namespace

// The partner is kept as a handle and looked up on every call, since a script may destroy the
// object during the talk. Code here that reads the object tests it for null first.
Object* gdialog_partner_object() { return obj_from_handle(gdialog_state.partner); }

const char* gdialog_proto_text(int number) {
    MessageList* list = proto_main_message_list();
    const char* text = list != nullptr ? message_text(list, number) : nullptr;
    // The null still goes back to the caller, which has to handle it.
    if (text == nullptr) debug_printf("\nError: gdialog: Can't find message!");
    return text;
}

const char* gdialog_message_text(int list, int number) {
    const char* text = scr_message_text(list, number);
    if (text == nullptr) {
        // A missing text of one data file does not end the game.
        debug_printf("\nGDialog::Error Grabbing text message!");
        return "Error";
    }
    return text;
}

void gdialog_resolve_reply() {
    // Literal replies already hold their text, and a list of 0 or below names no message.
    if (gdialog_reply.list == kGdialogTextList || gdialog_reply.list <= 0) return;
    const char* text = scr_message_text_with_speech(gdialog_reply.list, gdialog_reply.number, 1);
    if (text == nullptr) {
        debug_printf("\nGDialog::Error Grabbing text message!");
        text = "Error";
    }
    copy_text(gdialog_reply.text, text, sizeof gdialog_reply.text);
}

// Fills in an option's text before it is shown; false means a built-in message couldn't be found.
// An option whose list matches none of the branches keeps the text it has.
bool gdialog_resolve_option(int index) {
    DialogOption& o = gdialog_options[index];
    if (o.list >= 0) {
        char text[898];
        copy_text(text, gdialog_message_text(o.list, o.number), sizeof text);
        std::snprintf(o.text, sizeof o.text, "%c %s", kBullet, text);
    } else if (o.list == kGdialogEndOption) {
        if (index == 0) {
            // Intelligence 3 gets message 656, while 4 and above get 655.
            const bool dumb = obj_dude != nullptr && stat_value(obj_dude, kStatIntelligence) < kDumbIntelligence;
            const char* text = gdialog_proto_text(dumb ? kProtoMessageEndDumb : kProtoMessageEnd);
            if (text == nullptr) {
                debug_printf("\nError...can't find message!");
                return false;
            }
            copy_text(o.text, text, sizeof o.text);
        } else {
            // The end text appears only as the first option; at another index the option shows a
            // blank.
            copy_text(o.text, " ", sizeof o.text);
        }
    } else if (o.list == kGdialogDoneOption) {
        const char* text = gdialog_proto_text(kProtoMessageDone);
        if (text == nullptr) {
            debug_printf("\nError...can't find message!");
            return false;
        }
        std::snprintf(o.text, sizeof o.text, "%c %s", kBullet, text);
    }
    return true;
}

int gdialog_init() { return 0; }

void gdialog_reset() { gdialog_end_lipsync(); }

int gdialog_is_active() { return gdialog_state.active; }

void gdialog_set_partner(Object* partner) { gdialog_state.partner = obj_handle(partner); }
Object* gdialog_partner() { return gdialog_partner_object(); }
void gdialog_set_partner_sid(int sid) { gdialog_state.partner_sid = sid; }
int gdialog_partner_sid() { return gdialog_state.partner_sid; }
void gdialog_set_head_fid(int fid) { gdialog_state.head_fid = fid; }
int gdialog_head_fid() { return gdialog_state.head_fid; }
void gdialog_set_mood(int mood) { gdialog_state.mood = mood; }
int gdialog_mood() { return gdialog_state.mood; }

// Runs a whole conversation: the talk procedure is executed inside this call, and the map's
// processing is paused around it. Returns -1 when the talk is refused or when the script is gone
// afterwards.
int gdialogEnter(Object* target, int print_to_monitor) {
    if (target == nullptr) {
        debug_printf("\nError: gdialogEnter: target was NULL!");
        return -1;
    }
    // Cleared before the checks can refuse: gdialog_enter_requested calls restore_view whatever
    // the result, and must not scroll the map after a refusal.
    gdialog_state.recentre = 0;
    if ((combat_state & kCombatStateRunning) != 0 || target->script_id == -1) return -1;
    // Items and spatial scripts are exempt from the reach test. The script's type is the top byte
    // of its id: 0x01000005 has type 1.
    if (pid_type(target->pid) != kPidTypeItem && ((target->script_id >> 24) & 0xFF) != kScriptTypeSpatialId) {
        const int reach = action_talk_reachable(obj_dude, target);
        if (reach == -1 || reach == -2) {
            const char* text = gdialog_proto_text(reach == -1 ? kProtoMessageNoPath : kProtoMessageTooFar);
            if (text != nullptr) {
                if (print_to_monitor != 0) {
                    monitor_print(text);
                } else {
                    debug_printf("%s", text);
                }
            }
            return -1;
        }
    }
    // Saved before the script runs, because the opening screen scrolls the map to the partner.
    gdialog_state.view_tile = tile_center();
    gdialog_state.start_tile = obj_dude != nullptr ? obj_dude->tile : -1;
    gdialog_state.barter_mod = 0;
    map_pause_processing();
    gdialog_state.active = 1;
    gdialog_set_partner(target);
    gdialog_state.partner_is_member = partyMemberHasObject(target) ? 1 : 0;
    // The talk procedure may destroy the target: only its script id is
    // looked at afterwards.
    const int sid = target->script_id;
    exec_script_proc(sid, kProcTalk);

    ScriptRecord* record = nullptr;
    if (scr_ptr(sid, &record) == -1) {
        // The script no longer exists, so there is no record to look at; the cursor and the map's
        // processing are restored before leaving.
        gmouse_show_hex_cursor();
        map_resume_processing();
        scr_exec_map_update();
        gdialog_state.active = 0;
        return -1;
    }
    // A talk that ended with the conversation still open (the barter panel
    // up, or a script error between its opening and its end) leaves a screen
    // that nothing else would close.
    if (record->override_flag == 0 && gdialog_state.mode != kGdialogModeNone) {
        gdialog_end_lipsync();
        if (gdialog_state.screen_open != 0) {
            const int request = gdialog_state.panel_request;
            // While a panel is still only requested, the talk panel is the one on screen, so that
            // is the one to take down.
            if (request == kGdialogRequestBarter || request == kGdialogRequestParty ||
                request == kGdialogRequestCustom || gdialog_state.mode == kGdialogModeTalk) {
                gdialog_talk_panel_remove();
            } else {
                gdialog_barter_panel_remove();
            }
            // gdialog_close refuses with -1 while a request is pending, so the request must be
            // cleared first.
            gdialog_state.panel_request = kGdialogRequestNone;
            gdialog_close();
        }
        gdialog_state.screen_open = 0;
        gdialog_state.mode = kGdialogModeNone;
        restore_view();
    }
    map_resume_processing();
    scr_exec_map_update();
    gdialog_state.active = 0;
    return 0;
}

void gdialog_enter_requested() {
    game_update_state();
    // Makes gdialog_open disable the mouse and gdialog_close enable it again; gdialog_close also
    // clears the flag.
    gdialog_state.started_by_request = 1;
    soundContinueAll();
    gdialogEnter(gdialog_partner_object(), 0);
    soundContinueAll();
    restore_view();
    game_request_state(kGameStateAfterDialogue);
    game_update_state();
}

int gdialog_open(int head_fid, int mood) {
    // Tested before screen_open, so a second opening while talking fails, while one made in
    // another mode with the screen up returns 0.
    if (gdialog_state.mode == kGdialogModeTalk) return -1;
    if (gdialog_state.screen_open != 0) return 0;
    anim_stop_all();
    g_indicators_were_on = intface_indicators_hide();
    Object* partner = gdialog_partner_object();
    gdialog_state.partner_is_member = partner != nullptr && partyMemberHasObject(partner) ? 1 : 0;
    g_old_font = text_get_font();
    text_set_font(kGdialogFont);
    dialogSetReplyWindow(kGdialogReplyX, kGdialogReplyY, kGdialogReplyWidth, kGdialogReplyHeight, nullptr);
    dialogSetReplyColor(0.3f, 0.3f, 0.3f);
    dialogSetOptionWindow(kGdialogOptionX, kGdialogOptionY, kGdialogOptionWidth, kGdialogOptionHeight, nullptr);
    dialogSetOptionColor(0.2f, 0.2f, 0.2f);
    dialogSetTitle(nullptr);
    cycle_disable();
    if (gdialog_state.started_by_request != 0) gmouse_disable(0);
    gmouse_hide_hex_cursor();
    gmouse_set_cursor_shape(kCursorArrow);
    // No floating text outlasts the conversation's start: the map a
    // conversation without a head shows would carry it.
    if (text_object_count() > 0) {
        text_object_reset();
        tile_refresh_display();
    }
    if (partner != nullptr && pid_type(partner->pid) != kPidTypeItem) tile_scroll_to(partner->tile, kTileScrollFlags);
    gdialog_state.mode = kGdialogModeTalk;
    if (gdialog_screen_build() == -1) {
        // Undo what opening did, so that the map plays on.
        gdialog_state.mode = kGdialogModeNone;
        text_set_font(g_old_font);
        cycle_enable();
        if (g_indicators_were_on != 0) intface_indicators_show();
        if (gdialog_state.started_by_request != 0 && game_ui_is_disabled() == 0) gmouse_enable();
        if (game_ui_is_disabled() == 0) gmouse_show_hex_cursor();
        return -1;
    }
    gdialog_head_register();
    gdialog_state.head_fid = head_fid;
    gdialog_head_setup(head_fid, mood);
    // Set only after the screen was built, so gdialog_close does nothing after a failed opening.
    gdialog_state.screen_open = 1;
    gmouse_disable_scrolling();
    if (head_fid != -1) {
        gsound_background_stop();
        // -1 tells gdialog_close that the music was stopped and has to be restarted, rather than
        // have its volume restored.
        gdialog_state.kept_volume = -1;
    } else {
        // Without a head the music goes on at half its volume.
        const int playing = gsound_get_background_volume();
        // A volume of 22281 drops to 11140, and the full value is kept for gdialog_close.
        gsound_swap_background_volume(playing / 2);
        gdialog_state.kept_volume = playing;
    }
    gdialog_state.recentre = 1;
    return 0;
}

// Undoes gdialog_open and returns 0, also when no screen is open. While a panel is requested it
// returns -1 and changes nothing.
int gdialog_close() {
    const int request = gdialog_state.panel_request;
    if (request == kGdialogRequestBarter || request == kGdialogRequestParty || request == kGdialogRequestCustom) {
        return -1;
    }
    if (gdialog_state.screen_open == 0) return 0;
    gdialog_end_lipsync();
    clear_review();
    gdialog_head_unregister();
    Object* partner = gdialog_partner_object();
    if (partner != nullptr && pid_type(partner->pid) != kPidTypeItem) {
        // The same choice of view as in restore_view, made here while the dialogue screen is still
        // up.
        if (obj_dude != nullptr && gdialog_state.start_tile != obj_dude->tile) gdialog_state.view_tile = obj_dude->tile;
        if (gdialog_state.view_tile != -1) tile_scroll_to(gdialog_state.view_tile, kTileScrollFlags);
    }
    gdialog_screen_teardown();
    text_set_font(g_old_font);
    gdialog_head_release();
    gdialog_state.screen_open = 0;
    gdialog_state.mode = kGdialogModeNone;
    cycle_enable();
    // If the game's interface has been disabled, the scrolling, the mouse and the hex cursor are
    // left off.
    const bool ui_off = game_ui_is_disabled() != 0;
    if (!ui_off) gmouse_enable_scrolling();
    if (gdialog_state.kept_volume != -1) {
        gsound_set_background_volume(gdialog_state.kept_volume);
        gdialog_state.kept_volume = -1;
    } else {
        gsound_background_restart(kMusicModeRestart);
    }
    if (g_indicators_were_on != 0) intface_indicators_show();
    if (gdialog_state.started_by_request != 0) {
        if (!ui_off) gmouse_enable();
        // Otherwise the next conversation would be treated as a requested one too.
        gdialog_state.started_by_request = 0;
    }
    if (!ui_off) gmouse_show_hex_cursor();
    gdialog_state.recentre = 1;
    return 0;
}

int gdialog_say_start() {
    gdialog_option_count = 0;
    clear_review();
    return 0;
}

// Sets a reply by message number. Its text stays empty until gdialog_resolve_reply looks it up,
// and the old options are dropped because they answered the previous reply.
int gdialog_say_reply_msg(Program* program, int list, int number) {
    watch_programs();
    add_review(list, number, nullptr);
    gdialog_reply.program = program;
    gdialog_reply.list = list;
    gdialog_reply.number = number;
    gdialog_reply.scroll = 0;
    gdialog_reply.text[0] = 0;
    gdialog_option_count = 0;
    return 0;
}

int gdialog_say_reply_text(Program* program, const char* text) {
    watch_programs();
    // Unlike a message reply, the text itself goes into the history, as there is no number to find
    // it by.
    add_review(kGdialogTextList, kGdialogTextList, text != nullptr ? text : "");
    gdialog_reply.program = program;
    gdialog_reply.list = kGdialogTextList;
    gdialog_reply.number = kGdialogTextList;
    gdialog_reply.scroll = 0;
    copy_text(gdialog_reply.text, text, sizeof gdialog_reply.text);
    gdialog_option_count = 0;
    return 0;
}

int gdialog_add_option_msg(int list, int number, int procedure, int reaction) {
    return add_option(list, number, nullptr, procedure, reaction);
}

int gdialog_add_option_text(int, const char* text, int procedure, int reaction) {
    // A null text becomes an empty one, because add_option takes null to mean a message still to
    // be looked up.
    return add_option(kGdialogTextList, kGdialogTextList, text != nullptr ? text : "", procedure, reaction);
}

int gdialog_say_end() {
    if (gdialog_reply.list == -1) return 0;
    // A reply without options still needs a way out, so an end option is added, with no procedure
    // and the neutral reaction 50.
    if (gdialog_option_count == 0 && add_option(kGdialogEndOption, kGdialogEndOption, nullptr, 0, 50) == -1) {
        executionError("Error setting option.");
        return -1;
    }
    const int result = option_loop();
    gdialog_option_count = 0;
    return result;
}

int gdialog_say_message_end() {
    mouse_show_cursor();
    gdialog_say_end();
    gdialog_option_count = 0;
    // Marks the reply as used up, so a later gdialog_say_end doesn't show it again.
    gdialog_reply.list = -1;
    return 0;
}

void gdialog_reaction(int reaction) {
    debug_printf("Dialogue Reaction: ");
    if (reaction >= -1 && reaction <= 1) {
        static const char* const kSaid[3] = {"Said Good", "Said Neutral", "Said Bad"};
        // The names are offset by one: -1 picks the first. A value outside the range goes unlogged
        // but still reaches the head.
        debug_printf("%s\n", kSaid[reaction + 1]);
    }
    gdialog_head_transition(reaction);
}

void gdialog_pause_head() { gdialog_head_unregister(); }
void gdialog_resume_head() {
    // Pausing has no such test; resuming after the screen has closed registers nothing.
    if (gdialog_state.screen_open != 0) gdialog_head_register();
}
