/*
 * Keeps the party: a member list with the player in slot 0, the table of possible members read
 * from party.txt, and each table entry's level progress. Joining gives a critter an id and a
 * script id derived from its prototype, so it can be recognised on another map or in a saved game.
 * For a map change, partyMemberPrepLoad copies the scripts and local variables of members and
 * their items, and partyMemberRecoverLoad rebuilds them on the new map. Around a save,
 * partyMemberSaveBegin and partyMemberSaveEnd lift and restore the members' marks. One flag covers
 * both spans and refuses new members and removals meanwhile.
 */
#include "game/party.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/art.h"
#include "game/combatai.h"
#include "game/config.h"
#include "game/critter.h"
#include "game/game.h"
#include "game/gdialog.h"
#include "game/interact.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/loadsave.h"
#include "game/map.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/textobj.h"
#include "game/tile.h"
#include "game/trap.h"
#include "plib/color.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/memory.h"

namespace {

// The list sizes set the length of both a word table and its flag array in PartyMemberConfig, so a
// new word needs its count raised here.
enum {
    kAreaAttackModes = 5,
    kRunAwayModes = 7,
    kBestWeapons = 8,
    kDistances = 5,
    kAttackWhos = 5,
    kChemUses = 6,
    kDispositions = 6,
    kLevelPidsMax = 5,
    kExtraCapacity = 20,
    kMiscMsgMemberLevels = 9000,
};

// The marks joining puts on an object and its script, and leaving takes off again. set_marks
// switches them around a save, but leaves the player's object flags as they are.
constexpr uint32_t kMemberObjectFlags = kObjectPermanent | kObjectNoSave;
constexpr int32_t kMemberScriptFlags = kScriptFlagNotSaved | kScriptFlagKept;

// One section of party.txt. Each list array holds 1 at the index of every word the section names
// and 0 elsewhere, so the position in the word table is the stored value.
struct PartyMemberConfig {
    int32_t area_attack_mode[kAreaAttackModes];
    int32_t run_away_mode[kRunAwayModes];
    int32_t best_weapon[kBestWeapons];
    int32_t distance[kDistances];
    int32_t attack_who[kAttackWhos];
    int32_t chem_use[kChemUses];
    int32_t disposition[kDispositions];
    // While the player's level is below this, the member's counter stands still, so those
    // level-ups do not count towards its next level.
    int32_t level_minimum;
    // The period of the counter: 4 makes a level due at counts 4, 8, 12. At 0 or less the member
    // gains no levels.
    int32_t level_up_every;
    // How many of level_pids are filled, and so the highest level index the member can reach.
    int32_t level_pids_count;
    int32_t level_pids[kLevelPidsMax];
};

// Kept per table entry, not per member: leaving the party does not touch it, so a critter that
// joins again goes on from the level it had.
struct PartyMemberLevelState {
    int32_t level;    // level index reached, 0 = the base prototype
    int32_t counter;  // the player's level-ups since the member joined the table
    int32_t early;    // 1: the coming level was taken early
};

// A member's script record and map-local variables while a map change
// carries them (NULL otherwise).
struct PartyMemberEntry {
    // Not owned: dropping the entry leaves the object alone, while script and vars are heap copies
    // that free_entry_copies must release.
    Object* object;
    ScriptRecord* script;
    int32_t* vars;
    int32_t var_count;
};

// One scripted item carried by the party during a map change, however deep in a bag. The node owns
// script and vars; the item belongs to its holder.
struct PartyItemScriptSave {
    Object* item;
    ScriptRecord* script;
    int32_t* vars;
    int32_t var_count;
    PartyItemScriptSave* next;
};

// The order of the words is part of the data: a word's index is the value that the matching
// partyMemberAllows function is asked about.
const char* const kAreaAttackWords[kAreaAttackModes] = {"always", "sometimes", "be_sure", "be_careful",
                                                         "be_absolutely_sure"};
// Shifted by one against the values asked about: "none" at index 0 answers for -1, and "coward" at
// index 1 for 0.
const char* const kRunAwayWords[kRunAwayModes] = {"none",           "coward",           "finger_hurts", "bleeding",
                                                   "not_feeling_good", "tourniquet", "never"};
const char* const kBestWeaponWords[kBestWeapons] = {"no_pref",           "melee",  "melee_over_ranged",
                                                     "ranged_over_melee", "ranged", "unarmed",
                                                     "unarmed_over_thrown", "random"};
const char* const kDistanceWords[kDistances] = {"stay_close", "charge", "snipe", "on_your_own", "stay"};
const char* const kAttackWhoWords[kAttackWhos] = {"whomever_attacking_me", "strongest", "weakest", "whomever",
                                                   "closest"};
const char* const kChemUseWords[kChemUses] = {"clean",     "stims_when_hurt_little", "stims_when_hurt_lots",
                                               "sometimes", "anytime",                "always"};
// Shifted by one like the run-away words, so "custom" at index 1 answers for value 0.
const char* const kDispositionWords[kDispositions] = {"none",      "custom",     "coward",
                                                       "defensive", "aggressive", "berserk"};

// g_pids, g_configs and g_levels run in parallel: one index names the same table entry in each, so
// they must grow and be cleared together. Entry 0 is the player's.
std::vector<int32_t> g_pids;
std::vector<PartyMemberConfig> g_configs;
std::vector<PartyMemberLevelState> g_levels;
// Slot 0 is the player, which is why the loops meant for companions start at 1. The order of the
// others changes when one leaves.
std::vector<PartyMemberEntry> g_members;
// True from partyMemberPrepLoad to partyMemberRecoverLoad and from partyMemberSaveBegin to
// partyMemberSaveEnd. The list must hold still then, because scripts are detached or marks are
// lifted.
bool g_map_change = false;
// Feeds both the ids of scripted items and the script ids made by item_recover. It is saved with
// the party so that a loaded game does not hand out numbers already in use.
int32_t g_next_item_number = kPartyItemIdBase;
PartyItemScriptSave* g_item_scripts = nullptr;

// Table size plus 20, so 10 entries allow 30 members, the player included. The same limit checks
// the member count read from a saved game.
int capacity() { return static_cast<int>(g_pids.size()) + kExtraCapacity; }

bool is_critter(const Object* obj) { return obj != nullptr && pid_type(obj->pid) == kPidTypeCritter; }

bool is_visible_critter(const Object* obj) { return is_critter(obj) && (obj->flags & kObjectHidden) == 0; }

// Built from the prototype's index alone, so a member has the same id on every map and
// partyMemberLoad can find it by that id. Two members of one prototype would collide, hence the
// check by pid in partyMemberAdd.
int member_id(const Object* obj) { return kPartyMemberIdBase + (obj->pid & kPidIndexMask); }

// The script id a member's script gets after a map change: the type in the high bits, the member
// id below. Shifting unsigned values avoids signed overflow.
int member_sid(int type, const Object* obj) {
    return static_cast<int>((static_cast<uint32_t>(type) << kScriptTypeShift) | static_cast<uint32_t>(member_id(obj)));
}

// Gives an empty string in place of null, so the result can go straight to a %s.
const char* name_of(Object* obj) {
    if (obj == nullptr) return "";
    const char* name = is_critter(obj) ? critter_display_name(obj) : obj_get_name(obj);
    return name != nullptr ? name : "";
}

// Null covers three cases alike: no object, no script id, and an id the script module does not
// know.
ScriptRecord* script_of(const Object* obj) {
    ScriptRecord* record = nullptr;
    if (obj == nullptr || obj->script_id == -1 || scr_ptr(obj->script_id, &record) == -1) return nullptr;
    return record;
}

// ---- Reading party.txt

void trim(char*& begin, char*& end) {
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) begin++;
    while (end > begin && std::isspace(static_cast<unsigned char>(end[-1]))) end--;
}

