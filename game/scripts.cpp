#include "game/scripts.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/game.h"
#include "game/interact.h"
#include "game/map.h"
#include "game/object.h"
#include "game/object_types.h"
#include "game/party.h"
#include "game/proto.h"
#include "game/queue.h"
#include "game/scripts_internal.h"
#include "int/export.h"
#include "int/intrpret.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/memory.h"
#include "plib/zeb/dialog.h"

ScriptList scr_lists[kScriptTypeCount];
bool scr_initialised = false;
bool scr_is_running = false;
bool scr_frame_tick_on = false;

namespace {

// Ids within a type stop at this number.
constexpr int kScriptNumberLimit = 32000;
// The object id counter's start: ids handed out lie above it and below the
// player's.
constexpr int kObjectIdFirst = 4;
// Bounds of one line of the list file and of a script's local variables.
constexpr int kListLineSize = 260;
constexpr int kListNameMax = 13;
constexpr int kLocalVarsMax = 4096;
constexpr int kPidDude = 0x1000000;
constexpr int32_t kDudeScript = kScriptTypeCritter << kScriptTypeShift;
constexpr int kInterfaceArtSpatialMarker = 3;
constexpr const char* kListPath = "scripts\\scripts.lst";

ScriptList (&g_lists)[kScriptTypeCount] = scr_lists;

// The spatial iteration's place: a list position, so that records removed
// or added between steps leave it on a record of the list.
int g_spatial_position = 0;
int g_spatial_elevation = 0;

bool g_spatial_triggers = true;

// The record scr_ptr found last, while no record has been added, moved or
// freed since: scripts ask for their own record many times in a row.
uint32_t g_records_changed = 0;
uint32_t g_found_at_change = UINT32_MAX;
int g_found_sid = -1;
ScriptRecord* g_found = nullptr;

void records_changed() { ++g_records_changed; }

int g_last_id = kObjectIdFirst;
// The ids in use as new_obj_id knows them (with those it has given out
// since the counter last came round), and those whose holders were freed.
std::vector<uint8_t> g_ids_used;
std::vector<uint8_t> g_ids_freed;

struct ScriptsListEntry {
    char name[16];
    int32_t local_vars;
};
std::vector<ScriptsListEntry> g_entries;
// Lines of the list file, for the editor's new names.
int g_list_lines = 0;

int sid_type(int sid) { return scr_sid_type(sid); }

bool valid_type(int type) { return scr_valid_type(type); }

void record_defaults(ScriptRecord* r, int sid) {
    std::memset(r, 0, sizeof *r);
    r->sid = sid;
    r->spare1 = -1;
    r->place = -1;
    r->script_index = -1;
    r->local_var_base = -1;
    r->action_being_used = -1;
}

// A free slot at the list's end; NULL when a new block cannot be had.
ScriptRecord* list_append_slot(ScriptList* list) {
    records_changed();
    if (list->tail == nullptr || list->tail->count == kScriptListBlockSize) {
        auto* block = static_cast<ScriptListBlock*>(internal_malloc(sizeof(ScriptListBlock)));
        if (block == nullptr) return nullptr;
        std::memset(block, 0, sizeof *block);
        if (list->tail == nullptr) {
            list->head = block;
        } else {
            list->tail->next = block;
        }
        list->tail = block;
        list->blocks += 1;
    }
    return &list->tail->records[list->tail->count++];
}

// Drops the list's last record, freeing its block when it empties.
void list_drop_last(ScriptList* list) {
    records_changed();
    ScriptListBlock* tail = list->tail;
    if (tail == nullptr) return;
    tail->count -= 1;
    if (tail->count > 0) return;
    ScriptListBlock* before = nullptr;
    for (ScriptListBlock* b = list->head; b != tail; b = b->next) before = b;
    if (before == nullptr) {
        list->head = nullptr;
    } else {
        before->next = nullptr;
    }
    list->tail = before;
    list->blocks -= 1;
    internal_free(tail);
}

int list_count(const ScriptList* list) { return scr_list_walk_count(list); }


ScriptRecord* list_record(ScriptList* list, int index) { return scr_list_record_at(list, index); }

ScriptRecord* list_record_walk(ScriptList* list, int index) {
    if (index < 0) return nullptr;
    for (ScriptListBlock* b = list->head; b != nullptr; b = b->next) {
        if (index < b->count) return &b->records[index];
        index -= b->count;
    }
    return nullptr;
}

// Gives back the record's slots of the map's local-variable pool, moving the
// slots behind them down and the bases that pointed past them with them.
int remove_local_vars(ScriptRecord* r) {
    const int count = r->local_var_count;
    const int base = r->local_var_base;
    if (count == 0 || map_local_vars_count == 0 || base < 0) return 0;
    // Both come from the map file: a negative count would move past the pool.
    if (count < 0 || base > map_local_vars_count || count > map_local_vars_count - base) return -1;
    const int remaining = map_local_vars_count - count;
    if (base + count != map_local_vars_count) {
        std::memmove(map_local_vars + base, map_local_vars + base + count,
                     sizeof(int32_t) * static_cast<size_t>(map_local_vars_count - base - count));
        if (remaining > 0) {
            auto* shrunk = static_cast<int32_t*>(
                mem_realloc(map_local_vars, static_cast<int32_t>(sizeof(int32_t) * remaining)));
            if (shrunk == nullptr) {
                debug_printf("\nError in mem_realloc in scr_remove_local_vars!\n");
                return -1;
            }
            map_local_vars = shrunk;
        }
        for (ScriptList& list : g_lists) {
            for (ScriptListBlock* b = list.head; b != nullptr; b = b->next) {
                for (int i = 0; i < b->count; ++i) {
                    if (b->records[i].local_var_base > base) b->records[i].local_var_base -= count;
                }
            }
        }
    }
    map_local_vars_count = remaining;
    r->local_var_base = -1;
    return 0;
}

// Takes the record out of its list: the list's last record moves into its slot.
void list_remove_at(ScriptList* list, ScriptRecord* r) {
    records_changed();
    ScriptRecord* last = &list->tail->records[list->tail->count - 1];
    if (r != last) *r = *last;
    list_drop_last(list);
}

// Words of a record slot in a map file, by type.
int slot_words(int type) {
    if (type == kScriptTypeSpatial) return 18;
    if (type == kScriptTypeTime) return 17;
    return 16;
}

int write_record(XFile* f, const ScriptRecord* r, int type) {
    int32_t words[18];
    int n = 0;
    words[n++] = r->sid;
    words[n++] = r->spare1;
    if (type == kScriptTypeSpatial) {
        words[n++] = r->place;
        words[n++] = r->radius;
    } else if (type == kScriptTypeTime) {
        words[n++] = r->place;
    }
    words[n++] = r->flags;
    words[n++] = r->script_index;
    words[n++] = 0;  // the program: a pointer means nothing in a file
    words[n++] = r->owner_id;
    words[n++] = r->local_var_base;
    words[n++] = r->local_var_count;
    words[n++] = r->return_value;
    words[n++] = r->running_proc;
    words[n++] = r->fixed_param;
    words[n++] = r->action_being_used;
    words[n++] = r->override_flag;
    words[n++] = r->spare18;
    words[n++] = r->how_much;
    words[n++] = r->spare20;
    return db_write_i32_be_array(f, words, n);
}

// Reads one slot; the run-time fields start cleared.
int read_record(XFile* f, ScriptRecord* r, int type) {
    int32_t w[18];
    if (db_read_i32_be_array(f, w, slot_words(type)) != 0) return -1;
    std::memset(r, 0, sizeof *r);
    int n = 0;
    r->sid = w[n++];
    r->spare1 = w[n++];
    if (type == kScriptTypeSpatial) {
        r->place = w[n++];
        r->radius = w[n++];
    } else if (type == kScriptTypeTime) {
        r->place = w[n++];
    } else {
        r->place = -1;
    }
    r->flags = w[n++];
    r->script_index = w[n++];
    n++;  // the program word
    r->owner_id = w[n++];
    r->local_var_base = w[n++];
    r->local_var_count = w[n++];
    r->return_value = w[n++];
    r->running_proc = w[n++];
    r->fixed_param = w[n++];
    r->action_being_used = w[n++];
    r->override_flag = w[n++];
    r->spare18 = w[n++];
    r->how_much = w[n++];
    r->spare20 = w[n++];
    r->spare1 = -1;
    r->flags &= ~kScriptFlagLoaded;
    return 0;
}

// Puts the records that are saved with the map in front of those that are not.
int partition_saved(ScriptList* list) {
    int i = 0;
    int j = list_count(list) - 1;
    for (;;) {
        while (i <= j && (list_record(list, i)->flags & kScriptFlagNotSaved) == 0) ++i;
        while (j >= i && (list_record(list, j)->flags & kScriptFlagNotSaved) != 0) --j;
        if (i >= j) return i;
        ScriptRecord* a = list_record(list, i++);
        ScriptRecord* b = list_record(list, j--);
        ScriptRecord tmp = *a;
        *a = *b;
        *b = tmp;
    }
}

// One type's part of the scripts section.
int save_list(XFile* f, ScriptList* list, int type) {
    const int saved = partition_saved(list);
    if (db_write_i32_be(f, saved) != 0) return -1;
    static const ScriptRecord kEmpty = {};
    int left = saved;
    for (ScriptListBlock* b = list->head; b != nullptr && left > 0; b = b->next) {
        const int here = left < kScriptListBlockSize ? left : kScriptListBlockSize;
        for (int i = 0; i < kScriptListBlockSize; ++i) {
            // Slots past the saved records are written empty, so that what
            // is written depends on the saved records alone.
            if (write_record(f, i < here ? &b->records[i] : &kEmpty, type) != 0) return -1;
        }
        if (db_write_i32_be(f, here) != 0 || db_write_i32_be(f, 0) != 0) return -1;
        left -= here;
    }
    return 0;
}

// One type's part; the records go after those the list holds already.
int load_list(XFile* f, ScriptList* list, int type, bool saved_map) {
    int32_t total;
    if (db_read_i32_be(f, &total) != 0) return -1;
    if (total < 0) return -1;
    // Rounded up without adding first: a count near INT32_MAX must not wrap.
    const int blocks = total / kScriptListBlockSize + (total % kScriptListBlockSize != 0 ? 1 : 0);
    int left = total;
    for (int block = 0; block < blocks; ++block) {
        ScriptRecord slots[kScriptListBlockSize];
        for (int i = 0; i < kScriptListBlockSize; ++i) {
            if (read_record(f, &slots[i], type) != 0) return -1;
        }
        int32_t count;
        int32_t link;
        if (db_read_i32_be(f, &count) != 0 || db_read_i32_be(f, &link) != 0) return -1;
        const bool last = block == blocks - 1;
        if (count < 0 || count > kScriptListBlockSize) return -1;
        if (!last && count != kScriptListBlockSize) return -1;
        if (last && count != left) return -1;
        for (int i = 0; i < count; ++i) {
            if (sid_type(slots[i].sid) != type) return -1;
            if (!saved_map) slots[i].local_var_count = 0;
            ScriptRecord* r = list_append_slot(list);
            if (r == nullptr) return -1;
            *r = slots[i];
        }
        left -= count;
    }
    return 0;
}

}  // namespace

