/*
 * Tests the texts that float over map objects: creation, placement, lifetime, replacement,
 * clipping and redraw. The fixture sets up a small font, a map view with guard bytes and a fake
 * clock, and hands the same pixel buffer to the tile module and the text module. Texts appear in
 * that buffer when a test renders them, and they expire or get replaced only in a pass of the
 * background processes, so tests move the clock and run a pass through one helper. Redraw requests
 * reach a callback that records their rectangles for comparison.
 */
#include "game/textobj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/gconfig.h"
#include "game/map.h"
#include "game/strparse.h"
#include "game/tile.h"
#include "platform/plat_test.h"
#include "plib/input.h"
#include "plib/text.h"
#include "tools/lib/fonfont.h"

namespace {

// Ink, outline and guard values differ from each other and from 0, the cleared background, so a
// pixel's value tells where it came from.
constexpr int kInk = 5;
constexpr int kOutline = 9;
constexpr unsigned char kGuard = 0xEE;

// Global because the tile module takes a plain function pointer as its blit callback, which cannot
// carry fixture state. SetUp empties it for each test.
std::vector<Rect> g_blits;
void record_blit(const Rect* rect) { g_blits.push_back(*rect); }

bool same_rect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A view buffer with guard bytes on both sides, so that a write outside the
// view shows up.
class View {
 public:
    // One allocation holds margin, view and margin. A 40 x 20 view takes 800 + 2 * 4096 = 8992
    // bytes: the constructor first fills them all with the guard value, then zeroes the 800 in the
    // middle.
    View(int width, int height)
        : width_(width), height_(height), bytes_(size_t(width) * height + 2 * kMargin, kGuard) {
        std::fill(pixels(), pixels() + size_t(width) * height, 0);
    }
    unsigned char* pixels() { return bytes_.data() + kMargin; }
    // There is no range check, so x and y must lie inside the view.
    unsigned char at(int x, int y) { return pixels()[y * width_ + x]; }
    bool guards_intact() const {
        return std::all_of(bytes_.begin(), bytes_.begin() + kMargin,
                           [](unsigned char b) { return b == kGuard; }) &&
               std::all_of(bytes_.end() - kMargin, bytes_.end(),
                           [](unsigned char b) { return b == kGuard; });
    }
    // The bounding box of the non-zero pixels, empty when there are none.
    Rect ink_box() {
        // Starts inside out, so the first ink pixel sets all four sides. Without ink the box stays
        // at left = width and right = -1, which fails checks such as left <= 4 or right >= 35.
        Rect box = {width_, height_, -1, -1};
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (at(x, y) == 0) continue;
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
        }
        return box;
    }
    void clear() { std::fill(pixels(), pixels() + size_t(width_) * height_, 0); }

 private:
    // Wide enough to catch writes many rows off: at a width of 40, 4096 bytes cover 102 full rows
    // above or below the view.
    static constexpr int kMargin = 4096;
    int width_;
    int height_;
    std::vector<unsigned char> bytes_;
};

