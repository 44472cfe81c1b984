/*
 * Checks the object drawing and lighting code on small inputs whose results can be worked out by
 * hand. The blit tests call the pixel copiers on tiny arrays and compare them with the shared
 * colour tables, and the violence tests rewrite art ids under a configured level. The light tests
 * start a fixture world, cast a lamp onto the tile grid and take it back, expecting the grid to
 * return exactly to its base level. The drawing tests render that world into world_buffer and read
 * single pixels. Config, colour tables, light grid and buffer are global, so the fixtures set them
 * up and undo them around a test.
 */
#include "game/object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/light.h"
#include "game/tile.h"
#include "plib/color.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"

namespace {

// Destination rows are wider than the sprites copied into them, at most 4 pixels, so a copier that
// mixes up source and destination pitch writes to the wrong place and is noticed.
constexpr int kPitch = 8;

// A palette of greys and colours, every entry in use, so that the intensity
// rows are filled.
void load_palette() {
    unsigned char palette[768];
    for (int i = 0; i < 256; ++i) {
        palette[i * 3] = static_cast<unsigned char>(i);
        // The product wraps at 256: entry 40 gives 280, which is kept as 24, so its colour is (40,
        // 24, 215).
        palette[i * 3 + 1] = static_cast<unsigned char>((i * 7) & 0xFF);
        palette[i * 3 + 2] = static_cast<unsigned char>(255 - i);
    }
    ASSERT_EQ(color_build_inverse_table(palette, nullptr), 0);
}

// The expected values are read from the same intensity and mix tables the copiers use, so the
// palette has to be loaded before a test body runs.
class ObjectBlitTest : public testing::Test {
 protected:
    void SetUp() override { load_palette(); }
};

TEST_F(ObjectBlitTest, LitCopiesDarkenAllButTheCyclingColours) {
    const unsigned char src[4] = {10, 0, 228, 229};
    // A table level is the light shifted right by 9, held within 0 to 128: 0x8000 gives 64, 0x1FF
    // gives 0, 0x30000 would give 384 but counts as 128, and a negative light counts as 0.
    struct Case {
        int light;
        int level;
    } cases[] = {{0x10000, 128}, {0x8000, 64}, {0x4000, 32}, {0x1FF, 0}, {0x30000, 128}, {-0x8000, 0}};
    for (const auto& c : cases) {
        std::vector<unsigned char> dst(kPitch * 3, 77);
        obj_blit_lit(src, 2, 2, 2, dst.data(), 3, 1, kPitch, c.light);
        EXPECT_EQ(dst[1 * kPitch + 3], color_intensity_table[10][c.level]) << c.light;
        EXPECT_EQ(dst[1 * kPitch + 4], 77) << "transparent";
        EXPECT_EQ(dst[2 * kPitch + 3], color_intensity_table[228][c.level]) << c.light;
        // Index 229 is copied as it stands at each of these levels, while its neighbour 228 is
        // still darkened, so the two pin down where the cycling colours begin.
        EXPECT_EQ(dst[2 * kPitch + 4], 229) << c.light;
        // Nothing outside the 2 x 2 box at (3, 1) changed.
        int changed = 0;
        for (unsigned char d : dst) changed += d != 77;
        // The bound is not an exact 3, because a lit colour may happen to come out as 77 and then
        // does not count as changed.
        EXPECT_LE(changed, 3);
    }
}

TEST_F(ObjectBlitTest, MaskedCopiesMixByTheMaskWeight) {
    const unsigned char src[4] = {10, 20, 0, 30};
    const unsigned char mask[4] = {0, 64, 99, 200};
    std::vector<unsigned char> dst = {40, 41, 42, 43};
    obj_blit_masked_lit(src, 2, 2, 2, dst.data(), 2, mask, 2, 0x8000);
    const int level = 64;
    auto lit = [&](int c) { return color_intensity_table[c][level]; };
    EXPECT_EQ(dst[0], lit(10));
    // The source is first lit, then scaled by the weight, and the destination is scaled by 128
    // minus the weight. Weight 64 therefore takes both halves at level 64.
    EXPECT_EQ(dst[1], color_mix_table[color_intensity_table[lit(20)][64]][color_intensity_table[41][64]]);
    // Source index 0 stays transparent whatever its mask weight, here 99.
    EXPECT_EQ(dst[2], 42);
    // A weight above 128 counts as 128: the pixel under it does not show.
    EXPECT_EQ(dst[3], color_mix_table[color_intensity_table[lit(30)][128]][color_intensity_table[43][0]]);
}

TEST_F(ObjectBlitTest, TranslucentCopiesBlendEveryPixel) {
    std::vector<unsigned char> blend(16 * 256);
    for (int row = 0; row < 16; ++row) {
        // The high digit of a blended value names the row used and the low digit comes from the
        // destination, so a result shows both inputs: row 3 over 0x21 gives 0x31.
        for (int d = 0; d < 256; ++d) blend[row * 256 + d] = static_cast<unsigned char>(row * 16 + (d & 15));
    }
    unsigned char level[256] = {};
    level[5] = 3;
    level[6] = 7;
    const unsigned char src[3] = {0, 5, 6};
    std::vector<unsigned char> dst(kPitch * 2, 0x21);
    obj_blit_translucent(src, 3, 1, 3, dst.data(), 2, 1, kPitch, blend.data(), level);
    // Source 0 is not skipped by this copier: its level is 0, so row 0 is applied and 0x21 becomes
    // 0x01. The lit variant in the next test leaves such a pixel alone.
    EXPECT_EQ(dst[kPitch + 2], 0x01);
    EXPECT_EQ(dst[kPitch + 3], 0x31);
    EXPECT_EQ(dst[kPitch + 4], 0x71);
    EXPECT_EQ(dst[kPitch + 5], 0x21);
    EXPECT_EQ(dst[kPitch + 1], 0x21);
}

TEST_F(ObjectBlitTest, TranslucentLitCopiesBlendThenLightOpaquePixels) {
    std::vector<unsigned char> blend(16 * 256);
    for (int row = 0; row < 16; ++row) {
        for (int d = 0; d < 256; ++d) blend[row * 256 + d] = static_cast<unsigned char>(row * 16 + (d & 15));
    }
    unsigned char level[256] = {};
    level[5] = 3;
    const unsigned char src[2] = {0, 5};
    std::vector<unsigned char> dst(kPitch, 0x21);
    obj_blit_translucent_lit(src, 2, 1, 2, dst.data(), 1, 0, kPitch, 0x8000, blend.data(), level);
    EXPECT_EQ(dst[1], 0x21);
    // The blend comes first, 0x21 to 0x31, and the blended colour is then lit at level 64.
    // Lighting before blending would look up a different entry.
    EXPECT_EQ(dst[2], color_intensity_table[0x31][64]);
}

// Row 0 takes columns 0 and 2, row 1 takes columns 1 and 3. The 0 at column 1 of row 1 falls on a
// taken pixel but is transparent, so the 9 under it stays and 8 is the one value copied there.
TEST_F(ObjectBlitTest, DitheredCopiesTakeEveryOtherPixelShiftingEachRow) {
    const unsigned char src[8] = {1, 2, 3, 4, 5, 0, 7, 8};
    std::vector<unsigned char> dst(kPitch * 2, 9);
    obj_blit_dithered(src, 4, 2, 4, dst.data(), 0, 0, kPitch);
    EXPECT_EQ(std::vector<unsigned char>(dst.begin(), dst.begin() + 4), (std::vector<unsigned char>{1, 9, 3, 9}));
    EXPECT_EQ(std::vector<unsigned char>(dst.begin() + kPitch, dst.begin() + kPitch + 4),
              (std::vector<unsigned char>{9, 9, 9, 8}));
}

// Both pixels have the same source and destination, so equal results mean that weight 255 acts
// just like 128. Used as it is, it would make the destination's share 128 - 255, a negative level.
TEST_F(ObjectBlitTest, MaskWeightsOfFullAndBeyondHideWhatIsUnder) {
    const unsigned char src[2] = {10, 10};
    const unsigned char mask[2] = {128, 255};
    std::vector<unsigned char> dst = {40, 40};
    obj_blit_masked_lit(src, 2, 1, 2, dst.data(), 2, mask, 2, 0x10000);
    EXPECT_EQ(dst[0], dst[1]);
}

// ---- The violence filter ----

class ViolenceFilterTest : public testing::Test {
 protected:
    void SetUp() override { ASSERT_EQ(config_init(&game_config), 1); }
    void TearDown() override {
        // The cached level outlives a test, so it is reset with -1; otherwise the next test would
        // filter by it instead of by its own configuration.
        obj_cache_violence_level(-1);
        config_exit(&game_config);
    }
};

// A lower level replaces more animations: 62 becomes 48 at level 0 and stays from level 1 on,
// while 66 is still replaced at level 3. In the rows given here, an unset level and the
// out-of-range 9 act like level 3.
TEST_F(ViolenceFilterTest, GoryDeathsBecomePlainOnesByLevel) {
    struct Case {
        int level;  // -1: not configured
        int animation;
        int becomes;
    } cases[] = {
        {0, 50, 50}, {0, 51, 49}, {0, 62, 48}, {0, 63, 49}, {0, 64, 64}, {1, 60, 49}, {1, 61, 49},
        {1, 62, 62}, {1, 63, 63}, {2, 56, 49}, {2, 57, 57}, {2, 60, 60}, {3, 66, 49}, {3, 62, 62},
        {-1, 66, 49}, {-1, 51, 51}, {9, 66, 49}, {9, 55, 55},
    };
    for (const Case& c : cases) {
        // The configuration is rebuilt for each case, so that a case with level -1 finds no value
        // left by the one before.
        config_exit(&game_config);
        ASSERT_EQ(config_init(&game_config), 1);
        if (c.level != -1) config_set_int(&game_config, "preferences", "violence_level", c.level);
        int fid = art_id(kArtTypeCritters, 0x123, c.animation, 4, 0);
        obj_apply_violence_filter(&fid);
        EXPECT_EQ(fid, art_id(kArtTypeCritters, 0x123, c.becomes, 4, 0)) << c.level << " " << c.animation;
    }
    // Only critter art without a rotation field is touched.
    config_set_int(&game_config, "preferences", "violence_level", 0);
    // These ids carry 0x33, which is 51, an animation that level 0 replaces in critter art. They
    // must come back unchanged because of their type or rotation bits, not because of the
    // animation.
    for (int fid : {0x00330001, 0x02330001, 0x11330001}) {
        int f = fid;
        obj_apply_violence_filter(&f);
        EXPECT_EQ(f, fid);
    }
    obj_apply_violence_filter(nullptr);
}

// A cached level wins over the configured one: with 3 cached, animation 55 survives although the
// configuration says 0. Once -1 drops the cache, the same id is filtered at level 0 and becomes
// 49.
TEST_F(ViolenceFilterTest, AReaderOfManyObjectsCachesTheLevel) {
    config_set_int(&game_config, "preferences", "violence_level", 0);
    obj_cache_violence_level(3);
    int fid = art_id(kArtTypeCritters, 1, 55, 0, 0);
    obj_apply_violence_filter(&fid);
    EXPECT_EQ(fid, art_id(kArtTypeCritters, 1, 55, 0, 0));
    obj_cache_violence_level(-1);
    obj_apply_violence_filter(&fid);
    EXPECT_EQ(fid, art_id(kArtTypeCritters, 1, 49, 0, 0));
}

// ---- Light casting ----

constexpr int kLit = 20100;

// Starts a world for each test and stops it afterwards. In obj_light_cast, 0 as the second
// argument adds a lamp's light to the grid and 1 takes it off again, so most tests cast in pairs
// and then look for a bare grid.
class ObjectWorldTest : public testing::Test {
 protected:
    void SetUp() override { start({}); }
    void TearDown() override { world_stop(); }
    void start(const std::vector<WorldArt>& extra) {
        std::string error;
        ASSERT_TRUE(world_start(extra, &error)) << error;
    }
    // The flags are set directly after the object is placed, so the move does not see them. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    static Object* make(int fid, int tile, int pid = -1, uint32_t flags = 0) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, fid, pid), 0);
        EXPECT_EQ(obj_move_to_tile(obj, tile, 0, nullptr), 0);
        obj->flags |= flags;
        return obj;
    }
    static int step(int tile, int direction, int count) { return tile_step_in_direction(tile, direction, count); }
    // A light as read from a file, unchecked, switched on in place.
    static void light(Object* obj, int radius, int intensity) {
        obj->light_radius = radius;
        obj->light_intensity = intensity;
        obj->flags |= kObjectLightOn;
    }
    // Light is added on top of kLightBaseLevel, so a tile no lamp reaches holds exactly that
    // value. Comparing for equality also catches a cast and its removal that differ by a rounding
    // remainder.
    static bool grid_is_bare() {
        for (int e = 0; e < kTileElevations; ++e) {
            for (int t = 0; t < kTileCount; ++t) {
                if (light_get_tile_raw(e, t) != kLightBaseLevel) return false;
            }
        }
        return true;
    }
};

