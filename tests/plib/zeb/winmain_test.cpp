/*
 * Drives WinMain and its helpers against a simulated Windows platform that logs its calls as text
 * and can be told to fail. A test sets up a failure or a host event, runs the code, then compares
 * the log, the captured message boxes and the winmain_ globals with what it expects. The log and
 * the failure switches are shared state, so tests clear the log or reset a switch before the step
 * they measure. Three fixtures build on each other: a plain one for start-up and the command line,
 * one with a bare window, and one with a running window system. Paths that end the process are run
 * in a child process.
 */
#include "plib/zeb/winmain.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ddraw.h"
#include "platform/plat_test.h"
#include "plib/screen.h"
#include "plib/zeb/win.h"
#include "tests/support/test_util.h"
#include "tools/lib/fonfont.h"

namespace {

int g_instance_tag;
// The address of a static variable gives a non-null handle that can be recognised later. The
// variable's value is not used.
HINSTANCE const kInstance = reinterpret_cast<HINSTANCE>(&g_instance_tag);

// Copies the log into strings of its own, so a result stays valid after plat_test_clear_calls.
std::vector<std::string> calls() {
    std::vector<std::string> out;
    for (int i = 0; i < plat_test_call_count(); ++i) out.emplace_back(plat_test_call(i));
    return out;
}

// The calls whose names start with one of the prefixes, in order.
std::vector<std::string> calls_of(std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    for (const std::string& c : calls()) {
        for (const char* p : prefixes) {
            // rfind with position 0 tries the match at the start of the text alone, so this is a
            // prefix test. The break keeps a call that fits two prefixes from being listed twice.
            if (c.rfind(p, 0) == 0) {
                out.push_back(c);
                break;
            }
        }
    }
    return out;
}

// Looks at the log since it was last cleared. A bare name such as "signal" matches whatever the
// arguments are, while "LoadLibraryA(DSOUND.DLL)" pins them down.
bool called(const std::string& prefix) { return !calls_of({prefix.c_str()}).empty(); }

class WinMainTest : public testing::Test {
 protected:
    // Captured boxes can be counted and read back by index. The module path is given with forward
    // slashes, and the command line tests expect it back with backslashes.
    void SetUp() override {
        plat_test_set_mutex_namespace(test_dir().c_str());
        plat_test_capture_message_boxes(1);
        plat_test_set_module_path("/games/dunmarl2/dunmarl2");
        plat_test_record_calls(1);
    }
};

// Compared with the box text character for character, so a change of wording in the program must
// be made here too.
const char kDirectXText[] =
    "This program requires Windows 95 with DirectX 3.0a or later or Windows NT version 4.0 with "
    "Service Pack 3 or greater.";
const char kVersionText[] =
    "This program requires Windows 95 or Windows NT version 4.0 or greater.";

// Pins the exact order of the platform calls from the mutex to the signal handlers. A call added,
// dropped or moved during start-up fails this test.
TEST_F(WinMainTest, StartsUpInOrderAndRunsTheGame) {
    // An array and not a literal, because WinMain takes a pointer to writable characters.
    char line[] = "";
    winmain_game_result = 0;
    // The return value 1 says that start-up got through, not that the game went well: the game's
    // own result of 1 goes to winmain_game_result.
    EXPECT_EQ(WinMain(kInstance, nullptr, line, 1), 1);
    // The test's folder holds no game data: the game refuses to start, which
    // WinMain does not look at but keeps for the host.
    EXPECT_EQ(winmain_game_result, 1);
    std::vector<std::string> all = calls();
    // The list below has 16 entries, at indexes 0 to 15, so index 16 is the first call made by the
    // game itself. The ASSERT_GT guards that access.
    const size_t kStartUpCalls = 16;
    ASSERT_GT(all.size(), kStartUpCalls);
    EXPECT_EQ(all[kStartUpCalls], "CreateMutexA(BrackwellGenericAutorunMutex, 0)")
        << "the game starts after the signal handlers";
    EXPECT_EQ(plat_test_message_box_count(), 1) << "the game's box for its missing data";
    // Cuts off the game's calls so that the whole vector can be compared at once. Signal numbers
    // differ between platforms, so the expected text is built from the constants.
    all.resize(kStartUpCalls);
    std::vector<std::string> expect = {
        "CreateMutexA(ZEB95MUTEX, 1)",
        "ShowCursor(0)",
        "LoadIconA(99)",
        "GetStockObject(4)",
        "RegisterClassA(ZEB95 Class, 0x3)",
        "GetVersionExA(148)",
        "LoadLibraryA(DDRAW.DLL)",
        "GetProcAddress(DDRAW.DLL, DirectDrawCreate)",
        "LoadLibraryA(DINPUT.DLL)",
        "GetProcAddress(DINPUT.DLL, DirectInputCreateA)",
        "LoadLibraryA(DSOUND.DLL)",
        "GetProcAddress(DSOUND.DLL, DirectSoundCreate)",
        "GetModuleFileNameA(256)",
        "signal(" + std::to_string(SIGABRT) + ")",
        "signal(" + std::to_string(SIGILL) + ")",
        "signal(" + std::to_string(SIGSEGV) + ")",
    };
    EXPECT_EQ(all, expect);
    EXPECT_EQ(winmain_active, 1);
    EXPECT_EQ(winmain_instance, kInstance);
    EXPECT_EQ(winmain_window, nullptr) << "the screen makes the window later";
    EXPECT_EQ(plat_test_mutex_held("ZEB95MUTEX"), 1) << "the window system closes it";
    EXPECT_NE(winmain_direct_draw_create, nullptr);
    EXPECT_NE(winmain_direct_input_create, nullptr);
    EXPECT_NE(winmain_direct_sound_create, nullptr);
}

// Holding the named mutex beforehand plays the part of a running copy. The log must then contain
// the one CreateMutexA call and nothing after it, not even ShowCursor.
TEST_F(WinMainTest, ASecondCopyReturnsAtOnceWithoutWindowOrMessage) {
    HANDLE first = CreateMutexA(nullptr, TRUE, "ZEB95MUTEX");
    ASSERT_NE(first, nullptr);
    plat_test_clear_calls();
    char line[] = "-x";
    EXPECT_EQ(WinMain(kInstance, nullptr, line, 1), 0);
    EXPECT_EQ(calls(), std::vector<std::string>{"CreateMutexA(ZEB95MUTEX, 1)"});
    EXPECT_EQ(plat_test_message_box_count(), 0);
    EXPECT_EQ(winmain_active, 0);
    EXPECT_EQ(winmain_instance, nullptr);
    EXPECT_EQ(plat_test_mutex_held("ZEB95MUTEX"), 1);
}

// DSOUND.DLL is the third library, so two are already loaded when it fails and both must be
// released, last one first. WinMain then has to let go of the mutex, or a later start would take
// itself for a second copy.
TEST_F(WinMainTest, AMissingLibraryClosesTheMutexAfterTheBox) {
    plat_test_fail_library("DSOUND.DLL");
    char line[] = "";
    EXPECT_EQ(WinMain(kInstance, nullptr, line, 1), 0);
    // The filter drops unrelated calls but keeps the order, so this also proves that the box comes
    // after the frees and before the CloseHandle.
    std::vector<std::string> tail = calls_of({"FreeLibrary", "MessageBoxA", "CloseHandle"});
    EXPECT_EQ(tail, (std::vector<std::string>{"FreeLibrary(DINPUT.DLL)", "FreeLibrary(DDRAW.DLL)",
                                              std::string("MessageBoxA(Could not load DirectX, ") +
                                                  kDirectXText + ", 0x10)",
                                              "CloseHandle()"}));
    EXPECT_EQ(plat_test_mutex_held("ZEB95MUTEX"), 0);
    EXPECT_FALSE(called("GetModuleFileNameA")) << "no command line is split";
    EXPECT_FALSE(called("signal"));
}

// Taking the class name first makes WinMain's own RegisterClassA fail, since a name can be
// registered once per module. The version check and the library loads come later and must not be
// reached, but the mutex is released.
TEST_F(WinMainTest, AFailedClassRegistrationStopsSilently) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZEB95 Class";
    ASSERT_NE(RegisterClassA(&wc), 0);
    char line[] = "";
    EXPECT_EQ(WinMain(kInstance, nullptr, line, 1), 0);
    EXPECT_EQ(plat_test_message_box_count(), 0);
    EXPECT_FALSE(called("GetVersionExA"));
    EXPECT_FALSE(called("LoadLibraryA"));
    EXPECT_EQ(plat_test_mutex_held("ZEB95MUTEX"), 0);
}

