// One shot's chance and damage, and a 6-round burst, on the tiny world,
// each beside the work that cannot be avoided in the same run: the same
// arithmetic over numbers read beforehand plus one straight-path trace of
// the line, and three traces of the burst's three lines. Prints our speed
// over each baseline's; nothing fails on a number.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/ratio_reporter.h"
#include "game/anim.h"
#include "game/combat.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/item.h"
#include "game/object.h"
#include "game/proto.h"
#include "game/roll.h"
#include "game/stat.h"
#include "game/tile.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"

namespace {

// Puts a shooter, a target 8 hexes east of it and a third critter halfway between them on one map,
// then times the to-hit, damage and burst calls beside hand-written baselines over the same
// objects. set_up has to succeed before a benchmark runs, because the bodies use the global
// pointers without a check. The rifle's numbers set there are partly repeated in the baselines.
// main collects the times in one reporter, prints the two ratios and then takes the world down.
std::string g_dir;

constexpr int32_t kPidCritter = 0x01000001;
constexpr int32_t kPidRifle = 0x00000010;
constexpr int32_t kPidClip = 0x00000011;
constexpr int kFrom = kWorldCentre;
constexpr int kEast = 1;

Object* g_shooter = nullptr;
Object* g_target = nullptr;
Object* g_between = nullptr;

bool set_up() {
    g_dir = plat_test_enter_fresh_dir();
    if (!world_start()) return false;
    config_set_string(&game_config, "system", "language", "english");
    // Outermost folder first, so that the parent exists when the next one is made.
    for (const char* dir : {"text", "text/english", "text/english/game"}) plat_mkdir(dir);
    const char msg[] = "{500}{}{dark}\n";
    // The - 1 keeps the terminating zero of the literal out of the file.
    if (plat_test_write_file("text/english/game/item.msg", msg, sizeof msg - 1) != 0) return false;
    Proto critter = proto_fixture_record(kPidCritter, kWorldFidCritter);
    stat_data_defaults(&critter.critter.data);
    proto_fixture_add(critter);
    Proto rifle = proto_fixture_record(kPidRifle, kWorldFidItem);
    rifle.item.type = kItemWeapon;
    // The shift binds tighter than the or: 6 | 112 = 0x76, two separate four-bit values in one
    // field.
    rifle.item.action_flags = 6 | 7 << 4;
    WeaponProtoData& w = rifle.item.data.weapon;
    // Comes before the assignments below, which it would otherwise wipe; w refers into rifle, so
    // they all land in the record that is added afterwards.
    w = {};
    // BM_ArithmeticAndTrace rolls the same 10 to 30 by hand; change both together.
    w.min_damage = 10;
    w.max_damage = 30;
    w.max_range_primary = 50;
    w.max_range_secondary = 50;
    w.perk = -1;
    w.rounds = 6;
    w.ammo_type_pid = kPidClip;
    w.ammo_capacity = 24;
    proto_fixture_add(rifle);
    Proto clip = proto_fixture_record(kPidClip, kWorldFidItem);
    clip.item.type = kItemAmmo;
    clip.item.data.ammo = {0, 24, 0, 0, 1, 1};
    proto_fixture_add(clip);
    if (item_init() != 0) return false;
    auto make = [](int tile) {
        Object* c = nullptr;
        // The cast gives both returns the type Object*; a bare nullptr would make the lambda's
        // return type ambiguous.
        if (obj_create(&c, kWorldFidCritter, kPidCritter) != 0) return static_cast<Object*>(nullptr);
        obj_move_to_tile(c, tile, 0, nullptr);
        c->data.critter.combat.team = 1;
        return c;
    };
    g_shooter = make(kFrom);
    g_target = make(tile_step_in_direction(kFrom, kEast, 8));
    // 4 of the 8 hexes in the same direction, so this critter stands on the line of fire.
    g_between = make(tile_step_in_direction(kFrom, kEast, 4));
    if (g_shooter == nullptr || g_target == nullptr || g_between == nullptr) return false;
    Object* weapon = nullptr;
    if (obj_create(&weapon, kWorldFidItem, kPidRifle) != 0) return false;
    // The new rifle is taken off the map before it goes into the shooter's inventory.
    obj_unlink_from_tile(weapon, nullptr);
    weapon->data.item.weapon.ammo_quantity = 24;
    weapon->data.item.weapon.ammo_type_pid = kPidClip;
    if (item_add(g_shooter, weapon, 1) != 0) return false;
    weapon->flags |= kObjectInRightHand;
    roll_seed(1);
    return true;
}

void BM_ChanceAndDamage(benchmark::State& state) {
    for (auto _ : state) {
        const int chance = determine_to_hit(g_shooter, g_shooter->tile, g_target, 3, kHitModeRightPrimary, 1);
        Attack a;
        combat_attack_init(&a, g_shooter, g_target, kHitModeRightPrimary, 3);
        // Set after combat_attack_init, which prepares the record, and before compute_damage; no
        // roll to hit is made in between.
        a.attacker_flags = 0x100;
        compute_damage(&a, 1, 2);
        benchmark::DoNotOptimize(chance + a.defender_damage);
    }
}

// The same rules over numbers read once, and the one trace of the line.
void BM_ArithmeticAndTrace(benchmark::State& state) {
    // Read outside the timed loop, so the loop pays only for the trace, the roll and the
    // arithmetic.
    const int skill = item_weapon_skill_value(g_shooter, kHitModeRightPrimary);
    const int perception = stat_value(g_shooter, kStatPerception);
    const int ac = stat_value(g_target, kStatArmorClass);
    const int dt = stat_value(g_target, kStatDamageThreshold);
    const int dr = stat_value(g_target, kStatDamageResistance);
    for (auto _ : state) {
        Object* blocker = nullptr;
        const int points =
            anim_make_straight_path_blocking(g_shooter, g_shooter->tile, g_target->tile, nullptr, &blocker, 32,
                                             obj_shoot_blocking_at);
        // Perception takes 2 hexes a point off the distance, and the result may fall below zero: 8
        // hexes at perception 5 give -2, which adds 8 to the chance.
        int d = tile_hex_distance(g_shooter->tile, g_target->tile) - 2 * perception;
        int chance = skill - 4 * d - (blocker != nullptr ? 10 : 0) - ac;
        if (chance > 95) chance = 95;
        // With a roll of 25, a threshold of 4 and a resistance of 20: 25 * 2 / 2 - 4 = 21, less 21
        // * 20 / 100 = 4 in whole numbers, leaves 17. Damage of zero or less skips the resistance.
        int damage = roll_random_range(10, 30) * 2 / 2 - dt;
        if (damage > 0) damage -= damage * dr / 100;
        benchmark::DoNotOptimize(points + chance + damage);
    }
}

void BM_Burst(benchmark::State& state) {
    for (auto _ : state) {
        Attack a;
        combat_attack_init(&a, g_shooter, g_target, kHitModeRightSecondary, 3);
        int hits = 0, rounds = 0;
        benchmark::DoNotOptimize(compute_spray(&a, 60, &hits, &rounds, 46));
        benchmark::DoNotOptimize(hits + rounds);
    }
}

// The three lines of the burst, traced once each.
void BM_ThreeTraces(benchmark::State& state) {
    // The 50 matches the rifle's range. The side lines aim at the two neighbours of the target
    // that face the shooter, on either side of the line; the ends are worked out before timing
    // starts.
    const int centre = tile_along_screen_line(g_shooter->tile, g_target->tile, 50);
    const int right = tile_along_screen_line(g_shooter->tile, tile_step_in_direction(g_target->tile, 5, 1), 50);
    const int left = tile_along_screen_line(g_shooter->tile, tile_step_in_direction(g_target->tile, 3, 1), 50);
    for (auto _ : state) {
        int sum = 0;
        for (int end : {centre, right, left}) {
            // Cleared for each line, so that no line starts with the blocker of the one before.
            Object* blocker = nullptr;
            sum += anim_make_straight_path_blocking(g_shooter, g_shooter->tile, end, nullptr, &blocker, 32,
                                                    obj_shoot_blocking_at);
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_ChanceAndDamage);
BENCHMARK(BM_ArithmeticAndTrace);
BENCHMARK(BM_Burst);
BENCHMARK(BM_ThreeTraces);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "combat_attack_bench: cannot prepare the world\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The last argument is the speed aimed at: 0.4 allows 2.5 times the baseline's time, 0.25
    // below allows 4 times.
    reporter.print_ratio("BM_ChanceAndDamage", "BM_ArithmeticAndTrace", 0.4);
    reporter.print_ratio("BM_Burst", "BM_ThreeTraces", 0.25);
    item_exit();
    world_stop();
    benchmark::Shutdown();
    plat_test_remove_tree(g_dir.c_str());
    return reporter.status();
}
