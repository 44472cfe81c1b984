// The stand-in for the Win32 calls the program makes (kernel, user, gdi and
// multimedia) and the few run-time calls that reach the host (signals), with
// the Win32 names, types and values the callers rely on. The emulated display
// behind the main window is a window on the host desktop (or nothing, headless).
#pragma once

#include <cstdint>

typedef uint32_t DWORD;
typedef int BOOL;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef int32_t HRESULT;
typedef uint16_t ATOM;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef int16_t SHORT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Handles are opaque pointers; only the stand-in looks behind them.
typedef void* HANDLE;
typedef struct PlatWindow* HWND;
typedef struct PlatInstance* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct PlatIcon* HICON;
typedef struct PlatCursor* HCURSOR;
typedef struct PlatGdiObject* HGDIOBJ;
typedef HGDIOBJ HBRUSH;
typedef struct PlatMenu* HMENU;
typedef struct PlatDeviceContext* HDC;

// A 128-bit identifier (device and interface ids).
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};

// A wait or count without limit.
enum : DWORD { INFINITE = 0xFFFFFFFFu };

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
#define MAKEINTRESOURCEA(id) (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(WORD(id))))

typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Any entry point; callers cast it to the function type they know it has.
typedef void (*FARPROC)(void);

struct RECT {
    LONG left;
    LONG top;
    LONG right;   // one past the last column
    LONG bottom;  // one past the last row
};

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};

enum : DWORD {
    ERROR_SUCCESS = 0,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_MOD_NOT_FOUND = 126,
    ERROR_PROC_NOT_FOUND = 127,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_INVALID_WINDOW_HANDLE = 1400,
    ERROR_CANNOT_FIND_WND_CLASS = 1407,
    ERROR_CLASS_ALREADY_EXISTS = 1410,
};

enum : UINT {
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_ACTIVATEAPP = 0x001C,
    WM_SETCURSOR = 0x0020,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCOMMAND = 0x0112,
    WM_MOUSEMOVE = 0x0200,
};

enum : WPARAM {
    SC_CLOSE = 0xF060,
    SC_SCREENSAVE = 0xF140,
    SC_MONITORPOWER = 0xF170,
};

// Hit-test code carried in the low word of WM_SETCURSOR's lparam.
enum { HTCLIENT = 1 };

// Virtual-key codes that the stand-in reports in WM_KEYDOWN; letters and digits
// are their upper-case ASCII codes.
enum : WPARAM {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_DELETE = 0x2E,
    VK_F1 = 0x70,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
};

enum : UINT {
    CS_VREDRAW = 0x0001,
    CS_HREDRAW = 0x0002,
};

enum : DWORD {
    WS_POPUP = 0x80000000u,
    WS_VISIBLE = 0x10000000u,
    WS_SYSMENU = 0x00080000u,
    WS_EX_TOPMOST = 0x00000008u,
};

enum { SM_CXSCREEN = 0, SM_CYSCREEN = 1 };
enum { BLACK_BRUSH = 4 };
enum : UINT { PM_NOREMOVE = 0, PM_REMOVE = 1 };

