/*
 * Checks the Windows calls that the platform layer answers itself: mutexes, libraries, windows and
 * messages, the cursor, signals and the clocks. Window tests create their window with make_window,
 * whose procedure recording_proc notes each message in g_seen before the default handling; pump
 * delivers what is queued, and saw and last_seen search the record. A test that looks for the
 * effect of one action first lets the opening messages through and empties g_seen. The plat_test_
 * calls inject events and failures, or set the clock, the module path and the mutex namespace.
 */
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/ddraw.h"
#include "platform/dinput.h"
#include "platform/dsound.h"
#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "tests/support/test_util.h"

namespace {

// One call of the window procedure, with its arguments as they came in. The order of entries in
// g_seen is the order of arrival.
struct Seen {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

// Creating a window already adds entries here, and make_window does not empty it, so a test clears
// it itself before the action it wants to observe.
std::vector<Seen> g_seen;
// What the window procedure answers for messages it handles itself.
bool g_pass_to_default = true;

LRESULT recording_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The message is noted before it is passed on. Default handling can send further messages,
    // which come back into this procedure and so land after the one that caused them.
    g_seen.push_back({window, message, wparam, lparam});
    if (g_pass_to_default) return DefWindowProcA(window, message, wparam, lparam);
    return 0;
}

bool saw(UINT message) {
    for (const Seen& s : g_seen) {
        if (s.message == message) return true;
    }
    return false;
}

const Seen* last_seen(UINT message) {
    // The search runs from the back to find the latest match. The index is tested before it is
    // lowered, so an empty record ends at once with null. The pointer returned leads into g_seen
    // and goes stale when the vector grows or is cleared.
    for (size_t i = g_seen.size(); i-- > 0;) {
        if (g_seen[i].message == message) return &g_seen[i];
    }
    return nullptr;
}

// Every test has its own mutex names, so that tests running side by side do
// not see each other.
void use_own_mutex_names() { plat_test_set_mutex_namespace(test_dir().c_str()); }

HWND make_window(DWORD style = WS_POPUP | WS_VISIBLE) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = recording_proc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "Test Class";
    // The result is ignored because a test may make several windows: the second registration fails
    // as the class exists, and the first one serves on. The class is then asked for in small
    // letters, which relies on names matching without regard to case.
    RegisterClassA(&wc);
    return CreateWindowExA(0, "test class", "test", style, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                           GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr, nullptr);
}

