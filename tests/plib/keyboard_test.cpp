/*
 * Drives the keyboard driver with simulated key presses, on a clock the tests move by hand, and
 * checks the codes, key states and queue entries that come out. Most tests build a Keyboard, which
 * opens a window, starts the devices and the driver, and takes them down when its scope ends. A
 * press then runs from the platform layer into DirectInput's buffer, through drain() or the
 * message pump into the driver's queue, and out through keyboard_get_key(). Some tests join that
 * path later, with stream bytes for keyboard_key_event() or entries pushed straight into the
 * queue. The driver's state is global, so one Keyboard lives at a time.
 */
#include "plib/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dinput.h"
#include "platform/plat_test.h"
#include "plib/dinput.h"
#include "plib/input.h"
#include "plib/zeb/winmain.h"

namespace {

// DirectInput key numbers: the places of a US keyboard.
enum Place : int {
    // The enum is unscoped so that a place converts to int and can be negated, which feed() uses
    // to mean "hold".
    kEsc = 0x01,
    k1 = 0x02,
    k2 = 0x03,
    k3 = 0x04,
    kMinus = 0x0C,
    kEquals = 0x0D,
    kBackspace = 0x0E,
    kQ = 0x10,
    kW = 0x11,
    kE = 0x12,
    kY = 0x15,
    kU = 0x16,
    kI = 0x17,
    kO = 0x18,
    kP = 0x19,
    kLeftBracket = 0x1A,
    kEnter = 0x1C,
    kLeftCtrl = 0x1D,
    kA = 0x1E,
    kSemicolon = 0x27,
    kApostrophe = 0x28,
    kGrave = 0x29,
    kLeftShift = 0x2A,
    kZ = 0x2C,
    kC = 0x2E,
    kM = 0x32,
    kRightShift = 0x36,
    kLeftAlt = 0x38,
    kSpace = 0x39,
    kCapsLock = 0x3A,
    kF1 = 0x3B,
    kNumLock = 0x45,
    kPad8 = 0x48,
    kPadPlus = 0x4E,
    kPad5 = 0x4C,
    kPadDelete = 0x53,
    kOem102 = 0x56,
    kF11 = 0x57,
    // Places from 0x80 up include twins of keys below: keypad Enter is 0x1C + 0x80, right Ctrl
    // 0x1D + 0x80, right Alt 0x38 + 0x80 and Up 0x48 + 0x80 (keypad 8). In the byte stream such a
    // key is sent as the prefix followed by its low number.
    kPadEnter = 0x9C,
    kRightCtrl = 0x9D,
    kPadSlash = 0xB5,
    kPrintScreen = 0xB7,
    kRightAlt = 0xB8,
    kPause = 0xC5,
    kUp = 0xC8,
    kLeftWindows = 0xDB,
};

// A message of the test's own: its window presses the place in wparam when
// it is dispatched, as if the user pressed a key while the program waits.
constexpr UINT kPressLater = 0x0400;

// Runs when some loop dispatches the window's messages, so a posted kPressLater turns into a key
// press in the middle of a blocking call. Other messages get the default handling.
LRESULT default_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kPressLater) {
        plat_test_post_key(int(wparam), 1);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// The devices up for the main window and the keyboard driver as the input
// loop's start leaves it: layout 0 and its scan map, on the test clock.
struct Keyboard {
    // The arguments are the lock key states the driver finds at its start, 1 for on. The checks
    // here are EXPECTs because a fatal gtest assertion cannot be used in a constructor; after a
    // failure the setup goes on and the test still runs.
    explicit Keyboard(int caps = 0, int num = 0, int scroll = 0) {
        // Its address serves as a non-null instance handle; the value is not used.
        static int instance;
        plat_test_set_clock(100000);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = default_proc;
        wc.lpszClassName = "Keyboard Test";
        // The destructor does not unregister the class, so later objects register the same name
        // again and the result is left unchecked.
        RegisterClassA(&wc);
        winmain_window = CreateWindowExA(0, "Keyboard Test", "", WS_POPUP | WS_VISIBLE, 0, 0, 640,
                                         480, nullptr, nullptr, nullptr, nullptr);
        winmain_instance = reinterpret_cast<HINSTANCE>(&instance);
        // Must be set before dinput_init(), which needs a way to create the DirectInput object.
        winmain_direct_input_create = DirectInputCreateA;
        winmain_active = 1;
        EXPECT_EQ(dinput_init(), 1);
        EXPECT_EQ(dinput_keyboard_acquire(), 1);
        // Has to come before keyboard_init(), which takes its first lock flags from these states.
        plat_test_set_lock_keys(caps, num, scroll);
        EXPECT_EQ(keyboard_init(), 0);
        // The map is built here for layout 0 and stays so until a test builds it again:
        // keyboard_set_layout() alone does not change it.
        input_build_scan_map();
        input_reset_key_repeat();
    }
    // Takes things down in the reverse order of the constructor: driver, devices, window. The real
    // clock comes back last, so a test without a Keyboard does not inherit the stopped one.
    ~Keyboard() {
        keyboard_exit();
        dinput_exit();
        DestroyWindow(winmain_window);
        winmain_window = nullptr;
        plat_test_use_real_clock();
    }
};

// Hands what DirectInput buffered to the driver, as the message pump does.
void drain() {
    // A result of 1 means that an event was read. The limit of 100 ends the loop even if the read
    // kept reporting events, so a fault shows as a failed test and not as a hang.
    DiKeyEvent e;
    for (int guard = 0; guard < 100 && dinput_keyboard_read(&e) == 1; ++guard) input_dinput_key(&e);
}

// Handing the event over at once makes the driver note the modifiers and the time of this very
// press. The fatal check leaves only this helper; the calling test carries on.
void press(int place) {
    ASSERT_EQ(plat_test_post_key(place, 1), 0) << "place 0x" << std::hex << place;
    drain();
}

void release(int place) {
    ASSERT_EQ(plat_test_post_key(place, 0), 0) << "place 0x" << std::hex << place;
    drain();
}

// Steps of a case: a place pressed and released, or (negative) a place held
// down by the first mention and let go at the second.
void feed(const std::vector<int>& steps) {
    // Places now down, stored as positive numbers in the order they were pressed. For
    // {-kLeftShift, kA, -kLeftShift} the first step presses Shift and adds it, kA goes down and
    // up, and the last step finds Shift here and lets it go.
    std::vector<int> held;
    for (int step : steps) {
        if (step > 0) {
            press(step);
            release(step);
            continue;
        }
        bool was_held = false;
        for (size_t i = 0; i < held.size(); ++i) {
            if (held[i] == -step) {
                release(-step);
                // Erasing moves the later elements down, which is harmless because the loop is
                // left before the index is used again.
                held.erase(held.begin() + long(i));
                was_held = true;
                break;
            }
        }
        if (!was_held) {
            press(-step);
            held.push_back(-step);
        }
    }
    // A place mentioned once is let go here, so {kSemicolon, -kLeftShift, kSemicolon} ends with
    // Shift up.
    for (int place : held) release(place);
}

// Every code the queued presses give (the -1s of presses without a code
// left out).
std::vector<int> codes() {
    // A result of -1 can mean an empty queue, a press without a code or a waiting dead key, so the
    // loop cannot stop at the first one. Instead it makes 80 calls, more than the 63 presses the
    // queue can hold.
    std::vector<int> out;
    for (int i = 0; i < 80; ++i) {
        int code = keyboard_get_key();
        if (code != -1) out.push_back(code);
    }
    return out;
}

// Comparing text makes a failed check print both code lists in full: {'A', 'a'} becomes "65 97 "
// and an empty list an empty string.
std::string show(const std::vector<int>& v) {
    std::string s;
    for (int c : v) s += std::to_string(c) + " ";
    return s;
}

// One row of the table below: what is typed under which layout, and what must come out.
struct LayoutCase {
    const char* what;
    int layout;
    // In the notation of feed(): positive for a tap, negative to hold and later let go.
    std::vector<int> steps;
    // Codes in the order they come, without the -1s, so an empty list means that no press gave a
    // code.
    std::vector<int> expect;
};

// Codes from 256 up carry a scan code: Alt+P is 256 + 0x19 = 281, F1 is 256 + 0x3B = 315, and Up
// is 256 + 0x48 = 328, the low seven bits of its place 0xC8. A dead key merges with a following
// vowel into one code, but before a letter it does not combine with it gives its own code first,
// as in {136, 'z'}. A Shift pressed between dead key and vowel makes a capital (202), while a
// Shift held since before the dead key picks the other accent and leaves the vowel small (235).
const LayoutCase kLayoutCases[] = {
    // English: characters, control codes, 256 + scan code.
    {"a", kLayoutEnglish, {kA}, {'a'}},
    {"Shift+a", kLayoutEnglish, {-kLeftShift, kA, -kLeftShift}, {'A'}},
    {"right Shift+1", kLayoutEnglish, {-kRightShift, k1, -kRightShift}, {'!'}},
    {"Ctrl+a", kLayoutEnglish, {-kLeftCtrl, kA, -kLeftCtrl}, {1}},
    {"right Ctrl+z", kLayoutEnglish, {-kRightCtrl, kZ, -kRightCtrl}, {26}},
    {"Alt+P", kLayoutEnglish, {-kLeftAlt, kP, -kLeftAlt}, {281}},
    {"Alt+C", kLayoutEnglish, {-kLeftAlt, kC, -kLeftAlt}, {302}},
    {"right Alt+a", kLayoutEnglish, {-kRightAlt, kA, -kRightAlt}, {286}},
    {"F1", kLayoutEnglish, {kF1}, {315}},
    {"Shift+F1", kLayoutEnglish, {-kLeftShift, kF1, -kLeftShift}, {340}},
    {"Ctrl+F1", kLayoutEnglish, {-kLeftCtrl, kF1, -kLeftCtrl}, {350}},
    {"Alt+F1", kLayoutEnglish, {-kLeftAlt, kF1, -kLeftAlt}, {360}},
    {"F11", kLayoutEnglish, {kF11}, {389}},
    {"Escape, Enter, Space", kLayoutEnglish, {kEsc, kEnter, kSpace}, {27, 13, 32}},
    {"Ctrl+Enter", kLayoutEnglish, {-kLeftCtrl, kEnter, -kLeftCtrl}, {10}},
    {"Ctrl+Backspace", kLayoutEnglish, {-kLeftCtrl, kBackspace, -kLeftCtrl}, {127}},
    {"keypad Enter", kLayoutEnglish, {kPadEnter}, {13}},
    {"keypad /", kLayoutEnglish, {kPadSlash}, {'/'}},
    {"Ctrl+keypad /", kLayoutEnglish, {-kLeftCtrl, kPadSlash, -kLeftCtrl}, {3}},
    {"Up", kLayoutEnglish, {kUp}, {328}},
    {"Ctrl+Up", kLayoutEnglish, {-kLeftCtrl, kUp, -kLeftCtrl}, {397}},
    {"grave accent key", kLayoutEnglish, {kGrave}, {'`'}},
    {"Alt+1 gives nothing", kLayoutEnglish, {-kLeftAlt, k1, -kLeftAlt}, {}},
    {"Print Screen gives nothing", kLayoutEnglish, {kPrintScreen}, {}},
    {"Pause gives nothing", kLayoutEnglish, {kPause}, {}},
    {"the Windows key never registers", kLayoutEnglish, {kLeftWindows, kA}, {'a'}},
    // Alt+P and Alt+C in every layout.
    {"French Alt+P", kLayoutFrench, {-kLeftAlt, kP, -kLeftAlt}, {281}},
    {"German Alt+C", kLayoutGerman, {-kLeftAlt, kC, -kLeftAlt}, {302}},
    {"Italian Alt+P", kLayoutItalian, {-kLeftAlt, kP, -kLeftAlt}, {281}},
    {"Spanish Alt+C", kLayoutSpanish, {-kLeftAlt, kC, -kLeftAlt}, {302}},
    // French letters by their places, the digit row and dead keys.
    {"French a q z w m", kLayoutFrench, {kQ, kA, kW, kZ, kSemicolon}, {'a', 'q', 'z', 'w', 'm'}},
    {"French Alt+a", kLayoutFrench, {-kLeftAlt, kQ, -kLeftAlt}, {286}},
    {"French digit row", kLayoutFrench, {k1, k2, -kLeftShift, k1, -kLeftShift}, {'&', 233, '1'}},
    {"French right Alt+3", kLayoutFrench, {-kRightAlt, k3, -kRightAlt}, {'#'}},
    {"French circumflex e", kLayoutFrench, {kLeftBracket, kE}, {234}},
    {"French circumflex, Shift, e",
     kLayoutFrench,
     {kLeftBracket, -kLeftShift, kE, -kLeftShift},
     {202}},
    {"French Shift+dead key, e with Shift still held",
     kLayoutFrench,
     {-kLeftShift, kLeftBracket, kE, -kLeftShift},
     {235}},
    {"French circumflex then z", kLayoutFrench, {kLeftBracket, kW}, {136, 'z'}},
    {"French circumflex alone waits", kLayoutFrench, {kLeftBracket}, {}},
    {"French circumflex a", kLayoutFrench, {kLeftBracket, kQ}, {226}},
    // German.
    {"German z y", kLayoutGerman, {kY, kZ}, {'z', 'y'}},
    {"German sharp s, u umlaut", kLayoutGerman, {kMinus, kLeftBracket}, {223, 252}},
    {"German acute a", kLayoutGerman, {kEquals, kA}, {225}},
    {"German grave a", kLayoutGerman, {-kLeftShift, kEquals, kA, -kLeftShift}, {224}},
    {"German circumflex o", kLayoutGerman, {kGrave, kO}, {244}},
    {"German Shift+grave key is no dead key",
     kLayoutGerman,
     {-kLeftShift, kGrave, -kLeftShift, kO},
     {186, 'o'}},
    {"German right Alt+q, right Alt+m",
     kLayoutGerman,
     {-kRightAlt, kQ, kM, -kRightAlt},
     {'@', 181}},
    {"German keypad comma",
     kLayoutGerman,
     {-kLeftShift, kPadDelete, -kLeftShift, kPadDelete},
     {',', 339}},
    // Italian.
    {"Italian e grave and acute",
     kLayoutItalian,
     {kLeftBracket, -kLeftShift, kLeftBracket},
     {232, 233}},
    {"Italian right Alt at sign", kLayoutItalian, {-kRightAlt, kSemicolon, -kRightAlt}, {'@'}},
    // Spanish.
    {"Spanish n tilde", kLayoutSpanish, {kSemicolon, -kLeftShift, kSemicolon}, {241, 209}},
    {"Spanish grave u", kLayoutSpanish, {kLeftBracket, kU}, {249}},
    {"Spanish circumflex u", kLayoutSpanish, {-kLeftShift, kLeftBracket, kU, -kLeftShift}, {251}},
    {"Spanish acute o", kLayoutSpanish, {kApostrophe, kO}, {243}},
    {"Spanish diaeresis o", kLayoutSpanish, {-kLeftShift, kApostrophe, kO, -kLeftShift}, {246}},
    {"Spanish acute key then z", kLayoutSpanish, {kApostrophe, kZ}, {168, 'z'}},
    {"Spanish acute i, capital",
     kLayoutSpanish,
     {kApostrophe, -kRightShift, kI, -kRightShift},
     {205}},
};

// The scan map is left as built for layout 0, so a place reaches the driver as the key index of
// the same number, and the layout's table alone decides the code: French kQ is index 16, whose row
// gives 'a'. With the map rebuilt for French, kQ would become index 30, the row of 'q'.
TEST(KeyboardLayouts, KeysFedThroughDirectInputGiveTheLayoutsCodes) {
    for (const LayoutCase& c : kLayoutCases) {
        // A new driver for each row, so that a waiting dead key or a lock left on cannot reach the
        // next row.
        Keyboard k;
        keyboard_set_layout(c.layout);
        feed(c.steps);
        // All steps are fed before the first code is read, so this also shows that a press keeps
        // the modifiers of its own moment: Shift is already up when 'A' is asked for.
        EXPECT_EQ(show(codes()), show(c.expect)) << c.what;
    }
}

// Bit 7 of a byte marks a release, so 26 presses key 26 and 26 | 0x80 lets it go. The prefix 0xE0
// adds 128 to the key that follows: 0xE0, 0x48 is key 0x48 + 0x80 = 200, Up, and 0xE0, 0xC8 is its
// release.
TEST(KeyboardLayouts, TheCasesHoldForKeyIndexesSentAsTheScanStream) {
    // The dead keys of the edge cases, sent as bytes of the stream (key
    // indexes), as playback sends them.
    struct Case {
        const char* what;
        int layout;
        std::vector<int> bytes;
        std::vector<int> expect;
    } cases[] = {
        {"French 26 e", kLayoutFrench, {26, 26 | 0x80, 18, 18 | 0x80}, {234}},
        {"German 13 a", kLayoutGerman, {13, 13 | 0x80, 30, 30 | 0x80}, {225}},
        {"German 41 o", kLayoutGerman, {41, 41 | 0x80, 24, 24 | 0x80}, {244}},
        {"Spanish 40 o", kLayoutSpanish, {40, 40 | 0x80, 24, 24 | 0x80}, {243}},
        {"Up after the prefix", kLayoutEnglish, {0xE0, 0x48, 0xE0, 0xC8}, {328}},
        {"keypad 8 without it", kLayoutEnglish, {0x48, 0xC8}, {328}},
    };
    for (const Case& c : cases) {
        Keyboard k;
        keyboard_set_layout(c.layout);
        // Goes around both DirectInput and the scan map; the numbers are already key indexes.
        for (int b : c.bytes) keyboard_key_event(b);
        EXPECT_EQ(show(codes()), show(c.expect)) << c.what;
    }
}

// A waiting dead key stays in the queue and each read gives -1 until a key that can settle it
// arrives. The Shift press between does not settle it, but it does make the vowel a capital.
TEST(KeyboardLayouts, ADeadKeyWaitsUntilItsNextKeyArrives) {
    Keyboard k;
    keyboard_set_layout(kLayoutFrench);
    press(kLeftBracket);
    release(kLeftBracket);
    EXPECT_EQ(keyboard_get_key(), -1);
    EXPECT_EQ(keyboard_get_key(), -1) << "still waiting";
    press(kLeftShift);
    EXPECT_EQ(keyboard_get_key(), -1) << "a Shift press is stepped over";
    press(kE);
    EXPECT_EQ(keyboard_get_key(), 202);
    KeyEvent* e = nullptr;
    // Peek fails at index 0 when the queue is empty, so the one read that gave 202 removed three
    // entries.
    EXPECT_EQ(keyboard_queue_peek(0, &e), -1) << "dead key, Shift and vowel all taken";
}

// German is set first because it is not the starting layout: a fall back to English would show as
// well as a wrong number being stored.
TEST(KeyboardLayouts, OutOfRangeLayoutsChangeNothing) {
    Keyboard k;
    keyboard_set_layout(kLayoutGerman);
    for (int bad : {-1, 5, 100}) {
        keyboard_set_layout(bad);
        EXPECT_EQ(keyboard_get_layout(), kLayoutGerman) << bad;
    }
    // The number alone could be right with the wrong table in use; place kY giving 'z' shows that
    // the German table is still there.
    feed({kY});
    EXPECT_EQ(show(codes()), show({'z'}));
}

// A row is a key index. The lookups hit the plain column ('a'), Shift ('A'), Alt (281) and Ctrl
// (1), all in the row of the key that gives them. Code 328 belongs to both row 72 (keypad 8) and
// row 200 (Up), and the lower row is returned. The code -1, which stands for "no code" elsewhere,
// finds no row.
TEST(KeyboardLayouts, FindKeyRowLooksInEveryColumn) {
    Keyboard k;
    struct Case {
        int layout;
        int code;
        int row;
    } cases[] = {
        {kLayoutEnglish, 'a', 30},  {kLayoutEnglish, 'A', 30}, {kLayoutEnglish, 281, 25},
        {kLayoutEnglish, 1, 30},    {kLayoutEnglish, 27, 1},   {kLayoutEnglish, 9999, 76},
        {kLayoutEnglish, 328, 72},  {kLayoutFrench, 'a', 16},  {kLayoutGerman, 'z', 21},
        {kLayoutEnglish, 5000, -1}, {kLayoutEnglish, -1, -1},  {kLayoutItalian, '`', 0},
    };
    for (const Case& c : cases) {
        keyboard_set_layout(c.layout);
        EXPECT_EQ(keyboard_find_key_row(c.code), c.row)
            << "layout " << c.layout << ", code " << c.code;
    }
}

// Sends one event per case straight to input_dinput_key() and looks up which entry of
// keyboard_state changed. Index 0 and -1 differ: a place mapped to 0 still marks key 0 as down,
// while an unregistered one changes nothing.
TEST(KeyboardScanMap, EachLayoutMapsDirectInputNumbersToItsKeyIndexes) {
    struct Case {
        int layout;
        int place;
        int key;  // -1: never registers
    } cases[] = {
        {kLayoutEnglish, kA, 30},
        {kLayoutEnglish, kUp, 200},
        {kLayoutEnglish, kPadEnter, 156},
        {kLayoutEnglish, kRightAlt, 184},
        {kLayoutEnglish, kPrintScreen, 84},
        {kLayoutEnglish, kOem102, 0},
        {kLayoutEnglish, kPause, 0},
        {kLayoutEnglish, kLeftWindows, -1},
        {kLayoutEnglish, 100, -1},
        {kLayoutEnglish, 150, -1},
        {kLayoutFrench, kQ, 30},
        {kLayoutFrench, kA, 16},
        {kLayoutFrench, kLeftBracket, 6},
        {kLayoutFrench, 53, 52},
        {kLayoutGerman, kY, 44},
        {kLayoutGerman, kApostrophe, 13},
        {kLayoutGerman, kGrave, 27},
        {kLayoutItalian, kGrave, 0},
        {kLayoutSpanish, 43, 41},
        {kLayoutSpanish, kA, 30},
    };
    for (const Case& c : cases) {
        Keyboard k;
        keyboard_set_layout(c.layout);
        // Must follow keyboard_set_layout(), since the map is built for the layout then in force;
        // the one from the constructor belongs to layout 0.
        input_build_scan_map();
        // The place comes first, then 1 for down or 0 for up. The cast is needed because braces do
        // not allow an int variable to narrow to a byte.
        DiKeyEvent down = {uint8_t(c.place), 1};
        input_dinput_key(&down);
        // Starts at -1 and not 0, because 0 is a real key index here.
        int held = -1;
        for (int key = 0; key < 256; ++key) {
            if (keyboard_state[key] != kKeyUp) held = key;
        }
        EXPECT_EQ(held, c.key) << "layout " << c.layout << ", place " << c.place;
        // The release has to pass through the same mapping as the press; otherwise the key would
        // stay down in the driver.
        DiKeyEvent up = {uint8_t(c.place), 0};
        input_dinput_key(&up);
        for (int key = 0; key < 256; ++key) {
            EXPECT_EQ(keyboard_state[key], kKeyUp) << "place " << c.place << " let go";
        }
    }
}

// In English, Caps Lock reverses the case of letters, so with it on kA gives 'A', Shift+kA gives
// 'a' and k1 stays '1'. In French and German it works as a Shift lock that also reaches the digit
// row; in French a second press leaves it on and a Shift press ends it. A Caps Lock press made
// with Ctrl held is ignored, but Ctrl does not stop Shift from ending the lock.
TEST(KeyboardCapsLock, EnglishSwapsLettersOnlyAndOthersLockShift) {
    struct Case {
        const char* what;
        int layout;
        std::vector<int> steps;
        std::vector<int> expect;
    } cases[] = {
        {"English letters swap case",
         kLayoutEnglish,
         {kCapsLock, kA, -kLeftShift, kA, -kLeftShift, k1},
         {'A', 'a', '1'}},
        {"English second press turns it off", kLayoutEnglish, {kCapsLock, kCapsLock, kA}, {'a'}},
        {"French digit row shifted", kLayoutFrench, {kCapsLock, k1, kQ}, {'1', 'A'}},
        {"French second press keeps it on", kLayoutFrench, {kCapsLock, kCapsLock, k1}, {'1'}},
        {"French Shift turns it off", kLayoutFrench, {kCapsLock, kLeftShift, k1}, {'&'}},
        {"German Shift lock", kLayoutGerman, {kCapsLock, k1, kY}, {'!', 'Z'}},
        {"Italian letters only", kLayoutItalian, {kCapsLock, kA, k1}, {'A', '1'}},
        {"Spanish letters, n tilde among them",
         kLayoutSpanish,
         {kCapsLock, kA, kSemicolon, k1},
         {'A', 209, '1'}},
        {"Ctrl held: no change", kLayoutEnglish, {-kLeftCtrl, kCapsLock, -kLeftCtrl, kA}, {'a'}},
        {"Ctrl held, French Shift still turns it off",
         kLayoutFrench,
         {kCapsLock, -kLeftCtrl, kLeftShift, -kLeftCtrl, k1},
         {'&'}},
    };
    for (const Case& c : cases) {
        Keyboard k;
        keyboard_set_layout(c.layout);
        feed(c.steps);
        EXPECT_EQ(show(codes()), show(c.expect)) << c.what;
    }
}

// The inner blocks end the first Keyboard before the second is built, as both use the same global
// window and driver.
TEST(KeyboardLocks, LockFlagsStartFromWindowsAndFollowTheKeys) {
    {
        Keyboard k(1, 1, 0);
        feed({kA, kPad8});
        EXPECT_EQ(show(codes()), show({'A', '8'}));
        // The toggles called by the program act on the same flags as the keys do: both locks were
        // on from the start, so the same two keys now give 'a' and 328.
        keyboard_toggle_caps_lock();
        keyboard_toggle_num_lock();
        feed({kA, kPad8});
        EXPECT_EQ(show(codes()), show({'a', 328}));
    }
    {
        Keyboard k;
        feed({-kRightCtrl, kNumLock, -kRightCtrl, kPad8, kNumLock, kPad8});
        EXPECT_EQ(show(codes()), show({328, '8'})) << "ignored with Ctrl, then a toggle";
    }
}

// Num Lock and Shift cancel each other out on the keypad: with just one of them kPad8 gives '8',
// with both or neither 328. The separate Up key gives 328 either way.
TEST(KeyboardKeypad, NumLockSwapsTheKeypadsColumns) {
    struct Case {
        const char* what;
        int num_lock;
        bool ignore;
        std::vector<int> steps;
        std::vector<int> expect;
    } cases[] = {
        {"Num Lock on: keypad 8 is a digit", 1, false, {kPad8}, {'8'}},
        {"Num Lock on, Shift: cursor code", 1, false, {-kLeftShift, kPad8, -kLeftShift}, {328}},
        {"the separate Up always moves",
         1,
         false,
         {kUp, -kLeftShift, kUp, -kLeftShift},
         {328, 328}},
        {"Alt+keypad 5", 1, false, {-kLeftAlt, kPad5, -kLeftAlt}, {9999}},
        {"Num Lock off", 0, false, {kPad8, -kLeftShift, kPad8, -kLeftShift}, {328, '8'}},
        {"Num Lock ignored", 1, true, {kPad8}, {328}},
        {"keypad Delete with left Alt gives nothing",
         0,
         false,
         {-kLeftAlt, kPadDelete, -kLeftAlt, -kRightAlt, kPadDelete, -kRightAlt},
         {419}},
    };
    for (const Case& c : cases) {
        // The lock state goes in through the constructor because the driver reads it when it
        // starts.
        Keyboard k(0, c.num_lock, 0);
        if (c.ignore) keyboard_numlock_ignore_on();
        feed(c.steps);
        EXPECT_EQ(show(codes()), show(c.expect)) << c.what;
        // Called for every case, whether or not it was switched on, so the setting cannot carry
        // over into the next one.
        keyboard_numlock_ignore_off();
    }
}

// Calls keyboard_get_key() directly because codes() would drop the -1s that matter here: each of
// the four keypad presses uses up one call before '1' comes out.
TEST(KeyboardKeypad, WithTheKeypadOffItsKeysAreConsumedWithoutCodes) {
    Keyboard k(0, 1, 0);
    keyboard_keypad_off();
    EXPECT_EQ(keyboard_keypad_is_off(), 1);
    feed({kPad8, kPadPlus, kPadEnter, kPadSlash, k1});
    EXPECT_EQ(keyboard_get_key(), -1);
    EXPECT_EQ(keyboard_get_key(), -1);
    EXPECT_EQ(keyboard_get_key(), -1);
    EXPECT_EQ(keyboard_get_key(), -1);
    EXPECT_EQ(keyboard_get_key(), '1') << "the main block still works";
    keyboard_keypad_on();
    EXPECT_EQ(keyboard_keypad_is_off(), 0);
    feed({kPad8});
    EXPECT_EQ(show(codes()), show({'8'}));
}

// A key let go while the program was busy for longer than the repeat delay
// (a map loading after the key that started it) is no held key: the pump
// must not repeat it before it sees the release.
TEST(KeyboardRepeat, AKeyReleasedDuringABusyStretchDoesNotRepeat) {
    Keyboard k;
    press(kA);
    // Empties the queue, so any code found later could only come from a repeat.
    EXPECT_EQ(keyboard_get_key(), 'a');
    // There is no drain() here on purpose: the driver still takes kA for held while the clock runs
    // 2000 ms, far past the 500 ms delay. A pump that ran its repeats before reading the release
    // would give another 'a'.
    ASSERT_EQ(plat_test_queue_key(kA, 0), 0);
    plat_test_advance_clock(2000);
    input_pump_messages();
    EXPECT_EQ(show(codes()), show({}));
    EXPECT_EQ(keyboard_state[kA], kKeyUp);
}

// Both limits must be exceeded, not just reached. At 500 ms nothing comes, at 501 the first
// repeat; then 80 ms is too short and the 81st brings the next.
TEST(KeyboardRepeat, AHeldKeyRepeatsAfterTheDelayThenAtTheRate) {
    Keyboard k;
    press(kA);
    EXPECT_EQ(keyboard_get_key(), 'a');
    struct Step {
        unsigned int advance;
        // Codes expected from the one pass after this advance.
        int repeats;
    } steps[] = {
        {500, 0},  // not more than 500 ms yet
        {1, 1},   {80, 0}, {1, 1}, {81, 1}, {40, 0},
    };
    int n = 0;
    for (const Step& s : steps) {
        plat_test_advance_clock(s.advance);
        input_key_repeat_pass();
        std::vector<int> got = codes();
        EXPECT_EQ(int(got.size()), s.repeats) << "step " << n;
        for (int c : got) EXPECT_EQ(c, 'a') << "step " << n;
        ++n;
    }
    EXPECT_EQ(keyboard_state[kA], kKeyRepeating);

    // Each repeat carries the modifiers of its moment.
    press(kLeftShift);
    // The last repeat of kA was 40 ms before Shift went down, so kA is now 121 ms past it and
    // repeats once, while Shift has been down for 81 ms of its 500.
    plat_test_advance_clock(81);
    input_key_repeat_pass();
    std::vector<int> got = codes();
    EXPECT_EQ(show(got), show({'A'})) << "Shift was pressed too late to repeat yet";

    release(kA);
    plat_test_advance_clock(1000);
    input_key_repeat_pass();
    KeyEvent* e = nullptr;
    ASSERT_EQ(keyboard_queue_peek(0, &e), 0) << "Shift, still held, repeats";
    EXPECT_EQ(e->key, kLeftShift);
    // Reading the codes also takes the Shift entry out of the queue, which the empty-queue check
    // at the end relies on.
    EXPECT_EQ(show(codes()), show({})) << "and gives no code";
    release(kLeftShift);
    plat_test_advance_clock(1000);
    input_key_repeat_pass();
    EXPECT_EQ(keyboard_queue_peek(0, &e), -1) << "released keys stop repeating";
}

// The three codes are the press itself, a repeat at 101 ms (delay 100) and one 11 ms later (rate
// 10). kZ is not let go before the flush, so the silence afterwards comes from the driver
// forgetting the key.
TEST(KeyboardRepeat, DelayAndRateAreSettableAndFlushStopsRepeats) {
    Keyboard k;
    input_set_repeat_delay(100);
    input_set_repeat_rate(10);
    EXPECT_EQ(input_get_repeat_delay(), 100u);
    EXPECT_EQ(input_get_repeat_rate(), 10u);
    press(kZ);
    plat_test_advance_clock(101);
    input_key_repeat_pass();
    plat_test_advance_clock(11);
    input_key_repeat_pass();
    EXPECT_EQ(show(codes()), show({'z', 'z', 'z'}));

    keyboard_flush();
    EXPECT_EQ(keyboard_state[kZ], kKeyUp);
    plat_test_advance_clock(1000);
    input_key_repeat_pass();
    EXPECT_EQ(show(codes()), show({}));
    // The delay and rate are put back by hand, since other tests count on the usual values.
    input_set_repeat_delay(kKeyRepeatDelay);
    input_set_repeat_rate(kKeyRepeatRate);
}

// A repeat is handled like a new press, so with the English layout Caps Lock goes on at the press
// and off again at 501 ms.
TEST(KeyboardRepeat, ALockKeyHeldThroughARepeatActsAgain) {
    Keyboard k;
    press(kCapsLock);
    plat_test_advance_clock(501);
    input_key_repeat_pass();
    release(kCapsLock);
    feed({kA});
    EXPECT_EQ(show(codes()), show({'a'})) << "on, then off again with the repeat";
}

// Repeated presses of a key that is already down each take a place in the queue, so 64 events
// without a release are enough to overfill it. The extra event is dropped and the older ones stay.
TEST(KeyboardQueue, SixtyThreePressesWaitAndTheSixtyFourthIsLost) {
    Keyboard k;
    for (int i = 0; i < 64; ++i) keyboard_key_event(kA);
    int n = 0;
    while (keyboard_queue_pop(nullptr) == 0) ++n;
    EXPECT_EQ(n, 63);

    // The fields are the key index and then the modifiers.
    KeyEvent e = {kZ, 0};
    for (int i = 0; i < 63; ++i) ASSERT_EQ(keyboard_queue_push(&e), 0) << i;
    EXPECT_EQ(keyboard_queue_push(&e), -1);
    EXPECT_EQ(keyboard_queue_push(nullptr), -1);
}

// Three rounds of 40 put 120 entries through a queue that holds 63 at most, so its positions have
// to wrap round. The key numbers check the order and the round number in the modifiers shows up
// entries left from an earlier round.
TEST(KeyboardQueue, PeekAndPopWorkOnTheOldestAndCheckTheirIndex) {
    Keyboard k;
    KeyEvent* out = nullptr;
    EXPECT_EQ(keyboard_queue_peek(0, &out), -1);
    EXPECT_EQ(keyboard_queue_pop(nullptr), -1);
    // Round the ring more than once.
    for (int round = 0; round < 3; ++round) {
        for (uint16_t i = 0; i < 40; ++i) {
            KeyEvent e = {i, uint16_t(round)};
            ASSERT_EQ(keyboard_queue_push(&e), 0);
        }
        // Index 0 is the oldest entry, so with 40 queued 39 is the newest and 40 is just past the
        // end. Peeking removes nothing: all 40 are popped afterwards.
        ASSERT_EQ(keyboard_queue_peek(39, &out), 0);
        EXPECT_EQ(out->key, 39);
        EXPECT_EQ(keyboard_queue_peek(40, &out), -1);
        EXPECT_EQ(keyboard_queue_peek(-1, &out), -1);
        EXPECT_EQ(keyboard_queue_peek(0, nullptr), -1);
        for (uint16_t i = 0; i < 40; ++i) {
            KeyEvent e = {};
            ASSERT_EQ(keyboard_queue_pop(&e), 0);
            EXPECT_EQ(e.key, i);
            EXPECT_EQ(e.modifiers, round);
        }
    }
}

TEST(KeyboardState, KeysDownAreCountedAndModifiersTakenAtThePress) {
    Keyboard k(0, 1, 0);
    keyboard_key_event(kLeftShift);
    keyboard_key_event(kLeftAlt);
    keyboard_key_event(kKeyExtendedPrefix);
    // 0x9D - 128 is 0x1D, which without the prefix would be left Ctrl.
    keyboard_key_event(kRightCtrl - 128);  // right Ctrl after the prefix
    keyboard_key_event(kA);
    KeyEvent* e = nullptr;
    // The prefix takes no place in the queue, so Shift, Alt and Ctrl are entries 0 to 2 and kA is
    // entry 3.
    ASSERT_EQ(keyboard_queue_peek(3, &e), 0);
    EXPECT_EQ(e->key, kA);
    EXPECT_EQ(e->modifiers, kKeyModNumLock | kKeyModLeftShift | kKeyModLeftAlt | kKeyModRightCtrl);
    EXPECT_EQ(keyboard_state[kRightCtrl], kKeyDown);
    keyboard_key_event(kA);
    EXPECT_EQ(keyboard_state[kA], kKeyRepeating) << "pressed again while down";
    keyboard_key_event(kA | 0x80);
    EXPECT_EQ(keyboard_state[kA], kKeyUp);
    keyboard_key_event(kZ | 0x80);  // a release of a key that was not down
    EXPECT_EQ(keyboard_state[kZ], kKeyUp);

    keyboard_numlock_ignore_on();
    keyboard_key_event(kM);
    // Entry 4 is the second press of kA. kM being entry 5 shows that the two releases before it
    // were not queued.
    ASSERT_EQ(keyboard_queue_peek(5, &e), 0);
    EXPECT_EQ(e->modifiers & kKeyModNumLock, 0) << "not while Num Lock is ignored";
    keyboard_numlock_ignore_off();

    // Numbers outside 0 to 255 must be refused whole, not cut to a byte: 0x1E0 would otherwise
    // turn into the prefix 0xE0.
    for (int bad : {-1, 256, 0x1E0}) keyboard_key_event(bad);
    EXPECT_EQ(keyboard_queue_peek(6, &e), -1) << "no byte, no key";
}

// The prefix followed by 0x46 is Ctrl+Break in the stream. It clears the key states and the queue
// together, including the two presses made just before.
TEST(KeyboardState, CtrlBreakForgetsEveryKey) {
    Keyboard k;
    press(kA);
    press(kLeftShift);
    keyboard_key_event(kKeyExtendedPrefix);
    keyboard_key_event(0x46);
    for (int key = 0; key < 256; ++key) EXPECT_EQ(keyboard_state[key], kKeyUp) << key;
    KeyEvent* e = nullptr;
    EXPECT_EQ(keyboard_queue_peek(0, &e), -1);
    plat_test_advance_clock(1000);
    input_key_repeat_pass();
    EXPECT_EQ(keyboard_queue_peek(0, &e), -1) << "and stops the repeats";
}

// A flush that cleared the driver alone would let the buffered kZ through at the next drain(), so
// that press has to be thrown away as well.
TEST(KeyboardState, FlushAlsoDropsWhatDirectInputHolds) {
    Keyboard k;
    press(kA);
    ASSERT_EQ(plat_test_post_key(kZ, 1), 0);  // buffered, not yet handed over
    keyboard_flush();
    drain();
    EXPECT_EQ(keyboard_get_key(), -1);
    EXPECT_EQ(keyboard_state[kA], kKeyUp);
    EXPECT_EQ(keyboard_state[kZ], kKeyUp);
}

TEST(KeyboardDriver, InitOnceAndNoKeysWhileNotInitialised) {
    {
        Keyboard k;
        EXPECT_EQ(keyboard_init(), -1) << "already initialised";
        press(kA);
        // The queued 'a' is still unread when the driver stops. Starting it again must not bring
        // it back, and it also leaves the destructor a running driver to close.
        keyboard_exit();
        EXPECT_EQ(keyboard_get_key(), -1);
        EXPECT_EQ(keyboard_init(), 0);
        EXPECT_EQ(keyboard_get_key(), -1) << "init starts with an empty queue";
        EXPECT_EQ(keyboard_get_layout(), kLayoutEnglish);
    }
    // Three on/off settings with the same shape. "on" is the function that makes is() return 1, so
    // for the first two it is the one that turns something off.
    struct Switch {
        void (*on)();
        void (*off)();
        int (*is)();
        const char* what;
    } switches[] = {
        {keyboard_input_off, keyboard_input_on, keyboard_input_is_off, "input off"},
        {keyboard_keypad_off, keyboard_keypad_on, keyboard_keypad_is_off, "keypad off"},
        {keyboard_numlock_ignore_on, keyboard_numlock_ignore_off, keyboard_numlock_is_ignored,
         "Num Lock ignored"},
    };
    // The Keyboard above is already gone, so the settings are checked here without a running
    // driver.
    for (const Switch& s : switches) {
        EXPECT_EQ(s.is(), 0) << s.what;
        s.on();
        EXPECT_EQ(s.is(), 1) << s.what;
        s.off();
        EXPECT_EQ(s.is(), 0) << s.what;
    }
}

TEST(KeyboardDriver, TheMessagePumpFeedsTheDriverAndRunsTheRepeats) {
    Keyboard k;
    ASSERT_EQ(plat_test_post_key(kA, 1), 0);
    input_pump_messages();
    EXPECT_EQ(keyboard_get_key(), 'a');
    plat_test_advance_clock(501);
    input_pump_messages();
    EXPECT_EQ(keyboard_get_key(), 'a') << "the repeat";
    // Not pumped yet: this release waits in the buffer and is read ahead of kZ once input is on
    // again.
    ASSERT_EQ(plat_test_post_key(kA, 0), 0);

    // With keyboard input off DirectInput keeps the keys.
    keyboard_input_off();
    ASSERT_EQ(plat_test_post_key(kZ, 1), 0);
    input_pump_messages();
    EXPECT_EQ(keyboard_get_key(), -1);
    keyboard_input_on();
    input_pump_messages();
    EXPECT_EQ(keyboard_get_key(), 'z');
}

// The wait has to dispatch window messages itself: the posted kPressLater reaches default_proc(),
// which presses kM, and that press ends the wait. An earlier key must not end it, so the wait
// begins by forgetting kA.
TEST(KeyboardDriver, WaitAnyReturnsOnceAKeyGoesDownAndLeavesNothingQueued) {
    Keyboard k;
    press(kA);  // before the wait: forgotten
    // The check is fatal because without this message no key would go down and the wait below
    // would not end.
    ASSERT_TRUE(PostMessageA(winmain_window, kPressLater, kM, 0));
    keyboard_wait_any();
    EXPECT_EQ(keyboard_state[kM], kKeyUp);
    EXPECT_EQ(keyboard_get_key(), -1);
    // The driver already shows kM as up, but on the platform's side it is still held.
    release(kM);
}

// A key event sets the idle time back to the last poll and not to the current clock, so the
// expected value is worked out from that poll and not written as 20.
TEST(KeyboardDriver, IdleTimeCountsFromTheLastKeyEvent) {
    Keyboard k;
    keyboard_reset_idle();
    plat_test_advance_clock(300);
    EXPECT_EQ(keyboard_idle_time(), 300u);
    keyboard_key_event(kA);
    // Saved before the clock moves, so that a later poll cannot change the starting point.
    unsigned int poll = timer_last_poll_time();
    plat_test_advance_clock(20);
    EXPECT_EQ(keyboard_idle_time(), timer_elapsed_since(poll))
        << "a key event counts from the last poll";
}

}  // namespace
