/*
 * Runs the full-window character screen in two modes: creation (mode 1), where statistics, tags,
 * traits, name, age and sex are set, and the in-game sheet (mode 0), with skill stepping and
 * folders. CharEditRun backs up the player, loads the screen, then feeds input codes to
 * handle_event until g_edit.result leaves -1; a cancel restores the backup. Handlers change the
 * player object and the two state globals, and the areas are redrawn from these. Whichever row
 * matches g_edit_lasting.selection also fills the card at the lower right. The last part builds a
 * text sheet of the player and writes it to a file.
 */
#include "game/editor.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/art.h"
#include "game/critter.h"
#include "game/cycle.h"
#include "game/dbox.h"
#include "game/editor_internal.h"
#include "game/game.h"
#include "game/gmouse.h"
#include "game/graph.h"
#include "game/gsound.h"
#include "game/intface.h"
#include "game/item.h"
#include "game/main.h"
#include "game/map.h"
#include "game/object.h"
#include "game/palette.h"
#include "game/perk.h"
#include "game/proto.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/strparse.h"
#include "game/trait.h"
#include "game/worldmap.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"

// Holds the selection, skill cursor, folder and character points. load_screen does not assign
// these fields itself, and unload_screen resets just the selection, after creation.
EditorLasting g_edit_lasting;
// State of the open screen: its window and buffer, the locked art, the messages, and the result,
// which stays -1 for as long as the event loop should go on.
EditorRun g_edit;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Shared by the main window and by the small windows that open_small puts on top of it.
constexpr int kWindowFlags = kWinDontRaise | kWinModal;
constexpr int kButtonFlags = 0x20;
constexpr int kCursorArrow = 1;
constexpr int kFontNormal = 101;
constexpr int kFontLarge = 104;
// Tops of the seven statistic rows, 33 pixels apart. The index is the statistic's number and also
// its selection number, 0 to 6.
constexpr int kStatRowY[7] = {37, 70, 103, 136, 169, 202, 235};
// 41 ms a frame is about 24 frames a second, the pace of the held-button loop and of the name
// window's caret.
constexpr unsigned int kFrameMs = 41;
// Three frames of 41 ms: how long a rolling digit stays in a counter before the new digit replaces
// it.
constexpr unsigned int kRollMs = 123;

// Codes that the buttons send through input_get_event. The statistic codes run in blocks of seven,
// so 503 to 509 raise statistics 0 to 6 and 510 to 516 lower them; handle_event subtracts the base
// to get the statistic. The small windows reuse 500 to 504 with meanings of their own, which works
// because each of them reads input in its own loop.
enum {
    kCodeDone = 500,
    kCodeOptions = 501,
    kCodeCancel = 502,
    kCodeStatPlus = 503,
    kCodeStatMinus = 510,
    kCodeName = 517,
    kCodeStatRelease = 518,
    kCodeAge = 519,
    kCodeSex = 520,
    kCodeSkillPlus = 521,
    kCodeSkillPlusRelease = 522,
    kCodeSkillMinus = 523,
    kCodeSkillMinusRelease = 524,
    kCodeRegionFirst = 525,
    kCodeRegionLast = 534,
    kCodeTabs = 535,
    kCodeTagFirst = 536,
    kCodeTraitFirst = 555,
    kCodeScrollUp = 17000,
    kCodeScrollDown = 17001,
};
// Key codes share one integer with the button codes above. These all lie below 500, where the
// button codes begin, so a key cannot be taken for a button of the main screen.
enum {
    kKeyTab = 9,
    kKeyEnter = 13,
    kKeyCtrlQ = 17,
    kKeyCtrlX = 24,
    kKeyEsc = 27,
    kKeyBackspace = 8,
    kKeyUp = 328,
    kKeyDown = 336,
    kKeyLeft = 331,
    kKeyRight = 333,
    kKeyF10 = 324,
    kKeyDelete = 339,
    kKeyScreenshot = 390,
};

// Counter slots of the run's shown values.
enum { kCounterPoints, kCounterTags, kCounterSkillPoints };

const char kLoadError[] = "\n ** Error loading character editor data! **\n";

int dude_stat(int stat) { return obj_dude != nullptr ? stat_value(obj_dude, stat) : 0; }
// Base plus stored bonus. Creation shows this figure, and step_stat and done_checks compare it
// with 10; the sheet's rows use dude_stat instead.
int dude_base(int stat) {
    return obj_dude != nullptr ? stat_base_value(obj_dude, stat) + stat_bonus_value(obj_dude, stat) : 0;
}

// Gives an empty string for a missing player or name, so callers may build a std::string from it
// or print it with %s without a test.
const char* dude_name() {
    const char* name = obj_dude != nullptr ? critter_display_name(obj_dude) : nullptr;
    return name != nullptr ? name : "";
}

// Cuts the picture at the window's right and bottom edges; a negative position draws nothing. The
// source pitch stays the full picture width even when w is smaller, or the rows of a cut picture
// would slant.
void blit_frame(EditorPicture& picture, int x, int y) {
    if (picture.data == nullptr || g_edit.buffer == nullptr) return;
    const int w = std::min(picture.width, kWidth - x);
    const int h = std::min(picture.height, kHeight - y);
    if (x < 0 || y < 0 || w <= 0 || h <= 0) return;
    // The buffer is one row after another, 640 bytes each: the slider at x 592, y 23 starts at 23
    // * 640 + 592 = 15312.
    buf_copy(picture.pixels(), w, h, picture.width, g_edit.buffer + y * kWidth + x, kWidth);
}

// A part of a frame (a digit cell) into the window.
void blit_cell(const EditorPicture& picture, int source_x, int width, int x, int y) {
    // A cell that does not fit sideways is refused as a whole, since a cut digit would be misread;
    // the height is merely shortened at the window's bottom.
    if (picture.data == nullptr || g_edit.buffer == nullptr || source_x < 0 ||
        source_x + width > picture.width || x < 0 || x + width > kWidth || y < 0) {
        return;
    }
    const int h = std::min(picture.height, kHeight - y);
    buf_copy(picture.data + source_x, width, h, picture.width, g_edit.buffer + y * kWidth + x, kWidth);
}

// ---- the digits counter's roll and the repeat stepping

bool repeat_ends(int release_code) {
    // Takes one event off the input queue per call, so other keys pressed during a hold are used
    // up here and do not reach handle_event afterwards.
    const int code = input_get_event();
    return code == release_code || game_loop_exit != 0;
}

// Steps while the button is held: once at once, then one step per frame
// past the threshold, then faster with the rate rising to 24.
template <typename Step>
void repeat_stepping(Step step, int release_code, double threshold) {
    // A refused first step returns at once without waiting for the release. The release code then
    // reaches the caller's own loop, which has no branch for it and ignores it.
    if (!step()) return;
    int frames = 0;
    int rate = 5;
    unsigned int last = timer_get_ticks();
    for (;;) {
        const unsigned int start = timer_get_ticks();
        if (repeat_ends(release_code)) return;
        // Whole frames are counted against a fractional limit: 14.4 is passed at the 15th frame,
        // about 615 ms of holding, and 19.2 at the 20th, about 820 ms.
        if (static_cast<double>(frames) > threshold) {
            // The rate is in steps per second: 5 gives 200 ms between steps, and after nineteen
            // more steps it reaches 24, or 41 ms, which equals the frame length below. As last
            // still dates from the start of the hold, the first repeated step comes as soon as the
            // threshold is passed.
            if (timer_elapsed_since(last) >= static_cast<unsigned int>(1000 / rate)) {
                if (!step()) return;
                last = timer_get_ticks();
                rate = std::min(rate + 1, 24);
            }
        } else {
            ++frames;
        }
        // Spins out the rest of the frame, so the frame count above measures time and not
        // processor speed.
        while (timer_elapsed_since(start) < kFrameMs) {
            if (game_loop_exit != 0) return;
        }
    }
}

// ---- the screen's loading

void release_frames() {
    // Serves both the failed load and the normal close. Emptying each picture after its unlock
    // makes a second call do nothing, and the drawing helpers skip pictures whose data is null.
    for (EditorPicture& picture : g_edit.frames) {
        if (picture.handle != nullptr) art_unlock(picture.handle);
        picture = EditorPicture{};
    }
    if (g_edit.background.handle != nullptr) art_unlock(g_edit.background.handle);
    g_edit.background = EditorPicture{};
}

bool lock_interface(EditorPicture* picture, int number) {
    picture->data = art_lock_frame_data_and_size(art_id(kArtTypeInterface, number, 0, 0, 0), &picture->handle,
                                                 &picture->width, &picture->height);
    // Art of zero size counts as a failure too. The lock is given back here and the picture
    // emptied, so that release_frames does not unlock the same handle again.
    if (picture->data == nullptr || picture->width <= 0 || picture->height <= 0) {
        if (picture->handle != nullptr) art_unlock(picture->handle);
        *picture = EditorPicture{};
        return false;
    }
    return true;
}

void unload_messages() {
    // The flag is set as soon as message_init succeeds, before the file is read, so a list whose
    // file could not be loaded is still closed here. Clearing it makes editor_text return null
    // from then on.
    if (g_edit.messages_loaded) message_exit(&g_edit.messages);
    g_edit.messages_loaded = false;
}

// The press code is sent when the button goes down and the release code when it comes up; -1 sends
// nothing. Plain buttons act on release, while the stepping ones use both, since repeat_stepping
// needs to see the release.
void add_button(int x, int y, int up, int down, int press, int release, bool sound = true) {
    EditorPicture& normal = g_edit.frames[up];
    EditorPicture& pressed = g_edit.frames[down];
    if (normal.data == nullptr) return;
    // A button has one size for both of its pictures, so a pressed picture of another size is left
    // out and not read at the wrong pitch.
    const bool same = pressed.width == normal.width && pressed.height == normal.height;
    const int id = button_add(g_edit.window, x, y, normal.width, normal.height, -1, -1, press, release,
                              normal.pixels(), same ? pressed.pixels() : nullptr, nullptr, kButtonFlags);
    if (id != -1 && sound) button_set_sound_callbacks(id, gsound_play_button1_press, nullptr);
}

// A button without pictures or sound: an invisible rectangle that sends its code when pressed.
// handle_event then reads the mouse position to find the row that was meant.
void add_region(int x, int y, int width, int height, int code) {
    button_add(g_edit.window, x, y, width, height, -1, -1, code, -1, nullptr, nullptr, nullptr, 0);
}

// Ids of the three lettered buttons in creation, -1 while there is none. load_screen resets them
// before drawing, since ids from an earlier window must not reach button_set_images.
int g_name_button = -1;
int g_age_button = -1;
int g_sex_button = -1;

