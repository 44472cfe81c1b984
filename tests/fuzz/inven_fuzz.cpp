// Builds a critter's inventory from the input (stacks of six prototypes with
// their quantities, rounds and charges, bags nested up to three deep, hand
// and worn bits, the armour's art indexes) on the small world, then runs the
// hand and worn queries, the searches, the button codes over a range, the
// screen picture's art id, and wielding and unwielding without animation.
// Every item must stay in the inventory it was put in, and nothing may be
// read outside a list. Then the inventory screen over the critter, headless
// (SDL's dummy drivers): set up, its list scrolled and drawn with a row
// dragged, a bag opened, the panel and the picture drawn, a text from the
// input written into the panel, torn down; the weight must not change while
// the screen holds the hand and armour items, and after the teardown every
// item (stacks may be split or joined, the held ones come back last) must be
// in the inventory it came from.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/art.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/intface.h"
#include "game/inven.h"
#include "game/inven_internal.h"
#include "game/item.h"
#include "game/object.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/stat.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_ui.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"

namespace {

constexpr int32_t kPidCritter = 0x01000001;
constexpr int32_t kPids[6] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15};  // weapon, ammo, armour, bag, misc, drug
constexpr int kTypes[6] = {kItemWeapon, kItemAmmo, kItemArmor, kItemContainer, kItemMisc, kItemDrug};

std::string g_folder;
char g_start[kPlatMaxPath * 4];

struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    int32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) v = v << 8 | (at < size ? data[at++] : 0u);
        return static_cast<int32_t>(v);
    }
    int small(int n) { return at < size ? data[at++] % n : 0; }
};

bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_folder = fuzz_start_ui_world("inven fuzz");
    if (plat_chdir(g_folder.c_str()) != 0) return false;
    if (!world_start({}, nullptr, kWorldWithBar | kWorldWithInventory)) return false;
    if (intface_init() != 0) return false;
    plat_mkdir("text");
    plat_mkdir("text/english");
    plat_mkdir("text/english/game");
    const char msg[] = "{500}{}{dark}\n";
    if (plat_test_write_file("text/english/game/item.msg", msg, sizeof msg - 1) != 0) return false;
    Proto critter = proto_fixture_record(kPidCritter, kWorldFidCritter);
    stat_data_defaults(&critter.critter.data);
    proto_fixture_add(critter);
    for (int i = 0; i < 6; i++) {
        Proto p = proto_fixture_record(kPids[i], kWorldFidItem);
        p.item.type = kTypes[i];
        p.item.weight = 1 + i;
        if (kTypes[i] == kItemContainer) p.item.data.container.max_size = 1000;
        if (kTypes[i] == kItemAmmo) p.item.data.ammo.quantity = 20;
        proto_fixture_add(p);
    }
    if (item_init() != 0) return false;
    queue_init();
    // The screen's texts and cursors stay loaded across inputs.
    if (inven_open_resources() != 0) return false;
    return plat_chdir(g_start) == 0;
}

// Every item at any depth, with the holder it must have.
void collect(Object* owner, std::vector<std::pair<Object*, Object*>>* out) {
    for (int i = 0; i < owner->inventory.count; i++) {
        Object* item = owner->inventory.items[i].item;
        out->push_back({item, owner});
        collect(item, out);
    }
}

// What the inventory holds, whatever its order and however its stacks are
// split: per prototype and what its items hold in turn, the quantity.
std::string contents(const Object* owner) {
    std::map<std::pair<int, std::string>, long> stacks;
    for (int i = 0; i < owner->inventory.count; i++) {
        const InventoryItem& entry = owner->inventory.items[i];
        stacks[{entry.item->pid, contents(entry.item)}] += entry.quantity;
    }
    std::string out = "(";
    for (const auto& [kind, quantity] : stacks) {
        out += std::to_string(kind.first) + kind.second + "x" + std::to_string(quantity) + " ";
    }
    return out + ")";
}

