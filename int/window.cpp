/*
 * Keeps a fixed table of named windows on top of the window manager and lets scripts print, draw,
 * show pictures and attach buttons and regions in them. initWindow has to succeed before
 * createWindow can fill a slot; most later calls act on the current slot, which selectWindow,
 * pushWindow and popWindow change. Button callbacks from the window manager and the region pass
 * started by windowUpdate turn mouse events into script procedures and host callbacks. Since these
 * can delete windows, buttons or regions, the event code looks its records up again after running
 * one. Drawing is clipped and goes straight into the window's own buffer, while font, text colours
 * and text flags are shared by all slots.
 */
#include "int/window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "game/game.h"
#include "game/main.h"
#include "int/datafile.h"
#include "int/intlib.h"
#include "int/intrpret.h"
#include "int/memdbg.h"
#include "int/mousemgr.h"
#include "int/movie.h"
#include "int/region.h"
#include "int/widget.h"
#include "plib/blit.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/screen.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/rect.h"
#include "plib/zeb/win.h"
#include "plib/zeb/windraw.h"

namespace {

// Handed with the line number to the checked allocation calls below.
constexpr const char* kSource = "..\\int\\WINDOW";

// One byte of the field is left for the terminating zero.
constexpr int kNameLength = kManagedWindowNameSize - 1;
constexpr int kStartFont = 100;
// windowDrawTextLine cuts anything longer to this; its stack buffer has one byte more for the
// terminator.
constexpr int kMaxLineLength = 255;
// Palette components are looked up as six-bit values, 0-63, unlike the 0-31 components of Rgb5.
constexpr int kBlendLevels = 64;
constexpr int kAlphaLevels = 256;
constexpr int kComponentMax = 31;
// Milliseconds between a press in a region and its hold event, until windowSetHoldTime changes it.
constexpr int kDefaultHoldDelay = 250;
// Codes that ask the quit question before a script sees them: Ctrl+Q,
// Ctrl+X and F10.
constexpr int kKeyCtrlQ = 17;
constexpr int kKeyCtrlX = 24;
constexpr int kKeyF10 = 324;
constexpr int kKeyEscape = 27;
// The intensity levels of white that make a default button's face and shadow.
constexpr int kButtonFaceLevel = 89;
constexpr int kButtonShadowLevel = 44;
// Alpha-run words.
constexpr int kAlphaTransparent = 0x8000;
// Tested after the transparent bit. With neither bit set the word is the count of a blended run,
// and one alpha byte for each of its pixels follows.
constexpr int kAlphaOpaque = 0x4000;
constexpr int kAlphaCountMask = 0x3FFF;
// A transparent count has 15 bits and an opaque one 14, as the latter gives up the bit that marks
// it. So 0x8005 skips 5 pixels and 0x4005 copies 5.
constexpr int kAlphaTransparentMask = 0x7FFF;

// Each component is 0-31; index_of relies on that when it packs the three into a table index.
struct Rgb5 {
    int r;
    int g;
    int b;
};

constexpr Rgb5 kWhite = {31, 31, 31};
constexpr Rgb5 kYellow = {31, 31, 0};

// A windowId of -1 marks a free slot. Every lookup goes through that test, so the other fields of
// a free slot carry no meaning.
ManagedWindow g_windows[kManagedWindowCount];
// Raised whenever a slot's window is made or deleted: the window-manager id
// and the region generation of a new window may be those of the old one.
int g_slot_serial[kManagedWindowCount];
// Not reset when the window is deleted, so it can name a free slot; use current(), which checks,
// rather than indexing with it.
int g_current = -1;
// The slots that were current before each pushWindow. An entry may be -1, or a slot freed since;
// popWindow checks for both.
int g_stack[kManagedWindowCount];
int g_stack_top = -1;
// True between a successful initWindow and windowClose; window creation, input and the frame
// update refuse to work outside that time.
bool g_initialised = false;

int g_font = kStartFont;
Rgb5 g_text_colour = kWhite;
Rgb5 g_highlight_colour = kYellow;
// Bits that are or-ed onto the palette index when text is drawn.
int g_text_flags = kWindowDefaultTextFlags;
int g_screen_width = 0;
int g_screen_height = 0;

// The four host hooks may be null, and each is tested before it is called.
WindowCreateHook g_on_create = nullptr;
WindowSelectHook g_on_select = nullptr;
WindowDeleteHook g_on_delete = nullptr;
WindowDisplayHook g_on_display = nullptr;

// Asked in the order they were added; the first that returns nonzero swallows the code.
InputFilter* g_filters = nullptr;
int g_filter_count = 0;
// The next stop answer: Esc first, then -1, while the loops are asked to stop.
bool g_stop_answered_escape = false;

// [alpha][component]: (component x alpha) >> 9; one row per alpha holds every
// component, so a blended pixel reads two rows. A pure function of its
// indexes, so it is ready before start-up and alpha blits never see it empty.
struct BlendTable {
    // With components up to 63 the largest entry is (63 x 255) >> 9 = 31, so each one fits the
    // five bits of an inverse-table component.
    unsigned char level[kAlphaLevels][kBlendLevels];
    constexpr BlendTable() : level() {
        for (int a = 0; a < kAlphaLevels; ++a) {
            for (int v = 0; v < kBlendLevels; ++v)
                level[a][v] = static_cast<unsigned char>((v * a) >> 9);
        }
    }
};
constexpr BlendTable g_blend_table;
const auto& g_blend = g_blend_table.level;

// Sounds given to a button when it is made, enabled or disabled. The disabled one replaces the
// press sound and leaves no release sound.
ManagedButtonSound g_press_sound = nullptr;
ManagedButtonSound g_release_sound = nullptr;
ManagedButtonSound g_disabled_press_sound = nullptr;
// The slot whose regions last saw the mouse.
int g_last_region_slot = -1;
// While false, windowCheckRegions does nothing; windowRefreshRegions still runs its pass.
bool g_check_regions = true;
int g_hold_delay = kDefaultHoldDelay;

// Changes A-Z and nothing else, whatever the locale; callers pass bytes as unsigned, so values
// above 127 stay positive.
int lower_ascii(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Over the 31 characters a name field keeps, so that a longer name finds the
// record it was stored under, cut.
bool names_equal(const char* a, const char* b) {
    // A null name matches nothing, not even another null name.
    if (a == nullptr || b == nullptr) return false;
    for (int i = 0; i < kNameLength; ++i) {
        int ca = lower_ascii(static_cast<unsigned char>(a[i]));
        int cb = lower_ascii(static_cast<unsigned char>(b[i]));
        if (ca != cb) return false;
        // The characters were equal, so both names end here.
        if (ca == 0) return true;
    }
    // All 31 characters agree; whatever follows in either string is not read.
    return true;
}

// strncpy adds no terminator when the name fills the field, so the last byte is set by hand. A
// null name is stored as an empty one.
void copy_name(char* field, const char* name) {
    std::strncpy(field, name != nullptr ? name : "", kNameLength);
    field[kNameLength] = 0;
}

// Accepts any integer, -1 included, so callers can pass g_current or a stack entry without a range
// check.
bool slot_used(int slot) {
    return slot >= 0 && slot < kManagedWindowCount && g_windows[slot].windowId != -1;
}

// The current window when it is in use.
ManagedWindow* current() { return slot_used(g_current) ? &g_windows[g_current] : nullptr; }

// Gives -1 for a null name too, since names_equal refuses it.
int find_slot(const char* name) {
    for (int i = 0; i < kManagedWindowCount; ++i) {
        if (slot_used(i) && names_equal(g_windows[i].name, name)) return i;
    }
    return -1;
}

// The slot_used test matters when window_id is -1: without it, a free slot, whose id is also -1,
// would match.
int find_slot_of_window(int window_id) {
    for (int i = 0; i < kManagedWindowCount; ++i) {
        if (slot_used(i) && g_windows[i].windowId == window_id) return i;
    }
    return -1;
}

// A 5-bit component from a script's 0.0-1.0; anything outside is held to the
// ends (NaN to 0), so that no value indexes past the colour tables.
int component_of(float value) {
    // Truncated, not rounded: 0.5 gives 15.5 and so 15, and 31 needs a value of 1.0.
    float scaled = 31.0f * value;
    // Written as a negated comparison because NaN compares false with everything and so lands here
    // as well.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= float(kComponentMax)) return kComponentMax;
    return static_cast<int>(scaled);
}

Rgb5 rgb_of(float r, float g, float b) {
    return {component_of(r), component_of(g), component_of(b)};
}

// Five bits each for red, green and blue: yellow (31, 31, 0) packs to 31744 + 992 + 0 = 0x7FE0.
// The table gives the palette index for that colour.
int index_of(const Rgb5& c) { return color_index_of_rgb555[(c.r << 10) | (c.g << 5) | c.b]; }

// Held to the int range (a script can pass anything); NaN gives 0.
int truncated(double value) {
    if (std::isnan(value)) return 0;
    // A double holds both int limits exactly, so the comparisons are exact; converting a value
    // beyond them to int would be undefined.
    if (value <= double(INT32_MIN)) return INT32_MIN;
    if (value >= double(INT32_MAX)) return INT32_MAX;
    return static_cast<int>(value);
}

// Turns a design coordinate into window pixels. The product is cut towards zero: 5 at a scale of
// 1.5 is 7.5 and gives 7.
int scaled(int value, float scale) {
    return truncated(static_cast<double>(value) * static_cast<double>(scale));
}

// Takes null, so callers can free images that were never made without testing each.
void free_block(void* block) {
    if (block != nullptr) checkedFree(block, kSource, __LINE__);
}

// Zero-filled. Both sizes are widened before the multiplication so that the product does not
// overflow an int; callers must keep negative sizes out, as the cast would turn them into huge
// ones.
unsigned char* new_image(int width, int height) {
    return static_cast<unsigned char*>(checkedCalloc(
        static_cast<size_t>(width) * static_cast<size_t>(height), 1, kSource, __LINE__));
}

// Monospaced text advances by whole cells: measured in plain widths, the
// last cells (and the shadow of the last one) would fall outside its buffer.
int text_width_for(const char* text, int colour) {
    return (colour & kTextMonospace) != 0 ? text_mono_string_width(text) : text_string_width(text);
}

// A program that runs a modal call (a dialogue, a list) is busy: starting
// one of its procedures now would move its pc under the running opcode.
void run_procedure(Program* owner, int index) {
    // Index 0 stands for no procedure, and the owner is null once its program has been deleted,
    // see removeProgramReferences.
    if (owner == nullptr || index == 0) return;
    if ((owner->flags & PROGRAM_WAIT_CALLEE) != 0) {
        debug_printf("window: %s is busy, procedure %d not run\n",
                     owner->name != nullptr ? owner->name : "?", index);
        return;
    }
    executeProcedureAsync(owner, index);
}

// Zero passes as "none" and needs no program, so a record's procedures can be cleared with zeros
// and a null program. Any other index must be valid in the program given.
bool procedures_valid(Program* program, std::initializer_list<int> indexes) {
    for (int index : indexes) {
        if (index != 0 && (program == nullptr || isProcedureIndexValid(program, index) == 0))
            return false;
    }
    return true;
}

// Buttons and regions keep their procedures in fields of the same names.
template <typename Record>
int set_procedures(Record* r, Program* program, int enter, int exit, int press, int release) {
    // All four indexes are checked before anything is stored, so one bad index leaves the record
    // as it was. The record is null when the caller's name lookup found nothing.
    if (r == nullptr || !procedures_valid(program, {enter, exit, press, release})) return 0;
    // The owner is shared with the right-button procedures, which set_right_procedures stores: the
    // indexes are meaningful only in this one program.
    r->owner = program;
    r->pressProc = press;
    r->releaseProc = release;
    r->enterProc = enter;
    r->exitProc = exit;
    return 1;
}

// And their host callbacks.
template <typename Record, typename Callback>
int set_callback(Record* r, Callback func, int32_t data, bool right) {
    // Callers pass the result of a name lookup straight in; null means that the name was not
    // found.
    if (r == nullptr) return 0;
    (right ? r->rightCallback : r->callback) = func;
    (right ? r->rightCallbackData : r->callbackData) = data;
    return 1;
}

// Replaces the owner for the left, enter and exit procedures as well, so both groups of a record
// have to come from the same program.
template <typename Record>
int set_right_procedures(Record* r, Program* program, int right_press, int right_release) {
    if (r == nullptr || !procedures_valid(program, {right_press, right_release})) return 0;
    r->owner = program;
    r->rightPressProc = right_press;
    r->rightReleaseProc = right_release;
    return 1;
}

// ---- Buttons

void free_button_images(ManagedButton* b) {
    // The window-manager button may still point at these images, so callers remove it, or its
    // whole window, before coming here.
    free_block(b->hoverImage);
    free_block(b->spareImage);
    free_block(b->pressedImage);
    free_block(b->normalImage);
    free_block(b->mask);
    // Cleared so that a second call on the same record frees nothing twice.
    b->hoverImage = b->spareImage = b->pressedImage = b->normalImage = b->mask = nullptr;
}

// The result points into the window's button array. Adding a button can move the array and
// deleting one shifts its entries, so do not keep the pointer across either.
ManagedButton* find_button(ManagedWindow* w, const char* name) {
    if (w == nullptr || name == nullptr) return nullptr;
    for (int i = 0; i < w->buttonCount; ++i) {
        if (names_equal(w->buttons[i].name, name)) return &w->buttons[i];
    }
    return nullptr;
}

// The managed button behind a window-manager button, and its window.
ManagedButton* find_button_by_id(int button_id, ManagedWindow** window) {
    // Windows made outside this table have buttons too; for those no slot is found and the result
    // is null.
    int slot = find_slot_of_window(button_get_window(button_id));
    if (slot == -1) return nullptr;
    ManagedWindow* w = &g_windows[slot];
    for (int i = 0; i < w->buttonCount; ++i) {
        if (w->buttons[i].buttonId == button_id) {
            if (window != nullptr) *window = w;
            return &w->buttons[i];
        }
    }
    return nullptr;
}

// Common end of all the button callbacks: picks the procedure for the event, runs it, then calls
// the host callback of the same side. A disabled button gets neither.
void managed_button_event(int button_id, int event, bool right) {
    ManagedButton* b = find_button_by_id(button_id, nullptr);
    if (b == nullptr) return;
    if ((b->stateFlags & kManagedButtonDisabled) != 0) {
        // A two-state button springs back.
        button_set_checked(button_id, 0, 0);
        return;
    }
    int proc = 0;
    // The right side has procedures for press and release; other events leave the index at 0,
    // which runs nothing.
    if (right) {
        proc = event == kRegionEventPress     ? b->rightPressProc
               : event == kRegionEventRelease ? b->rightReleaseProc
                                              : 0;
    } else {
        switch (event) {
            case kRegionEventPress:
                proc = b->pressProc;
                break;
            case kRegionEventRelease:
                proc = b->releaseProc;
                break;
            case kRegionEventEnter:
                proc = b->enterProc;
                break;
            case kRegionEventExit:
                proc = b->exitProc;
                break;
        }
    }
    run_procedure(b->owner, proc);
    // The procedure may have changed the buttons: look the record up again.
    b = find_button_by_id(button_id, nullptr);
    if (b == nullptr) return;
    ManagedButtonCallback callback = right ? b->rightCallback : b->callback;
    int32_t data = right ? b->rightCallbackData : b->callbackData;
    // Runs after the script procedure and gets the data stored with it. Nothing is read from the
    // record afterwards, so the callback may delete the button.
    if (callback != nullptr) callback(data, event);
}

// The window manager calls back with a button id and a second value that is ignored; these six
// only add the event and the side.
void managedButtonEnter(int id, int) { managed_button_event(id, kRegionEventEnter, false); }
void managedButtonExit(int id, int) { managed_button_event(id, kRegionEventExit, false); }
void managedButtonPress(int id, int) { managed_button_event(id, kRegionEventPress, false); }
void managedButtonRelease(int id, int) { managed_button_event(id, kRegionEventRelease, false); }
void managedButtonRightPress(int id, int) { managed_button_event(id, kRegionEventPress, true); }
void managedButtonRightRelease(int id, int) { managed_button_event(id, kRegionEventRelease, true); }

void set_right_button(const ManagedButton* b) {
    button_set_right_button(b->buttonId, -1, -1, managedButtonRightPress,
                            managedButtonRightRelease);
}

// Also asked by resizeWindow: the new window-manager button it makes has no right-button callbacks
// until they are set again.
bool answers_right_button(const ManagedButton* b) {
    return b->rightCallback != nullptr || b->rightPressProc != 0 || b->rightReleaseProc != 0;
}

// Leaves the button's sounds alone when none have been set. A disabled button gets a press sound
// and no release sound.
void set_button_sounds(const ManagedButton* b) {
    if ((b->stateFlags & kManagedButtonDisabled) != 0) {
        if (g_disabled_press_sound != nullptr)
            button_set_sound_callbacks(b->buttonId, g_disabled_press_sound, nullptr);
    } else if (g_press_sound != nullptr || g_release_sound != nullptr) {
        button_set_sound_callbacks(b->buttonId, g_press_sound, g_release_sound);
    }
}

// A transparent button uses its normal image as the mask too, so the mask has to be handed over
// again whenever the images change or are replaced.
void hand_over_images(ManagedButton* b) {
    if ((b->creationFlags & kManagedButtonTransparent) != 0)
        button_set_mask(b->buttonId, b->normalImage);
    button_set_images(b->buttonId, b->normalImage, b->pressedImage, b->hoverImage, 0);
}

// Later buttons move down one place: with 5 buttons, removing index 1 moves 3 records. Pointers to
// this button or a later one then refer to something else.
void remove_button_at(ManagedWindow* w, int index) {
    ManagedButton* b = &w->buttons[index];
    button_remove(b->buttonId);
    free_button_images(b);
    std::memmove(&w->buttons[index], &w->buttons[index + 1],
                 sizeof(ManagedButton) * static_cast<size_t>(w->buttonCount - index - 1));
    w->buttonCount -= 1;
    // The empty array is given back and set to null, from which the realloc in windowAddButton
    // starts afresh.
    if (w->buttonCount == 0) {
        free_block(w->buttons);
        w->buttons = nullptr;
    }
}

// Frees the records and images but not the window-manager buttons; the callers have removed those,
// alone or with their window, beforehand.
void free_all_buttons(ManagedWindow* w) {
    for (int i = 0; i < w->buttonCount; ++i) free_button_images(&w->buttons[i]);
    free_block(w->buttons);
    w->buttons = nullptr;
    w->buttonCount = 0;
}

// A line of the default images, drawn only when it lies inside the image:
// tiny buttons would otherwise draw outside their buffers.
void image_line(unsigned char* image, int width, int height, int x1, int y1, int x2, int y2,
                int colour) {
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height; };
    // Testing the two ends is enough: a straight line between two points of a rectangle stays
    // inside it.
    if (!inside(x1, y1) || !inside(x2, y2)) return;
    buf_draw_line(image, width, x1, y1, x2, y2, colour);
}

// A one-pixel black frame around the face colour, then two-pixel edges: white along the top and
// left, shadow along the bottom and right.
void draw_raised(unsigned char* image, int w, int h, int black, int white, int face, int shadow) {
    buf_fill(image, w, h, w, black);
    buf_fill(image + w + 1, w - 2, h - 2, w, face);
    image_line(image, w, h, 1, 1, w - 2, 1, white);
    image_line(image, w, h, 2, 2, w - 3, 2, white);
    image_line(image, w, h, 1, 2, 1, h - 3, white);
    image_line(image, w, h, 2, 3, 2, h - 4, white);
    image_line(image, w, h, 1, h - 2, w - 2, h - 2, shadow);
    image_line(image, w, h, 2, h - 3, w - 3, h - 3, shadow);
    image_line(image, w, h, w - 2, 2, w - 2, h - 3, shadow);
    image_line(image, w, h, w - 3, 3, w - 3, h - 4, shadow);
    // In the top right and bottom left corners light and shadow edges meet; a short diagonal in
    // the face colour parts them. It has to come last, as it goes over both edges.
    image_line(image, w, h, w - 2, 1, w - 3, 2, face);
    image_line(image, w, h, 1, h - 2, 2, h - 3, face);
}

// ---- Regions

Region* find_region(ManagedWindow* w, const char* name, int* index = nullptr) {
    if (w == nullptr || name == nullptr) return nullptr;
    for (int i = 0; i < w->regionCount; ++i) {
        Region* r = w->regions[i];
        const char* region_name = regionGetName(r);
        if (r != nullptr && names_equal(region_name, name)) {
            if (index != nullptr) *index = i;
            return r;
        }
    }
    return nullptr;
}

// The entry is set to null instead of being taken out, so the other regions keep their indexes,
// and windowStartRegion can use the place again. Raising the generation stops a pass that is
// running over this window.
void delete_region_at(ManagedWindow* w, int index) {
    regionDelete(w->regions[index]);
    w->regions[index] = nullptr;
    w->regionGeneration += 1;
}

// Does not touch the generation: windowDropRegion raises it and delete_slot raises the slot's
// serial before they call this.
void free_all_regions(ManagedWindow* w) {
    for (int i = 0; i < w->regionCount; ++i) {
        if (w->regions[i] != nullptr) regionDelete(w->regions[i]);
    }
    free_block(w->regions);
    w->regions = nullptr;
    w->regionCount = 0;
}

// What a region pass started with: when the window's slot is freed or reused,
// or its regions are deleted, the pass must not touch them again.
struct PassGuard {
    // Takes the state as it is now, so it must be made before the first callback or procedure of
    // the pass runs.
    explicit PassGuard(ManagedWindow* window)
        : w(window),
          serial(g_slot_serial[window - g_windows]),
          window_id(window->windowId),
          generation(window->regionGeneration) {}
    ManagedWindow* w;
    int serial;
    int window_id;
    int generation;
    // The serial shows a slot deleted or reused, the generation shows deleted regions.
    // resizeWindow changes neither, but it gives the slot another window id, which ends the pass
    // too.
    bool broken() const {
        return g_slot_serial[w - g_windows] != serial || w->windowId != window_id ||
               w->regions == nullptr || w->regionGeneration != generation;
    }
};

// Fetches the entry again on every call, since a callback that adds a region may have moved the
// array. An index past the end gives null.
Region* region_at(const PassGuard& guard, int index) {
    if (guard.broken() || index >= guard.w->regionCount) return nullptr;
    return guard.w->regions[index];
}

// Calls the region's callback (left or right) with the event; false when the
// pass must stop.
bool region_callback(const PassGuard& guard, int index, bool right, int event) {
    Region* r = region_at(guard, index);
    if (r == nullptr) return false;
    RegionCallback callback = right ? r->rightCallback : r->callback;
    // A region without a callback counts as handled, and the pass goes on.
    if (callback != nullptr) {
        callback(r, right ? r->rightCallbackData : r->callbackData, event);
        // The same pointer must still be at the index; otherwise the region has gone and r must
        // not be used.
        if (region_at(guard, index) != r) return false;
    }
    return true;
}

// The member pointer says which of the region's procedures to run. An index of 0 runs nothing and
// still gives true.
bool region_procedure(const PassGuard& guard, int index, int32_t Region::*proc) {
    Region* r = region_at(guard, index);
    if (r == nullptr) return false;
    run_procedure(r->owner, r->*proc);
    // The script may have dropped the region or deleted the window, so the answer is worked out
    // after it ran.
    return region_at(guard, index) == r;
}

bool mouse_down(int buttons) { return (buttons & (kMouseLeftDown | kMouseRightDown)) != 0; }

// The order is the left callback, the right callback, then the script's exit procedure. The first
// step that loses the region ends the chain, so the later ones never see a deleted region.
bool region_exit(const PassGuard& guard, int index) {
    return region_callback(guard, index, false, kRegionEventExit) &&
           region_callback(guard, index, true, kRegionEventExit) &&
           region_procedure(guard, index, &Region::exitProc);
}

bool region_enter(const PassGuard& guard, int index) {
    return region_callback(guard, index, false, kRegionEventEnter) &&
           region_callback(guard, index, true, kRegionEventEnter) &&
           region_procedure(guard, index, &Region::enterProc);
}

// The events of one region under the mouse; false when the pass must stop.
bool region_inside(const PassGuard& guard, int index, int buttons, bool* activity) {
    // Not null here: check_region_hits has tested the guard and this entry just before.
    Region* r = region_at(guard, index);
    // A button pressed in this region and held while the mouse went out and back keeps its bit in
    // buttonState. Such an entry is not ignored, so the release is still reported here.
    if (!r->inside) {
        // Coming in with a button already down is no press.
        r->ignore = mouse_down(buttons) && !mouse_down(r->buttonState) ? 1 : 0;
        // Only noted; check_region_slot sends the enter event once all regions have been tested.
        r->entered = 1;
        r->inside = 1;
        *activity = true;
    } else if (!mouse_down(buttons)) {
        r->ignore = 0;
    }
    // While ignored, the region's buttonState stays without the button, so letting the button go
    // does not count as a release either.
    if (r->ignore) return true;
    // Events come from comparing the last state seen by this region with the present one.
    int before = r->buttonState;
    // Stored before any callback runs, so a pass started from inside a callback finds the new
    // state and does not send the same press again.
    r->buttonState = buttons;
    unsigned now = timer_get_ticks();
    if ((buttons & kMouseLeftDown) != 0 && (before & kMouseLeftDown) == 0) {
        if (!region_callback(guard, index, false, kRegionEventPress)) return false;
        if (!region_procedure(guard, index, &Region::pressProc)) return false;
        // region_procedure has just returned true, so the region is still there. A press at tick
        // 1000 with a delay of 250 allows the hold event from tick 1250 on.
        region_at(guard, index)->holdTime = static_cast<int32_t>(now + unsigned(g_hold_delay));
    } else if ((buttons & kMouseLeftHeld) != 0 && (before & kMouseLeftHeld) == 0) {
        if (now < static_cast<unsigned>(r->holdTime)) {
            // Too early for a hold: taking the bit back out makes it look new again in the next
            // pass. Once the event is sent the bit stays, so a press gives one hold event.
            r->buttonState &= ~kMouseLeftHeld;
        } else if (!region_callback(guard, index, false, kRegionEventHold)) {
            return false;
        }
    } else if ((buttons & kMouseLeftDown) == 0 && (before & kMouseLeftDown) != 0) {
        if (!region_callback(guard, index, false, kRegionEventRelease)) return false;
        if (!region_procedure(guard, index, &Region::releaseProc)) return false;
    } else if ((buttons & kMouseRightDown) != 0 && (before & kMouseRightDown) == 0) {
        if (!region_callback(guard, index, true, kRegionEventPress)) return false;
        if (!region_procedure(guard, index, &Region::rightPressProc)) return false;
    } else if ((buttons & kMouseRightHeld) != 0 && (before & kMouseRightHeld) == 0) {
        if (now < static_cast<unsigned>(r->holdTime)) {
            r->buttonState &= ~kMouseRightHeld;
        } else if (!region_callback(guard, index, true, kRegionEventHold)) {
            return false;
        }
    } else if ((buttons & kMouseRightDown) == 0 && (before & kMouseRightDown) != 0) {
        if (!region_callback(guard, index, true, kRegionEventRelease)) return false;
        if (!region_procedure(guard, index, &Region::rightReleaseProc)) return false;
    }
    return true;
}

// The region pass of one window; true when anything happened.
bool check_region_hits(int slot, int mouse_x, int mouse_y, int buttons) {
    ManagedWindow* w = &g_windows[slot];
    if (w->regions == nullptr || w->regionCount == 0) return false;
    // Held implies down.
    if ((buttons & kMouseLeftHeld) != 0) buttons |= kMouseLeftDown;
    // The press and release tests look at the down bits, so a state with just the held bit set
    // would otherwise read as a release.
    if ((buttons & kMouseRightHeld) != 0) buttons |= kMouseRightDown;
    // Other bits of the mouse state are dropped, so that they are not kept in a region's
    // buttonState.
    buttons &= kMouseLeftDown | kMouseRightDown | kMouseLeftHeld | kMouseRightHeld;
    PassGuard guard(w);
    Rect rect;
    if (win_get_rect(w->windowId, &rect) != 0) return false;
    // Region points are relative to the window, the mouse position to the screen.
    int x = mouse_x - rect.left;
    int y = mouse_y - rect.top;
    bool activity = false;
    for (int i = 0; i < w->regionCount; ++i) {
        // Asked before each region, as the events of the one before may have deleted regions or
        // the window itself.
        if (guard.broken()) break;
        Region* r = w->regions[i];
        // An entry can be null: its region was deleted, or it was started without any points yet.
        if (r == nullptr) continue;
        if (pointInRegion(r, x, y)) {
            if (!region_inside(guard, i, buttons, &activity)) break;
        } else if (r->inside) {
            // The state changes first, so that a pass run from inside a
            // callback does not send the exit again.
            if ((buttons & kMouseLeftDown) == 0)
                r->buttonState &= ~(kMouseLeftDown | kMouseLeftHeld);
            // A button let go outside loses its bits without a release event; one still held keeps
            // them, so that coming back with it does not count as a fresh entry.
            if ((buttons & kMouseRightDown) == 0)
                r->buttonState &= ~(kMouseRightDown | kMouseRightHeld);
            r->inside = 0;
            activity = true;
            if (!region_exit(guard, i)) break;
        }
    }
    return activity;
}

// Two passes over the regions: the first sends exits and button events, the second the enter
// events. A region being left therefore hears of it before the one being entered does.
void check_region_slot(int slot, int x, int y, int buttons) {
    check_region_hits(slot, x, y, buttons);
    ManagedWindow* w = &g_windows[slot];
    if (w->regions == nullptr) return;
    // A new guard, because callbacks of the first pass may have changed the regions, and the
    // second pass can go on with what there is now.
    PassGuard guard(w);
    for (int i = 0; i < w->regionCount; ++i) {
        if (guard.broken()) return;
        Region* r = w->regions[i];
        if (r == nullptr || !r->entered) continue;
        // Cleared before the event goes out, so a pass run from inside the callback does not send
        // it a second time.
        r->entered = 0;
        if (!region_enter(guard, i)) return;
    }
}

// The mouse left the window: every region it was inside hears so.
void leave_region_slot(int slot) {
    ManagedWindow* w = &g_windows[slot];
    if (w->regions == nullptr) return;
    PassGuard guard(w);
    for (int i = 0; i < w->regionCount; ++i) {
        if (guard.broken()) return;
        Region* r = w->regions[i];
        if (r == nullptr || !r->inside) continue;
        // Cleared first, for the same reason as in the hit pass: a nested pass must not repeat the
        // exit.
        r->inside = 0;
        if (!region_exit(guard, i)) return;
    }
}

// Sends one event by request instead of from the mouse. It goes through the same guard, as the
// callback may delete the region before its procedure runs.
void run_region_event(ManagedWindow* w, Region* r, int event, bool right) {
    PassGuard guard(w);
    int index = -1;
    for (int i = 0; i < w->regionCount; ++i) {
        if (w->regions[i] == r) index = i;
    }
    // The region has to belong to this window; the guarded helpers work with its index and not
    // with the pointer.
    if (index == -1 || !region_callback(guard, index, right, event)) return;
    // On the right side enter, exit and hold reach the callback alone, as there are no procedures
    // for them.
    if (right) {
        if (event == kRegionEventPress) region_procedure(guard, index, &Region::rightPressProc);
        if (event == kRegionEventRelease) region_procedure(guard, index, &Region::rightReleaseProc);
        return;
    }
    // A hold event has no procedure on this side either, so it ends with the callback.
    switch (event) {
        case kRegionEventPress:
            region_procedure(guard, index, &Region::pressProc);
            break;
        case kRegionEventRelease:
            region_procedure(guard, index, &Region::releaseProc);
            break;
        case kRegionEventEnter:
            region_procedure(guard, index, &Region::enterProc);
            break;
        case kRegionEventExit:
            region_procedure(guard, index, &Region::exitProc);
            break;
    }
}

// ---- Window deletion

void delete_slot(int slot) {
    // The steps depend on each other. The serial goes up first, to stop passes over this slot; the
    // hook then still finds the window and its name; the widgets go while their window exists; the
    // button images are freed after win_remove has taken the buttons that use them. g_current is
    // left alone, and current() gives null if this was the slot.
    ManagedWindow* w = &g_windows[slot];
    g_slot_serial[slot] += 1;
    if (g_on_delete != nullptr) g_on_delete(slot, w->name);
    win_delete_widgets(w->windowId);
    win_remove(w->windowId);
    w->windowId = -1;
    w->name[0] = 0;
    free_all_buttons(w);
    free_all_regions(w);
}

// Frees nothing: the slot's buttons and regions must be gone already, or their blocks are lost.
// The scales start at 1, so design coordinates equal pixels.
void clear_slot(ManagedWindow* w) {
    std::memset(w, 0, sizeof *w);
    w->windowId = -1;
    w->xScale = 1.0f;
    w->yScale = 1.0f;
}

// ---- Drawing helpers

// A copy clipped to both the destination (dst_width x dst_height) and the
// source rectangle (0, 0)-(src_width, src_height); the source is read from
// src_x, src_y.
struct Clip {
    int src_x;
    int src_y;
    int dst_x;
    int dst_y;
    int width;
    int height;
};

// Moves a negative start on either side to 0, shifting the other side and shortening the size by
// as much, then cuts the far ends. Gives false, with the clip unchanged, when nothing remains. A
// 10-wide source placed at x = -3 in a 5-wide destination ends with src_x 3, dst_x 0 and width 5.
bool clip_copy(Clip* c, int src_width, int src_height, int dst_width, int dst_height) {
    // Worked out in 64 bits, since script coordinates near the int limits would overflow when
    // added or negated.
    long long sx = c->src_x, sy = c->src_y, dx = c->dst_x, dy = c->dst_y;
    long long w = c->width, h = c->height;
    if (sx < 0) {
        dx -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        h += sy;
        sy = 0;
    }
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    // Both starts are 0 or more from here on, so only the far ends can still lie outside.
    if (sx + w > src_width) w = src_width - sx;
    if (sy + h > src_height) h = src_height - sy;
    if (dx + w > dst_width) w = dst_width - dx;
    if (dy + h > dst_height) h = dst_height - dy;
    if (w <= 0 || h <= 0) return false;
    *c = {int(sx), int(sy), int(dx), int(dy), int(w), int(h)};
    return true;
}

// Scales the picture into the rectangle of the window, writing only what lies
// inside the window.
void scale_into_window(ManagedWindow* w, unsigned char* buffer, const unsigned char* src,
                       int src_width, int src_height, int src_pitch, int x, int y, int width,
                       int height) {
    if (width <= 0 || height <= 0) return;
    if (x >= 0 && y >= 0 && (long long)x + width <= w->width &&
        (long long)y + height <= w->height) {
        // Wholly inside the window: scaled straight into its buffer, with the window's width as
        // the pitch.
        drawScaledBuf(buffer + static_cast<size_t>(y) * w->width + x, width, height, w->width, src,
                      src_width, src_height, src_pitch);
        return;
    }
    Clip c = {0, 0, x, y, width, height};
    if (!clip_copy(&c, width, height, w->width, w->height)) return;
    // Scaled whole first and cut afterwards, so the visible part has the same pixels as it would
    // have in a window large enough.
    unsigned char* scaled_image = new_image(width, height);
    drawScaledBuf(scaled_image, width, height, width, src, src_width, src_height, src_pitch);
    buf_copy(scaled_image + static_cast<size_t>(c.src_y) * width + c.src_x, c.width, c.height,
             width, buffer + static_cast<size_t>(c.dst_y) * w->width + c.dst_x, w->width);
    free_block(scaled_image);
}

// Each pixel twice, into each of the rows destination rows a pitch apart: a
// half-size movie shown in its full area takes this at every row of every
// frame. Doubled straight into every row that repeats the source row, the
// finished row is not read back to be copied.
#if defined(__x86_64__)
#define WINDOW_DOUBLE_AVX2 1
// 32 source pixels at a time; gives the destination pixels done.
__attribute__((target("avx2"))) int double_rows_avx2(unsigned char* dst, ptrdiff_t pitch, int rows,
                                                     int dst_width, const unsigned char* src) {
    int x = 0;
    // Each round reads 32 source pixels and writes 64; what is left over is for the caller to
    // finish from the returned x.
    for (; x + 64 <= dst_width; x += 64) {
        // Quarters 0 2 1 3: each lane's unpack then takes 16 pixels in order.
        __m256i pixels = _mm256_permute4x64_epi64(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x / 2)), 0xD8);
        // Interleaving the pixels with themselves doubles them: low holds source pixels 0-15 twice
        // each, high holds 16-31.
        __m256i low = _mm256_unpacklo_epi8(pixels, pixels);
        __m256i high = _mm256_unpackhi_epi8(pixels, pixels);
        unsigned char* d = dst + x;
        for (int r = 0; r < rows; ++r, d += pitch) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), low);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), high);
        }
    }
    return x;
}
#endif

