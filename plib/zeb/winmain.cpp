/*
 * Carries the process from its entry point through a chain of start-up checks to game_main, and
 * answers the main window's messages while the game runs. A check that fails ends the run with 0
 * before game_main is called. What the checks obtain stays in globals: the mutex, the instance
 * handle, the DirectX libraries and their entry points. The window procedure passes uncovered
 * areas to the window system and changes of activity to the input and window systems. The argument
 * list lives on the platform heap and belongs to WinMain, which frees it once game_main has
 * returned.
 */
#include "plib/zeb/winmain.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "game/main.h"
#include "platform/plat_heap.h"
#include "plib/input.h"
#include "plib/screen.h"
#include "plib/zeb/rect.h"
#include "plib/zeb/win.h"

HANDLE winmain_mutex = nullptr;
HINSTANCE winmain_instance = nullptr;
HWND winmain_window = nullptr;
int winmain_active = 0;
int winmain_game_result = 0;

HMODULE winmain_ddraw_library = nullptr;
HMODULE winmain_dinput_library = nullptr;
HMODULE winmain_dsound_library = nullptr;
DirectDrawCreateFunc winmain_direct_draw_create = nullptr;
DirectInputCreateFunc winmain_direct_input_create = nullptr;
DirectSoundCreateFunc winmain_direct_sound_create = nullptr;

namespace {

const char kMutexName[] = "ZEB95MUTEX";
const char kClassName[] = "ZEB95 Class";
const int kIconResource = 99;
const DWORD kVersionInfoSize = 148;
const DWORD kModulePathSize = 256;
const char kDelimiters[] = " \t";

// The query zeroes the structure by its own size but announces this constant to Windows, so the
// two must agree.
static_assert(sizeof(OSVERSIONINFOA) == kVersionInfoSize, "the version query's structure size");

// The text needs no terminator at length, so a word can be copied straight out of the command
// line. The caller frees the copy with plat_heap_free.
char* duplicate(const char* text, size_t length) {
    char* copy = static_cast<char*>(plat_heap_alloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

// The blank-separated words of text, one at a time: the same words strtok
// would give over " \t", without its hidden state or a writable copy.
struct TokenWalk {
    const char* next;

    // Skipping blanks before the end test means that leading and trailing ones give no empty word:
    // " a  bc " yields "a" with length 1, "bc" with length 2, then false. The word is not
    // terminated; only length bounds it.
    bool take(const char** start, size_t* length) {
        next += std::strspn(next, kDelimiters);
        if (*next == 0) return false;
        *start = next;
        *length = std::strcspn(next, kDelimiters);
        next += *length;
        return true;
    }
};

// Loads one library and takes its entry point; each is stored the moment it is
// obtained, so that a failure later leaves them for winmain_unload_directx.
FARPROC load_entry(HMODULE* library, const char* library_name, const char* entry_name) {
    *library = LoadLibraryA(library_name);
    if (*library == nullptr) return nullptr;
    return GetProcAddress(*library, entry_name);
}

void free_library(HMODULE* library) {
    if (*library != nullptr) {
        FreeLibrary(*library);
        *library = nullptr;
    }
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    winmain_mutex = CreateMutexA(nullptr, TRUE, kMutexName);
    // CreateMutexA also returns a handle when the name already exists, and only the last error
    // tells a second instance from the first, so it is read before any other call can change it.
    if (GetLastError() != ERROR_SUCCESS) return 0;

    // The program draws its own cursor.
    ShowCursor(FALSE);

    // The first failure skips the steps after it. The version and DirectX steps show their own
    // message boxes, and a failed DirectX load frees its libraries itself, which leaves only the
    // mutex to close here.
    if (winmain_register_class(instance) == 0 || winmain_check_windows_version() == 0 ||
        winmain_load_directx() != 1) {
        CloseHandle(winmain_mutex);
        winmain_mutex = INVALID_HANDLE_VALUE;
        return 0;
    }

    winmain_instance = instance;

    ArgList args;
    cmdline_clear(&args);
    // A failed split leaves the list empty, so nothing of it has to be freed on this path. The
    // DirectX libraries are loaded by now and are left to the exit handler.
    if (cmdline_split(&args, command_line != nullptr ? command_line : "") == 0) {
        CloseHandle(winmain_mutex);
        winmain_mutex = INVALID_HANDLE_VALUE;
        return 0;
    }

    plat_signal(SIGABRT, winmain_signal_handler);
    plat_signal(SIGILL, winmain_signal_handler);
    plat_signal(SIGSEGV, winmain_signal_handler);

    winmain_active = 1;
    winmain_game_result = game_main(args.argc, args.argv);

    // The window system has closed the mutex by now.
    cmdline_free(&args);
    return 1;
}

ATOM winmain_register_class(HINSTANCE instance) {
    // The structure is not zeroed first, so every field has to be set here.
    WNDCLASSA wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = winmain_window_proc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kIconResource));
    // With a class cursor Windows would bring the pointer back whenever the mouse moves;
    // WM_SETCURSOR below relies on there being none.
    wc.hCursor = nullptr;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = kClassName;
    return RegisterClassA(&wc);
}

int winmain_check_windows_version() {
    OSVERSIONINFOA info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = kVersionInfoSize;
    // Without an answer there is nothing to refuse.
    if (GetVersionExA(&info) != 1) return 1;
    // Only Win32s and NT below 4 are refused: NT 3.51 has major version 3 and stops, NT 4.0
    // passes, and Windows 95 and its successors pass whatever their number.
    bool refused = false;
    if (info.dwPlatformId == VER_PLATFORM_WIN32s) {
        refused = true;
    } else if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        refused = info.dwMajorVersion < 4;
    }
    if (!refused) return 1;
    MessageBoxA(nullptr, "This program requires Windows 95 or Windows NT version 4.0 or greater.",
                "Wrong Windows Version", MB_ICONERROR);
    return 0;
}

