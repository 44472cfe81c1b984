// Named events: 40 slots that tie a name to a script procedure or a host
// handler; signals are counted and delivered one per event per update by
// interrupting the program. The opcodes that reach them belong to INTLIB.
#pragma once

#include <cstdint>

struct Program;
struct HostArg;

typedef void (*NamedEventHandler)(const char* name);

enum {
    kNamedEventCount = 40,
    kNamedEventNameSize = 32,
};

struct NamedEvent {
    int32_t used;
    char name[kNamedEventNameSize];
    Program* program;
    int32_t procedure;
    // 0 one-shot (emptied after it fires), nonzero lasting.
    int32_t type;
    int32_t hits;
    int32_t busy;
    NamedEventHandler handler;
};

void nevs_initonce();
void nevs_close();
void nevs_removeprogram(Program* program);
NamedEvent* nevs_find(const char* name);
NamedEvent* nevs_alloc();
// 0 done; 1 when the table is full (or the procedure is not the program's).
int nevs_addevent(const char* name, Program* program, int procedure, int type);
int nevs_addCevent(const char* name, NamedEventHandler handler, int type);
int nevs_clearevent(const char* name);
int nevs_signal(const char* name);
int nevs_callevent(const char* name, HostArg* result, const HostArg* args, int count);
void nevs_update();
