/*
 * Exercises the combat AI packets end to end: reading them from ai.txt, finding them by number,
 * changing them through critters, and saving and loading the custom ones as a binary block. The
 * fixture builds a small world with two critter prototypes, a message file and a debug hook, then
 * a test writes its own ai.txt and starts the module from it. Critters hold just a packet number,
 * so two critters with the same number share one packet, and several tests rest on that. Failures
 * are judged by return codes and by the debug text gathered in one global string, which must be
 * emptied before the step under test.
 */
#include "game/combatai.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/config.h"
#include "game/gconfig.h"
#include "game/message.h"
#include "game/object.h"
#include "game/party.h"
#include "game/proto.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/test_util.h"
#include "tests/support/world_fixture.h"
#include "tools/lib/aitxt.h"
#include "tools/lib/savefile.h"

namespace {

constexpr int32_t kPidGuard = 0x01000003;
constexpr int32_t kPidFriend = 0x01000004;

// Debug text is appended here, so one string can hold several messages. Tests that compare it
// exactly clear it just before the call they measure.
std::string g_log;
int capture(const char* text) {
    g_log += text;
    return 0;
}

// Every key, mixed case in the words, a comment and blanks in the flags.
const char kHandWritten[] =
    "; the guards of the temple\n"
    "[Guard]\n"
    "packet_num=7\nmax_dist=12\nmin_to_hit=40\nmin_hp=9\naggression=3\n"
    "hurt_too_much= Blind,  crippled_arms\n"
    "secondary_freq=5\ncalled_freq=6\nfont=101\ncolor=210\noutline_color=211\nchance=50\n"
    "run_start=1\nrun_end=2\nmove_start=3\nmove_end=4\nattack_start=5\nattack_end=6\nmiss_start=7\nmiss_end=8\n"
    "hit_head_start=10\nhit_head_end=11\nhit_left_arm_start=12\nhit_left_arm_end=13\n"
    "hit_right_arm_start=14\nhit_right_arm_end=15\nhit_torso_start=16\nhit_torso_end=17\n"
    "hit_right_leg_start=18\nhit_right_leg_end=19\nhit_left_leg_start=20\nhit_left_leg_end=21\n"
    "hit_eyes_start=22\nhit_eyes_end=23\nhit_groin_start=24\nhit_groin_end=25\n"
    "area_attack_mode=Be_Careful\nrun_away_mode=NOT_feeling_good\nbest_weapon=Ranged_Over_Melee\n"
    "distance=Snipe\nattack_who=closest\nchem_use=Sometimes\nchem_primary_desire=40,41,42,43\n"
    "disposition=Defensive\nbody_type=Biped\ngeneral_type=Guards\n";

// Sets just the name and number. The other fields keep the defaults of AiTxtPacket, so a test
// states only the keys it cares about.
AiTxtPacket packet(const std::string& name, int number) {
    AiTxtPacket p;
    p.name = name;
    p.packet_num = number;
    return p;
}

// The world and its prototypes are ready before each test, but the AI module is not: a test has to
// call init_with first, since the text of ai.txt differs from case to case.
class CombatAiTest : public testing::Test {
 protected:
    // Order matters here. The world comes first, then the directories, then the files in them, and
    // the language setting has to name the same directory that combatai.msg is written to.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world_start({}, &error)) << error;
        make_host_dirs("text/english/game");
        make_host_dirs("data");
        config_set_string(&game_config, "system", "language", "english");
        write_host_file("text/english/game/combatai.msg", "{1}{}{Run!}\n{2}{}{Die!}\n");
        g_log.clear();
        debug_register_func(capture);
        Proto guard = proto_fixture_record(kPidGuard, kWorldFidCritter);
        // Max hit points 40: the derived base of a critter with no primaries
        // is 15, the bonus makes up the rest.
        guard.critter.data.bonus_stats[7] = 25;
        proto_fixture_add(guard);
        // The bonus of -15 cancels the derived base of 15, which leaves this critter with 0 max
        // hit points. The run-away test needs that.
        Proto hollow = proto_fixture_record(kPidFriend, kWorldFidCritter);
        hollow.critter.data.bonus_stats[7] = -15;
        proto_fixture_add(hollow);
        // The party starts as the player alone. Tests about members add to it, and the save tests
        // replace the whole table.
        party_table_start({kPidPlayer});
    }
    // The module is closed while the world still stands, and the hook is removed so that no later
    // debug output lands in g_log. This also runs after tests whose init failed, so combatai_exit
    // has to cope with that.
    void TearDown() override {
        combatai_exit();
        debug_register_func(nullptr);
        world_stop();
    }
    // Writes the file and starts the module, but does not close an earlier start. A test that
    // calls this twice puts combatai_exit in between.
    static int init_with(const std::string& text) {
        write_host_file("data/ai.txt", text);
        return combatai_init();
    }
    // The number goes on the object and the prototype keeps its own, which is why the save tests
    // set the prototype separately. EXPECT is used because a gtest ASSERT cannot stand in a
    // function that returns a value.
    static Object* critter(int32_t pid, int packet_num) {
        Object* obj = nullptr;
        EXPECT_EQ(obj_create(&obj, kWorldFidCritter, pid), 0);
        obj->data.critter.combat.ai_packet = packet_num;
        return obj;
    }
};

