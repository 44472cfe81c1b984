/*
 * Keeps the perk ranks of the player and of the party.txt entries, and decides from one constant
 * table whether another rank may be taken. Adding or removing a rank goes through the rank array
 * first and then through an effect function that raises or lowers the critter's stored stat
 * bonuses. Skill bonuses are not stored; they are worked out from the ranks on each request.
 * perk_init sizes the rank arrays by the party table, so partyMember_init has to run before it,
 * and saving and loading depend on that same size.
 */
#include "game/perk.h"

#include <array>
#include <cstdint>
#include <vector>

#include "game/game.h"
#include "game/light.h"
#include "game/message.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/party.h"
#include "game/skill.h"
#include "game/stat.h"
#include "plib/db.h"
#include "plib/debug.h"

namespace {

// A requirement naming a global variable rather than a skill.
constexpr int kPerkGlobal = 0x4000000;

// One row of perk rules. For a perk that can be offered, the requirement columns are conditions
// tested by perk_available; for a row with max_ranks -1 they are not tested at all.
struct PerkInfo {
    int picture;
    int max_ranks;  // -1: never offered; the stat columns are then modifiers
    int min_level;
    // Each added rank changes this stat's bonus by stat_modifier. Row 13 gives stat 12 another 50
    // per rank, so its three ranks make 150.
    int stat;  // -1 none
    int stat_modifier;
    int requirement1;  // a skill, kPerkGlobal | a global variable, or -1
    int value1;
    // Mode 0 ignores requirement 2 even if one is filled in. Row 31 uses mode 1: skill 13 at 40 or
    // skill 12 at 40 is enough.
    int mode;  // 0: requirement 1; 1: either; 2: both
    int requirement2;
    int value2;
    // In an offered row a positive number is the least value needed, a negative one the value that
    // must not be reached, and 0 asks nothing. With max_ranks -1 the same numbers are added to the
    // stats instead, so -2 there lowers a stat by 2.
    int primary[kStatPrimaryCount];
};

// A row's position is the perk's number. Ranks in saved games, message numbers and kSkillPerks all
// use it, so rows must not be moved or inserted in the middle.
constexpr PerkInfo kPerks[kPerkCount] = {
    {72, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 5, 0, 0, 0, 0, 0}},  // 0
    {73, 1, 15, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 6, 0}},  // 1
    {74, 3, 3, 11, 2, -1, 0, 0, -1, 0, {6, 0, 0, 0, 0, 6, 0}},  // 2
    {75, 2, 6, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 5, 0}},  // 3
    {76, 2, 6, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 6, 6}},  // 4
    {77, 1, 15, -1, 0, -1, 0, 0, -1, 0, {0, 6, 0, 0, 6, 7, 0}},  // 5
    {78, 3, 3, 13, 2, -1, 0, 0, -1, 0, {0, 6, 0, 0, 0, 0, 0}},  // 6
    {79, 3, 3, 14, 2, -1, 0, 0, -1, 0, {0, 0, 6, 0, 0, 0, 0}},  // 7
    {80, 3, 6, 15, 5, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 6}},  // 8
    {81, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 6, 0, 0, 0, 0, 0}},  // 9
    {82, 3, 3, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 6, 0, 0, 0}},  // 10
    {83, 2, 6, 31, 15, -1, 0, 0, -1, 0, {0, 0, 6, 0, 4, 0, 0}},  // 11
    {84, 3, 3, 24, 10, -1, 0, 0, -1, 0, {0, 0, 6, 0, 0, 0, 6}},  // 12
    {85, 3, 3, 12, 50, -1, 0, 0, -1, 0, {6, 0, 6, 0, 0, 0, 0}},  // 13
    {86, 1, 9, -1, 0, -1, 0, 0, -1, 0, {0, 7, 0, 0, 6, 0, 0}},  // 14
    {87, 1, 6, -1, 0, 8, 50, 0, -1, 0, {0, 0, 0, 0, 0, 6, 0}},  // 15
    {88, 1, 3, -1, 0, 17, 40, 0, -1, 0, {0, 0, 6, 0, 6, 0, 0}},  // 16
    {89, 1, 12, -1, 0, 15, 75, 0, -1, 0, {0, 0, 0, 7, 0, 0, 0}},  // 17
    {90, 3, 6, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 6, 0, 0}},  // 18
    {91, 2, 3, -1, 0, 6, 40, 0, -1, 0, {0, 7, 0, 0, 5, 6, 0}},  // 19
    {92, 1, 6, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 8}},  // 20
    {93, 1, 9, 16, 20, -1, 0, 0, -1, 0, {0, 6, 0, 0, 0, 4, 6}},  // 21
    {94, 1, 6, -1, 0, -1, 0, 0, -1, 0, {0, 7, 0, 0, 5, 0, 0}},  // 22
    {95, 1, 24, -1, 0, 3, 80, 0, -1, 0, {8, 0, 0, 0, 0, 8, 0}},  // 23
    {96, 1, 24, -1, 0, 0, 80, 0, -1, 0, {0, 8, 0, 0, 0, 8, 0}},  // 24
    {97, 1, 18, -1, 0, 8, 80, 2, 3, 80, {0, 0, 0, 0, 0, 10, 0}},  // 25
    {98, 2, 12, 8, 1, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 5, 0}},  // 26
    {99, 1, 310, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 27
    {100, 2, 12, -1, 0, -1, 0, 0, -1, 0, {0, 0, 4, 0, 0, 0, 0}},  // 28
    {101, 1, 9, 9, 5, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 6, 0}},  // 29
    {102, 2, 6, 32, 25, -1, 0, 0, -1, 0, {0, 0, 3, 0, 0, 0, 0}},  // 30
    {103, 1, 12, -1, 0, 13, 40, 1, 12, 40, {0, 0, 0, 0, 0, 0, 0}},  // 31
    {104, 1, 12, -1, 0, 6, 40, 1, 7, 40, {0, 0, 0, 0, 0, 0, 0}},  // 32
    {105, 1, 12, -1, 0, 10, 50, 2, 9, 50, {0, 0, 0, 0, 0, 0, 0}},  // 33
    {106, 1, 9, -1, 0, 14, 50, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 34
    {107, 3, 6, -1, 0, -1, 0, 0, -1, 0, {-9, 0, 0, 0, 0, 0, 0}},  // 35
    {108, 1, 310, -1, 0, -1, 0, 0, -1, 0, {0, 4, 0, 0, 0, 0, 0}},  // 36
    {109, 1, 15, -1, 0, 10, 80, 0, -1, 0, {0, 0, 0, 0, 0, 8, 0}},  // 37
    {110, 1, 6, -1, 0, 8, 60, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 38
    {111, 1, 12, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 10, 0, 0, 0}},  // 39
    {112, 1, 310, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 8}},  // 40
    {113, 1, 9, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 41
    {114, 1, 310, -1, 0, -1, 0, 0, -1, 0, {0, 0, 5, 0, 0, 0, 0}},  // 42
    {115, 2, 6, -1, 0, 17, 40, 0, -1, 0, {0, 0, 6, 0, 0, 0, 0}},  // 43
    {116, 1, 310, -1, 0, 17, 25, 0, -1, 0, {0, 0, 0, 0, 5, 0, 0}},  // 44
    {117, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 7, 0, 0, 0, 0, 0}},  // 45
    {118, 1, 9, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 4}},  // 46
    {119, 1, 6, -1, 0, -1, 0, 0, -1, 0, {0, 6, 0, 0, 0, 0, 0}},  // 47
    {120, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 5, 0}},  // 48
    {121, 3, 3, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 4, 0, 0}},  // 49
    {122, 3, 3, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 4, 0, 0}},  // 50
    {123, 1, 12, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 51
    {124, 1, 9, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 52
    {125, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 53
    {126, -1, 1, -1, 0, -1, 0, 0, -1, 0, {-2, 0, -2, 0, 0, -3, 0}},  // 54
    {127, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, -3, -2, 0}},  // 55
    {128, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, -2, 0, 0}},  // 56
    {129, -1, 1, 31, -20, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 57
    {130, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 58
    {131, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 59
    {132, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 60
    {133, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 61
    {134, -1, 1, 31, 30, -1, 0, 0, -1, 0, {3, 0, 0, 0, 0, 0, 0}},  // 62
    {135, -1, 1, 31, 20, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 63
    {136, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 64
    {137, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 65
    {138, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 66
    {139, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 67
    {140, -1, 1, 31, 60, -1, 0, 0, -1, 0, {4, 0, 0, 0, 0, 0, 0}},  // 68
    {141, -1, 1, 31, 75, -1, 0, 0, -1, 0, {4, 0, 0, 0, 0, 0, 0}},  // 69
    {136, -1, 1, 8, -1, -1, 0, 0, -1, 0, {-1, -1, 0, 0, 0, 0, 0}},  // 70
    {149, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, -2, 0, 0, -1, 0, -1}},  // 71
    {154, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 2, 0, 0, 0}},  // 72
    {158, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 73
    {157, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 74
    {157, -1, 1, 3, -1, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 75
    {168, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 76
    {168, -1, 1, 3, -1, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 77
    {172, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 78
    {155, 1, 6, -1, 0, -1, 0, 0, -1, 0, {-10, 0, 0, 0, 0, 0, 0}},  // 79
    {156, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 6, 0, 0, 0, 0, 0}},  // 80
    {122, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 6, 0, 0}},  // 81
    {39, 1, 9, -1, 0, 11, 75, 0, -1, 0, {0, 0, 0, 0, 0, 4, 0}},  // 82
    {44, 1, 6, -1, 0, 16, 50, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 83
    {0, 1, 12, -1, 0, -1, 0, 0, -1, 0, {-10, 0, 0, 0, 0, 0, 0}},  // 84
    {1, 1, 12, -1, 0, -1, 0, 0, -1, 0, {0, -10, 0, 0, 0, 0, 0}},  // 85
    {2, 1, 12, -1, 0, -1, 0, 0, -1, 0, {0, 0, -10, 0, 0, 0, 0}},  // 86
    {3, 1, 12, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, -10, 0, 0, 0}},  // 87
    {4, 1, 12, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, -10, 0, 0}},  // 88
    {5, 1, 12, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, -10, 0}},  // 89
    {6, 1, 12, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, -10}},  // 90
    {160, 1, 6, -1, 0, 10, 50, 2, kPerkGlobal | 0, 50, {0, 0, 0, 0, 0, 0, 0}},  // 91
    {161, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 92
    {159, 1, 12, -1, 0, 3, 75, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 93
    {163, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 0, 5, 0, 0, 5, 0}},  // 94
    {162, 1, 9, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 6, 0, 0, 0}},  // 95
    {164, 1, 9, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 5, 5}},  // 96
    {165, 1, 12, -1, 0, 7, 60, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 97
    {166, 1, 6, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, -10, 0, 0, 0}},  // 98
    {43, 1, 6, -1, 0, 15, 50, 2, 14, 50, {0, 0, 0, 0, 0, 0, 0}},  // 99
    {167, 1, 6, 12, 50, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 100
    {169, 1, 9, -1, 0, 1, 75, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 101
    {170, 1, 6, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 5, 0}},  // 102
    {121, 1, 6, -1, 0, 15, 50, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 103
    {171, 1, 3, -1, 0, -1, 0, 0, -1, 0, {6, 0, 0, 0, 0, 0, 0}},  // 104
    {38, 1, 3, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 105
    {173, 1, 12, -1, 0, -1, 0, 0, -1, 0, {-7, 0, 0, 0, 0, 5, 0}},  // 106
    {104, -1, 1, -1, 0, 7, 75, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 107
    {142, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 108
    {142, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 109
    {52, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 110
    {52, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 111
    {104, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 112
    {104, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 113
    {35, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 114
    {35, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 115
    {154, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 116
    {154, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 117
    {64, -1, 1, -1, 0, -1, 0, 0, -1, 0, {0, 0, 0, 0, 0, 0, 0}},  // 118
};

// A fixed bonus to a skill for having a perk. It counts once, however many ranks are held.
struct SkillPerk {
    int skill;
    int perk;
    int bonus;
};

// Lines for the same skill add up: a critter with perks 32, 97 and 107 gets 10 + 10 + 5 = 25 on
// skill 7.
constexpr SkillPerk kSkillPerks[] = {
    {6, 32, 10},  {6, 107, 5},  {7, 32, 10},  {7, 97, 10},  {7, 107, 5},  {8, 105, 10},
    {9, 105, 10}, {10, 105, 10}, {11, 105, 10}, {9, 33, 15},  {10, 33, 15}, {10, 91, 20},
    {12, 31, 10}, {13, 31, 10}, {14, 34, 20}, {14, 116, 5}, {14, 99, 10}, {15, 99, 10},
    {15, 103, 20}, {16, 83, 20}, {17, 47, 15}, {17, 16, 25},
};

// Has no line in kSkillPerks because its bonus depends on the light; perk_adjust_skill handles it
// apart.
constexpr int kPerkSneakInShadow = 38;
// 70% of 65536 is 45875.2, cut to a whole number. The limit itself still counts as dark.
constexpr int kShadowLightMax = 45875;  // 70% of full light
constexpr int kPerkLevelAtOnce = 92;
// The message number is the base plus the perk: perk 118 has its name at 219 and its description
// at 1219.
constexpr int kNameMessageBase = 101;
constexpr int kDescriptionMessageBase = 1101;

using Ranks = std::array<int32_t, kPerkCount>;

MessageList g_messages;
// True only between a successful perk_init and perk_exit; it keeps message_exit from running twice
// on the same list.
bool g_messages_loaded;
// One array per party.txt entry, the player's first; the player's is there
// before init too.
std::vector<Ranks> g_ranks(1, Ranks{});
// What the level-at-once perk gave, so that taking it away gives it back.
int g_level_grant;

// Guards the indexing of both kPerks and a Ranks array, so a perk number from a caller has to pass
// here first.
bool valid_perk(int perk) { return perk >= 0 && perk < kPerkCount; }

char* text(int number) { return g_messages_loaded ? message_text(&g_messages, number) : nullptr; }

bool is_critter(const Object* obj) { return obj != nullptr && pid_type(obj->pid) == kPidTypeCritter; }

// The ranks of the player or of a listed party member, else NULL.
int32_t* perkGetLevelData(Object* critter) {
    // The pointer returned here leads into g_ranks. It must not be kept across perk_init,
    // perk_load or perk_exit, which replace or refill the arrays.
    if (critter == nullptr) return nullptr;
    if (critter == obj_dude) return g_ranks[0].data();
    // Members are found by pid, not by object, so their ranks outlast the critter object and two
    // critters with one pid would share them.
    const int entry = partyMemberEntryOfPid(critter->pid);
    // Entry 0 is the player's and is reached only through obj_dude above. The test also turns away
    // -1 for an unlisted pid, and entries for which perk_init made no array.
    if (entry >= 1 && entry < static_cast<int>(g_ranks.size())) return g_ranks[entry].data();
    debug_printf("\nError: perkGetLevelData: Can't find party member match!");
    return nullptr;
}

// The skill tested is the player's, also when the perk is meant for a party member. A requirement
// of -1 must be sorted out by the caller: it has all bits set and would be taken for a global
// variable.
bool requirement_met(int requirement, int value) {
    if ((requirement & kPerkGlobal) != 0) {
        // Clearing the flag leaves the variable's number: kPerkGlobal | 0 in row 91 reads global
        // 0, which must be at least 50.
        const int global = game_get_global_var(requirement & ~kPerkGlobal);
        return value >= 0 ? global >= value : global < value;
    }
    const int skill = skill_value(obj_dude, requirement);
    // A negative value turns the test round: -50 asks for a skill below 50.
    return value >= 0 ? skill >= value : skill < -value;
}

}  // namespace

int perk_init() {
    const int entries = partyMemberEntryCount();
    // There is at least the player's array, even with an empty party table. The count is taken
    // only here, so entries added later would have no ranks.
    g_ranks.assign(entries > 1 ? entries : 1, Ranks{});
    g_level_grant = 0;
    // A repeated perk_init frees the earlier list before loading it again.
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages_loaded = false;
    // The message functions report success with 1, while the functions here return 0 for it.
    if (message_init(&g_messages) != 1) return -1;
    if (message_load(&g_messages, "game\\perk.msg") != 1) {
        // On failure the ranks are already set up and usable; only names and descriptions come
        // back as NULL.
        message_exit(&g_messages);
        return -1;
    }
    g_messages_loaded = true;
    return 0;
}

int perk_reset() {
    // Clears the numbers only. No effect is taken back, so stat bonuses already stored on the
    // critters are not changed here.
    for (Ranks& ranks : g_ranks) ranks.fill(0);
    g_level_grant = 0;
    return 0;
}

int perk_exit() {
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages_loaded = false;
    // Leaves the player's array in place, so that perk_rank still has something to read after
    // exit.
    g_ranks.assign(1, Ranks{});
    return 0;
}

int perk_save(XFile* file) {
    // The block is kPerkCount big-endian 32-bit ranks per entry, the player's first, with no count
    // in front. Loading therefore needs as many party.txt entries as there were when saving.
    for (const Ranks& ranks : g_ranks) {
        if (db_write_i32_be_array(file, ranks.data(), kPerkCount) != 0) return -1;
    }
    return 0;
}

int perk_load(XFile* file) {
    // Everything is read and checked in a copy, so a short or bad block returns -1 with the
    // present ranks untouched.
    std::vector<Ranks> loaded(g_ranks.size());
    for (Ranks& ranks : loaded) {
        if (db_read_i32_be_array(file, ranks.data(), kPerkCount) != 0) return -1;
        for (int perk = 0; perk < kPerkCount; perk++) {
            const int max = kPerks[perk].max_ranks;
            // Perk 2 has at most 3 ranks, so a stored 4 rejects the whole block. Rows with
            // max_ranks -1 have no upper limit, but a negative rank is refused there too.
            if (ranks[perk] < 0 || (max != -1 && ranks[perk] > max)) return -1;
        }
    }
    // Only the ranks change. perk_add_effect is not run, so loading adds no stat bonus a second
    // time.
    g_ranks = std::move(loaded);
    return 0;
}

int perk_rank(Object* critter, int perk) {
    if (!valid_perk(perk)) return 0;
    // For a critter that is neither the player nor listed, the result is 0 and a debug message is
    // printed on each call.
    const int32_t* ranks = perkGetLevelData(critter);
    return ranks != nullptr ? ranks[perk] : 0;
}

// The rank count is the critter's own, but the skills and primary stats checked are the player's.
int perk_available(Object* critter, int perk) {
    if (!valid_perk(perk)) return 0;
    const PerkInfo& row = kPerks[perk];
    const int32_t* ranks = perkGetLevelData(critter);
    if (ranks == nullptr || row.max_ranks == -1 || ranks[perk] >= row.max_ranks) return 0;
    // The level is asked of the player only; a party member passes this step at any level.
    if (critter == obj_dude && stat_pc_get(kPcStatLevel) < row.min_level) return 0;

    // A missing first requirement counts as met, a missing second as not met. Mode 1 without a
    // second requirement thus comes down to the first alone, and mode 2 without one refuses.
    const bool first = row.requirement1 == -1 || requirement_met(row.requirement1, row.value1);
    const bool second = row.requirement2 != -1 && requirement_met(row.requirement2, row.value2);
    switch (row.mode) {
        case 1:
            if (!first && !second) return 0;
            break;
        case 2:
            if (!first || !second) return 0;
            break;
        default:
            if (!first) return 0;
            break;
    }
    for (int stat = 0; stat < kStatPrimaryCount; stat++) {
        const int limit = row.primary[stat];
        const int value = stat_value(obj_dude, stat);
        // Row 0 needs 5 in stat 1, so 4 fails. Row 35 has -9 for stat 0, so 8 passes and 9 fails.
        if (limit > 0 && value < limit) return 0;
        if (limit < 0 && value >= -limit) return 0;
    }
    return 1;
}

// The caller's array needs room for kPerkCount numbers, the most that could be written. Perks come
// out in ascending order.
int perk_list_available(Object* critter, int* out) {
    if (out == nullptr) return 0;
    int count = 0;
    for (int perk = 0; perk < kPerkCount; perk++) {
        if (perk_available(critter, perk)) out[count++] = perk;
    }
    return count;
}

int perk_add(Object* critter, int perk) {
    if (!valid_perk(perk)) return -1;
    int32_t* ranks = perkGetLevelData(critter);
    // perk_available turns down rows with max_ranks -1, so those can be given only through
    // perk_add_force.
    if (ranks == nullptr || !perk_available(critter, perk)) return -1;
    ranks[perk] += 1;
    perk_add_effect(critter, perk);
    return 0;
}

int perk_add_force(Object* critter, int perk) {
    if (!valid_perk(perk)) return -1;
    int32_t* ranks = perkGetLevelData(critter);
    if (ranks == nullptr) return -1;
    const int max = kPerks[perk].max_ranks;
    // Level, stat and skill conditions are skipped, but the rank limit still holds. With -1 there
    // is no limit, and each further rank adds the row's modifiers again.
    if (max != -1 && ranks[perk] >= max) return -1;
    ranks[perk] += 1;
    perk_add_effect(critter, perk);
    return 0;
}

int perk_sub(Object* critter, int perk) {
    if (!valid_perk(perk)) return -1;
    int32_t* ranks = perkGetLevelData(critter);
    // Refusing at rank 0 keeps perk_remove_effect from taking off a bonus that no rank had given.
    if (ranks == nullptr || ranks[perk] <= 0) return -1;
    ranks[perk] -= 1;
    perk_remove_effect(critter, perk);
    return 0;
}

// Changes stats and not ranks, so a direct call leaves perk_rank as it was. Each call adds the
// modifiers once more and needs one perk_remove_effect to balance it.
void perk_add_effect(Object* critter, int perk) {
    if (!is_critter(critter)) {
        debug_printf("\nERROR: perk_add_effect: Was called on non-critter!");
        return;
    }
    if (!valid_perk(perk)) return;
    const PerkInfo& row = kPerks[perk];
    if (row.stat != -1) {
        stat_bonus_store(critter, row.stat, stat_bonus_value(critter, row.stat) + row.stat_modifier);
    }
    if (perk == kPerkLevelAtOnce) {
        // With no level left there is nothing to grant.
        const int next = stat_exp_for_level(stat_pc_get(kPcStatLevel) + 1);
        // Worked out in 64 bits so that the subtraction cannot overflow. If the next level needs
        // 3000 and the player has 2200, 800 is granted.
        const int64_t missing = next == -1 ? 0 : static_cast<int64_t>(next) - stat_pc_get(kPcStatExperience);
        g_level_grant = missing > 0 ? static_cast<int>(missing) : 0;
        stat_pc_add_experience_plain(g_level_grant, 0);
    }
    // Only in these rows are the primary columns modifiers; in an offered row they are conditions
    // and must not be added. Row 54 lowers stats 0 and 2 by 2 and stat 5 by 3.
    if (row.max_ranks == -1) {
        for (int stat = 0; stat < kStatPrimaryCount; stat++) {
            if (row.primary[stat] == 0) continue;
            stat_bonus_store(critter, stat, stat_bonus_value(critter, stat) + row.primary[stat]);
        }
    }
}

// The mirror of perk_add_effect: it subtracts the same columns, so a table row must not change
// between the two calls.
void perk_remove_effect(Object* critter, int perk) {
    if (!is_critter(critter)) {
        debug_printf("\nERROR: perk_remove_effect: Was called on non-critter!");
        return;
    }
    if (!valid_perk(perk)) return;
    const PerkInfo& row = kPerks[perk];
    if (row.stat != -1) {
        stat_bonus_store(critter, row.stat, stat_bonus_value(critter, row.stat) - row.stat_modifier);
    }
    if (perk == kPerkLevelAtOnce) {
        // Takes back the amount remembered at the grant, not a newly computed one: 5000 less 800
        // leaves 4200. The result is held at 0 or above.
        const int64_t experience = static_cast<int64_t>(stat_pc_get(kPcStatExperience)) - g_level_grant;
        stat_pc_set(kPcStatExperience, experience > 0 ? static_cast<int>(experience) : 0);
        // A second removal without a new grant then takes no experience.
        g_level_grant = 0;
    }
    if (row.max_ranks == -1) {
        for (int stat = 0; stat < kStatPrimaryCount; stat++) {
            if (row.primary[stat] == 0) continue;
            stat_bonus_store(critter, stat, stat_bonus_value(critter, stat) - row.primary[stat]);
        }
    }
}

// Returns the sum and stores nothing, so the caller has to add it to the skill itself.
int perk_adjust_skill(Object* critter, int skill) {
    int adjustment = 0;
    // The light is measured on the player's tile, whichever critter is asked about. The NULL test
    // must come before the light call, which reads obj_dude.
    if (skill == kSkillSneak && perk_rank(critter, kPerkSneakInShadow) != 0 && obj_dude != nullptr &&
        light_get_tile(obj_dude->elevation, obj_dude->tile) <= kShadowLightMax) {
        adjustment += 20;
    }
    for (const SkillPerk& entry : kSkillPerks) {
        if (entry.skill == skill && perk_rank(critter, entry.perk) != 0) adjustment += entry.bonus;
    }
    return adjustment;
}

char* perk_name(int perk) { return valid_perk(perk) ? text(kNameMessageBase + perk) : nullptr; }
char* perk_description(int perk) { return valid_perk(perk) ? text(kDescriptionMessageBase + perk) : nullptr; }
// 0 is returned for a bad perk number but is also the real picture of perk 84, so it cannot serve
// as an error sign.
int perk_picture(int perk) { return valid_perk(perk) ? kPerks[perk].picture : 0; }
