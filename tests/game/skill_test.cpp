#include "game/skill.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/gconfig.h"
#include "game/inven.h"
#include "game/perk.h"
#include "game/item.h"
#include "game/scripts.h"
#include "plib/db.h"
#include "tests/game/rules_test_util.h"

namespace {

class SkillTest : public RulesTest {
 protected:
    void TearDown() override {
        config_set_value(&game_config, "preferences", "game_difficulty", 1);
        RulesTest::TearDown();
    }
    static void set_points(Object* obj, int skill, int points) { data_of(obj).skills[skill] = points; }
    static void tag(std::vector<int> skills) {
        while (skills.size() < 4) skills.push_back(-1);
        skill_tagged_set(skills.data(), 4);
    }
    static void config_set_value(Config* config, const char* section, const char* key, int value) {
        config_set_int(config, section, key, value);
    }
};

TEST_F(SkillTest, ValuesOverTagsTraitsPerksDifficultyAndTheCap) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        int skill;
        int expected;
    };
    const Case cases[] = {
        {"unarmed", [] {}, kSkillUnarmed, 50},
        {"melee", [] {}, kSkillMelee, 40},
        {"light guns", [] {}, kSkillLightGuns, 25},
        {"first aid", [] {}, kSkillFirstAid, 20},
        {"doctor", [] {}, kSkillDoctor, 15},
        {"tagged without points", [] { tag({0}); }, kSkillLightGuns, 45},
        {"tagged points count twice", [] { tag({0}); set_points(obj_dude, 0, 10); }, kSkillLightGuns, 65},
        {"the fourth slot", [] { tag({1, 2, 3, 0}); }, kSkillLightGuns, 45},
        {"the fourth slot with perk 51", [] { tag({1, 2, 3, 0}); perk_add_force(obj_dude, 51); },
         kSkillLightGuns, 25},
        {"perk 51, a first slot", [] { tag({0, 1, 2, 3}); perk_add_force(obj_dude, 51); }, kSkillLightGuns, 45},
        {"traits 15 and 10", [] { trait_set_selected(15, 10); }, kSkillLightGuns, 25 + 1 * 4 - 20},
        {"traits 15 and 10 on first aid", [] { trait_set_selected(15, 10); }, kSkillFirstAid, 24 + 5},
        {"perks 16 and 47", [] { perk_add_force(obj_dude, 16); perk_add_force(obj_dude, 47); },
         kSkillWilderness, 60},
        {"easy", [] { config_set_int(&game_config, "preferences", "game_difficulty", 0); }, kSkillFirstAid, 40},
        {"easy leaves combat skills", [] { config_set_int(&game_config, "preferences", "game_difficulty", 0); },
         kSkillLightGuns, 25},
        {"hard", [] { config_set_int(&game_config, "preferences", "game_difficulty", 2); }, kSkillBarter, 10},
        {"the cap", [] { set_points(obj_dude, 5, 400); }, kSkillThrowing, 300},
        {"no overflow before the cap", [] { set_points(obj_dude, 5, INT_MAX); tag({5}); }, kSkillThrowing, 300},
        {"far below", [] { set_points(obj_dude, 5, INT_MIN); }, kSkillThrowing, INT_MIN + 20},
    };
    for (const Case& c : cases) {
        skill_reset();
        trait_reset();
        perk_reset();
        player_defaults();
        config_set_int(&game_config, "preferences", "game_difficulty", 1);
        c.setup();
        EXPECT_EQ(skill_value(obj_dude, c.skill), c.expected) << c.what;
    }
    // Another critter has no tags, traits or difficulty.
    player_defaults();
    tag({0});
    trait_set_selected(15, -1);
    config_set_int(&game_config, "preferences", "game_difficulty", 0);
    Object* other = critter(0);
    EXPECT_EQ(skill_value(other, kSkillLightGuns), 25);
    EXPECT_EQ(skill_value(other, kSkillFirstAid), 20);
    EXPECT_EQ(skill_value(other, 18), -5);
    EXPECT_EQ(skill_base_value(-1), -5);
    EXPECT_EQ(skill_points(other, 18), -5);
    EXPECT_EQ(skill_name(18), nullptr);
    EXPECT_STREQ(skill_name(0), "Light Guns");
    EXPECT_EQ(skill_picture(17), 45);
    EXPECT_EQ(skill_check(other, 18, 100, nullptr), ROLL_FAILURE);

    // At most four slots move either way.
    const int five[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(skill_tagged_set(five, 5), 4);
    int out[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(skill_tagged_get(out, 6), 4);
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(out[4], 9);
    EXPECT_EQ(skill_tagged_test(5), 0);
}

TEST_F(SkillTest, PointsCostMoreAtHigherValuesAndSellBackTheirCost) {
    struct Cost {
        int value;
        int cost;
    };
    for (const Cost& c : {Cost{100, 1}, {101, 2}, {125, 2}, {126, 3}, {176, 5}, {200, 5}, {201, 6}}) {
        EXPECT_EQ(skill_point_cost(c.value), c.cost) << c.value;
    }
    struct Buy {
        int points;  // on light guns, 25 without any
        int unspent;
        int result;
        int unspent_after;
    };
    const Buy buys[] = {
        {75, 1, 0, 0},    // at 100: 1
        {76, 1, -4, 1},   // at 101: 2
        {76, 2, 0, 0},
        {176, 6, 0, 0},   // at 201: 6
        {275, 10, -3, 10},  // at 300
        {0, 0, -4, 0},
    };
    for (const Buy& b : buys) {
        set_points(obj_dude, 0, b.points);
        stat_pc_set(kPcStatUnspentSkillPoints, b.unspent);
        EXPECT_EQ(skill_point_buy(obj_dude, 0), b.result) << b.points;
        EXPECT_EQ(stat_pc_get(kPcStatUnspentSkillPoints), b.unspent_after) << b.points;
        EXPECT_EQ(skill_points(obj_dude, 0), b.points + (b.result == 0 ? 1 : 0)) << b.points;
    }
    EXPECT_EQ(skill_point_buy(critter(0), 0), -5);
    EXPECT_EQ(skill_point_buy(obj_dude, 18), -5);

    // Selling refunds the cost at the value below.
    stat_pc_set(kPcStatUnspentSkillPoints, 0);
    set_points(obj_dude, 0, 76);
    EXPECT_EQ(skill_point_sell(obj_dude, 0), 0);
    EXPECT_EQ(stat_pc_get(kPcStatUnspentSkillPoints), 1);
    set_points(obj_dude, 0, 0);
    EXPECT_EQ(skill_point_sell(obj_dude, 0), -2);
    // A tagged point spans two values; crossing a cost boundary refunds one less.
    tag({0});
    set_points(obj_dude, 0, 41);  // 25 + 20 + 82 = 127
    ASSERT_EQ(skill_value(obj_dude, 0), 127);
    stat_pc_set(kPcStatUnspentSkillPoints, 0);
    EXPECT_EQ(skill_point_sell(obj_dude, 0), 0);
    EXPECT_EQ(stat_pc_get(kPcStatUnspentSkillPoints), 2);
    set_points(obj_dude, 0, 42);  // 129 down to 127: both cost 3
    stat_pc_set(kPcStatUnspentSkillPoints, 0);
    EXPECT_EQ(skill_point_sell(obj_dude, 0), 0);
    EXPECT_EQ(stat_pc_get(kPcStatUnspentSkillPoints), 3);

    set_points(obj_dude, 1, 290);
    EXPECT_EQ(skill_point_add_free(obj_dude, 1), -3);
    set_points(obj_dude, 1, 0);
    EXPECT_EQ(skill_point_add_free(obj_dude, 1), 0);
    EXPECT_EQ(skill_point_remove_free(obj_dude, 1), 0);
    EXPECT_EQ(skill_point_remove_free(obj_dude, 1), -2);
}

TEST_F(SkillTest, UseTimesFillThreeSlotsThenShiftAfterADay) {
    constexpr uint32_t kHour = 36000;
    for (uint32_t t : {100u, 200u, 300u}) {
        game_clock_set_ticks(t);
        EXPECT_EQ(skill_use_record(kSkillFirstAid), 0);
    }
    game_clock_set_ticks(100 + 24 * kHour + kHour - 1);
    EXPECT_EQ(skill_use_slot(kSkillFirstAid), -1);
    EXPECT_EQ(skill_use_record(kSkillFirstAid), -1);
    game_clock_set_ticks(100 + 25 * kHour);
    EXPECT_EQ(skill_use_slot(kSkillFirstAid), 2);
    EXPECT_EQ(skill_use_record(kSkillFirstAid), 0);
    EXPECT_EQ(skill_use_slot(kSkillRepair), 0);

    // Block 22 written by hand: each skill's three times at 12 x skill + 4 x slot.
    std::vector<uint8_t> expected(12 * kSkillCount, 0);
    auto put = [&](int skill, int slot, uint32_t v) {
        for (int i = 0; i < 4; i++) expected[12 * skill + 4 * slot + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put(6, 0, 200);
    put(6, 1, 300);
    put(6, 2, 100 + 25 * kHour);
    XFile* out = db_fopen("times.bin", "wb");
    ASSERT_EQ(skill_use_times_save(out), 0);
    db_fclose(out);
    EXPECT_EQ(read_host_file("times.bin"), expected);
    skill_reset();
    put(13, 1, 0xFFFFFFF0u);
    write_host_file("times.bin", expected);
    XFile* in = db_fopen("times.bin", "rb");
    ASSERT_EQ(skill_use_times_load(in), 0);
    db_fclose(in);
    EXPECT_EQ(skill_use_slot(kSkillRepair), 0);  // a leading empty slot
    // The oldest use left is not yet a whole day old.
    EXPECT_EQ(skill_use_slot(kSkillFirstAid), -1);
}

TEST_F(SkillTest, TheTagsBlockRefusesSkillsOutsideTheTable) {
    tag({0, 17});
    const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 17, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    XFile* out = db_fopen("tags.bin", "wb");
    ASSERT_EQ(skill_save(out), 0);
    db_fclose(out);
    EXPECT_EQ(read_host_file("tags.bin"), expected);
    for (uint8_t bad : {18, 0xFE}) {
        std::vector<uint8_t> bytes = expected;
        bytes[3] = bad;
        if (bad == 0xFE) bytes[0] = bytes[1] = bytes[2] = 0xFF;
        write_host_file("tags.bin", bytes);
        XFile* in = db_fopen("tags.bin", "rb");
        EXPECT_EQ(skill_load(in), -1);
        db_fclose(in);
        EXPECT_EQ(skill_tagged_test(0), 1);
        EXPECT_EQ(skill_tagged_test(17), 1);
    }
}

class SkillUseTest : public SkillTest {
 protected:
    void SetUp() override {
        SkillTest::SetUp();
        patient = critter(0);
        patient->data.critter.hp -= 10;
    }
    Object* patient = nullptr;
};

TEST_F(SkillUseTest, FirstAidHealsTellsAndPassesTime) {
    patient->data.critter.combat.combat_flags = kCombatFleeing;
    const uint32_t start = game_clock_ticks();
    ASSERT_EQ(skill_perform(obj_dude, patient, kSkillFirstAid, 500), 0);
    ASSERT_EQ(monitor_messages().size(), 2u);
    EXPECT_EQ(monitor_messages()[1], "You gain 25 experience points.");
    const int healed = patient->data.critter.hp - 20;
    EXPECT_GE(healed, 1);
    EXPECT_LE(healed, 5);
    EXPECT_EQ(monitor_messages()[0], "You heal " + std::to_string(healed) + " hit points.");
    EXPECT_EQ(patient->data.critter.combat.combat_flags & kCombatFleeing, 0u);
    EXPECT_EQ(game_clock_ticks(), start + 18000);
    EXPECT_EQ(skill_use_slot(kSkillFirstAid), 1);
    EXPECT_EQ(stat_pc_get(kPcStatExperience), 25);

    // A certain failure says by how much.
    monitor_clear();
    ASSERT_EQ(skill_perform(obj_dude, patient, kSkillFirstAid, -1000), 0);
    ASSERT_EQ(monitor_messages().size(), 1u);
    EXPECT_EQ(monitor_messages()[0].rfind("You fail to help, missing by -", 0), 0u) << monitor_messages()[0];

    // A failure uses up nothing; two more uses fill the day, and the next is
    // refused with no time passing.
    for (int i = 0; i < 2; i++) {
        patient->data.critter.hp = 5;
        ASSERT_EQ(skill_perform(obj_dude, patient, kSkillFirstAid, 500), 0);
    }
    const uint32_t before = game_clock_ticks();
    monitor_clear();
    EXPECT_EQ(skill_perform(obj_dude, patient, kSkillFirstAid, 500), -1);
    EXPECT_EQ(game_clock_ticks(), before);
    ASSERT_EQ(monitor_messages().size(), 1u);
    const std::string refusal = monitor_messages()[0];
    EXPECT_TRUE(refusal == "You have done that enough today." || refusal == "Your hands need a rest first." ||
                refusal == "Not again so soon.")
        << refusal;
}

// A skill.msg text is data: one whose conversions are not the caller's (an
// int where a text is given, a text where an int is, more of them, a %n) is
// shown as it stands, never used as a format.
TEST_F(SkillUseTest, TextsWhoseConversionsAreNotTheCallersAreShownAsTheyStand) {
    const std::vector<uint8_t> bytes = read_host_file(std::string(dunmarl2_source_dir) + "/tools/sample/text/skill.msg");
    std::string texts(bytes.begin(), bytes.end());
    auto replace = [&](int number, const std::string& text) {
        const std::string key = "{" + std::to_string(number) + "}{}{";
        const size_t at = texts.find(key);
        ASSERT_NE(at, std::string::npos) << number;
        const size_t end = texts.find('}', at + key.size());
        texts.replace(at + key.size(), end - at - key.size(), text);
    };
    replace(500, "You heal %s of %s.");
    replace(502, "%d is full %n");
    replace(505, "You gain %d and %d.");
    write_host_file("text/english/game/skill.msg", texts);
    ASSERT_EQ(skill_exit(), 0);
    ASSERT_EQ(skill_init(), 0);
    ASSERT_EQ(skill_perform(obj_dude, patient, kSkillFirstAid, 500), 0);
    EXPECT_EQ(monitor_messages(), (std::vector<std::string>{"You heal %s of %s.", "You gain %d and %d."}));
    monitor_clear();
    ASSERT_EQ(skill_perform(obj_dude, critter(1), kSkillFirstAid, 0), 0);
    EXPECT_EQ(monitor_messages(), std::vector<std::string>{"%d is full %n"});
}

TEST_F(SkillUseTest, HealthyDeadRobotsAndOtherUsers) {
    Object* healthy = critter(1);
    const uint32_t start = game_clock_ticks();
    ASSERT_EQ(skill_perform(obj_dude, healthy, kSkillFirstAid, 0), 0);
    EXPECT_EQ(game_clock_ticks(), start + 18000);
    ASSERT_EQ(monitor_messages().size(), 1u);
    EXPECT_NE(monitor_messages()[0].find(" is already at full health."), std::string::npos);
    EXPECT_EQ(stat_pc_get(kPcStatExperience), 0);
    monitor_clear();
    ASSERT_EQ(skill_perform(obj_dude, obj_dude, kSkillFirstAid, 0), 0);
    EXPECT_EQ(monitor_messages(), std::vector<std::string>{"You are already at full health."});

    Object* dead = critter(2);
    dead->data.critter.hp = 0;
    const uint32_t before = game_clock_ticks();
    monitor_clear();
    EXPECT_EQ(skill_perform(obj_dude, dead, kSkillFirstAid, 500), -1);
    EXPECT_EQ(game_clock_ticks(), before);
    ASSERT_EQ(monitor_messages().size(), 1u);

    // A robot's body always fails first aid, with no roll to miss by.
    data_of(patient).body_type = 2;
    monitor_clear();
    ASSERT_EQ(skill_perform(obj_dude, patient, kSkillFirstAid, 500), 0);
    EXPECT_EQ(monitor_messages(), std::vector<std::string>{"You fail to help, missing by 0."});
    data_of(patient).body_type = 0;

    // Another user passes no time and is not told of the healing.
    Object* medic = critter(3);
    const uint32_t t = game_clock_ticks();
    monitor_clear();
    ASSERT_EQ(skill_perform(medic, patient, kSkillFirstAid, 500), 0);
    EXPECT_EQ(game_clock_ticks(), t);
    EXPECT_TRUE(monitor_messages().empty());
    EXPECT_GT(patient->data.critter.hp, 20);
}

TEST_F(SkillUseTest, ADoctorMendsEachDamageInTurnAndTakesAnHourForEach) {
    patient->data.critter.combat.damage_flags = kDamageCrippledLeftArm | kDamageCrippledRightLeg;
    // The hit-point roll is the skill's own, with no modifier: make it certain.
    set_points(obj_dude, kSkillDoctor, 100);
    const uint32_t start = game_clock_ticks();
    ASSERT_EQ(skill_perform(obj_dude, patient, kSkillDoctor, 500), 0);
    EXPECT_EQ(patient->data.critter.combat.damage_flags, 0u);
    EXPECT_EQ(game_clock_ticks(), start + 3 * 36000);
    EXPECT_EQ(stat_pc_get(kPcStatExperience), 150);
    const std::vector<std::string>& lines = monitor_messages();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "You mend the left arm.");
    EXPECT_EQ(lines[1], "You gain 50 experience points.");
    EXPECT_EQ(lines[2], "You mend the right leg.");
    EXPECT_EQ(lines[4].rfind("You heal ", 0), 0u);
    EXPECT_EQ(lines[5], "You gain 50 experience points.");
    // Repair is for machines only; other skills say why they do nothing.
    struct Case {
        int skill;
        int result;
        const char* line;
    };
    const Case cases[] = {
        {kSkillRepair, -1, "Only machines can be repaired."},
        {kSkillTraps, -1, "There are no traps on that."},
        {kSkillScience, -1, "Science does nothing for that."},
        {kSkillSneak, 0, nullptr},
        {kSkillLockpick, 0, nullptr},
        {kSkillLightGuns, -1, nullptr},
    };
    for (const Case& c : cases) {
        monitor_clear();
        EXPECT_EQ(skill_perform(obj_dude, patient, c.skill, 0), c.result) << c.skill;
        if (c.line != nullptr) {
            EXPECT_EQ(monitor_messages(), std::vector<std::string>{c.line}) << c.skill;
        } else {
            EXPECT_TRUE(monitor_messages().empty()) << c.skill;
        }
    }
    // Stealing is deferred: the game loop's next request pass opens the screen.
    // The steal screen itself (inven_trade's tests) ends with its count
    // of attempts cleared.
    scripts_clear_requests();
    steal_attempts = 5;
    EXPECT_EQ(skill_perform(obj_dude, patient, kSkillSteal, 0), 0);
    EXPECT_EQ(steal_attempts, 5) << "no steal screen ran yet";
    scripts_process_requests();
    EXPECT_EQ(steal_attempts, 0);
}

TEST_F(SkillUseTest, StealingIsDecidedAtTheEndsAndSaysWhatWasMoved) {
    Object* item = nullptr;
    ASSERT_EQ(obj_create(&item, kWorldFidItem, kRulesPidCharm), 0);
    // From the party (the player alone, with the party stand-in) it always works.
    steal_attempts = 1;
    EXPECT_EQ(skill_steal_check(obj_dude, obj_dude, item, 0), 1);
    ASSERT_EQ(monitor_messages().size(), 1u);
    EXPECT_NE(monitor_messages()[0].find(" unseen."), std::string::npos);
    // Past the hundredth attempt the chance is far below any draw, and the
    // victim notices with certainty.
    steal_attempts = 1000;
    for (int planting : {0, 1}) {
        monitor_clear();
        EXPECT_EQ(skill_steal_check(obj_dude, patient, item, planting), 0);
        ASSERT_EQ(monitor_messages().size(), 1u);
        EXPECT_NE(monitor_messages()[0].find(planting ? "caught placing" : "caught taking"), std::string::npos);
    }
    steal_attempts = 0;
    EXPECT_EQ(skill_steal_check(nullptr, patient, item, 0), -1);
}

// The terms of a theft, read off the victim's notice roll: before the first
// day a theft draws twice (the thief's check, then the victim's), and only
// the second decides. The victim notices when that draw is at most its steal
// skill less the thief's margin m = 1 - attempts + terms, so the fewest
// earlier attempts that get the thief caught tell the terms exactly.
TEST_F(SkillUseTest, EachTermOfATheftMovesTheVictimsNoticeByItsAmount) {
    constexpr int kPidParcel = 0x00000050;
    Proto parcel = proto_fixture_record(kPidParcel, kWorldFidItem);
    parcel.item.type = kItemMisc;
    parcel.item.size = 3;
    proto_fixture_add(parcel);
    Object* item = nullptr;
    ASSERT_EQ(obj_create(&item, kWorldFidItem, kPidParcel), 0);
    Object* victim = critter(1);
    ASSERT_NE(victim, nullptr);
    // A seed whose second draw leaves room for every term.
    int seed = 1;
    int second = 0;
    for (;; seed++) {
        roll_seed(seed);
        roll_random_range(1, 100);
        second = roll_random_range(1, 100);
        if (second >= 60) break;
    }
    const int notice = skill_value(victim, kSkillSteal);
    auto fewest_attempts = [&]() {
        for (int attempts = 0; attempts <= 300; attempts++) {
            steal_attempts = attempts;
            roll_seed(seed);
            if (skill_steal_check(obj_dude, victim, item, 0) == 0) return attempts;
        }
        return -1;
    };
    struct Case {
        const char* what;
        int thief_rotation, victim_rotation;
        uint32_t damage;
        bool silent;
        int terms;
    };
    const Case cases[] = {
        {"a parcel of size 3, the victim turned away", 0, 0, 0, false, -12},
        {"facing the thief one way", 0, 1, 0, false, -12},
        {"facing the thief the other way", 2, 1, 0, false, -12},
        {"turned two steps", 0, 2, 0, false, -37},
        {"turned three steps", 1, 4, 0, false, -37},
        {"turned four steps, the other way round", 4, 2, 0, false, -37},
        {"knocked down", 0, 0, kDamageKnockedDown, false, 8},
        {"knocked out and turned", 0, 3, kDamageKnockedOut, false, -17},
        {"a silent thief: neither size nor facing counts", 0, 3, 0, true, 0},
        {"a silent thief and a victim knocked down", 0, 3, kDamageKnockedDown, true, 20},
    };
    for (const Case& c : cases) {
        obj_dude->rotation = c.thief_rotation;
        victim->rotation = c.victim_rotation;
        victim->data.critter.combat.damage_flags = c.damage;
        perk_reset();
        if (c.silent) {
            ASSERT_EQ(perk_add_force(obj_dude, 37), 0);
        }
        EXPECT_EQ(fewest_attempts(), second - notice + 1 + c.terms) << c.what;
    }
    victim->data.critter.combat.damage_flags = 0;
    steal_attempts = 0;
}

// From the first day on, a thief's check that succeeds may be critical (a
// second draw at most a tenth of the margin plus the critical chance), and
// then the victim never notices. The chance is held to 95, so a thief far
// past it has a tenth of at most 95 less the draw.
TEST_F(SkillUseTest, ATheftsChanceIsHeldTo95) {
    game_clock_set_ticks(864000 + 1);  // one day and a tick
    Object* item = nullptr;
    ASSERT_EQ(obj_create(&item, kWorldFidItem, kRulesPidCharm), 0);
    Object* victim = critter(1);
    ASSERT_NE(victim, nullptr);
    victim->rotation = obj_dude->rotation;
    data_of(obj_dude).skills[kSkillSteal] = 300;  // a chance far above 95
    ASSERT_EQ(skill_value(obj_dude, kSkillSteal), 300);
    data_of(victim).skills[kSkillSteal] = 300;    // the victim always notices
    const int critical = stat_value(obj_dude, kStatCriticalChance);
    steal_attempts = 1;  // m = -4 x size of the charm
    const int m = -4 * item_size_of(item);
    // A seed whose second draw is critical for the uncapped chance only.
    int seed = 1;
    for (;; seed++) {
        roll_seed(seed);
        const int first = roll_random_range(1, 100);
        const int second = roll_random_range(1, 100);
        const int capped = (95 - first) / 10 + critical;
        const int uncapped = (300 + m - first) / 10 + critical;
        if (first <= 95 && second > capped && second <= uncapped) break;
    }
    roll_seed(seed);
    EXPECT_EQ(skill_steal_check(obj_dude, victim, item, 0), 0) << "seed " << seed;
    steal_attempts = 0;
}

}  // namespace
