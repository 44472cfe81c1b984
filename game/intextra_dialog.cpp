// The game's opcodes for dialogue, messages, movies and the screen.
#include <cstring>

#include "game/art.h"
#include "game/combat.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/endgame.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/gdialog.h"
#include "game/gmovie.h"
#include "game/intextra_internal.h"
#include "game/map.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/palette.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/reaction.h"
#include "game/scripts.h"
#include "game/stat.h"
#include "game/textobj.h"
#include "game/tile.h"
#include "plib/color.h"
#include "plib/debug.h"

namespace {

constexpr int kArtTypeHeadsNumber = 8;
constexpr int kGameStateDialogue = 4;
constexpr int kPerkIntelligenceBonus = 49;
constexpr int kFloatFont = 101;
constexpr int kFloatCentreFont = 103;
// The movie that does not fade back in after itself.
constexpr int kMovieWithoutFadeBack = 11;
// The two sets differ only in kGmovieFadeAfter.
constexpr int kMovieFlags = kGmovieFadeBefore | kGmovieFadeAfter | kGmoviePauseMusic;
constexpr int kMovieFlagsWithoutFadeBack = kGmovieFadeBefore | kGmoviePauseMusic;

constexpr auto is_critter = intextra_is_critter;
constexpr auto combat_running = intextra_combat_active;

// The float colour cycle's place; the first call with colour -1 takes 2.
int g_float_cycle = 1;

// The result packs five bits each of red, green and blue: 0x7C00 is full red, 0x03E0 green, 0x001F
// blue and 0x7FFF white. Numbers without a case, 8 among them, get a light yellow. It is used as
// an index into color_index_of_rgb555, so it must stay within 15 bits.
int float_rgb555(int colour) {
    switch (colour) {
        case 1:
        case 5:
        case 10:
            return 0x294A;
        case 2:
        case -2:
            return 0x7C00;
        case 3:
            return 0x03E0;
        case 4:
            return 0x001F;
        case 6:
            return 0x5294;
        case 7:
            return 0x7D4A;
        case 9:
            return 0x7FFF;
        case 11:
            return 0x2108;
        case 12:
            return 0x3DEF;
        default:
            return 0x7FEB;
    }
}

// A message given as a number of a list or as a text.
struct Message {
    // Decides which of the other two fields counts; the unused one is 0 or null.
    bool is_text;
    int32_t number;
    const char* text;
};

// The type of the argument chooses the form, so scripts can pass either to the same opcode. The
// name and position serve to report an argument that is neither.
Message message_arg(Program* program, const IntextraArg& arg, const char* name, int position) {
    if (intextra_is_string(arg)) return {true, 0, intextra_text(program, arg)};
    return {false, intextra_int(program, arg, name, position), nullptr};
}

void set_reply(Program* program, int32_t list, const Message& m) {
    if (m.is_text) {
        gdialog_say_reply_text(program, m.text);
    } else {
        // The list matters only here; for a text it is ignored.
        gdialog_say_reply_msg(program, list, m.number);
    }
}

// The procedure of an option: its number, or -1 for one given by name (the
// name is not looked up).
int32_t option_procedure(const IntextraArg& arg, const char* error) {
    // An argument that is neither number nor string is reported with the caller's text.
    if (intextra_is_int(arg)) return arg.value;
    if (!intextra_is_string(arg)) executionError("%s", error);
    return -1;
}

void add_option(int32_t list, const Message& m, int32_t procedure, int32_t reaction) {
    if (m.is_text) {
        gdialog_add_option_text(list, m.text, procedure, reaction);
    } else {
        gdialog_add_option_msg(list, m.number, procedure, reaction);
    }
}

}  // namespace

