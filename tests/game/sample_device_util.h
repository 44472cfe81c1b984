// The status device's display as the sample's tests read it: its place on
// the screen, its font and colours, its list rows' codes, and a line's text
// compared pixel for pixel with the text drawn alone.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "plib/color.h"
#include "plib/text.h"
#include "plib/zeb/win.h"
#include "tests/game/sample_screen_util.h"

namespace sample_device {

constexpr int kDeviceStatus = 500;
constexpr int kDeviceAutomaps = 501;
constexpr int kDeviceArchives = 502;
constexpr int kFirstListRow = 507;  // row 0 of a list from display line 2
constexpr int kBackRow = 528;       // the bottom line's button
constexpr int kDeviceFont = 101;
constexpr int kDisplayX = 254;
constexpr int kDisplayY = 46;
constexpr int kDisplayWidth = 374;
constexpr int kDisplayHeight = 410;
constexpr int kRightColumn = 175;  // the holodisks' column, from the left margin

// The device's window is on top: the whole screen, over the map's.
inline bool device_on_top() {
    const int top = sample_screen::top_window();
    return top != -1 && win_get_width(top) == 640 && win_get_height(top) == 480;
}

inline int rgb(int r, int g, int b) { return color_index_of_rgb555[(r << 10) | (g << 5) | b]; }
inline int list_colour() { return rgb(0, 31, 0); }
inline int highlight_colour() { return rgb(31, 31, 0); }
inline int done_colour() { return rgb(14, 14, 14); }

enum LineStyle { kPlain = 0, kRightColumnLine = 1, kStruck = 2 };

// Whether display line `line` of the window on top holds exactly the text,
// from the line's left margin, in the colour: the line as the text alone
// draws it over the display's ground, with the line through it that marks a
// done quest when struck. In the right column only that column is compared.
inline bool line_shows(int line, const std::string& text, int colour, int style = kPlain) {
    const unsigned char* buffer = win_get_buf(sample_screen::top_window());
    if (buffer == nullptr) return false;
    const int old_font = text_get_font();
    text_set_font(kDeviceFont);
    const int height = text_line_height();
    const unsigned char ground = buffer[(kDisplayY + kDisplayHeight - 1) * 640 + kDisplayX + kDisplayWidth - 1];
    const int left = 8 + ((style & kRightColumnLine) != 0 ? kRightColumn : 0);
    std::vector<unsigned char> alone(size_t(kDisplayWidth) * height, ground);
    text_draw_string(alone.data() + left, text.c_str(), kDisplayWidth - left, kDisplayWidth, colour);
    if ((style & kStruck) != 0) {
        const int width = std::min(text_string_width(text.c_str()), kDisplayWidth - left);
        for (int x = 0; x < width; ++x) alone[size_t(height / 2) * kDisplayWidth + left + x] = static_cast<unsigned char>(colour);
    }
    text_set_font(old_font);
    const int from = (style & kRightColumnLine) != 0 ? left : 0;
    for (int y = 0; y < height; ++y) {
        for (int x = from; x < kDisplayWidth; ++x) {
            const unsigned char shown = buffer[(kDisplayY + line * height + y) * 640 + kDisplayX + x];
            if (shown != alone[size_t(y) * kDisplayWidth + x]) return false;
        }
    }
    return true;
}

// What a step saw on the device's display, noted for the test to check
// after the device has closed.
inline std::vector<std::string> g_seen;
inline void note(bool shown, const std::string& what) { g_seen.push_back((shown ? "" : "not ") + what); }

}  // namespace sample_device
