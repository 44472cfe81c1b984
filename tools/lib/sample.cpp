#include "tools/lib/sample.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "platform/plat_file.h"
#include "tools/lib/aaffont.h"
#include "tools/lib/aitxt.h"
#include "tools/lib/partytxt.h"
#include "tools/lib/artlst.h"
#include "tools/lib/audioenc.h"
#include "tools/lib/lipfile.h"
#include "tools/lib/barart.h"
#include "tools/lib/invenart.h"
#include "tools/lib/colorpal.h"
#include "tools/lib/datatable.h"
#include "tools/lib/datpack.h"
#include "tools/lib/fonfont.h"
#include "tools/lib/frmfile.h"
#include "tools/lib/gcdfile.h"
#include "tools/lib/hostfile.h"
#include "tools/lib/iffpattern.h"
#include "tools/lib/intasm.h"
#include "tools/lib/mapfile.h"
#include "tools/lib/mapobjects.h"
#include "tools/lib/moviefxfile.h"
#include "tools/lib/mvewriter.h"
#include "tools/lib/pcxfile.h"
#include "tools/lib/protofile.h"
#include "tools/lib/rixfile.h"
#include "tools/lib/scheme.h"
#include "tools/lib/sdffile.h"
#include "tools/lib/sndlist.h"
#include "tools/lib/subtitlefile.h"
#include "tools/lib/vcrfile.h"
#include "tools/lib/worldmapfile.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Archive entries by the name the game asks for ('\' between folders).
using Entries = std::map<std::string, Bytes>;

enum {
    kItems = 0,
    kCritters = 1,
    kScenery = 2,
    kWalls = 3,
    kTiles = 4,
    kMisc = 5,
    kInterface = 6,
    kInventory = 7,
    kHeads = 8,
    kBackgrounds = 9,
    kSkilldex = 10,
    kInterfaceRows = 500,
    // The wanderers' row of the critter list, and the floors of the village
    // and of the wastes in the tile list.
    kWandererArtIndex = 6,
    kVillageFloor = 5,
    kWastesFloor = 6,
    kSkilldexRows = 180,
    kScreenWidth = 640,
    kScreenHeight = 480,
    // The keeper's line of the critter art list, and what his prototype and
    // the map give him.
    kKeeperArtIndex = 7,
    kKeeperTeam = 2,
    // The novice's line of the critter art list, and his hit points.
    kNoviceArtIndex = 8,
    kNoviceHitPoints = 20,
    // Inventory pictures after the stone's and the club's.
    kCoinsPicture = 2,
    kSalvePicture = 3,
    kCandlePicture = 4,
    kHolodiskPicture = 5,
    // The item list's rows of the chest and of the holodisk.
    kChestArt = 2,
    kHolodiskArt = 3,
};

int32_t fid(int type, int index) { return (type << 24) | index; }

// ---- colours, through the sample palette -------------------------------

uint8_t g_palette[768];

// The nearest colour of the palette's fixed part (1-227: no transparent
// index, no cycling colour) to an 8-bit colour, leaving out the entries kept
// for the temple's fighters and the keeper.
uint8_t colour(int red, int green, int blue) { return barart_colour(red, green, blue); }

// ---- pictures ----------------------------------------------------------

using Painter = std::function<uint8_t(int x, int y)>;

FrmFrameDesc paint(int width, int height, const Painter& painter, int x_offset = 0,
                   int y_offset = 0) {
    FrmFrameDesc frame;
    frame.width = width;
    frame.height = height;
    frame.x_offset = x_offset;
    frame.y_offset = y_offset;
    frame.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) frame.pixels[size_t(y) * width + x] = painter(x, y);
    }
    return frame;
}

// Writes text into a picture in the built-in bitmap design, each design
// pixel a scale x scale block, the cells' top left at (x, y); pixels outside
// the picture are left out.
void stamp_text(FrmFrameDesc* frame, int x, int y, const char* text, uint8_t ink, int scale = 1) {
    for (const char* c = text; *c != 0; ++c) {
        const int code = static_cast<unsigned char>(*c);
        int first = 0, end = 0;
        fon_design_columns(code, &first, &end);
        if (end <= first) {
            x += (kFonDesignSpaceWidth + 1) * scale;
            continue;
        }
        for (int row = 0; row < kFonDesignHeight * scale; ++row) {
            for (int column = 0; column < (end - first) * scale; ++column) {
                const int px = x + column, py = y + row;
                if (px < 0 || py < 0 || px >= frame->width || py >= frame->height) continue;
                if (fon_design_pixel(code, first + column / scale, row / scale) != 0) {
                    frame->pixels[size_t(py) * frame->width + px] = ink;
                }
            }
        }
        x += (end - first + 1) * scale;
    }
}

// How wide stamp_text writes the text.
int text_width(const char* text, int scale = 1) {
    int width = 0;
    for (const char* c = text; *c != 0; ++c) {
        int first = 0, end = 0;
        fon_design_columns(static_cast<unsigned char>(*c), &first, &end);
        width += (end <= first ? kFonDesignSpaceWidth + 1 : end - first + 1) * scale;
    }
    return width;
}

// A full-screen picture: a vertical blend between two colours, a frame
// around the edge and a band across the middle.
FrmDesc screen(int r0, int g0, int b0, int r1, int g1, int b1) {
    uint8_t rows[kScreenHeight];
    for (int y = 0; y < kScreenHeight; ++y) {
        rows[y] = colour(r0 + (r1 - r0) * y / kScreenHeight, g0 + (g1 - g0) * y / kScreenHeight,
                         b0 + (b1 - b0) * y / kScreenHeight);
    }
    const uint8_t edge = colour(200, 180, 120);
    const uint8_t band = colour(r1 / 2, g1 / 2, b1 / 2);
    return frmfile_single(paint(kScreenWidth, kScreenHeight, [&](int x, int y) {
        if (x < 6 || y < 6 || x >= kScreenWidth - 6 || y >= kScreenHeight - 6) return edge;
        if (y >= 200 && y < 280 && (x / 8 + y / 8) % 2 == 0) return band;
        return rows[y];
    }));
}

// A disc of the colour with a lighter rim, transparent outside.
FrmDesc disc(int size, uint8_t inside, uint8_t rim) {
    const double r = size / 2.0;
    return frmfile_single(paint(size, size, [&](int x, int y) {
        const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
        if (d > r) return uint8_t(0);
        return d > r - 2 ? rim : inside;
    }));
}

// A triangle pointing up or down in the colour, transparent around it.
FrmDesc arrow(bool up, uint8_t fill) {
    const int w = 24, h = 12;
    return frmfile_single(paint(w, h, [&](int x, int y) {
        const int row = up ? y : h - 1 - y;
        return std::abs(2 * x + 1 - w) <= 2 * row + 2 ? fill : uint8_t(0);
    }));
}

// A box with a one-pixel border.
FrmFrameDesc box(int w, int h, uint8_t border, uint8_t inside) {
    return paint(w, h, [&](int x, int y) {
        return x == 0 || y == 0 || x == w - 1 || y == h - 1 ? border : inside;
    });
}

// A floor or roof square (80 x 36), in two colours checkered, transparent
// outside: the parallelogram a square covers on the grid, whose next column
// lies 48 pixels right and 12 up and whose next row 32 right and 24 down.
// Each pixel belongs to one square, so floors leave no gap through which an
// earlier picture would show: a redraw paints the floors over whatever was
// there before.
FrmDesc square_art(uint8_t a, uint8_t b, bool outline_only = false) {
    return frmfile_single(paint(80, 36, [&](int x, int y) {
        // The pixel centre as s columns and t rows from the left corner (0, 12).
        const double dx = x + 0.5, dy = y + 0.5 - 12;
        const double s = (24 * dx - 32 * dy) / 1536, t = (12 * dx + 48 * dy) / 1536;
        if (s < 0 || s >= 1 || t < 0 || t >= 1) return uint8_t(0);
        if (outline_only) return s < 0.04 || s > 0.96 || t < 0.04 || t > 0.96 ? a : uint8_t(0);
        return ((x / 10 + y / 6) % 2) == 0 ? a : b;
    }));
}

// A figure of a head and a body, a mark on the side it faces; walking
// frames swing the legs. The heroine wears a dress, wider below, with the
// mark on the side she faces.
FrmFrameDesc figure(int rotation, int frame, int x_offset, int y_offset, uint8_t skin, uint8_t cloth,
                    uint8_t mark, uint8_t legs, bool heroine) {
    const int facing = heroine ? 3 + 3 * rotation : rotation < 3 ? 14 : 4;
    const int swing = frame % 2 == 0 ? 0 : 2;
    return paint(
        20, 44,
        [&](int x, int y) {
            if (y < 10) return std::hypot(x - 9.5, y - 5) <= 5 ? skin : uint8_t(0);
            if (y < 30) {
                const int hem = heroine ? (y - 10) / 8 : 0;
                if (x < 3 - hem || x > 16 + hem) return uint8_t(0);
                return y > 14 && y < 18 && std::abs(x - facing) < 2 ? mark : cloth;
            }
            const bool left = x >= 4 - swing && x < 8 - swing;
            const bool right = x >= 12 + swing && x < 16 + swing;
            return left || right ? legs : uint8_t(0);
        },
        x_offset, y_offset);
}

// The see-through mask: weights rising to the middle of an ellipse.
FrmDesc mask_art() {
    return frmfile_single(paint(80, 60, [](int x, int y) {
        const double d = std::hypot((x + 0.5 - 40) / 40, (y + 0.5 - 30) / 30);
        return d >= 1 ? uint8_t(1) : uint8_t(1 + (1 - d) * 254);
    }));
}

// ---- the art tree ------------------------------------------------------

struct ArtFile {
    int type;
    std::string name;
    FrmDesc frm;
};

std::vector<ArtFile> g_art;
ArtLstTree g_lists;

void carry(int type, const std::string& name, const FrmDesc& frm) {
    g_art.push_back({type, name, frm});
}

// A body lying on the ground, 40 x 14, head to the left.
FrmFrameDesc lying(uint8_t skin, uint8_t cloth, uint8_t legs) {
    return paint(40, 14, [&](int x, int y) {
        if (x < 10) return std::hypot(x - 5, y - 7) <= 5 ? skin : uint8_t(0);
        if (y < 3 || y > 11) return uint8_t(0);
        return x < 28 ? cloth : legs;
    });
}

// Standing (three frames) and walking (four) art of a figure in each
// rotation, cloth giving a rotation's cloth colour; for those who fight, the fight's animations:
// dodge, hit from the front and from behind, punch (acting at its third
// frame), both falls and get-ups, and the two dead-lying poses drawn in the
// dead colour alone.
void figure_art(const std::string& base, const std::function<uint8_t(int rotation)>& cloth, uint8_t skin,
                uint8_t mark, uint8_t legs, bool heroine = false, int dead = -1) {
    FrmDesc standing;
    standing.fps = 4;
    // Quick enough steps that a walk across the hall takes seconds, not
    // tens of them: each frame shifts the figure a few pixels of a hex.
    FrmDesc walking;
    walking.fps = 25;
    walking.action_frame = 2;
    static const int kStep[6][2] = {{2, -1}, {3, 0}, {2, 1}, {-2, 1}, {-3, 0}, {-2, -1}};
    for (int r = 0; r < 6; ++r) {
        for (int f = 0; f < 3; ++f)
            standing.rotations[r].push_back(figure(r, f == 1 ? 0 : f, 0, 0, skin, cloth(r), mark, legs, heroine));
        for (int f = 0; f < 4; ++f) {
            walking.rotations[r].push_back(figure(r, f, f == 0 ? 0 : kStep[r][0], f == 0 ? 0 : kStep[r][1],
                                                  skin, cloth(r), mark, legs, heroine));
        }
    }
    carry(kCritters, base + "aa.frm", standing);
    carry(kCritters, base + "ab.frm", walking);
    if (dead < 0) return;
    auto moves = [&](int frames, int action_frame, int dx) {
        FrmDesc desc;
        desc.fps = 10;
        desc.action_frame = action_frame;
        for (int r = 0; r < 6; ++r) {
            for (int f = 0; f < frames; ++f) desc.rotations[r].push_back(figure(r, f, f == 0 ? 0 : dx, 0, skin, cloth(r), mark, legs, heroine));
        }
        return desc;
    };
    carry(kCritters, base + "an.frm", moves(3, 1, 2));   // dodge
    carry(kCritters, base + "ao.frm", moves(2, 0, -1));  // hit from the front
    carry(kCritters, base + "ap.frm", moves(2, 0, 1));   // hit from behind
    carry(kCritters, base + "aq.frm", moves(4, 2, 0));   // punch
    FrmDesc fall;
    fall.fps = 10;
    fall.rotations[0] = {figure(0, 0, 0, 0, skin, cloth(0), mark, legs, heroine), lying(skin, cloth(0), legs),
                         lying(skin, cloth(0), legs)};
    carry(kCritters, base + "ba.frm", fall);  // falls backwards
    carry(kCritters, base + "bb.frm", fall);  // and forwards
    FrmDesc get_up = fall;
    std::swap(get_up.rotations[0].front(), get_up.rotations[0].back());
    carry(kCritters, base + "ch.frm", get_up);
    carry(kCritters, base + "cj.frm", get_up);
    const uint8_t body = uint8_t(dead);
    carry(kCritters, base + "bo.frm", frmfile_single(lying(body, body, body)));
    carry(kCritters, base + "bp.frm", frmfile_single(lying(body, body, body)));
}

// The figure holding the club, drawn in the club's colour beside its body:
// standing, walking, taking it out (38), putting it away (39) and swinging
// (42), in every rotation, under the club's weapon letter.
void club_art(const std::string& base, const std::function<uint8_t(int rotation)>& cloth, uint8_t skin,
              uint8_t mark, uint8_t legs, bool heroine) {
    const uint8_t club = colour(kSampleClubRed, kSampleClubGreen, kSampleClubBlue);
    auto armed = [&](int r, int f, int dx, int dy, int raised) {
        FrmFrameDesc frame = figure(r, f, dx, dy, skin, cloth(r), mark, legs, heroine);
        for (int y = 8 - raised; y < 28 - raised; ++y) {
            for (int x = 17; x < 20; ++x) frame.pixels[size_t(y) * frame.width + x] = club;
        }
        return frame;
    };
    static const int kStep[6][2] = {{2, -1}, {3, 0}, {2, 1}, {-2, 1}, {-3, 0}, {-2, -1}};
    auto animation = [&](int frames, int fps, bool walks, int action_frame) {
        FrmDesc desc;
        desc.fps = fps;
        desc.action_frame = action_frame;
        for (int r = 0; r < 6; ++r) {
            for (int f = 0; f < frames; ++f) {
                const int dx = walks && f > 0 ? kStep[r][0] : 0;
                const int dy = walks && f > 0 ? kStep[r][1] : 0;
                desc.rotations[r].push_back(armed(r, f, dx, dy, walks ? 0 : 2 * (f % 3)));
            }
        }
        return desc;
    };
    const std::string letter(1, char('c' + kSampleClubCode));
    carry(kCritters, base + letter + "a.frm", animation(3, 4, false, 0));
    carry(kCritters, base + letter + "b.frm", animation(4, 25, true, 2));
    carry(kCritters, base + letter + "c.frm", animation(3, 10, false, 0));  // taking out
    carry(kCritters, base + letter + "d.frm", animation(3, 10, false, 0));  // putting away
    carry(kCritters, base + letter + "g.frm", animation(4, 10, false, 2));  // swinging
}

// A frame of knob art: a dark disc with a mark of its own colour pointing
// to position frame (0 left, 1 up, 2 right, 3 down-right).
FrmFrameDesc knob_frame(int frame, uint8_t body, uint8_t mark) {
    static const double kAngle[4] = {3.14159, 1.5708, 0.0, -0.7854};
    const double ax = std::cos(kAngle[frame]), ay = -std::sin(kAngle[frame]);
    return paint(46, 47, [&](int x, int y) {
        const double dx = x + 0.5 - 23, dy = y + 0.5 - 23.5;
        const double d = std::hypot(dx, dy);
        if (d > 20) return uint8_t(0);
        const double along = dx * ax + dy * ay, across = std::abs(dx * ay - dy * ax);
        return along > 4 && across < 4 ? mark : body;
    });
}

