/*
 * Draws and edits text regions in windows, keeps on-screen readouts of the program's variables,
 * and paints one progress bar from two pictures. Text widgets sit in a growing array, and both
 * editors and the text-input regions refer to them by 1-based index, so deletion has to go from
 * inputs to widgets. A click on an input region's button runs a modal loop, while the non-modal
 * editor handles one key per call of its process function. Both share the same key handling,
 * scrolling and cursor code. The bar's update calls also keep sound streams filled.
 */
#include "int/widget.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "int/datafile.h"
#include "int/memdbg.h"
#include "int/sound.h"
#include "int/window.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/keyboard.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/rect.h"
#include "plib/zeb/win.h"
#include "plib/zeb/windraw.h"

namespace {

constexpr const char* kSource = "..\\int\\WIDGET";
// The cursor changes phase after this many milliseconds, so a full on and off cycle takes about a
// second.
constexpr unsigned kBlinkMs = 500;
constexpr int kUpdateTextSize = 80;
// An update item's type packs two choices: the low byte says how its value is read, the next byte
// how it is printed.
constexpr int kInputTypeMask = 0xFF;
constexpr int kOutputTypeMask = 0xFF00;

enum Key {
    kKeyBackspace = 8,
    kKeyEnter = 13,
    kKeyEscape = 27,
    kKeyFirstPrintable = 32,
    kKeyLastPrintable = 127,
    kKeyHome = 327,
    kKeyLeft = 331,
    kKeyRight = 333,
    kKeyEnd = 335,
    kKeyDelete = 339,
};

// Records are reused once inUse is 0, and the array shrinks only at exit. Growing it can move it,
// so a TextWidget pointer must not be kept across a call that may add a region; keep the index.
TextWidget* g_widgets = nullptr;
int g_widget_count = 0;
TextInput* g_inputs = nullptr;
int g_input_count = 0;
// Slots are 0-based here, unlike widget and input indexes, and a null entry is a free slot.
UpdateItem* g_updates[kUpdateItemCount];
StatusBar g_bar;

// Set while the modal loop runs, so that a click on another input region, or a callback, cannot
// start a second loop inside it.
bool g_modal_active = false;
// The non-modal editor.
TextInput g_edit;
bool g_edit_active = false;
bool g_edit_background = false;
// The text that Escape brings back in the non-modal editor; null stands for an empty text.
char* g_edit_saved = nullptr;
// The cursor's blink phase.
unsigned g_blink_time = 0;
bool g_blink_on = false;

void free_block(void* block) {
    if (block != nullptr) checkedFree(block, kSource, __LINE__);
}

// Turns a 1-based index into its record. Index 0, the failure result of the add functions, gives
// null like any index out of range or no longer in use.
TextWidget* widget(int index) {
    if (index < 1 || index > g_widget_count || !g_widgets[index - 1].inUse) return nullptr;
    return &g_widgets[index - 1];
}

TextInput* input(int index) {
    if (index < 1 || index > g_input_count || !g_inputs[index - 1].inUse) return nullptr;
    return &g_inputs[index - 1];
}

// Measuring needs the font to be current, so the caller's font is put back afterwards.
int line_height_of(int font) {
    int before = text_get_font();
    text_set_font(font);
    int height = text_line_height();
    text_set_font(before);
    return height;
}

// Counts up to the terminator but reads no more than max_length bytes, so a full buffer without a
// terminator gives max_length.
int text_length(const char* buffer, int max_length) {
    int n = 0;
    while (n < max_length && buffer[n] != 0) ++n;
    return n;
}

// Drops the fraction toward zero and holds the result within int: 3.9 gives 3, -3.9 gives -3, 1e12
// gives 2147483647 and NaN gives 0. A plain cast of such out-of-range values would be undefined.
int truncated(double value) {
    if (std::isnan(value)) return 0;
    if (value <= double(INT32_MIN)) return INT32_MIN;
    if (value >= double(INT32_MAX)) return INT32_MAX;
    return static_cast<int>(value);
}

// Returns a block the caller frees, or null for an empty text, which restore_text takes as an
// order to clear. All maxLength bytes are copied, so the buffer must really be that long.
char* copy_text(const TextInput* t) {
    if (t->textLength == 0) return nullptr;
    char* copy = static_cast<char*>(
        checkedCalloc(static_cast<size_t>(t->maxLength) + 1, 1, kSource, __LINE__));
    std::memcpy(copy, t->buffer, static_cast<size_t>(t->maxLength));
    return copy;
}

// Puts the saved text back (or clears it) and counts it again.
void restore_text(TextInput* t, const char* saved) {
    if (saved != nullptr) {
        std::memcpy(t->buffer, saved, static_cast<size_t>(t->maxLength));
    } else {
        std::memset(t->buffer, 0, static_cast<size_t>(t->maxLength) + 1);
    }
    // This writes at index maxLength, so buffers given to the editors need maxLength + 1 bytes.
    t->buffer[t->maxLength] = 0;
    t->textLength = text_length(t->buffer, t->maxLength);
}

// Width of the characters from `from` up to but not including `to`, in the current font. Letter
// spacing is counted after the last one too: glyphs of 5 and 6 with spacing 1 give 13.
int run_width(const char* text, int from, int to) {
    int spacing = text_letter_spacing();
    int width = 0;
    for (int i = from; i < to; ++i)
        width += text_glyph_width(static_cast<unsigned char>(text[i])) + spacing;
    return width;
}

// Scrolls so that the cursor stays in the widget and prints what shows.
void refresh_view(TextInput* t) {
    TextWidget* w = widget(t->textRegion);
    if (w == nullptr) return;
    int before = text_get_font();
    text_set_font(w->font);
    int first = static_cast<int>(t->firstVisible - t->buffer);
    // The cursor has moved left of the view, so the view now starts at the cursor and reads from
    // the left edge again.
    if (t->cursor < first) {
        first = t->cursor;
        t->firstVisible = t->buffer + first;
        w->justification = kJustifyLeft;
    }
    // The text up to the cursor is too wide, so leading characters are dropped until it fits and
    // the rest is set against the right edge, ending at the cursor. With width 50 and 10 pixels
    // per character, a cursor at 7 moves first from 0 to 2 and shows five characters.
    if (run_width(t->buffer, first, t->cursor) > w->width) {
        w->justification = kJustifyRight;
        while (first < t->cursor && run_width(t->buffer, first, t->cursor) > w->width) ++first;
        t->firstVisible = t->buffer + first;
        t->visibleLength = t->cursor - first;
        win_print_substr_region(t->textRegion, t->firstVisible, t->visibleLength);
    } else {
        // Everything up to the cursor fits, so the whole remainder is handed over. The
        // justification stays as it was.
        t->visibleLength = t->textLength - first;
        win_print_text_region(t->textRegion, t->firstVisible);
    }
    // Comes before the font is put back, because win_update_text_region takes its height from the
    // current font.
    win_update_text_region(t->textRegion);
    text_set_font(before);
}

void draw_cursor(const TextInput* t) {
    TextWidget* w = widget(t->textRegion);
    if (w == nullptr) return;
    unsigned now = timer_get_ticks();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
    // 0x00000100 is 512 ms.
    if (now - g_blink_time >= kBlinkMs) {
        g_blink_on = !g_blink_on;
        g_blink_time = now;
    }
    int before = text_get_font();
    text_set_font(w->font);
    int first = static_cast<int>(t->firstVisible - t->buffer);
    int x;
    // Right-justified text ends at the right edge, so the cursor is found by measuring back from
    // the end. At x 10 and width 100, a cursor after the last visible character lands on column
    // 109.
    if (w->justification == kJustifyRight) {
        x = w->x + w->width - 1 - run_width(t->buffer, t->cursor, first + t->visibleLength);
    } else {
        // Taking off the trailing spacing puts the line directly after the previous glyph. At x
        // 10, two glyphs of 5 with spacing 1 measure 12, which gives column 21.
        x = w->x + run_width(t->buffer, first, t->cursor) - text_letter_spacing();
    }
    int height = text_line_height();
    text_set_font(before);
    Window* win = win_get(w->windowId);
    if (win == nullptr || win->buffer == nullptr || height <= 0) return;
    int bottom = w->y + height - 1;
    // Only a cursor wholly inside the window is drawn.
    if (x < 0 || x >= win->width || w->y < 0 || bottom >= win->height) return;
    // In the off phase the line is drawn in the background colour, which wipes the cursor. The
    // mask keeps the palette index and drops flag bits such as the shadow.
    buf_draw_line(win->buffer, win->width, x, w->y, x, bottom,
                  (g_blink_on ? w->colour : w->background) & 0xFF);
    Rect column = {x, w->y, x, bottom};
    win_refresh_rect(w->windowId, &column);
}

// A full buffer swallows the key without a change; edit_key still reports it as handled.
void insert_key(TextInput* t, int key) {
    if (t->textLength >= t->maxLength) return;
    insertCharAt(t->buffer, key, t->cursor, t->textLength);
    t->textLength += 1;
    // Written here: the caller's padding need not be zero.
    t->buffer[t->textLength] = 0;
    t->cursor += 1;
}

// The position must be below textLength, which the callers check: deleteCharAt ignores a bad
// position, but the length here would still go down.
void delete_at(TextInput* t, int position) {
    deleteCharAt(t->buffer, position, t->textLength);
    t->textLength -= 1;
    t->buffer[t->textLength] = 0;
}

// The keys both editors share; false for a key neither of them handles.
bool edit_key(TextInput* t, int key) {
    if (key >= kKeyFirstPrintable && key <= kKeyLastPrintable) {
        insert_key(t, key);
        return true;
    }
    switch (key) {
        case kKeyBackspace:
            // The character before the cursor goes first, while the cursor still tells where it
            // is, and then the cursor steps back over the gap. At position 0 nothing changes.
            if (t->cursor > 0) {
                delete_at(t, t->cursor - 1);
                t->cursor -= 1;
            }
            return true;
        case kKeyHome:
            t->cursor = 0;
            return true;
        case kKeyLeft:
            if (t->cursor > 0) t->cursor -= 1;
            return true;
        case kKeyRight:
            if (t->cursor < t->textLength) t->cursor += 1;
            return true;
        case kKeyEnd:
            t->cursor = t->textLength;
            return true;
        case kKeyDelete:
            if (t->cursor < t->textLength) delete_at(t, t->cursor);
            return true;
        default:
            return false;
    }
}

void delete_input(TextInput* t) {
    // Runs while the record is still in use and before the widget and button go, so the owner gets
    // the buffer with its final text.
    if (t->deleteFunc != nullptr) t->deleteFunc(t->buffer, t->deleteData);
    // The text region underneath is given up along with its input region.
    TextWidget* w = widget(t->textRegion);
    if (w != nullptr) w->inUse = 0;
    // The button goes too: once its id is reused it would open the editor on
    // whatever region took this record.
    if (button_get_window(t->buttonId) == t->buttonWindow) button_remove(t->buttonId);
    t->inUse = 0;
}

void print_bar() {
    if (!g_bar.active) return;
    Window* win = win_get(g_bar.windowId);
    if (win == nullptr || win->buffer == nullptr) return;
    // Callers may set any fill, so it is held to 0..width here and the stored value stays as
    // given.
    int fill = g_bar.fill < 0 ? 0 : g_bar.fill > g_bar.width ? g_bar.width : g_bar.fill;
    // Cut to the window.
    int left = g_bar.x < 0 ? -g_bar.x : 0;
    int top = g_bar.y < 0 ? -g_bar.y : 0;
    // right and bottom are exclusive limits in the bar's own coordinates, worked out in 64 bits so
    // that a far-off position cannot overflow. A 200-wide bar at x -20 in a 640-wide window gives
    // left 20 and right 200, so 180 columns show.
    int64_t right = std::min<int64_t>(g_bar.width, int64_t(win->width) - g_bar.x);
    int64_t bottom = std::min<int64_t>(g_bar.height, int64_t(win->height) - g_bar.y);
    if (right <= left || bottom <= top) return;
    int width = int(right) - left;
    int height = int(bottom) - top;
    // Skips the rows and columns cut off at the top and left. Both pictures share one size, so the
    // same offset serves both.
    size_t src = static_cast<size_t>(top) * g_bar.width + left;
    unsigned char* dst =
        win->buffer + static_cast<size_t>(g_bar.y + top) * win->width + (g_bar.x + left);
    // The empty bar is painted in full first and the filled part laid over its left side, so a
    // fill that shrinks leaves nothing behind.
    buf_copy(g_bar.background + src, width, height, g_bar.width, dst, win->width);
    // Columns hidden at the left count as filled: fill 50 with left 20 copies 30 columns.
    int shown = std::min(fill, int(right)) - left;
    if (shown > 0) buf_copy(g_bar.foreground + src, shown, height, g_bar.width, dst, win->width);
    // Rect corners are inclusive, hence the - 1.
    Rect area = {g_bar.x + left, g_bar.y + top, g_bar.x + left + width - 1,
                 g_bar.y + top + height - 1};
    win_refresh_rect(g_bar.windowId, &area);
}

}  // namespace