TEST_F(ObjectWorldTest, LightsFallOffByHexDistanceAndComeOutExactly) {
    Object* lamp = make(kWorldFidItem, kLit);
    const int radii[] = {-1, 0, 1, 4, 8, 12};
    const int intensities[] = {0x100, 0x8000, 0x10000, 0x20000};
    for (int radius : radii) {
        for (int intensity : intensities) {
            light(lamp, radius, intensity);
            ASSERT_EQ(obj_light_cast(lamp, 0, nullptr), 0);
            // The cast writes the limited values back into the object: radius -1 becomes 0, 12
            // becomes 8, and 0x20000 becomes 0x10000. Taking the light off then works with the
            // same numbers that put it on.
            const int r = std::clamp(radius, 0, 8);
            const int i = std::min(intensity, 0x10000);
            EXPECT_EQ(lamp->light_radius, r);
            EXPECT_EQ(lamp->light_intensity, i);
            // With radius 8 and intensity 0x10000 the step is (65536 - 655) / 9 = 7209. A
            // neighbour then holds 655 + 65536 - 7209 = 58982, and a tile 8 away holds 8519.
            const int step_size = (i - kLightBaseLevel) / (r + 1);
            for (int t = kLit - 12 * kTileGridWidth; t <= kLit + 12 * kTileGridWidth; ++t) {
                const int d = tile_hex_distance(kLit, t);
                const int expected = static_cast<int>(kLightBaseLevel) + (d == 0 ? i : d <= r ? i - d * step_size : 0);
                ASSERT_EQ(light_get_tile_raw(0, t), expected) << radius << " " << intensity << " tile " << t;
            }
            ASSERT_EQ(obj_light_cast(lamp, 1, nullptr), 0);
            ASSERT_TRUE(grid_is_bare()) << radius << " " << intensity;
        }
    }
    // The neighbours of a full light of radius 8.
    light(lamp, 8, 0x10000);
    ASSERT_EQ(obj_light_cast(lamp, 0, nullptr), 0);
    EXPECT_EQ(light_get_tile_raw(0, step(kLit, 3, 1)), kLightBaseLevel + 0x10000 - (0x10000 - 655) / 9);
    EXPECT_EQ(light_get_tile_raw(0, step(kLit, 3, 8)), kLightBaseLevel + 0x10000 - 8 * ((0x10000 - 655) / 9));
}

