// Feeds arbitrary bytes to the stored-object reader as the objects block of
// a map, in a small world with a few prototypes and arts present. The first
// byte picks the map's version (bit 0: 19 or 20) and whether it is a saved
// map (bit 1). A block that loads must be written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/map.h"
#include "game/object.h"
#include "platform/plat_file.h"
#include "tests/fuzz/fuzz_files.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "tests/support/proto_fixture.h"
#include "tests/support/world_fixture.h"

namespace {

std::string g_input;
std::string g_output;
// The world lives in a folder of its own, entered for each input only: the
// fuzzer reads its corpus relative to where it was started.
std::string g_folder;
char g_start[kPlatMaxPath * 4];

void add(int pid, int fid, int subtype) {
    Proto p = proto_fixture_record(pid, fid);
    if (pid_type(pid) == kPidTypeItem) p.item.type = subtype;
    if (pid_type(pid) == kPidTypeScenery) p.scenery.type = subtype;
    if (subtype == kItemTypeWeapon && pid_type(pid) == kPidTypeItem) p.item.data.weapon.ammo_capacity = 12;
    proto_fixture_add(p);
}

bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_folder = fuzz_enter_temporary_folder();
    if (!world_start()) return false;
    for (int subtype = 0; subtype <= kItemTypeKey; subtype++) add(1 + subtype, kWorldFidItem, subtype);
    for (int subtype = 0; subtype <= kSceneryTypeGeneric; subtype++) add(0x02000001 + subtype, kWorldFidScenery, subtype);
    add(0x01000001, kWorldFidCritter, 0);
    g_input = fuzz_temporary_path("objects_fuzz_input.bin");
    g_output = fuzz_temporary_path("objects_fuzz_output.bin");
    return plat_chdir(g_start) == 0;
}

// Everything the block put on the map goes again, permanent objects too.
void empty_map() {
    for (Object* obj = obj_find_first(); obj != nullptr; obj = obj_find_next()) {
        if (obj != obj_dude && obj != obj_dude_mask) obj->flags &= ~static_cast<uint32_t>(kObjectPermanent);
    }
    obj_remove_all();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    if (!ready) __builtin_trap();
    if (size < 1 || size > 4096) return 0;
    if (plat_chdir(g_folder.c_str()) != 0) return 0;
    struct Back {
        ~Back() { plat_chdir(g_start); }
    } back;
    map_header.version = (data[0] & 1) != 0 ? kMapVersionOld : kMapVersion;
    map_header.flags = (data[0] & 2) != 0 ? kMapFlagSaved : 0;
    if (plat_test_write_file(g_input.c_str(), data + 1, size - 1) != 0) return 0;
    XFile* in = db_fopen(g_input.c_str(), "rb");
    if (in == nullptr) return 0;
    int result = obj_load(in);
    db_fclose(in);
    if (result == 0) {
        map_header.version = kMapVersion;
        XFile* out = db_fopen(g_output.c_str(), "wb");
        if (out != nullptr) {
            obj_save(out);
            db_fclose(out);
        }
    }
    empty_map();
    return 0;
}
