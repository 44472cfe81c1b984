// Three comparisons on the tiny world with the inventory screen's art,
// headless, each in the same run, printing our speed over the baseline's at
// the end; nothing fails on a number:
// - the inventory screen's redraw (the text panel, the list of six stacks
//   with the hand and armour slots, the window's refresh), against
//   win_refresh of a plain 499 x 377 window holding the same pixels;
// - one step of the turning picture, against win_refresh_rect of its
//   60 x 100 area;
// - counting one prototype's items over an inventory of 100 stacks with two
//   levels of bags, against a plain loop that sums the same quantities.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/ratio_reporter.h"
#include "game/intface.h"
#include "game/inven.h"
#include "game/inven_internal.h"
#include "game/item.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/proto.h"
#include "game/stat.h"
#include "platform/plat_test.h"
#include "plib/zeb/rect.h"
#include "plib/zeb/win.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/uiworld.h"

namespace {

constexpr int kPidBag = 0x00000001;
constexpr int kPidFirstThing = 0x00000002;  // 20 kinds of things
constexpr int kThingKinds = 20;
constexpr int kPidPorter = 0x01000001;
constexpr int kPidSword = 0x00000030;
constexpr int kPidVest = 0x00000031;

std::string g_dir;
Object* g_porter = nullptr;
// The plain window of the screen's size and pixels, where the screen stands.
int g_plain = -1;
const Rect kPictureArea = {176, 37, 176 + kInvenPictureWidth - 1, 37 + kInvenPictureHeight - 1};

Object* make(int pid) {
    Object* obj = nullptr;
    if (obj_create(&obj, 0, pid) != 0) return nullptr;
    obj_unlink_from_tile(obj, nullptr);
    return obj;
}

// The baseline: the quantities of the prototype's stacks, each stack's
// inside summed the same way.
long plain_count(const Object* owner, int pid) {
    long total = 0;
    for (int i = 0; i < owner->inventory.count; i++) {
        const InventoryItem& stack = owner->inventory.items[i];
        if (stack.item->pid == pid) total += stack.quantity;
        total += plain_count(stack.item, pid);
    }
    return total;
}

// The player carries six stacks, a sword in the left hand and a vest worn,
// all with pictures, and its screen is drawn once; the plain window gets its
// pixels.
bool set_up_screen() {
    Proto sword = proto_fixture_record(kPidSword, kWorldFidItem);
    sword.item.type = kItemWeapon;
    sword.item.inventory_fid = kWorldFidItem;
    sword.item.action_flags = 3;
    sword.item.data.weapon.max_damage = 6;
    sword.item.data.weapon.perk = -1;
    proto_fixture_add(sword);
    Proto vest = proto_fixture_record(kPidVest, kWorldFidItem);
    vest.item.type = kItemArmor;
    vest.item.inventory_fid = kWorldFidItem;
    vest.item.data.armor.perk = -1;
    proto_fixture_add(vest);
    Proto* thing = nullptr;
    for (int k = 0; k < kThingKinds; k++) {
        if (proto_ptr(kPidFirstThing + k, &thing) == 0) thing->item.inventory_fid = kWorldFidItem;
    }
    for (int i = 0; i < 6; i++) {
        Object* obj = make(kPidFirstThing + i);
        if (obj == nullptr || item_add(obj_dude, obj, 1 + 3 * i) != 0) return false;
    }
    Object* held = make(kPidSword);
    Object* worn = make(kPidVest);
    if (held == nullptr || worn == nullptr) return false;
    held->flags |= kObjectInLeftHand;
    worn->flags |= kObjectWorn;
    if (item_add(obj_dude, held, 1) != 0 || item_add(obj_dude, worn, 1) != 0) return false;
    inven_owner_to_dude();
    if (inven_open_resources() != 0 || inven_setup(kInvenWindowInventory, nullptr) != 0) return false;
    inven_draw_stats();
    inven_draw_list(-1);
    inven_turn_picture(nullptr);
    const InvenWindowDesc& desc = inven_window_table[kInvenWindowInventory];
    g_plain = win_add(desc.x, desc.y, desc.width, desc.height, 0, 0);
    if (g_plain == -1) return false;
    std::memcpy(win_get_buf(g_plain), win_get_buf(inven_state.window), size_t(desc.width) * desc.height);
    // The screen stays on top of the plain window, which the baseline's
    // refresh would then leave covered: it is opened again for its own
    // benchmarks.
    inven_teardown();
    inven_close_resources();
    return true;
}

// The screen open over the player while a benchmark runs.
bool open_screen() {
    return inven_open_resources() == 0 && inven_setup(kInvenWindowInventory, nullptr) == 0;
}
void close_screen() {
    inven_teardown();
    inven_close_resources();
}

bool set_up() {
    g_dir = plat_test_enter_fresh_dir();
    plat_test_set_clock(100000);
    if (!uiworld_start("inven bench")) return false;
    std::string error;
    if (!world_start({}, &error, kWorldWithBar | kWorldWithInventory)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    if (intface_init() != 0) return false;
    Proto bag = proto_fixture_record(kPidBag, 0);
    bag.item.type = kItemContainer;
    bag.item.data.container.max_size = 10000;
    proto_fixture_add(bag);
    for (int k = 0; k < kThingKinds; k++) {
        Proto thing = proto_fixture_record(kPidFirstThing + k, 0);
        thing.item.type = kItemMisc;
        proto_fixture_add(thing);
    }
    proto_fixture_add(proto_fixture_record(kPidPorter, kWorldFidCritter));
    if (obj_create(&g_porter, kWorldFidCritter, kPidPorter) != 0) return false;
    // 56 things and four bags on the porter, each bag holding 7 things and a
    // pouch of 2: 100 stacks in all. Charges keep the stacks apart.
    int made = 0;
    auto thing = [&]() {
        Object* obj = make(kPidFirstThing + made % kThingKinds);
        obj->data.item.misc.charges = made++;
        return obj;
    };
    for (int i = 0; i < 56; i++) item_add(g_porter, thing(), 1 + i % 4);
    for (int b = 0; b < 4; b++) {
        Object* sack = make(kPidBag);
        Object* pouch = make(kPidBag);
        for (int i = 0; i < 2; i++) item_add(pouch, thing(), 2);
        for (int i = 0; i < 7; i++) item_add(sack, thing(), 3);
        item_add(sack, pouch, 1);
        item_add(g_porter, sack, 1);
    }
    return made == 92 && plain_count(g_porter, kPidFirstThing + 3) == inven_count_pid(g_porter, kPidFirstThing + 3) &&
           set_up_screen();
}

void BM_InvenRedraw(benchmark::State& state) {
    if (!open_screen()) {
        state.SkipWithError("the screen did not open");
        return;
    }
    for (auto _ : state) {
        inven_draw_stats();
        inven_draw_list(-1);
        win_refresh(inven_state.window);
    }
    close_screen();
}

void BM_PlainWindowRefresh(benchmark::State& state) {
    for (auto _ : state) win_refresh(g_plain);
}

void BM_InvenPictureStep(benchmark::State& state) {
    if (!open_screen()) {
        state.SkipWithError("the screen did not open");
        return;
    }
    for (auto _ : state) {
        plat_test_advance_clock(kInvenTurnInterval);
        inven_turn_picture(nullptr);
    }
    close_screen();
}

void BM_PictureAreaRefresh(benchmark::State& state) {
    if (!open_screen()) {
        state.SkipWithError("the screen did not open");
        return;
    }
    for (auto _ : state) win_refresh_rect(inven_state.window, &kPictureArea);
    close_screen();
}

void BM_InvenCountPid(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(inven_count_pid(g_porter, kPidFirstThing + 3));
}

void BM_PlainCount(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(plain_count(g_porter, kPidFirstThing + 3));
}

BENCHMARK(BM_InvenRedraw);
BENCHMARK(BM_PlainWindowRefresh);
BENCHMARK(BM_InvenPictureStep);
BENCHMARK(BM_PictureAreaRefresh);
BENCHMARK(BM_InvenCountPid)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PlainCount)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "inven_bench: cannot prepare the inventory and its screen\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_InvenRedraw", "BM_PlainWindowRefresh", 0.2);
    reporter.print_ratio("BM_InvenPictureStep", "BM_PictureAreaRefresh", 0.5);
    reporter.print_ratio("BM_InvenCountPid", "BM_PlainCount", 0.5);
    intface_exit();
    world_stop();
    if (!g_dir.empty()) plat_test_remove_tree(g_dir.c_str());
    benchmark::Shutdown();
    return reporter.status();
}