TEST_F(CombatAiTest, AHandWrittenFileFillsEveryWord) {
    ASSERT_EQ(init_with(kHandWritten), 0) << g_log;
    ASSERT_EQ(ai_packet_count(), 1);
    const AiPacket* p = ai_packet_by_number(7);
    EXPECT_EQ(p->name, "Guard");
    EXPECT_EQ(p->max_dist, 12);
    EXPECT_EQ(p->min_to_hit, 40);
    EXPECT_EQ(p->min_hp, 9);
    EXPECT_EQ(p->aggression, 3);
    // Blind is 0x40 and crippled_arms is 0x30, together 0x70. The blanks before the words and the
    // capital B make no difference.
    EXPECT_EQ(p->hurt_too_much, 0x70u);
    EXPECT_EQ(p->secondary_freq, 5);
    EXPECT_EQ(p->called_freq, 6);
    EXPECT_EQ(p->color, 210);
    EXPECT_EQ(p->outline_color, 211);
    EXPECT_EQ(p->chance, 50);
    EXPECT_EQ(p->run_start, 1);
    EXPECT_EQ(p->miss_end, 8);
    // Just the first seven of the eight hit ranges fit this pattern: the torso, at index 3, runs
    // from 16 to 17. The groin, at index 7, is checked apart.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(p->hit_start[i], 10 + 2 * i) << i;
        EXPECT_EQ(p->hit_end[i], 11 + 2 * i) << i;
    }
    // The groin's end is kept one past its key, unless it is the largest
    // number, which would wrap round.
    EXPECT_EQ(p->hit_end[7], 26);
    std::string largest = kHandWritten;
    // 16 is the length of "hit_groin_end=25", so exactly that key and its value are replaced and
    // the line break after it stays.
    largest.replace(largest.find("hit_groin_end=25"), 16, "hit_groin_end=2147483647");
    combatai_exit();
    ASSERT_EQ(init_with(largest), 0) << g_log;
    EXPECT_EQ(ai_packet_by_number(7)->hit_end[7], 2147483647);
    EXPECT_EQ(p->area_attack_mode, kAiAreaBeCareful);
    EXPECT_EQ(p->run_away_mode, kAiRunAwayNotFeelingGood);
    EXPECT_EQ(p->best_weapon, kAiWeaponRangedOverMelee);
    EXPECT_EQ(p->distance, kAiDistanceSnipe);
    EXPECT_EQ(p->attack_who, kAiAttackClosest);
    EXPECT_EQ(p->chem_use, kAiChemSometimes);
    EXPECT_EQ(p->chem_primary_desire[0], 40);
    EXPECT_EQ(p->chem_primary_desire[2], 42);
    EXPECT_EQ(p->disposition, kAiDispositionDefensive);
    EXPECT_EQ(p->body_type, "Biped");
    EXPECT_EQ(p->general_type, "Guards");
}

