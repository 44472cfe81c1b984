#include "game/combatai.h"

// STUB: the combat AI's turn has not landed; the critter does nothing.
Object* combatai_turn(Object*, Object* target) { return target; }

// STUB: the combat AI's turn has not landed; nobody is seen as a danger.
Object* ai_danger_source(Object*) { return nullptr; }

// STUB: the combat AI's turn has not landed; nobody is called.
void combatai_call_team(Object*) {}

// STUB: taunts have not landed; nothing is said.
int combatai_msg(Object*, Attack*, int, int) { return 0; }

// STUB: the AI's witnesses have not landed; nobody is alerted.
void combatai_witnesses(Object*) {}
