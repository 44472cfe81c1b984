/*
 * Runs the screens on which a save slot is picked, and the quick save and quick load that go
 * without one. SaveGame and LoadGame open the window, scan the slots, draw them and hand control
 * to run_screen, which turns input into a selection and calls back when Done is chosen. The
 * callback does the save or load, and its result says whether the screen stays open. Selection,
 * window, locked arts, messages and pictures are shared state, so the screen's drawing helpers
 * work only between a successful loadsave_screen_open and loadsave_screen_close. The slot records
 * belong to the save module and are reached through loadsave_slot.
 */
#include "game/lsgame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/cycle.h"
#include "game/dbox.h"
#include "game/editor.h"
#include "game/game.h"
#include "game/gmouse.h"
#include "game/gsound.h"
#include "game/loadsave.h"
#include "game/main.h"
#include "game/map.h"
#include "game/message.h"
#include "game/options.h"
#include "game/strparse.h"
#include "game/tile.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/xfile.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kScreenWindowFlags = kWinStayOnTop | kWinModal;  // 20
constexpr int kBlackWindowFlags = kWinDontRaise | kWinModal;   // 18
constexpr int kButtonFlags = 0x20;
constexpr int kCursorArrow = 1;

constexpr int kTitleFont = 103;
constexpr int kTextFont = 101;

// Messages of the screens' list.
enum {
    kMsgDone = 104,
    kMsgCancel = 105,
    kMsgNoFolders = 106,
    kMsgSaveSlotWord = 109,
    kMsgLoadSlotWord = 110,
    kMsgEmpty = 111,
    kMsgCorrupt = 112,
    kMsgOlder = 113,
    kMsgInfoEmpty = 114,
    kMsgInfoCorrupt = 115,
    kMsgInfoOlder = 116,
    // The month's number is added to this, so month 1 is message 117; 116 itself remains the text
    // for an older version.
    kMsgMonthBase = 116,
    kMsgCommentTitle = 130,
    kMsgOverwrite = 131,
    kMsgSaveFailed = 132,
    kMsgSaveFailedLine = 133,
    kMsgLoadFailed = 134,
    kMsgLoadFailedLine = 135,
    kMsgLoadOlderLine = 136,
};
// Indexed directly by the screen mode, so a mode must be one of 0 to 4 and the order must follow
// the mode values.
constexpr int kTitleByMode[] = {102, 103, 100, 100, 101};

// Button codes.
enum {
    kCodeDone = 500,
    kCodeCancel = 501,
    kCodeList = 502,
    kCodeDownReleased = 503,
    kCodeDownPressed = 504,
    kCodeUpReleased = 505,
    kCodeUpPressed = 506,
    kCodeCommentDone = 507,
    kCodeCommentCancel = 508,
};

// Keys.
enum {
    kKeyBackspace = 8,
    kKeyEnter = 13,
    kKeyCtrlQ = 17,
    kKeyCtrlX = 24,
    kKeyEsc = 27,
    kKeyF10 = 324,
    kKeyHome = 327,
    kKeyUp = 328,
    kKeyEnd = 335,
    kKeyDown = 336,
    kKeyDelete = 339,
};

// The nine arts, in the order they are locked.
enum { kArtBackground, kArtComment, kArtNoPicture, kArtButtonDown, kArtButtonUp,
       kArtDownOff, kArtDownOn, kArtUpOff, kArtUpOn, kArtCount };
// In the order of the enum above; the two must change together, since lock_art pairs them by
// position.
constexpr int kArtIndex[kArtCount] = {237, 238, 239, 9, 8, 181, 182, 199, 200};

// One pass of a screen loop in milliseconds, about 24 passes a second.
constexpr int kPassMs = 41;
// 24 passes of 41 ms are 984 ms, so a click is remembered for about a second.
constexpr int kForgetClickPasses = 24;
// An arrow held moves once, then waits this many passes before it repeats.
constexpr int kHoldSlowPasses = 14;

// Places on the screen.
constexpr int kPictureX = 366;
constexpr int kPictureY = 58;
constexpr int kNoPictureX = 340;
constexpr int kNoPictureY = 39;
constexpr int kListX = 55;
constexpr int kListY = 87;
constexpr int kListWidth = 230;
constexpr int kListHeight = 353;
// Clicks are measured from 8 pixels above the drawn list, so a click just above a slot's heading
// counts for that slot.
constexpr int kListClickOrigin = 79;
// The comment field's cursor is at least this wide.
constexpr int kMinCursorWidth = 3;
constexpr int kInfoX = 396;
constexpr int kInfoY = 254;
constexpr int kInfoWidth = 164;
constexpr int kInfoHeight = 60;
constexpr int kDialogX = 169;
constexpr int kDialogY = 116;

// The header's text fields' sizes in the file.
constexpr int kNameField = 32;
constexpr int kCommentField = 30;
// The picture's 29792 bytes from here end at 29923, still inside the 30051-byte header, so it can
// be read without touching the blocks.
constexpr long kThumbnailOffset = 131;

// One locked art and its first frame. The pixel pointer is good only while the handle stays
// locked; unlock_art clears both together.
struct ArtLock {
    CacheEntry* handle = nullptr;
    Art* art = nullptr;
    unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
};

MessageList g_messages;
bool g_messages_loaded = false;
ArtLock g_art[kArtCount];
std::vector<unsigned char> g_thumbnail;  // the selected slot's stored picture
std::vector<unsigned char> g_snapshot;   // the current game's picture
// -1 while no screen is open; g_buffer is this window's own buffer and is dropped with it.
int g_window = -1;
unsigned char* g_buffer = nullptr;
// The font in use before the screen opened, or -1 when there is none to put back.
int g_old_font = -1;
// Nonzero only when opening the screen paused a running map, so that closing resumes just what was
// stopped.
int g_map_was_running = 0;
int g_mode = 0;
int g_selected = 0;

