#include "tools/lib/barart.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unordered_map>

#include "tools/lib/artlst.h"
#include "tools/lib/colorpal.h"
#include "tools/lib/hostfile.h"
#include "tools/lib/sample.h"

const BarArtColours kBarArtColours = {
    {96, 88, 72},    // bar
    {80, 250, 80},   // digit
    {250, 130, 20},  // punch
    {20, 200, 250},  // kick
    {250, 40, 250},  // aimed
    {250, 250, 0},   // hex
    {0, 160, 250},   // edge arrow
    {250, 0, 0},     // refused
    {0, 250, 160},   // interact
};

const uint8_t kBarArtDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                          0x6D, 0x7D, 0x07, 0x7F, 0x6F};

namespace {

// The dark wells of the bar's face; the closed combat box is one of them.
constexpr int kBarWellRgb[3] = {20, 24, 20};

constexpr int kBarArtInterfaceType = 6;

using Painter = std::function<uint8_t(int x, int y)>;

uint8_t g_palette[768];
bool g_palette_made = false;

uint8_t nearest_colour(int red, int green, int blue) {
    int best = 1;
    int best_distance = 1 << 30;
    for (int i = 1; i < 228; ++i) {
        // A screenshot finds the temple's fighters and the keeper by their entries.
        if (sample_fighters_colour(i) || sample_keeper_colour(i)) continue;
        const uint8_t* p = g_palette + i * 3;
        if (p[0] > 63 || p[1] > 63 || p[2] > 63) continue;
        const int dr = p[0] * 4 - red, dg = p[1] * 4 - green, db = p[2] * 4 - blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return uint8_t(best);
}

// The sample's pictures ask for the same few thousand colours millions of
// times over: each is searched for once.
std::unordered_map<uint32_t, uint8_t> g_nearest;

uint8_t colour(int red, int green, int blue) {
    if (!g_palette_made) {
        colorpal_sample_palette(g_palette);
        g_palette_made = true;
    }
    if (red < 0 || red > 1023 || green < 0 || green > 1023 || blue < 0 || blue > 1023) {
        return nearest_colour(red, green, blue);
    }
    const uint32_t key = uint32_t(red) << 20 | uint32_t(green) << 10 | uint32_t(blue);
    auto found = g_nearest.find(key);
    if (found != g_nearest.end()) return found->second;
    const uint8_t best = nearest_colour(red, green, blue);
    g_nearest.emplace(key, best);
    return best;
}

uint8_t colour(const int (&rgb)[3]) { return colour(rgb[0], rgb[1], rgb[2]); }

FrmFrameDesc paint(int width, int height, const Painter& painter) {
    FrmFrameDesc frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) frame.pixels[size_t(y) * width + x] = painter(x, y);
    }
    return frame;
}

FrmFrameDesc box(int w, int h, uint8_t border, uint8_t inside) {
    return paint(w, h, [&](int x, int y) {
        return x == 0 || y == 0 || x == w - 1 || y == h - 1 ? border : inside;
    });
}

// A filled disc, transparent around it.
FrmFrameDesc disc(int w, int h, uint8_t inside, uint8_t rim) {
    return paint(w, h, [&](int x, int y) {
        const double d =
            std::hypot((x + 0.5 - w / 2.0) / (w / 2.0), (y + 0.5 - h / 2.0) / (h / 2.0));
        if (d > 1) return uint8_t(0);
        return d > 0.8 ? rim : inside;
    });
}

// A label: a solid bar of its colour with a darker stripe every third
// column, so that it reads as a word of its own colour.
FrmFrameDesc label(int w, int h, uint8_t fill, uint8_t stripe) {
    return paint(w, h, [&](int x, int y) {
        if (y == 0 || y == h - 1) return uint8_t(0);
        return x % 3 == 2 ? stripe : fill;
    });
}

bool segment_lit(int digit, int x, int y, int w, int h) {
    const int segments = kBarArtDigitSegments[digit];
    const int left = 1, right = w - 3, top = 1, middle = h / 2 - 1, bottom = h - 3;
    const bool horizontal_span = x >= left && x <= right + 1;
    const bool upper = y >= top && y <= middle + 1, lower = y >= middle && y <= bottom + 1;
    if ((segments & 0x01) && horizontal_span && (y == top || y == top + 1)) return true;
    if ((segments & 0x02) && (x == right || x == right + 1) && upper) return true;
    if ((segments & 0x04) && (x == right || x == right + 1) && lower) return true;
    if ((segments & 0x08) && horizontal_span && (y == bottom || y == bottom + 1)) return true;
    if ((segments & 0x10) && (x == left || x == left + 1) && lower) return true;
    if ((segments & 0x20) && (x == left || x == left + 1) && upper) return true;
    if ((segments & 0x40) && horizontal_span && (y == middle || y == middle + 1)) return true;
    return false;
}