TEST_F(ObjectWorldTest, ALightWithoutRadiusDirtiesOneHexsArea) {
    Object* lamp = make(kWorldFidItem, kLit);
    light(lamp, 0, 0x8000);
    Rect dirty;
    ASSERT_EQ(obj_light_cast(lamp, 0, &dirty), 0);
    int x = 0;
    int y = 0;
    ASSERT_EQ(tile_coordinates(kLit, &x, &y, 0), 0);
    // The tile's screen position is moved by (16, 8), and the area reaches 48 to each side and 21
    // up and down from there. With both edges counted that is 97 by 43 pixels.
    EXPECT_EQ(dirty.left, x + 16 - 48);
    EXPECT_EQ(dirty.top, y + 8 - 21);
    EXPECT_EQ(dirty.right, x + 16 + 48);
    EXPECT_EQ(dirty.bottom, y + 8 + 21);
    // Nothing to cast: hidden, off, dark, or off the map.
    lamp->flags |= kObjectHidden;
    EXPECT_EQ(obj_light_cast(lamp, 0, nullptr), -1);
    EXPECT_EQ(obj_light_cast(nullptr, 0, nullptr), -1);
}

TEST_F(ObjectWorldTest, SceneryShadowsWhatLiesBehindIt) {
    Object* lamp = make(kWorldFidItem, kLit);
    // Sector 2 holds the blocker itself in the dark, sector 4 lights it.
    for (int sector : {2, 4}) {
        Object* rock = make(kWorldFidScenery, step(kLit, sector, 1));
        light(lamp, 4, 0x10000);
        ASSERT_EQ(obj_light_cast(lamp, 0, nullptr), 0);
        const int step_size = (0x10000 - 655) / 5;
        const int at_rock = light_get_tile_raw(0, rock->tile);
        // At radius 4 the step is 64881 / 5 = 12976, so a rock that is lit itself holds 655 +
        // 65536 - 12976 = 53215. The tiles behind it stay at the base level in both sectors.
        EXPECT_EQ(at_rock, sector == 2 ? kLightBaseLevel : kLightBaseLevel + 0x10000 - step_size) << sector;
        EXPECT_EQ(light_get_tile_raw(0, step(kLit, sector, 2)), kLightBaseLevel) << sector;
        EXPECT_EQ(light_get_tile_raw(0, step(kLit, sector, 4)), kLightBaseLevel) << sector;
        // Sideways of the shadow the light goes on.
        EXPECT_GT(light_get_tile_raw(0, step(kLit, (sector + 3) % 6, 2)), kLightBaseLevel) << sector;
        // The light is taken off before the rock's flag changes, so the adding and the removing
        // cast meet the same obstacles.
        ASSERT_EQ(obj_light_cast(lamp, 1, nullptr), 0);
        ASSERT_TRUE(grid_is_bare());
        // What lets light through shadows nothing.
        rock->flags |= kObjectLightPasses;
        ASSERT_EQ(obj_light_cast(lamp, 0, nullptr), 0);
        EXPECT_GT(light_get_tile_raw(0, step(kLit, sector, 2)), kLightBaseLevel) << sector;
        ASSERT_EQ(obj_light_cast(lamp, 1, nullptr), 0);
        ASSERT_EQ(obj_destroy(rock, nullptr), 0);
    }
}

