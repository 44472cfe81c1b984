#include "int/intlib.h"

#include "game/intextra.h"
#include "int/memdbg.h"
#include "int/nevs.h"

namespace {

constexpr const char* kSource = "..\\int\\INTLIB";

// Empty entries are null; the array grows by one entry when none is free.
ProgramDeleteCallback* g_delete_callbacks = nullptr;
int g_delete_callback_count = 0;

}  // namespace

// STUB: the UI opcodes, the input filter, the game's opcode library and the
// dialogue windows have not landed; only named events are set up.
void intlibInit() { nevs_initonce(); }

// STUB: the dialogue windows, the game's opcode library and the sound slots
// have not landed; only named events and the delete callbacks are closed.
void intlibClose() {
    nevs_close();
    if (g_delete_callbacks != nullptr) checkedFree(g_delete_callbacks, kSource, __LINE__);
    g_delete_callbacks = nullptr;
    g_delete_callback_count = 0;
}

// STUB: the managed windows have not landed; only named events are updated.
void intlibUpdate() { nevs_update(); }

void intlibRegisterProgramDeleteCallback(ProgramDeleteCallback callback) {
    for (int i = 0; i < g_delete_callback_count; ++i) {
        if (g_delete_callbacks[i] == nullptr) {
            g_delete_callbacks[i] = callback;
            return;
        }
    }
    g_delete_callbacks = static_cast<ProgramDeleteCallback*>(checkedRealloc(
        g_delete_callbacks, sizeof(ProgramDeleteCallback) * (g_delete_callback_count + 1), kSource,
        __LINE__));
    g_delete_callbacks[g_delete_callback_count++] = callback;
}

void intlibRemoveProgramDeleteCallback(ProgramDeleteCallback callback) {
    for (int i = 0; i < g_delete_callback_count; ++i) {
        if (g_delete_callbacks[i] == callback) g_delete_callbacks[i] = nullptr;
    }
}

void intlibRemoveProgramReferences(Program* program) {
    // STUB: key bindings have not landed; there are none to clear yet.
    intextra_remove_program_references(program);
    // A callback may register or remove others; walk by index over the live
    // array so that a grown array is never read through a stale pointer.
    for (int i = 0; i < g_delete_callback_count; ++i) {
        ProgramDeleteCallback callback = g_delete_callbacks[i];
        if (callback != nullptr) callback(program);
    }
}
