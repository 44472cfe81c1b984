/*
 * Draws a window's buttons and turns the mouse state into button events. Buttons are linked from
 * their window, newest first: button_draw_all paints from the tail and button_check_window
 * searches from the head, so a newer button lies on top and is hit first. The checker compares the
 * mouse with the window's hovered and pressed pointers, passes presses and releases to
 * press_button and release_button, and ends in finish, which runs a callback or yields an event
 * code. Groups from a fixed table limit how many members are checked. Callbacks may remove
 * records, so buttons are looked up again by id after several of them.
 */
#include "plib/zeb/button.h"

#include <cstring>

#include "plib/color.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/memory.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/win.h"
#include "plib/zeb/windraw.h"

// A limit shared by a set of buttons. The slots live in g_groups, and one whose last member leaves
// becomes free again by its zero member_count, with nothing to release.
struct ButtonGroup {
    // Read by group_check for groups that are not radio groups; a radio group stores 1 here but
    // works by releasing its other members.
    int max_checked;
    // How many members carry kButtonChecked. Code that changes the flag of a grouped button has to
    // change this count too, or the limit drifts; uncheck does both.
    int checked;
    ButtonLimitCallback limit_callback;
    int member_count;  // 0: the group is free
    Button* members[kButtonMaxGroupMembers];
};

