/*
 * Checks the DirectInput wrapper from start-up to shutdown against the platform layer's test
 * hooks. A fixture creates the main window and fills in the winmain globals that the wrapper uses.
 * The tests then post keys, mouse input and focus changes, and compare what the wrapper's reads
 * hand back. The wrapper, the winmain globals, the call log and the injected failure are all
 * shared by the whole process, so a test has to leave them as the next one expects them. Posted
 * focus changes need a run of the message pump before they are relied on.
 */
#include "plib/dinput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dinput.h"
#include "platform/plat_test.h"
#include "plib/zeb/winmain.h"

namespace {

LRESULT default_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

// Drains the message queue so that posted focus changes are handled before the test goes on. The
// guard stops after 200 messages, so a queue that keeps refilling cannot hang the run.
void pump() {
    MSG msg;
    for (int guard = 0; guard < 200 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
        DispatchMessageA(&msg);
    }
}

// The main window and the DirectInput entry point, as start-up leaves them.
struct MainWindow {
    MainWindow() {
        // Only the address is used, as a non-null instance handle. It is static so that the
        // address stays valid after the constructor has returned.
        static int instance;
        WNDCLASSA wc = {};
        wc.lpfnWndProc = default_proc;
        wc.lpszClassName = "DirectInput Test";
        // The result is not checked because every MainWindow registers the same class name. The
        // window creation below is what has to succeed.
        RegisterClassA(&wc);
        winmain_window = CreateWindowExA(0, "DirectInput Test", "", WS_POPUP | WS_VISIBLE, 0, 0,
                                         640, 480, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(winmain_window, nullptr);
        winmain_instance = reinterpret_cast<HINSTANCE>(&instance);
        winmain_direct_input_create = DirectInputCreateA;
        pump();
    }
    // The devices go first, while the window they were set up for still exists. Calling
    // dinput_exit with nothing running is allowed, so tests may already have shut down themselves.
    ~MainWindow() {
        dinput_exit();
        DestroyWindow(winmain_window);
        winmain_window = nullptr;
        winmain_direct_input_create = nullptr;
    }
};

// Up and acquired.
struct Devices : MainWindow {
    // The base constructor has run by now, so the window and the entry point are in place before
    // dinput_init needs them.
    Devices() {
        EXPECT_EQ(dinput_init(), 1);
        EXPECT_EQ(dinput_mouse_acquire(), 1);
        EXPECT_EQ(dinput_keyboard_acquire(), 1);
    }
};

std::vector<DiKeyEvent> read_keys() {
    std::vector<DiKeyEvent> keys;
    DiKeyEvent e;
    // The limit of 100 lies well above the 32 records the keyboard buffer holds, so it only
    // matters if the read never stops answering 1.
    for (int guard = 0; guard < 100 && dinput_keyboard_read(&e) == 1; ++guard) keys.push_back(e);
    return keys;
}

std::vector<std::string> logged_calls() {
    std::vector<std::string> calls;
    for (int i = 0; i < plat_test_call_count(); ++i) calls.emplace_back(plat_test_call(i));
    return calls;
}

TEST(DinputInit, CreatesTheMouseAndTheKeyboardForTheMainWindow) {
    MainWindow w;
    // Recording covers dinput_init alone, and the log is compared as a whole, so an extra, missing
    // or reordered call fails the test.
    plat_test_record_calls(1);
    ASSERT_EQ(dinput_init(), 1);
    plat_test_record_calls(0);
    std::vector<std::string> expect = {
        "DirectInputCreateA(0x300)",          "CreateDevice(mouse)",
        "SetCooperativeLevel(mouse, 0x5)",  // exclusive, foreground
        "SetDataFormat(mouse, mouse)",        "CreateDevice(keyboard)",
        "SetCooperativeLevel(keyboard, 0x6)",  // non-exclusive, foreground
        "SetDataFormat(keyboard, keyboard)",
        "SetProperty(keyboard, 1, 32)",  // a buffer of 32 records
    };
    EXPECT_EQ(logged_calls(), expect);
    // The three are the DirectInput object, the mouse and the keyboard.
    EXPECT_EQ(plat_test_dinput_objects(), 3);

    EXPECT_EQ(dinput_init(), 0) << "a second init without exit";
    EXPECT_EQ(plat_test_dinput_objects(), 3) << "leaves the devices as they are";

    dinput_exit();
    EXPECT_EQ(plat_test_dinput_objects(), 0);
    dinput_exit();
    EXPECT_EQ(dinput_init(), 1) << "after exit it starts again";
}

TEST(DinputInit, AnyFailureReleasesEverythingAndBothDevicesAreTried) {
    MainWindow w;
    // A prefix limits the failure to one device. Only a failing entry point stops the keyboard
    // from being tried; after a mouse failure the keyboard is still attempted, although the init
    // as a whole answers 0.
    struct Case {
        const char* failure;
        bool keyboard_tried;
    } cases[] = {
        {"DirectInputCreateA", false},       {"mouse:CreateDevice", true},
        {"mouse:SetCooperativeLevel", true}, {"mouse:SetDataFormat", true},
        {"keyboard:CreateDevice", true},     {"keyboard:SetCooperativeLevel", true},
        {"keyboard:SetDataFormat", true},    {"keyboard:SetProperty", true},
    };
    for (const Case& c : cases) {
        plat_test_fail_dinput(c.failure);
        // Without this, a keyboard creation logged by the previous case would count for this one
        // and hide a missing attempt.
        plat_test_clear_calls();
        plat_test_record_calls(1);
        EXPECT_EQ(dinput_init(), 0) << c.failure;
        plat_test_record_calls(0);
        EXPECT_EQ(plat_test_dinput_objects(), 0) << c.failure << ": nothing is left behind";
        bool tried = false;
        for (const std::string& call : logged_calls()) {
            tried = tried || call == "CreateDevice(keyboard)";
        }
        EXPECT_EQ(tried, c.keyboard_tried) << c.failure;
        EXPECT_EQ(dinput_mouse_acquire(), 0) << c.failure;
        EXPECT_EQ(dinput_keyboard_acquire(), 0) << c.failure;
    }
    // Null names no failure, so this init has to succeed even after eight failed ones.
    plat_test_fail_dinput(nullptr);
    EXPECT_EQ(dinput_init(), 1);

    dinput_exit();
    winmain_direct_input_create = nullptr;
    EXPECT_EQ(dinput_init(), 0) << "without the entry point";
}

// There is no fixture here: the devices are absent because every MainWindow shuts them down in its
// destructor.
TEST(DinputDevices, WithoutDevicesEverythingAnswersZero) {
    DiMouseState m;
    DiKeyEvent k;
    EXPECT_EQ(dinput_mouse_acquire(), 0);
    EXPECT_EQ(dinput_mouse_unacquire(), 0);
    EXPECT_EQ(dinput_mouse_read(&m), 0);
    EXPECT_EQ(dinput_keyboard_acquire(), 0);
    EXPECT_EQ(dinput_keyboard_unacquire(), 0);
    EXPECT_EQ(dinput_keyboard_flush(), 0);
    EXPECT_EQ(dinput_keyboard_read(&k), 0);
}

TEST(DinputKeyboard, PressingAndReleasingAKeyGivesTwoEvents) {
    Devices d;
    DiKeyEvent e;
    EXPECT_EQ(dinput_keyboard_read(&e), 0) << "nothing yet";
    plat_test_post_key(0x19, 1);
    plat_test_post_key(0x19, 0);
    plat_test_post_key(0xC8, 1);  // Up, in the separate block
    std::vector<DiKeyEvent> keys = read_keys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].scan_code, 0x19);
    EXPECT_EQ(keys[0].down, 1);
    EXPECT_EQ(keys[1].scan_code, 0x19);
    EXPECT_EQ(keys[1].down, 0);
    EXPECT_EQ(keys[2].scan_code, 0xC8);
    EXPECT_EQ(keys[2].down, 1);
    EXPECT_EQ(dinput_keyboard_read(nullptr), 0);
}