// Sets the flag of every listed word; unknown words are skipped.
void read_word_list(Config* config, const char* section, const char* key, const char* const* words, int count,
                    int32_t* flags) {
    // A missing key leaves the flags as they were, which after read_entry's clearing means nothing
    // is allowed. For the distance list, "charge, snipe" sets flags 1 and 2.
    char* value = nullptr;
    if (!config_get_string(config, section, key, &value) || value == nullptr) return;
    char* at = value;
    while (*at != '\0') {
        char* end = std::strchr(at, ',');
        char* stop = end != nullptr ? end : at + std::strlen(at);
        char* begin = at;
        char* last = stop;
        trim(begin, last);
        const size_t length = static_cast<size_t>(last - begin);
        for (int i = 0; i < count; i++) {
            // The lengths must agree as well: comparing only the item's own characters would let
            // "melee" match "melee_over_ranged" too. Case counts.
            if (std::strlen(words[i]) == length && std::strncmp(words[i], begin, length) == 0) flags[i] = 1;
        }
        // No comma follows the last item; stepping past the end here would read beyond the string.
        if (end == nullptr) break;
        at = end + 1;
    }
}

// The first five numbers of the list; false when the key is missing.
bool read_level_pids(Config* config, const char* section, PartyMemberConfig* entry) {
    // From "12, x34" the loop reads 12, skips the comma, the blank and the x, then reads 34. A key
    // that is present but holds no number still returns true, with a count of 0, and the member
    // then has no level to reach.
    char* value = nullptr;
    if (!config_get_string(config, section, "level_pids", &value) || value == nullptr) return false;
    char* at = value;
    while (*at != '\0' && entry->level_pids_count < kLevelPidsMax) {
        char* end = nullptr;
        const long number = std::strtol(at, &end, 10);
        // Nothing was parsed, so one character is skipped; without this step the loop would stay
        // on the same character for good.
        if (end == at) {
            at++;
            continue;
        }
        entry->level_pids[entry->level_pids_count++] = static_cast<int32_t>(number);
        at = end;
        while (*at == ',' || std::isspace(static_cast<unsigned char>(*at))) at++;
    }
    return true;
}

// The entry is cleared first because read_word_list only ever sets flags to 1 and the caller
// passes an uninitialised struct.
void read_entry(Config* config, const char* section, PartyMemberConfig* entry) {
    *entry = PartyMemberConfig{};
    // -1 marks an unused slot, since 0 could be read as a prototype number;
    // partyMemberCopyLevelInfo refuses -1.
    for (int32_t& pid : entry->level_pids) pid = -1;
    read_word_list(config, section, "area_attack_mode", kAreaAttackWords, kAreaAttackModes, entry->area_attack_mode);
    read_word_list(config, section, "run_away_mode", kRunAwayWords, kRunAwayModes, entry->run_away_mode);
    read_word_list(config, section, "best_weapon", kBestWeaponWords, kBestWeapons, entry->best_weapon);
    read_word_list(config, section, "distance", kDistanceWords, kDistances, entry->distance);
    read_word_list(config, section, "attack_who", kAttackWhoWords, kAttackWhos, entry->attack_who);
    read_word_list(config, section, "chem_use", kChemUseWords, kChemUses, entry->chem_use);
    read_word_list(config, section, "disposition", kDispositionWords, kDispositions, entry->disposition);
    int every = 0;
    // Without this key the section has no levelling at all: the period stays 0 and the other level
    // keys are not read.
    if (!config_get_int(config, section, "level_up_every", &every)) return;
    entry->level_up_every = every;
    int minimum = 0;
    if (config_get_int(config, section, "level_minimum", &minimum)) entry->level_minimum = minimum;
    if (!read_level_pids(config, section, entry)) {
        debug_printf("\nERROR:partyMember_init: Failed to load level information properly!\n");
        // A period of 0 makes partyMemberIncLevels pass over the member, so an entry with no list
        // of prototypes stays at its base level.
        entry->level_minimum = 0;
        entry->level_up_every = 0;
    }
}

// ---- Stored scripts

void free_entry_copies(PartyMemberEntry& entry) {
    // Nulling the pointers lets this be called again on the same entry, as happens when a member
    // leaves after its script was already recovered.
    if (entry.script != nullptr) internal_free(entry.script);
    if (entry.vars != nullptr) internal_free(entry.vars);
    entry.script = nullptr;
    entry.vars = nullptr;
    entry.var_count = 0;
}

// The link is read before its node is freed. The items themselves are untouched, and the list head
// ends up null, ready for the next map change.
void free_item_scripts() {
    while (g_item_scripts != nullptr) {
        PartyItemScriptSave* next = g_item_scripts->next;
        if (g_item_scripts->script != nullptr) internal_free(g_item_scripts->script);
        if (g_item_scripts->vars != nullptr) internal_free(g_item_scripts->vars);
        internal_free(g_item_scripts);
        g_item_scripts = next;
    }
}