// Each string lists the directions from the lamp in which a wall one step away is lit on its own
// tile. With no bits set, \"01\" means that walls in directions 0 and 1 are lit and those in the
// other four stay at the base level. A flat wall is lit from all six, although its bits are 0 as
// well.
TEST_F(ObjectWorldTest, WallsLetLightInFromTheirOpenSidesOnly) {
    struct Case {
        uint32_t bits;
        bool flat;
        const char* lit_sectors;
    } cases[] = {
        {0, false, "01"},
        {kProtoWallRowSide, false, "045"},
        {kProtoWallRowSideLight, false, "045"},
        {kProtoWallEitherSide, false, "05"},
        {kProtoWallBothSides, false, "0145"},
        {0, true, "012345"},
    };
    Object* lamp = make(kWorldFidItem, kLit);
    int pid = 0x03000001;
    for (const Case& c : cases) {
        Proto wall = proto_fixture_record(pid, kWorldFidWall);
        wall.wall.action_flags = c.bits;
        proto_fixture_add(wall);
        for (int sector = 0; sector < 6; ++sector) {
            Object* w = make(kWorldFidWall, step(kLit, sector, 1), pid, c.flat ? static_cast<uint32_t>(kObjectFlat) : 0u);
            light(lamp, 1, 0x10000);
            ASSERT_EQ(obj_light_cast(lamp, 0, nullptr), 0);
            const bool lit = std::string(c.lit_sectors).find(char('0' + sector)) != std::string::npos;
            EXPECT_EQ(light_get_tile_raw(0, w->tile) > kLightBaseLevel, lit)
                << std::hex << c.bits << " flat " << c.flat << " sector " << sector;
            ASSERT_EQ(obj_light_cast(lamp, 1, nullptr), 0);
            ASSERT_EQ(obj_destroy(w, nullptr), 0);
        }
        // The next case gets a pid of its own, so its wall record does not clash with the one
        // already added.
        ++pid;
    }
    ASSERT_TRUE(grid_is_bare());
}