class TextObjectTest : public testing::Test {
 protected:
    // The font file must exist before text_init loads it, and the fonts must be ready before a
    // test creates or measures text. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        plat_test_set_clock(10000);
        ASSERT_EQ(fonfont_write_file("font0.fon", fonfont_from_design(128, 1)), 0);
        ASSERT_EQ(text_init(), 0);
        map_elevation = 0;
        g_blits.clear();
        start(640, 380);
    }
    // The text objects go first, while the fonts, the view and the owners still exist; the
    // fixture's members are destroyed only after this returns. The real clock comes back last, so
    // the final background pass still runs on the fake one.
    void TearDown() override {
        text_object_exit();
        input_run_background_processes();
        text_exit();
        config_exit(&game_config);
        plat_test_use_real_clock();
    }

    // Can be called again within a test, for another view size or to take up a changed
    // configuration. The text module is shut down before view_ is replaced, since it was given the
    // old view's pixels, and both modules are then initialised with the new buffer.
    void start(int width, int height) {
        text_object_exit();
        view_ = std::make_unique<View>(width, height);
        squares_.assign(kSquareCount, 0);
        // All three elevations share one all-zero square table, as these tests look only at texts.
        uint32_t* squares[3] = {squares_.data(), squares_.data(), squares_.data()};
        tile_enable_refresh();
        ASSERT_EQ(tile_init(squares, kSquareGridWidth, kSquareGridHeight, kTileGridWidth,
                            kTileGridHeight, view_->pixels(), width, height, width, record_blit),
                  0);
        ASSERT_EQ(text_object_init(view_->pixels(), width, height), 0);
        poll();
    }

    // One pass of the background processes, after the clock moved on by ms.
    static void poll(unsigned int ms = 0) {
        plat_test_advance_clock(ms);
        input_run_background_processes();
    }

    // An object standing on the tile whose cell holds the view point.
    Object* owner_at(int x, int y) {
        // Owners are kept by the fixture so that the pointers given to text objects stay valid for
        // the whole test; unique_ptr keeps each address fixed when the vector grows.
        owners_.push_back(std::make_unique<Object>());
        Object* o = owners_.back().get();
        o->tile = tile_num_at_screen(x, y, 0);
        return o;
    }

    // An object on the first tile whose cell's corner meets the test, or NULL.
    template <typename Test>
    Object* owner_where(Test test) {
        // Tiles are tried in number order, so the same view and condition pick the same tile on
        // every run.
        for (int t = 0; t < kTileCount; ++t) {
            int hx = 0;
            int hy = 0;
            tile_coordinates(t, &hx, &hy, 0);
            if (!test(hx, hy)) continue;
            owners_.push_back(std::make_unique<Object>());
            owners_.back()->tile = t;
            return owners_.back().get();
        }
        return nullptr;
    }

    // Returns void because ASSERT macros leave the function with a plain return. A failure marks
    // the test as failed but does not stop the caller.
    static void hex_of(const Object* o, int* x, int* y) { ASSERT_EQ(tile_coordinates(o->tile, x, y, 0), 0); }

    // Words until the text wraps into the given number of lines.
    static std::string text_of_lines(int lines) {
        std::string text = "word";
        for (;;) {
            uint16_t offsets[kWordWrapMaxOffsets];
            uint16_t count = 0;
            EXPECT_EQ(word_wrap(text.c_str(), kTextObjectLineWidth, offsets, &count), 0);
            // word_wrap reports one offset more than there are lines, so three lines give a count
            // of 4. Should the text skip past the wanted number, the empty string tells the caller
            // to fail.
            if (count - 1 == lines) return text;
            if (count - 1 > lines) return "";
            text += " word";
        }
    }

    std::unique_ptr<View> view_;
    std::vector<uint32_t> squares_;
    std::vector<std::unique_ptr<Object>> owners_;
};

TEST_F(TextObjectTest, TheTableHoldsNineteenTexts) {
    // Each text has its own owner and no background pass runs in between, so none is replaced or
    // expires while the table fills.
    for (int i = 0; i < kTextObjectMax; ++i) {
        ASSERT_EQ(text_object_create(owner_at(100 + 10 * i, 200), "Hi", 0, kInk, -1, nullptr), 0) << i;
    }
    EXPECT_EQ(text_object_count(), kTextObjectMax);
    EXPECT_EQ(text_object_create(owner_at(320, 200), "Hi", 0, kInk, -1, nullptr), -1);
    EXPECT_EQ(text_object_count(), kTextObjectMax);
}

TEST_F(TextObjectTest, CreationIsRefusedForNothingToShowOrNowhereToShowIt) {
    Object* o = owner_at(320, 200);
    EXPECT_EQ(text_object_create(o, "", 0, kInk, -1, nullptr), -1);
    EXPECT_EQ(text_object_create(o, nullptr, 0, kInk, -1, nullptr), -1);
    Object off_map = {};
    // -1 and kTileCount are the nearest values outside the valid tile numbers on either side.
    off_map.tile = -1;
    EXPECT_EQ(text_object_create(&off_map, "Hi", 0, kInk, -1, nullptr), -1);
    off_map.tile = kTileCount;
    EXPECT_EQ(text_object_create(&off_map, "Hi", 0, kInk, -1, nullptr), -1);
    // The font is given back even when the text cannot be wrapped.
    ASSERT_EQ(fonfont_write_file("font1.fon", fonfont_from_design(128, 300)), 0);
    ASSERT_EQ(text_init(), 0);
    // Font 0 must be current beforehand, or the same check after the refused creation could not
    // show that font 1 was swapped back out.
    ASSERT_EQ(text_get_font(), 0);
    EXPECT_EQ(text_object_create(o, "Hi", 1, kInk, -1, nullptr), -1);
    EXPECT_EQ(text_get_font(), 0);
    EXPECT_EQ(text_object_count(), 0);
    text_object_exit();
    EXPECT_EQ(text_object_create(o, "Hi", 0, kInk, -1, nullptr), -1);
    EXPECT_EQ(text_object_reset(), -1);
}

