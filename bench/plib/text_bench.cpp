// A full screen of text, 80 columns by 30 lines, drawn into a 640x480 buffer
// with an interface font (through the blend table) and with a bitmap font,
// against one memcpy of the 640x480 buffer. Prints the time per screen and
// each as a multiple of the memcpy; nothing fails on a number.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "platform/plat_test.h"
#include "plib/color.h"
#include "plib/fontmgr.h"
#include "plib/text.h"
#include "tools/lib/aaffont.h"
#include "tools/lib/fonfont.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kColumns = 80;
constexpr int kLines = 30;
// One byte per pixel, so 640 x 480 makes 307200 bytes, the length of the drawing buffer and of the
// memcpy it is measured against.
constexpr size_t kBytes = size_t(kWidth) * kHeight;
// Every line one line height apart: 8 rows of glyphs and 8 of line spacing.
constexpr int kLineSpacing = 8;
// Must share no bit with the drawing flags, since BM_TextScreen joins the two with an or.
constexpr int kInk = 215;

// The fresh folder the two font files are written into; main removes it after the fonts are
// closed.
std::string g_dir;
std::vector<std::string> g_lines;

// Makes everything the benchmarks draw with, and stops at the first step that fails. The fresh
// folder comes first because the fonts are written under relative names, and the files must exist
// before text_init and fontmgrInit run.
bool set_up() {
    g_dir = plat_test_enter_fresh_dir();
    unsigned char palette[768];
    for (int i = 0; i < 256; ++i) {
        // Three bytes for each of the 256 entries, made to differ from entry to entry: entry 100
        // gets 100, 500 & 255 = 244 and 155.
        palette[i * 3] = uint8_t(i);
        palette[i * 3 + 1] = uint8_t((i * 5) & 0xFF);
        palette[i * 3 + 2] = uint8_t(255 - i);
    }
    if (color_build_inverse_table(palette, nullptr) != 0) return false;

    AafDesignOptions options;
    options.line_spacing = kLineSpacing;
    options.highlight = true;
    AafFontDesc aaf;
    if (!aaffont_from_design(options, &aaf) || aaffont_write_file("font0.aaf", aaf) != 0)
        return false;
    if (fonfont_write_file("font0.fon", fonfont_from_design(128, 1)) != 0) return false;
    if (text_init() != 0 || fontmgrInit() != 0) return false;
    if (text_add_manager(&fontmgrFontManager) != 0) return false;

    // Printable characters in a rolling order, so every line differs.
    for (int line = 0; line < kLines; ++line) {
        // Line n starts 7 characters further along than line n - 1, and the remainder wraps the
        // sequence back to the first printable character of the bitmap font.
        std::string text;
        for (int column = 0; column < kColumns; ++column)
            text += char(kFonDesignFirst +
                         (line * 7 + column) % (kFonDesignLast - kFonDesignFirst + 1));
        g_lines.push_back(text);
    }
    return true;
}

std::vector<unsigned char>& screen() {
    static std::vector<unsigned char> buffer(kBytes, 17);
    return buffer;
}

void draw_screen(int colour) {
    unsigned char* buf = screen().data();
    const int line_height = text_line_height();
    for (int line = 0; line < kLines; ++line) {
        // The row offset is in bytes: with a line height of 16, the last line starts at 29 x 16 x
        // 640 = 296960 and its 16 rows end exactly at the buffer's 307200.
        text_draw_string(buf + size_t(line) * line_height * kWidth, g_lines[size_t(line)].c_str(),
                         kWidth, kWidth, colour);
    }
}

void BM_Memcpy(benchmark::State& state) {
    static std::vector<unsigned char> source(kBytes, 99);
    for (auto _ : state) {
        std::memcpy(screen().data(), source.data(), kBytes);
        benchmark::DoNotOptimize(screen().data());
        benchmark::ClobberMemory();
    }
}

// state.range(0): the font number; range(1): the drawing flags.
void BM_TextScreen(benchmark::State& state) {
    text_set_font(int(state.range(0)));
    // Keeps draw_screen inside the buffer: 30 lines fit in 480 rows up to a line height of 16, and
    // 80 columns in 640 up to a glyph width of 8.
    if (text_line_height() * kLines > kHeight || text_max_glyph_width() * kColumns > kWidth) {
        state.SkipWithError("the font does not fit 30 lines on the screen");
        return;
    }
    for (auto _ : state) {
        draw_screen(kInk | int(state.range(1)));
        benchmark::DoNotOptimize(screen().data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kColumns * kLines);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextScreen)
    ->Args({kFontmgrFirstFont, 0})
    ->Args({kFontmgrFirstFont, kTextShadow})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond);

const char* describe(const std::string& name) {
    // The names carry the arguments given to Args above, so a change there has to be repeated
    // here, or print_summary passes over that row.
    if (name == "BM_TextScreen/100/0") return "interface font";
    if (name == "BM_TextScreen/100/65536") return "interface font with shadow";
    if (name == "BM_TextScreen/0/0") return "bitmap font";
    return nullptr;
}

// Keeps each run's time per iteration for the summary.
class SummaryReporter : public TimesReporter {
 public:
    void print_summary() const {
        auto base = all_seconds().find("BM_Memcpy");
        // A filter that leaves out BM_Memcpy leaves nothing to divide by, so no summary is
        // printed.
        if (base == all_seconds().end() || base->second <= 0) return;
        std::printf("\n%d x %d characters into a %dx%d buffer; memcpy of the buffer: %.1f us\n",
                    kColumns, kLines, kWidth, kHeight, base->second * 1e6);
        for (const auto& [name, time] : all_seconds()) {
            const char* what = describe(name);
            if (what == nullptr) continue;
            std::printf("  %-28s %8.1f us per screen, %6.1f x the memcpy\n", what, time * 1e6,
                        time / base->second);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!set_up()) {
        std::fprintf(stderr, "text_bench: cannot make the fonts\n");
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary();
    fontmgrExit();
    text_exit();
    plat_test_remove_tree(g_dir.c_str());
    benchmark::Shutdown();
    return 0;
}