// The name, age and sex written on their buttons (creation) or pictures.
void draw_name_age_sex() {
    text_set_font(kFontNormal);
    const int colour = editor_colour(kEditColourNormal);
    // The name is cut to 100 pixels, at most 40 characters in, back to a
    // blank when the cut falls inside a word.
    std::string name = dude_name();
    if (name.size() > 40) name.resize(40);
    while (!name.empty() && text_string_width(name.c_str()) > 100) {
        const size_t blank = name.find_last_of(' ');
        // A blank inside the text drops the last word together with the blank, so "ab cd" becomes
        // "ab". With no blank, or one at the very end, a single character goes. Either way the
        // name gets shorter, so the loop ends.
        if (blank != std::string::npos && blank > 0 && blank + 1 < name.size()) name.resize(blank);
        else name.pop_back();
    }
    char age[64];
    std::snprintf(age, sizeof age, "%s %d", editor_text(104) != nullptr ? editor_text(104) : "", dude_stat(kStatAge));
    // The two genders are consecutive messages: 0 reads message 107 and 1 reads 108.
    const char* sex = editor_text(107 + dude_stat(kStatGender));
    struct Part {
        int up, down, picture;
        int x;
        const char* text;
        int* button;
    };
    // For each part: the button pictures used in creation, the single picture used in the sheet,
    // the left edge, the text, and where the button id is kept. The text pointers refer to the
    // locals above, so the table must not outlive this call.
    Part parts[3] = {{kFrameNameUp, kFrameNameDown, kFrameNamePicture, 9, name.c_str(), &g_name_button},
                     {kFrameAgeUp, kFrameAgeDown, kFrameAgePicture, 154, age, &g_age_button},
                     {kFrameSexUp, kFrameSexDown, kFrameSexPicture, 235, sex, &g_sex_button}};
    for (Part& part : parts) {
        if (g_edit.mode == 1) {
            for (int frame : {part.up, part.down}) {
                EditorPicture& picture = g_edit.frames[frame];
                if (picture.data == nullptr) continue;
                // The lettering goes into a private copy, refilled from the locked art each time.
                // Writing on the locked art would spoil it for other users, and without the refill
                // the new text would lie over the old.
                picture.copy.assign(picture.data, picture.data + picture.width * picture.height);
                if (part.text == nullptr) continue;
                const int x = std::max(0, (picture.width - text_string_width(part.text)) / 2);
                const int y = std::max(0, (picture.height - text_line_height()) / 2);
                // With a font taller than the picture, the last text rows would be written beyond
                // the end of the copy.
                if (y + text_line_height() <= picture.height) {
                    text_draw_string(picture.copy.data() + y * picture.width + x, part.text, picture.width - x,
                                     picture.width, frame == part.up ? colour : editor_colour(kEditColourHighlight));
                }
            }
            // On the first call from load_screen the buttons do not exist yet and just the copies
            // are lettered; later calls hand the new pictures to the live buttons.
            if (*part.button != -1) {
                button_set_images(*part.button, g_edit.frames[part.up].pixels(), g_edit.frames[part.down].pixels(),
                                  nullptr, 0);
            }
        } else {
            EditorPicture& picture = g_edit.frames[part.picture];
            // In the sheet the picture itself covers the previous text, so no background needs to
            // be restored first.
            blit_frame(picture, part.x, 0);
            if (part.text != nullptr && picture.data != nullptr) {
                const int x = part.x + std::max(0, (picture.width - text_string_width(part.text)) / 2);
                editor_text_at(x, std::max(0, (picture.height - text_line_height()) / 2), part.text, colour);
            }
        }
    }
}

// Written once by load_screen and not repeated by editor_draw_all. The button at 343 reads message
// 101 in creation and 103 in the sheet, matching handle_event, where it opens the options menu or
// prints.
void draw_labels() {
    text_set_font(kFontNormal);
    const int colour = editor_colour(kEditColourNormal);
    if (g_edit.mode == 1) {
        editor_text_at(14, 286, editor_text(116), colour);
        editor_text_at(363, 454, editor_text(101), colour);
        editor_text_at(52, 326, editor_text(139), colour);
    } else {
        editor_text_at(363, 454, editor_text(103), colour);
    }
    editor_text_at(475, 454, editor_text(100), colour);
    editor_text_at(571, 454, editor_text(102), colour);
}

// Loads in a chain through ok: after the first failure the remaining steps are skipped and one
// block undoes everything. Returns 0 with the window shown, or -1 with the map, colour cycling and
// font as they were.
int load_screen() {
    g_edit.font = text_get_font();
    g_edit.folder_first[0] = g_edit.folder_first[1] = g_edit.folder_first[2] = 0;
    // With no card shown so far, the first editor_draw_card of the run plays no sound.
    g_edit.card_shown = false;
    g_edit.shown_card = EditorCard{};
    // The flag remembers whether the map was running, so that closing the sheet does not start a
    // map that had been stopped before.
    if (g_edit.mode == 0) g_edit.map_was_running = map_pause_processing() != 0;
    cycle_disable();
    gmouse_set_cursor_shape(kCursorArrow);

    bool ok = message_init(&g_edit.messages) == 1;
    g_edit.messages_loaded = ok;
    char path[64];
    std::snprintf(path, sizeof path, "%s%s", "game\\", "editor.msg");
    ok = ok && message_load(&g_edit.messages, path) == 1;
    ok = ok && lock_interface(&g_edit.background, g_edit.mode == 1 ? 169 : 177);
    for (int i = 0; ok && i < kEditorFrameCount; ++i) {
        ok = lock_interface(&g_edit.frames[i], kEditorFrames[i].art);
        // Frames marked as copied get pixels of their own, apart from the locked art.
        if (ok && kEditorFrames[i].copied) {
            EditorPicture& picture = g_edit.frames[i];
            picture.copy.assign(picture.data, picture.data + picture.width * picture.height);
        }
    }
    // The reputation table is not loaded when the karma table fails, yet the failure path frees
    // both. The free functions must therefore accept a table that was never loaded.
    ok = ok && CharEditLoadKarmaTable() == 0 && CharEditLoadRepTable() == 0;
    if (ok) {
        // The window comes last among the steps that can fail, so the failure block below has no
        // window to remove.
        g_edit.window = win_add(0, 0, kWidth, kHeight, kColorWindowBackground, kWindowFlags);
        ok = g_edit.window != -1;
    }
    if (!ok) {
        g_edit.window = -1;
        release_frames();
        unload_messages();
        CharEditFreeKarmaTable();
        CharEditFreeRepTable();
        if (g_edit.map_was_running) map_resume_processing();
        g_edit.map_was_running = false;
        cycle_enable();
        text_set_font(g_edit.font);
        return -1;
    }
    // Must come before the first drawing: editor_draw_skills picks its row colours and, in
    // creation, its counter from the tags read here.
    editor_read_tags_and_traits();
    g_edit.buffer = win_get_buf(g_edit.window);
    blit_frame(g_edit.background, 0, 0);
    // Ids from an earlier window would otherwise be passed to button_remove by
    // editor_place_skill_buttons.
    g_edit.skill_buttons[0] = g_edit.skill_buttons[1] = -1;
    g_name_button = g_age_button = g_sex_button = -1;

    draw_labels();
    add_button(455, 454, kFrameButtonUp, kFrameButtonDown, -1, kCodeDone);
    add_button(343, 454, kFrameButtonUp, kFrameButtonDown, -1, kCodeOptions);
    add_button(552, 454, kFrameButtonUp, kFrameButtonDown, -1, kCodeCancel);
    if (g_edit.mode == 1) {
        // One pair per statistic, the minus 12 pixels below the plus. Each press code names its
        // statistic, while one shared release code ends whichever hold is running.
        for (int i = 0; i < 7; ++i) {
            add_button(149, kStatRowY[i], kFrameStatPlusUp, kFrameStatPlusDown, kCodeStatPlus + i, kCodeStatRelease);
            add_button(149, kStatRowY[i] + 12, kFrameStatMinusUp, kFrameStatMinusDown, kCodeStatMinus + i,
                       kCodeStatRelease);
        }
        for (int i = 0; i < kEditSkillCount; ++i) {
            // Multiplying before dividing spreads the rounding: row 1 is at 27 + 10 = 37 and row
            // 17 at 27 + 184 = 211, where a fixed step of 10 would give 197. editor_draw_skills
            // uses the same formula for the names, so change both together.
            add_button(347, 27 + i * 195 / 18, kFrameTagUp, kFrameTagDown, -1, kCodeTagFirst + i);
        }
        text_set_font(kFontNormal);
        // Depends on the font set just above. With a line height of 10 the step is 13.56, and
        // trait 3 lands at 353 + 40 = 393. Traits 0 to 7 form the left column and the rest the
        // right one. editor_region_selection repeats this step to decode clicks.
        const double step = text_line_height() + 3.56;
        for (int i = 0; i < kEditTraitCount; ++i) {
            const int y = 353 + static_cast<int>((i % 8) * step);
            add_button(i < 8 ? 23 : 299, y, kFrameTraitUp, kFrameTraitDown, -1, kCodeTraitFirst + i);
        }
        // The copies have to be lettered before the three buttons below are created from them.
        draw_name_age_sex();
        auto add_text_button = [](int x, int up, int down, int code, int* id) {
            EditorPicture& normal = g_edit.frames[up];
            *id = button_add(g_edit.window, x, 0, normal.width, normal.height, -1, -1, -1, code, normal.pixels(),
                             g_edit.frames[down].pixels(), nullptr, kButtonFlags);
            if (*id != -1) button_set_sound_callbacks(*id, gsound_play_button1_press, nullptr);
        };
        add_text_button(9, kFrameNameUp, kFrameNameDown, kCodeName, &g_name_button);
        add_text_button(154, kFrameAgeUp, kFrameAgeDown, kCodeAge, &g_age_button);
        add_text_button(235, kFrameSexUp, kFrameSexDown, kCodeSex, &g_sex_button);
    } else {
        add_button(317, 364, kFrameFolderUpUp, kFrameFolderUpDown, -1, kCodeScrollUp);
        // The lower arrow sits directly beneath the upper one, whatever the height of that
        // picture.
        add_button(317, 364 + g_edit.frames[kFrameFolderUpUp].height, kFrameFolderDownUp, kFrameFolderDownDown, -1,
                   kCodeScrollDown);
        add_region(12, 326, 294, 32, kCodeTabs);
        add_region(28, 363, 283, 105, 527);
    }
    // Invisible areas for picking a card subject. editor_region_selection decodes the codes 525 to
    // 534 and repeats several of these tops as numbers (280, 41, 175), so moving an area means
    // changing it there too.
    add_region(19, 38, 125, 227, 525);
    add_region(28, 280, 124, 32, 526);
    add_region(191, 41, 122, 110, 528);
    add_region(191, 175, 122, 135, 529);
    add_region(376, 5, 223, 20, 530);
    add_region(370, 27, 223, 195, 531);
    add_region(396, 228, 171, 25, 532);
    if (g_edit.mode == 1) {
        add_region(52, 324, 169, 20, 533);
        add_region(47, 353, 245, 100, 534);
    }
    // Everything is drawn into the buffer before the window is shown, so it first appears
    // complete.
    editor_draw_all();
    win_show(g_edit.window);
    win_refresh(g_edit.window);
    intface_indicators_hide();
    return 0;
}

void unload_screen() {
    // The window goes first, because its buttons were given pointers into the pictures that
    // release_frames then drops.
    if (g_edit.window != -1) win_remove(g_edit.window);
    g_edit.window = -1;
    g_edit.buffer = nullptr;
    release_frames();
    CharEditFreeKarmaTable();
    CharEditFreeRepTable();
    unload_messages();
    intface_redraw();
    if (g_edit.map_was_running) map_resume_processing();
    g_edit.map_was_running = false;
    cycle_enable();
    gmouse_set_cursor_shape(kCursorArrow);
    text_set_font(g_edit.font);
    // Done on cancel as well as on accept. That does no lasting harm, since CharEditRun restores
    // the backup only after this function has returned.
    if (g_edit.mode == 1) {
        editor_store_tags_and_traits(3);
        g_edit_lasting.selection = 0;
        if (obj_dude != nullptr) critter_change_hp(obj_dude, 1000);
    }
    intface_indicators_show();
}

// ---- drawing the areas