int scr_create(int* sid_out, int type) {
    if (sid_out == nullptr || !valid_type(type)) return -1;
    ScriptList* list = &g_lists[type];
    int number = list->next_number;
    ScriptRecord* found = nullptr;
    while (number < kScriptNumberLimit &&
           scr_ptr((type << kScriptTypeShift) | number, &found) != -1) {
        ++number;
    }
    ScriptRecord* r = list_append_slot(list);
    if (r == nullptr) return -1;
    const int sid = (type << kScriptTypeShift) | number;
    list->next_number = number + 1;
    record_defaults(r, sid);
    *sid_out = sid;
    return 0;
}

int scr_ptr(int sid, ScriptRecord** out) {
    *out = nullptr;
    if (sid == -1) return -1;
    if (sid == kScriptIdUnset) {
        debug_printf("\n  ERROR: scr_ptr called with UN-SET id #!!!!");
        return -1;
    }
    if (sid == g_found_sid && g_found_at_change == g_records_changed && g_found->sid == sid) {
        *out = g_found;
        return 0;
    }
    const int type = sid_type(sid);
    if (!valid_type(type)) return -1;
    for (ScriptListBlock* b = g_lists[type].head; b != nullptr; b = b->next) {
        for (int i = 0; i < b->count; ++i) {
            if (b->records[i].sid == sid) {
                *out = &b->records[i];
                g_found_sid = sid;
                g_found = *out;
                g_found_at_change = g_records_changed;
                return 0;
            }
        }
    }
    return -1;
}

