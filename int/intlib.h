// The script UI opcode library: the opcodes that give scripts managed windows,
// text, buttons, regions, images, fades, the cursor, key bindings, named
// events, dialogue windows, sounds and movies; its start-up, per-update step
// and shutdown, and the program-delete callbacks through which every module
// forgets a program that goes away. The work is the managed windows'
// (WINDOW), the dialogue windows' (DIALOG) and the sound library's.
#pragma once

struct Program;

typedef void (*ProgramDeleteCallback)(Program* program);

enum {
    kIntlibSoundSlots = 32,
    kIntlibKeyCount = 256,
    // What a script holds for a sound: the slot with these bits.
    kIntlibSoundHandleBits = static_cast<int>(0xA0000000u),
};

// Installs the key filter, registers the opcodes and starts named events, the
// game's opcodes and the dialogue windows; run by initInterpreter.
void intlibInit();
void intlibClose();
void intlibUpdate();
// The window system's input filter for the key bindings: 1 when the code is
// consumed.
int intlibHandleKey(int code);
void intlibRegisterProgramDeleteCallback(ProgramDeleteCallback callback);
void intlibRemoveProgramDeleteCallback(ProgramDeleteCallback callback);
void intlibRemoveProgramReferences(Program* program);

// ---- Palette fades (768-byte palettes; the duration in ms)

void intlibFadePalette(const unsigned char* from, const unsigned char* to, int steps, int unused,
                       float duration, int poll_input);
// From black to the colour table's palette, and from the screen's palette to
// black (the cursor hidden meanwhile); the NoInput forms run no input steps.
void intlibFadeIn(float duration);
void intlibFadeOut(float duration);
void intlibFadeInNoInput(float duration);
void intlibFadeOutNoInput(float duration);
// 1 after the last fade of the opcodes was in, 0 after out.
int intlibFadedIn();

// ---- Script sounds (handles are slot | kIntlibSoundHandleBits; -1 is no sound)

// The handle of a sound that plays in a free slot, or -1.
int intlibSoundPlay(const char* name, int flags);
// 1 on success or for -1, 0 for an invalid or empty handle.
int intlibSoundPause(int handle);
int intlibSoundResume(int handle);
int intlibSoundRewind(int handle);
int intlibSoundDelete(int handle);
void intlibSoundDeleteAll();
// The sound library's callback of script sounds: the end of a sound empties its slot.
void intlibSoundCallback(void* slot, int event);

// ---- Waits of the say and movie opcodes

int intlibMovieWaitCheck(Program* program);
int intlibDialogWaitCheck(Program* program);
int intlibGetSayMessageTimeout();
void intlibSetSayMessageTimeout(int seconds);