// The options menu, the pause window, the preferences dialog and the end
// slides. Knob frames, switch frames and thumbs each have a colour of their
// own, so that a screenshot tells them apart.
void options_art(std::map<int, std::pair<std::string, FrmDesc>>& carried) {
    const uint8_t gold = colour(210, 170, 60), brown = colour(110, 70, 30), dark = colour(40, 30, 20);
    carried[208] = {"pausewin.frm", frmfile_single(box(180, 90, gold, dark))};
    // The plate under a small button and its label; the pause window and
    // the dialog boxes share it.
    carried[209] = {"pauseplt.frm", frmfile_single(box(100, 24, brown, colour(70, 50, 30)))};
    carried[220] = {"opbase.frm", frmfile_single(box(156, 196, gold, dark))};
    carried[221] = {"opbtnon.frm", frmfile_single(box(130, 30, gold, brown))};
    carried[222] = {"opbtnoff.frm", frmfile_single(box(130, 30, brown, colour(80, 55, 25)))};
    carried[240] = {"prfbkgrd.frm", screen(30, 25, 15, 60, 50, 30)};
    carried[241] = {"prfsldof.frm", frmfile_single(box(21, 12, dark, colour(250, 250, 0)))};
    carried[246] = {"prfsldon.frm", frmfile_single(box(21, 12, dark, colour(250, 250, 0)))};
    carried[247] = {"prfsldon.frm", frmfile_single(box(21, 12, dark, colour(0, 250, 250)))};
    FrmFrameDesc knob;
    knob.width = 46;
    knob.height = 4 * 47;
    static const int kMarks[4][3] = {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}, {250, 0, 250}};
    for (int f = 0; f < 4; ++f) {
        const FrmFrameDesc one = knob_frame(f, colour(90, 90, 90), colour(kMarks[f][0], kMarks[f][1], kMarks[f][2]));
        knob.pixels.insert(knob.pixels.end(), one.pixels.begin(), one.pixels.end());
    }
    carried[242] = {"prfbknbs.frm", frmfile_single(knob)};
    FrmFrameDesc toggle = box(22, 25, dark, colour(250, 120, 0));
    const FrmFrameDesc other = box(22, 25, dark, colour(120, 0, 250));
    toggle.height = 50;
    toggle.pixels.insert(toggle.pixels.end(), other.pixels.begin(), other.pixels.end());
    carried[243] = {"prflknbs.frm", frmfile_single(toggle)};
    carried[244] = {"prfcbon.frm", frmfile_single(box(15, 15, gold, colour(250, 250, 250)))};
    carried[245] = {"prfcboff.frm", frmfile_single(box(15, 15, gold, dark))};
    // The end: two still slides with palettes of their own, and the pan.
    carried[310] = {"slide1.frm", screen(0, 40, 80, 0, 80, 160)};
    carried[311] = {"slide2.frm", screen(80, 40, 0, 160, 80, 0)};
    carried[327] = {"panning.frm", frmfile_single(paint(1280, 480, [](int x, int y) {
                        return colour(40 + x * 180 / 1280, 60 + y * 120 / 480, 120);
                    }))};
}

// ---- the character screens ----------------------------------------------

// The counters' digit strip: twelve 14 x 24 cells (the digits 0-9 as seven
// segments, a blank cell, then the roll cell, a checker, at x 154), the whole
// in green and then again in red from x 168. tests/scripts/lib/look.py reads
// the digits by the same segments.
constexpr int kDigitW = 14, kDigitH = 24;
// Which of the segments a, b, c, d, e, f, g each digit lights.
constexpr const char* kSegments[10] = {"abcdef", "bc", "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc", "abcdefg", "abcdfg"};

bool segment_at(char segment, int x, int y) {
    switch (segment) {
        case 'a': return y >= 1 && y <= 3 && x >= 3 && x <= 10;
        case 'g': return y >= 11 && y <= 13 && x >= 3 && x <= 10;
        case 'd': return y >= 20 && y <= 22 && x >= 3 && x <= 10;
        case 'f': return x >= 1 && x <= 3 && y >= 3 && y <= 11;
        case 'b': return x >= 10 && x <= 12 && y >= 3 && y <= 11;
        case 'e': return x >= 1 && x <= 3 && y >= 13 && y <= 21;
        case 'c': return x >= 10 && x <= 12 && y >= 13 && y <= 21;
        default: return false;
    }
}

FrmFrameDesc digit_strip(bool with_red) {
    const uint8_t back = colour(10, 10, 10);
    const uint8_t green = colour(0, 250, 0), red = colour(250, 0, 0), roll = colour(120, 120, 120);
    const int cells = 12;
    return paint(kDigitW * cells * (with_red ? 2 : 1), kDigitH, [&](int x, int y) {
        const int half = x / (kDigitW * cells);
        const int cell = x % (kDigitW * cells) / kDigitW;
        const int cx = x % kDigitW;
        if (cell == 11) return (cx / 3 + y / 3) % 2 == 0 ? roll : back;
        if (cell == 10) return back;
        for (const char* s = kSegments[cell]; *s != 0; ++s) {
            if (segment_at(*s, cx, y)) return half == 0 ? green : red;
        }
        return back;
    });
}

// A portrait: a head and shoulders on a ground of the premade's colour.
FrmDesc portrait(uint8_t ground) {
    const uint8_t skin = colour(220, 170, 130), cloth = colour(60, 50, 40);
    return frmfile_single(paint(100, 120, [&](int x, int y) {
        if (std::hypot(x - 50, y - 45) < 24) return skin;
        if (y > 75 && std::abs(x - 50) < 40 - (120 - y) / 4) return cloth;
        return ground;
    }));
}

// The editor's interface frames (450-499, in the editor's frame order), the
// screens' backgrounds, the selection's arrows and portraits, the perk dialog
// and the skill selector.
void character_screens_art(std::map<int, std::pair<std::string, FrmDesc>>& carried) {
    const uint8_t gold = colour(210, 170, 60), brown = colour(110, 70, 30), dark = colour(40, 30, 20);
    const uint8_t light = colour(230, 220, 190), steel = colour(90, 100, 110);
    struct Frame {
        const char* name;
        FrmFrameDesc picture;
    };
    const Frame frames[50] = {
        {"edigits.frm", digit_strip(true)},
        {"estplu.frm", box(20, 11, gold, colour(60, 140, 60))},
        {"estpld.frm", box(20, 11, gold, colour(30, 70, 30))},
        {"estmiu.frm", box(20, 11, gold, colour(140, 60, 60))},
        {"estmid.frm", box(20, 11, gold, colour(70, 30, 30))},
        {"etagup.frm", box(16, 10, gold, brown)},
        {"etagdn.frm", box(16, 10, brown, gold)},
        {"etrtup.frm", box(16, 10, gold, brown)},
        {"etrtdn.frm", box(16, 10, brown, gold)},
        {"eslider.frm", box(20, 16, gold, steel)},
        {"eskplu.frm", box(20, 11, gold, colour(60, 140, 60))},
        {"eskpld.frm", box(20, 11, gold, colour(30, 70, 30))},
        {"eskmiu.frm", box(20, 11, gold, colour(140, 60, 60))},
        {"eskmid.frm", box(20, 11, gold, colour(70, 30, 30))},
        {"etabprk.frm", paint(294, 32, [&](int x, int) { return x < 98 ? steel : dark; })},
        {"etabkrm.frm", paint(294, 32, [&](int x, int) { return x >= 98 && x < 196 ? steel : dark; })},
        {"etabkil.frm", paint(294, 32, [&](int x, int) { return x >= 196 ? steel : dark; })},
        {"enameup.frm", box(140, 24, gold, dark)},
        {"enamedn.frm", box(140, 24, gold, brown)},
        {"eageup.frm", box(76, 24, gold, dark)},
        {"eagedn.frm", box(76, 24, gold, brown)},
        {"esexup.frm", box(76, 24, gold, dark)},
        {"esexdn.frm", box(76, 24, gold, brown)},
        {"enamepic.frm", box(140, 24, brown, dark)},
        {"eagepic.frm", box(76, 24, brown, dark)},
        {"esexpic.frm", box(76, 24, brown, dark)},
        {"enamewin.frm", box(180, 70, gold, dark)},
        {"eagewin.frm", box(160, 70, gold, dark)},
        {"esexwin.frm", box(160, 80, gold, dark)},
        {"eoptwin.frm", box(156, 196, gold, dark)},
        {"eradoff.frm", box(36, 36, gold, dark)},
        {"eradon.frm", box(36, 36, gold, light)},
        {"eageplu.frm", box(24, 20, gold, colour(60, 140, 60))},
        {"eagepld.frm", box(24, 20, gold, colour(30, 70, 30))},
        {"eagemiu.frm", box(24, 20, gold, colour(140, 60, 60))},
        {"eagemid.frm", box(24, 20, gold, colour(70, 30, 30))},
        {"efldupu.frm", box(20, 14, gold, steel)},
        {"efldupd.frm", box(20, 14, steel, gold)},
        {"eflddnu.frm", box(20, 14, gold, steel)},
        {"eflddnd.frm", box(20, 14, steel, gold)},
        {"eoptup.frm", box(130, 30, gold, brown)},
        {"eoptdn.frm", box(130, 30, brown, colour(80, 55, 25))},
        {"ebutup.frm", disc(15, gold, brown).rotations[0][0]},
        {"ebutdn.frm", disc(15, brown, gold).rotations[0][0]},
        {"esmlup.frm", disc(15, gold, brown).rotations[0][0]},
        {"esmldn.frm", disc(15, brown, gold).rotations[0][0]},
        {"eptsbk.frm", box(10, 10, dark, dark)},
        {"eskbk.frm", box(10, 10, dark, dark)},
        {"efldbk.frm", box(10, 10, dark, dark)},
        {"ecardbk.frm", box(10, 10, dark, dark)},
    };
    for (int i = 0; i < 50; ++i) carried[450 + i] = {frames[i].name, frmfile_single(frames[i].picture)};
    // The editor's two backgrounds: the creation screen bluish, the sheet
    // brownish, each with the card's paper and the folder's panel.
    auto editor_back = [&](uint8_t ground, uint8_t panel) {
        const uint8_t paper = colour(200, 190, 150), edge = colour(200, 180, 120);
        return frmfile_single(paint(kScreenWidth, kScreenHeight, [=](int x, int y) {
            if (x < 4 || y < 4 || x >= kScreenWidth - 4 || y >= kScreenHeight - 4) return edge;
            if (x >= 343 && x < 623 && y >= 267 && y < 447) return paper;
            if (x >= 12 && x < 330 && y >= 320 && y < 470) return panel;
            return ground;
        }));
    };
    // Each statistic's name over its counter (the rows at 37 + 33 i).
    auto named = [&](FrmDesc back) {
        static const char* const kStats[7] = {"STRENGTH", "PERCEPTION", "ENDURANCE", "CHARISMA",
                                              "INTELLIGENCE", "AGILITY", "LUCK"};
        for (int i = 0; i < 7; ++i) stamp_text(&back.rotations[0][0], 58, 28 + 33 * i, kStats[i], light);
        return back;
    };
    carried[169] = {"edtrcrte.frm", named(editor_back(colour(20, 30, 50), colour(30, 45, 70)))};
    carried[177] = {"edtredt.frm", named(editor_back(colour(45, 30, 15), colour(70, 45, 25)))};
    carried[86] = {"perkwin.frm", frmfile_single(paint(573, 230, [&](int x, int y) {
                       if (x < 3 || y < 3 || x >= 570 || y >= 227) return gold;
                       return x >= 268 && x < 560 && y >= 18 && y < 222 ? colour(200, 190, 150) : colour(30, 40, 30);
                   }))};
    // The selection: each button's label beside it.
    {
        FrmDesc select = screen(20, 40, 20, 40, 90, 40);
        FrmFrameDesc& back = select.rotations[0][0];
        stamp_text(&back, 100, 327, "TAKE", light);
        stamp_text(&back, 454, 324, "MODIFY", light);
        stamp_text(&back, 99, 429, "CREATE", light);
        stamp_text(&back, 480, 429, "BACK", light);
        stamp_text(&back, 270, 342, "PREVIOUS  NEXT", light);
        carried[174] = {"select.frm", select};
    }
    auto way = [&](uint8_t inside, const char* mark) {
        FrmFrameDesc arrow = box(20, 18, gold, inside);
        stamp_text(&arrow, 7, 5, mark, light);
        return frmfile_single(arrow);
    };
    // The premade selection's arrows, which the loot screen's bodies share:
    // marked here, over the inventory art's bare boxes.
    carried[122] = {"slu.frm", way(colour(90, 90, 200), "<")};
    carried[123] = {"sld.frm", way(colour(40, 40, 120), "<")};
    carried[124] = {"sru.frm", way(colour(200, 90, 90), ">")};
    carried[125] = {"srd.frm", way(colour(120, 40, 40), ">")};
    carried[201] = {"combat.frm", portrait(colour(200, 40, 40))};
    carried[202] = {"stealth.frm", portrait(colour(40, 40, 200))};
    carried[203] = {"diplomat.frm", portrait(colour(200, 200, 40))};
    carried[121] = {"skldxbox.frm", frmfile_single(box(185, 368, gold, colour(50, 40, 30)))};
    // The skill buttons as wide as the room left of the digits: the longest
    // label, "FIRST AID", fits.
    carried[119] = {"skldxon.frm", frmfile_single(box(92, 24, gold, brown))};
    carried[120] = {"skldxoff.frm", frmfile_single(box(92, 24, brown, gold))};
    carried[170] = {"bigdigit.frm", frmfile_single(digit_strip(false))};
}

// The card pictures (art type 10): the list names every number a card asks
// for; the set draws the statistics' and a few fixed cards.
void card_art() {
    std::map<int, std::pair<std::string, FrmDesc>> carried;
    static const char* kStats[7] = {"strength", "percept", "endur", "charisma", "intel", "agility", "luck"};
    for (int i = 0; i < 7; ++i) {
        const int shade = 60 + 25 * i;
        carried[i] = {std::string(kStats[i]) + ".frm", frmfile_single(paint(110, 110, [=](int x, int y) {
                          if (x < 10) return uint8_t(0);
                          return std::hypot(x - 60, y - 55) < 40 ? colour(shade, 30, 20) : colour(220, 210, 170);
                      }))};
    }
    for (int fixed : {7, 27, 46, 47, 54, 71}) {
        char name[16];
        std::snprintf(name, sizeof name, "card%03d.frm", fixed);
        carried[fixed] = {name, frmfile_single(box(110, 110, colour(20, 20, 20), colour(220, 210, 170)))};
    }
    std::vector<std::string>& rows = g_lists.entries[kSkilldex];
    rows.clear();
    for (int i = 0; i < kSkilldexRows; ++i) {
        auto it = carried.find(i);
        if (it == carried.end()) {
            char name[16];
            std::snprintf(name, sizeof name, "none%03d.frm", i);
            rows.push_back(name);
        } else {
            rows.push_back(it->second.first);
            carry(kSkilldex, it->second.first, it->second.second);
        }
    }
}

// The dialogue screen's art: its background with the head area's frame, the
// review window, the lower panels, the small buttons, the lights and the
// rows of the party-control and custom panels.
void dialogue_art(std::map<int, std::pair<std::string, FrmDesc>>& carried) {
    const uint8_t gold = colour(210, 170, 60), brown = colour(110, 70, 30);
    const uint8_t stone = colour(70, 66, 60), deep = colour(30, 28, 26), green = colour(40, 90, 50);
    carried[103] = {"alltlk.frm", frmfile_single(paint(kScreenWidth, kScreenHeight, [&](int x, int y) {
                        const bool head = x >= 126 && x < 514 && y >= 14 && y < 214;
                        const bool frame = x >= 120 && x < 520 && y >= 8 && y < 220;
                        if (head) return deep;
                        if (frame) return gold;
                        return (x / 16 + y / 16) % 2 == 0 ? stone : colour(80, 75, 68);
                    }))};
    carried[102] = {"review.frm", frmfile_single(box(kScreenWidth, kScreenHeight, gold, deep))};
    auto panel = [&](const char* name, uint8_t tint) {
        return std::pair<std::string, FrmDesc>{name, frmfile_single(paint(kScreenWidth, 190, [&](int x, int y) {
                                                   if (y < 3) return gold;
                                                   if (x >= 127 && x < 520 && y >= 45 && y < 162) return deep;
                                                   return (x + y) % 24 < 2 ? brown : tint;
                                               }))};
    };
    carried[99] = panel("di_talk.frm", stone);
    carried[389] = panel("di_talkp.frm", colour(60, 70, 60));
    carried[111] = panel("trade.frm", colour(70, 60, 50));
    carried[420] = panel("ptrade.frm", colour(60, 70, 50));
    carried[390] = panel("control.frm", colour(50, 60, 70));
    carried[391] = panel("custom.frm", colour(60, 50, 70));
    carried[96] = {"di_rdbt2.frm", disc(14, gold, brown)};
    carried[95] = {"di_rdbt1.frm", disc(14, brown, gold)};
    carried[97] = {"di_rest1.frm", frmfile_single(box(51, 29, gold, brown))};
    carried[98] = {"di_rest2.frm", frmfile_single(box(51, 29, brown, gold))};
    carried[89] = {"di_bgup1.frm", frmfile_single(box(35, 35, gold, green))};
    carried[90] = {"di_bgup2.frm", frmfile_single(box(35, 35, green, gold))};
    carried[87] = {"di_bgdn1.frm", frmfile_single(box(35, 37, gold, green))};
    carried[88] = {"di_bgdn2.frm", frmfile_single(box(35, 37, green, gold))};
    carried[91] = {"di_done1.frm", frmfile_single(box(82, 46, gold, green))};
    carried[92] = {"di_done2.frm", frmfile_single(box(82, 46, green, gold))};
    // The lights: bright in the middle, fading to nothing at the edges (a
    // pixel is a level of the blend, not a colour).
    auto level = [](int v) { return uint8_t(v); };
    carried[115] = {"light1.frm", frmfile_single(paint(88, 88, [&](int x, int y) {
                        const double d = std::hypot(x - 44.0, y - 44.0) / 44.0;
                        return d >= 1 ? uint8_t(0) : level(16 + int(200 * d));
                    }))};
    carried[116] = {"light2.frm", frmfile_single(paint(382, 24, [&](int x, int y) {
                        (void)x;
                        return level(40 + 8 * y);
                    }))};
    const int disposition_rows[5][3] = {{397, 395, 396}, {394, 392, 393}, {406, 404, 405}, {400, 398, 399},
                                        {403, 401, 402}};
    for (const auto& row : disposition_rows) {
        for (int k = 0; k < 3; ++k) {
            char name[24];
            std::snprintf(name, sizeof name, "dispo%03d.frm", row[k] % 1000);
            carried[row[k]] = {name, frmfile_single(box(84, 22, gold, k == 0 ? brown : k == 1 ? gold : deep))};
        }
    }
    for (int index = 407; index <= 418; ++index) {
        char name[24];
        std::snprintf(name, sizeof name, "cust%03d.frm", index % 1000);
        carried[index] = {name, frmfile_single(box(126, 22, gold, index % 2 == 0 ? brown : green))};
    }
    carried[419] = {"custpop.frm", frmfile_single(box(280, 190, gold, deep))};
}

