// The interface bar on the tiny world with the bar's art: the first 16
// bytes of the input are loaded as the bar's saved block and written back;
// the rest is printed on the monitor and passed to the formatter as a text
// with the kinds the attack sentences use. Every monitor line must end
// within its 80 bytes, and a block that loads must be written back as the
// same 16 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/gconfig.h"
#include "game/intface.h"
#include "game/message.h"
#include "game/monitor.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/xfile.h"
#include "tests/fuzz/fuzz_ui.h"
#include "tests/support/world_fixture.h"

namespace {

constexpr size_t kBlockSize = 16;
constexpr int kLineSize = 80;

std::string g_folder;
char g_start[kPlatMaxPath * 4];

// The world's files stay in a folder of the target's own, which each input
// works in; the fuzzer's paths are relative to the folder it started in.
bool set_up() {
    if (plat_getcwd(g_start, sizeof g_start) == nullptr) return false;
    g_folder = fuzz_start_ui_world("intface fuzz");
    if (plat_chdir(g_folder.c_str()) != 0) return false;
    if (!world_start({}, nullptr, kWorldWithBar)) return false;
    if (intface_init() != 0) return false;
    return plat_chdir(g_start) == 0;
}

bool write_file(const char* name, const uint8_t* data, size_t size) {
    return plat_test_write_file(name, data, size) == 0;
}

std::vector<uint8_t> read_file(const char* name) {
    std::vector<uint8_t> bytes;
    XFile* in = xfile_fopen(name, "rb");
    if (in == nullptr) return bytes;
    uint8_t buffer[64];
    size_t got = 0;
    while ((got = xfile_fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    xfile_fclose(in);
    return bytes;
}

void check_block(const uint8_t* data, size_t size) {
    if (!write_file("block.dat", data, size)) std::abort();
    XFile* in = xfile_fopen("block.dat", "rb");
    if (in == nullptr) std::abort();
    const int loaded = intface_load(in);
    xfile_fclose(in);
    XFile* out = xfile_fopen("saved.dat", "wb");
    if (out == nullptr) std::abort();
    if (intface_save(out) != 0) std::abort();
    xfile_fclose(out);
    const std::vector<uint8_t> saved = read_file("saved.dat");
    if (saved.size() != kBlockSize) std::abort();
    // A block that loads holds flags of 0 or 1 and a hand of 0 or 1, and
    // comes back as it was read.
    if (loaded == 0 && size == kBlockSize && std::memcmp(saved.data(), data, kBlockSize) != 0) {
        bool plain = true;
        for (size_t w = 0; w < 4; ++w) {
            for (size_t b = 0; b < 3; ++b) plain = plain && data[4 * w + b] == 0;
            plain = plain && data[4 * w + 3] <= 1;
        }
        if (plain) std::abort();
    }
}

void check_monitor() {
    for (int age = 0;; ++age) {
        const char* line = monitor_line(age);
        if (line == nullptr) break;
        if (std::memchr(line, 0, kLineSize) == nullptr) std::abort();
    }
}

void format_all(const std::string& text) {
    char out[512];
    static const char kName[] = "Rat";
    message_format(out, sizeof out, text.c_str(), "s", kName);
    message_format(out, sizeof out, text.c_str(), "ss", kName, "eyes");
    message_format(out, sizeof out, text.c_str(), "sd", kName, 7);
    message_format(out, sizeof out, text.c_str(), "ssd", kName, "eyes", -2147483647 - 1);
    message_format(out, sizeof out, text.c_str(), "d", 2147483647);
    message_format(out, sizeof out, text.c_str(), "");
    if (std::memchr(out, 0, sizeof out) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    if (!ready) std::abort();
    if (plat_chdir(g_folder.c_str()) != 0) std::abort();
    const size_t block = size < kBlockSize ? size : kBlockSize;
    check_block(data, block);
    const std::string text(reinterpret_cast<const char*>(data) + block, size - block);
    monitor_print(text.c_str());
    check_monitor();
    format_all(text);
    if (plat_chdir(g_start) != 0) std::abort();
    return 0;
}