// Each part runs from 0 to 31 and takes five bits of the table index: rgb(31, 18, 8) looks up
// 31744 + 576 + 8 = 32328. A larger value would spill into the next part.
int rgb(int r, int g, int b) { return color_index_of_rgb555[(r << 10) | (g << 5) | b]; }
int title_colour() { return rgb(18, 17, 3); }
int slot_colour() { return rgb(0, 31, 0); }
int selected_colour() { return rgb(31, 31, 11); }
int notice_colour() { return rgb(31, 18, 8); }

// Gives an empty text when the list is not loaded or the number is missing, so callers can measure
// and draw the result without a null test.
const char* text_of(int number) {
    static const char kNothing[] = "";
    if (!g_messages_loaded) return kNothing;
    MessageListItem item;
    item.number = number;
    return message_search(&g_messages, &item) == 1 ? item.text : kNothing;
}

// Does nothing when the list is already loaded. A list that was initialised but could not be read
// is released again, so false means there is nothing to free.
bool load_messages() {
    if (g_messages_loaded) return true;
    if (message_init(&g_messages) != 1) return false;
    if (message_load(&g_messages, "game\\lsgame.msg") != 1) {
        message_exit(&g_messages);
        return false;
    }
    g_messages_loaded = true;
    return true;
}

void free_messages() {
    if (!g_messages_loaded) return;
    message_exit(&g_messages);
    g_messages_loaded = false;
}

// Waits out the rest of a pass that began at start, polling, so that the
// background processes (and whatever moves the clock) keep running.
void pace(unsigned int start, unsigned int ms) {
    // A pass that already took its full time is not delayed; testing first also keeps the unsigned
    // subtraction from wrapping. With 15 ms spent of 41, the wait is 26.
    const unsigned int spent = timer_elapsed_since(start);
    if (spent < ms) timer_wait_with_input(ms - spent);
}

// A text drawn into a window buffer only when the whole of it lies inside.
void draw_text(unsigned char* buffer, int pitch, int height, int x, int y, const char* text,
               int colour) {
    // Measured in the current font, so the caller must have set the font it wants. A text that
    // would cross an edge is dropped whole rather than cut.
    const int width = text_string_width(text);
    if (buffer == nullptr || x < 0 || y < 0 || x + width > pitch || y + text_line_height() > height) {
        return;
    }
    text_draw_string(buffer + y * pitch + x, text, width, pitch, colour);
}

void draw_screen_text(int x, int y, const char* text, int colour) {
    draw_text(g_buffer, kWidth, kHeight, x, y, text, colour);
}

// The lines are message numbers, not texts, so the message list must be loaded before a box is
// shown. There is room for three; the callers pass one or two.
void show_box(int title, const int* lines, int line_count) {
    gsound_play_sfx_file("iisxxxx1");
    const char* texts[3] = {};
    for (int i = 0; i < line_count && i < 3; ++i) texts[i] = text_of(lines[i]);
    const int colour = notice_colour();
    dialog_out(text_of(title), line_count > 0 ? texts : nullptr, line_count, kDialogX, kDialogY, colour,
               nullptr, colour, kDialogOutLarge);
}

void show_save_failed() {
    const int lines[] = {kMsgSaveFailedLine};
    show_box(kMsgSaveFailed, lines, 1);
}

void show_load_failed() {
    const int lines[] = {kMsgLoadFailedLine};
    show_box(kMsgLoadFailed, lines, 1);
}

std::string slot_file(int slot) {
    char name[64];
    // Slots count from 0 but folders from 1: slot 0 is SLOT01 and slot 9 is SLOT10.
    std::snprintf(name, sizeof name, "SAVEGAME\\SLOT%02d\\SAVE.DAT", slot + 1);
    return name;
}

// The 640 x 380 map view scaled into a 224 x 133 picture.
void snap_map_view(unsigned char* into) {
    // Both cursors are hidden before the view is redrawn, so neither ends up in the picture. The
    // hex cursor comes back only if it was showing before.
    const int hex_visible = gmouse_hex_cursor_visible();
    if (hex_visible) gmouse_hide_hex_cursor();
    mouse_hide_cursor();
    tile_refresh_display();
    // Taken before the pointer comes back: showing it draws it into the view.
    if (map_window_buffer == nullptr) {
        std::memset(into, 0, kLoadSaveThumbnailSize);
    } else {
        // Both sides shrink by the same factor, 0.35 (640 to 224, 380 to 133), so the picture
        // keeps its proportions. The target must hold 29792 bytes.
        buf_copy_scaled(map_window_buffer, 640, 380, 640, into, kLoadSaveThumbnailWidth,
                        kLoadSaveThumbnailHeight, kLoadSaveThumbnailWidth);
    }
    mouse_show_cursor();
    if (hex_visible) gmouse_show_hex_cursor();
}

// Clears every entry after releasing it, so a second call, or one after a partly finished
// lock_art, releases nothing twice.
void unlock_art() {
    for (ArtLock& lock : g_art) {
        if (lock.handle != nullptr) art_unlock(lock.handle);
        lock = ArtLock{};
    }
}

// All or nothing: one art that is missing, has no pixels or has no size releases those already
// locked. The drawing code relies on this and uses the sizes and pixels of the arts unchecked.
bool lock_art() {
    for (int i = 0; i < kArtCount; ++i) {
        ArtLock& lock = g_art[i];
        lock.art = art_lock(art_id(kArtTypeInterface, kArtIndex[i], 0, 0, 0), &lock.handle);
        if (lock.art != nullptr) {
            lock.data = art_frame_data(lock.art, 0, 0);
            lock.width = art_frame_width(lock.art, 0, 0);
            lock.height = art_frame_height(lock.art, 0, 0);
        }
        if (lock.art == nullptr || lock.data == nullptr || lock.width <= 0 || lock.height <= 0) {
            unlock_art();
            return false;
        }
    }
    return true;
}

