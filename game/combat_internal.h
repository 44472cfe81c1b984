// What the sources of the combat module share: the attack being sequenced,
// the request, the two pending flags, the AI records and combat.msg.
// Nothing outside game/combat*.cpp includes it.
#pragma once

#include "game/combat.h"
#include "game/message.h"

// The attack being sequenced (one at a time).
extern Attack combat_attack_state;
// The request that started the fight, until the first turn is over.
extern CombatRequest* combat_request;
// 1 while the attack's messages are still to be printed, and its results
// still to be applied.
extern int combat_messages_pending;
extern int combat_attack_pending;
// Experience for kills collected during the fight.
extern int combat_experience;
// One per combatant, indexed by combat id; NULL outside combat.
extern CombatantAiInfo* combat_ai_info;
extern MessageList combat_message_file;