// Copies of the record and of its map-local variables; false when memory
// runs out.
bool copy_script(const ScriptRecord* record, const char* who, ScriptRecord** script_out, int32_t** vars_out,
                 int32_t* count_out) {
    *script_out = static_cast<ScriptRecord*>(internal_malloc(sizeof(ScriptRecord)));
    // On failure the outputs may be half filled; both callers end in fatal_error then, so nothing
    // is cleaned up here.
    if (*script_out == nullptr) return false;
    **script_out = *record;
    *vars_out = nullptr;
    *count_out = 0;
    const int count = record->local_var_count;
    // A script without local variables is a success with null vars and a count of 0, which
    // restore_vars accepts.
    if (count <= 0) return true;
    *vars_out = static_cast<int32_t*>(internal_malloc(static_cast<size_t>(count) * sizeof(int32_t)));
    if (*vars_out == nullptr) return false;
    *count_out = count;
    const int base = record->local_var_base;
    // The whole range must lie in the pool. Comparing count with what is left after base avoids
    // overflow in base + count: with a pool of 100, base 90 and count 20, 20 exceeds 10 and the
    // variables start as zeros. A base of -1, set when a script has no slots, ends here as well.
    if (map_local_vars == nullptr || base < 0 || base > map_local_vars_count || count > map_local_vars_count - base) {
        debug_printf("\nWarning: %s: No map_local_vars found, but script references them!", who);
        std::memset(*vars_out, 0, static_cast<size_t>(count) * sizeof(int32_t));
        return true;
    }
    std::memcpy(*vars_out, map_local_vars + base, static_cast<size_t>(count) * sizeof(int32_t));
    return true;
}

// Local variables back into fresh slots of the map's pool.
void restore_vars(ScriptRecord* record, const int32_t* vars, int32_t count) {
    // The copied record still holds an index into the old map's pool. It is dropped first, so that
    // a script without variables or a failed allocation cannot leave it pointing at another
    // script's slots.
    record->local_var_base = -1;
    record->local_var_count = count;
    if (count <= 0 || vars == nullptr) return;
    const int base = map_alloc_local_vars(count);
    if (base == -1) {
        debug_printf("\n  Error!: partyMemberRecoverLoad: no local variables for a script");
        return;
    }
    // map_local_vars is read after the allocation and not held across it, so a pool that moved
    // while growing is still written at its present address.
    std::memcpy(map_local_vars + base, vars, static_cast<size_t>(count) * sizeof(int32_t));
    record->local_var_base = base;
}

int next_item_id() { return g_next_item_number++; }

// Records the scripts of an item and of everything inside it on g_item_scripts. Plain items are
// walked too, since an unscripted bag can hold scripted things.
void item_save(Object* item, int depth) {
    // Inventories nest far less deep than this; a deeper one is not believed.
    if (item == nullptr || depth > 32) return;
    ScriptRecord* record = script_of(item);
    if (record != nullptr) {
        // An item already numbered on an earlier map change keeps its id. The script's owner_id
        // must follow a new id, or the record would name an object that no longer exists under
        // that number.
        if (item->id < kPartyItemIdBase) {
            item->id = next_item_id();
            record->owner_id = item->id;
        }
        auto* node = static_cast<PartyItemScriptSave*>(internal_malloc(sizeof(PartyItemScriptSave)));
        if (node == nullptr) fatal_error("\n  Error!: partyMemberItemSave: Out of memory!");
        node->item = item;
        node->next = g_item_scripts;
        // Both pointers are set before the node joins the list, because free_item_scripts tests
        // them and fresh heap memory holds arbitrary values.
        node->script = nullptr;
        node->vars = nullptr;
        g_item_scripts = node;
        if (!copy_script(record, "partyMemberItemSave", &node->script, &node->vars, &node->var_count)) {
            fatal_error("\n  Error!: partyMemberItemSave: Out of memory!");
        }
    }
    for (int i = 0; i < item->inventory.count; i++) item_save(item->inventory.items[i].item, depth + 1);
}

// Marks the scripts of what the holder carries, at every level down to the depth limit, but not
// the holder's own script. item_recover clears the mark again.
void mark_item_scripts(Object* holder, int depth) {
    if (holder == nullptr || depth > 32) return;
    for (int i = 0; i < holder->inventory.count; i++) {
        Object* item = holder->inventory.items[i].item;
        ScriptRecord* record = script_of(item);
        if (record != nullptr) record->flags |= kScriptFlagNotSaved;
        mark_item_scripts(item, depth + 1);
    }
}

void prep_load_instance(PartyMemberEntry& entry) {
    Object* obj = entry.object;
    if (obj == nullptr) {
        debug_printf("\n  Error!: partyMemberPrepLoadInstance: No Critter Object!");
        return;
    }
    // The handle may name a critter of the map being left, which will not exist on the next one.
    if (is_critter(obj)) obj->data.critter.combat.who_hit_me = kObjectHandleNone;
    ScriptRecord* record = script_of(obj);
    if (record == nullptr) {
        debug_printf("\n  Error!: partyMemberPrepLoadInstance: Can't find script!");
        debug_printf("\n          partyMemberPrepLoadInstance: script was: (%s)", name_of(obj));
        return;
    }
    // The copy comes before the flags are cleared and the script is removed, since it is all that
    // recover_load_instance has to rebuild from.
    if (!copy_script(record, "partyMemberPrepLoadInstance", &entry.script, &entry.vars, &entry.var_count)) {
        fatal_error("\n  Error!: partyMemberPrepLoad: Out of memory!");
    }
    // Item scripts are only copied here; unlike the member's own script they are not removed by
    // this function.
    for (int i = 0; i < obj->inventory.count; i++) item_save(obj->inventory.items[i].item, 0);
    // Changes the live record only, just before it goes; recover_load_instance puts the marks on
    // the new one.
    record->flags &= ~kMemberScriptFlags;
    scr_remove(obj->script_id);
    // Bits 16 to 23 of the fid are the animation, and a critter caught in one is put back to
    // animation 0. For 0x01014005 the animation is 1, so the new art keeps index 5 and the 4 in
    // bits 12 to 15. The frame is reset first because the old frame number belongs to the old
    // animation.
    if (is_critter(obj) && ((obj->fid >> 16) & 0xFF) != 0) {
        obj_set_frame(obj, 0, nullptr);
        obj_set_fid(obj, art_id(kArtTypeCritters, obj->fid & 0xFFF, 0, (obj->fid >> 12) & 0xF, obj->rotation + 1),
                    nullptr);
    }
}