void double_rows(unsigned char* dst, ptrdiff_t pitch, int rows, int dst_width,
                 const unsigned char* src) {
    int x = 0;
#ifdef WINDOW_DOUBLE_AVX2
    // The processor is asked once, on the first call.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) x = double_rows_avx2(dst, pitch, rows, dst_width, src);
#endif
#if defined(__SSE2__)
    // Continues where the wider loop stopped, or from 0 if that did not run.
    for (; x + 32 <= dst_width; x += 32) {
        __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x / 2));
        __m128i low = _mm_unpacklo_epi8(pixels, pixels);
        __m128i high = _mm_unpackhi_epi8(pixels, pixels);
        unsigned char* d = dst + x;
        for (int r = 0; r < rows; ++r, d += pitch) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), high);
        }
    }
#endif
    // The last pixels, one by one. For a width of 101, the AVX2 loop does 0-63, the SSE2 loop
    // 64-95 and this one 96-100; with an odd width the final source pixel appears once.
    for (int r = 0; r < rows; ++r) {
        unsigned char* d = dst + r * pitch;
        for (int i = x; i < dst_width; ++i) d[i] = src[i / 2];
    }
}

// Half steps from the start put pixel x at x / 2.
bool doubles_width(uint32_t whole, uint32_t fraction) { return whole == 0 && fraction == 0x8000; }

