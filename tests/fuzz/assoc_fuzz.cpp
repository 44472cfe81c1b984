// Feeds arbitrary bytes to the keyed arrays' file reader and, as text, to the
// configuration line parser. A file that loads must save and load back alike.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/config.h"
#include "platform/plat_file.h"
#include "plib/assoc.h"

namespace {

// The file comes back positioned at its start and is the caller's to close. An empty input skips
// the write, since writing an element of size 0 returns 0 and would look like a failure.
PlatFile* file_with(const uint8_t* data, size_t size) {
    PlatFile* f = plat_tmpfile();
    if (f == nullptr) return nullptr;
    if (size > 0 && plat_fwrite(data, size, 1, f) != 1) {
        plat_fclose(f);
        return nullptr;
    }
    plat_rewind(f);
    return f;
}

// Without a temporary file the check is skipped, but once there is one, any failure to save or
// load traps. Entries are compared index by index, so their order has to survive as well as their
// keys and values.
void check_round_trip(AssocArray* a) {
    PlatFile* f = plat_tmpfile();
    if (f == nullptr) return;
    if (assoc_save(f, a, nullptr) != 0) __builtin_trap();
    plat_rewind(f);
    AssocArray b;
    if (assoc_init(&b, 0, a->value_size, nullptr) != 0) __builtin_trap();
    if (assoc_load(f, &b, nullptr) != 0 || b.count != a->count) __builtin_trap();
    for (int i = 0; i < a->count; ++i) {
        if (std::strcmp(a->entries[i].key, b.entries[i].key) != 0) __builtin_trap();
        if (a->value_size != 0 &&
            std::memcmp(a->entries[i].value, b.entries[i].value, a->value_size) != 0) {
            __builtin_trap();
        }
    }
    assoc_free(&b);
    plat_fclose(f);
}

void fuzz_assoc(const uint8_t* data, size_t size) {
    // Take the array's value size from the header so that most inputs get
    // past the value-size check; keep it small.
    uint32_t value_size = 0;
    // Gives 0 to 63: a byte of 0x48 becomes 8. Inputs shorter than 12 bytes use 0.
    if (size >= 12) value_size = data[11] & 0x3F;
    AssocArray a;
    if (assoc_init(&a, 2, value_size, nullptr) != 0) return;
    PlatFile* f = file_with(data, size);
    if (f != nullptr) {
        if (assoc_load(f, &a, nullptr) == 0) {
            check_round_trip(&a);
            assoc_find_prefix(&a, "a", -1);
            assoc_insert(&a, "probe", nullptr);
        } else if (a.count != 0) {
            // A load that fails must leave the array empty.
            __builtin_trap();
        }
        plat_fclose(f);
    }
    assoc_free(&a);
}

void fuzz_config(const uint8_t* data, size_t size) {
    Config config;
    if (!config_init(&config)) return;
    std::string line;
    // The extra round at i == size hands over a last line that has no newline. That test comes
    // first in the condition, so data[size] is not read.
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n' || line.size() == kConfigMaxLine) {
            std::vector<char> buffer(line.begin(), line.end());
            buffer.push_back(0);
            config_parse_line(&config, buffer.data());
            line.clear();
            // When the length limit ended the line, the present byte has not been used yet and
            // begins the next one: limit + 1 characters give a full line and then a line of one.
            if (i < size && data[i] != '\n') line.push_back(static_cast<char>(data[i]));
        } else if (data[i] != 0) {
            line.push_back(static_cast<char>(data[i]));
        }
    }
    std::string arg(reinterpret_cast<const char*>(data), size);
    // Cut at the first zero byte, so the string's length agrees with what a reader of argv sees.
    arg.erase(std::find(arg.begin(), arg.end(), '\0'), arg.end());
    char* argv[] = {arg.data()};
    config_cmd_line(&config, 1, argv);
    int values[4];
    config_get_int_list(&config, "unknown", "a", values, 4);
    config_exit(&config);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_assoc(data, size);
    fuzz_config(data, size);
    return 0;
}
