// One head frame as the head step draws it (the background copied, the frame
// drawn transparently, both light overlays through their blend tables, the
// eight frame pieces), against a memcpy of the 388 x 200 area and one table
// lookup per pixel of it; and the dialogue's word wrap of a full reply (899
// characters) into the reply window's rectangle, against drawing the same
// characters as one unwrapped line with the text layer. Prints the ratios;
// nothing fails on a number.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include <cstring>

#include "game/art.h"
#include "game/gconfig.h"
#include "game/gdialog.h"
#include "game/gdialog_internal.h"
#include "platform/plat_test.h"
#include "plib/screen.h"
#include "plib/text.h"
#include "plib/zeb/rect.h"
#include "plib/zeb/win.h"
#include "plib/zeb/winmain.h"
#include "tools/lib/artlst.h"
#include "tools/lib/fonfont.h"
#include "tools/lib/frmfile.h"

namespace {

std::string g_reply;
bool g_screen = false;

FrmDesc solid(int width, int height, uint8_t colour, int frames = 1) {
    FrmDesc d;
    for (int i = 0; i < frames; ++i) {
        FrmFrameDesc f = frmfile_solid_frame(width, height, colour);
        for (size_t p = 0; p < f.pixels.size(); p += 7) f.pixels[p] = 0;  // some transparent pixels
        d.rotations[0].push_back(f);
    }
    return d;
}

// The window system, the screen's art and the dialogue screen with a head.
bool open_screen() {
    static int instance_tag;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(&instance_tag);
    if (winmain_register_class(instance) == 0 || winmain_load_directx() != 1) return false;
    winmain_instance = instance;
    winmain_active = 1;
    win_set_title("gdialog bench");
    if (win_init(screen_mode_640x480, screen_directdraw_exit, 0) != 0) return false;
    char name[] = "dunmarl2";
    char* argv[] = {name};
    if (gameconfig_init(0, 1, argv) != 1) return false;
    ArtLstTree tree;
    for (int i = 0; i < 420; ++i) tree.entries[6].push_back("if" + std::to_string(i) + ".frm");
    tree.entries[9] = {"temple.frm"};
    tree.heads = {{"keeper", 1, 1, 1}};
    if (artlst_write_tree(".", tree) != 0) return false;
    auto put = [](int type, const std::string& file, const FrmDesc& d) {
        return frmfile_write_file(artlst_path(".", type, file), d) == 0;
    };
    bool ok = put(6, "if103.frm", solid(640, 480, 7)) && put(6, "if99.frm", solid(640, 190, 12)) &&
              put(6, "if115.frm", solid(88, 88, 120)) && put(6, "if116.frm", solid(382, 24, 60)) &&
              put(9, "temple.frm", solid(388, 200, 20));
    const char* names[12] = {"gv", "gf1", "gn", "ng", "nf1", "nb", "bn", "bf1", "bv", "gp", "np", "bp"};
    for (const char* n : names) ok = ok && put(8, std::string("keeper") + n + ".frm", solid(160, 180, 30, 4));
    if (!ok || art_init() != 0) return false;
    gdialog_state.mode = kGdialogModeTalk;
    if (gdialog_screen_build() != 0) return false;
    gdialog_head_setup(art_id(8, 0, 0, 0, 0), 4);
    return gdialog_head_frame_count() > 0;
}

void BM_HeadFrame(benchmark::State& state) {
    int frame = 0;
    for (auto _ : state) {
        gdialog_head_draw_frame(frame);
        frame = (frame + 1) % gdialog_head_frame_count();
        benchmark::ClobberMemory();
    }
}

void BM_AreaCopyAndLookup(benchmark::State& state) {
    std::vector<unsigned char> from(640 * 480, 3), to(640 * 480, 0), table(256 * 16);
    for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i * 7);
    for (auto _ : state) {
        for (int y = 0; y < 200; ++y) std::memcpy(&to[(14 + y) * 640 + 126], &from[(14 + y) * 640 + 126], 388);
        for (int y = 0; y < 200; ++y) {
            unsigned char* row = &to[(14 + y) * 640 + 126];
            for (int x = 0; x < 388; ++x) row[x] = table[5 * 256 + row[x]];
        }
        benchmark::ClobberMemory();
    }
}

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

BENCHMARK(BM_HeadFrame);
BENCHMARK(BM_AreaCopyAndLookup);
BENCHMARK(BM_DisplayMsgReply);
BENCHMARK(BM_OneUnwrappedLine);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    plat_test_enter_fresh_dir();
    if (fonfont_write_file("font0.fon", fonfont_from_design(128, 1)) != 0) return 1;
    g_screen = open_screen();
    if (!g_screen) std::fprintf(stderr, "gdialog_bench: no dialogue screen; the head frame is not measured\n");
    while (g_reply.size() < 899) g_reply += "the keeper speaks of stones ";
    g_reply.resize(899);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("BM_HeadFrame", "BM_AreaCopyAndLookup", 1 / 3.0);
    reporter.print_ratio("BM_DisplayMsgReply", "BM_OneUnwrappedLine", 0.5);
    if (g_screen) {
        gdialog_screen_teardown();
        gdialog_head_release();
        art_exit();
        win_exit();
    }
    benchmark::Shutdown();
    return reporter.status();
}