void draw_stat_row(int i) {
    const int y = kStatRowY[i];
    editor_restore_background(58, y, 2 * kEditorDigitWidth, kEditorDigitHeight);
    editor_restore_background(90, y, 58, kEditorDigitHeight);
    // Creation works on base plus bonus, the figure that points change; the sheet shows the value
    // the game reports for the player.
    const int value = g_edit.mode == 1 ? dude_base(i) : dude_stat(i);
    // Red marks 11 and above, the values for which done_checks will not let the player finish.
    // Passing the value as its own predecessor means no digit rolls.
    editor_draw_counter(58, y, value, value, g_edit.mode == 1 && value >= 11, false);
    text_set_font(kFontNormal);
    const int colour = editor_colour(g_edit_lasting.selection == i ? kEditColourHighlight : kEditColourNormal);
    // The word follows the number: 5 reads message 204, 10 reads 209, and 11 or more stays at 210.
    editor_text_at(92, y + 6, editor_text(std::min(199 + value, 210)), colour);
    // Each area fills the card from the row that is selected, so the card's text follows the
    // selection without a separate lookup.
    if (g_edit_lasting.selection == i) {
        editor_set_card(stat_picture(i), stat_name(i), stat_description(i));
    }
}

void draw_health() {
    editor_restore_background(191, 41, 122, 110);
    text_set_font(kFontNormal);
    const int sel = g_edit_lasting.selection;
    char text[80];
    // A character being made starts at full hit points (the screen heals
    // it as it closes): it reads what its statistics give it now.
    const int max_hp = dude_stat(kStatMaxHitPoints);
    const int hp = g_edit.mode == 1 ? max_hp : obj_dude != nullptr ? critter_current_hp(obj_dude) : 0;
    std::snprintf(text, sizeof text, "%s %d/%d", editor_text(300) != nullptr ? editor_text(300) : "", hp, max_hp);
    editor_text_at(194, 46, text, editor_colour(sel == 43 ? kEditColourHighlight : kEditColourNormal));
    if (sel == 43) editor_set_card(stat_picture(7), editor_text(300), stat_description(7));
    const uint32_t flags = obj_dude != nullptr ? obj_dude->data.critter.combat.damage_flags : 0;
    // The order is tied to three other sequences: entry i is labelled by message 312 + i,
    // explained by message 400 + i and selected as 44 + i.
    const bool lit[7] = {obj_dude != nullptr && critter_poison_level(obj_dude) > 0,
                         obj_dude != nullptr && critter_radiation_level(obj_dude) > 0,
                         (flags & 0x40) != 0,
                         (flags & 0x20) != 0,
                         (flags & 0x10) != 0,
                         (flags & 0x08) != 0,
                         (flags & 0x04) != 0};
    for (int i = 0; i < 7; ++i) {
        const bool selected = sel == 44 + i;
        // Conditions the player does not have stay listed in dim colours, so the rows keep their
        // places and can still be selected and read about.
        const EditorColour colour = lit[i] ? (selected ? kEditColourHighlight : kEditColourNormal)
                                           : (selected ? kEditColourDimHighlight : kEditColourDim);
        editor_text_at(194, 46 + 13 * (i + 1), editor_text(312 + i), editor_colour(colour));
        if (selected) editor_set_card(11 + i, editor_text(312 + i), editor_text(400 + i));
    }
}

// One row of the derived statistics: the message for its label, the statistic that supplies both
// value and card, and whether the value ends in a percent sign.
struct DerivedRow {
    int message;
    int stat;
    bool percent;
};
// Row i is selection 51 + i and is drawn at 179 + 13 * i, so a change of order here moves both the
// line and what a click on it selects.
constexpr DerivedRow kDerived[10] = {
    {302, kStatArmorClass, false},          {301, kStatMaxActionPoints, false},
    {311, kStatCarryWeight, false},         {304, kStatMeleeDamage, false},
    {305, kStatDamageResistance, true},     {306, kStatPoisonResistance, true},
    {307, kStatRadiationResistance, true},  {308, kStatSequence, false},
    {309, kStatHealingRate, false},         {310, kStatCriticalChance, true},
};

void draw_derived_rows() {
    editor_restore_background(191, 175, 122, 135);
    text_set_font(kFontNormal);
    const int sel = g_edit_lasting.selection;
    for (int i = 0; i < 10; ++i) {
        const DerivedRow& row = kDerived[i];
        const bool selected = sel == 51 + i;
        EditorColour colour = selected ? kEditColourHighlight : kEditColourNormal;
        // The overload warning takes precedence over the highlight, so a selected carry-weight row
        // stays in the warning colour.
        if (row.stat == kStatCarryWeight && obj_dude != nullptr && critter_over_carry_weight(obj_dude) != 0) {
            colour = kEditColourWarning;
        }
        const int y = 179 + 13 * i;
        editor_text_at(194, y, editor_text(row.message), editor_colour(colour));
        char value[24];
        std::snprintf(value, sizeof value, row.percent ? "%d%%" : "%d", dude_stat(row.stat));
        // Values are aligned to a right edge at 310: one that is 20 pixels wide starts at 290.
        editor_text_at(310 - text_string_width(value), y, value, editor_colour(colour));
        if (selected) editor_set_card(stat_picture(row.stat), stat_name(row.stat), stat_description(row.stat));
    }
}

// Drawn in the sheet only. Selections 7, 8 and 9 are its level, experience and next-level lines.
void draw_level_block() {
    editor_restore_background(28, 280, 124, 32);
    text_set_font(kFontNormal);
    const int sel = g_edit_lasting.selection;
    char number[32];
    char text[96];
    std::snprintf(text, sizeof text, "%s %d", editor_text(113) != nullptr ? editor_text(113) : "",
                  stat_pc_get(kPcStatLevel));
    editor_text_at(32, 280, text, editor_colour(sel == 7 ? kEditColourHighlight : kEditColourNormal));
    editor_format_number(number, sizeof number, stat_pc_get(kPcStatExperience));
    std::snprintf(text, sizeof text, "%s %s", editor_text(114) != nullptr ? editor_text(114) : "", number);
    editor_text_at(32, 290, text, editor_colour(sel == 8 ? kEditColourHighlight : kEditColourNormal));
    const int next = stat_pc_next_level_exp();
    // -1 means that there is no further level, and dashes stand in for the number.
    if (next == -1) {
        std::snprintf(number, sizeof number, "------");
    } else {
        editor_format_number(number, sizeof number, next);
    }
    // Thresholds from 1,000,000 up take message 175 in place of 115; the -1 case falls under 115
    // as well.
    const char* label = next >= 1000000 ? editor_text(175) : editor_text(115);
    std::snprintf(text, sizeof text, "%s %s", label != nullptr ? label : "", number);
    editor_text_at(32, 300, text, editor_colour(sel == 9 ? kEditColourHighlight : kEditColourNormal));
    if (sel == 7 || sel == 8) {
        const int pc = sel == 7 ? kPcStatLevel : kPcStatExperience;
        editor_set_card(sel == 7 ? 7 : 8, stat_pc_name(pc), stat_pc_description(pc));
    } else if (sel == 9) {
        editor_set_card(9, editor_text(122), editor_text(123));
    }
}

// The card's rows whose art, title and text are fixed.
void set_fixed_card() {
    // Called at the start of editor_draw_card, after the areas have been drawn, so a card set here
    // replaces one that an area set. Headings such as 79 and 80 have their cards here because
    // their drawing code sets none.
    const int sel = g_edit_lasting.selection;
    if (sel == 7 && g_edit.mode == 1) editor_set_card(7, editor_text(120), editor_text(121));
    if (sel == 79) {
        editor_set_card(27, editor_text(g_edit.mode == 1 ? 144 : 130), editor_text(g_edit.mode == 1 ? 145 : 131));
    }
    if (sel == 80) editor_set_card(27, editor_text(150), editor_text(151));
    if (sel == 81) editor_set_card(54, editor_text(146), editor_text(147));
}

// Finds how wide the card's text may run before it meets the picture. The text starts at 348 and
// the picture at 484, a distance of 136, so an edge e leaves 136 + e pixels less a gap of 8.
int card_wrap_width(int art, int fallback) {
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    unsigned char* data = art_lock_frame_data_and_size(art_id(kArtTypeSkilldex, art, 0, 0, 0), &handle, &width, &height);
    if (data == nullptr) return fallback;
    // A picture with no dark pixel in its first columns leaves the text no
    // room beside it: the text stops where the picture starts.
    int edge = -1;
    // Looks for the leftmost dark pixel over all rows, within the first 150 columns. A row stops
    // at its first dark pixel, since later ones cannot lie further left.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < std::min(width, 150); ++x) {
            if (graph_color_intensity(data[y * width + x]) < 2) {
                edge = edge == -1 ? x : std::min(edge, x);
                break;
            }
        }
    }
    art_unlock(handle);
    // A dark edge at column 20 gives 148. Below 8, which includes the -1 of a picture without a
    // dark pixel, the fallback is used.
    return edge < 8 ? fallback : edge + 128;
}

// The three number fields of the card's counters.
void draw_counters(bool animate_points) {
    // Just the character-points field is drawn here. The counter for free tags or unspent skill
    // points belongs to editor_draw_skills.
    if (g_edit.mode == 1) editor_draw_points(animate_points);
}

}  // namespace

// ---- shared helpers

int editor_colour(EditorColour colour) {
    // Rows follow the order of the EditorColour values, which index this table directly; the
    // channels run from 0 to 31.
    static const int kRgb[][3] = {{0, 31, 0},  {0, 14, 0}, {31, 31, 11}, {14, 14, 3},
                                  {31, 31, 0}, {31, 0, 0}, {18, 17, 3}};
    const int* rgb = kRgb[colour];
    // Five bits per channel: {18, 17, 3} packs to 18432 + 544 + 3 = 18979. The table turns that
    // into the nearest palette index the drawing calls need.
    return color_index_of_rgb555[(rgb[0] << 10) | (rgb[1] << 5) | rgb[2]];
}

// Returns null when the messages are not loaded or the number is missing. Callers must test for it
// or pass it to a function that does, such as editor_text_at or editor_set_card.
const char* editor_text(int number) {
    if (!g_edit.messages_loaded) return nullptr;
    MessageListItem item;
    item.number = number;
    return message_search(&g_edit.messages, &item) == 1 ? item.text : nullptr;
}

// Measures with the font that is current, so the caller sets the font first. Null text draws
// nothing, which lets the result of editor_text be passed straight in.
void editor_text_at(int x, int y, const char* text, int colour, int width) {
    if (text == nullptr || g_edit.buffer == nullptr || x < 0 || y < 0 || x >= kWidth) return;
    // A line that would cross the bottom edge is dropped whole, as its lower rows would be written
    // past the end of the buffer.
    if (y + text_line_height() > kHeight) return;
    const int room = width > 0 ? std::min(width, kWidth - x) : kWidth - x;
    text_draw_string(g_edit.buffer + y * kWidth + x, text, room, kWidth, colour);
}

// Puts the background art back over a rectangle. Drawing functions call it before they write, as
// text leaves the pixels between its strokes untouched and old letters would show through.
void editor_restore_background(int x, int y, int width, int height) {
    if (g_edit.buffer == nullptr || g_edit.background.data == nullptr) return;
    const EditorPicture& back = g_edit.background;
    x = std::max(0, x);
    y = std::max(0, y);
    // The rectangle is limited by the background's size as well as the window's, since it is read
    // from one and written to the other.
    width = std::min({width, back.width - x, kWidth - x});
    height = std::min({height, back.height - y, kHeight - y});
    if (width <= 0 || height <= 0) return;
    buf_copy(back.data + y * back.width + x, width, height, back.width, g_edit.buffer + y * kWidth + x, kWidth);
}

