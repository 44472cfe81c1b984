/*
 * Turns object descriptions into bytes, with each word's most significant byte first. Both public
 * builders go through the recursive build(), which appends one object and then its inventory to
 * the same vector, so nested items come out depth first. mapobjects_build() clears the vector
 * before it starts, while mapobjects_build_object() appends to what the caller already has. After
 * a failure the bytes written so far stay in the vector, so callers must go by the returned bool.
 */
#include "tools/lib/mapobjects.h"

namespace {

void put(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(static_cast<uint8_t>(v >> 24));
    out->push_back(static_cast<uint8_t>(v >> 16));
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

bool build(const MapObjectDesc& o, int version, int depth, std::vector<uint8_t>* out, std::string* error) {
    // The outermost object has depth 0, so 65 levels pass before the recursion is stopped.
    if (depth > 64) {
        *error = "inventories nest too deep";
        return false;
    }
    // Checked against version 20 whatever the block's version, since a description carries both
    // ladder words and the version 19 layout drops one further down.
    const int expected = mapobjects_kind_words(o.kind, 20);
    if (expected < 0 || static_cast<int>(o.words.size()) != expected) {
        *error = "object " + std::to_string(o.id) + ": " + std::to_string(o.words.size()) +
                 " words for its kind, not " + std::to_string(expected);
        return false;
    }
    for (int32_t v : {o.id, o.tile, o.x_offset, o.y_offset, o.screen_x, o.screen_y, o.frame, o.rotation, o.fid}) {
        put(out, static_cast<uint32_t>(v));
    }
    put(out, o.flags);
    for (int32_t v : {o.elevation, o.pid, o.cid, o.light_radius, o.light_intensity}) put(out, static_cast<uint32_t>(v));
    put(out, o.outline);
    put(out, static_cast<uint32_t>(o.script_id));
    put(out, static_cast<uint32_t>(o.script_index));

    put(out, static_cast<uint32_t>(o.inventory.size()));
    // Three stacks with a capacity of -1 store 3, while an explicit 0 stays 0.
    put(out, static_cast<uint32_t>(o.capacity == -1 ? static_cast<int32_t>(o.inventory.size()) : o.capacity));
    put(out, static_cast<uint32_t>(o.ignored));
    put(out, o.word0);
    // For version 19 a ladder with the words 5 and 20100 stores only 20100.
    size_t first = o.kind == kMapObjectLadder && version == 19 ? 1 : 0;
    for (size_t i = first; i < o.words.size(); i++) put(out, static_cast<uint32_t>(o.words[i]));

    for (const MapObjectStack& s : o.inventory) {
        put(out, static_cast<uint32_t>(s.quantity));
        if (!build(s.item, version, depth + 1, out, error)) return false;
    }
    return true;
}

}  // namespace

int mapobjects_kind_words(int kind, int version) {
    switch (kind) {
        case kMapObjectPlain: return 0;
        case kMapObjectCritter: return 10;
        case kMapObjectWeapon: return 2;
        case kMapObjectOneWord: return 1;
        case kMapObjectStairs:
        case kMapObjectElevator: return 2;
        case kMapObjectLadder: return version == 19 ? 1 : 2;
        case kMapObjectExitGrid: return 4;
        default: return -1;
    }
}

bool mapobjects_build_object(const MapObjectDesc& object, int version, std::vector<uint8_t>* out,
                             std::string* error) {
    return build(object, version, 0, out, error);
}

bool mapobjects_build(const MapObjectsBlock& block, std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    uint32_t total = 0;
    for (const auto& e : block.elevations) total += static_cast<uint32_t>(e.size());
    put(out, total);
    for (const auto& e : block.elevations) {
        put(out, static_cast<uint32_t>(e.size()));
        for (const MapObjectDesc& o : e) {
            if (!build(o, block.version, 0, out, error)) return false;
        }
    }
    return true;
}
