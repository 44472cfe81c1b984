// The timed event queue: events due at a game time for an object (drug
// effects wearing off, waking, timers, explosions, ...), run as the game
// clock passes them, and block 24 of a saved game. One list sorted by due
// time, equal times in the order they were added; each type's handlers are
// their owners' (a fixed table). Objects carry kObjectQueued once an event
// names them.
#pragma once

#include <cstdint>

struct Object;
struct XFile;

enum QueueEventType {
    kQueueDrugEffect = 0,
    kQueueKnockout = 1,
    kQueueWithdrawal = 2,
    kQueueScriptTimer = 3,
    kQueueMidnight = 4,
    kQueuePoison = 5,
    kQueueRadiation = 6,
    kQueueDispose = 7,
    kQueueExplode = 8,
    kQueueDevice = 9,
    kQueueSneak = 10,
    kQueueExplodeEarly = 11,
    kQueueMapUpdate = 12,
    kQueueAmbientSound = 13,
    kQueueTypeCount = 14,
};

// An event for an object and its data: 1 removes it (after freeing its data).
typedef int QueueFilterFunc(Object* obj, void* data);

int queue_init();
// Free every event (its data through its type's free function).
void queue_reset();
void queue_exit();

// Due at game_clock_ticks() + delay, after every event due then already;
// the event owns data from now on. 0, or -1 for a type outside 0-13 or when
// memory runs out (nothing is queued).
int queue_add_event(uint32_t delay, Object* obj, void* data, int type);
// Removes every event of the object, freeing their data.
void queue_remove_object_events(const Object* obj);
int queue_remove_object_events_of_type(const Object* obj, int type);
int queue_has_object_event(const Object* obj, int type);
// Runs every event due by the time read on entry, in order, until one
// handler answers nonzero; that answer (0 when none did). Events a handler
// adds that are due by then run in the same call.
int queue_process_due_events();
// Removes the type's events that the filter accepts (all of them without a
// filter); the filter sees each event out of the list.
void queue_remove_events_of_type(int type, QueueFilterFunc* filter);
// Removes the events of the types that do not outlive the map, through
// their filters.
void queue_clear_at_map_change();
// The first event's due time, 0 when empty.
uint32_t queue_next_event_time();
int queue_is_empty();
// The data of the object's events of a type, one after the other; NULL at
// the end. Removing an event moves the position past it.
void* queue_first_object_event_data(const Object* obj, int type);
void* queue_next_object_event_data(const Object* obj, int type);

// Block 24 of a saved game: 0 or -1. Loading puts the stored events before
// those already queued for the same times; on failure nothing of the block
// stays queued.
int queue_save(XFile* file);
int queue_load(XFile* file);

// The handlers of the queue's own types (7, 8, 11). Each does nothing for
// a NULL object and answers 0; else 1.
int queue_dispose_event(Object* obj, void* data);
int queue_explode_event(Object* obj, void* data);
int queue_explode_early_event(Object* obj, void* data);
// The filter of types 8 and 11 at a map change: the blast without its
// animation.
int queue_explode_quietly(Object* obj, void* data);
// Sets the item off where it or its outermost holder lies; when the blast
// cannot start now the item is queued to try again later.
int queue_do_explosion(Object* item, int animate);
