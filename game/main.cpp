/*
 * Runs the program from start-up to exit. game_main brings the game up and loops over the main
 * menu, and act_on_menu_result turns each choice into a new game, a loaded game, a demo, a film or
 * the preferences. Maps are entered through main_load_new_map or LoadGame, play runs in
 * main_game_loop or a selfrun call, and the way back is a fade to white, map_exit and game_reset.
 * The globals game_loop_exit and main_death_pending carry the end of play outwards, so
 * ready_player must clear them before a map is entered. Paths that destroy the menu create it
 * again before they return, except the exit.
 */
#include "game/main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/art.h"
#include "game/autorun.h"
#include "game/config.h"
#include "game/credits.h"
#include "game/cycle.h"
#include "game/endgame.h"
#include "game/envhooks.h"
#include "game/game.h"
#include "game/gameinput.h"
#include "game/gconfig.h"
#include "game/gmovie.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/lsgame.h"
#include "game/mainmenu.h"
#include "game/map.h"
#include "game/object.h"
#include "game/options.h"
#include "game/palette.h"
#include "game/proto.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/select.h"
#include "game/selfrun.h"
#include "game/strparse.h"
#include "game/worldmap.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/keyboard.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/dialog.h"
#include "plib/zeb/win.h"

namespace {

constexpr char kTitle[] = "DUNMARL II";
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kBlackWindowFlags = kWinStayOnTop | kWinModal;
constexpr int kDeathWindowFlags = kWinStayOnTop;
constexpr int kDeathArt = 309;
constexpr int kPathSize = 260;

constexpr uint32_t kPlayerUnableToPlay = 0x1 | 0x80;  // knocked out, dead
constexpr uint32_t kDemoSeed = 0xBEEFFEED;
constexpr int kLogoMovie = 0;
constexpr int kIntroMovie = 1;
constexpr int kNewGameMovie = 2;
constexpr int kCreditsMovie = 16;
constexpr int kCharacterTaken = 2;
constexpr char kFirstMap[] = "artemple.map";
constexpr char kMenuMusic[] = "07desert";
constexpr int kMenuMusicMode = 11;
constexpr int kPreferencesKey = 'p';

// The subtitles of the death screen.
constexpr int kSubtitleWidth = 560;
constexpr int kSubtitleLeft = 40;
constexpr int kSubtitleBottomGap = 8;
constexpr int kDeathTextSize = 4096;
constexpr unsigned int kDeathWaitWithoutSpeech = 3000;
constexpr unsigned int kDeathAfterWait = 500;

constexpr int kRecordingNameLength = 8;

char** g_demo_names = nullptr;
int g_demo_count = 0;
int g_next_demo = 0;
// Flips at each main_selfrun_play: 0 gives a demo its turn, 1 the intro film.
int g_demo_turn = 0;
// Set by the speech callback and polled by the wait loop in ShowDeath.
int g_death_speech_done = 0;
// A demo is being readied for playback rather than for a recording.
bool g_demo_playback = false;

// Entry 0 is black in RGB555. The index depends on the colour table, so it is looked up at each
// use and not kept.
int black_index() { return color_index_of_rgb555[0]; }

// Pointer and count are cleared together, so a second call does nothing and main_selfrun_play sees
// a count of 0 and plays the film.
void free_demo_list() {
    if (g_demo_names != nullptr) selfrun_list_free(&g_demo_names);
    g_demo_names = nullptr;
    g_demo_count = 0;
}

bool read_demo_list() {
    free_demo_list();
    if (selfrun_list(&g_demo_names, &g_demo_count) != 0) return false;
    if (g_demo_count < 0) g_demo_count = 0;
    // An index kept from the old list could lie past the end of the new one.
    g_next_demo = 0;
    return true;
}

void fade_to_colour_table() {
    color_load_table("color.pal");
    palette_fade_to(color_get_palette());
}

// The after-game steps once the screen has faded to white.
void after_game_faded(bool death_screen) {
    // The player is hidden here and shown again by ready_player before the next map.
    if (obj_dude != nullptr) obj_hide(obj_dude, nullptr);
    map_exit();
    game_reset();
    // The flag is tested after the reset and cleared after the screen, so a death is shown once.
    // Where death_screen is false a set flag stays until the next ready_player clears it.
    if (death_screen && main_death_pending) {
        ShowDeath();
        main_death_pending = 0;
    }
}

void after_game(bool death_screen) {
    palette_fade_to(palette_white);
    after_game_faded(death_screen);
}

void ready_player() {
    // A value left from the last game would make main_game_loop return before its first pass.
    game_loop_exit = 0;
    main_death_pending = 0;
    if (obj_dude != nullptr) {
        obj_dude->flags &= ~static_cast<uint32_t>(kObjectFlat);
        obj_show(obj_dude, nullptr);
    }
    // Callers show the pointer again once map_init has run.
    mouse_hide_cursor();
}

void new_game() {
    main_menu_hide(1);
    main_menu_destroy();
    if (char_select_run() == kCharacterTaken) {
        gmovie_play(kNewGameMovie, kGmovieStopMusic);
        // run_demo sets the generator to the fixed kDemoSeed; this reseeding keeps a new game from
        // following on from it.
        roll_reseed(-1);
        // A first map that cannot be read is no world to play in.
        if (main_load_new_map(kFirstMap) == 0) main_game_loop();
        // Needed even when the map could not be read: main_load_new_map has by then shown the
        // player and set the map up. No death screen comes then, as ready_player cleared the flag.
        after_game(true);
    }
    main_menu_create();
}

void load_game() {
    int window = win_add(0, 0, kWidth, kHeight, black_index(), kBlackWindowFlags);
    main_menu_hide(1);
    main_menu_destroy();
    gsound_background_stop();
    ready_player();
    map_init();
    gmouse_set_cursor_shape(0);
    mouse_show_cursor();
    fade_to_colour_table();
    const int loaded = LoadGame(0);
    if (loaded == -1) {
        debug_printf("\n ** Error running LoadGame()! **\n");
    } else if (loaded == 1) {
        // The window must be gone before play starts. The handle is set to -1 so that the shared
        // ending below does not remove it a second time.
        if (window != -1) win_remove(window);
        window = -1;
        main_game_loop();
    }
    // A cancelled or failed load ends here too, because map_init has already run and must be
    // undone by after_game_faded. That function is called directly, and not through after_game,
    // since the window is removed between the fade and the reset.
    palette_fade_to(palette_white);
    if (window != -1) win_remove(window);
    after_game_faded(true);
    main_menu_create();
}

// The menu is hidden but not destroyed, so it is shown again without main_menu_create.
void open_preferences() {
    main_menu_hide(0);
    mouse_show_cursor();
    options_menu_run(kPreferencesKey);
    gmouse_set_cursor_shape(1);
    mouse_show_cursor();
    main_menu_show(0);
}

// One menu choice; false when it was the way out.
bool act_on_menu_result(int result, int language_filter) {
    switch (result) {
        // A menu loop that fails counts as the exit, so game_main cannot spin on it.
        case -1:
        case kMainMenuExit:
            main_menu_hide(1);
            main_menu_destroy();
            gsound_background_stop();
            return false;
        case kMainMenuIntro:
            // Films and credits only hide the menu; the next pass of game_main's loop shows it
            // again.
            main_menu_hide(1);
            gmovie_play(kIntroMovie, kGmoviePauseMusic);
            gmovie_play(kCreditsMovie, 0);
            break;
        case kMainMenuNewGame:
            new_game();
            break;
        case kMainMenuLoadGame:
            load_game();
            break;
        case kMainMenuTimeout:
            debug_printf("Main menu timed-out\n");
            main_selfrun_play();
            break;
        case kMainMenuDemoKey:
            main_selfrun_play();
            break;
        case kMainMenuCredits:
            main_menu_hide(1);
            credits_scroll("credits.txt", -1, 0);
            break;
        case kMainMenuQuotations:
            if (language_filter == 0) {
                main_menu_hide(1);
                credits_scroll("quotes.txt", -1, 1);
            }
            break;
        case kMainMenuRecord:
            main_selfrun_record();
            break;
        case kMainMenuOptions:
            open_preferences();
            break;
        default:
            break;
    }
    return true;
}

// A demo or a recording from game reset to the menu again.
void run_demo(SelfrunInfo* info, bool recording) {
    main_menu_hide(1);
    main_menu_destroy();
    gsound_background_stop();
    // Recording and playback both start from this seed, a reset game and the same premade
    // character, so that the rolls of a recording come out the same when it is played back.
    roll_reseed(static_cast<int>(kDemoSeed));
    game_reset();
    proto_dude_init("premade\\combat.gcd");
    // A map that cannot be read is no world to record or play back in; a
    // demo the menu plays by itself is skipped without a box to wait on.
    g_demo_playback = !recording;
    // g_demo_playback is set only around this call, where main_load_new_map reads it to choose
    // between a log line and a message box.
    const int loaded = main_load_new_map(info->map);
    g_demo_playback = false;
    if (loaded == 0) {
        if (recording) {
            selfrun_record(info);
        } else {
            selfrun_playback(info);
        }
    }
    // With false, a death in a demo brings no death screen.
    after_game(false);
    main_menu_create();
}

void death_speech_done() { g_death_speech_done = 1; }

// Events that arrive while a button is held are read and dropped.
void wait_for_buttons_up() {
    while (mouse_get_buttons() != 0) input_get_event();
}

// Draws the subtitle lines above the bottom of the death screen. Lines that
// would start above the window are left out, and the box is cut to it.
void draw_subtitles(unsigned char* buffer, char* text, const uint16_t* offsets, int lines) {
    const int line_height = text_line_height();
    // With 3 lines of 10 pixels, top is 480 - 30 - 8 = 442 and the box covers rows 441 to 472, one
    // row more than the text above and below. The box's bottom works out at 473 for any number of
    // lines, so only its top needs cutting.
    const int top = kHeight - line_height * lines - kSubtitleBottomGap;
    const int box_top = std::max(top - 1, 0);
    const int box_bottom = top - 1 + line_height * lines + 2;
    if (box_bottom > box_top) {
        // Columns 38 to 601: two pixels beyond the 560-pixel text on either side.
        buf_fill(buffer + box_top * kWidth + 38, 564, box_bottom - box_top, kWidth, 0);
    }
    const int white = color_index_of_rgb555[0x7FFF];
    for (int i = 0; i < lines; ++i) {
        const int y = top + line_height * i;
        if (y < 0) continue;
        // A line ends at its terminator or where the next one starts.
        const size_t start = offsets[i];
        // For the last line this reads offsets[lines], the end entry that main_death_split_text
        // leaves behind the line starts. The max keeps end - start from wrapping round, as both
        // are unsigned.
        const size_t end = std::max<size_t>(offsets[i + 1], start);
        char line[kDeathTextSize];
        const size_t length = std::min(strnlen(text + start, end - start), sizeof(line) - 1);
        std::memcpy(line, text + start, length);
        line[length] = '\0';
        text_draw_string(buffer + y * kWidth + kSubtitleLeft, line, kSubtitleWidth, kWidth, white);
    }
}

}  // namespace