// Version 3.51 of Windows NT is below the required 4.0. The check comes before DirectX is loaded,
// so no library call may appear.
TEST_F(WinMainTest, AnOldWindowsStopsAfterTheVersionBox) {
    plat_test_set_windows_version(1, VER_PLATFORM_WIN32_NT, 3, 51);
    char line[] = "";
    EXPECT_EQ(WinMain(kInstance, nullptr, line, 1), 0);
    // Fatal, because the next check reads box 0, which has to exist.
    ASSERT_EQ(plat_test_message_box_count(), 1);
    EXPECT_STREQ(plat_test_message_box_caption(0), "Wrong Windows Version");
    EXPECT_FALSE(called("LoadLibraryA"));
    EXPECT_EQ(plat_test_mutex_held("ZEB95MUTEX"), 0);
}

TEST_F(WinMainTest, NoMemoryForTheArgumentsStopsWithoutMessage) {
    // The first argument is the number of allocations that still succeed, here none.
    plat_test_fail_heap(0, -1);
    char line[] = "a b";
    // The result is kept in a variable so that the heap works again before the first expectation
    // runs.
    int result = WinMain(kInstance, nullptr, line, 1);
    plat_test_fail_heap(0, 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(plat_test_message_box_count(), 0);
    EXPECT_FALSE(called("signal"));
    EXPECT_EQ(plat_test_mutex_held("ZEB95MUTEX"), 0);
    EXPECT_EQ(winmain_active, 0) << "the game never started";
}

TEST_F(WinMainTest, VersionTestRefusesWin32sAndOldWindowsNt) {
    struct Case {
        // Zero makes the version query fail. The program then carries on, as the first row
        // expects, instead of refusing to start.
        int answers;
        DWORD platform, major, minor;
        int expect;
    } cases[] = {
        {0, 0, 0, 0, 1},                            // no answer: go on
        {1, VER_PLATFORM_WIN32s, 3, 11, 0},         // Win32s
        {1, VER_PLATFORM_WIN32_NT, 3, 51, 0},       // Windows NT 3.51
        {1, VER_PLATFORM_WIN32_NT, 4, 0, 1},        // Windows NT 4.0
        {1, VER_PLATFORM_WIN32_NT, 10, 0, 1},       //
        {1, VER_PLATFORM_WIN32_WINDOWS, 4, 0, 1},   // Windows 95
        {1, VER_PLATFORM_WIN32_WINDOWS, 4, 90, 1},  // the 95 family
        {1, 7, 1, 0, 1},                            // an unknown platform counts as 95
    };
    for (const Case& c : cases) {
        // Boxes add up over the loop, so each row compares with the count before its own call.
        // That count is also the index of the next box: with 1 box shown so far, the new one has
        // index 1 and the count becomes 2.
        int boxes = plat_test_message_box_count();
        plat_test_set_windows_version(c.answers, c.platform, c.major, c.minor);
        EXPECT_EQ(winmain_check_windows_version(), c.expect)
            << c.platform << " " << c.major << "." << c.minor;
        if (c.expect == 0) {
            ASSERT_EQ(plat_test_message_box_count(), boxes + 1);
            EXPECT_STREQ(plat_test_message_box_caption(boxes), "Wrong Windows Version");
            EXPECT_STREQ(plat_test_message_box_text(boxes), kVersionText);
            EXPECT_EQ(plat_test_message_box_style(boxes), unsigned(MB_ICONERROR));
        } else {
            EXPECT_EQ(plat_test_message_box_count(), boxes);
        }
    }
}

// Walks the six points where loading can fail, a library or an entry point for each of the three
// DLLs. When an entry point is missing, its own library is already loaded and is freed too:
// without DirectInputCreateA, DINPUT.DLL goes first and then DDRAW.DLL.
TEST_F(WinMainTest, AnyMissingLibraryOrEntryFreesTheOthersBeforeTheBox) {
    struct Case {
        const char* library;  // fails to load
        const char* entry;    // fails to be found
        // In the order expected in the log, which is the reverse of the load order.
        std::vector<std::string> freed;
    } cases[] = {
        {"DDRAW.DLL", nullptr, {}},
        {nullptr, "DirectDrawCreate", {"FreeLibrary(DDRAW.DLL)"}},
        {"DINPUT.DLL", nullptr, {"FreeLibrary(DDRAW.DLL)"}},
        {nullptr, "DirectInputCreateA", {"FreeLibrary(DINPUT.DLL)", "FreeLibrary(DDRAW.DLL)"}},
        {"DSOUND.DLL", nullptr, {"FreeLibrary(DINPUT.DLL)", "FreeLibrary(DDRAW.DLL)"}},
        {nullptr,
         "DirectSoundCreate",
         {"FreeLibrary(DSOUND.DLL)", "FreeLibrary(DINPUT.DLL)", "FreeLibrary(DDRAW.DLL)"}},
    };
    for (const Case& c : cases) {
        std::string name = c.library != nullptr ? c.library : c.entry;
        // Null lifts the failure set by the previous row. Without this DDRAW.DLL would still fail
        // in the second row and the missing entry point would never be tried.
        plat_test_fail_library(nullptr);
        plat_test_fail_proc(nullptr);
        if (c.library != nullptr) plat_test_fail_library(c.library);
        if (c.entry != nullptr) plat_test_fail_proc(c.entry);
        plat_test_clear_calls();
        int boxes = plat_test_message_box_count();

        EXPECT_EQ(winmain_load_directx(), 0) << name;
        std::vector<std::string> expect = c.freed;
        // The box is put last, so comparing the vectors also checks that the libraries are gone
        // before the user sees the message.
        expect.push_back(std::string("MessageBoxA(Could not load DirectX, ") + kDirectXText +
                         ", 0x10)");
        EXPECT_EQ(calls_of({"FreeLibrary", "MessageBoxA"}), expect) << name;
        EXPECT_EQ(plat_test_message_box_count(), boxes + 1) << name;
        for (const char* lib : {"DDRAW.DLL", "DINPUT.DLL", "DSOUND.DLL"}) {
            EXPECT_EQ(plat_test_library_loads(lib), 0) << name << ": " << lib;
        }
        // Handles and entry points go back to null, so no pointer into a freed library is left
        // behind.
        EXPECT_EQ(winmain_ddraw_library, nullptr);
        EXPECT_EQ(winmain_dinput_library, nullptr);
        EXPECT_EQ(winmain_dsound_library, nullptr);
        EXPECT_EQ(winmain_direct_draw_create, nullptr);
        EXPECT_EQ(winmain_direct_input_create, nullptr);
        EXPECT_EQ(winmain_direct_sound_create, nullptr);
    }
}

// The first load fills in all three entry points. The second must judge by its own lookups: if it
// took the old non-null pointers for success, it would go on to DSOUND.DLL.
TEST_F(WinMainTest, ALoadAfterAnEarlierOneStillStopsAtItsOwnFirstFailure) {
    struct Case {
        const char* library;
        const char* entry;
    } cases[] = {
        {"DDRAW.DLL", nullptr},
        {nullptr, "DirectDrawCreate"},
        {"DINPUT.DLL", nullptr},
        {nullptr, "DirectInputCreateA"},
    };
    for (const Case& c : cases) {
        std::string name = c.library != nullptr ? c.library : c.entry;
        plat_test_fail_library(nullptr);
        plat_test_fail_proc(nullptr);
        ASSERT_EQ(winmain_load_directx(), 1) << name;
        if (c.library != nullptr) plat_test_fail_library(c.library);
        if (c.entry != nullptr) plat_test_fail_proc(c.entry);
        // The successful load has just logged LoadLibraryA(DSOUND.DLL), which would spoil the
        // check below.
        plat_test_clear_calls();

        EXPECT_EQ(winmain_load_directx(), 0) << name << ": the earlier entry points do not count";
        EXPECT_FALSE(called("LoadLibraryA(DSOUND.DLL)")) << name;
        EXPECT_EQ(winmain_direct_draw_create, nullptr) << name;
        EXPECT_EQ(winmain_direct_input_create, nullptr) << name;
        EXPECT_EQ(winmain_direct_sound_create, nullptr) << name;
        winmain_unload_directx();
    }
}

// Writes to stderr because that is the text a death test compares with its pattern. A function run
// at exit has no other way to report to the parent.
void report_loads_at_exit() {
    std::fprintf(stderr, "loads at exit: %d %d %d\n", plat_test_library_loads("DDRAW.DLL"),
                 plat_test_library_loads("DINPUT.DLL"), plat_test_library_loads("DSOUND.DLL"));
}

// The child has to leave through std::exit, which runs the exit functions; std::_Exit skips them
// and serves here to report a failed load as code 3. The expected text needs both lines in order,
// one load of each library and then none.
TEST_F(WinMainTest, TheLibrariesAreFreedAtProgramExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered first, so it runs after the entry's own exit function.
            std::atexit(report_loads_at_exit);
            if (winmain_load_directx() != 1) std::_Exit(3);
            std::fprintf(stderr, "loaded: %d %d %d\n", plat_test_library_loads("DDRAW.DLL"),
                         plat_test_library_loads("DINPUT.DLL"),
                         plat_test_library_loads("DSOUND.DLL"));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "loaded: 1 1 1\nloads at exit: 0 0 0");
}