// The counter strip: three blocks of 120 columns (normal, warning,
// danger), each the digits 0-9 at 9 x d, the roll frames at 90 and 99, the
// minus at 108 and the plain sign at 114.
FrmFrameDesc digit_strip() {
    const uint8_t back = colour(10, 10, 10);
    const uint8_t lit[3] = {colour(kBarArtColours.digit), colour(250, 220, 40),
                            colour(250, 40, 40)};
    return paint(360, 17, [&](int x, int y) {
        const int block = x / 120, in = x % 120;
        if (in < 90) return segment_lit(in / 9, in % 9, y, 9, 17) ? lit[block] : back;
        if (in < 99) return (y == 4 || y == 5) && in % 9 >= 1 && in % 9 <= 7 ? lit[block] : back;
        if (in < 108) return (y == 11 || y == 12) && in % 9 >= 1 && in % 9 <= 7 ? lit[block] : back;
        if (in < 114)
            return (y == 8 || y == 9) && in - 108 >= 1 && in - 108 <= 4 ? lit[block] : back;
        return back;
    });
}

// The item button's cost digits: ten digits of 10 columns.
FrmFrameDesc cost_strip() {
    const uint8_t lit = colour(240, 240, 240);
    return paint(100, 13, [&](int x, int y) {
        return segment_lit(x / 10, x % 10, y, 9, 13) ? lit : uint8_t(0);
    });
}

// An arrow pointing in one of eight directions (0 NW, then clockwise),
// 24 x 24, transparent around it.
FrmDesc edge_arrow(int direction, uint8_t fill) {
    static const double kAngle[8] = {135, 90, 45, 0, -45, -90, -135, 180};
    const double a = kAngle[direction] * 3.14159265 / 180;
    const double ux = std::cos(a), uy = -std::sin(a);
    FrmDesc frm = frmfile_single(paint(24, 24, [&](int x, int y) {
        const double dx = x + 0.5 - 12, dy = y + 0.5 - 12;
        const double along = dx * ux + dy * uy, across = std::abs(dx * uy - dy * ux);
        return along > -10 && along < 10 && across < (10 - along) / 2 ? fill : uint8_t(0);
    }));
    // The hot spot at the arrow's tip.
    frm.x_shift[0] = static_cast<int>(-ux * 10);
    frm.y_shift[0] = static_cast<int>(11 - uy * 10);
    return frm;
}

// The window library's 8 x 8 arrow pattern, hot spot (1, 1).
FrmDesc plain_arrow(uint8_t outline, uint8_t fill) {
    static const char* const kArrow[8] = {"11111110", "1FFFFF10", "1FFFF110", "1FFFF110",
                                          "1FFFFF11", "1F11FFF1", "11111FF1", "00001111"};
    FrmDesc frm = frmfile_single(paint(8, 8, [&](int x, int y) {
        const char k = kArrow[y][x];
        return k == '1' ? outline : k == 'F' ? fill : uint8_t(0);
    }));
    frm.x_shift[0] = 3;
    frm.y_shift[0] = 6;
    return frm;
}

// A 32 x 16 hex outline of the floor grid.
FrmDesc hex(uint8_t line) {
    return frmfile_single(paint(32, 16, [&](int x, int y) {
        const double u = std::abs(x + 0.5 - 16) / 16 + std::abs(y + 0.5 - 8) / 8;
        return u <= 1 && u > 0.8 ? line : uint8_t(0);
    }));
}

// A spinning shape of four frames.
FrmDesc busy(uint8_t a, uint8_t b) {
    FrmDesc frm;
    frm.fps = 8;
    for (int f = 0; f < 4; ++f) {
        frm.rotations[0].push_back(paint(16, 16, [&](int x, int y) {
            const double angle = std::atan2(y + 0.5 - 8, x + 0.5 - 8);
            const int quarter =
                static_cast<int>(std::floor((angle + 3.14159265) / (3.14159265 / 2))) % 4;
            const double d = std::hypot(x + 0.5 - 8, y + 0.5 - 8);
            if (d > 8) return uint8_t(0);
            return quarter == f ? a : b;
        }));
    }
    frm.y_shift[0] = 7;
    return frm;
}

FrmDesc single(const FrmFrameDesc& frame) { return frmfile_single(frame); }

