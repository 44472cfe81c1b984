/*
 * Drives DirectInput-style devices, and the Win32 key state and keyboard hook calls beside them,
 * with input made up by the plat_test_ functions. Most tests build a Devices, post keys, motion,
 * buttons or focus changes, then read the keyboard's records or the mouse's state and compare
 * them. Window messages take a second path: pump dispatches them to recording_proc, which stores
 * them in g_seen, so a test that looks there has to pump first. g_seen and the hook variables
 * further down are shared by the whole file and keep their contents from one test to the next.
 */
#include "platform/dinput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/plat_test.h"
#include "platform/win32.h"

namespace {

// Holds one window message, or one hook call; for a hook call, message carries the hook code
// instead of a message number.
struct Seen {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};
std::vector<Seen> g_seen;

// Recording changes nothing for the window: the message still goes on to the default handling,
// whose result is returned.
LRESULT recording_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    g_seen.push_back({message, wparam, lparam});
    return DefWindowProcA(window, message, wparam, lparam);
}

// The class name is the same on every call and the result of RegisterClassA is not checked, so a
// later call may find the class already registered. A borderless popup at the origin makes window
// and screen coordinates agree: x runs from 0 to 639 and y from 0 to 479, which the pointer tests
// count on.
HWND make_window() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = recording_proc;
    wc.lpszClassName = "Input Test";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "Input Test", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                           nullptr, nullptr, nullptr);
}

// Dispatches what is waiting and stops at an empty queue, or after 200 messages, so that a message
// which keeps coming back cannot hang a test. Nothing is translated, so key messages produce no
// character messages here.
void pump() {
    MSG msg;
    for (int guard = 0; guard < 200 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
        DispatchMessageA(&msg);
    }
}

// The address of a static serves as a handle that is not null and stays the same for every call;
// nothing is read through it.
HINSTANCE some_instance() {
    static int anything;
    return reinterpret_cast<HINSTANCE>(&anything);
}

// SetProperty is handed only the header's address, so the two sizes describe what lies there:
// dwSize the whole structure, dwHeaderSize the header alone. dwObj stays 0 from the initialiser,
// which goes with DIPH_DEVICE; a test below sets it and is refused.
DIPROPDWORD buffer_size(DWORD records) {
    DIPROPDWORD p = {};
    p.diph.dwSize = sizeof p;
    p.diph.dwHeaderSize = sizeof p.diph;
    p.diph.dwHow = DIPH_DEVICE;
    p.dwData = records;
    return p;
}

// A window with the input object and its two devices set up as the program
// sets them up, both acquired.
struct Devices {
    HWND window = nullptr;
    DirectInput* input = nullptr;
    DirectInputDevice* mouse = nullptr;
    DirectInputDevice* keyboard = nullptr;

