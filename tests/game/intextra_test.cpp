// The game's opcode library as compiled scripts see it: the numbering and
// argument counts, the argument and result conventions, objects as handles,
// the busy mark and the reporters.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/intextra.h"
#include "game/intextra_internal.h"
#include "game/object.h"
#include "game/scripts.h"
#include "tests/int/script_test_util.h"
#include "tests/support/intextra_abi.h"

namespace {

// ---- A compiled file written byte by byte from the layout


// The start-up code reads the clock and global variable 3 and stops; the
// procedure "start" returns the clock.
std::vector<uint8_t> hand_written_clock_file() {
    ScriptFileBytes f;
    f.u16(0x80EA);  // game_time
    f.u16(0xC001);  // push 3
    f.u32(3);
    f.u16(0x80C5);  // op_global_var
    f.u16(0x8011);  // stop_prog
    for (int i = 0; i < 4; ++i) f.u16(0x8000);
    const uint16_t returns[] = {0x801A, 0x8020, 0x801A, 0x8021, 0x801A, 0x8022,
                                0x801A, 0x8023, 0x8024, 0x8025, 0x8026};
    for (uint16_t op : returns) f.u16(op);
    f.u32(1);  // procedure count, at 42
    // entry 0 at 46: name 4, flags, time, condition, body 84, no arguments
    f.u32(4), f.u32(0), f.u32(0), f.u32(0), f.u32(84), f.u32(0);
    f.u32(6);  // identifier bytes, at 70
    f.text("start");
    f.u32(0);  // the skipped word of the (empty) static strings, at 80
    // start at 84: drop the count, return the clock
    f.u16(0x801A);
    f.u16(0x80EA);
    f.u16(0x801C);
    return f.b;
}

const char* const kClockSource =
    ".start\ngame_time\npush 3\nop_global_var\nstop_prog\n"
    ".proc start\npop\ngame_time\npop_return\n";

class GameOpcodes : public ScriptTest {
 protected:
    // A sentinel under what the opcode leaves, so that popping too much shows.
    static constexpr int32_t kSentinel = 4242;

    // Runs the opcode on arguments of the right types (0 for integers, "a"
    // for texts) and reports what the stack holds above the sentinel:
    // "none", "int", "string", or "error" and "stack N" for anything else.
    std::string run_with_defaults(const AbiRow& row) {
        std::string code = ".start\npush " + std::to_string(kSentinel) + "\n";
        for (int position = row.args - 1; position >= 0; --position) {
            code += takes_text(row.opcode, position) ? "push \"a\"\n" : "push 0\n";
        }
        code += std::string(row.name) + "\nstop_prog\n";
        Program* p = start(code);
        if (p == nullptr) return "load failed";
        std::string out;
        if (p->failed) {
            out = "error";
        } else if (p->dataTop == kProgramValueSize) {
            out = "none";
        } else if (p->dataTop == 2 * kProgramValueSize) {
            uint16_t type = popDataShort(p);
            popDataLong(p);
            out = type == VALUE_INT ? "int" : type == VALUE_DYNAMIC_STRING ? "string" : "type";
        } else {
            out = "stack " + std::to_string(p->dataTop);
        }
        if (out == "none" || out == "int" || out == "string") {
            if (popDataShort(p) != VALUE_INT || popDataLong(p) != kSentinel) out = "sentinel lost";
        }
        freeAllPrograms();
        return out;
    }