namespace {

// Takes the record itself out of its list, unless it is kept.
void remove_record(ScriptRecord* r) {
    if ((r->flags & kScriptFlagFromMap) != 0 && r->program != nullptr) r->program = nullptr;
    if ((r->flags & kScriptFlagKept) != 0) return;
    scripts_cancel_combat_request_for(r);
    if (remove_local_vars(r) == -1) debug_printf("\nERROR Removing local vars on scr_remove!!\n");
    if (queue_remove_object_events_of_type(r->self, kQueueScriptTimer) == -1) {
        debug_printf("\nERROR Removing Timed Events on scr_remove!!\n");
    }
    list_remove_at(&g_lists[sid_type(r->sid)], r);
}

}  // namespace

int scr_remove(int sid) {
    ScriptRecord* r;
    if (sid == -1 || scr_ptr(sid, &r) == -1) return -1;
    remove_record(r);
    return 0;
}

int scr_remove_all() {
    queue_remove_events_of_type(kQueueScriptTimer, nullptr);
    scr_message_free();
    for (int type = 0; type < kScriptTypeCount; ++type) {
        ScriptList* list = &g_lists[type];
        int i = 0;
        // A removed record's slot takes the list's last record: look at it
        // again. Each record goes by itself, not by its id: a party member's
        // record kept over a map change shares its id with the stray copy's
        // record that the map brought, and a search by id finds the kept one.
        while (ScriptRecord* r = list_record(list, i)) {
            if ((r->flags & kScriptFlagKept) != 0) {
                ++i;
            } else {
                remove_record(r);
            }
        }
    }
    g_spatial_position = 0;
    g_spatial_elevation = 0;
    map_script_id = -1;
    freeAllPrograms();
    exportClearAllVariables();
    return 0;
}