// Words match whatever their case. An unknown word reads as -1 for run_away_mode and distance, the
// same as "none" gives for run_away_mode, but disposition tells the two apart: "none" is -1 and
// "brave" is -2. Flags add up, so "crippled" is 0x3C, the legs' 0x0C with the arms' 0x30.
TEST_F(CombatAiTest, OptionWordsAndFlagsReadAsTheirTablesSay) {
    struct Case {
        const char* key;
        const char* value;
        int expected;
    };
    const Case cases[] = {
        {"run_away_mode", "none", -1},         {"run_away_mode", "COWARD", 0},
        {"run_away_mode", "never", 5},         {"run_away_mode", "sometimes", -1},
        {"disposition", "none", -1},           {"disposition", "Custom", 0},
        {"disposition", "berserk", 4},         {"disposition", "brave", -2},
        {"distance", "stay", 4},               {"distance", "far", -1},
        {"best_weapon", "RANDOM", 7},          {"chem_use", "always", 5},
        {"area_attack_mode", "always", 0},     {"attack_who", "whomever_attacking_me", 0},
        {"hurt_too_much", "crippled_legs", 0x0C}, {"hurt_too_much", "crippled", 0x3C},
        {"hurt_too_much", "  blind,  brave,CRIPPLED_LEGS", 0x4C},
        // Only blanks before a word are skipped.
        {"hurt_too_much", "blind ,crippled_legs", 0x0C},
    };
    for (const Case& c : cases) {
        combatai_exit();
        // P is the only section, so the line added at the end of the text belongs to it.
        std::string text = aitxt_text({packet("P", 1)});
        text += std::string(c.key) + "=" + c.value + "\n";
        // Cleared for each row, so that a message about an unknown flag must come from this row's
        // file.
        g_log.clear();
        ASSERT_EQ(init_with(text), 0) << c.key << "=" << c.value << g_log;
        const AiPacket* p = ai_packet_by_number(1);
        const std::string key = c.key;
        // The last branch takes whatever key is left, which today is hurt_too_much alone. A row
        // with a new key needs its own branch, or it would be compared with the flags.
        const int got = key == "run_away_mode"      ? p->run_away_mode
                        : key == "disposition"      ? p->disposition
                        : key == "distance"         ? p->distance
                        : key == "best_weapon"      ? p->best_weapon
                        : key == "chem_use"         ? p->chem_use
                        : key == "area_attack_mode" ? p->area_attack_mode
                        : key == "attack_who"       ? p->attack_who
                                                    : static_cast<int>(p->hurt_too_much);
        EXPECT_EQ(got, c.expected) << c.key << "=" << c.value;
        // An unknown flag is logged and skipped while the others still count: blind 0x40 and
        // crippled_legs 0x0C make 0x4C. The disposition row also says "brave", hence the test on
        // the key.
        if (std::string(c.value).find("brave") != std::string::npos && key == "hurt_too_much") {
            EXPECT_NE(g_log.find("Unrecognized flag: brave\n"), std::string::npos) << g_log;
        }
    }
}

TEST_F(CombatAiTest, AMissingRequiredKeyFailsTheWholeFile) {
    std::string text = aitxt_text({packet("First", 1), packet("Second", 2)});
    // rfind takes the last "chance=", the one in the second packet. The first packet stays
    // complete, so a count of 0 shows that it is dropped along with the broken one.
    const size_t at = text.rfind("chance=");
    // The + 1 takes the line break too, so no blank line is left behind.
    text.erase(at, text.find('\n', at) - at + 1);
    EXPECT_EQ(init_with(text), -1);
    EXPECT_NE(g_log.find("Error processing ai.txt"), std::string::npos) << g_log;
    EXPECT_EQ(ai_packet_count(), 0);
}

// An empty file and one with only a comment both make init return -1, yet a lookup still gives a
// usable packet instead of null. Its number is 0, not the 3 that was asked for, and its options
// read as unset.
TEST_F(CombatAiTest, WithoutPacketsLookupsAnswerABuiltInPacket) {
    for (const std::string& text : {std::string(), std::string("; nothing here\n")}) {
        // On the first pass nothing has been started yet, so combatai_exit must also accept a call
        // before any init.
        combatai_exit();
        EXPECT_EQ(init_with(text), -1) << text;
        g_log.clear();
        const AiPacket* p = ai_packet_by_number(3);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->packet_num, 0);
        EXPECT_EQ(p->distance, -1);
        EXPECT_EQ(p->disposition, -1);
        EXPECT_EQ(p->chem_primary_desire[1], -1);
        EXPECT_TRUE(p->name.empty());
        EXPECT_EQ(g_log, "Missing AI Packet\n");
    }
}

