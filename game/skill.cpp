#include "game/skill.h"

#include "game/object_types.h"

// STUB: skills have not landed; there is nothing tagged or timed.
int skill_reset() { return 0; }

// STUB: skills have not landed; the points are cleared as they will be.
void skill_points_zero(CritterData* data) {
    if (data == nullptr) return;
    for (int& points : data->skills) points = 0;
}
