/*
 * Shows modal boxes and waits in them for an answer. dialog_out picks a small or large layout,
 * draws the art, buttons and text into the window's buffer, then loops on input until a key or
 * button code decides. The two file dialogs share file_dialog, which calls build to set up the
 * window, run to handle input and redraw to repaint list and name field. What a box acquires sits
 * in a Held, and release must be called on each way out, since no destructor does it. Drawing goes
 * through helpers that check or cut against the buffer's size.
 */
#include "game/dbox.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/editor.h"
#include "game/gsound.h"
#include "game/main.h"
#include "game/message.h"
#include "game/strparse.h"
#include "plib/color.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"

namespace {

constexpr int kWindowFlags = kWinStayOnTop | kWinModal;
constexpr int kButtonFlags = kButtonTransparent;

enum {
    kMsgDone = 100,
    kMsgYes = 101,
    kMsgNo = 102,
    kMsgCancel = 103,
};
enum {
    kCodeFirst = 500,
    kCodeSecond = 501,
    kCodeList = 502,
    kCodeDownRelease = 503,
    kCodeDownPress = 504,
    kCodeUpRelease = 505,
    kCodeUpPress = 506,
};
enum {
    kKeyBackspace = 8,
    kKeyEnter = 13,
    kKeyEsc = 27,
    kKeyHome = 327,
    kKeyUp = 328,
    kKeyEnd = 335,
    kKeyDown = 336,
    kKeyDelete = 339,
};

// Art number and pixel positions of one box size. The text block is centred over centring_lines
// lines counted from first_row; margin is the x of left-aligned text.
struct Layout {
    int background;
    int first_row;
    int margin;
    int button_row;
    int two_button_x;
    int centring_lines;
};
constexpr Layout kSmall = {218, 23, 29, 81, 51, 5};
constexpr Layout kLarge = {217, 27, 29, 98, 37, 6};

// An interface art locked with its size.
struct BoxArt {
    CacheEntry* handle = nullptr;
    unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
};

// On failure the art is left empty, so a later unlock of it does nothing and callers can release
// their whole set without tracking which locks succeeded.
bool lock(BoxArt* art, int index) {
    art->data = art_lock_frame_data_and_size(art_id(kArtTypeInterface, index, 0, 0, 0), &art->handle,
                                             &art->width, &art->height);
    if (art->data == nullptr || art->width < 1 || art->height < 1) {
        if (art->handle != nullptr) art_unlock(art->handle);
        *art = BoxArt{};
        return false;
    }
    return true;
}

void unlock(BoxArt* art) {
    if (art->handle != nullptr) art_unlock(art->handle);
    *art = BoxArt{};
}

// Copies the art to (x, y) of a buffer of width x height, cut to the buffer.
void blit(const BoxArt& art, unsigned char* dst, int width, int height, int x, int y, bool transparent) {
    if (art.data == nullptr || dst == nullptr) return;
    int src_x = 0, src_y = 0, w = art.width, h = art.height;
    // A negative position skips the hidden part of the source: x = -10 with an art 50 wide starts
    // at source column 10 and copies 40 columns to column 0.
    if (x < 0) {
        src_x = -x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        src_y = -y;
        h += y;
        y = 0;
    }
    w = std::min(w, width - x);
    h = std::min(h, height - y);
    if (w <= 0 || h <= 0) return;
    const unsigned char* src = art.data + static_cast<size_t>(src_y) * art.width + src_x;
    unsigned char* out = dst + static_cast<size_t>(y) * width + x;
    if (transparent) buf_copy_transparent(src, w, h, art.width, out, width);
    else buf_copy(src, w, h, art.width, out, width);
}

// A text is drawn only when it lies wholly inside the buffer, so that a
// box given more lines than it can hold never writes outside its window.
void draw_text(unsigned char* buffer, int width, int height, int x, int y, const char* text, int colour) {
    if (buffer == nullptr || text == nullptr) return;
    const int w = text_string_width(text);
    if (x < 0 || y < 0 || x + w > width || y + text_line_height() > height) return;
    text_draw_string(buffer + static_cast<size_t>(y) * width + x, text, w, width, colour);
}

// Draws the text cut at max_width pixels, when its rows lie inside.
void draw_text_cut(unsigned char* buffer, int width, int height, int x, int y, const char* text, int max_width,
                   int colour) {
    if (buffer == nullptr || text == nullptr || x < 0 || x >= width || y < 0) return;
    if (y + text_line_height() > height) return;
    text_draw_string(buffer + static_cast<size_t>(y) * width + x, text, std::min(max_width, width - x), width,
                     colour);
}

// Each component must lie in 0-31, as the three are packed into 15 bits: (31, 0, 0) gives index
// 31744.
int rgb(int red, int green, int blue) { return color_index_of_rgb555[(red << 10) | (green << 5) | blue]; }

int label_colour() { return rgb(18, 17, 3); }

// loaded turns true as soon as the list is initialised, before the file is read, so that
// Held::release frees the list even when message_load fails.
bool load_messages(MessageList* list, bool* loaded) {
    *loaded = false;
    if (message_init(list) != 1) return false;
    *loaded = true;
    char path[64];
    std::snprintf(path, sizeof path, "%s%s", "game\\", "DBOX.MSG");
    return message_load(list, path) == 1;
}

const char* text_of(MessageList* list, int number) {
    MessageListItem item;
    item.number = number;
    return message_search(list, &item) == 1 ? item.text : nullptr;
}

// What one box holds while it is shown, released in one place.
struct Held {
    int window = -1;
    int font = 0;
    BoxArt arts[8];
    bool messages_loaded = false;
    MessageList messages;

