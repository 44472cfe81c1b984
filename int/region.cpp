/*
 * Keeps closed polygons as growing point lists, with a bounding box, a name, flags and a user
 * value. A copy of the first point is kept behind the last, so an edge loop can read entry i + 1
 * without wrapping round. regionSetBound has to run after the points change, because pointInRegion
 * rejects on the stored box before it counts how the outline winds round the point. Memory comes
 * from the checked allocator and goes back to it in regionDelete.
 */
#include "int/region.h"

#include <cstring>

#include "int/memdbg.h"
#include "plib/debug.h"

namespace {

constexpr const char* kSource = "..\\int\\REGION";
constexpr int32_t kBoundMax = 2147483647;
constexpr int32_t kBoundMin = -2147483647;

// Which quarter around the point a vertex lies in, numbered so that the
// numbers run once around the point. A vertex level with the point in x or y
// counts as lying at or beyond it.
int quadrant(const RegionPoint& v, int x, int y) {
    // Around (5, 5) the vertices (9, 9), (1, 9), (1, 1) and (9, 1) give 0, 1, 2 and 3; a vertex on
    // the point itself gives 2.
    if (x < v.x) return y < v.y ? 0 : 3;
    return y < v.y ? 1 : 2;
}

}  // namespace

Region* newRegion(int capacity) {
    Region* region = static_cast<Region*>(checkedCalloc(1, sizeof(Region), kSource, __LINE__));
    region->left = kBoundMin;
    region->top = kBoundMin;
    region->right = kBoundMax;
    region->bottom = kBoundMax;
    if (capacity > 0) {
        region->points = static_cast<RegionPoint*>(checkedMalloc(
            sizeof(RegionPoint) * (static_cast<size_t>(capacity) + 1), kSource, __LINE__));
        region->pointCapacity = capacity + 1;
    }
    return region;
}

void regionAddPoint(Region* region, int x, int y) {
    if (region == nullptr) {
        debug_printf("regionAddPoint(): null region ptr\n");
        return;
    }
    if (region->points == nullptr) {
        region->points =
            static_cast<RegionPoint*>(checkedMalloc(sizeof(RegionPoint) * 2, kSource, __LINE__));
        region->pointCapacity = 2;
        region->pointCount = 0;
    } else if (region->pointCapacity < region->pointCount + 2) {
        // One slot more: the new point goes where the closing repeat was.
        region->pointCapacity = region->pointCount + 2;
        region->points = static_cast<RegionPoint*>(checkedRealloc(
            region->points, sizeof(RegionPoint) * region->pointCapacity, kSource, __LINE__));
    }
    // The new point overwrites the old closing repeat, and the first point is then copied behind
    // it again.
    region->points[region->pointCount] = {x, y};
    region->pointCount += 1;
    region->points[region->pointCount] = region->points[0];
}

void regionSetBound(Region* region) {
    if (region == nullptr) return;
    // The box starts inside out, so that the first point pulls the sides to itself. Without points
    // it stays so, and pointInRegion rejects whatever it is asked.
    int32_t left = kBoundMax;
    int32_t top = kBoundMax;
    int32_t right = kBoundMin;
    int32_t bottom = kBoundMin;
    // Far apart points would overflow a 32-bit sum.
    int64_t sum_x = 0;
    int64_t sum_y = 0;
    for (int i = 0; i < region->pointCount; ++i) {
        const RegionPoint& p = region->points[i];
        if (p.x < left) left = p.x;
        if (p.x > right) right = p.x;
        if (p.y < top) top = p.y;
        if (p.y > bottom) bottom = p.y;
        sum_x += p.x;
        sum_y += p.y;
    }
    region->left = left;
    region->top = top;
    region->right = right;
    region->bottom = bottom;
    if (region->pointCount > 0) {
        region->centerX = static_cast<int32_t>(sum_x / region->pointCount);
        region->centerY = static_cast<int32_t>(sum_y / region->pointCount);
    }
}

int pointInRegion(Region* region, int x, int y) {
    if (region == nullptr) return 0;
    if (x < region->left || x > region->right || y < region->top || y > region->bottom) return 0;
    if (region->points == nullptr) return 0;
    // Quarter turns are added up along the edges. For the square (0, 0), (10, 0), (10, 10), (0,
    // 10) and the point (5, 5) the quarters run 2, 3, 0, 1, 2; each step counts 1, and the sum of
    // 4 means inside.
    int sum = 0;
    int from = quadrant(region->points[0], x, y);
    for (int i = 0; i < region->pointCount; ++i) {
        const RegionPoint& p = region->points[i];
        const RegionPoint& q = region->points[i + 1];
        int to = quadrant(q, x, y);
        int d = to - from;
        // From quarter 0 to 3 is one step back over the seam of the numbering, not three forward;
        // 3 to 0 is likewise one step on.
        if (d == 3) {
            d = -1;
        } else if (d == -3) {
            d = 1;
        } else if (d == 2 || d == -2) {
            // The edge jumps across the point diagonally: which side of the
            // point it crosses the point's row on decides the direction. The
            // two ends lie on either side of that row, so p.y != q.y.
            long double dx = static_cast<long double>(int64_t(p.x) - q.x);
            long double dy = static_cast<long double>(int64_t(p.y) - q.y);
            // For the edge (0, 10) to (10, 0) and the point (3, 3) this gives 10 - (-1 * -3) = 7.
            // As 3 is less than 7, d turns from 2 to -2.
            long double xc = q.x - dx / dy * static_cast<long double>(int64_t(q.y) - y);
            if (x < xc) d = -d;
        }
        sum += d;
        from = to;
    }
    // An outline that winds twice round the point sums to 8 and counts as outside.
    return sum == 4 || sum == -4 ? 1 : 0;
}

void regionDelete(Region* region) {
    if (region == nullptr) {
        debug_printf("regionDelete(): null region ptr\n");
        return;
    }
    if (region->points != nullptr) checkedFree(region->points, kSource, __LINE__);
    checkedFree(region, kSource, __LINE__);
}

void regionAddName(Region* region, const char* name) {
    if (region == nullptr) {
        debug_printf("regionAddName(): null region ptr\n");
        return;
    }
    if (name == nullptr) {
        region->name[0] = 0;
        return;
    }
    // strncpy writes no terminator when the name fills the 31 bytes, so the last byte is set
    // separately.
    std::strncpy(region->name, name, kRegionNameSize - 1);
    region->name[kRegionNameSize - 1] = 0;
}

const char* regionGetName(Region* region) {
    if (region == nullptr) {
        debug_printf("regionGetName(): null region ptr\n");
        return "<null>";
    }
    return region->name;
}

int32_t regionGetUserData(Region* region) {
    if (region == nullptr) {
        debug_printf("regionGetUserData(): null region ptr\n");
        return 0;
    }
    return region->userData;
}

void regionSetUserData(Region* region, int32_t data) {
    if (region == nullptr) {
        debug_printf("regionSetUserData(): null region ptr\n");
        return;
    }
    region->userData = data;
}

void regionAddFlag(Region* region, int32_t bits) {
    if (region != nullptr) region->flags |= bits;
}

int32_t regionGetFlags(Region* region) { return region != nullptr ? region->flags : 0; }
