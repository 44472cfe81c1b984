/*
 * Serialises each description into a byte vector of its own, word by word through put32, so the
 * order of the calls is the file layout. The event helpers only fill in a RuleBlockEvent, which
 * ruleblocks_queue writes later. Nothing is shared between calls, and ruleblocks_append joins
 * finished blocks in whatever order the caller chooses.
 */
#include "tools/lib/ruleblocks.h"

namespace {

// The high byte goes first: 0x01020304 becomes 01 02 03 04, and -1, cast to unsigned by the
// caller, FF FF FF FF.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

template <size_t N>
std::vector<uint8_t> words(const int32_t (&values)[N]) {
    std::vector<uint8_t> out;
    for (int32_t v : values) put32(out, static_cast<uint32_t>(v));
    return out;
}

}  // namespace

std::vector<uint8_t> ruleblocks_critter(const RuleBlockCritterDesc& desc) {
    std::vector<uint8_t> out;
    put32(out, static_cast<uint32_t>(desc.sneak));
    for (int32_t v : desc.critter) put32(out, static_cast<uint32_t>(v));
    return out;
}

std::vector<uint8_t> ruleblocks_kill_counts(const int32_t (&counts)[kRuleBlockKillTypes]) { return words(counts); }

std::vector<uint8_t> ruleblocks_tags(const int32_t (&tags)[kRuleBlockTagSlots]) { return words(tags); }

std::vector<uint8_t> ruleblocks_perks(const std::vector<RuleBlockPerkEntry>& entries) {
    std::vector<uint8_t> out;
    for (const RuleBlockPerkEntry& entry : entries) {
        // Zeroed anew for each entry, so no rank carries over from the one before. If a perk is
        // named twice, the last pair wins.
        int32_t ranks[kRuleBlockPerks] = {};
        for (const auto& [perk, rank] : entry.ranks) {
            if (perk >= 0 && perk < kRuleBlockPerks) ranks[perk] = rank;
        }
        for (int32_t rank : ranks) put32(out, static_cast<uint32_t>(rank));
    }
    return out;
}

std::vector<uint8_t> ruleblocks_pc_stats(const RuleBlockPcStatsDesc& desc) {
    const int32_t values[] = {desc.unspent_skill_points, desc.level, desc.experience, desc.script_score,
                              desc.script_tally};
    return words(values);
}

std::vector<uint8_t> ruleblocks_traits(const int32_t (&traits)[kRuleBlockTraitSlots]) { return words(traits); }

std::vector<uint8_t> ruleblocks_use_times(const RuleBlockUseTimesDesc& desc) {
    std::vector<uint8_t> out;
    for (const auto& slots : desc.times) {
        for (uint32_t time : slots) put32(out, time);
    }
    return out;
}

std::vector<uint8_t> ruleblocks_queue(const std::vector<RuleBlockEvent>& events, const int32_t* count) {
    std::vector<uint8_t> out;
    // A count that is set is written as given, whatever the number of events that follow.
    put32(out, static_cast<uint32_t>(count != nullptr ? *count : static_cast<int32_t>(events.size())));
    for (const RuleBlockEvent& event : events) {
        put32(out, event.due);
        put32(out, static_cast<uint32_t>(event.type));
        put32(out, static_cast<uint32_t>(event.object_id));
        // No length is written, so a reader must know it from the type: a drug effect takes 12 + 6
        // × 4 = 36 bytes.
        for (int32_t word : event.data) put32(out, static_cast<uint32_t>(word));
    }
    return out;
}

RuleBlockEvent ruleblocks_drug_effect(uint32_t due, int32_t object_id, const int32_t (&stats)[3],
                                      const int32_t (&amounts)[3]) {
    RuleBlockEvent event;
    event.due = due;
    event.type = 0;
    event.object_id = object_id;
    // All three stats come before the amounts, not in pairs.
    event.data = {stats[0], stats[1], stats[2], amounts[0], amounts[1], amounts[2]};
    return event;
}

RuleBlockEvent ruleblocks_withdrawal(uint32_t due, int32_t object_id, int32_t starts, int32_t drug_pid,
                                     int32_t perk) {
    RuleBlockEvent event;
    event.due = due;
    event.type = 2;
    event.object_id = object_id;
    event.data = {starts, drug_pid, perk};
    return event;
}

std::vector<uint8_t> ruleblocks_party(const RuleBlockPartyDesc& desc) {
    std::vector<uint8_t> out;
    // The 1 is the player, who has no entry in member_ids: two members give a count of 3 but two
    // id words.
    const int32_t count = desc.count != nullptr ? *desc.count : 1 + static_cast<int32_t>(desc.member_ids.size());
    put32(out, static_cast<uint32_t>(count));
    put32(out, static_cast<uint32_t>(desc.next_item_number));
    for (int32_t id : desc.member_ids) put32(out, static_cast<uint32_t>(id));
    for (const RuleBlockPartyLevel& level : desc.levels) {
        put32(out, static_cast<uint32_t>(level.level));
        put32(out, static_cast<uint32_t>(level.counter));
        put32(out, static_cast<uint32_t>(level.early));
    }
    return out;
}

// The block must not be *rest itself, as a vector cannot insert a range of its own elements.
void ruleblocks_append(std::vector<uint8_t>* rest, const std::vector<uint8_t>& block) {
    rest->insert(rest->end(), block.begin(), block.end());
}
