#include "game/object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "plib/color.h"

namespace {

constexpr int kPitch = 8;

// A palette of greys and colours, every entry in use, so that the intensity
// rows are filled.
void load_palette() {
    unsigned char palette[768];
    for (int i = 0; i < 256; ++i) {
        palette[i * 3] = static_cast<unsigned char>(i);
        palette[i * 3 + 1] = static_cast<unsigned char>((i * 7) & 0xFF);
        palette[i * 3 + 2] = static_cast<unsigned char>(255 - i);
    }
    ASSERT_EQ(color_build_inverse_table(palette, nullptr), 0);
}

class ObjectBlitTest : public testing::Test {
 protected:
    void SetUp() override { load_palette(); }
};

TEST_F(ObjectBlitTest, LitCopiesDarkenAllButTheCyclingColours) {
    const unsigned char src[4] = {10, 0, 228, 229};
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
        EXPECT_EQ(dst[2 * kPitch + 4], 229) << c.light;
        // Nothing outside the 2 x 2 box at (3, 1) changed.
        int changed = 0;
        for (unsigned char d : dst) changed += d != 77;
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
    EXPECT_EQ(dst[1], color_mix_table[color_intensity_table[lit(20)][64]][color_intensity_table[41][64]]);
    EXPECT_EQ(dst[2], 42);
    // A weight above 128 counts as 128: the pixel under it does not show.
    EXPECT_EQ(dst[3], color_mix_table[color_intensity_table[lit(30)][128]][color_intensity_table[43][0]]);
}

TEST_F(ObjectBlitTest, TranslucentCopiesBlendEveryPixel) {
    std::vector<unsigned char> blend(16 * 256);
    for (int row = 0; row < 16; ++row) {
        for (int d = 0; d < 256; ++d) blend[row * 256 + d] = static_cast<unsigned char>(row * 16 + (d & 15));
    }
    unsigned char level[256] = {};
    level[5] = 3;
    level[6] = 7;
    const unsigned char src[3] = {0, 5, 6};
    std::vector<unsigned char> dst(kPitch * 2, 0x21);
    obj_blit_translucent(src, 3, 1, 3, dst.data(), 2, 1, kPitch, blend.data(), level);
    EXPECT_EQ(dst[kPitch + 2], 0x01);
    EXPECT_EQ(dst[kPitch + 3], 0x31);
    EXPECT_EQ(dst[kPitch + 4], 0x71);
    EXPECT_EQ(dst[kPitch + 5], 0x21);
    EXPECT_EQ(dst[kPitch + 1], 0x21);
}

}  // namespace