// Reads the slot's stored picture into the thumbnail buffer: true when read.
bool read_thumbnail(int slot) {
    // Goes straight to the picture without reading the rest of the header. g_thumbnail must
    // already have its full size, as its size is the number of bytes asked for.
    XFile* file = db_fopen(slot_file(slot).c_str(), "rb");
    if (file == nullptr) {
        debug_printf("\nLOADSAVE: ** (A) Error reading thumbnail #%d! **\n", slot);
        return false;
    }
    bool ok = false;
    if (db_fseek(file, kThumbnailOffset, SEEK_SET) != 0) {
        debug_printf("\nLOADSAVE: ** (B) Error reading thumbnail #%d! **\n", slot);
    } else if (db_fread(g_thumbnail.data(), 1, g_thumbnail.size(), file) != g_thumbnail.size()) {
        debug_printf("\nLOADSAVE: ** (C) Error reading thumbnail #%d! **\n", slot);
    } else {
        ok = true;
    }
    db_fclose(file);
    return ok;
}

// Copies the background art back over a rectangle of the screen.
void restore_background(int x, int y, int width, int height) {
    const ArtLock& back = g_art[kArtBackground];
    // Cut to whatever both the art and the screen can supply. A rectangle that starts beyond
    // either gets a size of zero or less and is refused below.
    width = std::min({width, back.width - x, kWidth - x});
    height = std::min({height, back.height - y, kHeight - y});
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || back.data == nullptr) return;
    buf_copy(back.data + y * back.width + x, width, height, back.width, g_buffer + y * kWidth + x, kWidth);
}

// Quick save that has to ask for a slot uses the same screen, so it counts as saving too.
bool is_save_mode() { return g_mode == kLsScreenSave || g_mode == kLsScreenQuickSave; }

void draw_picture() {
    const LoadSaveSlot* slot = loadsave_slot(g_selected);
    const unsigned char* picture = nullptr;
    if (slot->state == kSlotValid) {
        if (read_thumbnail(g_selected)) picture = g_thumbnail.data();
    } else if (is_save_mode()) {
        picture = g_snapshot.data();
    }
    // Both places a picture may stand in are given their background back
    // first: the stored picture and the stand-in for none need not cover
    // each other.
    const ArtLock& none = g_art[kArtNoPicture];
    const int none_width = std::min(none.width, kWidth - kNoPictureX);
    const int none_height = std::min(none.height, kHeight - kNoPictureY);
    // One column and one row short of the picture, the same 223 x 132 that is drawn below, so what
    // is restored matches what is covered.
    restore_background(kPictureX, kPictureY, kLoadSaveThumbnailWidth - 1, kLoadSaveThumbnailHeight - 1);
    restore_background(kNoPictureX, kNoPictureY, none_width, none_height);
    if (picture == nullptr && !is_save_mode()) {
        buf_copy(none.data, none_width, none_height, none.width, g_buffer + kNoPictureY * kWidth + kNoPictureX,
                 kWidth);
        return;
    }
    // Reached when saving over a valid slot whose picture could not be read: the place keeps its
    // bare background.
    if (picture == nullptr) return;
    // Only the drawn width is shortened; the source pitch stays the full 224, or each row would
    // start one pixel too early.
    buf_copy(picture, kLoadSaveThumbnailWidth - 1, kLoadSaveThumbnailHeight - 1,
             kLoadSaveThumbnailWidth, g_buffer + kPictureY * kWidth + kPictureX, kWidth);
}

void draw_list() {
    const int h = text_line_height();
    // The fill colour is taken from the window pixel just above the list. Nothing here may draw on
    // that row, or the next redraw would pick up the wrong colour.
    buf_fill(g_buffer + kListY * kWidth + kListX, kListWidth, kListHeight, kWidth,
             g_buffer[(kListY - 1) * kWidth + kListX]);
    const char* word = text_of(is_save_mode() ? kMsgSaveSlotWord : kMsgLoadSlotWord);
    int y = kListY;
    for (int i = 0; i < kLoadSaveSlotCount; ++i) {
        const int colour = i == g_selected ? selected_colour() : slot_colour();
        char line[128];
        std::snprintf(line, sizeof line, "[   %s %.2d:   ]", word, i + 1);
        draw_screen_text(kListX, y, line, colour);
        y += h;
        const LoadSaveSlot* slot = loadsave_slot(i);
        switch (slot->state) {
            case kSlotValid:
                // The comment is limited to the 30 characters its field holds in the file.
                std::snprintf(line, sizeof line, "%.*s", kCommentField, slot->comment);
                draw_screen_text(kListX, y, line, colour);
                break;
            case kSlotEmpty:
                std::snprintf(line, sizeof line, "       %s", text_of(kMsgEmpty));
                draw_screen_text(kListX, y, line, colour);
                break;
            // Corrupt and older slots keep the notice colour even when selected; only their
            // heading line shows the selection.
            case kSlotCorrupt:
                std::snprintf(line, sizeof line, "%s", text_of(kMsgCorrupt));
                draw_screen_text(kListX, y, line, notice_colour());
                break;
            default:
                std::snprintf(line, sizeof line, " %s", text_of(kMsgOlder));
                draw_screen_text(kListX, y, line, notice_colour());
                break;
        }
        // With the line added above, each slot takes 3 * h + 4 pixels. The click handling in
        // screen_pass divides by the same height, so both must change together. With h = 10 a slot
        // is 34 pixels and the fourth starts at 87 + 102 = 189.
        y += 2 * h + 4;
    }
}

