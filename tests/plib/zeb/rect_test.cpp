/*
 * Checks rectangle union, intersection, subtraction and list clipping, and the pool that supplies
 * list nodes. The arithmetic is compared with tables of expected results. Tests that build lists
 * use a fixture that routes the pool's memory requests through counting hooks, which can also
 * refuse them, so node use and out-of-memory paths can be checked exactly. Lists returned by the
 * code belong to the test, which hands the nodes back to the pool before rect_exit() empties it.
 * Rectangle edges are inclusive throughout.
 */
#include "plib/zeb/rect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "plib/memory.h"

namespace {

std::string str(const Rect& r) {
    std::ostringstream out;
    out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
    return out.str();
}

bool same(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Copies the rectangles out and leaves the nodes alone; the caller still has to free the list.
std::vector<Rect> rects_of(const RectNode* list) {
    std::vector<Rect> out;
    for (; list != nullptr; list = list->next) out.push_back(list->rect);
    return out;
}

std::string str(const std::vector<Rect>& rects) {
    std::string out = "[";
    for (const Rect& r : rects) out += str(r) + " ";
    return out + "]";
}

// Compares position by position, so the tables fix the order of the pieces as well as their
// shapes.
bool same(const std::vector<Rect>& a, const std::vector<Rect>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i])) return false;
    }
    return true;
}

// A list built from the pool, in the order given.
RectNode* make_list(const std::vector<Rect>& rects) {
    RectNode* head = nullptr;
    // Points at the link to be filled next, first the head and then the last node's next, so the
    // first node needs no special case.
    RectNode** tail = &head;
    for (const Rect& r : rects) {
        RectNode* node = rect_node_alloc();
        EXPECT_NE(node, nullptr);
        // EXPECT does not stop the function, so this break prevents a write through null and
        // returns the shorter list built so far.
        if (node == nullptr) break;
        node->rect = r;
        // Ends the list after every append, which keeps it valid even if the next allocation
        // fails.
        node->next = nullptr;
        *tail = node;
        tail = &node->next;
    }
    return head;
}

void free_list(RectNode* list) {
    while (list != nullptr) {
        // Read before the node is given back, because from then on the pool owns the node and its
        // link.
        RectNode* next = list->next;
        rect_node_free(list);
        list = next;
    }
}

// The allocator hooks count what the pool asks for and refuse on demand.
int g_allocations = 0;
int g_frees = 0;
int g_allow = -1;  // allocations still granted; -1 for no limit

// Refused requests are not counted. With g_allow at 3, three calls succeed and leave it at 0, the
// fourth returns null, and g_allocations has grown by 3.
void* counting_malloc(uint32_t size) {
    if (g_allow == 0) return nullptr;
    if (g_allow > 0) --g_allow;
    ++g_allocations;
    return std::malloc(size);
}
void* counting_realloc(void* block, int32_t size) { return std::realloc(block, size_t(size)); }
void counting_free(void* block) {
    ++g_frees;
    std::free(block);
}

class RectPool : public ::testing::Test {
 protected:
    // The hooks go in before a test asks for its first node, so every block in the pool comes from
    // counting_malloc.
    void SetUp() override {
        g_allocations = 0;
        g_frees = 0;
        g_allow = -1;
        mem_set_funcs(counting_malloc, counting_realloc, counting_free);
    }
    void TearDown() override {
        // Must come before the default functions are restored, so that pooled nodes are released
        // through the same hooks that allocated them. It also leaves the pool empty, which the
        // exact allocation counts in the next test rely on.
        rect_exit();
        mem_set_funcs(mem_default_malloc, mem_default_realloc, mem_default_free);
    }
};

using Pixels = std::set<std::pair<int, int>>;

// Both edges are included. A pixel added twice is stored once, so overlapping pieces cannot be
// noticed from the set alone.
void add_pixels(Pixels* p, const Rect& r) {
    for (int y = r.top; y <= r.bottom; ++y) {
        for (int x = r.left; x <= r.right; ++x) p->insert({x, y});
    }
}

// ---- Arithmetic ----

