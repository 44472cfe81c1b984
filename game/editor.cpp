#include "game/editor.h"

#include <cstring>



char* CharEditReplaceExt(char* destination, int size, const char* name, const char* extension) {
    if (size <= 0) return destination;
    const char* dot = std::strchr(name, '.');
    size_t len = dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
    size_t at = 0;
    auto put = [&](const char* text, size_t n) {
        for (size_t i = 0; i < n && at + 1 < static_cast<size_t>(size); ++i) destination[at++] = text[i];
    };
    put(name, len);
    put(".", 1);
    put(extension, std::strlen(extension));
    destination[at] = 0;
    return destination;
}

#include "game/stub_block.h"

namespace {
std::vector<uint8_t> g_stub_block_0(5);
}  // namespace

// STUB: the owner of the editor's word and byte has not landed; the block is kept as bytes.
int CharEditSave(XFile* file) { return stub_block_write(file, g_stub_block_0); }
int CharEditLoad(XFile* file) { return stub_block_read(file, g_stub_block_0); }
#include "game/stubcalls.h"

// STUB: the character editor has not landed; nothing to clear.
void CharEditInit() {}
// STUB: the character editor has not landed; the call is only recorded.
int CharEditRun(int mode) {
    stub_record("CharEditRun(%d)", mode);
    return 0;
}
// STUB: the character editor has not landed; every character is allowed.
int CharEditIsFileNameChar(int) { return 1; }

namespace {
int g_stub_character_points = 0;
}  // namespace

// STUB: the character editor has not landed; one plain word.
int CharEditCharacterPoints() { return g_stub_character_points; }
void CharEditSetCharacterPoints(int points) { g_stub_character_points = points; }

// STUB: the character editor has not landed; a new character has 5 points.
void CharEditResetPoints() { g_stub_character_points = 5; }