namespace {

void free_list_blocks() {
    records_changed();
    for (ScriptList& list : g_lists) {
        ScriptListBlock* b = list.head;
        while (b != nullptr) {
            ScriptListBlock* next = b->next;
            internal_free(b);
            b = next;
        }
        list.head = nullptr;
        list.tail = nullptr;
        list.blocks = 0;
    }
}

}  // namespace

int scr_free_all() {
    scr_remove_all();
    free_list_blocks();
    return 0;
}

void scr_forget_object(Object* obj) {
    if (obj == nullptr) return;
    for (ScriptList& list : g_lists) {
        for (ScriptListBlock* b = list.head; b != nullptr; b = b->next) {
            for (int i = 0; i < b->count; ++i) {
                ScriptRecord* r = &b->records[i];
                if (r->self == obj) r->self = nullptr;
                if (r->source == obj) r->source = nullptr;
                if (r->target == obj) r->target = nullptr;
            }
        }
    }
    scr_requests_forget_object(obj);
}

int scr_set_fixed_param(int sid, int value) {
    ScriptRecord* r;
    if (scr_ptr(sid, &r) == -1) return -1;
    r->fixed_param = value;
    return 0;
}

int scr_set_source_target(int sid, Object* source, Object* target) {
    ScriptRecord* r;
    if (scr_ptr(sid, &r) == -1) return -1;
    r->source = source;
    r->target = target;
    return 0;
}

int scr_set_action_being_used(int sid, int value) {
    ScriptRecord* r;
    if (scr_ptr(sid, &r) == -1) return -1;
    r->action_being_used = value;
    return 0;
}

int scr_list_count(int type) {
    if (!valid_type(type) || g_lists[type].tail == nullptr) return 0;
    return g_lists[type].blocks * kScriptListBlockSize + g_lists[type].tail->count -
           kScriptListBlockSize;
}

int scr_save_lists(XFile* file) {
    if (file == nullptr) return -1;
    for (int type = 0; type < kScriptTypeCount; ++type) {
        if (save_list(file, &g_lists[type], type) != 0) return -1;
    }
    return 0;
}

int scr_load_lists(XFile* file) {
    if (file == nullptr) return -1;
    const bool saved_map = (map_header.flags & kMapFlagSaved) != 0;
    int before[kScriptTypeCount];
    for (int type = 0; type < kScriptTypeCount; ++type) before[type] = list_count(&g_lists[type]);
    for (int type = 0; type < kScriptTypeCount; ++type) {
        if (load_list(file, &g_lists[type], type, saved_map) == 0) continue;
        // Put every list back as it was.
        for (int t = 0; t < kScriptTypeCount; ++t) {
            ScriptList* list = &g_lists[t];
            for (int n = list_count(list); n > before[t]; --n) list_drop_last(list);
        }
        return -1;
    }
    return 0;
}

int scr_save_globals(XFile* file) {
    if (game_global_vars_count == 0) return 0;
    return db_write_i32_be_array(file, game_global_vars, game_global_vars_count);
}

int scr_load_globals(XFile* file) {
    if (game_global_vars_count == 0) return 0;
    return db_read_i32_be_array(file, game_global_vars, game_global_vars_count);
}

int scr_skip_globals(XFile* file) {
    if (game_global_vars_count == 0) return 0;
    auto* scratch = static_cast<int32_t*>(
        internal_malloc(static_cast<uint32_t>(sizeof(int32_t) * game_global_vars_count)));
    if (scratch == nullptr) return -1;
    int rc = db_read_i32_be_array(file, scratch, game_global_vars_count);
    internal_free(scratch);
    return rc;
}


// ---- Walks by list position