TEST(RectUnion, IsTheBoundingBoxEvenWhenWrittenOverAnInput) {
    struct Case {
        const char* name;
        Rect a, b, expected;
    } cases[] = {
        {"disjoint", {0, 0, 2, 2}, {5, 6, 7, 8}, {0, 0, 7, 8}},
        {"nested", {0, 0, 9, 9}, {3, 3, 4, 4}, {0, 0, 9, 9}},
        {"crossing", {2, 0, 3, 9}, {0, 4, 9, 5}, {0, 0, 9, 9}},
        {"negative coordinates", {-5, -5, -1, -1}, {1, 1, 2, 2}, {-5, -5, 2, 2}},
    };
    for (const Case& c : cases) {
        // Filled with a value found in no expected result, so a field left unwritten shows up.
        Rect out = {99, 99, 99, 99};
        rect_union(&c.a, &c.b, &out);
        EXPECT_TRUE(same(out, c.expected)) << c.name << ": " << str(out);
        Rect a = c.a;
        // Writing the result over an input goes wrong if a field is stored before its old value
        // has been used; both inputs are tried in turn.
        rect_union(&a, &c.b, &a);
        EXPECT_TRUE(same(a, c.expected)) << c.name << " into a: " << str(a);
        Rect b = c.b;
        rect_union(&c.a, &b, &b);
        EXPECT_TRUE(same(b, c.expected)) << c.name << " into b: " << str(b);
    }
}

TEST(RectIntersect, GivesTheOverlapOrACopyOfTheFirst) {
    struct Case {
        const char* name;
        Rect a, b;
        // 0 means the rectangles share at least one pixel, -1 that they share none, in which case
        // the output is a copy of a. Columns ending at 5 and starting at 5 overlap in one column;
        // ending at 5 and starting at 6 they do not overlap.
        int result;
        Rect expected;
    } cases[] = {
        {"shared edge column is one pixel wide", {0, 0, 5, 5}, {5, 2, 9, 9}, 0, {5, 2, 5, 5}},
        {"shared edge row is one pixel high", {0, 0, 5, 5}, {1, 5, 3, 9}, 0, {1, 5, 3, 5}},
        {"b inside a", {0, 0, 9, 9}, {2, 3, 4, 5}, 0, {2, 3, 4, 5}},
        {"a inside b", {2, 3, 4, 5}, {0, 0, 9, 9}, 0, {2, 3, 4, 5}},
        {"corner overlap", {0, 0, 5, 5}, {3, 4, 8, 8}, 0, {3, 4, 5, 5}},
        {"b right of a", {0, 0, 5, 5}, {6, 0, 9, 5}, -1, {0, 0, 5, 5}},
        {"b left of a", {6, 0, 9, 5}, {0, 0, 5, 5}, -1, {6, 0, 9, 5}},
        {"b above a", {0, 6, 5, 9}, {0, 0, 5, 5}, -1, {0, 6, 5, 9}},
        {"b below a", {0, 0, 5, 5}, {0, 6, 5, 9}, -1, {0, 0, 5, 5}},
    };
    for (const Case& c : cases) {
        Rect out = {99, 99, 99, 99};
        EXPECT_EQ(rect_intersect(&c.a, &c.b, &out), c.result) << c.name;
        EXPECT_TRUE(same(out, c.expected)) << c.name << ": " << str(out);
        Rect a = c.a;
        EXPECT_EQ(rect_intersect(&a, &c.b, &a), c.result) << c.name << " into a";
        EXPECT_TRUE(same(a, c.expected)) << c.name << " into a: " << str(a);
    }
}

// ---- Subtraction ----

