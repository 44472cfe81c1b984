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