namespace {

ButtonGroup g_groups[kButtonMaxGroups];
// The window id that button_last_event_window reports, -1 for none. button_check_window also uses
// it to find the window whose hover has to end when the mouse turns up in another one.
int g_last_event_window = -1;

// A button's images by role; the disabled set follows the same order.
enum ImageRole { kRoleNone = -1, kRoleNormal, kRolePressed, kRoleHover };

// The frame of a text button around its label.
constexpr int kTextButtonExtraWidth = 16;
// The label offsets in button_add_text are half of these two values, 8 and 3. A label 40 wide
// gives a button 56 wide with 8 pixels free on either side, so a change here needs new offsets
// there.
constexpr int kTextButtonExtraHeight = 6;

// Rect edges are inclusive, hence the added one: left 10 and right 39 make a width of 30.
int button_width(const Button* b) { return b->rect.right - b->rect.left + 1; }
int button_height(const Button* b) { return b->rect.bottom - b->rect.top + 1; }
bool is_disabled(const Button* b) { return (b->flags & kButtonDisabled) != 0; }
bool is_two_state(const Button* b) { return (b->flags & kButtonTwoState) != 0; }
bool is_checked(const Button* b) { return (b->flags & kButtonChecked) != 0; }

unsigned char* enabled_image(const Button* b, int role) {
    switch (role) {
        case kRoleNormal:
            return b->normal_image;
        case kRolePressed:
            return b->pressed_image;
        case kRoleHover:
            return b->hover_image;
        default:
            return nullptr;
    }
}

unsigned char* disabled_image(const Button* b, int role) {
    switch (role) {
        case kRoleNormal:
            return b->disabled_normal_image;
        case kRolePressed:
            return b->disabled_pressed_image;
        case kRoleHover:
            return b->disabled_hover_image;
        default:
            return nullptr;
    }
}

// An image shared by several roles counts as the first match: normal, then pressed, then hover. An
// enabled image and its disabled counterpart give the same role, which lets draw change between
// the two sets when the disabled flag changes.
int role_of(const Button* b, const unsigned char* image) {
    if (image == nullptr) return kRoleNone;
    if (image == b->normal_image || image == b->disabled_normal_image) return kRoleNormal;
    if (image == b->pressed_image || image == b->disabled_pressed_image) return kRolePressed;
    if (image == b->hover_image || image == b->disabled_hover_image) return kRoleHover;
    return kRoleNone;
}

// The button, found by id, when it is still the same record in the same
// window: callbacks may remove buttons and windows under our feet.
bool still_there(int id, const Button* b, const Window* w) {
    Window* now = nullptr;
    // Only addresses are compared. Either record may already be freed, so nothing is read through
    // b or w here.
    return win_find_button(id, &now) == b && now == w;
}

// A button that can be drawn: held by a window with a buffer.
Button* find_button(int id, Window** window) {
    Window* w = nullptr;
    Button* b = win_find_button(id, &w);
    if (b == nullptr || w == nullptr || w->buffer == nullptr) return nullptr;
    if (window != nullptr) *window = w;
    return b;
}

void queue_code(int code) {
    // A code of -1 stands for no event throughout the buttons, so it is never posted.
    if (code != -1) input_post_event(code);
}

// Copies the image into the window's buffer at the button's place, within
// clip (screen coordinates) when one is given.
void copy_image(const Button* b, Window* w, const unsigned char* image, const Rect* clip) {
    Rect area = b->rect;
    if (clip != nullptr) {
        // The button's rect is relative to the window, so the clip is moved into the same
        // coordinates: with the window at 100, a clip edge at 115 becomes 15.
        Rect c = {clip->left - w->rect.left, clip->top - w->rect.top, clip->right - w->rect.left,
                  clip->bottom - w->rect.top};
        if (rect_intersect(&area, &c, &area) != 0) return;
    }
    // An image is stored in rows of exactly the button's width. For a button 30 wide at 10, 20
    // whose clipped area starts at 15, 22, the source begins at byte 2 * 30 + 5 = 65, while the
    // destination steps by the window's width.
    int pitch = button_width(b);
    const unsigned char* src =
        image + (area.top - b->rect.top) * pitch + (area.left - b->rect.left);
    unsigned char* dst = w->buffer + area.top * w->width + area.left;
    int width = area.right - area.left + 1;
    int height = area.bottom - area.top + 1;
    if ((b->flags & kButtonTransparent) != 0) {
        buf_copy_transparent(src, width, height, pitch, dst, w->width);
    } else {
        buf_copy(src, width, height, pitch, dst, w->width);
    }
}

// Puts up one of the button's images: a checked button's normal image is its
// pressed one, and a disabled button shows the disabled image of the same role.
void draw(Button* b, Window* w, unsigned char* image, bool refresh, bool sound) {
    // Buttons may lack any of their images, so callers pass an image without testing it; a null
    // one leaves the picture as it is.
    if (image == nullptr) return;
    int role = role_of(b, image);
    if (role != kRoleNone) {
        // A checked button without a pressed image still shows its normal one.
        if (role == kRoleNormal && is_checked(b) && enabled_image(b, kRolePressed) != nullptr) {
            role = kRolePressed;
        }
        image = is_disabled(b) ? disabled_image(b, role) : enabled_image(b, role);
        // A disabled button without an image for this role keeps what it shows, and current_image
        // stays as it was.
        if (image == nullptr) return;
    }
    unsigned char* previous = b->current_image;
    // Without a refresh only the window's buffer changes, and bringing it to the screen is left to
    // the caller.
    if (!refresh) copy_image(b, w, image, nullptr);
    b->current_image = image;
    // The refresh draws every button's current image into the buffer first.
    if (refresh) win_refresh_rect(w->id, &b->rect);
    // A sound goes with a change of picture, so drawing the same image again is silent. The hover
    // image has no sound of its own.
    if (!sound || previous == image) return;
    int shown = role_of(b, image);
    if (shown == kRolePressed && b->press_sound != nullptr) {
        b->press_sound(b->id, b->press_code);
    } else if (shown == kRoleNormal && b->release_sound != nullptr) {
        b->release_sound(b->id, b->release_code);
    }
}

bool hot_spot_in(const Rect& r) {
    return mouse_hotspot_in_rect(r.left, r.top, r.right, r.bottom) != 0;
}

bool button_hit(const Button* b, const Window* w) {
    Rect r = {w->rect.left + b->rect.left, w->rect.top + b->rect.top, w->rect.left + b->rect.right,
              w->rect.top + b->rect.bottom};
    if (!hot_spot_in(r)) return false;
    if (b->mask == nullptr) return true;
    int x = 0;
    int y = 0;
    mouse_get_position(&x, &y);
    // The mask holds one byte per pixel in rows of the button's width, nonzero where the button
    // reacts. A point 5 right and 2 down in a button 30 wide reads byte 65.
    return b->mask[(y - r.top) * button_width(b) + (x - r.left)] != 0;
}

// ---- Groups ----

void count_unchecked(ButtonGroup* g) {
    // The count stops at zero, so it cannot go negative and let more members through than
    // max_checked.
    if (g != nullptr && g->checked > 0) --g->checked;
}

void uncheck(Button* b) {
    b->flags &= ~kButtonChecked;
    count_unchecked(b->group);
}

void leave_group(Button* b) {
    ButtonGroup* g = b->group;
    if (g == nullptr) return;
    for (int i = 0; i < g->member_count; ++i) {
        if (g->members[i] != b) continue;
        // Closes the gap so that members stays dense up to member_count. Taking index 1 out of 4
        // members moves 4 - 1 - 1 = 2 pointers.
        std::memmove(&g->members[i], &g->members[i + 1],
                     sizeof(Button*) * (g->member_count - i - 1));
        --g->member_count;
        // A member that goes keeps no place in the count of checked ones.
        if (is_checked(b)) count_unchecked(g);
        break;
    }
    b->group = nullptr;
    // Out of its radio group it no longer releases the members of the next group it joins.
    b->flags &= ~kButtonRadio;
}

// Refused means the button still exists but must not go down. Gone means a callback removed it,
// and the caller must not touch its pointer again.
enum GroupCheck { kCheckAllowed = 0, kCheckRefused = -1, kCheckButtonGone = -2 };

// Before the button becomes checked (or a plain member is pressed): a radio
// member releases the others; in any other group a full count refuses.
int group_check(Button* b, Window* w) {
    ButtonGroup* g = b->group;
    if (g == nullptr) return kCheckAllowed;
    int id = b->id;
    if ((b->flags & kButtonRadio) != 0) {
        // The ids are collected before anything changes, because the callbacks below may remove
        // buttons and so shift or shorten the members array during the walk.
        int others[kButtonMaxGroupMembers];
        int count = 0;
        for (int i = 0; i < g->member_count; ++i) {
            if (g->members[i] != b && is_checked(g->members[i]))
                others[count++] = g->members[i]->id;
        }
        for (int i = 0; i < count; ++i) {
            Window* mw = nullptr;
            Button* m = win_find_button(others[i], &mw);
            // A callback run for an earlier member may have removed this one, moved it to another
            // group or unchecked it already.
            if (m == nullptr || m->group != g || !is_checked(m)) continue;
            uncheck(m);
            draw(m, mw, m->normal_image, true, true);
            if (m->on_release != nullptr) m->on_release(m->id, m->release_code);
        }
        if (!still_there(id, b, w)) return kCheckButtonGone;
        // The same callbacks may have taken the button out of its group, so the old pointer is not
        // used for counting.
        g = b->group;
        if (g == nullptr) return kCheckAllowed;
    } else if (g->checked >= g->max_checked) {
        // With max_checked 2 and two members checked, a press on a third ends here. A plain member
        // is refused as well while the group is full, though its own press is never counted.
        if (g->limit_callback != nullptr) g->limit_callback(id);
        return still_there(id, b, w) ? kCheckRefused : kCheckButtonGone;
    }
    // Only a two-state button becomes checked; a plain member's press counts nothing.
    if (is_two_state(b) && !is_checked(b)) ++g->checked;
    // For a two-state button the count now includes it although its flag is not set yet, so the
    // caller has to set kButtonChecked next.
    return kCheckAllowed;
}

// The ids are resolved before any group is touched, so an unknown id fails without side effects.
// Repeated ids are taken once: 5, 7, 5 makes a group of two members.
int make_group(int count, const int* ids, int max_checked, ButtonLimitCallback limit, bool radio) {
    if (!win_active() || ids == nullptr || count < 1 || count > kButtonMaxGroupMembers) return -1;
    Button* members[kButtonMaxGroupMembers];
    int member_count = 0;
    for (int i = 0; i < count; ++i) {
        Button* b = win_find_button(ids[i], nullptr);
        if (b == nullptr) return -1;
        bool twice = false;
        for (int j = 0; j < member_count; ++j) twice = twice || members[j] == b;
        if (!twice) members[member_count++] = b;
    }
    ButtonGroup* g = nullptr;
    for (ButtonGroup& candidate : g_groups) {
        if (candidate.member_count == 0) {
            g = &candidate;
            break;
        }
    }
    // The free slot is sought before members leave their old groups, so running out of slots
    // leaves the existing groups intact.
    if (g == nullptr) return -1;

    g->max_checked = max_checked;
    g->limit_callback = limit;
    g->checked = 0;
    for (int i = 0; i < member_count; ++i) {
        Button* b = members[i];
        // Held by two groups, a freed button would stay behind in the other one.
        leave_group(b);
        // This and the radio flag must come after leave_group, which clears both.
        b->group = g;
        if (radio) b->flags |= kButtonRadio;
        // Members that are already checked count from the start; leave_group has just taken them
        // out of their former group's count.
        if (is_checked(b)) ++g->checked;
        g->members[i] = b;
    }
    g->member_count = member_count;
    return 0;
}

// ---- The mouse state machine ----

// The end of an event: the callback, when there is one, consumes the code
// unless the button asks for it to be reported as well. Nothing of the button
// or its window is touched after the callback, which may remove both.
int finish(const Button* b, ButtonCallback callback, int code, int* out) {
    if (b != nullptr && callback != nullptr) {
        int id = b->id;
        int flags = b->flags;
        callback(id, code);
        if ((flags & kButtonReportAfterCallback) == 0) code = -1;
    }
    *out = code;
    return 0;
}

// The hovered button loses the mouse: its exit event and its normal image.
// The last event window becomes last_window.
int leave_hovered(Window* w, Button* b, int last_window, int* out) {
    bool enabled = !is_disabled(b);
    // A disabled button is left without code or callback, but its picture is still reset and the
    // hover ends.
    int code = enabled ? b->exit_code : -1;
    draw(b, w, b->normal_image, true, true);
    // The window's state is settled before finish, as the exit callback may remove the window.
    w->hovered = nullptr;
    g_last_event_window = last_window;
    return finish(b, enabled ? b->on_exit : nullptr, code, out);
}

// The mouse has left the window.
int check_outside(Window* w, int* out) {
    Button* b = w->hovered;
    if (b == nullptr) return -1;
    int code = b->exit_code;
    draw(b, w, b->normal_image, true, true);
    w->hovered = nullptr;
    // Without an exit code there is nothing to report, so the result is -1 and the caller may go
    // on to other windows; on_exit still runs. With a code the result is 0, which ends the search.
    if (code == -1) {
        if (!is_disabled(b) && b->on_exit != nullptr) {
            int window_id = w->id;
            b->on_exit(b->id, -1);
            // The search must not go on through a window the callback removed.
            if (win_get(window_id) != w) return 0;
        }
        return -1;
    }
    g_last_event_window = w->id;
    if (is_disabled(b)) return 0;
    return finish(b, b->on_exit, code, out);
}

// A press on the hovered or pressed button. The button, or NULL when a
// group refused it; gone is set when a callback took the button away.
Button* press_button(Window* w, Button* b, bool right, int* code, ButtonCallback* callback,
                     bool* gone) {
    // A two-state button without kButtonToggleOnPress only gets its pressed image here and changes
    // state in release_button. One with that flag changes now, and its code follows the new state:
    // unchecking reports the release code, checking the press code.
    int check = kCheckAllowed;
    if (!is_two_state(b)) {
        check = group_check(b, w);
        if (check == kCheckAllowed) {
            *code = right ? b->right_press_code : b->press_code;
            *callback = right ? b->on_right_press : b->on_press;
        }
    } else if ((b->flags & kButtonToggleOnPress) != 0) {
        if (is_checked(b)) {
            // A check-only button that is already checked can't be cleared by the mouse; it is
            // drawn pressed and reports nothing.
            if ((b->flags & kButtonCheckOnly) == 0) {
                uncheck(b);
                *code = right ? b->right_release_code : b->release_code;
                *callback = right ? b->on_right_release : b->on_release;
            }
        } else {
            check = group_check(b, w);
            if (check == kCheckAllowed) {
                b->flags |= kButtonChecked;
                *code = right ? b->right_press_code : b->press_code;
                *callback = right ? b->on_right_press : b->on_press;
            }
        }
    }
    if (check == kCheckButtonGone) *gone = true;
    if (check != kCheckAllowed) return nullptr;
    draw(b, w, b->pressed_image, true, true);
    return b;
}

// A release over the pressed button.
Button* release_button(Window* w, Button* b, bool right, int* code, ButtonCallback* callback,
                       bool* gone) {
    // A two-state button that changes on release reports by its new state and not by the mouse:
    // becoming checked yields the press code although the mouse button has just gone up.
    if (!is_two_state(b)) {
        *code = right ? b->right_release_code : b->release_code;
        *callback = right ? b->on_right_release : b->on_release;
    } else if ((b->flags & kButtonToggleOnPress) != 0) {
        // It changed state when it went down.
    } else if (is_checked(b)) {
        if ((b->flags & kButtonCheckOnly) == 0) {
            uncheck(b);
            *code = right ? b->right_release_code : b->release_code;
            *callback = right ? b->on_right_release : b->on_release;
        }
    } else {
        int check = group_check(b, w);
        if (check == kCheckButtonGone) {
            *gone = true;
            return nullptr;
        }
        if (check == kCheckRefused) {
            // The press already put up the pressed image, so a refused button has to be drawn
            // back.
            draw(b, w, b->normal_image, true, true);
            return nullptr;
        }
        b->flags |= kButtonChecked;
        *code = right ? b->right_press_code : b->press_code;
        *callback = right ? b->on_right_press : b->on_press;
    }
    // The mouse is still over the button, so the hover image comes first. Without one, draw turns
    // the normal image of a checked button into its pressed one.
    draw(b, w, b->hover_image != nullptr ? b->hover_image : b->normal_image, true, true);
    return b;
}

}  // namespace