// Callers use the result untested, because both failures go to fatal_error.
ScriptRecord* create_script(int type) {
    int sid = -1;
    if (scr_create(&sid, type) == -1) fatal_error("\n  Error!: partyMemberRecoverLoad: Can't create script!");
    ScriptRecord* record = nullptr;
    if (scr_ptr(sid, &record) == -1) fatal_error("\n  Error!: partyMemberRecoverLoad: Can't find script!");
    return record;
}

void recover_load_instance(int index, PartyMemberEntry& entry) {
    // Nothing was copied for this member, usually because it had no script when the old map was
    // left; the object stays as it is.
    if (entry.script == nullptr) {
        debug_printf("\n  Error!: partyMemberRecoverLoadInstance: No script!");
        return;
    }
    Object* obj = entry.object;
    const int type = is_critter(obj) ? kScriptTypeCritter : kScriptTypeItem;
    // A new record is made just to have a place in the script module. The saved copy then
    // overwrites all of it, the new sid included, so the sid must be set afterwards, on the record
    // and the object alike.
    ScriptRecord* record = create_script(type);
    *record = *entry.script;
    record->sid = member_sid(type, obj);
    obj->script_id = record->sid;
    // The pointer came along in the copy and refers to the program of the removed script. With it
    // null and the loaded and entered flags off, the script counts as not yet started on this map.
    record->program = nullptr;
    record->flags &= ~(kScriptFlagLoaded | kScriptFlagEntered);
    record->flags |= kMemberScriptFlags;
    restore_vars(record, entry.vars, entry.var_count);
    // The variables now live in the map's pool; freeing the copies here leaves the entry empty for
    // the next change.
    free_entry_copies(entry);
    debug_printf("[Party Member %d]: %s\n", index, name_of(obj));
}

// Rebuilds one item's script. The node stays in the list, which partyMemberRecoverLoad frees as a
// whole after the last item.
void item_recover(PartyItemScriptSave* node) {
    ScriptRecord* record = create_script(kScriptTypeItem);
    *record = *node->script;
    // The low 24 bits come from the shared item counter, and the mask keeps a large counter from
    // spilling into the type bits.
    record->sid = static_cast<int>((static_cast<uint32_t>(kScriptTypeItem) << kScriptTypeShift) |
                                   (static_cast<uint32_t>(g_next_item_number) & 0xFFFFFFu));
    g_next_item_number++;
    node->item->script_id = record->sid;
    record->program = nullptr;
    // An item's script comes back without the marks a member's script carries; mark_item_scripts
    // sets the not-saved one when it is wanted.
    record->flags &= ~(kScriptFlagLoaded | kScriptFlagEntered | kScriptFlagNotSaved | kScriptFlagKept);
    restore_vars(record, node->vars, node->var_count);
}

void set_marks(bool on) {
    for (size_t i = 0; i < g_members.size(); i++) {
        Object* obj = g_members[i].object;
        if (obj == nullptr) continue;
        // The player's object flags stay as they are in both directions, but the player's script
        // is switched with the others below.
        if (i > 0) {
            if (on) {
                obj->flags |= kMemberObjectFlags;
            } else {
                obj->flags &= ~kMemberObjectFlags;
            }
        }
        ScriptRecord* record = script_of(obj);
        if (record == nullptr) continue;
        if (on) {
            record->flags |= kMemberScriptFlags;
        } else {
            record->flags &= ~kMemberScriptFlags;
        }
    }
}

// Compares the object itself, not its pid or id. A result of 0 is the player, so callers that must
// spare the player test for less than 1.
int index_of(const Object* obj) {
    for (size_t i = 0; i < g_members.size(); i++) {
        if (g_members[i].object == obj) return static_cast<int>(i);
    }
    return -1;
}

// The index must be valid. The last member moves into the gap: with slots 0 to 3, removing 1 puts
// the old 3 in slot 1. A loop that removes members must therefore run from the end.
void leave(int index) {
    Object* obj = g_members[static_cast<size_t>(index)].object;
    // Has to come before the slot is overwritten, which would lose the only pointers to the
    // copies.
    free_entry_copies(g_members[static_cast<size_t>(index)]);
    g_members[static_cast<size_t>(index)] = g_members.back();
    g_members.pop_back();
    obj->flags &= ~kMemberObjectFlags;
    ScriptRecord* record = script_of(obj);
    if (record != nullptr) record->flags &= ~kMemberScriptFlags;
    // A script timer queued while it was a member would otherwise still fire after it has left.
    queue_remove_object_events_of_type(obj, kQueueScriptTimer);
    gdialog_refresh_party_panel();
}

// Null for entry 0 and for pids outside the table, so allows answers 0 to every question about the
// player or a stranger.
const PartyMemberConfig* config_of(Object* critter) {
    if (!is_critter(critter)) return nullptr;
    const int entry = partyMemberEntryOfPid(critter->pid);
    if (entry < 1) return nullptr;
    return &g_configs[static_cast<size_t>(entry)];
}

enum AllowedList { kListAreaAttack, kListRunAway, kListBestWeapon, kListDistance, kListAttackWho, kListChemUse,
                   kListDisposition };

// The flag of the list's index-th word for the critter's entry: 1 or 0.
int allows(Object* critter, AllowedList list, int index) {
    const PartyMemberConfig* config = config_of(critter);
    if (config == nullptr) return 0;
    const int32_t* flags = nullptr;
    int count = 0;
    switch (list) {
        case kListAreaAttack: flags = config->area_attack_mode, count = kAreaAttackModes; break;
        case kListRunAway: flags = config->run_away_mode, count = kRunAwayModes; break;
        case kListBestWeapon: flags = config->best_weapon, count = kBestWeapons; break;
        case kListDistance: flags = config->distance, count = kDistances; break;
        case kListAttackWho: flags = config->attack_who, count = kAttackWhos; break;
        case kListChemUse: flags = config->chem_use, count = kChemUses; break;
        case kListDisposition: flags = config->disposition, count = kDispositions; break;
    }
    // Values reach this unchecked from the public functions, so anything outside the chosen list
    // counts as not allowed.
    if (index < 0 || index >= count) return 0;
    return flags[index] != 0 ? 1 : 0;
}