// ---- Text widgets

int win_add_text_region(int window, int x, int y, int width, int font, int justification,
                        int colour, int background) {
    // A freed record is taken before the array grows, so an old index can come to name a new
    // region.
    int slot = 0;
    while (slot < g_widget_count && g_widgets[slot].inUse) ++slot;
    if (slot == g_widget_count) {
        g_widgets = static_cast<TextWidget*>(
            checkedRealloc(g_widgets, sizeof(TextWidget) * static_cast<size_t>(g_widget_count + 1),
                           kSource, __LINE__));
        ++g_widget_count;
    }
    bool shadow = (colour & kTextShadow) != 0;
    TextWidget& w = g_widgets[slot];
    w.windowId = window;
    w.inUse = 1;
    w.x = x;
    w.y = y;
    // A shadow reaches one pixel right and down, and the region grows to hold it.
    w.width = width + (shadow ? 1 : 0);
    w.height = line_height_of(font) + (shadow ? 1 : 0);
    w.justification = justification;
    w.colour = colour;
    w.background = background & 0xFF;
    w.font = font;
    return slot + 1;
}

int win_print_text_region(int index, const char* text) {
    return win_print_substr_region(index, text, text != nullptr ? int(std::strlen(text)) : 0);
}

int win_print_substr_region(int index, const char* text, int length) {
    TextWidget* w = widget(index);
    if (w == nullptr) return 0;
    int before = text_get_font();
    text_set_font(w->font);
    // The whole region is cleared here, so a shorter text leaves no remains of a longer one; the
    // line is then drawn with kTextNoFill.
    win_fill_rect(w->windowId, w->x, w->y, w->width, w->height, w->background);
    windowDrawTextLine(w->windowId, text, length, w->width, win_get_height(w->windowId), w->x, w->y,
                       w->colour | kTextNoFill, w->justification);
    text_set_font(before);
    return 1;
}

