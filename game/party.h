// Party members: the critters travelling with the player, their ids and what
// is kept of them across maps.
#pragma once

struct Object;

// Joins the critter to the party, with object id 18000 plus its pid's index
// and the permanent and not-saved flags: 0 or -1.
int partyMemberAdd(Object* critter);
// 1 when the object is in the active party, else 0.
int partyMemberHasObject(Object* obj);

int partyMemberPrepLoad();
int partyMemberRecoverLoad();
void partyMemberPlaceNearDude();
void partyMemberWriteProtos();
int partyMemberPrepItemSaveAllMembers();
void partyMemberSaveBegin();
int partyMemberSaveEnd();

struct XFile;
// The save block of the party members: 0 or -1.
int partyMember_save(XFile* file);
int partyMember_load(XFile* file);
int partyMember_init();
int partyMember_reset();
int partyMember_exit();

// Removes every member from the party: 0.
int partyMemberDismissAll();
