// The decoded executor held to the plain one: the same programs, run through
// both, must leave the same registers, flags, stacks, string heaps,
// procedure tables, reports and instruction counts after every step.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "int/export.h"
#include "int/intrpret.h"
#include "tests/int/script_test_util.h"
#include "tests/support/host_args.h"
#include "tests/support/test_util.h"
#include "tools/lib/intasm.h"

namespace {

void hex_bytes(std::ostringstream& out, const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        out << kDigits[bytes[i] >> 4] << kDigits[bytes[i] & 15];
        if (i % 6 == 5) out << ' ';
    }
}

// Everything a run can change in a program, written out.
std::string describe(const Program* p) {
    std::ostringstream out;
    out << "pc " << p->pc << " frame " << p->frame << " globals " << p->globals << " flags "
        << std::hex << p->flags << " opcode " << p->opcode << std::dec << " window " << p->window
        << " exited " << p->exited << " failed " << p->failed << " wait "
        << (p->waitCheck != nullptr) << ' ' << p->waitStart << ' ' << p->waitUntil << " start "
        << p->startTime << " parent " << (p->parent ? p->parent->name : "-") << " child "
        << (p->child ? p->child->name : "-");
    out << "\ndata " << p->dataTop << ": ";
    hex_bytes(out, p->dataStack, p->dataTop > 0 ? p->dataTop : 0);
    out << "\nreturn " << p->returnTop << ": ";
    hex_bytes(out, p->returnStack, p->returnTop > 0 ? p->returnTop : 0);
    out << "\nheap: ";
    if (p->stringHeap != nullptr) {
        uint32_t stored;
        std::memcpy(&stored, p->stringHeap, 4);
        hex_bytes(out, p->stringHeap, 4 + stored + 4);
    }
    out << "\nprocedures: ";
    hex_bytes(out, p->procedures, p->identifiers - p->procedures);
    return out.str();
}

std::string describe_all() {
    std::string out;
    for (ProgramListNode* node = getProgramList(); node != nullptr; node = node->next) {
        if (node->program != nullptr)
            out += std::string(node->program->name) + ": " + describe(node->program) + "\n";
    }
    return out;
}

struct Rng {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
};

// ---- Random programs

enum : uint16_t {
    kNoop = 0x8000,
    kJmp = 0x8004,
    kCall = 0x8005,
    kAToD = 0x800C,
    kDToA = 0x800D,
    kFetchGlobal = 0x8012,
    kStoreGlobal = 0x8013,
    kSwapa = 0x8019,
    kPop = 0x801A,
    kPopReturn = 0x801C,
    kPopBase = 0x8029,
    kPopToBase = 0x802A,
    kPushBase = 0x802B,
    kSetGlobal = 0x802C,
    kIf = 0x802F,
    kStore = 0x8031,
    kFetch = 0x8032,
    kEqual = 0x8033,
    kAdd = 0x8039,
    kExportVar = 0x8016,
    kExportProc = 0x8017,
    kHostOpcode = 0x80A1,
    kHalfPushOpcode = 0x80A2,
};

const uint16_t kImmediateTakers[] = {0x8032, 0x8031, 0x8012, 0x8013, 0x8004, 0x8005, 0x802B,
                                     0x800D, 0x8033, 0x8034, 0x8035, 0x8036, 0x8037, 0x8038,
                                     0x8039, 0x803A, 0x803B, 0x803C, 0x803D};

// The static strings every random program carries, and their offsets.
const char* const kStatics[] = {"", "a", "abc", "12", "key3key3", "1.50000"};

// Builds a program from a list of words in which an address is written as
// a reference to a word's position, resolved once the layout is known.
struct ProgramBuilder {
    struct Word {
        uint16_t value;
        // For the low halves of address operands: which word, and what to add.
        int target = -1;
        int32_t bias = 0;
    };
    std::vector<Word> code;
    uint32_t code_start = 0;

    void op(uint16_t word) { code.push_back({word}); }
    void push(uint16_t type, int32_t value) {
        op(type);
        op(static_cast<uint16_t>(static_cast<uint32_t>(value) >> 16));
        op(static_cast<uint16_t>(value));
    }
    void push_int(int32_t value) { push(VALUE_INT, value); }
    // A push of the address of word `target` plus bias.
    void push_address(int target, int32_t bias) {
        op(VALUE_INT);
        code.push_back({0, target, bias});
        code.push_back({0, -2, 0});
    }
    int here() const { return static_cast<int>(code.size()); }

