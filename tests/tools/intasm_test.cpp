/*
 * Tests the script assembler and disassembler against known bytes and against each other. by_hand
 * spells out a whole program file, which the assembler must reproduce and the disassembler must
 * list; other tests read single words at offsets worked out from the table of procedures. Opcode
 * names are checked in both directions, by intasm_opcode and intasm_mnemonic, up to the list in
 * kGameOpcodeAbi. Mistakes in the source must return -1 with an exact message.
 */
#include "tools/lib/intasm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/intextra_abi.h"

namespace {

// Words are stored high byte first. The cast on the first byte keeps a value of 0x80 or more from
// being shifted into the sign bit of an int.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

uint16_t be16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

std::vector<uint8_t> assemble(const std::string& source) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_EQ(intasm_assemble(source, &bytes, &error), 0) << error;
    return bytes;
}

// The same two-procedure file the interpreter's loading test writes by hand.
std::vector<uint8_t> by_hand() {
    // The file runs: start-up code padded with no-ops to byte 20, eleven fixed opcodes to 42, the
    // procedure count, two entries of 24 bytes from 46, the names from 94, the strings from 109
    // and the code from 116.
    std::vector<uint8_t> b;
    auto u16 = [&b](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    };
    auto u32 = [&u16](uint32_t v) {
        u16(static_cast<uint16_t>(v >> 16));
        u16(static_cast<uint16_t>(v));
    };
    auto text = [&b](const char* s) { b.insert(b.end(), s, s + std::strlen(s) + 1); };
    u16(0xC001), u32(7), u16(0x8011);
    for (int i = 0; i < 6; ++i) u16(0x8000);
    for (uint16_t op :
         {0x801A, 0x8020, 0x801A, 0x8021, 0x801A, 0x8022, 0x801A, 0x8023, 0x8024, 0x8025, 0x8026}) {
        u16(op);
    }
    u32(2);
    // Each entry is name, flags, time, condition, body and argument count. Names are counted from
    // the block's length word, so main is at 4 and Other at 4 + 5 = 9.
    u32(4), u32(0), u32(0), u32(0), u32(116), u32(0);
    u32(9), u32(0), u32(0), u32(0), u32(126), u32(1);
    u32(11), text("main"), text("Other");
    // The word before the strings is 0 here, and string offsets count from behind it, so the push
    // below takes 0 for "hi".
    u32(0), text("hi");
    u16(0x801A), u16(0x9001), u32(0), u16(0x801C);
    u16(0x801A), u16(0x801C);
    return b;
}

TEST(Assembler, WritesTheFileLayoutByteForByte) {
    std::vector<uint8_t> bytes = assemble(
        ".start\npush 7\nstop_prog\n.proc main\npop\npush \"hi\"\npop_return\n"
        ".proc Other args=1\npop\npop_return\n");
    EXPECT_EQ(bytes, by_hand());
}

TEST(Assembler, OperandsTakeTheirTypes) {
    std::vector<uint8_t> bytes = assemble(
        ".start\nstop_prog\n.proc first\nhere:\npush 1.5\npush @name\npush #second\npush here\n"
        "push -1\npush \"b\"\npush \"a\\n\"\npush \"b\"\n.proc second timed flags=0x12 time=9 "
        "condition=here args=3\njmp here\n.long here\n.word 0x9801\n");
    uint32_t count = be32(bytes, 42);
    ASSERT_EQ(count, 2u);
    // The body offset is the fifth word of an entry, 16 bytes in; the first entry starts at 46.
    uint32_t body = be32(bytes, 46 + 16);
    // Each push is 6 bytes, a 2-byte opcode and a 4-byte operand, so the operands sit at body + 2,
    // + 8, + 14 and so on.
    EXPECT_EQ(be16(bytes, body), 0xA001);
    float f;
    uint32_t bits = be32(bytes, body + 2);
    std::memcpy(&f, &bits, 4);
    EXPECT_EQ(f, 1.5f);
    // Identifiers in order of appearance: first (4), name (10), second (15).
    EXPECT_EQ(be16(bytes, body + 6), 0xC001);
    EXPECT_EQ(be32(bytes, body + 8), 10u);
    // #second gives the procedure's index, 1, while the label here gives a byte offset, which is
    // the start of the body.
    EXPECT_EQ(be32(bytes, body + 14), 1u);
    EXPECT_EQ(be32(bytes, body + 20), body);
    EXPECT_EQ(be32(bytes, body + 26), 0xFFFFFFFFu);
    // Static strings are shared: "b" at 0, "a\n" at 2, then "b" again at 0.
    EXPECT_EQ(be16(bytes, body + 30), 0x9001);
    EXPECT_EQ(be32(bytes, body + 32), 0u);
    EXPECT_EQ(be32(bytes, body + 38), 2u);
    EXPECT_EQ(be32(bytes, body + 44), 0u);
    const size_t second = 46 + 24;
    EXPECT_EQ(be32(bytes, second + 4), 0x12u);  // flags= replaces the words before it
    EXPECT_EQ(be32(bytes, second + 8), 9u);
    EXPECT_EQ(be32(bytes, second + 12), body);
    EXPECT_EQ(be32(bytes, second + 20), 3u);
    uint32_t second_body = be32(bytes, second + 16);
    EXPECT_EQ(be16(bytes, second_body), 0xC001);  // jmp here: the push, then jmp
    EXPECT_EQ(be32(bytes, second_body + 2), body);
    EXPECT_EQ(be16(bytes, second_body + 6), 0x8004);
    EXPECT_EQ(be32(bytes, second_body + 8), body);
    EXPECT_EQ(be16(bytes, second_body + 12), 0x9801);
    // jmp takes 8 bytes with its push; .long and .word add bare values of 4 and 2 bytes without an
    // opcode, 14 in all.
    EXPECT_EQ(bytes.size(), second_body + 14u);
}