    // The order matters: level, format and buffer size must all come before Acquire, since an
    // acquired device refuses to change them. The checks are EXPECT because gtest's ASSERT returns
    // from the function and cannot be used in a constructor. TheCallsAreLoggedAsMade lists these
    // calls one by one, so a change here has to be made there too.
    Devices() {
        window = make_window();
        EXPECT_NE(window, nullptr);
        pump();
        EXPECT_EQ(DirectInputCreateA(some_instance(), 0x300, &input, nullptr), DI_OK);
        EXPECT_EQ(input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
        EXPECT_EQ(mouse->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
        EXPECT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
        EXPECT_EQ(keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
                  DI_OK);
        EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        // Only the keyboard gets a buffer. The overflow tests count on exactly 32 records, and the
        // mouse having none is what makes GetDeviceData on it answer DIERR_NOTBUFFERED.
        DIPROPDWORD size = buffer_size(32);
        EXPECT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
        EXPECT_EQ(mouse->Acquire(), DI_OK);
        EXPECT_EQ(keyboard->Acquire(), DI_OK);
    }
    // The devices go before the input object and the window they were given. They are released
    // while still acquired, without an Unacquire; the call log test expects this order.
    ~Devices() {
        keyboard->Release();
        mouse->Release();
        input->Release();
        DestroyWindow(window);
    }

    // Takes everything buffered: 64 places are more than the 32 records the keyboard holds, so one
    // call empties it. count goes in as the room and comes back as the number stored.
    // DI_BUFFEROVERFLOW is a success code, not negative, so the records that came with it are
    // kept; a real failure gives an empty vector.
    std::vector<DIDEVICEOBJECTDATA> records(HRESULT* result = nullptr) {
        DIDEVICEOBJECTDATA data[64];
        DWORD count = 64;
        HRESULT r = keyboard->GetDeviceData(sizeof data[0], data, &count, 0);
        if (result != nullptr) *result = r;
        return std::vector<DIDEVICEOBJECTDATA>(data, data + (r >= 0 ? count : 0));
    }

    // A read has effects: it uses up accumulated motion and a short click, so a test that checks
    // several fields keeps the returned state instead of calling again. The state starts zeroed,
    // so that a failed read does not return uninitialised values.
    DIMOUSESTATE mouse_state(HRESULT* result = nullptr) {
        DIMOUSESTATE s = {};
        HRESULT r = mouse->GetDeviceState(sizeof s, &s);
        if (result != nullptr) *result = r;
        return s;
    }
};

void lose_focus() {
    plat_test_post_host_event(kPlatTestFocusLost);
    pump();
}

// Getting the focus back does not acquire the devices again; the test has to call Acquire itself.
void gain_focus() {
    plat_test_post_host_event(kPlatTestFocusGained);
    pump();
}

TEST(DirectInputCreate, RefusesNewerVersionsAggregationAndMissingArguments) {
    struct Case {
        const char* what;
        HINSTANCE instance;
        DWORD version;
        bool with_outer;
        HRESULT expect;
    } cases[] = {
        {"version 3", some_instance(), 0x300, false, DI_OK},
        {"an older version", some_instance(), 0x200, false, DI_OK},
        {"a newer version", some_instance(), 0x500, false, DIERR_OLDDIRECTINPUTVERSION},
        {"version 0", some_instance(), 0, false, DIERR_INVALIDPARAM},
        {"no instance", nullptr, 0x300, false, DIERR_INVALIDPARAM},
        {"an outer object", some_instance(), 0x300, true, DIERR_NOAGGREGATION},
    };
    // Only the address is used, once as a non-null outer object and once as a junk value for the
    // result pointer.
    int outer = 0;
    for (const Case& c : cases) {
        // Starts as a non-null pointer so that the check for null after a failure proves the call
        // cleared it.
        DirectInput* input = reinterpret_cast<DirectInput*>(&outer);
        EXPECT_EQ(
            DirectInputCreateA(c.instance, c.version, &input, c.with_outer ? &outer : nullptr),
            c.expect)
            << c.what;
        if (c.expect == DI_OK) {
            ASSERT_NE(input, nullptr) << c.what;
            // A count of 0 after one Release shows that a new object starts with a single
            // reference.
            EXPECT_EQ(input->Release(), 0u) << c.what;
        } else {
            EXPECT_EQ(input, nullptr) << c.what << ": the object is cleared on failure";
        }
    }
    EXPECT_EQ(DirectInputCreateA(some_instance(), 0x300, nullptr, nullptr), DIERR_INVALIDPARAM);
    // Neither the released objects nor the refused calls may leave anything alive.
    EXPECT_EQ(plat_test_dinput_objects(), 0);
}

TEST(DirectInputCreate, TheLibraryEntryPointIsTheStandIn) {
    HMODULE lib = LoadLibraryA("dinput.dll");
    ASSERT_NE(lib, nullptr);
    // Gets the function the run-time way, by module and exported name, and then calls it to show
    // that it makes a working object.
    auto create =
        reinterpret_cast<DirectInputCreateFunc>(GetProcAddress(lib, "DirectInputCreateA"));
    ASSERT_NE(create, nullptr);
    DirectInput* input = nullptr;
    EXPECT_EQ(create(some_instance(), 0x300, &input, nullptr), DI_OK);
    ASSERT_NE(input, nullptr);
    // The object is released before the library it came from is let go.
    input->Release();
    FreeLibrary(lib);
}

TEST(DirectInputDevice, SetUpChecksItsArgumentsAndStaysFixedWhileAcquired) {
    HWND window = make_window();
    DirectInput* input = nullptr;
    ASSERT_EQ(DirectInputCreateA(some_instance(), 0x300, &input, nullptr), DI_OK);
    DirectInputDevice* other = nullptr;
    // Matches neither the mouse's nor the keyboard's GUID, so no device is found and the pointer
    // stays null.
    GUID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(input->CreateDevice(unknown, &other, nullptr), DIERR_DEVICENOTREG);
    EXPECT_EQ(other, nullptr);

    DirectInputDevice* keyboard = nullptr;
    ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    // A level needs a window, exactly one of exclusive and nonexclusive, exactly one of foreground
    // and background, and no other bit. Nonexclusive with foreground is 0x2 | 0x4 = 0x6 and
    // passes; with 0x100 added it is 0x106 and is refused.
    struct Level {
        HWND window;
        DWORD flags;
        HRESULT expect;
    } levels[] = {
        {window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DI_OK},
        {window, DISCL_EXCLUSIVE | DISCL_BACKGROUND, DI_OK},
        {nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DIERR_INVALIDPARAM},
        {window, DISCL_FOREGROUND, DIERR_INVALIDPARAM},
        {window, DISCL_NONEXCLUSIVE, DIERR_INVALIDPARAM},
        {window, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DIERR_INVALIDPARAM},
        {window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND, DIERR_INVALIDPARAM},
        {window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | 0x100, DIERR_INVALIDPARAM},
    };
    for (const Level& l : levels) {
        EXPECT_EQ(keyboard->SetCooperativeLevel(l.window, l.flags), l.expect)
            << "flags 0x" << std::hex << l.flags << (l.window == nullptr ? " without window" : "");
    }
    // The last level accepted in the loop was exclusive and background, so the one wanted for the
    // rest of the test is set again.
    ASSERT_EQ(keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);

    // A cooperative level alone is not enough: Acquire also needs a data format, and the two
    // refused formats that follow do not count as one.
    EXPECT_EQ(keyboard->Acquire(), DIERR_INVALIDPARAM) << "no data format yet";
    EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIMouse), DIERR_INVALIDPARAM) << "the mouse's format";
    EXPECT_EQ(keyboard->SetDataFormat(nullptr), DIERR_INVALIDPARAM);
    ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);

    // The value is the same good one in the first two rows, so the second fails by its property
    // number alone; the third fails by the record count alone.
    struct Property {
        const char* what;
        DWORD property;
        DIPROPDWORD value;
        HRESULT expect;
    } properties[] = {
        {"32 records", DIPROP_BUFFERSIZE, buffer_size(32), DI_OK},
        {"another property", 7, buffer_size(32), DIERR_INVALIDPARAM},
        {"more than the stand-in holds", DIPROP_BUFFERSIZE, buffer_size(100000),
         DIERR_INVALIDPARAM},
    };
    for (const Property& p : properties) {
        EXPECT_EQ(keyboard->SetProperty(p.property, &p.value.diph), p.expect) << p.what;
    }
    // A header size that is not that of DIPROPHEADER is refused even though the rest of the
    // structure is good.
    DIPROPDWORD bad_header = buffer_size(32);
    bad_header.diph.dwHeaderSize = 4;
    EXPECT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &bad_header.diph), DIERR_INVALIDPARAM);
    DIPROPDWORD one_key = buffer_size(32);
    one_key.diph.dwObj = 0x1E;
    EXPECT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &one_key.diph), DIERR_INVALIDPARAM)
        << "only the whole device";
    EXPECT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, nullptr), DIERR_INVALIDPARAM);

    EXPECT_EQ(keyboard->Acquire(), DI_OK);
    // S_FALSE is a success code, so a caller that only looks for negative results may acquire
    // twice without harm.
    EXPECT_EQ(keyboard->Acquire(), S_FALSE) << "already acquired";
    DIPROPDWORD size = buffer_size(16);
    // It is the acquired state that refuses these three calls, not their arguments: the format,
    // for one, is the same that was accepted above.
    EXPECT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DIERR_ACQUIRED);
    EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
    EXPECT_EQ(keyboard->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND),
              DIERR_ACQUIRED);
    EXPECT_EQ(keyboard->Unacquire(), DI_OK);
    EXPECT_EQ(keyboard->Unacquire(), DI_NOEFFECT);

    // The two objects are the input object and the keyboard; the refused CreateDevice added none.
    // The input object has two references, the test's and the device's. Releasing the test's
    // leaves 1 and both objects alive; releasing the keyboard drops the other reference too, and
    // the count goes from 2 to 0.
    EXPECT_EQ(plat_test_dinput_objects(), 2);
    EXPECT_EQ(input->Release(), 1u) << "the device keeps its input object";
    EXPECT_EQ(plat_test_dinput_objects(), 2);
    EXPECT_EQ(keyboard->Release(), 0u);
    EXPECT_EQ(plat_test_dinput_objects(), 0);
    DestroyWindow(window);
}