// Null when the message file has no such number; partyMemberIncLevels then leaves that
// announcement out.
const char* misc_text(int number) {
    MessageListItem msg;
    msg.number = number;
    if (!message_search(&misc_message_file, &msg)) return nullptr;
    return msg.text;
}

}  // namespace

// ---- Lifecycle

int partyMember_init() {
    // A fresh start: the object module adds the player when it makes it.
    partyMember_exit();
    Config config;
    if (config_init(&config) != 1) return -1;
    // The result is not tested: with nothing loaded the loop below stops at section 0, the table
    // stays empty and start-up still succeeds.
    config_load(&config, "data\\party.txt", 1);
    for (int n = 0;; n++) {
        char section[32];
        std::snprintf(section, sizeof section, "Party Member %d", n);
        int pid = 0;
        // Sections must be numbered from 0 without a gap: if "Party Member 3" lacks this key,
        // sections 4 and up are not read.
        if (!config_get_int(&config, section, "party_member_pid", &pid)) break;
        PartyMemberConfig entry;
        read_entry(&config, section, &entry);
        g_pids.push_back(pid);
        g_configs.push_back(entry);
        g_levels.push_back(PartyMemberLevelState{});
    }
    config_exit(&config);
    return 0;
}

// Clears the level progress only; the table, the member list and the item counter are left alone.
int partyMember_reset() {
    for (PartyMemberLevelState& state : g_levels) state = PartyMemberLevelState{};
    return 0;
}

// Frees the copies before the list holding them is cleared. Objects are neither destroyed nor
// unmarked here.
int partyMember_exit() {
    for (PartyMemberEntry& entry : g_members) free_entry_copies(entry);
    free_item_scripts();
    g_members.clear();
    g_pids.clear();
    g_configs.clear();
    g_levels.clear();
    g_map_change = false;
    g_next_item_number = kPartyItemIdBase;
    return 0;
}

// ---- The table

int partyMemberEntryCount() { return static_cast<int>(g_pids.size()); }

int partyMemberEntryPid(int index) {
    if (index < 0 || index >= static_cast<int>(g_pids.size())) return -1;
    return g_pids[static_cast<size_t>(index)];
}

// The first match wins. -1 means not listed and 0 means the player's entry, which is why several
// callers test for less than 1.
int partyMemberEntryOfPid(int pid) {
    for (size_t i = 0; i < g_pids.size(); i++) {
        if (g_pids[i] == pid) return static_cast<int>(i);
    }
    return -1;
}

// ---- Joining and leaving

int partyMemberAdd(Object* critter) {
    // Only critters join: leaving clears the marks joining set, and an object
    // of another kind may have had them before (the player's mask is kept
    // for good), which it would then lose and be freed while still in use.
    if (!is_critter(critter)) return -1;
    if (static_cast<int>(g_members.size()) >= capacity()) return -1;
    for (const PartyMemberEntry& entry : g_members) {
        // A second critter of the same prototype counts as already present and returns 0 without
        // joining, since both would get the same member id. This comes before the map change test,
        // so adding a current member again succeeds even then.
        if (entry.object == critter || entry.object->pid == critter->pid) return 0;
    }
    if (g_map_change) {
        debug_printf("\npartyMemberAdd DENIED: %s\n", name_of(critter));
        return -1;
    }
    g_members.push_back(PartyMemberEntry{critter, nullptr, nullptr, 0});
    critter->flags |= kMemberObjectFlags;
    critter->id = member_id(critter);
    ScriptRecord* record = script_of(critter);
    if (record != nullptr) {
        record->flags |= kMemberScriptFlags;
        record->owner_id = critter->id;
        // Keeps the type in the top byte and replaces the rest: 0x04000012 keeps 0x04 on top and
        // takes the member id below. The critter's script_id must change with it, or script_of
        // would no longer find the record.
        const uint32_t type_bits = static_cast<uint32_t>(record->sid) & 0xFF000000u;
        record->sid = static_cast<int>(type_bits | static_cast<uint32_t>(member_id(critter)));
        critter->script_id = record->sid;
    }
    combatai_change_team(critter, 0);
    // Timers set before joining are dropped, just as leave drops those set during membership.
    queue_remove_object_events_of_type(critter, kQueueScriptTimer);
    if (critter != obj_dude) gdialog_refresh_party_panel();
    return 0;
}

int partyMemberRemove(Object* critter) {
    if (g_members.empty() || critter == nullptr || critter == obj_dude) return -1;
    const int index = index_of(critter);
    // Covers both a critter that is not in the party and the player's slot 0.
    if (index < 1) return -1;
    if (g_map_change) {
        debug_printf("\npartyMemberRemove DENIED: %s\n", name_of(critter));
        return -1;
    }
    leave(index);
    return 0;
}

int partyMemberDismissAll() {
    // Restores the marks and ends a pending map change first. Members then leave from the end of
    // the list, so none has to be moved, and the player stays behind in slot 0.
    if (g_map_change) partyMemberSaveEnd();
    while (g_members.size() > 1) leave(static_cast<int>(g_members.size()) - 1);
    for (PartyMemberEntry& entry : g_members) free_entry_copies(entry);
    scr_remove_all();
    free_item_scripts();
    // Restarting the numbers is possible because every script and every stored item copy has just
    // been dropped.
    g_next_item_number = kPartyItemIdBase;
    g_map_change = false;
    return 0;
}

// ---- Map changes and saves

void partyMemberSaveBegin() {
    // With the marks off, members and their scripts are no longer flagged as left out of a save.
    // Each call needs a partyMemberSaveEnd, or later joins and removals are refused.
    g_map_change = true;
    set_marks(false);
}

// Also called by partyMemberLoad to mark a freshly rebuilt list and end any pending change.
int partyMemberSaveEnd() {
    set_marks(true);
    g_map_change = false;
    return 0;
}