// Unloading is tried before a load, after a load and once more. The first and the last must free
// nothing, which is why the count of FreeLibrary calls stays at 3.
TEST_F(WinMainTest, UnloadFreesInReverseOrderAndOnlyWhatIsLoaded) {
    winmain_unload_directx();
    EXPECT_FALSE(called("FreeLibrary"));
    ASSERT_EQ(winmain_load_directx(), 1);
    plat_test_clear_calls();
    winmain_unload_directx();
    EXPECT_EQ(calls_of({"FreeLibrary"}),
              (std::vector<std::string>{"FreeLibrary(DSOUND.DLL)", "FreeLibrary(DINPUT.DLL)",
                                        "FreeLibrary(DDRAW.DLL)"}));
    winmain_unload_directx();
    EXPECT_EQ(calls_of({"FreeLibrary"}).size(), 3u);
}

// Spaces and tabs separate words, and a run of them counts as one gap. A newline does not
// separate, and quotes are kept as plain characters, so "quoted words" in quotes becomes two
// words.
TEST_F(WinMainTest, TheCommandLineSplitsAtRunsOfBlanks) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"a  b\tc", {"a", "b", "c"}},
        {"one", {"one"}},
        {" \t ", {}},
        {"  lead and trail\t", {"lead", "and", "trail"}},
        {"\"quoted words\" stay=apart", {"\"quoted", "words\"", "stay=apart"}},
        {"master_dat=x:\\m.dat\nnext", {"master_dat=x:\\m.dat\nnext"}},
    };
    for (const Case& c : cases) {
        ArgList list;
        cmdline_clear(&list);
        ASSERT_EQ(cmdline_split(&list, c.text), 1) << c.text;
        // The module path takes argv[0], so an empty command line gives argc 1 and "a  b\tc" gives
        // 4.
        ASSERT_EQ(list.argc, int(c.words.size()) + 1) << c.text;
        EXPECT_STREQ(list.argv[0], "\\games\\dunmarl2\\dunmarl2");
        for (size_t i = 0; i < c.words.size(); ++i) {
            EXPECT_EQ(list.argv[i + 1], c.words[i]) << c.text;
        }
        cmdline_free(&list);
        // Freeing also resets the list, so no dangling argv remains.
        EXPECT_EQ(list.argc, 0);
        EXPECT_EQ(list.argv, nullptr);
    }
    // Both functions must accept a null list.
    cmdline_clear(nullptr);
    cmdline_free(nullptr);
}