// ---- Creation and removal ----

namespace {

// A new button at the head of the window's list, or NULL.
Button* button_create(int window, int x, int y, int width, int height, int enter_code,
                      int exit_code, int press_code, int release_code, int flags,
                      unsigned char* normal, unsigned char* pressed, unsigned char* hover) {
    // On failure the images still belong to the caller; button_add_text relies on this and frees
    // its own.
    Window* w = win_get(window);
    if (w == nullptr || w->buffer == nullptr) return nullptr;
    if (x < 0 || y < 0 || width < 1 || height < 1) return nullptr;
    // Written as a subtraction so that a huge width cannot overflow x + width. In a window 640
    // wide, x = 600 allows a width of up to 40, which ends at the inclusive edge 639.
    if (width > w->width - x || height > w->height - y) return nullptr;
    // These two flags only have a meaning for a button that can be checked, so a plain one drops
    // them.
    if ((flags & kButtonTwoState) == 0) flags &= ~(kButtonToggleOnPress | kButtonCheckOnly);

    int id = button_first_free_id();
    Button* b = static_cast<Button*>(internal_malloc(sizeof(Button)));
    if (b == nullptr) return nullptr;
    *b = Button{};
    b->id = id;
    b->flags = flags;
    b->rect = Rect{x, y, x + width - 1, y + height - 1};
    b->enter_code = enter_code;
    b->exit_code = exit_code;
    b->press_code = press_code;
    b->release_code = release_code;
    b->right_press_code = -1;
    b->right_release_code = -1;
    b->normal_image = normal;
    b->pressed_image = pressed;
    b->hover_image = hover;
    b->current_image = normal;
    b->next = w->buttons;
    if (w->buttons != nullptr) w->buttons->previous = b;
    w->buttons = b;
    return b;
}

// Skips an image that already stands earlier in the list, since it was handled at that position.
// Callers pass the list itself and the current index.
void free_image_once(unsigned char* image, unsigned char* const* freed, int count) {
    if (image == nullptr) return;
    for (int i = 0; i < count; ++i) {
        if (freed[i] == image) return;
    }
    internal_free(image);
}

// Frees the button's own images among these that no other role still uses.
void free_own_images(const Button* b, unsigned char* const* images, int count) {
    if ((b->flags & kButtonCallerImages) != 0) return;
    // The kept list is read from the button, so its new image pointers must be stored before this
    // runs. An old image that was passed in again is thereby spared.
    unsigned char* kept[6] = {b->normal_image, b->pressed_image,          b->disabled_normal_image,
                              b->hover_image,  b->disabled_pressed_image, b->disabled_hover_image};
    for (int i = 0; i < count; ++i) {
        bool in_use = false;
        for (unsigned char* k : kept) in_use = in_use || k == images[i];
        if (!in_use) free_image_once(images[i], images, i);
    }
}

// One image of a text button: the background, the label and two bevels.
void paint_text_image(unsigned char* image, int width, int height, const char* label,
                      int label_width, int label_x, int label_y, int top_left, int bottom_right) {
    // The label starts at its offset in the image: for a button 56 wide and a label at 8, 3 that
    // is byte 3 * 56 + 8 = 176.
    text_draw_string(image + label_y * width + label_x, label, label_width, width,
                     win_resolve_colour(kColorSchemeLabel) | kTextShadow);
    buf_draw_shaded_box(image, width, 2, 2, width - 3, height - 3, top_left, bottom_right);
    buf_draw_shaded_box(image, width, 1, 1, width - 2, height - 2, top_left, bottom_right);
    buf_draw_box(image, width, 0, 0, width - 1, height - 1, color_rgb555_to_index(0));
}

}  // namespace

