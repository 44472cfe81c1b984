#include "tests/support/proto_fixture.h"

#include <cstring>

#include "game/proto.h"

Proto proto_fixture_record(int pid, int fid) {
    Proto record;
    std::memset(&record, 0, sizeof record);
    // The leading fields agree in every type but tiles, whose light fields
    // are missing.
    record.item.pid = pid;
    record.item.message_id = -1;
    record.item.fid = fid;
    switch (pid_type(pid)) {
        case kPidTypeItem: record.item.script_index = -1; break;
        case kPidTypeCritter:
            record.critter.script_index = -1;
            record.critter.head_fid = -1;
            break;
        case kPidTypeScenery: record.scenery.script_index = -1; break;
        case kPidTypeWall: record.wall.script_index = -1; break;
        case kPidTypeTile: record.tile.script_index = -1; break;
        default: break;
    }
    return record;
}

void proto_fixture_add(const Proto& record) { proto_stub_add(&record); }

void proto_fixture_clear() { proto_stub_clear(); }