TEST_F(TextObjectTest, ATextLastsItsReadingTime) {
    struct Case {
        int lines;
        // Milliseconds. Both values fit 3500 plus 1399 per line: 3500 + 1399 = 4899 and 3500 + 3 *
        // 1399 = 7697.
        unsigned int lifetime;
    } cases[] = {{1, 4899}, {3, 7697}};
    for (const auto& c : cases) {
        const std::string text = text_of_lines(c.lines);
        ASSERT_FALSE(text.empty());
        ASSERT_EQ(text_object_create(owner_at(320, 250), text.c_str(), 0, kInk, -1, nullptr), 0);
        poll(c.lifetime - 1);
        EXPECT_EQ(text_object_count(), 1) << c.lines;
        poll(1);
        EXPECT_EQ(text_object_count(), 0) << c.lines;
    }
}

TEST_F(TextObjectTest, ReadingTimesFromTheConfigurationAreHeldToTheIntRange) {
    struct Case {
        const char* base;
        const char* line;
        unsigned int alive_after;  // still shown this long after creation (0: gone at once)
        // 0 means the disappearance is not checked, for texts meant to outlast the run.
        unsigned int gone_after;
    } cases[] = {
        {"0.5", "0.25", 749, 750},
        {"nan", "nan", 4898, 4899},
        {"1e300", "0", 2000000000u, 0},
        {"3.5", "inf", 2000000000u, 0},
        {"-inf", "0", 0, 1},
        {"-1e300", "1e300", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base + std::string(" / ") + c.line);
        config_exit(&game_config);
        ASSERT_EQ(config_init(&game_config), 1);
        ASSERT_EQ(config_set_string(&game_config, "preferences", "text_base_delay", c.base), 1);
        ASSERT_EQ(config_set_string(&game_config, "preferences", "text_line_delay", c.line), 1);
        // Comes after the settings are stored, because the module has to be initialised again to
        // take them up. It also drops a text left over from the case before.
        start(640, 380);
        ASSERT_EQ(text_object_create(owner_at(320, 250), "Hi", 0, kInk, -1, nullptr), 0);
        if (c.alive_after > 0) {
            for (unsigned int done = 0; done < c.alive_after;) {
                // Two billion milliseconds are passed in two steps of one billion, with a
                // background pass after each.
                unsigned int step = std::min(c.alive_after - done, 1000000000u);
                poll(step);
                done += step;
            }
            EXPECT_EQ(text_object_count(), 1);
        }
        if (c.gone_after > 0) {
            poll(c.gone_after - c.alive_after);
            EXPECT_EQ(text_object_count(), 0);
        }
    }
}

TEST_F(TextObjectTest, TheDelaySettersTakeSecondsWithTheirFloors) {
    text_object_set_base_delay(0.5);
    text_object_set_line_delay(-1);
    // The base delay has a floor of one second and the line delay a floor of zero, so a single
    // line now lasts exactly 1000 ms. Further down, fractions are cut off rather than rounded: 2.7
    // reads back as 2 and 1.9 as 1.
    EXPECT_EQ(text_object_get_base_delay(), 1.0);
    EXPECT_EQ(text_object_get_line_delay(), 0.0);
    ASSERT_EQ(text_object_create(owner_at(320, 250), "Hi", 0, kInk, -1, nullptr), 0);
    poll(999);
    EXPECT_EQ(text_object_count(), 1);
    poll(1);
    EXPECT_EQ(text_object_count(), 0);
    text_object_set_base_delay(2.7);
    text_object_set_line_delay(1.9);
    EXPECT_EQ(text_object_get_base_delay(), 2.0);
    EXPECT_EQ(text_object_get_line_delay(), 1.0);
}