void scale_row(unsigned char* dst, int dst_width, const unsigned char* src, uint32_t whole,
               uint32_t fraction) {
    if (doubles_width(whole, fraction)) {
        double_rows(dst, 0, 1, dst_width, src);
        return;
    }
    // Steps through the source in 16.16 fixed point, with the fraction kept apart in acc. From 100
    // pixels to 40 the step is 2.5 (whole 2, fraction 0x8000), which reads source pixels 0, 2, 5,
    // 7 and so on.
    uint32_t pos = 0;
    uint32_t acc = 0;
    for (int x = 0; x < dst_width; ++x) {
        dst[x] = src[pos];
        acc += fraction;
        pos += whole + (acc >> 16);
        acc &= 0xFFFF;
    }
}

// The glyph run of the wrap walk; the first line may start at an offset.
struct WrapLine {
    const char* start;
    int length;
};

// Breaks text into lines for the font now set and hands each to emit as a pointer and a length
// into the text itself. A line ends after a newline, at the last blank that fits, or inside a word
// when there is no blank. With room for five equal letters "abc def" gives "abc" and "def", and
// "abcdefg" gives "abcde" and "fg".
template <typename Emit>
void wrap_walk(const char* text, int limit, int first_offset, bool offset_every_line, Emit emit) {
    const char* start = text;
    const char* p = text;
    int width = first_offset;
    int spacing = text_letter_spacing();
    while (*p != 0) {
        unsigned char c = static_cast<unsigned char>(*p);
        width += text_glyph_width(c);
        if (c != '\n' && width <= limit) {
            // Letter spacing is added after the test, so the gap behind the last character cannot
            // push that character off the line.
            width += spacing;
            ++p;
            continue;
        }
        // Step back to the last character that fits, but never past the
        // line's first one: every line takes at least one character.
        while (width > limit && p > start) {
            width -= text_glyph_width(static_cast<unsigned char>(*p));
            --p;
        }
        const char* end;
        if (*p == '\n') {
            // The newline itself stays in the emitted line.
            end = p + 1;
        } else {
            const char* blank = p;
            while (blank > start && *blank != ' ') --blank;
            // A blank at the very start of the line is no use as a break, since the line would be
            // empty; the word is then cut after p.
            end = blank > start ? blank : p + 1;
        }
        emit(WrapLine{start, static_cast<int>(end - start)});
        const char* next = end;
        while (*next == ' ') ++next;
        // The blanks at the break belong to neither line. Text that ends in them gives no further
        // line.
        start = p = next;
        width = offset_every_line ? first_offset : 0;
    }
    // The rest after the last break. Nothing is emitted for empty text.
    if (p > start) emit(WrapLine{start, static_cast<int>(p - start)});
}

}  // namespace

