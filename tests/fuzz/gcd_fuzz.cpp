// Feeds arbitrary bytes to the character-file reader as a premade character.
// A refused file must leave the player's data, name, tags, traits and points
// as they were; a file that reads must give values inside their ranges and
// write back as the bytes it was read from, but for the words the reader
// sets itself and the name's padding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/critter.h"
#include "game/editor.h"
#include "game/object_types.h"
#include "game/proto.h"
#include "game/skill.h"
#include "game/trait.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

std::string g_input;
std::string g_output;

constexpr size_t kFileSize = 432;
constexpr size_t kNameAt = 372;
constexpr size_t kNameSize = 32;
constexpr size_t kTagsAt = 404;
constexpr size_t kTraitsAt = 420;

// What the player holds, as the character file it would write.
std::vector<uint8_t> player_file() {
    if (critter_save_dude_file(g_output.c_str()) != 0) __builtin_trap();
    std::vector<uint8_t> bytes;
    XFile* in = db_fopen(g_output.c_str(), "rb");
    for (int c; in != nullptr && (c = db_fgetc(in)) != -1;) bytes.push_back(static_cast<uint8_t>(c));
    if (in != nullptr) db_fclose(in);
    if (bytes.size() != kFileSize) __builtin_trap();
    return bytes;
}

int32_t word_at(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int32_t>(uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
                                b[at + 3]);
}

void put_word(std::vector<uint8_t>& b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    if (g_input.empty()) {
        g_input = fuzz_temporary_path("gcd_fuzz_input.gcd");
        g_output = fuzz_temporary_path("gcd_fuzz_output.gcd");
        critter_set_dude_name("Before");
        const int tags[4] = {1, 2, -1, -1};
        skill_tagged_set(tags, 4);
        trait_set_selected(4, -1);
        CharEditSetCharacterPoints(3);
    }
    if (plat_test_write_file(g_input.c_str(), data, size) != 0) return 0;
    const std::vector<uint8_t> before = player_file();
    if (critter_load_dude_file(g_input.c_str()) != 0) {
        if (player_file() != before) __builtin_trap();
        return 0;
    }
    if (size < kFileSize) __builtin_trap();
    std::vector<uint8_t> after = player_file();
    for (size_t i = 0; i < 4; i++) {
        const int32_t tag = word_at(after, kTagsAt + 4 * i);
        if (tag < -1 || tag > 17) __builtin_trap();
    }
    for (size_t i = 0; i < 2; i++) {
        const int32_t trait = word_at(after, kTraitsAt + 4 * i);
        if (trait < -1 || trait > 15) __builtin_trap();
    }
    // The file as the reader keeps it: damage resistance 5 at 100, no body
    // type, kill experience or kill type, and the name ending at its first
    // zero.
    std::vector<uint8_t> want(data, data + kFileSize);
    put_word(want, 4 * 30, 100);
    put_word(want, 4 * 89, 0);
    put_word(want, 4 * 90, 0);
    put_word(want, 4 * 91, 0);
    const size_t name_length = strnlen(reinterpret_cast<const char*>(data + kNameAt), kNameSize);
    std::memset(want.data() + kNameAt + name_length, 0, kNameSize - name_length);
    if (after != want) __builtin_trap();
    // Put the player back as it was for the next input.
    critter_set_dude_name("Before");
    const int tags[4] = {1, 2, -1, -1};
    skill_tagged_set(tags, 4);
    trait_set_selected(4, -1);
    CharEditSetCharacterPoints(3);
    return 0;
}