int partyMemberPrepLoad() {
    // A second run before the recovery would overwrite the stored copies, and the member scripts
    // they came from are already removed.
    if (g_map_change) return -1;
    g_map_change = true;
    for (PartyMemberEntry& entry : g_members) prep_load_instance(entry);
    return 0;
}

int partyMemberRecoverLoad() {
    if (!g_map_change) {
        debug_printf("\npartyMemberRecoverLoad DENIED");
        return -1;
    }
    // Runs once the new map's variable pool is in place, since each recovered script takes fresh
    // slots from it. The player in slot 0 is included.
    for (size_t i = 0; i < g_members.size(); i++) recover_load_instance(static_cast<int>(i), g_members[i]);
    for (PartyItemScriptSave* node = g_item_scripts; node != nullptr; node = node->next) item_recover(node);
    free_item_scripts();
    g_map_change = false;
    // While a saved game loads, the member list is not rebuilt yet; partyMemberLoad does this
    // clean-up itself once it is.
    if (!IsLoadingGame()) partyMemberFixAfterLoad();
    return 0;
}

int partyMemberPrepItemSaveAllMembers() {
    for (const PartyMemberEntry& entry : g_members) mark_item_scripts(entry.object, 0);
    return 0;
}

// partyMemberCopyLevelInfo writes a member's new stats into its own prototype, so these prototypes
// differ from the shipped ones and must be saved. Entry 0, the player's, and a pid of -1 are
// skipped.
void partyMemberWriteProtos() {
    for (size_t i = 1; i < g_pids.size(); i++) {
        if (g_pids[i] != -1) proto_save_pid(g_pids[i]);
    }
}

// Destroys leftover copies of party members found on the map, then ties each member's script to
// its object. It tells a copy from the real one by the member list, which must be complete
// beforehand.
void partyMemberFixAfterLoad() {
    debug_printf("\n\n\n[Party Members]:");
    int critters = 0;
    bool restart = true;
    // A destroyed object ends the walk; it starts again from the first, and
    // an object that could not be destroyed is not tried twice.
    std::vector<Object*> kept;
    while (restart) {
        restart = false;
        critters = 0;
        for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
            if (is_critter(obj)) critters++;
            const int entry = partyMemberEntryOfPid(obj->pid);
            if (entry < 1) continue;
            debug_printf("\n   PM: %s", name_of(obj));
            Object* member = partyMemberFindByPid(obj->pid);
            // An object of a listed prototype is a stray if it has no script or if another object
            // is the member of that prototype. One with a script and no such member is left alone:
            // it simply has not joined.
            bool stray = obj->script_id == -1;
            if (member != nullptr && member != obj) {
                stray = true;
                // A copy can share the member's script id. It is cleared on the copy, or the
                // removal below would take the real member's script away.
                if (obj->script_id == member->script_id) obj->script_id = -1;
            }
            if (!stray) continue;
            // A member that merely lost its script is reported and kept.
            if (obj == member) {
                debug_printf("\nError: Attempting to destroy evil critter doppleganger FAILED!");
                continue;
            }
            bool seen = false;
            for (Object* k : kept) seen = seen || k == obj;
            if (seen) continue;
            debug_printf("\nDestroying evil critter doppleganger!");
            if (obj->script_id != -1) {
                scr_remove(obj->script_id);
                obj->script_id = -1;
            } else if (queue_remove_object_events_of_type(obj, kQueueScriptTimer) == -1) {
                debug_printf("\nERROR Removing Timed Events on FIX remove!!\n");
            }
            obj->flags &= ~kObjectPermanent;
            if (obj_destroy(obj, nullptr) == 0) {
                restart = true;
                break;
            }
            kept.push_back(obj);
        }
    }
    for (const PartyMemberEntry& entry : g_members) {
        ScriptRecord* record = script_of(entry.object);
        if (record == nullptr) {
            debug_printf("\nError: Failed to fix party member critter scripts!");
            continue;
        }
        // The record may have come from storage, so its object pointer is set from the list.
        record->self = entry.object;
    }
    debug_printf("\nTotal Critter Count: %d\n\n", critters);
}

// Sets visible companions down in turn on two sides of the player. With rotation 0 the first goes
// one step in direction 4, the second one step in direction 2, the third two steps in direction 4.
// k counts only those placed, so a hidden member leaves no gap.
void partyMemberPlaceNearDude() {
    if (obj_dude == nullptr || obj_dude->tile == -1) return;
    int k = 0;
    for (size_t i = 1; i < g_members.size(); i++) {
        Object* obj = g_members[i].object;
        if (!is_visible_critter(obj)) continue;
        const int direction = (obj_dude->rotation + (k % 2 == 0 ? 4 : 2)) % 6;
        const int tile = tile_step_in_direction(obj_dude->tile, direction, (k + 2) / 2);
        obj_place_near_walkable(obj, tile, obj_dude->elevation);
        k++;
    }
}

// ---- Block 23

int partyMemberSave(XFile* file) {
    // Order of the block: member count with the player, item counter, ids without the player, then
    // three numbers per table entry from 1 on. The number of entries is not written, so loading
    // relies on a table of the same size.
    if (db_write_i32_be(file, static_cast<int32_t>(g_members.size())) == -1) return -1;
    if (db_write_i32_be(file, g_next_item_number) == -1) return -1;
    for (size_t i = 1; i < g_members.size(); i++) {
        if (db_write_i32_be(file, g_members[i].object->id) == -1) return -1;
    }
    for (size_t i = 1; i < g_levels.size(); i++) {
        const PartyMemberLevelState& state = g_levels[i];
        if (db_write_i32_be(file, state.level) == -1 || db_write_i32_be(file, state.counter) == -1 ||
            db_write_i32_be(file, state.early) == -1) {
            return -1;
        }
    }
    return 0;
}