// ---- Lifecycle and selection

void initWindow(int mode, int flags) {
    // Comes first, so that a program deleted at any later time has its references removed from
    // buttons and regions.
    intlibRegisterProgramDeleteCallback(removeProgramReferences);
    g_text_colour = kWhite;
    g_highlight_colour = kYellow;
    g_text_flags = kWindowDefaultTextFlags;
    // Stays in use when the mode lies outside the table, and the screen size then stays 0 x 0.
    ScreenModeFunc set_mode = screen_mode_unsupported;
    g_screen_width = 0;
    g_screen_height = 0;
    if (mode >= 0 && mode < kVideoModeCount) {
        g_screen_width = video_mode_table[mode].width;
        g_screen_height = video_mode_table[mode].height;
        set_mode = video_mode_table[mode].set_mode;
    }
    // A slot counts as free only when its id is -1, so each has to be marked before any lookup
    // runs.
    for (ManagedWindow& w : g_windows) clear_slot(&w);
    g_current = -1;
    g_stack_top = -1;
    g_last_region_slot = -1;

    mmx_set_enabled(1);
    int result = win_init(set_mode, screen_directdraw_exit, flags);
    if (result == 0) {
        g_font = kStartFont;
        text_set_font(kStartFont);
        // The mouse manager is started after the window system is up, and windowClose takes them
        // down in the opposite order.
        initMousemgr();
        mousemgrSetNameMangler(mapFileName);
        g_initialised = true;
        return;
    }

    char message[128];
    // Indexed by win_init's result code. The null entries are codes without a fixed text: they are
    // handled by the other branches or reported by number.
    static const char* const kMessages[] = {
        nullptr,
        nullptr,
        "Not enough memory to initialize video mode\n",
        "Couldn't find/load text fonts\n",
        "Attempt to initialize window system twice\n",
        "Window system not initialized\n",
        "Current windows are too big for new resolution\n",
        "Error initializing default database.\n",
        nullptr,
        "Program already running.\n",
        "Program title not set.\n",
        "Failure initializing input devices.\n",
    };
    if (result == kWinInitVideoFailed) {
        std::snprintf(message, sizeof message, "Error initializing video mode %dx%d\n",
                      g_screen_width, g_screen_height);
    } else if (result > 0 && result <= kWinInitInputFailed && kMessages[result] != nullptr) {
        std::snprintf(message, sizeof message, "%s", kMessages[result]);
    } else if (result == kWinInitVideoOwnFailure) {
        // Ends the program at once, without a message box.
        std::exit(1);
    } else {
        std::snprintf(message, sizeof message, "Unknown error code %d\n", result);
    }
    win_error_box(message);
    // Every failure ends the process, so a return from initWindow means that the window system is
    // ready.
    std::exit(1);
}

void windowClose() {
    // The windows go first, while the window manager they belong to still runs; the delete hook is
    // called for each.
    for (int i = 0; i < kManagedWindowCount; ++i) {
        if (slot_used(i)) delete_slot(i);
    }
    free_block(g_filters);
    g_filters = nullptr;
    g_filter_count = 0;
    mousemgrClose();
    db_exit();
    win_exit();
    intlibRemoveProgramDeleteCallback(removeProgramReferences);
    g_current = -1;
    g_stack_top = -1;
    g_last_region_slot = -1;
    g_initialised = false;
}

void windowSetCallbacks(WindowCreateHook on_create, WindowSelectHook on_select,
                        WindowDeleteHook on_delete, WindowDisplayHook on_display) {
    // A null argument keeps the earlier hook, so one hook can be changed alone; it also means that
    // a hook cannot be removed this way.
    if (on_create != nullptr) g_on_create = on_create;
    if (on_select != nullptr) g_on_select = on_select;
    if (on_delete != nullptr) g_on_delete = on_delete;
    if (on_display != nullptr) g_on_display = on_display;
}

// Returns the slot, or -1 when the system is down, the table is full or the window manager
// refuses. The new window does not become the current one.
int createWindow(const char* name, int x, int y, int width, int height, int colour, int flags) {
    if (!g_initialised || name == nullptr) return -1;
    int slot = -1;
    for (int i = 0; i < kManagedWindowCount; ++i) {
        if (slot_used(i)) {
            if (names_equal(g_windows[i].name, name)) {
                // Names stay unique: the window of that name is deleted and its slot used again,
                // even if a lower free slot was seen on the way.
                delete_slot(i);
                slot = i;
                break;
            }
        } else if (slot == -1) {
            slot = i;
        }
    }
    if (slot == -1) return -1;
    ManagedWindow* w = &g_windows[slot];
    clear_slot(w);
    w->width = width;
    w->height = height;
    int final_flags = flags | kManagedWindowFlags;
    // Called before the window exists, so that the hook can still change the flags. The slot has
    // neither a window id nor a stored name at this point.
    if (g_on_create != nullptr) g_on_create(slot, name, &final_flags);
    int id = win_add(x, y, width, height, colour, final_flags);
    if (id == -1) {
        // The slot stays free, and saying so lets the caller tell.
        clear_slot(w);
        return -1;
    }
    copy_name(w->name, name);
    // Raised here as well as on deletion, so that a pass begun on an earlier window of this slot
    // cannot take the new one for it.
    g_slot_serial[slot] += 1;
    w->windowId = id;
    w->colour = colour;
    w->flags = final_flags;
    return slot;
}

int deleteWindow(const char* name) {
    if (name == nullptr) return 0;
    int slot = -1;
    // Names are unique in the table, so trying the current window first changes nothing in the
    // result and just saves the search.
    if (current() != nullptr && names_equal(g_windows[g_current].name, name)) {
        slot = g_current;
    } else {
        slot = find_slot(name);
    }
    if (slot == -1) return 0;
    delete_slot(slot);
    return 1;
}

// Makes a second window, scales the old picture into it and rebuilds the buttons there, so the
// slot keeps its index and name but gets another window id.
int resizeWindow(const char* name, int x, int y, int width, int height) {
    int slot = find_slot(name);
    if (slot == -1) return -1;
    ManagedWindow* w = &g_windows[slot];
    int id = win_add(x, y, width, height, w->colour, w->flags);
    // Nothing has been changed yet, so on failure the old window goes on as it was.
    if (id == -1) return -1;
    int old_width = w->width;
    int old_height = w->height;
    drawScaled(win_get_buf(id), width, height, win_get_buf(w->windowId), old_width, old_height);
    // Its buttons go with it, before their images are freed below.
    win_remove(w->windowId);
    // Scales a position or a length by the ratio of the sizes, in 64 bits: 30 in a window going
    // from 200 to 300 wide becomes 45. An old size of 0 leaves the value alone.
    auto sx = [&](int v) {
        return old_width > 0 ? static_cast<int>(int64_t(v) * width / old_width) : v;
    };
    auto sy = [&](int v) {
        return old_height > 0 ? static_cast<int>(int64_t(v) * height / old_height) : v;
    };

    // The index is raised at the end of the body, because removing a button brings the next one to
    // the same place.
    for (int i = 0; i < w->buttonCount;) {
        ManagedButton* b = &w->buttons[i];
        int bx = sx(b->x), by = sy(b->y), bw = sx(b->width), bh = sy(b->height);
        unsigned char* hover = nullptr;
        // The hover image is scaled from the old one, so it must be made before the old images are
        // freed. The normal and pressed images are drawn anew as default faces.
        if (bw > 0 && bh > 0 && b->hoverImage != nullptr) {
            hover = new_image(bw, bh);
            drawScaled(hover, bw, bh, b->hoverImage, b->width, b->height);
        }
        // The old window-manager button goes with the old window.
        free_button_images(b);
        // The new button is made without flags and with default faces, so hand_over_images must no
        // longer treat it as transparent.
        b->creationFlags = 0;
        // Too small to survive the scaling; its record is closed up and the loop goes on with the
        // one that moved here.
        if (bw <= 0 || bh <= 0) {
            std::memmove(b, b + 1, sizeof(ManagedButton) * size_t(w->buttonCount - i - 1));
            w->buttonCount -= 1;
            continue;
        }
        b->hoverImage = hover;
        b->normalImage = new_image(bw, bh);
        b->pressedImage = new_image(bw, bh);
        drawDefaultButtonImages(bw, bh, b->normalImage, b->pressedImage, nullptr);
        b->x = bx;
        b->y = by;
        b->width = bw;
        b->height = bh;
        b->buttonId = button_add(id, bx, by, bw, bh, -1, -1, -1, -1, b->normalImage,
                                 b->pressedImage, b->hoverImage, 0);
        // The window-manager button is a new one, so its callbacks and sounds have to be set
        // again; the procedures and host callbacks stayed in the record.
        button_set_callbacks(b->buttonId, managedButtonEnter, managedButtonExit, managedButtonPress,
                             managedButtonRelease);
        set_button_sounds(b);
        if (answers_right_button(b)) set_right_button(b);
        ++i;
    }
    if (w->buttonCount == 0) {
        free_block(w->buttons);
        w->buttons = nullptr;
    }

    for (int i = 0; i < w->regionCount; ++i) {
        Region* r = w->regions[i];
        if (r == nullptr || r->points == nullptr) continue;
        for (int p = 0; p < r->pointCount; ++p) {
            r->points[p].x = sx(r->points[p].x);
            r->points[p].y = sy(r->points[p].y);
        }
        r->points[r->pointCount] = r->points[0];
        // The points have moved, so the bounds have to be worked out again.
        regionSetBound(r);
    }

    w->windowId = id;
    w->width = width;
    w->height = height;
    // Design coordinates equal pixels again after a plain resize; scaleWindow puts its own factors
    // in afterwards.
    w->xScale = 1.0f;
    w->yScale = 1.0f;
    win_refresh(id);
    if (current() != nullptr) win_show(g_windows[g_current].windowId);
    return 0;
}

int scaleWindow(const char* name, int x, int y, int width, int height) {
    int slot = find_slot(name);
    if (slot == -1) return -1;
    ManagedWindow* w = &g_windows[slot];
    // Read before the resize, which overwrites the size and sets both scales to 1.
    int old_width = w->width;
    int old_height = w->height;
    float old_x_scale = w->xScale;
    float old_y_scale = w->yScale;
    if (resizeWindow(name, x, y, width, height) != 0) return -1;
    // Script coordinates keep addressing the size before any scaling.
    int design_width = truncated(double(old_width) / double(old_x_scale));
    int design_height = truncated(double(old_height) / double(old_y_scale));
    // A window made 320 wide and scaled to 640 has a factor of 2. Scaled again to 960, the design
    // width is 640 / 2 = 320 and the new factor 3, so the factors do not pile up.
    w->xScale = design_width != 0 ? static_cast<float>(width) / design_width : 1.0f;
    w->yScale = design_height != 0 ? static_cast<float>(height) / design_height : 1.0f;
    return 0;
}

int selectWindowID(int slot) {
    if (!slot_used(slot)) return 0;
    g_current = slot;
    // The hook runs after the change, so calls made inside it act on the new window.
    if (g_on_select != nullptr) g_on_select(slot, g_windows[slot].name);
    return 1;
}

int selectWindow(const char* name) {
    // Selecting the current window again returns its slot without calling the select hook.
    if (current() != nullptr && names_equal(g_windows[g_current].name, name)) return g_current;
    int slot = find_slot(name);
    if (slot == -1) return -1;
    selectWindowID(slot);
    return slot;
}

int windowExists(const char* name) { return find_slot(name) != -1 ? 1 : 0; }

int pushWindow(const char* name) {
    // Tested before anything is selected, so a full stack leaves the current window as it was.
    if (g_stack_top >= kManagedWindowCount - 1) return -1;
    int before = g_current;
    int slot = selectWindow(name);
    if (slot == -1) return -1;
    // An older entry for the same slot is taken out, so a slot is on the stack once at most. With
    // 1, 2 on the stack and 1 current, pushing window 3 leaves 2, 1.
    for (int i = 0; i <= g_stack_top; ++i) {
        if (g_stack[i] != before) continue;
        std::memmove(&g_stack[i], &g_stack[i + 1], sizeof(int) * size_t(g_stack_top - i));
        g_stack_top -= 1;
        break;
    }
    g_stack[++g_stack_top] = before;
    return slot;
}

int popWindow() {
    if (g_stack_top < 0) return -1;
    int slot = g_stack[g_stack_top--];
    // The entry is used up even if its window has been deleted meanwhile; the current window then
    // stays and -1 is returned.
    if (!slot_used(slot)) return -1;
    return selectWindow(g_windows[slot].name);
}

// The bare index, which may still name a slot whose window has been deleted; windowGetID gives -1
// in that case.
int windowGetCurrent() { return g_current; }

int windowGetID() {
    ManagedWindow* w = current();
    return w != nullptr ? w->windowId : -1;
}

int windowGetSlotID(int slot) {
    return slot >= 0 && slot < kManagedWindowCount ? g_windows[slot].windowId : -1;
}

// Gives the record of a free slot too; check its windowId before using it.
ManagedWindow* windowGetManagedWindow(int slot) {
    return slot >= 0 && slot < kManagedWindowCount ? &g_windows[slot] : nullptr;
}

const char* windowGetName() {
    ManagedWindow* w = current();
    return w != nullptr ? w->name : nullptr;
}

unsigned char* windowGetBuffer() {
    ManagedWindow* w = current();
    return w != nullptr ? win_get_buf(w->windowId) : nullptr;
}

int windowWidth() {
    ManagedWindow* w = current();
    return w != nullptr ? w->width : 0;
}

int windowHeight() {
    ManagedWindow* w = current();
    return w != nullptr ? w->height : 0;
}

int windowGetXpos() {
    Rect rect;
    return windowGetRect(&rect) ? rect.left : 0;
}