// 0 keeps main_game_loop running and any other value ends it; a death sets 2.
int game_loop_exit = 0;
int main_death_pending = 0;

int game_main(int argc, char** argv) {
    // A user who names a sink in DEBUGACTIVE gets the whole log, start-up
    // included.
    debug_register_env();
    envhooks_check();
    // Once the mutex is held, every later return has to release it.
    if (autorun_mutex_acquire() == 0) return 1;
    if (main_init(argc, argv) == 0) {
        autorun_mutex_release();
        return 1;
    }
    envhooks_start();
    gmovie_play(kLogoMovie, kGmovieFadeBefore);
    gmovie_play(kIntroMovie, 0);
    gmovie_play(kCreditsMovie, 0);
    int status = 0;
    if (main_menu_create() != 0) {
        // Without its menu the game has nothing to offer: it says what it
        // could not read and stops as a refused start does.
        char text[kPathSize + 64];
        const char* art = main_menu_missing_art();
        std::snprintf(text, sizeof text, "Couldn't find/load the main menu's art%s%s\n", *art != '\0' ? " " : "", art);
        debug_printf("%s", text);
        win_error_box(text);
        status = 1;
    } else {
        int language_filter = 1;
        for (bool running = true; running;) {
            // Keys left over from play or a film must not act as a menu choice.
            keyboard_flush();
            gsound_background_play_looped(kMenuMusic, kMenuMusicMode);
            main_menu_show(1);
            mouse_show_cursor();
            const int result = main_menu_loop();
            mouse_hide_cursor();
            // Read again after each choice, so a changed setting counts at once. The starting
            // value of 1 keeps the quotations closed.
            config_get_int(&game_config, "preferences", "language_filter", &language_filter);
            running = act_on_menu_result(result, language_filter);
        }
    }
    gsound_background_stop();
    // The demo list is given back before game_exit takes the game's systems down.
    free_demo_list();
    envhooks_end();
    game_exit();
    autorun_mutex_release();
    return status;
}

