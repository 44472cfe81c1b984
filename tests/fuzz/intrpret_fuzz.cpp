// Loads arbitrary bytes as a compiled script and runs it: the start-up code,
// host calls of its procedures and a few scheduling updates, each run capped
// by the interpreter's instruction limit. Scripts that start scripts load the
// same bytes again, a bounded number of times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/main.h"
#include "int/export.h"
#include "int/intrpret.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/zeb/winmain.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/support/host_args.h"

namespace {

constexpr int kInstructionLimit = 500;
constexpr int kMaxLoadsPerInput = 8;
constexpr int kMaxHostCalls = 8;
constexpr int kUpdates = 4;

uint32_t g_clock = 0;
int g_loads = 0;
// The script file lives in a folder of its own, named by its full path: the
// fuzzer's own paths are relative to the working folder, which stays put.
std::string g_folder;
std::string g_script;
std::string g_missing;

uint32_t fuzz_clock() { return g_clock; }

const char* fuzz_mapper(const char*) {
    return ++g_loads <= kMaxLoadsPerInput ? g_script.c_str() : g_missing.c_str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_folder = fuzz_temporary_folder();
    if (g_folder.empty()) return 0;
    g_script = g_folder + "/fuzz.int";
    g_missing = g_folder + "/missing.int";
    setTimeFunc(fuzz_clock, 1000);
    setInstructionLimit(kInstructionLimit);
    setFileNameMapper(fuzz_mapper);
    // The UI opcodes are registered too but there is no window here: the
    // program counts as active, every wait on the clock ends (each read moves
    // it on), and the modal loops see the game asked to stop.
    winmain_active = 1;
    plat_test_set_clock(1000);
    plat_test_step_clock(1000000);
    game_loop_exit = 1;
    initInterpreter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (plat_test_write_file(g_script.c_str(), data, size) != 0) return 0;
    g_clock = 1000;
    g_loads = 0;
    Program* program = loadProgram(g_script.c_str());
    if (program != nullptr) {
        runProgram(program);
        executeProgram(program, -1);
        HostArg args[kHostArgsCount];
        host_args_fill(args);
        for (int i = 0; i < program->procedureCount && i < kMaxHostCalls; ++i) {
            HostArg result{};
            executeProcedureWithResult(program, i, &result, args, i % 4);
            executeProcedureAsync(program, i);
        }
        for (int i = 0; i < kUpdates; ++i) {
            g_clock += 700;
            updatePrograms();
        }
    }
    freeAllPrograms();
    exportClearAllVariables();
    return 0;
}