TEST(DirectInputKeyboard, APressAndAReleaseGiveTwoRecordsInOrder) {
    Devices d;
    // With the clock set by hand the time stamps are exact: the press at 5000, the release 40
    // later at 5040.
    plat_test_set_clock(5000);
    ASSERT_EQ(plat_test_post_key(0x1E, 1), 0);
    plat_test_advance_clock(40);
    ASSERT_EQ(plat_test_post_key(0x1E, 0), 0);
    std::vector<DIDEVICEOBJECTDATA> r = d.records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].dwOfs, 0x1Eu);
    // Bit 7 of dwData is set for a press and clear for a release. The other bits are masked off,
    // so the test does not depend on them.
    EXPECT_EQ(r[0].dwData & 0x80, 0x80u);
    EXPECT_EQ(r[0].dwTimeStamp, 5000u);
    EXPECT_EQ(r[1].dwOfs, 0x1Eu);
    EXPECT_EQ(r[1].dwData & 0x80, 0u);
    EXPECT_EQ(r[1].dwTimeStamp, 5040u);
    // Sequence numbers only have to grow; the size of the step is left open.
    EXPECT_GT(r[1].dwSequence, r[0].dwSequence);
    EXPECT_TRUE(d.records().empty()) << "taken records are gone";
    // The clock is shared with the tests that run after this one, so the real one is put back.
    plat_test_use_real_clock();
}

// The system fills the buffer as keys move, not when the program next pumps
// its messages: a read after a busy stretch finds the release behind the
// press, so the reader never takes the key for held.
TEST(DirectInputKeyboard, AKeyReleasedWhileTheProgramIsBusyIsReadBehindItsPress) {
    Devices d;
    plat_test_set_clock(5000);
    ASSERT_EQ(plat_test_post_key(0x20, 1), 0);
    ASSERT_EQ(d.records().size(), 1u);
    // The release is queued and nothing pumps before the next read, so GetDeviceData has to fetch
    // it by itself. The press was read already, which leaves the release as the only record.
    ASSERT_EQ(plat_test_queue_key(0x20, 0), 0);
    plat_test_advance_clock(2000);
    std::vector<DIDEVICEOBJECTDATA> r = d.records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].dwOfs, 0x20u);
    EXPECT_EQ(r[0].dwData & 0x80, 0u);
    plat_test_use_real_clock();
}

TEST(DirectInputKeyboard, KeysAreNumberedByTheirPlaceOnTheKeyboard) {
    // The key messages name the same keys as the records do: the host's
    // keyboard is a US one here, so each place shows its US key.
    Devices d;
    // Keys off the main block have 0x80 added to their number: 0x1D is the left Ctrl and 0x1D +
    // 0x80 = 0x9D the right one. The message's wparam does not tell the sides apart, so both rows
    // expect VK_CONTROL, and likewise for Shift and Alt.
    struct Case {
        int key;
        WPARAM virtual_key;
    } cases[] = {
        {0x01, VK_ESCAPE},  {0x02, '1'},        {0x0B, '0'},        {0x0E, VK_BACK},
        {0x0F, VK_TAB},     {0x10, 'Q'},        {0x19, 'P'},        {0x1C, VK_RETURN},
        {0x1E, 'A'},        {0x2C, 'Z'},        {0x32, 'M'},        {0x39, VK_SPACE},
        {0x3A, VK_CAPITAL}, {0x3B, VK_F1},      {0x44, VK_F1 + 9},  {0x45, VK_NUMLOCK},
        {0x46, VK_SCROLL},  {0x57, VK_F1 + 10}, {0x58, VK_F1 + 11}, {0xC8, VK_UP},
        {0xCB, VK_LEFT},    {0xCD, VK_RIGHT},   {0xD0, VK_DOWN},    {0xD3, VK_DELETE},
        {0x1D, VK_CONTROL}, {0x9D, VK_CONTROL}, {0x2A, VK_SHIFT},   {0x36, VK_SHIFT},
        {0x38, VK_MENU},    {0xB8, VK_MENU},
    };
    for (const Case& c : cases) {
        // Emptied for each key, so that a message left from the key before cannot be checked
        // against this one.
        g_seen.clear();
        ASSERT_EQ(plat_test_post_key(c.key, 1), 0) << "key 0x" << std::hex << c.key;
        ASSERT_EQ(plat_test_post_key(c.key, 0), 0);
        pump();
        std::vector<DIDEVICEOBJECTDATA> r = d.records();
        ASSERT_EQ(r.size(), 2u) << "key 0x" << std::hex << c.key;
        EXPECT_EQ(r[0].dwOfs, DWORD(c.key));
        bool message = false;
        for (const Seen& s : g_seen) {
            // Windows reports Alt and F10 as system keys, so both kinds of key-down message have
            // to be accepted.
            if (s.message == WM_KEYDOWN || s.message == WM_SYSKEYDOWN) {
                EXPECT_EQ(s.wparam, c.virtual_key) << "key 0x" << std::hex << c.key;
                message = true;
            }
        }
        EXPECT_TRUE(message) << "key 0x" << std::hex << c.key;
    }
}