// Checks the request, sets up head, background, partner and mood, and opens the dialogue last,
// since gdialog_open is given the head and mood that the earlier steps stored.
void op_start_gdialog(Program* program) {
    int32_t v[5];
    for (int position = 0; position < 5; ++position) {
        // Arguments come off the stack last first, so position 0 is the background in v[4] and
        // position 4 lands in v[0]. All five are popped before any return, which leaves none
        // behind on the stack.
        v[4 - position] = intextra_int(program, intextra_pop(program), "start_gdialog", position);
    }
    const int32_t mood = v[2], head = v[3], background = v[4];
    if (combat_running()) return;
    // This object is only checked; the partner set further down is the script's own object.
    Object* critter = intextra_object(v[1]);
    if (critter == nullptr) {
        op_error(program, "start_gdialog", kOpErrorNoObject);
        return;
    }
    // Cleared first, so that a conversation without a head, given as -1, does not show the one
    // from an earlier conversation.
    gdialog_set_head_fid(-1);
    Proto* proto = nullptr;
    // The prototype is fetched just to make sure it exists; its contents are not used.
    if (is_critter(critter) && proto_ptr(critter->pid, &proto) == -1) return;
    if (head != -1) gdialog_set_head_fid(art_id(kArtTypeHeadsNumber, head, 0, 0, 0));
    gdialog_set_background(background);
    // The partner first: the mood comes from this conversation's partner.
    gdialog_set_partner_sid(intextra_sid(program));
    gdialog_set_partner(scr_self_object(program));
    gdialog_set_mood(mood);
    // With a talking head the partner's reaction overrides the mood argument: bracket 0 gives 7, 1
    // gives 4 and 2 gives 1. Any other bracket, or no head, leaves the script's mood in place.
    if (gdialog_head_fid() != -1) {
        static const int kMoods[3] = {7, 4, 1};
        int bracket = reaction_bracket_of(reaction_get_value(gdialog_partner()));
        if (bracket >= 0 && bracket < 3) gdialog_set_mood(kMoods[bracket]);
    }
    gdialog_open(gdialog_head_fid(), gdialog_mood());
}

void op_end_dialogue(Program*) {
    // If closing fails the dialogue still needs its partner, so both partner fields are kept.
    if (gdialog_close() == -1) return;
    gdialog_set_partner(nullptr);
    gdialog_set_partner_sid(-1);
}

void op_dialogue_reaction(Program* program) {
    // Position -1 goes with opcodes that take a single argument; those with several pass the place
    // counted from the top of the stack.
    int32_t reaction = intextra_int(program, intextra_pop(program), "dialogue_reaction", -1);
    gdialog_set_mood(reaction);
    gdialog_reaction(reaction);
}

// Asks for the dialogue state instead of opening a conversation here. A request is made only if
// the script and its object exist and no combat is running.
void op_request_dialogue(Program* program) {
    ScriptRecord* record = nullptr;
    if (scr_ptr(intextra_sid(program), &record) == -1) return;
    Object* self = scr_self_object(program);
    if (self == nullptr) return;
    // Only critters have to be able to act; an object of another kind may start a dialogue as it
    // is.
    if (is_critter(self) && critter_able_to_act(self) == 0) return;
    if (combat_running()) return;
    // The partner is changed only once the request is accepted, so a refused one leaves the
    // current partner alone.
    if (game_request_state(kGameStateDialogue) == 0) gdialog_set_partner(self);
}

void op_gsay_start(Program* program) {
    IntextraBusy busy(program);
    if (gdialog_say_start() == -1) executionError("Error starting dialog.");
}

void op_gsay_end(Program* program) {
    IntextraBusy busy(program);
    gdialog_say_end();
}

void op_gsay_reply(Program* program) {
    IntextraBusy busy(program);
    // The message is the last argument and therefore popped before the list.
    Message m = message_arg(program, intextra_pop(program), "gsay_reply", 0);
    int32_t list = intextra_int(program, intextra_pop(program), "gsay_reply", 1);
    set_reply(program, list, m);
}

// The pops run in reverse of the script's order: reaction, procedure, message, list. Changing
// their order would hand each value to the wrong parameter.
void op_gsay_option(Program* program) {
    IntextraBusy busy(program);
    int32_t reaction = intextra_int(program, intextra_pop(program), "gsay_option", 0);
    int32_t procedure =
        option_procedure(intextra_pop(program), "Invalid arg 3 to sayOption");
    Message m = message_arg(program, intextra_pop(program), "gsay_option", 2);
    int32_t list = intextra_int(program, intextra_pop(program), "gsay_option", 3);
    add_option(list, m, procedure, reaction);
}