    // The window goes first, because its buttons were given pointers into the locked arts. Fields
    // are reset on the way, so a second call frees nothing twice. font must have been stored
    // before any call, since it is put back here.
    void release() {
        if (window != -1) win_remove(window);
        window = -1;
        for (BoxArt& art : arts) unlock(&art);
        if (messages_loaded) message_exit(&messages);
        messages_loaded = false;
        text_set_font(font);
    }
};

// Adds a button of art 8 / 9 with the first plate's sounds.
void add_button(int window, const BoxArt& up, const BoxArt& down, int x, int y, int press, int release_code,
                int exit_code) {
    if (up.width != down.width || up.height != down.height) return;
    const int id = button_add(window, x, y, up.width, up.height, -1, exit_code, press, release_code, up.data,
                              down.data, nullptr, kButtonFlags);
    if (id != -1) button_set_sound_callbacks(id, gsound_play_button1_press, gsound_play_button1_release);
}

}  // namespace

namespace {
DboxWatch g_watch = nullptr;
}  // namespace

// There is one slot: a new watch replaces the previous one.
void dbox_set_watch(DboxWatch watch) { g_watch = watch; }

int dialog_out(const char* title, const char** lines, int line_count, int x, int y, int title_colour,
               const char* second_label, int body_colour, int flags) {
    // Without an array the count drops to 0, so the loops below never touch lines.
    if (lines == nullptr || line_count < 0) line_count = 0;
    Held held;
    held.font = text_get_font();
    const bool yes_no = (flags & kDialogOutYesNo) != 0;
    const bool has_second = second_label != nullptr || yes_no;
    // A yes/no box always needs its two buttons, so the no-buttons flag loses to it.
    if (yes_no) flags = (flags | kDialogOutLarge) & ~kDialogOutNoButtons;

    int widest = title != nullptr ? text_string_width(title) : 0;
    for (int i = 0; i < line_count; ++i) {
        if (lines[i] != nullptr) widest = std::max(widest, text_string_width(lines[i]));
    }
    const int count = line_count + (title != nullptr ? 1 : 0);
    bool large;
    // Two buttons need the wide art, so has_second outranks the never-large flag. Otherwise size
    // follows content: a title with five lines makes a count of 6 and gives the large box, a title
    // with four stays small if no text is wider than 168 pixels.
    if ((flags & kDialogOutLarge) != 0 || has_second) large = true;
    else if ((flags & kDialogOutNeverLarge) != 0) large = false;
    else large = widest > 168 || count > 5;
    const Layout& layout = large ? kLarge : kSmall;

    BoxArt& background = held.arts[0];
    if (!lock(&background, layout.background)) {
        held.release();
        return -1;
    }
    const int w = background.width;
    const int h = background.height;
    held.window = win_add(x, y, w, h, kColorWindowBackground, kWindowFlags);
    if (held.window == -1) {
        held.release();
        return -1;
    }
    unsigned char* buffer = win_get_buf(held.window);
    blit(background, buffer, w, h, 0, 0, false);

    const bool buttons = (flags & kDialogOutNoButtons) == 0;
    // With neither buttons nor a second label no plate is drawn, and the box is then answered from
    // the keyboard.
    if (buttons || has_second) {
        BoxArt& plate = held.arts[1];
        BoxArt& down = held.arts[2];
        BoxArt& up = held.arts[3];
        if (!lock(&plate, 209) || !lock(&down, 9) || !lock(&up, 8)) {
            held.release();
            return -1;
        }
        const int row = layout.button_row;
        // A single plate is centred; with a second one the first moves to the layout's fixed x to
        // leave room on its right.
        const int plate_x = has_second ? layout.two_button_x : (w - plate.width) / 2;
        const int colour = label_colour();
        if (buttons) {
            blit(plate, buffer, w, h, plate_x, row, false);
            if (!load_messages(&held.messages, &held.messages_loaded)) {
                held.release();
                return -1;
            }
            text_set_font(103);
            draw_text(buffer, w, h, plate_x + 35, row + 3, text_of(&held.messages, yes_no ? kMsgYes : kMsgDone),
                      colour);
            add_button(held.window, up, down, plate_x + 13, row + 4, -1, kCodeFirst, -1);
            if (has_second && large) {
                const int second_x = plate_x + plate.width;
                // The second group repeats the first one's offsets, shifted by 24 from the first
                // plate's right edge: label at 24 + 35 = 59, button at 24 + 13 = 37.
                blit(plate, buffer, w, h, second_x + 24, row, true);
                draw_text(buffer, w, h, second_x + 59, row + 3,
                          yes_no ? text_of(&held.messages, kMsgNo) : second_label, colour);
                add_button(held.window, up, down, second_x + 37, row + 4, -1, kCodeSecond, -1);
            }
        } else {
            // Without buttons a second label alone takes the first place.
            text_set_font(103);
            blit(plate, buffer, w, h, plate_x, row, false);
            draw_text(buffer, w, h, plate_x + 35, row + 3, second_label, colour);
            add_button(held.window, up, down, plate_x + 13, row + 4, -1, kCodeSecond, -1);
        }
    }

    // The labels were drawn in font 103; line height and the centring below have to be measured in
    // the body font, so the switch comes first.
    text_set_font(101);
    const int line_height = text_line_height();
    int top = layout.first_row;
    if ((flags & kDialogOutAlignTop) == 0) {
        top += (line_height * layout.centring_lines) / 2 - (count * line_height) / 2;
    }
    const bool left = (flags & kDialogOutAlignLeft) != 0;
    // A centred text wider than the box gets a negative x, which draw_text refuses.
    auto place = [&](const char* text) { return left ? layout.margin : (w - text_string_width(text)) / 2; };
    // Collects title and unwrapped lines for the watch: title "A" with lines "B" and "C" becomes
    // "A|B|C". NULL lines are left out.
    std::string record = title != nullptr ? title : "";
    if (title != nullptr) {
        draw_text(buffer, w, h, place(title), top, title, title_colour);
        top += line_height;
    }
    for (int i = 0; i < line_count; ++i) {
        const char* line = lines[i];
        if (line == nullptr) continue;
        record += '|';
        record += line;
        // Lines within w - 26 pixels, 13 to each side when centred, are drawn whole; longer ones
        // are wrapped to that width.
        if (text_string_width(line) <= w - 26) {
            draw_text(buffer, w, h, place(line), top, line, body_colour);
            top += line_height;
            continue;
        }
        uint16_t offsets[kWordWrapMaxOffsets];
        uint16_t offset_count = 0;
        if (word_wrap(line, w - 26, offsets, &offset_count) != 0) {
            debug_printf("\nError: dialog_out");
            continue;
        }
        // Neighbouring offsets bound one piece, so n offsets make n - 1 rows. With offsets 0, 12
        // and 20 the rows are characters 0-11 and 12-19.
        for (int piece = 0; piece + 1 < offset_count; ++piece) {
            char text[260];
            // Cuts a piece at 259 characters to leave room for the terminator in text.
            const size_t length = std::min<size_t>(offsets[piece + 1] - offsets[piece], sizeof text - 1);
            std::memcpy(text, line + offsets[piece], length);
            text[length] = 0;
            draw_text(buffer, w, h, place(text), top, text, body_colour);
            top += line_height;
        }
    }
    // The string belongs to this call, so a watch that wants to keep it must copy it.
    if (g_watch != nullptr) g_watch(record.c_str());
    win_refresh(held.window);

    int answer = -1;
    while (answer == -1) {
        const int code = input_get_event();
        if (code == kKeyEnter) {
            // Enter involves no button, so the click sound that a button would make is played
            // here.
            gsound_play_sfx_file("ib1p1xx1");
            answer = 1;
        } else if (code == kCodeFirst) {
            answer = 1;
        } else if (code == kKeyEsc || code == kCodeSecond) {
            answer = 0;
        } else if (yes_no && (code == 'N' || code == 'n')) {
            answer = 0;
        } else if (yes_no && (code == 'Y' || code == 'y')) {
            // Tested last, so a key or button in the same pass still decides; otherwise the game's
            // shutdown closes the box with 1 instead of leaving it waiting.
            answer = 1;
        } else if (game_loop_exit != 0) {
            answer = 1;
        }
    }
    held.release();
    return answer;
}