// Draws the area and level names wrapped to the info box, each line a step right of and below the
// last. With h = 10 the lines start at (399, 279), (413, 291) and (427, 303).
void draw_place_lines(const LoadSaveSlot* slot, int h) {
    const char* area = map_get_area_name(slot->map);
    const char* level = map_get_elevation_name(slot->map, slot->elevation);
    char place[512];
    // A map of no area has only its level's name.
    const bool has_area = area != nullptr && area[0] != '\0';
    std::snprintf(place, sizeof place, "%s%s%s", has_area ? area : "", has_area ? " " : "", level != nullptr ? level : "");
    uint16_t offsets[kWordWrapMaxOffsets];
    uint16_t count = 0;
    // A place that cannot be wrapped is left out; the rest of the info still shows.
    if (word_wrap(place, kInfoWidth, offsets, &count) != 0) return;
    int x = 399;
    int y = 259 + 2 * h;
    // Each line runs from one offset to the next, so count offsets make count - 1 lines.
    for (int i = 0; i + 1 < count; ++i) {
        const size_t start = offsets[i];
        size_t end = offsets[i + 1];
        while (end > start && (place[end - 1] == ' ' || place[end - 1] == '\n')) --end;
        char line[512];
        // Copied out so that the line ends at its own last letter; the wrapped text itself has no
        // terminators between lines.
        std::snprintf(line, sizeof line, "%.*s", static_cast<int>(end - start), place + start);
        // Each line lies further right and lower: once one leaves the
        // window, the rest would too.
        if (x + text_string_width(line) > kWidth || y + h > kHeight) break;
        draw_screen_text(x, y, line, slot_colour());
        x += 14;
        y += h + 2;
    }
}

void draw_info() {
    // Wipes the previous slot's texts first, since the new ones may be shorter or lie elsewhere.
    restore_background(kInfoX, kInfoY, kInfoWidth, kInfoHeight);
    const int h = text_line_height();
    const LoadSaveSlot* slot = loadsave_slot(g_selected);
    char line[256];
    switch (slot->state) {
        case kSlotValid: {
            std::snprintf(line, sizeof line, "%.*s", kNameField, slot->character_name);
            draw_screen_text(kInfoX, kInfoY, line, slot_colour());
            // 600 units of game time make a minute. The hour and minute are then joined into one
            // decimal number: 486300 gives 810 minutes, which is 13 hours and 30 minutes, so 1330
            // is shown. The format pads nine o'clock to 0900.
            const unsigned int minutes = slot->game_time / 600;
            const unsigned int time = ((minutes / 60) % 24) * 100 + minutes % 60;
            std::snprintf(line, sizeof line, "%.2d %s %.4d   %.4u", slot->game_day,
                          text_of(kMsgMonthBase + slot->game_month), slot->game_year, time);
            draw_screen_text(397, 256 + h, line, slot_colour());
            draw_place_lines(slot, h);
            break;
        }
        case kSlotEmpty:
            draw_screen_text(404, 262, text_of(kMsgInfoEmpty), slot_colour());
            break;
        case kSlotCorrupt:
            draw_screen_text(404, 262, text_of(kMsgInfoCorrupt), notice_colour());
            break;
        default:
            draw_screen_text(400, 262, text_of(kMsgInfoOlder), notice_colour());
            break;
    }
}

// Redraws all three parts, then refreshes the window once. For a valid slot this reads the picture
// from its file each time, so callers do it only when something changed.
void draw_all() {
    draw_picture();
    draw_list();
    draw_info();
    win_refresh(g_window);
}

// Undoes only what is done before the map is paused, so it also serves when the messages fail to
// load. Later failures go through undo, which adds the rest.
void restore_after_failed_open() {
    free_messages();
    g_thumbnail.clear();
    g_snapshot.clear();
    if (g_old_font != -1) text_set_font(g_old_font);
}

// The size comes from the normal art. Note the order: this takes the press, release and exit
// codes, while button_add wants the exit code ahead of the other two; -1 sends nothing.
void add_button(int x, int y, int normal, int pressed, int press_code, int release_code,
                int exit_code) {
    const ArtLock& art = g_art[normal];
    button_add(g_window, x, y, art.width, art.height, -1, exit_code, press_code, release_code,
               art.data, g_art[pressed].data, nullptr, kButtonFlags);
}

// Runs the hold loop of an arrow pressed: the selection moves once, waits,
// then repeats ever faster until the arrow is let go.
void hold_arrow(int step, int released_code) {
    // Raised before its first use, so the first repeat waits 1000 / 5 = 200 ms. From pass 15 on it
    // grows by one each pass and reaches its limit of 24, about 41 ms, at pass 34.
    int rate = 4;
    for (int pass = 1;; ++pass) {
        const unsigned int start = timer_get_ticks();
        const bool slow = pass <= kHoldSlowPasses;
        bool move = pass == 1;
        if (!slow) {
            rate = std::min(rate + 1, 24);
            move = true;
        }
        if (move) {
            // Stops at the first and last slot instead of wrapping; at an end nothing is redrawn.
            const int next = std::clamp(g_selected + step, 0, kLoadSaveSlotCount - 1);
            if (next != g_selected) {
                g_selected = next;
                draw_all();
            }
        }
        // Leaving the arrow sends the same code as letting go of it, so either ends the hold.
        // Other input arriving meanwhile is taken and dropped.
        if (input_get_event() == released_code) break;
        // Leaves at once when the game is told to end; the next screen_pass then sees the same
        // flag and closes the screen.
        if (game_loop_exit != 0) break;
        pace(start, slow ? kPassMs : 1000u / rate);
    }
}

