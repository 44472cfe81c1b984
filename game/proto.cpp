#include "game/proto.h"

#include <cstring>
#include <map>

namespace {

// STUB: prototype files have not landed; these records stand in for them.
std::map<int, Proto> g_records;

char g_empty_text[1] = "";

Proto* find(int pid) {
    auto it = g_records.find(pid);
    return it == g_records.end() ? nullptr : &it->second;
}

}  // namespace

// STUB: prototype files have not landed; only the added records are found.
int proto_ptr(int pid, Proto** out) {
    Proto* record = pid == -1 ? nullptr : find(pid);
    if (out != nullptr) *out = record;
    return record != nullptr ? 0 : -1;
}

// STUB: prototype files have not landed; the type words are left 0.
int proto_init_object_data(Object* obj) {
    if (obj == nullptr) return -1;
    obj->inventory = {};
    std::memset(&obj->data, 0, sizeof obj->data);
    return find(obj->pid) != nullptr ? 0 : -1;
}

// STUB: the prototype message files have not landed; every name is empty.
char* proto_get_name(int) { return g_empty_text; }

// STUB: the prototype message files have not landed; every description is empty.
char* proto_get_description(int) { return g_empty_text; }

// STUB: prototype files have not landed; the added record's flags answer.
int proto_action_can_use(int pid) {
    const Proto* record = find(pid);
    if (record == nullptr) return 0;
    if ((record->item.action_flags & kProtoCanUse) != 0) return 1;
    return pid_type(pid) == kPidTypeItem && record->item.type == kItemTypeContainer;
}

// STUB: prototype files have not landed; the added record's flags answer.
int proto_action_can_talk_to(int pid) {
    const Proto* record = find(pid);
    if (record == nullptr) return 0;
    if (pid_type(pid) == kPidTypeCritter) return 1;
    return (record->item.action_flags & kProtoCanTalkTo) != 0 ? 1 : 0;
}

// STUB: prototype files have not landed; see proto.h.
void proto_stub_add(const Proto* record) {
    if (record != nullptr) g_records[record->item.pid] = *record;
}

// STUB: prototype files have not landed; see proto.h.
void proto_stub_clear() { g_records.clear(); }