// Alpha and Beta differ in distance, which tells which packet answered. Number 6 finds Beta
// without a log line, while 99 falls back to Alpha, the first in the file.
TEST_F(CombatAiTest, AnUnknownNumberUsesTheFirstPacketWithALogLine) {
    AiTxtPacket a = packet("Alpha", 5);
    a.distance = "charge";
    AiTxtPacket b = packet("Beta", 6);
    b.distance = "snipe";
    ASSERT_EQ(init_with(aitxt_text({a, b})), 0);
    Object* c = critter(kPidGuard, 6);
    g_log.clear();
    EXPECT_EQ(ai_get_distance(c), kAiDistanceSnipe);
    EXPECT_EQ(g_log, "");
    c->data.critter.combat.ai_packet = 99;
    EXPECT_EQ(ai_get_distance(c), kAiDistanceCharge);
    EXPECT_EQ(ai_get_distance(c), kAiDistanceCharge);
    // The miss is not remembered: two lookups write two lines.
    EXPECT_EQ(g_log, "Missing AI Packet\nMissing AI Packet\n");
}

// Both critters use packet 1, so a value set through one is read back through the other. For
// distance, 4 is accepted and 5 is refused with -1, leaving the 4 in place.
TEST_F(CombatAiTest, SettersStopAtTheirLimitsAndChangeThePacketForEveryone) {
    ASSERT_EQ(init_with(aitxt_text({packet("P", 1)})), 0);
    Object* a = critter(kPidGuard, 1);
    Object* b = critter(kPidGuard, 1);
    struct Case {
        int (*set)(Object*, int);
        int (*get)(Object*);
        int highest;
    };
    const Case cases[] = {
        {ai_set_area_attack_mode, ai_get_area_attack_mode, 4}, {ai_set_best_weapon, ai_get_best_weapon, 7},
        {ai_set_distance, ai_get_distance, 4},                 {ai_set_attack_who, ai_get_attack_who, 4},
        {ai_set_chem_use, ai_get_chem_use, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.set(a, c.highest), 0);
        EXPECT_EQ(c.get(b), c.highest);
        EXPECT_EQ(c.set(a, c.highest + 1), -1);
        EXPECT_EQ(c.get(b), c.highest);
        // A negative is stored, and reads as unset.
        EXPECT_EQ(c.set(a, -7), 0);
        // -7 was accepted with a return of 0, but the getter gives -1, so callers need to test for
        // just one unset value.
        EXPECT_EQ(c.get(b), -1);
        EXPECT_EQ(c.set(nullptr, 0), -1);
    }
}

// min_hp is a share of the critter's own max hit points, so the mode written through one critter
// depends on its 40 points even though the packet is shared.
TEST_F(CombatAiTest, RunAwayModeSetsMinHpAndIsDerivedFromIt) {
    ASSERT_EQ(init_with(aitxt_text({packet("P", 1)})), 0);
    Object* c = critter(kPidGuard, 1);
    // Max hit points 40.
    EXPECT_EQ(ai_set_run_away_mode(c, kAiRunAwayCoward), 0);
    EXPECT_EQ(ai_packet_of(c)->min_hp, 40);
    EXPECT_EQ(ai_get_run_away_mode(c), kAiRunAwayCoward);
    EXPECT_EQ(ai_set_run_away_mode(c, kAiRunAwayNever), 0);
    EXPECT_EQ(ai_packet_of(c)->min_hp, 0);
    EXPECT_EQ(ai_set_run_away_mode(c, kAiRunAwayBleeding), 0);
    // 24 is 60 % of 40. Coward above gave the full 40, and never gave 0.
    EXPECT_EQ(ai_packet_of(c)->min_hp, 24);
    // 6 is one past the highest mode: the word table puts "never" at 5.
    EXPECT_EQ(ai_set_run_away_mode(c, 6), -1);
    // A negative mode leaves min_hp alone; the mode then comes from min_hp:
    // 24 of 40 is 60 %, "not feeling good".
    EXPECT_EQ(ai_set_run_away_mode(c, -3), 0);
    EXPECT_EQ(ai_packet_of(c)->min_hp, 24);
    EXPECT_EQ(ai_get_run_away_mode(c), kAiRunAwayNotFeelingGood);
    // A critter without hit points to lose has no mode.
    Object* hollow = critter(kPidFriend, 1);
    EXPECT_EQ(ai_get_run_away_mode(hollow), -1);
}