// The keeper's talking head: a robed figure's face for each of the twelve
// animations, its moods told apart by tint (warm, plain, sour), and the
// temple behind it.
void keeper_head_art() {
    auto face = [](int mood, int mouth, int frame) {
        const int* tint = kSampleKeeperSkinRgb[mood == 1 ? 0 : mood == 7 ? 2 : 1];
        const uint8_t skin = colour(tint[0], tint[1], tint[2]);
        const uint8_t robe = colour(kSampleKeeperHeadRobeRgb[0], kSampleKeeperHeadRobeRgb[1], kSampleKeeperHeadRobeRgb[2]);
        const uint8_t dark = colour(40, 20, 20);
        return paint(160, 180, [=](int x, int y) {
            const double fx = (x - 80.0) / 52, fy = (y - 80.0) / 66;
            if (y >= 140) return std::abs(x - 80) < 70 ? robe : uint8_t(0);
            if (fx * fx + fy * fy > 1) return uint8_t(0);
            // The eyes blink on the fidget's second frame.
            if (y >= 60 && y < 66 && (std::abs(x - 58) < 7 || std::abs(x - 102) < 7)) return frame == 1 ? skin : dark;
            // The mouth opens with the lip frame.
            const int open = mouth * 2;
            if (std::abs(x - 80) < 16 + mouth && y >= 110 - open / 2 && y < 112 + open / 2) return dark;
            if (mood == 7 && y >= 50 && y < 53 && std::abs(x - 80) > 12 && std::abs(x - 80) < 34) return dark;
            return skin;
        });
    };
    struct Anim {
        const char* suffix;
        int mood;
        int frames;
        bool lips;
    };
    const Anim anims[12] = {{"gv", 1, 3, false}, {"gf1", 1, 4, false}, {"gn", 4, 3, false}, {"ng", 1, 3, false},
                            {"nf1", 4, 4, false}, {"nb", 7, 3, false}, {"bn", 4, 3, false}, {"bf1", 7, 4, false},
                            {"bv", 7, 3, false}, {"gp", 1, 9, true},  {"np", 4, 9, true},  {"bp", 7, 9, true}};
    for (const Anim& a : anims) {
        FrmDesc d;
        d.fps = 8;
        for (int f = 0; f < a.frames; ++f) d.rotations[0].push_back(face(a.mood, a.lips ? f : 0, f % 2));
        carry(kHeads, std::string("keeper") + a.suffix + ".frm", d);
    }
    const uint8_t sky = colour(40, 50, 90), pillar = colour(170, 160, 140);
    carry(kBackgrounds, "temple.frm", frmfile_single(paint(388, 200, [=](int x, int y) {
              if (x % 96 < 20 && y > 30) return pillar;
              return y < 120 ? sky : colour(90, 80, 60);
          })));
}

// The dialog boxes (small, large) and the file dialogs (load, save), in a
// teal that nothing else uses, so that a screenshot finds a box.
void dialog_art(std::map<int, std::pair<std::string, FrmDesc>>& carried) {
    const uint8_t rim = colour(kSampleBoxRimRed, kSampleBoxRimGreen, kSampleBoxRimBlue);
    const uint8_t inside = colour(kSampleBoxRed, kSampleBoxGreen, kSampleBoxBlue);
    carried[217] = {"lgdialog.frm", frmfile_single(box(300, 140, rim, inside))};
    carried[218] = {"dialog.frm", frmfile_single(box(240, 120, rim, inside))};
    carried[224] = {"loadbox.frm", frmfile_single(box(280, 220, rim, inside))};
    carried[225] = {"savebox.frm", frmfile_single(box(280, 246, rim, inside))};
}

// The world map's screen art, its six tiles, the village's town map and the
// town-list labels. The party marker, the circles and the encounter markers
// are drawn in colours no other picture uses, for the screenshot checks.
void world_map_art(std::map<int, std::pair<std::string, FrmDesc>>& carried) {
    const uint8_t gold = colour(210, 170, 60), brown = colour(110, 70, 30), black = colour(0, 0, 0);
    const uint8_t frame[2] = {colour(kSampleWmFrameRgb[0][0], kSampleWmFrameRgb[0][1], kSampleWmFrameRgb[0][2]),
                              colour(kSampleWmFrameRgb[1][0], kSampleWmFrameRgb[1][1], kSampleWmFrameRgb[1][2])};
    carried[136] = {"wmapbox.frm", frmfile_single(paint(kScreenWidth, kScreenHeight, [&](int x, int y) {
                        const bool view = x >= 22 && y >= 21 && x < 472 && y < 464;
                        if (view) return black;
                        return frame[(x / 16 + y / 16) % 2];
                    }))};
    carried[168] = {"wmaploc.frm", disc(9, colour(kSampleWmPartyRgb[0], kSampleWmPartyRgb[1], kSampleWmPartyRgb[2]), gold)};
    carried[223] = {"wmaplocp.frm", disc(9, gold, brown)};
    carried[138] = {"wmaptrav.frm", disc(7, colour(kSampleWmPartyRgb[0], kSampleWmPartyRgb[1], kSampleWmPartyRgb[2]), brown)};
    carried[139] = {"wmaptarg.frm", disc(7, colour(240, 240, 240), black)};
    const uint8_t blink = colour(kSampleWmEncounterRgb[0], kSampleWmEncounterRgb[1], kSampleWmEncounterRgb[2]);
    carried[154] = {"wmapenc0.frm", disc(11, blink, blink)};
    carried[155] = {"wmapenc1.frm", disc(11, gold, blink)};
    carried[438] = {"wmapenc2.frm", disc(11, blink, gold)};
    carried[439] = {"wmapenc3.frm", disc(11, gold, gold)};
    carried[364] = {"wmtabs.frm", frmfile_single(paint(119, 27 * 12, [&](int x, int y) {
                        return y % 27 == 0 || x == 0 ? gold : colour(40, 30, 20);
                    }))};
    carried[367] = {"wmtbedge.frm", frmfile_single(paint(119, 178, [&](int x, int y) {
                        return x < 2 || y < 2 || x >= 117 || y >= 176 ? gold : uint8_t(0);
                    }))};
    FrmDesc dial;
    for (int f = 0; f < 24; ++f) {
        dial.rotations[0].push_back(paint(60, 40, [=](int x, int y) {
            const double a = f * 3.14159265 / 12;
            const double dx = x - 30 - 15 * std::cos(a), dy = y - 20 - 15 * std::sin(a);
            return std::hypot(dx, dy) < 5 ? colour(250, 230, 120) : colour(20, 20, 60);
        }));
    }
    carried[365] = {"wmdial.frm", dial};
    carried[366] = {"wmscreen.frm", frmfile_single(box(130, 110, gold, colour(60, 50, 40)))};
    carried[363] = {"wmcarpan.frm", frmfile_single(box(130, 110, gold, colour(40, 50, 60)))};
    FrmDesc car;
    for (int f = 0; f < 4; ++f) car.rotations[0].push_back(box(40, 20, gold, colour(30 + 40 * f, 30, 30)));
    carried[433] = {"wmcar.frm", car};
    // The months' names, one 15-pixel row each, as the status device's clock
    // shows them.
    {
        FrmFrameDesc months = paint(30, 15 * 12, [&](int, int) { return black; });
        static const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
        for (int m = 0; m < 12; ++m) stamp_text(&months, 3, 15 * m + 3, kMonths[m], gold);
        carried[129] = {"months.frm", frmfile_single(months)};
    }
    for (int size = 0; size < 3; ++size) {
        const int d = 30 + 10 * size;
        const uint8_t ring = colour(kSampleWmCircleRgb[0], kSampleWmCircleRgb[1], kSampleWmCircleRgb[2]);
        carried[336 + size] = {"wmcircl" + std::to_string(size) + ".frm", frmfile_single(paint(d, d, [=](int x, int y) {
                                   const double r = std::hypot(x + 0.5 - d / 2.0, y + 0.5 - d / 2.0);
                                   return r <= d / 2.0 && r > d / 2.0 - 3 ? ring : uint8_t(0);
                               }))};
    }
    // Six tiles: the road country west, the wastes east and south.
    for (int t = 0; t < 6; ++t) {
        const int(&rgb)[2][3] = kSampleWmGroundRgb[t == 2 || t >= 3 ? 1 : 0];
        const uint8_t ground = colour(rgb[0][0], rgb[0][1], rgb[0][2]);
        const uint8_t spot = colour(rgb[1][0], rgb[1][1], rgb[1][2]);
        carried[kSampleWmTileArt + t] = {"wmtile" + std::to_string(t) + ".frm",
                                         frmfile_single(paint(350, 300, [=](int x, int y) {
                                             if (t == 4 && x >= 100 && x < 200 && y >= 100 && y < 180) {
                                                 return colour(40, 60, 160);  // the lake
                                             }
                                             return (x * 7 + y * 13) % 23 == 0 ? spot : ground;
                                         }))};
    }
    carried[kSampleWmTownMapArt] = {"wmvillag.frm", frmfile_single(paint(450, 443, [&](int x, int y) {
                                        return (x / 30 + y / 30) % 2 == 0 ? colour(120, 100, 80) : colour(100, 80, 60);
                                    }))};
    // The town list's labels, each with its place's name.
    auto town_label = [&](uint8_t inside, const char* name) {
        FrmFrameDesc label = box(80, 20, gold, inside);
        stamp_text(&label, (80 - text_width(name)) / 2, 6, name, colour(240, 230, 200));
        return frmfile_single(label);
    };
    carried[kSampleWmTownMapArt + 1] = {"wmlbtemp.frm", town_label(colour(80, 20, 20), "TEMPLE")};
    carried[kSampleWmTownMapArt + 2] = {"wmlbvill.frm", town_label(colour(20, 80, 20), "VILLAGE")};
}

// The automap window's frame (a see-through middle, where the map is drawn),
// its detail switch up (high detail) and down, the elevator panel with its
// floor button, floor numbers and the indicator's thirteen images, and the
// status device: its background, the alarm clock button, three spare frames
// and the screen saver's falling star.
void device_art(std::map<int, std::pair<std::string, FrmDesc>>& carried) {
    const uint8_t metal = colour(90, 96, 84), dark_metal = colour(50, 54, 46), light_metal = colour(150, 156, 140);
    const uint8_t black = colour(0, 0, 0), label = colour(230, 220, 170);
    // The automap: the map's dots fall between x 49 and 449 and y 8 and 408.
    {
        FrmFrameDesc frame = paint(519, 480, [&](int x, int y) {
            if (x < 3 || y < 3 || x >= 516 || y >= 477) return light_metal;
            if (x >= 46 && x < 452 && y >= 5 && y < 412) return uint8_t(0);
            const bool socket = (x >= 109 && x < 128 && y >= 452 && y < 472) ||
                                (x >= 275 && x < 294 && y >= 452 && y < 472) ||
                                (x >= 455 && x < 501 && y >= 338 && y < 416);
            return socket ? dark_metal : metal;
        });
        stamp_text(&frame, 132, 458, "SCAN", label);
        stamp_text(&frame, 298, 458, "CLOSE", label);
        stamp_text(&frame, 458, 326, "DETAIL", label);
        carried[171] = {"automap.frm", frmfile_single(frame)};
        for (int down = 0; down < 2; ++down) {
            FrmFrameDesc lever = paint(42, 74, [&](int x, int y) {
                if (x < 2 || y < 2 || x >= 40 || y >= 72) return light_metal;
                const int top = down != 0 ? 42 : 6;
                if (y >= top && y < top + 26 && x >= 6 && x < 36) return down != 0 ? metal : light_metal;
                return x >= 18 && x < 24 ? black : dark_metal;
            });
            stamp_text(&lever, 16, down != 0 ? 14 : 50, down != 0 ? "L" : "H", label);
            carried[172 + down] = {down != 0 ? "autodwn.frm" : "autoup.frm", frmfile_single(lever)};
        }
    }
    // The elevator panel: floor buttons at (13, 40 + 60 i), their numbers
    // beside them, and the indicator's window at (121, 41).
    {
        FrmFrameDesc panel = paint(220, 230, [&](int x, int y) {
            if (x < 3 || y < 3 || x >= 217 || y >= 227) return light_metal;
            if (x >= 118 && x < 206 && y >= 38 && y < 66) return black;
            for (int i = 0; i < 3; ++i) {
                if (std::hypot(x - 33.0, y - (60.0 + 60 * i)) < 24) return dark_metal;
            }
            return metal;
        });
        for (int i = 0; i < 3; ++i) {
            const char digit[2] = {char('1' + i), 0};
            stamp_text(&panel, 66, 48 + 60 * i, digit, label, 3);
        }
        stamp_text(&panel, 124, 80, "FLOOR", label);
        carried[148] = {"elvpanel.frm", frmfile_single(panel)};
        carried[141] = {"elvbtndn.frm", disc(40, colour(120, 60, 20), colour(250, 200, 80))};
        carried[142] = {"elvbtnup.frm", disc(40, colour(220, 150, 40), colour(250, 200, 80))};
        // Image k lights the k-th of thirteen cells: where the lift is.
        const uint8_t lit = colour(250, 180, 0), unlit = colour(60, 40, 10);
        carried[149] = {"elvindic.frm", frmfile_single(paint(84, 13 * 22, [&](int x, int y) {
                            const int image = y / 22, row = y % 22;
                            if (row < 3 || row >= 19 || x < 3 || x >= 81) return black;
                            const int cell = (x - 3) / 6;
                            if ((x - 3) % 6 == 5) return black;
                            return cell == image ? lit : unlit;
                        }))};
    }
    // The status device: its display area (374 x 410 at (254, 46)) a dark
    // screen, the clock's recess along the top, the menu's buttons (art 8)
    // at x 53 with their labels.
    {
        const uint8_t screen = colour(8, 28, 14), bezel = colour(30, 34, 28);
        FrmFrameDesc back = paint(kScreenWidth, kScreenHeight, [&](int x, int y) {
            if (x < 4 || y < 4 || x >= kScreenWidth - 4 || y >= kScreenHeight - 4) return light_metal;
            if (x >= 254 && x < 628 && y >= 46 && y < 456) return screen;
            if (x >= 248 && x < 634 && y >= 40 && y < 462) return bezel;
            if (x >= 14 && x < 200 && y >= 10 && y < 40) return black;
            if (x >= 40 && x < 230 && y >= 330 && y < 472) return dark_metal;
            return metal;
        });
        static const char* const kLabels[4] = {"STATUS", "AUTOMAPS", "ARCHIVES", "CLOSE"};
        static const int kRows[4] = {341, 395, 422, 449};
        for (int i = 0; i < 4; ++i) stamp_text(&back, 76, kRows[i] + 4, kLabels[i], label);
        carried[127] = {"devback.frm", frmfile_single(back)};
        auto clock_button = [&](bool down) {
            return frmfile_single(paint(28, 22, [&, down](int x, int y) {
                if (x == 0 || y == 0 || x == 27 || y == 21) return light_metal;
                const double d = std::hypot(x - 13.5, y - 10.5);
                if (d < 8 && d > 6) return down ? colour(250, 180, 0) : label;
                if (d <= 6 && ((x == 13 && y >= 5 && y <= 10) || (y == 10 && x >= 13 && x <= 17))) return label;
                return down ? dark_metal : metal;
            }));
        };
        carried[128] = {"alarmup.frm", clock_button(false)};
        carried[130] = {"alarmdn.frm", clock_button(true)};
        for (int i = 0; i < 3; ++i) {
            carried[131 + i] = {"devspar" + std::to_string(i) + ".frm", frmfile_single(box(10, 10, metal, dark_metal))};
        }
        const uint8_t star = colour(250, 250, 200), tail = colour(120, 200, 120);
        carried[226] = {"saverstr.frm", frmfile_single(paint(24, 24, [&](int x, int y) {
                            if (std::hypot(x - 5.5, y - 18.5) < 4) return star;
                            return std::abs((x - 5) - (18 - y)) <= 1 && x > 5 ? tail : uint8_t(0);
                        }))};
    }
}