TEST(Assembler, LongStartUpCodeIsReachedByAJump) {
    std::string source = ".start\n";
    // Thirteen opcodes make 26 bytes and do not fit before the fixed opcodes at 20, so the file
    // starts with a push and a jmp to code placed elsewhere; stop_prog comes 12 x 2 bytes into
    // that code.
    for (int i = 0; i < 12; ++i) source += "noop\n";
    source += "stop_prog\n";
    std::vector<uint8_t> bytes = assemble(source);
    EXPECT_EQ(be16(bytes, 0), 0xC001);
    uint32_t target = be32(bytes, 2);
    EXPECT_EQ(be16(bytes, 6), 0x8004);
    EXPECT_EQ(be16(bytes, target + 24), 0x8011);
    EXPECT_EQ(be16(bytes, 20), 0x801A);
    // Without a start section the start-up code only stops.
    EXPECT_EQ(be16(assemble(".proc p\nnoop\n"), 0), 0x8011);
}

TEST(Assembler, ReportsTheLineOfAMistake) {
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"nop", "line 1: unknown opcode nop"},
        {"\n\njmp nowhere", "line 3: unknown label nowhere"},
        {"a:\na:\n", "line 2: label a defined twice"},
        {"push \"open", "line 1: unterminated string"},
        {"push \"\\q\"", "line 1: bad escape \\q"},
        {"push #none", "line 1: unknown procedure none"},
        {".proc p fast", "line 1: bad procedure attribute fast"},
        {".start\n.start", "line 2: second .start"},
        {"push", "line 1: missing operand"},
        {".word 1.5", "line 1: .word needs an integer"},
        {"push 1.5.5", "line 1: bad number 1.5.5"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_EQ(intasm_assemble(c.source, &bytes, &error), -1) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
    }
}

TEST(Disassembler, ListsTheTableAndTheCode) {
    std::vector<uint8_t> bytes = by_hand();
    std::string listing = intasm_disassemble(bytes.data(), bytes.size());
    EXPECT_NE(listing.find("[1] Other flags=0x0 time=0 condition=0 body=126 args=1"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find("   118: push \"hi\""), std::string::npos) << listing;
    EXPECT_NE(listing.find("    38: pop_flags_return_val_exit"), std::string::npos);
    // 45 bytes cut the procedure count, which fills bytes 42-45, one byte short.
    EXPECT_NE(intasm_disassemble(bytes.data(), 45).find("too short"), std::string::npos);
    // This is the high byte of the procedure count, which becomes 0x7F000002.
    bytes[42] = 0x7F;
    EXPECT_NE(intasm_disassemble(bytes.data(), bytes.size()).find("runs past the end"),
              std::string::npos);
    EXPECT_EQ(intasm_opcode("cancelall"), 0x8049);
    EXPECT_STREQ(intasm_mnemonic(0x804B), "end_critical");
    // The UI library's names, spelt as scripts spell them, with a gap.
    EXPECT_STREQ(intasm_mnemonic(0x804C), "sayquit");
    EXPECT_EQ(intasm_opcode("SetOneOptPause"), 0x809E);
    // Names are matched with their case, so sayEnd is known and sayend is not.
    EXPECT_EQ(intasm_opcode("sayend"), -1);
    EXPECT_EQ(intasm_mnemonic(0x807C + 1), nullptr);
    EXPECT_EQ(intasm_mnemonic(0x807E), nullptr);
    EXPECT_STREQ(intasm_mnemonic(0x807F), "addregion");
    EXPECT_STREQ(intasm_mnemonic(0x80A0), "tokenize");
    // The game's names follow without a gap, to the last one.
    EXPECT_STREQ(intasm_mnemonic(0x80A1), "give_exp_points");
    EXPECT_EQ(intasm_opcode("start_gdialog"), 0x80DE);
    EXPECT_EQ(intasm_opcode("play_gmovie"), 0x8115);
    EXPECT_STREQ(intasm_mnemonic(0x8155), "critter_stop_attacking");
    EXPECT_EQ(intasm_mnemonic(0x8156), nullptr);
    std::vector<uint8_t> ui = assemble(".proc p\nsayEnd\ntokenize\n");
    std::string ui_listing = intasm_disassemble(ui.data(), ui.size());
    EXPECT_NE(ui_listing.find(": sayEnd\n"), std::string::npos) << ui_listing;
    EXPECT_NE(ui_listing.find(": tokenize\n"), std::string::npos) << ui_listing;
}

TEST(Assembler, KnowsEveryGameOpcodeByItsAbiName) {
    std::string source = ".proc p\n";
    for (const AbiRow& row : kGameOpcodeAbi) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(intasm_opcode(row.name), row.opcode);
        EXPECT_STREQ(intasm_mnemonic(row.opcode), row.name);
        source += std::string(row.name) + "\n";
    }
    // Assembled in a row, each is its own code word, and the listing names it.
    std::vector<uint8_t> bytes = assemble(source);
    std::string listing = intasm_disassemble(bytes.data(), bytes.size());
    for (const AbiRow& row : kGameOpcodeAbi) {
        // The colon before and the line end after keep a name from matching inside a longer one.
        EXPECT_NE(listing.find(": " + std::string(row.name) + "\n"), std::string::npos) << row.name;
    }
}

}  // namespace
