#include "game/combat_internal.h"
#include "game/stubcalls.h"

// STUB: attack results have not landed; nothing is applied.
void combat_apply_attack(Attack*, int) {}

// STUB: to-hit has not landed; every attack has an even chance.
int determine_to_hit(Object*, int, Object*, int, int, int) { return 50; }
// STUB: to-hit has not landed; every attack has an even chance.
int combat_to_hit(Object*, Object*, int, int) { return 50; }
// STUB: the line of fire has not landed; nothing blocks a shot.
int combat_is_shot_blocked(Object*, int, int, Object*, int* in_way) {
    if (in_way != nullptr) *in_way = 0;
    return 0;
}
// STUB: attacks have not landed; the call is only recorded.
int combat_attack(Object* attacker, Object* defender, int hit_mode, int hit_location) {
    stub_record("combat_attack(%s, %s, %d, %d)", attacker != nullptr ? "attacker" : "null",
                defender != nullptr ? "defender" : "null", hit_mode, hit_location);
    return 0;
}
