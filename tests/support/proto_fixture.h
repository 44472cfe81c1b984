// Prototypes for tests: records a test makes in memory become the prototypes
// of their pids, written as prototype files with their lists and message
// files into the test's folder by the prototype writer of tools/lib, and
// read by the prototype module (started on the first record added).
#pragma once

#include <map>
#include <string>

#include "game/object_types.h"

// A record of the pid's type with the art id, no light, no flags, no script
// (-1) and no message (-1); every other field 0.
Proto proto_fixture_record(int pid, int fid);
// Makes the record the prototype of its pid, replacing one added before for
// that pid, and drops the cached records so that the files are read anew.
void proto_fixture_add(const Proto& record, const std::string& name = "",
                       const std::string& description = "");
// Further messages of proto.msg for the files written from now on (set before
// the first record, which starts the module that reads them).
void proto_fixture_main_messages(const std::map<int, std::string>& messages);

// The names the prototype module asks the stat and perk modules for, written
// as their message files into text/<language>/game, and those two modules
// started on them; stopped again by the second.
void proto_fixture_rules_texts(const std::string& language = "english");
void proto_fixture_rules_texts_stop();
// Forgets every record added and stops the prototype module.
void proto_fixture_clear();
