// Actions: attacks, explosions, using skills and objects, as animation
// sequences that the rules decide the outcome of.
#pragma once

#include <vector>

struct Object;

// Sets off an explosion at the tile: 0, -1, or -2 when it cannot start now
// (the caller tries again later).
int action_explode(int tile, int elevation, int min_damage, int max_damage, Object* source,
                   int animate);

// STUB: actions have not landed. The explosions asked for, oldest first, and
// the result each gets (0 unless a test sets it), so that callers can be
// watched and refused.
struct ActionExplodeCall {
    int tile;
    int elevation;
    int min_damage;
    int max_damage;
    Object* source;
    int animate;
};
std::vector<ActionExplodeCall>& action_stub_explode_calls();
int& action_stub_explode_result();
// 1 while an explosion that an action started still runs, else 0.
int action_explosion_running();
// 0, or -1 unless skill 8 (sneaking, which it turns on or off).
int action_skill_no_target(int skill);

// 1 while an explosion that an action set off is animating, else 0.
int action_explosion_running();
// STUB: actions have not landed. What action_explosion_running answers.
int& action_stub_explosion_running();
