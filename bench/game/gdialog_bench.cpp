// The dialogue's word wrap of a full reply (899 characters) into the reply
// window's rectangle, against drawing the same characters as one unwrapped
// line with the text layer. Prints the ratio; nothing fails on a number.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "game/gdialog.h"
#include "platform/plat_test.h"
#include "plib/text.h"
#include "plib/zeb/rect.h"
#include "tools/lib/fonfont.h"

namespace {

std::string g_reply;

void BM_DisplayMsgReply(benchmark::State& state) {
    std::vector<unsigned char> window(379 * 58 * 20, 0);
    for (auto _ : state) {
        // A tall rectangle: the whole reply is laid out, as over its pages.
        Rect r = {0, 10, 369, 58 * 20};
        int consumed = 0;
        benchmark::DoNotOptimize(
            display_msg(window.data() + 5, &r, g_reply.c_str(), &consumed, text_line_height(), 379, 1, 1));
        benchmark::ClobberMemory();
    }
}

void BM_OneUnwrappedLine(benchmark::State& state) {
    const int width = text_string_width(g_reply.c_str());
    std::vector<unsigned char> line(size_t(width + 8) * size_t(text_line_height() + 1), 0);
    for (auto _ : state) {
        text_draw_string(line.data(), g_reply.c_str(), width + 8, width + 8, 1);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_DisplayMsgReply);
BENCHMARK(BM_OneUnwrappedLine);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    plat_test_enter_fresh_dir();
    if (fonfont_write_file("font0.fon", fonfont_from_design(128, 1)) != 0 || text_init() != 0) {
        std::fprintf(stderr, "gdialog_bench: no font\n");
        return 1;
    }
    while (g_reply.size() < 899) g_reply += "the keeper speaks of stones ";
    g_reply.resize(899);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_DisplayMsgReply", "BM_OneUnwrappedLine", 0.5);
    text_exit();
    benchmark::Shutdown();
    return 0;
}