// The screen over the critter, drawn as the input says, and closed.
void draw_screen(Object* critter, const std::vector<Object*>& bags, Bytes* in) {
    const std::string held = contents(critter);
    const int weight = item_inventory_weight(critter);
    inven_state.owner = critter;
    if (inven_setup(kInvenWindowInventory, nullptr) != 0) {
        inven_owner_to_dude();
        return;
    }
    // The screen holds the hand and armour items apart, and they still weigh.
    if (weight < (1 << 30) && item_inventory_weight(critter) != weight) __builtin_trap();
    static const int kScrolls[6] = {kInvenCodeFirst, kInvenCodeLeftUp, kInvenCodePlayerTableUp, kInvenCodeLast,
                                    kInvenCodeLeftDown, kInvenCodePlayerTableDown};
    for (int s = in->small(4); s > 0; s--) inven_scroll(&inven_state.left, kScrolls[in->small(6)]);
    inven_draw_stats();
    inven_draw_list(in->small(20) - 1);
    if (bags.size() > 1 && in->small(2) && inven_open_container(&inven_state.left, bags[1]) == 0) {
        inven_draw_list(-1);
        inven_close_container(&inven_state.left);
    }
    inven_turn_picture(nullptr);
    char text[160];
    size_t n = 0;
    for (int length = in->small(160); n < size_t(length) && n + 1 < sizeof text; n++) {
        const int c = in->small(256);
        text[n] = char(c == 0 ? ' ' : c);
    }
    text[n] = '\0';
    inven_display_msg(text);
    inven_teardown();
    inven_owner_to_dude();
    if (contents(critter) != held) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    if (!ready) __builtin_trap();
    if (size > 4096) return 0;
    if (plat_chdir(g_folder.c_str()) != 0) return 0;
    Bytes in{data, size};
    Proto* armour = nullptr;
    if (proto_ptr(kPids[2], &armour) == 0) {
        armour->item.data.armor.male_art_index = in.word();
        armour->item.data.armor.female_art_index = in.word();
        armour->item.data.armor.armor_class = in.small(50);
    }
    Object* critter = nullptr;
    if (obj_create(&critter, kWorldFidCritter, kPidCritter) != 0) return 0;
    obj_move_to_tile(critter, kWorldCentre, 0, nullptr);
    critter->rotation = in.small(6);
    std::vector<Object*> bags = {critter};
    const int stacks = in.small(16);
    for (int s = 0; s < stacks; s++) {
        const int kind = in.small(6);
        Object* item = nullptr;
        if (obj_create(&item, kWorldFidItem, kPids[kind]) != 0) break;
        obj_unlink_from_tile(item, nullptr);
        const int bits = in.small(8);
        item->flags |= (bits & 1 ? kObjectInLeftHand : 0u) | (bits & 2 ? kObjectInRightHand : 0u) |
                       (bits & 4 ? kObjectWorn : 0u);
        item->data.item.weapon.ammo_quantity = in.word();
        item->data.item.weapon.ammo_type_pid = in.small(2) ? kPids[1] : in.word();
        const int quantity = 1 + in.small(200);
        Object* into = bags[size_t(in.small(static_cast<int>(bags.size())))];
        if (item_add(into, item, quantity) != 0) {
            obj_destroy(item, nullptr);
            continue;
        }
        if (kTypes[kind] == kItemContainer && bags.size() < 4) bags.push_back(item);
    }
    std::vector<std::pair<Object*, Object*>> before;
    collect(critter, &before);

    inven_item_in_right_hand(critter);
    inven_item_in_left_hand(critter);
    inven_item_worn(critter);
    for (int pid : kPids) {
        inven_find_pid(critter, pid);
        if (inven_count_pid(critter, pid) < 0) __builtin_trap();
    }
    int index = -1;
    int walked = 0;
    while (inven_next_of_type(critter, in.small(8) - 1, &index) != nullptr) {
        if (++walked > critter->inventory.count) __builtin_trap();
    }
    for (const auto& [item, holder] : before) {
        if (inven_find_object_id(critter, item->id) == nullptr && item->id != -1 && holder == critter) {
            // An entry of the critter itself is always found.
            __builtin_trap();
        }
    }
    for (int i = -2; i <= critter->inventory.count + 1; i++) inven_item_at(critter, i);

    // As if a screen of the critter were open, scrolled by the input.
    inven_state.owner = critter;
    inven_state.left.current = 0;
    inven_state.left.levels[0] = {critter, in.small(20)};
    inven_state.right.current = in.small(2) ? 0 : -1;
    inven_state.right.levels[0] = {bags.back(), in.small(20)};
    inven_state.player_table = bags.size() > 1 ? bags[1] : nullptr;
    inven_state.player_table_first = in.small(20);
    for (int code = 990; code < 2420; code += 1 + in.small(7)) {
        Object* item = nullptr;
        Object** slot = nullptr;
        Object* owner = nullptr;
        const int quantity = inven_slot_item(code, &item, &slot, &owner);
        if (item != nullptr && (owner == nullptr || quantity < 1)) __builtin_trap();
    }
    const int fid = inven_update_displayed_fid();
    const int art_index = fid & 0xFFF;
    if (art_index >= art_type_count(kArtTypeCritters) && art_index != art_default_critter) __builtin_trap();

    const int wields = in.small(6);
    for (int w = 0; w < wields && !before.empty(); w++) {
        Object* item = before[size_t(in.small(static_cast<int>(before.size())))].first;
        if (item->owner != critter) continue;
        if (in.small(3) == 0) {
            inven_unwield_anim(critter, in.small(2), 0);
        } else {
            inven_wield_anim(critter, item, in.small(2), 0);
        }
    }
    inven_item_worn(critter);
    inven_owner_to_dude();
    inven_state.left.current = inven_state.right.current = -1;
    inven_state.player_table = nullptr;

    std::vector<std::pair<Object*, Object*>> after;
    collect(critter, &after);
    if (after != before) __builtin_trap();
    draw_screen(critter, bags, &in);
    obj_destroy(critter, nullptr);
    queue_reset();
    plat_chdir(g_start);
    return 0;
}
