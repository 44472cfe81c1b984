#include "game/reaction.h"

#include "game/stubcalls.h"


#include <map>

namespace {
std::map<Object*, int> g_stub_reactions;
}  // namespace

// STUB: reactions have not landed; the value last set through the stand-in.
int reaction_get_value(Object* critter) {
    auto it = g_stub_reactions.find(critter);
    return it == g_stub_reactions.end() ? 0 : it->second;
}

// STUB: reactions have not landed; three brackets around 0.
int reaction_bracket_of(int value) { return value < -10 ? 0 : value > 10 ? 2 : 1; }

// STUB: reactions have not landed; the call is recorded and the value kept.
int reaction_set_value(Object* critter, int value) {
    stub_record("reaction_set_value %p %d", static_cast<void*>(critter), value);
    g_stub_reactions[critter] = value;
    return 0;
}