// Takes every waiting message and hands it to its window.
void pump() {
    MSG msg;
    // The limit of 100 ends the loop even when messages never run out, as with a window that keeps
    // asking to be painted because nothing validates it.
    for (int guard = 0; guard < 100 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

TEST(Win32Mutex, ASecondHandleOfANameFindsItExisting) {
    use_own_mutex_names();
    // A leftover error value shows that CreateMutexA itself sets ERROR_SUCCESS for a new name, and
    // does not merely leave the old value alone.
    SetLastError(99);
    HANDLE first = CreateMutexA(nullptr, TRUE, "ZEB95MUTEX");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(plat_test_mutex_held("ZEB95MUTEX"), 1);

    HANDLE second = CreateMutexA(nullptr, TRUE, "ZEB95MUTEX");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    // The name lives while any handle does.
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_EQ(plat_test_mutex_held("ZEB95MUTEX"), 1);
    // A third handle opened and closed at once must not end the name while the second is open. The
    // error is read after CloseHandle, so a successful close must leave the last error as
    // CreateMutexA set it.
    CloseHandle(CreateMutexA(nullptr, TRUE, "ZEB95MUTEX"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_EQ(plat_test_mutex_held("ZEB95MUTEX"), 0);

    // With the last handle closed the name is free, so this creation counts as the first again.
    HANDLE again = CreateMutexA(nullptr, TRUE, "ZEB95MUTEX");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(again);
}

TEST(Win32Mutex, NamespacesAndNamesKeepMutexesApart) {
    use_own_mutex_names();
    std::string base = test_dir();
    plat_test_set_mutex_namespace((base + "/a").c_str());
    HANDLE a = CreateMutexA(nullptr, FALSE, "Title");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // Mutex a stays open while the namespace changes. The same title must look unheld here and be
    // created as new.
    plat_test_set_mutex_namespace((base + "/b").c_str());
    EXPECT_EQ(plat_test_mutex_held("Title"), 0);
    HANDLE b = CreateMutexA(nullptr, FALSE, "Title");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    // Names that look like paths or differ only in case are names of their own.
    struct Case {
        const char* name;
    } cases[] = {{"title"}, {"../Title"}, {"a/b\\c"}, {"with space"}, {""}};
    // "Title" is held in this namespace, so a match blind to case would report "title" as already
    // existing. The names with slashes must neither fail nor be read as a path to another
    // namespace's mutex.
    for (const Case& c : cases) {
        HANDLE h = CreateMutexA(nullptr, FALSE, c.name);
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(plat_test_mutex_held(c.name), 1) << c.name;
        CloseHandle(h);
    }
    CloseHandle(a);
    CloseHandle(b);
}

TEST(Win32Mutex, UnnamedMutexesAndUnknownHandles) {
    HANDLE h = CreateMutexA(nullptr, FALSE, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(h));
    // A closed handle is no longer known, so closing it again fails with an error instead of
    // ending some other object.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST(Win32Module, ProgramPathHasBackslashesAndIsCutToTheBuffer) {
    struct Case {
        const char* host_path;
        DWORD size;
        const char* expect;
        DWORD result;
    } cases[] = {
        {"/opt/game/dunmarl2", 256, "\\opt\\game\\dunmarl2", 18},
        {"/opt/game/dunmarl2", 19, "\\opt\\game\\dunmarl2", 18},
        {"/opt/game/dunmarl2", 18, "\\opt\\game\\dunmarl", 18},
        {"/opt/game/dunmarl2", 5, "\\opt", 5},
        {"/opt/game/dunmarl2", 1, "", 1},
    };
    // The path is 18 characters long. A buffer of 19 holds it with its ending zero and returns 18;
    // a buffer of 18 keeps 17 characters and also returns 18, its own size. A result equal to the
    // size therefore means the path was cut.
    for (const Case& c : cases) {
        plat_test_set_module_path(c.host_path);
        char buf[300];
        // Filling the buffer with 'x' makes an overrun visible: the byte just after the given size
        // must still be 'x'.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(GetModuleFileNameA(nullptr, buf, c.size), c.result) << c.size;
        EXPECT_STREQ(buf, c.expect) << c.size;
        EXPECT_EQ(buf[c.size], 'x') << "wrote past the buffer of " << c.size;
    }
    EXPECT_EQ(GetModuleFileNameA(nullptr, nullptr, 0), 0u);

    // Null gives up the path set above, and the call answers with the real program file. The check
    // below looks for the test program's own name, so renaming that program means changing it too.
    plat_test_set_module_path(nullptr);
    char buf[4096];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(buf[0], '\\');
    EXPECT_EQ(std::strchr(buf, '/'), nullptr);
    EXPECT_NE(std::strstr(buf, "platform_win32_test"), nullptr) << buf;

    // The file layer maps the answer back to the program file.
    PlatFile* program = plat_fopen(buf, "rb");
    EXPECT_NE(program, nullptr) << buf;
    if (program != nullptr) plat_fclose(program);
}

TEST(Win32Library, TheThreeLibrariesResolveToTheStandInEntryPoints) {
    struct Case {
        const char* library;
        const char* entry;
        FARPROC proc;
    } cases[] = {
        {"DDRAW.DLL", "DirectDrawCreate", reinterpret_cast<FARPROC>(&DirectDrawCreate)},
        {"dinput.dll", "DirectInputCreateA", reinterpret_cast<FARPROC>(&DirectInputCreateA)},
        {"DSound.Dll", "DirectSoundCreate", reinterpret_cast<FARPROC>(&DirectSoundCreate)},
    };
    // Each library is loaded once and freed once, so its load count goes from 1 to 0. After that
    // the handle is stale: a second free fails and an entry that was found before is no longer
    // given out.
    for (const Case& c : cases) {
        HMODULE lib = LoadLibraryA(c.library);
        ASSERT_NE(lib, nullptr) << c.library;
        EXPECT_EQ(plat_test_library_loads(c.library), 1) << c.library;
        EXPECT_EQ(GetProcAddress(lib, c.entry), c.proc) << c.entry;
        // Only entry points the library is known to offer are found; another name gives null and
        // its own error code, not a pointer that would fail when called.
        EXPECT_EQ(GetProcAddress(lib, "DllMain"), nullptr) << c.library;
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
        EXPECT_TRUE(FreeLibrary(lib));
        EXPECT_EQ(plat_test_library_loads(c.library), 0) << c.library;
        EXPECT_FALSE(FreeLibrary(lib)) << "freed twice";
        EXPECT_EQ(GetProcAddress(lib, c.entry), nullptr) << "entry of a freed library";
    }
    EXPECT_EQ(LoadLibraryA("D3DIM.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(Win32Library, TestControlMakesLoadsAndLookUpsFail) {
    // The name is given in small letters and loaded in capitals, so the failure must match without
    // regard to case. The two failures are separate: DINPUT.DLL still loads and only its entry
    // point is refused.
    plat_test_fail_library("dsound.dll");
    plat_test_fail_proc("DirectInputCreateA");
    EXPECT_EQ(LoadLibraryA("DSOUND.DLL"), nullptr);
    HMODULE dinput = LoadLibraryA("DINPUT.DLL");
    ASSERT_NE(dinput, nullptr);
    EXPECT_EQ(GetProcAddress(dinput, "DirectInputCreateA"), nullptr);
    FreeLibrary(dinput);

    plat_test_fail_library(nullptr);
    plat_test_fail_proc(nullptr);
    HMODULE dsound = LoadLibraryA("DSOUND.DLL");
    EXPECT_NE(dsound, nullptr);
    FreeLibrary(dsound);
}

TEST(Win32Version, AnswersWindowsNtFourOrLaterAndChecksTheSize) {
    OSVERSIONINFOA info = {};
    // 148 is the size of the structure, five 4-byte fields and 128 characters of text (20 + 128).
    // Callers must fill it in before the call, and a different size is refused.
    info.dwOSVersionInfoSize = 148;
    ASSERT_EQ(GetVersionExA(&info), TRUE);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_GE(info.dwMajorVersion, 4u);

    info.dwOSVersionInfoSize = 100;
    EXPECT_EQ(GetVersionExA(&info), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetVersionExA(nullptr), FALSE);

    plat_test_set_windows_version(1, VER_PLATFORM_WIN32_WINDOWS, 4, 10);
    // The size has to be set again because the failed call above left 100 in it.
    info.dwOSVersionInfoSize = 148;
    ASSERT_EQ(GetVersionExA(&info), TRUE);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwMinorVersion, 10u);
    // A first argument of 0 makes the query itself fail, so that a program's handling of an
    // unknown version can be tested.
    plat_test_set_windows_version(0, 0, 0, 0);
    EXPECT_EQ(GetVersionExA(&info), FALSE);
}

TEST(Win32MessageBox, WritesToStandardErrorAndDoesNotBlockHeadless) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "Something broke.", "Trouble", MB_ICONERROR), IDOK);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Trouble"), std::string::npos) << err;
    EXPECT_NE(err.find("Something broke."), std::string::npos) << err;

    // Capturing adds a record of each box but does not silence standard error. The box shown
    // before it was turned on is not counted, hence a count of 1.
    plat_test_capture_message_boxes(1);
    testing::internal::CaptureStderr();
    MessageBoxA(nullptr, "text", "caption", MB_ICONERROR);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("caption"), std::string::npos) << err;
    ASSERT_EQ(plat_test_message_box_count(), 1);
    EXPECT_STREQ(plat_test_message_box_caption(0), "caption");
    EXPECT_STREQ(plat_test_message_box_text(0), "text");
    EXPECT_EQ(plat_test_message_box_style(0), unsigned(MB_ICONERROR));
}

TEST(Win32Window, ClassesAreFoundWithoutRegardToCaseAndRegisteredOnce) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = recording_proc;
    wc.lpszClassName = "ZEB95 Class";
    EXPECT_NE(RegisterClassA(&wc), 0);
    // The spelling differs but the class is the same, so this is refused as a duplicate. The
    // registration after it is refused because it has no window procedure.
    wc.lpszClassName = "zeb95 CLASS";
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    wc.lpfnWndProc = nullptr;
    wc.lpszClassName = "Other";
    EXPECT_EQ(RegisterClassA(&wc), 0);

    EXPECT_EQ(CreateWindowExA(0, "No Such Class", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    HWND w = CreateWindowExA(0, "ZEB95 CLASS", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                             nullptr, nullptr);
    EXPECT_NE(w, nullptr);
}

TEST(Win32Window, ANewVisibleWindowIsPaintedWholeOnceAndAskedAboutTheScreenSaver) {
    HWND w = make_window();
    ASSERT_NE(w, nullptr);
    // Nothing has been pumped yet, so the question about the screen saver must reach the procedure
    // during creation itself and not wait in the queue.
    const Seen* saver = last_seen(WM_SYSCOMMAND);
    ASSERT_NE(saver, nullptr);
    EXPECT_EQ(saver->wparam, WPARAM(SC_SCREENSAVE));

    RECT r;
    ASSERT_EQ(GetUpdateRect(w, &r, FALSE), TRUE);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);

    g_seen.clear();
    // UpdateWindow calls the procedure directly, without the queue. Default handling then erases
    // and validates, which is why the update rectangle is empty afterwards and a second
    // UpdateWindow paints nothing.
    EXPECT_TRUE(UpdateWindow(w));
    EXPECT_TRUE(saw(WM_PAINT));
    EXPECT_TRUE(saw(WM_ERASEBKGND)) << "the default paint erases first";
    EXPECT_EQ(GetUpdateRect(w, &r, FALSE), FALSE) << "the default paint validates";

    g_seen.clear();
    UpdateWindow(w);
    pump();
    EXPECT_FALSE(saw(WM_PAINT)) << "nothing left to paint";

    // Without WS_VISIBLE the new window has no area waiting to be painted.
    HWND hidden = make_window(WS_POPUP);
    EXPECT_EQ(GetUpdateRect(hidden, &r, FALSE), FALSE);
}

TEST(Win32Window, HostEventsArriveAsWindowMessages) {
    HWND w = make_window();
    ASSERT_NE(w, nullptr);
    // The first paint is used up here, so that the WM_PAINT found for the exposed event can only
    // come from that event.
    UpdateWindow(w);
    pump();

    struct Case {
        PlatTestEvent event;
        UINT message;
        WPARAM wparam;
    } cases[] = {
        {kPlatTestFocusLost, WM_ACTIVATEAPP, FALSE},
        {kPlatTestFocusGained, WM_ACTIVATEAPP, TRUE},
        {kPlatTestExposed, WM_PAINT, 0},
        {kPlatTestKeyPress, WM_KEYDOWN, VK_SPACE},
        {kPlatTestMouseMotion, WM_SETCURSOR, reinterpret_cast<WPARAM>(w)},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        plat_test_post_host_event(c.event);
        pump();
        const Seen* s = last_seen(c.message);
        ASSERT_NE(s, nullptr) << "event " << c.event;
        EXPECT_EQ(s->window, w);
        EXPECT_EQ(s->wparam, c.wparam) << "event " << c.event;
    }
    // The loop clears g_seen at the start of each case, so what remains belongs to the last one.
    // The mouse motion case must stay at the end of the table for this check to find its message.
    const Seen* cursor = last_seen(WM_SETCURSOR);
    EXPECT_EQ(cursor->lparam & 0xFFFF, HTCLIENT);
}

TEST(Win32Window, ClosingRunsThroughSysCommandCloseAndDestroy) {
    HWND w = make_window();
    ASSERT_NE(w, nullptr);
    UpdateWindow(w);
    pump();
    g_seen.clear();
    plat_test_post_host_event(kPlatTestCloseRequest);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_SYSCOMMAND);
    // Windows uses the low four bits of a system command for itself, so they are masked off before
    // comparing.
    EXPECT_EQ(msg.wParam & 0xFFF0, WPARAM(SC_CLOSE));
    EXPECT_TRUE(g_seen.empty()) << "a close request waits in the queue";
    // Each default answer causes the next message: the close command sends WM_CLOSE, whose default
    // destroys the window, which sends WM_DESTROY. They are sent directly, so one dispatch records
    // all three.
    DispatchMessageA(&msg);
    std::vector<UINT> order;
    for (const Seen& s : g_seen) order.push_back(s.message);
    EXPECT_EQ(order, (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(UpdateWindow(w)) << "the window is gone";
}

TEST(Win32Window, PostedMessagesKeepTheirOrderAndFilters) {
    HWND w = make_window();
    UpdateWindow(w);
    pump();
    EXPECT_TRUE(PostMessageA(w, WM_KEYDOWN, 'A', 0));
    EXPECT_TRUE(PostMessageA(w, WM_KEYUP, 'A', 0));
    EXPECT_TRUE(PostMessageA(nullptr, WM_QUIT, 0, 0));

    MSG msg;
    // The filter admits only WM_KEYUP and so reaches past the older WM_KEYDOWN. PM_NOREMOVE leaves
    // both in the queue, and the next unfiltered look finds WM_KEYDOWN in front.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_KEYUP, WM_KEYUP, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_KEYUP);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_KEYDOWN) << "not removed";
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_KEYDOWN);
    // Translating the key press must not put a character message ahead of the WM_KEYUP that is
    // already waiting.
    EXPECT_TRUE(TranslateMessage(&msg));
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_KEYUP);
    // GetMessageA returns 0 for WM_QUIT, which ends the usual message loop, and takes it out of
    // the queue. A null message pointer gives -1 instead, so a caller cannot treat the result as a
    // plain yes or no.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0) << "WM_QUIT";
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
}

