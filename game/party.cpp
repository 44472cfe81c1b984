#include "game/party.h"
#include "game/stat.h"
#include "game/critter.h"

#include <cstddef>

#include "game/object.h"
#include "game/object_types.h"
#include "game/stubcalls.h"

// STUB: party members have not landed; joining only marks the critter.
int partyMemberAdd(Object* critter) {
    if (critter == nullptr) return -1;
    critter->id = kObjectIdPlayer + (critter->pid & kPidIndexMask);
    critter->flags |= kObjectPermanent | kObjectNoSave;
    return 0;
}

// STUB: party members have not landed; the player is the whole party.
int partyMemberHasObject(Object* obj) { return obj != nullptr && obj == obj_dude ? 1 : 0; }

// STUB: the party table has not landed; see party.h.
std::vector<int>& party_stub_entry_pids() {
    static std::vector<int> pids = {kPidPlayer};
    return pids;
}

// STUB: the party table has not landed; the entries tests set.
int partyMemberEntryCount() { return static_cast<int>(party_stub_entry_pids().size()); }
int partyMemberEntryPid(int index) {
    const std::vector<int>& pids = party_stub_entry_pids();
    return index >= 0 && index < static_cast<int>(pids.size()) ? pids[static_cast<std::size_t>(index)] : -1;
}

// STUB: the party table has not landed; the entry of the pid among those tests set.
int partyMemberEntryOfPid(int pid) {
    const std::vector<int>& pids = party_stub_entry_pids();
    for (std::size_t i = 0; i < pids.size(); ++i) {
        if (pids[i] == pid) return static_cast<int>(i);
    }
    return -1;
}
// STUB: party members have not landed; the player is the whole party.
Object* partyMemberHighestSkillHolder(int) { return obj_dude; }
// STUB: party members have not landed; nobody is best at anything.
int partyMemberHighestSkill(Object*) { return -1; }
// STUB: party members have not landed; the call is only recorded.
int partyMemberIncLevels() {
    stub_record("partyMemberIncLevels");
    return 0;
}

// STUB: the party has not landed; it has no members to keep, place or write.
int partyMemberPrepLoad() { return 0; }
int partyMemberRecoverLoad() { return 0; }
void partyMemberPlaceNearDude() {}
void partyMemberWriteProtos() {}
int partyMemberPrepItemSaveAllMembers() { return 0; }
void partyMemberSaveBegin() {}
int partyMemberSaveEnd() { return 0; }

#include "game/stub_block.h"

namespace {
std::vector<uint8_t> g_stub_block_0(0);
}  // namespace

// STUB: the owner of the party members has not landed; the block is kept as bytes.
int partyMember_save(XFile* file) { return stub_block_write(file, g_stub_block_0); }
int partyMember_load(XFile* file) { return stub_block_read(file, g_stub_block_0); }
// STUB: party members have not landed; nothing done.
int partyMember_init() { return 0; }

// STUB: party members have not landed; nothing done.
int partyMember_reset() { return 0; }

// STUB: party members have not landed; nothing done.
int partyMember_exit() { return 0; }

// STUB: party members have not landed; the party has no members to dismiss.
int partyMemberDismissAll() { return 0; }
// STUB: party members have not landed; nobody is a listed member.
int partyMemberRemove(Object*) { return -1; }

namespace {
int g_stub_anyone_hurt = 0;
int g_stub_most_missing = 0;
}  // namespace

// STUB: party members have not landed; the player alone heals, by its
// healing rate (stat 14), and each healing is recorded.
int partyMemberHealOverTime(int hours) {
    partyMember_stub_heal_calls().push_back(hours);
    if (hours / 3 <= 0) return 0;
    if (obj_dude != nullptr) critter_change_hp(obj_dude, (hours / 3) * stat_value(obj_dude, 14));
    return 1;
}
// STUB: party members have not landed; the answers the tests set.
int partyMemberAnyoneHurt() { return g_stub_anyone_hurt; }
int partyMemberMostHpMissing() { return g_stub_most_missing; }
// STUB: party members have not landed; the player travels alone.
int partyMemberCountActive() { return 1; }
void partyMember_stub_set_hurt(int anyone_hurt, int most_missing) {
    g_stub_anyone_hurt = anyone_hurt;
    g_stub_most_missing = most_missing;
}
std::vector<int>& partyMember_stub_heal_calls() {
    static std::vector<int> calls;
    return calls;
}