// Neither value may be -1, which screen_pass returns for a screen that goes on.
enum LoopResult { kLoopCancelled, kLoopDone };

// One pass of the screen loop; -1 while the loop goes on.
int screen_pass(int* last_clicked, int* passes_since_click) {
    const int code = input_get_event();
    // Tested ahead of everything else, so a game told to end, even from inside a box, closes the
    // screen as Cancel does.
    if (code == kKeyEsc || code == kCodeCancel || game_loop_exit != 0) return kLoopCancelled;
    // Kept so that the screen is redrawn only if this pass moved the selection.
    const int before = g_selected;
    bool done = false;
    switch (code) {
        case kKeyEnter:
        case kCodeDone:
            done = true;
            break;
        case kKeyCtrlQ:
        case kKeyCtrlX:
        case kKeyF10:
            game_quit_with_confirm();
            // The player may have refused to quit; only a set flag ends the screen.
            if (game_loop_exit != 0) return kLoopCancelled;
            break;
        case '+':
        case '=':
            options_brightness_up();
            break;
        case '-':
        case '_':
            options_brightness_down();
            break;
        case kKeyHome:
            // Moving by key also forgets the last click, so a later single click on that slot only
            // selects it.
            g_selected = 0;
            *last_clicked = -1;
            break;
        case kKeyEnd:
            g_selected = kLoadSaveSlotCount - 1;
            *last_clicked = -1;
            break;
        case kKeyUp:
            g_selected = std::max(g_selected - 1, 0);
            *last_clicked = -1;
            break;
        case kKeyDown:
            g_selected = std::min(g_selected + 1, kLoadSaveSlotCount - 1);
            *last_clicked = -1;
            break;
        case kCodeList: {
            int x = 0;
            int y = 0;
            mouse_get_position(&x, &y);
            // Turns the height of the click into a slot: with h = 10 and y = 190, (190 - 79) / 34
            // is 3, the fourth slot. A click below the last slot is clamped to it.
            const int slot =
                std::clamp((y - kListClickOrigin) / (3 * text_line_height() + 4), 0, kLoadSaveSlotCount - 1);
            g_selected = slot;
            // The second click on the same slot acts as Done; the first one only selects.
            if (slot == *last_clicked) {
                gsound_play_sfx_file("ib1p1xx1");
                done = true;
            }
            *last_clicked = slot;
            *passes_since_click = 0;
            break;
        }
        case kCodeUpPressed:
            hold_arrow(-1, kCodeUpReleased);
            *last_clicked = -1;
            break;
        case kCodeDownPressed:
            hold_arrow(1, kCodeDownReleased);
            *last_clicked = -1;
            break;
        default:
            break;
    }
    // Comes before the result is returned, so the chosen slot is already shown as selected when a
    // question or comment window appears over the screen.
    if (g_selected != before) draw_all();
    if (done) return kLoopDone;
    // A click is a double click only when the second comes soon after it.
    if (++*passes_since_click >= kForgetClickPasses) *last_clicked = -1;
    return -1;
}

// The screen loop, handing Done to on_done: 1 ends the screen with that
// result, 0 keeps it open, -1 ends it with -1.
template <typename OnDone>
int run_screen(OnDone on_done) {
    int last_clicked = -1;
    int passes = 0;
    for (;;) {
        const unsigned int start = timer_get_ticks();
        const int pass = screen_pass(&last_clicked, &passes);
        if (pass == kLoopCancelled) return 0;
        if (pass == kLoopDone) {
            const int result = on_done();
            // Any nonzero value passes through unchanged. SaveGame depends on this for its own -2,
            // which marks a screen that is already closed.
            if (result != 0) return result;
            // Without this, a single click on the same slot soon after a refused or failed choice
            // would count as Done again.
            last_clicked = -1;
        }
        pace(start, kPassMs);
    }
}

// Scans the slots; on failure the screen shows why and closes.
bool scan_or_close(int mode) {
    // On false the window, arts and messages are already gone, so the caller must return without
    // drawing or closing again.
    if (loadsave_scan_slots() != -1) return true;
    win_refresh(g_window);
    const int lines[] = {kMsgNoFolders + 1, kMsgNoFolders + 2};
    // The box comes before the close because its texts are in the message list that closing frees.
    show_box(kMsgNoFolders, lines, 2);
    loadsave_screen_close(mode);
    return false;
}

// Shows no box: by the time it is called the failed open has released its messages and put back
// the map and cursor.
int open_failed() {
    debug_printf("\nLOADSAVE: ** Error loading save game screen data! **\n");
    return -1;
}

}  // namespace

int loadsave_take_snapshot() {
    // Sized here because a quick save without a screen never runs loadsave_screen_open, which
    // sizes it otherwise.
    g_snapshot.assign(kLoadSaveThumbnailSize, 0);
    snap_map_view(g_snapshot.data());
    return 1;
}

