// The hex path finder and the straight screen-line paths of game/anim.
#include <cstdlib>
#include <cstring>

#include "game/anim.h"
#include "game/combat.h"
#include "game/critter.h"
#include "game/interact.h"
#include "game/object.h"
#include "game/proto.h"
#include "game/tile.h"

namespace {

constexpr int kStepCost = 50;
constexpr int kTurnCost = 10;
constexpr int kHazardCost = 400;
constexpr int kHazardCostResistant = 100;
// The kill type that hazards and doors treat apart.
constexpr int kKillTypeResistant = 15;
constexpr int kHazardPidFirst = 0x020003D9;
constexpr int kHazardPidLast = 0x020003DC;
// Objects a sample step of this size passes by when they carry kObjectShotPasses.
constexpr int kShotStep = 32;

struct PathNode {
    int32_t tile;
    int32_t parent;
    uint8_t direction;
    int32_t estimate;
    int32_t cost;
};

uint8_t g_visited[kTileCount / 8];
PathNode g_open[kAnimPathListSize];
PathNode g_closed[kAnimPathListSize];
// Where each tile of the closed list sits in it; read only for tiles known
// to be closed in the current search, so it is never cleared.
int16_t g_closed_index[kTileCount];

// The open list is a binary heap over its slots, ordered by estimate + cost
// and then by slot, so that it picks what a front-to-back scan would. Each
// heap entry carries its key, the sum above the slot number.
uint64_t g_heap[kAnimPathListSize];
int g_heap_size;
// Free slots as bits, with a summary word of the words that have any, so
// that the lowest free slot is two bit scans away.
constexpr int kSlotWords = (kAnimPathListSize + 63) / 64;
uint64_t g_free_bits[kSlotWords];
uint64_t g_free_summary;

constexpr int kSlotBits = 16;

uint64_t heap_key(int slot) {
    const uint64_t f = static_cast<uint32_t>(g_open[slot].estimate + g_open[slot].cost);
    return f << kSlotBits | static_cast<uint64_t>(slot);
}

void heap_push(int slot) {
    const uint64_t key = heap_key(slot);
    int i = g_heap_size++;
    while (i > 0) {
        const int parent = (i - 1) / 2;
        if (g_heap[parent] <= key) break;
        g_heap[i] = g_heap[parent];
        i = parent;
    }
    g_heap[i] = key;
}

int heap_pop() {
    const int top = static_cast<int>(g_heap[0] & ((1u << kSlotBits) - 1));
    const uint64_t last = g_heap[--g_heap_size];
    int i = 0;
    for (;;) {
        int child = 2 * i + 1;
        if (child >= g_heap_size) break;
        if (child + 1 < g_heap_size && g_heap[child + 1] < g_heap[child]) ++child;
        if (g_heap[child] >= last) break;
        g_heap[i] = g_heap[child];
        i = child;
    }
    if (g_heap_size > 0) g_heap[i] = last;
    return top;
}

void slots_reset() {
    for (int w = 0; w < kSlotWords; ++w) g_free_bits[w] = ~uint64_t{0};
    const int spare = kSlotWords * 64 - kAnimPathListSize;
    if (spare > 0) g_free_bits[kSlotWords - 1] >>= spare;
    g_free_summary = kSlotWords == 64 ? ~uint64_t{0} : (uint64_t{1} << kSlotWords) - 1;
}

void slot_release(int slot) {
    g_free_bits[slot / 64] |= uint64_t{1} << (slot % 64);
    g_free_summary |= uint64_t{1} << (slot / 64);
}

// The lowest slot not in use; the callers never ask for more than there are.
int take_slot() {
    const int word = __builtin_ctzll(g_free_summary);
    const int bit = __builtin_ctzll(g_free_bits[word]);
    g_free_bits[word] &= g_free_bits[word] - 1;
    if (g_free_bits[word] == 0) g_free_summary &= ~(uint64_t{1} << word);
    return word * 64 + bit;
}

// Every tile's screen position, for the estimate, which asks for one per
// neighbour. Scrolling moves every position alike and leaves the estimates
// as they are; only another grid makes the table stale, and that shows in
// the distance between two far tiles.
int g_tile_x[kTileCount];
int g_tile_y[kTileCount];
int g_span_x = 0;
int g_span_y = 0;
bool g_tile_xy_ready = false;

bool tile_valid(int tile) { return tile >= 0 && tile < kTileCount; }

// The grid's neighbour rule worked out once from tile_step_in_direction: an
// offset per column parity and direction, and the edge tiles that never
// move. Checked against every tile before use; should the grid follow
// another rule, every step asks tile_step_in_direction.
static_assert(kTileGridWidth % 2 == 0, "the column parity is the tile's");
int g_step[2][6];
uint8_t g_edge[kTileCount / 8];
bool g_inline_steps = false;

int neighbour(int tile, int dir) {
    if (!g_inline_steps) return tile_step_in_direction(tile, dir, 1);
    const unsigned t = static_cast<unsigned>(tile);
    if ((g_edge[t / 8] & (1u << (t % 8))) != 0) return tile;
    return tile + g_step[t & 1][dir];
}

void learn_steps() {
    const int even = kTileGridWidth * (kTileGridHeight / 2) + kTileGridWidth / 2;
    const int odd = even + 1;
    for (int dir = 0; dir < 6; ++dir) {
        g_step[even & 1][dir] = tile_step_in_direction(even, dir, 1) - even;
        g_step[odd & 1][dir] = tile_step_in_direction(odd, dir, 1) - odd;
    }
    std::memset(g_edge, 0, sizeof g_edge);
    for (int t = 0; t < kTileCount; ++t) {
        if (tile_is_edge(t)) g_edge[t / 8] |= static_cast<uint8_t>(1 << (t % 8));
    }
    g_inline_steps = true;
    for (int t = 0; t < kTileCount && g_inline_steps; ++t) {
        for (int dir = 0; dir < 6; ++dir) {
            const int inline_step = neighbour(t, dir);
            if (inline_step != tile_step_in_direction(t, dir, 1) || inline_step < 0 || inline_step >= kTileCount) {
                g_inline_steps = false;
                break;
            }
        }
    }
}

void ensure_tile_positions() {
    int ax = 0, ay = 0, bx = 0, by = 0;
    tile_coordinates(0, &ax, &ay, 0);
    tile_coordinates(kTileCount - 1, &bx, &by, 0);
    if (g_tile_xy_ready && bx - ax == g_span_x && by - ay == g_span_y) return;
    for (int t = 0; t < kTileCount; ++t) {
        tile_coordinates(t, &g_tile_x[t], &g_tile_y[t], 0);
        g_tile_x[t] -= ax;
        g_tile_y[t] -= ay;
    }
    g_span_x = bx - ax;
    g_span_y = by - ay;
    learn_steps();
    g_tile_xy_ready = true;
}

int estimate(int tile, int goal_x, int goal_y) {
    const int dx = std::abs(g_tile_x[tile] - goal_x);
    const int dy = std::abs(g_tile_y[tile] - goal_y);
    return dx + dy - (dx < dy ? dx : dy) / 2;
}

bool is_critter(const Object* obj) { return obj != nullptr && pid_type(obj->pid) == kPidTypeCritter; }

int hazard_cost(Object* obj, int tile, int elevation) {
    for (Object* o = obj_find_first_at_tile(elevation, tile); o != nullptr; o = obj_find_next_at_tile()) {
        if (o->pid >= kHazardPidFirst && o->pid <= kHazardPidLast) {
            return critter_kill_type(obj) == kKillTypeResistant ? kHazardCostResistant : kHazardCost;
        }
    }
    return 0;
}

bool passes(const Object* blocker, int step) {
    return step == kShotStep && (blocker->flags & kObjectShotPasses) != 0;
}

}  // namespace