    std::vector<uint8_t> build(const std::vector<int>& bodies, const std::vector<uint32_t>& flags) {
        std::vector<uint8_t> out;
        auto u16 = [&out](uint16_t v) {
            out.push_back(static_cast<uint8_t>(v >> 8));
            out.push_back(static_cast<uint8_t>(v));
        };
        auto u32 = [&u16](uint32_t v) {
            u16(static_cast<uint16_t>(v >> 16));
            u16(static_cast<uint16_t>(v));
        };
        size_t count = bodies.size();
        std::string identifiers;
        std::vector<uint32_t> names;
        for (size_t i = 0; i < count; ++i) {
            names.push_back(static_cast<uint32_t>(4 + identifiers.size()));
            identifiers += "p" + std::to_string(i) + '\0';
        }
        std::string statics;
        for (const char* text : kStatics) statics += std::string(text) + '\0';
        code_start = static_cast<uint32_t>(42 + 4 + 24 * count + 4 + identifiers.size() + 4 +
                                           statics.size());
        auto address = [this](int word) { return code_start + 2 * static_cast<uint32_t>(word); };

        // Start-up: jump to the code's first word.
        u16(VALUE_INT);
        u32(address(0));
        u16(kJmp);
        while (out.size() < 20) u16(kNoop);
        for (uint16_t word : {0x801A, 0x8020, 0x801A, 0x8021, 0x801A, 0x8022, 0x801A, 0x8023,
                              0x8024, 0x8025, 0x8026}) {
            u16(word);
        }
        u32(static_cast<uint32_t>(count));
        for (size_t i = 0; i < count; ++i) {
            u32(names[i]);
            u32(flags[i]);
            u32(0);
            u32(0);
            u32(address(bodies[i]));
            u32(static_cast<uint32_t>(i % 3));
        }
        u32(static_cast<uint32_t>(identifiers.size()));
        out.insert(out.end(), identifiers.begin(), identifiers.end());
        u32(0);
        out.insert(out.end(), statics.begin(), statics.end());
        for (size_t i = 0; i < code.size(); ++i) {
            const Word& w = code[i];
            if (w.target >= 0) {
                uint32_t value = address(w.target) + static_cast<uint32_t>(w.bias);
                u16(static_cast<uint16_t>(value >> 16));
                u16(static_cast<uint16_t>(value));
                ++i;
            } else {
                u16(w.value);
            }
        }
        return out;
    }
};

int32_t static_offset(int index) {
    int32_t offset = 0;
    for (int i = 0; i < index; ++i) offset += static_cast<int32_t>(std::strlen(kStatics[i])) + 1;
    return offset;
}

