/*
 * Keeps the player's two chosen traits and turns them into names, pictures and numeric adjustments
 * for stats and skills. The choice lives in g_selected, where -1 marks an empty slot, and the
 * adjusters look at it through trait_is_selected on every call, so a changed choice counts from
 * the next query. The texts come from a message list that trait_init loads and trait_exit
 * releases; before the one and after the other the text functions answer NULL.
 */
#include "game/trait.h"

#include <cstdint>

#include "game/message.h"
#include "game/object.h"
#include "game/skill.h"
#include "game/stat.h"
#include "plib/db.h"

namespace {

// Indexed by trait number, so the order must follow the trait numbering, as must the offsets added
// to the two message bases.
constexpr int kPictures[kTraitCount] = {55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 94, 69, 70};
constexpr int kNameMessageBase = 100;
constexpr int kDescriptionMessageBase = 200;

constexpr int kTraitHealingOverResistance = 0;
constexpr int kTraitStrongAndSlow = 1;
constexpr int kTraitNimbleAndLight = 2;
constexpr int kTraitCriticalChance = 4;
constexpr int kTraitQuickUnguarded = 5;
constexpr int kTraitHardBlows = 6;
constexpr int kTraitGentle = 10;
constexpr int kTraitAllStats = 15;

MessageList g_messages;
bool g_messages_loaded;
int g_selected[kTraitSlots] = {-1, -1};

bool valid_trait(int trait) { return trait >= 0 && trait < kTraitCount; }

}  // namespace

// The choice is emptied first, so a failed message load still leaves no trait selected. A repeated
// call releases the list of the earlier one before loading again.
int trait_init() {
    trait_reset();
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages_loaded = false;
    if (message_init(&g_messages) != 1) return -1;
    if (message_load(&g_messages, "game\\trait.msg") != 1) {
        message_exit(&g_messages);
        return -1;
    }
    g_messages_loaded = true;
    return 0;
}

int trait_reset() {
    g_selected[0] = -1;
    g_selected[1] = -1;
    return 0;
}

int trait_exit() {
    if (g_messages_loaded) message_exit(&g_messages);
    g_messages_loaded = false;
    return 0;
}

int trait_save(XFile* file) { return db_write_i32_be_array(file, g_selected, kTraitSlots); }

// Both slots are read and checked in a local array before g_selected changes, so a short or
// refused block leaves the present choice whole.
int trait_load(XFile* file) {
    int32_t slots[kTraitSlots];
    if (db_read_i32_be_array(file, slots, kTraitSlots) != 0) return -1;
    for (int32_t trait : slots) {
        if (trait != -1 && !valid_trait(trait)) return -1;
    }
    g_selected[0] = slots[0];
    g_selected[1] = slots[1];
    return 0;
}

// Stores the numbers unchecked, unlike trait_load; a number outside the range would match no test
// here and get no name.
void trait_set_selected(int trait1, int trait2) {
    g_selected[0] = trait1;
    g_selected[1] = trait2;
}

void trait_get_selected(int* trait1, int* trait2) {
    if (trait1 != nullptr) *trait1 = g_selected[0];
    if (trait2 != nullptr) *trait2 = g_selected[1];
}

int trait_is_selected(int trait) { return g_selected[0] == trait || g_selected[1] == trait ? 1 : 0; }

char* trait_name(int trait) {
    if (!valid_trait(trait) || !g_messages_loaded) return nullptr;
    return message_text(&g_messages, kNameMessageBase + trait);
}

char* trait_description(int trait) {
    if (!valid_trait(trait) || !g_messages_loaded) return nullptr;
    return message_text(&g_messages, kDescriptionMessageBase + trait);
}

int trait_picture(int trait) { return valid_trait(trait) ? kPictures[trait] : 0; }

// Effects on one stat add up: strength with both kTraitAllStats and kTraitStrongAndSlow gives 1 +
// 2 = 3. A stat without a case gives 0.
int trait_adjust_stat(int stat) {
    const bool gifted = trait_is_selected(kTraitAllStats);
    int adjustment = 0;
    switch (stat) {
        case kStatStrength:
            if (gifted) adjustment += 1;
            if (trait_is_selected(kTraitStrongAndSlow)) adjustment += 2;
            break;
        case kStatPerception:
        case kStatEndurance:
        case kStatCharisma:
        case kStatIntelligence:
        case kStatLuck:
            if (gifted) adjustment += 1;
            break;
        case kStatAgility:
            if (gifted) adjustment += 1;
            if (trait_is_selected(kTraitNimbleAndLight)) adjustment += 1;
            break;
        case kStatMaxActionPoints:
            if (trait_is_selected(kTraitStrongAndSlow)) adjustment -= 2;
            break;
        case kStatArmorClass:
            // Subtracting the base value cancels just that part: a base of 6 gives -6.
            if (trait_is_selected(kTraitQuickUnguarded)) adjustment -= stat_proto_base(obj_dude, kStatArmorClass);
            break;
        case kStatMeleeDamage:
            if (trait_is_selected(kTraitHardBlows)) adjustment += 4;
            break;
        case kStatCarryWeight:
            // Ten units of weight go for each point of base strength: strength 6 gives -60.
            if (trait_is_selected(kTraitNimbleAndLight)) adjustment -= 10 * stat_proto_base(obj_dude, kStatStrength);
            break;
        case kStatSequence:
            if (trait_is_selected(kTraitQuickUnguarded)) adjustment += 5;
            break;
        case kStatHealingRate:
            if (trait_is_selected(kTraitHealingOverResistance)) adjustment += 2;
            break;
        case kStatCriticalChance:
            if (trait_is_selected(kTraitCriticalChance)) adjustment += 10;
            break;
        case kStatBetterCriticals:
            if (trait_is_selected(kTraitHardBlows)) adjustment -= 30;
            break;
        case kStatRadiationResistance:
        case kStatPoisonResistance:
            if (trait_is_selected(kTraitHealingOverResistance)) adjustment -= stat_proto_base(obj_dude, stat);
            break;
        default:
            break;
    }
    return adjustment;
}

int trait_adjust_skill(int skill) {
    int adjustment = 0;
    if (trait_is_selected(kTraitAllStats)) adjustment -= 10;
    if (trait_is_selected(kTraitGentle)) {
        // The range test relies on the combat skills being numbered in one run from light guns to
        // throwing. With both traits light guns get -10 - 10 = -20, and first aid -10 + 15 = 5.
        if (skill >= kSkillLightGuns && skill <= kSkillThrowing) adjustment -= 10;
        if (skill == kSkillFirstAid || skill == kSkillDoctor || skill == kSkillPersuasion || skill == kSkillBarter) {
            adjustment += 15;
        }
    }
    return adjustment;
}
