// Prototypes: the records that give objects of each kind their art, name,
// light, flags and type data, read from the prototype files on demand and
// lent to callers. Records are game/object_types.h.
#pragma once

#include "game/object_types.h"

// 0 and *out the record (valid until another prototype is loaded), or -1
// with *out NULL.
int proto_ptr(int pid, Proto** out);
// Fills a new object's inventory and type words from its prototype: 0, or -1
// (inventory cleared) when the prototype is missing.
int proto_init_object_data(Object* obj);
char* proto_get_name(int pid);
char* proto_get_description(int pid);
// Nonzero when the prototype offers the use action (containers always do).
int proto_action_can_use(int pid);
// 1 for critters and prototypes with the talk flag, else 0.
int proto_action_can_talk_to(int pid);

// STUB: prototype files have not landed. Until they do, the records added
// here (a copy each, replacing one of the same pid) are the prototypes there
// are; tests add them through tests/support/proto_fixture.
void proto_stub_add(const Proto* record);
void proto_stub_clear();