// Code that mixes the sequences the decoded form fuses (with operands that
// make them fall back now and then), single core instructions, pushes of
// every kind including computed addresses, and words that no fast path
// takes.
std::vector<uint8_t> random_program(Rng& rng) {
    ProgramBuilder b;
    // Globals and locals to work on, some of them heap strings.
    b.op(kSetGlobal);
    for (int i = 0; i < 4; ++i) b.push_int(rng.below(7) - 1);
    b.push(VALUE_STRING, static_offset(2));
    b.push(VALUE_STRING, static_offset(3));
    b.op(kAdd);
    b.push(VALUE_FLOAT, 0x3FC00000);
    b.push_int(6);
    b.op(kPushBase);

    std::vector<int> starts;
    const int items = 30 + rng.below(50);
    std::vector<std::pair<int, int>> addresses;  // the push word, and the item it names
    // Mostly one of the six locals or globals, now and then one that is not.
    auto small = [&rng]() { return rng.chance(4) ? (rng.chance(50) ? -1 : 6) : rng.below(6); };
    // How often each kind of item comes, by the kinds below.
    static const int kWeights[] = {4, 4, 4, 4, 2, 4, 4, 1, 1, 2, 1, 1, 1,
                                   2, 1, 1, 1, 1, 1, 2, 2, 2, 1, 2, 2, 2};
    int total = 0;
    for (int w : kWeights) total += w;
    auto address_of = [&](int) {
        // Filled in below, once every item has a position.
        addresses.push_back({b.here(), 0});
        b.push_address(0, 0);
    };
    for (int item = 0; item < items; ++item) {
        starts.push_back(b.here());
        int kind = 0;
        for (int pick = rng.below(total); pick >= kWeights[kind]; ++kind) pick -= kWeights[kind];
        uint16_t compare = static_cast<uint16_t>(kEqual + rng.below(6));
        uint16_t arith = static_cast<uint16_t>(kAdd + rng.below(5));
        auto two_locals = [&](uint16_t op) {
            b.push_int(small());
            b.op(kFetch);
            b.push_int(small());
            b.op(kFetch);
            b.op(op);
        };
        auto branch_on_two_locals = [&]() {
            address_of(item);
            two_locals(compare);
            b.op(kIf);
        };
        auto two_locals_stored = [&](uint16_t op) {
            two_locals(op);
            b.push_int(small());
            b.op(kStore);
        };
        switch (kind) {
            case 0:  // branch on two locals
                branch_on_two_locals();
                break;
            case 1:  // branch on a local and a number
                address_of(item);
                b.push_int(small());
                b.op(kFetch);
                b.push_int(rng.below(20) - 5);
                b.op(compare);
                b.op(kIf);
                break;
            case 2:  // local op local, stored
                two_locals_stored(arith);
                break;
            case 3:  // local op number, stored or left
                b.push_int(small());
                b.op(kFetch);
                b.push_int(rng.chance(10) ? 2147483647 : rng.below(9) - 3);
                b.op(arith);
                if (rng.chance(60)) {
                    b.push_int(small());
                    b.op(kStore);
                }
                break;
            case 4:  // two locals
                b.push_int(small());
                b.op(kFetch);
                b.push_int(small());
                b.op(kFetch);
                break;
            case 5:  // a number taken by the next instruction
            case 6: {
                uint16_t taker = kImmediateTakers[rng.below(sizeof kImmediateTakers / 2)];
                if (taker == kJmp || taker == kDToA) {
                    address_of(item);
                } else if (taker == kCall) {
                    b.push_int(rng.below(5) - 1);
                } else {
                    b.push_int(rng.chance(80) ? small() : rng.below(2000) - 1000);
                }
                b.op(taker);
                break;
            }
            case 7:  // procedure entry
                b.op(kPop);
                b.push_int(rng.below(4) - (rng.chance(10) ? 2 : 0));
                b.op(kPushBase);
                break;
            case 8:  // procedure return
                for (uint16_t word : {kDToA, kPopToBase, kSwapa, kPopBase, kAToD, kPopReturn}) {
                    b.op(word);
                }
                break;
            case 9: {  // a call of an own procedure and the way back
                int back = static_cast<int>(addresses.size());
                addresses.push_back({b.here(), -1});
                b.push_address(0, 0);
                b.op(kDToA);
                int args = rng.below(3);
                for (int i = 0; i < args; ++i) b.push_int(small());
                b.push_int(args);
                b.push_int(rng.below(4));
                b.op(kCall);
                addresses[back].second = -1 - b.here();  // the word after the call
                break;
            }
            case 10:
            case 11:
            case 12: {  // any core instruction
                uint16_t word = static_cast<uint16_t>(0x8000 + rng.below(0x4C));
                if (word == kExportVar || word == kExportProc || word == 0x8001) word = kNoop;
                b.op(word);
                break;
            }
            case 13:  // integers
                b.push_int(rng.chance(50) ? small() : static_cast<int32_t>(rng.next()));
                break;
            case 14:  // floats
                b.push(VALUE_FLOAT,
                       rng.chance(50)
                           ? 0x3FC00000
                           : static_cast<int32_t>(rng.chance(30) ? 0x80000000u : rng.next()));
                break;
            case 15:  // static strings, now and then a bad one
                b.push(VALUE_STRING, rng.chance(90) ? static_offset(rng.below(6)) : 999);
                break;
            case 16:  // a push with its own word as the type
                b.push(0x8001, small());
                break;
            case 17:  // an address anywhere: an instruction, inside one, past the end
                if (rng.chance(70)) {
                    address_of(item);
                } else {
                    b.push_int(rng.below(900) - 20);
                }
                b.op(rng.chance(50) ? kJmp : kIf);
                break;
            case 18: {  // words that share a core slot, and words that have none
                const uint16_t odd[] = {0x8432, 0x8C39, 0xFC2F, 0x1234,      0x8100,
                                        0x83FF, 0x9801, 0xD001, kHostOpcode, kHalfPushOpcode};
                b.op(odd[rng.below(10)]);
                break;
            }
            case 19:  // a heap string
                b.push(VALUE_STRING, static_offset(rng.below(6)));
                b.push_int(small());
                b.op(kAdd);
                break;
            case 20:  // a heap string into a local or a global
                b.push(VALUE_STRING, static_offset(1 + rng.below(5)));
                b.push(VALUE_STRING, static_offset(1));
                b.op(kAdd);
                b.push_int(small());
                b.op(rng.chance(50) ? kStore : kStoreGlobal);
                break;
            case 21:  // a global
                b.push_int(small());
                b.op(rng.chance(50) ? kFetchGlobal : kStoreGlobal);
                break;
            case 22:  // a short wait
                b.push_int(rng.below(30));
                b.op(0x8047);
                break;
            case 23:  // the end of a counting loop: local op number, stored, and a jump
                b.push_int(small());
                b.op(kFetch);
                b.push_int(rng.chance(10) ? 2147483647 : rng.below(9) - 3);
                b.op(static_cast<uint16_t>(kAdd + rng.below(3)));
                b.push_int(small());
                b.op(kStore);
                if (rng.chance(85)) {
                    address_of(item);
                } else {
                    b.push_int(rng.below(900) - 20);
                }
                b.op(kJmp);
                break;
            case 24:  // a local made a heap string, then locals joined or compared
                b.push(VALUE_STRING, static_offset(rng.below(6)));
                b.push_int(small());
                b.op(kStore);
                if (rng.chance(50)) {
                    two_locals_stored(kAdd);
                } else {
                    branch_on_two_locals();
                }
                break;
            default:  // a jump back or ahead
                address_of(item);
                b.op(kJmp);
                break;
        }
    }
    // Round again from the first item.
    addresses.push_back({b.here(), -1 - starts[0]});
    b.push_address(0, 0);
    b.op(kJmp);
    starts.push_back(b.here());
    // Resolve the addresses: most name an item, some its inside or the word
    // after a call.
    for (auto& [at, target] : addresses) {
        int word;
        int32_t bias = 0;
        if (target < 0) {
            word = -1 - target;
        } else {
            word = starts[rng.below(static_cast<int>(starts.size()))];
            if (rng.chance(10)) bias = rng.chance(50) ? 2 : 1;
        }
        b.code[at + 1].target = word;
        b.code[at + 1].bias = bias;
    }
    if (rng.chance(20)) b.op(VALUE_INT);  // a push cut off by the end of the file

    std::vector<int> bodies;
    std::vector<uint32_t> flags;
    int procedures = 1 + rng.below(4);
    for (int i = 0; i < procedures; ++i) {
        bodies.push_back(starts[rng.below(static_cast<int>(starts.size()) - 1)]);
        uint32_t f = 0;
        if (rng.chance(20)) f |= PROCEDURE_CRITICAL;
        if (rng.chance(10)) f |= PROCEDURE_IMPORTED;
        flags.push_back(f);
    }
    return b.build(bodies, flags);
}