// The help screen (F1): the keys and the mouse, above and below the band
// across its middle.
FrmDesc help_screen() {
    FrmDesc help = screen(10, 20, 60, 40, 80, 160);
    FrmFrameDesc& frame = help.rotations[0][0];
    const uint8_t title = colour(250, 230, 140), ink = colour(240, 240, 240);
    stamp_text(&frame, (kScreenWidth - text_width("DUNMARL II - HELP", 2)) / 2, 16, "DUNMARL II - HELP", title, 2);
    static const char* const kAbove[] = {
        "On the map",
        "  Left click     walk there, or do what the pointer shows (in interact mode)",
        "  Right click    change the pointer: move, interact (and attack in a fight)",
        "  Hold the left button on a thing in interact mode: its action menu",
        "  m  interact mode         i  inventory         c  character sheet",
        "  s  skills                p  status device     z  alarm clock (rest)",
        "  Tab  automap             Home  centre on you  arrows  scroll the view",
        "  ,  .  turn               b  change hands      n  the item's use",
        "  /  the date and time     Esc  options         Ctrl+P  pause",
    };
    static const char* const kBelow[] = {
        "Fighting",
        "  a  start a fight    space  end your turn    Enter  end the fight",
        "  Right click to the attack pointer, then click on a foe",
        "Screens",
        "  Inventory: drag items; right click to examine, hold the button for a menu",
        "  Conversation: the number keys choose what to say",
        "Keys everywhere",
        "  F1  this help      F2 F3  volume down, up      F12  screenshot",
        "  F4  save           F5  load                    F6 F7  quick save, load",
        "  Ctrl+Q  quit to the menu      + -  brightness",
        "Any key or click closes this screen.",
    };
    int y = 50;
    for (const char* line : kAbove) {
        stamp_text(&frame, 24, y, line, line[0] == ' ' ? ink : title);
        y += 16;
    }
    y = 290;
    for (const char* line : kBelow) {
        stamp_text(&frame, 24, y, line, line[0] == ' ' ? ink : title);
        y += 16;
    }
    return help;
}

// The interface list's rows the set carries, with their pictures.
void interface_art() {
    std::map<int, std::pair<std::string, FrmDesc>> carried;
    const uint8_t gold = colour(210, 170, 60), brown = colour(110, 70, 30);
    const uint8_t grey = colour(150, 150, 150), dark = colour(60, 60, 60);
    carried[2] = {"mask.frm", mask_art()};
    carried[8] = {"lilbutup.frm", disc(15, gold, brown)};
    carried[9] = {"lilbutdn.frm", disc(15, brown, gold)};
    carried[140] = {"mainmenu.frm", screen(40, 30, 20, 120, 90, 50)};
    carried[181] = {"dnarwoff.frm", arrow(false, grey)};
    carried[182] = {"dnarwon.frm", arrow(false, dark)};
    carried[199] = {"uparwoff.frm", arrow(true, grey)};
    carried[200] = {"uparwon.frm", arrow(true, dark)};
    carried[237] = {"lsgame.frm", screen(20, 30, 40, 60, 90, 120)};
    carried[238] = {"lscomwin.frm", frmfile_single(box(340, 180, gold, colour(30, 30, 30)))};
    carried[239] = {"lsnopic.frm", frmfile_single(paint(224, 133, [&](int x, int y) {
                        return (x + y) % 16 < 2 || (x - y + 400) % 16 < 2 ? grey : dark;
                    }))};
    carried[297] = {"helpscrn.frm", help_screen()};
    carried[299] = {"menuup.frm", disc(26, colour(170, 40, 30), colour(240, 200, 160))};
    carried[300] = {"menudown.frm", disc(26, colour(100, 20, 15), colour(240, 200, 160))};
    carried[309] = {"death.frm", screen(60, 0, 0, 10, 0, 0)};
    options_art(carried);
    dialogue_art(carried);
    dialog_art(carried);
    world_map_art(carried);
    device_art(carried);
    for (const BarArtEntry& e : barart_entries()) carried[e.index] = {e.name, e.frm};
    for (const BarArtEntry& e : invenart_entries()) carried[e.index] = {e.name, e.frm};
    character_screens_art(carried);
    std::vector<std::string>& rows = g_lists.entries[kInterface];
    for (int i = 0; i < kInterfaceRows; ++i) {
        auto it = carried.find(i);
        if (it == carried.end()) {
            char name[16];
            std::snprintf(name, sizeof name, "none%03d.frm", i);
            rows.push_back(name);
        } else {
            rows.push_back(it->second.first);
            carry(kInterface, it->second.first, it->second.second);
        }
    }
}

// The keeper (critter list line 7): an old man in a long robe of his own
// entry, with the fight's animations, his skin darker than the player's,
// which a screenshot finds the player by; standing, a band across his robe
// in the entry of the way he faces.
void keeper_art() {
    figure_art(
        kSampleKeeperArt, [](int) { return uint8_t(kSampleKeeperRobe); }, colour(210, 150, 110),
        colour(250, 250, 250), colour(90, 60, 40), true, colour(60, 0, 60));
    for (ArtFile& art : g_art) {
        if (art.type != kCritters || art.name != std::string(kSampleKeeperArt) + "aa.frm") continue;
        for (int r = 0; r < 6; ++r) {
            for (FrmFrameDesc& frame : art.frm.rotations[r]) {
                for (int y = 20; y < 24; ++y) {
                    for (int x = 3; x <= 16; ++x) frame.pixels[size_t(y) * frame.width + x] = uint8_t(kSampleKeeperBand[r]);
                }
            }
        }
    }
}

void world_art() {
    // Items: the stone on the floor, and its picture in the inventory.
    const uint8_t stone = colour(kSampleStoneRgb[0], kSampleStoneRgb[1], kSampleStoneRgb[2]),
                  stone_dark = colour(kSampleStoneRimRgb[0], kSampleStoneRimRgb[1], kSampleStoneRimRgb[2]);
    g_lists.entries[kItems] = {"stone.frm"};
    carry(kItems, "stone.frm", frmfile_single(paint(12, 8, [&](int x, int y) {
              const double d = std::hypot((x + 0.5 - 6) / 6, (y + 0.5 - 4) / 4);
              return d > 1 ? uint8_t(0) : d > 0.7 ? stone_dark : stone;
          })));
    g_lists.entries[kInventory] = {"istone.frm"};
    carry(kInventory, "istone.frm", frmfile_single(box(24, 16, stone_dark, stone)));
    // The club: a bar of its own colour with a darker grip.
    const uint8_t club = colour(kSampleClubRed, kSampleClubGreen, kSampleClubBlue), grip = colour(90, 50, 20);
    g_lists.entries[kItems].push_back("club.frm");
    carry(kItems, "club.frm", frmfile_single(paint(16, 6, [&](int x, int y) {
              if (y == 0 || y == 5) return x > 5 ? club : uint8_t(0);
              return x < 5 ? grip : club;
          })));
    g_lists.entries[kInventory].push_back("iclub.frm");
    carry(kInventory, "iclub.frm", frmfile_single(paint(40, 14, [&](int x, int y) {
              if (y < 2 || y > 11) return x > 14 ? club : uint8_t(0);
              return x < 14 ? grip : club;
          })));
    // The coins, the keeper's salve and his candle in the inventory, each in
    // a colour of its own: a heap of coins, a jar, a candle with its flame.
    const uint8_t coins = colour(kSampleCoinsRgb[0], kSampleCoinsRgb[1], kSampleCoinsRgb[2]);
    const uint8_t salve = colour(kSampleSalveRgb[0], kSampleSalveRgb[1], kSampleSalveRgb[2]);
    const uint8_t candle = colour(kSampleCandleRgb[0], kSampleCandleRgb[1], kSampleCandleRgb[2]);
    g_lists.entries[kInventory].push_back("icoins.frm");
    carry(kInventory, "icoins.frm", frmfile_single(paint(30, 16, [&](int x, int y) {
              return std::hypot((x + 0.5 - 15) / 15, (y + 0.5 - 10) / 6) <= 1 ? coins : uint8_t(0);
          })));
    g_lists.entries[kInventory].push_back("isalve.frm");
    carry(kInventory, "isalve.frm", frmfile_single(paint(20, 24, [&](int x, int y) {
              if (y < 4) return x >= 5 && x < 15 ? stone_dark : uint8_t(0);
              return x >= 2 && x < 18 ? salve : uint8_t(0);
          })));
    g_lists.entries[kInventory].push_back("icandle.frm");
    carry(kInventory, "icandle.frm", frmfile_single(paint(12, 30, [&](int x, int y) {
              if (y < 8) return std::hypot(x + 0.5 - 6, y + 0.5 - 5) <= 3 ? colour(250, 150, 20) : uint8_t(0);
              return x >= 3 && x < 9 ? candle : uint8_t(0);
          })));

    // The locked chest: closed at frame 0, its lid rising over two frames,
    // open at the last, where its inside shows; the lid and the inside in
    // colours of their own, the lock plate in the club's grip colour.
    {
        const uint8_t lid = colour(kSampleChestRgb[0], kSampleChestRgb[1], kSampleChestRgb[2]);
        const uint8_t inside = colour(kSampleChestOpenRgb[0], kSampleChestOpenRgb[1], kSampleChestOpenRgb[2]);
        FrmDesc chest;
        chest.fps = 10;
        for (int f = 0; f < 4; ++f) {
            chest.rotations[0].push_back(paint(28, 24, [&](int x, int y) {
                const int lid_top = 6 - 2 * f;  // the lid's top row rises as it opens
                if (y >= 10) return x >= 12 && x < 16 && y < 15 && f == 0 ? grip : lid;
                if (f == 0) return y >= 6 ? lid : uint8_t(0);
                if (y < lid_top || y >= lid_top + 4) return y >= lid_top + 4 && f == 3 ? inside : uint8_t(0);
                return lid;
            }));
        }
        g_lists.entries[kItems].push_back("chest.frm");
        carry(kItems, "chest.frm", chest);
    }
    // The keeper's holodisk: a flat disk on the floor, a square one with its
    // label in the lists.
    const uint8_t disk = colour(kSampleHolodiskRgb[0], kSampleHolodiskRgb[1], kSampleHolodiskRgb[2]);
    g_lists.entries[kItems].push_back("holodisk.frm");
    carry(kItems, "holodisk.frm", frmfile_single(paint(12, 6, [&](int x, int y) {
              return std::hypot((x + 0.5 - 6) / 6, (y + 0.5 - 3) / 3) <= 1 ? disk : uint8_t(0);
          })));
    g_lists.entries[kInventory].push_back("iholo.frm");
    carry(kInventory, "iholo.frm", frmfile_single(paint(24, 24, [&](int x, int y) {
              if (x < 2 || x >= 22 || y < 2 || y >= 22) return uint8_t(0);
              return y >= 6 && y < 10 && x >= 6 && x < 18 ? colour(250, 250, 250) : disk;
          })));

    // Critters: the player's base name at index 1; the others but the
    // temple's two fighters share its animations. The player's cloth colour
    // tells the rotation; the fighters are drawn in entries of their own.
    g_lists.critters = {{"hfjmps", 1, 1}, {"hmwarr"}, {"hfprim", 1, 0}, {"hmjmps", 1, 1},
                        {kSampleRaiderArt}, {kSampleAcolyteArt}, {kSampleWandererArt}, {kSampleKeeperArt},
                        {kSampleNoviceArt}};
    const auto& kCloth = kSamplePlayerClothRgb;
    const uint8_t skin = colour(kSamplePlayerSkinRgb[0], kSamplePlayerSkinRgb[1], kSamplePlayerSkinRgb[2]);
    figure_art(
        "hmwarr", [&](int r) { return colour(kCloth[r][0], kCloth[r][1], kCloth[r][2]); },
        skin, colour(250, 250, 250), colour(90, 60, 40), false, colour(60, 0, 60));
    // The heroine that the premade player wears.
    figure_art(
        "hfprim", [](int) { return colour(kSampleHeroineRed, kSampleHeroineGreen, kSampleHeroineBlue); },
        colour(220, 170, 130), colour(250, 250, 250), colour(90, 60, 40), true);
    club_art("hmwarr", [&](int r) { return colour(kCloth[r][0], kCloth[r][1], kCloth[r][2]); },
             skin, colour(250, 250, 250), colour(90, 60, 40), false);
    club_art("hfprim", [](int) { return colour(kSampleHeroineRed, kSampleHeroineGreen, kSampleHeroineBlue); },
             colour(220, 170, 130), colour(250, 250, 250), colour(90, 60, 40), true);
    // Once the keeper's gift (movie 3) has played, the player's figure takes
    // the art of these two base names; the sample draws them as the figures
    // they take over from, so the player looks the same.
    figure_art(
        "hmjmps", [](int r) { return colour(kCloth[r][0], kCloth[r][1], kCloth[r][2]); },
        colour(220, 170, 130), colour(250, 250, 250), colour(90, 60, 40), false, colour(60, 0, 60));
    figure_art(
        "hfjmps", [](int) { return colour(kSampleHeroineRed, kSampleHeroineGreen, kSampleHeroineBlue); },
        colour(220, 170, 130), colour(250, 250, 250), colour(90, 60, 40), true);
    club_art("hmjmps", [](int r) { return colour(kCloth[r][0], kCloth[r][1], kCloth[r][2]); },
             colour(220, 170, 130), colour(250, 250, 250), colour(90, 60, 40), false);
    club_art("hfjmps", [](int) { return colour(kSampleHeroineRed, kSampleHeroineGreen, kSampleHeroineBlue); },
             colour(220, 170, 130), colour(250, 250, 250), colour(90, 60, 40), true);
    for (const auto& [base, c] : {std::pair{kSampleRaiderArt, kSampleRaiderColours},
                                  std::pair{kSampleAcolyteArt, kSampleAcolyteColours}}) {
        const uint8_t cloth = uint8_t(c.cloth);
        figure_art(
            base, [cloth](int) { return cloth; }, uint8_t(c.skin), uint8_t(c.mark), uint8_t(c.legs), false, c.dead);
    }
    figure_art(
        kSampleWandererArt, [](int) { return colour(kSampleWandererRgb[0], kSampleWandererRgb[1], kSampleWandererRgb[2]); },
        colour(kSampleWandererSkinRgb[0], kSampleWandererSkinRgb[1], kSampleWandererSkinRgb[2]), colour(250, 250, 250), colour(90, 60, 40));
    keeper_art();
    // The novice, who may fight beside the player: his robe and his skin of
    // his own, with the fight's animations.
    figure_art(
        kSampleNoviceArt, [](int) { return colour(kSampleNoviceRobeRgb[0], kSampleNoviceRobeRgb[1], kSampleNoviceRobeRgb[2]); },
        colour(kSampleNoviceSkinRgb[0], kSampleNoviceSkinRgb[1], kSampleNoviceSkinRgb[2]), colour(250, 250, 250),
        colour(90, 60, 40), false, colour(60, 0, 60));

    // Scenery and walls of the room.
    g_lists.entries[kScenery] = {"pillar.frm", "crate.frm", "door.frm", "callpanl.frm"};
    // The door: closed at frame 0, two opening frames, open at the last
    // (only its jambs left), each in colours of its own.
    {
        FrmDesc door;
        door.fps = 10;
        const uint8_t closed = colour(kSampleDoorClosedRed, kSampleDoorClosedGreen, kSampleDoorClosedBlue);
        const uint8_t open = colour(kSampleDoorOpenRed, kSampleDoorOpenGreen, kSampleDoorOpenBlue);
        const uint8_t moving[2] = {colour(150, 110, 170), colour(170, 140, 190)};
        for (int f = 0; f < 4; ++f) {
            door.rotations[0].push_back(paint(32, 56, [&](int x, int) {
                if (f == 0) return closed;
                if (f == 3) return x < 4 || x >= 28 ? open : uint8_t(0);
                return x < 32 - 10 * f ? moving[f - 1] : uint8_t(0);
            }));
        }
        carry(kScenery, "door.frm", door);
    }
    carry(kScenery, "pillar.frm",
          frmfile_single(box(20, 50, colour(90, 80, 70), colour(190, 180, 160))));
    carry(kScenery, "crate.frm", frmfile_single(paint(30, 24, [](int x, int y) {
              return (x % 10 == 0 || y % 8 == 0) ? colour(90, 50, 20) : colour(160, 110, 50);
          })));
    // The elevator's call panel: a post with a lit button.
    carry(kScenery, "callpanl.frm", frmfile_single(paint(14, 36, [](int x, int y) {
              if (y >= 6 && y < 14 && x >= 3 && x < 11) return colour(250, 75, 25);
              return x == 0 || x == 13 || y == 0 ? colour(60, 64, 56) : colour(120, 126, 112);
          })));
    g_lists.entries[kWalls] = {"wallew.frm", "wallns.frm"};
    carry(kWalls, "wallew.frm",
          frmfile_single(box(32, 60, colour(70, 60, 50), colour(150, 130, 100))));
    carry(kWalls, "wallns.frm",
          frmfile_single(box(32, 60, colour(70, 60, 50), colour(130, 110, 90))));

    // Tiles: 0 the grid, 1 the bare ground (also "no roof"), then floors
    // and the roof.
    g_lists.entries[kTiles] = {"grid001.frm", "ground.frm", "floor1.frm", "floor2.frm",
                               "roof1.frm", "village.frm", "wastes.frm"};
    carry(kTiles, "grid001.frm", square_art(colour(0, 200, 0), 0, true));
    carry(kTiles, "ground.frm", square_art(colour(90, 70, 40), colour(100, 80, 45)));
    carry(kTiles, "floor1.frm", square_art(colour(170, 160, 140), colour(150, 140, 120)));
    carry(kTiles, "floor2.frm", square_art(colour(140, 120, 100), colour(120, 100, 80)));
    carry(kTiles, "roof1.frm", square_art(colour(150, 40, 30), colour(120, 30, 20)));
    for (const auto& [file, rgb] : {std::pair{"village.frm", kSampleVillageFloorRgb},
                                    std::pair{"wastes.frm", kSampleWastesFloorRgb}}) {
        carry(kTiles, file, square_art(colour(rgb[0][0], rgb[0][1], rgb[0][2]), colour(rgb[1][0], rgb[1][1], rgb[1][2])));
    }

    // Misc: markers; entry 12 is the art of the map script's object.
    for (int i = 0; i < 13; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "marker%02d.frm", i);
        g_lists.entries[kMisc].push_back(name);
        carry(
            kMisc, name,
            frmfile_single(box(32, 16, colour(250, 250, 250), colour(20 * i, 100, 250 - 15 * i))));
    }

    // Misc 13-20: the exit grids, a strip the colour of the world map's party.
    for (int i = 0; i < 8; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "exitgrd%d.frm", i);
        g_lists.entries[kMisc].push_back(name);
        carry(kMisc, name, frmfile_single(box(32, 16, colour(250, 250, 250), colour(200, 60, 200))));
    }
    // Misc 21-36: the loader shows an exit grid to the world map in the art
    // 16 rows further down the list than the one it is placed with. Shifted
    // down by half its height, it covers the cell of its own tile, where a
    // click walks the player onto it.
    for (int i = 21; i <= 36; ++i) g_lists.entries[kMisc].push_back("exitwrld.frm");
    FrmDesc world_exit_art = frmfile_single(
        box(32, 16, colour(250, 250, 250), colour(kSampleWmExitRgb[0], kSampleWmExitRgb[1], kSampleWmExitRgb[2])));
    for (int& shift : world_exit_art.y_shift) shift = 8;
    carry(kMisc, "exitwrld.frm", world_exit_art);
    // Misc 37: the remains a body leaves when its map was left for more than
    // six days, in the ten poses the aging picks from.
    g_lists.entries[kMisc].push_back("remains.frm");
    const FrmFrameDesc bones = box(20, 8, colour(120, 110, 90), colour(200, 190, 170));
    FrmDesc remains = frmfile_single(bones);
    remains.rotations[0].assign(10, bones);
    carry(kMisc, "remains.frm", remains);

    // The heads list and the backgrounds of the talking heads.
    g_lists.heads = {{"keeper", 1, 1, 1}};
    g_lists.entries[kBackgrounds] = {"temple.frm"};
    keeper_head_art();
    card_art();
    interface_art();
}