TEST(DirectInputKeyboard, EveryKeyWithAPlaceComesBackAsItsOwnNumber) {
    Devices d;
    int places = 0;
    // Runs one past the byte range, so 256 is tried as well.
    for (int key = 0; key <= 256; ++key) {
        // The post is probe and press in one: a nonzero result means no key sits there, and a zero
        // result means the key is now down and must be released below.
        if (plat_test_post_key(key, 1) != 0) continue;
        ++places;
        plat_test_post_key(key, 0);
        std::vector<DIDEVICEOBJECTDATA> r = d.records();
        ASSERT_EQ(r.size(), 2u) << "key " << key;
        EXPECT_EQ(r[0].dwOfs, DWORD(key));
        EXPECT_EQ(r[1].dwOfs, DWORD(key));
    }
    // The main block, the function keys, the keypad, the cursor block and
    // the extra keys of national and newer keyboards.
    EXPECT_GE(places, 100);
    EXPECT_EQ(plat_test_post_key(0, 1), -1);
    EXPECT_EQ(plat_test_post_key(0x54, 1), -1) << "no key sits at 0x54";
    EXPECT_EQ(plat_test_post_key(300, 1), -1);
}

TEST(DirectInputKeyboard, TheHostsOwnRepeatsAreNoRecords) {
    Devices d;
    // The second argument is 1 for a press, 2 for the host's repeat and 0 for a release. Four
    // posts give two records because neither repeat makes one.
    plat_test_post_key(0x30, 1);
    plat_test_post_key(0x30, 2);
    plat_test_post_key(0x30, 2);
    plat_test_post_key(0x30, 0);
    std::vector<DIDEVICEOBJECTDATA> r = d.records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].dwData & 0x80, 0x80u);
    EXPECT_EQ(r[1].dwData & 0x80, 0u);
}

TEST(DirectInputKeyboard, MoreRecordsThanTheBufferHoldsAreLostAndReported) {
    Devices d;
    // 17 keys pressed and released: 34 records for a buffer of 32.
    for (int key = 0x10; key < 0x10 + 17; ++key) {
        plat_test_post_key(key, 1);
        plat_test_post_key(key, 0);
    }
    HRESULT result = DI_OK;
    std::vector<DIDEVICEOBJECTDATA> r = d.records(&result);
    EXPECT_EQ(result, DI_BUFFEROVERFLOW);
    ASSERT_EQ(r.size(), 32u) << "the records that fitted are kept";
    EXPECT_EQ(r[0].dwOfs, 0x10u);
    // Two records a key put record 31 at key 0x10 + 31 / 2 = 0x1F, its release. The two that found
    // no room are the press and the release of 0x20, the last key posted.
    EXPECT_EQ(r[31].dwOfs, 0x1Fu) << "the newest were lost";
    // This read finds an empty buffer; it is made only to see that the overflow result does not
    // come back.
    d.records(&result);
    EXPECT_EQ(result, DI_OK) << "the loss is reported once";

    // Exactly 32 fit without a loss.
    for (int key = 0x10; key < 0x20; ++key) {
        plat_test_post_key(key, 1);
        plat_test_post_key(key, 0);
    }
    EXPECT_EQ(d.records(&result).size(), 32u);
    EXPECT_EQ(result, DI_OK);
}

TEST(DirectInputKeyboard, ReadsTakeAtMostTheCountAskedFor) {
    Devices d;
    // Five presses without releases, 0x10 to 0x14. Reading two takes the oldest, 0x10 and 0x11,
    // and leaves three for the next read.
    for (int key = 0x10; key < 0x15; ++key) plat_test_post_key(key, 1);
    DIDEVICEOBJECTDATA data[2];
    DWORD count = 2;
    ASSERT_EQ(d.keyboard->GetDeviceData(sizeof data[0], data, &count, 0), DI_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(data[1].dwOfs, 0x11u);
    EXPECT_EQ(d.records().size(), 3u);

    // GetDeviceData writes to count as well as reading it, so it is set again before the next
    // call.
    count = 2;
    EXPECT_EQ(d.keyboard->GetDeviceData(8, data, &count, 0), DIERR_INVALIDPARAM)
        << "a record size the stand-in does not know";
    EXPECT_EQ(d.keyboard->GetDeviceData(sizeof data[0], data, nullptr, 0), DIERR_INVALIDPARAM);
    EXPECT_EQ(d.mouse->GetDeviceData(sizeof data[0], data, &count, 0), DIERR_NOTBUFFERED);
}

TEST(DirectInputKeyboard, AFlushWithoutDestinationDropsEverythingBuffered) {
    Devices d;
    // Presses on even and releases on odd turns: 40 records, of which 32 fit and 8 are lost.
    for (int i = 0; i < 40; ++i) plat_test_post_key(0x20, i % 2 == 0 ? 1 : 0);
    DWORD count = INFINITE;
    // With no destination the call only discards. It still reports how many records it dropped and
    // that others were lost before, and so clears the overflow: the same call repeated gives DI_OK
    // and 0.
    EXPECT_EQ(d.keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &count, 0),
              DI_BUFFEROVERFLOW);
    EXPECT_EQ(count, 32u);
    EXPECT_TRUE(d.records().empty());
    count = INFINITE;
    EXPECT_EQ(d.keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &count, 0), DI_OK);
    EXPECT_EQ(count, 0u);
}