int anim_can_open_door(Object* mover, Object* blocker) {
    if (mover == nullptr || blocker == nullptr) return 0;
    if (mover == obj_dude && !obj_is_scenery_flagged(blocker)) return 0;
    if (!is_critter(mover) || pid_type(blocker->pid) != kPidTypeScenery) return 0;
    const int body = critter_body_type(mover);
    if (body != 0 && body != 2) return 0;
    Proto* proto = nullptr;
    if (proto_ptr(blocker->pid, &proto) != 0 || proto->scenery.type != kSceneryTypeDoor) return 0;
    if (obj_test_locked(blocker)) return 0;
    return critter_kill_type(mover) != kKillTypeResistant ? 1 : 0;
}

int anim_find_path(Object* obj, int from, int to, unsigned char* directions, int check_goal) {
    return anim_find_path_blocking(obj, from, to, directions, check_goal, obj_blocking_at);
}

int anim_find_path_blocking(Object* obj, int from, int to, unsigned char* directions, int check_goal,
                            AnimBlockingFunc blocking) {
    // Tiles come from scripts and files: anything off the grid has no path.
    if (!tile_valid(from) || !tile_valid(to) || blocking == nullptr) return 0;
    const int elevation = obj != nullptr ? obj->elevation : 0;
    if (check_goal && blocking(obj, to, elevation) != nullptr) return 0;

    ensure_tile_positions();
    const int goal_x = g_tile_x[to];
    const int goal_y = g_tile_y[to];
    const bool in_combat = (combat_state & 1) != 0;
    const bool critter = is_critter(obj);

    std::memset(g_visited, 0, sizeof g_visited);
    g_heap_size = 0;
    slots_reset();
    int open_count = 1;
    int closed_count = 0;

    const int first = take_slot();
    g_open[first] = {from, -1, 0, estimate(from, goal_x, goal_y), 0};
    heap_push(first);
    g_visited[from / 8] |= static_cast<uint8_t>(1 << (from & 7));

    PathNode goal{};
    bool found = false;
    while (g_heap_size > 0) {
        const int slot = heap_pop();
        slot_release(slot);
        --open_count;
        const PathNode node = g_open[slot];
        if (node.tile == to) {
            goal = node;
            found = true;
            break;
        }
        g_closed[closed_count] = node;
        g_closed_index[node.tile] = static_cast<int16_t>(closed_count);
        if (++closed_count == kAnimPathListSize) return 0;

        for (int dir = 0; dir < 6; ++dir) {
            const int next = neighbour(node.tile, dir);
            if ((g_visited[next >> 3] & (1 << (next & 7))) != 0) continue;
            if (next != to) {
                Object* blocker = blocking(obj, next, elevation);
                if (blocker != nullptr && !anim_can_open_door(obj, blocker)) continue;
            }
            if (++open_count == kAnimPathListSize) return 0;
            const int entry = take_slot();
            g_visited[next >> 3] |= static_cast<uint8_t>(1 << (next & 7));
            int cost = node.cost + kStepCost;
            if (!in_combat && dir != node.direction) cost += kTurnCost;
            if (critter) cost += hazard_cost(obj, next, elevation);
            g_open[entry] = {next, node.tile, static_cast<uint8_t>(dir), estimate(next, goal_x, goal_y), cost};
            heap_push(entry);
        }
    }
    if (!found) return 0;

    // The walk back gives the directions goal first; a path longer than
    // kAnimPathMax keeps its first steps from the start, which is where the
    // walker sets out from.
    static unsigned char reversed[kAnimPathListSize];
    int length = 0;
    for (PathNode node = goal; node.tile != from; node = g_closed[g_closed_index[node.parent]]) {
        reversed[length++] = node.direction;
    }
    const int kept = length < kAnimPathMax ? length : kAnimPathMax;
    if (directions != nullptr) {
        for (int i = 0; i < kept; ++i) directions[i] = reversed[length - 1 - i];
    }
    return kept;
}