// The module path is asked for with a size of 256, as the start-up log shows, which leaves 255
// characters and the terminator. The rows lie on both sides of that limit.
TEST_F(WinMainTest, ALongModulePathIsCutTo255Characters) {
    struct Case {
        size_t length;
        size_t kept;
    } cases[] = {{254, 254}, {255, 255}, {256, 255}, {300, 255}};
    for (const Case& c : cases) {
        // The slash counts towards the length: for 300 it is followed by 299 letters, and the
        // first 255 characters of the whole are kept.
        std::string path = "/" + std::string(c.length - 1, 'p');
        plat_test_set_module_path(path.c_str());
        ArgList list;
        cmdline_clear(&list);
        ASSERT_EQ(cmdline_split(&list, "x"), 1) << c.length;
        std::string expect = "\\" + std::string(c.length - 1, 'p');
        EXPECT_EQ(list.argv[0], expect.substr(0, c.kept)) << c.length;
        cmdline_free(&list);
    }
}

TEST_F(WinMainTest, RunningOutOfMemoryWhileSplittingLeavesNothing) {
    // The allocations are the array, the module path, then one per word.
    for (int succeed = 0; succeed < 4; ++succeed) {
        // With two words there are four allocations, so letting 0, 1, 2 or 3 succeed makes each of
        // them fail once. Whatever was allocated before, the list must come back empty.
        ArgList list;
        cmdline_clear(&list);
        plat_test_fail_heap(succeed, 1);
        int result = cmdline_split(&list, "first second");
        plat_test_fail_heap(0, 0);
        EXPECT_EQ(result, 0) << "fail after " << succeed;
        EXPECT_EQ(list.argc, 0) << "fail after " << succeed;
        EXPECT_EQ(list.argv, nullptr) << "fail after " << succeed;
    }
    // An empty module path counts as a failure as well, even with enough memory, since argv[0]
    // could not be filled.
    plat_test_set_module_path("");
    ArgList list;
    cmdline_clear(&list);
    EXPECT_EQ(cmdline_split(&list, "a"), 0) << "no module path";
    EXPECT_EQ(list.argv, nullptr);
}