// Records the card without drawing it; editor_draw_card does that at the end of a pass. If several
// callers set a card in one pass, the last one wins.
void editor_set_card(int art, const char* title, const char* text, const char* second) {
    g_edit.card.art = art;
    g_edit.card.title = title != nullptr ? title : "";
    g_edit.card.text = text != nullptr ? text : "";
    g_edit.card.second = second != nullptr ? second : "";
    g_edit.card_set = true;
}

// Blocks while it waits and handles no input, which is why it gives up early when the game is
// leaving its loop.
void editor_wait(unsigned int ms) {
    const unsigned int start = timer_get_ticks();
    while (timer_elapsed_since(start) < ms) {
        if (game_loop_exit != 0) return;
    }
}

void editor_format_number(char* out, int size, int value) {
    if (out == nullptr || size <= 0) return;
    // Wide, so that the lowest int32 has a magnitude.
    long long magnitude = value < 0 ? -static_cast<long long>(value) : value;
    char digits[32];
    int n = 0;
    int group = 0;
    // Digits come out lowest first and are turned round below: -1234567 is collected as 765,432,1-
    // and ends as -1,234,567. Running the body at least once makes zero print as 0.
    do {
        // The comma is added only when another digit follows, so 100 gets none.
        if (group == 3) {
            digits[n++] = ',';
            group = 0;
        }
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++group;
    } while (magnitude > 0);
    if (value < 0) digits[n++] = '-';
    // Copies from the highest digit down and keeps one place for the terminator, so a buffer that
    // is too short loses the lowest digits.
    int at = 0;
    while (n > 0 && at + 1 < size) out[at++] = digits[--n];
    out[at] = 0;
}

// Draws two digits from the strip of digit cells; the red set lies kEditorRedHalf pixels further
// along. With animate, every digit that differs from the previous value first shows the rolling
// cell.
void editor_draw_counter(int x, int y, int value, int previous, bool red, bool animate) {
    const EditorPicture& strip = g_edit.frames[kFrameDigits];
    const int base = red ? kEditorRedHalf : 0;
    // Two digits cannot show such a value, so the counter reads 99.
    if (value < 0 || value > 99 || previous < 0 || previous > 99) {
        blit_cell(strip, base + 9 * kEditorDigitWidth, kEditorDigitWidth, x, y);
        blit_cell(strip, base + 9 * kEditorDigitWidth, kEditorDigitWidth, x + kEditorDigitWidth, y);
        return;
    }
    const int tens = value / 10;
    const int units = value % 10;
    if (animate && g_edit.window != -1) {
        // The units roll before the tens. Going from 9 to 10, the units show the rolling cell for
        // 123 ms and become 0, then the tens roll; a change of both digits holds up the program
        // for about a quarter of a second.
        if (units != previous % 10) {
            blit_cell(strip, base + kEditorRollCell, kEditorDigitWidth, x + kEditorDigitWidth, y);
            win_refresh(g_edit.window);
            editor_wait(kRollMs);
            blit_cell(strip, base + units * kEditorDigitWidth, kEditorDigitWidth, x + kEditorDigitWidth, y);
            win_refresh(g_edit.window);
        }
        if (tens != previous / 10) {
            blit_cell(strip, base + kEditorRollCell, kEditorDigitWidth, x, y);
            win_refresh(g_edit.window);
            editor_wait(kRollMs);
        }
    }
    // Draws the final digits on every path, which also covers the rolling cell that the tens
    // branch leaves in place.
    blit_cell(strip, base + tens * kEditorDigitWidth, kEditorDigitWidth, x, y);
    blit_cell(strip, base + units * kEditorDigitWidth, kEditorDigitWidth, x + kEditorDigitWidth, y);
}

// Remembers the value it drew, so the next animated call knows which digits changed. Without
// animation the value serves as its own predecessor.
void editor_draw_points(bool animate) {
    const int value = g_edit_lasting.character_points;
    editor_draw_counter(126, 282, value, animate ? g_edit.shown_counters[kCounterPoints] : value, false, animate);
    g_edit.shown_counters[kCounterPoints] = value;
}

void editor_draw_stats() {
    for (int i = 0; i < 7; ++i) draw_stat_row(i);
    if (g_edit.mode == 0) draw_level_block();
}

void editor_draw_derived() {
    draw_health();
    draw_derived_rows();
}

// previous_counter is the figure that was shown before, so that the counter can roll from it; -1
// means draw it without a roll.
void editor_draw_skills(int previous_counter) {
    editor_restore_background(370, 5, 230, 220);
    editor_restore_background(396, 228, 171, 25);
    text_set_font(kFontNormal);
    editor_text_at(380, 5, editor_text(117), editor_colour(g_edit_lasting.selection == 80 ? kEditColourHighlight
                                                                                         : kEditColourNormal));
    editor_text_at(422, 233, editor_text(g_edit.mode == 1 ? 138 : 112),
                   editor_colour(g_edit_lasting.selection == 79 ? kEditColourHighlight : kEditColourNormal));
    // The same two-digit field shows free tags in creation and unspent skill points in the sheet.
    const int counter = g_edit.mode == 1 ? g_edit.free_tags : stat_pc_get(kPcStatUnspentSkillPoints);
    const bool animate = previous_counter != -1 && previous_counter != counter;
    editor_draw_counter(522, 228, counter, animate ? previous_counter : counter, false, animate);
    for (int i = 0; i < kEditSkillCount; ++i) {
        const int y = 27 + i * 195 / 18;
        const bool selected = g_edit_lasting.selection == 61 + i;
        bool tagged = false;
        // Tag slots are in no particular order, so each skill is compared with every slot.
        for (int slot = 0; slot < kEditTagSlots; ++slot) tagged = tagged || g_edit.tags[slot] == i;
        // Selected and tagged, selected, tagged, plain.
        const EditorColour colour = selected ? (tagged ? kEditColourTitle : kEditColourHighlight)
                                             : (tagged ? kEditColourWarning : kEditColourNormal);
        editor_text_at(380, y, skill_name(i), editor_colour(colour));
        char value[16];
        std::snprintf(value, sizeof value, "%d%%", obj_dude != nullptr ? skill_value(obj_dude, i) : 0);
        editor_text_at(573 - text_string_width(value), y, value, editor_colour(colour));
        if (selected) {
            char second[96];
            // The smaller text beside the card's title: a label, the skill's base value and the
            // statistics it depends on.
            std::snprintf(second, sizeof second, "%s %d%% %s", editor_text(137) != nullptr ? editor_text(137) : "",
                          skill_base_value(i), skill_attribute_text(i) != nullptr ? skill_attribute_text(i) : "");
            editor_set_card(skill_picture(i), skill_name(i), skill_description(i), second);
        }
    }
    if (g_edit.mode == 0) {
        // The slider follows the skill cursor: where it stood before is
        // cleared along its whole column first.
        const int y = 27 + g_edit_lasting.skill_cursor * 195 / 18;
        // At most 22 pixels wide, so clearing the slider's column stops at 614, where the column
        // of the plus and minus buttons begins.
        editor_restore_background(592, 0, std::min(g_edit.frames[kFrameSlider].width, 614 - 592), 260);
        blit_frame(g_edit.frames[kFrameSlider], 592, y - 4);
    }
}

// Moves the plus and minus buttons to the skill cursor's row by removing them and creating new
// ones. Needed after every change of skill_cursor in the sheet; repeating it does no harm, because
// the old ids are removed first.
void editor_place_skill_buttons() {
    if (g_edit.mode != 0 || g_edit.window == -1) return;
    for (int& id : g_edit.skill_buttons) {
        if (id != -1) button_remove(id);
        id = -1;
    }
    // The 26 columns from 614 to the window's edge. Without this the pictures of the old buttons
    // would stay behind at the former row.
    editor_restore_background(614, 0, 26, 260);
    // Cursor 9 gives 27 + 97 - 4 = 120, the same height at which editor_draw_skills puts the
    // slider.
    const int y = 27 + g_edit_lasting.skill_cursor * 195 / 18 - 4;
    EditorPicture& plus = g_edit.frames[kFrameSkillPlusUp];
    EditorPicture& minus = g_edit.frames[kFrameSkillMinusUp];
    g_edit.skill_buttons[0] =
        button_add(g_edit.window, 614, y, plus.width, plus.height, -1, -1, kCodeSkillPlus, kCodeSkillPlusRelease,
                   plus.pixels(), g_edit.frames[kFrameSkillPlusDown].pixels(), nullptr, kButtonFlags);
    g_edit.skill_buttons[1] = button_add(g_edit.window, 614, y + plus.height, minus.width, minus.height, -1, -1,
                                         kCodeSkillMinus, kCodeSkillMinusRelease, minus.pixels(),
                                         g_edit.frames[kFrameSkillMinusDown].pixels(), nullptr, kButtonFlags);
}

void editor_draw_card() {
    set_fixed_card();
    // When no row set a card in this pass, the card already on the screen is left as it is.
    if (!g_edit.card_set) return;
    const EditorCard& card = g_edit.card;
    // The sound marks a change of subject. A change in the text alone, such as a new skill value,
    // stays silent, as does the first card of a run.
    if (g_edit.card_shown && (card.art != g_edit.shown_card.art || card.title != g_edit.shown_card.title)) {
        gsound_play_sfx_file("isdxxxx1");
    }
    g_edit.shown_card = card;
    g_edit.card_shown = true;
    editor_restore_background(343, 267, 280, 180);
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    unsigned char* data =
        art_lock_frame_data_and_size(art_id(kArtTypeSkilldex, card.art, 0, 0, 0), &handle, &width, &height);
    if (data != nullptr && g_edit.buffer != nullptr) {
        const int w = std::min(width, kWidth - 484);
        const int h = std::min(height, kHeight - 309);
        // The picture's place, 484 across and 309 down, is also what card_wrap_width assumes when
        // it works out the room for the text.
        if (w > 0 && h > 0) buf_copy(data, w, h, width, g_edit.buffer + 309 * kWidth + 484, kWidth);
        art_unlock(handle);
    }
    text_set_font(kFontLarge);
    const int title_height = text_line_height();
    const int title_width = text_string_width(card.title.c_str());
    const int colour = editor_colour(kEditColourTitle);
    editor_text_at(348, 272, card.title.c_str(), colour, 265);
    text_set_font(kFontNormal);
    if (!card.second.empty()) {
        // Set 8 pixels after the title and shifted down so that the bottoms of the large and the
        // small font line up.
        editor_text_at(348 + title_width + 8, 272 + title_height - text_line_height(), card.second.c_str(), colour,
                       265 - title_width - 8);
    }
    if (g_edit.buffer != nullptr) {
        buf_draw_line(g_edit.buffer, kWidth, 348, 272 + title_height, 613, 272 + title_height, colour);
        buf_draw_line(g_edit.buffer, kWidth, 348, 273 + title_height, 613, 273 + title_height, colour);
    }
    const int wrap = card_wrap_width(card.art, 136);
    uint16_t offsets[kWordWrapMaxOffsets];
    uint16_t count = 0;
    // Each line runs from one offset to the next, so three offsets make two lines; that is why the
    // loop below stops one short of count.
    if (word_wrap(card.text.c_str(), wrap, offsets, &count) == -1) return;
    int y = 315;
    for (int i = 0; i + 1 < count; ++i) {
        std::string line = card.text.substr(offsets[i], offsets[i + 1] - offsets[i]);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\n')) line.pop_back();
        // 447 is the bottom of the card area restored above (267 + 180). Lines below it would not
        // be wiped by the next card.
        if (y + text_line_height() > 447) break;
        editor_text_at(348, y, line.c_str(), editor_colour(kEditColourNormal));
        y += text_line_height() + 1;
    }
}

