// Party members: the critters travelling with the player, their ids and what
// is kept of them across maps.
#pragma once

#include <vector>

struct Object;

// Joins the critter to the party, with object id 18000 plus its pid's index
// and the permanent and not-saved flags: 0 or -1.
int partyMemberAdd(Object* critter);
// 1 when the object is in the active party, else 0.
int partyMemberHasObject(Object* obj);
// Heals every active member, the player included, by (hours / 3) times its
// healing rate: 1 when hours / 3 > 0, else 0.
int partyMemberHealOverTime(int hours);
// 1 when a member other than the player is hurt; the largest number of hit
// points such a member misses; the active members, the player included.
int partyMemberAnyoneHurt();
int partyMemberMostHpMissing();
int partyMemberCountActive();
// STUB: party members have not landed. What the two hurt queries answer (0
// at start), and the hours of each healing, oldest first.
void partyMember_stub_set_hurt(int anyone_hurt, int most_missing);
std::vector<int>& partyMember_stub_heal_calls();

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
