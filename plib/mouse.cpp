/*
 * Keeps the mouse cursor: its position, image, hot spot, button state and optional animation, and
 * paints it over the windows. mouse_poll reads the device, scales the motion and passes it to
 * mouse_update, which derives the button bits, moves the image and repaints it through
 * mouse_show_cursor. While a recording plays, the device can stop the playback but does not move
 * the cursor. Changes of shape or hot spot hide a shown cursor first, because the area to repaint
 * is worked out from the current position and size. mouse_init must succeed before polling,
 * updating or showing has an effect. The state is shared file-level data with no locking.
 */
#include "plib/mouse.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/win32.h"
#include "plib/color.h"
#include "plib/dinput.h"
#include "plib/input.h"
#include "plib/memory.h"
#include "plib/screen.h"
#include "plib/vcr.h"
#include "plib/zeb/win.h"

namespace {

constexpr int kArrowSize = 8;

// The built-in arrow in cursor values: 0 transparent, 1 outline, 15 fill.
constexpr unsigned char kArrowDesign[kArrowSize * kArrowSize] = {
    1, 1,  1,  1,  1,  1,  1,  0,  //
    1, 15, 15, 15, 15, 15, 1,  0,  //
    1, 15, 15, 15, 15, 1,  1,  0,  //
    1, 15, 15, 15, 15, 1,  1,  0,  //
    1, 15, 15, 15, 15, 15, 1,  1,  //
    1, 15, 1,  1,  15, 15, 15, 1,  //
    1, 1,  1,  1,  1,  15, 15, 1,  //
    0, 0,  0,  0,  1,  1,  1,  1,  //
};
constexpr int kWhite555 = 0x7FFF;
constexpr int kDarkGrey555 = 0x2108;
constexpr int kBlack555 = 0;

bool g_initialised = false;
bool g_hidden = true;
bool g_disabled = false;

// The arrow in palette indexes, coloured afresh at every init from the design,
// so that a second init does not colour indexes that are already colours.
unsigned char g_arrow[kArrowSize * kArrowSize];
// Palette index of black, which the design's 0 cells also receive, so pixels holding it are
// skipped when the arrow is drawn.
int g_arrow_transparent = 0;

// Borrowed from the caller, or pointing at g_arrow or into g_frames. It is not freed here, so the
// pixels must outlive their use as the cursor.
unsigned char* g_pixels = nullptr;
int g_width = 0;
int g_height = 0;
int g_pitch = 0;
int g_hot_x = 0;
int g_hot_y = 0;
int g_transparent = 0;
// width x height: the windows beneath the cursor with the image over them.
unsigned char* g_compose = nullptr;

// Top-left corner of the image on the screen.
int g_x = 0;
int g_y = 0;
// Position reported by mouse_read_raw. It adds up unscaled, unclamped device motion and is set
// back to the cursor's corner whenever mouse_update moves the cursor or the shape changes.
int g_raw_x = 0;
int g_raw_y = 0;

// Non-null exactly while an animation is registered as a background process. The frames belong to
// the caller.
unsigned char* g_frames = nullptr;
int g_frame_count = 0;
int g_frame = 0;
int g_frame_delay = 0;
unsigned int g_frame_time = 0;

double g_sensitivity = 1.0;

// The device's button mask from the last update, kept to detect a change. g_buttons holds the
// down, held and up bits derived from it.
int g_last_raw_buttons = 0;
int g_buttons = 0;
unsigned int g_left_down_time = 0;
unsigned int g_right_down_time = 0;

bool g_idle_running = false;
unsigned int g_idle_start = 0;

void colour_arrow() {
    int white = color_rgb555_to_index(kWhite555);
    int grey = color_rgb555_to_index(kDarkGrey555);
    int black = color_rgb555_to_index(kBlack555);
    for (int i = 0; i < kArrowSize * kArrowSize; ++i) {
        int v = kArrowDesign[i] == 15 ? white : kArrowDesign[i] == 1 ? grey : black;
        g_arrow[i] = static_cast<unsigned char>(v);
    }
    g_arrow_transparent = black;
}

// Keeps the hot spot, not the image, on the screen, so the image may hang over an edge. With a
// right edge of 639 and a hot spot of 1, an x of 650 becomes 638.
void clamp_to_screen() {
    if (g_x + g_hot_x < screen_rect.left) {
        g_x = screen_rect.left - g_hot_x;
    } else if (g_x + g_hot_x > screen_rect.right) {
        g_x = screen_rect.right - g_hot_x;
    }
    if (g_y + g_hot_y < screen_rect.top) {
        g_y = screen_rect.top - g_hot_y;
    } else if (g_y + g_hot_y > screen_rect.bottom) {
        g_y = screen_rect.bottom - g_hot_y;
    }
}

// Both corners are inclusive, hence the minus one: an 8 pixel wide cursor at 10 covers 10 to 17.
Rect cursor_rect() { return Rect{g_x, g_y, g_x + g_width - 1, g_y + g_height - 1}; }

int bounded_hot(int value) { return std::clamp(value, -int(kMouseHotSpotLimit), int(kMouseHotSpotLimit)); }

// The system's cursor goes where the pointer points, after every read of the
// device and every move: a display shown in a window keeps the pointer under
// the host's own from there.
void place_system_cursor() { SetCursorPos(g_x + g_hot_x, g_y + g_hot_y); }

// Hides a shown cursor; true when it was shown.
bool hide_for_change() {
    // The flag is set before the repaint, and the rectangle comes from the current position and
    // size. Callers must therefore hide before they change either, or the old image would stay on
    // the screen.
    if (!g_initialised || g_hidden) return false;
    g_hidden = true;
    Rect r = cursor_rect();
    win_refresh_screen_rect(&r);
    return true;
}

// Unregisters the background process and forgets the frames without freeing them. g_pixels is left
// alone, so the frame last shown stays the cursor image.
void stop_animation() {
    if (g_frames == nullptr) return;
    input_remove_background_process(mouse_animate_cursor);
    g_frames = nullptr;
    g_frame_count = 0;
    g_frame = 0;
}

// The bits of one button: down and held while it stays down, repeated as a
// fresh press every kMouseRepeatMs, then up once.
int button_bits(int previous, bool down, int down_bit, int held_bit, int up_bit,
                unsigned int* down_time) {
    // Successive updates with the button pressed, pressed, released, released give down, held, up,
    // 0. A held button whose repeat time has passed gives held and down together, and the timer
    // restarts from there.
    if ((previous & (down_bit | held_bit)) != 0) {
        if (!down) return up_bit;
        int bits = held_bit;
        if (timer_elapsed_since(*down_time) > static_cast<unsigned int>(kMouseRepeatMs)) {
            bits |= down_bit;
            *down_time = timer_get_ticks();
        }
        return bits;
    }
    if (!down) return 0;
    *down_time = timer_get_ticks();
    return down_bit;
}

}  // namespace