TEST_F(TextObjectTest, ANewerTextOfTheSameOwnerReplacesTheOlderAtTheNextTick) {
    for (bool on_hex : {false, true}) {
        SCOPED_TRACE(on_hex);
        // A null owner is a case of its own: two texts without an owner must replace each other
        // just as two texts of one object do.
        Object* o = on_hex ? nullptr : owner_at(320, 250);
        Object* other = owner_at(200, 250);
        Rect first;
        Rect second;
        ASSERT_EQ(text_object_create(o, "Hi", 0, kInk, -1, &first), 0);
        ASSERT_EQ(text_object_create(other, "Hi", 0, kInk, -1, nullptr), 0);
        ASSERT_EQ(text_object_create(o, "Hello there", 0, kInk, -1, &second), 0);
        EXPECT_GT(second.right - second.left, first.right - first.left);
        // The older text still takes up a table entry until the next pass, so the count goes from
        // 3 to 2 only after poll.
        EXPECT_EQ(text_object_count(), 3);
        poll();
        EXPECT_EQ(text_object_count(), 2);
        view_->clear();
        text_object_render(&second);
        Rect box = view_->ink_box();
        // Both texts are centred on the same point, so ink beyond both sides of the short text's
        // rectangle shows that the longer one survived.
        EXPECT_LT(box.left, first.left);
        EXPECT_GT(box.right, first.right);
        text_object_expire_owner(other);
        text_object_expire_owner(o);
        poll();
        EXPECT_EQ(text_object_count(), 0);
    }
}

TEST_F(TextObjectTest, TextsMoveAwayFromTheEdgesOfTheView) {
    const int w = text_string_width("Hello");
    const int h = text_line_height() + 1;
    struct Case {
        const char* where;
        // A plain function pointer, so the lambdas cannot capture; the text width is passed in
        // instead.
        bool (*cell)(int hx, int hy, int w);  // where the owner's cell lies
        int dx;                               // the text's corner from the cell's
        int dy;
    } cases[] = {
        {"in the open, above the owner",
         [](int hx, int hy, int) { return hx > 300 && hx < 340 && hy > 190 && hy < 220; },
         16 - w / 2, -h - 60},
        {"at the top, below the hex",
         [](int hx, int hy, int) { return hx > 300 && hx < 340 && hy >= 0 && hy < 10; },
         16 - w / 2, 0},
        {"at the right, shifted left",
         [](int hx, int hy, int w) {
             // The centred text would cross the right edge, but moved left by half its width it
             // fits: for an even w its last column is then hx + 15.
             return hy > 190 && hy < 220 && hx + 16 - w / 2 + w - 1 >= 640 && hx + 15 < 640;
         },
         16 - w / 2 - w / 2, -h - 60},
        {"at the left, shifted right",
         [](int hx, int hy, int w) {
             // The mirror case: the centred text would start left of column 0, and moved right by
             // half its width it starts at hx + 16, which must be in view.
             return hy > 190 && hy < 220 && hx + 16 - w / 2 < 0 && hx + 16 >= 0;
         },
         16 - w / 2 + w / 2, -h - 60},
    };
    for (const auto& c : cases) {
        Object* o = owner_where([&](int hx, int hy) { return c.cell(hx, hy, w); });
        ASSERT_NE(o, nullptr) << c.where;
        int hx = 0;
        int hy = 0;
        hex_of(o, &hx, &hy);
        Rect r;
        ASSERT_EQ(text_object_create(o, "Hello", 0, kInk, -1, &r), 0) << c.where;
        EXPECT_EQ(r.left, hx + c.dx) << c.where;
        EXPECT_EQ(r.top, hy + c.dy) << c.where;
        EXPECT_EQ(r.right - r.left + 1, w) << c.where;
        EXPECT_EQ(r.bottom - r.top + 1, h) << c.where;
    }
}

