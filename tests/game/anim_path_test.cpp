// The hex path finder and the straight screen-line paths, over a blocking
// test of a bitmap of blocked hexes.
#include "game/anim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "game/combat.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/map.h"
#include "game/object.h"
#include "game/tile.h"

namespace {

constexpr int kViewWidth = 640;
constexpr int kViewHeight = 380;

// One byte per hex, indexed by tile number: 0 is free, 1 puts g_wall there and 2 puts
// g_pass_through there. SetUp sizes it to kTileCount and clears it for each test.
std::vector<uint8_t> g_blocked;
Object g_wall;
Object g_pass_through;

// The mover and the elevation are ignored, so the bitmap alone decides. The two shared objects let
// a test tell by address which kind of blocker was met. The index is not range checked, so callers
// must pass a tile on the grid.
Object* blocked_at(const Object*, int tile, int) {
    if (g_blocked[tile] == 1) return &g_wall;
    if (g_blocked[tile] == 2) return &g_pass_through;
    return nullptr;
}

// Drawing plays no part in these tests, so the callback handed to tile_init leaves the buffer
// unshown.
void blit_nothing(const Rect*) {}

// The search exactly as described, with the open list scanned front to back:
// the reference the finder must agree with.
int linear_path(int from, int to, unsigned char* out, bool check_goal) {
    if (check_goal && blocked_at(nullptr, to, 0) != nullptr) return 0;
    struct Entry {
        int tile;
        int parent;
        int direction;
        int estimate;
        int cost;
    };
    // The screen distance from a tile to the goal, with half the shorter side taken off. For
    // example, dx 32 and dy 24 give 32 + 24 - 12 = 44.
    auto estimate = [&](int tile) {
        int x0, y0, x1, y1;
        tile_coordinates(tile, &x0, &y0, 0);
        tile_coordinates(to, &x1, &y1, 0);
        const int dx = std::abs(x0 - x1);
        const int dy = std::abs(y0 - y1);
        return dx + dy - std::min(dx, dy) / 2;
    };
    // A fixed array of slots in which tile -1 marks a free one. Slots are reused, and the slot
    // number settles ties, so the storage order is part of the result.
    std::vector<Entry> open(kAnimPathListSize, Entry{-1, 0, 0, 0, 0});
    std::vector<Entry> closed;
    std::vector<bool> visited(kTileCount);
    // The start counts as facing direction 0, so outside combat a first step in any other
    // direction already pays for a turn.
    open[0] = {from, -1, 0, estimate(from), 0};
    int open_count = 1;
    visited[from] = true;
    while (open_count > 0) {
        int best = -1;
        for (int i = 0; i < kAnimPathListSize; ++i) {
            if (open[i].tile == -1) continue;
            // The strict comparison leaves the lowest slot in front when two sums are equal. Using
            // <= would pick the last one and could give another path of the same cost.
            if (best == -1 || open[i].estimate + open[i].cost < open[best].estimate + open[best].cost) best = i;
        }
        Entry node = open[best];
        open[best].tile = -1;
        --open_count;
        if (node.tile == to) {
            // The goal node comes from the open list and its ancestors from the closed list. A
            // tile is queued at most once, so each parent number matches a single closed entry. A
            // goal equal to the start leaves the list empty and gives 0.
            std::vector<unsigned char> back;
            while (node.tile != from) {
                back.push_back(static_cast<unsigned char>(node.direction));
                for (const Entry& e : closed) {
                    if (e.tile == node.parent) {
                        node = e;
                        break;
                    }
                }
            }
            const int kept = std::min<int>(static_cast<int>(back.size()), kAnimPathMax);
            // The directions were gathered from the goal backwards, so they are copied in reverse:
            // of three, out[0] is back[2]. A path over kAnimPathMax loses its end near the goal,
            // not its beginning.
            for (int i = 0; i < kept; ++i) out[i] = back[back.size() - 1 - i];
            return kept;
        }
        closed.push_back(node);
        // This comes after the goal test, so a goal taken as node number kAnimPathListSize is
        // still found, while any other node in that place ends the search.
        if (static_cast<int>(closed.size()) == kAnimPathListSize) return 0;
        for (int dir = 0; dir < 6; ++dir) {
            const int next = tile_step_in_direction(node.tile, dir, 1);
            if (visited[next]) continue;
            // The goal is exempt from the blocking test, so a path can end on an occupied hex. A
            // caller who does not want that sets check_goal.
            if (next != to && blocked_at(nullptr, next, 0) != nullptr) continue;
            // The count goes up before a slot is looked for, and a full count gives up. That
            // guarantees the scan below a free slot within the array.
            if (++open_count == kAnimPathListSize) return 0;
            int slot = 0;
            while (open[slot].tile != -1) ++slot;
            // Marked when queued, not when closed: the first route to reach a hex keeps it, even
            // if a cheaper one turns up later. The finder has to share this to give the same
            // paths.
            visited[next] = true;
            int cost = node.cost + 50;
            // Outside combat a straight step costs 50 and a step that changes direction 60. In
            // combat both cost 50.
            if ((combat_state & 1) == 0 && dir != node.direction) cost += 10;
            open[slot] = {next, node.tile, dir, estimate(next), cost};
        }
    }
    return 0;
}

std::vector<unsigned char> path(int from, int to, int check_goal = 0) {
    // The fill value 0xFF is no direction, so a finder that reports more steps than it wrote shows
    // up as a mismatch in the comparisons.
    std::vector<unsigned char> out(kAnimPathMax, 0xFF);
    const int n = anim_find_path_blocking(nullptr, from, to, out.data(), check_goal, blocked_at);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Replays the directions and returns the hex they end on. An empty list returns the start itself.
int walk(int from, const std::vector<unsigned char>& directions) {
    for (unsigned char d : directions) from = tile_step_in_direction(from, d, 1);
    return from;
}

// Gives each test an empty grid, no combat and a tile module running on buffers that the fixture
// owns.
class AnimPathTest : public testing::Test {
 protected:
    void SetUp() override {
        g_blocked.assign(kTileCount, 0);
        g_wall = Object{};
        g_pass_through = Object{};
        // This flag is all that sets the object apart from g_wall, and the shot test at the end
        // depends on it.
        g_pass_through.flags = kObjectShotPasses;
        combat_state = 0;
        for (int e = 0; e < kTileElevations; ++e) {
            squares_[e].assign(kSquareCount, 0);
            // Taken after assign, which may move the vector's storage. The vectors must then stay
            // unresized while the tile module holds these pointers.
            pointers_[e] = squares_[e].data();
        }
        buffer_.assign(kViewWidth * kViewHeight, 0);
        // Both switches are global and outlast the test, so TearDown turns them on again.
        tile_disable_scroll_blocking(0);
        tile_disable_scroll_limiting(0);
        ASSERT_EQ(tile_init(pointers_, kSquareGridWidth, kSquareGridHeight, kTileGridWidth, kTileGridHeight,
                            buffer_.data(), kViewWidth, kViewHeight, kViewWidth, blit_nothing),
                  0);
    }
    void TearDown() override {
        combat_state = 0;
        tile_enable_scroll_blocking();
        tile_enable_scroll_limiting();
        config_exit(&game_config);
    }

    // A one-hex-wide corridor of steps directions from start, winding in
    // runs of run_length across the screen and two rows down between runs;
    // every other hex blocked.
    std::vector<unsigned char> corridor(int start, int steps, int run_length) {
        // Starts from a fully blocked grid and opens one hex per step. The two rows between runs
        // keep them from touching, so the corridor has no short cuts and its length in steps is
        // the length of the path.
        std::fill(g_blocked.begin(), g_blocked.end(), 1);
        std::vector<unsigned char> directions;
        int tile = start;
        g_blocked[tile] = 0;
        bool right = true;
        while (static_cast<int>(directions.size()) < steps) {
            // With run_length 60 a leg is 62 steps, 60 across and 2 down. A corridor of 799 steps
            // is therefore 12 full legs, 744 steps, and 55 steps of the next.
            std::vector<unsigned char> leg(static_cast<size_t>(run_length), right ? 1 : 4);
            leg.push_back(right ? 2 : 3);
            leg.push_back(right ? 3 : 2);
            for (unsigned char d : leg) {
                if (static_cast<int>(directions.size()) == steps) break;
                const int next = tile_step_in_direction(tile, d, 1);
                // The function returns a value, which rules out gtest's fatal ASSERT macros here,
                // so a corridor off the grid is reported and the loop goes on.
                EXPECT_FALSE(tile_is_edge(next)) << "corridor leaves the grid at step " << directions.size();
                tile = next;
                g_blocked[tile] = 0;
                directions.push_back(d);
            }
            right = !right;
        }
        return directions;
    }

    std::vector<uint32_t> squares_[kTileElevations];
    uint32_t* pointers_[kTileElevations];
    std::vector<unsigned char> buffer_;
};

TEST_F(AnimPathTest, EndsOfThePathDecideFirst) {
    const int start = 100 * kTileGridWidth + 100;
    // The blocked hex serves as goal twice: refused when the goal is checked, reached when it is
    // not.
    g_blocked[start + 5] = 1;
    struct Case {
        const char* what;
        int from;
        int to;
        int check_goal;
        int expected;
    } cases[] = {
        {"to the start hex", start, start, 0, 0},
        {"blocked goal, checked", start, start + 5, 1, 0},
        {"start off the grid", -1, start, 0, 0},
        {"goal off the grid", start, kTileCount, 0, 0},
        {"goal far off the grid", start, 1 << 30, 0, 0},
    };
    for (const Case& c : cases) {
        unsigned char out[kAnimPathMax];
        EXPECT_EQ(anim_find_path_blocking(nullptr, c.from, c.to, out, c.check_goal, blocked_at), c.expected) << c.what;
    }
    // Unchecked, a blocked goal is reached: the walker stops at what is there.
    const std::vector<unsigned char> to_blocked = path(start, start + 5);
    EXPECT_FALSE(to_blocked.empty());
    EXPECT_EQ(walk(start, to_blocked), start + 5);
    // Without room for the directions the count alone comes back.
    EXPECT_EQ(anim_find_path_blocking(nullptr, start, start + 5, nullptr, 0, blocked_at),
              static_cast<int>(to_blocked.size()));
}

int turns(const std::vector<unsigned char>& directions) {
    int n = 0;
    for (size_t i = 1; i < directions.size(); ++i) n += directions[i] != directions[i - 1];
    return n;
}

// Four steps down-right and four down-left lead to the hex straight below, in whatever order they
// are taken. At the costs used in linear_path, one change of direction makes 420 and full
// alternation 480 outside combat, but in combat both make 400.
TEST_F(AnimPathTest, TurnsCostOnlyOutsideCombat) {
    // Straight down the screen no hex line runs: every way there zig-zags,
    // and only outside combat are fewer turns worth more.
    const int from = 100 * kTileGridWidth + 100;
    int to = from;
    for (int i = 0; i < 4; ++i) to = tile_step_in_direction(to, 2, 1);
    for (int i = 0; i < 4; ++i) to = tile_step_in_direction(to, 3, 1);

    const std::vector<unsigned char> calm = path(from, to);
    combat_state = 1;
    const std::vector<unsigned char> fight = path(from, to);
    ASSERT_EQ(calm.size(), 8u);
    ASSERT_EQ(fight.size(), 8u);
    EXPECT_EQ(walk(from, calm), to);
    EXPECT_EQ(walk(from, fight), to);
    EXPECT_LT(turns(calm), turns(fight));
    // Eight steps have seven places to turn, so 7 means the path alternates at every step.
    EXPECT_EQ(turns(fight), 7);
}

TEST_F(AnimPathTest, LongPathsKeepTheirFirstStepsFromTheStart) {
    const int start = 20 * kTileGridWidth + 150;
    struct Case {
        int steps;
        int expected;
    } cases[] = {{799, 799}, {800, 800}, {801, 800}, {1500, 800}};
    // The cases sit on both sides of the 800 step cap. For 801 and 1500 steps the finder still has
    // to reach the goal, and then hands back the first 800 directions.
    for (const Case& c : cases) {
        const std::vector<unsigned char> directions = corridor(start, c.steps, 60);
        const int goal = walk(start, directions);
        const std::vector<unsigned char> found = path(start, goal);
        ASSERT_EQ(static_cast<int>(found.size()), c.expected) << c.steps;
        EXPECT_TRUE(std::equal(found.begin(), found.end(), directions.begin())) << c.steps;
    }
}

TEST_F(AnimPathTest, SearchGivesUpAtItsListLimits) {
    const int start = 20 * kTileGridWidth + 150;
    // Every hex of a corridor is closed before its end: 2000 closed entries
    // end the search although a path exists.
    const std::vector<unsigned char> longest = corridor(start, 1998, 60);
    // A corridor of 1998 steps has 1999 hexes, of which 1998 are closed before the goal is taken.
    // The path is found and cut to 800 steps. With 2000 steps the hex before the goal is closed
    // entry number 2000, and the search gives up.
    EXPECT_EQ(path(start, walk(start, longest)).size(), 800u);
    const std::vector<unsigned char> too_long = corridor(start, 2000, 60);
    EXPECT_TRUE(path(start, walk(start, too_long)).empty());
}

TEST_F(AnimPathTest, HeapSearchChoosesAsTheLiteralSearch) {
    // A fixed seed repeats the same rounds on each run, so a round number in a failure message can
    // be reproduced.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        combat_state = round % 3 == 0 ? 1 : 0;
        // From 0 to 44 percent of the hexes are blocked. The start may be among them, since
        // linear_path does not test it.
        const int density = static_cast<int>(random() % 45);
        for (int t = 0; t < kTileCount; ++t) g_blocked[t] = static_cast<int>(random() % 100) < density ? 1 : 0;
        const int row = 60 + static_cast<int>(random() % 80);
        const int column = 60 + static_cast<int>(random() % 80);
        const int from = row * kTileGridWidth + column;
        // The start lies in rows and columns 60 to 139 and the goal at most 20 away in each, so it
        // stays within 40 to 159.
        const int to = (row + static_cast<int>(random() % 41) - 20) * kTileGridWidth + column +
                       static_cast<int>(random() % 41) - 20;
        const int check_goal = static_cast<int>(random() % 2);
        unsigned char expected[kAnimPathMax];
        const int n = linear_path(from, to, expected, check_goal != 0);
        const std::vector<unsigned char> found = path(from, to, check_goal);
        ASSERT_EQ(static_cast<int>(found.size()), n) << "round " << round;
        EXPECT_TRUE(std::equal(found.begin(), found.end(), expected)) << "round " << round;
    }
}

// ---- Straight paths ----

int tiles_down(int from, int count) {
    for (int i = 0; i < count; ++i) from = tile_step_in_direction(from, 2, 1);
    return from;
}

// At step 16 ten hexes are 161 pixels: ten full runs and one pixel left, 11 points. A hundred
// hexes at step 8 would need 201 points, more than fit, and give 0 instead of a shortened line.
TEST_F(AnimPathTest, StraightPathSamplesEveryStepPixels) {
    const int from = 50 * kTileGridWidth + 100;
    // Down-right the line runs 16 pixels across per hex: 16 n + 1 pixels,
    // one point every 8 and the last partial run.
    struct Case {
        int hexes;
        int step;
        int expected;
    } cases[] = {{0, 8, 1}, {1, 8, 3}, {10, 16, 11}, {99, 8, 199}, {100, 8, 0}, {100, 16, 101}};
    for (const Case& c : cases) {
        PathPoint points[kAnimPointMax + 1];
        const int to = tiles_down(from, c.hexes);
        const int n = anim_make_straight_path_blocking(nullptr, from, to, points, nullptr, c.step, blocked_at);
        ASSERT_EQ(n, c.expected) << c.hexes << " hexes every " << c.step;
        // An empty result has no last point, and points[n - 1] would read before the array.
        if (n == 0) continue;
        EXPECT_EQ(points[n - 1].tile, to);
        EXPECT_EQ(points[n - 1].x, 0);
        EXPECT_EQ(points[n - 1].y, 0);
        // Every point lies within its own hex's cell.
        for (int i = 0; i < n; ++i) {
            int x, y;
            ASSERT_EQ(tile_coordinates(points[i].tile, &x, &y, 0), 0);
            // Adding 16 and 8 goes from the corner that tile_coordinates returns to the middle of
            // the cell, from which point offsets count.
            EXPECT_EQ(tile_num_at_screen(x + 16 + points[i].x, y + 8 + points[i].y, 0), points[i].tile);
        }
    }
    PathPoint points[kAnimPointMax];
    EXPECT_EQ(anim_make_straight_path_blocking(nullptr, -1, from, points, nullptr, 8, blocked_at), 0);
    EXPECT_EQ(anim_make_straight_path_blocking(nullptr, from, kTileCount, points, nullptr, 8, blocked_at), 0);
}

TEST_F(AnimPathTest, StraightPathStopsAtTheFirstBlocker) {
    const int from = 50 * kTileGridWidth + 100;
    const int to = tiles_down(from, 10);
    const int wall = tiles_down(from, 4);
    const int far_wall = tiles_down(from, 7);
    g_blocked[wall] = 1;
    g_blocked[far_wall] = 1;
    PathPoint points[kAnimPointMax];

    Object* blocker = nullptr;
    const int n = anim_make_straight_path_blocking(nullptr, from, to, points, &blocker, 16, blocked_at);
    EXPECT_EQ(blocker, &g_wall);
    ASSERT_GT(n, 0);
    EXPECT_NE(points[n - 1].tile, wall);
    // Both walls give the same object, so the blocker alone cannot tell which one was hit. The
    // last point on the third hex shows it was the nearer one.
    EXPECT_EQ(points[n - 1].tile, tiles_down(from, 3));

    // A clear line leaves NULL behind.
    g_blocked[wall] = 0;
    g_blocked[far_wall] = 0;
    // Starts out as a non-null pointer, so the NULL expected below must have been written by the
    // call.
    blocker = &g_pass_through;
    EXPECT_EQ(anim_make_straight_path_blocking(nullptr, from, to, points, &blocker, 16, blocked_at), 11);
    EXPECT_EQ(blocker, nullptr);

    // On the start hex the object given is passed over, any other ends it all.
    g_blocked[from] = 1;
    // The blocker argument is read as well as written: what it points to on entry is the object
    // ignored on the start hex, much as a shooter ignores itself.
    blocker = &g_wall;
    EXPECT_EQ(anim_make_straight_path_blocking(nullptr, from, to, points, &blocker, 16, blocked_at), 11);
    blocker = nullptr;
    EXPECT_EQ(anim_make_straight_path_blocking(nullptr, from, to, points, &blocker, 16, blocked_at), 0);
    EXPECT_EQ(blocker, &g_wall);
}

TEST_F(AnimPathTest, ShotsPassWhatLetsThemThrough) {
    const int from = 50 * kTileGridWidth + 100;
    const int to = tiles_down(from, 10);
    g_blocked[tiles_down(from, 4)] = 2;
    PathPoint points[kAnimPointMax];
    Object* blocker = nullptr;
    // At step 32 the 161 pixels give five full runs and a last partial one, 6 points, and the
    // flagged object does not stop the line. At step 16 the same object does.
    EXPECT_EQ(anim_make_straight_path_blocking(nullptr, from, to, points, &blocker, 32, blocked_at), 6);
    EXPECT_EQ(blocker, nullptr);
    blocker = nullptr;
    anim_make_straight_path_blocking(nullptr, from, to, points, &blocker, 16, blocked_at);
    EXPECT_EQ(blocker, &g_pass_through);
}

}  // namespace
