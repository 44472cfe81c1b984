// Elevators: the panel that shows an elevator's floors and lets the player
// choose one.
#pragma once

// Shows the panel of the elevator kind; map and level hold where the ride
// starts and get the chosen floor's map, level and tile: 0, or -1 when no
// floor was chosen.
int elevator_choose_floor(int kind, int* map, int* level, int* tile);

// STUB: elevators have not landed. What elevator_choose_floor answers: the
// result (-1, no floor chosen, unless a test sets it) and the floor it gives.
struct ElevatorStubFloor {
    int result;
    int map;
    int level;
    int tile;
};
ElevatorStubFloor& elevator_stub_floor();
