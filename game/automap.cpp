#include "game/automap.h"

#include <string>

#include "game/gconfig.h"
#include "platform/plat_file.h"
#include "plib/db.h"
#include "plib/xfile.h"

// STUB: the automap has not landed; the database is created empty.
int automap_init() {
    gameconfig_make_dirs(gameconfig_patch_folder(), "MAPS");
    XFile* f = db_fopen("MAPS\\AUTOMAP.DB", "wb");
    if (f != nullptr) db_fclose(f);
    return 0;
}

// STUB: the automap has not landed; there is nothing to save.
int automap_kor_save() { return 0; }

#include "game/stub_block.h"

namespace {
std::vector<uint8_t> g_stub_block_0(4);
}  // namespace

// STUB: the owner of the automap flags has not landed; the block is kept as bytes.
int automap_save(XFile* file) { return stub_block_write(file, g_stub_block_0); }
int automap_load(XFile* file) { return stub_block_read(file, g_stub_block_0); }
#include "game/stubcalls.h"

// STUB: the automap has not landed; nothing to reset.
void automap_reset() {}
// STUB: the automap has not landed; nothing to end.
void automap_exit() {}
// STUB: the automap has not landed; the call is only recorded.
void automap_view(int in_game, int scanner_used) {
    stub_record("automap_view(%d, %d)", in_game, scanner_used);
}