// Twenty keys give 40 records, of which the first 32 fit: the press and release of 16 keys. Record
// 31 is therefore the release of key 0x10 + 15, and the last four keys are lost.
TEST(DinputKeyboard, MoreThanThirtyTwoEventsBetweenReadsLoseTheRest) {
    Devices d;
    for (int i = 0; i < 20; ++i) {
        plat_test_post_key(0x10 + i, 1);
        plat_test_post_key(0x10 + i, 0);
    }
    std::vector<DiKeyEvent> keys = read_keys();
    ASSERT_EQ(keys.size(), 32u) << "the overflow is accepted and what fitted is used";
    EXPECT_EQ(keys[31].scan_code, 0x10 + 15);
    EXPECT_EQ(keys[31].down, 0);
    plat_test_post_key(0x39, 1);
    keys = read_keys();
    ASSERT_EQ(keys.size(), 1u) << "reading goes on after an overflow";
    EXPECT_EQ(keys[0].scan_code, 0x39);
}

TEST(DinputKeyboard, AFlushDropsWhatDirectInputHoldsButNotWhatWasFetched) {
    Devices d;
    plat_test_post_key(0x1E, 1);
    plat_test_post_key(0x1E, 0);
    DiKeyEvent e;
    ASSERT_EQ(dinput_keyboard_read(&e), 1);  // fetches both, hands out one
    // This press is still in DirectInput's buffer when the flush comes, while the release of 0x1E
    // has already been fetched. Only that release is left to read.
    plat_test_post_key(0x30, 1);
    EXPECT_EQ(dinput_keyboard_flush(), 1);
    std::vector<DiKeyEvent> keys = read_keys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].scan_code, 0x1E);
    EXPECT_EQ(keys[0].down, 0);
}

