/*
 * Builds a small game world in the working folder: a font, solid-colour art with its lists, an
 * empty map and a drawing buffer, with the tile and object modules running on them. The art tree
 * kept from the start is also what later turns a file name into an art id, so ids are valid only
 * for the world that is up. Files are written before the module that reads them starts, and a
 * failing step goes through one exit that stops the world again. The stop undoes the modules in an
 * order set by who still refers to whom.
 */
#include "tests/support/world_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/light.h"
#include "game/map.h"
#include "game/object.h"
#include "game/party.h"
#include "game/scripts.h"
#include "tests/support/proto_fixture.h"
#include "game/textobj.h"
#include "game/tile.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/input.h"
#include "plib/text.h"
#include "tools/lib/artlst.h"
#include "tools/lib/barart.h"
#include "tools/lib/fonfont.h"
#include "tools/lib/invenart.h"
#include "tools/lib/sample.h"
#include "tools/lib/tileart.h"

unsigned char* world_buffer = nullptr;

namespace {

// Storage behind world_buffer. The tile and object modules hold its address while the world is up,
// so it must not be resized then.
std::vector<unsigned char> g_buffer;
ArtLstTree g_tree;
// Set once text_init has succeeded, so that a stop after an earlier failure does not call
// text_exit.
bool g_text_started = false;

// Handed to tile_init as its blit callback, so a refresh changes the buffer and copies nothing
// onward.
void blit_nothing(const Rect*) {}

FrmDesc solid(int width, int height, int colour) {
    return frmfile_single(frmfile_solid_frame(width, height, static_cast<uint8_t>(colour)));
}

// One art file to write. The order of entries within a type becomes the order of that type's list,
// and so the number in the art id.
struct Entry {
    int type;
    std::string file;
    FrmDesc frm;
};

std::vector<Entry> standard_art() {
    std::vector<Entry> art;
    FrmFrameDesc item = frmfile_solid_frame(10, 8, 40);
    item.pixels[0] = 0;
    art.push_back({kArtTypeItems, "item.frm", frmfile_single(item)});
    FrmDesc frames;
    // Each frame has its own colour, so a pixel tells which of the three was drawn.
    for (int c : {41, 42, 43}) frames.rotations[0].push_back(frmfile_solid_frame(6, 4, uint8_t(c)));
    art.push_back({kArtTypeItems, "frames.frm", frames});
    FrmDesc shifted = solid(8, 6, 44);
    for (int r = 0; r < 6; ++r) {
        // Each rotation gets a different shift: rotation 0 has (0, 0), rotation 3 has (3, -6) and
        // rotation 5 has (5, -10).
        shifted.x_shift[r] = r;
        shifted.y_shift[r] = -2 * r;
    }
    art.push_back({kArtTypeItems, "shifted.frm", shifted});
    art.push_back({kArtTypeCritters, "hmwarraa.frm", solid(20, 30, 50)});
    art.push_back({kArtTypeScenery, "rock.frm", solid(30, 20, 60)});
    art.push_back({kArtTypeWalls, "wall.frm", solid(32, 40, 70)});
    art.push_back({kArtTypeTiles, "blank.frm", solid(80, 36, 0)});
    art.push_back({kArtTypeTiles, "noroof.frm", solid(80, 36, 0)});
    art.push_back({kArtTypeTiles, "floor.frm", solid(80, 36, 90)});
    art.push_back({kArtTypeTiles, "roof.frm", solid(80, 36, 91)});
    art.push_back({kArtTypeMisc, "marker.frm", solid(32, 16, 80)});
    art.push_back({kArtTypeInterface, "i0.frm", solid(4, 4, 1)});
    art.push_back({kArtTypeInterface, "i1.frm", solid(4, 4, 1)});
    FrmFrameDesc mask = frmfile_solid_frame(32, 8, 1);
    // The 256 pixels count up row by row, pixel 200 holding 200; only pixel 0 is raised, to 1, so
    // the mask contains no 0.
    for (int i = 0; i < 32 * 8; ++i) mask.pixels[size_t(i)] = uint8_t(std::max(1, i % 256));
    art.push_back({kArtTypeInterface, "mask.frm", frmfile_single(mask)});
    return art;
}

// The sample's inventry.msg into the language folder, from the generator's
// source folder, which every program linking the writers knows (the tests,
// the benchmarks and the fuzz targets).
bool copy_inventory_texts() {
    std::ifstream in(std::string(sample_source_folder()) + "/text/inventry.msg", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty()) return false;
    plat_mkdir("text");
    plat_mkdir("text/english");
    plat_mkdir("text/english/game");
    // The folder calls above go unchecked; if one of them mattered, this write fails and reports
    // it.
    return plat_test_write_file("text/english/game/inventry.msg", text.data(), text.size()) == 0;
}

// Stores the step's name before stopping the world; error may be null when the caller wants no
// text.
bool fail(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    world_stop();
    return false;
}

}  // namespace