// The bar: a face with darker wells where the monitor, the counters, the
// lamps, the item button and the combat box sit.
FrmFrameDesc bar_picture() {
    const uint8_t face = colour(kBarArtColours.bar);
    const uint8_t rim = colour(150, 140, 110);
    const uint8_t well = colour(kBarWellRgb);
    const uint8_t lamps = colour(30, 30, 30);
    return paint(640, 99, [&](int x, int y) {
        if (y < 2 || x < 2 || x > 637) return rim;
        if (x >= 23 && x <= 189 && y >= 24 && y <= 83) return well;
        if (x >= 316 && x < 406 && y >= 14 && y < 19) return lamps;
        if (x >= 470 && x <= 508 && ((y >= 37 && y <= 59) || (y >= 72 && y <= 94))) return well;
        if (x >= 580 && x < 637 && y >= 38 && y < 96) return well;
        if (x == 463 && y >= 26 && y < 96) return well;
        return face;
    });
}

}  // namespace

uint8_t barart_colour(int red, int green, int blue) { return colour(red, green, blue); }
FrmFrameDesc barart_paint(int width, int height, const std::function<uint8_t(int x, int y)>& painter) {
    return paint(width, height, painter);
}
FrmFrameDesc barart_box(int width, int height, uint8_t border, uint8_t inside) {
    return box(width, height, border, inside);
}

std::vector<BarArtEntry> barart_entries() {
    std::vector<BarArtEntry> out;
    auto add = [&](int index, const FrmDesc& frm) {
        char name[20];
        std::snprintf(name, sizeof name, "bar%03d.frm", index);
        out.push_back({index, name, frm});
    };
    const uint8_t gold = colour(210, 170, 60), brown = colour(110, 70, 30),
                  dark = colour(40, 30, 20);
    const uint8_t light = colour(230, 220, 200), grey = colour(130, 130, 130);

    add(0, hex(colour(kBarArtColours.hex)));
    add(1, hex(colour(250, 250, 250)));
    add(16, single(bar_picture()));
    // Buttons: inventory, options, the two small round ones (6 is also
    // their mask), the automap (13 is the mask of the three right-hand
    // buttons), the status device and the character sheet.
    add(47, single(box(32, 21, gold, brown)));
    add(46, single(box(32, 21, brown, dark)));
    add(18, single(box(34, 34, gold, brown)));
    add(17, single(box(34, 34, brown, dark)));
    add(6, single(disc(22, 21, colour(180, 30, 20), light)));
    add(7, single(disc(22, 21, colour(100, 15, 10), light)));
    add(13, single(box(41, 19, gold, colour(60, 90, 60))));
    add(10, single(box(41, 19, brown, colour(30, 50, 30))));
    add(59, single(box(41, 19, gold, colour(60, 60, 90))));
    add(58, single(box(41, 19, brown, colour(30, 30, 50))));
    add(57, single(box(41, 19, gold, colour(90, 60, 60))));
    add(56, single(box(41, 19, brown, colour(50, 30, 30))));
    // The item button: up, down and the look of an unusable hand.
    add(32, single(box(188, 67, gold, colour(50, 45, 35))));
    add(31, single(box(188, 67, brown, colour(35, 30, 25))));
    add(73, single(box(188, 67, grey, colour(70, 70, 70))));
    add(82, single(digit_strip()));
    add(83, single(disc(5, 5, colour(40, 250, 40), colour(40, 250, 40))));
    add(84, single(disc(5, 5, colour(250, 250, 40), colour(250, 250, 40))));
    add(85, single(disc(5, 5, colour(250, 40, 40), colour(250, 40, 40))));
    // The combat box opening in four frames, its buttons and the lit and
    // dark covers. Closing ends on the first frame, which is the bar's own
    // well: a closed box looks as it did before the fight.
    FrmDesc opening;
    opening.fps = 10;
    const uint8_t well = colour(kBarWellRgb);
    for (int f = 0; f < 4; ++f) {
        opening.rotations[0].push_back(
            paint(57, 58, [&](int, int y) { return y < 58 * f / 3 ? gold : well; }));
    }
    add(104, opening);
    add(105, single(box(38, 22, gold, colour(150, 40, 30))));
    add(106, single(box(38, 22, brown, colour(90, 20, 15))));
    add(107, single(box(38, 22, gold, colour(30, 40, 150))));
    add(108, single(box(38, 22, brown, colour(15, 20, 90))));
    add(109, single(paint(57, 58, [&](int x, int y) {
            return x < 4 && y > 4 && y < 54 ? colour(250, 60, 40) : uint8_t(0);
        })));
    add(110, single(paint(57, 58, [&](int x, int y) {
            return x < 4 && y > 4 && y < 54 ? grey : uint8_t(0);
        })));
    add(126, single(box(130, 21, gold, colour(20, 20, 20))));
    // Labels of the item button.
    add(42, single(label(40, 12, colour(kBarArtColours.punch), brown)));
    add(41, single(label(40, 12, colour(kBarArtColours.kick), brown)));
    add(40, single(label(40, 12, colour(200, 120, 200), brown)));
    add(43, single(label(40, 12, colour(120, 200, 120), brown)));
    add(44, single(label(40, 12, colour(200, 200, 120), brown)));
    add(45, single(label(40, 12, colour(120, 120, 200), brown)));
    add(117, single(label(40, 12, colour(200, 100, 100), brown)));
    add(288, single(label(16, 10, colour(kBarArtColours.aimed), dark)));
    add(289, single(label(20, 10, colour(200, 200, 200), dark)));
    add(290, single(cost_strip()));
    add(291, single(label(40, 12, colour(100, 220, 220), brown)));
    add(292, single(label(30, 12, colour(220, 220, 100), brown)));
    add(294, single(label(40, 12, colour(220, 160, 100), brown)));
    for (int i = 421; i <= 432; ++i)
        add(i, single(label(40, 12, colour(60 + 15 * (i - 421), 220, 120), brown)));
    // Cursor shapes.
    add(266, plain_arrow(colour(250, 250, 250), colour(40, 40, 40)));
    add(267, plain_arrow(colour(250, 250, 250), colour(40, 40, 40)));
    add(268, edge_arrow(1, colour(60, 250, 60)));
    add(269, edge_arrow(5, colour(60, 250, 60)));
    for (int d = 0; d < 8; ++d) add(270 + d, edge_arrow(d, colour(kBarArtColours.edge_arrow)));
    static const int kRefused[8] = {330, 331, 329, 328, 332, 334, 333, 335};
    for (int d = 0; d < 8; ++d) add(kRefused[d], edge_arrow(d, colour(kBarArtColours.refused)));
    add(278, busy(gold, dark));
    add(279, single(disc(16, 16, colour(250, 40, 40), light)));
    add(280, single(disc(16, 16, colour(250, 160, 40), light)));
    add(281, single(disc(16, 16, colour(160, 160, 40), light)));
    add(293, single(disc(16, 16, colour(40, 160, 250), light)));
    add(295, busy(colour(40, 160, 250), dark));
    // The pointer objects of the modes and the hover pictures.
    add(249, hex(colour(kBarArtColours.hex)));
    add(250, single(disc(20, 20, colour(kBarArtColours.interact), dark)));
    add(251, single(disc(20, 20, colour(250, 40, 40), dark)));
    add(285, single(disc(20, 20, colour(250, 250, 250), dark)));
    add(282, single(box(60, 40, gold, dark)));
    add(283, single(box(60, 9 * 40, gold, dark)));
    add(284, single(box(60, 40, gold, dark)));
    add(118, single(box(504, 309, gold, colour(30, 30, 40))));
    // The action icons of the menu and the hover icon: each normal picture
    // a shade of its own, its highlighted one (one number lower) lit.
    const int icons[10] = {253, 255, 257, 259, 261, 263, 265, 302, 304, 435};
    for (int i = 0; i < 10; ++i) {
        const uint8_t shade = colour(kBarArtIconRgb[i]);
        add(icons[i], single(box(40, 40, gold, shade)));
        add(icons[i] - 1, single(box(40, 40, colour(kBarArtIconLitRgb), shade)));
    }
    return out;
}