// Returns 0 with the frame, labels and buttons drawn but no slots; the caller must scan the slots
// and call draw_all. On -1 the steps already taken have been undone, and loadsave_screen_close is
// not needed.
int loadsave_screen_open(int mode) {
    g_mode = mode;
    g_old_font = text_get_font();
    text_set_font(kTitleFont);
    if (!load_messages()) {
        restore_after_failed_open();
        return -1;
    }
    g_thumbnail.assign(kLoadSaveThumbnailSize, 0);
    g_snapshot.assign(kLoadSaveThumbnailSize, 0);

    // From the main menu there is no map to pause. The result is kept so that a map already paused
    // by someone else is not resumed on closing.
    g_map_was_running = mode != kLsScreenLoadFromMenu ? map_pause_processing() : 0;
    cycle_disable();
    gmouse_set_cursor_shape(kCursorArrow);
    // Only the saving modes show or store this picture; the loading modes leave it as zeros and
    // never draw it.
    if (mode == kLsScreenSave || mode == kLsScreenQuickSave) snap_map_view(g_snapshot.data());

    // Gives back fonts, messages, pictures, map and colour cycling, but not the arts. lock_art
    // releases its own on failure, so only the later window failure has to call unlock_art as
    // well.
    auto undo = [&]() {
        restore_after_failed_open();
        if (g_map_was_running) map_resume_processing();
        g_map_was_running = 0;
        cycle_enable();
        gmouse_set_cursor_shape(kCursorArrow);
    };
    if (!lock_art()) {
        undo();
        return -1;
    }
    g_window = win_add(0, 0, kWidth, kHeight, kColorWindowBackground, kScreenWindowFlags);
    g_buffer = g_window != -1 ? win_get_buf(g_window) : nullptr;
    if (g_buffer == nullptr) {
        if (g_window != -1) win_remove(g_window);
        g_window = -1;
        unlock_art();
        undo();
        return -1;
    }
    const ArtLock& back = g_art[kArtBackground];
    // Copies the smaller of art and screen, so a background of another size neither reads past its
    // pixels nor writes past the window.
    buf_copy(back.data, std::min(back.width, kWidth), std::min(back.height, kHeight), back.width,
             g_buffer, kWidth);

    const int colour = title_colour();
    draw_screen_text(48, 27, text_of(kTitleByMode[mode]), colour);
    draw_screen_text(410, 348, text_of(kMsgDone), colour);
    draw_screen_text(515, 348, text_of(kMsgCancel), colour);

    // Done and Cancel send their code only on release, so pressing and then sliding off does
    // nothing.
    add_button(391, 349, kArtButtonUp, kArtButtonDown, -1, kCodeDone, -1);
    add_button(495, 349, kArtButtonUp, kArtButtonDown, -1, kCodeCancel, -1);
    // The release code doubles as the exit code: hold_arrow waits for exactly this code, and would
    // otherwise go on after the pointer left the arrow.
    add_button(35, 58, kArtUpOff, kArtUpOn, kCodeUpPressed, kCodeUpReleased, kCodeUpReleased);
    add_button(35, 58 + g_art[kArtUpOn].height, kArtDownOff, kArtDownOn, kCodeDownPressed,
               kCodeDownReleased, kCodeDownReleased);
    // An invisible button over the whole list. It says only that the list was clicked; screen_pass
    // asks the mouse where.
    button_add(g_window, kListX, kListY, kListWidth, kListHeight, -1, -1, -1, kCodeList, nullptr,
               nullptr, nullptr, kButtonFlags);
    // The labels above need the title font and the slots this one. It stays set while the screen
    // is open, because both the list's layout and its click rows use its line height.
    text_set_font(kTextFont);
    return 0;
}

void loadsave_screen_close(int mode) {
    if (g_window != -1) win_remove(g_window);
    g_window = -1;
    g_buffer = nullptr;
    if (g_old_font != -1) text_set_font(g_old_font);
    g_old_font = -1;
    free_messages();
    unlock_art();
    g_thumbnail.clear();
    g_snapshot.clear();
    // The mode matters only for the main menu, so SaveGame and LoadGame may close a quick screen
    // with the plain mode.
    if (mode != kLsScreenLoadFromMenu && g_map_was_running) map_resume_processing();
    g_map_was_running = 0;
    cycle_enable();
    gmouse_set_cursor_shape(kCursorArrow);
}

// Edits a copy and writes it back only when the result is 0, so a cancel (-1) or a refused
// character (1, possible only with bit 0 of flags) leaves the caller's text as it was. The text
// must have room for max_length characters and a terminator.
int loadsave_edit_text(int window, int done_code, int cancel_code, char* text, int max_length,
                       int x, int y, int text_colour, int background_colour, int flags) {
    unsigned char* buffer = win_get_buf(window);
    const int pitch = win_get_width(window);
    const int height = win_get_height(window);
    if (buffer == nullptr || text == nullptr) return -1;
    // At most 255, which leaves the terminator its place in the 256-byte copy.
    max_length = std::clamp(max_length, 0, 255);
    char edit[256];
    std::snprintf(edit, sizeof edit, "%s", text);
    size_t length = std::strlen(edit);

    const int h = text_line_height();
    // A block a little narrower than "_", yet never so thin that it hides.
    const int cursor_width = std::max(kMinCursorWidth, text_string_width("_") - 4);
    // Wide enough for the longest text in the widest letter plus one more for the cursor, then cut
    // at the window's right edge.
    const int field_width =
        std::clamp((max_length + 1) * text_max_glyph_width(), 1, std::max(1, pitch - x));
    const int field_height = std::min(h, height - y);
    auto draw = [&](bool cursor_on) {
        if (field_height <= 0 || x < 0 || y < 0 || x >= pitch) return;
        // The whole field is wiped first, which removes both the old cursor and any letters just
        // deleted.
        buf_fill(buffer + y * pitch + x, field_width, field_height, pitch, background_colour);
        const int width = std::min(text_string_width(edit), field_width);
        text_draw_string(buffer + y * pitch + x, edit, width, pitch, text_colour);
        const int cursor_x = x + width;
        // A cursor that would stick out of the field is left out, so the fill stays inside it.
        if (cursor_x + cursor_width <= x + field_width) {
            buf_fill(buffer + y * pitch + cursor_x, cursor_width, field_height, pitch,
                     cursor_on ? text_colour : background_colour);
        }
        win_refresh(window);
    };

    bool first_key = true;
    bool cursor_on = true;
    int blink = 0;
    draw(cursor_on);
    int result = 0;
    for (;;) {
        const unsigned int start = timer_get_ticks();
        const int code = input_get_event();
        bool changed = false;
        if (code == done_code || code == kKeyEnter) {
            result = 0;
            break;
        }
        // A game told to end leaves the field as a cancel would.
        if (code == cancel_code || code == kKeyEsc || game_loop_exit != 0) {
            result = -1;
            break;
        }
        if (code == kKeyDelete || code == kKeyBackspace) {
            if (length > 0) {
                // The first key on an old comment replaces it whole.
                length = first_key ? 0 : length - 1;
                edit[length] = '\0';
                changed = true;
            }
        } else if (code >= ' ' && code <= 'z') {
            // With bit 0 set, a character that file names do not allow ends the edit at once with
            // 1.
            if ((flags & 1) != 0 && CharEditIsFileNameChar(code) == 0) {
                result = 1;
                break;
            }
            // A full field ignores further letters but goes on taking keys.
            if (length < static_cast<size_t>(max_length)) {
                edit[length++] = static_cast<char>(code);
                edit[length] = '\0';
                changed = true;
            }
        }
        // Any event uses up the first key, so typing a letter adds to the old text and a Backspace
        // after it removes just that letter.
        if (code != -1) first_key = false;
        // Three passes of 41 ms: the cursor changes about every 123 ms.
        if (++blink >= 3) {
            blink = 0;
            cursor_on = !cursor_on;
            changed = true;
        }
        if (changed) draw(cursor_on);
        pace(start, kPassMs);
    }
    // One more than the length, to take the terminator along.
    if (result == 0) std::memcpy(text, edit, length + 1);
    return result;
}

