// Loads arbitrary bytes as a script and runs it with the UI library up on the
// headless window system, each run capped by the interpreter's instruction
// limit. A background process ends every modal loop the script opens: at each
// input step it posts Esc, moves the clock on by a thousand seconds and asks a
// running dialogue to quit; a loop that still goes on after many steps sees
// the game asked to stop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/main.h"
#include "int/dialog.h"
#include "int/export.h"
#include "int/intrpret.h"
#include "int/window.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/debug.h"
#include "plib/input.h"
#include "plib/text.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_ui.h"
#include "tools/lib/uiworld.h"

namespace {

constexpr int kInstructionLimit = 2000;
constexpr int kUpdates = 3;
constexpr int kStepsBeforeStop = 64;

int g_steps = 0;
int g_font = 0;
std::string g_folder;
std::string g_script;

uint32_t fuzz_clock() { return timer_get_ticks(); }

// File names stay inside the fuzzer's folder.
std::string g_mapped;
const char* fuzz_mapper(const char* name) {
    g_mapped = g_folder + "/";
    for (const char* c = name; *c != '\0' && g_mapped.size() < 200; ++c) {
        g_mapped += (*c == '/' || *c == '\\' || *c == '.') && c[1] == '.' ? '_' : *c;
    }
    return g_mapped.c_str();
}

void end_modal_loops() {
    input_post_event(27);
    plat_test_advance_clock(1000000);
    if (dialogGetState() > 0) dialogQuit();
    if (++g_steps > kStepsBeforeStop) game_loop_exit = 1;
}

int quiet(const char*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Headless, as the tests run: a real audio or video back end would load
    // system libraries whose own allocations the leak check at exit reports.
    plat_test_use_headless_drivers();
    char start[kPlatMaxPath * 4];
    if (plat_getcwd(start, sizeof start) == nullptr) return 0;
    g_folder = fuzz_enter_temporary_folder();
    debug_register_func(quiet);
    plat_test_set_mutex_namespace(g_folder.c_str());
    plat_test_set_clock(100000);
    // Every read moves the clock on too, by about three days: a timed wait
    // or fade ends after a few reads even when the script has stopped the
    // background processes, and the longest fade a script can ask for
    // (2^31 ms) sets the palette only a few times.
    plat_test_step_clock(1u << 28);
    plat_test_capture_message_boxes(1);
    if (!uiworld_start("intlib fuzz")) std::abort();
    g_font = text_get_font();
    plat_chdir(start);
    g_script = g_folder + "/fuzz.int";
    std::vector<uint8_t> picture = {'x'};
    plat_test_write_file((g_folder + "/a.txt").c_str(), picture.data(), picture.size());
    setTimeFunc(fuzz_clock, 1000);
    setInstructionLimit(kInstructionLimit);
    setFileNameMapper(fuzz_mapper);
    input_add_background_process(end_modal_loops);
    initInterpreter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (plat_test_write_file(g_script.c_str(), data, size) != 0) return 0;
    g_steps = 0;
    game_loop_exit = 0;
    Program* program = loadProgram(g_script.c_str());
    if (program != nullptr) {
        runProgram(program);
        executeProgram(program, -1);
        for (int i = 0; i < kUpdates; ++i) {
            plat_test_advance_clock(700);
            windowGetInput();
            windowUpdate();
            updatePrograms();
        }
    }
    freeAllPrograms();
    exportClearAllVariables();
    fuzz_clear_script_ui();
    windowSetFont(g_font);
    game_loop_exit = 0;
    return 0;
}