enum : UINT {
    MB_OK = 0x00,
    MB_ICONERROR = 0x10,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum { IDOK = 1 };

enum : DWORD {
    VER_PLATFORM_WIN32s = 0,
    VER_PLATFORM_WIN32_WINDOWS = 1,
    VER_PLATFORM_WIN32_NT = 2,
};

// The program's own entry, called by the host start-up (platform/entry) with
// the program's instance and the command line without the program name.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show_command);

// Kernel.
DWORD GetLastError(void);
void SetLastError(DWORD error);
// A named mutex is visible to every copy of the program run by the same user:
// GetLastError answers ERROR_ALREADY_EXISTS when another handle (in this or
// another process) holds the name. NULL name: a private mutex.
HANDLE CreateMutexA(void* security, BOOL initial_owner, LPCSTR name);
BOOL CloseHandle(HANDLE handle);
BOOL GetVersionExA(OSVERSIONINFOA* info);
// The three DirectX libraries ("DDRAW.DLL", "DINPUT.DLL", "DSOUND.DLL", any
// letter case) resolve to the stand-in's own entry points.
HMODULE LoadLibraryA(LPCSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
// The program's path with '\' separators (NULL module). Writes at most size
// bytes, always terminated; answers the length, or size when it was cut.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// Copies a file's bytes to a new name, replacing a file there unless
// fail_if_exists; TRUE, or FALSE when either file cannot be opened or a read
// or write fails (a cut copy may be left behind).
BOOL CopyFileA(LPCSTR existing_name, LPCSTR new_name, BOOL fail_if_exists);
void Sleep(DWORD ms);

// Milliseconds since start-up, wrapping at 2^32 (tests can set the clock, and
// a recorded session's playback runs on the recording's clock, plat_test.h).
// Sleep, the waits and the clock's busy reads sleep on the wall's clock: the
// program waits without keeping a processor busy.
DWORD GetTickCount(void);
DWORD timeGetTime(void);

// Multimedia timers: a callback every delay ms (TIME_PERIODIC) or once
// (TIME_ONESHOT), on the timers' own thread. timeSetEvent answers the timer's
// id, or 0 when it cannot start one (delay outside 1..1000000, no callback).
// timeKillEvent never waits for a callback that is under way, so a callback
// may kill its own timer and a caller may kill one while holding a lock that
// the callback takes; such a callback can still run once after the kill.
// Under the frozen test clock timers fire only from plat_test_run_mm_timers;
// on the recording's clock (plat_test.h) on the program's own thread.
typedef UINT MMRESULT;
typedef uintptr_t DWORD_PTR;
typedef void (*LPTIMECALLBACK)(UINT timer_id, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                               DWORD_PTR reserved2);
enum : UINT {
    TIME_ONESHOT = 0x0000,
    TIME_PERIODIC = 0x0001,
    TIME_CALLBACK_FUNCTION = 0x0000,
    TIME_KILL_SYNCHRONOUS = 0x0100,
};
enum : MMRESULT {
    TIMERR_NOERROR = 0,
    MMSYSERR_INVALPARAM = 11,
};
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                      UINT flags);
MMRESULT timeKillEvent(UINT timer_id);

// User and GDI.
ATOM RegisterClassA(const WNDCLASSA* window_class);
// The window shows the emulated display: width and height are display pixels
// (the host window is an integer multiple of them, or the whole host screen
// when DUNMARL2_FULLSCREEN is set). Fails without a usable video driver.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param);
BOOL DestroyWindow(HWND window);
BOOL UpdateWindow(HWND window);
HWND SetFocus(HWND window);
BOOL SetWindowTextA(HWND window, LPCSTR text);
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
int ShowCursor(BOOL show);
HCURSOR SetCursor(HCURSOR cursor);
// The system's cursor moves to (x, y) of the display. The host's own pointer
// stays where the hand put it: over the window the DirectInput mouse brings
// the program's pointer under it, from where this call last placed it.
BOOL SetCursorPos(int x, int y);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HGDIOBJ GetStockObject(int object);
// SM_CXSCREEN and SM_CYSCREEN answer the emulated display's current mode.
int GetSystemMetrics(int index);
// Shows the box and waits for it when there is a display; always writes
// caption and text to standard error; headless it answers IDOK at once.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Messages: host window events arrive as the window messages the program
// expects (activation, paint, cursor, close through WM_SYSCOMMAND/SC_CLOSE,
// key presses).
BOOL PeekMessageA(MSG* msg, HWND window, UINT filter_min, UINT filter_max, UINT remove);
// Waits for a message; 0 for WM_QUIT, -1 for bad arguments.
BOOL GetMessageA(MSG* msg, HWND window, UINT filter_min, UINT filter_max);
// Key messages are recognised; no character messages are generated (the
// program reads its keys elsewhere).
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Keyboard state and hooks. Key states follow the keys as the host reports
// them; the lock keys' toggles start from the host's and change with each
// press. A WH_KEYBOARD hook on the program's thread sees every key message
// before it is queued (code HC_ACTION, the virtual key, the key data) and
// discards it by answering nonzero; hooks run newest first, each passing on
// with CallNextHookEx.
typedef struct PlatHook* HHOOK;
typedef LRESULT (*HOOKPROC)(int code, WPARAM wparam, LPARAM lparam);
enum { WH_KEYBOARD = 2 };
enum { HC_ACTION = 0 };
enum : DWORD {
    ERROR_INVALID_HOOK_FILTER = 1426,
    ERROR_INVALID_HOOK_HANDLE = 1404,
    ERROR_HOOK_NEEDS_HMOD = 1428,
};
DWORD GetCurrentThreadId(void);
// thread: GetCurrentThreadId(), or 0 with a module for every thread.
HHOOK SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE module, DWORD thread);
BOOL UnhookWindowsHookEx(HHOOK hook);
// The next older hook's answer, or 0 after the oldest.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam);
// Bit 15 (negative) while the key is down.
SHORT GetAsyncKeyState(int virtual_key);
// Bit 15 while down, bit 0 while toggled on (Caps Lock, Num Lock, Scroll Lock).
SHORT GetKeyState(int virtual_key);

// Run-time: the local time of day now (the run-time's localtime of time), 0,
// or -1 when the host cannot say. On the recording's clock (plat_test.h) it
// is a fixed day moved on by that clock, so that a playback dates what it
// writes the same way every time.
struct tm;
int plat_local_time(struct tm* out);

// Run-time: a handler installed here runs on the signal; when it returns, the
// signal's default action follows (a fatal signal still ends the program).
// Signal numbers are the host's (SIGABRT, SIGILL, SIGSEGV from <csignal>).
typedef void (*PlatSignalHandler)(int signal_number);
PlatSignalHandler plat_signal(int signal_number, PlatSignalHandler handler);
