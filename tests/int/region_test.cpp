/*
 * Tests regions: polygons with a bounding box, a centre, a name, flags and user data. The fixture
 * sends debug output to g_log, so tests can check which calls complain, and deletes the regions
 * listed in made_ when a test ends. polygon() adds the points in order and then sets the bounds,
 * which is the order the bounds need. The point test is checked with and without bounds, on edges,
 * and at the limits of int.
 */
#include "int/region.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "plib/debug.h"

namespace {

std::string g_log;

int capture(const char* text) {
    g_log += text;
    return 0;
}

// A region made with newRegion outside polygon() has to be put into made_ by the test, and only
// once, because TearDown deletes each entry.
class RegionTest : public testing::Test {
 protected:
    void SetUp() override {
        g_log.clear();
        debug_register_func(capture);
    }
    // The regions go first, while the capture is still registered, so anything regionDelete
    // reports ends up in g_log.
    void TearDown() override {
        for (Region* r : made_) regionDelete(r);
        debug_register_func(nullptr);
    }

    // With bound false the box keeps the values newRegion gave it, so pointInRegion has to rely on
    // the polygon alone.
    Region* polygon(const std::vector<RegionPoint>& points, bool bound = true) {
        Region* r = newRegion(0);
        for (const RegionPoint& p : points) regionAddPoint(r, p.x, p.y);
        if (bound) regionSetBound(r);
        made_.push_back(r);
        return r;
    }