// A host opcode as a UI library would register one: it reads the registers
// the engine keeps and pushes what it saw.
void host_opcode(Program* p) {
    pushDataLong(p, p->pc * 7 + p->opcode + p->dataTop);
    pushDataShort(p, VALUE_INT);
}

// One that leaves half a value, so that the stacks lose their alignment.
void half_push_opcode(Program* p) { pushDataLong(p, 0x00C00000); }

// A replacement for `add` registered while programs run.
void odd_add(Program* p) {
    popDataShort(p), popDataLong(p), popDataShort(p), popDataLong(p);
    pushDataLong(p, 4242);
    pushDataShort(p, VALUE_INT);
}

class DecodedForm : public ScriptTest {
 protected:
    Program* plain = nullptr;
    Program* decoded = nullptr;

    bool load_pair(const std::vector<uint8_t>& bytes) {
        write_host_file("pair.int", bytes);
        plain = loadProgram("pair.int");
        decoded = loadProgram("pair.int");
        if (plain == nullptr || decoded == nullptr) return false;
        runProgram(plain);
        runProgram(decoded);
        return true;
    }

    // Does the same to both programs, the plain one through the plain
    // executor, and compares everything after; false on the first difference.
    bool both(const std::string& what, const std::function<void(Program*)>& action) {
        std::string logs[2];
        uint64_t counts[2];
        for (int side = 0; side < 2; ++side) {
            setInterpreterEngine(side == 0 ? kEnginePlain : kEngineDecoded);
            g_script_log.clear();
            uint64_t before = getInstructionCount();
            action(side == 0 ? plain : decoded);
            counts[side] = getInstructionCount() - before;
            logs[side] = g_script_log;
        }
        setInterpreterEngine(kEngineDecoded);
        std::string a = describe(plain);
        std::string b = describe(decoded);
        EXPECT_EQ(a, b) << what;
        EXPECT_EQ(logs[0], logs[1]) << what;
        EXPECT_EQ(counts[0], counts[1]) << what;
        return a == b && logs[0] == logs[1] && counts[0] == counts[1];
    }