int winmain_load_directx() {
    // Each step goes on only from what this call obtained: an entry point left
    // from an earlier load must not pass for one that failed now.
    bool loaded = false;
    winmain_direct_draw_create = reinterpret_cast<DirectDrawCreateFunc>(
        load_entry(&winmain_ddraw_library, "DDRAW.DLL", "DirectDrawCreate"));
    if (winmain_direct_draw_create != nullptr) {
        winmain_direct_input_create = reinterpret_cast<DirectInputCreateFunc>(
            load_entry(&winmain_dinput_library, "DINPUT.DLL", "DirectInputCreateA"));
        if (winmain_direct_input_create != nullptr) {
            winmain_direct_sound_create = reinterpret_cast<DirectSoundCreateFunc>(
                load_entry(&winmain_dsound_library, "DSOUND.DLL", "DirectSoundCreate"));
            loaded = winmain_direct_sound_create != nullptr;
        }
    }
    if (loaded) {
        // One registration serves any number of reloads, because the handler looks at the library
        // handles when it runs.
        static bool at_exit_registered = false;
        if (!at_exit_registered) {
            std::atexit(winmain_unload_directx);
            at_exit_registered = true;
        }
        return 1;
    }
    // A library can be loaded while its entry point is missing. Unloading goes by the handles, so
    // that library is freed too, along with those loaded before it.
    winmain_unload_directx();
    MessageBoxA(nullptr,
                "This program requires Windows 95 with DirectX 3.0a or later or Windows NT "
                "version 4.0 with Service Pack 3 or greater.",
                "Could not load DirectX", MB_ICONERROR);
    return 0;
}

// Each entry point is cleared with its library because it points into code that is no longer
// mapped. A second call finds null handles and does nothing.
void winmain_unload_directx() {
    if (winmain_dsound_library != nullptr) {
        free_library(&winmain_dsound_library);
        winmain_direct_sound_create = nullptr;
    }
    if (winmain_dinput_library != nullptr) {
        free_library(&winmain_dinput_library);
        winmain_direct_input_create = nullptr;
    }
    if (winmain_ddraw_library != nullptr) {
        free_library(&winmain_ddraw_library);
        winmain_direct_draw_create = nullptr;
    }
}

void winmain_signal_handler(int) {
    // Give the desktop its display and the input devices back before the
    // signal ends the program.
    win_exit();
}

