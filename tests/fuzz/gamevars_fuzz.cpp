// Feeds arbitrary bytes to the variables-file reader, with the game file's
// header and without: every variable comes from one line, so there are never
// more than the file has lines, and a second read gives the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/game.h"
#include "plib/memory.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/db.h"

namespace {

std::string g_dir;

void remove_dir() { plat_test_remove_tree(g_dir.c_str()); }

// The file in a folder of its own, found through the file layer's search
// path (the working folder stays where the fuzzer keeps its corpus).
bool set_up() {
    if (!g_dir.empty()) return true;
    char cwd[kPlatMaxPath * 4];
    if (plat_getcwd(cwd, sizeof cwd) == nullptr) return false;
    g_dir = plat_test_enter_fresh_dir();
    if (plat_chdir(cwd) != 0) return false;
    std::atexit(remove_dir);
    return db_init(g_dir.c_str(), nullptr, nullptr, 0) == 0;
}

std::vector<int32_t> read(const char* header) {
    int count = 0;
    int32_t* values = nullptr;
    if (game_load_vars_file("vars.gam", header, &count, &values) != 0) __builtin_trap();
    if (count < 0 || (count > 0 && values == nullptr)) __builtin_trap();
    std::vector<int32_t> out(values, values + count);
    if (values != nullptr) internal_free(values);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!set_up()) return 0;
    const std::string path = g_dir + "/vars.gam";
    if (plat_test_write_file(path.c_str(), data, size) != 0) return 0;
    size_t lines = 1;
    for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
    for (const char* header : {"GAME_GLOBAL_VARS:", static_cast<const char*>(nullptr)}) {
        const std::vector<int32_t> first = read(header);
        if (first.size() > lines) __builtin_trap();
        if (read(header) != first) __builtin_trap();
    }
    return 0;
}
