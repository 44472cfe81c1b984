#include "int/intrpret.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "int/export.h"
#include "int/intlib.h"
#include "int/memdbg.h"
#include "platform/win32.h"
#include "plib/db.h"
#include "plib/debug.h"

// The decoded executor is one large function; its small helpers must be
// inlined into it even where the compiler would give up on its size.
#if defined(__GNUC__)
#define HOT_INLINE inline __attribute__((always_inline))
#else
#define HOT_INLINE inline
#endif
// The label of a way the decoded executor seldom takes, kept out of the way
// of the common one (a hint only GCC takes on labels).
#if defined(__GNUC__) && !defined(__clang__)
#define COLD_LABEL __attribute__((cold))
#else
#define COLD_LABEL
#endif

namespace {

constexpr const char* kSource = "..\\int\\INTRPRET";

constexpr uint32_t kProcedureCountOffset = 42;
constexpr uint32_t kProcedureEntrySize = 24;
enum EntryField : uint32_t {
    kEntryName = 0,
    kEntryFlags = 4,
    kEntryTime = 8,
    kEntryCondition = 12,
    kEntryBody = 16,
    kEntryArgumentCount = 20,
};

constexpr int kChildFirstInstructions = 24;
constexpr int kCriticalMinimumBudget = 3;
constexpr int kDefaultInstructionsPerUpdate = 10;
// Heap entries keep their size in 16 bits; sizes are even, and 0x8000 is the
// end marker.
constexpr int kMaxHeapEntrySize = 32766;
constexpr size_t kMaxHeapText = kMaxHeapEntrySize - 1;
constexpr int16_t kHeapEndMarker = INT16_MIN;
constexpr int16_t kHeapEndMarkerTail = 1;
constexpr uint32_t kMaxHeapStored = 0x7FFF0000u;
constexpr int kErrorBufferSize = 256;
constexpr int kOutputBufferSize = 1024;
// Each run nests a C++ call; a chain of scripts that start scripts in their
// first instructions must not exhaust the host's stack.
constexpr int kMaxNestedRuns = 32;
constexpr int kMaxWaitChecks = 64;
constexpr uint32_t kStartTimeUnset = 0xFFFFFFFFu;
constexpr uint16_t kWaitFlags = PROGRAM_WAIT_CALLEE | PROGRAM_WAIT_CHILD;

// Thrown by executionError inside a run and caught by the executeProgram that
// started the run: it abandons the handler and everything it called.
struct ScriptError {};

struct Value {
    uint16_t type;
    int32_t word;
};

// A call of an exported procedure that has not returned yet, kept by the
// callee so that the caller can be let go if the callee ends first.
struct PendingCall {
    int32_t caller;
    bool fromScript;
    uint16_t flags;
    int32_t waitCheck;
};

int g_enabled = 0;
int g_instructions_per_update = kDefaultInstructionsPerUpdate;
int g_instruction_limit = 0;
InterpretTimeFunc g_time_func = GetTickCount;
uint32_t g_ticks_per_second = 1000;

int default_output(const char*) { return 1; }
const char* identity_mapper(const char* name) { return name; }

InterpretOutputFunc g_output = default_output;
RunErrorFunc g_run_error = nullptr;
FileNameMapper g_mapper = identity_mapper;
OpcodeHandler OpcodeTable[kOpcodeTableSize];
Program* g_current = nullptr;
int g_in_wait_check = 0;
int g_run_depth = 0;

ProgramListNode* g_list_head = nullptr;
int g_pause_count = 0;
uint32_t g_pause_start = 0;

// The stacks hold 32-bit words, so programs and wait checks appear there as
// handles that are looked up here; a word a script made up finds nothing.
std::unordered_map<int32_t, Program*> g_programs;
int32_t g_next_handle = 1;
ProgramWaitCheck g_wait_checks[kMaxWaitChecks];
int g_wait_check_count = 0;
std::unordered_map<int32_t, std::vector<PendingCall>> g_pending;

// ---- Small helpers

HOT_INLINE uint32_t load_be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

inline void store_be32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

HOT_INLINE int16_t load16(const uint8_t* p) {
    int16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

HOT_INLINE void store16(uint8_t* p, int16_t value) { std::memcpy(p, &value, sizeof value); }

inline uint32_t load32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

inline void store32(uint8_t* p, uint32_t value) { std::memcpy(p, &value, sizeof value); }

HOT_INLINE uint16_t masked_type(uint16_t type) {
    return static_cast<uint16_t>(type & ~kValueHeapStringBit);
}

inline bool is_string_value(const Value& v) {
    return v.type == VALUE_STRING || v.type == VALUE_DYNAMIC_STRING;
}

inline float value_float(const Value& v) {
    float f;
    std::memcpy(&f, &v.word, sizeof f);
    return f;
}

HOT_INLINE int32_t float_bits(float f) {
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// A float cut toward zero; values with no integer form give the processor's
// "integer indefinite" instead of undefined behaviour.
int32_t float_to_int(float f) {
    if (std::isnan(f) || f >= 2147483648.0f || f < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

int lower_ascii(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool names_equal(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = lower_ascii(static_cast<unsigned char>(*a));
        int cb = lower_ascii(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

uint32_t ticks_to_ms(uint32_t ticks) {
    // In 64 bits: the product of a tick count and 1000 wraps 32 bits within
    // 72 minutes of a millisecond clock.
    if (g_ticks_per_second == 1000) return ticks;
    return static_cast<uint32_t>(static_cast<uint64_t>(ticks) * 1000 / g_ticks_per_second);
}

uint32_t now_ms() { return ticks_to_ms(g_time_func()); }

// ---- Procedure table

HOT_INLINE uint8_t* entry_at(const Program* program, int index) {
    return program->procedures + 4 + static_cast<uint32_t>(index) * kProcedureEntrySize;
}

HOT_INLINE uint32_t entry_field(const Program* program, int index, EntryField field) {
    return load_be32(entry_at(program, index) + field);
}

inline void set_entry_field(Program* program, int index, EntryField field, uint32_t value) {
    store_be32(entry_at(program, index) + field, value);
}

// Name offsets were checked when the file was loaded.
inline const char* entry_name(const Program* program, int index) {
    return reinterpret_cast<const char*>(program->identifiers) +
           entry_field(program, index, kEntryName);
}

// ---- Handles

int32_t register_program(Program* program) {
    int32_t handle;
    do {
        handle = g_next_handle;
        g_next_handle = g_next_handle == INT32_MAX ? 1 : g_next_handle + 1;
    } while (g_programs.count(handle) != 0);
    g_programs[handle] = program;
    return handle;
}

Program* program_from_handle(int32_t handle) {
    auto it = g_programs.find(handle);
    return it == g_programs.end() ? nullptr : it->second;
}

// 0 stands for no wait check.
int32_t wait_check_handle(ProgramWaitCheck check) {
    if (check == nullptr) return 0;
    for (int i = 0; i < g_wait_check_count; ++i) {
        if (g_wait_checks[i] == check) return i + 1;
    }
    if (g_wait_check_count == kMaxWaitChecks) {
        debug_printf("\nError: too many wait checks, one is dropped\n");
        return 0;
    }
    g_wait_checks[g_wait_check_count++] = check;
    return g_wait_check_count;
}

bool wait_check_from_handle(int32_t handle, ProgramWaitCheck* check) {
    if (handle == 0) {
        *check = nullptr;
        return true;
    }
    if (handle < 1 || handle > g_wait_check_count) return false;
    *check = g_wait_checks[handle - 1];
    return true;
}

// ---- String heap
//
// Block: u32 stored length, the entries {i16 size, negative when free; i16
// reference count; text}, the end marker {0x8000, 1}, and one zero byte past
// it so that no text read can run off the block.

HOT_INLINE uint32_t heap_stored(const uint8_t* heap) { return load32(heap); }

inline size_t heap_bytes(const uint8_t* heap) { return 4 + heap_stored(heap) + 4 + 1; }

void write_heap_end(uint8_t* heap) {
    uint32_t end = 4 + heap_stored(heap);
    store16(heap + end, kHeapEndMarker);
    store16(heap + end + 2, kHeapEndMarkerTail);
    heap[end + 4] = 0;
}

// The entry a dynamic string's offset names, or NULL when the offset does not
// lie on an entry header inside the heap.
HOT_INLINE uint8_t* heap_entry(const Program* program, int32_t offset) {
    uint8_t* heap = program->stringHeap;
    if (heap == nullptr || offset < 4 || (offset & 1) != 0) return nullptr;
    if (static_cast<uint32_t>(offset) >= heap_stored(heap)) return nullptr;
    return heap + offset;
}

HOT_INLINE void add_ref(Program* program, int32_t offset) {
    uint8_t* entry = heap_entry(program, offset);
    if (entry == nullptr) return;
    store16(entry + 2, static_cast<int16_t>(load16(entry + 2) + 1));
}

// dropStringRef's common case done inline: a live entry that still has
// references.
HOT_INLINE void drop_ref(Program* program, int32_t offset) {
    uint8_t* entry = heap_entry(program, offset);
    if (entry != nullptr) {
        int16_t count = load16(entry + 2);
        if (count > 0) {
            store16(entry + 2, static_cast<int16_t>(count - 1));
            return;
        }
    }
    dropStringRef(program, VALUE_DYNAMIC_STRING, offset);
}

const char kHeapMangled[] = "Internal consistancy error, string table mangled";

// Walks the heap for the text of that length and size: takes the first free
// entry that is larger, or the first used entry that holds the text, or adds
// an entry at the end. NULL on success, else the error text.
const char* heap_walk_add(Program* program, const char* text, size_t length, int32_t size,
                          int32_t* offset) {
    uint8_t* heap = program->stringHeap;

    if (heap == nullptr) {
        heap = static_cast<uint8_t*>(checkedMalloc(4 + 4 + 1, kSource, __LINE__));
        store32(heap, 0);
        write_heap_end(heap);
        program->stringHeap = heap;
    } else {
        uint32_t stored = heap_stored(heap);
        uint32_t at = 4;
        for (;;) {
            if (at > stored + 4) return kHeapMangled;
            int16_t entry_size = load16(heap + at);
            if (entry_size == kHeapEndMarker) break;
            int32_t magnitude = entry_size < 0 ? -entry_size : entry_size;
            if (at + 4 + magnitude > stored + 4) return kHeapMangled;
            uint8_t* entry = heap + at;
            if (entry_size < 0 && magnitude > size) {
                int32_t taken = magnitude;
                if (magnitude - size >= 5) {
                    taken = size;
                    uint8_t* rest = entry + 4 + size;
                    store16(rest, static_cast<int16_t>(-(magnitude - size - 4)));
                    store16(rest + 2, 0);
                }
                store16(entry, static_cast<int16_t>(taken));
                store16(entry + 2, 0);
                std::memcpy(entry + 4, text, length + 1);
                entry[4 + taken - 1] = 0;
                *offset = static_cast<int32_t>(at);
                return nullptr;
            }
            // An entry of this size has room for the text and its end.
            if (entry_size == size && entry[4] == static_cast<uint8_t>(text[0]) &&
                std::memcmp(entry + 4, text, length + 1) == 0) {
                *offset = static_cast<int32_t>(at);
                return nullptr;
            }
            at += 4 + magnitude;
        }
        if (at != stored + 4) return kHeapMangled;
    }

    uint32_t stored = heap_stored(heap);
    if (load16(heap + 4 + stored) != kHeapEndMarker) return kHeapMangled;
    if (stored > kMaxHeapStored) return "String heap full";
    heap = static_cast<uint8_t*>(
        checkedRealloc(heap, 4 + stored + size + 4 + 4 + 1, kSource, __LINE__));
    program->stringHeap = heap;
    uint32_t at = 4 + stored;
    uint8_t* entry = heap + at;
    store16(entry, static_cast<int16_t>(size));
    store16(entry + 2, 0);
    std::memcpy(entry + 4, text, length + 1);
    entry[4 + size - 1] = 0;
    store32(heap, stored + size + 4);
    write_heap_end(heap);
    *offset = static_cast<int32_t>(at);
    return nullptr;
}

// Where texts were last found in each program's heap, so that adding a text
// the heap already holds need not walk it. An answer holds until the next
// collection: adding another text never changes where the walk for this one
// stops (entries stay put, and a free entry that the walk passed only ever
// shrinks), and only collections free entries.
constexpr int kStringIndexSlots = 256;
constexpr size_t kStringIndexLongest = 64;

}  // namespace

struct StringIndex {
    uint32_t generation;
    struct Slot {
        uint32_t generation;
        int32_t offset;
    } slots[kStringIndexSlots];
};

namespace {

// Eight bytes a step: the texts looked up are short, and most are looked up
// again and again.
uint32_t text_hash(const char* text, size_t length) {
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 29;
    }
    uint64_t rest = 0;
    for (size_t shift = 0; i < length; ++i, shift += 8) {
        rest |= static_cast<uint64_t>(static_cast<uint8_t>(text[i])) << shift;
    }
    hash = (hash ^ rest) * 0xFF51AFD7ED558CCDull;
    return static_cast<uint32_t>(hash >> 32);
}

void forget_string_places(Program* program) {
    if (program->stringIndex != nullptr) ++program->stringIndex->generation;
}

// Adds (or finds) the text of that length; NULL on success, else the error
// text.
const char* heap_add(Program* program, const char* text, size_t length, int32_t* offset) {
    if (length > kMaxHeapText) return "String too long for the string heap";
    uint8_t* heap = program->stringHeap;
    int32_t size = static_cast<int32_t>((length + 2) & ~static_cast<size_t>(1));
    StringIndex::Slot* slot = nullptr;
    StringIndex* index = nullptr;
    if (heap != nullptr && length <= kStringIndexLongest) {
        index = program->stringIndex;
        if (index == nullptr) {
            index =
                static_cast<StringIndex*>(checkedCalloc(1, sizeof(StringIndex), kSource, __LINE__));
            index->generation = 1;
            program->stringIndex = index;
        }
        slot = &index->slots[text_hash(text, length) % kStringIndexSlots];
        if (slot->generation == index->generation) {
            // The walk would stop here, if the entry still holds the text.
            int32_t at = slot->offset;
            if (at >= 4 && static_cast<uint32_t>(at) + 4 + size <= heap_stored(heap) + 4 &&
                load16(heap + at) == size && std::memcmp(heap + at + 4, text, length + 1) == 0) {
                *offset = at;
                return nullptr;
            }
        }
    }
    std::string copy;
    if (heap != nullptr && text >= reinterpret_cast<const char*>(heap) &&
        text < reinterpret_cast<const char*>(heap) + heap_bytes(heap)) {
        // The heap may move while it grows.
        copy = text;
        text = copy.c_str();
    }
    const char* error = heap_walk_add(program, text, length, size, offset);
    if (error == nullptr && slot != nullptr) {
        slot->generation = index->generation;
        slot->offset = *offset;
    }
    return error;
}

const char* heap_add(Program* program, const char* text, int32_t* offset) {
    return heap_add(program, text, std::strlen(text), offset);
}

// ---- Stacks
//
// A value is its 32-bit word followed by its 16-bit type word, in the
// machine's byte order. A push fails when the new top would reach the stack's
// size. These never report; the callers decide.

inline bool push_raw(uint8_t* stack, int32_t* top, int32_t word, uint16_t type) {
    int32_t t = *top;
    if (t + kProgramValueSize >= kProgramStackSize) return false;
    std::memcpy(stack + t, &word, 4);
    std::memcpy(stack + t + 4, &type, 2);
    *top = t + kProgramValueSize;
    return true;
}

inline bool pop_raw(const uint8_t* stack, int32_t* top, Value* value) {
    int32_t t = *top;
    if (t < kProgramValueSize) return false;
    std::memcpy(&value->type, stack + t - 2, 2);
    std::memcpy(&value->word, stack + t - 6, 4);
    *top = t - kProgramValueSize;
    return true;
}

inline const char* underflow_text(int32_t top) {
    return top < 2 ? "\nStack underflow short." : "\nStack underflow long.";
}

bool try_push_value(Program* program, int32_t word, uint16_t type) {
    if (!push_raw(program->dataStack, &program->dataTop, word, type)) return false;
    if (type == VALUE_DYNAMIC_STRING) add_ref(program, word);
    return true;
}

bool try_pop_value(Program* program, Value* value) {
    if (!pop_raw(program->dataStack, &program->dataTop, value)) return false;
    if (value->type == VALUE_DYNAMIC_STRING) drop_ref(program, value->word);
    return true;
}

bool try_push_return(Program* program, int32_t word, uint16_t type) {
    if (!push_raw(program->returnStack, &program->returnTop, word, type)) return false;
    if (type == VALUE_DYNAMIC_STRING) add_ref(program, word);
    return true;
}

bool try_pop_return(Program* program, Value* value) {
    if (!pop_raw(program->returnStack, &program->returnTop, value)) return false;
    if (value->type == VALUE_DYNAMIC_STRING) dropStringRef(program, value->type, value->word);
    return true;
}

inline void push_value(Program* program, int32_t word, uint16_t type) {
    if (!try_push_value(program, word, type)) executionError("pushShortStack: Stack overflow.");
}

inline void push_int(Program* program, int32_t value) { push_value(program, value, VALUE_INT); }

inline void push_float(Program* program, float value) {
    push_value(program, float_bits(value), VALUE_FLOAT);
}

// Handlers drop the reference of every value they pop; the text stays
// readable until the run ends.
inline Value pop_value(Program* program) {
    Value value{0, 0};
    if (!try_pop_value(program, &value)) executionError("%s", underflow_text(program->dataTop));
    return value;
}

inline void push_return(Program* program, int32_t word, uint16_t type) {
    if (!try_push_return(program, word, type)) executionError("pushShortStack: Stack overflow.");
}

inline Value pop_return(Program* program) {
    Value value{0, 0};
    if (!try_pop_return(program, &value)) executionError("%s", underflow_text(program->returnTop));
    return value;
}

inline int32_t pop_return_word(Program* program) { return pop_return(program).word; }

bool has_room(const Program* program, int dataValues, int returnValues) {
    return program->dataTop + dataValues * kProgramValueSize < kProgramStackSize &&
           program->returnTop + returnValues * kProgramValueSize < kProgramStackSize;
}

// ---- Texts of values

// NULL for a value that is not a string; *bad is set for an offset outside
// its table.
const char* program_text(const Program* program, uint16_t type, int32_t value, bool* bad) {
    *bad = false;
    if (program == nullptr) return nullptr;
    if (type & kValueHeapStringBit) {
        uint8_t* entry = heap_entry(program, value);
        if (entry == nullptr) {
            *bad = true;
            return nullptr;
        }
        return reinterpret_cast<const char*>(entry + 4);
    }
    if (type & kValueStaticStringBit) {
        if (value < 0 || value >= program->staticStringSize) {
            *bad = true;
            return nullptr;
        }
        return reinterpret_cast<const char*>(program->staticStrings + 4 + value);
    }
    return nullptr;
}

inline const char* value_text(Program* program, const Value& v) {
    const char* text = getProgramString(program, v.type, v.word);
    return text != nullptr ? text : "";
}

// Room for any integer or float in the forms values take as text.
constexpr size_t kNumberTextSize = 64;

// An integer in decimal, as "%d" writes it; returns the length.
size_t format_int(char* out, int32_t value) {
    char digits[12];
    uint32_t rest = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    size_t length = 0;
    if (value < 0) out[length++] = '-';
    while (count > 0) out[length++] = digits[--count];
    out[length] = 0;
    return length;
}

size_t format_float(char* out, float value) {
    int length = std::snprintf(out, kNumberTextSize, "%.5f", static_cast<double>(value));
    return length < 0 ? 0 : std::strlen(out);
}

std::string int_text(int32_t value) {
    char buffer[kNumberTextSize];
    format_int(buffer, value);
    return buffer;
}

std::string float_text(float value) {
    char buffer[kNumberTextSize];
    format_float(buffer, value);
    return buffer;
}

int32_t add_string(Program* program, const std::string& text) {
    int32_t offset = 0;
    const char* error = heap_add(program, text.c_str(), &offset);
    if (error != nullptr) executionError("%s", error);
    return offset;
}

const char* identifier_or_error(Program* program, int32_t offset, const char* what) {
    const char* name = getProgramIdentifier(program, offset);
    if (name == nullptr) executionError("Invalid name offset %d given to %s", offset, what);
    return name != nullptr ? name : "";
}

void check_procedure_index(Program* program, int32_t index, const char* what) {
    if (!isProcedureIndexValid(program, index)) {
        executionError("Invalid procedure %d given to %s", index, what);
    }
}

// ---- Program ends

void release_pending_callers(Program* callee);

void release_parent(Program* program) {
    Program* parent = program->parent;
    if (parent == nullptr) return;
    parent->flags &= static_cast<uint16_t>(~kWaitFlags);
    if (parent->child == program) parent->child = nullptr;
    program->parent = nullptr;
}

void mark_failed(Program* program) {
    program->flags |= PROGRAM_EXIT | PROGRAM_ERROR;
    program->failed = 1;
    release_parent(program);
    release_pending_callers(program);
    if (g_run_error != nullptr) g_run_error(program);
}

// The error's text and the script that was running when it came.
void say_error(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
void say_error(const char* format, va_list args) {
    char message[kErrorBufferSize];
    std::vsnprintf(message, sizeof message, format, args);
    debug_printf("\nError during execution: %s\n", message);
    if (g_current != nullptr) {
        debug_printf("Current script: %s, procedure %s", g_current->name,
                     findCurrentProcedureName(g_current));
    } else {
        debug_printf("No current script");
    }
}

// What the host asked for and could not have (a program that does not load,
// a run nested too deep to start), said as a script error that ends no run.
// Engine code that a handler started (a screen's input loop, the game clock,
// a fight) loads and runs other scripts: their failures are theirs, and must
// neither end the script whose handler is running nor unwind the engine code
// in between, which would skip its clean-up.
void report_refusal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report_refusal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    say_error(format, args);
    va_end(args);
}

void fail_program(Program* program, const char* reason) {
    debug_printf("\nError during execution: %s\n", reason);
    debug_printf("Current script: %s, procedure %s", program->name,
                 findCurrentProcedureName(program));
    mark_failed(program);
}

// Lets go every program that waits for a procedure of the callee, which has
// ended without returning: each gets back its flags, and a script's call
// gives it -1.
void release_pending_callers(Program* callee) {
    auto it = g_pending.find(callee->handle);
    if (it == g_pending.end()) return;
    std::vector<PendingCall> calls = std::move(it->second);
    g_pending.erase(it);
    for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
        Program* caller = program_from_handle(call->caller);
        if (caller == nullptr || caller == callee || caller->failed) continue;
        ProgramWaitCheck check = nullptr;
        wait_check_from_handle(call->waitCheck, &check);
        caller->flags = call->flags;
        caller->waitCheck = check;
        if (call->fromScript) {
            Value address;
            if (!try_pop_return(caller, &address) || !try_push_value(caller, -1, VALUE_INT)) {
                fail_program(caller, "Stack error returning from a failed external procedure");
                continue;
            }
            caller->pc = address.word;
        }
        debug_printf("Script %s released: %s ended before its procedure returned\n", caller->name,
                     callee->name);
    }
}

void end_program(Program* program) {
    if (!program->exited) {
        intlibRemoveProgramReferences(program);
        program->exited = 1;
    }
    release_pending_callers(program);
}

void push_pending(Program* callee, Program* caller, bool fromScript, uint16_t flags,
                  int32_t check) {
    g_pending[callee->handle].push_back(PendingCall{caller->handle, fromScript, flags, check});
}

// ---- Calls

void prepare_local_call(Program* program, int32_t body, int32_t returnPoint) {
    try_push_return(program, program->pc, VALUE_INT);
    try_push_return(program, returnPoint, VALUE_INT);
    try_push_value(program, program->flags, VALUE_INT);
    try_push_value(program, wait_check_handle(program->waitCheck), VALUE_INT);
    try_push_value(program, program->window, VALUE_INT);
    program->flags = 0;
    program->pc = body;
}

void prepare_external_call(Program* caller, Program* callee, int32_t body, int32_t returnPoint) {
    int32_t check = wait_check_handle(caller->waitCheck);
    try_push_return(callee, callee->pc, VALUE_INT);
    try_push_return(callee, caller->flags, VALUE_INT);
    try_push_return(callee, check, VALUE_INT);
    try_push_return(callee, caller->handle, VALUE_INT);
    try_push_return(callee, returnPoint, VALUE_INT);
    try_push_value(callee, callee->flags, VALUE_INT);
    try_push_value(callee, wait_check_handle(callee->waitCheck), VALUE_INT);
    try_push_value(callee, callee->window, VALUE_INT);
    push_pending(callee, caller, false, caller->flags, check);
    callee->flags = 0;
    callee->pc = body;
    callee->window = caller->window;
    caller->flags |= PROGRAM_WAIT_CALLEE;
}

enum CallMode { kCallSync, kCallSyncResult, kCallAsync, kCallAsyncArgs };

void store_result(Program* program, const Value& v, HostArg* result) {
    if (is_string_value(v)) {
        bool bad;
        const char* text = program_text(program, v.type, v.word, &bad);
        if (text == nullptr) return;
        result->kind = kHostArgString;
        result->stringValue = text;
    } else if (v.type == VALUE_FLOAT) {
        result->kind = kHostArgFloat;
        result->floatValue = value_float(v);
    } else if (v.type == VALUE_INT) {
        result->kind = kHostArgInt;
        result->integerValue = v.word;
    }
}

// The host calls never raise a script error: the run they start catches its
// own, and everything before it is checked first.
int call_from_host(Program* program, int index, const HostArg* args, int count, bool withArgs,
                   CallMode mode, HostArg* result) {
    if (program == nullptr) return -1;
    if (program->failed || program->exited) {
        debug_printf("\nCall refused: script %s has ended\n", program->name);
        return -1;
    }
    if (!isProcedureIndexValid(program, index)) {
        debug_printf("\nInvalid procedure %d called in script %s\n", index, program->name);
        return -1;
    }
    if (!withArgs) count = 0;
    if (count < 0 || (count > 0 && args == nullptr)) return -1;

    uint32_t flags = entry_field(program, index, kEntryFlags);
    const char* name = entry_name(program, index);
    Program* target = program;
    bool external = false;
    int32_t body;
    if (flags & PROCEDURE_IMPORTED) {
        int exportedBody = 0;
        int exportedCount = 0;
        Program* callee = exportFindProcedure(name, &exportedBody, &exportedCount);
        if (callee == nullptr) {
            interpretOutput("External procedure %s not found\n", name);
            return -1;
        }
        if (withArgs && count != exportedCount) {
            interpretOutput("Wrong number of arguments given to %s\n", name);
            return -1;
        }
        if (!withArgs && exportedCount != 0) {
            interpretOutput("External procedure cannot take arguments in interrupt context");
            return -1;
        }
        if (callee->failed || callee->exited) {
            debug_printf("\nCall refused: script %s has ended\n", callee->name);
            return -1;
        }
        body = exportedBody;
        if (callee != program) {
            target = callee;
            external = true;
        }
    } else {
        if (withArgs &&
            count != static_cast<int>(entry_field(program, index, kEntryArgumentCount))) {
            debug_printf("Wrong number of args to procedure %s\n", name);
            interpretOutput("Wrong number of args to procedure %s\n", name);
            return -1;
        }
        body = static_cast<int32_t>(entry_field(program, index, kEntryBody));
    }

    int pushed = 0;
    for (int i = 0; i < count; ++i) {
        if (args[i].kind == kHostArgString) {
            if (args[i].stringValue == nullptr || std::strlen(args[i].stringValue) > kMaxHeapText) {
                debug_printf("\nBad string argument for procedure %s\n", name);
                return -1;
            }
        }
        if (args[i].kind >= kHostArgString && args[i].kind <= kHostArgInt) ++pushed;
    }
    if (!has_room(target, 3 + pushed + 1, external ? 5 : 2)) {
        debug_printf("\nNo stack room to call procedure %s of %s\n", name, target->name);
        return -1;
    }
    // A call whose run could not start would leave its frame on the stacks.
    if (g_run_depth >= kMaxNestedRuns) {
        report_refusal("Too many nested script runs to call procedure %s of %s", name,
                       target->name);
        return -1;
    }

    static const int32_t kLocalReturns[] = {kReturnSync, kReturnValueSync, kReturnAsync,
                                            kReturnAsync};
    static const int32_t kExternalReturns[] = {kReturnSyncExtern, kReturnValueSyncExtern,
                                               kReturnAsyncExtern, kReturnAsyncExtern};
    if (external) {
        prepare_external_call(program, target, body, kExternalReturns[mode]);
    } else {
        prepare_local_call(target, body, kLocalReturns[mode]);
    }
    for (int i = 0; i < count; ++i) {
        const HostArg& arg = args[i];
        if (arg.kind == kHostArgString) {
            int32_t offset = 0;
            const char* error = heap_add(target, arg.stringValue, &offset);
            if (error != nullptr) {
                fail_program(target, error);
                return -1;
            }
            try_push_value(target, offset, VALUE_DYNAMIC_STRING);
        } else if (arg.kind == kHostArgFloat) {
            try_push_value(target, float_bits(arg.floatValue), VALUE_FLOAT);
        } else if (arg.kind == kHostArgInt) {
            try_push_value(target, arg.integerValue, VALUE_INT);
        }
    }
    try_push_value(target, count, VALUE_INT);

    if (mode == kCallAsync || mode == kCallAsyncArgs) {
        if (mode == kCallAsync && (flags & PROCEDURE_CRITICAL)) target->flags |= PROGRAM_CRITICAL;
        executeProgram(target, 0);
        return target->failed ? -1 : 0;
    }
    executeProgram(target, -1);
    if (target->failed) return -1;
    if (mode == kCallSyncResult) {
        Value v;
        if (try_pop_value(target, &v) && result != nullptr) store_result(target, v, result);
    }
    return 0;
}

// ---- Program list

void unlink_node(ProgramListNode* node) {
    if (node->previous != nullptr) {
        node->previous->next = node->next;
    } else if (g_list_head == node) {
        g_list_head = node->next;
    }
    if (node->next != nullptr) node->next->previous = node->previous;
    node->next = nullptr;
    node->previous = nullptr;
}

void free_program_node(ProgramListNode* node) {
    unlink_node(node);
    Program* program = node->program;
    node->program = nullptr;
    if (program != nullptr) freeProgram(program);
    checkedFree(node, kSource, __LINE__);
}

uint32_t schedule_base_ms() {
    // While the clock is paused a delay counts from the pause, so that the
    // resume's shift makes it count from the resume.
    return g_pause_count > 0 ? ticks_to_ms(g_pause_start) : now_ms();
}

void update_timed_procedures() {
    if (g_pause_count > 0 || !g_enabled) return;
    uint32_t now = now_ms();
    for (ProgramListNode* node = g_list_head; node != nullptr; node = node->next) {
        Program* program = node->program;
        if (program == nullptr) continue;
        for (int i = 0; i < program->procedureCount; ++i) {
            if (program->failed || program->exited) break;
            uint32_t flags = entry_field(program, i, kEntryFlags);
            if (flags & PROCEDURE_CONDITIONAL) {
                uint16_t savedFlags = program->flags;
                int32_t savedPc = program->pc;
                program->flags = 0;
                program->pc = static_cast<int32_t>(entry_field(program, i, kEntryCondition));
                executeProgram(program, -1);
                if (program->failed) break;
                Value v{0, 0};
                bool got = try_pop_value(program, &v);
                program->flags = savedFlags;
                program->pc = savedPc;
                if (got && v.word != 0) {
                    set_entry_field(program, i, kEntryFlags, 0);
                    executeProcedureAsync(program, i);
                }
            } else if ((flags & PROCEDURE_TIMED) && entry_field(program, i, kEntryTime) < now) {
                set_entry_field(program, i, kEntryFlags, 0);
                executeProcedureAsync(program, i);
            }
        }
    }
}

// ---- Child programs

Program* load_mapped(const std::string& name) {
    const char* mapped = mapFileName(name.c_str());
    std::string path = mapped != nullptr ? mapped : "";
    return loadProgram(path.c_str());
}

void start_child(Program* program, const char* what, uint16_t waitFlag, bool criticalRun) {
    if (program->child != nullptr) executionError("Error, already have a child process\n");
    Value name = pop_value(program);
    if (masked_type(name.type) != VALUE_STRING) executionError("Invalid type given to %s", what);
    std::string text = value_text(program, name);
    program->flags |= waitFlag;
    Program* child = load_mapped(text);
    if (child == nullptr) {
        executionError("Error spawning child %s", text.c_str());
        return;
    }
    // Linked before its first instructions run, so that an exit, detach or
    // exec among them finds its parent (and draws in the parent's window).
    program->child = child;
    child->parent = program;
    child->window = program->window;
    runProgram(child);
    executeProgram(child, kChildFirstInstructions);
    if (criticalRun && (program->flags & PROGRAM_CRITICAL)) {
        child->flags |= PROGRAM_CRITICAL;
        executeProgram(child, -1);
    }
}

Program* fork_program(Program* program, const char* what) {
    Value name = pop_value(program);
    if (masked_type(name.type) != VALUE_STRING) executionError("Invalid type given to %s", what);
    std::string text = value_text(program, name);
    Program* forked = load_mapped(text);
    if (forked == nullptr) {
        executionError("couldn't fork script '%s'", text.c_str());
        return nullptr;
    }
    forked->window = program->window;
    runProgram(forked);
    executeProgram(forked, kChildFirstInstructions);
    return forked;
}

// ---- Core opcodes

void op_noop(Program*) {}

void op_push(Program* program) {
    uint16_t type = program->opcode;
    // Only these words share the push slot; any other (a heap-string type
    // among them) would let a script forge a value.
    if (type != 0x8001 && type != VALUE_STRING && type != VALUE_FLOAT && type != VALUE_INT) {
        executionError("Undefined opcode %x.", type);
    }
    uint32_t pc = static_cast<uint32_t>(program->pc);
    if (pc > static_cast<uint32_t>(program->codeSize) - 4) {
        executionError("Invalid program counter %d", program->pc);
    }
    int32_t word = static_cast<int32_t>(load_be32(program->code + pc));
    program->pc = static_cast<int32_t>(pc + 4);
    push_value(program, word, type);
}

void op_critical_start(Program* program) { program->flags |= PROGRAM_CRITICAL; }

void op_critical_done(Program* program) {
    program->flags &= static_cast<uint16_t>(~PROGRAM_CRITICAL);
}

void op_jmp(Program* program) {
    Value address = pop_value(program);
    if (masked_type(address.type) != VALUE_INT) {
        executionError("Invalid type given to jmp, %x", address.type);
    }
    program->pc = address.word;
}

void op_call(Program* program) {
    Value proc = pop_value(program);
    if (masked_type(proc.type) != VALUE_INT) executionError("Invalid address given to call");
    check_procedure_index(program, proc.word, "call");
    int index = proc.word;
    uint32_t flags = entry_field(program, index, kEntryFlags);
    if (!(flags & PROCEDURE_IMPORTED)) {
        program->pc = static_cast<int32_t>(entry_field(program, index, kEntryBody));
        if (flags & PROCEDURE_CRITICAL) program->flags |= PROGRAM_CRITICAL;
        return;
    }

    const char* name = entry_name(program, index);
    int body = 0;
    int expected = 0;
    Program* callee = exportFindProcedure(name, &body, &expected);
    if (callee == nullptr) executionError("External procedure %s not found", name);
    Value count = pop_value(program);
    if (masked_type(count.type) != VALUE_INT || count.word != expected) {
        executionError("Wrong number of arguments to external procedure %s.Expecting %d, got %d.",
                       name, expected, count.word);
    }
    if (callee == program) {
        // A program that imports its own export calls it as its own.
        push_int(program, count.word);
        program->pc = body;
        if (flags & PROCEDURE_CRITICAL) program->flags |= PROGRAM_CRITICAL;
        return;
    }
    if (callee->failed || callee->exited) {
        // An ended program answers at once, with -1.
        for (int i = 0; i < expected; ++i) pop_value(program);
        program->pc = pop_return_word(program);
        push_int(program, -1);
        return;
    }

    // Pop the arguments first (last first), so that nothing is pushed on the
    // callee before every check has passed.
    struct Argument {
        Value value;
        std::string text;
    };
    std::vector<Argument> arguments;
    for (int i = 0; i < expected; ++i) {
        Argument argument{pop_value(program), std::string()};
        if (is_string_value(argument.value)) {
            argument.text = value_text(program, argument.value);
            if (argument.text.size() > kMaxHeapText) {
                executionError("String argument too long for external procedure %s", name);
            }
        }
        arguments.push_back(std::move(argument));
    }
    if (!has_room(callee, 3 + expected + 1, 5)) {
        executionError("No stack room to call external procedure %s", name);
    }

    int32_t check = wait_check_handle(program->waitCheck);
    push_return(callee, callee->pc, VALUE_INT);
    push_return(callee, program->flags, VALUE_INT);
    push_return(callee, check, VALUE_INT);
    push_return(callee, program->handle, VALUE_INT);
    push_return(callee, kReturnValueExtern, VALUE_INT);
    push_int(callee, callee->flags);
    push_int(callee, wait_check_handle(callee->waitCheck));
    push_int(callee, callee->window);
    callee->window = program->window;
    for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument) {
        if (is_string_value(argument->value)) {
            push_value(callee, add_string(callee, argument->text), VALUE_DYNAMIC_STRING);
        } else {
            push_value(callee, argument->value.word, argument->value.type);
        }
    }
    push_int(callee, expected);
    push_pending(callee, program, true, program->flags, check);

    program->flags |= PROGRAM_WAIT_CALLEE;
    callee->flags = 0;
    callee->pc = body;
    if ((flags & PROCEDURE_CRITICAL) || (program->flags & PROGRAM_CRITICAL)) {
        callee->flags |= PROGRAM_CRITICAL;
    }
}

void op_call_at(Program* program) {
    Value proc = pop_value(program);
    if (masked_type(proc.type) != VALUE_INT) executionError("Invalid procedure type given to call");
    Value seconds = pop_value(program);
    if (masked_type(seconds.type) != VALUE_INT) executionError("Invalid time given to call");
    check_procedure_index(program, proc.word, "call_at");
    uint32_t due = static_cast<uint32_t>(seconds.word) * 1000u + schedule_base_ms();
    set_entry_field(program, proc.word, kEntryTime, due);
    set_entry_field(program, proc.word, kEntryFlags,
                    entry_field(program, proc.word, kEntryFlags) | PROCEDURE_TIMED);
}

void op_call_condition(Program* program) {
    Value proc = pop_value(program);
    if (masked_type(proc.type) != VALUE_INT) {
        executionError("Invalid procedure type given to conditional call");
    }
    Value address = pop_value(program);
    if (masked_type(address.type) != VALUE_INT) {
        executionError("Invalid address given to conditional call");
    }
    check_procedure_index(program, proc.word, "call_condition");
    set_entry_field(program, proc.word, kEntryCondition, static_cast<uint32_t>(address.word));
    set_entry_field(program, proc.word, kEntryFlags,
                    entry_field(program, proc.word, kEntryFlags) | PROCEDURE_CONDITIONAL);
}

void op_callstart(Program* program) {
    start_child(program, "callstart", PROGRAM_WAIT_CALLEE, false);
}

void op_spawn(Program* program) { start_child(program, "spawn", PROGRAM_WAIT_CHILD, true); }

void op_fork(Program* program) { fork_program(program, "fork"); }

void op_exec(Program* program) {
    Program* replacement = fork_program(program, "exec");
    if (replacement == nullptr) return;
    Program* parent = program->parent;
    if (parent != nullptr) {
        replacement->parent = parent;
        parent->child = replacement;
    }
    replacement->child = nullptr;
    program->parent = nullptr;
    program->flags |= PROGRAM_EXIT;
    end_program(program);
}

void op_a_to_d(Program* program) {
    Value v = pop_return(program);
    push_value(program, v.word, v.type);
}

void op_d_to_a(Program* program) {
    Value v = pop_value(program);
    push_return(program, v.word, v.type);
}

void op_exit(Program* program) {
    program->flags |= PROGRAM_EXIT;
    Program* parent = program->parent;
    if (parent != nullptr && (parent->flags & PROGRAM_WAIT_CHILD)) {
        parent->flags &= static_cast<uint16_t>(~PROGRAM_WAIT_CHILD);
    }
    end_program(program);
}

void op_detach(Program* program) {
    Program* parent = program->parent;
    if (parent == nullptr) return;
    parent->flags &= static_cast<uint16_t>(~kWaitFlags);
    if (parent->child == program) parent->child = nullptr;
}

void op_exit_prog(Program* program) { program->flags |= PROGRAM_EXIT; }

void op_stop_prog(Program* program) { program->flags |= PROGRAM_STOPPED; }

// The stack offset of variable index from base; a script error unless the
// whole value lies inside the data in use.
int32_t variable_slot(Program* program, int32_t base, int32_t index, const char* what) {
    int64_t slot = static_cast<int64_t>(base) + static_cast<int64_t>(index) * kProgramValueSize;
    if (base < 0 || base % kProgramValueSize != 0 || index < 0 ||
        slot + kProgramValueSize > program->dataTop) {
        executionError("Invalid %s variable %d", what, index);
    }
    return static_cast<int32_t>(slot);
}

void fetch_variable(Program* program, int32_t slot) {
    Value v;
    std::memcpy(&v.word, program->dataStack + slot, 4);
    std::memcpy(&v.type, program->dataStack + slot + 4, 2);
    push_value(program, v.word, v.type);
}

void store_variable(Program* program, int32_t slot, const Value& v) {
    Value old;
    std::memcpy(&old.word, program->dataStack + slot, 4);
    std::memcpy(&old.type, program->dataStack + slot + 4, 2);
    dropStringRef(program, old.type, old.word);
    std::memcpy(program->dataStack + slot, &v.word, 4);
    std::memcpy(program->dataStack + slot + 4, &v.type, 2);
    if (v.type == VALUE_DYNAMIC_STRING) add_ref(program, v.word);
}

void op_fetch_global(Program* program) {
    Value index = pop_value(program);
    fetch_variable(program, variable_slot(program, program->globals, index.word, "global"));
}

void op_store_global(Program* program) {
    Value index = pop_value(program);
    Value v = pop_value(program);
    store_variable(program, variable_slot(program, program->globals, index.word, "global"), v);
}

void op_fetch(Program* program) {
    Value index = pop_value(program);
    if (index.type != VALUE_INT) executionError("Invalid type given to fetch, %x", index.type);
    fetch_variable(program, variable_slot(program, program->frame, index.word, "local"));
}

void op_store(Program* program) {
    Value index = pop_value(program);
    Value v = pop_value(program);
    store_variable(program, variable_slot(program, program->frame, index.word, "local"), v);
}

void op_fetch_external(Program* program) {
    Value offset = pop_value(program);
    const char* name = identifier_or_error(program, offset.word, "fetch_external");
    uint16_t type = 0;
    int32_t value = 0;
    if (exportFetchVariable(program, name, &type, &value) != 0) {
        executionError("External variable %s does not exist\n", name);
    }
    push_value(program, value, type);
}

void op_store_external(Program* program) {
    Value offset = pop_value(program);
    Value v = pop_value(program);
    const char* name = identifier_or_error(program, offset.word, "store_external");
    if (exportStoreVariable(program, name, v.type, v.word) != 0) {
        executionError("External variable %s does not exist\n", name);
    }
}

void op_export_var(Program* program) {
    Value offset = pop_value(program);
    const char* name = identifier_or_error(program, offset.word, "export_var");
    if (exportVariable(program, name) != 0) {
        executionError("External variable %s already exists", name);
    }
}

void op_export_proc(Program* program) {
    Value proc = pop_value(program);
    Value count = pop_value(program);
    check_procedure_index(program, proc.word, "export_proc");
    const char* name = entry_name(program, proc.word);
    int32_t body = static_cast<int32_t>(entry_field(program, proc.word, kEntryBody));
    if (exportProcedure(program, name, body, count.word) != 0) {
        executionError("Error exporting procedure %s", name);
    }
}

void op_swap(Program* program) {
    Value b = pop_value(program);
    Value a = pop_value(program);
    push_value(program, b.word, b.type);
    push_value(program, a.word, a.type);
}

void op_swapa(Program* program) {
    Value b = pop_return(program);
    Value a = pop_return(program);
    push_return(program, b.word, b.type);
    push_return(program, a.word, a.type);
}

void op_pop(Program* program) { pop_value(program); }

void op_dup(Program* program) {
    Value v = pop_value(program);
    push_value(program, v.word, v.type);
    push_value(program, v.word, v.type);
}

void op_pop_return(Program* program) { program->pc = pop_return_word(program); }

void op_pop_exit(Program* program) {
    program->pc = pop_return_word(program);
    program->flags |= PROGRAM_RETURNED;
}

void op_pop_address(Program* program) { pop_return(program); }

void pop_flags(Program* program) {
    Value window = pop_value(program);
    Value check = pop_value(program);
    Value flags = pop_value(program);
    ProgramWaitCheck func = nullptr;
    if (!wait_check_from_handle(check.word, &func)) {
        executionError("Invalid wait check %d restored", check.word);
    }
    program->window = window.word;
    program->waitCheck = func;
    program->flags = static_cast<uint16_t>(flags.word);
}

// Takes the caller's record off the callee's return stack and gives the caller
// back its wait check and flags; the caller, or NULL when it has gone.
Program* return_to_caller(Program* program) {
    int32_t handle = pop_return_word(program);
    int32_t check = pop_return_word(program);
    int32_t flags = pop_return_word(program);
    auto pending = g_pending.find(program->handle);
    if (pending == g_pending.end() || pending->second.empty() ||
        pending->second.back().caller != handle) {
        executionError("Return to a program that made no call");
    }
    Program* caller = program_from_handle(handle);
    if (caller != nullptr) {
        ProgramWaitCheck func = nullptr;
        if (!wait_check_from_handle(check, &func)) {
            executionError("Invalid wait check %d restored", check);
        }
        caller->waitCheck = func;
        caller->flags = static_cast<uint16_t>(flags);
    }
    return caller;
}

void drop_pending(Program* program) {
    auto pending = g_pending.find(program->handle);
    if (pending == g_pending.end()) return;
    if (!pending->second.empty()) pending->second.pop_back();
    if (pending->second.empty()) g_pending.erase(pending);
}

void op_pop_flags(Program* program) { pop_flags(program); }

void op_pop_flags_return(Program* program) {
    pop_flags(program);
    program->pc = pop_return_word(program);
}

void op_pop_flags_exit(Program* program) {
    op_pop_flags_return(program);
    program->flags |= PROGRAM_RETURNED;
}

void op_pop_flags_return_extern(Program* program) {
    pop_flags(program);
    return_to_caller(program);
    program->pc = pop_return_word(program);
    drop_pending(program);
}

void op_pop_flags_exit_extern(Program* program) {
    op_pop_flags_return_extern(program);
    program->flags |= PROGRAM_RETURNED;
}

void op_pop_flags_return_val_extern(Program* program) {
    Value v = pop_value(program);
    pop_flags(program);
    Program* caller = return_to_caller(program);
    if (caller != nullptr) {
        if (is_string_value(v)) {
            std::string text = value_text(program, v);
            v = Value{VALUE_DYNAMIC_STRING, add_string(caller, text)};
        }
        push_value(caller, v.word, v.type);
        if (caller->flags & PROGRAM_CRITICAL) {
            program->flags &= static_cast<uint16_t>(~PROGRAM_CRITICAL);
        }
    }
    program->pc = pop_return_word(program);
    if (caller != nullptr) caller->pc = pop_return_word(caller);
    drop_pending(program);
}

void op_pop_flags_return_val_exit(Program* program) {
    Value v = pop_value(program);
    pop_flags(program);
    program->pc = pop_return_word(program);
    program->flags |= PROGRAM_RETURNED;
    push_value(program, v.word, v.type);
}

void op_pop_flags_return_val_exit_extern(Program* program) {
    Value v = pop_value(program);
    op_pop_flags_exit_extern(program);
    push_value(program, v.word, v.type);
}

void op_check_arg_count(Program* program) {
    Value count = pop_value(program);
    Value proc = pop_value(program);
    check_procedure_index(program, proc.word, "check_arg_count");
    if (count.word != static_cast<int32_t>(entry_field(program, proc.word, kEntryArgumentCount))) {
        executionError("Wrong number of args to procedure %s\n", entry_name(program, proc.word));
    }
}

void op_lookup_string_proc(Program* program) {
    Value name = pop_value(program);
    if (masked_type(name.type) != VALUE_STRING) {
        executionError("Wrong type given to lookup_string_proc\n");
    }
    const char* text = value_text(program, name);
    // Entry 0 and the last entry are not searched.
    for (int i = 1; i < program->procedureCount - 1; ++i) {
        if (names_equal(entry_name(program, i), text)) {
            push_int(program, i);
            return;
        }
    }
    executionError("Couldn't find string procedure %s\n", text);
}

void op_pop_base(Program* program) {
    Value base = pop_return(program);
    if (base.type != VALUE_INT) executionError("Invalid type given to pop_base: %x", base.type);
    program->frame = base.word;
}

void op_pop_to_base(Program* program) {
    int32_t frame = program->frame;
    if (frame < 0 || frame > program->dataTop ||
        (program->dataTop - frame) % kProgramValueSize != 0) {
        executionError("Invalid frame %d for pop_to_base", frame);
    }
    while (program->dataTop > frame) pop_value(program);
}

void op_push_base(Program* program) {
    Value count = pop_value(program);
    int64_t frame = static_cast<int64_t>(program->dataTop) -
                    static_cast<int64_t>(count.word) * kProgramValueSize;
    if (count.word < 0 || frame < 0) {
        executionError("Invalid local count %d given to push_base", count.word);
    }
    push_return(program, program->frame, VALUE_INT);
    program->frame = static_cast<int32_t>(frame);
}

void op_set_global(Program* program) { program->globals = program->dataTop; }

void op_fetch_proc_address(Program* program) {
    Value proc = pop_value(program);
    if (proc.type != VALUE_INT) {
        executionError("Invalid type given to fetch_proc_address, %x", proc.type);
    }
    check_procedure_index(program, proc.word, "fetch_proc_address");
    push_int(program, static_cast<int32_t>(entry_field(program, proc.word, kEntryBody)));
}

void op_dump(Program* program) {
    Value count = pop_value(program);
    if (count.type != VALUE_INT) executionError("Invalid type given to dump, %x", count.type);
    for (int32_t i = 0; i < count.word; ++i) pop_value(program);
}

void op_if(Program* program) {
    Value condition = pop_value(program);
    Value address = pop_value(program);
    if (condition.word == 0) program->pc = address.word;
}

void op_while(Program* program) {
    Value condition = pop_value(program);
    if (condition.word == 0) program->pc = pop_value(program).word;
}

// ---- Comparisons

enum CompareOp { kEqual, kNotEqual, kLessEqual, kGreaterEqual, kLess, kGreater };

template <typename T>
HOT_INLINE bool apply_compare(CompareOp op, T a, T b) {
    switch (op) {
        case kEqual:
            return a == b;
        case kNotEqual:
            return a != b;
        case kLessEqual:
            return a <= b;
        case kGreaterEqual:
            return a >= b;
        case kLess:
            return a < b;
        case kGreater:
            return a > b;
    }
    return false;
}

int text_sign(const char* a, const char* b) {
    int c = std::strcmp(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void compare(Program* program, CompareOp op) {
    Value b = pop_value(program);
    Value a = pop_value(program);
    bool result;
    if (is_string_value(a)) {
        if (is_string_value(b)) {
            result =
                apply_compare(op, text_sign(value_text(program, a), value_text(program, b)), 0);
        } else if (b.type == VALUE_FLOAT) {
            result = apply_compare(
                op, text_sign(value_text(program, a), float_text(value_float(b)).c_str()), 0);
        } else if (b.type == VALUE_INT && b.word != 0) {
            result =
                apply_compare(op, text_sign(value_text(program, a), int_text(b.word).c_str()), 0);
        } else {
            result = apply_compare(op, a.word, b.type == VALUE_INT ? 0 : b.word);
        }
    } else if (a.type == VALUE_FLOAT) {
        if (is_string_value(b)) {
            result = apply_compare(
                op, text_sign(float_text(value_float(a)).c_str(), value_text(program, b)), 0);
        } else if (b.type == VALUE_FLOAT) {
            result = apply_compare(op, value_float(a), value_float(b));
        } else if (b.type == VALUE_INT) {
            result = apply_compare(op, value_float(a), static_cast<float>(b.word));
        } else {
            result = apply_compare(op, a.word, b.word);
        }
    } else if (a.type == VALUE_INT) {
        if (is_string_value(b)) {
            if (a.word != 0) {
                result = apply_compare(
                    op, text_sign(int_text(a.word).c_str(), value_text(program, b)), 0);
            } else {
                result = apply_compare(op, 0, b.word);
            }
        } else if (b.type == VALUE_FLOAT) {
            result = apply_compare(op, static_cast<float>(a.word), value_float(b));
        } else {
            result = apply_compare(op, a.word, b.word);
        }
    } else {
        result = apply_compare(op, a.word, b.word);
    }
    push_int(program, result ? 1 : 0);
}

void op_equal(Program* program) { compare(program, kEqual); }
void op_not_equal(Program* program) { compare(program, kNotEqual); }
void op_less_equal(Program* program) { compare(program, kLessEqual); }
void op_greater_equal(Program* program) { compare(program, kGreaterEqual); }
void op_less(Program* program) { compare(program, kLess); }
void op_greater(Program* program) { compare(program, kGreater); }

// ---- Arithmetic

// One side of a concatenation: the text of a string value, or a number
// written out the way `add` writes it.
struct TextPiece {
    const char* text;
    size_t length;
    char number[kNumberTextSize];
};

// False, reporting nothing, when a string names a text outside its table.
bool fill_piece(const Program* program, uint16_t type, int32_t word, TextPiece* piece) {
    uint16_t masked = masked_type(type);
    if (masked == VALUE_INT) {
        piece->length = format_int(piece->number, word);
        piece->text = piece->number;
    } else if (masked == VALUE_FLOAT) {
        piece->length = format_float(piece->number, value_float(Value{type, word}));
        piece->text = piece->number;
    } else {
        bool bad;
        const char* text = program_text(program, type, word, &bad);
        if (bad) return false;
        piece->text = text != nullptr ? text : "";
        piece->length = std::strlen(piece->text);
    }
    return true;
}

void text_piece(Program* program, const Value& v, TextPiece* piece) {
    if (!fill_piece(program, v.type, v.word, piece)) {
        executionError("Invalid string offset %d", v.word);
    }
}

// The heap entry of both texts one after the other: NULL with its offset,
// or the error text. Both go into a buffer of their own first: adding to the
// heap may move the texts that lie in it.
const char* add_concatenation(Program* program, const TextPiece& a, const TextPiece& b,
                              int32_t* offset) {
    char small[256];
    std::string large;
    size_t length = a.length + b.length;
    char* text = small;
    if (length >= sizeof small) {
        large.resize(length);
        text = large.data();
    }
    std::memcpy(text, a.text, a.length);
    std::memcpy(text + a.length, b.text, b.length);
    text[length] = 0;
    return heap_add(program, text, length, offset);
}

void push_concatenation(Program* program, const TextPiece& a, const TextPiece& b) {
    int32_t offset = 0;
    const char* error = add_concatenation(program, a, b, &offset);
    if (error != nullptr) executionError("%s", error);
    push_value(program, offset, VALUE_DYNAMIC_STRING);
}

inline bool is_concatenation_operand(uint16_t masked) {
    return masked == VALUE_STRING || masked == VALUE_FLOAT || masked == VALUE_INT;
}

void op_add(Program* program) {
    Value b = pop_value(program);
    Value a = pop_value(program);
    uint16_t ta = masked_type(a.type);
    uint16_t tb = masked_type(b.type);
    if ((ta == VALUE_STRING || tb == VALUE_STRING) && is_concatenation_operand(ta) &&
        is_concatenation_operand(tb)) {
        TextPiece left;
        TextPiece right;
        text_piece(program, a, &left);
        text_piece(program, b, &right);
        push_concatenation(program, left, right);
    } else if (ta == VALUE_FLOAT) {
        if (tb == VALUE_FLOAT) {
            push_float(program, value_float(a) + value_float(b));
        } else if (tb == VALUE_INT) {
            push_float(program, value_float(a) + static_cast<float>(b.word));
        }
    } else if (ta == VALUE_INT) {
        if (tb == VALUE_FLOAT) {
            push_float(program, static_cast<float>(a.word) + value_float(b));
        } else if (tb == VALUE_INT) {
            int64_t sum = static_cast<int64_t>(a.word) + b.word;
            if (sum < -INT32_MAX || sum > INT32_MAX) {
                push_float(program, static_cast<float>(static_cast<double>(sum)));
            } else {
                push_int(program, static_cast<int32_t>(sum));
            }
        }
    }
}

enum ArithOp { kSub, kMul, kDiv };

HOT_INLINE float float_arith(ArithOp op, float a, float b) {
    switch (op) {
        case kSub:
            return a - b;
        case kMul:
            return a * b;
        case kDiv:
            return a / b;
    }
    return 0.0f;
}

void arith(Program* program, ArithOp op) {
    Value b = pop_value(program);
    Value a = pop_value(program);
    if (a.type == VALUE_FLOAT || (a.type == VALUE_INT && b.type == VALUE_FLOAT)) {
        float fa = a.type == VALUE_FLOAT ? value_float(a) : static_cast<float>(a.word);
        float fb = b.type == VALUE_FLOAT ? value_float(b) : static_cast<float>(b.word);
        if (op == kDiv && fb == 0.0f) executionError("Division (DIV) by zero");
        push_float(program, float_arith(op, fa, fb));
        return;
    }
    if (a.type != VALUE_INT) return;
    uint32_t ua = static_cast<uint32_t>(a.word);
    uint32_t ub = static_cast<uint32_t>(b.word);
    switch (op) {
        case kSub:
            push_int(program, static_cast<int32_t>(ua - ub));
            break;
        case kMul:
            push_int(program, static_cast<int32_t>(ua * ub));
            break;
        case kDiv:
            if (b.word == 0) executionError("Division (DIV) by zero");
            // The one quotient that does not fit wraps to itself.
            push_int(program, b.word == -1 ? static_cast<int32_t>(0u - ua) : a.word / b.word);
            break;
    }
}

void op_sub(Program* program) { arith(program, kSub); }
void op_mul(Program* program) { arith(program, kMul); }
void op_div(Program* program) { arith(program, kDiv); }

void op_mod(Program* program) {
    Value b = pop_value(program);
    Value a = pop_value(program);
    if (a.type == VALUE_FLOAT) executionError("Trying to MOD a float");
    if (a.type != VALUE_INT) return;
    if (b.type == VALUE_FLOAT) executionError("Trying to MOD with a float");
    if (b.word == 0) executionError("Division (MOD) by zero");
    push_int(program, b.word == -1 ? 0 : a.word % b.word);
}

// ---- Logic

bool float_true(const Value& v) { return (static_cast<uint32_t>(v.word) & 0x7FFFFFFFu) != 0; }

// The truth of a number operand; 0 for anything else.
bool number_true(const Value& v) {
    if (v.type == VALUE_FLOAT) return float_true(v);
    return v.word != 0;
}

bool is_number(const Value& v) { return v.type == VALUE_FLOAT || v.type == VALUE_INT; }

void logic(Program* program, bool isAnd) {
    Value b = pop_value(program);
    Value a = pop_value(program);
    bool result;
    if (is_string_value(a)) {
        result = isAnd ? (is_string_value(b) ? true : number_true(b)) : true;
    } else if (is_string_value(b)) {
        // A float left of a string counts by its bits: −0.0 is true here.
        result = isAnd ? a.word != 0 : true;
    } else if (is_number(a) && is_number(b)) {
        result = isAnd ? (number_true(a) && number_true(b)) : (number_true(a) || number_true(b));
    } else {
        result = isAnd ? (a.word != 0 && b.word != 0) : (a.word != 0 || b.word != 0);
    }
    push_int(program, result ? 1 : 0);
}

void op_and(Program* program) { logic(program, true); }
void op_or(Program* program) { logic(program, false); }

enum BitOp { kBitAnd, kBitOr, kBitXor };

void bitwise(Program* program, BitOp op) {
    Value b = pop_value(program);
    Value a = pop_value(program);
    int32_t ia;
    if (a.type == VALUE_FLOAT) {
        ia = float_to_int(value_float(a));
    } else if (a.type == VALUE_INT) {
        ia = a.word;
    } else {
        return;
    }
    int32_t ib = b.type == VALUE_FLOAT ? float_to_int(value_float(b)) : b.word;
    switch (op) {
        case kBitAnd:
            push_int(program, ia & ib);
            break;
        case kBitOr:
            push_int(program, ia | ib);
            break;
        case kBitXor:
            push_int(program, ia ^ ib);
            break;
    }
}

void op_bwand(Program* program) { bitwise(program, kBitAnd); }
void op_bwor(Program* program) { bitwise(program, kBitOr); }
void op_bwxor(Program* program) { bitwise(program, kBitXor); }

void op_bwnot(Program* program) { push_int(program, ~pop_value(program).word); }

void op_floor(Program* program) {
    Value v = pop_value(program);
    if (v.type == VALUE_FLOAT) {
        push_int(program, float_to_int(value_float(v)));
    } else if (masked_type(v.type) == VALUE_STRING) {
        executionError("Invalid arg given to floor()");
    } else {
        push_value(program, v.word, v.type);
    }
}

void op_not(Program* program) { push_int(program, pop_value(program).word == 0 ? 1 : 0); }

void op_negate(Program* program) {
    push_int(program, static_cast<int32_t>(0u - static_cast<uint32_t>(pop_value(program).word)));
}

// ---- Waiting and timed calls

int check_wait(Program* program) { return now_ms() <= program->waitUntil ? 1 : 0; }

void op_wait(Program* program) {
    Value ms = pop_value(program);
    if (masked_type(ms.type) != VALUE_INT) executionError("Invalid type given to wait\n");
    uint32_t now = now_ms();
    program->waitStart = now;
    program->waitUntil = now + static_cast<uint32_t>(ms.word);
    program->waitCheck = check_wait;
    program->flags |= PROGRAM_WAITING;
}

void clear_entry(Program* program, int index) {
    set_entry_field(program, index, kEntryFlags, 0);
    set_entry_field(program, index, kEntryTime, 0);
    set_entry_field(program, index, kEntryCondition, 0);
}

void op_cancel(Program* program) {
    Value proc = pop_value(program);
    if (masked_type(proc.type) != VALUE_INT) executionError("invalid type given to cancel");
    if (static_cast<uint32_t>(proc.word) >= static_cast<uint32_t>(program->procedureCount)) {
        executionError("Invalid procedure offset given to cancel");
    }
    clear_entry(program, proc.word);
}

void op_cancelall(Program* program) {
    for (int i = 0; i < program->procedureCount; ++i) clear_entry(program, i);
}

struct CoreOpcode {
    int opcode;
    OpcodeHandler handler;
};

const CoreOpcode kCoreOpcodes[] = {
    {0x8000, op_noop},
    {0x8001, op_push},
    {0x8002, op_critical_start},
    {0x8003, op_critical_done},
    {0x8004, op_jmp},
    {0x8005, op_call},
    {0x8006, op_call_at},
    {0x8007, op_call_condition},
    {0x8008, op_callstart},
    {0x8009, op_exec},
    {0x800A, op_spawn},
    {0x800B, op_fork},
    {0x800C, op_a_to_d},
    {0x800D, op_d_to_a},
    {0x800E, op_exit},
    {0x800F, op_detach},
    {0x8010, op_exit_prog},
    {0x8011, op_stop_prog},
    {0x8012, op_fetch_global},
    {0x8013, op_store_global},
    {0x8014, op_fetch_external},
    {0x8015, op_store_external},
    {0x8016, op_export_var},
    {0x8017, op_export_proc},
    {0x8018, op_swap},
    {0x8019, op_swapa},
    {0x801A, op_pop},
    {0x801B, op_dup},
    {0x801C, op_pop_return},
    {0x801D, op_pop_exit},
    {0x801E, op_pop_address},
    {0x801F, op_pop_flags},
    {0x8020, op_pop_flags_return},
    {0x8021, op_pop_flags_exit},
    {0x8022, op_pop_flags_return_extern},
    {0x8023, op_pop_flags_exit_extern},
    {0x8024, op_pop_flags_return_val_extern},
    {0x8025, op_pop_flags_return_val_exit},
    {0x8026, op_pop_flags_return_val_exit_extern},
    {0x8027, op_check_arg_count},
    {0x8028, op_lookup_string_proc},
    {0x8029, op_pop_base},
    {0x802A, op_pop_to_base},
    {0x802B, op_push_base},
    {0x802C, op_set_global},
    {0x802D, op_fetch_proc_address},
    {0x802E, op_dump},
    {0x802F, op_if},
    {0x8030, op_while},
    {0x8031, op_store},
    {0x8032, op_fetch},
    {0x8033, op_equal},
    {0x8034, op_not_equal},
    {0x8035, op_less_equal},
    {0x8036, op_greater_equal},
    {0x8037, op_less},
    {0x8038, op_greater},
    {0x8039, op_add},
    {0x803A, op_sub},
    {0x803B, op_mul},
    {0x803C, op_div},
    {0x803D, op_mod},
    {0x803E, op_and},
    {0x803F, op_or},
    {0x8040, op_bwand},
    {0x8041, op_bwor},
    {0x8042, op_bwxor},
    {0x8043, op_bwnot},
    {0x8044, op_floor},
    {0x8045, op_not},
    {0x8046, op_negate},
    {0x8047, op_wait},
    {0x8048, op_cancel},
    {0x8049, op_cancelall},
    {0x804A, op_critical_start},
    {0x804B, op_critical_done},
};

// ---- The two executors
//
// The plain executor reads each instruction from the image as it reaches it
// and calls its handler; it is the reference. The decoded executor runs the
// same code from a table built at load, with the hottest instructions and
// sequences done inline; it must give the same results, errors and
// instruction counts, and falls back to the plain step for anything else.

int g_engine = kEngineDecoded;
uint64_t g_instruction_count = 0;
// Bumped whenever a core slot gets another handler: decoded forms built
// before then inline handlers that no longer run, and are built again.
uint32_t g_opcode_generation = 1;

constexpr unsigned kCoreCount = sizeof kCoreOpcodes / sizeof kCoreOpcodes[0];

HOT_INLINE uint16_t load_be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Fetches, decodes and runs the instruction at pc, as the plain executor does.
void step_instruction(Program* program) {
    uint32_t pc = static_cast<uint32_t>(program->pc);
    if (pc >= static_cast<uint32_t>(program->codeSize) - 1) {
        executionError("Invalid program counter %d", program->pc);
    }
    uint16_t opcode = load_be16(program->code + pc);
    program->pc = static_cast<int32_t>(pc + 2);
    program->opcode = opcode;
    if (!(opcode & 0x8000)) executionError("Bad opcode %x %c %d.", opcode, opcode, opcode);
    unsigned slot = opcode & 0x3FFu;
    OpcodeHandler handler = slot < kOpcodeTableSize ? OpcodeTable[slot] : nullptr;
    if (handler == nullptr) executionError("Undefined opcode %x.", opcode);
    handler(program);
}

// The checks that come before every instruction of a run: false when the run
// stops here. A wait that goes on is charged and reported through *polled.
inline bool pay_instruction(Program* program, int* budget, int64_t* executed, int limit,
                            bool* polled) {
    uint16_t flags = program->flags;
    if (!(flags & PROGRAM_CRITICAL)) {
        if (*budget == 0) return false;
        if (*budget > 0) --*budget;
    }
    if ((flags & kProgramStopMask) || program->exited || program->failed) return false;
    ++g_instruction_count;
    if (limit > 0 && ++*executed > limit) executionError("Instruction limit of %d reached", limit);
    *polled = false;
    if (flags & PROGRAM_WAITING) {
        g_in_wait_check = 1;
        int keep = program->waitCheck != nullptr ? program->waitCheck(program) : 0;
        g_in_wait_check = 0;
        if (keep) {
            *polled = true;
            return true;
        }
        program->waitCheck = nullptr;
        program->flags &= static_cast<uint16_t>(~PROGRAM_WAITING);
    }
    return true;
}

void run_plain(Program* program, int budget) {
    int64_t executed = 0;
    const int limit = g_instruction_limit;
    bool polled;
    while (pay_instruction(program, &budget, &executed, limit, &polled)) {
        if (!polled) step_instruction(program);
    }
}

// ---- The decoded form
//
// One byte for every offset of the image: the operation that runs the
// instruction starting there. Since every offset has its entry, a jump to an
// address a script computed (into an operand, say) finds it at once and runs
// what the plain executor would run there. An entry may stand for a sequence
// of instructions done as one step and charged as that many; every offset
// inside the sequence keeps its own entry. Operands stay in the image and are
// read from there. The procedure table is written at run time, so code that
// overlaps it always runs through the plain step.

// clang-format off
#define DECODED_OPS(X)                                                                            \
    X(Plain) X(Noop) X(Push) X(Jmp) X(Call) X(AToD) X(DToA) X(FetchGlobal) X(StoreGlobal)         \
    X(Fetch) X(Store) X(Swap) X(Swapa) X(Pop) X(Dup) X(PopReturn) X(PopBase) X(PopToBase)         \
    X(PushBase) X(If) X(While) X(Equal) X(NotEqual) X(LessEqual) X(GreaterEqual) X(Less)          \
    X(Greater) X(Add) X(Sub) X(Mul) X(Div) X(Mod) X(Not) X(Negate)                                \
    /* push k, then the instruction that takes k */                                               \
    X(FetchK) X(StoreK) X(FetchGlobalK) X(StoreGlobalK) X(JmpK) X(CallK) X(PushBaseK)             \
    X(PushReturnK) X(EqualK) X(NotEqualK) X(LessEqualK) X(GreaterEqualK) X(LessK) X(GreaterK)     \
    X(AddK) X(SubK) X(MulK) X(DivK) X(ModK)                                                       \
    /* procedure entry and return, two locals */                                                  \
    X(Enter) X(Return) X(FetchLocals) X(CallNK)                                                   \
    /* local op k; local op k stored; local op local stored */                                    \
    X(AddLocalK) X(SubLocalK) X(MulLocalK) X(AddLocalKStore) X(SubLocalKStore) X(MulLocalKStore)  \
    X(AddLocalsStore) X(SubLocalsStore) X(MulLocalsStore)                                         \
    /* local op k stored, then a jump: the end of a counting loop */                              \
    X(AddLocalKStoreJmp) X(SubLocalKStoreJmp) X(MulLocalKStoreJmp)                                \
    /* a branch on a comparison of two locals, or of a local and k */                             \
    X(IfLocalsEqual) X(IfLocalsNotEqual) X(IfLocalsLessEqual) X(IfLocalsGreaterEqual)             \
    X(IfLocalsLess) X(IfLocalsGreater) X(IfLocalKEqual) X(IfLocalKNotEqual) X(IfLocalKLessEqual)  \
    X(IfLocalKGreaterEqual) X(IfLocalKLess) X(IfLocalKGreater)
// clang-format on

enum DecodedOp : uint8_t {
#define DECODED_ENUM(name) kOp##name,
    DECODED_OPS(DECODED_ENUM)
#undef DECODED_ENUM
        kDecodedOpCount
};
static_assert(kDecodedOpCount <= 256, "decoded operations are one byte");

}  // namespace

// What the decoded form keeps for an offset of the image: the operation
// that runs the instruction starting there, and at a push of an integer,
// what it gives the instruction after it (Decoder::operand; 0 elsewhere).
// Both sit side by side, so that one register reaches both.
struct DecodedEntry {
    int32_t arg;
    uint8_t op;
};

struct DecodedCode {
    uint32_t generation;
    uint32_t size;
    // size + 1 entries: the one at size stands for a pc that ran off the end.
    DecodedEntry* entries;
};

namespace {

// How the decoded form runs the core slots it does inline: alone, and right
// after a push of the integer it takes as its operand. Any other slot, or
// pair, runs through its handler.
struct InlineSlot {
    unsigned slot;
    DecodedOp alone;
    DecodedOp afterPush;
};

constexpr InlineSlot kInlineSlots[] = {
    {0x00, kOpNoop, kOpPlain},
    {0x01, kOpPush, kOpPlain},
    {0x04, kOpJmp, kOpJmpK},
    {0x05, kOpCall, kOpCallK},
    {0x0C, kOpAToD, kOpPlain},
    {0x0D, kOpDToA, kOpPushReturnK},
    {0x12, kOpFetchGlobal, kOpFetchGlobalK},
    {0x13, kOpStoreGlobal, kOpStoreGlobalK},
    {0x18, kOpSwap, kOpPlain},
    {0x19, kOpSwapa, kOpPlain},
    {0x1A, kOpPop, kOpPlain},
    {0x1B, kOpDup, kOpPlain},
    {0x1C, kOpPopReturn, kOpPlain},
    {0x29, kOpPopBase, kOpPlain},
    {0x2A, kOpPopToBase, kOpPlain},
    {0x2B, kOpPushBase, kOpPushBaseK},
    {0x2F, kOpIf, kOpPlain},
    {0x30, kOpWhile, kOpPlain},
    {0x31, kOpStore, kOpStoreK},
    {0x32, kOpFetch, kOpFetchK},
    {0x33, kOpEqual, kOpEqualK},
    {0x34, kOpNotEqual, kOpNotEqualK},
    {0x35, kOpLessEqual, kOpLessEqualK},
    {0x36, kOpGreaterEqual, kOpGreaterEqualK},
    {0x37, kOpLess, kOpLessK},
    {0x38, kOpGreater, kOpGreaterK},
    {0x39, kOpAdd, kOpAddK},
    {0x3A, kOpSub, kOpSubK},
    {0x3B, kOpMul, kOpMulK},
    {0x3C, kOpDiv, kOpDivK},
    {0x3D, kOpMod, kOpModK},
    {0x45, kOpNot, kOpPlain},
    {0x46, kOpNegate, kOpPlain},
};

struct SlotOps {
    DecodedOp alone[kCoreCount];
    DecodedOp afterPush[kCoreCount];
};

const SlotOps& slot_ops() {
    static const SlotOps ops = [] {
        SlotOps table{};
        for (unsigned slot = 0; slot < kCoreCount; ++slot) {
            table.alone[slot] = kOpPlain;
            table.afterPush[slot] = kOpPlain;
        }
        for (const InlineSlot& inline_slot : kInlineSlots) {
            table.alone[inline_slot.slot] = inline_slot.alone;
            table.afterPush[inline_slot.slot] = inline_slot.afterPush;
        }
        return table;
    }();
    return ops;
}

constexpr unsigned kSlotFetch = 0x32;
constexpr unsigned kSlotStore = 0x31;
constexpr unsigned kSlotFetchGlobal = 0x12;
constexpr unsigned kSlotStoreGlobal = 0x13;
constexpr unsigned kSlotIf = 0x2F;
constexpr unsigned kSlotJmp = 0x04;

// Variables an index can name on a stack; an index past them, or negative,
// gets an offset that no base can bring inside a stack.
constexpr uint32_t kStackVariables = kProgramStackSize / kProgramValueSize;
constexpr int32_t kNoVariable = 1 << 20;

bool is_compare_slot(int slot) { return slot >= 0x33 && slot <= 0x38; }
bool is_arith_slot(int slot) { return slot >= 0x39 && slot <= 0x3B; }

struct Decoder {
    const uint8_t* code;
    uint32_t size;
    // The procedure table's bytes, which change while the program runs.
    uint32_t liveStart;
    uint32_t liveEnd;

    bool fits(uint32_t at, uint32_t length) const {
        if (at > size || length > size - at) return false;
        return at + length <= liveStart || at >= liveEnd;
    }

    // The core slot of the instruction at `at` while the core handler holds
    // it and the instruction lies whole outside the live table; -1 otherwise.
    // A push answers 1 only for the four push words.
    int core_slot(uint32_t at) const {
        if (!fits(at, 2)) return -1;
        uint16_t word = load_be16(code + at);
        unsigned slot = word & 0x3FFu;
        if (!(word & 0x8000) || slot >= kCoreCount || OpcodeTable[slot] == nullptr ||
            OpcodeTable[slot] != kCoreOpcodes[slot].handler) {
            return -1;
        }
        if (slot == 1) {
            bool push_word =
                word == 0x8001 || word == VALUE_STRING || word == VALUE_FLOAT || word == VALUE_INT;
            if (!push_word || !fits(at, 6)) return -1;
        }
        return static_cast<int>(slot);
    }

    bool push_int(uint32_t at) const {
        return core_slot(at) == 1 && load_be16(code + at) == VALUE_INT;
    }

    // A push of an integer and a fetch of the local it names.
    bool fetch_local(uint32_t at) const {
        return push_int(at) && core_slot(at + 6) == static_cast<int>(kSlotFetch);
    }

    bool store_local(uint32_t at) const {
        return push_int(at) && core_slot(at + 6) == static_cast<int>(kSlotStore);
    }

    // A jump to the number the push at `at` gives lands on an offset of the
    // code, where the decoded form may go without a check.
    bool target_in_code(uint32_t at) const { return load_be32(code + at + 2) < size; }

    bool sequence(uint32_t at, std::initializer_list<unsigned> slots) const {
        for (unsigned slot : slots) {
            if (core_slot(at) != static_cast<int>(slot)) return false;
            at += 2;
        }
        return true;
    }

    // What the push of an integer at `at` gives the instruction after it, as
    // the inline operations take it: a fetch or store gets the variable's
    // offset from its base (kNoVariable for an index past any stack), any
    // other instruction the number itself.
    int32_t operand(uint32_t at) const {
        if (!push_int(at)) return 0;
        int32_t value = static_cast<int32_t>(load_be32(code + at + 2));
        int next = core_slot(at + 6);
        if (next == static_cast<int>(kSlotFetch) || next == static_cast<int>(kSlotStore) ||
            next == static_cast<int>(kSlotFetchGlobal) ||
            next == static_cast<int>(kSlotStoreGlobal)) {
            return static_cast<uint32_t>(value) < kStackVariables ? value * kProgramValueSize
                                                                  : kNoVariable;
        }
        return value;
    }

    DecodedOp decode(uint32_t at) const {
        int slot = core_slot(at);
        if (slot < 0) return kOpPlain;
        if (slot == 1) return decode_push(at);
        if (sequence(at, {0x1A, 0x01}) && push_int(at + 2) && core_slot(at + 8) == 0x2B) {
            return kOpEnter;
        }
        if (sequence(at, {0x0D, 0x2A, 0x19, 0x29, 0x0C, 0x1C})) return kOpReturn;
        return slot_ops().alone[slot];
    }

    DecodedOp decode_push(uint32_t at) const {
        if (!push_int(at)) return kOpPush;
        if (push_int(at + 6)) {
            // push L, then a comparison of a local with a local or with k,
            // then `if`.
            int compare = core_slot(at + 22);
            if (fetch_local(at + 6) && fetch_local(at + 14) && is_compare_slot(compare) &&
                core_slot(at + 24) == static_cast<int>(kSlotIf) && target_in_code(at)) {
                return static_cast<DecodedOp>(kOpIfLocalsEqual + (compare - 0x33));
            }
            compare = core_slot(at + 20);
            if (fetch_local(at + 6) && push_int(at + 14) && is_compare_slot(compare) &&
                core_slot(at + 22) == static_cast<int>(kSlotIf) && target_in_code(at)) {
                return static_cast<DecodedOp>(kOpIfLocalKEqual + (compare - 0x33));
            }
        }
        if (push_int(at + 6) && core_slot(at + 12) == 0x05) return kOpCallNK;
        if (fetch_local(at)) {
            int arith = core_slot(at + 16);
            if (fetch_local(at + 8) && is_arith_slot(arith) && store_local(at + 18)) {
                return static_cast<DecodedOp>(kOpAddLocalsStore + (arith - 0x39));
            }
            arith = core_slot(at + 14);
            if (push_int(at + 8) && is_arith_slot(arith)) {
                if (store_local(at + 16)) {
                    if (push_int(at + 24) && core_slot(at + 30) == static_cast<int>(kSlotJmp) &&
                        target_in_code(at + 24)) {
                        return static_cast<DecodedOp>(kOpAddLocalKStoreJmp + (arith - 0x39));
                    }
                    return static_cast<DecodedOp>(kOpAddLocalKStore + (arith - 0x39));
                }
                return static_cast<DecodedOp>(kOpAddLocalK + (arith - 0x39));
            }
            if (fetch_local(at + 8)) return kOpFetchLocals;
        }
        int next = core_slot(at + 6);
        if (next < 0) return kOpPush;
        DecodedOp fused = slot_ops().afterPush[next];
        if (fused == kOpJmpK && !target_in_code(at)) return kOpPush;
        return fused != kOpPlain ? fused : kOpPush;
    }
};

// Where the last of the locals an operation names ends, from its base; 0 for
// an operation that names fewer than two. Every such operation starts with
// a push of an integer, so the offset after its first byte starts no
// instruction and its operand entry is free to hold this.
int32_t locals_end(DecodedOp op, const DecodedEntry* entries, uint32_t at) {
    auto end_of = [entries, at](std::initializer_list<uint32_t> pushes) {
        int32_t last = 0;
        for (uint32_t push : pushes) {
            last = entries[at + push].arg > last ? entries[at + push].arg : last;
        }
        return last + kProgramValueSize;
    };
    if (op >= kOpIfLocalsEqual && op <= kOpIfLocalsGreater) return end_of({6, 14});
    if (op >= kOpAddLocalsStore && op <= kOpMulLocalsStore) return end_of({0, 8, 18});
    if ((op >= kOpAddLocalKStore && op <= kOpMulLocalKStore) ||
        (op >= kOpAddLocalKStoreJmp && op <= kOpMulLocalKStoreJmp)) {
        return end_of({0, 16});
    }
    if (op == kOpFetchLocals) return end_of({0, 8});
    return 0;
}

void free_decoded(Program* program) {
    DecodedCode* decoded = program->decoded;
    if (decoded == nullptr) return;
    program->decoded = nullptr;
    checkedFree(decoded->entries, kSource, __LINE__);
    checkedFree(decoded, kSource, __LINE__);
}

DecodedCode* decode_program(Program* program) {
    free_decoded(program);
    uint32_t size = static_cast<uint32_t>(program->codeSize);
    DecodedCode* decoded =
        static_cast<DecodedCode*>(checkedMalloc(sizeof(DecodedCode), kSource, __LINE__));
    decoded->generation = g_opcode_generation;
    decoded->size = size;
    decoded->entries = static_cast<DecodedEntry*>(
        checkedMalloc(sizeof(DecodedEntry) * (size + 1), kSource, __LINE__));
    Decoder decoder{program->code, size, kProcedureCountOffset,
                    static_cast<uint32_t>(program->identifiers - program->code)};
    for (uint32_t at = 0; at < size; ++at) {
        decoded->entries[at].op = decoder.decode(at);
        decoded->entries[at].arg = decoder.operand(at);
    }
    for (uint32_t at = 0; at + 1 < size; ++at) {
        int32_t end =
            locals_end(static_cast<DecodedOp>(decoded->entries[at].op), decoded->entries, at);
        if (end > 0) decoded->entries[at + 1].arg = end;
    }
    decoded->entries[size] = {0, kOpPlain};
    program->decoded = decoded;
    return decoded;
}

// ---- Inline operations of the decoded executor
//
// Each takes its instruction, or its whole sequence, only in the common case,
// and checks everything the plain handlers would check before it changes
// anything; otherwise the instruction runs through the plain step.

// Offsets into a stack are never negative where these are used; in a full
// register, they index as they are.
HOT_INLINE uint16_t type_at(const uint8_t* stack, size_t end) {
    uint16_t type;
    std::memcpy(&type, stack + end - 2, 2);
    return type;
}

HOT_INLINE int32_t word_at(const uint8_t* stack, size_t end) {
    int32_t word;
    std::memcpy(&word, stack + end - 6, 4);
    return word;
}

HOT_INLINE void put_value(uint8_t* stack, size_t at, int32_t word, uint16_t type) {
    std::memcpy(stack + at, &word, 4);
    std::memcpy(stack + at + 4, &type, 2);
}

HOT_INLINE int32_t immediate(const uint8_t* code, uint32_t at) {
    return static_cast<int32_t>(load_be32(code + at));
}

HOT_INLINE float as_float(int32_t word) {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

// A frame or globals base as the variable look-ups take it: the offset, or a
// number past any stack when the base is unset or not on a value.
constexpr uint32_t kNoBase = uint32_t{1} << 31;

HOT_INLINE uint32_t variable_base(int32_t base) {
    return base >= 0 && base % kProgramValueSize == 0 ? static_cast<uint32_t>(base) : kNoBase;
}

// The slot of variable index from base when it lies whole inside the first
// `used` bytes (never negative); -1 otherwise.
HOT_INLINE int32_t fast_slot(size_t base, int32_t index, int32_t used) {
    uint64_t slot = base + static_cast<uint64_t>(static_cast<uint32_t>(index)) * kProgramValueSize;
    return slot + kProgramValueSize <= static_cast<uint64_t>(used) ? static_cast<int32_t>(slot)
                                                                   : -1;
}

HOT_INLINE bool is_number_type(uint16_t type) { return type == VALUE_INT || type == VALUE_FLOAT; }

// a op b as `add`, `sub` and `mul` compute it for two integers.
template <ArithOp Op, bool IsAdd>
HOT_INLINE void int_arith(int32_t a, int32_t b, int32_t* word, uint16_t* type) {
    if (IsAdd) {
        int64_t sum = static_cast<int64_t>(a) + b;
        if (sum < -INT32_MAX || sum > INT32_MAX) {
            *word = float_bits(static_cast<float>(static_cast<double>(sum)));
            *type = VALUE_FLOAT;
        } else {
            *word = static_cast<int32_t>(sum);
            *type = VALUE_INT;
        }
        return;
    }
    uint32_t ua = static_cast<uint32_t>(a);
    uint32_t ub = static_cast<uint32_t>(b);
    *word = static_cast<int32_t>(Op == kSub ? ua - ub : ua * ub);
    *type = VALUE_INT;
}

// The float a op b when either number is a float; false when either is not
// a number.
template <ArithOp Op, bool IsAdd>
HOT_INLINE bool float_result(uint16_t ta, int32_t a, uint16_t tb, int32_t b, int32_t* word) {
    if (!is_number_type(ta) || !is_number_type(tb)) return false;
    float fa = ta == VALUE_FLOAT ? as_float(a) : static_cast<float>(a);
    float fb = tb == VALUE_FLOAT ? as_float(b) : static_cast<float>(b);
    *word = float_bits(IsAdd ? fa + fb : float_arith(Op, fa, fb));
    return true;
}

// a against b as the comparisons compare two numbers; false when either is
// not an integer or a float.
template <CompareOp Op>
HOT_INLINE bool number_compare(uint16_t ta, int32_t a, uint16_t tb, int32_t b, bool* result) {
    if (ta == VALUE_INT && tb == VALUE_INT) {
        *result = apply_compare(Op, a, b);
        return true;
    }
    if (!is_number_type(ta) || !is_number_type(tb)) return false;
    float fa = ta == VALUE_FLOAT ? as_float(a) : static_cast<float>(a);
    float fb = tb == VALUE_FLOAT ? as_float(b) : static_cast<float>(b);
    *result = apply_compare(Op, fa, fb);
    return true;
}

// store and store_global after their checks: the value at `from` (popped,
// losing its reference) replaces the variable at `at` (whose reference goes),
// and gains the variable's reference.
HOT_INLINE void store_from(Program* program, uint8_t* ds, size_t at, size_t from) {
    uint16_t type = type_at(ds, from + 6);
    int32_t word = word_at(ds, from + 6);
    if (type == VALUE_DYNAMIC_STRING) drop_ref(program, word);
    uint16_t old = type_at(ds, at + 6);
    if (old == VALUE_DYNAMIC_STRING) drop_ref(program, word_at(ds, at + 6));
    put_value(ds, at, word, type);
    if (type == VALUE_DYNAMIC_STRING) add_ref(program, word);
}

// A number stored into a variable whose old value loses its reference.
HOT_INLINE void store_number(Program* program, uint8_t* ds, size_t at, int32_t word,
                             uint16_t type) {
    uint16_t old = type_at(ds, at + 6);
    if (old == VALUE_DYNAMIC_STRING) drop_ref(program, word_at(ds, at + 6));
    put_value(ds, at, word, type);
}

HOT_INLINE void copy_value(Program* program, uint8_t* ds, size_t to, size_t from) {
    std::memcpy(ds + to, ds + from, kProgramValueSize);
    if (type_at(ds, to + 6) == VALUE_DYNAMIC_STRING) add_ref(program, word_at(ds, to + 6));
}

// store of a heap string that was pushed just before: the push's reference,
// the pop's drop, the old value's drop and the variable's reference.
HOT_INLINE void store_pushed_string(Program* program, uint8_t* ds, size_t at, int32_t offset) {
    add_ref(program, offset);
    drop_ref(program, offset);
    uint16_t old = type_at(ds, at + 6);
    if (old == VALUE_DYNAMIC_STRING) drop_ref(program, word_at(ds, at + 6));
    put_value(ds, at, offset, VALUE_DYNAMIC_STRING);
    add_ref(program, offset);
}

// The reference a dynamic string gains when pushed and loses when popped.
HOT_INLINE void pushed_ref(Program* program, uint16_t type, int32_t word) {
    if (type == VALUE_DYNAMIC_STRING) add_ref(program, word);
}

HOT_INLINE void popped_ref(Program* program, uint16_t type, int32_t word) {
    if (type == VALUE_DYNAMIC_STRING) drop_ref(program, word);
}

HOT_INLINE bool is_string_type(uint16_t type) {
    return type == VALUE_STRING || type == VALUE_DYNAMIC_STRING;
}

// Two strings compared as the comparisons compare them once both are
// popped (b's reference dropped first, then a's), after fetches of both
// when `fetched` (which gave each a reference first). False, with nothing
// changed, when either is not a string or names a text outside its table:
// the handler reports that.
template <CompareOp Op>
HOT_INLINE bool string_compare(Program* program, uint16_t ta, int32_t a, uint16_t tb, int32_t b,
                               bool fetched, bool* result) {
    if (!is_string_type(ta) || !is_string_type(tb)) return false;
    bool bad_a;
    bool bad_b;
    const char* text_a = program_text(program, ta, a, &bad_a);
    const char* text_b = program_text(program, tb, b, &bad_b);
    if (bad_a || bad_b) return false;
    *result = apply_compare(Op, text_sign(text_a, text_b), 0);
    if (fetched) {
        pushed_ref(program, ta, a);
        pushed_ref(program, tb, b);
    }
    popped_ref(program, tb, b);
    popped_ref(program, ta, a);
    return true;
}

enum ConcatOutcome { kConcatUntouched, kConcatDone, kConcatFailed };

// `add` of a string and a string or a number as its handler does it once
// both are popped (b's reference dropped first, then a's), after fetches of
// both when `fetched`: kConcatDone with the offset of the entry holding the
// text; kConcatUntouched, with nothing changed, when the operands do not
// concatenate or a string names a text outside its table; kConcatFailed
// with the error text, after the drops, when the heap refuses the text.
__attribute__((noinline)) ConcatOutcome concatenate(Program* program, uint16_t ta, int32_t a,
                                                    uint16_t tb, int32_t b, bool fetched,
                                                    int32_t* offset, const char** error) {
    uint16_t ma = masked_type(ta);
    uint16_t mb = masked_type(tb);
    if ((ma != VALUE_STRING && mb != VALUE_STRING) || !is_concatenation_operand(ma) ||
        !is_concatenation_operand(mb)) {
        return kConcatUntouched;
    }
    TextPiece left;
    TextPiece right;
    if (!fill_piece(program, ta, a, &left) || !fill_piece(program, tb, b, &right)) {
        return kConcatUntouched;
    }
    if (fetched) {
        pushed_ref(program, ta, a);
        pushed_ref(program, tb, b);
    }
    popped_ref(program, tb, b);
    popped_ref(program, ta, a);
    *error = add_concatenation(program, left, right, offset);
    return *error == nullptr ? kConcatDone : kConcatFailed;
}

constexpr uint32_t kNoLast = UINT32_MAX;
constexpr int kUnlimited = INT_MAX - 1;
constexpr int64_t kUncountedRoom = int64_t{1} << 62;
constexpr int32_t kStackLimit = kProgramStackSize;

#if defined(__GNUC__) && !defined(DUNMARL2_PORTABLE_DISPATCH)
#define DECODED_THREADED 1
#else
#define DECODED_THREADED 0
#endif

// Runs from pc while nothing changes what the checks before each instruction
// look at, with room for `extra` instructions after the one already paid for;
// returns how many of them it used. The registers live in locals and go back
// into the program whenever it leaves or calls out.
//
// A streak Counted by the budget stops where the room ends; one that is not
// (a critical program or a host call, without a cap) counts what it runs
// only for the total, with room that never runs out.
template <bool Counted>
int64_t run_decoded_streak(Program* program, DecodedCode* decoded, uint16_t flags, int extra) {
#if DECODED_THREADED
    static void* const kLabels[] = {
#define DECODED_LABEL(name) &&op_##name,
        DECODED_OPS(DECODED_LABEL)
#undef DECODED_LABEL
    };
#define CASE(name) op_##name:
#define DISPATCH() goto* kLabels[ent[pc].op]
#else
#define CASE(name) case kOp##name:
#define DISPATCH() goto dispatch
#endif
// The slot of a variable the code names, `off` from its base, when it lies
// whole inside the first `used` bytes of the stack; else the plain step. The
// decoded form keeps the offset (kNoVariable for an index no stack can
// hold), so the sum cannot wrap.
#define SLOT(name, base, off, used)                          \
    const size_t name = (base) + static_cast<uint32_t>(off); \
    if (name + kProgramValueSize > static_cast<size_t>(used)) goto plain;
// The locals an operation names all lie inside the first `top` bytes of the
// stack: the decoder keeps where the last of them ends beside the
// operation's first push, at an offset where no instruction can start.
#define LOCALS_FIT() \
    if (frame_base + static_cast<uint32_t>(ent[pc + 1].arg) > static_cast<size_t>(top)) goto plain;
#define LOCAL(name, off) const size_t name = frame_base + static_cast<uint32_t>(off)
// Lets the operation go on when the run has room for its n instructions;
// otherwise its first instruction runs alone.
#define NEED(n) \
    if (Counted && avail < (n)) goto plain
#define DONE(n, length, lastAt) \
    do {                        \
        avail -= (n);           \
        last = pc + (lastAt);   \
        pc += (length);         \
        DISPATCH();             \
    } while (0)
// A script error inside the operation, after its first `charged`
// instructions, the last of them at pc + at: the program as the plain steps
// leave it there, data top included.
#define FAIL(charged, at, dataTopThen, error)                          \
    do {                                                               \
        avail -= (charged);                                            \
        program->pc = static_cast<int32_t>(pc + (at) + 2);             \
        program->dataTop = (dataTopThen);                              \
        program->returnTop = rtop;                                     \
        program->opcode = load_be16(code + pc + (at));                 \
        g_instruction_count += static_cast<uint64_t>(counted - avail); \
        executionError("%s", error);                                   \
    } while (0)
#define JUMP(n, lastAt, target)             \
    do {                                    \
        avail -= (n);                       \
        last = pc + (lastAt);               \
        pc = static_cast<uint32_t>(target); \
        if (pc >= size) goto plain;         \
        DISPATCH();                         \
    } while (0)
// A jump to an address in the code, which the decoder made sure of.
#define JUMP_IN_CODE(n, lastAt, target)     \
    do {                                    \
        avail -= (n);                       \
        last = pc + (lastAt);               \
        pc = static_cast<uint32_t>(target); \
        DISPATCH();                         \
    } while (0)

    uint8_t* const code = program->code;
    const DecodedEntry* const ent = decoded->entries;
    const uint32_t size = decoded->size;
    uint8_t* const ds = program->dataStack;
    uint8_t* const rs = program->returnStack;
    // Registers in full machine words, so that they index as they are.
    size_t pc = static_cast<uint32_t>(program->pc);
    int64_t top = program->dataTop;
    int64_t rtop = program->returnTop;
    // The frame and globals stay in the program; the streak keeps their
    // bases in the form the look-ups take.
    size_t frame_base = variable_base(program->frame);
    size_t globals_base = variable_base(program->globals);
    uint32_t last = kNoLast;
    const int64_t room = Counted ? int64_t{extra} + 1 : kUncountedRoom;
    int64_t avail = room;
    // The first instruction was counted by the caller.
    int64_t counted = room - 1;

    if (pc >= size) goto plain;
#if DECODED_THREADED
    DISPATCH();
    {
#else
dispatch:
    switch (static_cast<DecodedOp>(ent[pc].op)) {
#endif

        // Anything the decoded form does not do inline, and any case an inline
        // operation leaves: one instruction through the plain step.
        CASE(Plain) { goto plain; }

        CASE(Noop) {
            NEED(1);
            DONE(1, 2, 0);
        }

        CASE(Push) {
            NEED(1);
            if (top + kProgramValueSize >= kStackLimit) goto plain;
            put_value(ds, top, immediate(code, pc + 2), load_be16(code + pc));
            top += kProgramValueSize;
            DONE(1, 6, 0);
        }

        CASE(Jmp) {
            NEED(1);
            if (top < 6 || masked_type(type_at(ds, top)) != VALUE_INT) goto plain;
            int32_t target = word_at(ds, top);
            top -= 6;
            JUMP(1, 0, target);
        }

        CASE(Call) {
            NEED(1);
            if (top < 6 || masked_type(type_at(ds, top)) != VALUE_INT) goto plain;
            int32_t index = word_at(ds, top);
            if (index < 0 || index >= program->procedureCount) goto plain;
            uint32_t entry = entry_field(program, index, kEntryFlags);
            if (entry & PROCEDURE_IMPORTED) goto plain;
            top -= 6;
            int32_t body = static_cast<int32_t>(entry_field(program, index, kEntryBody));
            if (entry & PROCEDURE_CRITICAL) {
                // The instructions after it are not charged: the checks see that.
                program->flags |= PROGRAM_CRITICAL;
                avail -= 1;
                last = pc;
                pc = static_cast<uint32_t>(body);
                goto leave;
            }
            JUMP(1, 0, body);
        }

        CASE(AToD) {
            NEED(1);
            if (rtop < 6 || type_at(rs, rtop) == VALUE_DYNAMIC_STRING ||
                top + kProgramValueSize >= kStackLimit) {
                goto plain;
            }
            std::memcpy(ds + top, rs + rtop - 6, 6);
            rtop -= 6;
            top += 6;
            DONE(1, 2, 0);
        }

        CASE(DToA) {
            NEED(1);
            if (top < 6 || type_at(ds, top) == VALUE_DYNAMIC_STRING ||
                rtop + kProgramValueSize >= kStackLimit) {
                goto plain;
            }
            std::memcpy(rs + rtop, ds + top - 6, 6);
            rtop += 6;
            top -= 6;
            DONE(1, 2, 0);
        }

// fetch and fetch_global, store and store_global: the same work from
// another base (fetch alone checks its index's type).
#define VARIABLE_OPS(fetch, store, base, index_ok)                         \
    CASE(fetch) {                                                          \
        NEED(1);                                                           \
        if (top < 6 || !(index_ok)) goto plain;                            \
        int32_t at = fast_slot(base, word_at(ds, top), top - 6);           \
        if (at < 0) goto plain;                                            \
        copy_value(program, ds, top - 6, at);                              \
        DONE(1, 2, 0);                                                     \
    }                                                                      \
    CASE(store) {                                                          \
        NEED(1);                                                           \
        if (top < 12 || type_at(ds, top) == VALUE_DYNAMIC_STRING) {        \
            goto plain;                                                    \
        }                                                                  \
        int32_t at = fast_slot(base, word_at(ds, top), top - 12);          \
        if (at < 0) goto plain;                                            \
        store_from(program, ds, at, top - 12);                             \
        top -= 12;                                                         \
        DONE(1, 2, 0);                                                     \
    }                                                                      \
    CASE(fetch##K) {                                                       \
        NEED(2);                                                           \
        if (top + kProgramValueSize >= kStackLimit) goto plain;            \
        SLOT(at, base, ent[pc].arg, top);                                  \
        copy_value(program, ds, top, at);                                  \
        top += 6;                                                          \
        DONE(2, 8, 6);                                                     \
    }                                                                      \
    CASE(store##K) {                                                       \
        NEED(2);                                                           \
        if (top < 6 || top + kProgramValueSize >= kStackLimit) goto plain; \
        SLOT(at, base, ent[pc].arg, top - 6);                              \
        store_from(program, ds, at, top - 6);                              \
        top -= 6;                                                          \
        DONE(2, 8, 6);                                                     \
    }

        VARIABLE_OPS(Fetch, Store, frame_base, type_at(ds, top) == VALUE_INT)
        VARIABLE_OPS(FetchGlobal, StoreGlobal, globals_base,
                     type_at(ds, top) != VALUE_DYNAMIC_STRING)
#undef VARIABLE_OPS

// swap and swapa: the two top values trade places when neither is a heap
// string (whose references the handlers move one by one).
#define SWAP_OP(name, stack, stackTop)                                           \
    CASE(name) {                                                                 \
        NEED(1);                                                                 \
        if (stackTop < 12 || type_at(stack, stackTop) == VALUE_DYNAMIC_STRING || \
            type_at(stack, stackTop - 6) == VALUE_DYNAMIC_STRING) {              \
            goto plain;                                                          \
        }                                                                        \
        uint8_t held[6];                                                         \
        std::memcpy(held, stack + stackTop - 6, 6);                              \
        std::memcpy(stack + stackTop - 6, stack + stackTop - 12, 6);             \
        std::memcpy(stack + stackTop - 12, held, 6);                             \
        DONE(1, 2, 0);                                                           \
    }

        SWAP_OP(Swap, ds, top)
        SWAP_OP(Swapa, rs, rtop)
#undef SWAP_OP

        CASE(Pop) {
            NEED(1);
            if (top < 6) goto plain;
            if (type_at(ds, top) == VALUE_DYNAMIC_STRING) {
                drop_ref(program, word_at(ds, top));
            }
            top -= 6;
            DONE(1, 2, 0);
        }

        CASE(Dup) {
            NEED(1);
            if (top < 6 || type_at(ds, top) == VALUE_DYNAMIC_STRING ||
                top + kProgramValueSize >= kStackLimit) {
                goto plain;
            }
            std::memcpy(ds + top, ds + top - 6, 6);
            top += 6;
            DONE(1, 2, 0);
        }

        CASE(PopReturn) {
            NEED(1);
            if (rtop < 6 || type_at(rs, rtop) == VALUE_DYNAMIC_STRING) goto plain;
            int32_t target = word_at(rs, rtop);
            rtop -= 6;
            JUMP(1, 0, target);
        }

        CASE(PopBase) {
            NEED(1);
            if (rtop < 6 || type_at(rs, rtop) != VALUE_INT) goto plain;
            program->frame = word_at(rs, rtop);
            frame_base = variable_base(program->frame);
            rtop -= 6;
            DONE(1, 2, 0);
        }

        CASE(PopToBase) {
            NEED(1);
            if (frame_base > static_cast<uint64_t>(top)) goto plain;
            int32_t frame = static_cast<int32_t>(frame_base);
            if ((top - frame) % kProgramValueSize != 0) goto plain;
            for (int32_t at = top; at > frame; at -= 6) {
                if (type_at(ds, at) == VALUE_DYNAMIC_STRING) {
                    drop_ref(program, word_at(ds, at));
                }
            }
            top = frame;
            DONE(1, 2, 0);
        }

// push_base's work once its count is known: the frame base goes on the
// return stack and the `count` values below `below` become the locals.
#define ENTER_FRAME(count, below)                                                     \
    {                                                                                 \
        int64_t base = static_cast<int64_t>(below) - static_cast<int64_t>(count) * 6; \
        if ((count) < 0 || base < 0) goto plain;                                      \
        put_value(rs, rtop, program->frame, VALUE_INT);                               \
        rtop += 6;                                                                    \
        program->frame = static_cast<int32_t>(base);                                  \
        frame_base = variable_base(program->frame);                                   \
    }

        CASE(PushBase) {
            NEED(1);
            if (top < 6 || type_at(ds, top) == VALUE_DYNAMIC_STRING ||
                rtop + kProgramValueSize >= kStackLimit) {
                goto plain;
            }
            int32_t count = word_at(ds, top);
            ENTER_FRAME(count, top - 6);
            top -= 6;
            DONE(1, 2, 0);
        }

        CASE(If) {
            NEED(1);
            if (top < 12 || type_at(ds, top) == VALUE_DYNAMIC_STRING ||
                type_at(ds, top - 6) == VALUE_DYNAMIC_STRING) {
                goto plain;
            }
            int32_t condition = word_at(ds, top);
            int32_t target = word_at(ds, top - 6);
            top -= 12;
            if (condition == 0) JUMP(1, 0, target);
            DONE(1, 2, 0);
        }

        CASE(While) {
            NEED(1);
            if (top < 6 || type_at(ds, top) == VALUE_DYNAMIC_STRING) goto plain;
            if (word_at(ds, top) != 0) {
                top -= 6;
                DONE(1, 2, 0);
            }
            if (top < 12 || type_at(ds, top - 6) == VALUE_DYNAMIC_STRING) goto plain;
            int32_t target = word_at(ds, top - 6);
            top -= 12;
            JUMP(1, 0, target);
        }

// Each comparison takes two integers at once; other operands (floats,
// strings) go to a second label of the operation, which starts over.
#define COMPARE_OP(name, op)                                                                \
    CASE(name) {                                                                            \
        NEED(1);                                                                            \
        if (top < 12) goto plain;                                                           \
        if (type_at(ds, top - 6) != VALUE_INT || type_at(ds, top) != VALUE_INT) {           \
            goto name##_mixed;                                                              \
        }                                                                                   \
        put_value(ds, top - 12, apply_compare(op, word_at(ds, top - 6), word_at(ds, top)),  \
                  VALUE_INT);                                                               \
        top -= 6;                                                                           \
        DONE(1, 2, 0);                                                                      \
    }                                                                                       \
    name##_mixed : COLD_LABEL;                                                              \
    {                                                                                       \
        uint16_t ta = type_at(ds, top - 6);                                                 \
        uint16_t tb = type_at(ds, top);                                                     \
        int32_t wa = word_at(ds, top - 6);                                                  \
        int32_t wb = word_at(ds, top);                                                      \
        bool result;                                                                        \
        if (!number_compare<op>(ta, wa, tb, wb, &result) &&                                 \
            !string_compare<op>(program, ta, wa, tb, wb, false, &result)) {                 \
            goto plain;                                                                     \
        }                                                                                   \
        put_value(ds, top - 12, result ? 1 : 0, VALUE_INT);                                 \
        top -= 6;                                                                           \
        DONE(1, 2, 0);                                                                      \
    }                                                                                       \
    CASE(name##K) {                                                                         \
        NEED(2);                                                                            \
        if (top < 6 || top + kProgramValueSize >= kStackLimit) goto plain;                  \
        bool result;                                                                        \
        if (!number_compare<op>(type_at(ds, top), word_at(ds, top), VALUE_INT, ent[pc].arg, \
                                &result)) {                                                 \
            goto plain;                                                                     \
        }                                                                                   \
        put_value(ds, top - 6, result ? 1 : 0, VALUE_INT);                                  \
        DONE(2, 8, 6);                                                                      \
    }                                                                                       \
    /* push L, fetch a, fetch b, compare, if */                                             \
    CASE(IfLocals##name) {                                                                  \
        NEED(7);                                                                            \
        if (top + 3 * kProgramValueSize >= kStackLimit) goto plain;                         \
        LOCALS_FIT();                                                                       \
        LOCAL(a, ent[pc + 6].arg);                                                          \
        LOCAL(b, ent[pc + 14].arg);                                                         \
        if (type_at(ds, a + 6) != VALUE_INT || type_at(ds, b + 6) != VALUE_INT) {           \
            goto IfLocals##name##_mixed;                                                    \
        }                                                                                   \
        if (!apply_compare(op, word_at(ds, a + 6), word_at(ds, b + 6))) {                   \
            JUMP_IN_CODE(7, 24, ent[pc].arg);                                               \
        }                                                                                   \
        DONE(7, 26, 24);                                                                    \
    }                                                                                       \
    IfLocals##name##_mixed : COLD_LABEL;                                                    \
    {                                                                                       \
        LOCALS_FIT();                                                                       \
        LOCAL(a, ent[pc + 6].arg);                                                          \
        LOCAL(b, ent[pc + 14].arg);                                                         \
        uint16_t ta = type_at(ds, a + 6);                                                   \
        uint16_t tb = type_at(ds, b + 6);                                                   \
        int32_t wa = word_at(ds, a + 6);                                                    \
        int32_t wb = word_at(ds, b + 6);                                                    \
        bool result;                                                                        \
        if (!number_compare<op>(ta, wa, tb, wb, &result) &&                                 \
            !string_compare<op>(program, ta, wa, tb, wb, true, &result)) {                  \
            goto plain;                                                                     \
        }                                                                                   \
        if (!result) JUMP_IN_CODE(7, 24, ent[pc].arg);                                      \
        DONE(7, 26, 24);                                                                    \
    }                                                                                       \
    /* push L, fetch a, push k, compare, if */                                              \
    CASE(IfLocalK##name) {                                                                  \
        NEED(6);                                                                            \
        if (top + 3 * kProgramValueSize >= kStackLimit) goto plain;                         \
        SLOT(a, frame_base, ent[pc + 6].arg, top);                                          \
        uint16_t ta = type_at(ds, a + 6);                                                   \
        int32_t wa = word_at(ds, a + 6);                                                    \
        bool result;                                                                        \
        if (ta == VALUE_INT) {                                                              \
            result = apply_compare(op, wa, ent[pc + 14].arg);                               \
        } else if (!number_compare<op>(ta, wa, VALUE_INT, ent[pc + 14].arg, &result)) {     \
            goto plain;                                                                     \
        }                                                                                   \
        if (!result) JUMP_IN_CODE(6, 22, ent[pc].arg);                                      \
        DONE(6, 24, 22);                                                                    \
    }

        COMPARE_OP(Equal, kEqual)
        COMPARE_OP(NotEqual, kNotEqual)
        COMPARE_OP(LessEqual, kLessEqual)
        COMPARE_OP(GreaterEqual, kGreaterEqual)
        COMPARE_OP(Less, kLess)
        COMPARE_OP(Greater, kGreater)
#undef COMPARE_OP

// Computes r = a op b for two numbers and runs `then` with it: the integer
// and the float case each get their own copy of what follows, so that
// neither waits on the other.
// Two operands that are not both numbers run `otherwise`, which may take
// them; if it does not, the plain step does.
#define ARITH_THEN(op, isAdd, ta, a, tb, b, then, otherwise)                                \
    {                                                                                       \
        int32_t word;                                                                       \
        uint16_t type;                                                                      \
        if ((ta) == VALUE_INT && (tb) == VALUE_INT) {                                       \
            int_arith<op, isAdd>(a, b, &word, &type);                                       \
            then;                                                                           \
        }                                                                                   \
        if ((ta) == VALUE_FLOAT && (tb) == VALUE_INT) {                                     \
            /* a float that gathers integers */                                             \
            float fb = static_cast<float>(b);                                               \
            word = float_bits(isAdd ? as_float(a) + fb : float_arith(op, as_float(a), fb)); \
            type = VALUE_FLOAT;                                                             \
            then;                                                                           \
        }                                                                                   \
        if (!float_result<op, isAdd>(ta, a, tb, b, &word)) {                                \
            otherwise;                                                                      \
            goto plain;                                                                     \
        }                                                                                   \
        type = VALUE_FLOAT;                                                                 \
        then;                                                                               \
    }

// `add` of a string: `done` runs with the new text's offset once the
// references are as the plain steps leave them; a heap that refuses the
// text ends the run there, `failAt` being where the plain steps would.
#define CONCATENATE(isAdd, ta, a, tb, b, fetched, failCharged, failAt, failTop, done)         \
    if (isAdd) {                                                                              \
        int32_t offset = 0;                                                                   \
        const char* error = nullptr;                                                          \
        ConcatOutcome outcome = concatenate(program, ta, a, tb, b, fetched, &offset, &error); \
        if (outcome == kConcatFailed) FAIL(failCharged, failAt, failTop, error);              \
        if (outcome == kConcatDone) done;                                                     \
    }

// fetch a, push k, op, store c, as the first n instructions of an
// operation that then does `finish`.
#define LOCAL_K_STORE(caseName, op, isAdd, n, finish)               \
    CASE(caseName) {                                                \
        NEED(n);                                                    \
        if (top + 2 * kProgramValueSize >= kStackLimit) goto plain; \
        LOCALS_FIT();                                               \
        LOCAL(a, ent[pc].arg);                                      \
        LOCAL(c, ent[pc + 16].arg);                                 \
        uint16_t ta = type_at(ds, a + 6);                           \
        int32_t wa = word_at(ds, a + 6);                            \
        int32_t k = ent[pc + 8].arg;                                \
        ARITH_THEN(op, isAdd, ta, wa, VALUE_INT, k,                 \
                   {                                                \
                       store_number(program, ds, c, word, type);    \
                       finish;                                      \
                   },                                               \
                   {})                                              \
    }

// The operands of fetch a, fetch b, op, store c: both values and c's slot.
#define TWO_LOCALS_AND_C()            \
    LOCALS_FIT();                     \
    LOCAL(a, ent[pc].arg);            \
    LOCAL(b, ent[pc + 8].arg);        \
    LOCAL(c, ent[pc + 18].arg);       \
    uint16_t ta = type_at(ds, a + 6); \
    uint16_t tb = type_at(ds, b + 6); \
    int32_t wa = word_at(ds, a + 6);  \
    int32_t wb = word_at(ds, b + 6)

#define ARITH_OP(name, op, isAdd)                                                            \
    CASE(name) {                                                                             \
        NEED(1);                                                                             \
        if (top < 12) goto plain;                                                            \
        uint16_t ta = type_at(ds, top - 6);                                                  \
        uint16_t tb = type_at(ds, top);                                                      \
        int32_t wa = word_at(ds, top - 6);                                                   \
        int32_t wb = word_at(ds, top);                                                       \
        ARITH_THEN(                                                                          \
            op, isAdd, ta, wa, tb, wb,                                                       \
            {                                                                                \
                put_value(ds, top - 12, word, type);                                         \
                top -= 6;                                                                    \
                DONE(1, 2, 0);                                                               \
            },                                                                               \
            goto name##_text)                                                                \
    }                                                                                        \
    /* a string added: a second label, which starts over */                                  \
    name##_text : COLD_LABEL;                                                                \
    {                                                                                        \
        if (!(isAdd)) goto plain;                                                            \
        uint16_t ta = type_at(ds, top - 6);                                                  \
        uint16_t tb = type_at(ds, top);                                                      \
        int32_t wa = word_at(ds, top - 6);                                                   \
        int32_t wb = word_at(ds, top);                                                       \
        CONCATENATE(isAdd, ta, wa, tb, wb, false, 1, 0, top - 12, {                          \
            put_value(ds, top - 12, offset, VALUE_DYNAMIC_STRING);                           \
            add_ref(program, offset);                                                        \
            top -= 6;                                                                        \
            DONE(1, 2, 0);                                                                   \
        });                                                                                  \
        goto plain;                                                                          \
    }                                                                                        \
    CASE(name##K) {                                                                          \
        NEED(2);                                                                             \
        if (top < 6 || top + kProgramValueSize >= kStackLimit) goto plain;                   \
        uint16_t ta = type_at(ds, top);                                                      \
        int32_t wa = word_at(ds, top);                                                       \
        int32_t k = ent[pc].arg;                                                             \
        ARITH_THEN(op, isAdd, ta, wa, VALUE_INT, k,                                          \
                   {                                                                         \
                       put_value(ds, top - 6, word, type);                                   \
                       DONE(2, 8, 6);                                                        \
                   },                                                                        \
                   {})                                                                       \
    }                                                                                        \
    /* fetch a, push k, op */                                                                \
    CASE(name##LocalK) {                                                                     \
        NEED(4);                                                                             \
        if (top + 2 * kProgramValueSize >= kStackLimit) goto plain;                          \
        SLOT(a, frame_base, ent[pc].arg, top);                                               \
        uint16_t ta = type_at(ds, a + 6);                                                    \
        int32_t wa = word_at(ds, a + 6);                                                     \
        int32_t k = ent[pc + 8].arg;                                                         \
        ARITH_THEN(op, isAdd, ta, wa, VALUE_INT, k,                                          \
                   {                                                                         \
                       put_value(ds, top, word, type);                                       \
                       top += 6;                                                             \
                       DONE(4, 16, 14);                                                      \
                   },                                                                        \
                   {})                                                                       \
    }                                                                                        \
    /* fetch a, push k, op, store c */                                                       \
    LOCAL_K_STORE(name##LocalKStore, op, isAdd, 6, DONE(6, 24, 22))                          \
    /* fetch a, push k, op, store c, push L, jmp */                                          \
    LOCAL_K_STORE(name##LocalKStoreJmp, op, isAdd, 8, JUMP_IN_CODE(8, 30, ent[pc + 24].arg)) \
    /* fetch a, fetch b, op, store c */                                                      \
    CASE(name##LocalsStore) {                                                                \
        NEED(7);                                                                             \
        if (top + 2 * kProgramValueSize >= kStackLimit) goto plain;                          \
        TWO_LOCALS_AND_C();                                                                  \
        ARITH_THEN(                                                                          \
            op, isAdd, ta, wa, tb, wb,                                                       \
            {                                                                                \
                store_number(program, ds, c, word, type);                                    \
                DONE(7, 26, 24);                                                             \
            },                                                                               \
            goto name##LocalsStore_text)                                                     \
    }                                                                                        \
    name##LocalsStore_text : COLD_LABEL;                                                     \
    {                                                                                        \
        if (!(isAdd)) goto plain;                                                            \
        TWO_LOCALS_AND_C();                                                                  \
        CONCATENATE(isAdd, ta, wa, tb, wb, true, 5, 16, top, {                               \
            store_pushed_string(program, ds, c, offset);                                     \
            DONE(7, 26, 24);                                                                 \
        });                                                                                  \
        goto plain;                                                                          \
    }

        ARITH_OP(Add, kSub, true)
        ARITH_OP(Sub, kSub, false)
        ARITH_OP(Mul, kMul, false)
#undef CONCATENATE
#undef LOCAL_K_STORE
#undef TWO_LOCALS_AND_C
#undef ARITH_THEN
#undef ARITH_OP

// Integers only, and never a divisor of 0 or -1: those are errors or
// special cases the handlers deal with.
#define DIVIDE_OP(name, expr)                                                                     \
    CASE(name) {                                                                                  \
        NEED(1);                                                                                  \
        if (top < 12 || type_at(ds, top - 6) != VALUE_INT || type_at(ds, top) != VALUE_INT) {     \
            goto plain;                                                                           \
        }                                                                                         \
        int32_t a = word_at(ds, top - 6);                                                         \
        int32_t b = word_at(ds, top);                                                             \
        if (b == 0 || b == -1) goto plain;                                                        \
        put_value(ds, top - 12, expr, VALUE_INT);                                                 \
        top -= 6;                                                                                 \
        DONE(1, 2, 0);                                                                            \
    }                                                                                             \
    CASE(name##K) {                                                                               \
        NEED(2);                                                                                  \
        if (top < 6 || top + kProgramValueSize >= kStackLimit || type_at(ds, top) != VALUE_INT) { \
            goto plain;                                                                           \
        }                                                                                         \
        int32_t a = word_at(ds, top);                                                             \
        int32_t b = ent[pc].arg;                                                                  \
        if (b == 0 || b == -1) goto plain;                                                        \
        put_value(ds, top - 6, expr, VALUE_INT);                                                  \
        DONE(2, 8, 6);                                                                            \
    }

        DIVIDE_OP(Div, a / b)
        DIVIDE_OP(Mod, a % b)
#undef DIVIDE_OP

        CASE(Not) {
            NEED(1);
            if (top < 6 || type_at(ds, top) == VALUE_DYNAMIC_STRING) goto plain;
            put_value(ds, top - 6, word_at(ds, top) == 0 ? 1 : 0, VALUE_INT);
            DONE(1, 2, 0);
        }

        CASE(Negate) {
            NEED(1);
            if (top < 6 || type_at(ds, top) == VALUE_DYNAMIC_STRING) goto plain;
            put_value(ds, top - 6,
                      static_cast<int32_t>(0u - static_cast<uint32_t>(word_at(ds, top))),
                      VALUE_INT);
            DONE(1, 2, 0);
        }

        CASE(JmpK) {
            NEED(2);
            if (top + kProgramValueSize >= kStackLimit) goto plain;
            JUMP_IN_CODE(2, 6, ent[pc].arg);
        }

// A call of an own procedure whose index, and perhaps the argument count
// before it, come from pushes just before the call.
#define CALL_OP(name, n, lastAt, counted)                                             \
    CASE(name) {                                                                      \
        NEED(n);                                                                      \
        if (top + (counted + 1) * kProgramValueSize >= kStackLimit) goto plain;       \
        int32_t index = ent[pc + lastAt - 6].arg;                                     \
        if (index < 0 || index >= program->procedureCount) goto plain;                \
        uint32_t entry = entry_field(program, index, kEntryFlags);                    \
        if (entry & PROCEDURE_IMPORTED) goto plain;                                   \
        int32_t body = static_cast<int32_t>(entry_field(program, index, kEntryBody)); \
        if (counted) {                                                                \
            put_value(ds, top, ent[pc].arg, VALUE_INT);                               \
            top += 6;                                                                 \
        }                                                                             \
        if (entry & PROCEDURE_CRITICAL) {                                             \
            program->flags |= PROGRAM_CRITICAL;                                       \
            avail -= n;                                                               \
            last = pc + lastAt;                                                       \
            pc = static_cast<uint32_t>(body);                                         \
            goto leave;                                                               \
        }                                                                             \
        JUMP(n, lastAt, body);                                                        \
    }

        // push p, call
        CALL_OP(CallK, 2, 6, 0)
        // push n, push p, call
        CALL_OP(CallNK, 3, 12, 1)
#undef CALL_OP

        CASE(PushBaseK) {
            NEED(2);
            if (top + kProgramValueSize >= kStackLimit || rtop + kProgramValueSize >= kStackLimit) {
                goto plain;
            }
            int32_t count = ent[pc].arg;
            ENTER_FRAME(count, top);
            DONE(2, 8, 6);
        }

        CASE(PushReturnK) {
            NEED(2);
            if (top + kProgramValueSize >= kStackLimit || rtop + kProgramValueSize >= kStackLimit) {
                goto plain;
            }
            put_value(rs, rtop, ent[pc].arg, VALUE_INT);
            rtop += 6;
            DONE(2, 8, 6);
        }

        // pop, push n, push_base: a procedure's entry
        CASE(Enter) {
            NEED(3);
            if (top < 6 || type_at(ds, top) == VALUE_DYNAMIC_STRING ||
                rtop + kProgramValueSize >= kStackLimit) {
                goto plain;
            }
            int32_t count = ent[pc + 2].arg;
            ENTER_FRAME(count, top - 6);
            top -= 6;
            DONE(3, 10, 8);
        }
#undef ENTER_FRAME

        // d_to_a, pop_to_base, swapa, pop_base, a_to_d, pop_return: a procedure's
        // return with the value on top
        CASE(Return) {
            NEED(6);
            if (top < 6 || type_at(ds, top) == VALUE_DYNAMIC_STRING || rtop < 12 ||
                rtop + kProgramValueSize >= kStackLimit) {
                goto plain;
            }
            int32_t rest = top - 6;
            if (frame_base > static_cast<uint64_t>(rest)) goto plain;
            int32_t frame = static_cast<int32_t>(frame_base);
            if ((rest - frame) % kProgramValueSize != 0 || type_at(rs, rtop) != VALUE_INT ||
                type_at(rs, rtop - 6) == VALUE_DYNAMIC_STRING) {
                goto plain;
            }
            uint8_t result[6];
            std::memcpy(result, ds + rest, 6);
            for (int32_t at = rest; at > frame; at -= 6) {
                if (type_at(ds, at) == VALUE_DYNAMIC_STRING) {
                    drop_ref(program, word_at(ds, at));
                }
            }
            std::memcpy(ds + frame, result, 6);
            top = frame + 6;
            program->frame = word_at(rs, rtop);
            frame_base = variable_base(program->frame);
            int32_t target = word_at(rs, rtop - 6);
            rtop -= 12;
            JUMP(6, 10, target);
        }

        // fetch a, fetch b
        CASE(FetchLocals) {
            NEED(4);
            if (top + 2 * kProgramValueSize >= kStackLimit) goto plain;
            LOCALS_FIT();
            LOCAL(a, ent[pc].arg);
            LOCAL(b, ent[pc + 8].arg);
            copy_value(program, ds, top, a);
            copy_value(program, ds, top + 6, b);
            top += 12;
            DONE(4, 16, 14);
        }

#if !DECODED_THREADED
        default:
            goto plain;
#endif
    }

plain:
    if (avail == 0) goto leave;
    --avail;
    program->pc = static_cast<int32_t>(pc);
    program->dataTop = top;
    program->returnTop = rtop;
    if (last != kNoLast) program->opcode = load_be16(code + last);
    g_instruction_count += static_cast<uint64_t>(counted - avail);
    counted = avail;
    step_instruction(program);
    // The handler may have done anything: ended or stopped the program, run
    // it again from inside, or replaced a core handler.
    if (program->flags != flags || program->exited || program->failed ||
        program->decoded != decoded || decoded->generation != g_opcode_generation) {
        goto leave_synced;
    }
    pc = static_cast<uint32_t>(program->pc);
    top = program->dataTop;
    rtop = program->returnTop;
    frame_base = variable_base(program->frame);
    globals_base = variable_base(program->globals);
    last = kNoLast;
    if (pc >= size) goto plain;
    DISPATCH();

leave:
    program->pc = static_cast<int32_t>(pc);
    program->dataTop = top;
    program->returnTop = rtop;
    if (last != kNoLast) program->opcode = load_be16(code + last);
leave_synced:
    g_instruction_count += static_cast<uint64_t>(counted - avail);
    return room - 1 - avail;
#undef CASE
#undef DISPATCH
#undef SLOT
#undef LOCALS_FIT
#undef LOCAL
#undef NEED
#undef DONE
#undef FAIL
#undef JUMP
#undef JUMP_IN_CODE
}

void run_decoded(Program* program, int budget) {
    int64_t executed = 0;
    const int limit = g_instruction_limit;
    bool polled;
    while (pay_instruction(program, &budget, &executed, limit, &polled)) {
        if (polled) continue;
        DecodedCode* decoded = program->decoded;
        if (decoded == nullptr || decoded->generation != g_opcode_generation) {
            decoded = decode_program(program);
        }
        // Room for further instructions within this streak: what the budget
        // and the cap allow after the one just paid for.
        uint16_t flags = program->flags;
        bool unbounded = (flags & PROGRAM_CRITICAL) || budget < 0;
        int64_t used;
        if (unbounded && limit <= 0) {
            used = run_decoded_streak<false>(program, decoded, flags, 0);
        } else {
            int extra = unbounded ? kUnlimited : budget;
            if (limit > 0 && limit - executed < extra) extra = static_cast<int>(limit - executed);
            used = run_decoded_streak<true>(program, decoded, flags, extra);
        }
        if (!(flags & PROGRAM_CRITICAL) && budget > 0) budget -= static_cast<int>(used);
        executed += used;
    }
}

}  // namespace

// ---- Loading and names

Program* loadProgram(const char* path) {
    XFile* file = db_fopen(path, "rb");
    if (file == nullptr) {
        report_refusal("Couldn't open %s for read\n", path);
        return nullptr;
    }
    long length = db_file_length(file);
    if (length < 0 || length > INT32_MAX - 1) {
        db_fclose(file);
        report_refusal("Couldn't read %s\n", path);
        return nullptr;
    }
    // One zero byte past the image ends any text that runs to the file's end.
    uint8_t* code = static_cast<uint8_t*>(checkedMalloc(length + 1, kSource, __LINE__));
    size_t got = length > 0 ? db_fread(code, 1, length, file) : 0;
    db_fclose(file);
    code[length] = 0;

    uint32_t size = static_cast<uint32_t>(length);
    const char* problem = nullptr;
    uint32_t count = 0;
    uint32_t identifiers = 0;
    uint32_t identifierSize = 0;
    uint32_t statics = 0;
    if (got != static_cast<size_t>(length)) {
        problem = "the file could not be read whole";
    } else if (size < kProcedureCountOffset + 4) {
        problem = "the header is cut short";
    } else {
        count = load_be32(code + kProcedureCountOffset);
        if (count > (size - kProcedureCountOffset - 4) / kProcedureEntrySize) {
            problem = "the procedure table runs past the end of the file";
        }
    }
    if (problem == nullptr) {
        identifiers = kProcedureCountOffset + 4 + count * kProcedureEntrySize;
        if (size - identifiers < 4) {
            problem = "the identifier table's size is missing";
        } else {
            identifierSize = load_be32(code + identifiers);
            if (identifierSize > size - identifiers - 4 ||
                size - identifiers - 4 - identifierSize < 4) {
                problem = "the identifier table runs past the end of the file";
            } else if (identifierSize > 0 && code[identifiers + 4 + identifierSize - 1] != 0) {
                problem = "the identifier table does not end in a terminator";
            }
            statics = identifiers + 4 + identifierSize;
        }
    }
    char detail[96];
    for (uint32_t i = 0; problem == nullptr && i < count; ++i) {
        const uint8_t* entry = code + kProcedureCountOffset + 4 + i * kProcedureEntrySize;
        uint32_t name = load_be32(entry + kEntryName);
        uint32_t body = load_be32(entry + kEntryBody);
        uint32_t condition = load_be32(entry + kEntryCondition);
        if (name < 4 || name >= 4 + identifierSize) {
            std::snprintf(detail, sizeof detail, "procedure %u names no identifier", i);
            problem = detail;
        } else if (body > size - 2) {
            std::snprintf(detail, sizeof detail, "procedure %u starts outside the code", i);
            problem = detail;
        } else if (condition > size - 2) {
            std::snprintf(detail, sizeof detail, "procedure %u has a condition outside the code",
                          i);
            problem = detail;
        }
    }
    if (problem != nullptr) {
        checkedFree(code, kSource, __LINE__);
        report_refusal("Couldn't load %s: %s\n", path, problem);
        return nullptr;
    }

    Program* program = static_cast<Program*>(checkedCalloc(1, sizeof(Program), kSource, __LINE__));
    program->name = checkedStrdup(path, kSource, __LINE__);
    program->code = code;
    program->startTime = kStartTimeUnset;
    program->dataStack =
        static_cast<uint8_t*>(checkedCalloc(1, kProgramStackSize, kSource, __LINE__));
    program->returnStack =
        static_cast<uint8_t*>(checkedCalloc(1, kProgramStackSize, kSource, __LINE__));
    program->globals = -1;
    program->frame = -1;
    program->procedures = code + kProcedureCountOffset;
    program->identifiers = code + identifiers;
    program->staticStrings = code + statics;
    program->codeSize = static_cast<int32_t>(size);
    program->procedureCount = static_cast<int32_t>(count);
    program->identifierSize = static_cast<int32_t>(identifierSize);
    program->staticStringSize = static_cast<int32_t>(size - statics - 4);
    program->handle = register_program(program);
    decode_program(program);
    return program;
}

const char* mapFileName(const char* name) { return g_mapper(name); }

void setFileNameMapper(FileNameMapper mapper) {
    g_mapper = mapper != nullptr ? mapper : identity_mapper;
}

int findProcedure(Program* program, const char* name) {
    if (program == nullptr || name == nullptr) return -1;
    for (int i = 0; i < program->procedureCount; ++i) {
        if (names_equal(entry_name(program, i), name)) return i;
    }
    return -1;
}

const char* getProgramIdentifier(Program* program, int offset) {
    if (program == nullptr) return nullptr;
    if (offset < 4 || offset >= 4 + program->identifierSize) return nullptr;
    return reinterpret_cast<const char*>(program->identifiers + offset);
}

const char* getProgramString(Program* program, uint16_t type, int value) {
    bool bad;
    const char* text = program_text(program, type, value, &bad);
    if (bad) {
        executionError("Invalid string offset %d", value);
        return "";
    }
    return text;
}

const char* findCurrentProcedureName(Program* program) {
    if (program == nullptr) return "<couldn't find proc>";
    for (int k = 0; k + 1 < program->procedureCount; ++k) {
        int32_t start = static_cast<int32_t>(entry_field(program, k, kEntryBody));
        int32_t end = static_cast<int32_t>(entry_field(program, k + 1, kEntryBody));
        if (start <= program->pc && program->pc < end) return entry_name(program, k);
    }
    return "<couldn't find proc>";
}

char** getProgramNames(int* count) {
    int total = 0;
    for (ProgramListNode* node = g_list_head; node != nullptr; node = node->next) ++total;
    char** names = static_cast<char**>(
        checkedMalloc(sizeof(char*) * (total > 0 ? total : 1), kSource, __LINE__));
    int index = 0;
    for (ProgramListNode* node = g_list_head; node != nullptr; node = node->next) {
        names[index++] = node->program != nullptr
                             ? checkedStrdup(node->program->name, kSource, __LINE__)
                             : nullptr;
    }
    if (count != nullptr) *count = total;
    return names;
}

void freeProgramNames(char** names, int count) {
    if (names == nullptr) return;
    for (int i = 0; i < count; ++i) {
        if (names[i] != nullptr) checkedFree(names[i], kSource, __LINE__);
    }
    checkedFree(names, kSource, __LINE__);
}

int isProcedureIndexValid(Program* program, int index) {
    return program != nullptr && index >= 0 && index < program->procedureCount ? 1 : 0;
}

// ---- The engine

void initInterpreter() {
    g_enabled = 1;
    for (const CoreOpcode& op : kCoreOpcodes) registerOpcode(op.opcode, op.handler);
    intlibInit();
    exportInit();
}

void closeInterpreter() {
    exportClose();
    intlibClose();
}

void registerOpcode(int opcode, OpcodeHandler handler) {
    int slot = opcode & 0x3FF;
    if (slot >= kOpcodeTableSize) {
        std::printf("Too many opcodes!\n");
        std::exit(1);
    }
    // Decoded forms run the core handlers inline; they are built again once
    // a core slot holds something else.
    if (static_cast<unsigned>(slot) < kCoreCount && OpcodeTable[slot] != handler) {
        ++g_opcode_generation;
    }
    OpcodeTable[slot] = handler;
}

void executeProgram(Program* program, int budget) {
    if (program == nullptr || !g_enabled || g_in_wait_check || program->exited || program->failed ||
        (program->flags & kWaitFlags)) {
        return;
    }
    if (g_run_depth >= kMaxNestedRuns) {
        report_refusal("Too many nested script runs starting %s", program->name);
        return;
    }
    if (program->startTime == kStartTimeUnset) program->startTime = now_ms();

    Program* previous = g_current;
    g_current = program;
    ++g_run_depth;
    bool failed = false;
    try {
        if ((program->flags & PROGRAM_CRITICAL) && budget < kCriticalMinimumBudget) {
            budget = kCriticalMinimumBudget;
        }
        if (g_engine == kEnginePlain) {
            run_plain(program, budget);
        } else {
            run_decoded(program, budget);
        }
    } catch (const ScriptError&) {
        failed = true;
    }
    --g_run_depth;
    g_in_wait_check = 0;
    g_current = previous;
    if (failed) {
        // A script error also lets go whoever waits for this program.
        mark_failed(program);
        return;
    }

    if (program->flags & PROGRAM_EXIT) {
        Program* parent = program->parent;
        if (parent != nullptr && (parent->flags & PROGRAM_WAIT_CALLEE)) {
            parent->flags &= static_cast<uint16_t>(~PROGRAM_WAIT_CALLEE);
            parent->child = nullptr;
            program->parent = nullptr;
        }
    }
    program->flags &= static_cast<uint16_t>(~PROGRAM_RETURNED);
    collectProgramStrings(program);
}

void setInterpreterEngine(int engine) {
    g_engine = engine == kEnginePlain ? kEnginePlain : kEngineDecoded;
}

uint64_t getInstructionCount() { return g_instruction_count; }

size_t getDecodedSize(Program* program) {
    if (program == nullptr || program->decoded == nullptr) return 0;
    return sizeof(DecodedCode) + sizeof(DecodedEntry) * (program->decoded->size + 1);
}

void setInstructionsPerUpdate(int count) { g_instructions_per_update = count < 1 ? 1 : count; }

void setInstructionLimit(int count) { g_instruction_limit = count > 0 ? count : 0; }

void setTimeFunc(InterpretTimeFunc func, uint32_t ticksPerSecond) {
    g_time_func = func != nullptr ? func : GetTickCount;
    // A rate of 0 would divide by zero; it falls back to milliseconds.
    g_ticks_per_second = ticksPerSecond != 0 ? ticksPerSecond : 1000;
}

void setInterpreterOutput(InterpretOutputFunc func) { g_output = func; }

void setRunErrorFunc(RunErrorFunc func) { g_run_error = func; }

int interpretOutput(const char* format, ...) {
    if (g_output == nullptr) return 0;
    char buffer[kOutputBufferSize];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0) return 0;
    debug_puts(buffer);
    return length < kOutputBufferSize ? length : kOutputBufferSize - 1;
}

void executionError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    say_error(format, args);
    va_end(args);
    if (g_current != nullptr) throw ScriptError{};
}

// ---- Stack operations of the handlers

namespace {

// The data and return stacks share one layout: values of 4 bytes, each
// followed by its 2-byte type, growing upwards from 0 to top.
void stack_push_long(uint8_t* stack, int32_t* top, int32_t value) {
    if (*top + 4 >= kProgramStackSize) {
        executionError("pushShortStack: Stack overflow.");
        return;
    }
    std::memcpy(stack + *top, &value, 4);
    *top += 4;
}

// A dynamic string pushed onto either stack takes a reference to its heap
// entry, so it outlives the copy it was pushed from.
void stack_push_short(Program* program, uint8_t* stack, int32_t* top, uint16_t type) {
    if (*top + 2 >= kProgramStackSize) {
        executionError("pushShortStack: Stack overflow.");
        return;
    }
    bool value_beneath = *top >= 4;
    std::memcpy(stack + *top, &type, 2);
    *top += 2;
    if (type == VALUE_DYNAMIC_STRING && value_beneath) {
        int32_t offset;
        std::memcpy(&offset, stack + *top - 6, 4);
        add_ref(program, offset);
    }
}

uint16_t stack_pop_short(const uint8_t* stack, int32_t* top) {
    if (*top < 2) {
        executionError("\nStack underflow short.");
        return 0;
    }
    uint16_t type;
    *top -= 2;
    std::memcpy(&type, stack + *top, 2);
    return type;
}

int32_t stack_pop_long(const uint8_t* stack, int32_t* top) {
    if (*top < 4) {
        executionError("\nStack underflow long.");
        return 0;
    }
    int32_t value;
    *top -= 4;
    std::memcpy(&value, stack + *top, 4);
    return value;
}

}  // namespace

void pushDataLong(Program* program, int32_t value) {
    stack_push_long(program->dataStack, &program->dataTop, value);
}

void pushDataShort(Program* program, uint16_t type) {
    stack_push_short(program, program->dataStack, &program->dataTop, type);
}

uint16_t popDataShort(Program* program) {
    return stack_pop_short(program->dataStack, &program->dataTop);
}

int32_t popDataLong(Program* program) {
    return stack_pop_long(program->dataStack, &program->dataTop);
}

void pushReturnLong(Program* program, int32_t value) {
    stack_push_long(program->returnStack, &program->returnTop, value);
}

void pushReturnShort(Program* program, uint16_t type) {
    stack_push_short(program, program->returnStack, &program->returnTop, type);
}

// A string popped off the return stack drops its reference here; a data
// value's reference is dropped by whoever popped it, once it is used.
uint16_t popReturnShort(Program* program) {
    uint16_t type = stack_pop_short(program->returnStack, &program->returnTop);
    if (type == VALUE_DYNAMIC_STRING && program->returnTop >= 4) {
        int32_t offset;
        std::memcpy(&offset, program->returnStack + program->returnTop - 4, 4);
        dropStringRef(program, type, offset);
    }
    return type;
}

int32_t popReturnLong(Program* program) {
    return stack_pop_long(program->returnStack, &program->returnTop);
}

// ---- String heap operations

void dropStringRef(Program* program, uint16_t type, int32_t value) {
    if (type != VALUE_DYNAMIC_STRING || program == nullptr) return;
    uint8_t* entry = heap_entry(program, value);
    if (entry == nullptr) {
        debug_printf("No string at heap offset %d\n", value);
        return;
    }
    int16_t count = load16(entry + 2);
    if (count != 0) {
        --count;
        store16(entry + 2, count);
    } else {
        debug_printf("Reference count zero for %s!\n", reinterpret_cast<char*>(entry + 4));
    }
    if (count < 0) debug_printf("String ref went negative, this shouldn't ever happen\n");
}

int addProgramString(Program* program, const char* text) {
    if (program == nullptr) return 0;
    int32_t offset = 0;
    const char* error = heap_add(program, text != nullptr ? text : "", &offset);
    if (error != nullptr) {
        executionError("%s", error);
        return 0;
    }
    return offset;
}

void collectProgramStrings(Program* program) {
    uint8_t* heap = program != nullptr ? program->stringHeap : nullptr;
    if (heap == nullptr) return;
    forget_string_places(program);
    uint32_t end = 4 + heap_stored(heap);
    uint32_t at = 4;
    while (at <= end) {
        int16_t size = load16(heap + at);
        if (size == kHeapEndMarker) return;
        int32_t magnitude = size < 0 ? -size : size;
        if (at + 4 + magnitude > end) break;
        if (size > 0 && load16(heap + at + 2) == 0) {
            size = static_cast<int16_t>(-size);
            store16(heap + at, size);
        }
        if (size < 0) {
            uint32_t next = at + 4 + magnitude;
            int16_t next_size = next < end ? load16(heap + next) : 0;
            if (next_size < 0 && next_size != kHeapEndMarker && next + 4 - next_size <= end) {
                int32_t merged = magnitude - next_size + 4;
                if (merged < kMaxHeapEntrySize) {
                    store16(heap + at, static_cast<int16_t>(-merged));
                    magnitude = merged;
                } else {
                    debug_printf("merged string would be too long, size %d %d\n", size, next_size);
                }
            }
        }
        at += 4 + magnitude;
    }
    debug_printf("\nString table of %s mangled at %u\n", program->name, at);
}

void checkProgramStrings(Program* program) {
    uint8_t* heap = program != nullptr ? program->stringHeap : nullptr;
    if (heap == nullptr) return;
    uint32_t end = 4 + heap_stored(heap);
    uint32_t at = 4;
    while (at <= end) {
        int16_t size = load16(heap + at);
        if (size == kHeapEndMarker) return;
        int32_t magnitude = size < 0 ? -size : size;
        uint32_t next = at + 4 + magnitude;
        if (next > end) {
            debug_printf(
                "Program %s string table trashed, got length %d(%x)\nnext %d(%x), table end is "
                "%d(%x)\n",
                program->name, size, static_cast<unsigned>(size & 0xFFFF), next, next, end, end);
            dumpStringHeaps();
            std::exit(1);
        }
        if (size < 0 && load16(heap + at + 2) != 0) {
            debug_printf("Warning, reference count on invalid string is not zero!\n");
        }
        at = next;
    }
}

void checkAllProgramStrings() {
    for (ProgramListNode* node = g_list_head; node != nullptr; node = node->next) {
        if (node->program != nullptr) checkProgramStrings(node->program);
    }
}

void dumpStringHeaps() {
    for (ProgramListNode* node = g_list_head; node != nullptr; node = node->next) {
        Program* program = node->program;
        if (program == nullptr) continue;
        uint8_t* heap = program->stringHeap;
        if (heap == nullptr) {
            debug_printf("No string heap for program %s\n", program->name);
            continue;
        }
        debug_printf("Program %s\n", program->name);
        uint32_t end = 4 + heap_stored(heap);
        uint32_t at = 4;
        uint32_t total = 0;
        while (at <= end) {
            int16_t size = load16(heap + at);
            if (size == kHeapEndMarker) break;
            int32_t magnitude = size < 0 ? -size : size;
            if (at + 4 + magnitude > end) break;
            if (size < 0) {
                debug_printf("Free space, length %d\n", magnitude);
            } else {
                debug_printf("Size: %d, ref: %d, string %s\n", size, load16(heap + at + 2),
                             reinterpret_cast<char*>(heap + at + 4));
            }
            total += 4 + magnitude;
            at += 4 + magnitude;
        }
        debug_printf("Total length of heap %u, stored length %u\n", total, heap_stored(heap));
    }
}

void dumpStackToFile(const char* fileName, Program* program, int count) {
    if (program == nullptr) return;
    XFile* file = db_fopen(fileName, "wt");
    if (file == nullptr) return;
    int32_t top = program->dataTop;
    for (int i = 0; i < count && top >= kProgramValueSize; ++i) {
        Value v;
        pop_raw(program->dataStack, &top, &v);
        bool bad;
        if (is_string_value(v)) {
            const char* text = program_text(program, v.type, v.word, &bad);
            db_fprintf(file, "%s\n", text != nullptr ? text : "");
        } else if (v.type == VALUE_FLOAT) {
            db_fprintf(file, "%f\n", static_cast<double>(value_float(v)));
        } else if (v.type == VALUE_INT) {
            db_fprintf(file, "%d\n", v.word);
        } else {
            db_fprintf(file, "Unknown\n");
        }
    }
    db_fclose(file);
}

// ---- Calls, timed procedures and the program list

void runProgram(Program* program) {
    if (program == nullptr) return;
    program->flags |= PROGRAM_RUNNING;
    ProgramListNode* node =
        static_cast<ProgramListNode*>(checkedCalloc(1, sizeof(ProgramListNode), kSource, __LINE__));
    node->program = program;
    node->next = g_list_head;
    if (g_list_head != nullptr) g_list_head->previous = node;
    g_list_head = node;
}

Program* runProgramByName(const char* name) {
    const char* mapped = mapFileName(name);
    std::string path = mapped != nullptr ? mapped : "";
    Program* program = loadProgram(path.c_str());
    if (program == nullptr) return nullptr;
    runProgram(program);
    executeProgram(program, kChildFirstInstructions);
    return program;
}

void updatePrograms() {
    ProgramListNode* next;
    for (ProgramListNode* node = g_list_head; node != nullptr; node = next) {
        next = node->next;
        if (node->program == nullptr) {
            free_program_node(node);
            continue;
        }
        executeProgram(node->program, g_instructions_per_update);
        if (node->program->exited) free_program_node(node);
    }
    update_timed_procedures();
    intlibUpdate();
}

void freeAllPrograms() {
    while (g_list_head != nullptr) free_program_node(g_list_head);
}

void freeFirstProgram() {
    if (g_list_head != nullptr) free_program_node(g_list_head);
}

ProgramListNode* getProgramList() { return g_list_head; }

void freeProgram(Program* program) {
    if (program == nullptr) return;
    release_parent(program);

    // Descendants end now and are freed later by the list, as exited programs.
    Program* descendant = program->child;
    program->child = nullptr;
    for (int guard = 0; descendant != nullptr && guard < 100000; ++guard) {
        if (!descendant->exited) end_program(descendant);
        Program* next = descendant->child;
        descendant->parent = nullptr;
        descendant->child = nullptr;
        descendant = next;
    }
    end_program(program);

    // Nothing may keep pointing at the freed record.
    for (ProgramListNode* node = g_list_head; node != nullptr; node = node->next) {
        if (node->program == program) {
            node->program = nullptr;
            continue;
        }
        if (node->program == nullptr) continue;
        if (node->program->parent == program) node->program->parent = nullptr;
        if (node->program->child == program) node->program->child = nullptr;
    }
    g_programs.erase(program->handle);
    g_pending.erase(program->handle);
    if (g_current == program) g_current = nullptr;

    if (program->stringHeap != nullptr) checkedFree(program->stringHeap, kSource, __LINE__);
    if (program->stringIndex != nullptr) checkedFree(program->stringIndex, kSource, __LINE__);
    free_decoded(program);
    checkedFree(program->code, kSource, __LINE__);
    checkedFree(program->name, kSource, __LINE__);
    checkedFree(program->dataStack, kSource, __LINE__);
    checkedFree(program->returnStack, kSource, __LINE__);
    checkedFree(program, kSource, __LINE__);
}

int executeProcedure(Program* program, int index) {
    return call_from_host(program, index, nullptr, 0, false, kCallSync, nullptr);
}

int executeProcedureAsync(Program* program, int index) {
    return call_from_host(program, index, nullptr, 0, false, kCallAsync, nullptr);
}

int executeProcedureWithArgs(Program* program, int index, const HostArg* args, int count) {
    return call_from_host(program, index, args, count, true, kCallSync, nullptr);
}

int executeProcedureAsyncWithArgs(Program* program, int index, const HostArg* args, int count) {
    return call_from_host(program, index, args, count, true, kCallAsyncArgs, nullptr);
}

int executeProcedureWithResult(Program* program, int index, HostArg* result, const HostArg* args,
                               int count) {
    return call_from_host(program, index, args, count, true, kCallSyncResult, result);
}

void setInterpreterEnabled(int enabled) {
    g_enabled = enabled;
    if (enabled) {
        resumeInterpreter();
    } else {
        pauseInterpreter();
    }
}

void pauseInterpreter() {
    if (g_pause_count++ == 0) g_pause_start = g_time_func();
}

void resumeInterpreter() {
    if (g_pause_count == 0) return;
    if (--g_pause_count != 0) return;
    uint32_t paused = ticks_to_ms(g_time_func()) - ticks_to_ms(g_pause_start);
    for (ProgramListNode* node = g_list_head; node != nullptr; node = node->next) {
        Program* program = node->program;
        if (program == nullptr) continue;
        for (int i = 0; i < program->procedureCount; ++i) {
            if (entry_field(program, i, kEntryFlags) & PROCEDURE_TIMED) {
                set_entry_field(program, i, kEntryTime,
                                entry_field(program, i, kEntryTime) + paused);
            }
        }
    }
}
