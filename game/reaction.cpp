#include "game/reaction.h"

#include "game/stubcalls.h"

// STUB: reactions have not landed; the call is only recorded.
int reaction_set_value(Object* critter, int value) {
    stub_record("reaction_set_value %p %d", static_cast<void*>(critter), value);
    return 0;
}
