// The records of the world's objects: the Object every map object, item and
// critter is, its inventory and its type-specific words, and the bits of its
// flag word. Shared by the object and prototype modules; owns nothing.
#pragma once

#include <cstdint>

struct Object;

// One stack of an inventory.
struct InventoryItem {
    Object* item;
    int32_t quantity;
};

// The items an object holds; items is NULL while capacity is 0.
struct Inventory {
    int32_t count;
    int32_t capacity;
    InventoryItem* items;
};

// The eleven words whose meaning depends on the object's type. For every type
// but critters, word 0 is the flag word kept with the object.
struct ObjectData {
    int32_t words[11];
};

// Bits of Object::flags.
enum ObjectFlags : uint32_t {
    kObjectHidden = 0x1,
    kObjectNoSave = 0x4,
    kObjectFlat = 0x8,
    kObjectNoBlock = 0x10,
    kObjectLighting = 0x20,
    kObjectPermanent = 0x400,
    kObjectMultiHex = 0x800,
    kObjectNoHighlight = 0x1000,
    kObjectQueued = 0x2000,
    kObjectTransRed = 0x4000,
    kObjectTransNone = 0x8000,
    kObjectTransWall = 0x10000,
    kObjectTransGlass = 0x20000,
    kObjectTransSteam = 0x40000,
    kObjectTransEnergy = 0x80000,
    kObjectInLeftHand = 0x1000000,
    kObjectInRightHand = 0x2000000,
    kObjectWorn = 0x4000000,
    kObjectWallTransEnd = 0x10000000,
    kObjectLightThru = 0x20000000,
    kObjectSeen = 0x40000000,
    kObjectShootThru = 0x80000000,
};

// A blank object has id, tile, cid, script id and script index -1, owner NULL
// and every other field 0.
struct Object {
    int32_t id;
    int32_t tile;  // -1: not on the map
    int32_t x_offset;
    int32_t y_offset;
    int32_t screen_x;  // for tile -1: the sprite's left edge in the view
    int32_t screen_y;  // for tile -1: the sprite's top edge
    int32_t frame;
    int32_t rotation;
    int32_t fid;
    uint32_t flags;
    int32_t elevation;
    Inventory inventory;
    ObjectData data;
    int32_t pid;
    int32_t cid;
    int32_t light_radius;
    int32_t light_intensity;
    uint32_t outline;  // colour in bits 0-23; bit 31: kept but not drawn
    int32_t script_id;
    Object* owner;
    int32_t script_index;
};
