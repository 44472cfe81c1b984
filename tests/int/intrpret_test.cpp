/*
 * Runs small scripts through the interpreter and checks what they leave behind: values on the
 * stacks, log text, program flags, string heap entries and exported variables. Most scripts are
 * written as assembler text, turned into bytes by intasm and then loaded; one file is built by
 * hand, so the loader is also tested against a layout that owes nothing to the assembler. The
 * fixtures share one captured log, one settable clock and one program list, so a test that runs
 * several scripts clears or frees these between them. Time passes when a test moves
 * g_script_clock, and scripts that wait move on when updatePrograms or executeProgram is called
 * afterwards. Handlers registered for spare opcodes let tests act from inside a run and are
 * removed again afterwards.
 */
#include "int/intrpret.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "int/export.h"
#include "int/intlib.h"
#include "tests/int/script_test_util.h"
#include "tests/support/test_util.h"
#include "tools/lib/intasm.h"

namespace {

// ---- A compiled file written byte by byte from the layout


// Two procedures, "main" (returns the static string "hi") and "Other" (one
// argument, returned as it is); the start-up code pushes 7 and stops.
std::vector<uint8_t> hand_written_file() {
    // The offsets noted below follow from the sizes written so far, and the procedure bodies, name
    // offsets and patched cases in the tests depend on them. Adding or removing a word means
    // recomputing the body addresses 116 and 126 and the patch positions in
    // MalformedFilesAreRefused. The whole file is 130 bytes long.
    ScriptFileBytes f;
    f.u16(0xC001);  // push 7
    f.u32(7);
    f.u16(0x8011);  // stop_prog
    // The push takes 6 bytes and stop_prog 2, so these six words fill bytes 8 to 19. The eleven
    // words after them take 22 bytes more, which puts the procedure count at 42.
    for (int i = 0; i < 6; ++i) f.u16(0x8000);
    const uint16_t returns[] = {0x801A, 0x8020, 0x801A, 0x8021, 0x801A, 0x8022,
                                0x801A, 0x8023, 0x8024, 0x8025, 0x8026};
    for (uint16_t op : returns) f.u16(op);
    f.u32(2);  // procedure count, at 42
    // entry 0 at 46: name 4, flags, time, condition, body 116, 0 arguments
    f.u32(4), f.u32(0), f.u32(0), f.u32(0), f.u32(116), f.u32(0);
    // entry 1 at 70: name 9, body 126, 1 argument
    f.u32(9), f.u32(0), f.u32(0), f.u32(0), f.u32(126), f.u32(1);
    // The count covers the names with their terminators: 5 bytes for "main" and 6 for "Other".
    // Name offsets are measured from this word at 94 and not from the first letter, so "main" has
    // offset 4 and "Other" has 4 + 5 = 9.
    f.u32(11);  // identifier bytes, at 94
    f.text("main");
    f.text("Other");
    f.u32(0);  // the skipped word, at 109
    f.text("hi");
    // main at 116: drop the count, push "hi", return
    f.u16(0x801A);
    f.u16(0x9001);
    // String offsets start after the skipped word, unlike name offsets. Offset 0 is therefore byte
    // 109 + 4 = 113, where "hi" begins.
    f.u32(0);
    f.u16(0x801C);
    // Other at 126: drop the count, return the argument
    f.u16(0x801A);
    f.u16(0x801C);
    return f.b;
}

// Overwrites four bytes in the big-endian order of the file format. The bytes must already exist,
// since neither the position nor the length is checked here.
void put_be32(std::vector<uint8_t>* bytes, size_t at, uint32_t v) {
    (*bytes)[at] = static_cast<uint8_t>(v >> 24);
    (*bytes)[at + 1] = static_cast<uint8_t>(v >> 16);
    (*bytes)[at + 2] = static_cast<uint8_t>(v >> 8);
    (*bytes)[at + 3] = static_cast<uint8_t>(v);
}

// Reads the live flags word out of the loaded code, where the interpreter changes it as calls are
// scheduled and cancelled. The table starts with a 4-byte count, entries are 24 bytes long, and
// the flags are the second word of an entry, so for index 1 the word is at 4 + 24 + 4 = 32 from
// the table's start.
uint32_t entry_flags(const Program* program, int index) {
    const uint8_t* e = program->procedures + 4 + 24 * index + 4;
    return static_cast<uint32_t>(e[0]) << 24 | e[1] << 16 | e[2] << 8 | e[3];
}

// Returns the first error in the log, as one line, or an empty text if there is none. Because
// later errors are not seen, a test that provokes several must clear g_script_log between them.
std::string error_text() {
    const std::string marker = "Error during execution: ";
    size_t at = g_script_log.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    // Some messages begin with a newline of their own. Without this step the search for the end of
    // the line would stop at once and give an empty text.
    if (at < g_script_log.size() && g_script_log[at] == '\n') ++at;
    // If the message is the last thing in the log and has no newline, find returns npos; the
    // length is then huge and substr cuts it at the end of the log.
    return g_script_log.substr(at, g_script_log.find('\n', at) - at);
}

// The value on top of the data stack, described.
std::string describe_top(Program* program) {
    // A value lies on the stack as a 4-byte word with its 2-byte type above it, so the type comes
    // off first. Describing a value also removes it, which tests rely on when they expect an empty
    // stack afterwards.
    uint16_t type = popDataShort(program);
    int32_t word = popDataLong(program);
    char buffer[64];
    if (type == VALUE_INT) {
        std::snprintf(buffer, sizeof buffer, "int %d", word);
    } else if (type == VALUE_FLOAT) {
        float f;
        // The word holds the bits of the float, so they are copied rather than converted as a
        // number.
        std::memcpy(&f, &word, 4);
        // Seventeen digits show a rounding difference that a shorter format would hide, while
        // exact values such as 3.75 still print short.
        std::snprintf(buffer, sizeof buffer, "float %.17g", static_cast<double>(f));
    } else if (type == VALUE_STRING || type == VALUE_DYNAMIC_STRING) {
        return std::string("str ") + getProgramString(program, type, word);
    } else {
        std::snprintf(buffer, sizeof buffer, "type %x %d", type, word);
    }
    return buffer;
}

// Brings an expected message, written with the newlines the interpreter is given, to the form
// error_text returns. At most one newline goes from either end.
std::string strip_newlines(std::string text) {
    if (!text.empty() && text.front() == '\n') text.erase(0, 1);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

HostArg int_arg(int32_t v) {
    HostArg a{};
    a.kind = kHostArgInt;
    a.integerValue = v;
    return a;
}

HostArg float_arg(float v) {
    HostArg a{};
    a.kind = kHostArgFloat;
    a.floatValue = v;
    return a;
}

// Keeps the pointer and does not copy the text, so the string must outlive the call the argument
// is passed to.
HostArg string_arg(const char* v) {
    HostArg a{};
    a.kind = kHostArgString;
    a.stringValue = v;
    return a;
}

// Adds to the script fixture a way to run a fragment and get its outcome as one comparable text,
// and a way to assemble source that a test writes to a file itself.
class Interpreter : public ScriptTest {
 protected:
    // Runs code as start-up code (followed by stop_prog) and describes the
    // outcome: the error text, "none" for an empty stack, or the top value.
    std::string eval(const std::string& code, const std::string& procedures = "") {
        // error_text finds the first error in the log, so one left by an earlier fragment would be
        // reported as the outcome of this one.
        g_script_log.clear();
        Program* program = start(".start\n" + code + "\nstop_prog\n" + procedures, "eval.int");
        if (program == nullptr) return "load failed";
        std::string out;
        // Failure is looked at before the stack, because a failed run can leave values behind that
        // would otherwise pass for a result.
        if (program->failed) {
            out = "error " + error_text();
        } else if (program->dataTop == 0) {
            out = "none";
        } else {
            out = describe_top(program);
        }
        // The outcome has been copied into a std::string by now. A dynamic string lives in the
        // program's own heap, so freeing first would leave describe_top with nothing to read.
        freeAllPrograms();
        return out;
    }

    std::vector<uint8_t> assemble(const std::string& source) {
        std::vector<uint8_t> bytes;
        std::string error;
        // An ASSERT macro returns without a value and cannot be used in a function that returns
        // one. A source that does not assemble is therefore marked as a failure, and the test goes
        // on with whatever bytes came out.
        EXPECT_EQ(intasm_assemble(source, &bytes, &error), 0) << error;
        return bytes;
    }
};

// ---- Loading

TEST_F(Interpreter, HandWrittenFileLoadsWithItsTables) {
    // The expected offsets are those worked out in hand_written_file: names at 94 and static
    // strings at 109. Lookups by "MAIN" and "other" show that case is ignored, while the
    // identifier itself comes back in its stored spelling.
    write_host_file("hand.int", hand_written_file());
    Program* program = loadProgram("hand.int");
    ASSERT_NE(program, nullptr) << g_script_log;
    EXPECT_STREQ(program->name, "hand.int");
    EXPECT_EQ(program->procedureCount, 2);
    EXPECT_EQ(program->identifiers - program->code, 94);
    EXPECT_EQ(program->staticStrings - program->code, 109);
    EXPECT_EQ(program->frame, -1);
    EXPECT_EQ(program->globals, -1);
    // The start time holds this mark until the program has run; after the first execution it is
    // the clock's value.
    EXPECT_EQ(program->startTime, 0xFFFFFFFFu);
    EXPECT_EQ(findProcedure(program, "MAIN"), 0);
    EXPECT_EQ(findProcedure(program, "other"), 1);
    EXPECT_EQ(findProcedure(program, "nope"), -1);
    EXPECT_STREQ(getProgramIdentifier(program, 9), "Other");
    // The names end 4 + 11 = 15 bytes after the start of their table, so 15 is the first offset
    // that lies outside it.
    EXPECT_EQ(getProgramIdentifier(program, 15), nullptr);
    EXPECT_EQ(getProgramIdentifier(nullptr, 4), nullptr);
    EXPECT_STREQ(getProgramString(program, VALUE_STRING, 0), "hi");
    EXPECT_EQ(getProgramString(program, VALUE_INT, 0), nullptr);
    EXPECT_EQ(getProgramString(program, VALUE_FLOAT, 0), nullptr);

    runProgram(program);
    executeProgram(program, -1);
    EXPECT_EQ(program->startTime, g_script_clock);
    EXPECT_TRUE(program->flags & PROGRAM_STOPPED);
    // Popping the 7 here also empties the stack, which is why dataTop is expected to be 0 once the
    // calls below are done.
    EXPECT_EQ(describe_top(program), "int 7");

    HostArg result{};
    ASSERT_EQ(executeProcedureWithResult(program, 0, &result, nullptr, 0), 0) << g_script_log;
    ASSERT_EQ(result.kind, kHostArgString);
    EXPECT_STREQ(result.stringValue, "hi");
    HostArg arg = int_arg(42);
    // The argument is pushed below its count. "Other" drops the count and returns, which leaves
    // the 42 on top as the result.
    ASSERT_EQ(executeProcedureWithResult(program, 1, &result, &arg, 1), 0) << g_script_log;
    EXPECT_EQ(result.kind, kHostArgInt);
    EXPECT_EQ(result.integerValue, 42);
    // The calls left the stopped program as they found it.
    EXPECT_TRUE(program->flags & PROGRAM_STOPPED);
    EXPECT_EQ(program->dataTop, 0);
    EXPECT_EQ(program->returnTop, 0);
}

// Each case damages one spot of a good file, so a refusal can be put down to that spot. The loader
// has to answer with null and a message that names the file, without reading past the bytes it was
// given.
TEST_F(Interpreter, MalformedFilesAreRefused) {
    struct Case {
        const char* name;
        // The value 1 is also special and stands for a file of no bytes at all, because 0 already
        // means "unchanged".
        size_t size;  // 0: keep the whole file
        // Position 0 means that no word is patched; the first word of the file can therefore not
        // be a target.
        size_t patch_at;
        uint32_t patch;
        // A negative position means that no single byte is changed.
        int byte_at;
        uint8_t byte;
    };
    // The numbers sit close to the limits. 45 bytes cut off the last byte of the count at 42. Five
    // entries would end at 46 + 5 * 24 = 166, beyond byte 130. For 0xFFFFFFFF entries the end,
    // reckoned in 32 bits, wraps to 22 and looks valid. 111 bytes hold half of the word at 109.
    // Byte 108 is the terminator of "Other". A body at 129 leaves one byte for a two-byte opcode.
    const Case cases[] = {
        {"empty file", 1, 0, 0, -1, 0},
        {"header cut short", 45, 0, 0, -1, 0},
        {"procedure count past the end", 0, 42, 5, -1, 0},
        {"procedure count that wraps", 0, 42, 0xFFFFFFFF, -1, 0},
        {"identifier table past the end", 0, 94, 1000, -1, 0},
        {"skipped word missing", 111, 0, 0, -1, 0},
        {"identifier table without terminator", 0, 0, 0, 108, 'x'},
        {"name offset below the names", 0, 46, 2, -1, 0},
        {"name offset past the table", 0, 70, 15, -1, 0},
        {"body past the end", 0, 46 + 16, 129, -1, 0},
        {"condition past the end", 0, 70 + 12, 5000, -1, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = hand_written_file();
        if (c.size == 1) bytes.clear();
        if (c.size > 1) bytes.resize(c.size);
        if (c.patch_at != 0) put_be32(&bytes, c.patch_at, c.patch);
        if (c.byte_at >= 0) bytes[c.byte_at] = c.byte;
        write_host_file("bad.int", bytes);
        g_script_log.clear();
        EXPECT_EQ(loadProgram("bad.int"), nullptr) << c.name;
        EXPECT_TRUE(logged("Couldn't load bad.int")) << c.name << ": " << g_script_log;
    }
    // The last body address that leaves room for an opcode is accepted.
    std::vector<uint8_t> bytes = hand_written_file();
    // This is address 130 - 2 = 128, one less than the refused 129 above, so the two cases pin the
    // limit from both sides.
    put_be32(&bytes, 46 + 16, static_cast<uint32_t>(bytes.size() - 2));
    write_host_file("edge.int", bytes);
    Program* edge = loadProgram("edge.int");
    EXPECT_NE(edge, nullptr);
    freeProgram(edge);
}

// No script is running when the load fails, so the report adds that there is no current script and
// control comes back to the caller with null.
TEST_F(Interpreter, MissingFileIsReported) {
    EXPECT_EQ(loadProgram("missing.int"), nullptr);
    EXPECT_TRUE(logged("Couldn't open missing.int for read\n"));
    EXPECT_TRUE(logged("No current script"));
}

// With no entries, the 4-byte count at 42 is followed directly by the names at 46. Their own size
// word takes 4 more bytes, so the static strings start at 50 plus the size of the names.
TEST_F(Interpreter, FileWithoutProceduresFindsNothing) {
    Program* program = load(".start\nstop_prog\n");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->procedureCount, 0);
    EXPECT_EQ(program->identifiers - program->code, 46);
    EXPECT_EQ(program->staticStrings - program->code, 50 + program->identifierSize);
    EXPECT_EQ(findProcedure(program, "main"), -1);
    EXPECT_STREQ(findCurrentProcedureName(program), "<couldn't find proc>");
    freeProgram(program);
}

// "Alpha" and "ALPHA" are the same name to the lookup. The search has to stop at index 0 and not
// go on to the match at index 2.
TEST_F(Interpreter, ProcedureLookupFoldsCaseAndPrefersTheLowerIndex) {
    Program* program = load(".proc Alpha\nnoop\n.proc beta\nnoop\n.proc ALPHA\nnoop\n");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(findProcedure(program, "alpha"), 0);
    EXPECT_EQ(findProcedure(program, "BETA"), 1);
    freeProgram(program);
}

// A procedure is taken to reach from its own body address up to the body of the next one. The pc
// is set by hand, so no code has to run.
TEST_F(Interpreter, CurrentProcedureIsTheOneWhoseCodeHoldsThePc) {
    Program* program = load(".proc first\nnoop\nnoop\n.proc second\nnoop\n.proc last\nnoop\n");
    ASSERT_NE(program, nullptr);
    auto body = [program](int i) {
        // The body address is the fifth word of an entry, 16 bytes in, stored big-endian like the
        // rest of the file.
        const uint8_t* e = program->procedures + 4 + 24 * i + 16;
        return static_cast<int32_t>(e[0] << 24 | e[1] << 16 | e[2] << 8 | e[3]);
    };
    program->pc = body(0) + 2;
    EXPECT_STREQ(findCurrentProcedureName(program), "first");
    program->pc = body(1);
    EXPECT_STREQ(findCurrentProcedureName(program), "second");
    // Inside the last procedure there is no next body to bound it.
    program->pc = body(2);
    EXPECT_STREQ(findCurrentProcedureName(program), "<couldn't find proc>");
    freeProgram(program);
}

TEST_F(Interpreter, ProgramKeepsThePathItWasLoadedByAndRunByNameMaps) {
    write_host_file("real.int", assemble(".start\npush 3\nstop_prog\n"));
    // The file was written as real.int and is still found. The name kept is the caller's spelling,
    // not that of the file.
    Program* program = loadProgram("REAL.INT");
    ASSERT_NE(program, nullptr);
    EXPECT_STREQ(program->name, "REAL.INT");
    freeProgram(program);

    // runProgramByName passes the name through this function before it loads, so the program is
    // listed under the mapped name and not as "alias".
    setFileNameMapper([](const char*) -> const char* { return "real.int"; });
    EXPECT_STREQ(mapFileName("anything"), "real.int");
    Program* run = runProgramByName("alias");
    ASSERT_NE(run, nullptr);
    EXPECT_STREQ(run->name, "real.int");
    EXPECT_TRUE(run->flags & PROGRAM_RUNNING);
    EXPECT_TRUE(run->flags & PROGRAM_STOPPED);
    setFileNameMapper([](const char*) -> const char* { return "missing.int"; });
    EXPECT_EQ(runProgramByName("alias"), nullptr);
    int count = 0;
    char** names = getProgramNames(&count);
    // The stopped program stays listed, while the run that could not be loaded added nothing. The
    // names are handed out as an allocated array that the caller gives back with its count.
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(names[0], "real.int");
    freeProgramNames(names, count);
}

// ---- Stacks

TEST_F(Interpreter, StacksHold682ValuesAndRefuseThe683rd) {
    // A value takes 6 bytes, 4 for its word and 2 for its type, so 682 values fill 4092 bytes.
    std::string fill;
    for (int i = 0; i < 682; ++i) fill += "push 1\n";
    EXPECT_EQ(eval(fill), "int 1");
    EXPECT_EQ(eval(fill + "push 2\n"), "error pushShortStack: Stack overflow.");

    std::string fill_return;
    // d_to_a moves the value off the data stack, so the data stack holds one value at a time and
    // the return stack is the one that fills up. That is also why the successful run ends as
    // "none".
    for (int i = 0; i < 682; ++i) fill_return += "push 1\nd_to_a\n";
    EXPECT_EQ(eval(fill_return), "none");
    EXPECT_EQ(eval(fill_return + "push 2\nd_to_a\n"), "error pushShortStack: Stack overflow.");
}

// Without a run to end, a stack error is logged and the call returns. A failed pop gives 0 and a
// failed push changes nothing, so host code that goes on after the report still has a consistent
// stack.
TEST_F(Interpreter, StackOperationsOutsideARunReportAndLeaveTheStack) {
    Program* program = load(".start\nstop_prog\n");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(popDataShort(program), 0);
    EXPECT_TRUE(logged("Stack underflow short."));
    EXPECT_TRUE(logged("No current script"));
    // Pushing the type alone leaves 2 bytes on the stack. After the type is popped again, the pop
    // of the 4-byte word has nothing to take and reports the other underflow message.
    pushDataShort(program, VALUE_INT);
    g_script_log.clear();
    EXPECT_EQ(popDataShort(program), VALUE_INT);
    EXPECT_EQ(popDataLong(program), 0);
    EXPECT_TRUE(logged("Stack underflow long."));
    for (int i = 0; i < 682; ++i) {
        pushDataLong(program, i);
        pushDataShort(program, VALUE_INT);
    }
    g_script_log.clear();
    pushDataLong(program, 1);
    EXPECT_TRUE(logged("pushShortStack: Stack overflow."));
    // The top has not moved after the refused push, and the last accepted value, 681, is still
    // whole. A half-done push would have left the type and the word out of step.
    EXPECT_EQ(program->dataTop, 682 * 6);
    EXPECT_EQ(popDataShort(program), VALUE_INT);
    EXPECT_EQ(popDataLong(program), 681);
    freeProgram(program);
}

// ---- String heap

class StringHeap : public Interpreter {
 protected:
    // Tests work on a program that is loaded but not put on the program list by runProgram, so the
    // fixture has to free it itself. A test that frees it early must put a new one in its place
    // before TearDown.
    void SetUp() override {
        Interpreter::SetUp();
        program = load(".start\nstop_prog\n");
        ASSERT_NE(program, nullptr);
    }
    void TearDown() override {
        freeProgram(program);
        Interpreter::TearDown();
    }
    // An entry starts with its size and its reference count, 2 bytes each, followed by the text.
    // Offsets given out by addProgramString point at the size, and a negative size marks a free
    // entry of that many bytes.
    int16_t size_at(int offset) {
        int16_t v;
        std::memcpy(&v, program->stringHeap + offset, 2);
        return v;
    }
    int16_t count_at(int offset) {
        int16_t v;
        std::memcpy(&v, program->stringHeap + offset + 2, 2);
        return v;
    }
    Program* program = nullptr;
};

// The table starts with a 4-byte length, so the first entry is at 4. That leaves 0 free to mean
// "no string", which is what a null program or a refused text gives back.
TEST_F(StringHeap, EqualTextsShareAnEntryAndCaseMakesANewOne) {
    int first = addProgramString(program, "abc");
    EXPECT_EQ(first, 4);
    EXPECT_EQ(addProgramString(program, "abc"), first);
    int upper = addProgramString(program, "ABC");
    EXPECT_NE(upper, first);
    EXPECT_STREQ(getProgramString(program, VALUE_DYNAMIC_STRING, first), "abc");
    EXPECT_STREQ(getProgramString(program, VALUE_DYNAMIC_STRING, upper), "ABC");
    // Sizes are the length plus 2, rounded down to even.
    EXPECT_EQ(size_at(first), 4);
    // "abcd" gives 4 + 2 = 6. "abc" gives 5, rounded down to 4, which is just enough for three
    // letters and the terminator; the empty text takes 2.
    EXPECT_EQ(size_at(addProgramString(program, "abcd")), 6);
    EXPECT_EQ(size_at(addProgramString(program, "")), 2);
    EXPECT_EQ(addProgramString(nullptr, "x"), 0);
}

// The texts pushed here are read from the file's own string table. The heap is created when the
// first string is made at run time, and dup and pop of static strings must not bring that about.
TEST_F(StringHeap, StaticStringsNeverReachTheHeap) {
    Program* p = start(".start\npush \"a\"\ndup\npop\npop\npush \"a\"\nstop_prog\n", "s.int");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->stringHeap, nullptr);
}

TEST_F(StringHeap, FreeEntriesAreTakenWholeSplitOrPassedOver) {
    struct Case {
        const char* freed;
        const char* added;
        bool same_place;
        int16_t taken_size;
        int16_t rest_size;  // size of the free remainder after it, or 0
    };
    // "abcdefgh" leaves a free entry of 8 + 2 = 10 bytes. For "ab" 4 bytes are needed: they are
    // taken, 4 more become the header of the remainder, and 2 are left, hence -2. With 4 bytes
    // over, a remainder would be a header and no text, so the entry is taken whole. "abcdefghi"
    // needs 9 + 2 = 11, rounded to 10, and goes to a new place.
    const Case cases[] = {
        {"abcdefgh", "abcdef", true, 10, 0},      // 2 bytes over: taken whole
        {"abcdefgh", "abcd", true, 10, 0},        // 4 over: taken whole
        {"abcdefgh", "ab", true, 4, -2},          // 6 over: split
        {"abcdefgh", "abcdefghi", false, 10, 0},  // the same size: passed over
    };
    for (const Case& c : cases) {
        if (program->stringHeap != nullptr) {
            // Start each case from an empty heap.
            freeProgram(program);
            program = load(".start\nstop_prog\n");
        }
        int freed = addProgramString(program, c.freed);
        // The text was added but not pushed, so it has no references and the collection frees it.
        // The sign of its size is checked first, because otherwise the cases below would test
        // nothing.
        collectProgramStrings(program);
        ASSERT_LT(size_at(freed), 0) << c.added;
        int added = addProgramString(program, c.added);
        EXPECT_EQ(added == freed, c.same_place) << c.added;
        EXPECT_EQ(size_at(added), c.taken_size) << c.added;
        EXPECT_EQ(count_at(added), 0) << c.added;
        EXPECT_STREQ(getProgramString(program, VALUE_DYNAMIC_STRING, added), c.added);
        if (c.rest_size != 0) {
            // The remainder's header comes after the 4 header bytes and the text of the new entry,
            // for "ab" at added + 4 + 4.
            EXPECT_EQ(size_at(added + 4 + c.taken_size), c.rest_size);
        }
    }
}

// The four texts have size 6 each. The first pass marks a, b and c free. The second joins a and b,
// where b's 4-byte header becomes part of the space: 6 + 4 + 6 = 16. The third adds c in the same
// way: 16 + 4 + 6 = 26. The referenced entry keeps its size and place throughout, because values
// on the stacks hold its offset.
TEST_F(StringHeap, CollectionFreesUnreferencedEntriesAndMergesAPairPerPass) {
    int a = addProgramString(program, "aaaa");
    int b = addProgramString(program, "bbbb");
    int c = addProgramString(program, "cccc");
    int kept = addProgramString(program, "kept");
    pushDataLong(program, kept);
    pushDataShort(program, VALUE_DYNAMIC_STRING);
    EXPECT_EQ(count_at(kept), 1);
    collectProgramStrings(program);
    EXPECT_EQ(size_at(a), -6);
    EXPECT_EQ(size_at(b), -6);
    EXPECT_EQ(size_at(c), -6);
    EXPECT_EQ(size_at(kept), 6);
    collectProgramStrings(program);
    EXPECT_EQ(size_at(a), -16);
    EXPECT_EQ(size_at(c), -6);
    collectProgramStrings(program);
    EXPECT_EQ(size_at(a), -26);
    EXPECT_EQ(size_at(kept), 6);
}

TEST_F(StringHeap, AnEntryDroppedDuringARunStaysReadableUntilItsEnd) {
    // A handler is a plain function pointer, so the lambda cannot capture anything. Static locals
    // are how it passes its findings out, and they are reset here because they outlive the test.
    static std::string seen;
    static int seen_count;
    seen.clear();
    seen_count = -1;
    registerOpcode(0x80F0, [](Program* p) {
        uint16_t type = popDataShort(p);
        int32_t offset = popDataLong(p);
        // The count falls to 0 here while the text is still being used. A handler may therefore go
        // on reading a string it has just dropped, as long as the run has not ended.
        dropStringRef(p, type, offset);
        int16_t count;
        std::memcpy(&count, p->stringHeap + offset + 2, 2);
        seen_count = count;
        seen = getProgramString(p, type, offset);
    });
    Program* p = start(".start\npush \"ab\"\npush \"cd\"\nadd\n.word 0x80F0\nstop_prog\n", "r.int");
    // The opcode table belongs to the whole process. With the handler removed, the slot is
    // undefined again for whatever runs next.
    registerOpcode(0x80F0, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->failed) << g_script_log;
    EXPECT_EQ(seen, "abcd");
    EXPECT_EQ(seen_count, 0);
    int16_t size;
    // "ab" and "cd" are static, so the joined "abcd" is the first heap entry, at offset 4. A
    // negative size shows that the end of the run freed it.
    std::memcpy(&size, p->stringHeap + 4, 2);
    EXPECT_LT(size, 0);
}

// "x" and "y" are joined to get a counted heap string. One copy goes to the return stack and the
// other into global 0, while the data stack gives up its own references along the way.
TEST_F(StringHeap, ReferencesFollowTheValuesOnTheStacks) {
    Program* p = start(
        ".start\nset_global\npush 0\npush \"x\"\npush \"y\"\nadd\ndup\nd_to_a\npush "
        "0\nstore_global\n"
        "stop_prog\n",
        "refs.int");
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(p->failed) << g_script_log;
    // One reference from the global, one from the return stack.
    int16_t count;
    std::memcpy(&count, p->stringHeap + 4 + 2, 2);
    EXPECT_EQ(count, 2);
    // Popping the value from the return stack gives back its reference, so the count drops from 2
    // to 1 and the global alone keeps the string alive.
    popReturnShort(p);
    popReturnLong(p);
    std::memcpy(&count, p->stringHeap + 4 + 2, 2);
    EXPECT_EQ(count, 1);
}

TEST_F(StringHeap, OverlongTextsAreRefused) {
    // The size field is a signed 16-bit number. 32765 characters need 32767 bytes, rounded down to
    // 32766, the largest even size that fits. One character more would need 32768, which does not.
    std::string longest(32765, 'a');
    int offset = addProgramString(program, longest.c_str());
    EXPECT_EQ(size_at(offset), 32766);
    g_script_log.clear();
    std::string too_long(32766, 'a');
    EXPECT_EQ(addProgramString(program, too_long.c_str()), 0);
    EXPECT_TRUE(logged("String too long")) << g_script_log;
    // A concatenation that would not fit ends the script's run.
    std::string half(16383, 'h');
    // Two halves of 16383 characters make 32766, one more than the longest text accepted above.
    // The host call is answered with 0, but here the same limit is met inside a run and becomes a
    // script error.
    EXPECT_EQ(eval("push \"" + half + "\"\npush \"" + half + "\"\nadd\ndup\nadd"),
              "error String too long for the string heap");
}

// The first 4 bytes of the heap hold the length of the table. Walking the entries has to end
// exactly there; with 2 bytes added it does not, and the new string is refused rather than written
// at a wrong place.
TEST_F(StringHeap, ATableWhoseEndIsNotWhereItsLengthSaysIsMangled) {
    addProgramString(program, "abc");
    uint32_t stored;
    std::memcpy(&stored, program->stringHeap, 4);
    stored += 2;
    std::memcpy(program->stringHeap, &stored, 4);
    g_script_log.clear();
    EXPECT_EQ(addProgramString(program, "other"), 0);
    EXPECT_TRUE(logged("Internal consistancy error, string table mangled"));
}

TEST_F(StringHeap, CheckingATrashedTableEndsTheProcess) {
    addProgramString(program, "abc");
    // checkAllProgramStrings goes through the program list, and a program gets on it by
    // runProgram.
    runProgram(program);
    // The block runs in a child process that is expected to exit with status 1. The damaged size
    // exists there alone, so the parent's heap is still sound for the check that follows.
    EXPECT_EXIT(
        {
            int16_t huge = 3000;
            std::memcpy(program->stringHeap + 4, &huge, 2);
            checkAllProgramStrings();
        },
        testing::ExitedWithCode(1), "");
    // A sound table passes.
    checkProgramStrings(program);
    // runProgram put the program on the list, so it is freed from there. The fixture frees its own
    // program in TearDown and needs a fresh one for that.
    freeFirstProgram();
    program = load(".start\nstop_prog\n");
}

// ---- The engine

TEST_F(Interpreter, BudgetCountsInstructionsAndZeroStillEndsTheRun) {
    std::string noops = ".start\n";
    for (int i = 0; i < 30; ++i) noops += "noop\n";
    Program* program = load(noops);
    ASSERT_NE(program, nullptr);
    runProgram(program);
    const uint8_t* c = program->code;
    // The file begins with a push whose operand is the address of the start-up code, followed by a
    // jmp. Bytes 2 to 5 are that operand, and the two instructions count against a budget like
    // others.
    int32_t moved = c[2] << 24 | c[3] << 16 | c[4] << 8 | c[5];
    // Eight noops of 2 bytes each put the pc 16 bytes past the start of the code.
    executeProgram(program, 10);  // push, jmp, 8 noops
    EXPECT_EQ(program->pc, moved + 16);

    int offset = addProgramString(program, "unreferenced");
    program->flags |= PROGRAM_RETURNED;
    // A budget of 0 runs no instruction, so the pc stays. The work at the end of a run is still
    // done: the returned flag is cleared and the unreferenced string is collected.
    executeProgram(program, 0);
    EXPECT_EQ(program->pc, moved + 16);
    EXPECT_FALSE(program->flags & PROGRAM_RETURNED);
    int16_t size;
    std::memcpy(&size, program->stringHeap + offset, 2);
    EXPECT_LT(size, 0);
}

// The two programs are linked by hand in the way a callstart would leave them. A child that
// already has its exit flag must release its parent even when it gets no instructions, or the
// parent would wait for good.
TEST_F(Interpreter, BudgetZeroStillReleasesAParentWaitingForTheEnd) {
    Program* parent = start(".start\nstop_prog\n", "parent.int");
    Program* child = start(".start\nstop_prog\n", "child.int");
    ASSERT_NE(child, nullptr);
    child->parent = parent;
    parent->child = child;
    parent->flags |= PROGRAM_WAIT_CALLEE;
    child->flags |= PROGRAM_EXIT;
    executeProgram(child, 0);
    EXPECT_FALSE(parent->flags & PROGRAM_WAIT_CALLEE);
    EXPECT_EQ(parent->child, nullptr);
    EXPECT_EQ(child->parent, nullptr);
}

TEST_F(Interpreter, ABudgetOfNEndsWhereNSingleStepsDo) {
    // Locals, arithmetic, comparisons, jumps and calls: the instructions the
    // executor may take several at a time.
    std::string source = std::string(".start\nset_global\npush 0\npush 5\npush 1\npush_base 2\n") +
                         "loop:\npush 0\nfetch\npush 1\nadd\npush 0\nstore\npush 0\nfetch\n"
                         "push 50\nless\npush end\nswap\nif\npush 1\nfetch_global\npop\n" +
                         "push back\nd_to_a\npush 0\ncall #helper\nback:\npop\npush loop\njmp\n"
                         "end:\nstop_prog\n.proc helper\n" +
                         enter(0) + "push 7\npush 2\nmul\n" + kRet;
    // Budgets from 1 to 120 in steps of 7 end at different instructions of the loop, also in the
    // middle of sequences that might be taken together. Both copies run the same source, so a
    // difference in pc, stack tops, frame or stack bytes means that a combined step was counted or
    // cut off wrongly.
    for (int budget = 1; budget <= 120; budget += 7) {
        Program* batch = load(source, "batch.int");
        Program* single = load(source, "single.int");
        ASSERT_NE(single, nullptr);
        runProgram(batch);
        runProgram(single);
        executeProgram(batch, budget);
        for (int i = 0; i < budget; ++i) executeProgram(single, 1);
        EXPECT_EQ(batch->pc, single->pc) << budget;
        EXPECT_EQ(batch->dataTop, single->dataTop) << budget;
        EXPECT_EQ(batch->returnTop, single->returnTop) << budget;
        EXPECT_EQ(batch->frame, single->frame) << budget;
        // The bytes below the top are compared, since what lies above it is left over from earlier
        // pops and has no meaning.
        EXPECT_EQ(std::memcmp(batch->dataStack, single->dataStack, batch->dataTop), 0) << budget;
        EXPECT_FALSE(batch->failed) << g_script_log;
        freeAllPrograms();
    }
    // The loop counts a local from 5 up to 50, far more than 40 instructions, so the limit has to
    // strike inside it, and combined steps must not carry the run past the exact figure.
    setInstructionLimit(40);
    Program* capped = start(source, "capped.int");
    EXPECT_EQ(error_text(), "Instruction limit of 40 reached");
    EXPECT_TRUE(capped->failed);
}

// 0x8039 is add and 0x8032 is fetch. The executor may handle such common instructions by itself,
// so a replacement has to be honoured there too. The results 1000 and -5 cannot come from the core
// versions, which would give 3 and 4.
TEST_F(Interpreter, AReplacedCoreOpcodeRunsItsNewHandler) {
    registerOpcode(0x8039, [](Program* p) {
        popDataShort(p), popDataLong(p), popDataShort(p), popDataLong(p);
        pushDataLong(p, 1000), pushDataShort(p, VALUE_INT);
    });
    EXPECT_EQ(eval("push 1\npush 2\nadd"), "int 1000");
    registerOpcode(0x8032, [](Program* p) {
        popDataShort(p), popDataLong(p);
        pushDataLong(p, -5), pushDataShort(p, VALUE_INT);
    });
    EXPECT_EQ(eval("push 4\npush 1\npush_base\npush 0\nfetch"), "int -5");
    // Puts the core handlers back. Without it the replaced add and fetch would stay in the table
    // shared by the whole process.
    initInterpreter();  // the core set again
    EXPECT_EQ(eval("push 1\npush 2\nadd"), "int 3");
}

TEST_F(Interpreter, CriticalProgramRunsToTheEndOfItsSectionThenThreeMore) {
    std::string source = ".start\n";
    for (int i = 0; i < 4; ++i) source += "noop\n";
    source += "critical_done\n";
    for (int i = 0; i < 8; ++i) source += "noop\n";
    Program* program = load(source);
    ASSERT_NE(program, nullptr);
    runProgram(program);
    // The flag is set by hand, so the run begins inside a critical section. A budget of 0 would
    // otherwise execute nothing, which makes the instructions that do run the ones the section is
    // granted.
    program->flags |= PROGRAM_CRITICAL;
    executeProgram(program, 0);
    const uint8_t* c = program->code;
    int32_t moved = c[2] << 24 | c[3] << 16 | c[4] << 8 | c[5];
    // push, jmp, 4 noops and critical_done, then 3 noops.
    EXPECT_EQ(program->pc, moved + 2 * (5 + 3));
}

TEST_F(Interpreter, InstructionsAfterACallMakesTheProgramCriticalAreNotCharged) {
    // The critical procedure's body starts right after the call that enters
    // it, and begins with pushes that could be taken in the same step.
    std::string source = ".start\n";
    for (int i = 0; i < 8; ++i) source += "noop\n";
    source += "call #c\n.proc c critical\npush 1\npush 2\npush 3\ncritical_done\n";
    for (int i = 0; i < 12; ++i) source += "noop\n";
    Program* program = load(source);
    ASSERT_NE(program, nullptr);
    runProgram(program);
    executeProgram(program, 20);
    // The address of the body is the fifth word of the first entry, after the 4-byte count.
    const uint8_t* e = program->procedures + 4 + 16;
    int32_t body = e[0] << 24 | e[1] << 16 | e[2] << 8 | e[3];
    // push, jmp, 8 noops, push and call spend 12; the pushes and
    // critical_done run free; 8 noops spend the rest.
    EXPECT_FALSE(program->flags & PROGRAM_CRITICAL);
    // Three pushes of 6 bytes, critical_done with 2 and eight noops with 16 come to 36 bytes past
    // the body. If the pushes had been charged to the budget, the pc would stop short of that.
    EXPECT_EQ(program->pc, body + 3 * 6 + 2 + 8 * 2);
}

// A waiting program stays at the instruction after the wait however much budget it gets. The wait
// ends when the clock is past waitUntil: at exactly 100 it still holds, at 101 it is over. The
// poll that ends it costs nothing, since the budget of 10 then runs ten noops, 20 bytes.
TEST_F(Interpreter, WaitPollsThroughTheBudgetUntilTheClockPasses) {
    std::string source = ".start\nwait 100\n";
    for (int i = 0; i < 20; ++i) source += "noop\n";
    Program* program = load(source);
    ASSERT_NE(program, nullptr);
    runProgram(program);
    executeProgram(program, 10);
    int32_t after_wait = program->pc;
    EXPECT_TRUE(program->flags & PROGRAM_WAITING);
    EXPECT_EQ(program->waitStart, g_script_clock);
    EXPECT_EQ(program->waitUntil, g_script_clock + 100);
    executeProgram(program, 10);
    EXPECT_EQ(program->pc, after_wait);
    g_script_clock += 100;
    executeProgram(program, 10);
    EXPECT_EQ(program->pc, after_wait);
    g_script_clock += 1;
    executeProgram(program, 10);
    EXPECT_FALSE(program->flags & PROGRAM_WAITING);
    EXPECT_EQ(program->waitCheck, nullptr);
    EXPECT_EQ(program->pc, after_wait + 20);
}

// With a delay of 0, waitUntil equals the present clock, and the clock has to be greater. The
// program therefore gives up the rest of its turn until time moves, after which a budget of 1 runs
// one noop.
TEST_F(Interpreter, WaitOfZeroHoldsUntilTheClockMoves) {
    Program* program = load(".start\nwait 0\nnoop\nnoop\n");
    ASSERT_NE(program, nullptr);
    runProgram(program);
    executeProgram(program, 5);
    int32_t after_wait = program->pc;
    executeProgram(program, 5);
    EXPECT_EQ(program->pc, after_wait);
    g_script_clock += 1;
    executeProgram(program, 1);
    EXPECT_EQ(program->pc, after_wait + 2);
}

TEST_F(Interpreter, ScriptErrorsEndTheRunForGood) {
    struct Case {
        const char* code;
        const char* message;
    };
    // A row pairs a fragment with the exact message, newlines included where the interpreter's
    // text has them. Bad types appear in hexadecimal: 9001 for a static string, a001 for a float.
    // In "Bad opcode 1234 4 4660" the last number is 0x1234 in decimal. Limits are tried from both
    // sides, such as globals -1 and 1 where index 0 alone exists.
    const Case cases[] = {
        {".word 0x1234", "Bad opcode 1234 4 4660."},
        {".word 0x807E", "Undefined opcode 807e."},
        {".word 0x83FF", "Undefined opcode 83ff."},
        // Words that share the push slot but are not push types.
        {".word 0x9801\n.long 4", "Undefined opcode 9801."},
        {".word 0x8801\n.long 4", "Undefined opcode 8801."},
        {".word 0xD001\n.long 4", "Undefined opcode d001."},
        {"jmp 100000", "Invalid program counter 100000"},
        {"jmp -2", "Invalid program counter -2"},
        {"push \"x\"\njmp", "Invalid type given to jmp, 9001"},
        {"fetch_global 0", "Invalid global variable 0"},
        {"set_global\npush 1\nfetch_global -1", "Invalid global variable -1"},
        {"set_global\npush 1\nfetch_global 1", "Invalid global variable 1"},
        {"fetch 0", "Invalid local variable 0"},
        {"push_base 0\npush 9\nstore 0", "Invalid local variable 0"},
        {"push 1\npush_base 1\nfetch 1", "Invalid local variable 1"},
        {"push 1\npush_base 2", "Invalid local count 2 given to push_base"},
        {"push 1\npush_base -1", "Invalid local count -1 given to push_base"},
        {"push 1\npush 3\nd_to_a\npop_base\npop_to_base", "Invalid frame 3 for pop_to_base"},
        {"push 1.0\nd_to_a\npop_base", "Invalid type given to pop_base: a001"},
        {"pop", "\nStack underflow short."},
        {"pop_return", "\nStack underflow short."},
        {".word 0x9001\n.long 5000\npush 1\nadd", "Invalid string offset 5000"},
        {"fetch_external 3", "Invalid name offset 3 given to fetch_external"},
        {"push 0\npush 77\npush 0\npop_flags", "Invalid wait check 77 restored"},
        {"push 0\nd_to_a\npush 0\nd_to_a\npush 0\nd_to_a\npush 5\nd_to_a\npush 0\npush 0\n"
         "push 0\npop_flags_return_extern",
         "Return to a program that made no call"},
        {"push 1\nlookup_string_proc", "Wrong type given to lookup_string_proc\n"},
        {"push \"zz\"\nlookup_string_proc", "Couldn't find string procedure zz\n"},
        {"push \"x\"\nwait", "Invalid type given to wait\n"},
        {"push \"x\"\ncancel", "invalid type given to cancel"},
        {"cancel 0", "Invalid procedure offset given to cancel"},
        {"push 1.0\ndump", "Invalid type given to dump, a001"},
        {"push 1.0\nfetch", "Invalid type given to fetch, a001"},
        {"push 1.0\nfetch_proc_address", "Invalid type given to fetch_proc_address, a001"},
        {"push 1\nspawn", "Invalid type given to spawn"},
        {"push 1\ncallstart", "Invalid type given to callstart"},
        {"push 1\nfork", "Invalid type given to fork"},
        {"push 1\nexec", "Invalid type given to exec"},
        {"push \"none.int\"\nfork", "Couldn't open none.int for read\n"},
        {"push \"none.int\"\nspawn", "Couldn't open none.int for read\n"},
        {"push \"x\"\ncall", "Invalid address given to call"},
        {"push 1\npush \"x\"\ncall_at", "Invalid procedure type given to call"},
        {"push \"x\"\npush 0\ncall_at", "Invalid time given to call"},
        {"push 1\npush \"x\"\ncall_condition", "Invalid procedure type given to conditional call"},
        {"push \"x\"\npush 0\ncall_condition", "Invalid address given to conditional call"},
    };
    for (const Case& c : cases) {
        g_script_log.clear();
        Program* program = start(std::string(".start\n") + c.code + "\nstop_prog\n", "err.int");
        ASSERT_NE(program, nullptr) << c.code;
        EXPECT_EQ(error_text(), strip_newlines(c.message)) << c.code << "\n" << g_script_log;
        EXPECT_EQ(program->flags & (PROGRAM_EXIT | PROGRAM_ERROR), PROGRAM_EXIT | PROGRAM_ERROR)
            << c.code;
        EXPECT_TRUE(program->failed) << c.code;
        EXPECT_TRUE(logged("Current script: err.int")) << c.code;
        // Never run again, and no call gets in.
        int32_t pc = program->pc;
        // Clearing the flags takes away the exit and error marks, yet the program still does not
        // move. The separate failed field is what keeps it from running, so code that resets flags
        // cannot revive a failed script.
        program->flags = 0;
        executeProgram(program, 10);
        EXPECT_EQ(program->pc, pc) << c.code;
        freeAllPrograms();
    }
}

TEST_F(Interpreter, APushWhoseOperandRunsPastTheFileIsAnError) {
    // The cut push follows another, at the very end of the file.
    Program* program = start(".start\npush tail\njmp\n.proc p\ntail:\npush 1\n.word 0xC001\n");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->failed);
    EXPECT_EQ(error_text(), "Invalid program counter " + std::to_string(program->codeSize));
    EXPECT_EQ(describe_top(program), "int 1");
}

