/*
 * Exercises the ambient light level and the per-tile light grid through their public calls. The
 * fixture starts the tile module over a small off-screen buffer, with a blit callback that counts
 * redraws, and then starts the light module. The ambient cases compare the stored level and that
 * count after one change each. The grid cases write entries and read them back both clamped and
 * raw, ending with random writes checked against a plain array. The fixture's order matters: the
 * redraw count is cleared last, so setup draws are not counted.
 */
#include "game/light.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "game/map.h"
#include "game/tile.h"

namespace {

int g_redraws;
void count_blit(const Rect*) { ++g_redraws; }

// Guards the indexing of the plain copy, which has no bounds check of its own.
bool in_range(int elevation, int tile) {
    return elevation >= 0 && elevation < kLightElevations && tile >= 0 && tile < kLightTiles;
}

class LightTest : public testing::Test {
 protected:
    void SetUp() override {
        squares_.assign(kSquareCount, 0);
        // All three elevations share one array of zeroed squares.
        uint32_t* squares[3] = {squares_.data(), squares_.data(), squares_.data()};
        buffer_.assign(64 * 48, 0);
        map_elevation = 0;
        tile_enable_refresh();
        ASSERT_EQ(tile_init(squares, kSquareGridWidth, kSquareGridHeight, kTileGridWidth,
                            kTileGridHeight, buffer_.data(), 64, 48, 64, count_blit),
                  0);
        ASSERT_EQ(light_init(), 0);
        light_set_ambient(kLightMaxLevel, 0);
        g_redraws = 0;
    }