int button_add(int window, int x, int y, int width, int height, int enter_code, int exit_code,
               int press_code, int release_code, unsigned char* normal, unsigned char* pressed,
               unsigned char* hover, int flags) {
    if (!win_active()) return -1;
    // The normal image is what the other roles fall back to, so they need it. No image at all is
    // allowed and gives an area that reacts to the mouse without a picture.
    if (normal == nullptr && (pressed != nullptr || hover != nullptr)) return -1;
    Button* b = button_create(window, x, y, width, height, enter_code, exit_code, press_code,
                              release_code, flags | kButtonCallerImages, normal, pressed, hover);
    if (b == nullptr) return -1;
    // Only the buffer is painted, so several buttons can be added before the window is refreshed
    // once.
    draw(b, win_get(window), normal, false, false);
    return b->id;
}

int button_add_text(int window, int x, int y, int enter_code, int exit_code, int press_code,
                    int release_code, const char* label, int flags) {
    Window* w = win_get(window);
    if (w == nullptr || w->buffer == nullptr || label == nullptr) return -1;
    int label_width = text_string_width(label);
    int width = label_width + kTextButtonExtraWidth;
    int height = text_line_height() + kTextButtonExtraHeight;
    if (x < 0 || y < 0 || width > w->width - x || height > w->height - y) return -1;

    uint32_t size = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
    unsigned char* normal = static_cast<unsigned char*>(internal_malloc(size));
    unsigned char* pressed = static_cast<unsigned char*>(internal_malloc(size));
    if (normal == nullptr || pressed == nullptr) {
        internal_free(normal);
        internal_free(pressed);
        return -1;
    }
    const unsigned char* pattern = win_get_pattern();
    if (w->colour == kColorWindowBackground && pattern != nullptr) {
        // The two images take the pattern from origins one pixel apart, in step with the label's
        // move of one pixel when pressed.
        buf_fill_pattern(normal, width, height, width, pattern, w->pattern_x + x + 1,
                         w->pattern_y + y + 1);
        buf_fill_pattern(pressed, width, height, width, pattern, w->pattern_x + x,
                         w->pattern_y + y);
    } else {
        buf_fill(normal, width, height, width, w->colour);
        buf_fill(pressed, width, height, width, w->colour);
    }
    int light = win_resolve_colour(kColorSchemeLight);
    int dark = win_resolve_colour(kColorSchemeDark);
    buf_lighten(normal, width, height, width);
    paint_text_image(normal, width, height, label, label_width, 8, 3, light, dark);
    // Pressed in: the label one pixel right and down, the bevels' light and dark exchanged.
    paint_text_image(pressed, width, height, label, label_width, 9, 4, dark, light);

    // The button made these images, so it frees them.
    Button* b = button_create(window, x, y, width, height, enter_code, exit_code, press_code,
                              release_code, flags & ~kButtonCallerImages, normal, pressed, nullptr);
    if (b == nullptr) {
        internal_free(normal);
        internal_free(pressed);
        return -1;
    }
    draw(b, w, normal, false, false);
    return b->id;
}