// Tile numbers run on from one row to the next, so the tile before column 0 is the last column of
// the row above. A cast that steps by number alone would light the far side of the map, more than
// 8 columns away.
TEST_F(ObjectWorldTest, ALightAtTheGridsSideLightsNothingOnTheFarSide) {
    for (int column : {0, kTileGridWidth - 1}) {
        const int tile = 100 * kTileGridWidth + column;
        Object* lamp = make(kWorldFidItem, tile);
        light(lamp, 8, 0x10000);
        ASSERT_EQ(obj_light_cast(lamp, 0, nullptr), 0);
        int lit = 0;
        for (int t = 0; t < kTileCount; ++t) {
            if (light_get_tile_raw(0, t) == kLightBaseLevel) continue;
            ++lit;
            EXPECT_LE(std::abs(t % kTileGridWidth - column), 8) << "tile " << t;
        }
        // An open hexagon of radius 8 has 217 tiles and about half of them fit at the side. The
        // bound keeps the test from passing when the lamp lights next to nothing.
        EXPECT_GT(lit, 40);
        ASSERT_EQ(obj_light_cast(lamp, 1, nullptr), 0);
        ASSERT_TRUE(grid_is_bare());
        // The light is already off the grid, so the flag goes too; an object still marked as lit
        // would claim light that the grid no longer holds.
        lamp->flags &= ~kObjectLightOn;
        ASSERT_EQ(obj_destroy(lamp, nullptr), 0);
    }
}