TEST(Win32Display, ScreenMetricsFollowTheDisplayMode) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    HWND w = make_window();
    ASSERT_NE(w, nullptr);
    DirectDraw* dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    // Exclusive use of the screen is claimed before the mode is changed. The metrics must then
    // follow the mode both ways, from 640 by 480 to 800 by 600 and back.
    ASSERT_EQ(dd->SetCooperativeLevel(w, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(800, 600, 8), DD_OK);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    dd->RestoreDisplayMode();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    dd->Release();
}

TEST(Win32Cursor, TheCursorCountGoesUpAndDown) {
    // ShowCursor returns the count after the change. It starts at 0, so two hides give -1 and -2,
    // and a single show brings it only to -1.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    HCURSOR before = SetCursor(nullptr);
    EXPECT_NE(before, nullptr) << "the arrow is there at start";
    // SetCursor returns the cursor it replaces. Putting the old one back therefore answers null,
    // the one set just before.
    EXPECT_EQ(SetCursor(before), nullptr);
}

TEST(Win32Cursor, OverTheWindowTheHostsPointerShowsOnlyWhileTheCountAndTheCursorLetIt) {
    HWND w = make_window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(plat_test_host_pointer_shown(), 1);
    // As the program starts: it draws its own pointer.
    ShowCursor(FALSE);
    EXPECT_EQ(plat_test_host_pointer_shown(), 0);
    ShowCursor(TRUE);
    EXPECT_EQ(plat_test_host_pointer_shown(), 1);
    // The count is back at 0 here, so it is the missing cursor alone that hides the pointer.
    // Either condition is enough to hide it, and both must hold to show it.
    HCURSOR arrow = SetCursor(nullptr);
    EXPECT_EQ(plat_test_host_pointer_shown(), 0);
    SetCursor(arrow);
    EXPECT_EQ(plat_test_host_pointer_shown(), 1);
    DestroyWindow(w);
}