TEST_F(TextObjectTest, ATextThatFitsNowhereIsClippedToTheView) {
    start(40, 20);
    // Below the view, so that the text above its owner reaches into it; it is
    // wider than the view.
    Object* o = owner_where([](int hx, int hy) { return hx > -20 && hx < 30 && hy >= 70 && hy <= 80; });
    ASSERT_NE(o, nullptr);
    Rect r;
    ASSERT_EQ(text_object_create(o, "Hello there, world", 0, kInk, kOutline, &r), 0);
    ASSERT_GE(r.top, 0);
    ASSERT_LT(r.bottom, 20);
    ASSERT_LT(r.left, 0);
    ASSERT_GE(r.right, 40);
    // Far larger than the view, so only the view's own bounds can keep the copy off the guard
    // bytes.
    const Rect everything = {-1000, -1000, 1000, 1000};
    text_object_render(&everything);
    EXPECT_TRUE(view_->guards_intact());
    // The ink must come within a few columns of both edges of the 40-column view; the slack allows
    // for gaps in and between letters.
    EXPECT_LE(view_->ink_box().left, 4);
    EXPECT_GE(view_->ink_box().right, 35);

    // One that reaches above the view's first row.
    Object* higher = owner_where([](int hx, int hy) { return hx > -20 && hx < 30 && hy >= 60 && hy < 70; });
    ASSERT_NE(higher, nullptr);
    ASSERT_EQ(text_object_create(higher, "Hello there, world", 0, kInk, kOutline, &r), 0);
    ASSERT_LT(r.top, 0);
    text_object_render(&everything);
    EXPECT_TRUE(view_->guards_intact());
}

TEST_F(TextObjectTest, TextsAreCopiedWithTheirOutlineInsideTheRectangleOnly) {
    Object* o = owner_at(320, 250);
    Rect r;
    ASSERT_EQ(text_object_create(o, "Hello", 0, kInk, kOutline, &r), 0);
    // The outline adds one pixel on each side, hence 2 in both directions.
    EXPECT_EQ(r.right - r.left + 1, text_string_width("Hello") + 2);
    EXPECT_EQ(r.bottom - r.top + 1, text_line_height() + 1 + 2);
    text_object_render(&r);
    bool ink = false;
    bool outline = false;
    for (int y = r.top; y <= r.bottom; ++y) {
        for (int x = r.left; x <= r.right; ++x) {
            ink |= view_->at(x, y) == kInk;
            outline |= view_->at(x, y) == kOutline;
        }
    }
    EXPECT_TRUE(ink);
    EXPECT_TRUE(outline);
    Rect box = view_->ink_box();
    EXPECT_TRUE(box.left >= r.left && box.right <= r.right && box.top >= r.top && box.bottom <= r.bottom);

    // Only the part inside the rectangle is copied.
    view_->clear();
    const int middle = (r.left + r.right) / 2;
    const Rect left_half = {0, 0, middle, 379};
    text_object_render(&left_half);
    box = view_->ink_box();
    EXPECT_LE(box.right, middle);
    // Rules out an empty box, whose right side of -1 would pass the check before it.
    EXPECT_GE(box.right, r.left);
}

TEST_F(TextObjectTest, WhilePausedNoTextExpires) {
    ASSERT_EQ(text_object_create(owner_at(320, 250), "Hi", 0, kInk, -1, nullptr), 0);
    text_object_pause();
    EXPECT_EQ(text_object_is_running(), 0);
    poll(100000);
    EXPECT_EQ(text_object_count(), 1);
    text_object_resume();
    EXPECT_EQ(text_object_is_running(), 1);
    // The clock does not move here, yet the text goes: time spent paused still counts towards its
    // lifetime, and only the removal was held back.
    poll();
    EXPECT_EQ(text_object_count(), 0);
}

TEST_F(TextObjectTest, TextsExpiringTogetherAreRedrawnOnceAsOne) {
    Rect a;
    Rect b;
    ASSERT_EQ(text_object_create(owner_at(200, 250), "Hi", 0, kInk, -1, &a), 0);
    ASSERT_EQ(text_object_create(owner_at(400, 300), "Hello", 0, kInk, -1, &b), 0);
    // Emptied after both creations, so that only redraws caused by the expiry are counted.
    g_blits.clear();
    // Both texts are one line long and were created at the same clock time, so they run out in the
    // same pass and must share one redraw of their united rectangle.
    poll(4899);
    EXPECT_EQ(text_object_count(), 0);
    ASSERT_EQ(g_blits.size(), 1u);
    Rect both;
    rect_union(&a, &b, &both);
    EXPECT_TRUE(same_rect(g_blits[0], both));
    // A tick with nothing expiring redraws nothing.
    poll(10);
    EXPECT_EQ(g_blits.size(), 1u);
    // The text module's reset empties the table.
    ASSERT_EQ(text_object_create(owner_at(200, 250), "Hi", 0, kInk, -1, &a), 0);
    EXPECT_EQ(text_object_reset(), 0);
    EXPECT_EQ(text_object_count(), 0);
}

}  // namespace