class WindowProcTest : public WinMainTest {
 protected:
    // Registers the class and makes the window directly, without WinMain, so neither the game nor
    // DirectX is started. The log is cleared last to hide the calls made here.
    void SetUp() override {
        WinMainTest::SetUp();
        ASSERT_NE(winmain_register_class(kInstance), 0);
        winmain_window = CreateWindowExA(0, "ZEB95 Class", "", WS_POPUP | WS_VISIBLE, 0, 0, 640,
                                         480, nullptr, nullptr, kInstance, nullptr);
        ASSERT_NE(winmain_window, nullptr);
        plat_test_clear_calls();
    }
};

TEST_F(WindowProcTest, MessagesGetTheirAnswers) {
    int other;
    // This made-up handle just has to differ from winmain_window.
    HWND other_window = reinterpret_cast<HWND>(&other);
    // The low four bits of the WM_SYSCOMMAND parameter are not part of the command, so
    // SC_MONITORPOWER | 2 still means monitor power. The answer 1 to WM_ERASEBKGND tells Windows
    // that the background needs no more erasing.
    struct Case {
        const char* name;
        UINT message;
        WPARAM wparam;
        LRESULT expect;
        bool hides_cursor;
    } cases[] = {
        {"erase", WM_ERASEBKGND, 0, 1, false},
        {"cursor over the window", WM_SETCURSOR, reinterpret_cast<WPARAM>(winmain_window), 1, true},
        {"cursor over another", WM_SETCURSOR, reinterpret_cast<WPARAM>(other_window), 0, false},
        {"screen saver", WM_SYSCOMMAND, SC_SCREENSAVE, 0, false},
        {"monitor power", WM_SYSCOMMAND, SC_MONITORPOWER | 2, 0, false},
        {"other command", WM_SYSCOMMAND, 0xF020, 0, false},
        {"unknown", 0x0400, 0, 0, false},
    };
    for (const Case& c : cases) {
        plat_test_clear_calls();
        // WM_SETCURSOR carries the hit-test code in the low word of lparam, and HTCLIENT places
        // the mouse inside the client area.
        LPARAM lparam = c.message == WM_SETCURSOR ? LPARAM(HTCLIENT) : 0;
        EXPECT_EQ(winmain_window_proc(winmain_window, c.message, c.wparam, lparam), c.expect)
            << c.name;
        EXPECT_EQ(called("SetCursor(NULL)"), c.hides_cursor) << c.name;
    }
}

