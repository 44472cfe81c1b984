// Party members: the table of data\party.txt (who may join, the AI choices
// the player may set, how each grows in level), the active party with the
// player first, joining and leaving, the members' scripts and their items'
// scripts carried across map changes, block 23 of a saved game, and the
// party queries of the rules, the AI and the screens. Perk ranks per entry
// are the perk module's.
#pragma once

struct Object;
struct XFile;

// Object ids and script numbers of members and of their items' scripts.
enum : int {
    kPartyMemberIdBase = 18000,
    kPartyItemIdBase = 20000,
};

// Start-up, before the player is made: an empty party and the table of
// data\party.txt (no file: no entries). 0, or -1 when memory runs out.
// Reset clears the level states; exit frees everything.
int partyMember_init();
int partyMember_reset();
int partyMember_exit();

// The entries of party.txt (the player's first), an entry's prototype id (-1
// outside the table) and the entry of a pid (-1 for a pid not listed).
int partyMemberEntryCount();
int partyMemberEntryPid(int index);
int partyMemberEntryOfPid(int pid);

// Joins the critter to the party, with object id 18000 plus its pid's index
// and the permanent and not-saved flags: 0 (also when it or its pid is in
// already), or -1 (list full, during a map change).
int partyMemberAdd(Object* critter);
// Takes the critter out of the party, the last member taking its place: 0,
// or -1 for the player, a critter not in the party or during a map change.
int partyMemberRemove(Object* critter);
// New game: every member but the player leaves, scripts not kept are
// removed and the stored item scripts freed. 0.
int partyMemberDismissAll();

// Around writing the map into a saved game: the members' marks come off so
// that the map holds them, and go back on.
void partyMemberSaveBegin();
int partyMemberSaveEnd();
// Before leaving a map: the members' scripts, map-local variables and item
// scripts are stored and the scripts removed. After the new map is loaded
// they are made again. 0 or -1 (a change already under way, or none).
int partyMemberPrepLoad();
int partyMemberRecoverLoad();
// Marks the members' item scripts not to be saved with the map they leave.
int partyMemberPrepItemSaveAllMembers();
// Writes the prototypes of the party.txt entries after the player's.
void partyMemberWriteProtos();
// After entering a map: the visible members stand around the player.
void partyMemberPlaceNearDude();
// Removes stray copies of members from the map and points the members'
// scripts at them.
void partyMemberFixAfterLoad();

// Block 23 of a saved game: 0 or -1 (nothing changed on a bad block).
int partyMemberSave(XFile* file);
int partyMemberLoad(XFile* file);

// The member of the pid, or NULL; 1 when the object is in the active party;
// the active members that count (the player and the living, visible
// critters); 1 when the critter's pid has a party.txt entry.
Object* partyMemberFindByPid(int pid);
int partyMemberHasObject(Object* obj);
int partyMemberCountActive();
int partyMemberIsListedPid(Object* critter);
// The skill the member is best at (first of equals); the visible critter of
// the party best at the skill (NULL for none) and that value (0 for none).
int partyMemberHighestSkill(Object* member);
Object* partyMemberHighestSkillHolder(int skill);
int partyMemberHighestSkillValue(int skill);
// Heals every active critter, the player included, by (hours / 3) times its
// healing rate: 1 when hours / 3 > 0, else 0.
int partyMemberHealOverTime(int hours);
// 1 when a living, visible member other than the player that can be healed
// is hurt; the largest number of hit points such a member misses.
int partyMemberAnyoneHurt();
int partyMemberMostHpMissing();
// 1 when the member's party.txt entry allows the AI choice, else 0. Run-away
// modes and dispositions in the AI's numbering (-1 for "none").
int partyMemberAllowsAreaAttackMode(Object* critter, int value);
int partyMemberAllowsRunAwayMode(Object* critter, int value);
int partyMemberAllowsBestWeapon(Object* critter, int value);
int partyMemberAllowsDistance(Object* critter, int value);
int partyMemberAllowsAttackWho(Object* critter, int value);
int partyMemberAllowsChemUse(Object* critter, int value);
int partyMemberAllowsDisposition(Object* critter, int value);
// Lets the members level with the player: 0, or -1 when a member's next
// prototype cannot be taken.
int partyMemberIncLevels();
// The member takes the stats and skills of the prototype, keeping its weapon
// and armour: 0 or -1.
int partyMemberCopyLevelInfo(Object* critter, int pid);