TEST_F(Interpreter, EveryProcedureIndexAScriptPassesIsChecked) {
    const char* ops[] = {"call", "fetch_proc_address", "cancel"};
    for (const char* op : ops) {
        // With a single procedure, 0 is the one valid index, so -1 and 1 are the nearest wrong
        // ones on either side.
        for (int index : {-1, 1}) {
            std::string code = "push " + std::to_string(index) + "\n" + op;
            std::string out = eval(code, ".proc only\nnoop\n");
            // The messages differ in their endings, so just the beginning is compared; rfind from
            // position 0 returns 0 if the text starts with it.
            EXPECT_EQ(out.rfind("error Invalid procedure", 0), 0u) << code << ": " << out;
        }
    }
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"push 5\npush 1\ncall_at", "Invalid procedure 1 given to call_at"},
        {"push 5\npush -1\ncall_condition", "Invalid procedure -1 given to call_condition"},
        {"push 0\npush 7\nexport_proc", "Invalid procedure 7 given to export_proc"},
        {"push -3\npush 0\ncheck_arg_count", "Invalid procedure -3 given to check_arg_count"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eval(c.code, ".proc only\nnoop\n"), std::string("error ") + c.message);
    }
}

// The slot is the opcode's low 10 bits: 0x80A1 and 0x84A1 both give 0x0A1. Registering null
// empties the slot, and the opcode is then a script error. Registering 0x8156 ends the process
// with status 1, since a bad registration is a mistake of the host and not of a script.
TEST_F(Interpreter, OpcodesOfOtherLibrariesRunFromTheirSlots) {
    registerOpcode(0x80A1, [](Program* p) { pushDataLong(p, 99), pushDataShort(p, VALUE_INT); });
    EXPECT_EQ(eval(".word 0x80A1"), "int 99");
    // Opcodes sharing the low 10 bits share the slot.
    EXPECT_EQ(eval(".word 0x84A1"), "int 99");
    registerOpcode(0x80A1, nullptr);
    EXPECT_EQ(eval(".word 0x80A1"), "error Undefined opcode 80a1.");
    EXPECT_EXIT(registerOpcode(0x8156, [](Program*) {}), testing::ExitedWithCode(1), "");
}

