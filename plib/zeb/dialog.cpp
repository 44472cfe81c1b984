/*
 * Puts up modal dialogs (list choosers, text and number prompts, notices, pull-downs), runs menu
 * bars and keeps a scrolling "Debug" text window. A dialog that owns its window measures its
 * strings in the current font, makes the window, draws it, adds buttons, then loops on
 * dialog_event until a code gives an answer and removes the window. Many buttons report plain key
 * codes, so mouse and keyboard meet in the same tests. A menu bar hangs on its Window record;
 * win_check_menu_keys turns a hot key into win_run_menu_pulldown, which posts the chosen index as
 * the next input event. The debug window has no loop of its own: its ids and pen position stay in
 * globals between prints.
 */
#include "plib/zeb/dialog.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plib/color.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/memory.h"
#include "plib/mouse.h"
#include "plib/screen.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"
#include "plib/zeb/windraw.h"

namespace {

// Key codes the dialogs answer to.
enum {
    // The codes from 327 up lie outside 1 to 255, so win_edit_text can take that whole range as
    // characters once Escape, Enter and Backspace are dealt with.
    kKeyBackspace = 8,
    kKeyEnter = 13,
    kKeyEscape = 27,
    kKeySpace = 32,
    kKeyHome = 327,
    kKeyUp = 328,
    kKeyPageUp = 329,
    kKeyLeft = 331,
    kKeyRight = 333,
    kKeyEnd = 335,
    kKeyDown = 336,
    kKeyPageDown = 337,
};

// Codes of the dialogs' own buttons.
enum {
    // A chooser has at most 10 rows, so these codes run from 512 to 521 and the presses from 1024
    // to 1033, and the ranges cannot meet.
    kCodeRowEnter = 512,   // + row: the mouse came onto a row of the list chooser
    kCodeRowPress = 1024,  // + row: a row was pressed
    // Equal to kCodeRowPress, which does no harm because the list viewer has no row buttons and
    // the chooser has no extra button.
    kCodeExtra = 1024,     // the list viewer's extra button
    kCodeScrollBar = 2048,
    // These are the ASCII codes of 'y' and 'n'. yes_no_answer knows the buttons only by those
    // letters, so the values must stay equal to them.
    kCodeYes = 121,
    kCodeNo = 110,
};

// Every dialog is modal and stays on top; it shows the window background.
constexpr int kDialogFlags = kWinModal | kWinStayOnTop;

// What a dialog's loop reads when its window or the window system has gone.
constexpr int kDialogGone = INT_MIN;

// The "Debug" window's layout.
constexpr int kDebugX = 80;
constexpr int kDebugY = 80;
constexpr int kDebugWidth = 300;
constexpr int kDebugHeight = 192;
constexpr int kDebugTextLeft = 9;
constexpr int kDebugTextTop = 26;
constexpr int kDebugTextWidth = 282;
constexpr int kDebugTextHeight = 135;
// The area covers columns 9 to 290 and rows 26 to 160; its sunken frame is drawn one pixel
// outside, at 8 and 25 and at 291 and 161.
constexpr int kDebugTextRight = kDebugTextLeft + kDebugTextWidth;   // first column past the area
constexpr int kDebugTextBottom = kDebugTextTop + kDebugTextHeight;  // first row past the area

// Both ids are -1 until a window is made. They can outlive the window when other code removes it,
// so debug_window_alive must be asked before they are used.
int g_debug_window = -1;
int g_debug_close_button = -1;
// Where the next character goes, in window coordinates. It is kept between calls, so a line can be
// printed in several pieces.
int g_debug_x = kDebugTextLeft;
int g_debug_y = kDebugTextTop;
// Making or drawing the window may itself print (the allocator reports
// through the debug printer); such a print must not come back here.
bool g_debug_printing = false;

// The menu bar whose pull-down is open.
MenuBar* g_open_bar = nullptr;

// Titles, labels and list items may be NULL; they pass through here so that measuring and printing
// see an empty string instead.
const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

int string_width(const char* text) { return text_string_width(text_or_empty(text)); }

int max_int(int a, int b) { return a > b ? a : b; }
int min_int(int a, int b) { return a < b ? a : b; }

// A dialog's next input code, or kDialogGone once its window (or the whole
// window system) is no longer there to answer for.
int dialog_event(int window) {
    // The test comes before the read, so no event is taken from the queue on behalf of a dialog
    // that has gone. INT_MIN stays apart from the codes -1 and -2, which the loops meet in normal
    // running.
    if (win_active() == 0 || win_get(window) == nullptr) return kDialogGone;
    return input_get_event();
}

// A sunken bevel: dark on the left and top, light on the right and bottom.
void draw_sunken(int window, int left, int top, int right, int bottom) {
    win_draw_shaded_rect(window, left, top, right, bottom, kColorSchemeDark, kColorSchemeLight);
}

// The sunken bevel with its two colours exchanged, which makes the rectangle stand out.
void draw_raised(int window, int left, int top, int right, int bottom) {
    win_draw_shaded_rect(window, left, top, right, bottom, kColorSchemeLight, kColorSchemeDark);
}

int black_index() { return color_rgb555_to_index(0); }

// A text button reporting code on release, kept inside the window when the
// dialog is too narrow for its usual place.
int add_text_button(int window, int x, int y, const char* label, int release_code) {
    // The 16 is what button_add_text adds to the label's width, so the clamp works with the real
    // button. In a window 100 wide, a label of 40 gives a button of 56, and x = 60 moves back to
    // 44.
    int width = string_width(label) + 16;
    int window_width = win_get_width(window);
    if (x + width > window_width) x = window_width - width;
    if (x < 0) x = 0;
    return button_add_text(window, x, y, -1, -1, -1, release_code, label, 0);
}

// The y of the buttons on a dialog's bottom line.
int bottom_line_y(int height) { return height - text_line_height() - 14; }

// A button without images, taking the mouse over a rectangle of the window.
int add_area_button(int window, int x, int y, int width, int height, int enter_code, int press_code,
                    int flags) {
    // The exit and release codes are -1, so such a button reports only when the mouse enters it
    // and when it is pressed.
    return button_add(window, x, y, width, height, enter_code, -1, press_code, -1, nullptr, nullptr,
                      nullptr, flags);
}

// ---- Edit fields ----

// A one-line field that prints its text with a "_" cursor, filling what the
// text covered before so that a shorter text leaves nothing behind.
struct EditField {
    int window;
    int x;
    int y;
    ColorCode text_colour;
    ColorCode background_colour;
    // Pixels covered by the last drawing, 0 before the first; field_draw reads it to know how much
    // to clear.
    int drawn_width;
};

void field_draw(EditField& field, const std::string& text, bool with_cursor) {
    std::string shown = with_cursor ? text + "_" : text;
    // The pixels from the field's left edge to the window's right edge; neither the fill nor the
    // refresh goes beyond them.
    int room = win_get_width(field.window) - field.x;
    if (room <= 0) return;
    int width = min_int(text_string_width(shown.c_str()), room);
    // If the last text took 32 pixels and the new one takes 24, all 32 are filled, which clears
    // the old tail, and drawn_width then becomes 24.
    int fill_width = max_int(width, field.drawn_width);
    int height = text_line_height();
    win_fill_rect(field.window, field.x, field.y, fill_width, height, field.background_colour);
    if (width > 0) {
        // The background is already laid, so the text is printed without its own fill, and clipped
        // because it may be wider than the room.
        win_print_text(field.window, shown.c_str(), 0, field.x, field.y,
                       field.text_colour | kTextNoFill | kTextClip);
    }
    field.drawn_width = width;
    if (fill_width > 0) {
        // Rect edges are inclusive, hence the - 1 on the right and bottom.
        Rect area = {field.x, field.y, field.x + fill_width - 1, field.y + height - 1};
        win_refresh_rect(field.window, &area);
    }
}

// Digits are taken as they come; a value beyond an int is held at its edge.
int parse_number(const std::string& text) {
    // Reading stops at the first character that is not a digit; an empty text or a lone "-" gives
    // 0.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Capping inside the loop keeps the sum from overflowing however many digits follow. The
        // cap is 2147483648, one more than INT_MAX, so that INT_MIN can still be reached with a
        // minus sign.
        if (magnitude > static_cast<long long>(INT_MAX) + 1)
            magnitude = static_cast<long long>(INT_MAX) + 1;
    }
    long long value = negative ? -magnitude : magnitude;
    // Only a positive value can be too large here: 2147483648 becomes 2147483647, while
    // -2147483648 fits as it is.
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

// The characters the longer of the two numbers takes in decimal.
int win_number_width(int min, int max) {
    // The longest text is "-2147483648", 11 characters and the terminator. For -5 and 100 the
    // lengths are 2 and 3, so the result is 3.
    char text[16];
    int a = std::snprintf(text, sizeof text, "%d", min);
    int b = std::snprintf(text, sizeof text, "%d", max);
    return max_int(a, b);
}

// ---- List chooser ----

struct ListChooser {
    // Positions in this record are relative to the window, so they hold when the user drags it;
    // mouse positions need the window's screen rectangle added.
    int window;
    const char* const* items;
    int count;
    ColorCode colour;
    // Rows of the view, 6 to 10 as chooser_make_window finds room; it may be more than count, and
    // the rows left over are blank.
    int rows;
    int first;     // first visible item
    // The chosen item is first + selected, so scrolling keeps the highlighted row and changes the
    // item under it.
    int selected;  // selected row of the view
    int line_height;
    int list_x;
    int list_y;
    int list_width;
    int bar_x;  // the scroll bar's left column
    // Set when the thumb is drawn; a press on the scroll bar is compared with it to page up or
    // down.
    int thumb_y;
};

const char* item_text(const ListChooser& c, int index) { return text_or_empty(c.items[index]); }

// The largest first that still fills the view: 25 items in 10 rows give 15, and a list that fits
// gives 0, so it does not scroll.
int last_first(const ListChooser& c) { return max_int(c.count - c.rows, 0); }

void chooser_paint_row(ListChooser& c, int row) {
    int top = c.list_y + row * c.line_height;
    // The row is filled before the end-of-list test, so a row past the last item comes out blank.
    win_fill_rect(c.window, c.list_x, top, c.list_width, c.line_height, kColorSchemeBackground);
    int index = c.first + row;
    if (index >= c.count) return;
    win_print_text(c.window, item_text(c, index), 0, c.list_x, top, c.colour | kTextNoFill);
    // The highlight is laid over freshly painted pixels in the buffer, so taking it off means
    // painting the row again with another selected row.
    if (row == c.selected) {
        Window* w = win_get(c.window);
        buf_lighten(w->buffer + top * w->width + c.list_x, c.list_width, c.line_height, w->width);
    }
}

// Apart from painting, so that a scroll can paint all the rows and then refresh the window once.
void chooser_refresh_row(ListChooser& c, int row) {
    int top = c.list_y + row * c.line_height;
    Rect area = {c.list_x, top, c.list_x + c.list_width - 1, top + c.line_height - 1};
    win_refresh_rect(c.window, &area);
}

// Where the thumb's top goes for the first visible item. Only a list longer
// than its view has anywhere to move it.
int chooser_thumb_top(const ListChooser& c) {
    int top = c.list_y + c.line_height + 7;
    if (c.count <= c.rows) return top;
    // The pixels the thumb's top can move, leaving room for its own height inside the track. With
    // 10 rows of 12 pixels it is 120 - 24 - 31 = 65.
    int travel = max_int(c.rows * c.line_height - 2 * c.line_height - 31, 0);
    // Multiplying before dividing keeps the fraction, and 64 bits keep a long list from
    // overflowing. With a travel of 65, 25 items and 10 rows, first = 6 gives 65 * 6 / 15 = 26,
    // and first = 15 gives the full 65.
    return top + static_cast<int>(static_cast<long long>(travel) * c.first / (c.count - c.rows));
}

// The track lies between the arrow buttons, which are a line + 6 pixels high, with one free pixel
// row at either end.
int chooser_track_top(const ListChooser& c) { return c.list_y + c.line_height + 7; }
int chooser_track_bottom(const ListChooser& c) {
    return c.list_y + c.rows * c.line_height - c.line_height - 8;
}

void chooser_draw_thumb(ListChooser& c) {
    int top = chooser_track_top(c);
    int bottom = chooser_track_bottom(c);
    // With a very low font the arrows leave no track. chooser_build makes the same test and then
    // adds no scroll bar button.
    if (bottom < top) return;
    win_fill_rect(c.window, c.bar_x, top, 15, bottom - top + 1, kColorSchemeDark);
    c.thumb_y = chooser_thumb_top(c);
    // A thumb that would run past the track is not drawn, but thumb_y is already set, so presses
    // on the bar still page.
    if (c.thumb_y + 14 > bottom) return;
    win_fill_rect(c.window, c.bar_x, c.thumb_y, 15, 15, kColorSchemeBackground);
    Window* w = win_get(c.window);
    buf_lighten(w->buffer + c.thumb_y * w->width + c.bar_x, 15, 15, w->width);
    draw_raised(c.window, c.bar_x, c.thumb_y, c.bar_x + 14, c.thumb_y + 14);
}

// After a scroll: the whole list, the thumb, and the window on the screen.
void chooser_repaint(ListChooser& c) {
    for (int row = 0; row < c.rows; ++row) chooser_paint_row(c, row);
    chooser_draw_thumb(c);
    win_refresh(c.window);
}

void chooser_select_row(ListChooser& c, int row) {
    if (row == c.selected) return;
    int old = c.selected;
    // Must change before the rows are painted, because chooser_paint_row lightens whichever row
    // equals it: the old row comes out plain and the new one lit.
    c.selected = row;
    chooser_paint_row(c, old);
    chooser_paint_row(c, row);
    chooser_refresh_row(c, old);
    chooser_refresh_row(c, row);
}

void chooser_scroll_to(ListChooser& c, int first) {
    // Page Down from 10 in a list of 25 with 10 rows asks for 20 and gets 15; Page Up from 3 asks
    // for -7 and gets 0. An unchanged position is not drawn again.
    first = min_int(max_int(first, 0), last_first(c));
    if (first == c.first) return;
    c.first = first;
    chooser_repaint(c);
}

// Makes the item selected and visible, keeping the view full.
void chooser_show_item(ListChooser& c, int index) {
    // The item goes to the top row unless that would leave blank rows below. With 25 items and 10
    // rows, item 3 gives first 3 and row 0, and item 20 gives first 15 and row 5.
    int first = min_int(index, last_first(c));
    c.first = first;
    c.selected = index - first;
    chooser_repaint(c);
}

void chooser_move_up(ListChooser& c) {
    // The highlight moves inside the view first; once on the top row it stays there and the list
    // scrolls under it.
    if (c.selected > 0) {
        chooser_select_row(c, c.selected - 1);
    } else if (c.first > 0) {
        chooser_scroll_to(c, c.first - 1);
    }
}

void chooser_move_down(ListChooser& c) {
    // Stops at the last item even when the view has blank rows below it, and also covers an empty
    // list, where 0 + 0 + 1 >= 0.
    if (c.first + c.selected + 1 >= c.count) return;
    if (c.selected < c.rows - 1) {
        chooser_select_row(c, c.selected + 1);
    } else {
        chooser_scroll_to(c, c.first + 1);
    }
}

bool is_letter(int code) { return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z'); }

int chooser_make_window(ListChooser& c, int x, int y, int width) {
    // Asks for 10 rows and gives up one at a time while win_add refuses. With a line of 12 pixels
    // the height goes from 178 down to 130; if 6 rows are refused too, the result is -1 and rows
    // is left unset.
    for (int rows = 10; rows >= 6; --rows) {
        int id = win_add(x, y, width, (rows + 3) * c.line_height + 22, kColorWindowBackground,
                         kDialogFlags);
        if (id != -1) {
            c.rows = rows;
            return id;
        }
    }
    return -1;
}

// Draws the chooser and adds its controls; false when a control cannot be made.
bool chooser_build(ListChooser& c, const char* title, int text_width) {
    int id = c.window;
    int width = win_get_width(id);
    int height = win_get_height(id);
    int line = c.line_height;

    win_draw_rect(id, 0, 0, width - 1, height - 1, black_index());
    // The window is text_width + 20 wide, so this panel ends one pixel inside the black frame.
    draw_raised(id, 1, 1, text_width + 18, height - 2);
    win_fill_rect(id, 6, 6, text_width + 8, line + 2, kColorWindowBackground);
    draw_sunken(id, 5, 5, text_width + 14, line + 8);
    win_print_text(id, title, 0, (width - string_width(title)) / 2, 8,
                   kColorSchemeLabel | kTextShadow | kTextNoFill);

    int list_height = c.rows * line;
    draw_sunken(id, c.list_x - 1, c.list_y - 1, c.list_x + c.list_width, c.list_y + list_height);

    // The arrows and the scroll bar stand in one column right of the list.
    int arrow_width = string_width("\x18") + 16;
    // The list's last column is text_width - 9 and the panel ends at text_width + 18; the arrows
    // are centred here, and the 15-pixel bar reaches 7 pixels to either side.
    int column_centre = text_width + 4;
    int arrow_x = column_centre - arrow_width / 2;
    c.bar_x = column_centre - 7;
    int track_top = chooser_track_top(c);
    int track_bottom = chooser_track_bottom(c);

    // The arrows report on press and "Done" on release; all three send key codes that the
    // chooser's switch handles like typed keys.
    if (button_add_text(id, arrow_x, c.list_y, -1, -1, kKeyUp, -1, "\x18", 0) == -1) return false;
    // line + 6 is the height of a text button, so the lower arrow ends level with the list.
    if (button_add_text(id, arrow_x, c.list_y + list_height - (line + 6), -1, -1, kKeyDown, -1,
                        "\x19", 0) == -1) {
        return false;
    }
    if (add_text_button(id, width / 2 - 32, bottom_line_y(height), "Done", kKeyEscape) == -1) {
        return false;
    }
    if (track_bottom >= track_top &&
        add_area_button(id, c.bar_x, track_top, 15, track_bottom - track_top + 1, -1,
                        kCodeScrollBar, 0) == -1) {
        return false;
    }
    for (int row = 0; row < c.rows; ++row) {
        // Rows past the end of a short list get a button too; win_select_from_list ignores their
        // codes.
        if (add_area_button(id, c.list_x, c.list_y + row * line, c.list_width, line,
                            kCodeRowEnter + row, kCodeRowPress + row, 0) == -1) {
            return false;
        }
    }
    // The title strip drags the window and has no codes, so it puts nothing in the way of the
    // dialog's loop.
    if (add_area_button(id, 0, 0, width, line + 8, -1, -1, kButtonDragsWindow) == -1) return false;
    return true;
}

// ---- Pull-down lists ----

struct Pulldown {
    int window;
    const char* const* items;
    int count;
    int width;  // of the item rows
    int line_height;
    int highlight;                     // -1 for none
    std::vector<unsigned char> clean;  // the window's pixels without a highlight
};

// NULL and empty items divide the list. Neither the mouse nor the arrow keys can highlight one, so
// one cannot be chosen.
bool item_is_separator(const char* const* items, int index) {
    return items[index] == nullptr || items[index][0] == 0;
}

int pulldown_open(Pulldown& p, const char* const* items, int count, int x, int y,
                  ColorCode text_colour, ColorCode fill_colour) {
    p.items = items;
    p.count = count;
    p.width = win_widest_string(items, count);
    p.line_height = text_line_height();
    p.highlight = -1;
    // The 16 is 8 pixel rows above and 8 below the items. It is computed in 64 bits so that a huge
    // count is refused instead of wrapping round.
    long long height = static_cast<long long>(count) * p.line_height + 16;
    if (height > INT_MAX) return -1;
    // The 4 extra columns are two on either side, for the black frame and the coloured one inside
    // it.
    p.window = win_add(x, y, p.width + 4, static_cast<int>(height), fill_colour, kDialogFlags);
    if (p.window == -1) return -1;
    int id = p.window;
    int window_width = p.width + 4;
    win_print_text_list(id, items, count, p.width, 2, 8, text_colour);
    win_draw_rect(id, 0, 0, window_width - 1, static_cast<int>(height) - 1, black_index());
    win_draw_rect(id, 1, 1, window_width - 2, static_cast<int>(height) - 2, text_colour & 0xFFFF);
    Window* w = win_get(id);
    // The copy must come after all the drawing and before the first highlight, since
    // pulldown_paint_row restores rows from it.
    p.clean.assign(w->buffer, w->buffer + size_t(w->width) * w->height);
    win_refresh(id);
    return id;
}

void pulldown_paint_row(Pulldown& p, int row, bool lit) {
    Window* w = win_get(p.window);
    // The same 8-pixel margin as in pulldown_open; the items begin at column 2.
    int top = 8 + row * p.line_height;
    for (int y = top; y < top + p.line_height && y < w->height; ++y) {
        std::memcpy(w->buffer + y * w->width + 2, p.clean.data() + y * w->width + 2,
                    size_t(p.width));
    }
    // The row has just been restored from the clean copy, so the lightening starts from the plain
    // pixels and cannot add up over repeated calls.
    if (lit) buf_lighten(w->buffer + top * w->width + 2, p.width, p.line_height, w->width);
    Rect area = {2, top, 2 + p.width - 1, top + p.line_height - 1};
    win_refresh_rect(p.window, &area);
}

void pulldown_set_highlight(Pulldown& p, int row) {
    // A row of -1 takes the highlight away; asking for the current row again draws nothing.
    if (row == p.highlight) return;
    if (p.highlight >= 0) pulldown_paint_row(p, p.highlight, false);
    p.highlight = row;
    if (row >= 0) pulldown_paint_row(p, row, true);
}

// The next item from the highlight in the direction that is not a separator;
// the highlight stays when there is none.
void pulldown_step(Pulldown& p, int direction) {
    // Without a highlight, down starts before the first item and up starts after the last. With
    // "Open", "", "Quit" and the highlight on 0, down passes the empty item 1 and lands on 2.
    int row = p.highlight >= 0 ? p.highlight : (direction > 0 ? -1 : p.count);
    for (row += direction; row >= 0 && row < p.count; row += direction) {
        if (!item_is_separator(p.items, row)) {
            pulldown_set_highlight(p, row);
            return;
        }
    }
}

// All four edges belong to the rectangle.
bool point_in(const Rect& r, int x, int y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// A title of the bar on the screen.
Rect title_on_screen(const MenuBar* bar, int index) {
    Rect window_rect = {0, 0, -1, -1};
    // Title rectangles are kept relative to the window, so its current place on the screen is
    // added at each call.
    win_get_rect(bar->window, &window_rect);
    const Rect& t = bar->pulldowns[index].title_rect;
    return Rect{t.left + window_rect.left, t.top + window_rect.top, t.right + window_rect.left,
                t.bottom + window_rect.top};
}

// The chosen index, -1 when nothing was chosen, or -2 - i to switch to the
// bar's pull-down i.
int pulldown_run(Pulldown& p, const MenuBar* bar, int index) {
    int last_x;
    int last_y;
    // Starting from the present position means a mouse at rest does not touch the highlight, and
    // the arrow keys keep control until the mouse really moves.
    mouse_get_position(&last_x, &last_y);
    for (;;) {
        int code = dialog_event(p.window);
        if (code == kDialogGone) return -1;
        Rect rect;
        win_get_rect(p.window, &rect);
        int mx;
        int my;
        mouse_get_position(&mx, &my);
        if (mx != last_x || my != last_y) {
            last_x = mx;
            last_y = my;
            // The top margin must be left out before dividing: -7 / 12 is 0 in integer division,
            // so the margin would otherwise light the first item.
            if (point_in(rect, mx, my) && my >= rect.top + 8 && p.line_height > 0) {
                int row = (my - rect.top - 8) / p.line_height;
                if (row < p.count) {
                    // Over a separator the highlight goes away, so a click there chooses nothing;
                    // in the bottom margin the last highlight stays.
                    pulldown_set_highlight(p, item_is_separator(p.items, row) ? -1 : row);
                }
            }
            if (bar != nullptr) {
                for (int i = 0; i < bar->pulldown_count; ++i) {
                    // The open list's own title is skipped, or moving over it would close and
                    // reopen the same list.
                    if (i != index && point_in(title_on_screen(bar, i), mx, my)) return -2 - i;
                }
            }
        }

        switch (code) {
            case kKeyEscape:
                return -1;
            case kKeyEnter:
                if (p.highlight >= 0) return p.highlight;
                break;
            case kKeyUp:
                pulldown_step(p, -1);
                break;
            case kKeyDown:
                pulldown_step(p, 1);
                break;
            case kKeyLeft:
                // There is no wrap at either end of the bar. From pull-down 2, left gives -2 - 1 =
                // -3, which win_run_menu_pulldown turns back into 1.
                if (bar != nullptr && index > 0) return -2 - (index - 1);
                break;
            case kKeyRight:
                if (bar != nullptr && index + 1 < bar->pulldown_count) return -2 - (index + 1);
                break;
            // A mouse event, told apart by its buttons. Inside the list a left press or the
            // release of either button takes the highlighted item, so a press on a title can be
            // dragged down and released on an item. Outside, any of these or a right press closes
            // the list.
            case -2: {
                int buttons = mouse_get_buttons();
                bool inside = point_in(rect, mx, my);
                if (inside && (buttons & (kMouseLeftUp | kMouseRightUp | kMouseLeftDown)) != 0) {
                    // With no highlight, over a separator for instance, the click is ignored and
                    // the list stays open.
                    if (p.highlight >= 0) return p.highlight;
                } else if (!inside && (buttons & (kMouseLeftUp | kMouseRightUp | kMouseLeftDown |
                                                  kMouseRightDown)) != 0) {
                    return -1;
                }
                break;
            }
            default:
                break;
        }
    }
}

// Shows the title with its text and background colours exchanged, or back.
void menu_swap_title(const MenuBar* bar, int index) {
    Window* w = win_get(bar->window);
    if (w == nullptr) return;
    const Rect& t = bar->pulldowns[index].title_rect;
    // buf_swap_colours works on the palette indexes in the buffer, so both colours are resolved
    // first, and nothing is swapped when one is not an index from 0 to 255. Swapping twice
    // restores the title, so the calls must come in pairs.
    int text = win_resolve_colour(bar->text_colour & 0xFFFF);
    int background = win_resolve_colour(bar->background_colour & 0xFFFF);
    if (text < 0 || text > 255 || background < 0 || background > 255) return;
    buf_swap_colours(w->buffer + t.top * w->width + t.left, t.right - t.left + 1,
                     t.bottom - t.top + 1, w->width, text, background);
    win_refresh_rect(bar->window, &t);
}

// ---- Windows in z-order ----

// The windows from the top down, as the window manager orders them.
int windows_top_down(int* ids) { return win_ids_top_down(ids, kWinMaxWindows); }

// ---- The "Debug" window ----

void debug_close(int, int) {
    int id = g_debug_window;
    // The ids are forgotten before the window is removed, so a print made during the removal
    // already finds no debug window.
    g_debug_window = -1;
    g_debug_close_button = -1;
    win_remove(id);
}

// Still the window made here: its Close button is still in it with its callback.
bool debug_window_alive() {
    if (g_debug_window == -1) return false;
    Window* w = nullptr;
    // The window id alone would prove nothing if it had passed to another window. The button must
    // exist, lie in that window and carry debug_close.
    Button* close = win_find_button(g_debug_close_button, &w);
    return close != nullptr && w != nullptr && w->id == g_debug_window &&
           close->on_release == debug_close;
}

int debug_make_window() {
    int id =
        win_add(kDebugX, kDebugY, kDebugWidth, kDebugHeight, kColorWindowBackground, kWinStayOnTop);
    if (id == -1) return -1;
    int line = text_line_height();
    win_draw_frame(id);
    win_print_text(id, "Debug", 0, 8 + (284 - string_width("Debug")) / 2, 8,
                   kColorSchemeLabel | kTextNoFill);
    draw_sunken(id, 7, 7, 292, line + 8);
    win_fill_rect(id, kDebugTextLeft, kDebugTextTop, kDebugTextWidth, kDebugTextHeight,
                  kColorSchemeBackground);
    draw_sunken(id, kDebugTextLeft - 1, kDebugTextTop - 1, kDebugTextRight, kDebugTextBottom);

    // The label's width + 16 is the button's width, so the button is centred.
    int close_x = (kDebugWidth - (string_width("Close") + 16)) / 2;
    int close =
        button_add_text(id, close_x, bottom_line_y(kDebugHeight), -1, -1, -1, -1, "Close", 0);
    // Close has no codes and works through its callback alone, so it does its job whichever loop
    // is reading the input at the time.
    if (close == -1 || button_set_callbacks(close, nullptr, nullptr, nullptr, debug_close) == -1 ||
        add_area_button(id, 8, 8, 284, line, -1, -1, kButtonDragsWindow) == -1) {
        win_remove(id);
        return -1;
    }
    // Stored only when every control has been made, so a half-built window is removed without
    // being remembered. The pen goes back to the top left for the new, empty area.
    g_debug_window = id;
    g_debug_close_button = close;
    g_debug_x = kDebugTextLeft;
    g_debug_y = kDebugTextTop;
    return id;
}

void debug_scroll(Window* w, int line) {
    // The pixel rows that survive: with a line of 12, 135 - 12 = 123. Copying from the top down
    // reads each row before it is overwritten. For a font higher than the area keep is negative,
    // and the fill below simply clears everything.
    int keep = kDebugTextHeight - line;
    for (int row = 0; row < keep; ++row) {
        unsigned char* to = w->buffer + (kDebugTextTop + row) * w->width + kDebugTextLeft;
        std::memmove(to, to + line * w->width, kDebugTextWidth);
    }
    win_fill_rect(w->id, kDebugTextLeft, kDebugTextTop + max_int(keep, 0), kDebugTextWidth,
                  min_int(line, kDebugTextHeight), kColorSchemeBackground);
}

void debug_new_line(Window* w, int line) {
    g_debug_x = kDebugTextLeft;
    g_debug_y += line;
    // Scrolls when the next line would not fit whole. With a line of 12 the lines start at 26, 38
    // and so on to 146; 158 + 12 passes 161, so the text scrolls and the pen returns to 146. The
    // second test ends the loop for a font too high for the area.
    while (g_debug_y + line > kDebugTextBottom && g_debug_y > kDebugTextTop) {
        debug_scroll(w, line);
        g_debug_y -= line;
    }
}

int debug_print_into_window(const char* text) {
    // The window is made by the first print and again by the first one after it was closed.
    if (!debug_window_alive() && debug_make_window() == -1) return -1;
    Window* w = win_get(g_debug_window);
    int line = text_line_height();
    for (const char* s = text; *s != 0; ++s) {
        int c = static_cast<unsigned char>(*s);
        if (c == '\n') {
            debug_new_line(w, line);
            continue;
        }
        int glyph = text_glyph_width(c);
        // Lines break between characters, not words, so the text is printed one character at a
        // time with this test before each.
        if (g_debug_x + glyph > kDebugTextRight) debug_new_line(w, line);
        char one[2] = {static_cast<char>(c), 0};
        win_print_text(g_debug_window, one, 0, g_debug_x, g_debug_y,
                       kColorSchemeLabel | kTextNoFill);
        g_debug_x += glyph + text_letter_spacing();
    }
    // One refresh for the whole text, after all its characters are in the buffer.
    win_refresh(g_debug_window);
    return 0;
}

}  // namespace

// ---- Helpers ----

int win_find_first_letter(int key, const char* const* items, int count) {
    if (items == nullptr) return -1;
    // The key is brought to lower case, then compared with both forms: 'Q' becomes 113 and matches
    // 113 or 81. The search starts at the first item each time, so repeating a letter finds the
    // same item.
    if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
    for (int i = 0; i < count; ++i) {
        int first = static_cast<unsigned char>(text_or_empty(items[i])[0]);
        if (first == key || first == key - 32) return i;
    }
    return -1;
}

int win_widest_string(const char* const* strings, int count) {
    // A NULL array or a count of 0 gives width 0.
    if (strings == nullptr) return 0;
    int widest = 0;
    for (int i = 0; i < count; ++i) widest = max_int(widest, string_width(strings[i]));
    return widest;
}

// ---- Dialogs ----

int win_select_from_list(const char* title, const char* const* items, int count,
                         WinListCallback callback, int x, int y, ColorCode colour) {
    if (win_active() == 0 || count < 0 || (items == nullptr && count > 0)) return -1;
    title = text_or_empty(title);

    ListChooser c = {};
    c.items = items;
    c.count = count;
    c.colour = colour;
    c.line_height = text_line_height();
    // The list is 16 narrower than this and so holds the widest item. With items up to 100 wide
    // and a title of 60, text_width is 116, the list 100 and the window 136; a wider title widens
    // the list as well.
    int text_width = max_int(win_widest_string(items, count) + 16, string_width(title));
    c.list_x = 8;
    c.list_y = c.line_height + 16;
    c.list_width = text_width - 16;
    c.window = chooser_make_window(c, x, y, text_width + 20);
    if (c.window == -1) return -1;
    if (!chooser_build(c, title, text_width)) {
        win_remove(c.window);
        return -1;
    }
    c.first = 0;
    c.selected = 0;
    chooser_repaint(c);

    int result = -1;
    for (bool done = false; !done;) {
        int code = dialog_event(c.window);
        // The window has already gone, so there is nothing to remove.
        if (code == kDialogGone) return -1;
        // A press on a filled row selects it and goes on as Enter; a press on a blank row is
        // dropped.
        if (code >= kCodeRowPress && code < kCodeRowPress + c.rows) {
            int row = code - kCodeRowPress;
            if (c.first + row >= c.count) continue;
            chooser_select_row(c, row);
            code = kKeyEnter;
        }
        // Moving the mouse over a row selects it without choosing it.
        if (code >= kCodeRowEnter && code < kCodeRowEnter + c.rows) {
            int row = code - kCodeRowEnter;
            if (c.first + row < c.count) chooser_select_row(c, row);
            continue;
        }
        // The press pages towards the mouse, compared with the 15 pixel rows of the thumb on the
        // screen. On the thumb itself the code stays as it is and the switch does nothing with it.
        if (code == kCodeScrollBar) {
            int mx;
            int my;
            input_get_event_position(&mx, &my);
            Rect rect;
            win_get_rect(c.window, &rect);
            int thumb = rect.top + c.thumb_y;
            if (my < thumb) {
                code = kKeyPageUp;
            } else if (my > thumb + 14) {
                code = kKeyPageDown;
            }
        }
        switch (code) {
            case kKeyEnter: {
                int index = c.first + c.selected;
                if (index >= c.count) break;
                // Without a callback the first choice ends the dialog. With one, the dialog stays
                // open and calls it for each choice, so it ends with -1; if the callback removes
                // the window, the next dialog_event notices.
                if (callback == nullptr) {
                    result = index;
                    done = true;
                } else {
                    callback(items, index);
                }
                break;
            }
            case kKeyEscape:
                done = true;
                break;
            case kKeyUp:
                chooser_move_up(c);
                break;
            case kKeyDown:
                chooser_move_down(c);
                break;
            case kKeyPageUp:
                chooser_scroll_to(c, c.first - c.rows);
                break;
            case kKeyPageDown:
                chooser_scroll_to(c, c.first + c.rows);
                break;
            case kKeyHome:
                chooser_scroll_to(c, 0);
                break;
            case kKeyEnd:
                chooser_scroll_to(c, last_first(c));
                break;
            default:
                // Letters jump only when the list is longer than its view.
                if (is_letter(code) && c.count > c.rows) {
                    int index = win_find_first_letter(code, items, count);
                    if (index >= 0) chooser_show_item(c, index);
                }
                break;
        }
    }
    win_remove(c.window);
    return result;
}

int win_edit_text(int window, char* buffer, int max_length, int x, int y, ColorCode text_colour,
                  ColorCode background_colour) {
    if (win_active() == 0 || win_get(window) == nullptr || buffer == nullptr || max_length < 0) {
        return -1;
    }
    // At most max_length bytes are read, so a longer or unterminated text is cut. The buffer must
    // have room for max_length + 1 bytes.
    std::string text(buffer, strnlen(buffer, size_t(max_length)));
    EditField field = {window, x, y, text_colour, background_colour, 0};
    field_draw(field, text, true);

    int result = -1;
    // Backspace as the first key clears the whole text; after any other key it takes one
    // character.
    bool first_key = true;
    for (bool done = false; !done;) {
        int code = dialog_event(window);
        // Leaves the loop instead of returning, so the text typed so far still reaches the buffer.
        if (code == kDialogGone) break;
        if (code == kKeyEscape) {
            done = true;
        } else if (code == kKeyEnter) {
            result = 0;
            done = true;
        } else if (code == kKeyBackspace) {
            if (first_key) {
                text.clear();
            } else if (!text.empty()) {
                text.pop_back();
            }
            field_draw(field, text, true);
        } else if (code >= 1 && code <= 255) {
            if (text.size() < size_t(max_length)) {
                text.push_back(static_cast<char>(code));
                field_draw(field, text, true);
            }
        }
        // Mouse and idle codes are not positive and do not count as the first key.
        if (code > 0) first_key = false;
    }
    // Runs for every way out of the loop, Escape included; the return value alone tells whether
    // the text was accepted. The text has at most max_length characters, so the terminator lands
    // at buffer[max_length] at the latest.
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    // The last drawing takes the cursor away, if the window is still there to draw in.
    if (win_get(window) != nullptr) field_draw(field, text, false);
    return result;
}

int win_edit_number(int window, int* value, int max_chars, int start_empty, int allow_negative,
                    int x, int y) {
    if (win_active() == 0 || win_get(window) == nullptr || value == nullptr) return -1;
    // A starting number longer than max_chars is shown whole but takes no more digits until enough
    // has been erased.
    std::string text = start_empty != 0 ? std::string() : std::to_string(*value);
    EditField field = {window, x, y, kColorSchemeLabel, kColorSchemeBackground, 0};
    field_draw(field, text, true);

    int result = -1;
    bool first_key = true;
    for (bool done = false; !done;) {
        int code = dialog_event(window);
        if (code == kDialogGone) break;
        // A negative max_chars is raised to 0 first, because as a size_t it would be a huge limit.
        bool room = text.size() < size_t(max_int(max_chars, 0));
        // Only Enter writes to *value; Escape or a lost window leaves it alone. An empty field
        // counts as 0.
        if (code == kKeyEnter) {
            *value = parse_number(text);
            result = 0;
            done = true;
        } else if (code == kKeyEscape) {
            done = true;
        } else if (code == kKeyBackspace || code == kKeyLeft) {
            // Left removes one character even as the first key, while a first Backspace clears the
            // number.
            if (code == kKeyBackspace && first_key) {
                text.clear();
            } else if (!text.empty()) {
                text.pop_back();
            }
            field_draw(field, text, true);
        } else if (code == '-') {
            // A minus is taken only at the very start, so an existing number has to be erased
            // before a negative one is typed.
            if (allow_negative != 0 && text.empty() && room) {
                text.push_back('-');
                field_draw(field, text, true);
            }
        } else if (code >= '0' && code <= '9') {
            if (room) {
                text.push_back(static_cast<char>(code));
                field_draw(field, text, true);
            }
        }
        if (code > 0) first_key = false;
    }
    if (win_get(window) != nullptr) field_draw(field, text, false);
    return result;
}

int win_prompt_text(char* buffer, int max_length, const char* prompt, int x, int y) {
    if (win_active() == 0 || buffer == nullptr || max_length < 0) return -1;
    prompt = text_or_empty(prompt);
    int line = text_line_height();
    // Room for max_length of the widest characters and the cursor, in 64 bits because max_length
    // has no upper bound here. 20 characters of 8 pixels need 168, and the window is then 184
    // wide.
    long long field = (static_cast<long long>(max_length) + 1) * text_max_glyph_width();
    long long width = max_int(string_width(prompt) + 12, 0);
    if (field > width) width = field;
    width += 16;
    // The least width that keeps "Done" and "Cancel" side by side at their places around the
    // middle.
    if (width < 160) width = 160;
    if (width > INT_MAX) return -1;
    int w = static_cast<int>(width);
    int h = 5 * line + 16;
    int id = win_add(x, y, w, h, kColorWindowBackground, kDialogFlags);
    if (id == -1) return -1;

    win_draw_frame(id);
    win_print_text(id, prompt, 0, 8, 8, kColorSchemePrompt);
    win_fill_rect(id, 14, line + 14, w - 28, line + 2, kColorSchemeBackground);
    draw_sunken(id, 14, line + 14, w - 14, 2 * line + 16);
    // The buttons send Enter and Escape, which win_edit_text reads as typed keys.
    if (add_text_button(id, w / 2 - 72, bottom_line_y(h), "Done", kKeyEnter) == -1 ||
        add_text_button(id, w / 2 + 8, bottom_line_y(h), "Cancel", kKeyEscape) == -1) {
        win_remove(id);
        return -1;
    }
    win_refresh(id);
    int result = win_edit_text(id, buffer, max_length, 16, line + 16, kColorSchemeLabel,
                               kColorSchemeBackground);
    win_remove(id);
    return result;
}

int win_prompt_number(int* value, int min, int max, int flags, const char* prompt, int x, int y) {
    if (win_active() == 0 || value == nullptr || max < min) return -1;
    prompt = text_or_empty(prompt);
    // The value is clamped before anything is shown, so it can change even when the user cancels:
    // 50 with the range 1 to 10 becomes 10.
    if (*value < min) *value = min;
    if (*value > max) *value = max;
    int adjusted = *value;

    int chars = win_number_width(min, max);
    int line = text_line_height();
    // One character more than the longest number, for the cursor, and 2 pixels on either side. For
    // 3 characters of 8 pixels that is 4 * 8 + 4 = 36.
    int field_width = (chars + 1) * text_max_glyph_width() + 4;
    int w = max_int(max_int(string_width(prompt) + 12, field_width) + 16, 160);
    int h = 5 * line + 16;
    int id = win_add(x, y, w, h, kColorWindowBackground, kDialogFlags);
    if (id == -1) return -1;

    win_draw_frame(id);
    win_print_text(id, prompt, 0, 8, 8, kColorSchemePrompt);
    int field_left = (w - field_width) / 2;
    win_fill_rect(id, field_left, line + 14, field_width, line + 2, kColorSchemeBackground);
    draw_sunken(id, field_left, line + 14, field_left + field_width, 2 * line + 16);
    if (add_text_button(id, w / 2 - 72, bottom_line_y(h), "Done", kKeyEnter) == -1 ||
        add_text_button(id, w / 2 + 16, bottom_line_y(h), "Cancel", kKeyEscape) == -1) {
        win_remove(id);
        return -1;
    }
    win_refresh(id);

    char error[96];
    // At most 58 characters, with two numbers of 11, so the text fits.
    std::snprintf(error, sizeof error, "Please enter a number between %d and %d.", min, max);
    int result;
    for (;;) {
        // The low byte of flags decides whether the field starts empty, and a minus is allowed
        // only when the range goes below 0.
        result = win_edit_number(id, value, chars, (flags & 0xFF) != 0, min < 0, field_left + 2,
                                 line + 16);
        // Only an accepted number can be out of range, since a cancelled edit leaves *value as it
        // was.
        if (result == -1 || (*value >= min && *value <= max)) break;
        // The box runs its own loop, in which the prompt's window may be removed, hence the check
        // after it. The field then starts again from the clamped value, not from the refused one.
        win_message_box(error, x - 70, y + 100, kColorSchemeAlert);
        *value = adjusted;
        if (win_get(id) == nullptr) return -1;
    }
    win_remove(id);
    return result;
}

namespace {

// The message box and the yes/no question: a framed text over a bottom line
// of buttons; the answer for each code, or -1 to wait on.
typedef int (*AnswerFunc)(int code);

int run_notice(const char* text, int x, int y, ColorCode colour, int min_width, bool yes_no,
               AnswerFunc answer) {
    if (win_active() == 0) return -1;
    text = text_or_empty(text);
    int line = text_line_height();
    // 16 pixels on either side of the text, but no narrower than the row of buttons needs.
    int w = max_int(string_width(text) + 32, min_width);
    int h = 3 * line + 16;
    int id = win_add(x, y, w, h, kColorWindowBackground, kDialogFlags);
    if (id == -1) return -1;
    win_draw_frame(id);
    win_print_text(id, text, 0, 16, 8, colour);
    bool made;
    if (yes_no) {
        made = add_text_button(id, w / 2 - 64, bottom_line_y(h), "Yes", kCodeYes) != -1 &&
               add_text_button(id, w / 2 + 16, bottom_line_y(h), "No", kCodeNo) != -1;
    } else {
        made = add_text_button(id, w / 2 - 32, bottom_line_y(h), "Done", kKeyEscape) != -1;
    }
    if (!made) {
        win_remove(id);
        return -1;
    }
    win_refresh(id);
    int result;
    for (;;) {
        int code = dialog_event(id);
        if (code == kDialogGone) return -1;
        // Idle and mouse codes are passed on too. An answer function keeps the box waiting with
        // -1, so -1 cannot serve as an answer of its own.
        result = answer(code);
        if (result != -1) break;
    }
    win_remove(id);
    return result;
}

// Only Escape, which "Done" sends as well, closes the box; Enter leaves it up.
int message_box_answer(int code) { return code == kKeyEscape ? 0 : -1; }

int yes_no_answer(int code) {
    switch (code) {
        case kKeyEnter:
        case kKeySpace:
        case 'Y':
        case 'y':
            return 1;
        case kKeyEscape:
        case 'N':
        case 'n':
            return 0;
        default:
            return -1;
    }
}

}  // namespace

int win_message_box(const char* text, int x, int y, ColorCode colour) {
    return run_notice(text, x, y, colour, 96, false, message_box_answer);
}

// 1 for yes, 0 for no, and -1 when the question could not be shown or its window went away.
int win_yes_no(const char* text, int x, int y, ColorCode colour) {
    return run_notice(text, x, y, colour, 160, true, yes_no_answer);
}

int win_list_info(const char* title, const char* const* strings, int count, int x, int y,
                  ColorCode colour, const char* extra_label) {
    if (win_active() == 0 || count < 0 || (strings == nullptr && count > 0)) return -1;
    title = text_or_empty(title);
    int line = text_line_height();
    int w = max_int(win_widest_string(strings, count) + 16, string_width(title) + 16) + 16;
    // Cuts the window at the screen's right edge, which is inclusive: with right = 639 and x =
    // 500, a width of 200 becomes 140. Longer lines are then clipped, and w can end up at 0 or
    // less, which is refused below.
    if (x + w > screen_rect.right + 1) w = screen_rect.right + 1 - x;
    long long height = (static_cast<long long>(count) + 3) * line + 28;
    if (w <= 0 || height > INT_MAX) return -1;
    int h = static_cast<int>(height);
    int id = win_add(x, y, w, h, kColorWindowBackground, kDialogFlags);
    if (id == -1) return -1;

    win_draw_frame(id);
    win_print_text(id, title, 0, 8, 8, kColorSchemeLabel | kTextShadow | kTextClip);
    int area_top = line + 14;
    int area_bottom = area_top + count * line + 5;
    win_fill_rect(id, 9, area_top + 1, w - 18, count * line + 4, kColorSchemeBackground);
    draw_sunken(id, 8, area_top, w - 9, area_bottom);
    win_print_text_list(id, strings, count, w - 24, 12, area_top + 3,
                        colour | kTextNoFill | kTextClip);

    int button_y = bottom_line_y(h);
    bool made;
    if (extra_label != nullptr) {
        // A text button is its label + 16 wide, so this one ends 16 pixels left of the middle and
        // "Done" begins 16 pixels right of it.
        made = add_text_button(id, w / 2 - string_width(extra_label) - 32, button_y, extra_label,
                               kCodeExtra) != -1 &&
               add_text_button(id, w / 2 + 16, button_y, "Done", kKeyEscape) != -1;
    } else {
        made = add_text_button(id, w / 2 - 32, button_y, "Done", kKeyEscape) != -1;
    }
    if (!made) {
        win_remove(id);
        return -1;
    }
    win_refresh(id);

    int result;
    for (;;) {
        int code = dialog_event(id);
        if (code == kDialogGone) return -1;
        if (code == kCodeExtra && extra_label != nullptr) {
            result = 1;
            break;
        }
        if (code == kKeyEscape) {
            result = 0;
            break;
        }
    }
    win_remove(id);
    return result;
}

int win_pulldown(const char* const* items, int count, int x, int y, ColorCode colour) {
    if (win_active() == 0 || count < 0 || (items == nullptr && count > 0)) return -1;
    Pulldown p;
    if (pulldown_open(p, items, count, x, y, colour, kColorSchemeBackground) == -1) return -1;
    // Without a bar, left and right do nothing and no title can take over, so the result is an
    // item's index or -1.
    int result = pulldown_run(p, nullptr, 0);
    win_remove(p.window);
    return result;
}

// ---- Menu bars ----

int win_add_menu_bar(int window, int x, int y, int width, int height, ColorCode text_colour,
                     ColorCode background_colour) {
    Window* w = win_get(window);
    // A window holds one menu bar at a time.
    if (w == nullptr || w->menu_bar != nullptr) return -1;
    if (x < 0 || y < 0 || width <= 0 || height <= 0 ||
        static_cast<long long>(x) + width > w->width ||
        static_cast<long long>(y) + height > w->height) {
        return -1;
    }
    MenuBar* bar = static_cast<MenuBar*>(internal_malloc(sizeof(MenuBar)));
    if (bar == nullptr) return -1;
    std::memset(bar, 0, sizeof *bar);
    bar->window = window;
    bar->rect = Rect{x, y, x + width - 1, y + height - 1};
    bar->pulldown_count = 0;
    bar->text_colour = text_colour;
    bar->background_colour = background_colour;
    // From here on the window holds the record, and win_remove_menu_bar frees it. The bar is drawn
    // into the buffer with no refresh here, so the caller shows the window.
    w->menu_bar = bar;
    win_fill_rect(window, x, y, width, height, background_colour);
    win_draw_rect(window, x, y, x + width - 1, y + height - 1, text_colour & 0xFFFF);
    return 0;
}

int win_add_menu_pulldown(int window, int x, const char* title, int hot_key, int item_count,
                          const char* const* items, ColorCode text_colour, ColorCode fill_colour) {
    Window* w = win_get(window);
    if (w == nullptr || w->menu_bar == nullptr) return -1;
    MenuBar* bar = w->menu_bar;
    if (bar->pulldown_count >= kMenuMaxPulldowns || item_count < 0 ||
        (items == nullptr && item_count > 0)) {
        return -1;
    }
    title = text_or_empty(title);
    int line = text_line_height();
    int bar_height = bar->rect.bottom - bar->rect.top + 1;
    Rect t;
    // x counts from the bar's left edge, and the title is centred in the bar's height: a bar of 20
    // with a line of 12 puts it 4 pixels down.
    t.left = bar->rect.left + x;
    t.top = bar->rect.top + (bar_height - line) / 2;
    t.right = t.left + string_width(title) - 1;
    t.bottom = t.top + line - 1;
    // The title must lie wholly inside the bar; an empty one has right < left and is refused.
    if (x < 0 || t.right < t.left || t.top < bar->rect.top || t.right > bar->rect.right ||
        t.bottom > bar->rect.bottom) {
        return -1;
    }
    // Pressing the title sends the hot key, so mouse and keyboard open the list by the same path.
    // The button is made before the count goes up, so a failure leaves the bar as it was.
    int button = add_area_button(window, t.left, t.top, t.right - t.left + 1, line, -1, hot_key, 0);
    if (button == -1) return -1;
    win_print_text(window, title, 0, t.left, t.top, bar->text_colour | kTextNoFill);

    MenuPulldown& p = bar->pulldowns[bar->pulldown_count++];
    p.title_rect = t;
    p.hot_key = hot_key;
    p.item_count = item_count;
    // The array is kept by pointer, so the caller must keep it and its strings alive as long as
    // the bar.
    p.items = items;
    p.text_colour = text_colour;
    p.fill_colour = fill_colour;
    p.button_id = button;
    return 0;
}

void win_remove_menu_bar(int window) {
    Window* w = win_get(window);
    if (w == nullptr || w->menu_bar == nullptr) return;
    MenuBar* bar = w->menu_bar;
    // An open pull-down of this bar has nothing left to return to.
    if (g_open_bar == bar) g_open_bar = nullptr;
    // The bar is detached first; a win_run_menu_pulldown still at work compares this pointer and
    // stops using the record.
    w->menu_bar = nullptr;
    // The button ids are in the record, so the buttons go before it is freed.
    for (int i = 0; i < bar->pulldown_count; ++i) button_remove(bar->pulldowns[i].button_id);
    const Rect& r = bar->rect;
    win_fill_rect(window, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, w->colour);
    internal_free(bar);
}

int win_run_menu_pulldown(MenuBar* bar, int index) {
    // One pull-down at a time: the open list reads input in its own loop, and a hot key met there
    // must not open a second one.
    if (bar == nullptr || g_open_bar != nullptr || index < 0 || index >= bar->pulldown_count) {
        return -1;
    }
    int window = bar->window;
    Window* w = win_get(window);
    if (w == nullptr || w->menu_bar != bar) return -1;
    g_open_bar = bar;

    int chosen = -1;
    for (;;) {
        const MenuPulldown& p = bar->pulldowns[index];
        Rect rect;
        win_get_rect(window, &rect);
        menu_swap_title(bar, index);
        Pulldown list;
        // Stays -1 when the list's window cannot be made; the title is still swapped back below.
        int result = -1;
        if (pulldown_open(list, p.items, p.item_count, rect.left + p.title_rect.left,
                          rect.top + bar->rect.bottom + 1, p.text_colour, p.fill_colour) != -1) {
            result = pulldown_run(list, bar, index);
            win_remove(list.window);
        }
        // The bar may have gone with its window while the list was open.
        w = win_get(window);
        // Only the pointer is compared and bar is not read, because its record may have been freed
        // by now.
        if (w == nullptr || w->menu_bar != bar) return -1;
        menu_swap_title(bar, index);
        if (result <= -2) {
            // A result of -3 gives index 1; the loop then opens that list with its own title
            // swapped.
            index = -2 - result;
            continue;
        }
        chosen = result;
        break;
    }
    g_open_bar = nullptr;
    if (chosen < 0) return -1;
    // The flush must come before the post, or it would drop the chosen index. The caller gets the
    // hot key now and reads the index as the next event.
    input_flush_events();
    input_post_event(chosen);
    // The index may have moved along the bar, so this can be another hot key than the one that
    // opened the first list.
    return bar->pulldowns[index].hot_key;
}

int win_check_menu_keys(int code) {
    if (win_active() == 0) return -1;
    if (code == -1) return code;
    int ids[kWinMaxWindows];
    int count = windows_top_down(ids);
    for (int i = 0; i < count; ++i) {
        Window* w = win_get(ids[i]);
        if (w == nullptr) continue;
        // Read before a pull-down runs, since the window may be removed while the list is open.
        int flags = w->flags;
        MenuBar* bar = w->menu_bar;
        if (bar != nullptr) {
            for (int k = 0; k < bar->pulldown_count; ++k) {
                if (bar->pulldowns[k].hot_key == code) {
                    // The key is replaced by the result: the hot key of the pull-down chosen from,
                    // or -1 when nothing was chosen.
                    code = win_run_menu_pulldown(bar, k);
                    break;
                }
            }
        }
        // A modal window keeps the keys from the menu bars of the windows below it.
        if ((flags & kWinModal) != 0) break;
    }
    return code;
}

// ---- The "Debug" window ----

int win_debug_print(const char* text) {
    // A print made while another is at work is dropped with -1.
    if (win_active() == 0 || text == nullptr || g_debug_printing) return -1;
    g_debug_printing = true;
    int result = debug_print_into_window(text);
    g_debug_printing = false;
    return result;
}