TEST(Win32Calls, TheLogKeepsCallsInOrderOnlyWhileRecording) {
    LoadLibraryA("NOT.DLL");
    plat_test_record_calls(1);
    LoadLibraryA("DDRAW.DLL");
    GetSystemMetrics(SM_CXSCREEN);
    plat_test_record_calls(0);
    LoadLibraryA("DINPUT.DLL");
    // The loads before and after recording leave no trace. Arguments are logged by value, so
    // SM_CXSCREEN appears as 0, and asking past the last entry gives null.
    ASSERT_EQ(plat_test_call_count(), 2);
    EXPECT_STREQ(plat_test_call(0), "LoadLibraryA(DDRAW.DLL)");
    EXPECT_STREQ(plat_test_call(1), "GetSystemMetrics(0)");
    EXPECT_EQ(plat_test_call(2), nullptr);
    plat_test_clear_calls();
    EXPECT_EQ(plat_test_call_count(), 0);
}

// The text goes to standard error because that is the output a death test compares with its
// pattern.
void noisy_handler(int signal_number) { std::fprintf(stderr, "handled %d\n", signal_number); }

TEST(Win32SignalDeathTest, TheHandlerRunsAndTheSignalStillEndsTheProgram) {
    // This style starts the program afresh for each child, so the signal is raised in a new
    // process and not in a copy of the running one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int signal_number;
    } cases[] = {{SIGABRT}, {SIGILL}, {SIGSEGV}};
    for (const Case& c : cases) {
        std::string expect = "handled " + std::to_string(c.signal_number);
        // The handler returns normally, yet the child must still die of the signal: an ordinary
        // exit, whatever its code, does not satisfy KilledBySignal.
        EXPECT_EXIT(
            {
                plat_signal(c.signal_number, noisy_handler);
                std::raise(c.signal_number);
            },
            testing::KilledBySignal(c.signal_number), expect);
    }
}