// Puts a lamp through the ordinary calls, with a rock inside its radius, and expects each of them
// to remove exactly what was cast before. A single leftover would show in the bare-grid checks.
TEST_F(ObjectWorldTest, MovingShowingAndRelightingLeaveTheGridAsItWas) {
    Object* lamp = make(kWorldFidItem, kLit);
    Object* rock = make(kWorldFidScenery, step(kLit, 3, 2));
    (void)rock;
    ASSERT_EQ(obj_set_light(lamp, 6, 0x9000, nullptr), 0);
    // The route takes in both ends of the grid and, through t % 3, other elevations. It ends on
    // kLit, where 20100 % 3 is 0, so the later reading on elevation 0 finds the lamp.
    for (int t : {kLit + 1, kLit + 401, 0, kTileCount - 1, kLit}) ASSERT_EQ(obj_move_to_tile(lamp, t, t % 3, nullptr), 0);
    ASSERT_EQ(obj_hide(lamp, nullptr), 0);
    ASSERT_EQ(obj_show(lamp, nullptr), 0);
    ASSERT_EQ(obj_set_light(lamp, 3, 0x30000, nullptr), 0);
    ASSERT_EQ(obj_turn_off_light(lamp, nullptr), 0);
    ASSERT_TRUE(grid_is_bare());
    ASSERT_EQ(obj_turn_on_light(lamp, nullptr), 0);
    obj_rebuild_all_light();
    // The lamp was lit before the rebuild, so a rebuild that did not clear the grid first would
    // count it twice here. The value also shows that the 0x30000 asked for was limited to 0x10000.
    EXPECT_EQ(light_get_tile_raw(0, kLit), kLightBaseLevel + 0x10000);
    ASSERT_EQ(obj_unlink_from_tile(lamp, nullptr), 0);
    ASSERT_TRUE(grid_is_bare());
    EXPECT_EQ(obj_get_visible_light(obj_dude), light_get_ambient());
    // On no list now, so no map change would free it.
    ASSERT_EQ(obj_destroy(lamp, nullptr), 0);
}

// ---- Drawing ----

// Outline test art: frames of 1 to 6 rows, 3 pixels wide.
std::vector<WorldArt> short_frames() {
    std::vector<WorldArt> art;
    for (int h = 1; h <= 6; ++h) {
        art.push_back({kArtTypeItems, "short" + std::to_string(h) + ".frm",
                       frmfile_single(frmfile_solid_frame(3, h, 100))});
    }
    return art;
}

// SetUp is emptied so that a test can call start itself with the extra art it needs; the inherited
// TearDown still stops the world. Tests fill the buffer with a colour, draw both passes on
// elevation 0 and read pixels back.
class ObjectSceneTest : public ObjectWorldTest {
 protected:
    void SetUp() override {}
    void clear(unsigned char colour) { std::fill(world_buffer, world_buffer + kWorldWidth * kWorldHeight, colour); }
    static unsigned char at(int x, int y) { return world_buffer[y * kWorldWidth + x]; }
    static void draw() {
        const Rect all = {0, 0, kWorldWidth - 1, kWorldHeight - 1};
        obj_render_pre_roof(&all, 0);
        obj_render_post_roof(&all, 0);
    }
    static Rect rect_of(const Object* obj) {
        Rect r;
        obj_get_rect(obj, &r);
        return r;
    }
};