// ---- prototypes and the map -------------------------------------------

ProtoFileDesc proto(int type, int subtype, int index, const std::string& file, int32_t art,
                    const std::string& name, const std::string& description) {
    ProtoFileDesc p;
    p.type = type;
    p.subtype = subtype;
    p.index = index;
    p.file = file;
    p.name = name;
    p.description = description;
    p.values["fid"] = art;
    return p;
}

// The temple's two fighters: their prototypes (critter list lines after the
// keeper's), art, packets and where they stand, facing the entering tile.
struct Fighter {
    int proto_index;
    const char* file;
    const char* name;
    const char* description;
    int art_index;  // in critters.lst
    int packet;
    int hit_points;
    int experience;
    int tile;
    int rotation;
    const char* script;  // its critter script, or null
};

const std::vector<Fighter>& fighters() {
    static const std::vector<Fighter> list = {
        {2, "raider.pro", "Raider", "A raider with a notched blade.", 4, 1, 25, 40, kSampleRaiderTile, 5, "raider"},
        {3, "acolyte.pro", "Acolyte", "A nervous acolyte of the temple.", 5, 2, 18, 25, kSampleAcolyteTile, 2,
         nullptr},
    };
    return list;
}

// The temple's two fighters: the raider charges, the acolyte stays where it
// stands and flees at the first wound. Their taunts are combatai.msg lines
// from 1000 (raider) and 1100 (acolyte) up.
std::vector<AiTxtPacket> ai_packets() {
    auto packet = [](const char* name, int number, int base) {
        AiTxtPacket p;
        p.name = name;
        p.packet_num = number;
        p.max_dist = 12;
        p.min_to_hit = 20;
        p.chance = 30;
        p.color = 228;
        p.outline_color = 229;
        p.run = {base, base + 1};
        p.move = {base + 2, base + 3};
        p.attack = {base + 4, base + 5};
        p.miss = {base + 6, base + 7};
        for (int i = 0; i < 8; ++i) p.hit[i] = {base + 10 + i, base + 10 + i};
        p.body_type = "Biped";
        return p;
    };
    AiTxtPacket raider = packet("Raider", 1, 1000);
    raider.distance = "charge";
    raider.attack_who = "closest";
    AiTxtPacket acolyte = packet("Acolyte", 2, 1100);
    acolyte.distance = "stay";
    acolyte.min_hp = fighters()[1].hit_points;  // the acolyte's maximum
    // The keeper goes for whoever took the temple's stone (lines from 1200).
    AiTxtPacket keeper = packet("Keeper", kSampleKeeperPacket, 1200);
    keeper.distance = "charge";
    // The novice keeps close to the player and fights whoever attacks him
    // (lines from 1300).
    AiTxtPacket novice = packet("Novice", kSampleNovicePacket, 1300);
    novice.distance = "stay_close";
    novice.attack_who = "whomever_attacking_me";
    return {raider, acolyte, keeper, novice};
}

// A line for every number the packets' ranges name.
std::string taunts() {
    std::string text = "# What the temple's fighters say in a fight.\n";
    for (const AiTxtPacket& p : ai_packets()) {
        std::vector<AiTxtRange> ranges = {p.run, p.move, p.attack, p.miss};
        for (const AiTxtRange& r : p.hit) ranges.push_back(r);
        for (const AiTxtRange& r : ranges) {
            for (int n = r.start; n <= r.end; ++n) {
                text += "{" + std::to_string(n) + "}{}{" + p.name + " line " + std::to_string(n) + "!}\n";
            }
        }
    }
    return text;
}

// The statistics the character editor works out from a critter's primary
// ones (base 0-6), written into its prototype, which the game reads as they
// stand: without them a critter has no action points to fight with, and no
// carry weight, so that what it holds costs it the few left.
void derived_stats(ProtoFileDesc* p) {
    auto base = [p](int stat) {
        const auto it = p->values.find("base" + std::to_string(stat));
        return it != p->values.end() ? it->second : 0;
    };
    const int64_t strength = base(0), perception = base(1), endurance = base(2), agility = base(5), luck = base(6);
    p->values["base8"] = 5 + agility / 2;
    p->values["base9"] = agility;
    p->values["base11"] = std::max<int64_t>(1, strength - 5);
    p->values["base12"] = 25 + 25 * strength;
    p->values["base13"] = 2 * perception;
    p->values["base14"] = std::max<int64_t>(1, endurance / 3);
    p->values["base15"] = luck;
    p->values["base31"] = 2 * endurance;
    p->values["base32"] = 5 * endurance;
}

ProtoFileTree prototypes() {
    ProtoFileTree tree;
    tree.fallback = "You see nothing special.";
    // The line after a fight: the text, then the experience gained.
    tree.main_messages = {{480, "Nothing happens with the %s."},
                          {485, "You open the %s."},
                          {486, "You close the %s."},
                          {487, "It is locked."},
                          {490, "You see: %s."},
                          {491, "You see a dead %s."},
                          {492, "The %s lies dead."},
                          {493, "You see nothing out of the ordinary."},
                          {500, "dead"},
                          {501, "almost dead"},
                          {502, "severely wounded"},
                          {503, "wounded"},
                          {504, "unhurt"},
                          {518, "You are %s and crippled."},
                          {520, "You are %s."},
                          {522, "He is %s."},
                          {523, "She is %s."},
                          {582, "That does nothing."},
                          {597, "Something is in the way."},
                          {700, "You do not have enough action points."},
                          {905, "You cannot pick that up."},
                          {621, "%s You earn %d experience points."},
                          {622, "The fight is over."},
                          {623, "The temple is quiet again."},
                          {624, "You catch your breath."},
                          {625, "The dust settles."},
                          {626, "Not a scratch on you."},
                          // The conversation's own lines, and the trader's and companion's remarks.
                          {650, "Done"},
                          {655, "Farewell."},
                          {656, "Uh, bye."},
                          {660, "You cannot reach them from here."},
                          {661, "They are too far away to talk to."},
                          {670, "This will do."},
                          {671, "Better than nothing."},
                          {672, "If you say so."},
                          {673, "I will carry it."},
                          {674, "Fine."},
                          {677, "Hmm."},
                          {678, "As you wish."},
                          {903, "I have nothing to trade."},
                          {913, "We share what we carry already."}};
    // The kinds of critters the player can kill: names, then descriptions.
    static const char* const kKillTypes[19] = {
        "Men",      "Women",    "Children", "Hounds",   "Lizards",  "Rats",     "Spiders",
        "Beetles",  "Wolves",   "Bandits",  "Revenants", "Robots",  "Serpents", "Toads",
        "Crabs",    "Bats",     "Golems",   "Boars",    "Wraiths",
    };
    for (int type = 0; type < 19; ++type) {
        tree.main_messages[1450 + type] = kKillTypes[type];
        tree.main_messages[1469 + type] = std::string("How many ") + kKillTypes[type] + " you have slain.";
    }
    ProtoFileDesc stone =
        proto(0, 5, 1, "stone.pro", fid(kItems, 0), "Stone", "A smooth grey stone.");
    stone.values["inventory_fid"] = fid(kInventory, 0);
    stone.values["weight"] = 1;
    tree.protos.push_back(stone);
    ProtoFileDesc keeper = proto(1, 0, kSamplePidKeeper & 0xFFFFFF, "keeper.pro", fid(kCritters, kKeeperArtIndex),
                                 "Keeper", "An old keeper of the temple.");
    // Eyes to see who takes the stone, and the hit points and packet of a fight.
    for (int stat = 0; stat < 7; ++stat) keeper.values["base" + std::to_string(stat)] = 5;
    keeper.values["base7"] = kSampleKeeperHitPoints;
    // A team of his own: he joins nobody's fight until he goes for whoever
    // took the stone.
    keeper.values["team"] = kKeeperTeam;
    keeper.values["ai_packet"] = kSampleKeeperPacket;
    derived_stats(&keeper);
    // He trades (the barter flag) and talks with his own head (heads list 0).
    keeper.values["critter_flags"] = 0x02;
    keeper.values["head_fid"] = (8 << 24) | 0;
    tree.protos.push_back(keeper);
    // The temple's two fighters, of the enemy team, with the packets of
    // data\ai.txt; the acolyte's hit points are its packet's min_hp. Their
    // action points, sequence and carry weight come from their statistics
    // as the keeper's do: without them each had one action point, a step
    // a turn and never a punch.
    for (const Fighter& f : fighters()) {
        ProtoFileDesc p = proto(1, 0, f.proto_index, f.file, fid(kCritters, f.art_index), f.name, f.description);
        for (int stat = 0; stat < 7; ++stat) p.values["base" + std::to_string(stat)] = 5;
        derived_stats(&p);
        p.values["base7"] = f.hit_points;
        p.values["ai_packet"] = f.packet;
        p.values["team"] = 1;
        p.values["body_type"] = 0;
        p.values["kill_experience"] = f.experience;
        tree.protos.push_back(p);
    }
    // The keeper's novice, who joins the player once the raider is gone, and
    // the two prototypes he grows into (data\party.txt): each level a little
    // stronger and sturdier; a team of his own until he joins.
    const char* const kNovices[3][2] = {{"novice.pro", "Novice"},
                                        {"novice2.pro", "Seasoned novice"},
                                        {"novice3.pro", "Tried novice"}};
    for (int level = 0; level < 3; ++level) {
        ProtoFileDesc novice = proto(1, 0, (kSamplePidNovice & 0xFFFFFF) + level, kNovices[level][0],
                                     fid(kCritters, kNoviceArtIndex), kNovices[level][1], "A novice of the temple.");
        for (int stat = 0; stat < 7; ++stat) novice.values["base" + std::to_string(stat)] = 5;
        novice.values["base0"] = 4 + level;
        novice.values["base7"] = kNoviceHitPoints + 5 * level;
        novice.values["team"] = kSampleNoviceTeam;
        novice.values["ai_packet"] = kSampleNovicePacket;
        novice.values["body_type"] = 0;
        derived_stats(&novice);
        tree.protos.push_back(novice);
    }
    // The wanderers of the wastes' encounters: peaceful, of their own team.
    ProtoFileDesc wanderer = proto(1, 0, kSamplePidWanderer & 0xFFFFFF, "wanderer.pro", fid(kCritters, kWandererArtIndex), "Wanderer",
                                   "A wanderer of the wastes.");
    for (int stat = 0; stat < 7; ++stat) wanderer.values["base" + std::to_string(stat)] = 5;
    wanderer.values["base7"] = 20;
    wanderer.values["team"] = 5;
    tree.protos.push_back(wanderer);
    tree.protos.push_back(
        proto(2, 5, 1, "pillar.pro", fid(kScenery, 0), "Pillar", "A worn stone pillar."));
    tree.protos.push_back(
        proto(2, 5, 2, "crate.pro", fid(kScenery, 1), "Crate", "A crate of old offerings."));
    ProtoFileDesc door = proto(2, 0, 3, "door.pro", fid(kScenery, 2), "Door", "A heavy temple door.");
    door.values["action_flags"] = 0x800;  // it can be used
    door.values["open_flags"] = 0;
    tree.protos.push_back(door);
    ProtoFileDesc panel = proto(2, 5, kSamplePidCallPanel & 0xFFFFFF, "callpanl.pro", fid(kScenery, 3), "Call panel",
                                "The panel that calls the temple's lift.");
    panel.values["action_flags"] = 0x800;  // it can be used
    tree.protos.push_back(panel);
    tree.protos.push_back(proto(3, 0, 1, "wallew.pro", fid(kWalls, 0), "Wall", "A temple wall."));
    tree.protos.push_back(proto(3, 0, 2, "wallns.pro", fid(kWalls, 1), "Wall", "A temple wall."));
    tree.protos.push_back(proto(4, 0, 1, "floor.pro", fid(kTiles, 2), "Floor", "Flagstones."));
    tree.protos.push_back(proto(5, 0, 1, "marker.pro", fid(kMisc, 0), "Marker", "A marker."));
    tree.protos.push_back(proto(5, 0, 4, "remains.pro", fid(kMisc, 37), "Remains", "What is left of a body."));
    // The exit grids (misc 16-23), each with its own art.
    for (int i = 0; i < 8; ++i) {
        tree.protos.push_back(proto(5, 0, 16 + i, "exitgrd" + std::to_string(i) + ".pro", fid(kMisc, 13 + i),
                                    "Exit Grid", "A way out."));
    }
    // Money and a healing drug for the inventory and barter screens: the drug
    // heals at once and again an hour later, and makes nobody addicted.
    ProtoFileDesc money = proto(0, 5, kSampleMoneyLine, "money.pro", fid(kItems, 0), "Coins", "Temple coins.");
    money.values["inventory_fid"] = fid(kInventory, kCoinsPicture);
    money.values["cost"] = 1;
    tree.protos.push_back(money);
    // The keeper's candles, which he sells beside the salves.
    ProtoFileDesc candle = proto(0, 5, kSampleCandleLine, "candle.pro", fid(kItems, 0), "Candle", "A tallow candle.");
    candle.values["inventory_fid"] = fid(kInventory, kCandlePicture);
    candle.values["weight"] = 1;
    candle.values["cost"] = 2;
    tree.protos.push_back(candle);
    // The club: swung, small damage, 3 action points, reach 1, no magazine.
    ProtoFileDesc club = proto(0, 3, kSampleClubLine, "club.pro", fid(kItems, 1), "Club", "A heavy wooden club.");
    club.values["inventory_fid"] = fid(kInventory, 1);
    club.values["weight"] = 3;
    club.values["action_flags"] = 3;  // swing
    club.values["animation_code"] = kSampleClubCode;
    club.values["min_damage"] = 1;
    club.values["max_damage"] = 4;
    club.values["range_primary"] = 1;
    club.values["ap_primary"] = 3;
    club.values["perk"] = -1;
    club.values["projectile_pid"] = -1;
    club.values["ammo_pid"] = -1;
    tree.protos.push_back(club);
    // Examining an item tells its weight.
    tree.main_messages[540] = "It weighs %d pounds.";
    tree.main_messages[541] = "It weighs %d pound.";
    ProtoFileDesc salve = proto(0, 2, kSampleSalveLine, "salve.pro", fid(kItems, 0), "Salve", "A healing salve.");
    salve.values["inventory_fid"] = fid(kInventory, kSalvePicture);
    salve.values["weight"] = 1;
    salve.values["cost"] = 10;
    salve.values["action_flags"] = 0x800;  // it can be used
    salve.values["stat0"] = 35;
    salve.values["stat1"] = -1;
    salve.values["stat2"] = -1;
    salve.values["amount0"] = 10;
    salve.values["duration1"] = 60;
    salve.values["amount1_0"] = 5;
    salve.values["withdrawal_effect"] = -1;
    tree.protos.push_back(salve);
    // The chest in the hall: too heavy to carry, opened where it stands.
    ProtoFileDesc chest = proto(0, 1, kSampleChestLine, "chest.pro", fid(kItems, kChestArt), "Chest",
                                "An old chest with a heavy lock.");
    chest.values["weight"] = 60;
    chest.values["max_size"] = 50;
    tree.protos.push_back(chest);
    ProtoFileDesc holodisk = proto(0, 5, kSampleHolodiskLine, "holodisk.pro", fid(kItems, kHolodiskArt), "Holodisk",
                                   "The keeper's notes, on a holodisk.");
    holodisk.values["inventory_fid"] = fid(kInventory, kHolodiskPicture);
    holodisk.values["weight"] = 1;
    tree.protos.push_back(holodisk);
    tree.list_lines[0] = kSampleSalveLine;
    return tree;
}