    // Steps both programs with budgets that end runs anywhere, inside fused
    // sequences too, calling their procedures from the host between steps.
    bool run_pair(Rng& rng, int steps, const std::string& name) {
        static const int kBudgets[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 13, 30, 100};
        for (int step = 0; step < steps; ++step) {
            std::string what = name + " step " + std::to_string(step);
            int budget = rng.chance(3) ? -1 : kBudgets[rng.below(12)];
            if (!both(what + " budget " + std::to_string(budget),
                      [budget](Program* p) { executeProgram(p, budget); })) {
                return false;
            }
            g_script_clock += static_cast<uint32_t>(rng.below(12));
            if (rng.chance(12)) {
                int index = rng.below(plain->procedureCount + 1);
                int how = rng.below(4);
                HostArg args[2];
                args[0].kind = kHostArgInt;
                args[0].integerValue = rng.below(5);
                args[1].kind = kHostArgString;
                args[1].stringValue = "abc";
                int count = index % 3;
                HostArg results[2] = {};
                int side = 0;
                if (!both(what + " call " + std::to_string(index), [&](Program* p) {
                        HostArg* result = &results[side++];
                        if (how == 0) executeProcedureAsync(p, index);
                        if (how == 1) executeProcedure(p, index);
                        if (how == 2) executeProcedureAsyncWithArgs(p, index, args, count);
                        if (how == 3) {
                            executeProcedureWithResult(p, index, result, args, count);
                        }
                    })) {
                    return false;
                }
                EXPECT_EQ(results[0].kind, results[1].kind) << what;
                if (results[0].kind == kHostArgInt) {
                    EXPECT_EQ(results[0].integerValue, results[1].integerValue) << what;
                }
                if (results[0].kind == kHostArgString) {
                    EXPECT_STREQ(results[0].stringValue, results[1].stringValue) << what;
                }
            }
            if (plain->failed && decoded->failed) break;
        }
        return true;
    }

    void free_pair() {
        freeAllPrograms();
        plain = decoded = nullptr;
    }
};

TEST_F(DecodedForm, RandomProgramsRunAsThePlainExecutorRunsThem) {
    for (uint64_t seed = 1; seed <= 1000; ++seed) {
        Rng rng{seed * 0x9E3779B97F4A7C15ull};
        std::vector<uint8_t> bytes = random_program(rng);
        // Critical sections never end in some of them: a cap keeps every
        // run finite, and falls inside fused sequences too.
        setInstructionLimit(rng.chance(30) ? 1 + rng.below(60) : 3000);
        bool host_opcode_late = rng.chance(50);
        registerOpcode(kHostOpcode, host_opcode_late ? nullptr : host_opcode);
        registerOpcode(kHalfPushOpcode, half_push_opcode);
        ASSERT_TRUE(load_pair(bytes)) << "seed " << seed << "\n" << g_script_log;
        std::string name = "seed " + std::to_string(seed);
        bool same = run_pair(rng, 30, name);
        if (same && host_opcode_late) {
            // Host opcodes registered after the programs were loaded.
            registerOpcode(kHostOpcode, host_opcode);
            same = run_pair(rng, 15, name + " host opcode");
        }
        if (same && rng.chance(25)) {
            // A core handler replaced while the programs are loaded, then
            // the core set again.
            registerOpcode(kAdd, odd_add);
            same = run_pair(rng, 10, name + " replaced add");
            initInterpreter();
            if (same) same = run_pair(rng, 10, name + " core add");
        }
        registerOpcode(kHostOpcode, nullptr);
        registerOpcode(kHalfPushOpcode, nullptr);
        free_pair();
        if (!same) {
            ADD_FAILURE() << "differs for " << name << ":\n"
                          << intasm_disassemble(bytes.data(), bytes.size());
            return;
        }
    }
}