int scr_list_walk_count(const ScriptList* list) {
    int n = 0;
    for (const ScriptListBlock* b = list->head; b != nullptr; b = b->next) n += b->count;
    return n;
}

ScriptRecord* scr_list_record_at(ScriptList* list, int index) { return list_record_walk(list, index); }

int scr_list_count_by_walk(int type) { return valid_type(type) ? list_count(&g_lists[type]) : 0; }

int scr_next_number(int type) { return valid_type(type) ? g_lists[type].next_number : 0; }

int scr_create_spatial(int* sid_out, int tile, int elevation) {
    int sid;
    if (scr_create(&sid, kScriptTypeSpatial) == -1) return -1;
    ScriptRecord* r;
    scr_ptr(sid, &r);
    r->place = (tile & 0x3FFFFFF) | (elevation << 29);
    r->radius = 0;
    if (sid_out != nullptr) *sid_out = sid;
    return 0;
}

namespace {

int place_tile(int32_t place) { return place & 0x3FFFFFF; }
int place_elevation(int32_t place) { return static_cast<int>(static_cast<uint32_t>(place) >> 29); }

// The next record of the iteration at or after the position.
ScriptRecord* spatial_from(int position) {
    ScriptList* list = &g_lists[kScriptTypeSpatial];
    for (g_spatial_position = position;; ++g_spatial_position) {
        ScriptRecord* r = list_record(list, g_spatial_position);
        if (r == nullptr) return nullptr;
        if ((r->flags & kScriptFlagFromMap) != 0) continue;
        if (place_elevation(r->place) != g_spatial_elevation) continue;
        return r;
    }
}

}  // namespace

ScriptRecord* scr_spatial_first(int elevation) {
    g_spatial_elevation = elevation;
    return spatial_from(0);
}

ScriptRecord* scr_spatial_next() { return spatial_from(g_spatial_position + 1); }

int scr_find_sid_of_program(Program* program) {
    if (program == nullptr) return -1;
    for (ScriptList& list : g_lists) {
        for (ScriptListBlock* b = list.head; b != nullptr; b = b->next) {
            for (int i = 0; i < b->count; ++i) {
                if (b->records[i].program == program) return b->records[i].sid;
            }
        }
    }
    return -1;
}

Object* scr_self_object(Program* program) {
    const int sid = scr_find_sid_of_program(program);
    ScriptRecord* r;
    if (sid == -1 || scr_ptr(sid, &r) == -1) return nullptr;
    if (r->self != nullptr) return r->self;
    if (sid_type(sid) != kScriptTypeSpatial) return nullptr;
    Object* marker;
    if (obj_create(&marker, art_id(kArtTypeInterface, kInterfaceArtSpatialMarker, 0, 0, 0), -1) != 0) {
        return nullptr;
    }
    marker->flags |= kObjectHidden | kObjectFlat;
    marker->script_id = sid;
    marker->id = new_obj_id();
    // Creating the marker runs nothing, but look again rather than trust that.
    if (scr_ptr(sid, &r) == -1) return marker;
    r->owner_id = marker->id;
    r->self = marker;
    // Called from inside a trigger's procedure: the place word gives the
    // elevation, and the trigger loop's iteration stays where it is.
    const int elevation = place_elevation(r->place);
    if (elevation >= 0 && elevation < 3) obj_move_to_tile(marker, place_tile(r->place), elevation, nullptr);
    return marker;
}

Object* scr_find_owner_object(int sid) {
    ScriptRecord* r;
    if (scr_ptr(sid, &r) == -1) return nullptr;
    for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
        if (obj == r->self || obj->id == r->owner_id) return obj;
    }
    return nullptr;
}

const char* scr_name(int sid) {
    static char text[32];
    ScriptRecord* r;
    if (scr_ptr(sid, &r) == -1) return "<INVALID>";
    if (r->program != nullptr && r->program->name != nullptr) return r->program->name;
    if (scr_list_name(r->script_index, text, sizeof text) == -1) return "<INVALID>";
    return text;
}

// ---- The script list file

int scr_list_entries() { return static_cast<int>(g_entries.size()); }

namespace {

// One line of the file, at most kListLineSize - 1 characters of it; the rest
// of a longer line is passed over so that it cannot count as a line. false at
// the end of the file.
bool read_list_line(XFile* f, char* line) {
    if (db_fgets(line, kListLineSize, f) == nullptr) return false;
    const size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] != '\n') {
        int c;
        while ((c = db_fgetc(f)) != -1 && c != '\n') {
        }
    }
    return true;
}