int windowGetYpos() {
    Rect rect;
    return windowGetRect(&rect) ? rect.top : 0;
}

int windowGetRect(Rect* rect) {
    ManagedWindow* w = current();
    if (w == nullptr || rect == nullptr) return 0;
    // The window manager answers 0 for success; the calls here answer 1.
    return win_get_rect(w->windowId, rect) == 0 ? 1 : 0;
}

int windowContainsPoint(int x, int y) {
    Rect rect;
    if (!windowGetRect(&rect)) return 0;
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom ? 1 : 0;
}

int windowShow() {
    ManagedWindow* w = current();
    if (w == nullptr) return 0;
    win_show(w->windowId);
    return 1;
}

int windowHide() {
    ManagedWindow* w = current();
    if (w == nullptr) return 0;
    win_hide(w->windowId);
    return 1;
}

int windowRefreshRect(int left, int top, int right, int bottom) {
    return windowRefreshRectID(g_current, left, top, right, bottom);
}

int windowRefreshRectID(int slot, int left, int top, int right, int bottom) {
    if (!slot_used(slot)) return 0;
    Rect rect = {left, top, right, bottom};
    win_refresh_rect(g_windows[slot].windowId, &rect);
    return 1;
}

int windowGetScreenWidth() { return g_screen_width; }
int windowGetScreenHeight() { return g_screen_height; }

// ---- Text

int windowGetFont() { return g_font; }

// Changes the font of the text library for all drawing and measuring that follows, not just for
// the current window.
int windowSetFont(int font) {
    g_font = font;
    text_set_font(font);
    return 1;
}

int windowSetTextColor(float r, float g, float b) {
    g_text_colour = rgb_of(r, g, b);
    return 1;
}

int windowSetHighlightColor(float r, float g, float b) {
    g_highlight_colour = rgb_of(r, g, b);
    return 1;
}

int windowGetTextColor() { return index_of(g_text_colour); }
int windowGetHighlightColor() { return index_of(g_highlight_colour); }
int windowGetTextFlags() { return g_text_flags; }

int windowSetTextFlags(int flags) {
    g_text_flags = flags;
    return 1;
}

// The highlight colour and the font stay as they are.
int windowResetTextAttributes() {
    g_text_colour = kWhite;
    g_text_flags = kWindowDefaultTextFlags;
    return 1;
}

int windowGotoXY(int x, int y) {
    ManagedWindow* w = current();
    if (w == nullptr) return 0;
    // Stored already scaled, so windowOutput and windowPrintWrapped use the position as it is.
    w->textX = scaled(x, w->xScale);
    w->textY = scaled(y, w->yScale);
    return 1;
}

int windowOutput(const char* text) {
    ManagedWindow* w = current();
    if (w == nullptr || text == nullptr) return 0;
    // The palette index sits in the low bits, and the flags are or-ed on above it.
    win_print_text(w->windowId, text, 0, w->textX, w->textY, windowGetTextColor() | g_text_flags);
    return 1;
}

int windowPrint(const char* text, int width, int x, int y, int colour) {
    ManagedWindow* w = current();
    if (w == nullptr || text == nullptr) return 0;
    win_print_text(w->windowId, text, width, scaled(x, w->xScale), scaled(y, w->yScale), colour);
    return 1;
}

int windowPrintFont(const char* text, int width, int x, int y, int colour, int font) {
    // The text library's own font is kept and put back, not g_font, since other code may have set
    // another one.
    int before = text_get_font();
    text_set_font(font);
    int result = windowPrint(text, width, x, y, colour);
    text_set_font(before);
    return result;
}

int windowPrintWrapped(const char* text, int width, int justification) {
    ManagedWindow* w = current();
    if (w == nullptr) return 0;
    // The width is in design units and is scaled; the position was scaled by windowGotoXY. The
    // shared text flags are not used here.
    windowPrintTextBox(w->windowId, text, scaled(width, w->xScale), w->height, w->textX, w->textY,
                       windowGetTextColor() | kTextNoFill, justification);
    return 1;
}

int windowPrintRect(const char* text, int x, int y, int width, int height, int justification) {
    return windowPrintRectColor(text, x, y, width, height, justification,
                                windowGetTextColor() | kTextNoFill);
}

// Position and size are taken as window pixels, without the window's scale, unlike those of
// windowPrint.
int windowPrintRectColor(const char* text, int x, int y, int width, int height, int justification,
                         int colour) {
    ManagedWindow* w = current();
    if (w == nullptr) return 0;
    windowPrintTextBox(w->windowId, text, width, height, x, y, colour, justification);
    return 1;
}

int windowPrintTextBoxSpaced(int window, const char* text, int width, int height, int x, int y,
                             int colour, int justification, int spacing) {
    if (text == nullptr) return 0;
    int count = 0;
    char** lines = windowWordWrap(text, width, 0, &count);
    // Lines follow each other at this distance: from y = 10 with a line height of 10 and a spacing
    // of 2 they start at 10, 22 and 34. Kept in 64 bits, as the spacing and y are the caller's.
    int64_t step = int64_t(text_line_height()) + spacing;
    int bottom = static_cast<int>(std::min<int64_t>(int64_t(y) + height, INT32_MAX));
    for (int i = 0; i < count; ++i) {
        int64_t line_y = int64_t(y) + int64_t(i) * step;
        if (line_y > INT32_MAX || line_y < INT32_MIN) break;
        windowDrawTextLine(window, lines[i], int(std::strlen(lines[i])), width, bottom, x,
                           int(line_y), colour, justification);
    }
    windowFreeWordList(lines, count);
    // The number of wrapped lines, including any that did not fit the height and were left out.
    return count;
}

int windowPrintTextBox(int window, const char* text, int width, int height, int x, int y,
                       int colour, int justification) {
    return windowPrintTextBoxSpaced(window, text, width, height, x, y, colour, justification, 0);
}

void windowDrawTextLine(int window, const char* text, int length, int field_width, int bottom_limit,
                        int x, int y, int colour, int justification) {
    Window* win = win_get(window);
    if (win == nullptr || win->buffer == nullptr || text == nullptr) return;
    // A line that would cross the bottom limit is left out whole; no half line is drawn.
    if (int64_t(y) + text_line_height() > bottom_limit) return;
    if (length > kMaxLineLength) length = kMaxLineLength;
    if (length < 0) length = 0;
    char line[kMaxLineLength + 1];
    int n = 0;
    // Stops at the end of the string too, so a length larger than the text does no harm.
    while (n < length && text[n] != 0) {
        line[n] = text[n];
        ++n;
    }
    line[n] = 0;
    int w = text_width_for(line, colour);
    int h = text_line_height();
    if (w <= 0 || h <= 0) return;
    // A shadow needs one more pixel each way; without it the text drawing would run out of the
    // buffer.
    if ((colour & kTextShadow) != 0) {
        w += 1;
        h += 1;
    }
    // Drawn into a buffer of its own first, so that the line can be justified in its field and cut
    // at the window's edges.
    unsigned char* rendered = new_image(w, h);
    text_draw_string(rendered, line, w, w, colour);

    int src_x = 0;
    int dst_offset = 0;
    int copy_width = w;
    switch (justification) {
        // Text too wide for the field keeps its right end: 120 pixels in a field of 100 start at
        // source column 20. Text of 60 pixels is moved 40 to the right.
        case kJustifyRight:
            if (w > field_width) {
                src_x = w - field_width;
                copy_width = field_width;
            } else {
                dst_offset = field_width - w;
            }
            break;
        // Too wide, it loses the same amount on both sides: 120 pixels in 100 are read from column
        // 10. Text of 60 pixels is moved 20 to the right.
        case kJustifyCentre:
            if (w > field_width) {
                src_x = (w - field_width) / 2;
                copy_width = field_width;
            } else {
                dst_offset = (field_width - w) / 2;
            }
            break;
        default:
            // Left justification, and any unknown value: the right end is cut.
            if (copy_width > field_width) copy_width = field_width;
            break;
    }
    Clip c = {src_x, 0,          int(std::min<int64_t>(int64_t(x) + dst_offset, INT32_MAX)),
              y,     copy_width, h};
    // The text's own rectangle and the window, on every side.
    if (c.width > 0 && clip_copy(&c, w, h, win->width, win->height)) {
        const unsigned char* from = rendered + static_cast<size_t>(c.src_y) * w + c.src_x;
        unsigned char* to = win->buffer + static_cast<size_t>(c.dst_y) * win->width + c.dst_x;
        // With this flag the window's picture shows between the letters; otherwise the whole
        // rectangle is overwritten.
        if ((colour & kTextNoFill) != 0) {
            buf_copy_transparent(from, c.width, c.height, w, to, win->width);
        } else {
            buf_copy(from, c.width, c.height, w, to, win->width);
        }
    }
    free_block(rendered);
}

// The result is an array of separately allocated lines, to be freed with windowFreeWordList and
// the same count. Null or empty text gives null and a count of 0. The offset narrows the first
// line alone.
char** windowWordWrap(const char* text, int width, int first_line_offset, int* count) {
    if (count != nullptr) *count = 0;
    if (text == nullptr || text[0] == 0) return nullptr;
    int n = 0;
    // A first walk counts the lines to size the array and a second one copies them. Both must get
    // the same arguments, or the copies would not match the array.
    wrap_walk(text, width, first_line_offset, false, [&](const WrapLine&) { ++n; });
    char** lines = static_cast<char**>(
        checkedMalloc(sizeof(char*) * static_cast<size_t>(n), kSource, __LINE__));
    int i = 0;
    wrap_walk(text, width, first_line_offset, false, [&](const WrapLine& line) {
        char* copy = static_cast<char*>(
            checkedMalloc(static_cast<size_t>(line.length) + 1, kSource, __LINE__));
        std::memcpy(copy, line.start, static_cast<size_t>(line.length));
        copy[line.length] = 0;
        lines[i++] = copy;
    });
    if (count != nullptr) *count = n;
    return lines;
}

void windowFreeWordList(char** lines, int count) {
    if (lines == nullptr) return;
    for (int i = 0; i < count; ++i) free_block(lines[i]);
    free_block(lines);
}

int windowCountWrappedLines(const char* text, int width, int first_line_offset) {
    if (text == nullptr) return 1;
    int n = 0;
    // Here the offset narrows every line, not just the first as in windowWordWrap, so the two can
    // differ for the same text.
    wrap_walk(text, width, first_line_offset, true, [&](const WrapLine&) { ++n; });
    // Null or empty text counts as one line.
    return n > 0 ? n : 1;
}

// ---- Images and fills

int windowDisplay(const char* name) {
    if (current() == nullptr) return 0;
    unsigned width = 0;
    int height = 0;
    unsigned char* pixels = loadDataFile(name, &width, &height);
    if (pixels == nullptr) return 0;
    // Stretched or shrunk to fill the whole window; the loaded pixels are freed once they are
    // copied.
    windowDisplayBuf(pixels, int(width), height, int(width));
    free_block(pixels);
    return 1;
}

int windowDisplayRaw(const char* name) {
    if (current() == nullptr) return 0;
    unsigned width = 0;
    int height = 0;
    unsigned char* pixels = loadRawDataFile(name, &width, &height);
    if (pixels == nullptr) return 0;
    windowDisplayBuf(pixels, int(width), height, int(width));
    free_block(pixels);
    return 1;
}

int windowDisplayRawStatus(const char* name) { return windowDisplayRaw(name); }

// Replaces the window's picture together with the screen palette. The kept entries stay visible
// throughout, and all others are black while the change is made.
int windowDisplayPalette(const char* name, const unsigned char* keep_mask) {
    ManagedWindow* w = current();
    if (w == nullptr) return 0;
    // 256 entries of three components each.
    unsigned char shown_first[768];
    for (int i = 0; i < 256; ++i) {
        bool keep = keep_mask != nullptr && keep_mask[i] != 0;
        for (int c = 0; c < 3; ++c) shown_first[i * 3 + c] = keep ? color_palette[i * 3 + c] : 0;
    }
    unsigned width = 0;
    int height = 0;
    unsigned char* pixels = loadRawDataFile(name, &width, &height);
    if (pixels == nullptr) return 0;
    // Asked right after the load, so that it is the palette that came with this picture.
    unsigned char* palette = getDataFilePalette();
    // The entries the mask keeps stay out of the image's colours.
    color_build_inverse_table(palette, keep_mask);
    remapToGamePalette(pixels, palette, int(width), height);
    // The redraw happens while the screen shows only the kept entries, so the
    // change of palette is not seen on the old picture.
    color_set_system_palette(shown_first);
    windowDisplayBuf(pixels, int(width), height, int(width));
    win_refresh(w->windowId);
    // The new picture is in place now, so the full palette can be shown.
    color_set_system_palette(color_palette);
    free_block(pixels);
    return 1;
}

void windowDisplayBuf(unsigned char* pixels, int width, int height, int pitch) {
    ManagedWindow* w = current();
    if (w == nullptr || pixels == nullptr) return;
    unsigned char* buffer = win_get_buf(w->windowId);
    if (buffer == nullptr) return;
    // The hook runs before the drawing and gets the source pixels and their size, not the window's
    // contents.
    if (g_on_display != nullptr) g_on_display(g_current, w->name, pixels, width, height);
    // Rows with a gap between them need the version that knows the pitch; the two other branches
    // take the rows as packed.
    if (width != pitch) {
        drawScaledBuf(buffer, w->width, w->height, w->width, pixels, width, height, pitch);
    } else if (width == w->width && height == w->height) {
        std::memcpy(buffer, pixels, static_cast<size_t>(width) * static_cast<size_t>(height));
    } else {
        drawScaled(buffer, w->width, w->height, pixels, width, height);
    }
}