// ---- file dialogs --------------------------------------------------------

namespace {

constexpr int kListRows = 12;
constexpr int kListX = 55;
constexpr int kListY = 49;
constexpr int kListWidth = 190;
constexpr int kListHeight = 124;
constexpr int kListColour = 100;
constexpr int kPollMs = 41;
constexpr int kFieldX = 57;
constexpr int kFieldY = 190;
constexpr int kFieldMax = 12;
// Typing stops at 8 characters, while a name taken from the list or the caller may fill all 12.
constexpr int kFieldTyped = 8;
// At 41 ms a poll, a first click is forgotten after about 1.3 seconds.
constexpr int kClickForgetPolls = 32;

// Scroll position and selection. row counts from top, so the selected name is names[top + row]:
// top 3 and row 2 select index 5. long_list is set when the names outnumber the 12 rows, and
// last_clicked is -2 while no click waits for its second.
struct ListState {
    int top = 0;
    int row = 0;
    int last_clicked = -2;
    int count = 0;
    bool long_list = false;
};

// The name as the field takes it: cut at its first '.' and at 12 characters.
std::string field_name(const char* name) {
    std::string text = name != nullptr ? name : "";
    const size_t dot = text.find('.');
    if (dot != std::string::npos) text.resize(dot);
    if (text.size() > kFieldMax) text.resize(kFieldMax);
    return text;
}

// The selection climbs to the first row before the list scrolls.
void list_up(ListState* list) {
    if (list->row > 0) --list->row;
    else if (list->top > 0) --list->top;
}

// A long list scrolls first and moves the selection only once its end is in view. With 15 names
// top runs from 0 to 3 while row stands still, then row goes on to 11, which is index 14. A short
// list just moves the row.
void list_down(ListState* list) {
    if (list->long_list) {
        if (list->top < list->count - kListRows) ++list->top;
        else if (list->row < kListRows - 1) ++list->row;
    } else if (list->row < list->count - 1) {
        ++list->row;
    }
}

// State shared by build, redraw and run. names stays the caller's and must outlive the dialog;
// buffer is the window's own and is of no use after held.release. field and the cursor members
// matter only when save is set.
struct FileDialog {
    Held held;
    bool save = false;
    int width = 0;
    int height = 0;
    unsigned char* buffer = nullptr;
    char** names = nullptr;
    ListState list;
    std::string field;
    int cursor_polls = 0;
    bool cursor_lit = false;
};

void draw_field(FileDialog& d) {
    const int cursor_width = std::max(1, text_glyph_width('_') - 4);
    const int line_height = std::max(1, text_line_height());
    // Wide enough for 13 of the widest glyphs and the cursor, so that a shortened name leaves no
    // remains behind, but never past the window's right edge.
    const int clear_width = std::min(d.width - kFieldX, text_max_glyph_width() * (kFieldMax + 1) + cursor_width);
    if (kFieldX >= d.width || kFieldY + line_height > d.height || clear_width <= 0) return;
    unsigned char* at = d.buffer + static_cast<size_t>(kFieldY) * d.width + kFieldX;
    buf_fill(at, clear_width, line_height, d.width, kListColour);
    draw_text_cut(d.buffer, d.width, d.height, kFieldX, kFieldY, d.field.c_str(), clear_width, rgb(0, 31, 0));
    const int cursor_x = kFieldX + text_string_width(d.field.c_str());
    if (cursor_x + cursor_width <= kFieldX + clear_width) {
        // The dark phase paints the field's own background colour, which is what makes the cursor
        // blink.
        buf_fill(d.buffer + static_cast<size_t>(kFieldY) * d.width + cursor_x, cursor_width, line_height, d.width,
                 d.cursor_lit ? rgb(0, 31, 0) : kListColour);
    }
}

// Needs font 101 current, as build leaves it, because list rows and field are laid out by the
// current font's metrics.
void redraw(FileDialog& d) {
    file_dialog_draw_list(d.buffer, d.names, d.list.top, d.list.count, d.list.row, d.width, d.height);
    if (d.save) draw_field(d);
    win_refresh(d.held.window);
}

// The name under the list's row, or NULL.
const char* name_at(const FileDialog& d, int row) {
    const int index = d.list.top + row;
    if (d.names == nullptr || row < 0 || index < 0 || index >= d.list.count) return nullptr;
    return d.names[index];
}

// Waits out the rest of the poll that began at start, polling, so that the
// background processes keep running.
void pace(unsigned int start, unsigned int ms) {
    const unsigned int spent = timer_elapsed_since(start);
    // The test also guards the subtraction: with unsigned values, a poll that overran its time
    // would otherwise turn into an enormous wait.
    if (spent < ms) timer_wait_with_input(ms - spent);
}

// Builds the dialog: 0, or -1 with everything released.
int build(FileDialog& d, const char* title, int x, int y) {
    // Slot 0 is a placeholder: the background is 225 for saving and 224 for loading. Slots 1 and 2
    // are the up and down pictures of the round trip buttons Done and Cancel, 3 and 4 those of the
    // scroll-up arrow, 5 and 6 those of the scroll-down arrow.
    static const int kArts[7] = {0, 8, 9, 181, 182, 199, 200};
    d.held.font = text_get_font();
    for (int i = 0; i < 7; ++i) {
        if (!lock(&d.held.arts[i], i == 0 ? (d.save ? 225 : 224) : kArts[i])) {
            d.held.release();
            return -1;
        }
    }
    const BoxArt& background = d.held.arts[0];
    d.width = background.width;
    d.height = background.height;
    d.held.window = win_add(x, y, d.width, d.height, kColorWindowBackground, kWindowFlags);
    if (d.held.window == -1) {
        d.held.release();
        return -1;
    }
    d.buffer = win_get_buf(d.held.window);
    blit(background, d.buffer, d.width, d.height, 0, 0, false);
    if (!load_messages(&d.held.messages, &d.held.messages_loaded)) {
        d.held.release();
        return -1;
    }
    text_set_font(103);
    const int colour = label_colour();
    const int label_y = d.save ? 213 : 187;
    const int button_y = d.save ? 214 : 187;
    draw_text(d.buffer, d.width, d.height, 79, label_y, text_of(&d.held.messages, kMsgDone), colour);
    draw_text(d.buffer, d.width, d.height, 182, label_y, text_of(&d.held.messages, kMsgCancel), colour);
    const BoxArt* arts = d.held.arts;
    add_button(d.held.window, arts[1], arts[2], 58, button_y, -1, kCodeFirst, -1);
    add_button(d.held.window, arts[1], arts[2], 163, button_y, -1, kCodeSecond, -1);
    // The arrows report a press, which starts scrolling in run. Exit and release share one code,
    // so dragging the mouse off the arrow ends the scrolling just as letting go does.
    add_button(d.held.window, arts[3], arts[4], 36, 44, kCodeUpPress, kCodeUpRelease, kCodeUpRelease);
    add_button(d.held.window, arts[5], arts[6], 36, 44 + arts[3].height, kCodeDownPress, kCodeDownRelease,
               kCodeDownRelease);
    // A button without pictures over the list area; it says only that the list was clicked, and
    // run works out the row from the mouse position.
    button_add(d.held.window, kListX, kListY, kListWidth, kListHeight, -1, -1, -1, kCodeList, nullptr, nullptr,
               nullptr, 0);
    if (title != nullptr) draw_text(d.buffer, d.width, d.height, 49, 16, title, colour);
    // Must precede the first redraw, which measures its rows in the current font.
    text_set_font(101);
    redraw(d);
    return 0;
}

// Runs the dialog's input until a result is set: 0 accepted, 1 cancelled.
int run(FileDialog& d, int y, char* chosen) {
    int result = -1;
    int polls_since_click = 0;
    // Leaves result at -1 when a name is refused, so the dialog stays open.
    auto accept_name = [&](const char* name) {
        if (d.save) {
            d.field = field_name(name);
            result = 0;
            return;
        }
        // The caller's buffer holds 16 characters and the terminator; a
        // longer name is not taken, since cut short it would name another
        // file.
        if (name == nullptr || std::strlen(name) >= kFileDialogNameSize) return;
        std::snprintf(chosen, kFileDialogNameSize, "%s", name);
        result = 0;
    };
    while (result == -1) {
        const unsigned int start = timer_get_ticks();
        const int code = input_get_event();
        bool changed = false;
        const bool has_list = d.list.count > 0;
        if (code == kCodeFirst || (d.save && code == kKeyEnter)) {
            if (code == kKeyEnter) gsound_play_sfx_file("ib1p1xx1");
            if (d.save) result = 0;
            else if (!has_list) result = 1;
            else accept_name(name_at(d, d.list.row));
        } else if (code == kKeyEsc || code == kCodeSecond) {
            result = 1;
        } else if (code == kCodeList && has_list) {
            int mx = 0, my = 0;
            mouse_get_position(&mx, &my);
            // With the window at y 100, the mouse at 172 and rows 10 pixels high this gives (172 -
            // 149) / 10 = 2. The clamps below pull clicks past the last name back onto it.
            int row = (my - (y + kListY)) / std::max(1, text_line_height());
            row = std::max(0, row);
            row = std::min(row, d.list.long_list ? kListRows - 1 : d.list.count - 1);
            // The second click on a row accepts its name. last_clicked starts at -2, so a first
            // click on row 0 only selects, although that row is already lit.
            if (row == d.list.last_clicked) {
                gsound_play_sfx_file("ib1p1xx1");
                accept_name(name_at(d, row));
            } else {
                d.list.row = row;
                if (d.save) d.field = field_name(name_at(d, row));
                d.list.last_clicked = row;
                changed = true;
            }
            polls_since_click = 0;
        } else if (has_list && (code == kKeyHome || code == kKeyEnd || code == kKeyUp || code == kKeyDown)) {
            if (code == kKeyHome) {
                d.list.top = 0;
                d.list.row = 0;
            } else if (code == kKeyEnd) {
                if (d.list.long_list) {
                    d.list.top = d.list.count - kListRows;
                    d.list.row = kListRows - 1;
                } else {
                    d.list.row = d.list.count - 1;
                }
            } else if (code == kKeyUp) {
                list_up(&d.list);
            } else {
                list_down(&d.list);
            }
            // After a move the same row may hold another name, so a pending first click must not
            // count any more.
            d.list.last_clicked = -2;
            changed = true;
        } else if (code == kCodeUpPress || code == kCodeDownPress) {
            const bool up = code == kCodeUpPress;
            const int release = up ? kCodeUpRelease : kCodeDownRelease;
            // Redraws by itself, because the loop below holds up the redraw at the end of the
            // outer loop.
            auto step = [&]() {
                if (!has_list) return;
                if (up) list_up(&d.list);
                else list_down(&d.list);
                d.list.last_clicked = -2;
                redraw(d);
            };
            step();
            // Held: a step per poll once 14.4 polls have passed, the polls
            // then quickening from 1000 / 5 to 1000 / 24 ms.
            int held_polls = 0;
            int k = 5;
            bool repeating = false;
            for (;;) {
                const unsigned int poll_start = timer_get_ticks();
                const int held_code = input_get_event();
                if (held_code == release || game_loop_exit != 0) break;
                // Reached on the 15th poll, as 15 * 10 is the first product above 144; 14 waits of
                // 41 ms, about 574 ms, have then passed since the press.
                if (!repeating && ++held_polls * 10 > 144) repeating = true;
                if (repeating) {
                    step();
                    // Waits shrink from 200 ms to 166, 142 and so on; k stops at 24, which gives
                    // 41 ms, about the normal poll.
                    pace(poll_start, 1000 / k);
                    if (k < 24) ++k;
                } else {
                    pace(poll_start, kPollMs);
                }
            }
            if (game_loop_exit != 0) result = 1;
        } else if (d.save && (code == kKeyBackspace || code == kKeyDelete)) {
            if (!d.field.empty()) d.field.pop_back();
            changed = true;
        } else if (d.save && code >= 32 && code <= 122 && CharEditIsFileNameChar(code) != 0) {
            if (d.field.size() < kFieldTyped) d.field.push_back(static_cast<char>(code));
            changed = true;
        } else if (game_loop_exit != 0) {
            result = 1;
        }
        if (result != -1) break;
        // Counts on with each poll until the click is forgotten; a click on the list sets the
        // count back to 0.
        if (d.list.last_clicked != -2 && ++polls_since_click > kClickForgetPolls) d.list.last_clicked = -2;
        // Flips the cursor every third poll, about every 123 ms, and asks for a redraw to show it.
        if (d.save && ++d.cursor_polls >= 3) {
            d.cursor_polls = 0;
            d.cursor_lit = !d.cursor_lit;
            changed = true;
        }
        if (changed) redraw(d);
        pace(start, kPollMs);
    }
    return result;
}

// Runs either dialog from start to end. When build fails it has already released everything, so
// returning at once is enough; after run the release happens here.
int file_dialog(bool save, const char* title, char** names, char* name, int count, int x, int y) {
    if (name == nullptr) return -1;
    FileDialog d;
    d.save = save;
    d.names = names;
    d.list.count = names != nullptr ? std::max(0, count) : 0;
    d.list.long_list = d.list.count > kListRows;
    if (save) d.field = field_name(name);
    if (build(d, title, x, y) != 0) return -1;
    int result = run(d, y, name);
    if (save && result == 0) {
        // An emptied field turns acceptance into a cancel and leaves the caller's name as it was.
        if (d.field.empty()) result = 1;
        else std::snprintf(name, kFieldMax + 1, "%s", d.field.c_str());
    }
    d.held.release();
    return result;
}

}  // namespace