    // The arguments that must be texts, counted from the last (0).
    static bool takes_text(int opcode, int position) {
        switch (opcode) {
            case 0x80B8:  // display_msg
            case 0x8154:  // debug_msg
            case 0x80A3:  // play_sfx
            case 0x813E:  // sfx_build_ambient_name
            case 0x813F:  // sfx_build_interface_name
            case 0x8140:  // sfx_build_item_name
            case 0x8142:  // sfx_build_scenery_name
            case 0x80E2:  // set_map_music
                return position == 0;
            case 0x810A:  // float_msg
            case 0x813B:  // reg_anim_play_sfx
                return position == 1;
            default:
                return false;
        }
    }
};

const char* expected_kind(AbiResult result) {
    switch (result) {
        case kAbiNone:
            return "none";
        case kAbiString:
            return "string";
        default:
            return "int";
    }
}

TEST(GameOpcodeTable, RegistersEveryAbiRowUnderItsNumberAndName) {
    ASSERT_EQ(std::size(kGameOpcodeAbi), static_cast<size_t>(kIntextraOpcodeCount));
    for (size_t i = 0; i < std::size(kGameOpcodeAbi); ++i) {
        const AbiRow& row = kGameOpcodeAbi[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.opcode, 0x80A1 + static_cast<int>(i)) << "the numbers run without gaps";
        EXPECT_EQ(kIntextraOpcodes[i].opcode, row.opcode);
        EXPECT_STREQ(kIntextraOpcodes[i].name, row.name);
        EXPECT_NE(kIntextraOpcodes[i].handler, nullptr);
    }
    EXPECT_EQ(kIntextraOpcodes[0x80D0 - 0x80A1].handler, kIntextraOpcodes[0x80DD - 0x80A1].handler)
        << "attack and attack_alias are one handler";
    std::set<OpcodeHandler> handlers;
    for (const IntextraOpcode& op : kIntextraOpcodes) handlers.insert(op.handler);
    EXPECT_EQ(handlers.size(), static_cast<size_t>(kIntextraOpcodeCount - 1)) << "no other two share one";
}

TEST_F(GameOpcodes, EveryOpcodeLeavesTheStackAsTheAbiSays) {
    // These play media for real and are held to the stack in their own tests.
    const std::set<int> media = {0x8115, 0x8136, 0x8137, 0x8146, 0x8148};
    for (const AbiRow& row : kGameOpcodeAbi) {
        if (media.count(row.opcode) != 0) continue;
        SCOPED_TRACE(row.name);
        g_script_log.clear();
        EXPECT_EQ(run_with_defaults(row), expected_kind(row.result)) << g_script_log;
    }
}

// A dynamic string passed to a game opcode loses the program's reference as
// it is popped, whether the opcode reads it as its text or refuses it where
// it wants an integer: nothing of the caller's heap stays held after the call.
TEST_F(GameOpcodes, ADynamicStringArgumentLosesItsReferenceWhenPopped) {
    const std::set<int> media = {0x8115, 0x8136, 0x8137, 0x8146, 0x8148};
    int cases = 0;
    for (const AbiRow& row : kGameOpcodeAbi) {
        if (media.count(row.opcode) != 0 || row.args == 0) continue;
        for (int position = 0; position < row.args; ++position) {
            // Each text the opcode reads, and its last argument as an integer.
            if (!takes_text(row.opcode, position) && position != 0) continue;
            std::string code = ".start\n";
            for (int p = row.args - 1; p >= 0; --p) {
                if (p == position) {
                    code += "push \"a\"\npush \"b\"\nadd\n";
                } else {
                    code += takes_text(row.opcode, p) ? "push \"a\"\n" : "push 0\n";
                }
            }
            code += std::string(row.name) + "\nstop_prog\n";
            SCOPED_TRACE(code);
            Program* p = start(code);
            ASSERT_NE(p, nullptr);
            ASSERT_NE(p->stringHeap, nullptr);
            // The joined text is the heap's first entry: size, count, text.
            ASSERT_STREQ(reinterpret_cast<const char*>(p->stringHeap) + 8, "ab");
            int16_t size;
            int16_t count;
            std::memcpy(&size, p->stringHeap + 4, 2);
            std::memcpy(&count, p->stringHeap + 6, 2);
            EXPECT_TRUE(size < 0 || count == 0) << "size " << size << ", references " << count;
            freeAllPrograms();
            ++cases;
        }
    }
    EXPECT_GT(cases, static_cast<int>(std::size(kGameOpcodeAbi)) / 2);
}

TEST_F(GameOpcodes, AHandWrittenFileCallsTheClockAndAGlobalVariable) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_EQ(intasm_assemble(kClockSource, &bytes, &error), 0) << error;
    EXPECT_EQ(bytes, hand_written_clock_file()) << "the assembler writes the same bytes";