std::string barart_intrface_msg() {
    return "# The indicator boxes over the interface bar.\n"
           "{100}{}{SNEAK}\n"
           "{101}{}{LEVEL}\n"
           "{102}{}{ADDICT}\n"
           "{103}{}{POISONED}\n"
           "{104}{}{RADIATED}\n";
}

int barart_add(ArtLstTree* tree, const std::string& host_root) {
    std::vector<std::string>& rows = tree->entries[kBarArtInterfaceType];
    while (rows.size() < kBarArtInterfaceRows) {
        char name[20];
        std::snprintf(name, sizeof name, "none%03zu.frm", rows.size());
        rows.push_back(name);
    }
    for (const BarArtEntry& e : barart_entries()) {
        rows[size_t(e.index)] = e.name;
        hostfile_make_dirs(artlst_path(host_root, kBarArtInterfaceType, ""));
        if (frmfile_write_file(artlst_path(host_root, kBarArtInterfaceType, e.name), e.frm) != 0) return -1;
    }
    const std::string text = barart_intrface_msg();
    hostfile_make_dirs(host_root + "/text/english/game");
    const std::string path = host_root + "/text/english/game/intrface.msg";
    return hostfile_write(path.c_str(), std::vector<uint8_t>(text.begin(), text.end())) ? 0 : -1;
}
