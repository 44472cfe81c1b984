// Feeds arbitrary bytes to the death screen's subtitle reader and splitter:
// the first byte chooses the buffer's size, the rest is the narrator's file.
// The text must stay inside its buffer, and every line must start inside the
// text, in order. (A line moved back to a blank may be wider than the wrap's
// width: the blank is where the line breaks.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/gconfig.h"
#include "game/main.h"
#include "game/strparse.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/db.h"
#include "plib/text.h"
#include "tools/lib/fonfont.h"

namespace {

std::string g_dir;

void remove_dir() { plat_test_remove_tree(g_dir.c_str()); }

// A bitmap font of glyphs 1 to 9 pixels wide (by character code), so that
// lines wrap at varied places.
FonFontDesc font() {
    FonFontDesc desc;
    desc.height = 8;
    desc.spacing = 1;
    desc.glyphs.resize(256);
    for (int c = 0; c < 256; ++c) {
        FonGlyphPixels& g = desc.glyphs[size_t(c)];
        g.width = c < 32 ? 0 : 1 + c % 9;
        g.pixels.assign(size_t(g.width) * 8, 1);
    }
    return desc;
}

bool set_up() {
    if (!g_dir.empty()) return true;
    char cwd[kPlatMaxPath * 4];
    if (plat_getcwd(cwd, sizeof cwd) == nullptr) return false;
    g_dir = plat_test_enter_fresh_dir();
    if (plat_chdir(cwd) != 0) return false;
    std::atexit(remove_dir);
    for (const char* folder : {"/text", "/text/english", "/text/english/cuts"}) {
        plat_mkdir((g_dir + folder).c_str());
    }
    if (fonfont_write_file(g_dir + "/font0.fon", font()) != 0) return false;
    char name[] = "dunmarl2";
    char* argv[] = {name};
    return db_init(g_dir.c_str(), nullptr, nullptr, 0) == 0 && gameconfig_init(0, 1, argv) == 1 &&
           text_init() == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!set_up() || size < 1) return 0;
    const std::string path = g_dir + "/text/english/cuts/n.TXT";
    if (plat_test_write_file(path.c_str(), data + 1, size - 1) != 0) return 0;
    const int buffer_size = 1 + data[0] * 4;
    std::vector<char> buffer(size_t(buffer_size) + 1, 'G');
    if (main_death_load_text("narrator\\n", buffer.data(), buffer_size) != 0) __builtin_trap();
    if (buffer[size_t(buffer_size)] != 'G') __builtin_trap();
    const size_t length = std::strlen(buffer.data());
    if (length >= size_t(buffer_size)) __builtin_trap();
    if (std::memchr(buffer.data(), '\n', length) != nullptr) __builtin_trap();

    uint16_t offsets[kWordWrapMaxOffsets];
    uint16_t count = 0;
    if (main_death_split_text(buffer.data(), 560, offsets, &count) != 0) return 0;
    if (count >= kWordWrapMaxOffsets) __builtin_trap();
    for (int i = 0; i < count; ++i) {
        if (offsets[i] > length || offsets[i + 1] > length || offsets[i] > offsets[i + 1]) {
            __builtin_trap();
        }
        // A line ends at its terminator or at the next line's start.
        const size_t line = strnlen(buffer.data() + offsets[i], offsets[i + 1] - offsets[i]);
        if (offsets[i] + line > length) __builtin_trap();
    }
    return 0;
}
