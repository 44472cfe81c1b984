// Prototypes for tests: records a test makes in memory become the prototypes
// of their pids for the rest of the test, so that objects can be created
// from them without prototype files of their own.
#pragma once

#include "game/object_types.h"

// A record of the pid's type with the art id, no light, no flags, no script
// (-1) and no message (-1); every other field 0.
Proto proto_fixture_record(int pid, int fid);
// Makes the record (a copy) the prototype of its pid, replacing one added
// before for that pid.
void proto_fixture_add(const Proto& record);
// Forgets every record added.
void proto_fixture_clear();
