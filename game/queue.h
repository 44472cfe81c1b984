// The timed event queue: events due at a game time for an object (drug
// effects, waking, timers, explosions, ...), run as the game clock passes
// them. Objects carry kObjectQueued once an event names them.
#pragma once

#include <vector>

struct Object;

// Removes every event of the object, freeing their data.
void queue_remove_object_events(const Object* obj);

// STUB: the event queue has not landed. The objects whose events were asked
// to go, oldest first, so that callers can be watched.
std::vector<const void*>& queue_stub_removed_objects();
