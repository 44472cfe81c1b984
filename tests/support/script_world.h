// Scripts for game tests: tiny programs assembled from their text form into
// "scripts\<name>.int", listed in "scripts\scripts.lst" by the list writer,
// with the interpreter started and scripts running. Programs report through
// exported integer variables that the test creates and reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/scripts.h"
#include "game/scripts_internal.h"
#include "int/export.h"
#include "int/intrpret.h"
#include "plib/debug.h"
#include "tests/support/test_util.h"
#include "tools/lib/intasm.h"
#include "tools/lib/scriptlist.h"

struct TestScript {
    std::string name;
    // Procedure name and its body; the body runs between the entry and the
    // return the host's calls expect.
    std::vector<std::pair<std::string, std::string>> procs;
    int local_vars = 0;
    std::string start;  // start-up code, before its stop_prog
};

// The text of a program: a placeholder procedure first (entry 0 is never
// reached by name), then the procedures.
inline std::string script_program_text(const TestScript& script) {
    std::string text = ".start\n" + script.start + "stop_prog\n.proc placeholder\npop\npush_base 0\npush 0\n";
    const char* ret = "d_to_a\npop_to_base\nswapa\npop_base\na_to_d\npop_return\n";
    text += ret;
    for (const auto& [name, body] : script.procs) {
        text += ".proc " + name + "\npop\npush_base 0\n" + body + "\npush 0\n" + ret;
    }
    return text;
}

// Code that appends the digit pair n to the exported integer: v = v * 100 + n.
inline std::string script_append(const std::string& variable, int n) {
    return "fetch_external @" + variable + "\npush 100\nmul\npush " + std::to_string(n) + "\nadd\nstore_external @" +
           variable + "\n";
}

// Code that stores the number into the exported integer.
inline std::string script_store(const std::string& variable, int n) {
    return "push " + std::to_string(n) + "\nstore_external @" + variable + "\n";
}

inline std::vector<ScriptListLine> script_world_lines(const std::vector<TestScript>& scripts) {
    std::vector<ScriptListLine> lines;
    for (const TestScript& s : scripts) lines.push_back({s.name, s.local_vars, "test"});
    return lines;
}

// Writes the programs and the list; false with the assembler's message.
inline bool script_world_write(const std::vector<TestScript>& scripts, std::string* error) {
    make_host_dirs("scripts");
    for (const TestScript& s : scripts) {
        std::vector<uint8_t> bytes;
        if (intasm_assemble(script_program_text(s), &bytes, error) != 0) return false;
        write_host_file("scripts/" + s.name + ".int", bytes);
    }
    write_host_file("scripts/scripts.lst", scriptlist_text(script_world_lines(scripts)));
    return true;
}

inline int script_world_output(const char*) { return 1; }

// The list read, the interpreter up and scripts running.
inline bool script_world_start(const std::vector<TestScript>& scripts, std::string* error) {
    if (!script_world_write(scripts, error)) return false;
    if (scr_list_load() != 0) {
        *error = "scr_list_load";
        return false;
    }
    setInterpreterOutput(script_world_output);
    initInterpreter();
    // What the per-game start would set, without its player and message file.
    scr_initialised = true;
    scr_enable();
    return true;
}

inline void script_world_stop() {
    scr_free_all();
    // As at program start: ids count from 0 again.
    for (ScriptList& list : scr_lists) list = ScriptList{};
    closeInterpreter();
    scr_list_free();
    scr_disable();
    scr_initialised = false;
}

// An exported integer the scripts write, set to the value.
inline void script_world_variable(const char* name, int32_t value = 0) {
    exportVariableForOwner("test", name);
    ExportValue v;
    v.integerValue = value;
    exportSetVariable(name, VALUE_INT, v);
}

inline int32_t script_world_exported(const char* name) {
    uint16_t type = 0;
    ExportValue value;
    if (exportGetVariable(name, &type, &value) != 1) return -99999;
    return value.integerValue;
}

// A record of the type for list line index, with its self object.
inline int script_world_record(int type, int index, Object* self = nullptr) {
    int sid = -1;
    if (scr_create(&sid, type) != 0) return -1;
    ScriptRecord* r = nullptr;
    scr_ptr(sid, &r);
    r->script_index = index;
    r->self = self;
    return sid;
}