int windowDisplayAt(const char* name, int x, int y, int width, int height) {
    ManagedWindow* w = current();
    if (w == nullptr) return 0;
    unsigned image_width = 0;
    int image_height = 0;
    unsigned char* pixels = loadDataFile(name, &image_width, &image_height);
    if (pixels == nullptr) return 0;
    // Not scaled: the rectangle is cut to the picture and to the window, so a size larger than the
    // picture shows just the picture.
    Clip c = {0, 0, x, y, width, height};
    unsigned char* buffer = win_get_buf(w->windowId);
    if (buffer != nullptr && clip_copy(&c, int(image_width), image_height, w->width, w->height)) {
        buf_copy(pixels + static_cast<size_t>(c.src_y) * image_width + c.src_x, c.width, c.height,
                 int(image_width), buffer + static_cast<size_t>(c.dst_y) * w->width + c.dst_x,
                 w->width);
    }
    free_block(pixels);
    return 1;
}

int windowDisplayScaled(const char* name, int x, int y, int width, int height) {
    ManagedWindow* w = current();
    if (w == nullptr) return 0;
    unsigned image_width = 0;
    int image_height = 0;
    unsigned char* pixels = loadDataFile(name, &image_width, &image_height);
    if (pixels == nullptr) return 0;
    unsigned char* buffer = win_get_buf(w->windowId);
    if (buffer != nullptr) {
        scale_into_window(w, buffer, pixels, int(image_width), image_height, int(image_width), x, y,
                          width, height);
    }
    free_block(pixels);
    return 1;
}

namespace {

int blit(const unsigned char* pixels, int src_pitch, int x, int y, int width, int height,
         bool transparent) {
    ManagedWindow* w = current();
    if (w == nullptr) return 0;
    unsigned char* buffer = win_get_buf(w->windowId);
    // The pitch also serves as the source width for the clipping below, so it must be positive.
    if (buffer == nullptr || pixels == nullptr || src_pitch <= 0) return 0;
    // The source's rows are src_pitch wide; how many there are is the caller's
    // business, so only the window limits the height.
    Clip c = {0, 0, x, y, width, height};
    // A picture lying wholly outside the window is not a failure.
    if (!clip_copy(&c, src_pitch, INT32_MAX, w->width, w->height)) return 1;
    const unsigned char* from = pixels + static_cast<size_t>(c.src_y) * src_pitch + c.src_x;
    unsigned char* to = buffer + static_cast<size_t>(c.dst_y) * w->width + c.dst_x;
    if (transparent) {
        buf_copy_transparent(from, c.width, c.height, src_pitch, to, w->width);
    } else {
        buf_copy(from, c.width, c.height, src_pitch, to, w->width);
    }
    return 1;
}

}  // namespace

// The third argument is ignored; the height copied comes from the last one.
int windowBlit(const unsigned char* pixels, int src_pitch, int, int x, int y, int width,
               int height) {
    return blit(pixels, src_pitch, x, y, width, height, false);
}

int windowBlitTransparent(const unsigned char* pixels, int src_pitch, int, int x, int y, int width,
                          int height) {
    return blit(pixels, src_pitch, x, y, width, height, true);
}

int windowBlitScaled(const unsigned char* pixels, int width, int height, int x, int y,
                     int dst_width, int dst_height) {
    ManagedWindow* w = current();
    if (w == nullptr || pixels == nullptr) return 0;
    unsigned char* buffer = win_get_buf(w->windowId);
    if (buffer == nullptr) return 0;
    // The source rows are packed, so the width is the pitch too.
    scale_into_window(w, buffer, pixels, width, height, width, x, y, dst_width, dst_height);
    return 1;
}

int windowFill(float r, float g, float b) {
    ManagedWindow* w = current();
    if (w == nullptr) return 0;
    // The window's real size is used, so no scaling applies here, unlike in windowFillRect.
    win_fill_rect(w->windowId, 0, 0, w->width, w->height, index_of(rgb_of(r, g, b)));
    return 1;
}

int windowFillRect(int x, int y, int width, int height, float r, float g, float b) {
    ManagedWindow* w = current();
    if (w == nullptr) return 0;
    win_fill_rect(w->windowId, scaled(x, w->xScale), scaled(y, w->yScale), scaled(width, w->xScale),
                  scaled(height, w->yScale), index_of(rgb_of(r, g, b)));
    return 1;
}

void drawScaledBuf(unsigned char* dst, int dst_width, int dst_height, int dst_pitch,
                   const unsigned char* src, int src_width, int src_height, int src_pitch) {
    if (dst == nullptr || src == nullptr) return;
    if (dst_width <= 0 || dst_height <= 0 || src_width <= 0 || src_height <= 0) return;
    // Equal sizes need no stepping; the rows are copied one at a time because the pitches may
    // differ.
    if (dst_width == src_width && dst_height == src_height) {
        for (int y = 0; y < dst_height; ++y) {
            std::memcpy(dst + static_cast<size_t>(y) * dst_pitch,
                        src + static_cast<size_t>(y) * src_pitch, static_cast<size_t>(dst_width));
        }
        return;
    }
    // 16.16 steps, computed in 64 bits: a large source would overflow the shift.
    uint64_t step_x = (uint64_t(src_width) << 16) / uint64_t(dst_width);
    uint64_t step_y = (uint64_t(src_height) << 16) / uint64_t(dst_height);
    uint32_t whole_x = uint32_t(step_x >> 16);
    uint32_t fraction_x = uint32_t(step_x & 0xFFFF);
    uint64_t whole_y = step_y >> 16;
    uint32_t fraction_y = uint32_t(step_y & 0xFFFF);
    const unsigned char* row = src;
    uint32_t acc = 0;
    // Every destination row moves on by at least one source row, so no two of them share a row and
    // each is scaled by itself.
    if (whole_y >= 1) {
        for (int y = 0; y < dst_height; ++y) {
            scale_row(dst + static_cast<size_t>(y) * dst_pitch, dst_width, row, whole_x,
                      fraction_x);
            acc += fraction_y;
            // The whole step plus the carry of the fraction: at a step of 2.5 rows the moves are
            // 2, 3, 2, 3.
            row += static_cast<size_t>(whole_y + (acc >> 16)) * src_pitch;
            acc &= 0xFFFF;
        }
        return;
    }
    // Enlarging: each source row is scaled once for the destination rows that
    // repeat it; a doubled row straight into all of them, any other scaled
    // into the first and copied.
    const bool doubled = doubles_width(whole_x, fraction_x);
    int y = 0;
    while (y < dst_height) {
        // Collects the destination rows that show the same source row, until the fraction carries.
        // From 2 rows to 5 the fraction is 26214: rows 0-2 take source row 0 and rows 3-4 take
        // source row 1.
        const int first = y;
        ++y;
        acc += fraction_y;
        while (acc <= 0xFFFF && y < dst_height) {
            ++y;
            acc += fraction_y;
        }
        acc &= 0xFFFF;
        unsigned char* done = dst + static_cast<size_t>(first) * dst_pitch;
        if (doubled) {
            // With a width ratio of exactly two the row is written straight into all the rows of
            // its group.
            double_rows(done, dst_pitch, y - first, dst_width, row);
        } else {
            scale_row(done, dst_width, row, whole_x, fraction_x);
            for (int r = first + 1; r < y; ++r) {
                std::memcpy(dst + static_cast<size_t>(r) * dst_pitch, done,
                            static_cast<size_t>(dst_width));
            }
        }
        row += src_pitch;
    }
}

void drawScaled(unsigned char* dst, int dst_width, int dst_height, const unsigned char* src,
                int src_width, int src_height) {
    drawScaledBuf(dst, dst_width, dst_height, dst_width, src, src_width, src_height, src_width);
}

namespace {

// One tile of the 3x3 grid at (x, y) of the destination, cut to it.
void place_tile(const unsigned char* src, int src_width, int tile_x, int tile_y, int tile_width,
                int tile_height, unsigned char* dst, int dst_width, int dst_height, int x, int y) {
    // Clipped as if the tile were a whole picture; the tile's place in the grid is added to the
    // source offset afterwards.
    Clip c = {0, 0, x, y, tile_width, tile_height};
    if (!clip_copy(&c, tile_width, tile_height, dst_width, dst_height)) return;
    const unsigned char* from =
        src + static_cast<size_t>(tile_y + c.src_y) * src_width + tile_x + c.src_x;
    buf_copy(from, c.width, c.height, src_width,
             dst + static_cast<size_t>(c.dst_y) * dst_width + c.dst_x, dst_width);
}

}  // namespace

// Fills a frame of any size from a picture cut into nine tiles: the middle everywhere, then the
// edges over it, then the corners over the edges. Another order would let edge tiles cover the
// corners.
void fillBuf3x3(const unsigned char* src, int src_width, int src_height, unsigned char* dst,
                int dst_width, int dst_height) {
    if (src == nullptr || dst == nullptr || dst_width <= 0 || dst_height <= 0) return;
    // Pixels left over when the size does not divide by three are not used.
    int tw = src_width / 3;
    int th = src_height / 3;
    // Tiles of size 0 would be repeated for ever.
    if (tw <= 0 || th <= 0) return;
    auto tile = [&](int column, int row, int x, int y) {
        place_tile(src, src_width, column * tw, row * th, tw, th, dst, dst_width, dst_height, x, y);
    };
    for (int y = 0; y < dst_height; y += th) {
        for (int x = 0; x < dst_width; x += tw) tile(1, 1, x, y);
    }
    // A 30 x 30 source has tiles of 10. Across a destination 64 wide they start at 0, 10 and so on
    // to 60, and the last is cut to 4 pixels.
    for (int x = 0; x < dst_width; x += tw) {
        tile(1, 0, x, 0);
        tile(1, 2, x, dst_height - th);
    }
    for (int y = 0; y < dst_height; y += th) {
        tile(0, 1, 0, y);
        // Placed from the far side, so the right edge ends exactly at the border however the
        // repeats fall.
        tile(2, 1, dst_width - tw, y);
    }
    tile(0, 0, 0, 0);
    tile(2, 0, dst_width - tw, 0);
    tile(0, 2, 0, dst_height - th);
    tile(2, 2, dst_width - tw, dst_height - th);
}

namespace {

// Every palette colour at every alpha, its three blended components packed
// as a 15-bit colour: a blended pixel is then the sum of two entries (the
// components of a blend never carry into each other) and one inverse lookup.
// Built from the blend table and the colour palette, again whenever the
// palette has changed since.
struct AlphaMix {
    // The alphas of the two colours in a blend add up to 255, so each component of the sum is at
    // most (63 x 255) >> 9 = 31 and stays in its five bits.
    uint16_t packed[kAlphaLevels][256];
    // The palette the table was built from, to be compared with the present one.
    unsigned char palette[768];
    bool built = false;
};

// Kept for the whole run: the packed table alone takes 128 KB and is costly to fill.
AlphaMix g_alpha_mix;

const AlphaMix& alpha_mix() {
    AlphaMix& m = g_alpha_mix;
    // Comparing 768 bytes for each blit is cheap beside filling 65536 entries again.
    if (m.built && std::memcmp(m.palette, color_palette, sizeof m.palette) == 0) return m;
    std::memcpy(m.palette, color_palette, sizeof m.palette);
    for (int a = 0; a < kAlphaLevels; ++a) {
        const unsigned char* level = g_blend[a];
        for (int i = 0; i < 256; ++i) {
            const unsigned char* c = m.palette + i * 3;
            // The mask keeps the index inside a row of 64 even if a palette byte is larger.
            m.packed[a][i] = static_cast<uint16_t>((level[c[0] & 63] << 10) |
                                                   (level[c[1] & 63] << 5) | level[c[2] & 63]);
        }
    }
    m.built = true;
    return m;
}

// One row of runs: the pixels from column first to column last (exclusive)
// are written; the stream advances over the whole row either way. Returns
// the stream after the row.
const unsigned char* alpha_row(const AlphaMix& mix, const unsigned char* src,
                               const unsigned char* background, const unsigned char* alpha,
                               unsigned char* dst, int width, int first, int last) {
    int x = 0;
    while (x < width) {
        // Run words are stored with the high byte first and read bytewise, so alignment and the
        // machine's byte order do not matter.
        int word = (alpha[0] << 8) | alpha[1];
        alpha += 2;
        int count;
        int kind;
        if ((word & kAlphaTransparent) != 0) {
            count = word & kAlphaTransparentMask;
            kind = 0;
        } else if ((word & kAlphaOpaque) != 0) {
            count = word & kAlphaCountMask;
            kind = 1;
        } else {
            count = word;
            kind = 2;
        }
        const unsigned char* levels = alpha;
        // The alpha bytes are padded to an even number: a blended run of 5 pixels takes 6 bytes.
        // They are skipped by the full count, even if the run is cut at the end of the row.
        if (kind == 2) alpha += count + (count & 1);
        // A run never reaches past its row.
        int n = count < width - x ? count : width - x;
        // The part of the run that lies between first and last; it is empty when from is not below
        // to.
        int from = x > first ? x : first;
        int to = x + n < last ? x + n : last;
        if (kind == 1) {
            if (to > from) std::memcpy(dst + from, src + from, size_t(to - from));
        } else if (kind == 2) {
            for (int i = from; i < to; ++i) {
                // Indexed from the run's start and not from the first visible pixel, so a run cut
                // on the left keeps its alphas in step.
                unsigned level = levels[i - x];
                // The picture at this alpha plus the background at 255 minus it, then one lookup
                // for the nearest stored palette index. At alpha 255 the background adds 0.
                dst[i] = color_index_of_rgb555[mix.packed[level][src[i]] +
                                               mix.packed[255 - level][background[i]]];
            }
        }
        x += n;
    }
    return alpha;
}

}  // namespace