int button_remove(int id) {
    Window* w = nullptr;
    Button* b = find_button(id, &w);
    if (b == nullptr) return -1;
    if (b->previous != nullptr) {
        b->previous->next = b->next;
    } else {
        w->buttons = b->next;
    }
    if (b->next != nullptr) b->next->previous = b->previous;
    win_fill_rect(w->id, b->rect.left, b->rect.top, button_width(b), button_height(b), w->colour);
    // The window must not keep a pointer to the record about to be freed, or the next
    // button_check_window would follow it.
    if (w->hovered == b) w->hovered = nullptr;
    if (w->pressed == b) w->pressed = nullptr;
    button_free(b);
    return 0;
}

// Does not unlink the button from its window's list; the caller does that first, as button_remove
// does, or is discarding the list. It does leave the group, so no member pointer to the freed
// record remains.
void button_free(Button* button) {
    if (button == nullptr) return;
    if ((button->flags & kButtonCallerImages) == 0) {
        unsigned char* images[6] = {button->normal_image,
                                    button->pressed_image,
                                    button->hover_image,
                                    button->disabled_normal_image,
                                    button->disabled_pressed_image,
                                    button->disabled_hover_image};
        // The same image may serve in two roles; it is freed once.
        for (int i = 0; i < 6; ++i) free_image_once(images[i], images, i);
    }
    leave_group(button);
    internal_free(button);
}