int win_update_text_region(int index) {
    TextWidget* w = widget(index);
    if (w == nullptr) return 0;
    Rect area = {w->x, w->y, w->x + w->width, w->y + text_line_height()};
    win_refresh_rect(w->windowId, &area);
    return 1;
}

int win_delete_text_region(int index) {
    TextWidget* w = widget(index);
    if (w == nullptr) return 0;
    // The record is only marked free; pixels already drawn stay in the window.
    w->inUse = 0;
    return 1;
}

int win_text_region_style(int index, int font, int justification, int colour, int background) {
    TextWidget* w = widget(index);
    if (w == nullptr) return 0;
    bool had_shadow = (w->colour & kTextShadow) != 0;
    bool shadow = (colour & kTextShadow) != 0;
    w->font = font;
    w->justification = justification;
    w->colour = colour;
    w->background = background & 0xFF;
    w->height = line_height_of(font) + (shadow ? 1 : 0);
    // The shadow column is added only if the old colour had no shadow, so going from one shadowed
    // colour to another keeps the width.
    if (shadow && !had_shadow) w->width += 1;
    return 1;
}

void win_delete_widgets(int window) {
    // Input regions go first: they are matched to the window through their text widgets, and would
    // be passed over if those had been freed already.
    win_delete_all_text_input_regions(window);
    for (int i = 0; i < g_widget_count; ++i) {
        if (g_widgets[i].inUse && g_widgets[i].windowId == window) g_widgets[i].inUse = 0;
    }
    win_delete_all_update_items(window);
}

