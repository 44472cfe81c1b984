/*
 * Implements the rules for critters: hit points, poison, radiation, death, names, kill counts,
 * sneaking and the files that hold their data. Current values live in the Object, while stats,
 * flags and body data come from the prototype found by pid. Loss of hit points goes through
 * critter_change_hp, which calls critter_kill once they run out. Poison, radiation and sneaking
 * advance through queue events whose handlers here change the state and schedule the follow-up.
 * The player's name, the kill counts and the last sneak result are module state, and script names
 * need critter_init to have loaded their message list.
 */
#include "game/critter.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "game/anim.h"
#include "game/art.h"
#include "game/combat.h"
#include "game/editor.h"
#include "game/endgame.h"
#include "game/game.h"
#include "game/intface.h"
#include "game/inven.h"
#include "game/item.h"
#include "game/main.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/party.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/reaction.h"
#include "game/roll.h"
#include "game/scripts.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/tile.h"
#include "game/trait.h"
#include "game/worldmap.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/memory.h"

namespace {

// Stat and skill numbers the critter rules read.
enum {
    // These numbers index base_stats and bonus_stats. The radiation code loops from strength to
    // agility, so 0 to 5 must stay consecutive.
    kStrengthStat = 0,
    kEnduranceStat = 2,
    kIntelligenceStat = 4,
    kAgilityStat = 5,
    kMaxHitPointsStat = 7,
    kCarryWeightStat = 12,
    kHealingRateStat = 14,
    kDamageResistance5Stat = 29,
    kRadiationResistanceStat = 31,
    kPoisonResistanceStat = 32,
    kGenderStat = 34,
    kSneakSkill = 8,
    kTagCount = 4,
    // The highest valid numbers, themselves included, when a character file is checked; kTagCount
    // above is a number of slots instead.
    kSkillMax = 17,
    kTraitMax = 15,
};

// Blindness is part of the mask, so critter_is_crippled also reports a critter with sound limbs
// that cannot see.
constexpr uint32_t kCrippledOrBlind = kDamageCrippledLeftLeg | kDamageCrippledRightLeg | kDamageCrippledLeftArm |
                                     kDamageCrippledRightArm | kDamageBlinded;

enum {
    kMiscRadiationBegins = 999,  // + effect level
    kMiscRadiationKilled = 1006,
    kMiscRadiationHigh = 1007,
    kMiscDetectorLow = 1008,
    kMiscDetectorHigh = 1009,
    kMiscPoisoned = 3000,
    kMiscPoisonTick = 3001,
    kMiscPoisonLess = 3002,
    kMiscPoisonGone = 3003,
    kScriptNameBase = 101,
    // The two bases are 19 apart, so the name of kill type 19 would already fall on the first
    // description.
    kKillTypeNameBase = 1450,
    kKillTypeDescBase = 1469,
};

// Sixty-four animation codes, the last the plain death.
constexpr int kDeathFrameDefault = 63;
// Used when the wanted death picture does not exist for this critter.
constexpr int kDeathFrameFallback = 62;
constexpr int kAnimFellBack = 20;
constexpr int kAnimDeadOnBack = 48;
constexpr int kAnimDeadOnFront = 49;

constexpr uint32_t kRadiationEndDelay = 6048000;  // 7 days
// Ten ticks to the second; 36000 * 24 * 7 gives the 6048000 above.
constexpr uint32_t kTicksPerHour = 36000;


// Added to the bonuses of strength .. agility and healing rate, and to the
// current hit points, while an effect of the level (row - 1) lasts.
struct RadiationEffect {
    // The columns follow stat numbers 0 to 5, so the index here is the offset from kStrengthStat.
    int stats[6];
    int hit_points;
    int healing_rate;
};
constexpr RadiationEffect kRadiationEffects[5] = {
    {{-1, 0, 0, 0, 0, 0}, 0, 0},
    {{-1, 0, 0, 0, 0, -1}, 0, -3},
    {{-2, 0, -1, 0, 0, -2}, -5, -5},
    {{-4, -3, -3, -3, -1, -5}, -15, -10},
    {{-6, -5, -5, -5, -3, -6}, -20, -10},
};
// Must match the number of rows in kRadiationEffects, since level - 1 is the row index.
constexpr int kRadiationLevelMax = 5;
// Five limits divide the range into six bands, which is why the modifiers below have one element
// more.
constexpr int kRadiationBandLimits[5] = {100, 200, 400, 600, 1000};
constexpr int kRadiationBandModifiers[6] = {2, 0, -2, -4, -6, -8};

char g_dude_name[kDudeNameMax + 1] = "None";
// Result of the last sneak roll, 1 or 0. It says nothing about whether the player is sneaking now;
// critter_sneak_working combines it with the flag.
int g_sneak_state = 0;
int32_t g_kills[kKillTypeCount];
MessageList g_script_names;
bool g_script_names_ready = false;
char* g_last_name = nullptr;
char g_empty_text[] = "";

bool is_critter(const Object* obj) { return obj != nullptr && pid_type(obj->pid) == kPidTypeCritter; }

// The block belongs to the prototype, not to the one object, so a write through it reaches
// whatever else uses that pid.
CritterData* critter_data(const Object* critter) {
    Proto* proto = nullptr;
    if (!is_critter(critter) || proto_ptr(critter->pid, &proto) != 0) return nullptr;
    return &proto->critter.data;
}

CritterData* dude_data() {
    Proto* proto = nullptr;
    if (proto_ptr(kPidPlayer, &proto) != 0) return nullptr;
    return &proto->critter.data;
}

// Sums are formed in 64 bits and limited here, because signed overflow in int is undefined.
int clamp_int(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// If the message is not found, nothing is printed.
void show_misc(int number) {
    MessageListItem item;
    item.number = number;
    if (message_search(&misc_message_file, &item)) monitor_print(item.text);
}

// Three fields of an art id: bits 0 to 11, 12 to 15 and 16 to 23. For 0x01142003 they give index
// 3, weapon 2 and animation 20.
int art_index(int fid) { return fid & 0xFFF; }
int art_weapon(int fid) { return (fid >> 12) & 0xF; }
int art_animation(int fid) { return (fid >> 16) & 0xFF; }

// The first rectangle is copied, not joined: a union with the zeroed start value would stretch the
// area to the screen corner.
void add_dirty(Rect* total, bool* any, const Rect& r) {
    if (!*any) {
        *total = r;
        *any = true;
    } else {
        rect_union(total, &r, total);
    }
}

// The three parts of the character file after its data block.
struct CharacterFileRest {
    char name[kDudeNameMax + 1];
    int32_t tags[kTagCount];
    int32_t traits[2];
    int32_t points;
};

// Reads in the order critter_save_dude_file writes: name, tags, traits, points. Values outside -1
// to 17 for tags or -1 to 15 for traits reject the whole file.
bool read_character_rest(XFile* file, CharacterFileRest* rest) {
    // The file holds kDudeNameMax bytes and need not contain a terminator; the extra zeroed byte
    // supplies one.
    std::memset(rest->name, 0, sizeof rest->name);
    if (db_fread(rest->name, 1, kDudeNameMax, file) != static_cast<size_t>(kDudeNameMax)) return false;
    if (db_read_i32_be_array(file, rest->tags, kTagCount) != 0) return false;
    if (db_read_i32_be_array(file, rest->traits, 2) != 0) return false;
    if (db_read_i32_be(file, &rest->points) != 0) return false;
    for (int32_t tag : rest->tags) {
        if (tag < -1 || tag > kSkillMax) return false;
    }
    for (int32_t trait : rest->traits) {
        if (trait < -1 || trait > kTraitMax) return false;
    }
    return true;
}

// The ending events of the critter's radiation, taken out of the queue.
Object* g_end_pending_critter = nullptr;
// The queue passes its filter only an object and the event data, so the critter sought and the
// levels found travel through these variables.
int g_end_pending_levels[8];
int g_end_pending_count = 0;

// Returns 1 for an ending event of the wanted critter, which takes it out of the queue, and 0 to
// leave an event alone. Events that start an illness have ending 0 and stay.
int take_ending(Object* obj, void* data) {
    const RadiationEventData* event = static_cast<const RadiationEventData*>(data);
    if (obj != g_end_pending_critter || event == nullptr || event->ending != 1) return 0;
    if (g_end_pending_count < static_cast<int>(std::size(g_end_pending_levels))) {
        g_end_pending_levels[g_end_pending_count] = event->level;
    }
    g_end_pending_count++;
    return 1;
}

void radiation_apply(Object* critter, int level, bool removing);

// Every pending ending of the critter's radiation goes, and its effect is
// taken back at once.
void radiation_end_pending(Object* critter) {
    g_end_pending_critter = critter;
    g_end_pending_count = 0;
    queue_remove_events_of_type(kQueueRadiation, take_ending);
    g_end_pending_critter = nullptr;
    const int count = std::min<int>(g_end_pending_count, static_cast<int>(std::size(g_end_pending_levels)));
    // Effects are taken back only after the queue walk is over, because radiation_apply can kill
    // the critter and critter_kill edits the queue itself.
    for (int i = 0; i < count; i++) radiation_apply(critter, g_end_pending_levels[i], true);
}

// Adds one table row, or subtracts the same row when removing. Level 2 lowers strength and agility
// by 1 and healing rate by 3, and its removal adds 1, 1 and 3 again. The critter may be dead on
// return, either from lost hit points or from a stat that fell to 0.
void radiation_apply(Object* critter, int level, bool removing) {
    if (!is_critter(critter) || level < 1 || level > kRadiationLevelMax) return;
    const RadiationEffect& row = kRadiationEffects[level - 1];
    const int sign = removing ? -1 : 1;
    if (critter == obj_dude) show_misc(kMiscRadiationBegins + level);
    for (int i = 0; i < 6; i++) {
        const int stat = kStrengthStat + i;
        stat_bonus_store(critter, stat, clamp_int(int64_t{stat_bonus_value(critter, stat)} + sign * row.stats[i]));
    }
    stat_bonus_store(critter, kHealingRateStat,
                     clamp_int(int64_t{stat_bonus_value(critter, kHealingRateStat)} + sign * row.healing_rate));
    // This call can kill. When points are given back, it also limits them to the critter's
    // maximum.
    if (row.hit_points != 0) critter_change_hp(critter, sign * row.hit_points);
    // A critter that is already dead must not reach the second critter_kill below.
    if (critter_check_dead(critter)) return;
    const CritterData* data = critter_data(critter);
    if (data == nullptr) return;
    // A base strength of 4 with no other bonus comes to 4 - 4 = 0 at level 4, which is fatal.
    for (int stat = kStrengthStat; stat <= kAgilityStat; stat++) {
        if (int64_t{data->base_stats[stat]} + data->bonus_stats[stat] <= 0) {
            critter_kill(critter, -1, 1);
            if (critter == obj_dude) show_misc(kMiscRadiationKilled);
            return;
        }
    }
}

// Counts the limits reached. 99 is in band 0, 100 in band 1, 399 in band 2, and 1000 or more in
// band 5.
int radiation_band(int level) {
    int band = 0;
    while (band < 5 && level >= kRadiationBandLimits[band]) band++;
    return band;
}

// The wait after a failed sneak roll. Better skill tries again sooner: from 600 ticks, one minute,
// down to 100 ticks, ten seconds.
uint32_t sneak_delay(int skill) {
    if (skill <= 80) return 600;
    if (skill <= 100) return 400;
    if (skill <= 135) return 300;
    if (skill <= 170) return 200;
    if (skill <= 200) return 150;
    if (skill <= 250) return 120;
    return 100;
}

}  // namespace

// ---- Lifecycle and save blocks

int critter_init() {
    critter_dude_name_reset();
    g_sneak_state = 0;
    std::memset(g_kills, 0, sizeof g_kills);
    if (!message_init(&g_script_names)) {
        debug_printf("\nError: Initing critter name message file!");
        return -1;
    }
    // Set before the load, so critter_exit releases the list even if loading its text fails.
    g_script_names_ready = true;
    if (!message_load(&g_script_names, "game\\scrname.msg")) {
        debug_printf("\nError: Loading critter name message file!");
        return -1;
    }
    return 0;
}

// The message list stays loaded; only values that belong to one game are put back.
int critter_reset() {
    critter_dude_name_reset();
    std::memset(g_kills, 0, sizeof g_kills);
    return 0;
}

// Clearing the flag first makes a second call return 0 without touching the list. g_last_name
// points into the list's text, so it is dropped as well.
int critter_exit() {
    if (!g_script_names_ready) return 0;
    g_script_names_ready = false;
    g_last_name = nullptr;
    return message_exit(&g_script_names) ? 0 : -1;
}

// Writes the sneak result and then the player's data block; critter_load depends on this order.
int critter_save(XFile* file) {
    CritterData* data = dude_data();
    if (file == nullptr || data == nullptr) return -1;
    if (db_write_i32_be(file, g_sneak_state) != 0) return -1;
    return critter_data_to_file(file, data);
}

// Reads everything into locals first, so a file that ends early leaves the current state
// unchanged.
int critter_load(XFile* file) {
    CritterData* data = dude_data();
    if (file == nullptr || data == nullptr) return -1;
    int32_t sneak;
    CritterData scratch;
    if (db_read_i32_be(file, &sneak) != 0) return -1;
    // The structure is read as a plain run of 32-bit words, so CritterData may hold nothing but
    // four-byte fields, in file order.
    if (db_read_i32_be_array(file, reinterpret_cast<int32_t*>(&scratch), sizeof scratch / 4) != 0) return -1;
    g_sneak_state = sneak;
    *data = scratch;
    return 0;
}

int critter_kill_counts_save(XFile* file) {
    if (file == nullptr) return -1;
    return db_write_i32_be_array(file, g_kills, kKillTypeCount) == 0 ? 0 : -1;
}

// The number of words is fixed by kKillTypeCount, so changing that constant changes the save
// layout.
int critter_kill_counts_load(XFile* file) {
    if (file == nullptr) return -1;
    int32_t scratch[kKillTypeCount];
    if (db_read_i32_be_array(file, scratch, kKillTypeCount) != 0) return -1;
    std::memcpy(g_kills, scratch, sizeof g_kills);
    return 0;
}

// ---- Character data and the character file

void critter_data_copy(CritterData* dst, const CritterData* src) {
    if (dst != nullptr && src != nullptr) std::memcpy(dst, src, sizeof *dst);
}

// Only the last word may be missing, and it then becomes 0. Failure on an earlier word returns -1
// with the caller's data untouched.
int critter_data_from_file(XFile* file, CritterData* data) {
    if (file == nullptr || data == nullptr) return -1;
    constexpr int kWords = sizeof(CritterData) / sizeof(int32_t);
    int32_t words[kWords];
    if (db_read_i32_be_array(file, words, kWords - 1) != 0) return -1;
    // Older files end before the unarmed damage type.
    if (db_read_i32_be(file, &words[kWords - 1]) != 0) words[kWords - 1] = 0;
    std::memcpy(data, words, sizeof words);
    return 0;
}

int critter_data_to_file(XFile* file, const CritterData* data) {
    if (file == nullptr || data == nullptr) return -1;
    return db_write_i32_be_array(file, reinterpret_cast<const int32_t*>(data), sizeof(CritterData) / 4);
}

// Nothing is applied until the whole file has been read and checked, so a bad file leaves the
// current player as it was.
int critter_load_dude_file(const char* path) {
    CritterData* data = dude_data();
    if (path == nullptr || data == nullptr) return -1;
    XFile* file = db_fopen(path, "rb");
    if (file == nullptr) return -1;
    CritterData scratch;
    CharacterFileRest rest;
    // The full block is required here, unlike in critter_data_from_file: the name follows
    // directly, so a missing last word would shift all the rest.
    const bool ok = db_read_i32_be_array(file, reinterpret_cast<int32_t*>(&scratch), sizeof scratch / 4) == 0 &&
                    read_character_rest(file, &rest);
    db_fclose(file);
    if (!ok) return -1;

    // These four fields are set to fixed values, whatever the file contains.
    scratch.base_stats[kDamageResistance5Stat] = 100;
    scratch.body_type = 0;
    scratch.experience = 0;
    scratch.kill_type = 0;
    *data = scratch;
    critter_set_dude_name(rest.name);
    int tags[kTagCount];
    std::copy(std::begin(rest.tags), std::end(rest.tags), tags);
    skill_tagged_set(tags, kTagCount);
    trait_set_selected(rest.traits[0], rest.traits[1]);
    CharEditSetCharacterPoints(rest.points);
    return 0;
}

int critter_save_dude_file(const char* path) {
    CritterData* data = dude_data();
    if (path == nullptr || data == nullptr) return -1;
    XFile* file = db_fopen(path, "wb");
    if (file == nullptr) return -1;
    // The name field has a fixed size and is padded with zeros; a name of full length is written
    // without a terminator.
    char name[kDudeNameMax] = {};
    std::memcpy(name, g_dude_name, strnlen(g_dude_name, kDudeNameMax));
    int tags[kTagCount];
    skill_tagged_get(tags, kTagCount);
    int32_t tag_words[kTagCount];
    std::copy(std::begin(tags), std::end(tags), tag_words);
    int traits[2];
    trait_get_selected(&traits[0], &traits[1]);
    const int32_t trait_words[2] = {traits[0], traits[1]};
    const bool ok = critter_data_to_file(file, data) == 0 &&
                    db_fwrite(name, 1, kDudeNameMax, file) == static_cast<size_t>(kDudeNameMax) &&
                    db_write_i32_be_array(file, tag_words, kTagCount) == 0 &&
                    db_write_i32_be_array(file, trait_words, 2) == 0 &&
                    db_write_i32_be(file, CharEditCharacterPoints()) == 0;
    // The file is closed even after a failed write, and a failed close also makes the save fail.
    const bool closed = db_fclose(file) == 0;
    return ok && closed ? 0 : -1;
}

// ---- Names

char* critter_display_name(Object* critter) {
    // The sources are tried in order: the player's own name, the script's name, then the
    // prototype's name. A null critter gets the prototype name for -1.
    if (critter != nullptr && critter == obj_dude) return g_dude_name;
    if (critter == nullptr) return proto_get_name(-1);
    // The script index is fetched from the script record on first need and kept in the object, so
    // later calls skip the lookup.
    if (critter->script_index == -1 && critter->script_id != -1) {
        ScriptRecord* record;
        if (scr_ptr(critter->script_id, &record) != -1) critter->script_index = record->script_index;
    }
    if (critter->script_index != -1 && g_script_names_ready) {
        MessageListItem item;
        item.number = kScriptNameBase + critter->script_index;
        // An empty text is treated like a missing one and falls through to the prototype name.
        // Script index 0 looks up message 101.
        if (message_search(&g_script_names, &item) && item.text != nullptr && item.text[0] != 0) {
            g_last_name = item.text;
            return g_last_name;
        }
    }
    return proto_get_name(critter->pid);
}

// A name that is too long is refused, not shortened. strnlen looks at no more than one character
// past the limit, which is enough to decide.
int critter_set_dude_name(const char* name) {
    if (name == nullptr || strnlen(name, kDudeNameMax + 1) > static_cast<size_t>(kDudeNameMax)) return -1;
    std::memset(g_dude_name, 0, sizeof g_dude_name);
    std::memcpy(g_dude_name, name, std::strlen(name));
    return 0;
}

void critter_dude_name_reset() { critter_set_dude_name("None"); }

// ---- Current values

int critter_current_hp(Object* critter) { return is_critter(critter) ? critter->data.critter.hp : 0; }

int critter_poison_level(Object* critter) { return is_critter(critter) ? critter->data.critter.poison : 0; }

int critter_radiation_level(Object* critter) {
    return is_critter(critter) ? critter->data.critter.radiation : 0;
}

// Limits gains to the maximum and kills at 0 or below. With 10 of 30 points, +25 gives 30, while
// -15 gives -5 and critter_kill then sets the points to 0.
int critter_change_hp(Object* critter, int delta) {
    if (!is_critter(critter)) return 0;
    const int max = stat_value(critter, kMaxHitPointsStat);
    int64_t hp = int64_t{critter->data.critter.hp} + delta;
    if (hp > max) hp = max;
    critter->data.critter.hp = clamp_int(hp);
    // The dead flag keeps a later loss on a corpse from running critter_kill again.
    if (critter->data.critter.hp <= 0 && (critter->data.critter.combat.damage_flags & kDamageDead) == 0) {
        critter_kill(critter, -1, 1);
    }
    return 0;
}

// Handles the player only; other critters get -1. Resistance weakens gains but not cures: +20 at
// 25 percent resistance adds 15.
int critter_change_poison(Object* critter, int delta) {
    if (critter == nullptr || critter != obj_dude) return -1;
    int64_t change = delta;
    if (delta > 0) {
        change -= change * stat_value(critter, kPoisonResistanceStat) / 100;
    } else if (delta < 0 && critter->data.critter.poison <= 0) {
        // A cure with no poison to cure ends here, without a message or an update.
        return 0;
    }
    const int level = clamp_int(int64_t{critter->data.critter.poison} + change);
    if (level > 0) {
        critter->data.critter.poison = level;
        // The pending tick is replaced, so repeated doses do not stack up several ticks.
        queue_remove_object_events_of_type(critter, kQueuePoison);
        // Past level 100 the formula gives no delay at all; the tick would
        // run again in the same pass, or wrap round to years.
        const int64_t delay = std::max<int64_t>(1, 5050 - int64_t{50} * level);
        // Stronger poison ticks sooner: level 20 waits 5050 - 1000 = 4050 ticks and level 100
        // waits 50. At 101 the formula reaches 0, which is raised to 1.
        queue_add_event(static_cast<uint32_t>(delay), critter, nullptr, kQueuePoison);
        show_misc(delta < 0 ? kMiscPoisonLess : kMiscPoisoned);
    } else {
        critter->data.critter.poison = 0;
        show_misc(kMiscPoisonGone);
    }
    intface_update_indicators();
    return 0;
}

// Changes the player's level and reports it. It does not cause illness itself: a gain only sets
// the flag that critter_radiation_sickness_check looks for.
int critter_change_radiation(Object* critter, int delta) {
    if (critter == nullptr || critter != obj_dude) return -1;
    int64_t result = delta;
    if (delta > 0) {
        result -= result * stat_value(critter, kRadiationResistanceStat) / 100;
        if (result > 0) {
            CritterData* data = dude_data();
            if (data != nullptr) data->flags |= 1u << kDudeStateRadiationCheck;
        }
    }
    if (result > 0) {
        Object* hands[2] = {inven_item_in_left_hand(critter), inven_item_in_right_hand(critter)};
        // One switched-on detector in either hand is enough, and the break keeps a second one from
        // repeating the message.
        for (Object* item : hands) {
            if (item != nullptr && (item->pid == kPidDetector || item->pid == kPidDetectorOn) &&
                item_device_is_on(item)) {
                show_misc(result <= 5 ? kMiscDetectorLow : kMiscDetectorHigh);
                break;
            }
        }
    }
    if (result > 9) show_misc(kMiscRadiationHigh);
    // Removal stops at 0, and the sum is limited before it goes back to int.
    critter->data.critter.radiation = clamp_int(std::max<int64_t>(0, critter->data.critter.radiation + result));
    intface_update_indicators();
    return 0;
}

// Makes one endurance roll for the gains since the last check, and schedules an illness only if it
// is worse than the one found in the queue. Clearing the flag at the end keeps later calls from
// rolling again until new radiation arrives.
void critter_radiation_sickness_check(Object* critter) {
    if (critter == nullptr || critter != obj_dude || !critter_dude_flag_test(kDudeStateRadiationCheck)) return;
    // Both starting and ending events are counted, so an illness already under way is seen through
    // its pending ending. The last event walked sets the level.
    int current = 0;
    for (void* data = queue_first_object_event_data(critter, kQueueRadiation); data != nullptr;
         data = queue_next_object_event_data(critter, kQueueRadiation)) {
        current = static_cast<RadiationEventData*>(data)->level;
    }
    const int band = radiation_band(critter->data.critter.radiation);
    int level = band;
    // At radiation 450 the band is 3 and the modifier -4: a successful roll gives level 3, a
    // failed one level 4. In band 0 a success gives 0, and nothing is scheduled.
    if (stat_roll_check(critter, kEnduranceStat, kRadiationBandModifiers[band], nullptr) < ROLL_SUCCESS) {
        level++;
    }
    // The effect table ends at level 5; a failed roll at the top band stays there.
    level = std::min(level, kRadiationLevelMax);
    if (current < level) {
        RadiationEventData* data = static_cast<RadiationEventData*>(internal_malloc(sizeof(RadiationEventData)));
        if (data != nullptr) {
            data->level = level;
            data->ending = 0;
            // The illness begins 4 to 18 hours later, that is after 144000 to 648000 ticks.
            const uint32_t delay = kTicksPerHour * static_cast<uint32_t>(roll_random_range(4, 18));
            // If the queue refuses the event, the data still belongs to this function.
            if (queue_add_event(delay, critter, data, kQueueRadiation) != 0) internal_free(data);
        }
    }
    critter_dude_flag_clear(kDudeStateRadiationCheck);
}

// ---- Death and kills

int critter_kill(Object* critter, int death_frame, int redraw) {
    // Picks a corpse picture, changes the object's look and flags, removes its script and drug
    // events, and then destroys hidden items. The changed areas are gathered into one rectangle
    // and redrawn at the end if asked for.
    if (!is_critter(critter)) return 0;
    partyMemberRemove(critter);

    Rect dirty = {};
    bool any = false;
    Rect r;
    const int index = art_index(critter->fid);
    const int weapon = art_weapon(critter->fid);
    int fid;
    if (critter_is_lying_down(critter)) {
        // A critter already on the ground keeps its side: animation 20 leads to corpse 48, others
        // to 49. If no picture exists for 49, 48 is used instead.
        const int animation = art_animation(critter->fid) == kAnimFellBack ? kAnimDeadOnBack : kAnimDeadOnFront;
        fid = art_id(kArtTypeCritters, index, animation, weapon, critter->rotation + 1);
        if (animation == kAnimDeadOnFront && !art_exists(fid)) {
            fid = art_id(kArtTypeCritters, index, kAnimDeadOnBack, weapon, critter->rotation + 1);
        }
    } else {
        // -1 asks for the default death and is not reported; other values outside 0 to 63 are
        // logged and get the same default.
        if (death_frame == -1) {
            death_frame = kDeathFrameDefault;
        } else if (death_frame < 0 || death_frame > kDeathFrameDefault) {
            debug_printf("\nError: Critter Kill: death_frame out of range!");
            death_frame = kDeathFrameDefault;
        }
        fid = art_id(kArtTypeCritters, index, death_frame, weapon, critter->rotation + 1);
        // The filter can change the id, so the test for existing art has to follow it.
        obj_apply_violence_filter(&fid);
        if (!art_exists(fid)) {
            debug_printf("\nError: Critter Kill: Can't match fid!");
            fid = art_id(kArtTypeCritters, index, kDeathFrameFallback, weapon, critter->rotation + 1);
        }
    }
    if (obj_set_fid(critter, fid, &r) == 0) add_dirty(&dirty, &any, r);
    if (obj_set_frame(critter, 0, &r) == 0) add_dirty(&dirty, &any, r);

    // Prototypes with this flag go on blocking their tile after death and are not made flat.
    if (!critter_proto_flag_test(critter->pid, kCritterNoFlatten)) {
        critter->flags |= kObjectNoBlock;
        // The call is a toggle, so it must be skipped for an object that is already flat.
        if ((critter->flags & kObjectFlat) == 0 && obj_toggle_flat(critter, &r) == 0) add_dirty(&dirty, &any, r);
    }
    if (obj_turn_off_light(critter, &r) == 0) add_dirty(&dirty, &any, r);
    // Points and flag are set before scripts and items are dealt with, so whatever runs from there
    // sees a dead critter and critter_change_hp does not kill it twice.
    critter->data.critter.hp = 0;
    critter->data.critter.combat.damage_flags |= kDamageDead;
    if (critter->script_id != -1) {
        scr_remove(critter->script_id);
        critter->script_id = -1;
    }
    // Only drug events are dropped here. A knockout event that comes due later finds the critter
    // dead and does nothing.
    queue_remove_object_events_of_type(critter, kQueueDrugEffect);
    // The hidden items' destroy procedures may take the critter away.
    const ObjectHandle handle = obj_handle(critter);
    // Taken now because the object may be gone after item_destroy_hidden and could no longer be
    // read.
    const int elevation = critter->elevation;
    const bool player = critter == obj_dude;
    item_destroy_hidden(critter);
    // The handle tells whether the object still exists without touching it. If not, the redraw
    // relies on the saved elevation.
    if (obj_from_handle(handle) == nullptr) {
        if (redraw && any) tile_refresh_rect(&dirty, elevation);
        return 0;
    }

    if (redraw && any) tile_refresh_rect(&dirty, critter->elevation);
    if (player) {
        endgameSetupDeathEnding(0);
        // Leave the game loop; it shows the death screen on its way out.
        game_loop_exit = 2;
    }
    return 0;
}

// The count stops at the largest 32-bit value instead of wrapping to a negative one.
int critter_kill_count_inc(int kill_type) {
    if (kill_type < 0 || kill_type >= kKillTypeCount) return -1;
    if (g_kills[kill_type] < INT32_MAX) g_kills[kill_type]++;
    return 0;
}

int critter_kills_of_type(int kill_type) {
    if (kill_type < 0 || kill_type >= kKillTypeCount) return 0;
    return g_kills[kill_type];
}

// The player's type comes from the gender stat, as critter_load_dude_file stores 0 for the kill
// type. A critter whose prototype is not found gets 0, and an object that is no critter gets -1.
int critter_kill_type(Object* critter) {
    if (!is_critter(critter)) return -1;
    if (critter == obj_dude) return stat_value(critter, kGenderStat) == 1 ? kKillTypeWoman : kKillTypeMan;
    const CritterData* data = critter_data(critter);
    return data != nullptr ? data->kill_type : 0;
}

// Below -1 the result is null; for -1, a type past the end or a missing message it is
// g_empty_text. Kill type 3 reads message 1453.
char* critter_kill_type_name(int kill_type) {
    if (kill_type < -1) return nullptr;
    if (kill_type == -1 || kill_type >= kKillTypeCount) return g_empty_text;
    char* text = proto_main_message(kKillTypeNameBase + kill_type);
    return text != nullptr ? text : g_empty_text;
}

// Follows the same rules as critter_kill_type_name with the other base, so kill type 3 reads
// message 1472.
char* critter_kill_type_desc(int kill_type) {
    if (kill_type < -1) return nullptr;
    if (kill_type == -1 || kill_type >= kKillTypeCount) return g_empty_text;
    char* text = proto_main_message(kKillTypeDescBase + kill_type);
    return text != nullptr ? text : g_empty_text;
}

int critter_kill_experience(Object* critter) {
    const CritterData* data = critter_data(critter);
    return data != nullptr ? data->experience : 0;
}

int critter_body_type(Object* critter) {
    if (critter == nullptr) {
        debug_printf("\nError: critter_body_type: pobj was NULL!");
        return 0;
    }
    const CritterData* data = critter_data(critter);
    return data != nullptr ? data->body_type : 0;
}

// A stored type outside the range counts as 0, so the result stays below kArmorDamageTypes.
int critter_unarmed_damage_type(Object* critter) {
    const CritterData* data = critter_data(critter);
    if (data == nullptr || data->damage_type < 0 || data->damage_type >= kArmorDamageTypes) return 0;
    return data->damage_type;
}

// Gives 14 points for each full three hours: 8 hours give 2 * 14 = 28 and 2 hours give none. The
// fleeing flag is cleared even if there was nothing to heal.
int critter_heal_for_hours(Object* critter, int hours) {
    if (!is_critter(critter)) return -1;
    if (critter->data.critter.hp < stat_value(critter, kMaxHitPointsStat)) {
        critter_change_hp(critter, clamp_int(int64_t{hours / 3} * 14));
    }
    critter->data.critter.combat.combat_flags &= ~kCombatFleeing;
    return 0;
}

// ---- Predicates

int critter_able_to_act(Object* critter) {
    if (!is_critter(critter)) return 0;
    return (critter->data.critter.combat.damage_flags & (kDamageKnockedOut | kDamageDead | kDamageLosesNextTurn)) == 0 ? 1 : 0;
}

// Hit points and flag are tested separately, because either can show death without the other. An
// object that is no critter counts as not dead.
int critter_check_dead(Object* critter) {
    if (!is_critter(critter)) return 0;
    if (critter->data.critter.hp <= 0) return 1;
    return (critter->data.critter.combat.damage_flags & kDamageDead) != 0 ? 1 : 0;
}

int critter_is_crippled(Object* critter) {
    if (!is_critter(critter)) return 0;
    return (critter->data.critter.combat.damage_flags & kCrippledOrBlind) != 0 ? 1 : 0;
}

// The animation is tested as well as the flags, so corpses count: 48, 49 and the default death
// frame 63 all lie in the second range.
int critter_is_lying_down(Object* critter) {
    if (!is_critter(critter)) return 0;
    if ((critter->data.critter.combat.damage_flags & (kDamageKnockedOut | kDamageKnockedDown)) != 0) return 1;
    const int animation = art_animation(critter->fid);
    return (animation >= 20 && animation <= 35) || (animation >= 48 && animation <= 63) ? 1 : 0;
}

// ---- The player's state

void critter_dude_flag_set(int bit) {
    // The argument is a bit number, not a mask: 3 sets the value 8. Numbers outside 0 to 31 are
    // refused, as such a shift is undefined.
    CritterData* data = dude_data();
    if (data == nullptr || bit < 0 || bit > 31) return;
    data->flags |= 1u << bit;
    // Starting to sneak makes the first roll at once, and that call also queues the next one.
    if (bit == kDudeStateSneaking) critter_sneak_event(obj_dude, nullptr);
    intface_update_indicators();
}

void critter_dude_flag_clear(int bit) {
    CritterData* data = dude_data();
    if (data == nullptr || bit < 0 || bit > 31) return;
    data->flags &= ~(1u << bit);
    // The sneak event queues its own successor, so removing the pending one ends the chain.
    if (bit == kDudeStateSneaking) queue_remove_object_events_of_type(obj_dude, kQueueSneak);
    intface_update_indicators();
}

void critter_dude_flag_toggle(int bit) {
    if (critter_dude_flag_test(bit)) {
        critter_dude_flag_clear(bit);
    } else {
        critter_dude_flag_set(bit);
    }
}

int critter_dude_flag_test(int bit) {
    const CritterData* data = dude_data();
    if (data == nullptr || bit < 0 || bit > 31) return 0;
    return (data->flags & (1u << bit)) != 0 ? 1 : 0;
}

// The roll result outlives the sneaking, so the flag is asked first.
int critter_sneak_working() { return critter_dude_flag_test(kDudeStateSneaking) ? g_sneak_state : 0; }

// ---- Attackers and rest

int critter_note_attacker(Object* critter, Object* attacker) {
    // Records who struck the critter last. The attacker is checked by the type in its art id, the
    // critter by its pid; a critter argument that is something else is passed over with 0.
    if (critter == nullptr) return -1;
    if (attacker != nullptr && ((attacker->fid >> 24) & 0xF) != kArtTypeCritters) return -1;
    if (!is_critter(critter)) return 0;
    if (attacker != nullptr && attacker->data.critter.combat.team == critter->data.critter.combat.team) {
        // A hit from the same team is overlooked after a successful intelligence roll. If the roll
        // fails, it is still overlooked when both belong to the party.
        if (stat_roll_check(critter, kIntelligenceStat, -1, nullptr) >= ROLL_SUCCESS) return 0;
        if (partyMemberHasObject(critter) && partyMemberHasObject(attacker)) return 0;
    }
    critter->data.critter.combat.who_hit_me = obj_handle(attacker);
    if (attacker != nullptr && attacker == obj_dude) reaction_set_value(critter, -3);
    return 0;
}

// Rest is refused if a living critter on the player's elevation has the player recorded as its
// last attacker. Where the map forbids rest, a living critter of another team is enough to refuse
// it. Without a player the answer is 1.
int critter_can_rest() {
    if (obj_dude == nullptr) return 1;
    const int elevation = obj_dude->elevation;
    const int rest_allowed = wmCurrentMapCanRestHere(elevation);
    Object** critters = nullptr;
    const int count = obj_list_of_type(-1, elevation, kArtTypeCritters, &critters);
    int answer = 1;
    for (int i = 0; i < count && answer == 1; i++) {
        Object* critter = critters[i];
        if (critter == obj_dude || critter_check_dead(critter)) continue;
        if (obj_from_handle(critter->data.critter.combat.who_hit_me) == obj_dude) answer = 0;
        if (!rest_allowed && critter->data.critter.combat.team != obj_dude->data.critter.combat.team) answer = 0;
    }
    if (count > 0) obj_free_list(critters);
    return answer;
}

// One crippled leg makes movement four times as dear and two make it eight times: a cost of 3
// becomes 12 or 24.
int critter_move_cost(Object* critter, int cost) {
    if (!is_critter(critter)) return cost;
    const uint32_t flags = critter->data.critter.combat.damage_flags;
    const bool left = (flags & kDamageCrippledLeftLeg) != 0;
    const bool right = (flags & kDamageCrippledRightLeg) != 0;
    if (left && right) return clamp_int(int64_t{cost} * 8);
    if (left || right) return clamp_int(int64_t{cost} * 4);
    return cost;
}

int critter_over_carry_weight(Object* critter) {
    if (!is_critter(critter)) return 0;
    // A load exactly at the limit is not yet too heavy.
    return item_inventory_weight(critter) > stat_value(critter, kCarryWeightStat) ? 1 : 0;
}

int critter_fleeing_test(Object* critter) {
    if (!is_critter(critter)) return 0;
    return (critter->data.critter.combat.combat_flags & kCombatFleeing) != 0 ? 1 : 0;
}

// Returns the matching bits themselves, not 1, so callers should test for non-zero. A prototype
// that cannot be found has no flags.
int critter_proto_flag_test(int pid, int mask) {
    if (pid == -1 || pid_type(pid) != kPidTypeCritter) return 0;
    Proto* proto;
    if (proto_ptr(pid, &proto) != 0) return 0;
    return static_cast<int>(proto->critter.data.flags & static_cast<uint32_t>(mask));
}

// ---- Timed events

int critter_knockout_event(Object* critter, void*) {
    // Waking does not mean standing: the critter goes from knocked out to knocked down. Outside
    // combat it gets up at once; during combat it is only marked through combat_flags.
    if (!is_critter(critter) || critter_check_dead(critter)) return 0;
    CombatData& combat = critter->data.critter.combat;
    combat.damage_flags = (combat.damage_flags & ~kDamageKnockedOut) | kDamageKnockedDown;
    if ((combat_state & 1) != 0) {
        combat.combat_flags |= kCombatJoin;
    } else {
        anim_stand_up(critter);
    }
    return 0;
}

// Puts the critter on its feet without playing an animation: both flags are cleared and the art id
// is rebuilt with animation 0 at frame 0.
int critter_knockout_event_filter(Object* critter, void*) {
    if (!is_critter(critter) || critter_check_dead(critter)) return 0;
    critter->data.critter.combat.damage_flags &= ~(kDamageKnockedOut | kDamageKnockedDown);
    const int fid = art_id(kArtTypeCritters, art_index(critter->fid), 0, art_weapon(critter->fid),
                           critter->rotation + 1);
    Rect r;
    if (obj_set_fid(critter, fid, &r) == 0) tile_refresh_rect(&r, critter->elevation);
    obj_set_frame(critter, 0, nullptr);
    return 0;
}

// One tick lowers the poison by 2 and the hit points by 1. critter_change_poison queues the next
// tick as long as some poison is left: level 20 drops to 18, and the next wait is 4150 ticks. The
// result is 1 once 5 or fewer hit points remain.
int critter_poison_event(Object* critter, void*) {
    if (critter == nullptr || critter != obj_dude) return 0;
    critter_change_poison(critter, -2);
    critter_change_hp(critter, -1);
    intface_update_hp(0);
    show_misc(kMiscPoisonTick);
    return critter->data.critter.hp <= 5 ? 1 : 0;
}

// An illness arrives as two events: the first applies the effect and queues the second, which
// takes the same level back seven days later.
int critter_radiation_event(Object* critter, void* data) {
    const RadiationEventData* event = static_cast<const RadiationEventData*>(data);
    if (!is_critter(critter) || event == nullptr) return 1;
    if (event->ending == 0) {
        // Must run before the new ending is queued, or it would find that one too and take back an
        // effect not yet applied.
        radiation_end_pending(critter);
        RadiationEventData* ending = static_cast<RadiationEventData*>(internal_malloc(sizeof(RadiationEventData)));
        if (ending != nullptr) {
            ending->level = event->level;
            ending->ending = 1;
            if (queue_add_event(kRadiationEndDelay, critter, ending, kQueueRadiation) != 0) internal_free(ending);
        }
        // Comes last because it can kill the critter; by then the ending is already in the queue.
        radiation_apply(critter, event->level, false);
    } else {
        radiation_apply(critter, event->level, true);
    }
    return 1;
}

// Expects level and ending in the order critter_radiation_write stores them. On success the caller
// receives a newly allocated block; on failure the output pointer is not written.
int critter_radiation_read(XFile* file, void** data) {
    if (file == nullptr || data == nullptr) return -1;
    int32_t words[2];
    if (db_read_i32_be_array(file, words, 2) != 0) return -1;
    // The level picks a row of the effect table.
    if (words[0] < 1 || words[0] > kRadiationLevelMax || (words[1] != 0 && words[1] != 1)) return -1;
    RadiationEventData* event = static_cast<RadiationEventData*>(internal_malloc(sizeof(RadiationEventData)));
    if (event == nullptr) return -1;
    event->level = words[0];
    event->ending = words[1];
    *data = event;
    return 0;
}

int critter_radiation_write(XFile* file, void* data) {
    const RadiationEventData* event = static_cast<const RadiationEventData*>(data);
    if (file == nullptr || event == nullptr) return -1;
    const int32_t words[2] = {event->level, event->ending};
    return db_write_i32_be_array(file, words, 2) == 0 ? 0 : -1;
}

// Rolls for the player whatever object is passed in. Success holds for 600 ticks; after a failure
// the wait depends on skill, for example 400 ticks at skill 90.
int critter_sneak_event(Object*, void*) {
    if (obj_dude == nullptr) return 0;
    const int skill = skill_value(obj_dude, kSneakSkill);
    uint32_t delay;
    if (skill_check(obj_dude, kSneakSkill, 0, nullptr) >= ROLL_SUCCESS) {
        g_sneak_state = 1;
        delay = 600;
    } else {
        g_sneak_state = 0;
        delay = sneak_delay(skill);
    }
    // Queuing itself again keeps the rolls coming until critter_dude_flag_clear removes the event.
    queue_add_event(delay, obj_dude, nullptr, kQueueSneak);
    return 0;
}

int critter_sneak_event_filter(Object*, void*) {
    // The filter runs while the queue is being walked, so the bit is cleared
    // here rather than through critter_dude_flag_clear, which edits the queue.
    CritterData* data = dude_data();
    if (data != nullptr) data->flags &= ~(1u << kDudeStateSneaking);
    intface_update_indicators();
    return 1;
}
