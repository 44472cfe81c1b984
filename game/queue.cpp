#include "game/queue.h"

#include <unordered_map>
#include <vector>

#include "game/actions.h"
#include "game/critter.h"
#include "game/game.h"
#include "game/gsound.h"
#include "game/interact.h"
#include "game/item.h"
#include "game/message.h"
#include "game/monitor.h"
#include "game/object.h"
#include "game/perk.h"
#include "game/scripts.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/memory.h"

namespace {

struct QueueEvent {
    uint32_t due;
    int type;
    Object* object;
    void* data;
    QueueEvent* next;
    // Never given to two events in a run: a freed event's address may be
    // given to the next one made.
    uint64_t serial;
};

typedef int QueueProcessFunc(Object* obj, void* data);
typedef void QueueFreeFunc(void* data);
typedef int QueueReadFunc(XFile* file, void** data);
typedef int QueueWriteFunc(XFile* file, void* data);

struct QueueEventTypeInfo {
    QueueProcessFunc* process;
    QueueFreeFunc* free;
    QueueReadFunc* read;
    QueueWriteFunc* write;
    int remove_at_map_change;
    QueueFilterFunc* filter;
};

void heap_free(void* data) { internal_free(data); }

constexpr QueueEventTypeInfo kTypes[kQueueTypeCount] = {
    {item_drug_event, heap_free, item_drug_event_read, item_drug_event_write, 1, item_drug_event_filter},
    {critter_knockout_event, nullptr, nullptr, nullptr, 1, critter_knockout_event_filter},
    {item_withdrawal_event, heap_free, item_withdrawal_event_read, item_withdrawal_event_write, 1,
     item_withdrawal_event_filter},
    {scr_timed_event_process, heap_free, scr_timed_event_read, scr_timed_event_write, 1, nullptr},
    {game_clock_midnight_event, nullptr, nullptr, nullptr, 1, nullptr},
    {critter_poison_event, nullptr, nullptr, nullptr, 0, nullptr},
    {critter_radiation_event, heap_free, critter_radiation_read, critter_radiation_write, 0,
     nullptr},
    {queue_dispose_event, nullptr, nullptr, nullptr, 1, queue_dispose_event},
    {queue_explode_event, nullptr, nullptr, nullptr, 1, queue_explode_quietly},
    {item_device_event, nullptr, nullptr, nullptr, 1, item_device_event_filter},
    {critter_sneak_event, nullptr, nullptr, nullptr, 1, critter_sneak_event_filter},
    {queue_explode_early_event, nullptr, nullptr, nullptr, 1, queue_explode_quietly},
    {game_clock_map_update_event, nullptr, nullptr, nullptr, 1, nullptr},
    {gsound_map_ambient_event, heap_free, nullptr, nullptr, 1, nullptr},
};

// The list, sorted by due time; the tail makes appending at the end
// cheap without changing where anything goes.
QueueEvent* g_head = nullptr;
QueueEvent* g_tail = nullptr;
// Where queue_next_object_event_data looks on from. An event leaving the
// list moves it on, so it never names a freed event.
QueueEvent* g_iter_next = nullptr;
// The event added last: events often come in rising times behind one due
// far later (the next midnight), so the next one's place is usually right
// after it. Only trusted while the list is in time order, which a loaded
// block need not be: there an event goes where a walk from the head puts it.
QueueEvent* g_last_added = nullptr;
bool g_in_time_order = true;
uint64_t g_serials = 0;

constexpr int kMiscMessageExplodesEarly = 4000;
constexpr int kPerkDemolitionExpert = 82;
constexpr int kDelayExplosionRetry = 50;
// Ids standing for no object in the saved block.
constexpr int32_t kSavedNoObject = -2;

bool type_ok(int type) { return type >= 0 && type < kQueueTypeCount; }

// Takes the event after prev (NULL: the head) out of the list.
void unlink_after(QueueEvent* prev, QueueEvent* event) {
    if (prev == nullptr) {
        g_head = event->next;
    } else {
        prev->next = event->next;
    }
    if (g_tail == event) g_tail = prev;
    if (g_iter_next == event) g_iter_next = event->next;
    if (g_last_added == event) g_last_added = prev;
    if (g_head == nullptr) g_in_time_order = true;
    event->next = nullptr;
}

// Puts the event after prev (NULL: at the head), noting when that leaves
// the list out of time order.
void link_after(QueueEvent* prev, QueueEvent* event) {
    QueueEvent* after = prev == nullptr ? g_head : prev->next;
    event->next = after;
    if (prev == nullptr) {
        g_head = event;
    } else {
        prev->next = event;
    }
    if (after == nullptr) g_tail = event;
    if ((prev != nullptr && prev->due > event->due) || (after != nullptr && after->due < event->due)) {
        g_in_time_order = false;
    }
}

// Puts the event before the first event due later than it: in a list in
// time order, after every event due no later than it.
void insert_sorted(QueueEvent* event) {
    QueueEvent* hint = g_last_added;
    g_last_added = event;
    if (g_in_time_order) {
        if (g_head == nullptr || g_tail->due <= event->due) {
            link_after(g_tail, event);
            return;
        }
        if (hint != nullptr && hint->due <= event->due && hint->next->due > event->due) {
            link_after(hint, event);
            return;
        }
    }
    QueueEvent* prev = nullptr;
    QueueEvent* at = g_head;
    while (at != nullptr && at->due <= event->due) {
        prev = at;
        at = at->next;
    }
    link_after(prev, event);
}

void free_event(QueueEvent* event) {
    QueueFreeFunc* free_data = kTypes[event->type].free;
    if (free_data != nullptr && event->data != nullptr) free_data(event->data);
    internal_free(event);
}

void free_list(QueueEvent* list) {
    while (list != nullptr) {
        QueueEvent* next = list->next;
        free_event(list);
        list = next;
    }
}

// Every object on the map and, at any depth, in what they carry, by id; the
// first one met keeps an id that two objects share.
void index_inventory(std::unordered_map<int, Object*>& index, Object* holder, int depth) {
    // Inventories nest far less deep than this; a deeper one is not believed.
    if (depth > 32) return;
    for (int i = 0; i < holder->inventory.count; i++) {
        Object* item = holder->inventory.items[i].item;
        if (item == nullptr) continue;
        index.emplace(item->id, item);
        index_inventory(index, item, depth + 1);
    }
}

void index_objects(std::unordered_map<int, Object*>& index) {
    for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
        index.emplace(obj->id, obj);
        index_inventory(index, obj, 0);
    }
}

}  // namespace