LRESULT winmain_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_DESTROY:
            // exit runs the registered exit handlers, among them winmain_unload_directx; control
            // does not return to WinMain.
            std::exit(0);
        case WM_PAINT: {
            RECT r;
            if (GetUpdateRect(window, &r, FALSE) == 1) {
                // A Windows RECT excludes its right and bottom edges while Rect includes them: an
                // update area of 0, 0, 640, 480 becomes 0, 0, 639, 479.
                Rect area = {r.left, r.top, r.right - 1, r.bottom - 1};
                win_refresh_screen_rect(&area);
            }
            // GetUpdateRect leaves the area marked as invalid. The default handling validates it;
            // without that Windows would keep sending WM_PAINT.
            return DefWindowProcA(window, message, wparam, lparam);
        }
        case WM_ERASEBKGND:
            // Claims the background as erased, so the class's black brush does not flash up before
            // the refresh.
            return 1;
        case WM_ACTIVATEAPP:
            winmain_active = static_cast<int>(wparam);
            if (winmain_active != 0) {
                input_set_active(1);
                // Other programs may have drawn over the display in the meantime, so the whole
                // screen is refreshed and not just a part.
                win_refresh_screen_rect(&screen_rect);
            } else {
                input_set_active(0);
            }
            return 0;
        case WM_SETCURSOR:
            if (reinterpret_cast<HWND>(wparam) == winmain_window) {
                SetCursor(nullptr);
                return 1;
            }
            return DefWindowProcA(window, message, wparam, lparam);
        // Windows uses the low four bits of wparam internally, so they are masked off before the
        // command is compared.
        case WM_SYSCOMMAND:
            // Neither the screen saver nor monitor power-down while the
            // program has the display.
            if ((wparam & 0xFFF0) == SC_SCREENSAVE || (wparam & 0xFFF0) == SC_MONITORPOWER) {
                return 0;
            }
            return DefWindowProcA(window, message, wparam, lparam);
        default:
            return DefWindowProcA(window, message, wparam, lparam);
    }
}

void cmdline_clear(ArgList* list) {
    if (list == nullptr) return;
    list->argc = 0;
    list->argv = nullptr;
}

// Walks the text twice, first to count the words and then to copy them, so the array is allocated
// once at its exact size: "a  b" counts 2 and gives argc 3. The list must come in cleared, since
// argv is overwritten without being freed and a failed allocation passes the list to cmdline_free.
int cmdline_split(ArgList* list, const char* text) {
    if (list == nullptr || text == nullptr) return 0;

    size_t count = 0;
    const char* start;
    size_t length;
    for (TokenWalk walk = {text}; walk.take(&start, &length);) ++count;
    // Keeps count + 1 within an int.
    if (count >= size_t(0x7FFFFFFF)) return 0;

    int argc = static_cast<int>(count) + 1;
    char** argv = static_cast<char**>(plat_heap_alloc(sizeof(char*) * size_t(argc)));
    if (argv == nullptr) {
        cmdline_free(list);
        return 0;
    }
    // Any later failure hands the list to cmdline_free, which visits all argc slots, so the slots
    // must be null and the list filled in before the first such exit.
    for (int i = 0; i < argc; ++i) argv[i] = nullptr;
    list->argc = argc;
    list->argv = argv;

    char path[kModulePathSize];
    DWORD path_length = GetModuleFileNameA(nullptr, path, kModulePathSize);
    if (path_length == 0) {
        cmdline_free(list);
        return 0;
    }
    // A path that does not fit makes GetModuleFileNameA return the buffer size, 256, and older
    // systems then write no terminator. The index is held to 255, which cuts the path; a length of
    // 20 puts the zero at path[20].
    path[path_length >= kModulePathSize ? kModulePathSize - 1 : path_length] = 0;
    argv[0] = duplicate(path, std::strlen(path));
    if (argv[0] == nullptr) {
        cmdline_free(list);
        return 0;
    }

    int i = 1;
    // The walk repeats the counting pass over the same text, so i stays below argc.
    for (TokenWalk walk = {text}; walk.take(&start, &length); ++i) {
        argv[i] = duplicate(start, length);
        if (argv[i] == nullptr) {
            cmdline_free(list);
            return 0;
        }
    }
    return 1;
}

void cmdline_free(ArgList* list) {
    if (list == nullptr) return;
    if (list->argv != nullptr) {
        for (int i = list->argc - 1; i >= 0; --i) plat_heap_free(list->argv[i]);
        plat_heap_free(list->argv);
    }
    list->argc = 0;
    list->argv = nullptr;
}