// ---- The recording's clock ----

std::vector<DWORD> reads(int count) {
    std::vector<DWORD> out;
    // No sleep comes between these reads, so they belong to one run and show when the clock starts
    // to move by itself.
    for (int i = 0; i < count; ++i) out.push_back(GetTickCount());
    return out;
}

TEST(Win32RecordingClock, SleepMovesItOnAndABusyWaitMovesItAMillisecondAReadAfterTheFourth) {
    plat_test_use_recording_clock(1000);
    EXPECT_EQ(reads(7), (std::vector<DWORD>{1000, 1000, 1000, 1000, 1001, 1002, 1003}));
    // An hour's sleep returns at once (on the wall this test would hang),
    // and starts a new run of reads.
    Sleep(3600000);
    // The last read above was 1003, and 1003 + 3600000 = 3601003. The sleep starts the count
    // again, so four reads stand still before the clock moves.
    EXPECT_EQ(reads(6), (std::vector<DWORD>{3601003, 3601003, 3601003, 3601003, 3601004, 3601005}));
    // A sleep of nothing leaves the time alone but still starts a new run. A seventh GetTickCount
    // in the old run would have given 3601006.
    Sleep(0);
    EXPECT_EQ(timeGetTime(), 3601005u) << "timeGetTime is the same clock";
    // A busy wait ends, always at the same time.
    for (int round = 0; round < 2; ++round) {
        plat_test_use_recording_clock(50);
        const DWORD start = GetTickCount();
        // From 50, the first four reads give 50 and read n gives 50 + (n - 4). The loop ends at
        // read 104, which gives 150, and the next read gives 151. Without the self-moving clock
        // this loop would never end.
        while (GetTickCount() - start < 100) {
        }
        EXPECT_EQ(GetTickCount(), 151u) << "round " << round;
    }
    plat_test_use_real_clock();
}