TEST_F(Interpreter, ErrorsOutsideARunOnlyReport) {
    executionError("nothing runs %d", 5);
    EXPECT_TRUE(logged("\nError during execution: nothing runs 5\n"));
    EXPECT_TRUE(logged("No current script"));
}

// The mapper turns whatever name is forked into the same file, so the script starts itself again
// and again. A fork runs the new program at once inside the handler, so levels pile up on the
// host's own stack until the interpreter refuses one.
TEST_F(Interpreter, AChainOfScriptsStartingScriptsStopsBeforeTheHostStackDoes) {
    write_host_file("self.int", assemble(".start\nfork \"self\"\nstop_prog\n"));
    setFileNameMapper([](const char*) -> const char* { return "self.int"; });
    Program* first = runProgramByName("self");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(logged("Too many nested script runs"));
    int count = 0;
    char** names = getProgramNames(&count);
    freeProgramNames(names, count);
    // The programs that did run remain listed. The wide bounds ask for a useful depth and a limit
    // well short of trouble, without tying the test to the exact figure.
    EXPECT_GT(count, 10);
    EXPECT_LT(count, 100);
}

// Engine code that a handler starts (a screen's input loop, the game clock)
// loads and runs other scripts. What fails there is theirs: the handler's
// engine code goes on past the failure, and the handler's run after it.
bool g_engine_done = false;
// Handlers cannot capture, so the program started inside one is kept here. After runProgram it is
// on the program list and eval frees it with the rest, which leaves this pointer stale between
// cases.
Program* g_inner = nullptr;