// A disposition is changed by moving the critter to another packet, here from 10 to 8, not by
// rewriting the packet it had. Other critters on packet 10 are therefore left as they were.
TEST_F(CombatAiTest, DispositionPicksTheSiblingPacket) {
    AiTxtPacket defensive = packet("Defensive", 10);
    defensive.disposition = "defensive";
    ASSERT_EQ(init_with(aitxt_text({defensive, packet("Berserk", 8)})), 0);
    Object* c = critter(kPidGuard, 10);
    EXPECT_EQ(ai_get_disposition(c), kAiDispositionDefensive);
    // Without a critter the getter gives 0, the same value that the word "custom" reads as, while
    // the setter reports -1.
    EXPECT_EQ(ai_get_disposition(nullptr), 0);
    EXPECT_EQ(ai_set_disposition(c, kAiDispositionBerserk), 0);
    EXPECT_EQ(c->data.critter.combat.ai_packet, 8);
    // Dispositions run from 0 for custom to 4 for berserk, so these are the values just outside.
    // Unlike the other option setters, this one refuses a negative.
    for (int bad : {-1, 5}) EXPECT_EQ(ai_set_disposition(c, bad), -1) << bad;
    EXPECT_EQ(ai_set_disposition(nullptr, 1), -1);
}

// For a party member the number goes to the prototype as well, which is where combatai_save finds
// it. For any other critter only the object changes.
TEST_F(CombatAiTest, SettingAPartyMembersPacketWritesItsPrototype) {
    ASSERT_EQ(init_with(aitxt_text({packet("P", 1)})), 0);
    Object* member = critter(kPidGuard, 1);
    ASSERT_EQ(partyMemberAdd(member), 0);
    // The file holds packet 1 alone, yet 4 is accepted: the number is not checked against the
    // loaded packets.
    EXPECT_EQ(combatai_set_ai_packet(member, 4), 0);
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kPidGuard, &proto), 0);
    EXPECT_EQ(proto->critter.ai_packet, 4);
    Object* other = critter(kPidFriend, 1);
    EXPECT_EQ(combatai_set_ai_packet(other, 5), 0);
    EXPECT_EQ(other->data.critter.combat.ai_packet, 5);
    ASSERT_EQ(proto_ptr(kPidFriend, &proto), 0);
    EXPECT_EQ(proto->critter.ai_packet, 0);
    Object* rock = nullptr;
    ASSERT_EQ(obj_create(&rock, kWorldFidScenery, -1), 0);
    // Scenery has no combat data to hold a packet number, so the call fails.
    EXPECT_EQ(combatai_set_ai_packet(rock, 1), -1);
}

// The file is rewritten before each call, so the text that comes back shows whether it was read
// again. The first call sees a new filter value and reads "Fall!", the second sees the same value
// and keeps it.
TEST_F(CombatAiTest, TheLanguageFilterSwitchReloadsTheTexts) {
    ASSERT_EQ(init_with(aitxt_text({packet("P", 1)})), 0);
    MessageListItem item = {};
    EXPECT_STREQ(getmsg(combatai_messages(), &item, 2), "Die!");
    write_host_file("text/english/game/combatai.msg", "{2}{}{Fall!}\n");
    config_set_int(&game_config, "preferences", "language_filter", 0);
    EXPECT_EQ(combatai_language_filter_changed(), 0);
    EXPECT_STREQ(getmsg(combatai_messages(), &item, 2), "Fall!");
    // No change, no reload.
    write_host_file("text/english/game/combatai.msg", "{2}{}{Again!}\n");
    EXPECT_EQ(combatai_language_filter_changed(), 0);
    EXPECT_STREQ(getmsg(combatai_messages(), &item, 2), "Fall!");
}

// Block 12 of one custom packet, its bytes placed by hand in the block's
// order: packet_num .. chance, the four ranges, the sixteen hit words, the
// six option words (run-away last) and the three desires.
std::vector<uint8_t> hand_block() {
    // 20 words here, 16 hit words and 9 more make 45 words, 180 bytes in all.
    std::vector<int32_t> words = {21, 9, 30, 5, 2, 0x40, 3, 4, 101, 200, 201, 60, 1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 16; ++i) words.push_back(100 + i);
    for (int32_t w : {4, 7, 1, 2, 3, 5, 40, 41, 42}) words.push_back(w);
    std::vector<uint8_t> bytes;
    for (int32_t w : words) {
        // The high byte goes first: 21 becomes 00 00 00 15 in hex. The cast to unsigned keeps the
        // shift well defined for a negative word too.
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w) >> shift));
    }
    return bytes;
}