// Returns 1 on success and 0 on failure. A demo list that cannot be read is no failure: the menu
// then shows the intro film in place of demos.
int main_init(int argc, char** argv) {
    if (game_init(kTitle, 0, 0, 0, argc, argv) == -1) return 0;
    read_demo_list();
    return 1;
}

// Loads a map behind a black window and fades it in: 0, or -1 when the map is unreadable. All
// steps run in both cases, so the caller owes an after_game either way.
int main_load_new_map(const char* name) {
    ready_player();
    const int window = win_add(0, 0, kWidth, kHeight, black_index(), kBlackWindowFlags);
    if (window != -1) win_refresh(window);
    fade_to_colour_table();
    map_init();
    gmouse_set_cursor_shape(0);
    mouse_show_cursor();
    map_load(name);
    const bool unreadable = map_load_unreadable() != 0;
    if (unreadable && g_demo_playback) {
        debug_printf("\nThe demo's map could not be loaded: the demo is skipped.");
    } else if (unreadable) {
        map_tell_unreadable();
    }
    wmPlayMapMusic();
    // The screen is white before the window goes, so the map is first seen in the fade that
    // follows.
    palette_fade_to(palette_white);
    if (window != -1) win_remove(window);
    fade_to_colour_table();
    return unreadable ? -1 : 0;
}