int mouse_init() {
    g_initialised = false;
    g_disabled = false;
    g_hidden = true;
    // Must precede the shape call, which takes g_arrow and its transparent index for a null image.
    // g_initialised is still false there, so the system cursor is not moved before the device is
    // acquired.
    colour_arrow();
    if (mouse_set_cursor_shape(nullptr, 0, 0, 0, 0, 0, 0) == -1) return -1;
    if (dinput_mouse_acquire() == 0) return -1;
    g_initialised = true;
    g_x = screen_rect.right / 2;
    g_y = screen_rect.bottom / 2;
    g_raw_x = g_x;
    g_raw_y = g_y;
    g_last_raw_buttons = 0;
    g_buttons = 0;
    g_idle_running = true;
    g_idle_start = timer_get_ticks();
    place_system_cursor();
    return 0;
}

void mouse_exit() {
    dinput_mouse_unacquire();
    // The animation goes first, so that no background call is left to draw from an image that is
    // being dropped.
    stop_animation();
    internal_free(g_compose);
    g_compose = nullptr;
    g_pixels = nullptr;
    g_width = g_height = g_pitch = 0;
    g_hot_x = g_hot_y = 0;
    g_initialised = false;
    g_hidden = true;
    g_buttons = 0;
    g_last_raw_buttons = 0;
}

