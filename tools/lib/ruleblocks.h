// Writes the saved game's blocks of the character and its rules with no help
// from the game's own code, each from a plain description: the player's
// character data (block 6), the kill counters (7), the tagged skills (8), the
// perk ranks of every party entry (10), the player's level and experience
// (13), the traits (15), the skills' use times (22), the party (23) and the
// timed events (24). Every word is big-endian, as in the file. A test builds a slot by
// appending the blocks it needs, in file order, to SaveFileDesc::rest.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/lib/gcdfile.h"

enum {
    kRuleBlockKillTypes = 19,
    kRuleBlockSkills = 18,
    kRuleBlockTagSlots = 4,
    kRuleBlockPerks = 119,
    kRuleBlockTraitSlots = 2,
    kRuleBlockUseTimeSlots = 3,
};

// Block 6: the player's sneak word, then the character data in the
// character file's word order (kGcd* in tools/lib/gcdfile.h). 376 bytes.
struct RuleBlockCritterDesc {
    int32_t sneak = 0;
    int32_t critter[kGcdCritterWords] = {};
};
std::vector<uint8_t> ruleblocks_critter(const RuleBlockCritterDesc& desc);

// Block 7: one counter per kill type. 76 bytes.
std::vector<uint8_t> ruleblocks_kill_counts(const int32_t (&counts)[kRuleBlockKillTypes]);

// Block 8: the four tag slots (-1 empty). 16 bytes.
std::vector<uint8_t> ruleblocks_tags(const int32_t (&tags)[kRuleBlockTagSlots]);

// Block 10: for each party entry, in party order, its ranks as (perk, rank)
// pairs; a perk not named has rank 0. 476 bytes an entry. A perk outside
// 0..118 is not written (the block still has its size).
struct RuleBlockPerkEntry {
    std::vector<std::pair<int, int32_t>> ranks;
};
std::vector<uint8_t> ruleblocks_perks(const std::vector<RuleBlockPerkEntry>& entries);

// Block 13: the player's counters in the block's order. 20 bytes.
struct RuleBlockPcStatsDesc {
    int32_t unspent_skill_points = 0;
    int32_t level = 1;
    int32_t experience = 0;
    int32_t script_score = 0;
    int32_t script_tally = 0;
};
std::vector<uint8_t> ruleblocks_pc_stats(const RuleBlockPcStatsDesc& desc);

// Block 15: the two trait slots (-1 empty). 8 bytes.
std::vector<uint8_t> ruleblocks_traits(const int32_t (&traits)[kRuleBlockTraitSlots]);

// Block 22: for every skill its three last use times, the slots in order.
// 216 bytes.
struct RuleBlockUseTimesDesc {
    uint32_t times[kRuleBlockSkills][kRuleBlockUseTimeSlots] = {};
};
std::vector<uint8_t> ruleblocks_use_times(const RuleBlockUseTimesDesc& desc);

// Block 24: the count, then each event's due time, type and object id (-2
// for none) followed by the data words its type writes (none for most; the
// radiation event's level and flag, for instance).
struct RuleBlockEvent {
    uint32_t due = 0;
    int32_t type = 0;
    int32_t object_id = -2;
    std::vector<int32_t> data;
};
// count, unless set, is the number of events.
std::vector<uint8_t> ruleblocks_queue(const std::vector<RuleBlockEvent>& events, const int32_t* count = nullptr);
// The events of the drugs: an effect (type 0) with its three stats and three
// amounts (6 words), and a withdrawal (type 2) with its starts flag, drug and
// perk (3 words).
RuleBlockEvent ruleblocks_drug_effect(uint32_t due, int32_t object_id, const int32_t (&stats)[3],
                                      const int32_t (&amounts)[3]);
RuleBlockEvent ruleblocks_withdrawal(uint32_t due, int32_t object_id, int32_t starts, int32_t drug_pid,
                                     int32_t perk);

// Block 23: the active count (the player and the members), the next item
// script number, the members' object ids after the player's, then for every
// party.txt entry after the player's its level index, level-up counter and
// early flag. count, unless set, is 1 + the members.
struct RuleBlockPartyLevel {
    int32_t level = 0;
    int32_t counter = 0;
    int32_t early = 0;
};
struct RuleBlockPartyDesc {
    const int32_t* count = nullptr;
    int32_t next_item_number = 20000;
    std::vector<int32_t> member_ids;
    std::vector<RuleBlockPartyLevel> levels;  // entries 1..n-1
};
std::vector<uint8_t> ruleblocks_party(const RuleBlockPartyDesc& desc);

// Appends a block to the bytes after block 4.
void ruleblocks_append(std::vector<uint8_t>* rest, const std::vector<uint8_t>& block);
