// The objects-block writer: the objects of a map file (the three elevation
// counts, then each object's 72-byte record, its type block by kind and its
// inventory stacks, recursively) from a description, laid out from the
// format's tables alone. The map writer embeds the block it makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What follows an object's flag word in its type block, by kind, and how
// many words each takes (in file order).
enum MapObjectKind {
    kMapObjectPlain = 0,   // armour, container, drug, generic scenery, walls, tiles, other misc: none
    kMapObjectCritter,     // 10: damage last turn, state, action points, damage flags, AI packet,
                           //     team, attacker's combat id, hit points, radiation, poison
    kMapObjectWeapon,      // 2: rounds, ammunition pid
    kMapObjectOneWord,     // 1: ammo rounds, misc charges, key code, door state
    kMapObjectStairs,      // 2: destination (tile word), map
    kMapObjectElevator,    // 2: type, level
    kMapObjectLadder,      // 2: map, destination; a version 19 block stores the destination only
    kMapObjectExitGrid,    // 4: map, tile, elevation, rotation
};

struct MapObjectStack;

struct MapObjectDesc {
    int32_t id = 1;
    int32_t tile = -1;
    int32_t x_offset = 0, y_offset = 0, screen_x = 0, screen_y = 0;
    int32_t frame = 0;
    int32_t rotation = 0;
    int32_t fid = 0;
    uint32_t flags = 0;
    int32_t elevation = 0;  // as stored
    int32_t pid = -1;
    int32_t cid = -1;
    int32_t light_radius = 0, light_intensity = 0;
    uint32_t outline = 0;
    int32_t script_id = -1;
    int32_t script_index = -1;

    int kind = kMapObjectPlain;
    uint32_t word0 = 0;           // the flag word, or a critter's own word
    std::vector<int32_t> words;   // the kind's words in file order
    int32_t capacity = -1;        // -1: the number of stacks
    int32_t ignored = 0;          // the word readers skip
    std::vector<MapObjectStack> inventory;
};

struct MapObjectStack {
    int32_t quantity = 1;
    MapObjectDesc item;
};

struct MapObjectsBlock {
    int version = 20;  // 19 stores ladders with one word
    std::vector<MapObjectDesc> elevations[3];
};

// The words a kind takes in a block of that version.
int mapobjects_kind_words(int kind, int version);
// The block's bytes; false (with the reason) when an object's words do not
// match its kind.
bool mapobjects_build(const MapObjectsBlock& block, std::vector<uint8_t>* out, std::string* error);
// One object with its type block and inventory, as inside a block or the
// player block of a save slot.
bool mapobjects_build_object(const MapObjectDesc& object, int version, std::vector<uint8_t>* out,
                             std::string* error);