    std::vector<Region*> made_;
};

TEST_F(RegionTest, PointsInsideAndOutsidePolygons) {
    // The slope is the line x + y = 10. (2, 2) lies within it; (9, 9) is inside the box from 0 to
    // 10 but beyond the slope, so the box alone cannot decide.
    Region* triangle = polygon({{0, 0}, {10, 0}, {0, 10}});
    // Traced so that its middle square is wound twice: that counts as outside.
    Region* eight =
        polygon({{0, 0}, {20, 0}, {20, 20}, {10, 20}, {10, 10}, {30, 10}, {30, 30}, {0, 30}});
    Region* unbounded = polygon({{0, 0}, {10, 0}, {0, 10}}, false);
    Region* empty = polygon({});
    struct Case {
        const char* what;
        Region* region;
        int x, y;
        int inside;
    } cases[] = {
        {"inside the triangle", triangle, 2, 2, 1},
        {"in its box but past its slope", triangle, 9, 9, 0},
        {"left of its box", triangle, -1, 2, 0},
        {"below its box", triangle, 2, 11, 0},
        {"once round the figure-eight", eight, 5, 5, 1},
        {"its other loop", eight, 25, 25, 1},
        {"its middle, wound twice", eight, 15, 15, 0},
        {"outside it", eight, 35, 5, 0},
        {"no bounds yet: the polygon decides", unbounded, 2, 2, 1},
        {"no bounds yet, outside", unbounded, 9, 9, 0},
        {"far away with no bounds", unbounded, 100000, -100000, 0},
        {"a region with no points", empty, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pointInRegion(c.region, c.x, c.y), c.inside) << c.what;
    }
    EXPECT_EQ(pointInRegion(nullptr, 0, 0), 0);
}

// The left and top edges belong to the square and the right and bottom edges do not: x = 0 is
// inside, x = 10 outside. Two such squares side by side therefore do not both claim a point on
// their common edge.
TEST_F(RegionTest, AVertexLevelWithThePointCountsAsAtOrBeyondIt) {
    // A square whose corners share the point's x or y: the point on the
    // lines through its corners, and points on its edges.
    Region* square = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    struct Case {
        int x, y;
        int inside;
    } cases[] = {{5, 5, 1}, {0, 5, 1}, {5, 0, 1}, {0, 0, 1}, {10, 5, 0}, {5, 10, 0}, {10, 10, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(pointInRegion(square, c.x, c.y), c.inside) << c.x << "," << c.y;
    }
}

TEST_F(RegionTest, StorageGrowsByOneSlotAndStaysClosed) {
    Region* r = newRegion(0);
    made_.push_back(r);
    EXPECT_EQ(r->points, nullptr);
    EXPECT_EQ(r->pointCapacity, 0);
    // There is always one slot more than there are points, for the closing copy of the first
    // point. The first point therefore takes two slots, and each later one adds a single slot.
    const int expected_capacity[] = {2, 3, 4};
    for (int i = 0; i < 3; ++i) {
        regionAddPoint(r, 10 * (i + 1), i);
        EXPECT_EQ(r->pointCapacity, expected_capacity[i]);
        EXPECT_EQ(r->pointCount, i + 1);
        // The entry after the last point repeats the first.
        EXPECT_EQ(r->points[r->pointCount].x, 10);
        EXPECT_EQ(r->points[r->pointCount].y, 0);
    }

    Region* sized = newRegion(3);
    made_.push_back(sized);
    // Room for three points and the closing copy, so the next three calls do not grow the storage.
    // The fourth point does, to 5, and the closing copy moves to index 4.
    EXPECT_EQ(sized->pointCapacity, 4);
    for (int i = 0; i < 3; ++i) regionAddPoint(sized, i, i);
    EXPECT_EQ(sized->pointCapacity, 4);
    regionAddPoint(sized, 7, 7);
    EXPECT_EQ(sized->pointCapacity, 5);
    EXPECT_EQ(sized->points[4].x, 0);
}

TEST_F(RegionTest, BoundsAndCentre) {
    Region* fresh = newRegion(0);
    made_.push_back(fresh);
    // The starting box runs from INT_MIN + 1 to INT_MAX, so an unbounded region turns away almost
    // nothing by its box.
    EXPECT_EQ(fresh->left, -2147483647);
    EXPECT_EQ(fresh->bottom, 2147483647);

    Region* r = polygon({{-3, 4}, {7, -2}, {5, 9}});
    EXPECT_EQ(r->left, -3);
    EXPECT_EQ(r->top, -2);
    EXPECT_EQ(r->right, 7);
    EXPECT_EQ(r->bottom, 9);
    // The centre is the mean of the points, not the middle of the box: (-3 + 7 + 5) / 3 = 3, where
    // the box would give 2. For y, 11 / 3 is cut to 3.
    EXPECT_EQ(r->centerX, 3);
    EXPECT_EQ(r->centerY, 3);

    // Points far apart would overflow a 32-bit sum.
    Region* far = polygon({{INT_MAX, INT_MAX}, {INT_MAX - 2, INT_MAX - 4}});
    // The mean of INT_MAX and INT_MAX - 2; the sum itself needs 64 bits.
    EXPECT_EQ(far->centerX, INT_MAX - 1);
    EXPECT_EQ(far->centerY, INT_MAX - 2);
    // ...and the winding test takes its differences in 64 bits.
    Region* huge = polygon({{INT_MIN + 1, INT_MIN + 1},
                            {INT_MAX, INT_MIN + 1},
                            {INT_MAX, INT_MAX},
                            {INT_MIN + 1, INT_MAX}});
    EXPECT_EQ(pointInRegion(huge, 0, 0), 1);
    // INT_MIN is one step to the left of the polygon's left edge.
    EXPECT_EQ(pointInRegion(huge, INT_MIN, 0), 0);

    // With no points the box is empty and the centre stays.
    Region* none = newRegion(0);
    made_.push_back(none);
    // A value set by hand, to show that regionSetBound does not divide by a point count of 0 or
    // reset the centre.
    none->centerX = 12;
    regionSetBound(none);
    EXPECT_GT(none->left, none->right);
    EXPECT_EQ(none->centerX, 12);
}

TEST_F(RegionTest, NamesFlagsAndUserData) {
    Region* r = newRegion(0);
    made_.push_back(r);
    regionAddName(r, "door");
    EXPECT_STREQ(regionGetName(r), "door");
    std::string long_name(40, 'n');
    regionAddName(r, long_name.c_str());
    // A name keeps its first 31 characters; a longer one is cut without a report, as the empty log
    // below shows.
    EXPECT_EQ(std::string(regionGetName(r)), long_name.substr(0, 31));
    regionAddName(r, nullptr);
    EXPECT_STREQ(regionGetName(r), "");

    // Flags are added to those already set: 0x4 and then 0x1 give 0x5.
    regionAddFlag(r, 0x4);
    regionAddFlag(r, 0x1);
    EXPECT_EQ(regionGetFlags(r), 0x5);
    regionSetUserData(r, -77);
    EXPECT_EQ(regionGetUserData(r), -77);
    EXPECT_EQ(g_log, "");
}

// Each call on a null region logs one line under its own name, in call order, and the getters
// still give a usable answer: the text "<null>" or 0.
TEST_F(RegionTest, NullRegionsAreReportedAndIgnored) {
    regionAddPoint(nullptr, 1, 2);
    regionDelete(nullptr);
    regionAddName(nullptr, "x");
    EXPECT_STREQ(regionGetName(nullptr), "<null>");
    EXPECT_EQ(regionGetUserData(nullptr), 0);
    regionSetUserData(nullptr, 3);
    EXPECT_EQ(g_log,
              "regionAddPoint(): null region ptr\n"
              "regionDelete(): null region ptr\n"
              "regionAddName(): null region ptr\n"
              "regionGetName(): null region ptr\n"
              "regionGetUserData(): null region ptr\n"
              "regionSetUserData(): null region ptr\n");
}

}  // namespace
