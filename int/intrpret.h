// The script interpreter: loading compiled .int files into Programs, the stack
// machine with its string heaps and opcode table, host procedure calls, timed and
// conditional procedures, the program list and the core instruction set.
// Exported names live in EXPORT, named events in NEVS, the UI opcodes in INTLIB.
#pragma once

#include <cstddef>
#include <cstdint>

struct Program;
struct DecodedCode;
struct StringIndex;

// Type words of a value; also the opcodes of the push instructions.
enum : uint16_t {
    VALUE_INT = 0xC001,
    VALUE_FLOAT = 0xA001,
    VALUE_STRING = 0x9001,
    VALUE_DYNAMIC_STRING = 0x9801,
};

enum : uint16_t {
    kValueHeapStringBit = 0x0800,
    kValueStaticStringBit = 0x1000,
};

// Program flags.
enum : uint16_t {
    PROGRAM_EXIT = 0x0001,
    PROGRAM_RUNNING = 0x0002,
    PROGRAM_ERROR = 0x0004,
    PROGRAM_STOPPED = 0x0008,
    PROGRAM_WAITING = 0x0010,
    PROGRAM_WAIT_CALLEE = 0x0020,
    PROGRAM_RETURNED = 0x0040,
    PROGRAM_CRITICAL = 0x0080,
    PROGRAM_WAIT_CHILD = 0x0100,
};

// A run stops on any of these; the script layer calls no procedure of a
// program with any bit of kProgramNoCallMask.
enum : uint16_t {
    kProgramStopMask = 0x016D,
    kProgramNoCallMask = 0x0124,
};

// Procedure flags of an entry of the procedure table.
enum : uint32_t {
    PROCEDURE_TIMED = 0x01,
    PROCEDURE_CONDITIONAL = 0x02,
    PROCEDURE_IMPORTED = 0x04,
    PROCEDURE_CRITICAL = 0x10,
};

enum {
    kProgramStackSize = 4096,
    kProgramValueSize = 6,
    kOpcodeTableSize = 342,
    // Code offsets of the return sequences every file carries.
    kReturnAsync = 20,
    kReturnSync = 24,
    kReturnAsyncExtern = 28,
    kReturnSyncExtern = 32,
    kReturnValueExtern = 36,
    kReturnValueSync = 38,
    kReturnValueSyncExtern = 40,
};

typedef void (*OpcodeHandler)(Program* program);
typedef int (*ProgramWaitCheck)(Program* program);
typedef uint32_t (*InterpretTimeFunc)();
typedef int (*InterpretOutputFunc)(const char* text);
typedef const char* (*FileNameMapper)(const char* name);
typedef void (*RunErrorFunc)(Program* program);

struct ProgramValue {
    uint16_t type;
    union {
        int32_t integerValue;
        float floatValue;
    };
};

// One loaded compiled script. The code image is the file as read; the
// procedure table inside it is live state.
struct Program {
    char* name;
    uint8_t* code;
    Program* parent;
    Program* child;
    int32_t pc;
    int32_t frame;
    int32_t globals;
    uint8_t* dataStack;
    uint8_t* returnStack;
    int32_t dataTop;
    int32_t returnTop;
    // At the static string table's skip word; texts start 4 bytes further.
    uint8_t* staticStrings;
    uint8_t* stringHeap;
    // At the identifier table's size word; names are addressed from here.
    uint8_t* identifiers;
    // At the procedure count (offset 42); entries start 4 bytes further.
    uint8_t* procedures;
    uint32_t waitUntil;
    uint32_t waitStart;
    uint32_t startTime;
    ProgramWaitCheck waitCheck;
    uint16_t flags;
    uint16_t opcode;
    int32_t window;
    int32_t exited;

    // Bounds found when the file was loaded and checked.
    int32_t codeSize;
    int32_t procedureCount;
    int32_t identifierSize;
    int32_t staticStringSize;
    // What the stacks hold in place of a pointer to this program.
    int32_t handle;
    // Set for good once a run ends in a script error: the program never runs
    // again and calls into it are refused.
    int32_t failed;
    // The code as the decoded executor runs it, built at load.
    DecodedCode* decoded;
    // Where texts were found in the string heap; NULL until the first look-up.
    StringIndex* stringIndex;
};

struct ProgramListNode {
    Program* program;
    ProgramListNode* next;
    ProgramListNode* previous;
};

