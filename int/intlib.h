// The script UI opcode library: its start-up, per-update step and shutdown,
// and the program-delete callbacks through which every module forgets a
// program that goes away.
#pragma once

struct Program;

typedef void (*ProgramDeleteCallback)(Program* program);

void intlibInit();
void intlibClose();
void intlibUpdate();
void intlibRegisterProgramDeleteCallback(ProgramDeleteCallback callback);
void intlibRemoveProgramDeleteCallback(ProgramDeleteCallback callback);
void intlibRemoveProgramReferences(Program* program);
