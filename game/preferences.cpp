/*
 * Runs the preferences dialog and keeps the live values of the twenty settings behind it. The
 * values sit in one table of doubles indexed by Pref, and defaults, configuration, saved block and
 * screen controls all read and write that table. Loading fills the table, then preferences_apply
 * brings each value into range and passes the settings on to the modules that use them. The dialog
 * copies the table when it opens, changes it in place as controls are clicked, and on cancel
 * copies it back. Controls have to be drawn before their buttons are made, because drawing
 * measures the labels that set the size of the click areas.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/art.h"
#include "game/combat.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/game.h"
#include "game/gconfig.h"
#include "game/gmouse.h"
#include "game/graph.h"
#include "game/gsound.h"
#include "game/main.h"
#include "game/message.h"
#include "game/options.h"
#include "game/options_internal.h"
#include "game/scripts.h"
#include "game/textobj.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/mouse.h"
#include "plib/text.h"
#include "plib/zeb/button.h"
#include "plib/zeb/win.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kWindowFlags = kWinDontRaise | kWinModal;
constexpr int kButtonFlags = 0x20;
constexpr int kCheckBoxFlags = 0x23;

// The order carries meaning: 0..4 are knobs, 5..10 switches, 11..18 sliders and 19 the check box.
// The same number indexes kPrefs and kKnobs, gives the slider row after subtracting 11, the button
// code after adding 505 and the title message after adding 101. A new entry in the middle shifts
// all of these, and kPlayerSpeedup has to stay last because kControlCount is taken from it.
enum Pref {
    kGameDifficulty,
    kCombatDifficulty,
    kViolenceLevel,
    kTargetHighlight,
    kCombatLooks,
    kCombatMessages,
    kCombatTaunts,
    kLanguageFilter,
    kRunning,
    kSubtitles,
    kItemHighlight,
    kCombatSpeed,
    kTextBaseDelay,
    kMasterVolume,
    kMusicVolume,
    kSfxVolume,
    kSpeechVolume,
    kBrightness,
    kMouseSensitivity,
    kPlayerSpeedup,
    kPrefCount,
};

constexpr int kFirstSwitch = kCombatMessages;
constexpr int kFirstSlider = kCombatSpeed;
constexpr int kControlCount = kPlayerSpeedup;

struct PrefInfo {
    const char* key;
    const char* section;
    double min;
    // Both ends are allowed values: preferences_apply clamps to them, and the sliders map their
    // travel onto the span between them.
    double max;
    double fallback;
    // True for settings kept as fractions. It decides between the double and int calls of the
    // configuration, between float and int32 in the saved block, and whether a value is cut to a
    // whole number.
    bool is_double;
};

// Rows follow Pref exactly. The array's size is fixed by kPrefCount, so a forgotten row would not
// stop the build: the last entry would be left with null key and section.
constexpr PrefInfo kPrefs[kPrefCount] = {
    {"game_difficulty", "preferences", 0, 2, 1, false},
    {"combat_difficulty", "preferences", 0, 2, 1, false},
    {"violence_level", "preferences", 0, 3, 3, false},
    {"target_highlight", "preferences", 0, 2, 2, false},
    {"combat_looks", "preferences", 0, 1, 0, false},
    {"combat_messages", "preferences", 0, 1, 1, false},
    {"combat_taunts", "preferences", 0, 1, 1, false},
    {"language_filter", "preferences", 0, 1, 0, false},
    {"running", "preferences", 0, 1, 0, false},
    {"subtitles", "preferences", 0, 1, 0, false},
    {"item_highlight", "preferences", 0, 1, 1, false},
    {"combat_speed", "preferences", 0, 50, 0, false},
    {"text_base_delay", "preferences", 1.0, 6.0, 3.5, true},
    {"master_volume", "sound", 0, 32767, 22281, false},
    {"music_volume", "sound", 0, 32767, 22281, false},
    {"sndfx_volume", "sound", 0, 32767, 22281, false},
    {"speech_volume", "sound", 0, 32767, 22281, false},
    {"brightness", "preferences", kBrightnessMin, kBrightnessMax, 1.0, true},
    {"mouse_sensitivity", "preferences", 1.0, 2.5, 1.0, true},
    {"player_speedup", "preferences", 0, 1, 0, false},
};

// The order of the saved block: thirteen int32, the text delay as a float,
// four volumes as int32, brightness and sensitivity as floats.
constexpr int kBlockOrder[kPrefCount] = {
    kGameDifficulty, kCombatDifficulty, kViolenceLevel, kTargetHighlight, kCombatLooks,
    kCombatMessages, kCombatTaunts,     kLanguageFilter, kRunning,       kSubtitles,
    kItemHighlight,  kCombatSpeed,      kPlayerSpeedup,  kTextBaseDelay, kMasterVolume,
    kMusicVolume,    kSfxVolume,        kSpeechVolume,   kBrightness,    kMouseSensitivity,
};

struct PrefValues {
    double value[kPrefCount];
};
// Evaluated at compile time, so the table already holds the fallbacks before any code runs.
constexpr PrefValues defaults() {
    PrefValues values{};
    for (int i = 0; i < kPrefCount; ++i) values.value[i] = kPrefs[i].fallback;
    return values;
}

// Integer preferences hold whole numbers. The defaults hold before the
// configuration is read.
PrefValues g_live = defaults();
// Points at the array inside g_live for the whole run; code below goes through this pointer, and
// it must not be taken for a separate copy.
double* const g_value = g_live.value;
double g_backup[kPrefCount];

// The cast drops any fraction, which is harmless for integer settings since they are stored whole.
// For the settings marked is_double it would lose the part that matters, so those are read from
// g_value directly.
int value_int(int pref) { return static_cast<int>(g_value[pref]); }

// The extra delay per line follows from the base delay: 1.0 gives 0, the default 3.5 gives 2.5 *
// 0.2 * 2 = 1.0, and 6.0 gives the upper limit 2.0.
double text_line_delay(double base) { return std::clamp((base - 1.0) * 0.2 * 2.0, 0.0, 2.0); }

// Knobs 0..4 and switches 5..10.
struct PrefKnob {
    // Number of values the control can take, 0 to positions - 1; it also limits how many labels
    // are looked up, so the -1 fillers are not reached.
    int16_t positions;
    int16_t x;
    int16_t y;
    // Top of the strip of background that is put back before redrawing. It lies above y so that
    // the labels drawn over the top edge are wiped too.
    int16_t background_y;
    // Message numbers, placed by index around the control. On a knob the index is the value the
    // label selects; on the combat messages switch the left label, index 0, stands for value 1.
    int16_t labels[4];
};
constexpr PrefKnob kKnobs[kFirstSlider] = {
    {3, 76, 71, 66, {203, 204, 205, -1}},  {3, 76, 149, 143, {206, 204, 208, -1}},
    {4, 76, 226, 222, {214, 215, 204, 216}}, {3, 76, 309, 304, {202, 201, 213, -1}},
    {2, 76, 387, 382, {202, 201, -1, -1}},  {2, 299, 74, 66, {211, 212, -1, -1}},
    {2, 299, 141, 133, {202, 201, -1, -1}}, {2, 299, 207, 200, {202, 201, -1, -1}},
    {2, 299, 271, 264, {209, 219, -1, -1}}, {2, 299, 338, 331, {202, 201, -1, -1}},
    {2, 299, 404, 397, {202, 201, -1, -1}},
};
// Runtime parts of the knobs: turning direction (0 up, 1 down) and the
// extent of the labels drawn last.
int g_direction[kFirstSlider];
// Horizontal extent of the control with its labels, in window pixels. Set by draw_knob and
// draw_switch, then used by add_buttons for the button widths and by the click handlers to tell
// whether a label was hit.
int g_left_bound[kFirstSlider];
int g_right_bound[kFirstSlider];

struct PrefSlider {
    int16_t label_count;
    int16_t y;
    int16_t labels[4];
};
constexpr PrefSlider kSliders[kControlCount - kFirstSlider] = {
    {2, 50, {207, 210, -1, -1}},    {3, 125, {217, 209, 218, -1}}, {4, 196, {202, 221, 209, 222}},
    {4, 247, {202, 221, 209, 222}}, {4, 298, {202, 221, 209, 222}}, {4, 349, {202, 221, 209, 222}},
    {2, 400, {207, 223, -1, -1}},   {2, 451, {207, 218, -1, -1}},
};
constexpr int kSliderX = 384;
constexpr int kSliderWidth = 240;
// Pixels between the leftmost and rightmost thumb positions: 384 + 219 = 603, which is
// kSliderLastX. It equals the 240 pixel width less the 21 pixel thumb.
constexpr int kSliderTravel = 219;
constexpr int kSliderLastX = 603;

constexpr int kKnobFrameWidth = 46;
constexpr int kKnobFrameHeight = 47;
constexpr int kSwitchFrameWidth = 22;
constexpr int kSwitchFrameHeight = 25;
constexpr int kThumbWidth = 21;
constexpr int kThumbHeight = 12;

enum {
    kArtBackground,
    kArtThumb,
    kArtKnob,
    kArtSwitch,
    kArtCheckOn,
    kArtCheckOff,
    kArtUnused,
    kArtThumbDragged,
    kArtButtonUp,
    kArtButtonDown,
    kArtCount,
};
constexpr int kArtIndex[kArtCount] = {240, 241, 242, 243, 244, 245, 246, 247, 8, 9};

// A control's code is kCodeFirstControl plus its Pref number, so the codes run from 505 to 523 and
// the check box, Pref 19, falls on 524. kCodeSliderOther lies outside that range and is therefore
// ignored by the dialog loop.
enum {
    kCodeDone = 504,
    kCodeFirstControl = 505,
    kCodeCheckBox = 524,
    kCodeSliderOther = 526,
    kCodeDefault = 527,
    kCodeCancel = 528,
};
enum {
    kKeyEnter = 13,
    kKeyCtrlQ = 17,
    kKeyCtrlX = 24,
    kKeyEsc = 27,
    kKeyF10 = 324,
    kKeyScreenshot = 390,
};

constexpr unsigned int kClickMs = 70;
constexpr unsigned int kDragStepMs = 35;

// The dialog, while it runs.
bool g_open = false;
// Set by control clicks, by the defaults button and by brightness steps while the dialog is open.
// It tells close_dialog whether there is anything to write and apply.
bool g_changed = false;
int g_window = -1;
unsigned char* g_buffer = nullptr;
OptionsArt g_art[kArtCount];
int g_check_box = -1;
MessageList g_messages;
bool g_messages_loaded = false;

// Gives NULL when the list is not loaded or lacks the number; the drawing code then leaves that
// text out and carries on.
const char* message_text(int number) {
    if (!g_messages_loaded) return nullptr;
    MessageListItem item;
    item.number = number;
    return message_search(&g_messages, &item) == 1 ? item.text : nullptr;
}

int text_colour() { return options_colour(18, 17, 3); }

bool is_number(double v) { return !std::isnan(v); }

// Text and thumbs are drawn straight onto the window's pixels, so whatever moves or changes must
// first be wiped by copying the same rectangle from the background art.
void restore_background(int x, int y, int width, int height) {
    // The background art stands in the window at (0, 0).
    options_art_blit(g_art[kArtBackground], x, y, width, height, g_buffer, kWidth, kHeight, x, y,
                     false);
}

// Draws one label and gives its extent; a label holding a space runs over
// two lines, the second 5 pixels further right.
void draw_label(const char* text, int x, int y, int colour, int* left, int* right) {
    // Only the first space breaks the line; later spaces stay in the second line. The x position
    // is held at 0 or above and the reported right edge at 640 or below, so the extent stays
    // usable as a button's bounds.
    const char* space = std::strchr(text, ' ');
    if (space == nullptr) {
        const int drawn_x = std::max(0, x);
        options_draw_text(g_buffer, kWidth, kHeight, drawn_x, y, text, colour);
        *left = drawn_x;
        *right = std::min(kWidth, drawn_x + text_string_width(text));
        return;
    }
    char first[256];
    // Cuts the first line to 255 bytes, leaving room for the terminator in the buffer.
    const size_t length = std::min<size_t>(static_cast<size_t>(space - text), sizeof first - 1);
    std::memcpy(first, text, length);
    first[length] = '\0';
    const int drawn_x = std::max(0, x);
    options_draw_text(g_buffer, kWidth, kHeight, drawn_x, y, first, colour);
    options_draw_text(g_buffer, kWidth, kHeight, drawn_x + 5, y + text_line_height(), space + 1,
                      colour);
    *left = drawn_x;
    *right = std::min(kWidth, std::max(drawn_x + text_string_width(first),
                                       drawn_x + 5 + text_string_width(space + 1)));
}

// The width used to place a label: its first line's.
int label_width(const char* text) {
    // Must split the text just as draw_label does, or labels placed by their width would no longer
    // line up with the control.
    const char* space = std::strchr(text, ' ');
    if (space == nullptr) return text_string_width(text);
    char first[256];
    const size_t length = std::min<size_t>(static_cast<size_t>(space - text), sizeof first - 1);
    std::memcpy(first, text, length);
    first[length] = '\0';
    return text_string_width(first);
}

// Wipes the knob's strip, draws the labels around it and records their extent, then draws the
// frame for the current value on top. The knob frames are stacked vertically in one picture, 47
// pixels each, so value 2 starts at row 94.
void draw_knob(int i) {
    const PrefKnob& knob = kKnobs[i];
    const int colour = text_colour();
    restore_background(23, knob.background_y, 160, 54);
    g_left_bound[i] = knob.x;
    g_right_bound[i] = knob.x + kKnobFrameWidth;
    int left = 0;
    int right = 0;
    for (int label = 0; label < knob.positions; ++label) {
        const char* text = message_text(knob.labels[label]);
        if (text == nullptr) continue;
        const int width = label_width(text);
        switch (label) {
            case 0:
                draw_label(text, knob.x + 2 - width, knob.y + 10, colour, &left, &right);
                g_left_bound[i] = left;
                break;
            case 1:
                // Centres the label about 25 pixels into the knob, above it; its left edge is not
                // recorded, so g_left_bound keeps the value from label 0.
                draw_label(text, knob.x + 25 - width / 2, knob.y - 4, colour, &left, &right);
                break;
            default:
                draw_label(text, knob.x + 46, label == 2 ? knob.y + 10 : knob.y + 31, colour, &left,
                           &right);
                break;
        }
        g_right_bound[i] = right;
    }
    const int value = value_int(i);
    if (value < 0 || value > 3) {
        debug_printf("\nOPTION MENU: Invalid column 1 value!\n");
        return;
    }
    const OptionsArt& art = g_art[kArtKnob];
    // The art must be tall enough to hold the whole frame; otherwise the knob is left undrawn
    // rather than read past the picture's end.
    if ((value + 1) * kKnobFrameHeight > art.height) return;
    options_art_blit(art, 0, value * kKnobFrameHeight, kKnobFrameWidth, kKnobFrameHeight, g_buffer,
                     kWidth, kHeight, knob.x, knob.y, true);
}

void draw_switch(int i) {
    const PrefKnob& knob = kKnobs[i];
    const int colour = text_colour();
    restore_background(251, knob.background_y, 113, 34);
    int left = 0;
    int right = 0;
    // Starts from the bare switch, so that a missing label still leaves a usable click area.
    g_left_bound[i] = knob.x;
    g_right_bound[i] = knob.x + kSwitchFrameWidth;
    if (const char* text = message_text(knob.labels[0])) {
        draw_label(text, knob.x + 4 - label_width(text), knob.y - 5, colour, &left, &right);
        g_left_bound[i] = left;
    }
    if (const char* text = message_text(knob.labels[1])) {
        draw_label(text, knob.x + 21, knob.y - 5, colour, &left, &right);
        g_right_bound[i] = right;
    }
    int frame = value_int(i);
    // The combat messages switch has its labels the other way round: value 1 belongs to the left
    // one. Its frame is flipped to match, so value 1 shows frame 0.
    if (i == kCombatMessages) frame = 1 - frame;
    const OptionsArt& art = g_art[kArtSwitch];
    if (frame < 0 || (frame + 1) * kSwitchFrameHeight > art.height) return;
    options_art_blit(art, 0, frame * kSwitchFrameHeight, kSwitchFrameWidth, kSwitchFrameHeight,
                     g_buffer, kWidth, kHeight, knob.x, knob.y, true);
}

// Relies on the four volumes standing next to each other in Pref.
bool is_volume(int pref) { return pref >= kMasterVolume && pref <= kSpeechVolume; }

void apply_volume(int pref) {
    const int volume = value_int(pref);
    switch (pref) {
        case kMasterVolume: gsound_set_master_volume(volume); break;
        case kMusicVolume: gsound_set_background_volume(volume); break;
        case kSfxVolume: gsound_set_sfx_volume(volume); break;
        case kSpeechVolume: gsound_set_speech_volume(volume); break;
        default: break;
    }
}

// Hands one slider's value to its module.
void apply_slider(int pref) {
    // Combat speed has no branch here: no module is told of it, and its value only stays in the
    // table. The text delay sets two things, since the line delay is derived from it.
    if (pref == kTextBaseDelay) {
        text_object_set_base_delay(g_value[kTextBaseDelay]);
        text_object_set_line_delay(text_line_delay(g_value[kTextBaseDelay]));
    } else if (is_volume(pref)) {
        apply_volume(pref);
    } else if (pref == kBrightness) {
        color_set_gamma(g_value[kBrightness]);
    } else if (pref == kMouseSensitivity) {
        mouse_set_sensitivity(g_value[kMouseSensitivity]);
    }
}

// Turns a value into the thumb's left edge, between 384 and 603. A master volume of 22281 gives
// 22281 * 219 / 32767 = 148.9, so x is 532. The text delay runs backwards, with 6.0 at the left
// end: 3.5 gives 2.5 * 43.8 + 384 = 493.5, cut to 493. The 43.8 is the travel of 219 over the
// range of 5. handle_slider holds the reverse of both formulas, so they have to change together.
int thumb_x(int pref) {
    const PrefInfo& info = kPrefs[pref];
    const double v = std::clamp(g_value[pref], info.min, info.max);
    if (pref == kTextBaseDelay) return static_cast<int>((6.0 - v) * 43.8 + kSliderX);
    return static_cast<int>((v - info.min) * kSliderTravel / (info.max - info.min) + kSliderX);
}

void draw_thumb(int art_index, int x, int y) {
    options_art_blit(g_art[art_index], 0, 0, kThumbWidth, kThumbHeight, g_buffer, kWidth, kHeight,
                     x, y, true);
}

void draw_slider_labels(int pref) {
    const PrefSlider& slider = kSliders[pref - kFirstSlider];
    // Labels stand 12 pixels above the thumb, inside the strip of 24 that draw_slider restores.
    // The first starts at the left end and the last ends at x 624, the right end of the slider.
    const int y = slider.y - 12;
    const int colour = text_colour();
    for (int label = 0; label < slider.label_count; ++label) {
        const char* text = message_text(slider.labels[label]);
        if (text == nullptr) continue;
        const int width = text_string_width(text);
        int x = kSliderX;
        int label_colour = colour;
        switch (label) {
            case 0:
                // The first label of a volume slider changes colour when the volume is 0;
                // handle_slider redraws the labels at each step of a volume drag so that this
                // shows at once.
                if (is_volume(pref) && value_int(pref) == 0) label_colour = options_colour(11, 9, 2);
                break;
            case 1:
                if (slider.label_count == 2) x = 624 - width;
                else if (slider.label_count == 3) x = 504 - width / 2 - 2;
                else x = 436 + width / 2;
                break;
            case 2:
                x = (slider.label_count == 3 ? 624 : 560) - width;
                break;
            default:
                x = 624 - width;
                break;
        }
        options_draw_text(g_buffer, kWidth, kHeight, std::max(0, x), y, text, label_colour);
    }
}

void draw_slider(int pref) {
    const PrefSlider& slider = kSliders[pref - kFirstSlider];
    restore_background(kSliderX, slider.y - 12, kSliderWidth, 24);
    draw_thumb(kArtThumb, thumb_x(pref), slider.y);
    // Drawing a slider also puts its value into effect. Opening the dialog, choosing the defaults
    // or stepping the brightness therefore changes sound, mouse and gamma through the redraw
    // alone.
    apply_slider(pref);
    draw_slider_labels(pref);
}

void draw_control(int i) {
    // Label widths and line heights depend on the current font, so it is chosen before anything is
    // measured or drawn.
    text_set_font(101);
    if (i < kFirstSwitch) draw_knob(i);
    else if (i < kFirstSlider) draw_switch(i);
    else if (i < kControlCount) draw_slider(i);
}

// Blocks for 70 ms between the two sounds, so nothing in the dialog responds during that time.
void play_click(const char* press, const char* release) {
    gsound_play_sfx_file(press);
    const unsigned int start = timer_get_ticks();
    while (timer_elapsed_since(start) < kClickMs) {
    }
    gsound_play_sfx_file(release);
}

// Compares squares, so no root is needed, and the rim counts as inside. With radius 16, a point 11
// right and 11 down is in (242 against 256), one 12 and 12 away is out (288).
bool near(int mx, int my, int cx, int cy, int radius) {
    const int dx = mx - cx;
    const int dy = my - cy;
    return dx * dx + dy * dy <= radius * radius;
}

// A click on the knob itself turns it one step, while a click on a label jumps to that label's
// value. Steps sweep back and forth: a three-position knob goes 0, 1, 2, 1, 0, with g_direction
// remembering which way it is heading and turning round at either end.
void handle_knob(int i, int mx, int my) {
    const PrefKnob& knob = kKnobs[i];
    const int before = value_int(i);
    int value = before;
    const int last = knob.positions - 1;
    const int line = text_line_height();
    if (near(mx, my, knob.x + 23, knob.y + 21, 16)) {
        if (g_direction[i] == 0) {
            // At the top position the direction flips and the step goes down in the same click;
            // otherwise that click would seem to do nothing.
            if (value >= last) {
                g_direction[i] = 1;
                value -= 1;
            } else {
                value += 1;
            }
        } else {
            if (value <= 0) {
                g_direction[i] = 0;
                value += 1;
            } else {
                value -= 1;
            }
        }
    } else if (my <= knob.y && mx >= knob.x + 9 && mx <= knob.x + 37) {
        // Uses the value before the jump: coming from 0 the knob keeps heading up, from anywhere
        // else it heads down. The assignment of 1 must therefore stay below this line.
        g_direction[i] = value == 0 ? 0 : 1;
        value = 1;
    } else if (my >= knob.y + 10 && my <= knob.y + 10 + line) {
        if (mx >= g_left_bound[i] && mx <= knob.x) {
            value = 0;
            g_direction[i] = 0;
        } else if (knob.positions >= 3 && mx >= knob.x + 46 && mx <= g_right_bound[i]) {
            // Reached from 3, the next turn goes on downwards; from lower values the direction is
            // left as it was.
            if (value == 3) g_direction[i] = 1;
            value = 2;
        }
    } else if (knob.positions == 4 && my >= knob.y + 31 && my <= knob.y + 31 + 2 * line &&
               mx >= knob.x + 46 && mx <= g_right_bound[i]) {
        value = 3;
        g_direction[i] = 1;
    }
    // Keeps the value inside this knob's own positions, which also covers two-position knobs,
    // where 1 is the highest.
    value = std::clamp(value, 0, last);
    g_value[i] = value;
    if (value != before) play_click("ib3p1xx1", "ib3lu1x1");
}

// A click on the switch toggles it, and a click on a label selects that label's side. For combat
// messages the sides are swapped, as in draw_switch, so a click on the left label stores 1. A
// click on the side already chosen changes nothing and makes no sound.
void handle_switch(int i, int mx, int my) {
    const PrefKnob& knob = kKnobs[i];
    const int before = value_int(i);
    int value = before;
    const int line = text_line_height();
    if (near(mx, my, knob.x + 11, knob.y + 12, 10)) {
        value = 1 - value;
    } else if (my >= knob.y - 5 && my <= knob.y - 5 + line + 2) {
        const bool reversed = i == kCombatMessages;
        if (mx >= g_left_bound[i] && mx <= knob.x) value = reversed ? 1 : 0;
        else if (mx >= knob.x + 22 && mx <= g_right_bound[i]) value = reversed ? 0 : 1;
    }
    g_value[i] = std::clamp(value, 0, 1);
    if (value != before) play_click("ib2p1xx1", "ib2lu1x1");
}

// Holds control for the entire drag, from the press until the left button goes up or the game is
// leaving. Each pass moves the thumb, stores the value and redraws. Volumes and brightness take
// effect while dragging; mouse sensitivity and text delay wait for the draw_slider call at the
// end, which also puts the normal thumb back.
void handle_slider(int pref) {
    const PrefInfo& info = kPrefs[pref];
    const PrefSlider& slider = kSliders[pref - kFirstSlider];
    gsound_play_sfx_file("ib1p1xx1");
    int x = thumb_x(pref);
    restore_background(kSliderX, slider.y, kSliderWidth, kThumbHeight);
    draw_thumb(kArtThumbDragged, x, slider.y);
    win_refresh(g_window);
    int steps = 0;
    while ((mouse_get_buttons() & kMouseLeftUp) == 0) {
        const unsigned int start = timer_get_ticks();
        input_get_event();
        // Leaves the drag as well, so that the dialog loop gets to see the exit and can restore
        // the opening values.
        if (game_loop_exit != 0) break;
        int mx = 0;
        int my = 0;
        mouse_get_position(&mx, &my);
        // The thumb stays put while the pointer is 6 to 14 pixels from its left edge, which stops
        // jitter. Beyond that it is moved to 6 pixels left of the pointer: with x at 500 and the
        // pointer at 520 it goes to 514. The clamp keeps it on the track.
        if (mx > x + 14 || mx < x + 6) x = std::clamp(mx - 6, kSliderX, kSliderLastX);
        // Reverses thumb_x. The range is a double, so the division keeps its fraction: combat
        // speed at x 493 gives 109 / 4.38 = 24.9, which is rounded to 25 below, and 25 puts the
        // thumb at 493 again.
        double value = (x - kSliderX) / (kSliderTravel / (info.max - info.min)) + info.min;
        value = std::clamp(value, info.min, info.max);
        if (pref == kTextBaseDelay) {
            // Mirrors the value within 1 to 6 for the slider that runs backwards: the left end
            // gives 1 and is stored as 6, the right end gives 6 and is stored as 1.
            g_value[pref] = 6.0 - value + 1.0;
        } else if (info.is_double) {
            g_value[pref] = value;
        } else {
            g_value[pref] = std::round(value);
        }
        if (is_volume(pref)) {
            apply_volume(pref);
            // Samples are spaced by steps of at least 35 ms: effects about every 280 ms, speech
            // about every 1.4 seconds. Step 0 plays at once, so even a short click is heard.
            if (pref == kSfxVolume && steps % 8 == 0) gsound_play_sfx_file("butin1");
            if (pref == kSpeechVolume && steps % 41 == 0) {
                gsound_speech_play("narrator\\options", 12, 13, 15);
            }
        } else if (pref == kBrightness) {
            color_set_gamma(g_value[pref]);
        }
        ++steps;
        if (is_volume(pref)) {
            restore_background(kSliderX, slider.y - 12, kSliderWidth, 24);
            draw_slider_labels(pref);
        } else {
            restore_background(kSliderX, slider.y, kSliderWidth, kThumbHeight);
        }
        draw_thumb(kArtThumbDragged, x, slider.y);
        win_refresh(g_window);
        // Waits out the rest of the step, so the sample spacing does not shrink on a fast machine.
        while (timer_elapsed_since(start) < kDragStepMs) {
        }
    }
    gsound_play_sfx_file("ib1lu1x1");
    draw_slider(pref);
}

// Takes codes 505 to 524. The pointer is read again here because the code names only the control,
// and the part that was hit depends on the position. For the check box i is 19, which draw_control
// ignores; its picture belongs to the button.
void handle_control(int code) {
    int mx = 0;
    int my = 0;
    mouse_get_position(&mx, &my);
    const int i = code - kCodeFirstControl;
    text_set_font(101);
    if (i < kFirstSwitch) {
        handle_knob(i, mx, my);
    } else if (i < kFirstSlider) {
        handle_switch(i, mx, my);
    } else if (i < kControlCount) {
        handle_slider(i);
    } else if (code == kCodeCheckBox) {
        g_value[kPlayerSpeedup] = 1 - value_int(kPlayerSpeedup);
    }
    draw_control(i);
    win_refresh(g_window);
    // Set even if the click left the value as it was; the cost is one needless write on closing.
    g_changed = true;
}

// Shared by the failure paths of build and by close_dialog. The flag keeps message_exit from
// running on a list that was not set up, or twice on the same one.
void release_all() {
    for (OptionsArt& art : g_art) options_art_unlock(&art);
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages_loaded = false;
}

void draw_texts() {
    const int colour = text_colour();
    auto at = [&](int number, int x, int y) {
        if (const char* text = message_text(number)) {
            options_draw_text(g_buffer, kWidth, kHeight, std::max(0, x), y, text, colour);
        }
    };
    text_set_font(104);
    at(100, 74, 10);
    text_set_font(103);
    constexpr int kKnobTitleY[] = {48, 125, 203, 286, 363};
    // Title messages follow Pref from 101 on: knobs take 101 to 105, switches 106 to 111 and
    // sliders 112 to 119, so combat speed, Pref 11, has title 112.
    for (int i = 0; i < 5; ++i) {
        if (const char* text = message_text(101 + i)) at(101 + i, 99 - text_string_width(text) / 2, kKnobTitleY[i]);
    }
    constexpr int kSwitchTitleY[] = {49, 116, 181, 247, 313, 380};
    for (int i = 0; i < 6; ++i) at(106 + i, 206, kSwitchTitleY[i]);
    constexpr int kSliderTitleY[] = {19, 94, 165, 216, 268, 319, 369, 420};
    for (int i = 0; i < 8; ++i) at(112 + i, 384, kSliderTitleY[i]);
    at(120, 43, 449);
    at(4, 169, 449);
    at(121, 283, 449);
    text_set_font(101);
    at(122, 405, 72);
}

bool add_buttons() {
    for (int i = 0; i < kControlCount; ++i) {
        int id = -1;
        if (i < kFirstSwitch) {
            // The recorded bounds make the labels clickable along with the control; the width is
            // held at 1 or more. Depends on draw_knob having run for this control.
            id = button_add(g_window, g_left_bound[i], kKnobs[i].y - 4,
                            std::max(1, g_right_bound[i] - g_left_bound[i]), 48, -1, -1, -1,
                            kCodeFirstControl + i, nullptr, nullptr, nullptr, kButtonFlags);
        } else if (i < kFirstSlider) {
            id = button_add(g_window, g_left_bound[i], kKnobs[i].y - 5,
                            std::max(1, g_right_bound[i] - g_left_bound[i]), 28, -1, -1, -1,
                            kCodeFirstControl + i, nullptr, nullptr, nullptr, kButtonFlags);
        } else {
            // The control's code sits in another of the four event slots than for knobs, since
            // handle_slider has to begin with the press and then follows the drag itself.
            id = button_add(g_window, kSliderX, kSliders[i - kFirstSlider].y - 12, kSliderWidth, 23,
                            kCodeSliderOther, kCodeSliderOther, kCodeFirstControl + i,
                            kCodeSliderOther, nullptr, nullptr, nullptr, kButtonFlags);
        }
        if (id == -1) return false;
    }
    const OptionsArt& on = g_art[kArtCheckOn];
    const OptionsArt& off = g_art[kArtCheckOff];
    // A button takes one size for both pictures, so pictures of differing size are refused and the
    // dialog does not open.
    if (on.width != off.width || on.height != off.height) return false;
    g_check_box = button_add(g_window, 383, 68, off.width, off.height, -1, -1, kCodeCheckBox,
                             kCodeCheckBox, off.data, on.data, nullptr, kCheckBoxFlags);
    if (g_check_box == -1) return false;
    button_set_checked(g_check_box, value_int(kPlayerSpeedup), 0);
    button_set_sound_callbacks(g_check_box, gsound_play_button2_press, gsound_play_button2_press);

    const OptionsArt& up = g_art[kArtButtonUp];
    const OptionsArt& down = g_art[kArtButtonDown];
    if (up.width != down.width || up.height != down.height) return false;
    struct Row {
        int x;
        int code;
    };
    constexpr Row kRows[] = {{23, kCodeDefault}, {148, kCodeDone}, {263, kCodeCancel}};
    for (const Row& row : kRows) {
        const int id = button_add(g_window, row.x, 450, down.width, down.height, -1, -1, -1,
                                  row.code, up.data, down.data, nullptr, kButtonFlags);
        if (id == -1) return false;
        button_set_sound_callbacks(id, gsound_play_button1_press, gsound_play_button1_release);
    }
    return true;
}

// Sets up the dialog, giving 0, or -1 after undoing what was already done. The copy for cancel is
// taken first, before drawing or input can touch the values.
int build() {
    std::copy(g_value, g_value + kPrefCount, std::begin(g_backup));
    for (int i = 0; i < kArtCount; ++i) {
        if (!options_art_lock(&g_art[i], kArtIndex[i])) {
            release_all();
            return -1;
        }
    }
    if (message_init(&g_messages) != 1) {
        release_all();
        return -1;
    }
    // Set before loading the texts, so that a failed load still has the list closed by
    // release_all.
    g_messages_loaded = true;
    if (message_load(&g_messages, "game\\options.msg") != 1) {
        release_all();
        return -1;
    }
    g_window = win_add(0, 0, kWidth, kHeight, kColorWindowBackground, kWindowFlags);
    if (g_window == -1) {
        release_all();
        return -1;
    }
    g_buffer = win_get_buf(g_window);
    g_changed = false;
    g_open = true;
    restore_background(0, 0, kWidth, kHeight);
    draw_texts();
    // Must come before add_buttons, which reads the label bounds found here.
    for (int i = 0; i < kControlCount; ++i) draw_control(i);
    if (!add_buttons()) {
        g_open = false;
        win_remove(g_window);
        g_window = -1;
        g_buffer = nullptr;
        release_all();
        return -1;
    }
    text_set_font(101);
    win_refresh(g_window);
    return 0;
}

void close_dialog() {
    // A dialog without changes closes without touching the file. Cancel clears the flag after
    // doing its own restoring, so nothing is written a second time.
    if (g_changed) {
        preferences_write_config(1);
        preferences_apply();
        combat_highlight_pref_refresh();
    }
    g_open = false;
    // The buttons were given pointers into the art's pixels, so the window goes first and the art
    // is unlocked afterwards.
    win_remove(g_window);
    g_window = -1;
    g_buffer = nullptr;
    g_check_box = -1;
    release_all();
}

void redraw_all() {
    for (int i = 0; i < kControlCount; ++i) draw_control(i);
    // draw_control does nothing for the check box, so its state is passed to the button
    // separately.
    if (g_check_box != -1) button_set_checked(g_check_box, value_int(kPlayerSpeedup), 0);
    win_refresh(g_window);
}

}  // namespace

void preferences_set_defaults(int redraw) {
    for (int i = 0; i < kPrefCount; ++i) g_value[i] = kPrefs[i].fallback;
    // While the dialog is open the redraw puts the slider defaults into effect at once; the other
    // settings wait for preferences_apply on closing. Without a redraw only the table changes, and
    // the caller has to apply it.
    if (redraw && g_open) {
        redraw_all();
        g_changed = true;
    }
}

// Brings the table into range and then tells the modules. The repair has to come first, since
// values may come straight from a configuration file or saved game: a combat speed of 80 becomes
// 50, and a stored 2.7 for an integer setting becomes 2.
void preferences_apply() {
    for (int i = 0; i < kPrefCount; ++i) {
        const PrefInfo& info = kPrefs[i];
        // A value that is not a number would pass every clamp.
        if (!is_number(g_value[i])) g_value[i] = info.fallback;
        g_value[i] = std::clamp(g_value[i], info.min, info.max);
        if (!info.is_double) g_value[i] = std::trunc(g_value[i]);
    }
    text_object_set_base_delay(g_value[kTextBaseDelay]);
    text_object_set_line_delay(text_line_delay(g_value[kTextBaseDelay]));
    gmouse_read_item_highlight();
    combatai_language_filter_changed();
    scr_message_free();
    gsound_set_master_volume(value_int(kMasterVolume));
    gsound_set_background_volume(value_int(kMusicVolume));
    gsound_set_sfx_volume(value_int(kSfxVolume));
    gsound_set_speech_volume(value_int(kSpeechVolume));
    mouse_set_sensitivity(g_value[kMouseSensitivity]);
    color_set_gamma(g_value[kBrightness]);
}

// Starts from the defaults, so a key that is missing or can't be read keeps its fallback.
void preferences_read_config() {
    preferences_set_defaults(0);
    for (int i = 0; i < kPrefCount; ++i) {
        const PrefInfo& info = kPrefs[i];
        if (info.is_double) {
            double value = 0;
            if (config_get_double(&game_config, info.section, info.key, &value) == 1) g_value[i] = value;
        } else {
            int value = 0;
            if (config_get_int(&game_config, info.section, info.key, &value) == 1) g_value[i] = value;
        }
    }
    preferences_apply();
}

// Copies the table into game_config; the file itself is written only when save is not 0. The line
// delay goes in as a derived extra and is not read back by preferences_read_config.
void preferences_write_config(int save) {
    for (int i = 0; i < kPrefCount; ++i) {
        const PrefInfo& info = kPrefs[i];
        if (info.is_double) config_set_double(&game_config, info.section, info.key, g_value[i]);
        else config_set_int(&game_config, info.section, info.key, value_int(i));
    }
    config_set_double(&game_config, "preferences", "text_line_delay",
                      text_line_delay(g_value[kTextBaseDelay]));
    if (save) gameconfig_save();
}

// Writes 20 values of 4 bytes each in kBlockOrder, which differs from Pref order. Doubles are
// narrowed to float, so a value such as 1.1 comes back slightly changed.
int preferences_save(XFile* file) {
    for (int pref : kBlockOrder) {
        const int result = kPrefs[pref].is_double
                               ? db_write_float_be(file, static_cast<float>(g_value[pref]))
                               : db_write_i32_be(file, value_int(pref));
        if (result == -1) {
            debug_printf("\nOPTION MENU: Error save option data!\n");
            return -1;
        }
    }
    return 0;
}

int preferences_load(XFile* file) {
    preferences_set_defaults(0);
    // Values are gathered here first, so a block that ends early can't leave a mix of loaded and
    // old settings. kBlockOrder names every setting once, so all entries are filled by the time
    // they are copied.
    double read[kPrefCount];
    for (int pref : kBlockOrder) {
        int32_t raw = 0;
        if (db_read_i32_be(file, &raw) == -1) {
            debug_printf("\nOPTION MENU: Error loading option data!, using defaults.\n");
            preferences_set_defaults(0);
            preferences_apply();
            preferences_write_config(0);
            return -1;
        }
        if (kPrefs[pref].is_double) {
            float value = 0;
            // The word holds the bits of a float already in host byte order; copying the bytes
            // reinterprets them without converting the number.
            std::memcpy(&value, &raw, sizeof value);
            read[pref] = value;
        } else {
            read[pref] = raw;
        }
    }
    std::copy(std::begin(read), std::end(read), g_value);
    // Also the check on the loaded values: those outside their range are clamped here before they
    // reach game_config.
    preferences_apply();
    preferences_write_config(0);
    return 0;
}

// Gives -1 when the dialog can't be opened, 0 when cancelled and 1 when accepted. Inside the loop
// -1 simply means that it is still running.
int preferences_run() {
    if (build() == -1) {
        debug_printf("\nPREFERENCE MENU: Error loading preference dialog data!\n");
        return -1;
    }
    int result = -1;
    while (result == -1) {
        const int code = input_get_event();
        // A game that is quitting counts as a cancel, so half-made changes are not kept. This is
        // also where a confirmed quit from within the dialog ends up on the next pass.
        if (game_loop_exit != 0 || code == kCodeCancel || code == kKeyEsc) {
            std::copy(std::begin(g_backup), std::end(g_backup), g_value);
            preferences_apply();
            // A brightness step taken in the dialog went to the file at
            // once; the opening value goes back there too.
            if (g_changed) preferences_write_config(1);
            // The old values are already applied and written, so close_dialog must not do it
            // again.
            g_changed = false;
            result = 0;
            break;
        }
        switch (code) {
            case kCodeDone:
                result = 1;
                break;
            case kKeyEnter:
            case 'P':
            case 'p':
                // Keys have no sound of their own, whereas the Done button plays one through its
                // callbacks.
                gsound_play_sfx_file("ib1p1xx1");
                result = 1;
                break;
            case kCodeDefault:
                preferences_set_defaults(1);
                break;
            case kKeyScreenshot:
                input_take_screenshot(0);
                break;
            case '+':
            case '=':
                options_brightness_up();
                break;
            case '-':
            case '_':
                options_brightness_down();
                break;
            case kKeyCtrlQ:
            case kKeyCtrlX:
            case kKeyF10:
                game_quit_with_confirm();
                break;
            default:
                if (code >= kCodeFirstControl && code <= kCodeCheckBox) handle_control(code);
                break;
        }
    }
    close_dialog();
    return result;
}

// Takes over a brightness changed outside the slider. With the dialog closed only the table is
// updated; with it open, drawing the slider also sets the gamma, and the change is marked so that
// cancel will write the old value back.
void preferences_brightness_stepped(double brightness) {
    g_value[kBrightness] = brightness;
    if (!g_open) return;
    draw_control(kBrightness);
    win_refresh(g_window);
    g_changed = true;
}

// Keeps the table and game_config in step with a volume changed elsewhere, held to 0..32767. The
// file is not written here, and the sound module is not called.
void preferences_master_volume_stepped(int volume) {
    g_value[kMasterVolume] = std::clamp(volume, 0, 32767);
    config_set_int(&game_config, kPrefs[kMasterVolume].section, kPrefs[kMasterVolume].key, value_int(kMasterVolume));
}

int init_options_menu() {
    // Every knob starts out turning upwards; the directions are not stored with the settings.
    for (int& direction : g_direction) direction = 0;
    preferences_read_config();
    graph_build_gray_table(0, 255);
    return 0;
}