TEST_F(RectPool, SubtractMakesTopLeftRightBottomPieces) {
    const Rect a = {10, 10, 19, 19};
    // Top and bottom pieces take the full width of a, while left and right ones fill only the rows
    // between. For b {13, 14, 15, 16} the top is rows 10 to 13, the sides are columns 10 to 12 and
    // 16 to 19 of rows 14 to 16, and the bottom is rows 17 to 19. A side with no pixels gives no
    // piece, and a disjoint b gives one piece equal to a.
    struct Case {
        const char* name;
        Rect b;
        std::vector<Rect> expected;
    } cases[] = {
        {"b strictly inside",
         {13, 14, 15, 16},
         {{10, 10, 19, 13}, {10, 14, 12, 16}, {16, 14, 19, 16}, {10, 17, 19, 19}}},
        {"b over the right half", {15, 0, 30, 30}, {{10, 10, 14, 19}}},
        {"b over the top-left corner", {0, 0, 12, 12}, {{13, 10, 19, 12}, {10, 13, 19, 19}}},
        {"b a band across the middle", {0, 14, 30, 15}, {{10, 10, 19, 13}, {10, 16, 19, 19}}},
        {"b disjoint", {30, 30, 40, 40}, {{10, 10, 19, 19}}},
        {"b touching at one corner pixel", {19, 19, 25, 25}, {{10, 10, 19, 18}, {10, 19, 18, 19}}},
    };
    for (const Case& c : cases) {
        RectNode* list = rect_subtract(&a, &c.b);
        std::vector<Rect> got = rects_of(list);
        EXPECT_TRUE(same(got, c.expected)) << c.name << ": " << str(got);
        free_list(list);
    }
}

TEST_F(RectPool, SubtractingARectangleFromItselfLeavesNothing) {
    const Rect a = {3, 4, 8, 9};
    EXPECT_EQ(rect_subtract(&a, &a), nullptr);
    const Rect cover = {0, 0, 20, 20};
    EXPECT_EQ(rect_subtract(&a, &cover), nullptr);
    // Null is also the result when nodes run out, so the count confirms that here it means nothing
    // was left over.
    EXPECT_EQ(g_allocations, 0) << "no piece needed a node";
}

TEST_F(RectPool, SubtractGivesPiecesBackWhenNodesRunOut) {
    const Rect a = {0, 0, 9, 9};
    const Rect b = {3, 3, 5, 5};
    g_allow = 2;  // the pool gets two nodes; four pieces are needed
    // Although two pieces could have been stored, the result is null and not a partial list.
    EXPECT_EQ(rect_subtract(&a, &b), nullptr);
    // Both nodes came back: the pool hands them out again without asking for more.
    RectNode* first = rect_node_alloc();
    RectNode* second = rect_node_alloc();
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    // With g_allow used up, a third node could only come from the pool, so this shows that exactly
    // two are there.
    EXPECT_EQ(rect_node_alloc(), nullptr);
    EXPECT_EQ(g_allocations, 2);
    rect_node_free(first);
    rect_node_free(second);
}

TEST_F(RectPool, SubtractOfDisjointRectanglesFailsWithoutANode) {
    const Rect a = {0, 0, 9, 9};
    const Rect b = {20, 20, 29, 29};
    // Even a disjoint pair needs one node, for the copy of a. Null here means that no node was to
    // be had, not that b covers a.
    g_allow = 0;
    EXPECT_EQ(rect_subtract(&a, &b), nullptr);
}

// ---- Clipping a list ----