MapObjectDesc placed(int32_t id, int32_t tile, int32_t art, int32_t pid) {
    MapObjectDesc o;
    o.id = id;
    o.tile = tile;
    o.fid = art;
    o.pid = pid;
    return o;
}

constexpr int kEnteringTile = kSampleEnteringTile;
// A lockable object's locked bit, in a container's item flag word.
constexpr uint32_t kLockedFlag = 0x2000000;
// The first id of the map's item scripts: type 3 in the top bits.
constexpr int32_t kScriptTypeItemSid = 3 << 24;
constexpr int kRoomFirst = 45;  // squares 45-54 in both directions
constexpr int kRoomLast = 54;

}  // namespace

WmfWorld sample_world() {
    WmfWorld w;
    auto map = [](const char* lookup, const char* name, bool saved) {
        WmfMap m;
        m.lookup_name = lookup;
        m.map_name = name;
        m.saved = saved ? "yes" : "no";
        return m;
    };
    WmfMap encounter = map("Wastes Encounter", "wastes", false);
    encounter.start_points = {{0, kSampleEnteringTile}};
    encounter.music = "23world";
    w.maps = {encounter, map("Far Camp", "farcamp", true), map("Far Tower", "fartower", true),
              map("Village", "village", true), map("Far Cave", "farcave", true), map("Far Mine", "farmine", true),
              map("Temple", "artemple", true)};
    w.maps[kSampleMapTemple].music = "07desert";
    w.areas.resize(2);
    WmfArea& temple = w.areas[kSampleAreaTemple];
    temple.name = "Temple";
    // The circle's middle is the new game's position 173, 122 (an area's
    // position is its circle's corner, 22, 21 off the world's pixels).
    temple.x = 173 + 22 - 25;
    temple.y = 122 + 21 - 25;
    temple.size = "large";
    temple.shown = true;
    temple.label_art = kSampleWmTownMapArt + 1;
    temple.entrances = {{true, -1, -1, "Temple", 0, -1, 0}};
    WmfArea& village = w.areas[kSampleAreaVillage];
    village.name = "Village";
    village.x = 380;
    village.y = 160;
    village.size = "medium";
    village.shown = true;
    village.townmap_art = kSampleWmTownMapArt;
    village.label_art = kSampleWmTownMapArt + 2;
    village.entrances = {{true, 200, 200, "Village", 0, -1, 0}, {false, 300, 120, "Village", 0, -1, 2}};
    w.frequencies = {0, 5, 10, 20, 40, 100};
    w.terrains = {{"Road", 1, {}}, {"Wastes", 2, {"Wastes Encounter"}}};
    WmfTable table;
    table.lookup_name = "Wastes Wanderers";
    table.maps = {"Wastes Encounter"};
    WmfEntry wanderers;
    wanderers.chance = 100;
    wanderers.groups = "(2-3) Wanderers nothing";
    wanderers.scenery = "light";
    table.entries = {wanderers};
    w.tables = {table};
    WmfType type;
    type.name = "Wanderers";
    type.position = "huddle, spacing:2";
    type.rows = {"ratio:100, pid:" + std::to_string(kSamplePidWanderer)};
    type.team = 5;
    w.types = {type};
    w.tiles_per_row = 3;
    const WmfSubtile road{"Road", "no_fill", "none", "none", "none", "Wastes Wanderers"};
    const WmfSubtile wastes{"Wastes", "no_fill", "forced", "forced", "forced", "Wastes Wanderers"};
    for (int t = 0; t < 6; ++t) {
        WmfTile tile = wmf_tile(kSampleWmTileArt + t, t == 0 || t == 1 ? road : wastes);
        if (t == 2 || t >= 3) tile.encounter_difficulty = 100;
        if (t == 4) tile.walk_mask = "lake";
        w.tiles.push_back(tile);
    }
    return w;
}

const std::vector<ScriptListLine>& sample_scripts() {
    static const std::vector<ScriptListLine> lines = {
        {"player", 0, "the player"},
        {"artemple", 0, "the temple's map script"},
        {"keeper", 4, "the keeper at the altar"},
        {"tplfloor", 1, "the worn floor of the temple"},
        {"pillar", 0, "the temple's pillars"},
        {"stone", 0, "the stone by the altar"},
        {"wastes", 0, "the wastes' map script"},
        {"elevpanl", 0, "the temple's lift panels"},
        {"chest", 0, "the locked chest in the hall"},
        {"raider", 0, "the raider in the hall"},
        {"novice", 0, "the keeper's novice"},
    };
    return lines;
}

namespace {

// An exit grid to the world map on the tile.
MapObjectDesc world_exit(int32_t id, int32_t tile) {
    MapObjectDesc grid = placed(id, tile, fid(kMisc, 13), kSamplePidExitGrid);
    grid.kind = kMapObjectExitGrid;
    grid.words = {-1, 0, 0, 0};
    return grid;
}

// A plain outdoor map: squares of its floor around the entering tile and a
// row of exit grids to the world map along its southern edge.
bool outdoor_map(const char* name, const char* script, uint32_t floor, Bytes* map, std::string* error) {
    MapFileDesc desc;
    desc.script_index = script != nullptr ? scriptlist_index(sample_scripts(), script) + 1 : 0;
    desc.name = name;
    desc.entering_tile = kEnteringTile;
    desc.map_vars = {0, 0};
    desc.elevations[1].stored = false;
    desc.elevations[2].stored = false;
    for (int row = kRoomFirst - 5; row <= kRoomLast + 5; ++row) {
        for (int column = kRoomFirst - 5; column <= kRoomLast + 5; ++column) {
            desc.elevations[0].squares.push_back({row * 100 + column, floor | 1u << 16});
        }
    }
    int32_t id = 1;
    for (int column = 96; column <= 104; ++column) {
        desc.elevation_objects[0].push_back(world_exit(id++, 110 * 200 + column));
    }
    return mapfile_build(desc, map, error);
}

bool sample_map(Bytes* map, std::string* error) {
    MapFileDesc desc;
    desc.script_index = scriptlist_index(sample_scripts(), "artemple") + 1;
    MapFileScript trap;
    trap.type = 1;
    trap.sid = 1 << 24;
    trap.place = kSampleTrapTile;  // elevation 0
    trap.radius = 0;
    trap.script_index = scriptlist_index(sample_scripts(), "tplfloor");
    desc.scripts.push_back(trap);
    std::vector<MapObjectDesc>& level = desc.elevation_objects[0];
    int32_t id = 1;
    for (int column = 92; column <= 106; column += 2) {
        // The door stands in the gap of the wall.
        if (column == kSampleDoorTile % 200) continue;
        level.push_back(placed(id++, 90 * 200 + column, fid(kWalls, 0), (3 << 24) | 1));
    }
    MapObjectDesc door = placed(id++, kSampleDoorTile, fid(kScenery, 2), (2 << 24) | 3);
    door.kind = kMapObjectOneWord;  // its state word: closed, unlocked
    door.words = {0};
    level.push_back(door);
    for (int row = 92; row <= 106; row += 2) {
        level.push_back(placed(id++, row * 200 + 90, fid(kWalls, 1), (3 << 24) | 2));
    }
    // Each pillar and the stone own an item script record.
    int32_t item_sid = kScriptTypeItemSid;
    auto give_script = [&](MapObjectDesc* obj, const char* script) {
        MapFileScript record;
        record.type = 3;
        record.sid = item_sid++;
        record.owner_id = obj->id;
        record.script_index = scriptlist_index(sample_scripts(), script);
        desc.scripts.push_back(record);
        obj->script_id = record.sid;
    };
    for (int column : {95, 105}) {
        MapObjectDesc pillar = placed(id++, 95 * 200 + column, fid(kScenery, 0), (2 << 24) | 1);
        give_script(&pillar, "pillar");
        level.push_back(pillar);
    }
    level.push_back(placed(id++, 104 * 200 + 104, fid(kScenery, 1), (2 << 24) | 2));
    // Critters own critter script records: the keeper's number 1 of the type
    // (number 0 is the player's), the raider's 2, the novice's 3.
    auto give_critter_script = [&](MapObjectDesc* obj, int number, const char* script) {
        MapFileScript record;
        record.type = 4;
        record.sid = (4 << 24) | number;
        record.owner_id = obj->id;
        record.script_index = scriptlist_index(sample_scripts(), script);
        desc.scripts.push_back(record);
        obj->script_id = record.sid;
    };
    for (const Fighter& f : fighters()) {
        MapObjectDesc c = placed(id++, f.tile, fid(kCritters, f.art_index), (1 << 24) | f.proto_index);
        c.rotation = f.rotation;
        c.kind = kMapObjectCritter;
        // Nothing taken last turn, no state, no action points, no damage, the
        // packet, the team, no attacker, full hit points, no radiation or poison.
        c.words = {0, 0, 0, 0, f.packet, 1, -1, f.hit_points, 0, 0};
        if (f.script != nullptr) give_critter_script(&c, 2, f.script);
        level.push_back(c);
    }
    // The keeper near the altar, with his critter script (his reaction in its
    // local variable 0) and the goods he sells.
    MapObjectDesc keeper = placed(id++, kSampleKeeperTile, fid(kCritters, kKeeperArtIndex), kSamplePidKeeper);
    keeper.rotation = kSampleKeeperRotation;
    keeper.kind = kMapObjectCritter;
    keeper.words = {0, 0, 0, 0, kSampleKeeperPacket, kKeeperTeam, -1, kSampleKeeperHitPoints, 0, 0};
    MapObjectDesc salves = placed(id++, -1, fid(kItems, 0), kSampleSalveLine);
    MapObjectDesc candles = placed(id++, -1, fid(kItems, 0), kSampleCandleLine);
    candles.kind = kMapObjectOneWord;  // a misc item's charges
    candles.words = {0};
    keeper.inventory = {{kSampleKeeperSalves, salves}, {kSampleKeeperCandles, candles}};
    give_critter_script(&keeper, 1, "keeper");
    level.push_back(keeper);
    // The temple's south door leads out to the world map.
    for (int column = 99; column <= 101; ++column) level.push_back(world_exit(id++, 108 * 200 + column));
    MapObjectDesc stone = placed(id++, 102 * 200 + 98, fid(kItems, 0), 1);
    stone.kind = kMapObjectOneWord;  // a misc item's charges
    stone.words = {0};
    give_script(&stone, "stone");
    level.push_back(stone);
    MapObjectDesc club = placed(id++, kSampleClubTile, fid(kItems, 1), kSampleClubLine);
    club.kind = kMapObjectWeapon;  // no rounds, no ammunition
    club.words = {0, -1};
    level.push_back(club);
    // The chest, locked (its item flag word), with the keeper's holodisk in it
    // and the script that lets the Lockpick skill open its lock.
    MapObjectDesc chest = placed(id++, kSampleChestTile, fid(kItems, kChestArt), kSampleChestLine);
    chest.word0 = kLockedFlag;
    MapObjectDesc holodisk = placed(id++, -1, fid(kItems, kHolodiskArt), kSampleHolodiskLine);
    holodisk.kind = kMapObjectOneWord;  // a misc item's charges
    holodisk.words = {0};
    chest.inventory = {{1, holodisk}};
    give_script(&chest, "chest");
    level.push_back(chest);
    // The keeper's novice, a little way off him, with the script that has him
    // join the player when the keeper sends him.
    MapObjectDesc novice = placed(id++, kSampleNoviceTile, fid(kCritters, kNoviceArtIndex), kSamplePidNovice);
    novice.rotation = kSampleNoviceRotation;
    novice.kind = kMapObjectCritter;
    novice.words = {0, 0, 0, 0, kSampleNovicePacket, kSampleNoviceTeam, -1, kNoviceHitPoints, 0, 0};
    give_critter_script(&novice, 3, "novice");
    level.push_back(novice);

    // The lift: the landing north of the hall's door, the cellar below and
    // the roof above, each with walls along two sides and a call panel
    // beside the tile a ride arrives on.
    struct Floor {
        int first_row, last_row, first_column, last_column;  // squares
    };
    static const Floor kLanding = {35, 44, 48, 53};
    static const Floor kLiftFloors[3] = {kLanding, {53, 59, 48, 56}, {40, 47, 52, 60}};
    for (int e = 1; e < 3; ++e) {
        const Floor& f = kLiftFloors[e];
        for (int column = 2 * f.first_column; column <= 2 * f.last_column + 1; column += 2) {
            desc.elevation_objects[e].push_back(
                placed(id++, 2 * f.first_row * 200 + column, fid(kWalls, 0), (3 << 24) | 1));
        }
        for (int row = 2 * f.first_row + 2; row <= 2 * f.last_row + 1; row += 2) {
            desc.elevation_objects[e].push_back(
                placed(id++, row * 200 + 2 * f.first_column, fid(kWalls, 1), (3 << 24) | 2));
        }
    }
    for (int e = 0; e < 3; ++e) {
        MapObjectDesc panel = placed(id++, kSampleCallPanelTiles[e], fid(kScenery, 3), kSamplePidCallPanel);
        give_script(&panel, "elevpanl");
        desc.elevation_objects[e].push_back(panel);
    }

    desc.name = "artemple.map";
    desc.entering_tile = kEnteringTile;
    desc.map_vars = {0, 0};
    auto floors = [&](int elevation, const Floor& f) {
        for (int row = f.first_row; row <= f.last_row; ++row) {
            for (int column = f.first_column; column <= f.last_column; ++column) {
                const uint32_t floor = (row + column) % 2 == 0 ? 2 : 3;
                desc.elevations[elevation].squares.push_back({row * 100 + column, floor | 1u << 16});
            }
        }
    };
    for (int row = kRoomFirst; row <= kRoomLast; ++row) {
        for (int column = kRoomFirst; column <= kRoomLast; ++column) {
            const uint32_t floor = (row + column) % 2 == 0 ? 2 : 3;
            const bool roofed = row <= kRoomFirst + 2 && column <= kRoomFirst + 2;
            desc.elevations[0].squares.push_back(
                {row * 100 + column, floor | (roofed ? 4u : 1u) << 16});
        }
    }
    for (int e = 0; e < 3; ++e) floors(e, kLiftFloors[e]);
    return mapfile_build(desc, map, error);
}

// ---- characters ----------------------------------------------------------

GcdFileDesc character(const std::string& name, int strength, int tag, int trait, int gender) {
    GcdFileDesc c;
    for (int stat = 0; stat < 7; ++stat) c.critter[kGcdBaseStats + stat] = 5;
    c.critter[kGcdBaseStats] = strength;
    c.critter[kGcdBaseStats + 7] = 30;   // hit points
    c.critter[kGcdBaseStats + 33] = 25;  // age
    c.critter[kGcdBaseStats + 34] = gender;  // 1 a woman
    c.name = name;
    c.tags[0] = tag;
    c.tags[1] = tag + 3;
    c.traits[0] = trait;
    c.unspent_points = 0;
    return c;
}

// ---- the sounds and the loose files --------------------------------------

struct Tone {
    double hz, right_hz;
    int ms, amp;
};

struct Sound {
    const char* path;
    bool stereo;
    std::vector<Tone> tones;
};

const std::vector<Sound>& sounds() {
    // The main menu's music (the right channel a fifth above the left), the
    // map's wind, the clicks of the buttons and the player's idle fidget
    // (the effect name of the player's art, standing and unarmed).
    static const std::vector<Sound> list = {
        {"sound/music/07desert.ACM",
         true,
         {{220, 330, 400, 6000},
          {247, 370, 400, 6000},
          {262, 392, 400, 6000},
          {294, 440, 400, 6000},
          {330, 494, 600, 6000},
          {294, 440, 400, 6000},
          {262, 392, 400, 6000},
          {220, 330, 800, 6000}}},
        {"sound/music/wind2.ACM",
         true,
         {{55, 58, 1500, 1500}, {49, 52, 1500, 1400}, {58, 62, 1500, 1500}}},
        {"sound/sfx/HMWARRAA.ACM", false, {{300, 0, 60, 3000}, {260, 0, 80, 2500}}},
        {"sound/sfx/ib1p1xx1.ACM", false, {{1800, 0, 12, 9000}, {900, 0, 20, 5000}}},
        {"sound/sfx/ib1lu1x1.ACM", false, {{900, 0, 12, 7000}, {1800, 0, 10, 4000}}},
        {"sound/sfx/ib2p1xx1.ACM", false, {{1500, 0, 12, 9000}, {750, 0, 20, 5000}}},
        {"sound/sfx/ib2lu1x1.ACM", false, {{750, 0, 12, 7000}, {1500, 0, 10, 4000}}},
        {"sound/sfx/ib3p1xx1.ACM", false, {{1200, 0, 12, 9000}, {600, 0, 20, 5000}}},
        {"sound/sfx/ib3lu1x1.ACM", false, {{600, 0, 12, 7000}, {1200, 0, 10, 4000}}},
        {"sound/sfx/butin1.ACM", false, {{2000, 0, 20, 6000}}},
        {"sound/music/akiss.ACM", true, {{196, 294, 600, 5000}, {220, 330, 600, 5000}, {247, 370, 900, 5000}}},
        {"sound/music/10labone.ACM", true, {{165, 247, 900, 5000}, {147, 220, 900, 5000}}},
        {"sound/sfx/nmselec0.ACM", false, {{700, 0, 30, 8000}, {0, 0, 10, 8000}}},
        {"sound/sfx/nmselec1.ACM", false, {{1000, 0, 30, 8000}, {0, 0, 10, 8000}}},
        {"sound/sfx/iisxxxx1.ACM", false, {{1400, 0, 15, 7000}, {2100, 0, 10, 4000}}},
        {"sound/sfx/isdxxxx1.ACM", false, {{1100, 0, 10, 6000}, {1650, 0, 10, 4000}}},
        // The status device opening, and the lift's travel over one floor and
        // over two.
        {"sound/sfx/koron.ACM", false, {{660, 0, 40, 6000}, {990, 0, 40, 6000}, {1320, 0, 60, 5000}}},
        {"sound/sfx/ELV1_1.ACM", false, {{110, 0, 400, 5000}, {98, 0, 400, 4000}}},
        {"sound/sfx/ELV1_2.ACM", false, {{110, 0, 300, 5000}, {123, 0, 300, 5000}, {98, 0, 400, 4000}}},
        // The keeper's spoken greeting: seven syllable-like tones of 150 ms,
        // which its lip file follows.
        {"sound/speech/keeper/greet.ACM",
         false,
         {{180, 0, 150, 7000},
          {220, 0, 150, 7000},
          {200, 0, 150, 7000},
          {240, 0, 150, 7000},
          {190, 0, 150, 7000},
          {210, 0, 150, 7000},
          {170, 0, 150, 7000}}},
    };
    return list;
}

void make_dirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') plat_mkdir(path.substr(0, i).c_str());
    }
}