TEST_F(ObjectSceneTest, FlatObjectsGoFirstThenTheRowsFromTheBack) {
    start({});
    light_set_ambient(kLightMinAmbient, 0);
    // The same shift by 9 that the copiers use turns the ambient light into a column of the
    // intensity table.
    const int dark = kLightMinAmbient >> 9;
    // A critter one row behind a floor marker that reaches up over it, and a
    // rock one row in front of the critter.
    Object* critter = make(kWorldFidCritter, kLit);
    Object* marker = make(kWorldFidMarker, step(kLit, 2, 1), -1);
    ASSERT_EQ(obj_toggle_flat(marker, nullptr), 0);
    Object* rock = make(kWorldFidScenery, step(kLit, 2, 1));
    Object* glass = make(kWorldFidItem, kLit + 10, -1, kObjectRenderWall);
    Object* broken = make(kWorldFidItem, kLit + 20);
    broken->frame = 5;
    Object* hidden = make(kWorldFidItem, kLit + 30, -1, kObjectHidden);
    clear(7);
    draw();

    Rect c = rect_of(critter);
    Rect m = rect_of(marker);
    Rect r = rect_of(rock);
    Rect o;
    ASSERT_EQ(rect_intersect(&c, &m, &o), 0);
    // The critter stands over the flat marker although the marker's row is nearer.
    EXPECT_EQ(at(o.left, o.top), color_intensity_table[50][dark]);
    ASSERT_EQ(rect_intersect(&c, &r, &o), 0);
    EXPECT_EQ(at(o.left, o.bottom), color_intensity_table[60][dark]);
    ASSERT_EQ(rect_intersect(&m, &r, &o), 0);
    EXPECT_EQ(at(o.right, o.bottom), color_intensity_table[60][dark]);
    // Outside the others, the marker shows.
    EXPECT_EQ(at(m.right, m.bottom), color_intensity_table[80][dark]);
    // The see-through kind is drawn at full light in the dark.
    const Rect g = rect_of(glass);
    // The pixel is sampled in the darkest ambient light and again in the brightest. The same
    // colour both times means the ambient light plays no part in drawing this kind.
    const unsigned char dim = at(g.left + 2, g.top + 2);
    EXPECT_NE(dim, 7);
    light_set_ambient(kLightMaxLevel, 0);
    clear(7);
    draw();
    EXPECT_EQ(at(g.left + 2, g.top + 2), dim);
    // A frame the art does not have, and a hidden object, draw nothing.
    broken->frame = 0;
    const Rect b = rect_of(broken);
    const Rect h = rect_of(hidden);
    broken->frame = 5;
    EXPECT_EQ(at(b.left + 2, b.top + 2), 7);
    EXPECT_EQ(at(h.left + 2, h.top + 2), 7);
    // The dirty rectangle limits the drawing.
    clear(7);
    // Both edges of a rectangle belong to it, so this one is 2 by 2 pixels and column c.left + 2
    // is the first that must stay 7. The ambient light is at its maximum by now, hence level 128.
    const Rect part = {c.left, c.top, c.left + 1, c.top + 1};
    obj_render_pre_roof(&part, 0);
    EXPECT_EQ(at(c.left, c.top), color_intensity_table[50][128]);
    EXPECT_EQ(at(c.left + 2, c.top), 7);
}

TEST_F(ObjectSceneTest, OffMapObjectsAreDrawnOverEverythingAtFullLight) {
    start({});
    light_set_ambient(kLightMinAmbient, 0);
    Object* cursor = nullptr;
    ASSERT_EQ(obj_create(&cursor, kWorldFidScenery, -1), 0);
    ASSERT_EQ(obj_move_to_screen_point(cursor, 300, 200, 0, nullptr), 0);
    clear(7);
    draw();
    EXPECT_EQ(at(300, 200), color_intensity_table[60][128]);
    // The picture stands on the given point and reaches upwards: rows 181 to 200 are covered, 20
    // in all, and row 180 still shows the background.
    EXPECT_EQ(at(300, 181), color_intensity_table[60][128]);
    EXPECT_EQ(at(300, 180), 7);
}

TEST_F(ObjectSceneTest, OutlinesStepTheirColoursByRowsEvenOnShortFrames) {
    start(short_frames());
    const int bright[] = {243, 244, 245, 246, 247};
    const int soft[] = {229, 230, 231, 232};
    for (int h = 1; h <= 6; ++h) {
        const int fid = world_fid(kArtTypeItems, "short" + std::to_string(h) + ".frm");
        ASSERT_NE(fid, -1);
        for (int kind : {1, 8, 32}) {
            Object* obj = make(fid, kLit);
            ASSERT_EQ(obj_set_outline(obj, kind | static_cast<int>(kOutlineTranslucent), nullptr), 0);
            clear(7);
            draw();
            const Rect r = rect_of(obj);
            // The frame lies one pixel inside its outlined rectangle.
            for (int y = 0; y < h; ++y) {
                int expected = 61;
                // The colour changes every h / 5 rows, which is 0 for frames of fewer than 5 rows,
                // so a band is at least one row high. At height 6 the bands are one row each, and
                // row 5 starts again at 243.
                if (kind == 1) expected = bright[(y / std::max(1, h / 5)) % 5];
                // Four colours are used here, so at height 6 rows 4 and 5 repeat 229 and 230. Kind
                // 32 keeps 61 throughout, and the translucent bit set above changes none of these
                // colours.
                if (kind == 8) expected = soft[(y / std::max(1, h / 4)) % 4];
                EXPECT_EQ(at(r.left, r.top + 1 + y), expected) << "kind " << kind << " height " << h << " row " << y;
                EXPECT_EQ(at(r.right, r.top + 1 + y), expected) << "kind " << kind << " height " << h << " row " << y;
            }
            EXPECT_NE(at(r.left + 1, r.top), 7) << "above";
            EXPECT_NE(at(r.left + 1, r.bottom), 7) << "below";
            EXPECT_EQ(at(r.left, r.top), 7) << "corners stay";
            ASSERT_EQ(obj_destroy(obj, nullptr), 0);
        }
    }
}