int queue_init() {
    queue_reset();
    return 0;
}

void queue_reset() {
    QueueEvent* list = g_head;
    g_head = g_tail = g_iter_next = g_last_added = nullptr;
    g_in_time_order = true;
    free_list(list);
}

void queue_exit() { queue_reset(); }

int queue_add_event(uint32_t delay, Object* obj, void* data, int type) {
    if (!type_ok(type)) return -1;
    auto* event = static_cast<QueueEvent*>(internal_malloc(sizeof(QueueEvent)));
    if (event == nullptr) return -1;
    event->due = game_clock_ticks() + delay;
    event->type = type;
    event->object = obj;
    event->data = data;
    event->next = nullptr;
    event->serial = ++g_serials;
    if (obj != nullptr) obj->flags |= kObjectQueued;
    insert_sorted(event);
    return 0;
}

void queue_remove_object_events(const Object* obj) {
    QueueEvent* prev = nullptr;
    QueueEvent* event = g_head;
    while (event != nullptr) {
        QueueEvent* next = event->next;
        if (event->object == obj) {
            unlink_after(prev, event);
            free_event(event);
        } else {
            prev = event;
        }
        event = next;
    }
}

int queue_remove_object_events_of_type(const Object* obj, int type) {
    QueueEvent* prev = nullptr;
    QueueEvent* event = g_head;
    while (event != nullptr) {
        QueueEvent* next = event->next;
        if (event->object == obj && event->type == type) {
            unlink_after(prev, event);
            free_event(event);
        } else {
            prev = event;
        }
        event = next;
    }
    return 0;
}

int queue_has_object_event(const Object* obj, int type) {
    for (QueueEvent* event = g_head; event != nullptr; event = event->next) {
        if (event->object == obj && event->type == type) return 1;
    }
    return 0;
}

int queue_process_due_events() {
    const uint32_t now = game_clock_ticks();
    int result = 0;
    while (g_head != nullptr && g_head->due <= now && result == 0) {
        QueueEvent* event = g_head;
        unlink_after(nullptr, event);
        result = kTypes[event->type].process(event->object, event->data);
        free_event(event);
    }
    return result;
}

void queue_remove_events_of_type(int type, QueueFilterFunc* filter) {
    if (!type_ok(type)) return;
    // Filters act (an explosion may queue its item again, a disposal removes
    // the object's other events), so the walk goes over the events of the
    // type as they stood before it, each one only while it is still queued:
    // events the filters add are not filtered in the same pass. They are
    // found again by serial, as an event a filter made may lie where one it
    // freed lay.
    std::vector<uint64_t> serials;
    for (QueueEvent* event = g_head; event != nullptr; event = event->next) {
        if (event->type == type) serials.push_back(event->serial);
    }
    for (uint64_t serial : serials) {
        QueueEvent* prev = nullptr;
        QueueEvent* event = g_head;
        while (event != nullptr && event->serial != serial) {
            prev = event;
            event = event->next;
        }
        if (event == nullptr) continue;
        const uint64_t prev_serial = prev != nullptr ? prev->serial : 0;
        unlink_after(prev, event);
        if (filter == nullptr || filter(event->object, event->data) == 1) {
            free_event(event);
            continue;
        }
        // Back in its place when its neighbour is still there.
        QueueEvent* neighbour = nullptr;
        if (prev != nullptr) {
            neighbour = g_head;
            while (neighbour != nullptr && neighbour->serial != prev_serial) neighbour = neighbour->next;
            if (neighbour == nullptr) {
                insert_sorted(event);
                continue;
            }
        }
        link_after(neighbour, event);
    }
}

