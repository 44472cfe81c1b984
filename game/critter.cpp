#include "game/critter.h"

#include "game/object.h"
#include "game/proto.h"

namespace {

char g_player_name[] = "None";

// The damage flags a critter cannot act with: knocked out, dead, and losing
// its next turn.
constexpr uint32_t kUnableToAct = 0x1 | 0x80 | 0x8000;

}  // namespace

// STUB: critters have not landed; the damage flags alone decide.
int critter_able_to_act(Object* critter) {
    if (critter == nullptr) return 0;
    return (critter->data.critter.combat.damage_flags & kUnableToAct) == 0 ? 1 : 0;
}

// STUB: critters have not landed; the player has no name yet and others go
// by their prototype's.
char* critter_display_name(Object* critter) {
    if (critter != nullptr && critter == obj_dude) return g_player_name;
    return proto_get_name(critter != nullptr ? critter->pid : -1);
}