int mouse_is_initialised() { return g_initialised ? 1 : 0; }

// While the cursor is hidden or the mouse disabled, the device is not even read and the button
// state stays as it was.
void mouse_poll() {
    if (!g_initialised || g_hidden || g_disabled) return;

    // Stays zero when the read fails, which then counts as no motion and no buttons: a button held
    // until now yields its up bit.
    DiMouseState state = {};
    int dx = 0;
    int dy = 0;
    int buttons = 0;
    if (dinput_mouse_read(&state) != 0) {
        dx = state.dx;
        dy = state.dy;
        if (state.left_down != 0) buttons |= kMouseRawLeft;
        if (state.right_down != 0) buttons |= kMouseRawRight;
    }
    // The cast cuts toward zero and the fraction is not carried over: a motion of 3 at sensitivity
    // 0.5 moves 1 pixel.
    dx = static_cast<int>(dx * g_sensitivity);
    dy = static_cast<int>(dy * g_sensitivity);

    if (vcr_get_state() == kVcrPlaying) {
        int stop = vcr_get_active_stop_flags();
        if (((stop & kVcrStopOnClick) != 0 && buttons != 0) ||
            ((stop & kVcrStopOnMotion) != 0 && (dx != 0 || dy != 0))) {
            // The input that ends the playback is used up here and does not reach mouse_update, so
            // it neither moves the cursor nor counts as a click.
            vcr_stop_by_player();
        } else {
            // The recording moves the cursor; the player's hand does not.
            mouse_update(0, 0, g_last_raw_buttons);
        }
    } else {
        mouse_update(dx, dy, buttons);
    }
    place_system_cursor();
}

// Takes motion already scaled and a mask of raw button bits. Callers read the result through
// mouse_get_buttons.
void mouse_update(int dx, int dy, int buttons) {
    if (!g_initialised || g_hidden) return;

    // Nothing changed and no button down: the idle clock starts unless already running, and
    // clearing g_buttons makes an up bit last for a single update. With a button still down the
    // code goes on, since held and repeat bits depend on time passing, but an unchanged state is
    // not recorded.
    if (dx == 0 && dy == 0 && buttons == g_last_raw_buttons) {
        if (buttons == 0) {
            if (!g_idle_running) {
                g_idle_running = true;
                g_idle_start = timer_get_ticks();
            }
            g_last_raw_buttons = 0;
            g_buttons = 0;
            return;
        }
    } else if (vcr_get_state() == kVcrRecording) {
        vcr_record_mouse(dx, dy, buttons);
    }

    g_idle_running = false;
    // Both buttons are judged against the same earlier bits, so g_buttons may be replaced only
    // after both calls.
    int previous = g_buttons;
    g_last_raw_buttons = buttons;
    int bits = button_bits(previous, (buttons & kMouseRawLeft) != 0, kMouseLeftDown, kMouseLeftHeld,
                           kMouseLeftUp, &g_left_down_time);
    bits |= button_bits(previous, (buttons & kMouseRawRight) != 0, kMouseRightDown, kMouseRightHeld,
                        kMouseRightUp, &g_right_down_time);
    g_buttons = bits;

    if (dx != 0 || dy != 0) {
        // Taken before the move, since afterwards cursor_rect describes the new place. The old
        // area is repainted first, then the image is drawn at its new position.
        Rect old = cursor_rect();
        g_x += static_cast<int16_t>(dx);
        g_y += static_cast<int16_t>(dy);
        clamp_to_screen();
        win_refresh_screen_rect(&old);
        mouse_show_cursor();
        g_raw_x = g_x;
        g_raw_y = g_y;
        place_system_cursor();
    }
}

int mouse_get_buttons() { return g_buttons; }

// Reports the hot spot, the point the user aims with, not the image's corner.
void mouse_get_position(int* x, int* y) {
    if (x != nullptr) *x = g_x + g_hot_x;
    if (y != nullptr) *y = g_y + g_hot_y;
}

