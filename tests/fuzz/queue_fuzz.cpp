// Feeds arbitrary bytes to the event queue as block 24 of a saved game, with
// a few events already queued. A block that loads must save and load again
// to the same bytes; one that fails must leave only the events queued
// before it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/queue.h"
#include "game/scripts.h"
#include "platform/plat_file.h"
#include "tests/fuzz/fuzz_files.h"
#include "platform/plat_test.h"
#include "plib/db.h"

namespace {

std::string g_input;
std::string g_output;

std::vector<uint8_t> saved() {
    std::vector<uint8_t> bytes;
    XFile* out = db_fopen(g_output.c_str(), "wb");
    if (out == nullptr) return bytes;
    if (queue_save(out) != 0) __builtin_trap();
    db_fclose(out);
    XFile* in = db_fopen(g_output.c_str(), "rb");
    for (int c; in != nullptr && (c = db_fgetc(in)) != -1;) bytes.push_back(static_cast<uint8_t>(c));
    if (in != nullptr) db_fclose(in);
    return bytes;
}

int load(const char* path) {
    XFile* in = db_fopen(path, "rb");
    if (in == nullptr) return -2;
    int result = queue_load(in);
    db_fclose(in);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    if (g_input.empty()) {
        g_input = fuzz_temporary_path("queue_fuzz_input.bin");
        g_output = fuzz_temporary_path("queue_fuzz_output.bin");
    }
    game_clock_set_ticks(1000);
    queue_reset();
    queue_add_event(5, nullptr, nullptr, kQueueMidnight);
    queue_add_event(500, nullptr, nullptr, kQueueMapUpdate);
    std::vector<uint8_t> before = saved();

    if (plat_test_write_file(g_input.c_str(), data, size) != 0) return 0;
    int result = load(g_input.c_str());
    if (result == -2) return 0;
    if (result != 0) {
        if (saved() != before) __builtin_trap();
        queue_reset();
        return 0;
    }
    std::vector<uint8_t> once = saved();
    queue_reset();
    if (load(g_output.c_str()) != 0) __builtin_trap();
    if (saved() != once) __builtin_trap();
    queue_reset();
    return 0;
}