int partyMemberLoad(XFile* file) {
    int32_t count = 0;
    int32_t next_number = 0;
    if (db_read_i32_be(file, &count) == -1 || db_read_i32_be(file, &next_number) == -1) return -1;
    // Checked before count - 1 is used as a size: 0 would turn into a huge allocation.
    if (count < 1 || count > capacity()) {
        debug_printf("\nError: partyMemberLoad: %d members", count);
        return -1;
    }
    std::vector<int32_t> ids(static_cast<size_t>(count - 1));
    for (int32_t& id : ids) {
        if (db_read_i32_be(file, &id) == -1) return -1;
    }
    // Read into a local table and stored at the very end, so a block that breaks off or fails a
    // check leaves the current party untouched.
    std::vector<PartyMemberLevelState> levels(g_levels.size());
    for (size_t i = 1; i < levels.size(); i++) {
        PartyMemberLevelState& state = levels[i];
        if (db_read_i32_be(file, &state.level) == -1 || db_read_i32_be(file, &state.counter) == -1 ||
            db_read_i32_be(file, &state.early) == -1) {
            return -1;
        }
        // A level above the count would later pick a prototype from an unused slot, and a negative
        // counter would spoil the remainder taken in partyMemberIncLevels.
        if (state.level < 0 || state.level > g_configs[i].level_pids_count || (state.early != 0 && state.early != 1) ||
            state.counter < 0) {
            debug_printf("\nError: partyMemberLoad: entry %d's level state %d, %d, %d", static_cast<int>(i),
                         state.level, state.counter, state.early);
            return -1;
        }
    }

    std::vector<Object*> found;
    for (int32_t id : ids) {
        Object* obj = id == kPartyMemberIdBase ? nullptr : obj_find_by_id(id);
        for (Object* other : found) {
            // An id listed twice would put one object in the list twice; the repeat is treated as
            // not found.
            if (other == obj) obj = nullptr;
        }
        // A missing member is dropped and the load goes on; its level state is still kept, as that
        // belongs to the table entry.
        if (obj == nullptr || obj == obj_dude) {
            debug_printf("Couldn't find party member on map...trying to load anyway.\n");
            continue;
        }
        found.push_back(obj);
    }
    for (size_t i = 1; i < g_members.size(); i++) free_entry_copies(g_members[i]);
    // Keeps the player's slot if there is one, otherwise the next line makes it, so that
    // companions again start at slot 1.
    g_members.resize(g_members.empty() ? 0 : 1);
    if (g_members.empty() && obj_dude != nullptr) g_members.push_back(PartyMemberEntry{obj_dude, nullptr, nullptr, 0});
    for (Object* obj : found) g_members.push_back(PartyMemberEntry{obj, nullptr, nullptr, 0});
    g_next_item_number = next_number;
    // The marks come first and then the clean-up, both working on the rebuilt list.
    partyMemberSaveEnd();
    partyMemberFixAfterLoad();
    g_levels = levels;
    return 0;
}

// ---- Queries

Object* partyMemberFindByPid(int pid) {
    // The player's slot is searched too, so the player's pid finds the player.
    for (const PartyMemberEntry& entry : g_members) {
        if (entry.object->pid == pid) return entry.object;
    }
    return nullptr;
}

int partyMemberHasObject(Object* obj) {
    // Joining gives ids from kPartyMemberIdBase upwards, so a lower id settles the question
    // without a search.
    if (obj == nullptr || obj->id < kPartyMemberIdBase) return 0;
    return index_of(obj) != -1 ? 1 : 0;
}

int partyMemberCountActive() {
    // Starts at 1 for the player, who counts without being checked.
    int count = 1;
    for (size_t i = 1; i < g_members.size(); i++) {
        Object* obj = g_members[i].object;
        if (is_visible_critter(obj) && !critter_check_dead(obj)) count++;
    }
    return count;
}

// True for anyone in the table, whether or not they travel with the player now.
int partyMemberIsListedPid(Object* critter) {
    if (critter == nullptr) return 0;
    return partyMemberEntryOfPid(critter->pid) != -1 ? 1 : 0;
}

int partyMemberHighestSkill(Object* member) {
    int best = 0;
    int best_value = 0;
    for (int skill = 0; skill < kSkillCount; skill++) {
        const int value = skill_value(member, skill);
        // Skill 0 is taken unseen, so a critter whose values are all negative still gets its best
        // one. On a tie the lower skill number wins.
        if (skill == 0 || value > best_value) {
            best = skill;
            best_value = value;
        }
    }
    return best;
}

// The player comes first in the list and so wins a tie. Null when no visible critter is in the
// party.
Object* partyMemberHighestSkillHolder(int skill) {
    Object* best = nullptr;
    int best_value = 0;
    for (const PartyMemberEntry& entry : g_members) {
        if (!is_visible_critter(entry.object)) continue;
        const int value = skill_value(entry.object, skill);
        if (best == nullptr || value > best_value) {
            best = entry.object;
            best_value = value;
        }
    }
    return best;
}

int partyMemberHighestSkillValue(int skill) {
    Object* holder = partyMemberHighestSkillHolder(skill);
    return holder != nullptr ? skill_value(holder, skill) : 0;
}

int partyMemberHealOverTime(int hours) {
    // One portion of the healing rate per full three hours: 7 hours at a rate of 4 heal 2 times 4,
    // or 8 points. Under three hours nothing happens and the result is 0.
    const int portions = hours / 3;
    if (portions <= 0) return 0;
    for (const PartyMemberEntry& entry : g_members) {
        if (!is_critter(entry.object)) continue;
        const int64_t amount = static_cast<int64_t>(portions) * stat_value(entry.object, kStatHealingRate);
        critter_change_hp(entry.object, static_cast<int>(std::min<int64_t>(amount, INT32_MAX)));
    }
    return 1;
}

// Companions only: the player's own wounds are not counted. The hidden, the dead and the
// unhealable kind are passed over, since waiting for them to heal would have no end.
int partyMemberMostHpMissing() {
    int most = 0;
    for (size_t i = 1; i < g_members.size(); i++) {
        Object* obj = g_members[i].object;
        if (!is_visible_critter(obj) || critter_check_dead(obj) || critter_kill_type(obj) == kKillTypeUnhealable) {
            continue;
        }
        const int64_t missing = static_cast<int64_t>(stat_value(obj, kStatMaxHitPoints)) - critter_current_hp(obj);
        if (missing > most) most = static_cast<int>(std::min<int64_t>(missing, INT32_MAX));
    }
    return most;
}

int partyMemberAnyoneHurt() { return partyMemberMostHpMissing() > 0 ? 1 : 0; }