// Puts the hot spot at x, y, clamped to the screen. The image is not repainted here, and the raw
// position is left as it was.
void mouse_set_position(int x, int y) {
    g_x = x - g_hot_x;
    g_y = y - g_hot_y;
    clamp_to_screen();
    place_system_cursor();
}

void mouse_get_cursor_rect(Rect* rect) {
    if (rect != nullptr) *rect = cursor_rect();
}

// All four edges belong to the rectangle. Before initialisation nothing is inside.
int mouse_hotspot_in_rect(int left, int top, int right, int bottom) {
    if (!g_initialised) return 0;
    int x = g_x + g_hot_x;
    int y = g_y + g_hot_y;
    return x >= left && x <= right && y >= top && y <= bottom ? 1 : 0;
}

// True when the image's whole rectangle, transparent pixels included, overlaps or shares an edge
// pixel with the given one.
int mouse_cursor_in_rect(int left, int top, int right, int bottom) {
    if (!g_initialised) return 0;
    Rect r = cursor_rect();
    return r.left <= right && r.right >= left && r.top <= bottom && r.bottom >= top ? 1 : 0;
}

void mouse_show_cursor() {
    if (!g_initialised || g_pixels == nullptr || g_compose == nullptr) return;

    // The direct blit skips transparent pixels and leaves the screen under them, which suits only
    // a cursor that was hidden. One already shown, as when an animation advances, is composed with
    // the windows beneath, so pixels of the previous image do not show through.
    bool direct = screen_cursor_blit_transparent_fn != nullptr && g_hidden;
    if (!direct) {
        // Where no window is painted the composition shows black, not what
        // the last composition left.
        std::memset(g_compose, 0, size_t(g_width) * size_t(g_height));
        win_compose_cursor_area(g_compose);
        for (int row = 0; row < g_height; ++row) {
            // The source advances by the image's pitch and the composition by its width, as the
            // composition has no padding.
            const unsigned char* src = g_pixels + size_t(row) * size_t(g_pitch);
            unsigned char* dst = g_compose + size_t(row) * size_t(g_width);
            for (int col = 0; col < g_width; ++col) {
                if (src[col] != g_transparent) dst[col] = src[col];
            }
        }
    }

    // Clips the image to the screen. For an 8 pixel wide image at x -3 and a left edge of 0, sx is
    // 3, right is 4 and visible_width is 5, so columns 3 to 7 are drawn from x 0.
    int sx = g_x < screen_rect.left ? screen_rect.left - g_x : 0;
    int sy = g_y < screen_rect.top ? screen_rect.top - g_y : 0;
    int right = g_x + g_width - 1 < screen_rect.right ? g_x + g_width - 1 : screen_rect.right;
    int bottom = g_y + g_height - 1 < screen_rect.bottom ? g_y + g_height - 1 : screen_rect.bottom;
    int visible_width = right - (g_x + sx) + 1;
    int visible_height = bottom - (g_y + sy) + 1;

    if (visible_width > 0 && visible_height > 0) {
        if (direct) {
            screen_cursor_blit_transparent_fn(g_pixels, g_pitch, g_height, sx, sy, visible_width,
                                              visible_height, g_x + sx, g_y + sy, g_transparent);
        } else if (screen_cursor_blit_fn != nullptr) {
            screen_cursor_blit_fn(g_compose, g_width, g_height, sx, sy, visible_width,
                                  visible_height, g_x + sx, g_y + sy);
        }
    }
    // Set even when nothing lay on the screen: the flag says the cursor is switched on, not that
    // pixels were drawn.
    g_hidden = false;
}

void mouse_hide_cursor() { hide_for_change(); }

int mouse_is_hidden() { return g_hidden ? 1 : 0; }