TEST_F(Interpreter, WhatFailsInsideAHandlersEngineCodeEndsNoRunAroundIt) {
    std::vector<uint8_t> cut = assemble(".start\nstop_prog\n");
    // The procedure count takes bytes 42 to 45, so a file of 44 bytes ends in the middle of it.
    cut.resize(44);
    write_host_file("cut.int", cut);
    write_host_file("bad.int", assemble(".start\n.word 0x1234\n"));
    struct Case {
        const char* what;
        OpcodeHandler engine;
        const char* said;
    };
    const Case cases[] = {
        {"a script that is missing",
         [](Program*) { g_engine_done = loadProgram("none.int") == nullptr; },
         "Couldn't open none.int for read\n"},
        {"a script cut short", [](Program*) { g_engine_done = loadProgram("cut.int") == nullptr; },
         "Couldn't load cut.int: the header is cut short\n"},
        {"a script started by name that is missing",
         [](Program*) { g_engine_done = runProgramByName("none.int") == nullptr; },
         "Couldn't open none.int for read\n"},
        {"a script whose start-up fails",
         [](Program*) {
             g_inner = loadProgram("bad.int");
             runProgram(g_inner);
             executeProgram(g_inner, -1);
             g_engine_done = g_inner->failed != 0;
         },
         "Bad opcode 1234 4 4660."},
    };
    for (const Case& c : cases) {
        g_engine_done = false;
        registerOpcode(0x80A1, c.engine);
        // The push after the handler is the proof: the outer run reaches it and ends normally
        // although something failed inside the handler.
        EXPECT_EQ(eval(".word 0x80A1\npush 7"), "int 7") << c.what << "\n" << g_script_log;
        EXPECT_TRUE(g_engine_done) << c.what;
        // The log still holds the inner failure, so it is reported even though the outer script
        // did not fail.
        EXPECT_EQ(error_text(), strip_newlines(c.said)) << c.what;
    }
    registerOpcode(0x80A1, nullptr);
}

