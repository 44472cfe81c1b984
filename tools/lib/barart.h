// The interface bar's art, drawn by code in the sample palette: the bar and
// its buttons, the item button, the counter digits, lamps, combat box,
// indicator box, labels, the game mouse's cursor shapes, pointers, hex
// cursor and pictures, and the called-shot window. Each thing a screenshot check looks for has a
// colour of its own (listed below, 8-bit channels before the palette's nearest pick).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/frmfile.h"

enum {
    // The interface list runs to this many rows once the bar's art is in it.
    kBarArtInterfaceRows = 440,
};

struct BarArtEntry {
    int index;  // row of the interface list
    std::string name;
    FrmDesc frm;
};

// The colours a screenshot check finds.
struct BarArtColours {
    int bar[3];         // the bar picture's face
    int digit[3];       // a lit segment of the normal counter digits
    int punch[3];       // the punch label (art 42)
    int kick[3];        // the kick label (art 41)
    int aimed[3];       // the aimed mark (art 288)
    int hex[3];         // the hex outline under the pointer (art 0)
    int edge_arrow[3];  // the edge-scroll arrows (shapes 4..11)
    int refused[3];     // the refused edge arrows (shapes 12..19)
    int interact[3];    // the interact pointer (art 250)
};
extern const BarArtColours kBarArtColours;
// The action icons' faces by icon code (arts 253, 255, 257, 259, 261, 263,
// 265, 302, 304 and 435, and the highlighted ones a number lower), each a
// palette entry of its own, so that a screenshot tells which icons a menu
// shows; the highlighted ones differ by their border.
inline constexpr int kBarArtIconRgb[10][3] = {
    {200, 0, 48}, {200, 100, 0}, {100, 0, 200}, {0, 152, 200}, {152, 200, 0},
    {200, 152, 252}, {0, 200, 100}, {152, 0, 152}, {252, 100, 100}, {100, 200, 252},
};
inline constexpr int kBarArtIconLitRgb[3] = {250, 250, 120};

// The digit cells of the counters: which of the seven segments (a top, b
// upper right, c lower right, d bottom, e lower left, f upper left, g
// middle) each digit lights, bit 0 = a.
extern const uint8_t kBarArtDigitSegments[10];

// Every row the bar, the game mouse and the called-shot window name.
std::vector<BarArtEntry> barart_entries();
// The text of intrface.msg: the indicator boxes' labels.
std::string barart_intrface_msg();

// The painting helpers of the bar's art, for the art of other screens: the
// sample palette's nearest colour to 8-bit channels (the transparent index 0
// never), a frame painted pixel by pixel, and a box of a border colour.
uint8_t barart_colour(int red, int green, int blue);
FrmFrameDesc barart_paint(int width, int height, const std::function<uint8_t(int x, int y)>& painter);
FrmFrameDesc barart_box(int width, int height, uint8_t border, uint8_t inside);

struct ArtLstTree;
// The bar's rows in the tree's interface list, which grows to
// kBarArtInterfaceRows (placeholder names in rows nobody named), with the
// FRMs written under host_root's art folder and intrface.msg under its
// text/english/game. The caller writes the tree. 0, or -1 when a file
// cannot be written.
int barart_add(ArtLstTree* tree, const std::string& host_root);