    std::vector<uint32_t> squares_;
    std::vector<unsigned char> buffer_;
};

TEST_F(LightTest, AmbientIsHeldToItsRangeAndRedrawsOnlyOnChange) {
    // Each case starts from kLightMaxLevel, so a change clamped back to that level expects 0
    // redraws even when it asks for one. Adding -0x3000 to 0x10000 stores 0xD000 and expects one.
    struct Case {
        const char* what;
        void (*change)();
        int stored;
        int redraws;
    } cases[] = {
        {"no light is still a quarter", [] { light_set_ambient(0, 1); }, kLightMinAmbient, 1},
        {"twice full is full", [] { light_set_ambient(0x20000, 1); }, kLightMaxLevel, 0},
        {"the largest level", [] { light_set_ambient(INT_MAX, 1); }, kLightMaxLevel, 0},
        {"the smallest level", [] { light_set_ambient(INT_MIN, 0); }, kLightMinAmbient, 0},
        {"half, without redraw", [] { light_set_ambient(0x8000, 0); }, 0x8000, 0},
        {"the same level again", [] { light_set_ambient(kLightMaxLevel, 1); }, kLightMaxLevel, 0},
        {"added", [] { light_add_ambient(-0x3000, 1); }, 0xD000, 1},
        {"added past the top", [] { light_add_ambient(INT_MAX, 1); }, kLightMaxLevel, 0},
        {"subtracted", [] { light_subtract_ambient(0x1000, 1); }, 0xF000, 1},
        {"subtracted past the bottom", [] { light_subtract_ambient(INT_MIN + 1, 1); },
         kLightMaxLevel, 0},
        {"subtracted to nothing", [] { light_subtract_ambient(INT_MAX, 1); }, kLightMinAmbient, 1},
    };
    for (const auto& c : cases) {
        // The second argument 0 asks for no redraw; the count is cleared as well, so one case
        // cannot affect the next.
        light_set_ambient(kLightMaxLevel, 0);
        g_redraws = 0;
        c.change();
        EXPECT_EQ(light_get_ambient(), c.stored) << c.what;
        EXPECT_EQ(g_redraws, c.redraws) << c.what;
    }
}

TEST_F(LightTest, TheGridStartsAtTheBaseLevelAndReadersClamp) {
    for (int e = 0; e < kLightElevations; ++e) {
        for (int t : {0, 20100, kLightTiles - 1}) {
            EXPECT_EQ(light_get_tile(e, t), kLightBaseLevel);
            EXPECT_EQ(light_get_tile_raw(e, t), kLightBaseLevel);
        }
    }
    light_add_to_tile(1, 20100, kLightMaxLevel);
    EXPECT_EQ(light_get_tile(1, 20100), kLightMaxLevel);
    // The raw reader returns the whole sum, while the other reader stops at kLightMaxLevel.
    EXPECT_EQ(light_get_tile_raw(1, 20100), kLightMaxLevel + kLightBaseLevel);
    EXPECT_EQ(light_get_tile(0, 20100), kLightBaseLevel);
    // Clamping is at the top only: a negative entry comes back unchanged from both kinds of read.
    light_set_tile(2, 5, -70);
    EXPECT_EQ(light_get_tile(2, 5), -70);
    light_reset();
    EXPECT_EQ(light_get_tile_raw(1, 20100), kLightBaseLevel);
    EXPECT_EQ(light_get_tile_raw(2, 5), kLightBaseLevel);
}

TEST_F(LightTest, PlacesOffTheGridReadNothingAndTakeNoWrites) {
    const int places[][2] = {{3, 0}, {-1, 0}, {0, -1}, {0, kLightTiles}, {INT_MAX, INT_MIN}};
    for (const auto& p : places) {
        light_set_tile(p[0], p[1], 12345);
        light_add_to_tile(p[0], p[1], 99);
        light_subtract_from_tile(p[0], p[1], 99);
        EXPECT_EQ(light_get_tile(p[0], p[1]), 0);
        EXPECT_EQ(light_get_tile_raw(p[0], p[1]), 0);
    }
    // Neither the first nor the last entry of any elevation was touched.
    for (int e = 0; e < kLightElevations; ++e) {
        EXPECT_EQ(light_get_tile_raw(e, 0), kLightBaseLevel);
        EXPECT_EQ(light_get_tile_raw(e, kLightTiles - 1), kLightBaseLevel);
    }
}

TEST_F(LightTest, LightsAddedAndTakenAwayRestoreTheEntryExactly) {
    // Even sums that pass the int range come back to what was there.
    const int amounts[] = {0x10000, INT_MAX, INT_MAX, INT_MIN, 7};
    for (int a : amounts) light_add_to_tile(0, 100, a);
    for (int a : amounts) light_subtract_from_tile(0, 100, a);
    EXPECT_EQ(light_get_tile_raw(0, 100), kLightBaseLevel);
    // INT_MIN has no positive counterpart in int, so subtracting it cannot rely on negating the
    // amount first.
    light_subtract_from_tile(0, 100, INT_MIN);
    light_add_to_tile(0, 100, INT_MIN);
    EXPECT_EQ(light_get_tile_raw(0, 100), kLightBaseLevel);
}

// A reset puts back only the entries written since the last one; against a
// plain copy of the grid that every reset fills whole, over random writes of
// all three kinds, with writes off the grid and at both ends of every
// elevation, the whole grid reads the same after every round.
TEST_F(LightTest, ResetsAfterRandomWritesLeaveWhatAWholeFillLeaves) {
    std::vector<int32_t> plain(size_t(kLightElevations) * kLightTiles, kLightBaseLevel);
    uint32_t seed = 17;
    // The fixed seed repeats the same sequence on each run. The shift drops the low bits, which
    // have short periods in a generator of this kind and would spoil the small remainders taken
    // below.
    auto next = [&]() { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    auto same = [&](const char* when, int round) {
        int differing = 0;
        for (int e = 0; e < kLightElevations; ++e) {
            for (int t = 0; t < kLightTiles; ++t) {
                // Raw values are compared because clamped ones would hide differences above the
                // maximum. Counting them gives one failure per check instead of one per tile.
                differing += light_get_tile_raw(e, t) != plain[size_t(e) * kLightTiles + t];
            }
        }
        EXPECT_EQ(differing, 0) << when << " round " << round;
    };
    for (int round = 0; round < 12; ++round) {
        // Rounds 3, 7 and 11 write nothing, so their reset follows another reset directly.
        const int writes = round % 4 == 3 ? 0 : int(next() % 3000);
        for (int i = 0; i < writes; ++i) {
            // Gives 0 to 3, or -4 to -1 about one time in eight, so writes fall off the grid on
            // both sides.
            const int e = int(next() % 4) - (next() % 8 == 0 ? 4 : 0);
            const int t =
                next() % 5 == 0 ? (next() % 2 ? 0 : kLightTiles - 1) : int(next() % kLightTiles);
            // Amounts run from -0x8000 to 0x17FFF, so entries can go below zero and above the
            // maximum.
            const int amount = int(next() % 0x20000) - 0x8000;
            const bool on = in_range(e, t);
            int32_t* entry = on ? &plain[size_t(e) * kLightTiles + t] : nullptr;
            switch (next() % 3) {
                case 0:
                    light_set_tile(e, t, amount);
                    if (on) *entry = amount;
                    break;
                case 1:
                    light_add_to_tile(e, t, amount);
                    // Unsigned arithmetic wraps where signed overflow would be undefined, matching
                    // the wrapping expected of the grid.
                    if (on) *entry = int32_t(uint32_t(*entry) + uint32_t(amount));
                    break;
                default:
                    light_subtract_from_tile(e, t, amount);
                    if (on) *entry = int32_t(uint32_t(*entry) - uint32_t(amount));
                    break;
            }
        }
        // Checking before the reset shows that the writes themselves agree, so a later mismatch
        // points to the reset.
        same("written", round);
        light_reset();
        std::fill(plain.begin(), plain.end(), kLightBaseLevel);
        same("reset", round);
    }
}

}  // namespace