    int32_t globals[4] = {0, 0, 0, 31};
    game_global_vars = globals;
    game_global_vars_count = 4;
    game_clock_set_ticks(123456);
    write_host_file("clock.int", hand_written_clock_file());
    Program* p = loadProgram("clock.int");
    ASSERT_NE(p, nullptr) << g_script_log;
    runProgram(p);
    executeProgram(p, -1);
    ASSERT_FALSE(p->failed) << g_script_log;
    ASSERT_EQ(p->dataTop, 2 * kProgramValueSize);
    EXPECT_EQ(popDataShort(p), VALUE_INT);
    EXPECT_EQ(popDataLong(p), 31) << "global variable 3";
    EXPECT_EQ(popDataShort(p), VALUE_INT);
    EXPECT_EQ(popDataLong(p), 123456) << "the clock";
    game_clock_set_ticks(654321);
    HostArg result{};
    EXPECT_EQ(executeProcedureWithResult(p, findProcedure(p, "start"), &result, nullptr, 0), 0) << g_script_log;
    EXPECT_EQ(result.kind, kHostArgInt);
    EXPECT_EQ(result.integerValue, 654321);
    game_global_vars = nullptr;
    game_global_vars_count = 0;
}

TEST_F(GameOpcodes, BusyOpcodesLeaveTheProgramCallableAfterABadArgument) {
    // gsay_option marks the program busy and then finds a float procedure.
    Program* p = start(".start\npush 1\npush 2\npush 1.5\npush 50\ngsay_option\nstop_prog\n");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->failed) << g_script_log;
    EXPECT_EQ(p->flags & kIntextraBusy, 0);
}

TEST(GameOpcodeHandles, OnlyALiveHandleIsAnObject) {
    Object* live = nullptr;
    Object* freed = nullptr;
    ASSERT_EQ(obj_allocate(&live), 0);
    ASSERT_EQ(obj_allocate(&freed), 0);
    const int32_t freed_handle = obj_handle(freed);
    obj_free_record(&freed);
    const int32_t live_handle = intextra_handle(live);
    EXPECT_EQ(intextra_object(live_handle), live);
    for (int32_t value : {0, freed_handle, live_handle + 1000, -1, 0x7FFFFFFF}) {
        EXPECT_EQ(intextra_object(value), nullptr) << value;
    }
    EXPECT_EQ(intextra_handle(nullptr), 0);
    Object* again = nullptr;
    ASSERT_EQ(obj_allocate(&again), 0);
    EXPECT_NE(intextra_handle(again), freed_handle) << "handles are never reused";
    obj_free_record(&again);
    obj_free_record(&live);
}

std::string g_log;
int capture(const char* text) {
    g_log += text;
    return 0;
}

TEST(GameOpcodeReporters, ReportWithTheReasonAndCutLongLines) {
    debug_register_func(capture);
    Program program{};
    char name[] = "ab.int";
    program.name = name;
    const struct {
        int reason;
        const char* detail;
        const char* expected;
    } cases[] = {
        {0, nullptr, "\nScript Error: ab.int: op_roll_dice: unimped"},
        {1, "ignored", "\nScript Error: ab.int: op_roll_dice: obj is NULL"},
        {2, nullptr, "\nScript Error: ab.int: op_roll_dice: can't match program to sid"},
        {3, " Can't modify", "\nScript Error: ab.int: op_roll_dice: follows\n Can't modify"},
    };
    for (const auto& c : cases) {
        g_log.clear();
        op_error(&program, "roll_dice", c.reason, c.detail);
        EXPECT_EQ(g_log, c.expected);
    }
    g_log.clear();
    op_log("%s", std::string(400, 'x').c_str());
    EXPECT_EQ(g_log, std::string(259, 'x'));
    debug_register_func(nullptr);
}

}  // namespace