TEST(Win32RecordingClock, TheHostsInputDoesNotReachTheProgram) {
    make_window();
    pump();
    g_seen.clear();
    plat_test_use_recording_clock(0);
    // The post itself succeeds; it is the delivery to the program that is held back, both as a
    // message and as the state of the key.
    ASSERT_EQ(plat_test_post_key(DIK_SPACE, 1), 0);
    plat_test_post_host_event(kPlatTestFocusLost);
    pump();
    EXPECT_FALSE(saw(WM_KEYDOWN));
    EXPECT_FALSE(saw(WM_ACTIVATEAPP));
    EXPECT_EQ(GetAsyncKeyState(VK_SPACE), 0) << "the key is not down for the program";
    // The key is let go before the real clock returns, so that the next post is a fresh press and
    // not a repeat of one still held.
    ASSERT_EQ(plat_test_post_key(DIK_SPACE, 0), 0);
    plat_test_use_real_clock();
    ASSERT_EQ(plat_test_post_key(DIK_SPACE, 1), 0);
    pump();
    EXPECT_TRUE(saw(WM_KEYDOWN)) << "on the wall's clock it does";
    ASSERT_EQ(plat_test_post_key(DIK_SPACE, 0), 0);
    pump();
}

// ---- The wall's clock ----

uint64_t wall_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The nanoseconds are rounded down: 2 s and 5999999 ns give 2005. The sum is made in 64 bits
    // so that it does not wrap as the 32-bit tick count does.
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

// A program that polls with nothing to do sleeps between its polls; its
// clock never runs ahead of the host's, never goes back, and a sleep is at
// least as long on it as asked.
TEST(Win32WallClock, IdlePollsAndSleepsKeepTheClockBehindTheHostsAndInOrder) {
    plat_test_use_real_clock();
    DWORD last = GetTickCount();
    MSG msg;
    for (int i = 0; i < 200; ++i) {
        PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
        const DWORD now = GetTickCount();
        // The host's clock is read after the program's, so equal clocks pass and only one that has
        // run ahead fails.
        EXPECT_LE(uint64_t(now), wall_ms());
        // The difference is taken in 32 bits and read as signed, so it survives the wrap of the
        // count: from 0xFFFFFFFE to 1 is a step of 3, while a step back is negative.
        EXPECT_GE(int32_t(now - last), 0);
        last = now;
    }
    const DWORD before = GetTickCount();
    Sleep(30);
    // Sleeping may take longer than asked but not appear shorter, so only the lower bound is
    // checked.
    EXPECT_GE(GetTickCount() - before, 30u);
    EXPECT_LE(uint64_t(GetTickCount()), wall_ms());
}

}  // namespace
