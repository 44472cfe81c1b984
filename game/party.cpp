#include "game/party.h"

#include "game/object.h"
#include "game/object_types.h"

// STUB: party members have not landed; joining only marks the critter.
int partyMemberAdd(Object* critter) {
    if (critter == nullptr) return -1;
    critter->id = kObjectIdPlayer + (critter->pid & kPidIndexMask);
    critter->flags |= kObjectPermanent | kObjectNoSave;
    return 0;
}

// STUB: party members have not landed; the player is the whole party.
int partyMemberHasObject(Object* obj) { return obj != nullptr && obj == obj_dude ? 1 : 0; }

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