void editor_draw_all() {
    // Cleared before the areas are drawn, so that card_set reflects just this pass. The card
    // itself must come after the areas, which supply its contents.
    g_edit.card_set = false;
    editor_draw_stats();
    editor_draw_derived();
    editor_draw_skills(-1);
    draw_counters(false);
    if (g_edit.mode == 1) {
        editor_draw_traits();
    } else {
        editor_draw_folder_tabs();
        editor_draw_folder();
        // Follows editor_draw_skills, so the column is cleared and the buttons recreated for the
        // cursor that was just drawn.
        editor_place_skill_buttons();
    }
    draw_name_age_sex();
    editor_draw_card();
    if (g_edit.window != -1) win_refresh(g_edit.window);
}

void editor_error_box_text(const char* title, const char* body, bool large) {
    const char* lines[1] = {body};
    dialog_out(title, lines, body != nullptr ? 1 : 0, 192, 126, editor_colour(kEditColourError), nullptr,
               editor_colour(kEditColourError), large ? kDialogOutLarge : 0);
}

// Shows messages by number after the error sound; a body of -1 gives a box with a title alone.
void editor_error_box(int title, int body, bool large) {
    gsound_play_sfx_file("iisxxxx1");
    editor_error_box_text(editor_text(title), body != -1 ? editor_text(body) : nullptr, large);
}

// Turns a click in one of the invisible areas into a selection number, or -1 for a click that
// selects nothing. The areas overlap neither in codes nor in results, apart from 7, which several
// of them can give.
int editor_region_selection(int code, int x, int y) {
    switch (code) {
        case 525:
            for (int i = 0; i < 7; ++i) {
                // The margin shrinks from 5 pixels on row 0 to 3.5 on row 6. Row 0 takes y from 32
                // to 64 and row 1 starts at 65.25, so a click at 65 falls between them and changes
                // nothing.
                const double m = 5.0 - 0.25 * i;
                if (y >= kStatRowY[i] - m && y <= kStatRowY[i] + 22 + m) return i;
            }
            return -1;
        case 526:
            if (g_edit.mode == 1) return 7;
            // Lines are 10 pixels high: y 295 gives 7 + 1 = 8, the experience line. The clamp
            // keeps clicks at the area's lower edge on the last line.
            return std::clamp(7 + (y - 280) / 10, 7, 9);
        case 527: {
            text_set_font(kFontNormal);
            // Rows are as high as a text line plus one pixel, so the font has to be set before
            // measuring.
            const int row = (y - 364) / (text_line_height() + 1);
            return std::clamp(10 + row, 10, 42);
        }
        case 528:
            // Rows of 13 pixels from 41: y 70 gives 43 + 2 = 45.
            return std::clamp(43 + (y - 41) / 13, 43, 50);
        case 529:
            return std::clamp(51 + (y - 175) / 13, 51, 60);
        case 530:
            return 80;
        case 531: {
            // 0.0923077 is 18 / 195, the inverse of the row spacing: y 120 gives 93 * 0.0923077 =
            // 8.58, so skill 8 and selection 69. The upper limit keeps the cursor within the last
            // row.
            const int cursor = std::min(static_cast<int>(std::max(0, y - 27) * 0.0923077), 17);
            return 61 + cursor;
        }
        case 532:
            return 79;
        case 533:
            return 81;
        case 534: {
            text_set_font(kFontNormal);
            const double step = text_line_height() + 3.56;
            for (int i = 0; i < 8; ++i) {
                const int row = 353 + static_cast<int>(i * step);
                // The margin of 4 is more than the 3.56 between lines, so neighbouring rows can
                // overlap and the upper one wins. An x beyond 168 means the right-hand column, 90
                // to 97.
                if (y >= row - 4 && y <= row + text_line_height()) return (x > 168 ? 90 : 82) + i;
            }
            return 7;
        }
        default:
            return -1;
    }
}