TEST(DirectInputFocus, ForegroundDevicesCannotBeAcquiredWithoutTheFocus) {
    Devices d;
    lose_focus();
    HRESULT result = DI_OK;
    d.records(&result);
    EXPECT_EQ(result, DIERR_INPUTLOST) << "losing the focus takes the keyboard away";
    d.mouse_state(&result);
    EXPECT_EQ(result, DIERR_INPUTLOST) << "and the mouse";
    // Reading and acquiring fail differently here: a read says the input was lost, while Acquire
    // says that another program has priority until the focus is back.
    EXPECT_EQ(d.keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(d.mouse->Acquire(), DIERR_OTHERAPPHASPRIO);

    // A background device does not mind.
    DirectInputDevice* background = nullptr;
    ASSERT_EQ(d.input->CreateDevice(GUID_SysKeyboard, &background, nullptr), DI_OK);
    // The results of these two calls are not checked, but Acquire below needs both to have worked:
    // without a format, or with a foreground level, it would fail.
    background->SetCooperativeLevel(d.window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    background->SetDataFormat(&c_dfDIKeyboard);
    EXPECT_EQ(background->Acquire(), DI_OK);
    background->Release();

    plat_test_post_key(0x1E, 1);  // pressed elsewhere
    gain_focus();
    EXPECT_EQ(d.keyboard->Acquire(), DI_OK);
    EXPECT_EQ(d.mouse->Acquire(), DI_OK);
    EXPECT_TRUE(d.records().empty()) << "keys pressed without the focus are not seen";
    // The key is still down when the keyboard is acquired, yet no press is made up for it. Its
    // release comes after the Acquire and is the one record read.
    plat_test_post_key(0x1E, 0);
    EXPECT_EQ(d.records().size(), 1u);
}

TEST(DirectInputFocus, NotAcquiredDevicesReadNothing) {
    Devices d;
    // Given up by the program itself, the devices answer DIERR_NOTACQUIRED, not the
    // DIERR_INPUTLOST that follows a lost focus.
    d.keyboard->Unacquire();
    d.mouse->Unacquire();
    plat_test_post_key(0x1E, 1);
    plat_test_post_mouse_motion(5, 5);
    HRESULT result = DI_OK;
    d.records(&result);
    EXPECT_EQ(result, DIERR_NOTACQUIRED);
    d.mouse_state(&result);
    EXPECT_EQ(result, DIERR_NOTACQUIRED);
    ASSERT_EQ(d.mouse->Acquire(), DI_OK);
    ASSERT_EQ(d.keyboard->Acquire(), DI_OK);
    // What was posted in between must not turn up late, either in the motion or in the records.
    EXPECT_EQ(d.mouse_state().lX, 0) << "motion while not acquired does not count";
    EXPECT_TRUE(d.records().empty());
}

TEST(DirectInputMouse, MotionIsAccumulatedBetweenReads) {
    Devices d;
    plat_test_post_mouse_motion(3, -2);
    plat_test_post_mouse_motion(4, -5);
    plat_test_post_mouse_motion(-1, 1);
    // Starts as a failure, so that DI_OK can only have come from the read.
    HRESULT result = DIERR_GENERIC;
    DIMOUSESTATE s = d.mouse_state(&result);
    EXPECT_EQ(result, DI_OK);
    // The three motions add up: 3 + 4 - 1 = 6 across and -2 - 5 + 1 = -6 down.
    EXPECT_EQ(s.lX, 6);
    EXPECT_EQ(s.lY, -6);
    s = d.mouse_state();
    EXPECT_EQ(s.lX, 0) << "the motion counts from zero after each read";
    EXPECT_EQ(s.lY, 0);

    DIMOUSESTATE too_small;
    // It is the size passed that is too small; the object itself is a full DIMOUSESTATE.
    EXPECT_EQ(d.mouse->GetDeviceState(8, &too_small), DIERR_INVALIDPARAM);
    EXPECT_EQ(d.mouse->GetDeviceState(sizeof too_small, nullptr), DIERR_INVALIDPARAM);
}

TEST(DirectInputMouse, OverTheWindowTheMotionLeadsThePlacedCursorToTheHostsPointer) {
    Devices d;
    // Until the program says where its pointer is, the host's pointer moving
    // over the window counts as the hand's motion.
    ASSERT_EQ(plat_test_move_host_pointer(100, 100), 0);
    // The first place over the window only gives a starting point. The motion is the step from it:
    // 110 - 100 = 10 and 95 - 100 = -5.
    ASSERT_EQ(plat_test_move_host_pointer(110, 95), 0);
    DIMOUSESTATE s = d.mouse_state();
    EXPECT_EQ(s.lX, 10) << "entering is no motion";
    EXPECT_EQ(s.lY, -5);

    // Placed, the pointer is led to the host's, and only until it is there.
    plat_test_record_calls(1);
    ASSERT_EQ(SetCursorPos(300, 200), TRUE);
    // The log was not cleared before, so the last entry is looked at rather than a fixed index.
    EXPECT_EQ(std::string(plat_test_call(plat_test_call_count() - 1)), "SetCursorPos(300, 200)");
    plat_test_record_calls(0);
    ASSERT_EQ(plat_test_move_host_pointer(250, 260), 0);
    s = d.mouse_state();
    // Once the cursor is placed, the motion is the way from it to the host's pointer: 250 - 300 =
    // -50 and 260 - 200 = 60. Reading does not use this up; it is given again until SetCursorPos
    // says the cursor has arrived.
    EXPECT_EQ(s.lX, -50);
    EXPECT_EQ(s.lY, 60);
    s = d.mouse_state();
    EXPECT_EQ(s.lX, -50) << "not there yet: the pointer has not moved";
    EXPECT_EQ(s.lY, 60);
    SetCursorPos(250, 260);
    s = d.mouse_state();
    EXPECT_EQ(s.lX, 0);
    EXPECT_EQ(s.lY, 0);
    // Moved by the program itself, it stays.
    SetCursorPos(10, 20);
    s = d.mouse_state();
    EXPECT_EQ(s.lX, 0);
    EXPECT_EQ(s.lY, 0);
    // The hand's own motion still counts beside.
    ASSERT_EQ(plat_test_move_host_pointer(255, 265), 0);
    ASSERT_EQ(plat_test_post_mouse_motion(3, 4), 0);
    s = d.mouse_state();
    // Moving the host's pointer gives a new goal, counted from where the program put the cursor:
    // 255 - 10 = 245 and 265 - 20 = 245. The posted motion is added on top.
    EXPECT_EQ(s.lX, 245 + 3);
    EXPECT_EQ(s.lY, 245 + 4);
}

TEST(DirectInputMouse, APointerLeavingIsLedOffTheWindowsEdge) {
    Devices d;
    // In these rows the pointer is led to the host's last place over the window, kept at least one
    // pixel inside the outermost line. From (200, 100) nothing changes, even with the host far
    // outside; from (639, 0) the goal becomes (638, 1).
    struct Case {
        int path[2][2];  // the host's pointer's last two places over the window
        int out_x, out_y;  // where it went then
        int x, y;          // where the program's pointer is led
    };
    const Case cases[] = {
        {{{320, 240}, {200, 100}}, -50, 120, 200, 100},  // over the left edge at a stroke
        {{{320, 240}, {600, 400}}, 900, 700, 600, 400},  // past a corner
        {{{2, 300}, {1, 300}}, -1, 300, 1, 300},         // slowly over the edge
        {{{320, 478}, {320, 479}}, 320, 480, 320, 478},
        {{{638, 1}, {639, 0}}, 640, -1, 638, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("out to (" + std::to_string(c.out_x) + ", " + std::to_string(c.out_y) + ")");
        // The loop plays the program's part: it adds each motion to its own position and places
        // the cursor there. The first read of a case therefore gives the whole way from (0, 0) to
        // the first place.
        int x = 0, y = 0;
        SetCursorPos(x, y);
        for (const auto& place : c.path) {
            ASSERT_EQ(plat_test_move_host_pointer(place[0], place[1]), 0);
            DIMOUSESTATE s = d.mouse_state();
            x += s.lX;
            y += s.lY;
            SetCursorPos(x, y);
        }
        // Makes sure the cursor had caught up with the host's pointer before it left, so that the
        // last read shows only the effect of leaving. In the last row that is -1 and +1, from
        // (639, 0) to (638, 1).
        ASSERT_EQ(x, c.path[1][0]);
        ASSERT_EQ(y, c.path[1][1]);
        ASSERT_EQ(plat_test_move_host_pointer(c.out_x, c.out_y), 0);
        DIMOUSESTATE s = d.mouse_state();
        EXPECT_EQ(x + s.lX, c.x);
        EXPECT_EQ(y + s.lY, c.y);
    }
}

TEST(DirectInputMouse, ButtonsReadAsBitSevenWhileDown) {
    Devices d;
    // Buttons are numbered 0 left, 1 right and 2 middle. The steps build on each other, and those
    // with -1 read again without a change: a held button stays at 0x80 on every read.
    struct Step {
        int button;  // -1: no change
        int down;
        BYTE left, right, middle;
    } steps[] = {
        {-1, 0, 0, 0, 0},   {0, 1, 0x80, 0, 0},    {-1, 0, 0x80, 0, 0}, {1, 1, 0x80, 0x80, 0},
        {0, 0, 0, 0x80, 0}, {2, 1, 0, 0x80, 0x80}, {1, 0, 0, 0, 0x80},  {2, 0, 0, 0, 0},
    };
    int n = 0;
    for (const Step& s : steps) {
        if (s.button >= 0) {
            ASSERT_EQ(plat_test_post_mouse_button(s.button, s.down), 0);
        }
        DIMOUSESTATE state = d.mouse_state();
        EXPECT_EQ(state.rgbButtons[0], s.left) << "step " << n;
        EXPECT_EQ(state.rgbButtons[1], s.right) << "step " << n;
        EXPECT_EQ(state.rgbButtons[2], s.middle) << "step " << n;
        ++n;
    }
    EXPECT_EQ(plat_test_post_mouse_button(3, 1), -1);
}

TEST(DirectInputMouse, AClickBetweenTwoReadsReadsAsDownOnce) {
    Devices d;
    plat_test_post_mouse_button(0, 1);
    plat_test_post_mouse_button(0, 0);
    // Both changes happen before the first read. The press is kept for that one read, or a quick
    // click would be missed, and the second read shows the button up.
    EXPECT_EQ(d.mouse_state().rgbButtons[0], 0x80);
    EXPECT_EQ(d.mouse_state().rgbButtons[0], 0);
}

TEST(DirectInputMouse, OnlyOneExclusiveMouseIsHeldAtATime) {
    Devices d;
    DirectInputDevice* second = nullptr;
    ASSERT_EQ(d.input->CreateDevice(GUID_SysMouse, &second, nullptr), DI_OK);
    second->SetCooperativeLevel(d.window, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    second->SetDataFormat(&c_dfDIMouse);
    // The exclusive hold counts between devices, not programs: even a second mouse from the same
    // input object is refused until the first is unacquired.
    EXPECT_EQ(second->Acquire(), DIERR_OTHERAPPHASPRIO);
    d.mouse->Unacquire();
    EXPECT_EQ(second->Acquire(), DI_OK);
    second->Release();
}

TEST(DirectInputTestControl, FailuresHitTheNamedOperationOnce) {
    HWND window = make_window();
    DirectInput* input = nullptr;
    plat_test_fail_dinput("DirectInputCreateA");
    EXPECT_EQ(DirectInputCreateA(some_instance(), 0x300, &input, nullptr), DIERR_GENERIC);
    ASSERT_EQ(DirectInputCreateA(some_instance(), 0x300, &input, nullptr), DI_OK);

    // With a device in front of the operation, the failure waits for that device: creating the
    // mouse passes and leaves it pending for the keyboard. A name without one, such as Acquire
    // below, fits the mouse too.
    plat_test_fail_dinput("keyboard:CreateDevice");
    DirectInputDevice* mouse = nullptr;
    DirectInputDevice* keyboard = nullptr;
    EXPECT_EQ(input->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK) << "only the keyboard";
    EXPECT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DIERR_GENERIC);
    ASSERT_EQ(input->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);

    // Each in the order the set-up makes them: failing once, then working.
    struct Step {
        const char* operation;
        // A plain function pointer, which the lambdas convert to because they capture nothing;
        // that is why the mouse and the window are passed in.
        HRESULT (*call)(DirectInputDevice* mouse, HWND window);
    } steps[] = {
        {"SetCooperativeLevel",
         [](DirectInputDevice* m, HWND w) {
             return m->SetCooperativeLevel(w, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
         }},
        {"mouse:SetDataFormat",
         [](DirectInputDevice* m, HWND) { return m->SetDataFormat(&c_dfDIMouse); }},
        {"Acquire", [](DirectInputDevice* m, HWND) { return m->Acquire(); }},
    };
    for (const Step& step : steps) {
        plat_test_fail_dinput(step.operation);
        // Any failure code will do. The call after it must give exactly DI_OK, which for Acquire
        // also shows that the failed try did not acquire the device: that would answer S_FALSE.
        EXPECT_LT(step.call(mouse, window), 0) << step.operation;
        EXPECT_EQ(step.call(mouse, window), DI_OK) << step.operation << " fails only once";
    }

    plat_test_fail_dinput("Acquire");
    // A null name drops the failure just set, so the Acquire below works at the first try.
    plat_test_fail_dinput(nullptr);
    EXPECT_EQ(mouse->Unacquire(), DI_OK);
    EXPECT_EQ(mouse->Acquire(), DI_OK) << "cleared";

    keyboard->Release();
    mouse->Release();
    input->Release();
    EXPECT_EQ(plat_test_dinput_objects(), 0);
    DestroyWindow(window);
}

TEST(DirectInputTestControl, TheCallsAreLoggedAsMade) {
    plat_test_clear_calls();
    plat_test_record_calls(1);
    { Devices d; }
    plat_test_record_calls(0);
    std::vector<std::string> calls;
    for (int i = 0; i < plat_test_call_count(); ++i) {
        std::string c = plat_test_call(i);
        // Leaves out the window side's calls, which building a window also logs, so that the
        // comparison covers the input calls alone.
        if (c.find("Window") == std::string::npos && c.find("SetFocus") == std::string::npos &&
            c.find("Register") == std::string::npos && c.find("GetStock") == std::string::npos) {
            calls.push_back(c);
        }
    }
    // 0x5 is exclusive 0x1 with foreground 0x4, and 0x6 is nonexclusive 0x2 with foreground. In
    // the SetProperty entry, 1 is the property and 32 the number of records.
    std::vector<std::string> expect = {
        "DirectInputCreateA(0x300)",
        "CreateDevice(mouse)",
        "SetCooperativeLevel(mouse, 0x5)",
        "SetDataFormat(mouse, mouse)",
        "CreateDevice(keyboard)",
        "SetCooperativeLevel(keyboard, 0x6)",
        "SetDataFormat(keyboard, keyboard)",
        "SetProperty(keyboard, 1, 32)",
        "Acquire(mouse)",
        "Acquire(keyboard)",
        "Release(keyboard)",
        "Release(mouse)",
        "Release(DirectInput)",
    };
    EXPECT_EQ(calls, expect);
}

// ---- Key states and hooks (the Windows side of the keyboard) ----

TEST(Win32KeyState, KeysReadDownWhileHeldAndLockKeysToggleWithEachPress) {
    Devices d;
    plat_test_set_lock_keys(0, 1, 0);
    // Bit 0 of a key state is the toggle and the top bit means down, so a held key reads as a
    // negative SHORT. That is why the checks below compare with 0.
    EXPECT_EQ(GetKeyState(VK_NUMLOCK) & 1, 1) << "as Windows had it";
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
    EXPECT_GE(GetAsyncKeyState(VK_CONTROL), 0);

    plat_test_post_key(0x9D, 1);  // right Ctrl
    // The right Ctrl has its own number on the keyboard but counts for the common VK_CONTROL.
    EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    plat_test_post_key(0x9D, 0);
    EXPECT_GE(GetAsyncKeyState(VK_CONTROL), 0);

    struct Case {
        int key;
        int virtual_key;
    } locks[] = {{0x3A, VK_CAPITAL}, {0x45, VK_NUMLOCK}, {0x46, VK_SCROLL}};
    for (const Case& c : locks) {
        // Taken before each press because the locks do not start alike. Num Lock starts on: 1 ^ 1
        // = 0 is expected after the press, the repeat and the release. The whole value is
        // compared, so the key must also read as up.
        int before = GetKeyState(c.virtual_key) & 1;
        plat_test_post_key(c.key, 1);
        EXPECT_LT(GetKeyState(c.virtual_key), 0) << "vk " << c.virtual_key << " is down";
        plat_test_post_key(c.key, 2);
        plat_test_post_key(c.key, 0);
        EXPECT_EQ(GetKeyState(c.virtual_key), SHORT(before ^ 1))
            << "vk " << c.virtual_key << ": one toggle per press, none per repeat";
    }
    plat_test_post_key(0x1E, 1);
    EXPECT_LT(GetAsyncKeyState('A'), 0);
    plat_test_post_key(0x1E, 0);
    EXPECT_GE(GetAsyncKeyState('A'), 0);
}

std::vector<Seen> g_hooked;
// What older_hook returns: a nonzero value discards the key message, 0 lets it through to the
// window.
LRESULT g_hook_answer = 0;
// newer_hook passes its own handle to CallNextHookEx, so this must be set before a key is posted.
HHOOK g_newer = nullptr;

// The end of the chain in these tests: it answers by itself and calls no further hook.
LRESULT older_hook(int code, WPARAM wparam, LPARAM lparam) {
    g_hooked.push_back({UINT(code), wparam, lparam});
    return g_hook_answer;
}

// Adds 100 to the code so that its entries in g_hooked can be told from those of older_hook, and
// hands back whatever the older hook answers.
LRESULT newer_hook(int code, WPARAM wparam, LPARAM lparam) {
    g_hooked.push_back({UINT(100 + code), wparam, lparam});
    return CallNextHookEx(g_newer, code, wparam, lparam);
}

TEST(Win32KeyboardHook, HooksSeeEveryKeyMessageFirstAndMayDiscardIt) {
    Devices d;
    HHOOK older = SetWindowsHookExA(WH_KEYBOARD, older_hook, nullptr, GetCurrentThreadId());
    ASSERT_NE(older, nullptr);
    g_hook_answer = 1;
    g_seen.clear();
    plat_test_post_key(0x39, 1);
    pump();
    ASSERT_EQ(g_hooked.size(), 1u);
    EXPECT_EQ(g_hooked[0].message, UINT(HC_ACTION));
    EXPECT_EQ(g_hooked[0].wparam, WPARAM(VK_SPACE));
    for (const Seen& s : g_seen) EXPECT_NE(s.message, UINT(WM_KEYDOWN)) << "discarded";
    // Discarding concerns only the window's message; the device's record is made all the same.
    EXPECT_EQ(d.records().size(), 1u) << "the device still sees the key";

    // Alt held: the key data has bit 29.
    g_hooked.clear();
    plat_test_post_key(0x38, 1);
    plat_test_post_key(0x0F, 1);
    // No pump was needed for these two: the hooks run as the key is posted, before the window gets
    // anything. Entry 1 is the Tab press, made while Alt is held.
    ASSERT_EQ(g_hooked.size(), 2u);
    EXPECT_NE(g_hooked[1].lparam & (1 << 29), 0);
    plat_test_post_key(0x0F, 0);
    plat_test_post_key(0x38, 0);

    g_hook_answer = 0;
    g_seen.clear();
    plat_test_post_key(0x39, 0);
    pump();
    bool up = false;
    // Other messages may come in as well, so the release is searched for and not expected at a
    // fixed place.
    for (const Seen& s : g_seen) up = up || s.message == WM_KEYUP;
    EXPECT_TRUE(up) << "passed on";

    EXPECT_TRUE(UnhookWindowsHookEx(older));
    // The handle is used up by the first call, so removing the same hook twice fails.
    EXPECT_FALSE(UnhookWindowsHookEx(older));
    g_hooked.clear();
    plat_test_post_key(0x39, 1);
    EXPECT_TRUE(g_hooked.empty());
}

TEST(Win32KeyboardHook, NewerHooksRunFirstAndPassOnWithCallNextHookEx) {
    Devices d;
    g_hooked.clear();
    // The older hook discards, and newer_hook returns that answer as its own, so the key message
    // must not reach the window.
    g_hook_answer = 1;
    HHOOK older = SetWindowsHookExA(WH_KEYBOARD, older_hook, nullptr, GetCurrentThreadId());
    HHOOK newer = SetWindowsHookExA(WH_KEYBOARD, newer_hook, nullptr, GetCurrentThreadId());
    ASSERT_NE(newer, nullptr);
    g_newer = newer;
    g_seen.clear();
    plat_test_post_key(0x1E, 1);
    pump();
    ASSERT_EQ(g_hooked.size(), 2u);
    EXPECT_EQ(g_hooked[0].message, 100u + HC_ACTION) << "the newer hook first";
    EXPECT_EQ(g_hooked[1].message, UINT(HC_ACTION));
    for (const Seen& s : g_seen) EXPECT_NE(s.message, UINT(WM_KEYDOWN)) << "the older one discards";
    // Called directly, without a key: the handle says where in the chain to go on. After newer
    // comes older_hook, which returns g_hook_answer, still 1; after older there is nothing, and
    // the result is 0.
    EXPECT_EQ(CallNextHookEx(newer, HC_ACTION, 'A', 0), 1) << "the older hook answers";
    EXPECT_EQ(CallNextHookEx(older, HC_ACTION, 'A', 0), 0) << "nothing after the oldest";
    UnhookWindowsHookEx(newer);
    UnhookWindowsHookEx(older);

    EXPECT_EQ(SetWindowsHookExA(7, older_hook, nullptr, GetCurrentThreadId()), nullptr)
        << "only keyboard hooks";
    EXPECT_EQ(SetWindowsHookExA(WH_KEYBOARD, older_hook, nullptr, 0), nullptr)
        << "every thread needs a module";
    EXPECT_EQ(SetWindowsHookExA(WH_KEYBOARD, nullptr, nullptr, GetCurrentThreadId()), nullptr);
}

}  // namespace
