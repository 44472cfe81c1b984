// Feeds arbitrary bytes as credits.txt through credits_read_line to its end,
// with both style flags: every line fits its 256-byte buffer, comes with one
// of the two fonts, and no more lines come than the file has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/credits.h"
#include "game/gconfig.h"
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
    for (const char* folder : {"/text", "/text/english"}) plat_mkdir((g_dir + folder).c_str());
    char name[] = "dunmarl2";
    char* argv[] = {name};
    return db_init(g_dir.c_str(), nullptr, nullptr, 0) == 0 && gameconfig_init(0, 1, argv) == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!set_up()) return 0;
    const std::string path = g_dir + "/text/english/credits.txt";
    if (plat_test_write_file(path.c_str(), data, size) != 0) return 0;
    size_t most = 1;
    for (size_t i = 0; i < size; ++i) most += data[i] == '\n' || data[i] == '\r';
    most += size / 255;
    for (int flags : {0, 1}) {
        if (credits_open("credits.txt", flags) != 1) __builtin_trap();
        char text[256 + 1];
        text[256] = 'G';
        int font = 0;
        int colour = 0;
        size_t lines = 0;
        while (credits_read_line(text, &font, &colour) == 1) {
            if (text[256] != 'G' || std::strlen(text) > 255) __builtin_trap();
            if (font != 103 && font != 104) __builtin_trap();
            if (++lines > most) __builtin_trap();
        }
        credits_close();
    }
    return 0;
}
