// Three comparisons on the tiny world with the bar's art, headless, each in
// the same run, printing our speed over the baseline's at the end; nothing
// fails on a number:
// - intface_redraw of the shown bar whose active hand holds a loaded pistol,
//   against win_refresh of a plain 640 x 100 window holding the same pixels;
// - monitor_print of a message that wraps to three lines, against
//   win_refresh_rect of the monitor's area;
// - gmouse_background_update with the pointer moving one hex per call,
//   against tile_refresh_rect of the rectangles each move redraws.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/gmouse.h"
#include "game/gmouse_internal.h"
#include "game/intface.h"
#include "game/item.h"
#include "game/map.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/proto.h"
#include "game/tile.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/mouse.h"
#include "plib/zeb/rect.h"
#include "plib/zeb/win.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/uiworld.h"

namespace {

std::string g_dir;

constexpr int32_t kPidPistol = 0x00000011;
constexpr int kBarWidth = 640;
constexpr int kBarHeight = 100;
constexpr Rect kMonitorArea = {23, 24, 189, 83};

int g_plain = -1;
int g_view = -1;
// The screen points of a row of hexes the pointer walks along and back,
// and the rectangle each step redraws.
std::vector<std::pair<int, int>> g_points;
std::vector<Rect> g_dirty;

bool wield_pistol() {
    Proto pistol = proto_fixture_record(kPidPistol, kWorldFidItem);
    pistol.item.type = kItemWeapon;
    pistol.item.action_flags = 6;
    pistol.item.data.weapon.max_range_primary = 20;
    pistol.item.data.weapon.ap_cost_primary = 4;
    pistol.item.data.weapon.ammo_capacity = 6;
    proto_fixture_add(pistol);
    Object* item = nullptr;
    if (obj_create(&item, kWorldFidItem, kPidPistol) != 0) return false;
    obj_unlink_from_tile(item, nullptr);
    item->data.item.weapon.ammo_quantity = 6;
    if (item_add(obj_dude, item, 1) != 0) return false;
    item->flags |= kObjectInLeftHand;
    return intface_refresh_hands(0, -1, -1) == 0;
}

Rect rect_of_cursor() {
    Rect a, b, both;
    obj_get_rect(gmouse_state.outline_object, &a);
    obj_get_rect(gmouse_state.pointer_object, &b);
    rect_union(&a, &b, &both);
    return both;
}

// The pointer's walk: ten hexes along the row of the world's centre and
// back; the dirty rectangle of a step covers where the cursor was and is.
bool plan_walk() {
    for (int i = 0; i < 10; ++i) {
        int x = 0, y = 0;
        if (tile_coordinates(kWorldCentre - 5 + i, &x, &y, 0) != 0) return false;
        g_points.push_back({x + 16, y + 8});
    }
    for (int i = 8; i > 0; --i) g_points.push_back(g_points[size_t(i)]);
    mouse_set_position(g_points.back().first, g_points.back().second);
    gmouse_background_update();
    for (const auto& [x, y] : g_points) {
        const Rect before = rect_of_cursor();
        mouse_set_position(x, y);
        gmouse_background_update();
        const Rect after = rect_of_cursor();
        Rect both;
        rect_union(&before, &after, &both);
        g_dirty.push_back(both);
    }
    return true;
}

bool set_up() {
    g_dir = plat_test_enter_fresh_dir();
    plat_test_set_clock(100000);
    if (!uiworld_start("intface bench")) return false;
    std::string error;
    if (!world_start({}, &error, kWorldWithBar)) {
        std::fprintf(stderr, "intface_bench: %s\n", error.c_str());
        return false;
    }
    if (intface_init() != 0 || gmouse_init() != 0) return false;
    if (!wield_pistol()) return false;
    intface_show();
    // The map's window, which the game mouse asks for under the pointer.
    g_view = win_add(0, 0, kWorldWidth, kWorldHeight, 0, 0);
    if (g_view == -1) return false;
    map_window = g_view;
    // The plain window of the bar's size and pixels, at the top of the
    // screen, away from the bar and from the pointer's walk.
    g_plain = win_add(0, 0, kBarWidth, kBarHeight, 0, 0);
    if (g_plain == -1) return false;
    std::memcpy(win_get_buf(g_plain), win_get_buf(intface_window()), size_t(kBarWidth) * kBarHeight);
    return plan_walk();
}

void BM_IntfaceRedraw(benchmark::State& state) {
    for (auto _ : state) intface_redraw();
}

void BM_PlainWindowRefresh(benchmark::State& state) {
    for (auto _ : state) win_refresh(g_plain);
}

void BM_MonitorPrint(benchmark::State& state) {
    for (auto _ : state) {
        monitor_print("The raider was critically hit in the head for 12 hit points, and the blow "
                      "to the head knocks them out cold.");
    }
}

void BM_MonitorAreaRefresh(benchmark::State& state) {
    for (auto _ : state) win_refresh_rect(intface_window(), &kMonitorArea);
}

void BM_GmouseUpdate(benchmark::State& state) {
    size_t at = 0;
    for (auto _ : state) {
        mouse_set_position(g_points[at].first, g_points[at].second);
        gmouse_background_update();
        at = (at + 1) % g_points.size();
    }
}

void BM_TileRefreshRect(benchmark::State& state) {
    size_t at = 0;
    for (auto _ : state) {
        tile_refresh_rect(&g_dirty[at], 0);
        at = (at + 1) % g_dirty.size();
    }
}

BENCHMARK(BM_IntfaceRedraw);
BENCHMARK(BM_PlainWindowRefresh);
BENCHMARK(BM_MonitorPrint);
BENCHMARK(BM_MonitorAreaRefresh);
BENCHMARK(BM_GmouseUpdate);
BENCHMARK(BM_TileRefreshRect);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "intface_bench: cannot start the bar\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_IntfaceRedraw", "BM_PlainWindowRefresh", 0.33);
    reporter.print_ratio("BM_MonitorPrint", "BM_MonitorAreaRefresh", 0.1);
    reporter.print_ratio("BM_GmouseUpdate", "BM_TileRefreshRect", 0.7);
    plat_test_remove_tree(g_dir.c_str());
    return reporter.status();
}