// A null image selects the built-in arrow and ignores the other arguments. On failure, -1, the
// earlier shape, position and animation remain.
int mouse_set_cursor_shape(unsigned char* pixels, int width, int height, int pitch, int hot_x,
                           int hot_y, int transparent) {
    if (pixels == nullptr) {
        pixels = g_arrow;
        width = height = pitch = kArrowSize;
        hot_x = hot_y = 1;
        transparent = g_arrow_transparent;
    }
    hot_x = bounded_hot(hot_x);
    hot_y = bounded_hot(hot_y);
    // The composition buffer's size must fit the allocator's 32-bit request.
    if (width <= 0 || height <= 0 || pitch < width ||
        int64_t(width) * int64_t(height) > int64_t(0x7FFFFFFF)) {
        return -1;
    }

    // Runs while the old position and size still hold, so the area the old image covered is the
    // one repainted.
    bool was_shown = hide_for_change();
    if (g_compose == nullptr || width != g_width || height != g_height) {
        // The new buffer is obtained before the old one is freed, so a failed allocation leaves
        // the old cursor usable and it can be shown again.
        unsigned char* buffer = static_cast<unsigned char*>(
            internal_malloc(static_cast<uint32_t>(width) * static_cast<uint32_t>(height)));
        if (buffer == nullptr) {
            if (was_shown) mouse_show_cursor();
            return -1;
        }
        internal_free(g_compose);
        g_compose = buffer;
    }

    g_width = width;
    g_height = height;
    g_pitch = pitch;
    g_pixels = pixels;
    g_transparent = transparent;
    // Any successful shape change ends a running animation, whose next frame would otherwise
    // overwrite g_pixels.
    stop_animation();

    // Shifts the corner so that the hot spot stays at the same screen point: corner 100 with hot
    // spot 1 becomes corner 97 with hot spot 4, both pointing at 101.
    g_x += g_hot_x - hot_x;
    g_y += g_hot_y - hot_y;
    g_hot_x = hot_x;
    g_hot_y = hot_y;
    clamp_to_screen();

    if (was_shown) mouse_show_cursor();
    g_raw_x = g_x;
    g_raw_y = g_y;
    if (g_initialised) place_system_cursor();
    return 0;
}

// Each output may be null. The pixels pointer is the image in use, not a copy; during an animation
// it points at the current frame.
int mouse_get_cursor_shape(unsigned char** pixels, int* width, int* height, int* pitch, int* hot_x,
                           int* hot_y, int* transparent) {
    if (pixels != nullptr) *pixels = g_pixels;
    if (width != nullptr) *width = g_width;
    if (height != nullptr) *height = g_height;
    if (pitch != nullptr) *pitch = g_pitch;
    if (hot_x != nullptr) *hot_x = g_hot_x;
    if (hot_y != nullptr) *hot_y = g_hot_y;
    if (transparent != nullptr) *transparent = g_transparent;
    return 0;
}

// Frames lie one after another, width times height bytes each, without padding between rows. With
// 8 by 8 frames, start frame 2 begins at byte 128.
int mouse_set_animated_cursor(unsigned char* frames, int frame_count, int start_frame, int width,
                              int height, int hot_x, int hot_y, int transparent, int delay_ms) {
    if (frames == nullptr || frame_count <= 0 || start_frame < 0 || start_frame >= frame_count ||
        width <= 0 || height <= 0) {
        return -1;
    }
    size_t frame_size = size_t(width) * size_t(height);
    unsigned char* first = frames + frame_size * size_t(start_frame);
    // Has to come before the animation fields are set, because it calls stop_animation, which
    // clears them.
    if (mouse_set_cursor_shape(first, width, height, width, hot_x, hot_y, transparent) == -1) {
        return -1;
    }
    // If registration fails, the start frame remains as a still cursor although the result is -1.
    if (input_add_background_process(mouse_animate_cursor) == nullptr) return -1;
    g_frames = frames;
    g_frame_count = frame_count;
    g_frame = start_frame;
    g_frame_delay = delay_ms;
    g_frame_time = timer_get_ticks();
    return 0;
}