// ---- Text-input regions

int win_add_text_input_region(int text_region, char* buffer, int max_length,
                              TextInputPollFunc poll) {
    TextWidget* w = widget(text_region);
    if (w == nullptr || buffer == nullptr || max_length < 0) return 0;
    int slot = 0;
    while (slot < g_input_count && g_inputs[slot].inUse) ++slot;
    if (slot == g_input_count) {
        g_inputs = static_cast<TextInput*>(
            checkedRealloc(g_inputs, sizeof(TextInput) * static_cast<size_t>(g_input_count + 1),
                           kSource, __LINE__));
        ++g_input_count;
    }
    int index = slot + 1;
    // The button covers the text region and sends kTextInputCodeBase + index, from which
    // textInputRegionEdit gets the index back.
    int button = button_add(w->windowId, w->x, w->y, w->width, line_height_of(w->font), -1, -1, -1,
                            kTextInputCodeBase + index, nullptr, nullptr, nullptr, 0);
    if (button == -1) {
        // A record just added by the realloc holds undefined bytes, so it has to be marked free
        // before giving up.
        g_inputs[slot].inUse = 0;
        return 0;
    }
    button_set_callbacks(button, nullptr, nullptr, nullptr, textInputRegionEdit);
    TextInput& t = g_inputs[slot];
    std::memset(&t, 0, sizeof t);
    t.textRegion = text_region;
    t.inUse = 1;
    t.maxLength = max_length;
    t.cursor = 0;
    t.textLength = text_length(buffer, max_length);
    // Ends the text inside the caller's buffer, which needs max_length + 1 bytes.
    buffer[t.textLength] = 0;
    // The buffer is edited in place and not copied, so it must outlive the region.
    t.buffer = buffer;
    t.firstVisible = buffer;
    t.visibleLength = t.textLength;
    t.buttonId = button;
    t.buttonWindow = w->windowId;
    t.pollFunc = poll;
    win_print_text_region(text_region, buffer);
    return index;
}

