// What the fuzz targets that fight need on the small world: the default
// critter's art for an animation, frames standing or walking, and a fight
// of every critter on the elevation loaded from a combat block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/combat.h"
#include "game/object.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "tools/lib/artlst.h"
#include "tools/lib/frmfile.h"
#include "tools/lib/savefile.h"

// The input read as the fight's choices: big-endian words and small
// numbers, zeros once it runs out.
struct FuzzBytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    int32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++) v = v << 8 | (at < size ? data[at++] : 0u);
        return static_cast<int32_t>(v);
    }
    int small(int n) { return at < size ? data[at++] % n : 0; }
    // A word near the usual values, sometimes anything.
    int32_t option(int n) { return small(4) == 0 ? word() : small(n + 2) - 1; }
};

inline bool fuzz_write_critter_art(int animation, int weapon, const FrmDesc& desc) {
    const char* path = art_get_name(art_id(kArtTypeCritters, art_default_critter, animation, weapon, 1));
    if (path == nullptr) return false;
    const std::string name = path;
    const std::string file = name.substr(name.rfind('\\') + 1);
    return frmfile_write_file(artlst_path(".", kArtTypeCritters, file), desc) == 0;
}

// count frames in every rotation, each a step along it when walking.
inline FrmDesc fuzz_critter_frames(int count, bool walking) {
    const int step_x[6] = {4, 5, 4, -4, -5, -4};
    const int step_y[6] = {-3, 0, 3, 3, 0, -3};
    FrmDesc desc;
    desc.fps = 10;
    desc.action_frame = count > 1 ? 1 : 0;
    for (int r = 0; r < 6; ++r) {
        for (int f = 0; f < count; ++f)
            desc.rotations[r].push_back(frmfile_solid_frame(10, 20, 51, walking ? step_x[r] : 0, walking ? step_y[r] : 0));
    }
    return desc;
}

// The default critter's art for every animation a fight's turns play:
// walking and running, the unarmed blows, hits, falls and deaths, and a
// weapon's draw and use.
inline bool fuzz_write_fight_art() {
    for (int a : {1, 19}) {
        if (!fuzz_write_critter_art(a, 0, fuzz_critter_frames(8, true))) return false;
    }
    for (int a : {0, 10, 11, 13, 14, 15, 16, 17, 20, 21, 33, 36, 37}) {
        if (!fuzz_write_critter_art(a, 0, fuzz_critter_frames(3, false))) return false;
    }
    for (int a : {0, 1, 38, 39, 45, 46}) {
        if (!fuzz_write_critter_art(a, 1, fuzz_critter_frames(a == 1 ? 8 : 3, a == 1))) return false;
    }
    art_flush();
    return true;
}

// A fight of the player and the critters of elevation 0, all in sequence.
inline bool fuzz_load_fight() {
    Object** found = nullptr;
    const int count = obj_list_of_type(-1, 0, kArtTypeCritters, &found);
    if (count <= 0) return false;
    SaveCombatDesc fight;
    fight.flags = kCombatStateRunning;
    fight.in_sequence = count;
    for (int i = 0; i < count; ++i) {
        found[i]->cid = i;
        found[i]->data.critter.combat.who_hit_me_cid = -1;
        fight.cids.push_back(i);
        if (found[i] == obj_dude) fight.player_cid = i;
    }
    obj_free_list(found);
    const std::vector<uint8_t> bytes = savefile_combat_block(fight);
    if (plat_test_write_file("fight.bin", bytes.data(), bytes.size()) != 0) return false;
    XFile* file = db_fopen("fight.bin", "rb");
    if (file == nullptr) return false;
    const int loaded = combat_load(file);
    db_fclose(file);
    return loaded == 0;
}