TEST_F(RectPool, ClipListCutsInTheOrderTopBottomLeftRight) {
    // The order differs from rect_subtract(), which puts the bottom piece last. In the final case
    // r {4, 4, 10, 10} leaves {0, 0, 9, 9} its top rows 0 to 3 and left columns 0 to 3, and leaves
    // {5, 5, 14, 14} its bottom rows 11 to 14 and right columns 11 to 14, while the node between
    // them stays where it was.
    struct Case {
        const char* name;
        std::vector<Rect> list;
        Rect r;
        std::vector<Rect> expected;
    } cases[] = {
        {"r inside a single node",
         {{10, 10, 19, 19}},
         {13, 14, 15, 16},
         {{10, 10, 19, 13}, {10, 17, 19, 19}, {10, 14, 12, 16}, {16, 14, 19, 16}}},
        {"r covering the node", {{10, 10, 19, 19}}, {0, 0, 30, 30}, {}},
        {"r over the left half", {{10, 10, 19, 19}}, {0, 0, 14, 30}, {{15, 10, 19, 19}}},
        {"r clear of every node",
         {{0, 0, 4, 4}, {10, 0, 14, 4}},
         {5, 5, 9, 9},
         {{0, 0, 4, 4}, {10, 0, 14, 4}}},
        {"pieces take the cut node's place between untouched nodes",
         {{0, 0, 1, 1}, {10, 10, 19, 19}, {40, 40, 41, 41}},
         {15, 0, 30, 30},
         {{0, 0, 1, 1}, {10, 10, 14, 19}, {40, 40, 41, 41}}},
        {"every overlapped node is cut, the rest kept",
         {{0, 0, 9, 9}, {20, 20, 21, 21}, {5, 5, 14, 14}},
         {4, 4, 10, 10},
         {{0, 0, 9, 3}, {0, 4, 3, 9}, {20, 20, 21, 21}, {5, 11, 14, 14}, {11, 5, 14, 10}}},
    };
    for (const Case& c : cases) {
        RectNode* list = make_list(c.list);
        // Takes the address of the head because the first node may itself be cut or disappear; a
        // fully covered list becomes null.
        rect_clip_list(&list, &c.r);
        std::vector<Rect> got = rects_of(list);
        EXPECT_TRUE(same(got, c.expected)) << c.name << ": " << str(got);
        free_list(list);
    }
}

TEST_F(RectPool, SubtractAndClipCoverExactlyWhatLiesOutside) {
    // Every placement of a small rectangle over and around a fixed one: the
    // pieces never overlap and cover each pixel outside exactly once.
    const Rect a = {2, 2, 5, 4};
    // The limits keep b within columns 0 to 7 and rows 0 to 6, which is two pixels beyond a on
    // every side. That gives 36 column spans times 28 row spans, or 1008 placements, covering
    // every kind of overlap as well as none.
    for (int l = 0; l <= 7; ++l) {
        for (int t = 0; t <= 6; ++t) {
            for (int w = 1; w <= 8 - l; ++w) {
                for (int h = 1; h <= 7 - t; ++h) {
                    const Rect b = {l, t, l + w - 1, t + h - 1};
                    // Worked out pixel by pixel from the definition, independently of how either
                    // function slices the rectangle.
                    Pixels want;
                    for (int y = a.top; y <= a.bottom; ++y) {
                        for (int x = a.left; x <= a.right; ++x) {
                            if (x < b.left || x > b.right || y < b.top || y > b.bottom) {
                                want.insert({x, y});
                            }
                        }
                    }
                    RectNode* subtracted = rect_subtract(&a, &b);
                    RectNode* clipped = make_list({a});
                    rect_clip_list(&clipped, &b);
                    for (RectNode* list : {subtracted, clipped}) {
                        Pixels got;
                        // Two pieces sharing a pixel would count it twice here but only once in
                        // the set, so the area equals want.size() only when nothing overlaps.
                        size_t area = 0;
                        for (const Rect& piece : rects_of(list)) {
                            // An inverted piece would add no pixels and spoil the unsigned area
                            // sum, so the test stops at once.
                            ASSERT_LE(piece.left, piece.right) << str(b);
                            ASSERT_LE(piece.top, piece.bottom) << str(b);
                            area += size_t(piece.right - piece.left + 1) *
                                    size_t(piece.bottom - piece.top + 1);
                            add_pixels(&got, piece);
                        }
                        EXPECT_EQ(got, want) << "b " << str(b);
                        EXPECT_EQ(area, want.size()) << "pieces overlap for b " << str(b);
                        free_list(list);
                    }
                }
            }
        }
    }
}

