#include "game/intface.h"

// STUB: the interface bar has not landed; there is no bar to ask.
int intface_get_hit_mode(int*, int*) { return -1; }

// STUB: the interface bar has not landed; see intface.h.
std::vector<IntfaceActionPointCall>& intface_stub_action_point_calls() {
    static std::vector<IntfaceActionPointCall> calls;
    return calls;
}

// STUB: the interface bar has not landed; the call is only recorded.
void intface_update_action_points(int action_points, int bonus_points) {
    intface_stub_action_point_calls().push_back({action_points, bonus_points});
}
