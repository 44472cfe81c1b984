// Feeds arbitrary bytes to the table readers of the endings: as
// data\enddeath.txt through the death table's reader, then picks for the
// reasons 0, 1 and 2 with rolls from the bytes; and as a slide table or a
// subtitle file through the shared line reader and splitter. The name must
// stay a terminated "narrator\..." of at most 24 characters, and no line or
// field may leave its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/endgame.h"
#include "game/gconfig.h"
#include "game/strparse.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/db.h"

namespace {

std::string g_dir;

void remove_dir() { plat_test_remove_tree(g_dir.c_str()); }

bool set_up() {
    if (!g_dir.empty()) return true;
    char cwd[kPlatMaxPath * 4];
    if (plat_getcwd(cwd, sizeof cwd) == nullptr) return false;
    g_dir = plat_test_enter_fresh_dir();
    if (plat_chdir(cwd) != 0) return false;
    std::atexit(remove_dir);
    plat_mkdir((g_dir + "/data").c_str());
    char name[] = "dunmarl2";
    char* argv[] = {name};
    return db_init(g_dir.c_str(), nullptr, nullptr, 0) == 0 && gameconfig_init(0, 1, argv) == 1;
}

void check_name() {
    const char* name = endgameDeathNarratorFile();
    const size_t length = strnlen(name, 32);
    if (length > 24 || std::strncmp(name, "narrator\\", 9) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!set_up()) return 0;
    const std::string path = g_dir + "/data/enddeath.txt";
    if (plat_test_write_file(path.c_str(), data, size) != 0) return 0;
    if (endgameDeathEndingInit() != 0) __builtin_trap();
    check_name();
    int roll = size > 0 ? data[0] : 0;
    for (int reason : {0, 1, 2}) {
        endgameSetupDeathEndingWithRoll(reason, roll);
        check_name();
        roll = roll * 7 + 3;
    }
    endgameDeathEndingFree();

    // The same bytes as a slide table or subtitle file.
    XFile* file = db_fopen("data\\enddeath.txt", "rt");
    if (file == nullptr) __builtin_trap();
    char line[kStrTableLineMax + 1 + 1];
    line[kStrTableLineMax + 1] = 'G';
    while (strReadTableLine(file, line)) {
        if (line[kStrTableLineMax + 1] != 'G' || std::strlen(line) > kStrTableLineMax) __builtin_trap();
        char* fields[7];
        const int count = strSplitTableFields(line, fields, 7);
        if (count < 0 || count > 7) __builtin_trap();
        for (int i = 0; i < count; ++i) {
            if (fields[i] < line || fields[i] > line + kStrTableLineMax) __builtin_trap();
        }
    }
    db_fclose(file);
    return 0;
}