int win_delete_text_input_region(int index) {
    TextInput* t = input(index);
    if (t == nullptr) return 0;
    delete_input(t);
    return 1;
}

void win_delete_all_text_input_regions(int window) {
    for (int i = 0; i < g_input_count; ++i) {
        if (!g_inputs[i].inUse) continue;
        TextWidget* w = widget(g_inputs[i].textRegion);
        if (w != nullptr && w->windowId == window) delete_input(&g_inputs[i]);
    }
}

int win_set_text_input_delete_func(int index, TextInputDeleteFunc func, int32_t data) {
    TextInput* t = input(index);
    if (t == nullptr) return 0;
    t->deleteFunc = func;
    t->deleteData = data;
    return 1;
}

int win_edit_text_input_region(int index) {
    TextInput* t = input(index);
    if (t == nullptr) return 0;
    // Takes the same path as a click, so this returns after the user has ended the edit with Enter
    // or Escape, or the region has gone.
    textInputRegionEdit(t->buttonId, kTextInputCodeBase + index);
    return 1;
}

// The modal editor: it loops until Enter, Escape or the deletion of the region. Keys change the
// caller's buffer at once, so Enter has nothing to store and Escape copies the saved text back.
void textInputRegionEdit(int, int code) {
    if (g_modal_active || (code & kTextInputCodeBase) == 0) return;
    int index = code - kTextInputCodeBase;
    TextInput* t = input(index);
    if (t == nullptr || widget(t->textRegion) == nullptr) return;
    g_modal_active = true;
    t->firstVisible = t->buffer;
    int justification = widget(t->textRegion)->justification;
    // Editing starts left-justified and refresh_view may switch sides while scrolling, so the
    // widget's own setting is kept for the end.
    widget(t->textRegion)->justification = kJustifyLeft;
    char* saved = copy_text(t);
    int saved_cursor = t->cursor;
    refresh_view(t);
    // The callbacks may add or delete regions: the record is looked up again
    // by its index on every pass.
    for (;;) {
        t = input(index);
        if (t == nullptr) break;
        draw_cursor(t);
        if (t->pollFunc != nullptr) t->pollFunc(0);
        int key = input_get_event();
        // Both the poll function and input_get_event may have run other code since the last
        // lookup, so the old pointer cannot be trusted here.
        t = input(index);
        if (t == nullptr) break;
        if (key == kKeyEnter) break;
        if (key == kKeyEscape) {
            restore_text(t, saved);
            t->cursor = saved_cursor;
            break;
        }
        if (edit_key(t, key)) refresh_view(t);
    }
    free_block(saved);
    // A region deleted during the edit leaves t null, and then there is nothing to redraw.
    // Otherwise the view goes back to the start of the text in its own justification.
    if (t != nullptr) {
        if (t->cursor > t->textLength) t->cursor = t->textLength;
        TextWidget* w = widget(t->textRegion);
        if (w != nullptr) w->justification = justification;
        t->firstVisible = t->buffer;
        t->visibleLength = t->textLength;
        win_print_text_region(t->textRegion, t->buffer);
        win_update_text_region(t->textRegion);
    }
    g_modal_active = false;
}