// Reads the entries of the open file: 0, or -1 for a bad line.
int read_entries(XFile* f, std::vector<ScriptsListEntry>* out) {
    char line[kListLineSize];
    int number = 0;
    while (read_list_line(f, line)) {
        ++number;
        for (char* c = line; *c != 0; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        const char* ext = std::strstr(line, ".int");
        if (ext == nullptr) continue;
        const size_t length = static_cast<size_t>(ext - line);
        if (length > kListNameMax) {
            debug_printf("\nError: %s line %d: script name longer than %d characters", kListPath, number,
                         kListNameMax);
            return -1;
        }
        ScriptsListEntry entry = {};
        std::memcpy(entry.name, line, length);
        entry.name[length] = 0;
        const char* hash = std::strchr(line, '#');
        const char* vars = hash != nullptr ? std::strstr(hash, "local_vars=") : nullptr;
        if (vars != nullptr) {
            const long count = std::strtol(vars + std::strlen("local_vars="), nullptr, 10);
            if (count < 0 || count > kLocalVarsMax) {
                debug_printf("\nError: %s line %d: local_vars=%ld is outside 0-%d", kListPath, number, count,
                             kLocalVarsMax);
                return -1;
            }
            entry.local_vars = static_cast<int32_t>(count);
        }
        out->push_back(entry);
    }
    return 0;
}

int count_list_lines() {
    XFile* f = db_fopen(kListPath, "rt");
    if (f == nullptr) return 0;
    int lines = 1;
    int c;
    while ((c = db_fgetc(f)) != -1) {
        if (c == '\n') ++lines;
    }
    db_fclose(f);
    return lines;
}

bool valid_entry(int index) { return index >= 0 && index < scr_list_entries(); }

}  // namespace

int scr_list_load() {
    XFile* f = db_fopen(kListPath, "rt");
    if (f == nullptr) return -1;
    std::vector<ScriptsListEntry> entries;
    const int rc = read_entries(f, &entries);
    db_fclose(f);
    if (rc != 0) return -1;
    g_entries = std::move(entries);
    return 0;
}

void scr_list_free() {
    g_entries.clear();
    g_entries.shrink_to_fit();
}

int scr_list_name(int index, char* out, size_t size) {
    if (out == nullptr || size == 0) return -1;
    out[0] = 0;
    if (!valid_entry(index)) return -1;
    std::snprintf(out, size, "%s.int", g_entries[static_cast<size_t>(index)].name);
    return 0;
}

int scr_list_name_checked(int index, char* out, size_t size) {
    if (out != nullptr && size > 0) out[0] = 0;
    return scr_list_name(index, out, size);
}

int scr_set_local_var_count(int index, int, int sid) {
    ScriptRecord* r;
    if (!valid_entry(index) || scr_ptr(sid, &r) == -1) return -1;
    r->local_var_count = g_entries[static_cast<size_t>(index)].local_vars;
    return 0;
}

