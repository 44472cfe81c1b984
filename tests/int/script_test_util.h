// A fixture for interpreter tests: a fresh interpreter on a test clock with
// the debug output captured, and scripts assembled from their text form.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "int/export.h"
#include "int/intrpret.h"
#include "plib/debug.h"
#include "tests/support/test_util.h"
#include "tools/lib/intasm.h"

// The procedure entry and return the tests' scripts use: the host (or a
// caller) leaves the arguments and their count; ENTER drops the count and
// makes the n arguments locals 0..n-1; RET returns the value on top.
inline std::string enter(int n) { return "pop\npush_base " + std::to_string(n) + "\n"; }
inline const char* kRet = "d_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n";

// A compiled file written word by word: big-endian, as the format stores it.
struct ScriptFileBytes {
    std::vector<uint8_t> b;
    void u16(uint16_t v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v >> 16));
        u16(static_cast<uint16_t>(v));
    }
    void text(const char* s) { b.insert(b.end(), s, s + std::strlen(s) + 1); }
};

inline std::string g_script_log;
inline uint32_t g_script_clock = 0;

inline int capture_script_log(const char* text) {
    g_script_log += text;
    return 0;
}

inline uint32_t script_test_clock() { return g_script_clock; }

inline int script_output_on(const char*) { return 1; }

class ScriptTest : public testing::Test {
 protected:
    void SetUp() override {
        g_script_log.clear();
        g_script_clock = 100000;
        debug_register_func(capture_script_log);
        setTimeFunc(script_test_clock, 1000);
        setInstructionsPerUpdate(10);
        setInstructionLimit(0);
        setFileNameMapper(nullptr);
        setInterpreterOutput(script_output_on);
        initInterpreter();
    }

    void TearDown() override {
        freeAllPrograms();
        exportClearAllVariables();
        closeInterpreter();
        debug_register_func(nullptr);
    }

    // Assembles the source into the file and loads it (not listed, not run).
    Program* load(const std::string& source, const std::string& file = "t.int") {
        std::vector<uint8_t> bytes;
        std::string error;
        if (intasm_assemble(source, &bytes, &error) != 0) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        write_host_file(file, bytes);
        Program* program = loadProgram(file.c_str());
        EXPECT_NE(program, nullptr) << g_script_log;
        return program;
    }

    // Loads, lists and runs the start-up code to its stop.
    Program* start(const std::string& source, const std::string& file = "t.int") {
        Program* program = load(source, file);
        if (program == nullptr) return nullptr;
        runProgram(program);
        executeProgram(program, -1);
        return program;
    }

    static int32_t exported_int(const char* name) {
        uint16_t type = 0;
        ExportValue value;
        if (exportGetVariable(name, &type, &value) != 1) {
            ADD_FAILURE() << "no exported variable " << name;
            return -99999;
        }
        return value.integerValue;
    }

    static bool logged(const std::string& text) {
        return g_script_log.find(text) != std::string::npos;
    }
};
