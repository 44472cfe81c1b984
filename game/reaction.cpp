/*
 * Keeps a critter's reaction in a script local variable and sorts such values into three brackets.
 */
#include "game/reaction.h"

#include "game/object_types.h"
#include "game/scripts.h"

namespace {
constexpr int kReactionVariable = 0;
}  // namespace

int reaction_set_value(Object* critter, int value) {
    if (critter != nullptr) scr_set_local_var(critter->script_id, kReactionVariable, value);
    return 0;
}

int reaction_get_value(Object* critter) {
    if (critter == nullptr) return -1;
    // Starts at -1 because scr_get_local_var answers 0 without touching value when the script has
    // no local variables.
    int value = -1;
    if (scr_get_local_var(critter->script_id, kReactionVariable, &value) == -1) return -1;
    return value;
}

int reaction_bracket_of(int value) {
    if (value <= -10) return kReactionBad;
    if (value <= 10) return kReactionNeutral;
    return kReactionGood;
}