// A chain of handlers, each running a procedure whose handler runs the next:
// the run that would nest too deep is refused, and every run around it
// returns as it came.
int g_levels = 0;
// Counts the handlers that came back from their nested call. Comparing it with g_levels shows
// whether an unwinding skipped one of them.
int g_returned = 0;
Program* g_chain = nullptr;

TEST_F(Interpreter, ACallNestedTooDeepInsideHandlersIsRefusedAndUnwindsNothing) {
    registerOpcode(0x80A1, [](Program*) {
        ++g_levels;
        // The result is ignored on purpose of the chain: the refused innermost call just returns
        // here, and the handlers around it carry on.
        executeProcedure(g_chain, 0);
        ++g_returned;
    });
    g_levels = 0;
    g_returned = 0;
    // The opcode sits in the procedure and not in the start-up code. Start-up runs before g_chain
    // is assigned, and a handler called then would use the wrong program.
    g_chain =
        start(".start\nstop_prog\n.proc deeper\n" + enter(0) + ".word 0x80A1\npush 1\n" + kRet);
    ASSERT_NE(g_chain, nullptr);
    EXPECT_EQ(executeProcedure(g_chain, 0), 0) << g_script_log;
    EXPECT_FALSE(g_chain->failed) << g_script_log;
    EXPECT_TRUE(logged("Too many nested script runs to call procedure deeper of t.int"))
        << g_script_log;
    EXPECT_GT(g_levels, 10);
    EXPECT_EQ(g_returned, g_levels);
    // The chain left its program as it found it.
    EXPECT_EQ(g_chain->dataTop, 0);
    EXPECT_EQ(g_chain->returnTop, 0);
    EXPECT_TRUE(g_chain->flags & PROGRAM_STOPPED);
    registerOpcode(0x80A1, nullptr);
}

// The critical section is not charged to the budget, so a loop without critical_done would hold
// the host for good. The instruction limit counts these instructions too and ends the run as a
// script error.
TEST_F(Interpreter, InstructionLimitEndsARunawayCriticalLoop) {
    setInstructionLimit(1000);
    Program* program = start(".start\ncritical_start\nloop:\njmp loop\n");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->failed);
    EXPECT_EQ(error_text(), "Instruction limit of 1000 reached");
}

// ---- Core opcodes

