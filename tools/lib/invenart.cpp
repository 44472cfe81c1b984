#include "tools/lib/invenart.h"

#include <cstdio>
#include <initializer_list>

#include "tools/lib/artlst.h"
#include "tools/lib/hostfile.h"

// Entries of the palette's colour cube, so that each area's nearest pick is
// an entry of its own.
const InvenArtColours kInvenArtColours = {
    {56, 56, 56},   // face
    {48, 0, 100},   // list
    {100, 0, 48},   // slot
    {0, 48, 0},     // panel
    {250, 250, 250},  // pointer_edge
    {40, 40, 40},     // pointer_fill
};

namespace {

constexpr int kInterfaceType = 6;

uint8_t colour(const int (&rgb)[3]) { return barart_colour(rgb[0], rgb[1], rgb[2]); }

FrmDesc single(const FrmFrameDesc& frame) { return frmfile_single(frame); }

bool inside(int x, int y, int left, int top, int width, int height) {
    return x >= left && x < left + width && y >= top && y < top + height;
}

// The screen: 499 x 377, with the areas at the places the screen draws them.
FrmFrameDesc background() {
    const uint8_t face = colour(kInvenArtColours.face), list = colour(kInvenArtColours.list);
    const uint8_t slot = colour(kInvenArtColours.slot), panel = colour(kInvenArtColours.panel);
    const uint8_t rim = barart_colour(150, 120, 80), picture = barart_colour(30, 30, 30);
    return barart_paint(499, 377, [&](int x, int y) {
        if (x < 2 || y < 2 || x > 496 || y > 374) return rim;
        if (inside(x, y, 44, 35, 64, 288)) return list;
        if (inside(x, y, 154, 183, 90, 61) || inside(x, y, 154, 286, 90, 61) || inside(x, y, 245, 286, 90, 61)) {
            return slot;
        }
        if (inside(x, y, 176, 37, 60, 100)) return picture;
        if (inside(x, y, 297, 44, 152, 188)) return panel;
        return face;
    });
}

struct Area {
    int x, y, width, height;
};

// A screen of the inventory's kind: its rim, its list columns and picture
// boxes where the screen draws them, its face elsewhere.
FrmFrameDesc screen_background(int width, int height, std::initializer_list<Area> lists,
                               std::initializer_list<Area> pictures) {
    const uint8_t face = colour(kInvenArtColours.face), list = colour(kInvenArtColours.list);
    const uint8_t rim = barart_colour(150, 120, 80), picture = barart_colour(30, 30, 30);
    return barart_paint(width, height, [&](int x, int y) {
        if (x < 2 || y < 2 || x > width - 3 || y > height - 3) return rim;
        for (const Area& a : lists) {
            if (inside(x, y, a.x, a.y, a.width, a.height)) return list;
        }
        for (const Area& a : pictures) {
            if (inside(x, y, a.x, a.y, a.width, a.height)) return picture;
        }
        return face;
    });
}

// The use-on screen: the player's list and picture; the loot screen: the
// looter's list and picture on the left, the target's on the right.
FrmFrameDesc use_on_background() { return screen_background(292, 376, {{44, 35, 64, 288}}, {{176, 37, 60, 100}}); }
FrmFrameDesc loot_background() {
    return screen_background(537, 376, {{176, 37, 64, 288}, {297, 37, 64, 288}}, {{48, 39, 60, 100}, {426, 39, 60, 100}});
}

// An arrow button, pointing up or down, in a box.
FrmFrameDesc arrow(bool up, uint8_t fill, uint8_t back) {
    return barart_paint(22, 23, [&](int x, int y) {
        const int row = up ? y - 4 : 18 - y;
        if (row >= 0 && row < 14 && x >= 11 - row / 2 - 1 && x <= 11 + row / 2) return fill;
        return back;
    });
}

// The digit strip: 0-9 at 14 x d, each a seven-segment figure.
FrmFrameDesc digits() {
    const uint8_t back = barart_colour(10, 10, 10), lit = barart_colour(250, 220, 40);
    return barart_paint(140, 24, [&](int x, int y) {
        const int digit = x / 14, cx = x % 14;
        const int segments = kBarArtDigitSegments[digit];
        const bool across = cx >= 3 && cx <= 10;
        const bool left = cx >= 2 && cx <= 3, right = cx >= 10 && cx <= 11;
        const bool upper = y >= 3 && y <= 12, lower = y >= 11 && y <= 20;
        if ((segments & 0x01) && across && y >= 2 && y <= 3) return lit;
        if ((segments & 0x02) && right && upper) return lit;
        if ((segments & 0x04) && right && lower) return lit;
        if ((segments & 0x08) && across && y >= 20 && y <= 21) return lit;
        if ((segments & 0x10) && left && lower) return lit;
        if ((segments & 0x20) && left && upper) return lit;
        if ((segments & 0x40) && across && y >= 11 && y <= 12) return lit;
        return back;
    });
}

FrmFrameDesc pointer() {
    const uint8_t edge = colour(kInvenArtColours.pointer_edge), fill = colour(kInvenArtColours.pointer_fill);
    return barart_paint(14, 20, [&](int x, int y) {
        if (x > y || y > 16 || x > 10) return uint8_t(0);
        return x == 0 || x == y || y == 16 ? edge : fill;
    });
}

}  // namespace