void main_game_loop() {
    const int cursor_was_hidden = mouse_is_hidden();
    if (cursor_was_hidden) mouse_show_cursor();
    scr_enable();
    // The exit flag is tested only between passes: when input sets it, the script requests, the
    // map transition and the death test of that pass still run.
    while (game_loop_exit == 0) {
        const int code = input_get_event();
        game_handle_input(code, 0);
        scripts_process_requests();
        map_process_transition();
        if (obj_dude != nullptr &&
            (obj_dude->data.critter.combat.damage_flags & kPlayerUnableToPlay) != 0) {
            endgameSetupDeathEnding(0);
            main_death_pending = 1;
            game_loop_exit = 2;
        }
    }
    // Leaving the game leaves its map: the map's scripts see it go, as they
    // do at a map change, and take down what they put up.
    scr_exec_map_exit_scripts();
    // Comes after the exit scripts, which need scripts still enabled.
    scr_disable();
    if (cursor_was_hidden) mouse_hide_cursor();
}

// Alternates demos and the intro film. With two demos, successive calls give demo 0, film, demo 1,
// film, demo 0. A demo that cannot be prepared uses up its turn and leaves the menu untouched;
// with no demos each call plays the film.
void main_selfrun_play() {
    if (g_demo_turn || g_demo_count == 0) {
        main_menu_hide(1);
        gmovie_play(kIntroMovie, kGmoviePauseMusic);
    } else {
        SelfrunInfo info = {};
        if (selfrun_prep_playback(g_demo_names[g_next_demo], &info) == 0) run_demo(&info, false);
        if (++g_next_demo >= g_demo_count) g_next_demo = 0;
    }
    g_demo_turn = !g_demo_turn;
}