TEST_F(DecodedForm, AssembledProgramsRunAsThePlainExecutorRunsThem) {
    const std::string ret = kRet;
    struct Case {
        const char* name;
        std::string source;
    };
    const Case cases[] = {
        {"sum",
         ".start\npush 200\npush 1\npush_base\npush 0\npush 1\n"
         "loop:\npush done\nfetch 2\nfetch 0\nless_equal\nif\n"
         "fetch 1\nfetch 2\nadd\nstore 1\nfetch 2\npush 1\nadd\nstore 2\njmp loop\n"
         "done:\nstop_prog\n"},
        {"calls",
         ".start\npush 40\npush 1\npush_base\npush 0\n"
         "loop:\npush done\nfetch 1\nfetch 0\nless\nif\n"
         "push back\nd_to_a\nfetch 1\npush 1\ncall #inc\n"
         "back:\nstore 1\njmp loop\ndone:\nstop_prog\n"
         ".proc inc args=1\npop\npush_base 1\nfetch 0\npush 1\nadd\n" +
             ret},
        {"strings",
         ".start\npush 30\npush 1\npush_base\npush 0\npush 0\npush \"\"\npush \"\"\n"
         "loop:\npush done\nfetch 2\nfetch 0\nless\nif\n"
         "push \"key\"\nfetch 2\npush 8\nmod\nadd\nstore 3\n"
         "fetch 3\nfetch 3\nadd\nstore 4\n"
         "push skip\nfetch 4\npush \"key3key3\"\nequal\nif\n"
         "fetch 1\npush 1\nadd\nstore 1\nskip:\n"
         "fetch 2\npush 1\nadd\nstore 2\njmp loop\ndone:\nstop_prog\n"},
        {"globals and floats",
         ".start\nset_global\npush 0\npush 1.5\n"
         "loop:\npush 0\nfetch_global\npush 3\nmul\npush 7\nmod\npush 0\nstore_global\n"
         "push 1\nfetch_global\npush 0.25\nadd\npush 1\nstore_global\n"
         "push out\npush 1\nfetch_global\npush 4.0\ngreater\nwhile\njmp loop\nout:\nstop_prog\n"},
        {"critical calls",
         ".start\npush 1\npush_base 0\npush back\nd_to_a\npush 0\ncall #c\nback:\npop\n"
         "push 9\nwait\nnoop\nnoop\nnoop\nstop_prog\n"
         ".proc c critical\npop\npush_base 0\npush 1\npush 2\nadd\npush 3\nmul\n" +
             ret + ".proc d\npop\npush_base 0\ncritical_start\npush 5\ncritical_done\n" + ret},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Texts that double until the heap refuses them, inside the sequences
    // that join strings.
    for (const char* join :
         {"fetch 0\nfetch 0\nadd\nstore 0\n", "fetch 0\npush \"x\"\nadd\nfetch 0\nadd\nstore 0\n",
          "push next\nfetch 0\nfetch 1\nless\nif\nnext:\n"
          "fetch 1\nfetch 0\nadd\nstore 1\nfetch 1\nfetch 1\nadd\nstore 0\n"}) {
        all.push_back({"doubled text", std::string(".start\npush \"abcdefgh\"\npush \"b\"\npush 2\n"
                                                   "push_base\nloop:\n") +
                                           join + "jmp loop\n"});
    }
    // Loops that fill a stack until it overflows, in every order of their
    // parts, so that the overflow comes inside each kind of fused sequence.
    const std::vector<std::string> data_parts = {"fetch 0\n",
                                                 "fetch 0\nfetch 1\n",
                                                 "fetch 0\npush 3\nadd\n",
                                                 "push 7\n",
                                                 "push out\nfetch 0\nfetch 1\nless\nif\n",
                                                 "push out\nfetch 0\npush 5\nless\nif\n",
                                                 "fetch 0\npush 1\nadd\nstore 1\n",
                                                 "fetch 0\nfetch 1\nadd\nstore 1\n",
                                                 "dup\n",
                                                 "push 1\nstore 0\n"};
    const std::vector<std::string> return_parts = {"push 4\nd_to_a\n", "push 0\npush_base\n",
                                                   "push 0\npush_base 0\n", "push 1\nd_to_a\n"};
    for (const auto* parts : {&data_parts, &return_parts}) {
        for (size_t first = 0; first < parts->size(); ++first) {
            std::string body;
            for (size_t i = 0; i < parts->size(); ++i)
                body += (*parts)[(first + i) % parts->size()];
            all.push_back({"full stack", ".start\npush 1\npush 2\npush 2\npush_base\nloop:\n" +
                                             body + "out:\njmp loop\n"});
        }
    }
    for (const Case& c : all) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_EQ(intasm_assemble(c.source, &bytes, &error), 0) << c.name << ": " << error;
        for (uint64_t seed = 1; seed <= 12; ++seed) {
            Rng rng{seed};
            setInstructionLimit(seed % 4 == 0 ? 50 + rng.below(100) : 100000);
            ASSERT_TRUE(load_pair(bytes)) << c.name;
            bool same = run_pair(rng, 400, c.name);
            free_pair();
            ASSERT_TRUE(same) << c.name << " seed " << seed;
        }
    }
}