int mouse_get_animated_cursor(unsigned char** frames, int* frame_count, int* width, int* height,
                              int* hot_x, int* hot_y, int* transparent, int* delay_ms) {
    if (g_frames == nullptr) return -1;
    if (frames != nullptr) *frames = g_frames;
    if (frame_count != nullptr) *frame_count = g_frame_count;
    if (width != nullptr) *width = g_width;
    if (height != nullptr) *height = g_height;
    if (hot_x != nullptr) *hot_x = g_hot_x;
    if (hot_y != nullptr) *hot_y = g_hot_y;
    if (transparent != nullptr) *transparent = g_transparent;
    if (delay_ms != nullptr) *delay_ms = g_frame_delay;
    return 0;
}

// Runs as a background process and moves on at most one frame per call, however late it comes,
// returning to frame 0 after the last.
void mouse_animate_cursor() {
    if (g_frames == nullptr || g_frame_count <= 0) return;
    // A zero or negative delay advances the animation on every call.
    unsigned int delay = g_frame_delay > 0 ? static_cast<unsigned int>(g_frame_delay) : 0;
    if (timer_elapsed_since(g_frame_time) < delay) return;
    g_frame_time = timer_get_ticks();
    g_frame = g_frame + 1 < g_frame_count ? g_frame + 1 : 0;
    g_pixels = g_frames + size_t(g_width) * size_t(g_height) * size_t(g_frame);
    // A hidden cursor keeps stepping through its frames but is not drawn, as drawing would make it
    // visible.
    if (!g_hidden) mouse_show_cursor();
}

// Changes which pixel of the image points, while the pointed-at screen place stays the same unless
// clamping moves it.
void mouse_set_hotspot(int x, int y) {
    x = bounded_hot(x);
    y = bounded_hot(y);
    bool was_shown = hide_for_change();
    g_x += g_hot_x - x;
    g_y += g_hot_y - y;
    g_hot_x = x;
    g_hot_y = y;
    clamp_to_screen();
    if (was_shown) mouse_show_cursor();
    if (g_initialised) place_system_cursor();
}

void mouse_get_hotspot(int* x, int* y) {
    if (x != nullptr) *x = g_hot_x;
    if (y != nullptr) *y = g_hot_y;
}

void mouse_set_sensitivity(double sensitivity) {
    // Values outside the open range 0 to 2 are ignored and the earlier setting stays.
    if (sensitivity > 0.0 && sensitivity < 2.0) g_sensitivity = sensitivity;
}

double mouse_get_sensitivity() { return g_sensitivity; }

// Stops mouse_poll only; the cursor stays visible, and direct calls to mouse_update still take
// effect.
void mouse_disable() { g_disabled = true; }

void mouse_enable() { g_disabled = false; }

int mouse_is_disabled() { return g_disabled ? 1 : 0; }

unsigned int mouse_idle_time() {
    if (g_idle_running && g_initialised && !g_hidden && !g_disabled) {
        return timer_elapsed_since(g_idle_start);
    }
    // Asking while the mouse is not idle, hidden or disabled also drops the running idle period.
    // The clock then starts afresh at the next mouse_update without motion or buttons.
    g_idle_running = false;
    return 0;
}

void mouse_reset_idle() { g_idle_start = timer_get_ticks(); }

// Reads the device past sensitivity, clamping and recording, and does not move the drawn cursor.
// It works while the cursor is hidden or disabled, when mouse_poll does not read.
void mouse_read_raw(int* x, int* y, int* buttons) {
    DiMouseState state = {};
    int bits;
    if (dinput_mouse_read(&state) != 0) {
        g_raw_x += state.dx;
        g_raw_y += state.dy;
        bits = (state.left_down != 0 ? kMouseLeftDown : 0) |
               (state.right_down != 0 ? kMouseRightDown : 0);
    } else {
        // With no fresh reading, the earlier down bits are repeated and held and up bits are
        // dropped.
        bits = g_buttons & (kMouseLeftDown | kMouseRightDown);
    }
    // Shared with mouse_update, which will treat a button reported down here as already pressed
    // and give held rather than a new down.
    g_buttons = bits;
    place_system_cursor();
    if (x != nullptr) *x = g_raw_x;
    if (y != nullptr) *y = g_raw_y;
    if (buttons != nullptr) *buttons = bits;
}