// ---- The non-modal editor

void win_start_text_input(int text_region, char* buffer, int max_length, TextInputPollFunc poll,
                          int background) {
    // There is one non-modal editor, so a second start is ignored until win_stop_text_input has
    // run.
    if (g_edit_active) return;
    TextWidget* w = widget(text_region);
    if (w == nullptr || buffer == nullptr || max_length < 0) return;
    // This record lives outside g_inputs and has no button, so the input-region functions never
    // find it.
    std::memset(&g_edit, 0, sizeof g_edit);
    g_edit.textRegion = text_region;
    g_edit.inUse = 1;
    g_edit.maxLength = max_length;
    g_edit.textLength = text_length(buffer, max_length);
    buffer[g_edit.textLength] = 0;
    g_edit.cursor = g_edit.textLength;
    g_edit.buffer = buffer;
    g_edit.firstVisible = buffer;
    g_edit.pollFunc = poll;
    g_edit_saved = copy_text(&g_edit);
    w->justification = kJustifyLeft;
    win_print_text_region(text_region, buffer);
    g_edit_background = background != 0;
    // With background set, the input system calls textInputProcess; without it, the caller has to
    // do so regularly.
    if (g_edit_background) input_add_background_process(textInputProcess);
    g_edit_active = true;
    refresh_view(&g_edit);
}

void textInputProcess() {
    if (!g_edit_active) return;
    // The widget can be deleted while the editor is open; the editor then closes itself.
    if (widget(g_edit.textRegion) == nullptr) {
        win_stop_text_input();
        return;
    }
    int key = keyboard_get_key();
    draw_cursor(&g_edit);
    if (g_edit.pollFunc != nullptr) g_edit.pollFunc(0);
    // The poll function may have stopped the editor, in which case the key just read is dropped.
    if (!g_edit_active) return;
    bool handled = true;
    // Enter does not close this editor: it makes the present text the one a later Escape returns
    // to.
    if (key == kKeyEnter) {
        free_block(g_edit_saved);
        g_edit_saved = copy_text(&g_edit);
        g_edit.cursor = 0;
    } else if (key == kKeyEscape) {
        restore_text(&g_edit, g_edit_saved);
        g_edit.cursor = 0;
    } else {
        handled = edit_key(&g_edit, key);
    }
    if (handled) refresh_view(&g_edit);
}

void win_stop_text_input() {
    if (!g_edit_active) return;
    // Printed before the widget is freed, since a free widget cannot be printed. The text region
    // ends together with the editor.
    win_print_text_region(g_edit.textRegion, g_edit.buffer);
    TextWidget* w = widget(g_edit.textRegion);
    if (w != nullptr) w->inUse = 0;
    if (g_edit_background) input_remove_background_process(textInputProcess);
    free_block(g_edit_saved);
    g_edit_saved = nullptr;
    g_edit_active = false;
    g_edit_background = false;
}

// ---- Update items