void main_selfrun_record() {
    char** maps = nullptr;
    const int count = db_get_file_list("maps\\*.map", &maps, 0, 0);
    if (count <= 0) {
        if (maps != nullptr) db_free_file_list(&maps, 0);
        return;
    }
    SelfrunInfo info = {};
    bool prepared = false;
    // The menu's loop hides the pointer when it returns; the list and the
    // prompt are chosen with it.
    const int cursor_was_hidden = mouse_is_hidden();
    if (cursor_was_hidden) mouse_show_cursor();
    const int chosen = win_select_from_list("Select Map", maps, count, nullptr, 80, 80, 0x10104);
    if (chosen >= 0 && chosen < count) {
        // The name goes into the record with ".vcr" after it, so it takes at
        // most 8 characters.
        char name[kRecordingNameLength + 1] = "";
        if (win_prompt_text(name, kRecordingNameLength,
                            "Enter name for recording (8 characters max, no extension):", 100,
                            100) == 0) {
            // Has to run before the list is freed below, as it reads maps[chosen].
            prepared = selfrun_prep_recording(name, maps[chosen], &info) == 0;
        }
    }
    db_free_file_list(&maps, 0);
    if (cursor_was_hidden) mouse_hide_cursor();
    // The menu has not been touched yet, so a cancelled prompt simply returns to it.
    if (!prepared) return;
    run_demo(&info, true);
    // Takes the new recording into the list of demos and starts again from the first.
    read_demo_list();
}

// Shows the death picture with its speech and optional subtitles until a key, a click, the end of
// the speech or a time limit. Without a window or the art it skips straight to the clean-up, which
// puts cursor and colour cycling back.
void ShowDeath() {
    art_flush();
    cycle_disable();
    gmouse_set_cursor_shape(0);
    const int cursor_was_hidden = mouse_is_hidden();
    if (cursor_was_hidden) mouse_show_cursor();

    const int window = win_add(0, 0, kWidth, kHeight, 0, kDeathWindowFlags);
    unsigned char* buffer = window != -1 ? win_get_buf(window) : nullptr;
    CacheEntry* handle = nullptr;
    int art_width = 0;
    int art_height = 0;
    unsigned char* art =
        buffer != nullptr ? art_lock_frame_data_and_size(art_id(kArtTypeInterface, kDeathArt, 0, 0, 0),
                                                         &handle, &art_width, &art_height)
                          : nullptr;
    if (art != nullptr) {
        // Input left from the fight would otherwise end the screen at once.
        wait_for_buttons_up();
        keyboard_flush();
        input_flush_events();
        const int rows = std::min(art_height, kHeight);
        const size_t columns = static_cast<size_t>(std::min(art_width, kWidth));
        // Source rows are art_width apart and target rows kWidth apart; larger art is cut to the
        // window.
        for (int y = 0; y < rows; ++y) std::memcpy(buffer + y * kWidth, art + y * art_width, columns);
        art_unlock(handle);

        const char* narrator = endgameDeathNarratorFile();
        int subtitles = 0;
        config_get_int(&game_config, "preferences", "subtitles", &subtitles);
        static char text[kDeathTextSize];
        if (subtitles != 0 && main_death_load_text(narrator, text, sizeof(text)) == 0) {
            char line[kDeathTextSize + 32];
            // Logged before the split, which overwrites characters of text with blanks and
            // terminators.
            std::snprintf(line, sizeof(line), "\n((ShowDeath)): %s\n", text);
            debug_printf("%s", line);
            uint16_t offsets[kWordWrapMaxOffsets];
            uint16_t count = 0;
            if (main_death_split_text(text, kSubtitleWidth, offsets, &count) == 0) {
                draw_subtitles(buffer, text, offsets, count);
            }
        }
        win_refresh(window);
        if (color_load_table("art\\intrface\\death.pal")) palette_fade_to(color_get_palette());

        // Cleared before the speech starts: a value left from an earlier death would end the wait
        // at once, and clearing it later could lose the end of a short speech.
        g_death_speech_done = 0;
        gsound_set_speech_callback(death_speech_done);
        const bool no_speech = gsound_speech_play(narrator, 10, 14, 15) == -1;
        gsound_speech_play_preloaded();
        const unsigned int start = timer_get_ticks();
        int code = -1;
        // Input is read first on each pass, so an event always ends the wait. The 3000 ms limit
        // applies only when no speech could be started.
        while ((code = input_get_event()) == -1 && !g_death_speech_done &&
               (!no_speech || timer_elapsed_since(start) < kDeathWaitWithoutSpeech)) {
        }
        gsound_set_speech_callback(nullptr);
        gsound_speech_stop();
        wait_for_buttons_up();
        // Only when the speech or the time limit ended the wait; a player who pressed something
        // goes on without the pause.
        if (code == -1) timer_wait_with_input(kDeathAfterWait);
        palette_fade_to(palette_black);
        // Puts the usual table back for colour lookups; the screen stays black until the next
        // fade.
        color_load_table("color.pal");
    }
    if (window != -1) win_remove(window);
    if (cursor_was_hidden) mouse_hide_cursor();
    gmouse_set_cursor_shape(1);
    cycle_enable();
}

