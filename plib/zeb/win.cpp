/*
 * Keeps the stack of windows and paints their visible parts on the screen. g_windows holds them
 * from bottom to top and g_position_of maps an id back to its place, so a change of order must
 * update both. Painting runs through refresh_core, which starts with a rectangle, cuts away the
 * windows above and, for screen output, the mouse cursor, and hands the remaining pieces to
 * paint_piece. Moving, hiding or removing a window repaints the uncovered area through
 * refresh_all, bottom window first. win_set_title must succeed before win_init, and win_init
 * before the calls that work on windows.
 */
#include "plib/zeb/win.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/win32.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/memory.h"
#include "plib/mouse.h"
#include "plib/screen.h"
#include "plib/text.h"
#include "plib/vcr.h"
#include "plib/xfile.h"
#include "plib/zeb/button.h"
#include "plib/zeb/dialog.h"
#include "plib/zeb/msgwin.h"
#include "plib/zeb/windraw.h"
#include "plib/zeb/winmain.h"

namespace {

constexpr int kTitleSize = 256;

bool g_initialised = false;
int g_init_flags = 0;
WinVideoInitFunc g_video_init = nullptr;
WinVideoExitFunc g_video_exit = nullptr;
// Screen-sized, only with kWinInitOffscreen: where windows are composed while
// buffering is on, and the scratch area of a transparent window's refresh.
unsigned char* g_offscreen = nullptr;
bool g_buffering = false;
// True while refresh_all walks the stack: refresh_core then neither composes a transparent window
// on its own nor redraws the cursor.
bool g_refresh_all_running = false;
int g_screen_colour = 0;
bool g_exiting = false;
char g_title[kTitleSize] = "";
HANDLE g_title_mutex = nullptr;
bool g_another_instance = false;

// Bottom (the screen window) to top.
Window* g_windows[kWinMaxWindows];
int g_window_count = 0;
// Position in g_windows of each id, -1 for a free id.
int g_position_of[kWinMaxWindows];

// The bare screen's colour is copied to the screen from here; kept between
// refreshes so that a refresh allocates nothing once it has grown.
unsigned char* g_colour_block = nullptr;
size_t g_colour_block_size = 0;

int rect_width(const Rect& r) { return r.right - r.left + 1; }
int rect_height(const Rect& r) { return r.bottom - r.top + 1; }
bool rect_is_empty(const Rect& r) { return r.right < r.left || r.bottom < r.top; }

bool rect_contains(const Rect& r, int x, int y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// The window at position p, NULL when p is out of the table.
Window* window_at(int position) {
    if (position < 0 || position >= g_window_count) return nullptr;
    return g_windows[position];
}

int position_of(const Window* w) { return g_position_of[w->id]; }

Window* window_of(int id) {
    if (!g_initialised || id < 0 || id >= kWinMaxWindows) return nullptr;
    return window_at(g_position_of[id]);
}

// An id of a window that callers may move, raise, hide or remove: not the screen window.
Window* movable_window_of(int id) { return id == 0 ? nullptr : window_of(id); }

void renumber_from(int position) {
    for (int p = position; p < g_window_count; ++p) g_position_of[g_windows[p]->id] = p;
}

// Moves the window at position from to position to, shifting those between.
void move_in_table(int from, int to) {
    Window* w = g_windows[from];
    if (from < to) {
        std::memmove(&g_windows[from], &g_windows[from + 1], sizeof(Window*) * (to - from));
    } else if (from > to) {
        std::memmove(&g_windows[to + 1], &g_windows[to], sizeof(Window*) * (from - to));
    }
    g_windows[to] = w;
    renumber_from(from < to ? from : to);
}

bool cursor_shown_over(const Rect& area) {
    return mouse_is_hidden() == 0 &&
           mouse_cursor_in_rect(area.left, area.top, area.right, area.bottom) != 0;
}

unsigned char* colour_block(size_t size) {
    if (size <= g_colour_block_size) return g_colour_block;
    unsigned char* block =
        static_cast<unsigned char*>(internal_malloc(static_cast<uint32_t>(size)));
    // The old block is let go only once the new one exists, so a failed allocation leaves the
    // cached block usable. The pixels are not carried over.
    if (block == nullptr) return nullptr;
    internal_free(g_colour_block);
    g_colour_block = block;
    g_colour_block_size = size;
    return block;
}

void free_list(RectNode* list) {
    while (list != nullptr) {
        RectNode* next = list->next;
        rect_node_free(list);
        list = next;
    }
}

void refresh_all(const Rect* area, unsigned char* dest);

// Paints the part r (screen coordinates, visible, inside the window) of a
// window: to the screen (dest NULL), into the off-screen buffer while
// buffering is on, or into dest laid out as area.
void paint_piece(Window* w, const Rect& r, const Rect& area, unsigned char* dest) {
    int width = rect_width(r);
    int height = rect_height(r);
    int screen_pitch = rect_width(screen_rect);
    unsigned char* target = nullptr;
    int target_pitch = 0;
    if (dest != nullptr) {
        // A dest buffer starts at the area's top left corner. For an area with left 100, top 50
        // and right 199 the pitch is 100, and a piece at (110, 52) starts at byte 2 * 100 + 10 =
        // 210.
        target_pitch = rect_width(area);
        target = dest + (r.top - area.top) * target_pitch + (r.left - area.left);
    } else if (g_buffering) {
        target_pitch = screen_pitch;
        target = g_offscreen + r.top * target_pitch + r.left;
    }

    // The screen window has no buffer, so it must be dealt with before the code below reads one.
    if (w->id == 0) {
        if (target != nullptr) {
            buf_fill(target, width, height, target_pitch, g_screen_colour);
            return;
        }
        unsigned char* block = colour_block(size_t(width) * height);
        if (block == nullptr) return;
        buf_fill(block, width, height, width, g_screen_colour);
        screen_blit_fn(block, width, height, 0, 0, width, height, r.left, r.top);
        return;
    }

    button_draw_all(w, &r);
    int sx = r.left - w->rect.left;
    int sy = r.top - w->rect.top;
    const unsigned char* src = w->buffer + sy * w->width + sx;
    if (target == nullptr) {
        screen_blit_fn(w->buffer, w->width, w->height, sx, sy, width, height, r.left, r.top);
    } else if ((w->flags & kWinTransparent) != 0 && g_buffering) {
        // The function gets target as the windows below have left it, which is why the stack is
        // painted bottom first.
        w->blit_func(src, width, height, w->width, target, target_pitch);
    } else {
        buf_copy(src, width, height, w->width, target, target_pitch);
    }
}

// Copies a rectangle of the off-screen buffer (laid out as the screen when
// area is NULL, else as area) to the screen.
void offscreen_to_screen(const Rect& r, const Rect* area) {
    if (area == nullptr) {
        screen_blit_fn(g_offscreen, rect_width(screen_rect), rect_height(screen_rect), r.left,
                       r.top, rect_width(r), rect_height(r), r.left, r.top);
    } else {
        screen_blit_fn(g_offscreen, rect_width(*area), rect_height(*area), r.left - area->left,
                       r.top - area->top, rect_width(r), rect_height(r), r.left, r.top);
    }
}

// A transparent window while buffering is on: everything within the area is
// composed in the off-screen buffer, then copied out around the cursor.
void refresh_composed(const Rect& area) {
    // The buffer is laid out as the area here, not as the screen; it is large enough because the
    // caller has clipped the area to the screen. With a dest given, refresh_core does not come
    // back to this function.
    refresh_all(&area, g_offscreen);
    if (cursor_shown_over(area)) {
        mouse_show_cursor();
        Rect cursor;
        mouse_get_cursor_rect(&cursor);
        // Only the pieces around the cursor are copied, so the copy does not wipe it off the
        // screen; a cursor covering the whole area leaves nothing to copy.
        RectNode* pieces = rect_subtract(&area, &cursor);
        for (RectNode* n = pieces; n != nullptr; n = n->next) offscreen_to_screen(n->rect, &area);
        free_list(pieces);
    } else {
        offscreen_to_screen(area, &area);
    }
}

// Paints the part of one window that lies in the area (screen coordinates) and is not covered.
// With dest NULL the result goes to the screen; otherwise dest must be laid out as area, and the
// cursor is neither cut out nor redrawn. The list of rectangles is cut by each visible window
// above and may end up empty, in which case nothing is painted.
void refresh_core(Window* w, const Rect* area, unsigned char* dest) {
    if ((w->flags & kWinHidden) != 0) return;

    // A transparent window needs the pixels beneath it, so its own refresh turns into a repaint of
    // the whole stack within the area. During refresh_all the windows below have been painted
    // already, and the normal path is taken.
    if ((w->flags & kWinTransparent) != 0 && g_buffering && !g_refresh_all_running &&
        dest == nullptr) {
        Rect visible;
        if (rect_intersect(area, &screen_rect, &visible) == 0) refresh_composed(visible);
        return;
    }

    Rect inside;
    if (rect_intersect(area, &w->rect, &inside) != 0) return;
    if (dest == nullptr && rect_intersect(&inside, &screen_rect, &inside) != 0) return;
    RectNode* list = rect_node_alloc();
    if (list == nullptr) return;
    list->rect = inside;
    list->next = nullptr;

    for (int p = position_of(w) + 1; p < g_window_count && list != nullptr; ++p) {
        Window* upper = g_windows[p];
        if ((upper->flags & kWinHidden) != 0) continue;
        if ((upper->flags & kWinTransparent) != 0 && g_buffering) {
            // It is painted later in a refresh-all; else it must be composed
            // before it is cut away from what is painted here.
            if (g_refresh_all_running) continue;
            // The call goes through refresh_composed and covers the upper window's full rectangle,
            // not just the part over the area.
            refresh_core(upper, &upper->rect, nullptr);
        }
        rect_clip_list(&list, &upper->rect);
    }
    if (dest == nullptr && mouse_is_hidden() == 0) {
        Rect cursor;
        mouse_get_cursor_rect(&cursor);
        // The cursor's pixels are left alone while the pieces go out; it is redrawn once at the
        // end, by refresh_all when that is running.
        rect_clip_list(&list, &cursor);
    }

    for (RectNode* n = list; n != nullptr; n = n->next) paint_piece(w, n->rect, *area, dest);
    if (dest == nullptr && g_buffering) {
        for (RectNode* n = list; n != nullptr; n = n->next) offscreen_to_screen(n->rect, nullptr);
    }
    free_list(list);

    if (dest == nullptr && !g_refresh_all_running && cursor_shown_over(*area)) {
        mouse_show_cursor();
    }
}

void refresh_all(const Rect* area, unsigned char* dest) {
    // The former value is put back rather than false, so that a nested call does not end the outer
    // one's mode and leaves the cursor to it.
    bool was_running = g_refresh_all_running;
    g_refresh_all_running = true;
    // With buffering on, a transparent window is not cut out of those below, so it has to come
    // after them.
    for (int p = 0; p < g_window_count; ++p) refresh_core(g_windows[p], area, dest);
    g_refresh_all_running = was_running;
    if (dest == nullptr && !was_running && cursor_shown_over(*area)) mouse_show_cursor();
}

// Every window within the area, on the screen.
void refresh_screen_area(const Rect& area) {
    Rect visible;
    if (rect_intersect(&area, &screen_rect, &visible) != 0) return;
    refresh_all(&visible, nullptr);
}

void free_window(Window* w) {
    // The bar goes first: its removal finds the window by id, paints in its buffer and frees its
    // title buttons. So the window must still be in the table, with buffer and button list intact,
    // when free_window is called.
    win_remove_menu_bar(w->id);
    while (w->buttons != nullptr) {
        Button* b = w->buttons;
        w->buttons = b->next;
        button_free(b);
    }
    internal_free(w->buffer);
    internal_free(w);
}

// The colour module's file access through the file layer.
intptr_t colour_file_open(const char* name, int flags) {
    char mode[4] = {0};
    int n = 0;
    if ((flags & kColorOpenWrite) != 0) {
        mode[n++] = 'w';
    } else if ((flags & kColorOpenAppend) != 0) {
        mode[n++] = 'a';
    } else {
        mode[n++] = 'r';
    }
    if ((flags & kColorOpenText) != 0) {
        mode[n++] = 't';
    } else if ((flags & kColorOpenBinary) != 0) {
        mode[n++] = 'b';
    }
    XFile* file = db_fopen(name, mode);
    return file != nullptr ? reinterpret_cast<intptr_t>(file) : -1;
}

int colour_file_read(intptr_t handle, void* buffer, int count) {
    if (count <= 0) return 0;
    return static_cast<int>(
        db_fread(buffer, 1, static_cast<size_t>(count), reinterpret_cast<XFile*>(handle)));
}

void colour_file_close(intptr_t handle) { db_fclose(reinterpret_cast<XFile*>(handle)); }

// Without a colour table file the tables come from the palette last sent to
// the screen, whose 6-bit components the inverse-table build takes as 8-bit.
int colour_tables_from_system_palette() {
    unsigned char* skip = static_cast<unsigned char*>(internal_malloc(256));
    unsigned char* palette8 = static_cast<unsigned char*>(internal_malloc(768));
    if (skip == nullptr || palette8 == nullptr) {
        internal_free(skip);
        internal_free(palette8);
        return -1;
    }
    std::memset(skip, 0, 256);
    const unsigned char* system = color_get_system_palette();
    // Masking to 6 bits keeps the product within a byte: 63 becomes 252.
    for (int i = 0; i < 768; ++i) palette8[i] = static_cast<unsigned char>((system[i] & 63) * 4);
    int result = color_build_inverse_table(palette8, skip);
    internal_free(palette8);
    internal_free(skip);
    return result == 0 ? 0 : -1;
}

// What a start-up has done so far, for undoing it when a later step fails.
struct InitProgress {
    bool text = false;
    bool video = false;
    bool colour = false;
    bool input = false;
    bool messages = false;
};

// Undoes only the steps marked in done, last one first, and hands result back so that a failing
// step can return in one statement. The file database is not closed here.
int undo_init(const InitProgress& done, int result) {
    if (done.messages) msgwin_exit();
    if (done.input) input_exit();
    if (done.video && g_video_exit != nullptr) g_video_exit();
    internal_free(g_offscreen);
    g_offscreen = nullptr;
    if (done.colour) color_exit();
    if (done.text) text_exit();
    return result;
}

}  // namespace

// ---- Start and stop ----

void win_set_title(const char* title) {
    if (title == nullptr) return;
    // The first title names a mutex that marks this program as running; later calls change only
    // the text. If the mutex exists already or cannot be made, the title is left as it was and
    // win_init will refuse to start.
    if (g_title_mutex == nullptr) {
        SetLastError(ERROR_SUCCESS);
        g_title_mutex = CreateMutexA(nullptr, TRUE, title);
        if (g_title_mutex == nullptr || GetLastError() != ERROR_SUCCESS) {
            g_another_instance = true;
            return;
        }
    }
    size_t length = 0;
    while (length < kTitleSize - 1 && title[length] != 0) ++length;
    std::memcpy(g_title, title, length);
    g_title[length] = 0;
    if (winmain_window != nullptr) SetWindowTextA(winmain_window, g_title);
}

const char* win_get_title() { return g_title; }

// Starts the modules one by one and records them in done; once the text module is up, a failing
// step goes through undo_init. Window functions refuse to work until g_initialised is set near the
// end.
int win_init(WinVideoInitFunc video_init, WinVideoExitFunc video_exit, int flags) {
    // The title mutex takes over from the start-up one.
    if (winmain_mutex != nullptr && winmain_mutex != INVALID_HANDLE_VALUE) {
        CloseHandle(winmain_mutex);
    }
    winmain_mutex = INVALID_HANDLE_VALUE;

    // This test precedes the one for the title, since a mutex that could not be made leaves
    // g_title_mutex NULL too.
    if (g_another_instance) return kWinInitAlreadyRunning;
    if (g_title_mutex == nullptr) return kWinInitNoTitle;
    if (g_initialised) return kWinInitTwice;
    if (video_init == nullptr) return kWinInitVideoFailed;

    for (int id = 0; id < kWinMaxWindows; ++id) g_position_of[id] = -1;
    g_window_count = 0;

    if (db_is_open() == 0 && db_init(nullptr, nullptr, "", 0) == -1) {
        return kWinInitDatabaseFailed;
    }

    InitProgress done;
    if (text_init() == -1) return kWinInitTextFailed;
    done.text = true;

    screen_pre_init();

    g_video_init = video_init;
    g_video_exit = video_exit;
    int video = video_init();
    // Set before the result is looked at, so video_exit is called even when video_init has failed.
    done.video = true;
    if (video == -1) return undo_init(done, kWinInitVideoFailed);
    if (video == kWinInitVideoOwnFailure) return undo_init(done, kWinInitVideoOwnFailure);

    if ((flags & kWinInitOffscreen) != 0) {
        size_t size = size_t(rect_width(screen_rect)) * rect_height(screen_rect);
        g_offscreen = static_cast<unsigned char*>(internal_malloc(static_cast<uint32_t>(size)));
        if (g_offscreen == nullptr) return undo_init(done, kWinInitNoMemory);
    }

    g_buffering = false;
    color_set_file_funcs(colour_file_open, colour_file_read, colour_file_close);
    color_set_memory_funcs(internal_malloc, mem_realloc, internal_free);
    done.colour = true;
    // A 0 from color_init sends start-up to the palette instead; it fails only if the tables
    // cannot be built from that either.
    if (color_init() == 0 && colour_tables_from_system_palette() == -1) {
        return undo_init(done, kWinInitNoMemory);
    }

    debug_init();

    if (input_init(flags & kWinInitInputFlags) == -1) return undo_init(done, kWinInitInputFailed);
    done.input = true;

    msgwin_init();
    done.messages = true;

    Window* screen = static_cast<Window*>(internal_malloc(sizeof(Window)));
    if (screen == nullptr) return undo_init(done, kWinInitNoMemory);
    std::memset(screen, 0, sizeof *screen);
    screen->id = 0;
    screen->flags = 0;
    screen->rect = screen_rect;
    screen->width = rect_width(screen_rect);
    screen->height = rect_height(screen_rect);
    screen->buffer = nullptr;
    screen->blit_func = buf_copy_transparent;

    g_windows[0] = screen;
    g_window_count = 1;
    g_position_of[0] = 0;
    g_initialised = true;
    win_reset_colors();
    g_screen_colour = 0;
    g_init_flags = flags;

    static bool exit_registered = false;
    if (!exit_registered) {
        std::atexit(win_exit);
        exit_registered = true;
    }
    return 0;
}

// Switches to another video mode with the windows kept. A window larger than the new screen, or no
// memory for the off-screen buffer, brings the previous mode back. The palette, the screen window
// and the window positions are then renewed in both cases, because the mode has been set anew
// either way.
int win_reinit(WinVideoInitFunc video_init) {
    if (!g_initialised) return kWinInitNotInitialised;
    if (video_init == nullptr) return kWinInitVideoFailed;

    int result = 0;
    if (video_init() == -1) {
        result = kWinInitVideoFailed;
    } else {
        for (int p = 1; p < g_window_count; ++p) {
            if (g_windows[p]->width > rect_width(screen_rect) ||
                g_windows[p]->height > rect_height(screen_rect)) {
                result = kWinInitWindowsTooBig;
                break;
            }
        }
    }
    if (result == 0 && (g_init_flags & kWinInitOffscreen) != 0) {
        size_t size = size_t(rect_width(screen_rect)) * rect_height(screen_rect);
        unsigned char* buffer =
            static_cast<unsigned char*>(internal_malloc(static_cast<uint32_t>(size)));
        if (buffer == nullptr) {
            result = kWinInitNoMemory;
        } else {
            internal_free(g_offscreen);
            g_offscreen = buffer;
        }
    }
    // A mode that could not be set, or that the windows and the off-screen
    // buffer do not fit, gives way to the one before.
    if (result != 0) {
        if (g_video_init != nullptr) g_video_init();
    } else {
        g_video_init = video_init;
    }

    color_set_system_palette(color_get_system_palette());
    Window* screen = g_windows[0];
    screen->rect = screen_rect;
    screen->width = rect_width(screen_rect);
    screen->height = rect_height(screen_rect);
    win_refresh(0);
    for (int p = 1; p < g_window_count; ++p) {
        Window* w = g_windows[p];
        // Moving a window to its own place clamps it to the screen again: 200 pixels wide at left
        // 600, it goes to 440 when the screen shrinks to 640 across.
        win_move(w->id, w->rect.left, w->rect.top);
    }
    return result;
}

void win_exit() {
    if (g_exiting) return;
    g_exiting = true;
    if (g_initialised) {
        msgwin_exit();
        // free_window still needs to find the window by its id, so the entry and the count are
        // cleared only afterwards; the id is kept aside because w is gone by then.
        while (g_window_count > 0) {
            Window* w = g_windows[g_window_count - 1];
            int id = w->id;
            free_window(w);
            g_position_of[id] = -1;
            --g_window_count;
        }
        win_reset_colors();
        internal_free(g_offscreen);
        g_offscreen = nullptr;
        g_buffering = false;
        internal_free(g_colour_block);
        g_colour_block = nullptr;
        g_colour_block_size = 0;
        if (g_video_exit != nullptr) g_video_exit();
        input_exit();
        rect_exit();
        text_exit();
        color_exit();
        g_initialised = false;
        // Giving up the title mutex means win_set_title must be called again before the next
        // win_init.
        if (g_title_mutex != nullptr) CloseHandle(g_title_mutex);
        g_title_mutex = nullptr;
    }
    g_exiting = false;
}

int win_active() { return g_initialised ? 1 : 0; }

// ---- Windows ----

int win_add(int x, int y, int width, int height, ColorCode colour, int flags) {
    if (!g_initialised || g_window_count >= kWinMaxWindows) return -1;
    if (width <= 0 || height <= 0 || width > rect_width(screen_rect) ||
        height > rect_height(screen_rect)) {
        return -1;
    }

    Window* w = static_cast<Window*>(internal_malloc(sizeof(Window)));
    if (w == nullptr) return -1;
    std::memset(w, 0, sizeof *w);
    w->buffer = static_cast<unsigned char*>(internal_malloc(static_cast<uint32_t>(width * height)));
    if (w->buffer == nullptr) {
        internal_free(w);
        return -1;
    }

    // The lowest free id is taken, so the id of a removed window comes back into use; 0 belongs to
    // the screen window.
    int id = 1;
    while (id < kWinMaxWindows && g_position_of[id] != -1) ++id;
    if (id >= kWinMaxWindows) {
        internal_free(w->buffer);
        internal_free(w);
        return -1;
    }

    if ((flags & kWinInheritFlags) != 0) flags |= g_init_flags;
    w->id = id;
    w->flags = flags;
    w->width = width;
    w->height = height;
    w->rect = Rect{0, 0, width - 1, height - 1};
    w->pattern_x = std::rand() & ~1;
    w->pattern_y = std::rand() & ~1;
    w->blit_func = buf_copy_transparent;

    // The background code is stored as it is while a pattern is set; without one, and for other
    // codes with bits in the second byte, a plain colour is looked up.
    if (colour == kColorWindowBackground) {
        if (win_get_pattern() == nullptr) colour = win_resolve_colour(kColorSchemeBackground);
    } else if ((colour & 0xFF00) != 0) {
        colour = win_resolve_colour(colour);
    }
    w->colour = colour;

    // The window enters the table before it is filled and moved, since both calls find it by id.
    g_windows[g_window_count] = w;
    g_position_of[id] = g_window_count;
    ++g_window_count;

    win_fill_rect(id, 0, 0, width, height, colour);
    // While hidden, win_move only works out the rectangle and paints nothing. The caller's flags
    // come back afterwards, so a new window stays unseen until something refreshes it.
    w->flags |= kWinHidden;
    win_move(id, x, y);
    w->flags = flags;

    // An ordinary window goes below the stay-on-top ones: with the screen at 0, an ordinary window
    // at 1 and a stay-on-top one at 2, the new window moves from 3 to 2.
    if ((flags & kWinStayOnTop) == 0) {
        int to = g_window_count - 1;
        while (to - 1 >= 1 && (g_windows[to - 1]->flags & kWinStayOnTop) != 0) --to;
        move_in_table(g_window_count - 1, to);
    }
    return id;
}

void win_remove(int id) {
    Window* w = movable_window_of(id);
    if (w == nullptr) return;
    Rect area = w->rect;
    int position = position_of(w);
    free_window(w);
    std::memmove(&g_windows[position], &g_windows[position + 1],
                 sizeof(Window*) * (g_window_count - position - 1));
    --g_window_count;
    g_position_of[id] = -1;
    renumber_from(position);
    // By now the table has closed up, so the area is painted from the windows that remain.
    refresh_screen_area(area);
}

Window* win_get(int id) { return window_of(id); }

unsigned char* win_get_buf(int id) {
    Window* w = window_of(id);
    return w != nullptr ? w->buffer : nullptr;
}

int win_get_width(int id) {
    Window* w = window_of(id);
    return w != nullptr ? w->width : -1;
}

int win_get_height(int id) {
    Window* w = window_of(id);
    return w != nullptr ? w->height : -1;
}

int win_get_rect(int id, Rect* rect) {
    Window* w = window_of(id);
    if (w == nullptr || rect == nullptr) return -1;
    *rect = w->rect;
    return 0;
}

int win_at_point(int x, int y) {
    if (!g_initialised) return -1;
    // The search goes down from the top and stops above position 0, as the screen window is the
    // answer when no other holds the point.
    for (int p = g_window_count - 1; p >= 1; --p) {
        if (rect_contains(g_windows[p]->rect, x, y)) return g_windows[p]->id;
    }
    return 0;
}

int win_ids_top_down(int* ids, int size) {
    if (!g_initialised || ids == nullptr) return 0;
    int count = 0;
    for (int p = g_window_count - 1; p >= 1 && count < size; --p) ids[count++] = g_windows[p]->id;
    return count;
}

void win_show(int id) {
    Window* w = movable_window_of(id);
    if (w == nullptr) return;
    int position = position_of(w);
    bool at_top = position == g_window_count - 1;
    if ((w->flags & kWinHidden) != 0) {
        w->flags &= ~kWinHidden;
        if (at_top) win_refresh(id);
    }
    if (at_top || (w->flags & kWinDontRaise) != 0) return;

    int to = g_window_count - 1;
    if ((w->flags & kWinStayOnTop) == 0) {
        // Climbs to just below the nearest stay-on-top window, which keeps that group above the
        // ordinary ones.
        to = position;
        while (to + 1 < g_window_count && (g_windows[to + 1]->flags & kWinStayOnTop) == 0) ++to;
    }
    move_in_table(position, to);
    win_refresh(id);
}

void win_hide(int id) {
    Window* w = movable_window_of(id);
    if (w == nullptr || (w->flags & kWinHidden) != 0) return;
    // The flag must be set first, because the refresh skips hidden windows and so paints what lies
    // beneath.
    w->flags |= kWinHidden;
    refresh_screen_area(w->rect);
}

void win_move(int id, int x, int y) {
    Window* w = movable_window_of(id);
    if (w == nullptr) return;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // Adding 2 here and clearing the low two bits below rounds to the nearest multiple of 4: 5
    // becomes 4 and 6 becomes 8. The bits are cleared after the clamp, which can only lower x, so
    // the right edge stays on the screen.
    if ((w->flags & kWinAlignX4) != 0) x += 2;
    if (x + w->width - 1 > screen_rect.right) x = screen_rect.right - w->width + 1;
    if (y + w->height - 1 > screen_rect.bottom) y = screen_rect.bottom - w->height + 1;
    if ((w->flags & kWinAlignX4) != 0) x &= ~3;
    // A window as wide as the screen whose left edge had to go to a multiple of 4.
    if (x < 0) x = 0;

    Rect old = w->rect;
    w->rect = Rect{x, y, x + w->width - 1, y + w->height - 1};
    if ((w->flags & kWinHidden) == 0) {
        win_refresh(id);
        refresh_screen_area(old);
    }
}

void win_drag(int id) {
    Window* w = movable_window_of(id);
    if (w == nullptr) return;
    win_show(id);
    // Without a mouse no button can ever go up.
    while (mouse_is_initialised() != 0) {
        int start_x;
        int start_y;
        // The position is taken anew on every pass, so dx and dy are the movement of this pass
        // alone. Where they would carry the window off the screen they are cut: at left 3 a dx of
        // -10 becomes -3.
        mouse_get_position(&start_x, &start_y);
        input_run_background_processes();
        if (vcr_update() != kVcrPlayedMouse) mouse_poll();
        int x;
        int y;
        mouse_get_position(&x, &y);
        int dx = x - start_x;
        int dy = y - start_y;
        if (w->rect.left + dx < screen_rect.left) dx = screen_rect.left - w->rect.left;
        if (w->rect.right + dx > screen_rect.right) dx = screen_rect.right - w->rect.right;
        if (w->rect.top + dy < screen_rect.top) dy = screen_rect.top - w->rect.top;
        if (w->rect.bottom + dy > screen_rect.bottom) dy = screen_rect.bottom - w->rect.bottom;
        if (dx != 0 || dy != 0) {
            Rect old = w->rect;
            // The rectangle is set directly, without the rounding of win_move; a window with
            // kWinAlignX4 is put right after the loop.
            w->rect = Rect{old.left + dx, old.top + dy, old.right + dx, old.bottom + dy};
            win_refresh(id);
            // Only what the window has uncovered is repainted. A short move right and down gives
            // two pieces, a top band and a left strip.
            RectNode* uncovered = rect_subtract(&old, &w->rect);
            for (RectNode* n = uncovered; n != nullptr; n = n->next) refresh_screen_area(n->rect);
            free_list(uncovered);
        }
        if ((mouse_get_buttons() & (kMouseLeftUp | kMouseRightUp)) != 0) break;
    }
    if ((w->flags & kWinAlignX4) != 0 && (w->rect.left & 3) != 0) {
        win_move(id, w->rect.left, w->rect.top);
    }
}

// ---- Refresh ----

void win_refresh(int id) {
    Window* w = window_of(id);
    if (w == nullptr) return;
    refresh_core(w, &w->rect, nullptr);
}

void win_refresh_rect(int id, const Rect* rect) {
    Window* w = window_of(id);
    if (w == nullptr || rect == nullptr) return;
    // From window to screen coordinates: left 10 in a window at left 100 becomes 110. The area may
    // reach past the window, as refresh_core cuts it to size.
    Rect area = {rect->left + w->rect.left, rect->top + w->rect.top, rect->right + w->rect.left,
                 rect->bottom + w->rect.top};
    if (rect_is_empty(area)) return;
    refresh_core(w, &area, nullptr);
}

// Answers 1 only when the whole rectangle shows on the screen: it lies inside its window and the
// screen, and no visible window above and no shown cursor overlaps it. Transparent windows above
// count as covering.
int win_rect_in_view(int id, const Rect* rect) {
    Window* w = window_of(id);
    if (w == nullptr || rect == nullptr || (w->flags & kWinHidden) != 0) return 0;
    const Rect area = {rect->left + w->rect.left, rect->top + w->rect.top,
                       rect->right + w->rect.left, rect->bottom + w->rect.top};
    if (rect_is_empty(area)) return 0;
    auto meets = [&](const Rect& other) {
        Rect common;
        return rect_intersect(&area, &other, &common) == 0;
    };
    auto holds = [&](const Rect& outer) {
        return area.left >= outer.left && area.top >= outer.top && area.right <= outer.right &&
               area.bottom <= outer.bottom;
    };
    if (!holds(w->rect) || !holds(screen_rect)) return 0;
    for (int p = position_of(w) + 1; p < g_window_count; ++p) {
        const Window* upper = g_windows[p];
        if ((upper->flags & kWinHidden) == 0 && meets(upper->rect)) return 0;
    }
    if (mouse_is_hidden() == 0) {
        Rect cursor;
        mouse_get_cursor_rect(&cursor);
        if (meets(cursor)) return 0;
    }
    return 1;
}

void win_refresh_screen_rect(const Rect* rect) {
    if (!g_initialised || rect == nullptr || rect_is_empty(*rect)) return;
    refresh_screen_area(*rect);
}

void win_compose_cursor_area(unsigned char* dest) {
    if (!g_initialised || dest == nullptr) return;
    Rect cursor;
    mouse_get_cursor_rect(&cursor);
    if (rect_is_empty(cursor)) return;
    // dest must hold as many bytes as the cursor's rectangle has pixels and is laid out like it.
    // With a dest, refresh_core leaves the cursor out, so the result is what lies under it.
    refresh_all(&cursor, dest);
}

void win_set_buffering(int on) {
    if (!g_initialised || g_offscreen == nullptr) return;
    g_buffering = on != 0;
}

void win_set_blit_func(int id, WinBlitFunc func) {
    Window* w = window_of(id);
    if (w == nullptr) return;
    w->blit_func = func != nullptr ? func : buf_copy_transparent;
}

void win_set_screen_colour(int index) {
    if (!g_initialised) return;
    g_screen_colour = index & 0xFF;
}

// ---- Buttons and messages ----

int win_check_all_buttons() {
    if (!g_initialised) return -1;
    int code = -1;
    for (int p = g_window_count - 1; p >= 1; --p) {
        Window* w = g_windows[p];
        // A 0 from a window ends the search, so the windows below it are not asked; a modal window
        // ends it whatever the answer.
        if (button_check_window(w, &code) == 0) break;
        if ((w->flags & kWinModal) != 0) break;
    }
    return code;
}

Button* win_find_button(int button_id, Window** window) {
    if (!g_initialised) return nullptr;
    for (int p = 0; p < g_window_count; ++p) {
        for (Button* b = g_windows[p]->buttons; b != nullptr; b = b->next) {
            if (b->id == button_id) {
                if (window != nullptr) *window = g_windows[p];
                return b;
            }
        }
    }
    return nullptr;
}

int win_error_box(const char* message) {
    unsigned char* pixels;
    int width;
    int height;
    int pitch;
    int hot_x;
    int hot_y;
    int transparent;
    mouse_get_cursor_shape(&pixels, &width, &height, &pitch, &hot_x, &hot_y, &transparent);
    // The program's own cursor shape is taken away and the system's cursor shown while the box is
    // up. ShowCursor keeps a count, so the two calls must stay paired.
    mouse_set_cursor_shape(nullptr, 0, 0, 0, 0, 0, 0);
    ShowCursor(TRUE);
    MessageBoxA(winmain_window, message, nullptr, MB_ICONERROR);
    ShowCursor(FALSE);
    mouse_set_cursor_shape(pixels, width, height, pitch, hot_x, hot_y, transparent);
    return 1;
}