// ---- Images, callbacks and state ----

int button_set_images(int id, unsigned char* normal, unsigned char* pressed, unsigned char* hover,
                      int redraw) {
    Window* w = nullptr;
    Button* b = find_button(id, &w);
    if (b == nullptr || (b->flags & kButtonCallerImages) == 0) return -1;
    if (normal == nullptr && (pressed != nullptr || hover != nullptr)) return -1;
    // Finds which role is on show before the pointers change, so the new image of that role can
    // take over. When one image serves several roles, the last matching test decides and normal
    // wins.
    int role = kRoleNormal;
    unsigned char* current = b->current_image;
    if (current != nullptr && current == b->pressed_image) role = kRolePressed;
    if (current != nullptr && current == b->hover_image) role = kRoleHover;
    if (current != nullptr && current == b->normal_image) role = kRoleNormal;
    bool shows_disabled = current != nullptr && (current == b->disabled_normal_image ||
                                                 current == b->disabled_pressed_image ||
                                                 current == b->disabled_hover_image);
    b->normal_image = normal;
    b->pressed_image = pressed;
    b->hover_image = hover;
    if (!shows_disabled) {
        // The old images may be gone once this returns; nothing may point at them.
        b->current_image = enabled_image(b, role) != nullptr ? enabled_image(b, role) : normal;
    }
    // The buffer is repainted either way; redraw decides whether the screen is refreshed too.
    draw(b, w, b->current_image, redraw != 0, false);
    return 0;
}

int button_set_disabled_images(int id, unsigned char* normal, unsigned char* pressed,
                               unsigned char* hover) {
    Window* w = nullptr;
    Button* b = find_button(id, &w);
    if (b == nullptr) return -1;
    // Must keep the order of ImageRole, because the loop below uses the role as the index.
    unsigned char* old[3] = {b->disabled_normal_image, b->disabled_pressed_image,
                             b->disabled_hover_image};
    int shown = kRoleNone;
    for (int role = kRoleNormal; role <= kRoleHover; ++role) {
        if (b->current_image != nullptr && b->current_image == old[role]) shown = role;
    }
    b->disabled_normal_image = normal;
    b->disabled_pressed_image = pressed;
    b->disabled_hover_image = hover;
    // If a disabled image was on show, current_image moves to its replacement, or to the enabled
    // image of that role, before the old one can be freed.
    if (shown != kRoleNone) {
        b->current_image = disabled_image(b, shown) != nullptr ? disabled_image(b, shown)
                                                               : enabled_image(b, shown);
    }
    // A button that owns its images, such as one from button_add_text, also takes over the ones
    // given here, and button_free releases them with internal_free. With kButtonCallerImages they
    // stay the caller's.
    free_own_images(b, old, 3);
    return 0;
}

int button_set_callbacks(int id, ButtonCallback on_enter, ButtonCallback on_exit,
                         ButtonCallback on_press, ButtonCallback on_release) {
    Button* b = find_button(id, nullptr);
    if (b == nullptr) return -1;
    b->on_enter = on_enter;
    b->on_exit = on_exit;
    b->on_press = on_press;
    b->on_release = on_release;
    return 0;
}

int button_set_right_button(int id, int right_press_code, int right_release_code,
                            ButtonCallback on_right_press, ButtonCallback on_right_release) {
    Button* b = find_button(id, nullptr);
    if (b == nullptr) return -1;
    b->right_press_code = right_press_code;
    b->right_release_code = right_release_code;
    b->on_right_press = on_right_press;
    b->on_right_release = on_right_release;
    // The flag makes button_check_window accept the right mouse button here. Passing -1 and NULL
    // throughout turns that off again.
    if (right_press_code != -1 || right_release_code != -1 || on_right_press != nullptr ||
        on_right_release != nullptr) {
        b->flags |= kButtonRightButton;
    } else {
        b->flags &= ~kButtonRightButton;
    }
    return 0;
}

int button_set_sound_callbacks(int id, ButtonCallback press_sound, ButtonCallback release_sound) {
    Button* b = find_button(id, nullptr);
    if (b == nullptr) return -1;
    b->press_sound = press_sound;
    b->release_sound = release_sound;
    return 0;
}

