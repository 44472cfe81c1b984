// Loads arbitrary bytes as a compiled script and runs it twice, once through
// the plain executor and once from the decoded form, with the same small
// budgets, host calls and scheduling updates; any difference in the program's
// registers, stacks, heap, procedure table, reports or instruction counts
// after any step ends the process. Scripts may not start others here, so the
// program alone decides what happens.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/main.h"
#include "game/scripts.h"
#include "int/export.h"
#include "int/intrpret.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "plib/debug.h"
#include "plib/zeb/winmain.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_ui.h"
#include "tests/support/host_args.h"

namespace {

constexpr int kInstructionLimit = 400;
constexpr int kSteps = 12;
constexpr int kMaxHostCalls = 6;
constexpr int kUpdates = 3;

uint32_t g_clock = 0;
uint32_t g_game_ticks = 0;
std::string g_folder;
std::string g_script;
std::string g_missing;
std::string g_log;

uint32_t fuzz_clock() { return g_clock; }
const char* missing_mapper(const char*) { return g_missing.c_str(); }
int capture_log(const char* text) {
    g_log += text;
    return 0;
}

void append_bytes(std::string* out, const uint8_t* bytes, long count) {
    if (count > 0) out->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    out->push_back('|');
}

// What a step can change in the program, and what it printed.
std::string state_of(const Program* p) {
    char head[256];
    std::snprintf(head, sizeof head, "%d %d %d %x %x %d %d %d %d %u %u|", p->pc, p->frame,
                  p->globals, p->flags, p->opcode, p->window, p->exited, p->failed,
                  p->waitCheck != nullptr, p->waitStart, p->waitUntil);
    std::string out = head;
    append_bytes(&out, p->dataStack, p->dataTop);
    append_bytes(&out, p->returnStack, p->returnTop);
    if (p->stringHeap != nullptr) {
        uint32_t stored;
        std::memcpy(&stored, p->stringHeap, 4);
        append_bytes(&out, p->stringHeap, 4 + static_cast<long>(stored) + 4);
    }
    append_bytes(&out, p->procedures, p->identifiers - p->procedures);
    return out;
}

std::vector<std::string> run(int engine, const uint8_t* data, size_t size) {
    std::vector<std::string> trace;
    setInterpreterEngine(engine);
    g_clock = 1000;
    // The platform clock too (input and the UI library read it), and the
    // dialogue and text settings and windows a script can make: both runs
    // start from what the first one found, not from what it left behind.
    plat_test_set_clock(1000);
    // The game's clock as well, which a script may move on by years.
    game_clock_set_ticks(g_game_ticks);
    fuzz_clear_script_ui();
    g_log.clear();
    uint64_t base = getInstructionCount();
    Program* program = loadProgram(g_script.c_str());
    auto record = [&]() {
        trace.push_back(state_of(program) + g_log + std::to_string(getInstructionCount() - base));
        g_log.clear();
    };
    if (program != nullptr) {
        runProgram(program);
        // Budgets from the input's first bytes, so that runs end anywhere.
        for (int step = 0; step < kSteps; ++step) {
            int budget = size > 0 ? 1 + data[step % size] % 13 : 5;
            if (step == kSteps - 1) budget = -1;
            executeProgram(program, budget);
            record();
        }
        HostArg args[kHostArgsCount];
        host_args_fill(args);
        for (int i = 0; i < program->procedureCount && i < kMaxHostCalls; ++i) {
            HostArg result{};
            executeProcedureWithResult(program, i, &result, args, i % 4);
            record();
            executeProcedureAsync(program, i);
            record();
        }
        for (int i = 0; i < kUpdates; ++i) {
            g_clock += 700;
            updatePrograms();
            // The update may have freed the program once it exited.
            if (getProgramList() == nullptr) break;
            record();
        }
    }
    freeAllPrograms();
    exportClearAllVariables();
    return trace;
}

// Bytes outside plain text as escapes, so that two states can be compared
// by eye.
void print_state(const char* engine, const std::string& state) {
    std::fprintf(stderr, "%s: ", engine);
    for (unsigned char c : state) {
        if (c >= 0x20 && c < 0x7f) {
            std::fputc(c, stderr);
        } else {
            std::fprintf(stderr, "\\x%02x", c);
        }
    }
    std::fputc('\n', stderr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_folder = fuzz_temporary_folder();
    if (g_folder.empty()) return 0;
    g_script = g_folder + "/fuzz.int";
    g_missing = g_folder + "/missing.int";
    setTimeFunc(fuzz_clock, 1000);
    setInstructionLimit(kInstructionLimit);
    setFileNameMapper(missing_mapper);
    debug_register_func(capture_log);
    // The UI opcodes are registered too but there is no window here: the
    // program counts as active, every wait on the clock ends (each read moves
    // it on), and the modal loops see the game asked to stop.
    winmain_active = 1;
    plat_test_set_clock(1000);
    plat_test_step_clock(1000000);
    game_loop_exit = 1;
    initInterpreter();
    g_game_ticks = game_clock_ticks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (plat_test_write_file(g_script.c_str(), data, size) != 0) return 0;
    std::vector<std::string> plain = run(kEnginePlain, data, size);
    std::vector<std::string> decoded = run(kEngineDecoded, data, size);
    if (plain != decoded) {
        for (size_t i = 0; i < plain.size() && i < decoded.size(); ++i) {
            if (plain[i] != decoded[i]) {
                std::fprintf(stderr, "the executors differ after step %zu\n", i);
                print_state("plain", plain[i]);
                print_state("decoded", decoded[i]);
                break;
            }
        }
        std::abort();
    }
    return 0;
}