// An option that depends on the player's intelligence. All five arguments are popped before the
// test, so a hidden option leaves the stack just as a shown one does.
void op_giq_option(Program* program) {
    IntextraBusy busy(program);
    int32_t reaction = intextra_int(program, intextra_pop(program), "giq_option", 0);
    int32_t procedure =
        option_procedure(intextra_pop(program), "Invalid arg 4 to sayOption");
    Message m = message_arg(program, intextra_pop(program), "giq_option", 2);
    int32_t list = intextra_int(program, intextra_pop(program), "giq_option", 3);
    int32_t bound = intextra_int(program, intextra_pop(program), "giq_option", 4);
    // The rank of the perk counts as extra intelligence. The sum is 64 bits wide, as is the
    // negated bound below, because negating the lowest int32_t would overflow in 32 bits.
    int64_t v = int64_t(stat_value(obj_dude, kStatIntelligence)) +
                perk_rank(obj_dude, kPerkIntelligenceBonus);
    // A bound from 0 up is a minimum and a negative one a maximum. With intelligence 5 and rank 1
    // the value is 6: bounds 6 and -6 show the option, 7 and -5 hide it.
    bool shown = bound >= 0 ? v >= bound : v <= -int64_t(bound);
    if (shown) add_option(list, m, procedure, reaction);
}

void op_gsay_message(Program* program) {
    IntextraBusy busy(program);
    // The value is not used, but it lies on top of the message and must be popped to reach it.
    intextra_int(program, intextra_pop(program), "gsay_message", 0);
    Message m = message_arg(program, intextra_pop(program), "gsay_message", 1);
    int32_t list = intextra_int(program, intextra_pop(program), "gsay_message", 2);
    set_reply(program, list, m);
    // Adds one fixed option to the reply, so the script supplies only the message; the call that
    // ends the message must come after both.
    gdialog_add_option_msg(-2, -2, -1, 50);
    gdialog_say_message_end();
}

void op_gdialog_barter(Program* program) {
    int32_t modifier = intextra_int(program, intextra_pop(program), "gdialog_barter", -1);
    if (gdialog_barter(modifier) == -1) op_log("\nScript Error: gdialog_barter: failed");
}

void op_gdialog_set_barter_mod(Program* program) {
    gdialog_set_barter_mod(intextra_int(program, intextra_pop(program), "gdialog_set_barter_mod", -1));
}

void op_message_str(Program* program) {
    int32_t number = intextra_int(program, intextra_pop(program), "message_str", 0);
    int32_t list = intextra_int(program, intextra_pop(program), "message_str", 1);
    // Pushed when no text is found, so the script always gets a string. List 0 takes this path
    // silently, a missing message is logged.
    const char* text = "Error";
    if (list != 0) {
        const char* found = scr_message_text_with_speech(list, number, 1);
        if (found == nullptr) {
            op_log("\nError: No message file EXISTS!: index %d, line %d", list, number);
        } else {
            text = found;
        }
    }
    intextra_push_string(program, text);
}

// Off unless the setting can be read and is nonzero. It is read again on each call, so a change
// counts from the next message on.
static bool show_script_messages() {
    int show = 0;
    return config_get_int(&game_config, "debug", "show_script_messages", &show) == 1 && show != 0;
}

// The monitor gets the text in any case; the setting governs just the copy sent to the debug
// output.
void op_display_msg(Program* program) {
    IntextraArg arg = intextra_pop(program);
    if (!intextra_is_string(arg)) intextra_invalid_arg(program, "display_msg", -1);
    const char* text = intextra_text(program, arg);
    if (text == nullptr) return;
    monitor_print(text);
    if (show_script_messages()) {
        debug_printf("\n");
        debug_printf("%s", text);
    }
}

void op_debug_msg(Program* program) {
    IntextraArg arg = intextra_pop(program);
    if (!intextra_is_string(arg)) intextra_invalid_arg(program, "debug_msg", -1);
    const char* text = intextra_text(program, arg);
    // The debug output is the sole destination here, so with the setting off the message appears
    // nowhere.
    if (text == nullptr || !show_script_messages()) return;
    debug_printf("\n");
    debug_printf("%s", text);
}