int button_set_mask(int id, unsigned char* mask) {
    Button* b = find_button(id, nullptr);
    if (b == nullptr) return -1;
    // The pointer is kept and button_free does not free it, so the mask has to outlive the button
    // or be replaced first. NULL makes the whole rectangle react.
    b->mask = mask;
    return 0;
}

int button_enable(int id) {
    Window* w = nullptr;
    Button* b = find_button(id, &w);
    if (b == nullptr) return -1;
    b->flags &= ~kButtonDisabled;
    // The current image is passed for its role only: draw picks the image of the same role from
    // the set that fits the new flag.
    draw(b, w, b->current_image, true, false);
    return 0;
}

int button_disable(int id) {
    Window* w = nullptr;
    Button* b = find_button(id, &w);
    if (b == nullptr) return -1;
    b->flags |= kButtonDisabled;
    draw(b, w, b->current_image, true, false);
    if (w->hovered == b) {
        // The hover ends here, so no later exit event will come from the mouse. The exit code is
        // queued in its place; on_exit is not called.
        queue_code(b->exit_code);
        w->hovered = nullptr;
    }
    return 0;
}

int button_set_checked(int id, int checked, int flags) {
    Window* w = nullptr;
    Button* b = find_button(id, &w);
    if (b == nullptr || !is_two_state(b)) return -1;
    // Setting a state the button already has does nothing and succeeds. The group's count follows
    // a change, but group_check is not run: no limit applies and other radio members keep their
    // state.
    if (checked != 0 && !is_checked(b)) {
        b->flags |= kButtonChecked;
        if (b->group != nullptr) ++b->group->checked;
        if ((flags & kButtonCheckNoRedraw) == 0) draw(b, w, b->pressed_image, true, false);
        if ((flags & kButtonCheckQueueCode) != 0) queue_code(b->press_code);
    } else if (checked == 0 && is_checked(b)) {
        uncheck(b);
        if ((flags & kButtonCheckNoRedraw) == 0) draw(b, w, b->normal_image, true, false);
        if ((flags & kButtonCheckQueueCode) != 0) queue_code(b->release_code);
    }
    return 0;
}

int button_is_checked(int id) {
    Button* b = find_button(id, nullptr);
    return b != nullptr && is_checked(b) ? 1 : 0;
}

int button_make_group(int count, const int* ids, int max_checked,
                      ButtonLimitCallback limit_callback) {
    return make_group(count, ids, max_checked, limit_callback, false);
}

int button_make_radio_group(int count, const int* ids) {
    return make_group(count, ids, 1, nullptr, true);
}

// Plays a whole click from code: pressed image, press event, normal image, release event. It goes
// through neither group_check nor the checked flag. As in finish, a callback takes the place of
// the code unless kButtonReportAfterCallback is set.
int button_press(int id) {
    Window* w = nullptr;
    Button* b = find_button(id, &w);
    if (b == nullptr) return -1;
    draw(b, w, b->pressed_image, true, true);
    int flags = b->flags;
    int code = b->press_code;
    if (b->on_press != nullptr) {
        b->on_press(id, code);
        if ((flags & kButtonReportAfterCallback) != 0) queue_code(code);
        // The press callback may have removed the button or its window; then there is no release.
        if (!still_there(id, b, w)) return 0;
    } else {
        queue_code(code);
    }
    draw(b, w, b->normal_image, true, true);
    flags = b->flags;
    code = b->release_code;
    if (b->on_release != nullptr) {
        b->on_release(id, code);
        if ((flags & kButtonReportAfterCallback) != 0) queue_code(code);
    } else {
        queue_code(code);
    }
    return 0;
}

int button_get_window(int id) {
    Window* w = nullptr;
    return find_button(id, &w) != nullptr ? w->id : -1;
}

int button_last_event_window() { return g_last_event_window; }

int button_first_free_id() {
    if (!win_active()) return -1;
    // Every id in use lies below the count of buttons plus one.
    int count = 0;
    for (int window = 0; window < kWinMaxWindows; ++window) {
        Window* w = win_get(window);
        for (Button* b = w != nullptr ? w->buttons : nullptr; b != nullptr; b = b->next) ++count;
    }
    for (int id = 1; id <= count + 1; ++id) {
        // With n buttons, at least one of the n + 1 ids tried is free. With 1, 2 and 4 in use the
        // count is 3, ids 1 to 4 are tried and 3 is returned.
        if (win_find_button(id, nullptr) == nullptr) return id;
    }
    return count + 1;
}

void button_remove_window(int button_id, int code) {
    if (!win_active()) return;
    // The window has to be found while the button still exists. The code is queued even when no
    // window was found, unless it is -1.
    int window = button_get_window(button_id);
    if (window != -1) win_remove(window);
    queue_code(code);
}

// ---- For the window manager ----