// Runs three ways to the same bytes: the savefile tool's writer, a load into the module, and a
// save from it. The guard's packet 3 is in the party but not custom, so the block must hold packet
// 21 alone.
TEST_F(CombatAiTest, ACustomPacketRoundTripsThroughBlock12) {
    AiTxtPacket custom = packet("Friend", 21);
    custom.disposition = "custom";
    ASSERT_EQ(init_with(aitxt_text({packet("Other", 3), custom})), 0);
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kPidFriend, &proto), 0);
    // The prototype decides which packet is saved for a party entry. No critter object is created
    // in this test.
    proto->critter.ai_packet = 21;
    ASSERT_EQ(proto_ptr(kPidGuard, &proto), 0);
    proto->critter.ai_packet = 3;
    party_table_start({kPidPlayer, kPidGuard, kPidFriend});

    // The writer's bytes and the hand-placed ones agree.
    SaveAiPacketDesc desc;
    desc.packet_num = 21, desc.max_dist = 9, desc.min_to_hit = 30, desc.min_hp = 5, desc.aggression = 2;
    desc.hurt_too_much = 0x40, desc.secondary_freq = 3, desc.called_freq = 4, desc.font = 101;
    desc.color = 200, desc.outline_color = 201, desc.chance = 60;
    desc.run_start = 1, desc.run_end = 2, desc.move_start = 3, desc.move_end = 4;
    desc.attack_start = 5, desc.attack_end = 6, desc.miss_start = 7, desc.miss_end = 8;
    for (int i = 0; i < 8; ++i) desc.hit_start[i] = 100 + 2 * i, desc.hit_end[i] = 101 + 2 * i;
    desc.area_attack_mode = 4, desc.best_weapon = 7, desc.distance = 1, desc.attack_who = 2, desc.chem_use = 3;
    desc.run_away_mode = 5;
    desc.chem_primary_desire[0] = 40, desc.chem_primary_desire[1] = 41, desc.chem_primary_desire[2] = 42;
    const std::vector<uint8_t> bytes = hand_block();
    // Comparing the tool with the hand-placed bytes first means that a later mismatch points at
    // the module and not at the expected data.
    ASSERT_EQ(savefile_ai_block({desc}), bytes);

    write_host_file("block12.bin", bytes);
    XFile* in = db_fopen("block12.bin", "rb");
    ASSERT_EQ(combatai_load(in), 0);
    db_fclose(in);
    const AiPacket* p = ai_packet_by_number(21);
    // The block carries no name, so this one is still the name from ai.txt: loading fills an
    // existing packet.
    EXPECT_EQ(p->name, "Friend");
    EXPECT_EQ(p->hurt_too_much, 0x40u);
    // 115 is the word exactly as stored. The one that is added to the groin's end when ai.txt is
    // read is not added again here.
    EXPECT_EQ(p->hit_end[7], 115);
    EXPECT_EQ(p->best_weapon, 7);
    EXPECT_EQ(p->run_away_mode, 5);
    EXPECT_EQ(p->chem_primary_desire[2], 42);

    XFile* out = db_fopen("saved12.bin", "wb");
    ASSERT_EQ(combatai_save(out), 0);
    db_fclose(out);
    // The file is closed before it is read back, so the comparison sees the finished block.
    EXPECT_EQ(read_host_file("saved12.bin"), bytes);

    // A cut block changes no packet.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 2);
    write_host_file("cut12.bin", cut);
    in = db_fopen("cut12.bin", "rb");
    EXPECT_EQ(combatai_load(in), -1);
    db_fclose(in);
    EXPECT_EQ(ai_packet_by_number(21)->chem_primary_desire[2], 42);
}

TEST_F(CombatAiTest, PacketsThatAreNotCustomWriteNothing) {
    AiTxtPacket aggressive = packet("Aggressive", 3);
    aggressive.disposition = "aggressive";
    ASSERT_EQ(init_with(aitxt_text({aggressive})), 0);
    Proto* proto = nullptr;
    ASSERT_EQ(proto_ptr(kPidGuard, &proto), 0);
    proto->critter.ai_packet = 3;
    // 0x00000005 lacks the 0x01 high byte of the critter prototypes. Neither it nor the player
    // makes the save fail or write anything.
    party_table_start({kPidPlayer, kPidGuard, 0x00000005});
    XFile* out = db_fopen("saved12.bin", "wb");
    ASSERT_EQ(combatai_save(out), 0);
    db_fclose(out);
    EXPECT_TRUE(read_host_file("saved12.bin").empty());
    // A prototype that cannot be had fails the block.
    party_table_start({kPidPlayer, 0x01000077});
    out = db_fopen("saved12.bin", "wb");
    EXPECT_EQ(combatai_save(out), -1);
    db_fclose(out);
}

}  // namespace