namespace {

// 1 when the name with ".int" is a line's text before its first blank or
// ';', letter case ignored; 0 when not; -1 when the file cannot be read.
int list_has_name(const char* name) {
    XFile* f = db_fopen(kListPath, "rt");
    if (f == nullptr) return -1;
    std::string wanted = std::string(name) + ".int";
    for (char& c : wanted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    char line[kListLineSize];
    int found = 0;
    while (found == 0 && read_list_line(f, line)) {
        line[std::strcspn(line, " ;\r\n\t")] = 0;
        for (char* c = line; *c != 0; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        if (wanted == line) found = 1;
    }
    db_fclose(f);
    return found;
}

}  // namespace

int scr_list_contains(const char* name) {
    if (name == nullptr) return 0;
    return list_has_name(name) == 1 ? -1 : 0;
}

int scr_list_add(const char* name) {
    if (name == nullptr) return -1;
    char numbered[16];
    if (list_has_name(name) != 0) {
        std::snprintf(numbered, sizeof numbered, "%08d", g_list_lines);
        name = numbered;
    }
    XFile* f = db_fopen(kListPath, "at");
    if (f == nullptr) return -1;
    const int rc = db_fprintf(f, "%s.int\n", name) < 0 ? -1 : 0;
    db_fclose(f);
    if (rc == 0) ++g_list_lines;
    return rc;
}

int scr_print_script_usage() {
    static const char* const kListNames[kScriptTypeCount] = {"s_system", "s_spatial", "s_time", "s_item",
                                                             "s_critter"};
    debug_printf("\n\n\t<<< SCRIPT DEBUG DUMP >>>\n");
    for (int type = 0; type < kScriptTypeCount; ++type) {
        std::string upper = kListNames[type];
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        debug_printf("\n\t[%s]: %d", upper.c_str(), scr_list_count(type));
    }
    char name[32];
    ScriptRecord* dude = nullptr;
    if (obj_dude != nullptr && scr_ptr(obj_dude->script_id, &dude) == 0 &&
        scr_list_name(dude->script_index, name, sizeof name) == 0) {
        debug_printf("\n\tobj_dude: %s", name);
    }
    for (ScriptList& list : g_lists) {
        for (ScriptListBlock* b = list.head; b != nullptr; b = b->next) {
            for (int i = 0; i < b->count; ++i) {
                if (scr_list_name(b->records[i].script_index, name, sizeof name) == 0) {
                    debug_printf("\n\t%s", name);
                }
            }
        }
    }
    return 0;
}

// ---- Local variables

namespace {

// The record's slots, allocated on first use: 1 with the record, 0 when the
// script has none, -1 on a fault (logged).
int local_vars_of(int sid, int index, ScriptRecord** out) {
    ScriptRecord* r;
    if (scr_ptr(sid, &r) == -1) return -1;
    if (r->local_var_count == 0 && valid_entry(r->script_index)) {
        r->local_var_count = g_entries[static_cast<size_t>(r->script_index)].local_vars;
    }
    if (r->local_var_count <= 0) return 0;
    if (index < 0 || index >= r->local_var_count) {
        debug_printf("\nError: %s: local variable %d outside its %d", scr_name(sid), index, r->local_var_count);
        return -1;
    }
    if (r->local_var_base < 0) {
        const int base = map_alloc_local_vars(r->local_var_count);
        if (base == -1) return -1;
        r->local_var_base = base;
    }
    // A saved map brings its own base and count.
    if (r->local_var_base > map_local_vars_count || r->local_var_count > map_local_vars_count - r->local_var_base) {
        debug_printf("\nError: %s: local variables %d+%d outside the map's %d", scr_name(sid), r->local_var_base,
                     r->local_var_count, map_local_vars_count);
        return -1;
    }
    *out = r;
    return 1;
}

}  // namespace

int scr_get_local_var(int sid, int index, int* value) {
    if (sid_type(sid) == kScriptTypeSystem) {
        debug_printf("\nError! System scripts/Map scripts not allowed local_vars! ");
        debug_printf(":%s\n", scr_name(sid));
        if (value != nullptr) *value = -1;
        return -1;
    }
    ScriptRecord* r = nullptr;
    const int rc = local_vars_of(sid, index, &r);
    if (rc == -1) {
        if (value != nullptr) *value = -1;
        return -1;
    }
    if (rc == 0) return 0;
    if (value != nullptr) *value = map_get_local_var(r->local_var_base + index);
    return 0;
}

int scr_set_local_var(int sid, int index, int value) {
    ScriptRecord* r = nullptr;
    if (local_vars_of(sid, index, &r) != 1) return -1;
    return map_set_local_var(r->local_var_base + index, value);
}

// ---- Object ids

namespace {

// Every object's id in the tables again, nothing freed since.
void mark_all_ids() {
    g_ids_used.assign(kObjectIdPlayer, 0);
    g_ids_freed.assign(kObjectIdPlayer, 0);
    obj_mark_ids(g_ids_used);
}

}  // namespace

int new_obj_id() {
    // Objects read from a map file or a save keep the ids they were stored
    // with, which may lie anywhere above the counter: every candidate is
    // tested against the ids in use, from the first call on. One pass over
    // the objects marks them; after it the table follows what the object
    // module reports of records made and freed, so that a new id costs no
    // pass over every object. A pass is made again when the counter comes
    // round, and when it meets an id whose holder was freed, which another
    // may still hold.
    if (g_ids_used.empty() || !obj_take_id_changes(g_ids_used, g_ids_freed)) mark_all_ids();
    for (int tried = kObjectIdFirst; tried < kObjectIdPlayer; ++tried) {
        if (++g_last_id >= kObjectIdPlayer) {
            debug_printf("\n    ERROR: new_obj_id() !!!! Picked PLAYER ID!!!!");
            g_last_id = kObjectIdFirst + 1;
            mark_all_ids();
        }
        const size_t at = static_cast<size_t>(g_last_id);
        if (g_ids_used[at] != 0 && g_ids_freed[at] != 0) mark_all_ids();
        if (g_ids_used[at] == 0) {
            g_ids_used[at] = 1;
            return g_last_id;
        }
    }
    return -1;
}

// ---- The player's script

int scr_clear_dude_script() {
    if (obj_dude == nullptr) {
        debug_printf("\nError in scr_clear_dude_script: obj_dude uninitialized!");
        return -1;
    }
    ScriptRecord* r;
    if (obj_dude->script_id != -1 && scr_ptr(obj_dude->script_id, &r) == 0) {
        r->flags &= ~(kScriptFlagNotSaved | kScriptFlagKept);
        scr_remove(obj_dude->script_id);
    }
    obj_dude->script_id = -1;
    return 0;
}

int scr_set_dude_script() {
    if (scr_clear_dude_script() == -1) return -1;
    if (obj_dude == nullptr) {
        debug_printf("\nError in scr_set_dude_script: obj_dude uninitialized!");
        return -1;
    }
    Proto* proto;
    if (proto_ptr(kPidDude, &proto) == -1) {
        debug_printf("\nError in scr_set_dude_script: can't find obj_dude proto!");
        return -1;
    }
    proto->critter.script_index = kDudeScript;
    obj_create_script_from_proto(obj_dude, &obj_dude->script_id);
    ScriptRecord* r;
    if (scr_ptr(obj_dude->script_id, &r) == -1) {
        debug_printf("\nError in scr_set_dude_script: can't find obj_dude script!");
        obj_dude->script_id = -1;
        return -1;
    }
    r->flags |= kScriptFlagNotSaved | kScriptFlagKept;
    return 0;
}

// ---- Switches

int scr_enable() {
    if (!scr_initialised) return -1;
    scr_is_running = true;
    scr_frame_tick_on = true;
    return 0;
}

int scr_disable() {
    scr_is_running = false;
    return 0;
}

void scr_pause_frame_tick() { scr_frame_tick_on = false; }
void scr_resume_frame_tick() { scr_frame_tick_on = true; }
int scr_running() { return scr_is_running ? 1 : 0; }
void scr_enable_spatial_triggers() { g_spatial_triggers = true; }
void scr_disable_spatial_triggers() { g_spatial_triggers = false; }
int scr_spatial_triggers_enabled() { return g_spatial_triggers ? 1 : 0; }

// ---- Lifecycle

namespace {

MessageList g_script_messages;

}  // namespace

int scr_init() {
    if (message_init(&g_script_messages) != 1) return -1;
    if (scr_message_free() == -1) return -1;
    scr_remove_all();
    setInterpreterOutput(win_debug_print);
    initInterpreter();
    g_list_lines = count_list_lines();
    // The objects made before the scripts (the player's, at the map's
    // start-up) may have left records here: the lists start empty, their
    // blocks given back.
    free_list_blocks();
    for (ScriptList& list : g_lists) list = ScriptList{};
    scripts_clear_requests();
    partyMemberDismissAll();
    if (scr_list_load() == -1) return -1;
    return 0;
}

int scr_reset() {
    scr_remove_all();
    scripts_clear_requests();
    partyMemberDismissAll();
    return 0;
}

int scr_game_init() {
    if (message_init(&g_script_messages) != 1) {
        debug_printf("\nError initing script message file!");
        return -1;
    }
    if (scr_message_free() == -1) {
        debug_printf("\nERROR IN SCRIPT_DIALOG_MSGS!");
        return -1;
    }
    char path[64];
    std::snprintf(path, sizeof path, "%s%s", "game\\", "script.msg");
    if (message_load(&g_script_messages, path) != 1) {
        debug_printf("\nError loading script message file!");
        return -1;
    }
    scr_initialised = true;
    scr_is_running = true;
    game_clock_set_ticks(302400);
    scr_clock_reset_frame_state();
    input_add_background_process(scr_frame_tick);
    if (scr_set_dude_script() == -1) return -1;
    g_spatial_triggers = true;
    scripts_clear_requests();
    return 0;
}

int scr_game_exit() {
    scr_initialised = false;
    scr_is_running = false;
    scr_frame_tick_on = false;
    scr_message_free();
    scr_remove_all();
    freeAllPrograms();
    input_remove_background_process(scr_frame_tick);
    message_exit(&g_script_messages);
    const int rc = scr_clear_dude_script();
    scripts_clear_requests();
    return rc;
}

int scr_game_reset() {
    debug_printf("\nScripts: [Game Reset]");
    scr_game_exit();
    scr_game_init();
    partyMemberDismissAll();
    scr_free_all();
    return scr_set_dude_script();
}

int scr_exit() {
    int rc = 0;
    scr_is_running = false;
    scr_frame_tick_on = false;
    if (message_exit(&g_script_messages) != 1) {
        debug_printf("\nError exiting script message file!");
        rc = -1;
    }
    scr_remove_all();
    scr_free_all();
    closeInterpreter();
    freeAllPrograms();
    input_remove_background_process(scr_frame_tick);
    scripts_clear_requests();
    scr_list_free();
    return rc;
}