enum {
    kHostArgString = 1,
    kHostArgFloat = 2,
    kHostArgInt = 3,
};

// An argument or result of a procedure call from the host.
struct HostArg {
    int kind;
    union {
        const char* stringValue;
        float floatValue;
        int32_t integerValue;
    };
};

// ---- Loading and names

// A new Program, not yet listed; NULL (after a report) when the file cannot be
// opened or its tables do not fit in it. A failed load ends no run, not even
// that of a script whose handler asked for it: the caller decides.
Program* loadProgram(const char* path);
const char* mapFileName(const char* name);
void setFileNameMapper(FileNameMapper mapper);
int findProcedure(Program* program, const char* name);
// NULL for a null program or an offset outside the identifier table.
const char* getProgramIdentifier(Program* program, int offset);
// NULL for a type that is not a string; a script error for an offset outside
// its table.
const char* getProgramString(Program* program, uint16_t type, int value);
const char* findCurrentProcedureName(Program* program);
char** getProgramNames(int* count);
void freeProgramNames(char** names, int count);
// 1 when 0 <= index < the program's procedure count.
int isProcedureIndexValid(Program* program, int index);

// ---- The engine

void initInterpreter();
void closeInterpreter();
void registerOpcode(int opcode, OpcodeHandler handler);
// A negative budget means no limit. A script error inside the run ends that
// run alone; a run nested too deep is refused (reported), never thrown into
// the run around it.
void executeProgram(Program* program, int budget);
void setInstructionsPerUpdate(int count);
// A cap on the instructions of any one run, critical or not; a run that
// reaches it ends in a script error. 0 (the default) is no cap.
void setInstructionLimit(int count);
// The executor that runs programs. The decoded one (the default) runs the
// form each program gets at load; the plain one reads every instruction from
// the image as it reaches it and is the reference the other is held to. Both
// give the same results, errors and instruction counts.
enum { kEngineDecoded = 0, kEnginePlain = 1 };
void setInterpreterEngine(int engine);
// Instructions charged by all runs so far, each poll of a waiting program
// included.
uint64_t getInstructionCount();
// Bytes the program's decoded form takes beside its image.
size_t getDecodedSize(Program* program);
void setTimeFunc(InterpretTimeFunc func, uint32_t ticksPerSecond);
void setInterpreterOutput(InterpretOutputFunc func);
// Called once a run has ended through a script error, the program marked
// failed: the host takes back what the run had begun in it and can no longer
// end (an animation it was registering). Null for none.
void setRunErrorFunc(RunErrorFunc func);
int interpretOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Inside a run, ends that run and does not return, abandoning whatever the
// handler called: only a handler's own checks call it, never engine code the
// handler started. Outside a run it only reports.
void executionError(const char* format, ...) __attribute__((format(printf, 1, 2)));

void pushDataLong(Program* program, int32_t value);
void pushDataShort(Program* program, uint16_t type);
uint16_t popDataShort(Program* program);
int32_t popDataLong(Program* program);
void pushReturnLong(Program* program, int32_t value);
void pushReturnShort(Program* program, uint16_t type);
uint16_t popReturnShort(Program* program);
int32_t popReturnLong(Program* program);

void dropStringRef(Program* program, uint16_t type, int32_t value);
int addProgramString(Program* program, const char* text);
void collectProgramStrings(Program* program);
void checkProgramStrings(Program* program);
void checkAllProgramStrings();
void dumpStringHeaps();
void dumpStackToFile(const char* fileName, Program* program, int count);

// ---- Calls, timed procedures and the program list

void runProgram(Program* program);
Program* runProgramByName(const char* name);
void updatePrograms();
void freeAllPrograms();
void freeFirstProgram();
// Frees a program that is not (or no longer) on the program list.
void freeProgram(Program* program);
ProgramListNode* getProgramList();

// The calls give 0 once the call was made (for the synchronous ones: and the
// procedure ran without a script error), -1 when refused or failed.
int executeProcedure(Program* program, int index);
int executeProcedureAsync(Program* program, int index);
int executeProcedureWithArgs(Program* program, int index, const HostArg* args, int count);
int executeProcedureAsyncWithArgs(Program* program, int index, const HostArg* args, int count);
int executeProcedureWithResult(Program* program, int index, HostArg* result, const HostArg* args,
                               int count);

void setInterpreterEnabled(int enabled);
void pauseInterpreter();
void resumeInterpreter();