// Returns 1 when a comment was accepted, 0 when cancelled and -1 when the window could not be
// made. It draws with the screen's locked arts and messages, so the slot screen must be open.
int loadsave_comment_window(int slot) {
    const ArtLock& art = g_art[kArtComment];
    if (art.data == nullptr) return -1;
    const int window =
        win_add(kDialogX, kDialogY, art.width, art.height, kColorWindowBackground, kScreenWindowFlags);
    if (window == -1) return -1;
    unsigned char* buffer = win_get_buf(window);
    if (buffer == nullptr) {
        win_remove(window);
        return -1;
    }
    buf_copy(art.data, art.width, art.height, art.width, buffer, art.width);

    // Kept to be put back at the end: the slot screen underneath goes on measuring its list in its
    // own font.
    const int font = text_get_font();
    text_set_font(kTitleFont);
    const int colour = title_colour();
    draw_text(buffer, art.width, art.height, 56, 57, text_of(kMsgDone), colour);
    draw_text(buffer, art.width, art.height, 181, 57, text_of(kMsgCancel), colour);
    const char* title = text_of(kMsgCommentTitle);
    draw_text(buffer, art.width, art.height, (art.width - text_string_width(title)) / 2, 7, title,
              colour);
    text_set_font(kTextFont);
    const ArtLock& up = g_art[kArtButtonUp];
    const ArtLock& down = g_art[kArtButtonDown];
    button_add(window, 34, 58, up.width, up.height, -1, -1, -1, kCodeCommentDone, up.data, down.data,
               nullptr, kButtonFlags);
    button_add(window, 160, 58, up.width, up.height, -1, -1, -1, kCodeCommentCancel, up.data,
               down.data, nullptr, kButtonFlags);
    win_refresh(window);

    LoadSaveSlot* record = loadsave_slot(slot);
    char text[kCommentField + 1] = {};
    // Only a valid slot offers its old comment for editing; the others start empty.
    if (record->state == kSlotValid) {
        std::snprintf(text, sizeof text, "%.*s", kCommentField, record->comment);
    }
    const int field_x = 24;
    const int field_y = 35;
    // The field is wiped in the colour of the art at its own corner, so it blends in. If that
    // corner lies outside the art, the title colour stands in.
    const int background = field_y < art.height && field_x < art.width
                               ? buffer[field_y * art.width + field_x]
                               : colour;
    // At most 29 letters, one fewer than the 30-byte field. With flags 0 no character is refused,
    // so the result is either 0 or -1.
    const int edited = loadsave_edit_text(window, kCodeCommentDone, kCodeCommentCancel, text,
                                          kCommentField - 1, field_x, field_y, slot_colour(),
                                          background, 0);
    int result = 0;
    if (edited == 0) {
        // Changes the record in memory at once, before anything is saved. After a failed save the
        // caller scans the slots again, which brings back the comment in the file.
        std::snprintf(record->comment, sizeof record->comment, "%.*s", kCommentField, text);
        result = 1;
    }
    text_set_font(font);
    win_remove(window);
    return result;
}