TEST_F(Interpreter, AdditionFollowsItsTypeTable) {
    struct Case {
        const char* code;
        const char* result;
    };
    // A number joined to a string becomes text, floats with five decimals. An integer sum that
    // overflows turns into a float, and so does -2147483647 + -1, although -2147483648 would still
    // fit. An operand of type 8001 fits no row of the table: both values are consumed and nothing
    // is pushed.
    const Case cases[] = {
        {"push \"ab\"\npush \"cd\"\nadd", "str abcd"},
        {"push \"a\"\npush 1.5\nadd", "str a1.50000"},
        {"push \"abc\"\npush 5\nadd", "str abc5"},
        {"push 1.5\npush \"x\"\nadd", "str 1.50000x"},
        {"push 1.5\npush 2.25\nadd", "float 3.75"},
        {"push 1.5\npush 2\nadd", "float 3.5"},
        {"push 5\npush \"x\"\nadd", "str 5x"},
        {"push -1\npush 2.0\nadd", "float 1"},
        {"push 2\npush 3\nadd", "int 5"},
        {"push 2147483647\npush 1\nadd", "float 2147483648"},
        {"push -2147483647\npush -1\nadd", "float -2147483648"},
        {"push -2147483647\npush 2147483647\nadd", "int 0"},
        {".word 0x8001\n.long 1\npush 2\nadd", "none"},
        {"push 2\n.word 0x8001\n.long 1\nadd", "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.code), c.result) << c.code;
}

TEST_F(Interpreter, SubtractionMultiplicationDivisionAndRemainderAreSigned) {
    struct Case {
        const char* code;
        const char* result;
    };
    // Subtraction and multiplication wrap in 32 bits, unlike addition: 65536 * 65536 gives 0.
    // Division truncates toward zero, so -7 / 2 is -3, and the remainder keeps the sign of the
    // left operand. The lowest integer divided by -1 overflows in C++ and must be handled apart;
    // it gives itself with remainder 0. A string on the left yields nothing even when the divisor
    // is 0, so the types are looked at before the zero.
    const Case cases[] = {
        {"push 5\npush 2.5\nsub", "float 2.5"},
        {"push 2.5\npush 1\nsub", "float 1.5"},
        {"push 2.5\npush -1\nsub", "float 3.5"},
        {"push -7\npush 2\nsub", "int -9"},
        {"push -2147483648\npush 1\nsub", "int 2147483647"},
        {"push \"x\"\npush 1\nsub", "none"},
        {"push -1\npush 2.0\nmul", "float -2"},
        {"push 2.0\npush -3\nmul", "float -6"},
        {"push 65536\npush 65536\nmul", "int 0"},
        {"push -3\npush 4\nmul", "int -12"},
        {"push -7\npush 2\ndiv", "int -3"},
        {"push 7\npush -2\ndiv", "int -3"},
        {"push -2147483648\npush -1\ndiv", "int -2147483648"},
        {"push 7.0\npush 2\ndiv", "float 3.5"},
        {"push -1\npush 2.0\ndiv", "float -0.5"},
        {"push 1\npush 0\ndiv", "error Division (DIV) by zero"},
        {"push 1.0\npush 0\ndiv", "error Division (DIV) by zero"},
        {"push 1\npush -0.0\ndiv", "error Division (DIV) by zero"},
        {"push 1.0\npush 0.0\ndiv", "error Division (DIV) by zero"},
        {"push \"a\"\npush 0\ndiv", "none"},
        {"push -7\npush 2\nmod", "int -1"},
        {"push 7\npush -2\nmod", "int 1"},
        {"push -2147483648\npush -1\nmod", "int 0"},
        {"push 1.5\npush 2\nmod", "error Trying to MOD a float"},
        {"push 3\npush 1.5\nmod", "error Trying to MOD with a float"},
        {"push 5\npush 0\nmod", "error Division (MOD) by zero"},
        {"push \"a\"\npush 2\nmod", "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.code), c.result) << c.code;
}

TEST_F(Interpreter, ComparisonsFollowTheirTypeTable) {
    struct Case {
        const char* code;
        const char* result;
    };
    // Strings are compared by text, wherever they are stored: the heap string "ab" equals the
    // static one. A number facing a string is turned into text first, which is why 1.5 matches
    // "1.50000" and not "1.5". In the rows that push and drop "zz", that text takes offset 0, so
    // "abc" gets a higher one.
    const Case cases[] = {
        {"push \"abc\"\npush \"abd\"\nless", "int 1"},
        {"push \"abc\"\npush \"abd\"\ngreater_equal", "int 0"},
        {"push \"ab\"\npush \"\"\nadd\npush \"ab\"\nequal", "int 1"},
        {"push \"1.50000\"\npush 1.5\nequal", "int 1"},
        {"push \"12\"\npush 12\nequal", "int 1"},
        {"push \"12\"\npush 13\nless", "int 1"},
        // A string against the integer 0 compares its offset.
        {"push \"abc\"\npush 0\nequal", "int 1"},
        {"push \"zz\"\npop\npush \"abc\"\npush 0\nequal", "int 0"},
        {"push \"zz\"\npop\npush \"abc\"\npush 0\ngreater", "int 1"},
        {"push 1.5\npush \"1.50000\"\nequal", "int 1"},
        {"push 1.5\npush 2.5\nless", "int 1"},
        {"push 2.0\npush 2\nequal", "int 1"},
        {"push 2.5\npush 2\ngreater", "int 1"},
        {"push 5\npush \"5\"\nequal", "int 1"},
        {"push 0\npush \"x\"\nequal", "int 1"},
        {"push -1\npush 0.5\nless", "int 1"},
        {"push -1\npush 1\nless", "int 1"},
        {"push 5\npush 5\nless_equal", "int 1"},
        {"push 5\npush 6\nnot_equal", "int 1"},
        {"push 6\npush 5\nless", "int 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.code), c.result) << c.code;
}

TEST_F(Interpreter, LogicAndBitOperatorsFollowTheirTables) {
    struct Case {
        const char* code;
        const char* result;
    };
    // Some operators test the raw word and some the value. -0.0 has a nonzero word, so it is true
    // beside a string and for not, but false beside a number. The bit operators truncate floats
    // first, so 5.9 xor 1 is 5 xor 1 = 4. bwnot and negate work on the float's bits instead: 1.0
    // is stored as 1065353216, which gives -1065353217 and -1065353216. floor truncates too, so
    // -1.5 becomes -1.
    const Case cases[] = {
        {"push \"a\"\npush \"b\"\nand", "int 1"},
        {"push \"a\"\npush 0.0\nand", "int 0"},
        {"push \"a\"\npush 0.0\nor", "int 1"},
        {"push \"a\"\npush 0\nand", "int 0"},
        {"push 0.0\npush \"a\"\nand", "int 0"},
        {"push -0.0\npush \"a\"\nand", "int 1"},
        {"push 0\npush \"a\"\nor", "int 1"},
        {"push 0\npush \"a\"\nand", "int 0"},
        {"push -0.0\npush 1\nand", "int 0"},
        {"push 1.5\npush 2\nand", "int 1"},
        {"push 0\npush -0.0\nor", "int 0"},
        {"push 0\npush 3\nor", "int 1"},
        {"push 12\npush 10\nbwand", "int 8"},
        {"push 12\npush 3\nbwor", "int 15"},
        {"push 5.9\npush 1\nbwxor", "int 4"},
        {"push -1.5\npush 255\nbwand", "int 255"},
        {"push 6\npush 1.5\nbwor", "int 7"},
        {"push nan\npush -1\nbwand", "int -2147483648"},
        {"push \"x\"\npush 1\nbwand", "none"},
        {"push 0\nbwnot", "int -1"},
        {"push 1.0\nbwnot", "int -1065353217"},
        {"push 0\nnot", "int 1"},
        {"push -0.0\nnot", "int 0"},
        {"push \"x\"\nnot", "int 1"},
        {"push 5\nnegate", "int -5"},
        {"push -2147483648\nnegate", "int -2147483648"},
        {"push 1.0\nnegate", "int -1065353216"},
        {"push -1.5\nfloor", "int -1"},
        {"push 2.9\nfloor", "int 2"},
        {"push 7\nfloor", "int 7"},
        {"push 1e20\nfloor", "int -2147483648"},
        {"push \"x\"\nfloor", "error Invalid arg given to floor()"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.code), c.result) << c.code;
}

TEST_F(Interpreter, BranchesAndStackShuffles) {
    struct Case {
        const char* code;
        const char* result;
    };
    // Labels in a fragment become addresses, and for if and while the target is pushed below the
    // condition. A false while jumps and uses up both; a true one leaves the target on the stack.
    // In the push_base rows the last push is the number of locals, so with 1, 2, 3 on the stack
    // and a count of 2, local 1 is the 3.
    const Case cases[] = {
        // A float −0.0 is a true condition: its word is nonzero.
        {"push skip\npush -0.0\nif\npush 1\njmp end\nskip:\npush 2\nend:", "int 1"},
        {"push skip\npush 0\nif\npush 1\njmp end\nskip:\npush 2\nend:", "int 2"},
        {"push out\npush 0\nwhile\npush 1\nout:", "none"},
        {"push out\npush 1\nwhile\nout:", "int 98"},  // the address stays
        {"push 1\npush 2\nswap", "int 1"},
        {"push 1\npush 2\npush 3\npush 2\ndump", "int 1"},
        {"push 1\nd_to_a\npush 2\nd_to_a\nswapa\na_to_d", "int 1"},
        {"push 1\nd_to_a\npop_address\npush 4", "int 4"},
        {".word 0x8001\n.long 5", "type 8001 5"},
        {"push 1\npush 2\npush 3\npush 2\npush_base\nfetch 1", "int 3"},
        {"push 1\npush 2\npush 2\npush_base\npush 9\nstore 0\nfetch 0", "int 9"},
        {"push 7\npush 8\npush 1\npush_base\npop_to_base", "int 7"},
        {"push 4\npush 5\nset_global\npush 6\npush 0\nfetch_global", "int 6"},
        {"critical_start\nexit_prog\npush 1", "none"},
    };
    for (const Case& c : cases) {
        std::string out = eval(c.code);
        // "int 98" is used as a marker here. The value left on the stack is a code address that
        // depends on where the assembler places the fragment, so it is enough that it is an
        // integer.
        if (std::string(c.result) == "int 98") {
            EXPECT_EQ(out.rfind("int ", 0), 0u) << c.code << ": " << out;
        } else {
            EXPECT_EQ(out, c.result) << c.code;
        }
    }
}

// The name arrives as a string at run time, and the lookup ignores case: "SECOND" finds the middle
// procedure and gives its index 1.
TEST_F(Interpreter, ProceduresAreFoundByTheirNameText) {
    const char* source =
        ".start\npush \"SECOND\"\nlookup_string_proc\nstop_prog\n.proc first\nnoop\n"
        ".proc second\nnoop\n.proc third\nnoop\n";
    Program* program = start(source);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(describe_top(program), "int 1");
    // The first and the last entry are never searched.
    const char* procedures = ".proc first\nnoop\n.proc second\nnoop\n.proc third\nnoop\n";
    EXPECT_EQ(eval("push \"first\"\nlookup_string_proc", procedures),
              "error Couldn't find string procedure first");
    EXPECT_EQ(eval("push \"third\"\nlookup_string_proc", procedures),
              "error Couldn't find string procedure third");
}

// The procedure index is pushed first and the number of arguments second. A matching count leaves
// nothing on the stack and the script goes on; another count is a script error that names the
// procedure.
TEST_F(Interpreter, ArgumentCountCheck) {
    EXPECT_EQ(eval("push 0\npush 2\ncheck_arg_count\npush 1", ".proc two args=2\nnoop\n"), "int 1");
    EXPECT_EQ(eval("push 0\npush 1\ncheck_arg_count", ".proc two args=2\nnoop\n"),
              "error Wrong number of args to procedure two");
}

// ---- Calls

const std::string kCounterStart = ".start\nexport_var @count\nstop_prog\n";
// The body of a procedure that counts its own calls in an exported variable, where the host can
// see it. The final 0 is the procedure's result, which the return sequence expects on the stack.
const std::string kIncrement =
    "fetch_external @count\npush 1\nadd\nstore_external @count\npush 0\n";

// The caller puts the return address on the return stack, then pushes the arguments in order and
// their count. Argument 0 is the first one pushed, so the procedure computes 5 - 7 = -2. The
// result is on the data stack when control reaches the label, and storing it leaves both stacks
// empty.
TEST_F(Interpreter, ScriptCallsItsOwnProcedureWithArguments) {
    std::string source = std::string(".start\nexport_var @result\npush back\nd_to_a\npush 5\n") +
                         "push 7\npush 2\ncall #minus\nback:\nstore_external @result\n" +
                         "stop_prog\n.proc minus args=2\n" + enter(2) + "fetch 0\nfetch 1\nsub\n" +
                         kRet;
    Program* program = start(source);
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->failed) << g_script_log;
    EXPECT_EQ(exported_int("result"), -2);
    EXPECT_EQ(program->dataTop, 0);
    EXPECT_EQ(program->returnTop, 0);
}

TEST_F(Interpreter, HostCallsPassArgumentsAndTakeTheResult) {
    std::string source = std::string(".start\nstop_prog\n.proc join args=3\n") + enter(3) +
                         "fetch 0\nfetch 1\nadd\nfetch 2\nadd\n" + kRet + ".proc half args=1\n" +
                         enter(1) + "fetch 0\npush 2.0\ndiv\n" + kRet;
    Program* program = start(source);
    ASSERT_NE(program, nullptr);
    HostArg args[] = {string_arg("n="), int_arg(4), float_arg(0.5f)};
    HostArg result{};
    ASSERT_EQ(executeProcedureWithResult(program, 0, &result, args, 3), 0) << g_script_log;
    ASSERT_EQ(result.kind, kHostArgString);
    // The arguments are joined from left to right: "n=" with 4 gives "n=4", and 0.5 is then added
    // as "0.50000", which makes "n=40.50000".
    EXPECT_STREQ(result.stringValue, "n=40.50000");
    HostArg seven = int_arg(7);
    ASSERT_EQ(executeProcedureWithResult(program, 1, &result, &seven, 1), 0);
    EXPECT_EQ(result.kind, kHostArgFloat);
    EXPECT_EQ(result.floatValue, 3.5f);
    // The procedure still returns a value, but no one asked for it. It has to be dropped, or calls
    // like this would fill the data stack over time.
    EXPECT_EQ(executeProcedureWithArgs(program, 1, &seven, 1), 0);
    EXPECT_EQ(program->dataTop, 0);
    EXPECT_EQ(program->returnTop, 0);

    g_script_log.clear();
    EXPECT_EQ(executeProcedureWithArgs(program, 1, args, 3), -1);
    EXPECT_TRUE(logged("Wrong number of args to procedure half\n"));
    // The valid indexes are 0 and 1. Refused calls return -1 and push nothing, neither arguments
    // nor a return address, as the empty stack below shows.
    EXPECT_EQ(executeProcedure(program, 2), -1);
    EXPECT_EQ(executeProcedure(program, -1), -1);
    EXPECT_EQ(program->dataTop, 0);
}

// The 55 left by the start-up code lies on the stack when the procedure fails. It must not be
// mistaken for the procedure's result, so the host's result keeps kind 0 and the call returns -1.
TEST_F(Interpreter, ResultOfAFailedProcedureIsNotTaken) {
    std::string source = std::string(".start\npush 55\nstop_prog\n.proc bad\n") + enter(0) +
                         "push 1\npush 0\ndiv\n" + kRet;
    Program* program = start(source);
    ASSERT_NE(program, nullptr);
    HostArg result{};
    EXPECT_EQ(executeProcedureWithResult(program, 0, &result, nullptr, 0), -1);
    EXPECT_EQ(result.kind, 0);
    EXPECT_TRUE(program->failed);
    // The host's later calls are refused.
    g_script_log.clear();
    EXPECT_EQ(executeProcedure(program, 0), -1);
    EXPECT_TRUE(logged("Call refused"));
}

// An asynchronous call sets the program up to run the procedure and returns, so the counter stays
// at 0 until updates give the program its turns. A critical procedure is run before the call
// returns. Afterwards the program is stopped again, as it was.
TEST_F(Interpreter, AsynchronousCallsRunInTheProgramsUpdatesOrAtOnceWhenCritical) {
    std::string source = kCounterStart + ".proc bump\n" + enter(0) + kIncrement + kRet +
                         ".proc bump_now critical\n" + enter(0) + kIncrement + kRet;
    Program* program = start(source);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(executeProcedureAsync(program, 0), 0);
    EXPECT_EQ(exported_int("count"), 0);
    for (int i = 0; i < 5; ++i) updatePrograms();
    EXPECT_EQ(exported_int("count"), 1);
    EXPECT_TRUE(program->flags & PROGRAM_STOPPED);
    EXPECT_EQ(executeProcedureAsync(program, 1), 0);
    EXPECT_EQ(exported_int("count"), 2);
    HostArg arg = int_arg(1);
    // The procedure declares no arguments, so passing one is refused.
    EXPECT_EQ(executeProcedureAsyncWithArgs(program, 0, &arg, 1), -1);
}

// call_at takes seconds and the clock counts in thousandths: 2 becomes 2000. At exactly 2000 the
// call is not yet due, at 2001 it is. Firing clears the entry's flags, so ten more seconds bring
// no second call. Several updates are made each time because one update fires the procedure and
// later ones run its body.
TEST_F(Interpreter, TimedProceduresFireOnceTheirTimeHasPassed) {
    std::string source =
        ".start\nexport_var @count\npush 2\ncall_at #tick\nstop_prog\n.proc tick\n" + enter(0) +
        kIncrement + kRet;
    Program* program = start(source);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(entry_flags(program, 0), PROCEDURE_TIMED);
    g_script_clock += 2000;
    for (int i = 0; i < 3; ++i) updatePrograms();
    EXPECT_EQ(exported_int("count"), 0);
    g_script_clock += 1;
    for (int i = 0; i < 3; ++i) updatePrograms();
    EXPECT_EQ(exported_int("count"), 1);
    EXPECT_EQ(entry_flags(program, 0), 0u);
    g_script_clock += 10000;
    for (int i = 0; i < 3; ++i) updatePrograms();
    EXPECT_EQ(exported_int("count"), 1);
}

TEST_F(Interpreter, AFiredTimedProcedureIsCalledWithItsFlagsCleared) {
    // The whole flags word goes before the call, the critical bit with it, so
    // the procedure waits for the program's own updates instead of running
    // at once.
    std::string source =
        ".start\nexport_var @count\npush 1\ncall_at #tick\nstop_prog\n.proc tick critical\n" +
        enter(0) + kIncrement + kRet;
    Program* program = start(source);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(entry_flags(program, 0), PROCEDURE_TIMED | PROCEDURE_CRITICAL);
    g_script_clock += 1001;
    // One update is enough to fire the call but not to run the body, so the flags are already 0
    // while the counter has not moved.
    updatePrograms();
    EXPECT_EQ(entry_flags(program, 0), 0u);
    EXPECT_EQ(exported_int("count"), 0);
    EXPECT_FALSE(program->flags & PROGRAM_CRITICAL);
    for (int i = 0; i < 3; ++i) updatePrograms();
    EXPECT_EQ(exported_int("count"), 1);
}

// Whether one procedure is cancelled by index or all of them at once, the timer flag has to be
// gone before the clock passes the due time.
TEST_F(Interpreter, CancelledTimedCallsDoNotFire) {
    for (const char* cancel : {"cancel #tick", "cancelall"}) {
        std::string source = std::string(".start\nexport_var @count\npush 1\ncall_at #tick\n") +
                             cancel + "\nstop_prog\n.proc tick\n" + enter(0) + kIncrement + kRet;
        Program* program = start(source);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(entry_flags(program, 0), 0u) << cancel;
        g_script_clock += 5000;
        updatePrograms();
        EXPECT_EQ(exported_int("count"), 0) << cancel;
        freeAllPrograms();
        // The next round exports the same variable name again, so the old one is removed after its
        // program has been freed.
        exportClearAllVariables();
    }
}

// The condition is a piece of code outside any procedure that leaves a value and stops. Updates
// evaluate it while the program is otherwise stopped, and must drop the value and restore the
// stopped state each time. Once the value is true the procedure fires a single time and its entry
// is cleared.
TEST_F(Interpreter, ConditionalProceduresFireWhenTheirConditionHolds) {
    std::string source = std::string(".start\nexport_var @count\nexport_var @armed\n") +
                         "push cond\ncall_condition #fire\nstop_prog\n.proc fire\n" + enter(0) +
                         kIncrement + kRet + ".code\ncond:\nfetch_external @armed\nstop_prog\n";
    Program* program = start(source);
    ASSERT_NE(program, nullptr);
    for (int i = 0; i < 3; ++i) updatePrograms();
    EXPECT_EQ(exported_int("count"), 0);
    EXPECT_TRUE(program->flags & PROGRAM_STOPPED);
    ExportValue one;
    one.integerValue = 1;
    exportSetVariable("armed", VALUE_INT, one);
    for (int i = 0; i < 3; ++i) updatePrograms();
    EXPECT_EQ(exported_int("count"), 1);
    EXPECT_EQ(entry_flags(program, 0), 0u);
    EXPECT_EQ(program->dataTop, 0);
}

// The condition pops from an empty stack. Its code runs as part of the program, so the error ends
// the program just as one in ordinary code would.
TEST_F(Interpreter, AConditionThatFailsEndsItsProgram) {
    std::string source = std::string(".start\npush cond\ncall_condition #fire\nstop_prog\n") +
                         ".proc fire\nnoop\n.code\ncond:\npop\nstop_prog\n";
    Program* program = start(source);
    ASSERT_NE(program, nullptr);
    updatePrograms();
    EXPECT_EQ(program->flags & (PROGRAM_EXIT | PROGRAM_ERROR), PROGRAM_EXIT | PROGRAM_ERROR);
    EXPECT_TRUE(program->failed);
}

// The call is due at 5000. Two pauses are open while 10000 passes, and one resume is not enough to
// restart the clock. The second moves the due time to 15000: at 14000 nothing happens, at 15001
// the procedure runs.
TEST_F(Interpreter, PausesNestAndShiftTimedCalls) {
    std::string source =
        ".start\nexport_var @count\npush 5\ncall_at #tick\nstop_prog\n.proc tick\n" + enter(0) +
        kIncrement + kRet + ".proc later\n" + enter(0) + "push 2\ncall_at #tick\npush 0\n" + kRet;
    Program* program = start(source);
    ASSERT_NE(program, nullptr);
    resumeInterpreter();  // without a pause: nothing
    pauseInterpreter();
    pauseInterpreter();
    g_script_clock += 10000;
    updatePrograms();
    EXPECT_EQ(exported_int("count"), 0);
    resumeInterpreter();
    updatePrograms();
    EXPECT_EQ(exported_int("count"), 0);  // still paused
    resumeInterpreter();
    // Due 5 s after the start, shifted by the 10 s of the pause.
    g_script_clock += 4000;
    updatePrograms();
    EXPECT_EQ(exported_int("count"), 0);
    g_script_clock += 1001;
    for (int i = 0; i < 3; ++i) updatePrograms();
    EXPECT_EQ(exported_int("count"), 1);

    // A delay scheduled during a pause counts from the resume.
    pauseInterpreter();
    // Host calls still run during a pause. The procedure schedules a call 2 seconds ahead, but the
    // 60 seconds that pass before the resume do not count, so the call is due 2001 after it.
    ASSERT_EQ(executeProcedure(program, 1), 0) << g_script_log;
    g_script_clock += 60000;
    resumeInterpreter();
    for (int i = 0; i < 3; ++i) updatePrograms();
    EXPECT_EQ(exported_int("count"), 1);
    g_script_clock += 2001;
    for (int i = 0; i < 3; ++i) updatePrograms();
    EXPECT_EQ(exported_int("count"), 2);
}

// While disabled, executeProgram returns without touching the program. Once enabled again, the
// same program starts from the beginning; the 6 is the size in bytes of the one value pushed.
TEST_F(Interpreter, DisablingTheInterpreterStopsEveryRun) {
    Program* program = load(".start\npush 1\nstop_prog\n");
    ASSERT_NE(program, nullptr);
    runProgram(program);
    setInterpreterEnabled(0);
    executeProgram(program, -1);
    EXPECT_EQ(program->dataTop, 0);
    setInterpreterEnabled(1);
    executeProgram(program, -1);
    EXPECT_EQ(program->dataTop, 6);
}

// ---- Child programs

class ChildPrograms : public Interpreter {
 protected:
    void SetUp() override {
        Interpreter::SetUp();
        setFileNameMapper([](const char* name) -> const char* {
            // The mapper returns a pointer that is read after it has returned, so the text lives
            // in a static string. It stays valid until the next name is mapped.
            static std::string mapped;
            mapped = std::string(name) + ".int";
            return mapped.c_str();
        });
    }
    // Writes the file under the name that the mapper makes from a script's name, so that spawn
    // "kid" finds kid.int.
    void child(const char* name, const std::string& source) {
        write_host_file(std::string(name) + ".int", assemble(source));
    }
    int listed() {
        int count = 0;
        char** names = getProgramNames(&count);
        freeProgramNames(names, count);
        return count;
    }
};

TEST_F(ChildPrograms, SpawnWaitsUntilTheChildExits) {
    child("kid", ".start\nwait 1000\nexit\n");
    Program* parent = load(
        ".start\nexport_var @done\nspawn \"kid\"\npush 1\nstore_external @done\n"
        "stop_prog\n");
    ASSERT_NE(parent, nullptr);
    runProgram(parent);
    // The window is set between runProgram and the first execution, so that the child started
    // during that run can be seen to inherit it.
    parent->window = 7;
    executeProgram(parent, -1);
    ASSERT_NE(parent->child, nullptr) << g_script_log;
    Program* kid = parent->child;
    EXPECT_EQ(kid->parent, parent);
    EXPECT_EQ(kid->window, 7);
    EXPECT_TRUE(parent->flags & PROGRAM_WAIT_CHILD);
    EXPECT_STREQ(kid->name, "kid.int");
    // The child is still waiting, so the updates must not carry the parent past its spawn
    // instruction.
    for (int i = 0; i < 3; ++i) updatePrograms();
    EXPECT_EQ(exported_int("done"), 0);
    g_script_clock += 1001;
    for (int i = 0; i < 3; ++i) updatePrograms();
    EXPECT_EQ(exported_int("done"), 1);
    // The child has exited and an update has freed it, which leaves the parent as the one listed
    // program.
    EXPECT_EQ(listed(), 1);
}

// The first child is still waiting when the host calls a procedure that spawns another. A program
// has a single child link, so the second spawn is a script error, not a replacement of the first
// child.
TEST_F(ChildPrograms, SpawnWhileAChildExistsIsAnError) {
    child("kid", ".start\nwait 1000\nexit\n");
    std::string source = std::string(".start\nspawn \"kid\"\nstop_prog\n.proc again\n") + enter(0) +
                         "spawn \"kid\"\npush 0\n" + kRet;
    Program* parent = start(source);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(executeProcedure(parent, 0), -1);
    EXPECT_EQ(error_text(), "Error, already have a child process");
}

// Unlike spawn, callstart makes the parent wait with the callee flag. The child's exit_prog
// releases the parent and clears its child link.
TEST_F(ChildPrograms, CallstartWaitsUntilTheChildsRunEndsWithExit) {
    child("kid", ".start\nwait 500\nexit_prog\n");
    Program* parent = start(
        ".start\nexport_var @done\ncallstart \"kid\"\npush 1\n"
        "store_external @done\nstop_prog\n");
    ASSERT_NE(parent, nullptr);
    EXPECT_TRUE(parent->flags & PROGRAM_WAIT_CALLEE);
    updatePrograms();
    EXPECT_EQ(exported_int("done"), 0);
    g_script_clock += 501;
    for (int i = 0; i < 3; ++i) updatePrograms();
    EXPECT_EQ(exported_int("done"), 1);
    EXPECT_EQ(parent->child, nullptr);
}

TEST_F(ChildPrograms, ForkStartsAnIndependentProgram) {
    child("kid", ".start\nwait 500\nexit\n");
    Program* parent = start(".start\nfork \"kid\"\npush 3\nstop_prog\n");
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->child, nullptr);
    EXPECT_EQ(describe_top(parent), "int 3");
    ASSERT_EQ(listed(), 2);
    // New programs go to the front of the list, so the first entry is the forked child. It has no
    // parent, and the starter has already run on to its end.
    Program* kid = getProgramList()->program;
    EXPECT_EQ(kid->parent, nullptr);
}

// "first" replaces itself with "second", and the parent's child link moves along. The parent must
// go on waiting although the program it spawned has exited, and is released when the replacement
// exits.
TEST_F(ChildPrograms, ExecHandsTheParentToTheReplacement) {
    child("first", ".start\nexec \"second\"\n");
    child("second", ".start\nwait 500\nexit\n");
    Program* parent = start(
        ".start\nexport_var @done\nspawn \"first\"\npush 1\n"
        "store_external @done\nstop_prog\n");
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(parent->child, nullptr);
    EXPECT_STREQ(parent->child->name, "second.int");
    EXPECT_EQ(parent->child->parent, parent);
    updatePrograms();  // frees the exited first program
    EXPECT_EQ(listed(), 2);
    EXPECT_EQ(exported_int("done"), 0);
    g_script_clock += 501;
    for (int i = 0; i < 3; ++i) updatePrograms();
    EXPECT_EQ(exported_int("done"), 1);
}

// detach clears the parent's wait flag and its child link, so the parent runs on while the child
// still waits. The child keeps its own pointer to the parent; the link is cut in one direction.
TEST_F(ChildPrograms, DetachReleasesTheParent) {
    child("kid", ".start\ndetach\nwait 500\nexit\n");
    Program* parent = start(".start\nspawn \"kid\"\npush 3\nstop_prog\n");
    ASSERT_NE(parent, nullptr);
    Program* kid = getProgramList()->program;
    EXPECT_FALSE(parent->flags & PROGRAM_WAIT_CHILD);
    EXPECT_EQ(parent->child, nullptr);
    EXPECT_EQ(kid->parent, parent);
    updatePrograms();
    EXPECT_EQ(describe_top(parent), "int 3");
}

// The child waits first and then pops from an empty stack, so it fails well after the parent has
// begun to wait. Both kinds of wait have to be ended by the failure, or the parent would never
// continue.
TEST_F(ChildPrograms, AChildThatFailsReleasesItsParent) {
    for (const char* start_op : {"spawn", "callstart"}) {
        child("kid", ".start\nwait 500\npop\n");
        Program* parent = start(std::string(".start\nexport_var @done\n") + start_op +
                                " \"kid\"\npush 1\nstore_external @done\nstop_prog\n");
        ASSERT_NE(parent, nullptr);
        EXPECT_TRUE(parent->flags & (PROGRAM_WAIT_CHILD | PROGRAM_WAIT_CALLEE)) << start_op;
        g_script_clock += 501;
        for (int i = 0; i < 3; ++i) updatePrograms();
        EXPECT_EQ(exported_int("done"), 1) << start_op;
        EXPECT_EQ(parent->child, nullptr) << start_op;
        freeAllPrograms();
        exportClearAllVariables();
    }
}

// The script itself asked for this file, so the loader's message ends the starter's run. This
// differs from a load made by engine code inside a handler, where the script around it goes on.
TEST_F(ChildPrograms, AChildThatCannotLoadEndsTheStartersRun) {
    std::vector<uint8_t> cut = assemble(".start\nstop_prog\n");
    cut.resize(44);
    write_host_file("broken.int", cut);
    Program* parent = start(".start\nspawn \"broken\"\nstop_prog\n");
    ASSERT_NE(parent, nullptr);
    EXPECT_TRUE(parent->failed);
    EXPECT_EQ(error_text(), "Couldn't load broken.int: the header is cut short");
}

// ---- Exported procedures across programs

const std::string kLibrary =
    std::string(".start\npush 1\nexport_proc #twice\npush 0\n") +
    "export_proc #boom\npush 1\nexport_proc #shout\nstop_prog\n.proc twice args=1\n" + enter(1) +
    "fetch 0\npush 2\nmul\n" + kRet + ".proc boom\n" + enter(0) + "push 1\npush 0\ndiv\n" + kRet +
    ".proc shout args=1\n" + enter(1) + "fetch 0\npush \"!\"\nadd\n" + kRet;

// Builds a script that calls one of the library's procedures through an import and stores what
// comes back in @result. With a count of 0 the argument is left out; passing 0 for a procedure
// that needs one is how a wrong count is tested. At most one argument is pushed, so count should
// be 0 or 1.
std::string caller_of(const char* procedure, const char* argument, int count) {
    std::string push_argument = count > 0 ? std::string("push ") + argument + "\n" : "";
    return std::string(".start\nexport_var @result\npush back\nd_to_a\n") + push_argument +
           "push " + std::to_string(count) + "\ncall #" + procedure +
           "\nback:\nstore_external @result\nstop_prog\n.import twice args=1\n"
           ".import boom\n.import shout args=1\n";
}

TEST_F(Interpreter, ProgramsCallEachOthersExportedProcedures) {
    Program* library = start(kLibrary, "lib.int");
    ASSERT_NE(library, nullptr);
    Program* user = start(caller_of("twice", "21", 1), "user.int");
    ASSERT_NE(user, nullptr);
    // The call does not finish within the caller's first run. The caller waits while updates run
    // the procedure in the library, and the result is then moved to the caller's stack.
    EXPECT_TRUE(user->flags & PROGRAM_WAIT_CALLEE);
    for (int i = 0; i < 5; ++i) updatePrograms();
    EXPECT_EQ(exported_int("result"), 42);
    EXPECT_FALSE(user->flags & PROGRAM_WAIT_CALLEE);
    EXPECT_TRUE(library->flags & PROGRAM_STOPPED);
    EXPECT_EQ(library->dataTop, 0);
    EXPECT_EQ(library->returnTop, 0);
    EXPECT_EQ(user->dataTop, 0);

    // The user program was started last, so it is first in the list and is the one freed; the
    // library stays. The variables are cleared so that the next script can export "result" again.
    freeFirstProgram();
    exportClearAllVariables();
    Program* texts = start(caller_of("shout", "\"hey\"", 1), "texts.int");
    for (int i = 0; i < 5; ++i) updatePrograms();
    uint16_t type = 0;
    ExportValue value;
    ASSERT_EQ(exportGetVariable("result", &type, &value), 1);
    // The result was made in the library's heap and has crossed over to another program, so it has
    // to arrive as a string and not as an offset into the wrong heap.
    EXPECT_EQ(type, VALUE_DYNAMIC_STRING);
    EXPECT_STREQ(value.stringValue, "hey!");
    EXPECT_FALSE(texts->failed);
}

TEST_F(Interpreter, AWrongArgumentCountForAnExportIsAnError) {
    ASSERT_NE(start(kLibrary, "lib.int"), nullptr);
    Program* user = start(caller_of("twice", "21", 0), "user.int");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(error_text(),
              "Wrong number of arguments to external procedure twice.Expecting 1, got 0.");
    // With the library freed, its exported procedures are gone as well. The same call with the
    // right count now fails because there is nothing to find.
    exportClearAllVariables();
    freeAllPrograms();
    g_script_log.clear();
    Program* lonely = start(caller_of("twice", "21", 1), "lonely.int");
    EXPECT_EQ(error_text(), "External procedure twice not found");
    EXPECT_TRUE(lonely->failed);
}

// For the host the call completes before it returns, although the code runs in the library: 8 * 2
// = 16. Neither program is left waiting, and the library's return stack is empty again.
TEST_F(Interpreter, HostCallsOfImportedProceduresRunTheExporter) {
    Program* library = start(kLibrary, "lib.int");
    Program* user = start(".start\nstop_prog\n.import twice args=1\n.import boom\n", "user.int");
    ASSERT_NE(user, nullptr);
    HostArg arg = int_arg(8);
    HostArg result{};
    ASSERT_EQ(executeProcedureWithResult(user, 0, &result, &arg, 1), 0) << g_script_log;
    EXPECT_EQ(result.kind, kHostArgInt);
    EXPECT_EQ(result.integerValue, 16);
    EXPECT_TRUE(user->flags & PROGRAM_STOPPED);
    EXPECT_FALSE(user->flags & PROGRAM_WAIT_CALLEE);
    EXPECT_EQ(library->returnTop, 0);
    g_script_log.clear();
    // Calling an import without arguments and calling it with the wrong number are refused by
    // separate checks, each with its own message.
    EXPECT_EQ(executeProcedure(user, 0), -1);
    EXPECT_TRUE(logged("External procedure cannot take arguments in interrupt context"));
    HostArg two[] = {int_arg(1), int_arg(2)};
    EXPECT_EQ(executeProcedureWithArgs(user, 0, two, 2), -1);
    EXPECT_TRUE(logged("Wrong number of arguments given to twice\n"));
}

// The library fails, not its caller. The caller gets -1 in place of a result, stops waiting and
// finishes normally, so one broken script does not take the scripts that use it down with it.
TEST_F(Interpreter, CallersOfAFailedExporterAreReleased) {
    Program* library = start(kLibrary, "lib.int");
    Program* user = start(caller_of("boom", "", 0), "user.int");
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->flags & PROGRAM_WAIT_CALLEE);
    for (int i = 0; i < 5; ++i) updatePrograms();
    EXPECT_TRUE(library->failed);
    EXPECT_FALSE(user->failed);
    EXPECT_EQ(exported_int("result"), -1);
    EXPECT_FALSE(user->flags & PROGRAM_WAIT_CALLEE);

    // Later calls into the failed program answer at once: the script gets
    // -1, the host a refusal.
    Program* second = start(caller_of("twice", "3", 1), "second.int");
    EXPECT_FALSE(second->flags & PROGRAM_WAIT_CALLEE);
    EXPECT_EQ(exported_int("result"), -1);
    HostArg arg = int_arg(3);
    EXPECT_EQ(executeProcedureWithArgs(second, 0, &arg, 1), -1);
    EXPECT_FALSE(second->flags & PROGRAM_WAIT_CALLEE);
}

// Index 1 is the import of "boom", which divides by zero. The host gets -1 and an untouched
// result, and the calling program is back in its stopped state, free for further calls.
TEST_F(Interpreter, HostCallerOfAFailingExportIsReleasedWithAnError) {
    start(kLibrary, "lib.int");
    Program* user = start(".start\nstop_prog\n.import twice args=1\n.import boom\n", "user.int");
    HostArg result{};
    EXPECT_EQ(executeProcedureWithResult(user, 1, &result, nullptr, 0), -1);
    EXPECT_EQ(result.kind, 0);
    EXPECT_TRUE(user->flags & PROGRAM_STOPPED);
    EXPECT_FALSE(user->flags & PROGRAM_WAIT_CALLEE);
}

// Caller and exporter are the same program, so waiting for the other side would never end. The
// call pushes the argument 4, the count 1 and the index 1 of the import, and the result 8 is there
// when start returns.
TEST_F(Interpreter, AProgramMayCallItsOwnExport) {
    // Entry 1 imports the procedure that entry 0 exports.
    std::string source = std::string(".start\nexport_var @result\npush 1\nexport_proc #twice\n") +
                         "push back\nd_to_a\npush 4\npush 1\npush 1\ncall\nback:\n" +
                         "store_external @result\nstop_prog\n.proc twice args=1\n" + enter(1) +
                         "fetch 0\npush 2\nmul\n" + kRet + ".import twice args=1\n";
    Program* program = start(source);
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->failed) << g_script_log;
    EXPECT_EQ(exported_int("result"), 8);
    EXPECT_EQ(program->dataTop, 0);
    EXPECT_EQ(program->returnTop, 0);
}

// ---- The program list and program ends

TEST_F(Interpreter, ExitedProgramsAreFreedByTheNextUpdateAndForgottenByEveryModule) {
    static int deleted;
    deleted = 0;
    ProgramDeleteCallback callback = [](Program*) { ++deleted; };
    intlibRegisterProgramDeleteCallback(callback);
    Program* keeper = start(".start\nstop_prog\n", "keeper.int");
    Program* leaver = start(".start\npush 0\nexport_proc #p\nexit\n.proc p\nnoop\n", "leaver.int");
    ASSERT_NE(leaver, nullptr);
    // A program that exits is marked first and freed by a later update. The delete callback and
    // the removal of its exports happen at the exit, so other modules have let go of it before the
    // memory goes.
    EXPECT_EQ(leaver->exited, 1);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(exportFindProcedure("p", nullptr, nullptr), nullptr);
    int count = 0;
    char** names = getProgramNames(&count);
    ASSERT_EQ(count, 2);
    // Names come newest first, and the exited program is still among them.
    EXPECT_STREQ(names[0], "leaver.int");
    EXPECT_STREQ(names[1], "keeper.int");
    freeProgramNames(names, count);
    updatePrograms();
    EXPECT_EQ(getProgramList()->program, keeper);
    EXPECT_EQ(getProgramList()->next, nullptr);
    // The update frees the program without calling the callback a second time. Freeing the keeper,
    // which had not exited, brings the count to 2.
    EXPECT_EQ(deleted, 1);
    freeAllPrograms();
    EXPECT_EQ(deleted, 2);
    // The callback list outlives the test, so the entry is taken out again.
    intlibRemoveProgramDeleteCallback(callback);
}

// The dump goes from the top of the stack down, one value to a line. Ten values are asked for and
// four exist, so it ends at the bottom of the stack. Floats have six decimals here, one more than
// when they are joined to a string, and an unknown type prints no value.
TEST_F(Interpreter, StackDumpListsTheTopValues) {
    Program* program = start(
        ".start\npush 1.5\npush \"txt\"\npush 7\n.word 0x8001\n.long 0\n"
        "stop_prog\n");
    ASSERT_NE(program, nullptr);
    dumpStackToFile("stack.txt", program, 10);
    std::vector<uint8_t> text = read_host_file("stack.txt");
    EXPECT_EQ(std::string(text.begin(), text.end()), "Unknown\n7\ntxt\n1.500000\n");
}

// The return value is the number of characters written, 8 for "value 12". With no output function
// the call returns 0 and the log keeps its old text, so callers need no check of their own.
TEST_F(Interpreter, OutputIsSwitchedByTheOutputFunction) {
    g_script_log.clear();
    EXPECT_EQ(interpretOutput("value %d", 12), 8);
    EXPECT_EQ(g_script_log, "value 12");
    setInterpreterOutput(nullptr);
    EXPECT_EQ(interpretOutput("value %d", 12), 0);
    EXPECT_EQ(g_script_log, "value 12");
}

}  // namespace