int file_dialog_load(const char* title, char** names, char* chosen, int count, int x, int y) {
    return file_dialog(false, title, names, chosen, count, x, y);
}

int file_dialog_save(const char* title, char** names, char* name, int count, int x, int y) {
    return file_dialog(true, title, names, name, count, x, y);
}

void file_dialog_draw_list(unsigned char* buffer, char** names, int top, int count, int selected, int pitch,
                           int height) {
    if (buffer == nullptr || pitch <= kListX || height <= kListY) return;
    // Both sizes are cut to what the buffer has beyond the list's corner, so a small buffer gets a
    // smaller list instead of writes past its edge.
    const int w = std::min(kListWidth, pitch - kListX);
    const int h = std::min(kListHeight, height - kListY);
    buf_fill(buffer + static_cast<size_t>(kListY) * pitch + kListX, w, h, pitch, kListColour);
    if (names == nullptr) return;
    const int line_height = std::max(1, text_line_height());
    const int lit = rgb(31, 31, 11);
    const int plain = rgb(0, 31, 0);
    for (int i = 0; i < kListRows && top + i < count; ++i) {
        // A NULL name leaves its row blank, and the names after it keep their places, which the
        // click arithmetic in run relies on.
        if (top + i < 0 || names[top + i] == nullptr) continue;
        const int y = kListY + i * line_height;
        // Stops at the first row that would cross the bottom edge. With 11-pixel lines row 10 ends
        // at 121 and fits into 124, while row 11 would end at 132 and is not drawn.
        if (y + text_line_height() > kListY + h) break;
        draw_text_cut(buffer, pitch, height, kListX, y, names[top + i], w, i == selected ? lit : plain);
    }
}