void button_draw_all(Window* window, const Rect* clip) {
    if (window == nullptr || window->buffer == nullptr) return;
    Button* b = window->buttons;
    if (b == nullptr) return;
    while (b->next != nullptr) b = b->next;
    // Oldest first, so that newer buttons lie on top.
    for (; b != nullptr; b = b->previous) {
        if (b->current_image != nullptr) copy_image(b, window, b->current_image, clip);
    }
}

// Returns 0 when this window has dealt with the mouse, with the event code or -1 in out, and -1
// when the caller may ask another window. One call reports at most one event, so leaving one
// button and entering the next take separate calls.
int button_check_window(Window* w, int* out) {
    int ignored = -1;
    if (out == nullptr) out = &ignored;
    *out = -1;
    if (w == nullptr || (w->flags & kWinHidden) != 0) return -1;
    if (!hot_spot_in(w->rect)) return check_outside(w, out);

    int mouse = mouse_get_buttons();
    if ((mouse & kMouseLeftDown) != 0 && (w->flags & kWinNoClickRaise) == 0) {
        win_show(w->id);
    } else if (mouse == 0) {
        // With the mouse idle, a press begun earlier is over, wherever it was released.
        w->pressed = nullptr;
    }

    Button* start = w->buttons;
    if (w->hovered != nullptr) {
        if (!button_hit(w->hovered, w)) return leave_hovered(w, w->hovered, w->id, out);
        // The search starts at the hovered button, so a newer one overlapping it does not take
        // over until the mouse has left the hovered one.
        start = w->hovered;
    } else if (w->pressed != nullptr && button_hit(w->pressed, w)) {
        // Back over the button the mouse went down on.
        Button* b = w->pressed;
        bool enabled = !is_disabled(b);
        w->hovered = b;
        draw(b, w, b->normal_image, true, true);
        g_last_event_window = w->id;
        return finish(b, enabled ? b->on_enter : nullptr, enabled ? b->enter_code : -1, out);
    }

    // The window that had the mouse before this one keeps no hovered button.
    if (g_last_event_window != -1 && g_last_event_window != w->id) {
        Window* other = win_get(g_last_event_window);
        // Reset first, so that the other window is dealt with once. If it had a hovered button,
        // its exit event is this call's result and w gets its turn on the next call.
        g_last_event_window = -1;
        if (other != nullptr) {
            Button* b = other->hovered;
            other->pressed = nullptr;
            if (b != nullptr) return leave_hovered(other, b, -1, out);
        }
    }

    Button* b = start;
    while (b != nullptr && (is_disabled(b) || !button_hit(b, w))) b = b->next;

    bool press = (mouse & (kMouseLeftDown | kMouseRightDown)) != 0;
    bool release = (mouse & (kMouseLeftUp | kMouseRightUp)) != 0;
    int code = -1;
    ButtonCallback callback = nullptr;
    bool gone = false;
    if (b != nullptr) {
        if (press) {
            // Left wins when both are down.
            bool right = (mouse & kMouseLeftDown) == 0;
            if (right && (b->flags & kButtonRightButton) == 0) {
                // Not a button for the right mouse button: the press is the window's.
                b = nullptr;
            } else if (b == w->hovered || b == w->pressed) {
                // Both pointers are set before press_button, because its callbacks may remove the
                // window. A press on a button that was neither hovered nor pressed never gets
                // here.
                w->hovered = b;
                w->pressed = b;
                b = press_button(w, b, right, &code, &callback, &gone);
            }
        } else if (release && b == w->pressed) {
            bool right = (mouse & kMouseLeftUp) == 0;
            if (!right || (b->flags & kButtonRightButton) != 0) {
                // Cleared before release_button for the same reason: w may be gone once it
                // returns.
                w->pressed = nullptr;
                w->hovered = b;
                b = release_button(w, b, right, &code, &callback, &gone);
            }
        } else if (w->hovered == nullptr && mouse == 0) {
            // A button is entered only with the mouse idle, so dragging a held mouse button across
            // others does not light them up.
            w->hovered = b;
            code = b->enter_code;
            callback = b->on_enter;
            draw(b, w, b->hover_image != nullptr ? b->hover_image : b->normal_image, true, true);
        }
    }
    if (gone) return 0;

    // A press that starts a drag is a fresh one, not a held button repeating.
    bool drag_press = press && (mouse & (kMouseLeftHeld | kMouseRightHeld)) == 0;
    // Here b is NULL when the press hit no button, when the right button hit one that does not
    // take it, or when a group refused it. In all three cases a draggable window moves.
    if (drag_press && b == nullptr && (w->flags & kWinDraggable) != 0) {
        int window_id = w->id;
        win_drag(window_id);
        if (win_get(window_id) != w) return 0;
    } else if (drag_press && b != nullptr && (b->flags & kButtonDragsWindow) != 0) {
        int id = b->id;
        win_drag(w->id);
        // The record is checked again after the drag, before the button is drawn and its press
        // event finished.
        if (!still_there(id, b, w)) return 0;
        draw(b, w, b->normal_image, true, false);
    }
    g_last_event_window = w->id;
    // Reached without a button too: the result is then 0 with no code, so the windows behind are
    // not asked about a mouse that is over this one.
    return finish(b, callback, code, out);
}
