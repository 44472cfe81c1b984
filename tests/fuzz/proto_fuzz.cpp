// Feeds arbitrary bytes to the prototype reader as the ".pro" file of a pid
// whose type the first byte picks (6 and 7 are types no file may have). A
// record that reads must write back as exactly the bytes it was read from
// (an older critter file with its missing last word as 0).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/proto.h"
#include "platform/plat_file.h"
#include "tests/fuzz/fuzz_files.h"
#include "platform/plat_test.h"
#include "plib/db.h"

namespace {

std::string g_input;
std::string g_output;

std::vector<uint8_t> read_all(const std::string& path) {
    std::vector<uint8_t> bytes;
    XFile* file = db_fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    for (int c; (c = db_fgetc(file)) != -1;) bytes.push_back(static_cast<uint8_t>(c));
    db_fclose(file);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    if (g_input.empty()) {
        g_input = fuzz_temporary_path("proto_fuzz_input.pro");
        g_output = fuzz_temporary_path("proto_fuzz_output.pro");
    }
    const int type = data[0] & 7;
    const int32_t pid = (type << 24) | 1;
    if (plat_test_write_file(g_input.c_str(), data + 1, size - 1) != 0) return 0;

    XFile* in = db_fopen(g_input.c_str(), "rb");
    if (in == nullptr) return 0;
    Proto record;
    std::memset(&record, 0, sizeof record);
    int result = proto_read_record(&record, in, pid);
    long consumed = db_ftell(in);
    db_fclose(in);
    if (result != 0) return 0;
    if (type >= kProtoTypeCount || record.item.pid != pid) __builtin_trap();

    XFile* out = db_fopen(g_output.c_str(), "wb");
    if (out == nullptr) return 0;
    if (proto_write_record(&record, out) != 0) __builtin_trap();
    db_fclose(out);
    std::vector<uint8_t> written = read_all(g_output);
    // An older critter file ends before its last word (or within it), which
    // reads as 0 and is written out in full.
    constexpr long kOlderCritterSize = kProtoSizeCritter - 4;
    if (type == kPidTypeCritter && consumed >= kOlderCritterSize && consumed < kProtoSizeCritter &&
        static_cast<long>(written.size()) == kProtoSizeCritter) {
        for (long i = kOlderCritterSize; i < kProtoSizeCritter; i++) {
            if (written[static_cast<size_t>(i)] != 0) __builtin_trap();
        }
        written.resize(static_cast<size_t>(kOlderCritterSize));
        consumed = kOlderCritterSize;
    }
    if (static_cast<long>(written.size()) != consumed ||
        std::memcmp(written.data(), data + 1, written.size()) != 0) {
        __builtin_trap();
    }
    return 0;
}