TEST(DinputFocus, NothingIsReadWhileTheProgramIsInTheBackground) {
    Devices d;
    // Both devices use the foreground cooperative level, so losing the focus takes them away and
    // they cannot be acquired again until it returns.
    plat_test_post_host_event(kPlatTestFocusLost);
    pump();
    EXPECT_EQ(dinput_keyboard_acquire(), 0);
    EXPECT_EQ(dinput_mouse_acquire(), 0);
    DiMouseState m;
    DiKeyEvent k;
    EXPECT_EQ(dinput_mouse_read(&m), 0);
    EXPECT_EQ(dinput_keyboard_read(&k), 0);
    EXPECT_EQ(dinput_keyboard_flush(), 0);
    EXPECT_EQ(dinput_keyboard_unacquire(), 1) << "unacquiring a lost device is no error";
}

TEST(DinputMouse, MotionAddsUpBetweenReadsAndResumesAfterTheFocusComesBack) {
    Devices d;
    plat_test_post_mouse_motion(10, 4);
    plat_test_post_mouse_motion(-3, 2);
    plat_test_post_mouse_button(1, 1);
    DiMouseState m = {};
    ASSERT_EQ(dinput_mouse_read(&m), 1);
    // Motion is summed per axis: 10 - 3 = 7 and 4 + 2 = 6. The next read starts again from zero,
    // whereas a button reports its present state each time.
    EXPECT_EQ(m.dx, 7);
    EXPECT_EQ(m.dy, 6);
    EXPECT_EQ(m.left_down, 0);
    EXPECT_EQ(m.right_down, 1);
    ASSERT_EQ(dinput_mouse_read(&m), 1);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.right_down, 1) << "still held";
    plat_test_post_mouse_button(1, 0);

    plat_test_post_host_event(kPlatTestFocusLost);
    pump();
    plat_test_post_mouse_motion(50, 50);
    EXPECT_EQ(dinput_mouse_read(&m), 0);
    plat_test_post_host_event(kPlatTestFocusGained);
    pump();
    // The first read acquires by itself; motion made in the background is gone.
    ASSERT_EQ(dinput_mouse_read(&m), 1);
    EXPECT_EQ(m.dx, 0);
    EXPECT_EQ(m.right_down, 0);
    plat_test_post_mouse_motion(2, -1);
    ASSERT_EQ(dinput_mouse_read(&m), 1);
    EXPECT_EQ(m.dx, 2);
    EXPECT_EQ(m.dy, -1);
    EXPECT_EQ(dinput_mouse_read(nullptr), 0);
}

TEST(DinputMouse, AFailedStateReadCountsAsNoRead) {
    Devices d;
    // The injected failure hits a single call, so the second read below succeeds without any
    // clean-up.
    plat_test_fail_dinput("GetDeviceState");
    DiMouseState m;
    EXPECT_EQ(dinput_mouse_read(&m), 0);
    EXPECT_EQ(dinput_mouse_read(&m), 1);
    EXPECT_EQ(dinput_mouse_unacquire(), 1);
    EXPECT_EQ(dinput_mouse_read(&m), 1) << "every read acquires again";
}

}  // namespace
