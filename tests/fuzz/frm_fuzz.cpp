// Feeds arbitrary bytes to the FRM reader as a file, into a buffer exactly as
// long as the file. A file that reads has every accessor asked for every
// rotation and frame, each frame drawn into a scratch buffer; it must write
// back, and the written file must read again with the same frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/art.h"
#include "game/frm.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/draw.h"
#include "plib/memory.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

std::string g_input;
std::string g_output;

void set_up_paths() {
    if (!g_input.empty()) return;
    g_input = fuzz_temporary_path("frm_fuzz_input.frm");
    g_output = fuzz_temporary_path("frm_fuzz_output.frm");
}

// Asks everything of every frame and draws it; the pixels must lie inside
// the buffer.
void walk(Art* art, const unsigned char* begin, const unsigned char* end) {
    art_frame_fps(art);
    art_frame_action_frame(art);
    int count = art_frame_count(art);
    for (int r = -1; r <= 6; ++r) {
        int x, y;
        if ((art_frame_rotation_shift(art, r, &x, &y) == 0) != (r >= 0 && r < 6)) __builtin_trap();
        for (int f = -1; f <= count; ++f) {
            bool inside = r >= 0 && r < 6 && f >= 0 && f < count;
            int w, h;
            if ((art_frame_size(art, f, r, &w, &h) == 0) != inside) __builtin_trap();
            if ((art_frame_offset(art, f, r, &x, &y) == 0) != inside) __builtin_trap();
            if (art_frame_width(art, f, r) != (inside ? w : -1)) __builtin_trap();
            if (art_frame_height(art, f, r) != (inside ? h : -1)) __builtin_trap();
            unsigned char* pixels = art_frame_data(art, f, r);
            if ((pixels != nullptr) != inside) __builtin_trap();
            if (!inside) continue;
            if (reinterpret_cast<unsigned char*>(art_frame_ptr(art, f, r)) + kArtFrameHeaderSize !=
                pixels) {
                __builtin_trap();
            }
            if (pixels < begin || int64_t(w) * h > end - pixels) __builtin_trap();
            std::vector<unsigned char> scratch(size_t(w) * size_t(h) + 1);
            buf_copy_transparent(pixels, w, h, w, scratch.data(), w);
        }
    }
}

bool same_frames(Art* a, Art* b) {
    int count = art_frame_count(a);
    if (art_frame_count(b) != count || art_frame_fps(a) != art_frame_fps(b)) return false;
    for (int r = 0; r < 6; ++r) {
        for (int f = 0; f < count; ++f) {
            int wa, ha, wb, hb;
            art_frame_size(a, f, r, &wa, &ha);
            art_frame_size(b, f, r, &wb, &hb);
            if (wa != wb || ha != hb) return false;
            size_t n = size_t(wa) * size_t(ha);
            if (n > 0 && std::memcmp(art_frame_data(a, f, r), art_frame_data(b, f, r), n) != 0) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    set_up_paths();
    if (plat_test_write_file(g_input.c_str(), data, size) != 0) return 0;
    std::vector<unsigned char> buffer(size);
    Art* art = reinterpret_cast<Art*>(buffer.data());
    if (art_frm_read(g_input.c_str(), art, int(size)) != 0) return 0;
    walk(art, buffer.data(), buffer.data() + buffer.size());

    if (art_frm_write(g_output.c_str(), art) != 0) __builtin_trap();
    Art* again = nullptr;
    if (art_frm_load(g_output.c_str(), &again) != 0) __builtin_trap();
    if (!same_frames(art, again)) __builtin_trap();
    internal_free(again);
    return 0;
}