TEST_F(ObjectSceneTest, TranslucentOutlinesTintWhatIsUnder) {
    start({});
    Object* obj = make(kWorldFidItem, kLit);
    ASSERT_EQ(obj_set_outline(obj, 2, nullptr), 0);
    clear(7);
    draw();
    const Rect r = rect_of(obj);
    const int solid = at(r.left, r.top + 3);
    // In 15-bit colour, 31 << 10 is full red without green or blue, looked up as the nearest
    // palette index.
    EXPECT_EQ(solid, color_rgb555_to_index(31 << 10));
    ASSERT_EQ(obj_clear_outline(obj, nullptr), 0);
    ASSERT_EQ(obj_set_outline(obj, 2 | static_cast<int>(kOutlineTranslucent), nullptr), 0);
    clear(7);
    draw();
    const int tinted = at(r.left, r.top + 3);
    // A tint has to differ from both the solid outline and the background; matching either would
    // mean that the bit was ignored or that nothing was drawn.
    EXPECT_NE(tinted, solid);
    EXPECT_NE(tinted, 7);
    // Kept but switched off: not drawn.
    ASSERT_EQ(obj_turn_off_outline(obj, nullptr), 0);
    clear(7);
    draw();
    EXPECT_EQ(at(r.left, r.top + 3), 7);
}

TEST_F(ObjectSceneTest, WallsInFrontOfThePlayerAreCutThroughItsMask) {
    start({});
    ASSERT_EQ(obj_move_to_tile(obj_dude, kLit, 0, nullptr), 0);
    ASSERT_EQ(obj_show(obj_dude, nullptr), 0);
    const Rect mask = rect_of(obj_dude_mask);
    bool cut = false;
    for (int dir = 0; dir < 6 && !cut; ++dir) {
        const int t = step(kLit, dir, 1);
        // Tries the six neighbours for one on the side where a wall is cut; the test below further
        // wants a higher tile number than the player's and a wall picture that overlaps the mask.
        if (!tile_left_of_column_line(kLit, t) || tile_left_of_row_line(kLit, t)) continue;
        // What lies under the wall, the player included, drawn first alone.
        clear(7);
        draw();
        // The copy has to be taken before the wall exists, because the expected mix needs the
        // colours that the wall will cover.
        std::vector<unsigned char> under(world_buffer, world_buffer + kWorldWidth * kWorldHeight);
        Object* wall = make(kWorldFidWall, t);
        const Rect w = rect_of(wall);
        Rect o;
        if (t > kLit && rect_intersect(&w, &mask, &o) == 0) {
            clear(7);
            draw();
            // Where the mask weighs in, the wall mixes with what is under it.
            const int mx = o.left - mask.left;
            const int my = o.top - mask.top;
            // The weight follows from the position in the mask picture and is at least 1. At
            // column 5 of row 2 it is 69, leaving 59 for what is under the wall; at column 0 of
            // row 5 it is 160, which counts as 128 and leaves 0.
            const int weight = std::max(1, (my * 32 + mx) % 256);
            const int m = std::min(weight, 128);
            const int lit = color_intensity_table[70][128];
            EXPECT_EQ(at(o.left, o.top), color_mix_table[color_intensity_table[lit][m]][color_intensity_table[under[o.top * kWorldWidth + o.left]][128 - m]]);
            EXPECT_EQ(at(w.left, w.top), lit) << "outside the mask";
            cut = true;
        }
        ASSERT_EQ(obj_destroy(wall, nullptr), 0);
    }
    // Without this check the test would pass even if no neighbour qualified and no pixel was ever
    // compared.
    EXPECT_TRUE(cut);
}

}  // namespace
