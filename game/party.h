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
// The entries of party.txt, the player's first, and the entry of a pid (-1
// for a pid not listed).
int partyMemberEntryCount();
int partyMemberEntryOfPid(int pid);
// The critter of the active party best at the skill, or NULL; the skill the
// member is best at.
Object* partyMemberHighestSkillHolder(int skill);
int partyMemberHighestSkill(Object* member);
// Lets the party members level with the player: 0 or -1.
int partyMemberIncLevels();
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

// The party table: its entries' count and each entry's prototype id (entry
// 0 is the player's).
int partyMemberEntryCount();
int partyMemberEntryPid(int index);
// STUB: the party table has not landed. The prototype ids it answers, the
// player's first; tests set the rest.
std::vector<int>& party_stub_entry_pids();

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
// STUB: party members have not landed. Takes the critter out of the party:
// 0, or -1 for anyone not a listed member (nothing changes).
int partyMemberRemove(Object* critter);