std::vector<BarArtEntry> invenart_entries() {
    std::vector<BarArtEntry> out;
    auto add = [&](int index, const FrmFrameDesc& frame) {
        char name[20];
        std::snprintf(name, sizeof name, "inv%03d.frm", index);
        out.push_back({index, name, single(frame)});
    };
    const uint8_t gold = barart_colour(210, 170, 60), brown = barart_colour(110, 70, 30);
    const uint8_t grey = barart_colour(120, 120, 120), dark = barart_colour(50, 50, 50);
    add(48, background());
    add(113, use_on_background());
    add(114, loot_background());
    add(49, arrow(true, gold, brown));
    add(50, arrow(true, brown, gold));
    add(51, arrow(false, gold, brown));
    add(52, arrow(false, brown, gold));
    add(53, arrow(true, grey, dark));
    add(54, arrow(false, grey, dark));
    add(286, pointer());
    add(305, barart_box(259, 162, barart_colour(150, 120, 80), colour(kInvenArtColours.face)));
    add(306, barart_box(26, 26, gold, dark));
    add(307, barart_box(94, 33, gold, brown));
    add(308, barart_box(94, 33, brown, gold));
    add(170, digits());
    // Less and more: six rows high, since the move-quantity dialog puts
    // less six rows above more.
    add(191, barart_box(16, 6, gold, barart_colour(150, 40, 30)));
    add(192, barart_box(16, 6, brown, barart_colour(90, 20, 15)));
    add(193, barart_box(16, 6, gold, barart_colour(30, 130, 40)));
    add(194, barart_box(16, 6, brown, barart_colour(15, 80, 20)));
    // The loot screen's arrows between the bodies on a tile, and its take-all.
    add(122, barart_box(20, 18, gold, barart_colour(90, 90, 200)));
    add(123, barart_box(20, 18, gold, barart_colour(40, 40, 120)));
    add(124, barart_box(20, 18, gold, barart_colour(200, 90, 90)));
    add(125, barart_box(20, 18, gold, barart_colour(120, 40, 40)));
    add(436, barart_box(39, 41, gold, barart_colour(60, 140, 60)));
    add(437, barart_box(39, 41, brown, barart_colour(30, 80, 30)));
    return out;
}

int invenart_add(ArtLstTree* tree, const std::string& host_root) {
    std::vector<std::string>& rows = tree->entries[kInterfaceType];
    while (rows.size() < kBarArtInterfaceRows) {
        char name[20];
        std::snprintf(name, sizeof name, "none%03zu.frm", rows.size());
        rows.push_back(name);
    }
    for (const BarArtEntry& e : invenart_entries()) {
        rows[size_t(e.index)] = e.name;
        hostfile_make_dirs(artlst_path(host_root, kInterfaceType, ""));
        if (frmfile_write_file(artlst_path(host_root, kInterfaceType, e.name), e.frm) != 0) return -1;
    }
    return 0;
}