void queue_clear_at_map_change() {
    for (int type = 0; type < kQueueTypeCount; type++) {
        if (kTypes[type].remove_at_map_change) queue_remove_events_of_type(type, kTypes[type].filter);
    }
}

uint32_t queue_next_event_time() { return g_head != nullptr ? g_head->due : 0; }

int queue_is_empty() { return g_head == nullptr ? 1 : 0; }

void* queue_first_object_event_data(const Object* obj, int type) {
    g_iter_next = g_head;
    return queue_next_object_event_data(obj, type);
}

void* queue_next_object_event_data(const Object* obj, int type) {
    for (QueueEvent* event = g_iter_next; event != nullptr; event = event->next) {
        if (event->object == obj && event->type == type) {
            g_iter_next = event->next;
            return event->data;
        }
    }
    g_iter_next = nullptr;
    return nullptr;
}

int queue_save(XFile* file) {
    int32_t count = 0;
    for (QueueEvent* event = g_head; event != nullptr; event = event->next) count++;
    if (db_write_i32_be(file, count) == -1) return -1;
    for (QueueEvent* event = g_head; event != nullptr; event = event->next) {
        int32_t id = event->object != nullptr ? event->object->id : kSavedNoObject;
        if (db_write_i32_be(file, static_cast<int32_t>(event->due)) == -1 ||
            db_write_i32_be(file, event->type) == -1 || db_write_i32_be(file, id) == -1) {
            return -1;
        }
        QueueWriteFunc* write = kTypes[event->type].write;
        if (write != nullptr && write(file, event->data) == -1) return -1;
    }
    return 0;
}

int queue_load(XFile* file) {
    int32_t count;
    if (db_read_i32_be(file, &count) == -1 || count < 0) return -1;
    QueueEvent* aside = g_head;
    g_head = g_tail = g_iter_next = g_last_added = nullptr;
    g_in_time_order = true;

    // Looked up once for the whole block, on the first event with an object.
    std::unordered_map<int, Object*> objects;
    bool indexed = false;
    int result = 0;
    for (int32_t i = 0; i < count; i++) {
        auto* event = static_cast<QueueEvent*>(internal_malloc(sizeof(QueueEvent)));
        if (event == nullptr) {
            result = -1;
            break;
        }
        int32_t due, type, id;
        if (db_read_i32_be(file, &due) == -1 || db_read_i32_be(file, &type) == -1 ||
            db_read_i32_be(file, &id) == -1 || !type_ok(type)) {
            internal_free(event);
            result = -1;
            break;
        }
        event->due = static_cast<uint32_t>(due);
        event->type = type;
        event->object = nullptr;
        if (id != kSavedNoObject) {
            if (!indexed) index_objects(objects);
            indexed = true;
            auto it = objects.find(id);
            if (it != objects.end()) event->object = it->second;
        }
        event->data = nullptr;
        event->next = nullptr;
        event->serial = ++g_serials;
        QueueReadFunc* read = kTypes[type].read;
        if (read != nullptr && read(file, &event->data) == -1) {
            free_event(event);
            result = -1;
            break;
        }
        // File order stands, whatever the times say.
        link_after(g_tail, event);
    }
    if (result == -1) {
        debug_printf("\nError: loading the timed events!");
        queue_reset();
    }
    while (aside != nullptr) {
        QueueEvent* next = aside->next;
        insert_sorted(aside);
        aside = next;
    }
    return result;
}

// ---- The queue's own handlers

int queue_dispose_event(Object* obj, void*) {
    if (obj == nullptr) return 0;
    obj_dispose(obj);
    return 1;
}

int queue_do_explosion(Object* item, int animate) {
    if (item == nullptr) return 0;
    Object* top = obj_top_owner(item);
    const Object* at = top != nullptr ? top : item;
    int min_damage = 40;
    int max_damage = 80;
    if (item->pid == 51 || item->pid == 206) {
        min_damage = 30;
        max_damage = 50;
    }
    if (perk_rank(obj_dude, kPerkDemolitionExpert) != 0) {
        min_damage += 10;
        max_damage += 10;
    }
    if (action_explode(at->tile, at->elevation, min_damage, max_damage, obj_dude, animate) == -2) {
        queue_add_event(kDelayExplosionRetry, item, nullptr, kQueueExplode);
    } else {
        obj_dispose(item);
    }
    return 1;
}

int queue_explode_event(Object* obj, void*) { return queue_do_explosion(obj, 1); }

int queue_explode_quietly(Object* obj, void*) { return queue_do_explosion(obj, 0); }

int queue_explode_early_event(Object* obj, void*) {
    if (obj == nullptr) return 0;
    MessageListItem item;
    item.number = kMiscMessageExplodesEarly;
    if (message_search(&misc_message_file, &item)) monitor_print(item.text);
    return queue_do_explosion(obj, 1);
}