void alphaBltBuf(const unsigned char* src, int width, int height, int src_pitch,
                 const unsigned char* background, const unsigned char* alpha, unsigned char* dst,
                 int dst_pitch) {
    if (src == nullptr || background == nullptr || alpha == nullptr || dst == nullptr) return;
    if (width <= 0 || height <= 0) return;
    const AlphaMix& mix = alpha_mix();
    for (int y = 0; y < height; ++y) {
        // Rows of the alpha stream differ in length, so the start of the next one is known only
        // from walking this one.
        alpha = alpha_row(mix, src, background, alpha, dst, width, 0, width);
        src += src_pitch;
        // The background has packed rows of the picture's width, while source and destination have
        // pitches of their own.
        background += width;
        dst += dst_pitch;
    }
}

void alphaBltBufClipped(const unsigned char* src, int width, const unsigned char* background,
                        const unsigned char* alpha, unsigned char* dst, int dst_pitch,
                        const Rect* clip) {
    if (src == nullptr || background == nullptr || alpha == nullptr || dst == nullptr ||
        clip == nullptr || width <= 0)
        return;
    const AlphaMix& mix = alpha_mix();
    int first = clip->left > 0 ? clip->left : 0;
    // The right and bottom of the clip rectangle are inclusive: a right of 9 writes up to and
    // including column 9.
    int last = clip->right + 1 < width ? clip->right + 1 : width;
    // Starts at row 0 even if the clip begins lower, because the alpha stream can be entered only
    // at its beginning. All the pointers therefore refer to the picture's top left corner, not the
    // clip's.
    for (int y = 0; y <= clip->bottom; ++y) {
        if (y >= clip->top) {
            alpha = alpha_row(mix, src, background, alpha, dst, width, first, last);
        } else {
            // An empty column range: nothing is written, but the stream moves on past the row.
            alpha = alpha_row(mix, src, background, alpha, dst, width, 0, 0);
        }
        src += width;
        background += width;
        dst += dst_pitch;
    }
}

void copyCentered(unsigned char* dst, int dst_width, int dst_height, const unsigned char* src,
                  int src_width, int src_height) {
    if (dst == nullptr || src == nullptr) return;
    // A source larger than the destination gives a negative position, and the clipping then takes
    // its middle: 100 wide in 60 gives -20, so columns 20-79 are copied.
    Clip c = {0,         0,         (dst_width - src_width) / 2, (dst_height - src_height) / 2,
              src_width, src_height};
    if (!clip_copy(&c, src_width, src_height, dst_width, dst_height)) return;
    buf_copy(src + static_cast<size_t>(c.src_y) * src_width + c.src_x, c.width, c.height, src_width,
             dst + static_cast<size_t>(c.dst_y) * dst_width + c.dst_x, dst_width);
}

// ---- Movies

int windowSetMovieFlags(int flags) { return setMovieFlags(flags) == 0 ? 1 : 0; }

int windowPlayMovie(const char* name) {
    ManagedWindow* w = current();
    if (w == nullptr) return 0;
    // The movie calls answer 0 for success; scripts get 1.
    return playMovie(w->windowId, name) == 0 ? 1 : 0;
}

int windowPlayMovieRect(const char* name, int x, int y, int width, int height) {
    ManagedWindow* w = current();
    if (w == nullptr) return 0;
    return playMovieRect(w->windowId, name, x, y, width, height) == 0 ? 1 : 0;
}

void windowStopMovie() { stopMovie(); }

// ---- Widgets of the current window

int windowAddTextRegion(int x, int y, int width, int font, int justification, int colour,
                        int background) {
    ManagedWindow* w = current();
    if (w == nullptr) return -1;
    return win_add_text_region(w->windowId, x, y, width, font, justification, colour, background);
}

int windowPrintTextRegion(int index, const char* text) {
    return win_print_text_region(index, text);
}
int windowUpdateTextRegion(int index) { return win_update_text_region(index); }
int windowDeleteTextRegion(int index) { return win_delete_text_region(index); }

int windowTextRegionStyle(int index, int font, int justification, int colour, int background) {
    // Only the low byte of the background, its palette index, is passed on.
    return win_text_region_style(index, font, justification, colour, background & 0xFF);
}

int windowAddTextInputRegion(int text_region, char* buffer, int max_length,
                             TextInputPollFunc poll) {
    return win_add_text_input_region(text_region, buffer, max_length, poll);
}

int windowDeleteTextInputRegion(int index) {
    // An index of -1 stands for all text-input regions of the current window.
    if (index != -1) return win_delete_text_input_region(index);
    ManagedWindow* w = current();
    if (w == nullptr) return 0;
    win_delete_all_text_input_regions(w->windowId);
    return 1;
}

int windowSetTextInputDeleteFunc(int index, TextInputDeleteFunc func, int32_t data) {
    return win_set_text_input_delete_func(index, func, data);
}

// ---- Input and the frame

int windowAddInputFunc(InputFilter filter) {
    // The table grows by one entry per call. The same filter can be in it more than once and is
    // then asked as often.
    g_filters = static_cast<InputFilter*>(
        checkedRealloc(g_filters, sizeof(InputFilter) * static_cast<size_t>(g_filter_count + 1),
                       kSource, __LINE__));
    g_filters[g_filter_count++] = filter;
    return g_filter_count;
}

int windowRemoveInputFunc(InputFilter filter) {
    int kept = 0;
    for (int i = 0; i < g_filter_count; ++i) {
        // Takes out every entry for the filter and closes the gaps in place, so the others keep
        // their order.
        if (g_filters[i] != filter) g_filters[kept++] = g_filters[i];
    }
    g_filter_count = kept;
    // An empty table is given back, so that no block outlives its owners
    // (the allocators may have been changed by the time the next one comes).
    if (g_filter_count == 0) {
        free_block(g_filters);
        g_filters = nullptr;
    }
    return g_filter_count;
}

// The next event code for a script, after the quit keys and the host's filters have seen it. A
// result of -1 leaves the script without a key.
int windowGetInput() {
    // Polling while the window system is down would wait for ever for a
    // program that is not active.
    if (!g_initialised) return -1;
    int code = input_get_event();
    // Asked before the filters, so that no filter can hold back the question.
    if (code == kKeyCtrlQ || code == kKeyCtrlX || code == kKeyF10) game_quit_with_confirm();
    if (game_loop_exit != 0) {
        // Any script loop ends: it sees Esc, then nothing, in turn.
        g_stop_answered_escape = !g_stop_answered_escape;
        // Esc and -1 take turns, so a loop that waits for Esc ends, and one that waits until no
        // key is left ends as well.
        return g_stop_answered_escape ? kKeyEscape : -1;
    }
    // So that the next request to stop begins with Esc again.
    g_stop_answered_escape = false;
    for (int i = 0; i < g_filter_count; ++i) {
        if (g_filters[i] != nullptr && g_filters[i](code) != 0) return -1;
    }
    return code;
}

void windowUpdate() {
    if (!g_initialised) return;
    // One frame of the script windows. The region pass can run script procedures, and the update
    // items are printed after it, so they show values changed there.
    updateMovie(0);
    mousemgrUpdate(0);
    windowCheckRegions();
    win_do_update_items();
}

// ---- Buttons

int windowAddButton(const char* name, int x, int y, int width, int height, int flags) {
    ManagedWindow* w = current();
    if (w == nullptr || name == nullptr) return 0;
    ManagedButton* b = find_button(w, name);
    int index;
    // A button of the same name is made anew in its old place in the array; its procedures,
    // callbacks and images are dropped.
    if (b != nullptr) {
        index = static_cast<int>(b - w->buttons);
        button_remove(b->buttonId);
        free_button_images(b);
    } else {
        // The array may move here, which makes earlier pointers to this window's buttons invalid.
        w->buttons = static_cast<ManagedButton*>(checkedRealloc(
            w->buttons, sizeof(ManagedButton) * static_cast<size_t>(w->buttonCount + 1), kSource,
            __LINE__));
        index = w->buttonCount++;
        b = &w->buttons[index];
    }
    std::memset(b, 0, sizeof *b);
    // Stays -1 when the button lies wholly outside the window, which the test below treats like a
    // refusal by the window manager.
    b->buttonId = -1;
    copy_name(b->name, name);
    b->creationFlags = flags;

    // Design coordinates round up, so that a full-width button can end a
    // pixel past the edge: cut it to the window.
    Clip c = {0,
              0,
              scaled(x, w->xScale),
              scaled(y, w->yScale),
              scaled(width, w->xScale),
              scaled(height, w->yScale)};
    // With no limit on the source side, only the window cuts the rectangle.
    if (clip_copy(&c, INT32_MAX, INT32_MAX, w->width, w->height)) {
        b->x = c.dst_x;
        b->y = c.dst_y;
        b->width = c.width;
        b->height = c.height;
        b->normalImage = new_image(b->width, b->height);
        b->pressedImage = new_image(b->width, b->height);
        // A transparent button starts with blank images, to be filled by the calls that add
        // pictures or text.
        if ((flags & kManagedButtonTransparent) == 0)
            drawDefaultButtonImages(b->width, b->height, b->normalImage, b->pressedImage, nullptr);
        b->buttonId = button_add(w->windowId, b->x, b->y, b->width, b->height, -1, -1, -1, -1,
                                 b->normalImage, b->pressedImage, nullptr, flags);
    }
    if (b->buttonId == -1) {
        // The record is taken out again, so that no entry without a window-manager button stays in
        // the array.
        free_button_images(b);
        std::memmove(&w->buttons[index], &w->buttons[index + 1],
                     sizeof(ManagedButton) * static_cast<size_t>(w->buttonCount - index - 1));
        w->buttonCount -= 1;
        if (w->buttonCount == 0) {
            free_block(w->buttons);
            w->buttons = nullptr;
        }
        return 0;
    }
    set_button_sounds(b);
    button_set_callbacks(b->buttonId, managedButtonEnter, managedButtonExit, managedButtonPress,
                         managedButtonRelease);
    b->stateFlags |= kManagedButtonMade;
    if ((flags & kManagedButtonTransparent) != 0) button_set_mask(b->buttonId, b->normalImage);
    return 1;
}

int windowDeleteButton(const char* name) {
    ManagedWindow* w = current();
    if (w == nullptr || w->buttonCount == 0) return 1;
    // A null name deletes all the buttons. The window-manager buttons go first, while the images
    // they use still exist.
    if (name == nullptr) {
        for (int i = 0; i < w->buttonCount; ++i) button_remove(w->buttons[i].buttonId);
        free_all_buttons(w);
        return 1;
    }
    ManagedButton* b = find_button(w, name);
    if (b == nullptr) return 0;
    remove_button_at(w, static_cast<int>(b - w->buttons));
    return 1;
}

int windowEnableButton(const char* name, int enable) {
    ManagedWindow* w = current();
    if (w == nullptr || name == nullptr) return 0;
    int changed = 0;
    for (int i = 0; i < w->buttonCount; ++i) {
        ManagedButton* b = &w->buttons[i];
        if (!names_equal(b->name, name)) continue;
        if (enable) {
            // The sounds are changed along with the flag, since a disabled button has a press
            // sound of its own.
            if (g_press_sound != nullptr || g_release_sound != nullptr)
                button_set_sound_callbacks(b->buttonId, g_press_sound, g_release_sound);
            b->stateFlags &= ~kManagedButtonDisabled;
        } else {
            if (g_disabled_press_sound != nullptr)
                button_set_sound_callbacks(b->buttonId, g_disabled_press_sound, nullptr);
            b->stateFlags |= kManagedButtonDisabled;
        }
        changed = 1;
    }
    return changed;
}

int windowGetButtonID(const char* name) {
    ManagedButton* b = find_button(current(), name);
    return b != nullptr ? b->buttonId : -1;
}

int windowSetButtonFlag(const char* name, int bits) {
    // Bits can be added this way but not removed; windowEnableButton clears the disabled bit.
    ManagedButton* b = find_button(current(), name);
    if (b == nullptr) return 0;
    b->stateFlags |= bits;
    return 1;
}

void windowSetButtonSoundCallbacks(ManagedButtonSound press, ManagedButtonSound release,
                                   ManagedButtonSound disabled_press) {
    // Buttons already made keep their sounds until they are enabled, disabled or made again.
    g_press_sound = press;
    g_release_sound = release;
    g_disabled_press_sound = disabled_press;
}

// Loads up to three pictures and scales them to the button's size. A null name skips that image.
// The result is 0 if any file failed, but those that loaded are used all the same.
int windowAddButtonGfx(const char* name, const char* pressed, const char* normal,
                       const char* hover) {
    ManagedButton* b = find_button(current(), name);
    if (b == nullptr) return 0;
    int result = 1;
    auto load_into = [&](const char* file, unsigned char** image) {
        if (file == nullptr) return;
        unsigned width = 0;
        int height = 0;
        unsigned char* pixels = loadDataFile(file, &width, &height);
        // A file that does not load leaves its image as it was.
        if (pixels == nullptr) {
            result = 0;
            return;
        }
        // Made on first use: a new button has no hover image.
        if (*image == nullptr) *image = new_image(b->width, b->height);
        drawScaled(*image, b->width, b->height, pixels, int(width), height);
        free_block(pixels);
    };
    load_into(pressed, &b->pressedImage);
    load_into(normal, &b->normalImage);
    load_into(hover, &b->hoverImage);
    // Needed even when the existing buffers were filled in place, because a hover image may be new
    // and a transparent button's mask has to be renewed.
    hand_over_images(b);
    return result;
}

