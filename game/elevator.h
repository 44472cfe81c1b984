// The elevator panel: the 24 kinds of elevator with their pictures and floors,
// the panel over the map view on which the player picks a floor, and the
// floor indicator's travel. Moving the player is the caller's.
#pragma once

#include <cstdint>
#include <vector>

enum : int {
    kElevatorKindCount = 24,
    kElevatorMaxFloors = 4,
};

// A floor's place; tile -1 marks an empty slot.
struct ElevatorDestination {
    int32_t map;
    int32_t elevation;
    int32_t tile;
};

struct ElevatorPanel {
    int32_t background;  // interface art
    int32_t second;      // interface art, -1 for none
    int32_t floor_count;
    char keys[kElevatorMaxFloors];  // 0 past the last floor
};

// The kind's panel row and its four destination slots, NULL for a kind
// outside 0..23.
const ElevatorPanel* elevator_panel(int kind);
const ElevatorDestination* elevator_destinations(int kind);

// Shows the panel of the kind and waits for a floor (nothing else closes
// it). On entry *map is the current map and *level the level the marker
// gave; on 0 the three outputs are the chosen floor's place. -1 (outputs
// untouched) for a kind outside 0..23 or a panel that cannot open.
int elevator_choose_floor(int kind, int* map, int* level, int* tile);
// Opens the panel with the map, colour cycling and scripts paused: 0 or -1
// with everything undone.
int elevator_start(int kind);
void elevator_end();
// Floor 1..4 of the first of the kind's keys equal to the key upper-cased,
// 0 for none.
int elevator_floor_for_key(int kind, int key);
// The level the indicator starts at, after the slot rule and the kind
// corrections, held inside the kind's floors.
int elevator_start_level(int kind, int map, int level);
// The indicator images of a ride from one floor to another, one a frame,
// and the frame's delay in milliseconds (0 and no images for no ride).
int elevator_indicator_path(int floor_count, int from, int to, std::vector<int>* images);
