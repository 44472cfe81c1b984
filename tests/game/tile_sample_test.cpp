// The map view's floor and roof passes on the sample map, each picture
// compared byte for byte with the pixel-at-a-time drawing: at the map's own
// light, under lights that differ from hex to hex, and over part of the view.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "game/art.h"
#include "game/light.h"
#include "game/map.h"
#include "game/object.h"
#include "game/tile.h"
#include "plib/zeb/win.h"
#include "tests/game/sample_screen_util.h"
#include "tests/support/sample_start.h"
#include "tests/game/tile_reference.h"

namespace {

using sample_screen::SampleScreen;

// The tile art's frames as the cache holds them, copied out once.
tile_reference::RefFrame frame_of(int index) {
    static std::map<int, tile_reference::RefFrame> frames;
    auto found = frames.find(index);
    if (found != frames.end()) return found->second;
    tile_reference::RefFrame frame;
    CacheEntry* handle = nullptr;
    Art* art = art_lock(art_id(kArtTypeTiles, index, 0, 0, 0), &handle);
    if (art != nullptr) {
        const int width = art_frame_width(art, 0, 0);
        const int height = art_frame_height(art, 0, 0);
        const unsigned char* pixels = art_frame_data(art, 0, 0);
        if (pixels != nullptr && width > 0 && height > 0) {
            frame.pixels.assign(pixels, pixels + width * height);
            frame.width = width;
            frame.height = height;
        }
        art_unlock(handle);
    }
    frames[index] = frame;
    return frame;
}

class TileSampleTest : public SampleScreen {};

TEST_F(TileSampleTest, FloorsAndRoofsOfTheSampleMapMatchThePixelAtATimeDrawing) {
    ASSERT_EQ(sample_start_new_map("artemple.map"), 0) << debug_captured();
    const int width = win_get_width(map_window);
    const int height = win_get_height(map_window);
    ASSERT_GT(width, 0);
    unsigned char* view = map_window_buffer;
    ASSERT_NE(view, nullptr);
    // The player's mask cuts roofs through a drawing the passes did not change.
    Object* const mask = obj_dude_mask;
    obj_dude_mask = nullptr;
    const int ambient = light_get_ambient();

    const Rect whole = {0, 0, width - 1, height - 1};
    const Rect part = {37, 21, 37 + 301, 21 + 173};
    for (int round = 0; round < 4; ++round) {
        if (round >= 2) {
            light_set_ambient(kLightMinAmbient, 0);
            for (int t = 0; t < kTileCount; ++t) {
                light_set_tile(map_elevation, t, 0x2000 + (t * 2741 + round * 977) % 0xE000);
            }
        }
        const Rect& clip = round % 2 == 0 ? whole : part;
        for (int i = 0; i < width * height; ++i) view[i] = static_cast<unsigned char>(i * 13);
        std::vector<unsigned char> expected(view, view + width * height);
        tile_draw_floors(&clip, map_elevation);
        tile_draw_roofs(&clip, map_elevation);
        tile_reference::ReferenceDrawing reference(expected.data(), width, height,
                                                   map_squares[map_elevation], map_elevation, frame_of);
        reference.floors(clip);
        reference.roofs(clip);
        int drawn = 0;
        for (int i = 0; i < width * height; ++i) {
            ASSERT_EQ(view[i], expected[i]) << "round " << round << " pixel " << i % width << ","
                                            << i / width;
            drawn += view[i] != static_cast<unsigned char>(i * 13) ? 1 : 0;
        }
        // The sample map has floors to draw, so the comparison compares something.
        EXPECT_GT(drawn, width * height / 20) << round;
    }
    obj_dude_mask = mask;
    light_set_ambient(ambient, 0);
}

}  // namespace