// Returns 1 when saved, 0 when cancelled and -1 on failure. Mode 2 is quick save, which skips the
// screen once a slot has been chosen for it.
int SaveGame(int mode) {
    loadsave_root();
    if (mode == 2 && loadsave_quick_slot_valid) {
        // The slot's record is read again so that its comment stays.
        if (XFile* file = db_fopen(slot_file(loadsave_current_slot).c_str(), "rb")) {
            loadsave_read_header(file, loadsave_current_slot);
            db_fclose(file);
        }
        loadsave_take_snapshot();
        // Only the pointer is handed over, so g_snapshot must stay untouched until the save has
        // returned; it is cleared just after.
        loadsave_set_thumbnail(g_snapshot.data());
        const int saved = loadsave_save_slot();
        g_snapshot.clear();
        gmouse_set_cursor_shape(kCursorArrow);
        if (saved != -1) return 1;
        // The box's texts are the screens' own.
        const bool loaded = load_messages();
        show_save_failed();
        // No screen is open on this path, so the list was loaded for this box alone and is freed
        // again.
        if (loaded) free_messages();
        return -1;
    }

    // Cleared until a quick save through the screen succeeds, so after a cancel, a failure or an
    // ordinary save the next quick save asks for a slot.
    loadsave_quick_slot_valid = 0;
    const int screen = mode == 2 ? kLsScreenQuickSave : kLsScreenSave;
    if (loadsave_screen_open(screen) == -1) return open_failed();
    if (!scan_or_close(screen)) return -1;
    // Starts on the slot last used, kept in range because it indexes the slots without further
    // tests.
    g_selected = std::clamp(loadsave_current_slot, 0, kLoadSaveSlotCount - 1);
    draw_all();

    const int result = run_screen([&]() -> int {
        const LoadSaveSlot* slot = loadsave_slot(g_selected);
        // Only a valid slot is asked about; empty, corrupt and older ones are overwritten without
        // a question.
        if (slot->state == kSlotValid) {
            const char* question = text_of(kMsgOverwrite);
            const int colour = notice_colour();
            if (dialog_out(question, nullptr, 0, kDialogX, kDialogY, colour, nullptr, colour,
                           kDialogOutYesNo) != 1) {
                return 0;
            }
        }
        const int comment = loadsave_comment_window(g_selected);
        // Cancelling the comment returns to the slot list, not to the game.
        if (comment == 0) return 0;
        if (comment == -1) {
            debug_printf("\nLOADSAVE: ** Error getting save file comment **\n");
            show_save_failed();
            return 0;
        }
        // Set before saving because loadsave_save_slot takes its slot from here.
        loadsave_current_slot = g_selected;
        loadsave_set_thumbnail(g_snapshot.data());
        if (loadsave_save_slot() == 0) return 1;
        show_save_failed();
        // The failed attempt may have left the record different from the file, so every slot is
        // read again before redrawing. If that fails too, the screen is already closed and -2 says
        // so.
        if (!scan_or_close(screen)) return -2;
        draw_all();
        return 0;
    });
    // Skips the close below, which scan_or_close has already done.
    if (result == -2) return -1;

    gmouse_set_cursor_shape(kCursorArrow);
    loadsave_screen_close(kLsScreenSave);
    // Comes after the close, so the map is redrawn where the window had been.
    tile_refresh_display();
    if (mode == 2 && result == 1) loadsave_quick_slot_valid = 1;
    return result;
}

// Returns 1 when loaded and 0 when the screen was left without a load. It returns -1 when the
// screen could not be shown or a quick load failed. Mode 0 comes from the main menu, 1 from the
// game, and 2 is quick load.
int LoadGame(int mode) {
    loadsave_root();
    if (mode == 2 && loadsave_quick_slot_valid) {
        // A black window hides the view while the world is being replaced. If it cannot be made,
        // the load goes ahead without it.
        const int window = win_add(0, 0, kWidth, kHeight, kColorWindowBackground, kBlackWindowFlags);
        if (window != -1) {
            if (unsigned char* buffer = win_get_buf(window)) {
                std::memset(buffer, color_index_of_rgb555[0], kWidth * kHeight);
            }
            win_refresh(window);
        }
        const int loaded = loadsave_load_slot(loadsave_current_slot);
        if (window != -1) win_remove(window);
        gmouse_set_cursor_shape(kCursorArrow);
        if (loaded != -1) return 1;
        const bool messages = load_messages();
        show_load_failed();
        if (messages) free_messages();
        // The game that was running is not carried on after a failed load: a new map takes its
        // place and the main loop is told to end. The box is shown first.
        map_new_map();
        game_loop_exit = 2;
        return -1;
    }

    loadsave_quick_slot_valid = 0;
    // Any mode other than 0 or 1 opens the quick load screen.
    const int screen = mode == 0 ? kLsScreenLoadFromMenu : mode == 1 ? kLsScreenLoad : kLsScreenQuickLoad;
    if (loadsave_screen_open(screen) == -1) return open_failed();
    if (loadsave_scan_slots() == -1) {
        gmouse_set_cursor_shape(kCursorArrow);
        win_refresh(g_window);
        const int lines[] = {kMsgNoFolders + 1, kMsgNoFolders + 2};
        show_box(kMsgNoFolders, lines, 2);
        loadsave_screen_close(screen);
        return -1;
    }
    g_selected = std::clamp(loadsave_current_slot, 0, kLoadSaveSlotCount - 1);
    draw_all();

    const int result = run_screen([&]() -> int {
        const LoadSaveSlot* slot = loadsave_slot(g_selected);
        // Slots that cannot be loaded return 0 and keep the screen open for another choice; an
        // empty one does so without a box.
        switch (slot->state) {
            case kSlotEmpty:
                return 0;
            case kSlotOlderVersion: {
                const int lines[] = {kMsgLoadOlderLine, kMsgLoadFailedLine};
                show_box(kMsgLoadFailed, lines, 2);
                return 0;
            }
            case kSlotCorrupt:
                show_load_failed();
                return 0;
            default:
                break;
        }
        if (loadsave_load_slot(g_selected) != -1) return 1;
        gmouse_set_cursor_shape(kCursorArrow);
        show_load_failed();
        map_new_map();
        // The next pass sees this and closes the screen.
        game_loop_exit = 2;
        // The screen then ends as if cancelled, so a load that failed here makes LoadGame return
        // 0, not -1. The caller can tell it from a cancel only by game_loop_exit.
        return 0;
    });

    loadsave_screen_close(mode == 0 ? kLsScreenLoadFromMenu : kLsScreenLoad);
    // From now on quick save and quick load use this slot without asking, until a screen is opened
    // again.
    if (mode == 2 && result == 1) loadsave_quick_slot_valid = 1;
    return result;
}
