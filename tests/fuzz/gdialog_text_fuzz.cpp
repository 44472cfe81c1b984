// Lays texts from the input out with the dialogue's word wrap in rectangles
// from the input (inside a buffer with guard bytes round it) and counts their
// lines: message files are outside data. The first eight bytes give the
// rectangle, the flag and the start offset; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/gdialog.h"
#include "plib/text.h"
#include "plib/zeb/rect.h"
#include "tests/fuzz/fuzz_ui.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 200;
constexpr int kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_ui_world("gdialog text fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    const int pitch = kWidth + 2 * kGuard;
    std::vector<uint8_t> buffer(size_t(pitch) * (kHeight + 2 * kGuard), kGuardByte);
    for (int y = 0; y < kHeight; ++y) std::memset(&buffer[size_t(y + kGuard) * pitch + kGuard], 0, kWidth);
    Rect rect;
    rect.left = data[0] % kWidth;
    rect.right = rect.left + data[1] % (kWidth - rect.left + 1);
    rect.top = data[2] % kHeight;
    rect.bottom = rect.top + data[3] % (kHeight - rect.top + 1);
    const int flag = data[4] % 3;
    std::string text(reinterpret_cast<const char*>(data + 8), size - 8);
    text = text.substr(0, std::strlen(text.c_str()));
    int consumed = data[5] | (data[6] << 8);
    text_set_font(data[7] % 2 == 0 ? 0 : 101);
    // The caller's buffer starts at the rectangle's left edge.
    unsigned char* origin = &buffer[size_t(kGuard) * pitch + kGuard + rect.left];
    Rect r = rect;
    r.right -= r.left;
    r.left = 0;
    display_msg(origin, &r, text.c_str(), &consumed, text_line_height(), pitch, 1, flag);
    if (consumed < 0 || size_t(consumed) > text.size() + 1) std::abort();
    gdialog_text_lines(text.c_str(), rect.right - rect.left);
    for (int y = 0; y < kHeight + 2 * kGuard; ++y) {
        for (int x = 0; x < pitch; ++x) {
            const bool inside = y >= kGuard && y < kGuard + kHeight && x >= kGuard && x < kGuard + kWidth;
            if (!inside && buffer[size_t(y) * pitch + x] != kGuardByte) std::abort();
        }
    }
    return 0;
}