int win_register_update(int window, int x, int y, UpdateOutputFunc output, UpdateNotifyFunc notify,
                        void* value, int type, int colour) {
    // Takes the first free slot and returns its 0-based number, or -1 when the table is full. The
    // value pointer is kept and read at every draw, so the variable must live as long as the item.
    for (int slot = 0; slot < kUpdateItemCount; ++slot) {
        if (g_updates[slot] != nullptr) continue;
        UpdateItem* item =
            static_cast<UpdateItem*>(checkedMalloc(sizeof(UpdateItem), kSource, __LINE__));
        *item = {window, x, y, type, colour, value, output, notify};
        g_updates[slot] = item;
        return slot;
    }
    return -1;
}

int win_delete_update_item(int slot) {
    if (slot < 0 || slot >= kUpdateItemCount || g_updates[slot] == nullptr) return 0;
    free_block(g_updates[slot]);
    g_updates[slot] = nullptr;
    return 1;
}

void win_delete_all_update_items(int window) {
    for (int slot = 0; slot < kUpdateItemCount; ++slot) {
        if (g_updates[slot] != nullptr && g_updates[slot]->windowId == window)
            win_delete_update_item(slot);
    }
}

void win_draw_update_item(UpdateItem* item) {
    if (item == nullptr) return;
    double value = 0.0;
    // Numbers are read through the pointer into a double, which the output half of the type then
    // formats.
    switch (item->type & kInputTypeMask) {
        case kUpdateInputInt:
            if (item->value == nullptr) return;
            value = *static_cast<const int32_t*>(item->value);
            break;
        case kUpdateInputFloat:
            if (item->value == nullptr) return;
            value = *static_cast<const float*>(item->value);
            break;
        case kUpdateInputFixed:
            if (item->value == nullptr) return;
            // 16.16 fixed point: 98304 becomes 1.5.
            value = *static_cast<const int32_t*>(item->value) * (1.0 / 65536.0);
            break;
        case kUpdateInputString:
            if (item->value == nullptr) return;
            // A string is printed as it stands, so the output half of the type plays no part.
            win_print_text(item->windowId, static_cast<const char*>(item->value), 0, item->x,
                           item->y, item->colour);
            return;
        // No value is read, which suits a custom output that finds its own data.
        case kUpdateInputNone:
            break;
        default:
            debug_printf("Invalid input type given to win_register_update\n");
            return;
    }
    // Bounded: " %f " of a float near its largest runs to 46 characters.
    char text[kUpdateTextSize];
    switch (item->type & kOutputTypeMask) {
        case kUpdateOutputInt:
            std::snprintf(text, sizeof text, " %d ", truncated(value));
            break;
        case kUpdateOutputFloat:
            std::snprintf(text, sizeof text, " %f ", value);
            break;
        case kUpdateOutputPercent:
            // The value is a fraction of one: 0.5 prints as 50.00%.
            std::snprintf(text, sizeof text, " %6.2f%% ", value * 100.0);
            break;
        case kUpdateOutputCustom:
            // A custom output gets the raw pointer, not the converted number, and does its own
            // drawing.
            if (item->output != nullptr) item->output(item->value, item);
            return;
        default:
            debug_printf("Invalid output type given to win_register_update\n");
            return;
    }
    win_print_text(item->windowId, text, 0, item->x, item->y, item->colour | kTextRefresh);
}

void win_do_update_items() {
    for (int slot = 0; slot < kUpdateItemCount; ++slot) {
        // The slot is looked up afresh on each step, so an output function may delete items during
        // the pass.
        if (g_updates[slot] != nullptr) win_draw_update_item(g_updates[slot]);
    }
}

void win_notify_update_funcs() {
    for (int slot = 0; slot < kUpdateItemCount; ++slot) {
        UpdateItem* item = g_updates[slot];
        if (item != nullptr && (item->type & kOutputTypeMask) == kUpdateOutputCustom &&
            item->notify != nullptr)
            item->notify(item->value);
    }
}

// ---- The status bar