// Shows a text over an object, or removes the object's texts when given none. Colour -1 takes the
// next of the cycle and -2 puts the text at the centre of the view.
void op_float_msg(Program* program) {
    int32_t colour = intextra_int(program, intextra_pop(program), "float_msg", 0);
    const char* text = intextra_text(program, intextra_pop(program));
    int32_t handle = intextra_int(program, intextra_pop(program), "float_msg", 2);
    Object* obj = intextra_object(handle);
    if (obj == nullptr) {
        op_error(program, "float_msg", kOpErrorNoObject);
        return;
    }
    // This comes before the elevation test, so texts can be removed from an object on a level that
    // is not being shown.
    if (text == nullptr || text[0] == 0) {
        text_object_expire_owner(obj);
        tile_refresh_display();
        return;
    }
    // Returning before the cycle moves means that texts nobody can see use up no colour.
    if (obj->elevation != map_elevation) return;
    if (colour == -1) {
        // Runs from 1 to 12 and round again: 11 gives 12, and 12 gives 12 % 12 + 1 = 1. The place
        // is shared by all scripts and objects.
        g_float_cycle = g_float_cycle % 12 + 1;
        colour = g_float_cycle;
    }
    Object* owner = obj;
    int font = kFloatFont;
    if (colour == -2) {
        // Anchored to the view's centre, where the player now stands, and
        // owned by no one: it stays put when he walks, and his own texts
        // stay up.
        if (obj_dude == nullptr) return;
        // The view has to be centred before the text is created, as the text takes its place from
        // the centre.
        tile_set_center(obj_dude->tile, kTileCenterRedraw);
        owner = nullptr;
        font = kFloatCentreFont;
    }
    Rect dirty;
    // The redraw depends on success, because the rectangle has no initial value and is filled in
    // by this call.
    if (text_object_create(owner, text, font, color_index_of_rgb555[float_rgb555(colour)],
                           color_index_of_rgb555[0], &dirty) == 0) {
        tile_refresh_rect(&dirty, map_elevation);
    }
}

// The head is paused around the movie and resumed even if playing fails, so a bad movie number
// does not leave the dialogue with a frozen head.
void op_play_gmovie(Program* program) {
    int32_t movie = intextra_int(program, intextra_pop(program), "play_gmovie", -1);
    IntextraBusy busy(program);
    gdialog_pause_head();
    int flags = movie == kMovieWithoutFadeBack ? kMovieFlagsWithoutFadeBack : kMovieFlags;
    if (gmovie_play(movie, flags) == -1) op_log("\nError playing movie %d!", movie);
    gdialog_resume_head();
}

void op_gfade_out(Program* program) {
    // Zero is refused; any other value gives the same fade, so 1 and 50 do not differ.
    if (intextra_int(program, intextra_pop(program), "gfade_out", -1) == 0) {
        op_error(program, "gfade_out", kOpErrorNoObject);
        return;
    }
    palette_fade_to(palette_black);
}

void op_gfade_in(Program* program) {
    if (intextra_int(program, intextra_pop(program), "gfade_in", -1) == 0) {
        op_error(program, "gfade_in", kOpErrorNoObject);
        return;
    }
    // Fades to the game's regular palette, which undoes the fade to black of op_gfade_out.
    palette_fade_to(color_palette);
}

void op_disable_game_ui(Program*) { game_ui_disable(0); }
void op_enable_game_ui(Program*) { game_ui_enable(); }
void op_is_game_ui_disabled(Program* program) { intextra_push_int(program, game_ui_is_disabled()); }

void op_endgame_slideshow(Program* program) {
    IntextraBusy busy(program);
    // The slideshow is only requested here and does not play inside the opcode, whereas
    // op_endgame_credits calls its player directly.
    scripts_post_endgame_request();
}

void op_endgame_credits(Program* program) {
    IntextraBusy busy(program);
    endgamePlayCredits();
}