// Checks the flag twice, first by calling the procedure directly and then by way of host focus
// events that arrive through the message queue.
TEST_F(WindowProcTest, ActivationFollowsTheHostWindow) {
    winmain_active = 1;
    EXPECT_EQ(winmain_window_proc(winmain_window, WM_ACTIVATEAPP, FALSE, 0), 0);
    EXPECT_EQ(winmain_active, 0);
    EXPECT_EQ(winmain_window_proc(winmain_window, WM_ACTIVATEAPP, TRUE, 0), 0);
    EXPECT_EQ(winmain_active, 1);

    MSG msg;
    plat_test_post_host_event(kPlatTestFocusLost);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_EQ(winmain_active, 0);
    plat_test_post_host_event(kPlatTestFocusGained);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    EXPECT_EQ(winmain_active, 1);
}

TEST_F(WindowProcTest, PaintingValidatesTheWindow) {
    RECT r;
    ASSERT_EQ(GetUpdateRect(winmain_window, &r, FALSE), TRUE);
    // Windows keeps producing WM_PAINT while a window has an update area. If the procedure did not
    // validate it, the peek below would find another message and a loop that empties the queue
    // would not end.
    EXPECT_EQ(winmain_window_proc(winmain_window, WM_PAINT, 0, 0), 0);
    EXPECT_EQ(GetUpdateRect(winmain_window, &r, FALSE), FALSE);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

    plat_test_post_host_event(kPlatTestExposed);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    DispatchMessageA(&msg);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

// WM_DESTROY has to end the process with code 0. In the second part the close request gets ten
// rounds of message handling, and if the program is still running after them, code 5 makes the
// test fail.
TEST_F(WindowProcTest, DestroyingTheWindowEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(winmain_window_proc(winmain_window, WM_DESTROY, 0, 0), testing::ExitedWithCode(0),
                "");
    // Closing the host window ends there too.
    EXPECT_EXIT(
        {
            MSG msg;
            plat_test_post_host_event(kPlatTestCloseRequest);
            for (int i = 0; i < 10; ++i) {
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            }
            std::_Exit(5);
        },
        testing::ExitedWithCode(0), "");
}

// The window procedure over a running window system: one window of colour 9
// covers the screen.
class WindowSystemProcTest : public WinMainTest {
 protected:
    // Does by hand what WinMain would have done: the class, the instance, the DirectX entry points
    // and the active flag are in place before win_init brings up the screen.
    void SetUp() override {
        WinMainTest::SetUp();
        ASSERT_NE(winmain_register_class(kInstance), 0);
        winmain_instance = kInstance;
        ASSERT_EQ(winmain_load_directx(), 1);
        winmain_active = 1;
        ASSERT_EQ(fonfont_write_file("font0.fon", fonfont_from_design(128, 1)), 0);
        win_set_title("winmain test");
        ASSERT_EQ(win_init(screen_mode_640x480, screen_directdraw_exit, 0), 0);
        int id = win_add(0, 0, 640, 480, 9, 0);
        ASSERT_NE(id, -1);
        win_refresh(id);
        // Confirms that the colour is really on the display, so that a later 9 after a wipe proves
        // a repaint.
        ASSERT_EQ(shown(0, 0), 9);
    }
    // Also runs after the signal test, where the window system is already down, so win_exit must
    // cope with a second shutdown.
    void TearDown() override { win_exit(); }

    // Returns -1 without a primary surface, which matches neither colour the tests look for.
    static int shown(int x, int y) {
        PlatTestSurface s = {};
        if (plat_test_primary_surface(&s) != 0) return -1;
        // Rows are pitch bytes apart, which can be more than the width. With a pitch of 640, the
        // pixel at 639, 479 is at 479 * 640 + 639 = 307199.
        return s.pixels[y * s.pitch + x];
    }

    // Wipes the screen behind the window system's back.
    static void wipe() {
        DDSURFACEDESC desc = {};
        // DirectDraw rejects a descriptor whose dwSize is not set.
        desc.dwSize = sizeof desc;
        ASSERT_EQ(screen_primary_surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        for (DWORD y = 0; y < desc.dwHeight; ++y) {
            // Clears the visible width of a row and steps by lPitch, leaving any padding between
            // rows alone.
            std::memset(static_cast<unsigned char*>(desc.lpSurface) + y * desc.lPitch, 0,
                        desc.dwWidth);
        }
        screen_primary_surface->Unlock(nullptr);
        ASSERT_EQ(shown(0, 0), 0);
    }

    static void pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
};

TEST_F(WindowSystemProcTest, APaintMessageRepaintsTheUpdatedArea) {
    // Handles the paint messages left from start-up first. Otherwise one of them could restore the
    // picture after the wipe and hide a missing answer to the exposure.
    pump();
    wipe();
    plat_test_post_host_event(kPlatTestExposed);
    pump();
    // Two opposite corners, 0,0 and 639,479, show that the repaint spans the screen.
    for (int corner : {0, 1}) {
        int x = corner != 0 ? 639 : 0;
        int y = corner != 0 ? 479 : 0;
        EXPECT_EQ(shown(x, y), 9) << x << "," << y;
    }
}

// The screen is wiped while the program is inactive. The pixels are read right after activation
// with no pump in between, so the repaint must happen inside the window procedure and not wait for
// a WM_PAINT.
TEST_F(WindowSystemProcTest, ActivationSwitchesInputAndRepaintsTheWholeScreen) {
    pump();
    plat_test_clear_calls();
    EXPECT_EQ(winmain_window_proc(winmain_window, WM_ACTIVATEAPP, FALSE, 0), 0);
    EXPECT_TRUE(called("UnhookWindowsHookEx")) << "the keyboard hook is switched off";
    wipe();
    plat_test_clear_calls();
    EXPECT_EQ(winmain_window_proc(winmain_window, WM_ACTIVATEAPP, TRUE, 0), 0);
    EXPECT_TRUE(called("SetWindowsHookExA")) << "the keyboard hook is switched on";
    EXPECT_EQ(shown(0, 0), 9);
    EXPECT_EQ(shown(639, 479), 9);
    EXPECT_EQ(shown(639, 0), 9);
}

TEST_F(WindowSystemProcTest, AFatalSignalShutsTheWindowSystemDown) {
    ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    // Called directly instead of raising the signal, so that the test process lives on and can
    // look at the state left behind.
    winmain_signal_handler(SIGSEGV);
    EXPECT_EQ(win_active(), 0);
    PlatTestSurface s;
    EXPECT_EQ(plat_test_primary_surface(&s), -1) << "the display is given back";
}

// The handlers installed by WinMain clean up but must not swallow the signal. The child has to die
// from the same signal that was raised, since an ordinary exit, whatever its code, does not
// satisfy KilledBySignal.
TEST_F(WinMainTest, AFatalSignalAfterStartUpStillEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char line[] = "";
    ASSERT_EQ(WinMain(kInstance, nullptr, line, 1), 1);
    EXPECT_EXIT(std::raise(SIGSEGV), testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(std::raise(SIGABRT), testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