int anim_make_straight_path(Object* obj, int from, int to, PathPoint* points, Object** blocker, int step) {
    return anim_make_straight_path_blocking(obj, from, to, points, blocker, step, obj_blocking_at);
}

int anim_make_straight_path_blocking(Object* obj, int from, int to, PathPoint* points,
                                     Object** blocker, int step, AnimBlockingFunc blocking) {
    if (blocking == nullptr || step <= 0) return 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!tile_valid(from) || !tile_valid(to) || tile_coordinates(from, &x0, &y0, 0) != 0 ||
        tile_coordinates(to, &x1, &y1, 0) != 0) {
        return 0;
    }
    const int elevation = obj != nullptr ? obj->elevation : 0;
    const Object* ignore = blocker != nullptr ? *blocker : nullptr;
    if (blocker != nullptr) {
        Object* first = blocking(obj, from, elevation);
        if (first != nullptr && first != ignore && !passes(first, step)) {
            *blocker = first;
            return 0;
        }
    }

    x0 += kTileCellWidth / 2;
    y0 += kTileCellHeight / 2;
    x1 += kTileCellWidth / 2;
    y1 += kTileCellHeight / 2;
    const int dx = x1 - x0;
    const int dy = y1 - y0;
    const int ax = 2 * std::abs(dx);
    const int ay = 2 * std::abs(dy);
    const int sx = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
    const int sy = dy > 0 ? 1 : (dy < 0 ? -1 : 0);

    int count = 0;
    int run = 0;
    int tile = from;
    int x = x0;
    int y = y0;
    bool stopped = false;
    // Stores the pixel as a point of its hex; false when one point too many is due.
    auto store = [&](int px, int py, int hex) {
        if (count == kAnimPointMax) return false;
        if (points != nullptr) {
            int hx = 0, hy = 0;
            tile_coordinates(hex, &hx, &hy, 0);
            points[count] = {hex, elevation, px - hx - kTileCellWidth / 2, py - hy - kTileCellHeight / 2};
        }
        ++count;
        return true;
    };
    // One pixel of the walk: false ends it.
    auto visit = [&](int px, int py) {
        const int hex = tile_num_at_screen(px, py, 0);
        if (hex == -1) {
            stopped = true;
            return false;
        }
        if (hex != tile) {
            tile = hex;
            if (blocker != nullptr) {
                Object* in_way = blocking(obj, hex, elevation);
                if (in_way != nullptr && in_way != ignore && !passes(in_way, step)) {
                    *blocker = in_way;
                    stopped = true;
                    return false;
                }
            }
        }
        if (++run == step) {
            run = 0;
            if (!store(px, py, hex)) {
                count = -1;
                return false;
            }
        }
        return true;
    };

    if (ay < ax) {
        int error = ay - (ax >> 1);
        for (;;) {
            if (!visit(x, y)) break;
            if (x == x1) break;
            if (error >= 0) {
                y += sy;
                error -= ax;
            }
            x += sx;
            error += ay;
        }
    } else {
        int error = ax - (ay >> 1);
        for (;;) {
            if (!visit(x, y)) break;
            if (y == y1) break;
            if (error >= 0) {
                x += sx;
                error -= ay;
            }
            y += sy;
            error += ax;
        }
    }
    if (count < 0) return 0;
    if (!stopped && blocker != nullptr) *blocker = nullptr;
    if (run != 0 && !stopped) {
        if (!store(x, y, tile)) return 0;
    }
    return count;
}