namespace {

// ---- the small windows of creation mode

struct SmallWindow {
    // A window of -1 means it could not be opened. The width doubles as the row pitch of the
    // buffer. Nothing closes the window by itself: whoever calls open_small must call win_remove
    // on each way out.
    int window = -1;
    unsigned char* buffer = nullptr;
    int width = 0;
    int height = 0;
};

SmallWindow open_small(int frame, int x, int y) {
    SmallWindow w;
    EditorPicture& back = g_edit.frames[frame];
    if (back.data == nullptr) return w;
    w.window = win_add(x, y, back.width, back.height, kColorWindowBackground, kWindowFlags);
    if (w.window == -1) return w;
    w.buffer = win_get_buf(w.window);
    w.width = back.width;
    w.height = back.height;
    // The window has exactly the size of its art, so one width serves as pitch for both source and
    // target.
    buf_copy(back.data, back.width, back.height, back.width, w.buffer, back.width);
    return w;
}

// Like editor_text_at but for a small window: text that would not fit inside its height is
// dropped.
void small_text(const SmallWindow& w, int x, int y, const char* text, int colour) {
    if (text == nullptr || w.buffer == nullptr || x < 0 || y < 0 || y + text_line_height() > w.height) return;
    text_draw_string(w.buffer + y * w.width + x, text, w.width - x, w.width, colour);
}

// Sends kCodeDone on release, the same code as the main screen's button; it is read by the small
// window's own loop. The label is drawn to the right of the button, centred on its height.
void small_done_button(const SmallWindow& w, int x, int y) {
    EditorPicture& up = g_edit.frames[kFrameSmallDoneUp];
    const int id = button_add(w.window, x, y, up.width, up.height, -1, -1, -1, kCodeDone, up.pixels(),
                              g_edit.frames[kFrameSmallDoneDown].pixels(), nullptr, kButtonFlags);
    if (id != -1) button_set_sound_callbacks(id, gsound_play_button1_press, nullptr);
    small_text(w, x + up.width + 4, y + (up.height - text_line_height()) / 2, editor_text(100),
               editor_colour(kEditColourNormal));
}

void name_window() {
    text_set_font(kFontNormal);
    SmallWindow w = open_small(kFrameNameWindow, 17, 15);
    if (w.window == -1) return;
    small_done_button(w, 26, 44);
    // Typing changes this copy. The player's name is set after the loop, so Esc needs nothing to
    // be undone.
    std::string name = dude_name();
    // The placeholder name is not offered for editing; the field starts empty.
    if (name == "None") name.clear();
    // The limit applies to typing. A name that is already longer is kept whole and can only be
    // shortened.
    constexpr size_t kLimit = 11;
    int frame = 0;
    int accepted = -1;
    while (accepted == -1) {
        const unsigned int start = timer_get_ticks();
        const int code = input_get_event();
        if (code == kKeyEnter || code == kCodeDone) {
            accepted = 1;
        } else if (code == kKeyEsc || game_loop_exit != 0) {
            accepted = 0;
        } else if (code == kKeyBackspace || code == kKeyDelete) {
            if (!name.empty()) name.pop_back();
        } else if (code >= 32 && code <= 122 && name.size() < kLimit) {
            name += static_cast<char>(code);
        }
        // The field, with the caret blinking every third frame.
        const int field_x = 23;
        const int field_y = 19;
        // The field is wiped on every frame, or the blinking caret and deleted letters would
        // remain. The fill colour is taken from the window's own art, at pixel (2, 2).
        buf_fill(w.buffer + field_y * w.width + field_x, std::min(130, w.width - field_x - 2), text_line_height(),
                 w.width, w.buffer[2 * w.width + 2]);
        std::string shown = name;
        if (frame++ % 6 < 3) shown += '_';
        small_text(w, field_x, field_y, shown.c_str(), editor_colour(kEditColourNormal));
        win_refresh(w.window);
        while (timer_elapsed_since(start) < kFrameMs) {
            if (game_loop_exit != 0) break;
        }
    }
    win_remove(w.window);
    // An empty name is ignored even when confirmed, and the player keeps the old one.
    if (accepted == 1 && !name.empty()) critter_set_dude_name(name.c_str());
    draw_name_age_sex();
}

// Unlike the name window, this one changes the player at once, so the age button on the main
// screen follows along. The opening age is kept for a cancel.
void age_window() {
    text_set_font(kFontNormal);
    SmallWindow w = open_small(kFrameAgeWindow, 156, 15);
    if (w.window == -1) return;
    small_done_button(w, 26, 44);
    auto add = [&](int x, int up, int down, int press, int release) {
        EditorPicture& picture = g_edit.frames[up];
        button_add(w.window, x, 13, picture.width, picture.height, -1, -1, press, release, picture.pixels(),
                   g_edit.frames[down].pixels(), nullptr, kButtonFlags);
    };
    // Within this window 501 and 502 are the presses of plus and minus, and 503 and 504 their
    // releases, as repeat_stepping expects below.
    add(105, kFrameAgePlusUp, kFrameAgePlusDown, 501, 503);
    add(19, kFrameAgeMinusUp, kFrameAgeMinusDown, 502, 504);
    const int opening = obj_dude != nullptr ? stat_base_value(obj_dude, kStatAge) : 0;
    // The age's two digits, drawn from the counters' strip into the window.
    auto draw = [&] {
        const int value = obj_dude != nullptr ? stat_base_value(obj_dude, kStatAge) : 0;
        const EditorPicture& strip = g_edit.frames[kFrameDigits];
        for (int d = 0; d < 2; ++d) {
            // Age 25 draws 2 at x 55 and 5 one digit width further; a value of more than two
            // digits shows 99, as the counters do.
            const int digit = value < 0 || value > 99 ? 9 : (d == 0 ? value / 10 : value % 10);
            const int x = 55 + d * kEditorDigitWidth;
            if (strip.data == nullptr || x + kEditorDigitWidth > w.width || 10 + kEditorDigitHeight > w.height) continue;
            buf_copy(strip.data + digit * kEditorDigitWidth, kEditorDigitWidth, kEditorDigitHeight, strip.width,
                     w.buffer + 10 * w.width + x, w.width);
        }
        win_refresh(w.window);
    };
    draw();
    auto step = [&](int direction) {
        const int age = stat_base_value(obj_dude, kStatAge);
        // Steps up are refused from 35 on and steps down below 16, before stat_base_inc or
        // stat_base_dec is asked. A false result also ends a held button's repetition.
        if (direction > 0 ? age >= 35 : age < 16) return false;
        if ((direction > 0 ? stat_base_inc(obj_dude, kStatAge) : stat_base_dec(obj_dude, kStatAge)) != 0) return false;
        draw();
        draw_name_age_sex();
        return true;
    };
    int result = -1;
    while (result == -1 && obj_dude != nullptr) {
        const int code = input_get_event();
        if (code == kKeyEnter || code == kCodeDone) {
            result = 1;
        } else if (code == kKeyEsc || game_loop_exit != 0) {
            result = 0;
        } else if (code == '+' || code == 'N' || code == kKeyRight) {
            step(1);
        } else if (code == '-' || code == 'J' || code == kKeyLeft) {
            step(-1);
        } else if (code == 501) {
            // The result of step is passed on, so holding the button stops at the limit. Repeating
            // starts after 15 frames, about 615 ms.
            repeat_stepping([&] { return step(1); }, 503, 14.4);
        } else if (code == 502) {
            repeat_stepping([&] { return step(-1); }, 504, 14.4);
        }
    }
    win_remove(w.window);
    // Every step has already been stored in the player, so a cancel writes the opening age back.
    if (result == 0 && obj_dude != nullptr) stat_base_store(obj_dude, kStatAge, opening);
    draw_name_age_sex();
}

void sex_window() {
    text_set_font(kFontNormal);
    SmallWindow w = open_small(kFrameSexWindow, 236, 15);
    // The window may have opened although there is no player to edit; it then has to be closed
    // again here.
    if (w.window == -1 || obj_dude == nullptr) {
        if (w.window != -1) win_remove(w.window);
        return;
    }
    small_done_button(w, 28, 48);
    EditorPicture& off = g_edit.frames[kFrameRadioOff];
    EditorPicture& on = g_edit.frames[kFrameRadioOn];
    const int opening = stat_base_value(obj_dude, kStatGender);
    // Two-state squares send their code as they become checked; a checked
    // one stays checked under a click, the other square is the way out.
    int ids[2];
    ids[0] = button_add(w.window, 22, 2, off.width, off.height, -1, -1, 501, -1, off.pixels(), on.pixels(), nullptr,
                        kButtonFlags | kButtonTwoState | kButtonCheckOnly);
    ids[1] = button_add(w.window, 71, 3, off.width, off.height, -1, -1, 502, -1, off.pixels(), on.pixels(), nullptr,
                        kButtonFlags | kButtonTwoState | kButtonCheckOnly);
    if (ids[0] != -1 && ids[1] != -1) button_make_radio_group(2, ids);
    // Stores the choice and brings both squares into line with it. sex is 0 or 1 and serves as
    // index, so 1 - sex is the other square.
    auto show = [&](int sex) {
        stat_base_store(obj_dude, kStatGender, sex);
        // Set from here (the keys), the group does not release the other.
        if (ids[1 - sex] != -1) button_set_checked(ids[1 - sex], 0, 0);
        if (ids[sex] != -1) button_set_checked(ids[sex], 1, 0);
        win_refresh(w.window);
    };
    // Stores the value the player already has; the purpose is to check the matching square before
    // the first input.
    show(opening);
    int result = -1;
    while (result == -1) {
        const int code = input_get_event();
        if (code == kKeyEnter || code == kCodeDone) result = 1;
        else if (code == kKeyEsc || game_loop_exit != 0) result = 0;
        else if (code == 501) show(0);
        else if (code == 502) show(1);
        else if (code == kKeyLeft || code == kKeyRight) show(1 - stat_base_value(obj_dude, kStatGender));
    }
    win_remove(w.window);
    if (result == 0) stat_base_store(obj_dude, kStatGender, opening);
    draw_name_age_sex();
}

// ---- files: the character file and the printed sheet

std::string upper(const char* text) {
    std::string out = text != nullptr ? text : "";
    // toupper is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the cast.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Lists the files of the pattern for a file dialog; the names stay valid
// until the list is freed.
struct FileList {
    char** names = nullptr;
    int count = 0;
    // Freeing in the destructor lets the callers return early from a cancelled dialog without
    // losing the list.
    ~FileList() {
        if (names != nullptr) db_free_file_list(&names, 0);
    }
};

// Tests by opening the file for reading through the db layer, so a file that exists but cannot be
// opened counts as absent.
bool file_exists(const char* name) {
    XFile* file = db_fopen(name, "rb");
    if (file == nullptr) return false;
    db_fclose(file);
    return true;
}

// The overwrite question: 1 to go on.
int ask_overwrite(const char* name) {
    char title[160];
    std::snprintf(title, sizeof title, "%s %s", upper(name).c_str(), editor_text(609) != nullptr ? editor_text(609) : "");
    const char* lines[1] = {editor_text(610)};
    return dialog_out(title, lines, lines[0] != nullptr ? 1 : 0, 169, 126, editor_colour(kEditColourNormal), nullptr,
                      editor_colour(kEditColourNormal), kDialogOutYesNo);
}

// Success puts the name before the message. Failure puts the message first, then the name and the
// given ending, and adds the error sound and colour.
void report(const char* name, int message, bool ok, const char* end = "") {
    char text[200];
    if (ok) {
        std::snprintf(text, sizeof text, "%s%s", upper(name).c_str(), editor_text(message) != nullptr ? editor_text(message) : "");
    } else {
        std::snprintf(text, sizeof text, "%s%s%s", editor_text(message) != nullptr ? editor_text(message) : "",
                      upper(name).c_str(), end);
        gsound_play_sfx_file("iisxxxx1");
    }
    dialog_out(text, nullptr, 0, 169, 126, editor_colour(ok ? kEditColourNormal : kEditColourError), nullptr,
               editor_colour(kEditColourNormal), 0);
}

// The file-save dialog and its name with the extension: false when cancelled.
bool ask_file_name(int title, int initial, const char* pattern, const char* extension, char* out, int size) {
    FileList list;
    list.count = db_get_file_list(pattern, &list.names, 0, 0);
    char name[64];
    std::snprintf(name, sizeof name, "%s", editor_text(initial) != nullptr ? editor_text(initial) : "");
    if (file_dialog_save(editor_text(title), list.names, name, list.count, 168, 80) != 0) return false;
    // CharEditReplaceExt cuts at the first dot: "hero" becomes "hero." and then "hero.GCD", while
    // "my.old" ends as "my.GCD".
    std::string with_dot = std::string(name) + ".";
    CharEditReplaceExt(out, size, with_dot.c_str(), extension);
    return true;
}

// Printing through the dialog: the sheet, once.
void print_sheet(int title) {
    char path[80];
    if (!ask_file_name(title, 616, "*.TXT", "TXT", path, sizeof path)) return;
    // The question is asked only when the file is there; any answer but 1 leaves it untouched.
    if (file_exists(path) && ask_overwrite(path) != 1) return;
    const bool ok = editor_print_sheet_to(path) == 0;
    if (ok) report(path, 607, true);
    else report(path, 611, false, "!");
}

// Returns true just when the file was written. options_menu closes on true, so a cancel or a
// failed write leaves the menu open.
bool save_character() {
    char path[80];
    if (!ask_file_name(600, 617, "*.GCD", "GCD", path, sizeof path)) return false;
    if (file_exists(path) && ask_overwrite(path) != 1) return false;
    // Tags and traits are edited in g_edit, so they have to be put into the player before the
    // player is written to the file.
    editor_store_tags_and_traits(4);
    if (critter_save_dude_file(path) == 0) {
        report(path, 607, true);
        return true;
    }
    report(path, 611, false, "!");
    return false;
}

// Replaces the character by one from a file. Returns false after a cancel, with nothing changed,
// or after a failed read, with the backup restored; true closes the options menu.
bool load_character() {
    FileList list;
    list.count = db_get_file_list("*.GCD", &list.names, 0, 0);
    char name[64] = {};
    if (file_dialog_load(editor_text(601), list.names, name, list.count, 168, 80) != 0) return false;
    char path[80];
    std::snprintf(path, sizeof path, "%s", name);
    // Kept so that the failure path can put the points back after editor_restore_player.
    const int points = g_edit_lasting.character_points;
    // The current character is gone from here on, which is why a failed read cannot simply return.
    proto_dude_reset_character();
    if (critter_load_dude_file(path) != 0) {
        editor_restore_player();
        g_edit_lasting.character_points = points;
        if (obj_dude != nullptr) critter_change_hp(obj_dude, 1000);
        char text[160];
        std::snprintf(text, sizeof text, "%s%s!", editor_text(612) != nullptr ? editor_text(612) : "", path);
        gsound_play_sfx_file("iisxxxx1");
        dialog_out(text, nullptr, 0, 169, 126, editor_colour(kEditColourError), nullptr,
                   editor_colour(kEditColourNormal), 0);
        editor_draw_all();
        return false;
    }
    if (obj_dude != nullptr) {
        stat_derived_update(obj_dude);
        // Clears the stored bonuses, so for these statistics dude_base equals the base value.
        for (int stat = 0; stat < kStatStoredCount; ++stat) stat_bonus_store(obj_dude, stat, 0);
        critter_change_hp(obj_dude, 1000);
    }
    stat_pc_defaults();
    perk_reset();
    // g_edit still holds the tags and traits of the former character; they must be read again
    // before the screen is redrawn.
    editor_read_tags_and_traits();
    editor_draw_all();
    return true;
}

void options_menu() {
    text_set_font(kFontNormal);
    SmallWindow w = open_small(kFrameOptionsWindow, 238, 90);
    if (w.window == -1) return;
    EditorPicture& up = g_edit.frames[kFrameOptionUp];
    EditorPicture& down = g_edit.frames[kFrameOptionDown];
    // The buttons point into these images, so they have to live until win_remove at the end of the
    // function.
    std::vector<unsigned char> images[10];
    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < 2; ++k) {
            EditorPicture& source = k == 0 ? up : down;
            std::vector<unsigned char>& image = images[i * 2 + k];
            // Both states are built at the size of the upper picture, because the button is given
            // one size for the two; a larger pressed picture is cut.
            image.assign(size_t(up.width) * up.height, 0);
            buf_copy(source.data, std::min(source.width, up.width), std::min(source.height, up.height), source.width,
                     image.data(), up.width);
            if (const char* label = editor_text(600 + i)) {
                const int x = std::max(0, (up.width - text_string_width(label)) / 2);
                const int y = std::max(0, (up.height - text_line_height()) / 2);
                if (y + text_line_height() <= up.height) {
                    text_draw_string(image.data() + y * up.width + x, label, up.width - x, up.width,
                                     editor_colour(k == 0 ? kEditColourNormal : kEditColourHighlight));
                }
            }
        }
        // Entry i has message 600 + i and sends 500 + i. The loop below reads those codes with
        // this menu's meanings, not those of the main screen.
        const int id = button_add(w.window, 13, 17 + i * (up.height + 3), up.width, up.height, -1, -1, -1, 500 + i,
                                  images[i * 2].data(), images[i * 2 + 1].data(), nullptr, kButtonFlags);
        if (id != -1) button_set_sound_callbacks(id, gsound_play_button3_press, gsound_play_button3_release);
    }
    win_refresh(w.window);
    bool open = true;
    while (open) {
        const int code = input_get_event();
        if (game_loop_exit != 0) break;
        // Save and load close the menu when they succeed and leave it open otherwise; printing
        // leaves it open in both cases.
        if (code == 500 || code == 'S' || code == 's') {
            if (save_character()) open = false;
        } else if (code == 501 || code == 'L' || code == 'l') {
            if (load_character()) open = false;
        } else if (code == 502 || code == 'P' || code == 'p') {
            print_sheet(602);
        } else if (code == 503 || code == 'E' || code == 'e') {
            const char* lines[1] = {editor_text(606)};
            if (dialog_out(editor_text(605), lines, 1, 169, 126, editor_colour(kEditColourNormal), nullptr,
                           editor_colour(kEditColourNormal), kDialogOutYesNo) == 1) {
                proto_dude_reset_character();
                // Tags and traits are read anew because the reset changed the player behind
                // g_edit's back.
                editor_read_tags_and_traits();
                if (obj_dude != nullptr) stat_derived_update(obj_dude);
                editor_draw_all();
            }
        } else if (code == 504 || code == kKeyEsc || code == kKeyEnter || code == 'D' || code == 'd') {
            // Keys make no button sound of their own, so it is played here; Esc closes without it.
            if (code == kKeyEnter || code == 'D' || code == 'd') gsound_play_sfx_file("ib1p1xx1");
            open = false;
        }
    }
    win_remove(w.window);
}

// ---- the event loop