int partyMemberAllowsAreaAttackMode(Object* critter, int value) {
    return allows(critter, kListAreaAttack, value);
}
int partyMemberAllowsRunAwayMode(Object* critter, int value) {
    return allows(critter, kListRunAway, value + 1);
}
int partyMemberAllowsBestWeapon(Object* critter, int value) {
    return allows(critter, kListBestWeapon, value);
}
int partyMemberAllowsDistance(Object* critter, int value) {
    return allows(critter, kListDistance, value);
}
int partyMemberAllowsAttackWho(Object* critter, int value) {
    return allows(critter, kListAttackWho, value);
}
int partyMemberAllowsChemUse(Object* critter, int value) {
    return allows(critter, kListChemUse, value);
}
int partyMemberAllowsDisposition(Object* critter, int value) {
    // -1, "none", is never a disposition the player may choose.
    if (value < 0) return 0;
    return allows(critter, kListDisposition, value + 1);
}

// ---- Levels

int partyMemberIncLevels() {
    for (size_t i = 1; i < g_members.size(); i++) {
        Object* obj = g_members[i].object;
        const int entry = partyMemberEntryOfPid(obj->pid);
        if (entry == -1) break;
        if (is_critter(obj)) debug_printf("\npartyMemberIncLevels: %s", name_of(obj));
        const PartyMemberConfig& config = g_configs[static_cast<size_t>(entry)];
        PartyMemberLevelState& state = g_levels[static_cast<size_t>(entry)];
        // These tests stand before the counter, so level-ups of the player below the minimum, or
        // after the member's last level, are not counted.
        if (config.level_up_every <= 0 || stat_pc_get(kPcStatLevel) < config.level_minimum ||
            state.level >= config.level_pids_count) {
            continue;
        }
        state.counter++;
        // With a period of 4, counts 1, 2 and 3 each offer a chance and count 4 is certain. If the
        // level came early at count 2, count 3 does nothing and count 4 only clears the early
        // mark, so a period yields one level either way.
        const int m = state.counter % config.level_up_every;
        debug_printf("\npm: levelMod: %d, Lvl: %d, Early: %d, Every: %d", m, state.level, state.early,
                     config.level_up_every);
        bool levels = false;
        if (m == 0 && state.early != 0) {
            state.early = 0;
        } else if (state.early == 0) {
            if (m == 0) {
                levels = true;
            } else if (static_cast<int64_t>(m) * 100 / config.level_up_every >= roll_random_range(0, 100)) {
                levels = true;
                state.early = 1;
            }
        }
        if (!levels) continue;
        // Level 1 uses level_pids[0], hence the - 1 here and in the message number.
        state.level++;
        if (partyMemberCopyLevelInfo(obj, config.level_pids[state.level - 1]) == -1) return -1;
        char text[300];
        const char* format = misc_text(kMiscMsgMemberLevels);
        if (format != nullptr) {
            message_format(text, sizeof text, format, "s", name_of(obj));
            monitor_print(text);
            debug_printf("\n%s", text);
        }
        // Ten numbers are set aside per table entry: entry 3 reaching level 2 uses 9000 + 30 + 1 =
        // 9031. With at most five levels an entry cannot run into the next one's numbers.
        format = misc_text(kMiscMsgMemberLevels + 10 * entry + (state.level - 1));
        if (format != nullptr) {
            message_format(text, sizeof text, format, "s", name_of(obj));
            Rect dirty;
            if (text_object_create(obj, text, 101, color_index_of_rgb555[0x7FFF], color_index_of_rgb555[0], &dirty) ==
                0) {
                tile_refresh_rect(&dirty, obj->elevation);
            }
        }
    }
    return 0;
}

// Raises the critter by copying the level prototype's numbers into its own, so its pid, and with
// it the member id, stays the same. Both pids must be critter prototypes, and nothing is changed
// before that is settled.
int partyMemberCopyLevelInfo(Object* critter, int pid) {
    if (critter == nullptr || pid == -1) return -1;
    Proto* next = nullptr;
    Proto* own = nullptr;
    if (proto_ptr(pid, &next) == -1 || pid_type(pid) != kPidTypeCritter) return -1;
    if (proto_ptr(critter->pid, &own) == -1 || pid_type(critter->pid) != kPidTypeCritter) return -1;
    // Held by value, so the inventory calls below cannot disturb it through the prototype pointer.
    const CritterData source = next->critter.data;
    Object* weapon = inven_item_in_right_hand(critter);
    if (weapon != nullptr) inven_unwield_anim(critter, 1, 0);
    Object* armor = inven_item_worn(critter);
    if (armor != nullptr) {
        // The armour's bonuses are taken out while the old stats still stand. The copy below
        // overwrites them, and wearing the armour again adds its bonuses to the new ones; doing
        // this later would subtract from stats that never had them.
        inven_apply_armor_stats(critter, armor, nullptr);
        item_remove(critter, armor, 1);
        armor->flags &= ~kObjectWorn;
    }
    CritterData& data = own->critter.data;
    constexpr int kCopiedStats = 32;
    for (int stat = 0; stat < kCopiedStats; stat++) {
        data.base_stats[stat] = source.base_stats[stat];
        data.bonus_stats[stat] = source.bonus_stats[stat];
    }
    for (int skill = 0; skill < kCritterDataSkills; skill++) data.skills[skill] = source.skills[skill];
    // Read after the copy, so the critter starts the new level at its new maximum.
    critter->data.critter.hp = stat_value(critter, kStatMaxHitPoints);
    if (armor != nullptr) {
        // Back as an entry of its own, in the place it left: joined to a
        // stack of its kind it would make the whole stack the one worn, and
        // a stack already full would refuse it.
        armor->flags |= kObjectWorn;
        const int added = item_add(critter, armor, 1);
        // The worn flag only served to keep the stacks apart while adding; it comes off so that
        // inven_wield puts on an armour not yet worn.
        armor->flags &= ~kObjectWorn;
        if (added == 0) {
            inven_wield(critter, armor, 0);
        } else if (obj_put_at_holders_feet(critter, armor) != 0) {
            // Only a failed allocation, off the map: nowhere is left for it.
            obj_destroy(armor, nullptr);
        }
    }
    if (weapon != nullptr) inven_wield_anim(critter, weapon, 1, 0);
    return 0;
}