int windowAddButtonBuf(const char* name, const unsigned char* pressed, const unsigned char* normal,
                       const unsigned char* hover, int width, int height, int pitch) {
    ManagedButton* b = find_button(current(), name);
    if (b == nullptr) return 0;
    size_t size = static_cast<size_t>(b->width) * static_cast<size_t>(b->height);
    auto scale_into = [&](const unsigned char* source, unsigned char** image) {
        if (source == nullptr) return;
        if (*image == nullptr) *image = new_image(b->width, b->height);
        // Cleared first, so nothing of the former image remains if the scaling does nothing, as
        // with a source size of 0.
        std::memset(*image, 0, size);
        drawScaledBuf(*image, b->width, b->height, b->width, source, width, height, pitch);
    };
    scale_into(pressed, &b->pressedImage);
    scale_into(normal, &b->normalImage);
    scale_into(hover, &b->hoverImage);
    hand_over_images(b);
    return 1;
}

int windowAddButtonMask(const char* name, const unsigned char* mask) {
    ManagedButton* b = find_button(current(), name);
    if (b == nullptr || mask == nullptr) return 0;
    size_t size = static_cast<size_t>(b->width) * static_cast<size_t>(b->height);
    unsigned char* copy = new_image(b->width, b->height);
    // The mask must have the button's size after scaling and clipping, one byte per pixel. It is
    // copied, so the caller keeps its own.
    std::memcpy(copy, mask, size);
    // The new mask is handed over before the old one is freed, so the window manager never holds a
    // freed pointer.
    button_set_mask(b->buttonId, copy);
    free_block(b->mask);
    b->mask = copy;
    return 1;
}

int windowAddButtonProc(const char* name, Program* program, int enter, int exit, int press,
                        int release) {
    return set_procedures(find_button(current(), name), program, enter, exit, press, release);
}

int windowAddButtonRightProc(const char* name, Program* program, int right_press,
                             int right_release) {
    ManagedButton* b = find_button(current(), name);
    if (set_right_procedures(b, program, right_press, right_release) == 0) return 0;
    // Without this the button would never hear the right button, and the
    // procedures would never run.
    if (answers_right_button(b)) set_right_button(b);
    return 1;
}

int windowAddButtonCfunc(const char* name, ManagedButtonCallback func, int32_t data) {
    return set_callback(find_button(current(), name), func, data, false);
}

int windowAddButtonRightCfunc(const char* name, ManagedButtonCallback func, int32_t data) {
    ManagedButton* b = find_button(current(), name);
    if (set_callback(b, func, data, true) == 0) return 0;
    // The window-manager button reports the right button only after this has been set.
    set_right_button(b);
    return 1;
}

int windowAddButtonText(const char* name, const char* text) {
    // The pressed label sits 2 pixels lower and further right, which makes the button seem to move
    // in.
    return windowAddButtonTextWithOffsets(name, text, 2, 2, 0, 0);
}

int windowAddButtonTextWithOffsets(const char* name, const char* text, int pressed_x, int pressed_y,
                                   int normal_x, int normal_y) {
    ManagedButton* b = find_button(current(), name);
    if (b == nullptr || text == nullptr) return 0;
    int colour = windowGetTextColor() | g_text_flags;
    // One pixel more each way leaves room for the shadow.
    int label_width = text_width_for(text, colour) + 1;
    int label_height = text_line_height() + 1;
    unsigned char* scratch = new_image(label_width, label_height);
    // Draws the centred label on one image; a label larger than the button is cut at its edges.
    auto label = [&](unsigned char* image, int offset_x, int offset_y) {
        Clip c = {0,
                  0,
                  offset_x + (b->width - label_width) / 2,
                  offset_y + (b->height - label_height) / 2,
                  label_width,
                  label_height};
        // The scratch buffer serves both images, so the first label has to be wiped out before the
        // second.
        std::memset(scratch, 0, static_cast<size_t>(label_width) * label_height);
        if (!clip_copy(&c, label_width, label_height, b->width, b->height)) return;
        unsigned char* under =
            image != nullptr ? image + static_cast<size_t>(c.dst_y) * b->width + c.dst_x : nullptr;
        unsigned char* part = scratch + static_cast<size_t>(c.src_y) * label_width + c.src_x;
        // The button's face is put under the text before it is drawn, and the result is copied
        // back over the same place.
        if (under != nullptr) buf_copy(under, c.width, c.height, b->width, part, label_width);
        text_draw_string(scratch, text, label_width, label_width, colour);
        if (under != nullptr)
            buf_copy_transparent(part, c.width, c.height, label_width, under, b->width);
    };
    label(b->normalImage, normal_x, normal_y);
    label(b->pressedImage, pressed_x, pressed_y);
    free_block(scratch);
    // The images were changed in place, but a transparent button's mask still has to follow them.
    hand_over_images(b);
    return 1;
}

void updateButtonImages(ManagedButton* button) {
    if (button == nullptr) return;
    button_set_images(button->buttonId, button->normalImage, button->pressedImage,
                      button->hoverImage, 0);
}

// Any of the three images may be null and is then skipped. The third gets the same raised look as
// the normal one.
void drawDefaultButtonImages(int width, int height, unsigned char* normal, unsigned char* pressed,
                             unsigned char* third) {
    if (width <= 0 || height <= 0) return;
    int black = color_index_of_rgb555[0];
    int white = color_index_of_rgb555[0x7FFF];
    int face = color_intensity_table[white][kButtonFaceLevel];
    int shadow = color_intensity_table[white][kButtonShadowLevel];
    if (normal != nullptr) draw_raised(normal, width, height, black, white, face, shadow);
    if (third != nullptr) draw_raised(third, width, height, black, white, face, shadow);
    if (pressed != nullptr) {
        // The pressed look has the same frame and face, but a single shadow line along the top and
        // left and no white, so it seems sunk in.
        buf_fill(pressed, width, height, width, black);
        buf_fill(pressed + width + 1, width - 2, height - 2, width, face);
        image_line(pressed, width, height, 1, 1, width - 2, 1, shadow);
        image_line(pressed, width, height, 1, 1, 1, height - 2, shadow);
    }
}

// ---- Regions

int windowStartRegion(int point_count) {
    ManagedWindow* w = current();
    if (w == nullptr) return 0;
    int slot = -1;
    // A place left by a deleted region is used again before the array grows.
    for (int i = 0; i < w->regionCount; ++i) {
        if (w->regions[i] == nullptr) {
            slot = i;
            break;
        }
    }
    if (slot == -1) {
        w->regions = static_cast<Region**>(
            checkedRealloc(w->regions, sizeof(Region*) * static_cast<size_t>(w->regionCount + 1),
                           kSource, __LINE__));
        slot = w->regionCount++;
        w->regions[slot] = nullptr;
    }
    // One point more than asked for, as windowEndRegion repeats the first to close the outline.
    // With a count of 0 the region is made when its first point arrives.
    if (point_count != 0) w->regions[slot] = newRegion(point_count + 1);
    // The calls that add points, close the outline and name the region all work on this index,
    // until another region is started.
    w->currentRegion = slot;
    return 1;
}

int windowAddRegionPoint(int x, int y, int scale) {
    ManagedWindow* w = current();
    if (w == nullptr || w->currentRegion < 0 || w->currentRegion >= w->regionCount) return 0;
    // A reference to the entry, so that a region made here is stored in the window's array.
    Region*& r = w->regions[w->currentRegion];
    if (r == nullptr) r = newRegion(1);
    if (scale != 0) {
        x = scaled(x, w->xScale);
        y = scaled(y, w->yScale);
    }
    regionAddPoint(r, x, y);
    return 1;
}

int windowAddRegionRect(int left, int top, int right, int bottom, int scale) {
    // The corners in order around the rectangle. The outline is left open; windowEndRegion has to
    // close it.
    windowAddRegionPoint(left, top, scale);
    windowAddRegionPoint(right, top, scale);
    windowAddRegionPoint(right, bottom, scale);
    windowAddRegionPoint(left, bottom, scale);
    return 0;
}

int windowEndRegion() {
    ManagedWindow* w = current();
    if (w == nullptr || w->currentRegion < 0 || w->currentRegion >= w->regionCount) return -1;
    Region* r = w->regions[w->currentRegion];
    if (r == nullptr) return -1;
    // A region without points has no first point to close it with.
    if (r->pointCount > 0) regionAddPoint(r, r->points[0].x, r->points[0].y);
    // Comes after the last point has been added, since the bounds cover the points present now.
    regionSetBound(r);
    return w->currentRegion;
}

int windowAddRegionName(const char* name) {
    ManagedWindow* w = current();
    if (w == nullptr || w->currentRegion < 0 || w->currentRegion >= w->regionCount) return 0;
    if (w->regions[w->currentRegion] == nullptr) return 0;
    if (name != nullptr) {
        for (int i = 0; i < w->regionCount; ++i) {
            Region* r = w->regions[i];
            // Names are unique within a window: another region of this name is deleted, which also
            // stops a pass running over the window.
            if (i != w->currentRegion && r != nullptr && names_equal(r->name, name)) {
                delete_region_at(w, i);
                break;
            }
        }
    }
    regionAddName(w->regions[w->currentRegion], name);
    return 1;
}

int windowCheckRegionExists(const char* name) { return find_region(current(), name) ? 1 : 0; }

int32_t windowRegionGetUserData(const char* name) {
    Region* r = find_region(current(), name);
    return r != nullptr ? regionGetUserData(r) : 0;
}

int windowRegionSetUserData(const char* name, int32_t data) {
    Region* r = find_region(current(), name);
    if (r == nullptr) return 0;
    regionSetUserData(r, data);
    return 1;
}

int windowAddRegionProc(const char* name, Program* program, int enter, int exit, int press,
                        int release) {
    return set_procedures(find_region(current(), name), program, enter, exit, press, release);
}

int windowAddRegionRightProc(const char* name, Program* program, int right_press,
                             int right_release) {
    return set_right_procedures(find_region(current(), name), program, right_press, right_release);
}

int windowAddRegionCfunc(const char* name, RegionCallback func, int32_t data) {
    return set_callback(find_region(current(), name), func, data, false);
}

int windowAddRegionRightCfunc(const char* name, RegionCallback func, int32_t data) {
    return set_callback(find_region(current(), name), func, data, true);
}

int windowAddRegionFlag(const char* name, int bits) {
    Region* r = find_region(current(), name);
    if (r == nullptr) return 0;
    regionAddFlag(r, bits);
    return 1;
}

int windowDropRegion(const char* name) {
    ManagedWindow* w = current();
    if (w == nullptr) return 0;
    if (name == nullptr) {
        // Raised because the array becomes null here, and a region started later in the same
        // callback would make it look valid again; the generation still tells the pass to stop.
        w->regionGeneration += 1;
        free_all_regions(w);
        return 1;
    }
    int index = -1;
    if (find_region(w, name, &index) == nullptr) return 0;
    delete_region_at(w, index);
    return 1;
}

int windowTriggerRegion(const char* name, int event) {
    ManagedWindow* w = current();
    Region* r = find_region(w, name);
    if (r == nullptr) return 0;
    // Low numbers are left-side events and 5-9 the same events for the right side: 6 runs event 1
    // there. Any other number does nothing, yet the answer is 1 as the region exists.
    if (event >= 0 && event <= kRegionEventHold) {
        run_region_event(w, r, event, false);
    } else if (event >= 5 && event <= 9) {
        run_region_event(w, r, event - 5, true);
    }
    return 1;
}

void windowEnableCheckRegion() { g_check_regions = true; }
void windowDisableCheckRegion() { g_check_regions = false; }

int windowSetHoldTime(int ms) {
    // Counts from the next press on; a press already made keeps its own time.
    g_hold_delay = ms;
    return 1;
}

void windowCheckRegions() {
    if (!g_check_regions || !g_initialised) return;
    int x = 0;
    int y = 0;
    mouse_get_position(&x, &y);
    int buttons = mouse_get_buttons();
    // A point over a window that is not in the table gives -1, and no region event is sent in that
    // frame.
    int slot = find_slot_of_window(win_at_point(x, y));
    if (slot == -1) return;
    if (g_last_region_slot == -1 || g_last_region_slot == slot || !slot_used(g_last_region_slot)) {
        g_last_region_slot = slot;
    } else {
        // The mouse has left that window; the new one is taken on the next frame.
        int left = g_last_region_slot;
        g_last_region_slot = -1;
        // The stored slot is reset before this call, so a pass started from an exit callback does
        // not send the same exits again.
        leave_region_slot(left);
    }
    check_region_slot(slot, x, y, buttons);
}

int windowRefreshRegions() {
    int x = 0;
    int y = 0;
    mouse_get_position(&x, &y);
    int slot = find_slot_of_window(win_at_point(x, y));
    if (slot == -1) return 0;
    ManagedWindow* w = &g_windows[slot];
    for (int i = 0; i < w->regionCount; ++i) {
        // Forgetting that the mouse was inside makes the pass below treat the region under it as
        // newly entered, so its enter event is sent again.
        if (w->regions[i] != nullptr) w->regions[i]->inside = 0;
    }
    check_region_slot(slot, x, y, mouse_get_buttons());
    return 1;
}

// Registered by initWindow to run when a program is deleted. Without it a later click would start
// a procedure of a program that no longer exists.
void removeProgramReferences(Program* program) {
    if (program == nullptr) return;
    for (int slot = 0; slot < kManagedWindowCount; ++slot) {
        if (!slot_used(slot)) continue;
        ManagedWindow* w = &g_windows[slot];
        for (int i = 0; i < w->buttonCount; ++i) {
            ManagedButton* b = &w->buttons[i];
            if (b->owner != program) continue;
            // run_procedure does nothing for a null owner. The host callbacks do not belong to the
            // program and stay in place.
            b->owner = nullptr;
            b->pressProc = b->releaseProc = b->enterProc = b->exitProc = 0;
        }
        for (int i = 0; i < w->regionCount; ++i) {
            Region* r = w->regions[i];
            if (r == nullptr || r->owner != program) continue;
            r->owner = nullptr;
            r->pressProc = r->releaseProc = r->enterProc = r->exitProc = 0;
        }
    }
}