// The fuzz seeds, run the way the fuzz target runs them: once through each
// executor, one after the other, since they export names and start copies
// of themselves. The trace holds every listed program after every step.
std::string g_corpus_script;
int g_corpus_loads = 0;

const char* corpus_mapper(const char*) {
    return ++g_corpus_loads <= 8 ? g_corpus_script.c_str() : "missing.int";
}

std::vector<std::string> corpus_trace(const std::string& path, int engine, int budget) {
    std::vector<std::string> trace;
    setInterpreterEngine(engine);
    g_corpus_script = path;
    g_corpus_loads = 0;
    setFileNameMapper(corpus_mapper);
    setInstructionLimit(500);
    g_script_clock = 1000;
    auto record = [&trace](const std::string& what) {
        trace.push_back(what + "\n" + describe_all() + g_script_log + "\n" +
                        std::to_string(getInstructionCount()));
        g_script_log.clear();
    };
    uint64_t base = getInstructionCount();
    g_script_log.clear();
    Program* program = loadProgram(path.c_str());
    if (program != nullptr) {
        runProgram(program);
        for (int i = 0; i < 20 && !program->failed && !(program->flags & kProgramStopMask); ++i) {
            executeProgram(program, budget);
            record("start");
        }
        HostArg args[kHostArgsCount];
        host_args_fill(args);
        for (int i = 0; i < program->procedureCount && i < 8; ++i) {
            HostArg result{};
            executeProcedureWithResult(program, i, &result, args, i % 4);
            record("call " + std::to_string(i) + " kind " + std::to_string(result.kind));
            executeProcedureAsync(program, i);
            record("async " + std::to_string(i));
        }
        for (int i = 0; i < 6; ++i) {
            g_script_clock += 700;
            updatePrograms();
            record("update");
        }
    }
    freeAllPrograms();
    exportClearAllVariables();
    // Counts as differences from the start, so that both traces compare.
    for (std::string& entry : trace) {
        size_t at = entry.rfind('\n');
        entry = entry.substr(0, at + 1) + std::to_string(std::stoull(entry.substr(at + 1)) - base);
    }
    setFileNameMapper(nullptr);
    setInterpreterEngine(kEngineDecoded);
    return trace;
}

TEST_F(DecodedForm, FuzzSeedsRunAsThePlainExecutorRunsThem) {
    const std::string folder = std::string(dunmarl2_source_dir) + "/tests/fuzz/corpus/intrpret/";
    for (const char* seed : {"arith.int", "calls.int", "children.int", "loop.int"}) {
        std::string path = test_dir() + "/" + seed;
        write_host_file(path, read_host_file(folder + seed));
        for (int budget : {-1, 1, 3, 10}) {
            std::vector<std::string> plain_trace = corpus_trace(path, kEnginePlain, budget);
            std::vector<std::string> decoded_trace = corpus_trace(path, kEngineDecoded, budget);
            ASSERT_FALSE(plain_trace.empty()) << seed;
            ASSERT_EQ(plain_trace.size(), decoded_trace.size()) << seed;
            for (size_t i = 0; i < plain_trace.size(); ++i) {
                ASSERT_EQ(plain_trace[i], decoded_trace[i]) << seed << " budget " << budget;
            }
        }
    }
}

}  // namespace