bool done_checks() {
    // The conditions for finishing creation: no character points left over, no free tags, no
    // statistic above 10. The first that fails shows its error box and keeps the screen open.
    if (g_edit_lasting.character_points != 0) {
        editor_error_box(118, 119);
        return false;
    }
    if (g_edit.free_tags > 0) {
        editor_error_box(142, 143);
        return false;
    }
    for (int i = 0; i < 7; ++i) {
        // step_stat raises nothing past 10, but this figure includes the stored bonus, which can
        // change by other ways than points.
        if (dude_base(i) > 10) {
            editor_error_box(157, 158);
            return false;
        }
    }
    std::string name = dude_name();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Compared in lower case, so any spelling of the placeholder counts. The player is asked and
    // may keep it: answer 1 lets creation finish.
    if (name == "none") {
        gsound_play_sfx_file("iisxxxx1");
        const char* lines[1] = {editor_text(161)};
        return dialog_out(editor_text(160), lines, 1, 192, 126, editor_colour(kEditColourError), nullptr,
                          editor_colour(kEditColourError), kDialogOutYesNo) == 1;
    }
    return true;
}

// Trades one character point for one step of a statistic. True means the step was made, which
// keeps repeat_stepping going while the button is held.
bool step_stat(int stat, int direction) {
    if (obj_dude == nullptr) return false;
    if (direction > 0) {
        // Raising needs a point to spend and a figure of at most 9, so 9 can become 10 but 10
        // cannot go on.
        if (g_edit_lasting.character_points <= 0 || dude_base(stat) > 9) return false;
        if (stat_base_inc(obj_dude, stat) != 0) return false;
        // Charged after stat_base_inc has succeeded, so a refused step costs nothing; lowering
        // pays back in the same way.
        --g_edit_lasting.character_points;
    } else {
        if (stat_base_dec(obj_dude, stat) != 0) return false;
        ++g_edit_lasting.character_points;
    }
    // Has to precede the drawing, which shows the values that depend on the changed statistic.
    stat_derived_update(obj_dude);
    g_edit_lasting.selection = stat;
    // Repeats a good part of editor_draw_all, but rolls the points counter and leaves out the
    // areas that are not drawn here.
    g_edit.card_set = false;
    editor_draw_stats();
    editor_draw_points(true);
    editor_draw_derived();
    editor_draw_skills(-1);
    editor_draw_card();
    win_refresh(g_edit.window);
    return true;
}

// Tab: the next area.
void tab_move() {
    // The order in creation is statistics, traits, health, derived, skills, and round again. The
    // sheet goes from the statistics to the level lines and through the folders instead of the
    // traits.
    int& sel = g_edit_lasting.selection;
    if (sel >= 0 && sel <= 6) {
        sel = g_edit.mode == 1 ? 82 : 7;
    } else if (sel >= 7 && sel <= 9) {
        if (g_edit.mode == 1) {
            sel = 82;
        } else {
            sel = 10;
            g_edit_lasting.folder = kEditFolderPerks;
        }
    } else if (sel >= 10 && sel <= 42) {
        // The folders are walked one by one, with the kills folder last; after it the selection
        // moves to the health area.
        if (g_edit_lasting.folder == kEditFolderKills) {
            sel = 43;
        } else {
            ++g_edit_lasting.folder;
            sel = 10;
        }
    } else if (sel >= 82 && sel <= 97) {
        sel = 43;
    } else if (sel >= 43 && sel <= 50) {
        sel = 51;
    } else if (sel >= 51 && sel <= 60) {
        sel = 61;
        // The cursor has to follow the selection, or the slider and its buttons would stay on
        // another skill.
        g_edit_lasting.skill_cursor = 0;
    } else {
        sel = 0;
    }
}

void wrap_move(int direction) {
    // Up and down within one area. The ranges listed here wrap round, so going down from 78 gives
    // 61; the headings 79 to 81 are in none of them and do not move.
    int& sel = g_edit_lasting.selection;
    struct Range {
        int low, high;
    };
    const Range ranges[] = {{0, 6}, {7, 9}, {43, 50}, {51, 60}, {61, 78}, {82, 97}};
    if (sel >= 10 && sel <= 42) {
        // In the folder the selection counts visible rows, not entries. At the first or last
        // visible row the list scrolls under a selection that stays put, and there is no wrapping.
        const int row = sel - 10;
        if (direction < 0) {
            if (row == 0) {
                if (g_edit.folder_first[g_edit_lasting.folder] > 0) editor_scroll_folder(-1);
            } else {
                --sel;
            }
        } else {
            if (row + 1 >= kEditFolderVisibleRows) {
                editor_scroll_folder(1);
            } else if (g_edit.folder_first[g_edit_lasting.folder] + row + 1 < g_edit.folder_row_count) {
                // Reached when a further entry exists: first visible entry plus row plus one must
                // still be below the row count, so the selection cannot land on an empty line.
                ++sel;
            }
        }
        return;
    }
    for (const Range& range : ranges) {
        if (sel < range.low || sel > range.high) continue;
        // Creation has selection 7 alone from this range; 8 and 9 are lines of the sheet.
        if (range.low == 7 && g_edit.mode == 1) return;
        sel += direction;
        if (sel < range.low) sel = range.high;
        if (sel > range.high) sel = range.low;
        if (sel >= 61 && sel <= 78) g_edit_lasting.skill_cursor = sel - 61;
        return;
    }
}

// Left/Right and the step keys: the control of what is selected.
void press_control(int direction) {
    const int sel = g_edit_lasting.selection;
    // In creation the direction counts for statistics only. Tags and traits are switched, so left
    // and right do the same there.
    if (g_edit.mode == 1) {
        if (sel >= 0 && sel <= 6) {
            step_stat(sel, direction);
        } else if (sel >= 61 && sel <= 78) {
            editor_toggle_tag(sel - 61);
        } else if (sel >= 82 && sel <= 97) {
            editor_toggle_trait(sel - 82);
        }
    } else if (sel >= 61 && sel <= 78) {
        editor_skill_step(direction > 0);
    }
}

// Handles one input code. The order of the tests matters, as letters have different meanings: in
// creation 'N' and 'S' open windows and 'N' never gets as far as the step keys, while in the sheet
// 'P' prints.
void handle_event(int code) {
    const int before = g_edit_lasting.selection;
    const bool creation = g_edit.mode == 1;
    if (code == kCodeDone || code == kKeyEnter || code == 'D' || code == 'd') {
        gsound_play_sfx_file("ib1p1xx1");
        // Setting the result ends the loop in CharEditRun: 0 accepts, 1 cancels. The sheet accepts
        // without conditions, creation only when done_checks agrees.
        if (!creation || done_checks()) g_edit.result = 0;
    } else if (code == kCodeOptions || (creation && (code == 'O' || code == 'o')) ||
               (!creation && (code == 'P' || code == 'p'))) {
        if (creation) options_menu();
        else print_sheet(602);
    } else if (code == kCodeCancel || code == kKeyEsc || code == 'C' || code == 'c') {
        g_edit_lasting.selection = before;
        g_edit.result = 1;
    } else if (creation && code >= kCodeStatPlus && code < kCodeStatPlus + 7) {
        const int stat = code - kCodeStatPlus;
        // Returns when the button is released or a step is refused; until then the loop in
        // repeat_stepping takes the input. Repeating starts after 20 frames, about 820 ms.
        repeat_stepping([stat] { return step_stat(stat, 1); }, kCodeStatRelease, 19.2);
    } else if (creation && code >= kCodeStatMinus && code < kCodeStatMinus + 7) {
        const int stat = code - kCodeStatMinus;
        repeat_stepping([stat] { return step_stat(stat, -1); }, kCodeStatRelease, 19.2);
    } else if (creation && (code == kCodeName || code == 'N' || code == 'n')) {
        name_window();
    } else if (creation && (code == kCodeAge || code == 'A' || code == 'a')) {
        age_window();
    } else if (creation && (code == kCodeSex || code == 'S' || code == 's')) {
        sex_window();
    } else if (!creation && (code == kCodeSkillPlus || code == kCodeSkillMinus)) {
        editor_adjust_skill(code);
    } else if (code >= kCodeRegionFirst && code <= kCodeRegionLast) {
        int x = 0;
        int y = 0;
        mouse_get_position(&x, &y);
        const int chosen = editor_region_selection(code, x, y);
        // A click between rows gives -1 and leaves the selection as it was.
        if (chosen != -1) {
            g_edit_lasting.selection = chosen;
            if (chosen >= 61 && chosen <= 78) g_edit_lasting.skill_cursor = chosen - 61;
            if (code == 531) editor_place_skill_buttons();
        }
    } else if (!creation && code == kCodeTabs) {
        int x = 0;
        int y = 0;
        mouse_get_position(&x, &y);
        editor_choose_folder(x);
    } else if (creation && code >= kCodeTagFirst && code < kCodeTagFirst + int{kEditSkillCount}) {
        editor_toggle_tag(code - kCodeTagFirst);
    } else if (creation && code >= kCodeTraitFirst && code < kCodeTraitFirst + int{kEditTraitCount}) {
        editor_toggle_trait(code - kCodeTraitFirst);
    } else if (!creation && (code == kCodeScrollUp || code == kCodeScrollDown)) {
        editor_scroll_folder(code == kCodeScrollUp ? -1 : 1);
    } else if (code == kKeyScreenshot) {
        input_take_screenshot(0);
    } else if (code == kKeyCtrlQ || code == kKeyCtrlX || code == kKeyF10) {
        game_quit_with_confirm();
    } else if (game_loop_exit != 0 && code != -1) {
        // While the game is leaving its loop, a code that matched nothing above cancels the
        // screen. The -1 of no input is dealt with in CharEditRun.
        g_edit.result = 1;
    } else if (code == kKeyTab) {
        tab_move();
    } else if (code == kKeyUp || code == kKeyDown) {
        wrap_move(code == kKeyUp ? -1 : 1);
        if (!creation) editor_place_skill_buttons();
    } else if (code == kKeyLeft || code == kKeyRight || code == '+' || code == '-' || code == 'N' || code == 'J') {
        press_control(code == kKeyRight || code == '+' || code == 'N' ? 1 : -1);
    } else {
        // Unknown codes, among them the -1 of no input, change nothing, so the full redraw below
        // is skipped on idle passes.
        return;
    }
    // One full redraw covers whatever the branches changed. It is left out once a result is set,
    // as the window is about to close.
    if (g_edit.result == -1 && g_edit.window != -1) editor_draw_all();
}

}  // namespace

// ---- the public operations

int CharEditRun(int mode) {
    // Returns 0 when accepted, 1 when cancelled and -1 when the screen could not be loaded. A mode
    // other than 1 is treated as the sheet.
    g_edit.mode = mode == 1 ? 1 : 0;
    g_edit.result = -1;
    // Must come before anything changes the player, including the level-up below, since a cancel
    // goes back to this copy.
    editor_backup_player();
    if (load_screen() == -1) {
        debug_printf(kLoadError);
        return -1;
    }
    if (g_edit.mode == 0) {
        // Runs when the screen is already up. It can change the player, so the derived values are
        // computed and everything is drawn once more.
        editor_level_up();
        if (obj_dude != nullptr) stat_derived_update(obj_dude);
        editor_draw_all();
    }
    while (g_edit.result == -1) {
        const int code = input_get_event();
        // handle_event ignores -1, so without this test the loop would go on for good when the
        // game is leaving and no key arrives.
        if (game_loop_exit != 0 && code == -1) {
            g_edit.result = 1;
            break;
        }
        handle_event(code);
    }
    const int result = g_edit.result;
    if (g_edit.mode == 1 && result == 0) {
        // Accepting a new character fades to black while the window still stands, so the map does
        // not flash up when the window is removed.
        proto_dude_update_base_art();
        palette_fade_to(palette_black);
    }
    unload_screen();
    // Has to follow unload_screen, which in creation writes tags and traits into the player and
    // heals it; the other way round, those changes would survive a cancel.
    if (result == 1) editor_restore_player();
    // The flag is cleared whatever the result, so opening the sheet is enough to acknowledge a
    // level.
    if (critter_dude_flag_test(kDudeStateLevelUp)) critter_dude_flag_clear(kDudeStateLevelUp);
    intface_update_hp(0);
    return result;
}

