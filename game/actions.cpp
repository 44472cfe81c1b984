#include "game/actions.h"

// STUB: actions have not landed; see actions.h.
std::vector<ActionExplodeCall>& action_stub_explode_calls() {
    static std::vector<ActionExplodeCall> calls;
    return calls;
}

// STUB: actions have not landed; see actions.h.
int& action_stub_explode_result() {
    static int result = 0;
    return result;
}

// STUB: actions have not landed; the call is only recorded.
int action_explode(int tile, int elevation, int min_damage, int max_damage, Object* source,
                   int animate) {
    action_stub_explode_calls().push_back({tile, elevation, min_damage, max_damage, source, animate});
    return action_stub_explode_result();
}

#include "game/stubcalls.h"

// STUB: actions have not landed; the call is only recorded.
int action_skill_no_target(int skill) {
    stub_record("action_skill_no_target(%d)", skill);
    return 0;
}

// STUB: actions have not landed; see actions.h.
int& action_stub_explosion_running() {
    static int running = 0;
    return running;
}

// STUB: actions have not landed; the answer a test set.
int action_explosion_running() { return action_stub_explosion_running(); }