TEST_F(RectPool, ClipListStopsWhenNodesRunOutCoveringLessNeverMore) {
    RectNode* list = make_list({{10, 10, 19, 19}, {30, 10, 39, 19}});
    // Drain the pool and refuse new nodes: the clip has only the node it cuts.
    g_allow = 0;
    std::vector<RectNode*> held;
    // Takes the nodes still pooled after the list was built, until the pool is empty and the hook
    // refuses to refill it.
    for (RectNode* n; (n = rect_node_alloc()) != nullptr;) held.push_back(n);
    const Rect r = {12, 12, 35, 15};
    // Cutting {10, 10, 19, 19} should also leave a bottom band {10, 16, 19, 19} and a left strip
    // {10, 12, 11, 15}, but only one node is free, so both are dropped.
    rect_clip_list(&list, &r);
    std::vector<Rect> got = rects_of(list);
    // The cut node came back to the pool and was reused for the top band; after
    // that nothing was left, so the walk stopped with the second node untouched.
    std::vector<Rect> expected = {{10, 10, 19, 11}, {30, 10, 39, 19}};
    EXPECT_TRUE(same(got, expected)) << str(got);
    free_list(list);
    // Goes back to the pool so that rect_exit() in TearDown can release these nodes.
    for (RectNode* n : held) rect_node_free(n);
}

// ---- The node pool ----

TEST_F(RectPool, PoolFillsInBatchesOfTen) {
    std::vector<RectNode*> nodes;
    // Only the first of these calls allocates; the other nine take what it left in the pool.
    for (int i = 0; i < 10; ++i) nodes.push_back(rect_node_alloc());
    EXPECT_EQ(g_allocations, 10) << "the first request fills a whole batch";
    nodes.push_back(rect_node_alloc());
    EXPECT_EQ(g_allocations, 20) << "the eleventh refills with another batch";
    // Duplicates would collapse in the set, so equal sizes mean that no node was handed out twice.
    std::set<RectNode*> distinct(nodes.begin(), nodes.end());
    EXPECT_EQ(distinct.size(), nodes.size());
    EXPECT_EQ(distinct.count(nullptr), 0u);
    for (RectNode* n : nodes) rect_node_free(n);
}

TEST_F(RectPool, FreedNodesAreHandedOutAgainWithoutAllocating) {
    RectNode* first = rect_node_alloc();
    ASSERT_NE(first, nullptr);
    int asked = g_allocations;
    rect_node_free(first);
    EXPECT_EQ(rect_node_alloc(), first) << "the pool is last in, first out";
    // One node is held while nine remain pooled, so each take and return is served without a new
    // request.
    for (int i = 0; i < 100; ++i) {
        RectNode* n = rect_node_alloc();
        rect_node_free(n);
    }
    EXPECT_EQ(g_allocations, asked);
    rect_node_free(first);
    // A null node has to be accepted.
    rect_node_free(nullptr);
}

TEST_F(RectPool, ABatchStopsAtTheFirstRefusal) {
    g_allow = 3;
    std::vector<RectNode*> nodes;
    // The first request gets a short batch of three and still succeeds; the next two calls use up
    // the rest.
    for (int i = 0; i < 3; ++i) nodes.push_back(rect_node_alloc());
    for (RectNode* n : nodes) EXPECT_NE(n, nullptr);
    EXPECT_EQ(g_allocations, 3);
    // The pool is empty and the hook refuses, so the caller gets null.
    EXPECT_EQ(rect_node_alloc(), nullptr);
    g_allow = -1;
    nodes.push_back(rect_node_alloc());
    EXPECT_NE(nodes.back(), nullptr) << "a later request tries again";
    for (RectNode* n : nodes) rect_node_free(n);
}

TEST_F(RectPool, ExitFreesOnlyThePooledNodes) {
    RectNode* held = rect_node_alloc();
    ASSERT_NE(held, nullptr);
    rect_exit();
    EXPECT_EQ(g_frees, 9) << "the node still held is its holder's";
    // Handing a node back after rect_exit() puts it in the pool again without releasing its
    // memory; the second rect_exit() does that, taking the count from 9 to 10.
    rect_node_free(held);
    rect_exit();
    EXPECT_EQ(g_frees, 10);
    int asked = g_allocations;
    RectNode* again = rect_node_alloc();
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(g_allocations, asked + 10) << "an emptied pool fills again";
    rect_node_free(again);
}

}  // namespace