// Finds the subtitle file by the part of narrator after its last backslash: "x\abc" in English
// reads text\english\cuts\abc.TXT. Returns 0, or -1 when there is no backslash, the path is too
// long or the file cannot be opened.
int main_death_load_text(const char* narrator, char* buffer, int size) {
    if (narrator == nullptr || buffer == nullptr || size <= 0) return -1;
    const char* slash = std::strrchr(narrator, '\\');
    if (slash == nullptr) return -1;
    char* language = nullptr;
    if (!config_get_string(&game_config, "system", "language", &language) || language == nullptr) {
        debug_printf("MAIN: Error grabing language for ending. Defaulting to english.\n");
        language = nullptr;
    }
    char path[kPathSize];
    const int written = std::snprintf(path, sizeof(path), "text\\%s\\cuts\\%s%s",
                                      language != nullptr ? language : "english", slash + 1, ".TXT");
    if (written < 0 || written >= kPathSize) return -1;
    XFile* file = db_fopen(path, "rt");
    if (file == nullptr) return -1;
    int length = 0;
    // Line ends become blanks, so the text is one run that word_wrap can break to the screen's
    // width. Text beyond size - 1 characters is dropped, leaving room for the terminator.
    for (int c = db_fgetc(file); c != -1 && length < size - 1; c = db_fgetc(file)) {
        buffer[length++] = c == '\n' ? ' ' : static_cast<char>(c);
    }
    buffer[length] = '\0';
    db_fclose(file);
    return 0;
}

// Cuts text in place into lines no wider than width. On success count holds the number of lines,
// and offsets one entry more, the end of the last line.
int main_death_split_text(char* text, int width, uint16_t* offsets, uint16_t* count) {
    if (text == nullptr || offsets == nullptr || count == nullptr) return -1;
    // Blanks each colon and the character before it, so "1:You" becomes "  You". A colon at the
    // very start ends the loop, since nothing stands before it.
    for (char* colon = std::strchr(text, ':'); colon != nullptr && colon != text;
         colon = std::strchr(colon, ':')) {
        colon[-1] = ' ';
        colon[0] = ' ';
    }
    if (word_wrap(text, width, offsets, count) == -1) return -1;
    if (*count == 0) return -1;
    // word_wrap counts the end entry as well: offsets 0, 12, 20 give a count of 3 and mean 2
    // lines.
    --*count;
    for (int i = 1; i < *count; ++i) {
        // The scan back stays inside the line before; without a blank there
        // the line starts where the wrap cut it.
        int at = offsets[i];
        while (at > offsets[i - 1] && text[at] != ' ') --at;
        if (text[at] != ' ') continue;
        // In "You have died" a cut at offset 11 scans back to the blank at 8, which becomes the
        // terminator of the first line; the second then starts at 9.
        text[at] = '\0';
        offsets[i] = static_cast<uint16_t>(at + 1);
    }
    return 0;
}
