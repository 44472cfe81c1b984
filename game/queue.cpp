#include "game/queue.h"

// STUB: the event queue has not landed; see queue.h.
std::vector<const void*>& queue_stub_removed_objects() {
    static std::vector<const void*> calls;
    return calls;
}

// STUB: the event queue has not landed; there are no events to remove.
void queue_remove_object_events(const Object* obj) { queue_stub_removed_objects().push_back(obj); }