// Tells whether a typed key may go into a file name. Letters and digits are tested on the low
// byte, punctuation on the whole key. Dot, blank and path separators are not accepted.
int CharEditIsFileNameChar(int key) {
    const int low = key & 0xFF;
    if ((low >= 'a' && low <= 'z') || (low >= 'A' && low <= 'Z') || (low >= '0' && low <= '9')) return 1;
    static const char kAllowed[] = "#@!$`'~^&()-_=[]{}";
    for (const char* c = kAllowed; *c != 0; ++c) {
        if (key == *c) return 1;
    }
    return 0;
}

// Cuts the name at its first dot, not its last: "a.b.c" with "TXT" becomes "a.TXT". The result is
// ended with a zero whenever size is above 0; with size 0 or less nothing is written.
char* CharEditReplaceExt(char* destination, int size, const char* name, const char* extension) {
    if (size <= 0) return destination;
    const char* dot = std::strchr(name, '.');
    size_t len = dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
    size_t at = 0;
    auto put = [&](const char* text, size_t n) {
        // Leaves one byte for the terminator. With size 8, "character" comes out as "charact" and
        // the extension is lost.
        for (size_t i = 0; i < n && at + 1 < static_cast<size_t>(size); ++i) destination[at++] = text[i];
    };
    put(name, len);
    put(".", 1);
    put(extension, std::strlen(extension));
    destination[at] = 0;
    return destination;
}

// ---- the printed sheet

namespace {

std::string text_or_empty(int number) {
    const char* text = editor_text(number);
    return text != nullptr ? text : "";
}

// Fills up short text and never cuts, so a text longer than the column pushes what follows to the
// right.
std::string padded(std::string text, size_t width, char pad) {
    if (text.size() < width) text.append(width - text.size(), pad);
    return text;
}

std::string centred(const std::string& text) {
    // Centres on 80 columns, then moves two to the left: 20 characters get 30 - 2 = 28 blanks.
    // Text too wide for that gets none.
    const int blanks = (80 - static_cast<int>(text.size())) / 2 - 2;
    return std::string(static_cast<size_t>(std::max(0, blanks)), ' ') + text;
}

// The attribute lets the compiler check the arguments against the pattern. It stands on a separate
// declaration because GCC does not take it on a function definition.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
    // Longer results are cut at 511 characters; vsnprintf still ends them with a zero.
    char buffer[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

std::string number_text(int value) {
    char out[32];
    editor_format_number(out, sizeof out, value);
    return out;
}

}  // namespace

// Collects the whole sheet in memory and opens the file afterwards, so nothing is written until
// the text is complete. Returns 0 when all of it was written and the file closed, otherwise -1.
int editor_print_sheet_to(const char* path) {
    std::vector<std::string> lines;
    auto line = [&](const std::string& text) { lines.push_back(text); };
    line("");
    line("");
    line(centred(text_or_empty(620)));
    line(centred(text_or_empty(621)));
    int month = 1;
    int day = 1;
    int year = 0;
    game_clock_date(&month, &day, &year);
    // Month names are consecutive messages: month 1 reads message 500.
    line(centred(format("%.2d %s %d  %.4d %s", day, text_or_empty(499 + month).c_str(), year, game_clock_hhmm(),
                        text_or_empty(622).c_str())));
    line("");
    const int sex = dude_stat(kStatGender);
    // The name part is filled up to 27 columns, so the age starts in the same column for any name
    // that fits.
    line(padded(format("%s %s", text_or_empty(642).c_str(), dude_name()), 27, ' ') +
         format("%s %d", text_or_empty(643).c_str(), dude_stat(kStatAge)) +
         format("%s %s", text_or_empty(644).c_str(), text_or_empty(645 + sex).c_str()));
    const int next = stat_pc_next_level_exp();
    line(format("%s %.2d %s %s ", text_or_empty(647).c_str(), stat_pc_get(kPcStatLevel), text_or_empty(648).c_str(),
                number_text(stat_pc_get(kPcStatExperience)).c_str()) +
         format("%s %s", text_or_empty(649).c_str(), next == -1 ? "------" : number_text(next).c_str()));
    line("");
    line("");
    line(text_or_empty(623));
    const int hp = obj_dude != nullptr ? critter_current_hp(obj_dude) : 0;
    auto t = [](int n) { return text_or_empty(n); };
    // A precision pads numbers with zeros: 5 prints as 05 with %.2d and as 005 with %.3d, which
    // keeps the columns even.
    line(format("%s %.2d %s %.3d/%.3d %s %.2d", t(624).c_str(), dude_stat(kStatStrength), t(625).c_str(), hp,
                dude_stat(kStatMaxHitPoints), t(626).c_str(), dude_stat(kStatSequence)));
    line("");
    line(format("%s %.2d %s %.3d %s %.2d", t(627).c_str(), dude_stat(kStatPerception), t(628).c_str(),
                dude_stat(kStatArmorClass), t(629).c_str(), dude_stat(kStatHealingRate)));
    line("");
    line(format("%s %.2d %s %.2d %s %.3d%%", t(630).c_str(), dude_stat(kStatEndurance), t(631).c_str(),
                dude_stat(kStatMaxActionPoints), t(632).c_str(), dude_stat(kStatCriticalChance)));
    line("");
    line(format("%s %.2d %s %.2d %s %.3d lbs.", t(633).c_str(), dude_stat(kStatCharisma), t(634).c_str(),
                dude_stat(kStatMeleeDamage), t(635).c_str(), dude_stat(kStatCarryWeight)));
    line("");
    line(format("%s %.2d %s %.3d%%", t(636).c_str(), dude_stat(kStatIntelligence), t(637).c_str(),
                dude_stat(kStatDamageResistance)));
    line("");
    line(format("%s %.2d %s %.3d%%", t(638).c_str(), dude_stat(kStatAgility), t(639).c_str(),
                dude_stat(kStatRadiationResistance)));
    line("");
    line(format("%s %.2d %s %.3d%%", t(640).c_str(), dude_stat(kStatLuck), t(641).c_str(),
                dude_stat(kStatPoisonResistance)));
    line("");
    line("");
    line("");
    int trait1 = -1;
    int trait2 = -1;
    trait_get_selected(&trait1, &trait2);
    if (trait1 != -1 || trait2 != -1) {
        line(t(650));
        for (int trait : {trait1, trait2}) {
            if (trait != -1 && trait_name(trait) != nullptr) line(format("  %s", trait_name(trait)));
        }
    }
    bool any_perk = false;
    // A first pass decides whether the heading is needed at all. It also proves that there is a
    // player, which the loop below relies on.
    for (int perk = 0; perk < kEditPerkCount; ++perk) any_perk = any_perk || (obj_dude != nullptr && perk_rank(obj_dude, perk) > 0);
    if (any_perk) {
        line(t(651));
        for (int perk = 0; perk < kEditPerkCount; ++perk) {
            const int rank = perk_rank(obj_dude, perk);
            if (rank <= 0 || perk_name(perk) == nullptr) continue;
            // The rank is printed from 2 upwards; a perk held once shows its name alone.
            line(rank >= 2 ? format("  %s (%d)", perk_name(perk), rank) : format("  %s", perk_name(perk)));
        }
    }
    line("");
    line(t(652));
    for (const KarmaVarEntry& entry : g_edit.karma) {
        // An entry for global variable 0 is the general figure, printed with its number and title
        // even when it is zero. Other entries are yes-or-no marks and appear when their variable
        // is not zero.
        if (entry.global_var == 0) {
            const int value = game_get_global_var(0);
            const int title = editor_karma_title(value);
            line(format("  %s: %d (%s)", t(125).c_str(), value, title != -1 ? t(title).c_str() : ""));
        } else if (game_get_global_var(entry.global_var) != 0) {
            line(format("  %s", t(entry.name).c_str()));
        }
    }
    bool town = false;
    for (const TownReputation& rep : kEditTowns) {
        if (wmAreaIsKnown(rep.area) == 0) continue;
        // The heading waits for the first known town, so a sheet without one has neither heading
        // nor blank line. The addictions below work the same way.
        if (!town) {
            line("");
            line(t(657));
            town = true;
        }
        char area[40] = {};
        wmAreaName(rep.area, area);
        int art = 0;
        // The picture number that editor_reputation_word also returns has no use in text and is
        // dropped.
        line(format("  %s: %s", area, t(editor_reputation_word(game_get_global_var(rep.global_var), &art)).c_str()));
    }
    bool addicted = false;
    for (int i = 0; i < 8; ++i) {
        if (game_get_global_var(kEditAddictions[i].global_var) == 0) continue;
        if (!addicted) {
            line("");
            line(t(656));
            addicted = true;
        }
        line(format("  %s", t(1004 + i).c_str()));
    }
    line("");
    line(t(653));
    // Runs alongside the skills: each skill line takes the next kill type with a count above zero,
    // so two lists share one table.
    int kill_type = 0;
    for (int skill = 0; skill < kEditSkillCount; ++skill) {
        const std::string name = padded(std::string(skill_name(skill) != nullptr ? skill_name(skill) : "") + " ", 16, '.');
        const int value = obj_dude != nullptr ? skill_value(obj_dude, skill) : 0;
        while (kill_type < kKillTypeCount && critter_kills_of_type(kill_type) <= 0) ++kill_type;
        // Once the kill types are used up, the remaining lines carry the skill alone.
        if (kill_type < kKillTypeCount) {
            const char* kill = critter_kill_type_name(kill_type);
            const std::string kill_name = padded(std::string(kill != nullptr ? kill : "") + " ", 16, '.');
            line(format("  %s %.3d%%        %s %.3d", name.c_str(), value, kill_name.c_str(),
                        critter_kills_of_type(kill_type)));
            ++kill_type;
        } else {
            line(format("  %s %.3d%%", name.c_str(), value));
        }
    }
    line("");
    line("");
    line(t(654));
    if (obj_dude != nullptr) {
        const Inventory& inventory = obj_dude->inventory;
        std::string row;
        for (int i = 0; i < inventory.count; ++i) {
            const InventoryItem& entry = inventory.items[i];
            const char* item = item_proto_name(entry.item);
            row += padded(format("  %sx %s", number_text(entry.quantity).c_str(), item != nullptr ? item : ""), 25, ' ');
            // Three items to a line in columns of 25: with five items, this writes the first
            // three.
            if (i % 3 == 2) {
                line(row);
                row.clear();
            }
        }
        // Writes the last, incomplete line, such as items four and five of five.
        if (!row.empty()) line(row);
    }
    line("");
    line(format("%s %d lbs.", t(655).c_str(), obj_dude != nullptr ? item_inventory_weight(obj_dude) : 0));
    line("");
    line("");
    line("");
    XFile* file = db_fopen(path, "wt");
    if (file == nullptr) return -1;
    bool ok = true;
    // After the first failed write the rest is skipped, as the result is a failure anyway.
    for (const std::string& text : lines) ok = ok && db_fputs((text + "\n").c_str(), file) != -1;
    // The close comes first in the test, so the file is closed even after a failed write, and an
    // error on closing counts as well.
    return db_fclose(file) == 0 && ok ? 0 : -1;
}
