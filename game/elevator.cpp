#include "game/elevator.h"

#include "game/stubcalls.h"

// STUB: elevators have not landed; see elevator.h.
ElevatorStubFloor& elevator_stub_floor() {
    static ElevatorStubFloor floor = {-1, 0, 0, -1};
    return floor;
}

// STUB: elevators have not landed; the call is recorded and the floor a test
// set is given.
int elevator_choose_floor(int kind, int* map, int* level, int* tile) {
    stub_record("elevator_choose_floor(%d, %d, %d)", kind, map != nullptr ? *map : -1,
                level != nullptr ? *level : -1);
    const ElevatorStubFloor& floor = elevator_stub_floor();
    if (floor.result == -1) return -1;
    if (map != nullptr) *map = floor.map;
    if (level != nullptr) *level = floor.level;
    if (tile != nullptr) *tile = floor.tile;
    return floor.result;
}