int win_add_status_bar(int window, int, const char* foreground, const char* background, int x,
                       int y) {
    // There is one bar, and the old one is given up even if the new pictures then fail to load.
    win_free_status_bar();
    unsigned fw = 0, bw = 0;
    int fh = 0, bh = 0;
    unsigned char* fg = loadRawDataFile(foreground, &fw, &fh);
    unsigned char* bg = loadRawDataFile(background, &bw, &bh);
    // print_bar uses one offset and one row length for both pictures, so differing sizes would
    // make it read wrong pixels.
    if (fg == nullptr || bg == nullptr || fw != bw || fh != bh) {
        if (fg != nullptr && bg != nullptr) debug_printf("status bar dimensions not the same\n");
        free_block(fg);
        free_block(bg);
        return 0;
    }
    // The bar owns both pictures from here until win_free_status_bar.
    g_bar = {bg, fg, window, x, y, int(fw), fh, 0, 0, 0, 1};
    return 1;
}

int win_set_status_bar(int unused, int value, int end) {
    // Without a bar the first argument comes back unchanged; with one the result is 0.
    if (!g_bar.active) return unused;
    g_bar.fill = g_bar.start = value;
    g_bar.end = end;
    print_bar();
    return 0;
}

int win_update_status_bar(float start, float end) {
    if (!g_bar.active) return 0;
    // The arguments are fractions of the bar's width: with width 200, 0.25 and 0.5 give start 50
    // and end 100.
    g_bar.fill = g_bar.start = truncated(double(g_bar.width) * start);
    g_bar.end = truncated(double(g_bar.width) * end);
    print_bar();
    // Progress is reported during long work, so streaming sounds are refilled here to keep them
    // from running dry.
    soundContinueAll();
    return 0;
}

int win_increment_status_bar(float fraction) {
    if (!g_bar.active) return 0;
    // Moves the fill part of the way from start to end: 50 and 100 with fraction 0.5 give 75.
    // start stays put, so each call is measured from it and calls do not add up.
    g_bar.fill = truncated(double(g_bar.start) +
                           truncated((double(g_bar.end) - double(g_bar.start)) * fraction));
    print_bar();
    soundContinueAll();
    return 0;
}

int win_get_status_info(int, int* fill, int* start, int* end) {
    bool active = g_bar.active != 0;
    if (fill != nullptr) *fill = active ? g_bar.fill : -1;
    if (start != nullptr) *start = active ? g_bar.start : -1;
    if (end != nullptr) *end = active ? g_bar.end : -1;
    return active ? g_bar.fill : -1;
}

int win_modify_status_info(int, int fill, int start, int end) {
    // Sets the numbers without painting; the next call that draws the bar shows them.
    if (!g_bar.active) return 0;
    g_bar.fill = fill;
    g_bar.start = start;
    g_bar.end = end;
    return 1;
}

void win_free_status_bar() {
    free_block(g_bar.background);
    free_block(g_bar.foreground);
    // Clears the active flag and both pointers, so a second call finds nothing to free.
    std::memset(&g_bar, 0, sizeof g_bar);
}

void win_widgets_init() { win_widgets_exit(); }

void win_widgets_exit() {
    // The editor stops first because it prints through its widget, and the inputs go before the
    // arrays because delete_input looks its widget up there.
    win_stop_text_input();
    for (int i = 0; i < g_input_count; ++i) {
        if (g_inputs[i].inUse) delete_input(&g_inputs[i]);
    }
    free_block(g_inputs);
    g_inputs = nullptr;
    g_input_count = 0;
    free_block(g_widgets);
    g_widgets = nullptr;
    g_widget_count = 0;
    for (int slot = 0; slot < kUpdateItemCount; ++slot) win_delete_update_item(slot);
    win_free_status_bar();
}

// Opens a gap by moving the tail one byte up: "abc" with X at 1 moves two bytes and gives "aXbc".
// The buffer needs room for length + 1 characters, and the terminator is left to the caller.
// position may equal length, which appends.
void insertCharAt(char* buffer, int character, int position, int length) {
    if (buffer == nullptr || position < 0 || position > length) return;
    std::memmove(buffer + position + 1, buffer + position, static_cast<size_t>(length - position));
    buffer[position] = static_cast<char>(character);
}

// Closes the gap by moving the tail one byte down: "abcd" at 1 becomes "acdd". The last byte stays
// behind, so the caller has to end the text at the new length, as delete_at does.
void deleteCharAt(char* buffer, int position, int length) {
    if (buffer == nullptr || position < 0 || position >= length) return;
    std::memmove(buffer + position, buffer + position + 1,
                 static_cast<size_t>(length - position - 1));
}