bool write_loose(const std::string& root, const std::string& name, const Bytes& bytes) {
    const std::string path = root + "/" + name;
    const size_t slash = path.find_last_of('/');
    make_dirs(path.substr(0, slash));
    return hostfile_write(path.c_str(), bytes);
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool read_source(const std::string& name, std::string* text, std::string* error) {
    const std::string path = std::string(sample_source_folder()) + "/" + name;
    if (hostfile_read(path.c_str(), text)) return true;
    *error = "cannot read " + path;
    return false;
}

struct Writer {
    std::string root;
    std::string* error;
    Entries master;
    Entries critter;
    std::map<std::string, Bytes> loose;  // host paths relative to root

    bool fail(const std::string& why) {
        *error = why;
        return false;
    }

    bool add_source_text(const std::string& entry, const std::string& source) {
        std::string text;
        if (!read_source(source, &text, error)) return false;
        master[entry] = text_bytes(text);
        return true;
    }

    bool art() {
        world_art();
        for (int type = 0; type < kArtLstTypes; ++type) {
            const std::string folder = std::string("art\\") + artlst_folder(type) + "\\";
            Entries& into = type == kCritters ? critter : master;
            into[folder + artlst_folder(type) + ".lst"] = text_bytes(artlst_text(g_lists, type));
        }
        for (const ArtFile& a : g_art) {
            Bytes bytes;
            if (!frmfile_build(a.frm, &bytes)) return fail("cannot lay out " + a.name);
            Entries& into = a.type == kCritters ? critter : master;
            into[std::string("art\\") + artlst_folder(a.type) + "\\" + a.name] = std::move(bytes);
        }
        return true;
    }

    bool palettes() {
        // The death screen's table runs to red, the help screen's to blue.
        uint8_t death[768], help[768];
        for (int i = 0; i < 768; i += 3) {
            const uint8_t* p = g_palette + i;
            const bool unused = p[0] > 63 || p[1] > 63 || p[2] > 63;
            for (int c = 0; c < 3; ++c) {
                death[i + c] = unused ? p[c] : uint8_t(c == 0 ? p[0] : p[c] / 3);
                help[i + c] = unused ? p[c] : uint8_t(c == 2 ? p[2] : p[c] / 2);
            }
        }
        Bytes bytes;
        if (!colorpal_build(death, false, &bytes)) return fail("cannot build death.pal");
        master["art\\intrface\\death.pal"] = bytes;
        if (!colorpal_build(help, false, &bytes)) return fail("cannot build helpscrn.pal");
        master["art\\intrface\\helpscrn.pal"] = bytes;
        // The still slides keep the game's colours under their own names.
        if (!colorpal_build(g_palette, false, &bytes)) return fail("cannot build slide1.pal");
        master["art\\intrface\\slide1.pal"] = bytes;
        master["art\\intrface\\slide2.pal"] = bytes;
        if (!colorpal_build(g_palette, true, &bytes)) return fail("cannot build color.pal");
        loose["color.pal"] = bytes;
        return true;
    }

    bool protos() {
        std::vector<ProtoFileTreeFile> files;
        if (protofile_tree_files(prototypes(), &files, error) != 0) return false;
        for (ProtoFileTreeFile& f : files) {
            std::string name = f.path;
            for (char& c : name) c = c == '/' ? '\\' : c;
            master[name] = std::move(f.bytes);
        }
        return true;
    }

    bool texts() {
        const std::string game = "text\\english\\game\\";
        for (const char* msg : {"misc.msg", "map.msg", "DBOX.MSG", "LSGAME.MSG", "editor.msg", "options.msg", "combat.msg",
                                "stat.msg", "skill.msg", "trait.msg", "perk.msg", "item.msg", "scrname.msg", "script.msg"}) {
            if (!add_source_text(game + msg, std::string("text/") + msg)) return false;
        }
        for (const char* msg : {"keeper.msg", "artemple.msg", "chest.msg", "raider.msg", "novice.msg"}) {
            if (!add_source_text(std::string("text\\english\\dialog\\") + msg, std::string("text/") + msg)) {
                return false;
            }
        }
        if (!add_source_text(game + "skilldex.msg", "text/skilldex.msg")) return false;
        for (const char* msg : {"custom.msg", "inventry.msg", "korvex.msg", "quests.msg"}) {
            if (!add_source_text(game + msg, std::string("text/") + msg)) return false;
        }
        master["data\\ai.txt"] = text_bytes(aitxt_text(ai_packets()));
        if (!add_source_text(game + "worldmap.msg", "text/worldmap.msg")) return false;
        world_tables();
        karma_tables();
        device_tables();
        master[game + "combatai.msg"] = text_bytes(taunts());
        master[game + "intrface.msg"] = text_bytes(barart_intrface_msg());
        deaths();
        slides();
        if (!add_source_text("text\\english\\credits.txt", "text/credits.txt") ||
            !add_source_text("text\\english\\quotes.txt", "text/quotes.txt")) {
            return false;
        }
        return add_source_text("text\\english\\cuts\\death1.TXT", "text/death1.TXT") && global_vars() &&
               add_source_text("data\\badwords.txt", "text/badwords.txt") &&
               add_party();
    }

    // The world: the tables of maps, areas and the world's tiles, and the
    // lake's walk mask.
    void world_tables() {
        const WmfWorld world = sample_world();
        std::string text;
        wmf_maps_text(world, &text, error);
        master["data\\maps.txt"] = text_bytes(text);
        wmf_city_text(world, &text, error);
        master["data\\city.txt"] = text_bytes(text);
        wmf_worldmap_text(world, &text, error);
        master["data\\worldmap.txt"] = text_bytes(text);
        master["data\\lake.msk"] = wmf_mask({{100, 100, 199, 179}});
    }

    // The player and the novice who may join it.
    bool add_party() {
        std::vector<PartyTxtEntry> entries = {partytxt_all_allowed(kSamplePidPlayer),
                                              partytxt_all_allowed(kSamplePidNovice)};
        entries[1].level_up_every = 3;
        entries[1].level_minimum = 2;
        entries[1].level_pids = std::vector<int>{kSamplePidNovice + 1, kSamplePidNovice + 2};
        master["data\\party.txt"] = text_bytes(partytxt_text(entries));
        return true;
    }

    // The game's global variables: the temple's own from their source, then
    // spares around the one a death reads to take the last narration, so
    // that every number the game asks for exists.
    bool global_vars() {
        std::string text;
        if (!read_source("text/skarn13.gam", &text, error)) return false;
        // A variable a line after the heading, but for blank and "//" lines.
        int count = 0;
        bool listed = false;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const size_t first = text.find_first_not_of(" \t\r", start);
            const std::string line = first < end ? text.substr(first, end - first) : "";
            if (listed && !line.empty() && line.compare(0, 2, "//") != 0) ++count;
            if (line.compare(0, 17, "GAME_GLOBAL_VARS:") == 0) listed = true;
            start = end + 1;
        }
        text += "\n// Not used by the temple yet.\n";
        for (; count < kSampleSpecialDeathVar; ++count) {
            char line[64];
            std::snprintf(line, sizeof line, "GVAR_SPARE_%03d := 0;\n", count);
            text += line;
        }
        text += "\n// Set when a death is to show the last of the death narrations.\n"
                "GVAR_SPECIAL_DEATH := 0;\n";
        for (++count; count < kSampleGlobalVarCount; ++count) {
            char line[64];
            std::snprintf(line, sizeof line, "GVAR_SPARE_%03d := 0;\n", count);
            text += line;
        }
        master["data\\skarn13.gam"] = text_bytes(text);
        return true;
    }

    // The status device's quests (by location: map.msg's area names) and
    // the keeper's holodisk.
    void device_tables() {
        const std::vector<DataTableLine> quests = {
            datatable_comment(" location, description, variable, shown from, done from"),
            datatable_row({1500, 103, kSampleQuestRaiderVar, 1, 2}),
            datatable_row({1500, 100, kSampleQuestLampVar, 1, 2}),
            datatable_row({1500, 101, kSampleQuestHallVar, 1, 2}, "\t"),
            datatable_blank(),
            datatable_row({1501, 102, kSampleQuestWellVar, 1, 2}, " "),
        };
        master["data\\quests.txt"] = text_bytes(datatable_text(quests));
        const std::vector<DataTableLine> disks = {
            datatable_comment(" variable, name, first line"),
            datatable_row({kSampleHolodiskVar, kSampleHolodiskName, kSampleHolodiskFirstLine}),
        };
        master["data\\holodisk.txt"] = text_bytes(datatable_text(disks));
    }

    // The sheet's karma rows (variable 0 the karma itself, variable 2 the
    // keeper's mood) and the titles of the karma value, one below zero.
    void karma_tables() {
        const std::vector<DataTableLine> karma = {
            datatable_comment(" variable, card art, name, description"),
            datatable_row({2, 47, 1201, 1301}, "\t"),
            {DataTableLine::kRow, {"0", "47", "1200", "1300"}, ", ", "", "  "},
        };
        master["data\\karmavar.txt"] = text_bytes(datatable_text(karma));
        const std::vector<DataTableLine> titles = {
            datatable_comment(" karma threshold, title"),
            datatable_row({0, 1401}),
            datatable_blank(),
            datatable_row({-5, 1400}, " "),
            datatable_row({50, 1402}),
        };
        master["data\\genrep.txt"] = text_bytes(datatable_text(titles));
    }

    // Thirteen death narrations, so that the row the special rule takes
    // exists; every condition is one the sample's start meets.
    void deaths() {
        std::vector<DataTableLine> lines = {
            datatable_comment(" variable value area_known area_unknown level weight narrator"),
            datatable_blank(),
        };
        for (int i = 0; i < 13; ++i) {
            const std::string name = "death" + std::to_string(i + 1);
            // Row 1 holds while the temple was never visited (variable 0 below 1).
            const std::string gvar = i == 1 ? "0" : "-1";
            const std::string value = i == 1 ? "1" : "0";
            lines.push_back(datatable_row({gvar, value, "-1", "-1", "0", i < 2 ? "50" : "0", name},
                                          i % 3 == 0 ? ", " : i % 3 == 1 ? "\t" : " "));
            if (i > 0) {
                master["text\\english\\cuts\\" + name + ".txt"] =
                    text_bytes("x:Narration " + std::to_string(i + 1) + " of the end.\n");
            }
        }
        master["data\\enddeath.txt"] = text_bytes(datatable_text(lines));
    }

    // The end slides: two still pictures and the pan while the lamp is lit
    // (variable 1 at 1), and a slide for an unlit lamp that must not show.
    void slides() {
        const std::vector<DataTableLine> lines = {
            datatable_comment(" variable value art narrator direction"),
            datatable_row({"1", "1", "310", "slide1"}),
            datatable_row({"1", "1", "311", "slide2"}, "\t"),
            datatable_row({"1", "1", "327", "pan", "1"}, " "),
            datatable_row({"1", "0", "310", "unlit"}),
        };
        master["data\\endgame.txt"] = text_bytes(datatable_text(lines));
        master["text\\english\\cuts\\slide1.txt"] =
            text_bytes("x:The lamp came home to the temple.\nx:Its keeper lit the first wick.\n");
        master["text\\english\\cuts\\slide2.txt"] = text_bytes("x:The road behind grew quiet.\n");
        master["text\\english\\cuts\\pan.txt"] = text_bytes("x:And the valley woke to its light.\n");
    }

    bool scripts() {
        master["scripts\\scripts.lst"] = text_bytes(scriptlist_text(sample_scripts()));
        for (const ScriptListLine& line : sample_scripts()) {
            const char* name = line.name.c_str();
            std::string source;
            if (!read_source(std::string("scripts/") + name + ".asm", &source, error)) return false;
            Bytes bytes;
            std::string why;
            if (intasm_assemble(source, &bytes, &why) != 0)
                return fail(std::string(name) + ".asm: " + why);
            master[std::string("scripts\\") + name + ".int"] = std::move(bytes);
        }
        return true;
    }

    bool maps() {
        Bytes map;
        if (!sample_map(&map, error)) return false;
        master["maps\\artemple.map"] = std::move(map);
        // The variables file is written by the map writer; it goes through
        // the output folder on its way into the archive.
        const std::string scratch = root + "/artemple.gam.part";
        std::string text;
        const bool ok =
            mapfile_write_gam(scratch, {0, 0}) == 0 && hostfile_read(scratch.c_str(), &text);
        plat_remove(scratch.c_str());
        if (!ok) return fail("cannot write the map's variables file");
        master["maps\\artemple.gam"] = text_bytes(text);
        struct Outdoor {
            const char* file;
            const char* script;
            uint32_t floor;
        };
        for (const Outdoor& o : {Outdoor{"village.map", nullptr, kVillageFloor}, Outdoor{"wastes.map", "wastes", kWastesFloor}}) {
            Bytes outdoor;
            if (!outdoor_map(o.file, o.script, o.floor, &outdoor, error)) return false;
            master[std::string("maps\\") + o.file] = std::move(outdoor);
        }
        return true;
    }

    bool demo() {
        std::string text;
        if (!read_source("selfrun/temple.vcr.txt", &text, error)) return false;
        std::vector<VcrRecord> records;
        std::string why;
        Bytes bytes;
        if (!vcrfile_parse_text(text, &records, &why) || !vcrfile_build(records, &bytes)) {
            return fail("temple.vcr.txt: " + why);
        }
        master["selfrun\\temple.vcr"] = std::move(bytes);
        SdfDesc description;
        description.recording = "temple.vcr";
        description.map = "artemple.map";
        if (!sdffile_build(description, &bytes)) return fail("cannot lay out temple.sdf");
        master["selfrun\\temple.sdf"] = std::move(bytes);
        return true;
    }

    // The cut scenes: the maker's mark before the menu, the temple's intro
    // with its subtitles, and the keeper's vision. 320 x 240 at 15 frames a
    // second, shown centred on black; the first frame sets the whole palette.
    struct MovieSpec {
        const char* name;
        int frames;
        std::function<uint8_t(int x, int y, int frame)> pixel;
        std::function<int16_t(int sample)> sound;  // one sample of the track
    };

    bool movie(const MovieSpec& m) {
        constexpr int kWidth = 320, kHeight = 240, kFps = 15, kRate = 22050;
        constexpr int kPerFrame = kRate / kFps;
        MveMovieDesc desc;
        desc.width_blocks = kWidth / 8;
        desc.height_blocks = kHeight / 8;
        desc.timer_rate = (1000000 + kFps / 2) / kFps;
        desc.sound = true;
        desc.sound_flags = 2 | 4;  // 16-bit, compressed
        desc.sound_rate = kRate;
        desc.lead = 1;
        for (int r = 0; r < m.frames + desc.lead; ++r) {
            Bytes pcm;
            for (int i = 0; i < kPerFrame; ++i) {
                const uint16_t v = uint16_t(m.sound(r * kPerFrame + i));
                pcm.push_back(uint8_t(v & 0xFF));
                pcm.push_back(uint8_t(v >> 8));
            }
            desc.audio.push_back(std::move(pcm));
        }
        desc.sound_buffer = uint32_t(desc.audio[0].size() * 4);
        for (int f = 0; f < m.frames; ++f) {
            MveMovieFrame frame;
            frame.pixels.resize(size_t(kWidth) * kHeight);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) frame.pixels[size_t(y * kWidth + x)] = m.pixel(x, y, f);
            }
            if (f == 0) {
                for (int i = 0; i < 768; ++i) frame.palette.push_back(g_palette[i] > 63 ? 0 : g_palette[i]);
            }
            desc.frames.push_back(std::move(frame));
        }
        Bytes bytes;
        std::string why;
        if (mvewriter_build_movie(desc, &bytes, nullptr, &why) != 0) {
            return fail(std::string(m.name) + ": " + why);
        }
        master[std::string("art\\cuts\\") + m.name] = std::move(bytes);
        return true;
    }

    bool effects(const char* name, const std::vector<MovieFxEffect>& list) {
        std::string text;
        if (!moviefxfile_build(list, &text)) return fail(std::string("cannot write ") + name);
        master[std::string("art\\cuts\\") + name] = text_bytes(text);
        return true;
    }

    bool movies() {
        const uint8_t gold = colour(252, 196, 24), pale = colour(240, 236, 200);
        auto chime = [](int sample) {
            const double t = sample / 22050.0;
            const double amp = t < 0.6 ? 9000 * (1 - t / 0.6) : 0;
            return int16_t(amp * std::sin(2 * M_PI * 880 * t) + amp / 3 * std::sin(2 * M_PI * 1320 * t));
        };
        // A ring that closes, three marks inside it and a bar growing under it.
        MovieSpec logo = {"bwlogo.mve", 30,
                          [&](int x, int y, int f) -> uint8_t {
                              const double dx = x - 160, dy = y - 110;
                              const double r = std::sqrt(dx * dx + dy * dy);
                              double angle = std::atan2(dy, dx) * 180 / M_PI + 180;
                              if (r >= 50 && r < 62 && angle <= f * 30) return gold;
                              for (int i = 0; i < 3; ++i) {
                                  const int left = 128 + i * 24;
                                  if (x >= left && x < left + 16 && y >= 102 && y < 118) return pale;
                              }
                              if (y >= 185 && y < 195 && x >= 100 && x < 100 + std::min(120, f * 12)) return gold;
                              return 0;
                          },
                          chime};
        std::vector<uint8_t> sky(240);
        for (int y = 0; y < 240; ++y) sky[size_t(y)] = colour(40 + y / 3, 70 + y / 3, 200 - y / 6);
        const uint8_t ground = colour(120, 96, 60), stone = colour(204, 192, 168),
                      shade = colour(150, 138, 116);
        // The temple drifting slowly across the dusk: steps, five columns and
        // the pediment.
        auto temple = [=](int x, int y, int left) -> uint8_t {
            const int right = left + 140;
            if (y >= 180 && y < 192 && x >= left - (y - 180) && x < right + (y - 180)) return shade;
            if (y >= 110 && y < 180) {
                for (int c = 0; c < 5; ++c) {
                    const int cx = left + 6 + c * 30;
                    if (x >= cx && x < cx + 12) return x < cx + 3 ? shade : stone;
                }
            }
            if (y >= 100 && y < 110 && x >= left - 4 && x < right + 4) return stone;
            const int half = (right - left) / 2 + 8;
            const int mid = left + (right - left) / 2;
            if (y >= 70 && y < 100 && std::abs(x - mid) < half * (y - 70) / 30) return stone;
            return 0;
        };
        MovieSpec intro = {"intro.mve", 60,
                           [=](int x, int y, int f) -> uint8_t {
                               const uint8_t t = temple(x, y, 130 - f);
                               if (t != 0) return t;
                               return y >= 190 ? ground : sky[size_t(y)];
                           },
                           [](int sample) {
                               const double t = sample / 22050.0;
                               const double amp = 2500 * std::min(1.0, std::min(t, 4.0 - t) * 2);
                               return int16_t(std::max(0.0, amp) * std::sin(2 * M_PI * 220 * t));
                           }};
        // The keeper's vision: four seconds of the citadel's tower rising out
        // of the night.
        const uint8_t night = colour(16, 16, 48), tower = colour(180, 180, 200);
        MovieSpec citadel = {"citadel.mve", 60,
                             [=](int x, int y, int f) -> uint8_t {
                                 if (x >= 140 && x < 180 && y >= 200 - std::min(f, 40) * 4 && y < 220) return tower;
                                 return y >= 220 ? ground : night;
                             },
                             [](int sample) {
                                 const double t = sample / 22050.0;
                                 return int16_t(1500 * std::sin(2 * M_PI * 110 * t));
                             }};
        // The keeper's gift: the status device held out in the temple's
        // dusk, its screen lit in a green of its own and its lines filling in.
        const uint8_t hall = colour(36, 30, 26), casing = colour(110, 116, 100),
                      lit = colour(kSampleDeviceMovieRgb[0], kSampleDeviceMovieRgb[1], kSampleDeviceMovieRgb[2]),
                      text_line = colour(0, 90, 40);
        MovieSpec device = {"vsuit.mve", 24,
                            [=](int x, int y, int f) -> uint8_t {
                                if (x >= 110 && x < 210 && y >= 60 && y < 190) {
                                    if (x >= 120 && x < 200 && y >= 70 && y < 140) {
                                        const int line = (y - 74) / 8;
                                        const bool written = (y - 74) % 8 < 3 && line >= 0 && line < f / 3 &&
                                                             x >= 126 && x < 126 + ((line * 37) % 50 + 20);
                                        return written ? text_line : lit;
                                    }
                                    return casing;
                                }
                                return hall;
                            },
                            [](int sample) {
                                const double t = sample / 22050.0;
                                return int16_t(t < 0.3 ? 4000 * std::sin(2 * M_PI * 660 * t) : 0);
                            }};
        if (!movie(logo) || !movie(intro) || !movie(citadel) || !movie(device)) return false;
        // The logo fades out to black over its last ten frames, the intro in
        // from black over its first fifteen.
        if (!effects("bwlogo.cfg", {{21, false, 0, 0, 0, 10}}) ||
            !effects("intro.cfg", {{1, true, 0, 0, 0, 15}})) {
            return false;
        }
        std::string subtitles;
        if (!subtitlefile_build({{18, "The temple waits in the desert."},
                                 {34, "Its keeper remembers the old roads."},
                                 {48, "Some of them still lead home."}},
                                &subtitles)) {
            return fail("cannot write intro.SVE");
        }
        master["text\\english\\cuts\\intro.SVE"] = text_bytes(subtitles);
        // The subtitles are drawn in the white of these tables, which the
        // movies' palette (the game's) keeps.
        Bytes table;
        if (!colorpal_build(g_palette, false, &table)) return fail("cannot build subtitle.pal");
        master["art\\cuts\\introsub.pal"] = table;
        master["art\\cuts\\subtitle.pal"] = table;
        return true;
    }

    // Two splash screens, so that each start shows the next: the temple's
    // gate against a dusk sky, and the same at night.
    bool splashes() {
        // The two entries no colour maps to show black here.
        std::vector<uint8_t> palette(g_palette, g_palette + 768);
        for (uint8_t& component : palette) component = component > 63 ? 0 : component;
        for (int n = 0; n < 2; ++n) {
            const int sky = n == 0 ? 160 : 40;
            std::vector<uint8_t> pixels(size_t(kScreenWidth) * kScreenHeight);
            for (int y = 0; y < kScreenHeight; ++y) {
                const uint8_t row = colour(sky * y / kScreenHeight + 20, sky / 3, 120 - sky / 2);
                for (int x = 0; x < kScreenWidth; ++x) {
                    const bool ground = y > 380;
                    const bool pillar = y > 180 && ((x > 220 && x < 260) || (x > 380 && x < 420));
                    const bool lintel = y > 150 && y < 180 && x > 200 && x < 440;
                    uint8_t c = row;
                    if (ground) c = colour(60, 45, 30);
                    if (pillar || lintel) c = colour(30, 25, 20);
                    pixels[size_t(y) * kScreenWidth + x] = c;
                }
            }
            Bytes bytes;
            if (!rixfile_build(palette, pixels, &bytes))
                return fail("cannot lay out a splash screen");
            master["art\\splash\\splash" + std::to_string(n) + ".rix"] = std::move(bytes);
        }
        return true;
    }

    bool characters() {
        // The three premades differ in name, statistics, tags and traits;
        // the stealthy one has two tags and one trait, the diplomat no trait.
        GcdFileDesc stealth = character("Sela", 4, 8, 1, 1);
        stealth.critter[kGcdBaseStats + 5] = 9;  // agility
        stealth.critter[kGcdBaseStats + 6] = 7;  // luck
        stealth.tags[1] = 9;
        stealth.tags[2] = -1;
        GcdFileDesc diplomat = character("Orin", 4, 14, -1, 0);
        diplomat.critter[kGcdBaseStats + 3] = 9;  // charisma
        diplomat.critter[kGcdBaseStats + 4] = 8;  // intelligence
        diplomat.tags[1] = 12;
        diplomat.tags[2] = 7;
        diplomat.traits[0] = -1;
        diplomat.critter[kGcdBaseStats + 33] = 41;
        GcdFileDesc combat = character("Borun", 8, 0, 5, 0);
        combat.tags[2] = 4;
        combat.traits[1] = 6;
        const std::pair<const char*, GcdFileDesc> files[] = {
            {"premade\\player.gcd", character("Aldra", 6, 3, 2, 1)},
            {"premade\\combat.gcd", combat},
            {"premade\\stealth.gcd", stealth},
            {"premade\\diplomat.gcd", diplomat},
        };
        for (const auto& [name, desc] : files) {
            Bytes bytes;
            if (!gcdfile_build(desc, &bytes)) return fail(std::string("cannot lay out ") + name);
            master[name] = std::move(bytes);
        }
        for (const char* bio : {"combat.bio", "stealth.bio", "diplomat.bio"}) {
            if (!add_source_text(std::string("premade\\") + bio, std::string("text/") + bio)) return false;
        }
        return true;
    }

    bool fonts_and_scheme() {
        Bytes bytes;
        if (!fonfont_build(fonfont_from_design(128, 1), &bytes))
            return fail("cannot build font0.fon");
        loose["font0.fon"] = bytes;
        struct AafSlot {
            int scale, spacing, line_spacing;
            bool highlight;
        };
        const AafSlot slots[5] = {
            {1, 1, 0, false}, {1, 1, 0, true}, {1, 2, 1, false}, {2, 1, 0, false}, {2, 1, 2, true}};
        for (int i = 0; i < 5; ++i) {
            AafDesignOptions options;
            options.scale = slots[i].scale;
            options.spacing = slots[i].spacing;
            options.line_spacing = slots[i].line_spacing;
            options.highlight = slots[i].highlight;
            AafFontDesc font;
            if (!aaffont_from_design(options, &font) || !aaffont_build(font, &bytes)) {
                return fail("cannot build an interface font");
            }
            loose["font" + std::to_string(i) + ".aaf"] = bytes;
        }
        IffPatternDesc pattern = iffpattern_sample();
        pattern.compressed = true;
        if (!iffpattern_build(pattern, &bytes)) return fail("cannot build pattern.lbm");
        loose["pattern.lbm"] = bytes;
        std::string scheme;
        if (!scheme_build(scheme_sample("pattern.lbm"), &scheme))
            return fail("cannot build scheme.txt");
        loose["scheme.txt"] = text_bytes(scheme);
        return true;
    }

    bool pictures_and_sounds() {
        for (const char* picture : {"cursor", "button"}) {
            std::string text;
            if (!read_source(std::string(picture) + ".pcx.txt", &text, error)) return false;
            PcxDesc desc;
            std::string why;
            Bytes bytes;
            if (!pcxfile_parse_text(text, &desc, &why) || !pcxfile_build(desc, &bytes)) {
                return fail(std::string(picture) + ".pcx.txt: " + why);
            }
            loose[std::string(picture) + ".pcx"] = bytes;
        }
        std::string cursor;
        if (!read_source("cursor.txt", &cursor, error)) return false;
        loose["cursor.txt"] = text_bytes(cursor);
        for (const Sound& s : sounds()) {
            AudioEncPcmOptions options;
            options.channels = s.stereo ? 2 : 1;
            std::vector<int16_t> samples;
            for (const Tone& t : s.tones) {
                std::vector<int16_t> part =
                    audioenc_tone(options.rate, options.channels, t.hz, t.right_hz, t.ms, t.amp);
                samples.insert(samples.end(), part.begin(), part.end());
            }
            loose[s.path] = audioenc_write_pcm(samples, options);
        }
        // Always written: a list left from an earlier build would hide the
        // effects added since.
        std::vector<SndListEntry> effects;
        for (const auto& [name, bytes] : loose) {
            static const std::string kEffects = "sound/sfx/";
            if (name.compare(0, kEffects.size(), kEffects) != 0) continue;
            SndListEntry entry;
            if (!sndlist_entry(name.substr(kEffects.size()), bytes, &entry)) return fail("bad effect " + name);
            effects.push_back(entry);
        }
        loose["sound/sfx/SNDLIST.LST"] = text_bytes(sndlist_text(effects));
        // The greeting's phonemes, one a syllable, with a marker at each
        // tone's start (bytes of the decoded 16-bit mono sound) and one at its end.
        LipFile lip;
        lip.name = "greet";
        lip.phonemes = {2, 23, 9, 17, 25, 8, 19, 0};
        for (int i = 0; i < 8; ++i) lip.markers.push_back({i % 2, i * 150 * 22050 / 1000 * 2});
        loose["sound/speech/keeper/greet.LIP"] = lipfile_build(lip);
        return true;
    }

    bool write_all() {
        make_dirs(root);
        for (const auto& [name, bytes] : loose) {
            if (!write_loose(root, name, bytes)) return fail("cannot write " + root + "/" + name);
        }
        std::vector<DatPackEntry> master_entries, critter_entries;
        for (const auto& [name, bytes] : master)
            master_entries.push_back(datpack_deflated(name, bytes, 9));
        for (const auto& [name, bytes] : critter)
            critter_entries.push_back(datpack_stored(name, bytes));
        if (datpack_write_file(root + "/master.dat", master_entries) != 0)
            return fail("cannot write master.dat");
        if (datpack_write_file(root + "/critter.dat", critter_entries) != 0) {
            return fail("cannot write critter.dat");
        }
        return true;
    }
};

}  // namespace

int sample_write(const std::string& host_folder, std::string* error) {
    std::string scratch;
    if (error == nullptr) error = &scratch;
    colorpal_sample_palette(g_palette);
    g_art.clear();
    g_lists = ArtLstTree();
    Writer w{host_folder, error, {}, {}, {}};
    make_dirs(host_folder);
    const bool ok = w.art() && w.palettes() && w.protos() && w.texts() && w.scripts() && w.maps() &&
                    w.characters() && w.demo() && w.splashes() && w.movies() && w.fonts_and_scheme() &&
                    w.pictures_and_sounds() && w.write_all();
    return ok ? 0 : -1;
}
