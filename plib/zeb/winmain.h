// The Windows entry: start-up in WinMain (single-instance mutex, window class,
// version test, the DirectX libraries, the command line, signal handlers), the
// argument list, and the window procedure of the program's one window. The
// window itself is made by the screen (plib/screen).
#pragma once

#include "platform/ddraw.h"
#include "platform/dinput.h"
#include "platform/dsound.h"
#include "platform/win32.h"

// The argument list: argc owned strings, argv[0] the program's module path,
// then the command-line words in order (no slot after the last).
struct ArgList {
    int argc;
    char** argv;
};

// The start-up mutex "ZEB95MUTEX"; the window system closes it and sets it to
// INVALID_HANDLE_VALUE.
extern HANDLE winmain_mutex;
extern HINSTANCE winmain_instance;
// The main window, NULL until the screen makes it.
extern HWND winmain_window;
// 1 while the program is the active application.
extern int winmain_active;
// What the last game_main answered (1: it refused to start or its start-up
// failed), kept for the host, whose exit status must show a failed start.
extern int winmain_game_result;

// The DirectX libraries and their entry points; NULL while not loaded.
extern HMODULE winmain_ddraw_library;
extern HMODULE winmain_dinput_library;
extern HMODULE winmain_dsound_library;
extern DirectDrawCreateFunc winmain_direct_draw_create;
extern DirectInputCreateFunc winmain_direct_input_create;
extern DirectSoundCreateFunc winmain_direct_sound_create;

// WinMain (platform/win32.h) answers 0 when start-up is refused or fails, 1
// after game_main has returned.

// Nonzero (the class atom) when the class "ZEB95 Class" is registered.
ATOM winmain_register_class(HINSTANCE instance);
// 1 to go on, 0 (after the "Wrong Windows Version" box) to stop.
int winmain_check_windows_version();
// 1 when all three libraries and entry points are loaded; else 0 after freeing
// what was loaded and showing the "Could not load DirectX" box.
int winmain_load_directx();
// Frees whichever libraries are loaded (DSOUND, DINPUT, DDRAW) and clears
// their handles and entry points. Runs at program exit.
void winmain_unload_directx();
// Shuts the window system down; the signal's own handling follows.
void winmain_signal_handler(int signal_number);
LRESULT winmain_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Empties the list without freeing (NULL is ignored).
void cmdline_clear(ArgList* list);
// Splits text at runs of blanks and tabs (no quoting). 1, or 0 with the list
// empty and nothing left allocated.
int cmdline_split(ArgList* list, const char* text);
// Frees the strings, last first, then the array; the list is left empty.
void cmdline_free(ArgList* list);