std::vector<WorldArt> world_explosion_art() {
    std::vector<WorldArt> art;
    // The standard art already has one misc entry at index 0, so these nine take 1 to 9 and
    // explode.frm lands on 10, provided no other misc art is passed ahead of them.
    for (int i = 1; i < 10; i++) art.push_back({kArtTypeMisc, "filler" + std::to_string(i) + ".frm", solid(4, 4, 81)});
    FrmDesc boom;
    boom.fps = 10;
    for (int f = 0; f < 4; f++) boom.rotations[0].push_back(frmfile_solid_frame(16, 16, 82));
    art.push_back({kArtTypeMisc, "explode.frm", boom});
    return art;
}

bool world_start(const std::vector<WorldArt>& extra, std::string* error, int flags) {
    if (config_init(&game_config) != 1) return fail(error, "config_init");
    if (fonfont_write_file("font0.fon", fonfont_from_design(128, 1)) != 0) return fail(error, "font");
    if (text_init() != 0) return fail(error, "text_init");
    g_text_started = true;
    if (tileart_use_sample_palette() != 0) return fail(error, "palette");

    std::vector<Entry> art = standard_art();
    // Marks where the standard entries end, as the bar case lists their interface art separately
    // from the test's own.
    const size_t standard = art.size();
    for (const WorldArt& a : extra) art.push_back({a.type, a.name, a.frm});
    g_tree = ArtLstTree();
    const bool bar = (flags & kWorldWithBar) != 0;
    if (bar) {
        // The standard interface rows first, the bar's rows over and after
        // them, and the test's own interface art after those.
        for (size_t i = 0; i < standard; ++i) {
            if (art[i].type == kArtTypeInterface) g_tree.entries[kArtTypeInterface].push_back(art[i].file);
        }
        if (barart_add(&g_tree, ".") != 0) return fail(error, "bar art");
        if ((flags & kWorldWithInventory) != 0) {
            if (invenart_add(&g_tree, ".") != 0) return fail(error, "inventory art");
            if (!copy_inventory_texts()) return fail(error, "inventry.msg");
        }
        // The bar reads its texts from the language's folder.
        config_set_string(&game_config, "system", "language", "english");
    }
    for (size_t i = 0; i < art.size(); ++i) {
        const Entry& e = art[i];
        // Already listed ahead of the bar's rows; a second listing would shift the test's own
        // interface art. The picture itself is still written below.
        if (bar && i < standard && e.type == kArtTypeInterface) continue;
        if (e.type == kArtTypeCritters) {
            // Critter lists name the base; the files add the animation letters.
            g_tree.critters.push_back({e.file.substr(0, e.file.size() - 6)});
        } else {
            g_tree.entries[e.type].push_back(e.file);
        }
    }
    // Lists and pictures must both be on disk before art_init below.
    if (artlst_write_tree(".", g_tree) != 0) return fail(error, "art lists");
    for (const Entry& e : art) {
        if (frmfile_write_file(artlst_path(".", e.type, e.file), e.frm) != 0) return fail(error, e.file);
    }
    if (art_init() != 0) return fail(error, "art_init");

    for (int e = 0; e < kTileElevations; ++e) {
        // Gives every square on each elevation the no-roof index in its roof bits and the hidden
        // flag for its floor, so nothing of an earlier map remains.
        std::fill(map_squares[e], map_squares[e] + kSquareCount,
                  static_cast<uint32_t>(kSquareNoRoof) << kSquareRoofIndexShift | kSquareFloorHidden);
    }
    map_elevation = 0;
    g_buffer.assign(size_t(kWorldWidth) * kWorldHeight, 0);
    world_buffer = g_buffer.data();
    tile_enable_refresh();
    tile_disable_scroll_blocking(0);
    tile_disable_scroll_limiting(0);
    if (tile_init(map_squares, kSquareGridWidth, kSquareGridHeight, kTileGridWidth, kTileGridHeight,
                  world_buffer, kWorldWidth, kWorldHeight, kWorldWidth, blit_nothing) != 0) {
        return fail(error, "tile_init");
    }
    if (tile_set_center(kWorldCentre, kTileCenterForce) != 0) return fail(error, "tile_set_center");
    light_set_ambient(kLightMaxLevel, 0);
    if (obj_init(world_buffer, kWorldWidth, kWorldHeight, kWorldWidth) != 0) return fail(error, "obj_init");
    return true;
}

int world_fid(int type, const std::string& name) {
    // Critters are kept in a list of their own under base names, so a file name cannot be looked
    // up for them.
    if (type < 0 || type >= kArtLstTypes || type == kArtTypeCritters) return -1;
    const auto& list = g_tree.entries[type];
    auto it = std::find(list.begin(), list.end(), name);
    if (it == list.end()) return -1;
    // The position in the list is the art number: the standard marker.frm, first of its type,
    // gives 0.
    return art_id(type, static_cast<int>(it - list.begin()), 0, 0, 0);
}

void world_stop() {
    // Members are permanent objects, which the object module keeps: they
    // leave the party first.
    partyMemberDismissAll();
    // The records a test's objects made (the player's script among them).
    scr_free_all();
    obj_exit();
    // The party named the objects just freed.
    partyMember_exit();
    proto_fixture_clear();
    text_object_exit();
    input_run_background_processes();
    tile_reset();
    art_exit();
    if (g_text_started) text_exit();
    g_text_started = false;
    // Only the pointer is cleared; the storage stays until the next start refills it.
    world_buffer = nullptr;
    config_exit(&game_config);
}
