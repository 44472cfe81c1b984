// What the sources of the combat AI share: small queries of a critter's
// combat record. Nothing outside game/combatai*.cpp includes it.
#pragma once

#include "game/combat.h"
#include "game/combatai.h"
#include "game/critter.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/stat.h"

namespace combatai_detail {

inline bool is_critter(const Object* obj) { return obj != nullptr && pid_type(obj->pid) == kPidTypeCritter; }
inline CombatData& cd(Object* critter) { return critter->data.critter.combat; }
inline bool is_dead(Object* critter) { return (cd(critter).damage_flags & kDamageDead) != 0; }
inline bool alive(Object* obj) { return is_critter(obj) && !is_dead(obj); }
inline int& action_points(Object* critter) { return cd(critter).action_points; }
inline bool in_combat() { return (combat_state & kCombatStateRunning) != 0; }
inline Object* who_hit_me(Object* critter) { return obj_from_handle(cd(critter).who_hit_me); }
inline const char* name_of(Object* critter) {
    const char* name = is_critter(critter) ? critter_display_name(critter) : obj_get_name(critter);
    return name != nullptr ? name : "";
}
// Spends action points, never below 0.
inline void spend(Object* critter, int points) {
    int& ap = action_points(critter);
    ap = ap > points ? ap - points : 0;
}

}  // namespace combatai_detail

// The items a search tried this turn without obtaining them.
bool ai_item_was_tried(Object* item);
void ai_note_tried_item(Object* item);
