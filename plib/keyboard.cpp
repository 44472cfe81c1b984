/*
 * Turns DirectInput keys into key codes in two stages. input_dinput_key maps each key and sends it
 * as scan-code bytes to keyboard_key_event, which records them, tracks key states and locks, and
 * queues each press with its modifiers. Later keyboard_get_key has the layout's translator take
 * the oldest press and look it up in g_rows. The scan map and the rows both depend on the layout
 * and must agree: keyboard_set_layout rebuilds only the rows, so input_build_scan_map has to
 * follow it.
 */
#include "plib/keyboard.h"

#include <cstring>

#include "platform/win32.h"
#include "plib/dinput.h"
#include "plib/input.h"
#include "plib/vcr.h"

namespace {

// Codes of one key index by column.
struct KeyCodeRow {
    // Columns hold kNone where a combination gives no code. When several modifiers are down,
    // keyboard_translate_common prefers Ctrl, then left Alt, right Alt and Shift.
    int16_t normal;
    int16_t shift;
    int16_t left_alt;
    int16_t right_alt;
    int16_t ctrl;
};

// One entry per DirectInput code, not per key index, because repeats are fed in again at
// input_dinput_key.
struct RepeatEntry {
    uint32_t time;  // of the last press or repeat; kNotHeld while up
    // 0 after the press itself, 1 once it has repeated; this chooses between the delay and the
    // rate.
    uint16_t count;
};

constexpr uint32_t kNotHeld = 0xFFFFFFFFu;
// Also the answer for no key, so a press without a code is taken from the queue and looks to the
// caller like no key at all.
constexpr int kNone = -1;

// Scan-map values besides key indexes.
constexpr unsigned char kScanIgnored = 255;

// Lock flag bits.
enum : unsigned char {
    kLockNum = 0x1,
    kLockCaps = 0x2,
    kLockScroll = 0x4,
};

// Key indexes the driver itself looks at.
enum : int {
    // A key index is the low seven bits of the scan code, plus 128 after the prefix: left Ctrl is
    // 0x1D and right Ctrl 0x1D + 0x80 = 0x9D.
    kKeyLeftCtrl = 0x1D,
    kKeyLeftShift = 0x2A,
    kKeyRightShift = 0x36,
    kKeyLeftAlt = 0x38,
    kKeyCapsLock = 0x3A,
    kKeyNumLock = 0x45,
    kKeyScrollLock = 0x46,
    kKeyRightCtrl = 0x9D,
    kKeyRightAlt = 0xB8,
    kKeyCtrlBreak = 0xC6,  // 0x46 after the prefix
};

typedef int (*TranslateFunc)();

// From DirectInput code to key index. Codes that input_build_scan_map does not name stay 0 and
// arrive as key 0.
unsigned char g_scan_map[256];
RepeatEntry g_repeat[256];
unsigned int g_repeat_delay = kKeyRepeatDelay;
// Milliseconds between repeats, so a larger value repeats more slowly.
unsigned int g_repeat_rate = kKeyRepeatRate;

// Indexed by key index. A key is up, down or repeating.
unsigned char g_key_states[256];
// Counts the keys that are not up; a key going from down to repeating is not counted again.
int g_keys_down = 0;
// 128 between the prefix byte and the byte after it, otherwise 0.
int g_prefix = 0;
// The driver's own copy of the lock keys, read from Windows by keyboard_read_lock_keys and
// afterwards changed by the presses it sees.
unsigned char g_locks = 0;

KeyEvent g_queue[kKeyQueueSize];
// Equal indexes mean an empty queue here, so one slot always stays free and kKeyQueueSize - 1
// events fit.
int g_queue_write = 0;
int g_queue_read = 0;

int g_layout = kLayoutEnglish;
TranslateFunc g_translate = nullptr;
KeyCodeRow g_rows[256];
// Marks the keys whose case Caps Lock swaps in caps_inverts_letters.
bool g_letter_key[256];

bool g_initialised = false;
// Acts in input_pump_messages, which stops reading DirectInput keys while it is set.
bool g_input_off = false;
// Acts at translation: keypad presses still change the key states and enter the queue, but are
// then dropped without a code.
bool g_keypad_off = false;
// Keeps Num Lock out of the modifiers of new presses, while the lock state itself goes on being
// tracked.
bool g_numlock_ignored = false;
unsigned int g_last_key_time = 0;

// ---- Key code tables ----

constexpr KeyCodeRow kNoCodes = {kNone, kNone, kNone, kNone, kNone};

struct Row {
    int key;
    KeyCodeRow codes;
};

// The rows of the English table besides the letters and F1 to F10.
const Row kEnglishRows[] = {
    {1, {27, 27, 27, 27, 27}},
    {2, {'1', '!', kNone, kNone, kNone}},
    {3, {'2', '@', kNone, kNone, kNone}},
    {4, {'3', '#', kNone, kNone, kNone}},
    {5, {'4', '$', kNone, kNone, kNone}},
    {6, {'5', '%', kNone, kNone, kNone}},
    {7, {'6', '^', kNone, kNone, kNone}},
    {8, {'7', '&', kNone, kNone, kNone}},
    {9, {'8', '*', kNone, kNone, kNone}},
    {10, {'9', '(', kNone, kNone, kNone}},
    {11, {'0', ')', kNone, kNone, kNone}},
    {12, {'-', '_', kNone, kNone, kNone}},
    {13, {'=', '+', kNone, kNone, kNone}},
    {14, {8, 8, 8, 8, 127}},
    {15, {9, 9, 9, 9, 9}},
    {26, {'[', '{', kNone, kNone, kNone}},
    {27, {']', '}', kNone, kNone, kNone}},
    {28, {13, 13, 13, 13, 10}},
    {39, {';', ':', kNone, kNone, kNone}},
    {40, {'\'', '"', kNone, kNone, kNone}},
    {41, {'`', '~', kNone, kNone, kNone}},
    {43, {'\\', '|', kNone, kNone, 192}},
    {51, {',', '<', kNone, kNone, kNone}},
    {52, {'.', '>', kNone, kNone, kNone}},
    {53, {'/', '?', kNone, kNone, kNone}},
    {55, {'*', '*', kNone, kNone, kNone}},
    {57, {32, 32, 32, 32, 32}},
    {74, {'-', '-', kNone, kNone, kNone}},
    {78, {'+', '+', kNone, kNone, kNone}},
    {87, {389, 391, 395, 395, 393}},
    {88, {390, 392, 396, 396, 394}},
    {156, {13, 13, kNone, kNone, kNone}},
    {181, {'/', '/', kNone, kNone, 3}},
    // The keypad: cursor codes, digits with Shift (or Num Lock).
    {71, {327, '7', 407, 407, 375}},
    {72, {328, '8', 408, 408, 397}},
    {73, {329, '9', 409, 409, 388}},
    {75, {331, '4', 411, 411, 371}},
    {76, {332, '5', 9999, 9999, 399}},
    {77, {333, '6', 413, 413, 372}},
    {79, {335, '1', 415, 415, 373}},
    {80, {336, '2', 416, 416, 401}},
    {81, {337, '3', 417, 417, 374}},
    {82, {338, '0', 418, 418, 402}},
    {83, {339, '.', kNone, 419, 403}},
    // The separate cursor block, after the prefix.
    {199, {327, 327, 407, 407, 375}},
    {200, {328, 328, 408, 408, 397}},
    {201, {329, 329, 409, 409, 388}},
    {203, {331, 331, 411, 411, 371}},
    {205, {333, 333, 413, 413, 372}},
    {207, {335, 335, 415, 415, 373}},
    {208, {336, 336, 416, 416, 401}},
    {209, {337, 337, 417, 417, 374}},
    {210, {338, 338, 418, 418, 402}},
    {211, {339, 339, 419, 419, 403}},
};

// Each row replaces the whole English row, Ctrl column included: key 43 loses its English Ctrl
// code 192. The fourth column holds the right Alt characters, such as '#' on key 4. The codes of
// row 26 appear only when no vowel follows, since that key is a dead key.
const Row kFrenchRows[] = {
    {2, {'&', '1', kNone, kNone, kNone}},  {3, {233, '2', kNone, 152, kNone}},
    {4, {'"', '3', kNone, '#', kNone}},    {5, {'\'', '4', kNone, '{', kNone}},
    {6, {'(', '5', kNone, '[', kNone}},    {7, {150, '6', kNone, 166, kNone}},
    {8, {232, '7', kNone, '`', kNone}},    {9, {'_', '8', kNone, '\\', kNone}},
    {10, {231, '9', kNone, 136, kNone}},   {11, {224, '0', kNone, '@', kNone}},
    {12, {')', 176, kNone, ']', kNone}},   {13, {'=', '+', kNone, '}', kNone}},
    {26, {136, 168, kNone, kNone, kNone}}, {27, {'$', 163, kNone, 164, kNone}},
    {40, {249, '%', kNone, kNone, kNone}}, {41, {178, kNone, kNone, kNone, kNone}},
    {43, {'*', 181, kNone, kNone, kNone}}, {50, {',', '?', kNone, kNone, kNone}},
    {51, {';', '.', kNone, kNone, kNone}}, {52, {':', '/', kNone, kNone, kNone}},
    {53, {'!', 167, kNone, kNone, kNone}}, {86, {'<', '>', kNone, kNone, kNone}},
};

// Rows 13 and 41 hold the dead keys' own codes; 41 with Shift is an ordinary key. The letters y
// and z are not listed, as build_letters exchanges them.
const Row kGermanRows[] = {
    {3, {'2', '"', kNone, 178, kNone}},     {4, {'3', 167, kNone, 179, kNone}},
    {7, {'6', '&', kNone, kNone, kNone}},   {8, {'7', 166, kNone, '{', kNone}},
    {9, {'8', '(', kNone, '[', kNone}},     {10, {'9', ')', kNone, ']', kNone}},
    {11, {'0', '=', kNone, '}', kNone}},    {12, {223, '?', kNone, '\\', kNone}},
    {13, {180, '`', kNone, kNone, kNone}},  {26, {252, 220, kNone, kNone, kNone}},
    {27, {'+', '*', kNone, 152, kNone}},    {39, {246, 214, kNone, kNone, kNone}},
    {40, {228, 196, kNone, kNone, kNone}},  {41, {136, 186, kNone, kNone, kNone}},
    {43, {'#', '\'', kNone, kNone, kNone}}, {51, {',', ';', kNone, kNone, kNone}},
    {52, {'.', ':', kNone, kNone, kNone}},  {53, {150, 151, kNone, kNone, kNone}},
    {55, {215, 215, kNone, kNone, kNone}},  {83, {339, ',', kNone, 419, 403}},
    {86, {'<', '>', kNone, 166, kNone}},    {181, {247, 247, kNone, kNone, 3}},
};

// Row 0 is in use here and in the Spanish table, because their scan map sends DirectInput code 41
// to key 0.
const Row kItalianRows[] = {
    {0, {'`', '~', kNone, kNone, kNone}},   {3, {'2', '"', kNone, kNone, kNone}},
    {4, {'3', 163, kNone, kNone, kNone}},   {7, {'6', '&', kNone, kNone, kNone}},
    {8, {'7', '/', kNone, kNone, kNone}},   {9, {'8', '(', kNone, kNone, kNone}},
    {10, {'9', ')', kNone, kNone, kNone}},  {11, {'0', '=', kNone, kNone, kNone}},
    {12, {'\'', '?', kNone, kNone, kNone}}, {13, {236, '^', kNone, kNone, kNone}},
    {26, {232, 233, kNone, '[', kNone}},    {27, {'+', '*', kNone, ']', kNone}},
    {39, {242, 231, kNone, '@', kNone}},    {40, {224, 176, kNone, '#', kNone}},
    {41, {'\\', '|', kNone, kNone, kNone}}, {43, {249, 167, kNone, kNone, kNone}},
    {51, {',', ';', kNone, kNone, kNone}},  {52, {'.', ':', kNone, kNone, kNone}},
    {53, {'-', '_', kNone, kNone, kNone}},  {86, {'<', '>', kNone, kNone, kNone}},
};

// Rows 26 and 40 are the dead keys known to dead_kind; their codes appear when the next key is not
// a vowel.
const Row kSpanishRows[] = {
    {0, {'`', '~', kNone, kNone, kNone}},  {2, {'1', '!', kNone, '|', kNone}},
    {3, {'2', '"', kNone, '@', kNone}},    {4, {'3', 149, kNone, '#', kNone}},
    {7, {'6', '&', kNone, 172, kNone}},    {8, {'7', '/', kNone, kNone, kNone}},
    {9, {'8', '(', kNone, kNone, kNone}},  {10, {'9', ')', kNone, kNone, kNone}},
    {11, {'0', '=', kNone, kNone, kNone}}, {12, {146, '?', kNone, kNone, kNone}},
    {13, {161, 191, kNone, kNone, kNone}}, {26, {'`', '^', kNone, '[', kNone}},
    {27, {'+', '*', kNone, ']', kNone}},   {39, {241, 209, kNone, kNone, kNone}},
    {40, {168, 180, kNone, '{', kNone}},   {41, {176, 170, kNone, '\\', kNone}},
    {43, {231, 199, kNone, '}', kNone}},   {51, {',', ';', kNone, kNone, kNone}},
    {52, {'.', ':', kNone, kNone, kNone}}, {53, {'-', '_', kNone, kNone, kNone}},
    {86, {'<', '>', kNone, kNone, kNone}},
};

// The English row of each letter a to z; the Alt codes are 256 plus it in
// every layout.
const unsigned char kEnglishLetterRows[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                              49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The letter must lie between 'a' and 'z', as it indexes the table of 26 rows. Layouts other than
// French and German keep the English places.
int letter_row(int layout, char letter) {
    if (layout == kLayoutFrench) {
        switch (letter) {
            case 'a':
                return 16;
            case 'q':
                return 30;
            case 'z':
                return 17;
            case 'w':
                return 44;
            case 'm':
                return 39;
            default:
                break;
        }
    }
    if (layout == kLayoutGerman) {
        if (letter == 'z') return 21;
        if (letter == 'y') return 44;
    }
    return kEnglishLetterRows[letter - 'a'];
}

template <size_t N>
void write_rows(const Row (&rows)[N]) {
    // Copies whole rows, so of two tables that name the same key the later one wins.
    for (const Row& r : rows) g_rows[r.key] = r.codes;
}

void build_letters(int layout) {
    // Only the marks are cleared. Rows that held letters of an earlier layout keep their codes
    // until something overwrites them.
    std::memset(g_letter_key, 0, sizeof g_letter_key);
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        int row = letter_row(layout, letter);
        // Follows the letter, not the key: French 'a' sits on row 16 but keeps the Alt code 256 +
        // 30 = 286.
        int16_t alt = int16_t(256 + kEnglishLetterRows[letter - 'a']);
        // The last column numbers the letters from 1, so Ctrl+C gives 3.
        g_rows[row] = {int16_t(letter), int16_t(letter - 'a' + 'A'), alt, alt,
                       int16_t(letter - 'a' + 1)};
        g_letter_key[row] = true;
    }
}

void build_key_codes(int layout) {
    // Without this, rows that the new layout does not name would keep codes of the previous one.
    for (KeyCodeRow& r : g_rows) r = kNoCodes;
    build_letters(kLayoutEnglish);
    // Rows 59 to 68 are F1 to F10. F1 gives 315 plain, 340 with Shift, 360 with Alt and 350 with
    // Ctrl.
    for (int row = 59; row <= 68; ++row) {
        g_rows[row] = {int16_t(256 + row), int16_t(256 + row + 25), int16_t(256 + row + 45),
                       int16_t(256 + row + 45), int16_t(256 + row + 35)};
    }
    write_rows(kEnglishRows);
    switch (layout) {
        case kLayoutFrench:
            // Has to come after kEnglishRows, which would otherwise put ';' back on row 39, where
            // French has 'm'. The French rows then replace the English 'm' left on row 50.
            build_letters(layout);
            write_rows(kFrenchRows);
            break;
        case kLayoutGerman:
            build_letters(layout);
            write_rows(kGermanRows);
            // Set singly after the letters are built, since a table row would replace the whole
            // letter row.
            g_rows[letter_row(layout, 'q')].right_alt = '@';
            g_rows[letter_row(layout, 'm')].right_alt = 181;
            break;
        case kLayoutItalian:
            write_rows(kItalianRows);
            break;
        case kLayoutSpanish:
            write_rows(kSpanishRows);
            break;
        default:
            break;
    }
}

// ---- The queue and translation ----

bool is_keypad_operator(int key) {
    // The keypad's /, *, -, + and Enter, in that order.
    return key == 0xB5 || key == 0x37 || key == 0x4A || key == 0x4E || key == 0x9C;
}

// Covers the ten digits and the decimal key. The gaps at 0x4A and 0x4E are minus and plus, and the
// separate cursor keys lie above 128.
bool is_keypad_digit(int key) {
    return (key >= 0x47 && key <= 0x49) || (key >= 0x4B && key <= 0x4D) ||
           (key >= 0x4F && key <= 0x53);
}

bool is_shift_key(int key) { return key == kKeyLeftShift || key == kKeyRightShift; }

// Changes only the event passed in, not the key states. Both Shift bits go when either is set.
void invert_shift(KeyEvent* e) {
    if ((e->modifiers & kKeyModShift) == 0) {
        e->modifiers |= kKeyModLeftShift;
    } else {
        e->modifiers &= uint16_t(~kKeyModShift);
    }
}

// Points into the queue itself, so changes made through it stay with the waiting event. The
// pointer is good only until that event is popped.
KeyEvent* oldest() {
    KeyEvent* e = nullptr;
    return keyboard_queue_peek(0, &e) == 0 ? e : nullptr;
}

// Takes exactly one event when there is one, even if the answer is -1, so a key without a code
// cannot block the queue.
int keyboard_translate_common() {
    KeyEvent* e = oldest();
    if (e == nullptr) return -1;
    int key = e->key;
    if (is_keypad_operator(key) && g_keypad_off) {
        keyboard_queue_pop(nullptr);
        return -1;
    }
    if (is_keypad_digit(key)) {
        if (g_keypad_off) {
            keyboard_queue_pop(nullptr);
            return -1;
        }
        // Num Lock acts as an inverted Shift: key 71 gives '7' instead of 327, and with Shift held
        // gives 327 again. With Alt down the key keeps its Alt code.
        if ((e->modifiers & (kKeyModLeftAlt | kKeyModRightAlt)) == 0 &&
            (e->modifiers & kKeyModNumLock) != 0) {
            invert_shift(e);
        }
    }
    const KeyCodeRow& row = g_rows[key & 0xFF];
    int code;
    if ((e->modifiers & kKeyModCtrl) != 0) {
        code = row.ctrl;
    } else if ((e->modifiers & kKeyModLeftAlt) != 0) {
        code = row.left_alt;
    } else if ((e->modifiers & kKeyModRightAlt) != 0) {
        code = row.right_alt;
    } else if ((e->modifiers & kKeyModShift) != 0) {
        code = row.shift;
    } else {
        code = row.normal;
    }
    keyboard_queue_pop(nullptr);
    return code;
}

// Caps Lock as in English: letters swap their case.
void caps_inverts_letters() {
    // Shift together with Caps Lock gives a small letter. The waiting event itself is changed, so
    // this must happen once per event; dead keys, which can wait through several calls, are not
    // marked as letters and stay unchanged.
    KeyEvent* e = oldest();
    if (e != nullptr && (e->modifiers & kKeyModCapsLock) != 0 && g_letter_key[e->key & 0xFF]) {
        invert_shift(e);
    }
}

int keyboard_translate_english() {
    caps_inverts_letters();
    return keyboard_translate_common();
}

// Same steps as English, as this layout has no dead keys here; the differences lie in the tables.
int keyboard_translate_italian() {
    caps_inverts_letters();
    return keyboard_translate_common();
}

// The values are the first index of kComposed and must stay in its order.
enum DeadKind { kGrave, kAcute, kCircumflex, kDiaeresis };

// Small and capital vowels a, e, i, o, u by kind (Windows-1252).
const unsigned char kComposed[4][5][2] = {
    {{224, 192}, {232, 200}, {236, 204}, {242, 210}, {249, 217}},
    {{225, 193}, {233, 201}, {237, 205}, {243, 211}, {250, 218}},
    {{226, 194}, {234, 202}, {238, 206}, {244, 212}, {251, 219}},
    {{228, 196}, {235, 203}, {239, 207}, {246, 214}, {252, 220}},
};

// The key numbers match the layout tables: French key 26, for example, has the row 136, 168. The
// answer is -1 for a key that is not dead.
int dead_kind(const KeyEvent& e) {
    bool shifted = (e.modifiers & kKeyModShift) != 0;
    switch (g_layout) {
        case kLayoutFrench:
            if (e.key == 26) return shifted ? kDiaeresis : kCircumflex;
            break;
        case kLayoutGerman:
            if (e.key == 13) return shifted ? kGrave : kAcute;
            if (e.key == 41 && !shifted) return kCircumflex;
            break;
        case kLayoutSpanish:
            if (e.key == 26) return shifted ? kCircumflex : kGrave;
            if (e.key == 40) return shifted ? kDiaeresis : kAcute;
            break;
        default:
            break;
    }
    return -1;
}

int vowel_of(int key) {
    // Only 'a' moves between the layouts with dead keys; e, i, o and u keep their rows. The result
    // is the second index of kComposed.
    int a = g_layout == kLayoutFrench ? 16 : 30;
    if (key == a) return 0;
    switch (key) {
        case 18:
            return 1;
        case 23:
            return 2;
        case 24:
            return 3;
        case 22:
            return 4;
        default:
            return -1;
    }
}

int translate_dead_keys() {
    KeyEvent* dead = oldest();
    if (dead == nullptr) return -1;
    int kind = dead_kind(*dead);
    if (kind < 0) return keyboard_translate_common();
    int n = 1;
    KeyEvent* next = nullptr;
    // Nothing has followed the dead key yet. It stays in the queue, and the next call starts again
    // from it.
    if (keyboard_queue_peek(n, &next) != 0) return -1;
    bool shift_between = false;
    // A Shift press is queued as an event of its own and has to be skipped to reach the key that
    // follows.
    while (is_shift_key(next->key)) {
        shift_between = true;
        if (keyboard_queue_peek(++n, &next) != 0) return -1;
    }
    // A Shift held since before the dead key does not make a capital.
    if (!shift_between) next->modifiers &= uint16_t(~kKeyModShift);
    int vowel = vowel_of(next->key);
    // No vowel: the dead key gives its own code, and the key after it stays queued for the next
    // call.
    if (vowel < 0) return keyboard_translate_common();
    int capital = (next->modifiers & kKeyModShift) != 0 ? 1 : 0;
    // Takes the dead key, the Shift presses between and the vowel. Spanish key 40, Shift, then 'a'
    // has n = 2, so three events go and the answer is kComposed[kAcute][0][1] = 193.
    for (int i = 0; i <= n; ++i) keyboard_queue_pop(nullptr);
    return kComposed[kind][vowel][capital];
}

// Caps Lock as a Shift lock, whatever the key.
int translate_shift_lock_and_dead_keys() {
    KeyEvent* e = oldest();
    // Setting the bit again is harmless, so a dead key that waits through several calls is not
    // changed twice. lock_keys_for_press ends the lock when Shift is pressed.
    if (e != nullptr && (e->modifiers & kKeyModCapsLock) != 0) e->modifiers |= kKeyModLeftShift;
    return translate_dead_keys();
}

int keyboard_translate_french() { return translate_shift_lock_and_dead_keys(); }
int keyboard_translate_german() { return translate_shift_lock_and_dead_keys(); }

int keyboard_translate_spanish() {
    caps_inverts_letters();
    return translate_dead_keys();
}

// Indexed by layout number, so the order must follow the layout constants from kLayoutEnglish to
// kLayoutSpanish.
const TranslateFunc kTranslators[] = {
    keyboard_translate_english, keyboard_translate_french,  keyboard_translate_german,
    keyboard_translate_italian, keyboard_translate_spanish,
};

// ---- The stream ----

void clear_keys() {
    // Marks every key as up only as long as kKeyUp is 0. The lock flags and a pending prefix are
    // left alone.
    std::memset(g_key_states, 0, sizeof g_key_states);
    g_keys_down = 0;
    g_queue_write = 0;
    g_queue_read = 0;
}

// These are the keys sent with a prefix byte; each is also mapped to itself in
// input_build_scan_map.
bool is_extended(int di_code) {
    switch (di_code) {
        case 156:
        case 157:
        case 181:
        case 184:
        case 199:
        case 200:
        case 201:
        case 203:
        case 205:
        case 207:
        case 208:
        case 209:
        case 210:
        case 211:
            return true;
        default:
            return false;
    }
}

bool ctrl_down() {
    return g_key_states[kKeyLeftCtrl] != kKeyUp || g_key_states[kKeyRightCtrl] != kKeyUp;
}

// Taken when a key is pressed and stored with it, so releasing Shift before the event is read does
// not change the result.
uint16_t current_modifiers() {
    uint16_t flags = 0;
    if ((g_locks & kLockCaps) != 0) flags |= kKeyModCapsLock;
    if ((g_locks & kLockNum) != 0 && !g_numlock_ignored) flags |= kKeyModNumLock;
    if ((g_locks & kLockScroll) != 0) flags |= kKeyModScrollLock;
    if (g_key_states[kKeyLeftShift] != kKeyUp) flags |= kKeyModLeftShift;
    if (g_key_states[kKeyRightShift] != kKeyUp) flags |= kKeyModRightShift;
    if (g_key_states[kKeyLeftAlt] != kKeyUp) flags |= kKeyModLeftAlt;
    if (g_key_states[kKeyRightAlt] != kKeyUp) flags |= kKeyModRightAlt;
    if (g_key_states[kKeyLeftCtrl] != kKeyUp) flags |= kKeyModLeftCtrl;
    if (g_key_states[kKeyRightCtrl] != kKeyUp) flags |= kKeyModRightCtrl;
    return flags;
}

void lock_keys_for_press(int key) {
    // While Ctrl is held, the three lock keys leave the locks as they are.
    if (!ctrl_down()) {
        if (key == kKeyCapsLock) {
            if (g_layout == kLayoutEnglish) {
                g_locks ^= kLockCaps;
            } else {
                // Outside English, Caps Lock only switches on; a press of either Shift key
                // switches it off below.
                g_locks |= kLockCaps;
            }
        } else if (key == kKeyNumLock) {
            g_locks ^= kLockNum;
        } else if (key == kKeyScrollLock) {
            g_locks ^= kLockScroll;
        }
    }
    if (g_layout != kLayoutEnglish && is_shift_key(key)) g_locks &= uint8_t(~kLockCaps);
}

}  // namespace

// A read-only view for other files; it shows the live states, not a copy.
const unsigned char (&keyboard_state)[256] = g_key_states;

// ---- DirectInput to the scan stream ----

void input_dinput_key(const DiKeyEvent* event) {
    if (event == nullptr) return;
    int di_code = event->scan_code;
    int c = g_scan_map[di_code];
    // During playback live keys do not enter the stream; they can only stop the recorder, if its
    // stop flags allow that.
    if (vcr_get_state() == kVcrPlaying) {
        if ((vcr_get_active_stop_flags() & kVcrStopOnKey) != 0) vcr_stop_by_player();
        return;
    }
    if (is_extended(di_code) && c >= 128) {
        // The key goes out as two bytes: right Ctrl, code 157, is sent as the prefix and then 157
        // - 128 = 29.
        keyboard_key_event(kKeyExtendedPrefix);
        c -= 128;
    }
    if (event->down != 0) {
        g_repeat[di_code].time = GetTickCount();
        g_repeat[di_code].count = 0;
    } else {
        // Ends the repeat of this key. The release then goes into the stream as the same code with
        // the release bit added.
        g_repeat[di_code].time = kNotHeld;
        c |= kKeyReleaseBit;
    }
    keyboard_key_event(c);
}

void input_build_scan_map() {
    std::memset(g_scan_map, 0, sizeof g_scan_map);
    // Starts from each code standing for itself; the layout changes below replace single entries.
    for (int k = 1; k <= 83; ++k) g_scan_map[k] = uint8_t(k);
    static const int kSame[] = {87,  88,  156, 157, 181, 184, 199, 200,
                                201, 203, 205, 207, 208, 209, 210, 211};
    for (int k : kSame) g_scan_map[k] = uint8_t(k);
    g_scan_map[183] = 84;  // Print Screen
    static const int kIgnored[] = {100, 101, 102, 112, 121, 123, 125, 141, 144, 145,
                                   146, 147, 148, 149, 150, 151, 179, 219, 220, 221};
    // 255 has the release bit set, so it reaches keyboard_key_event as the release of a key that
    // was never down and queues nothing.
    for (int k : kIgnored) g_scan_map[k] = kScanIgnored;

    struct Change {
        int from, to;
    };
    // Must match the French rows. DirectInput code 30 becomes key 16, the row where build_letters
    // puts 'a', and code 16 becomes key 30, which holds 'q'.
    static const Change kFrench[] = {{12, 7},  {16, 30}, {17, 44}, {26, 6},  {27, 12},
                                     {30, 16}, {39, 51}, {40, 5},  {41, 3},  {43, 9},
                                     {44, 17}, {50, 39}, {51, 50}, {52, 51}, {53, 52}};
    // Codes 21 and 44 change places, matching the rows letter_row gives for y and z.
    static const Change kGerman[] = {{12, 53}, {13, 11}, {21, 44}, {26, 9},  {27, 10}, {39, 51},
                                     {40, 13}, {41, 27}, {43, 12}, {44, 21}, {53, 8}};
    static const Change kSouthern[] = {{12, 53}, {13, 11}, {39, 51}, {40, 12},
                                       {41, 0},  {43, 41}, {53, 8}};
    auto apply = [](const Change* changes, size_t n) {
        // Each change is written from the fixed table, not looked up in the map, so an exchange
        // such as 16 and 30 needs no temporary value.
        for (size_t i = 0; i < n; ++i) g_scan_map[changes[i].from] = uint8_t(changes[i].to);
    };
    switch (g_layout) {
        case kLayoutFrench:
            apply(kFrench, sizeof kFrench / sizeof kFrench[0]);
            break;
        case kLayoutGerman:
            apply(kGerman, sizeof kGerman / sizeof kGerman[0]);
            break;
        case kLayoutItalian:
        case kLayoutSpanish:
            apply(kSouthern, sizeof kSouthern / sizeof kSouthern[0]);
            break;
        default:
            break;
    }
}

void keyboard_key_event(int code) {
    // Only bytes make up the stream.
    if (code < 0 || code > 0xFF) return;
    // Recorded before decoding, prefix bytes included, so the recording holds the whole stream.
    vcr_record_key(code);
    // The time of the last background-process walk, not the present moment.
    g_last_key_time = timer_last_poll_time();
    if (code == kKeyExtendedPrefix) {
        g_prefix = 128;
    } else {
        // After the prefix, 0x1D becomes 0x1D + 128 = 0x9D. Without it the index stays below 128.
        int key = (code & 0x7F) + g_prefix;
        int state = kKeyUp;
        if ((code & kKeyReleaseBit) == 0) {
            // A press of a key that is already down can only be a repeat, since a release would
            // have set it to up.
            state = g_key_states[key] == kKeyUp ? kKeyDown : kKeyRepeating;
        }
        if (state != g_key_states[key]) {
            g_key_states[key] = uint8_t(state);
            if (state == kKeyDown) ++g_keys_down;
            if (state == kKeyUp && g_keys_down > 0) --g_keys_down;
        }
        if (state != kKeyUp) {
            // The locks change before the modifiers are read, so the event of a lock key already
            // carries its new state.
            lock_keys_for_press(key);
            KeyEvent e = {uint16_t(key), current_modifiers()};
            // Presses and repeats are queued, releases are not. With the queue full the new event
            // is lost and the older ones stay.
            keyboard_queue_push(&e);
        }
        g_prefix = 0;
    }
    // Ctrl+Break empties everything, its own event included, which was queued just above.
    // clear_keys also sets this key to up, so the next byte does not clear again.
    if (g_key_states[kKeyCtrlBreak] != kKeyUp) {
        if (g_initialised) clear_keys();
        dinput_keyboard_flush();
        input_reset_key_repeat();
    }
}

// ---- Key repeat ----

void input_set_repeat_delay(unsigned int ms) { g_repeat_delay = ms; }
unsigned int input_get_repeat_delay() { return g_repeat_delay; }
void input_set_repeat_rate(unsigned int ms) { g_repeat_rate = ms; }
unsigned int input_get_repeat_rate() { return g_repeat_rate; }

// A key still held does not repeat again until a new press arrives.
void input_reset_key_repeat() {
    for (RepeatEntry& r : g_repeat) {
        r.time = kNotHeld;
        r.count = 0;
    }
}

void input_key_repeat_pass() {
    for (int di_code = 0; di_code < 256; ++di_code) {
        RepeatEntry& r = g_repeat[di_code];
        if (r.time == kNotHeld) continue;
        // With a delay of 500 and a rate of 50, a held key first repeats after more than 500 ms
        // and then each time more than 50 ms have passed.
        unsigned int limit = r.count == 0 ? g_repeat_delay : g_repeat_rate;
        if (timer_elapsed_since(r.time) <= limit) continue;
        DiKeyEvent e = {uint8_t(di_code), 1};
        // The repeat goes the way of a real press, so it is recorded and queued like one.
        input_dinput_key(&e);
        r.time = GetTickCount();
        // input_dinput_key has just set the count to 0 as for a new press. Without this line every
        // repeat would wait for the long delay.
        r.count = 1;
    }
}

// ---- The driver ----

int keyboard_init() {
    // Keeps a running driver's states and queue from being wiped by a second call.
    if (g_initialised) return -1;
    g_initialised = true;
    clear_keys();
    g_prefix = 0;
    dinput_keyboard_flush();
    input_reset_key_repeat();
    keyboard_read_lock_keys();
    // Sets the rows only; input_init builds the matching scan map afterwards.
    keyboard_set_layout(kLayoutEnglish);
    g_last_key_time = GetTickCount();
    return 0;
}

// Tables and states stay as they are, but keyboard_get_key answers -1 from now on.
void keyboard_exit() { g_initialised = false; }

// Keys still held count as up afterwards, and events not yet read are lost.
void keyboard_flush() {
    if (g_initialised) clear_keys();
    dinput_keyboard_flush();
    input_reset_key_repeat();
}

void keyboard_wait_any() {
    if (!g_initialised) return;
    // Forgets keys already held, so only a new press ends the wait. The flush at the end drops
    // that press, so it is not read later as input.
    keyboard_flush();
    while (g_keys_down == 0) input_pump_messages();
    keyboard_flush();
}

int keyboard_get_key() {
    if (!g_initialised || g_translate == nullptr) return -1;
    // Called even when the queue is empty; the translators answer -1 for that themselves.
    return g_translate();
}

void keyboard_set_layout(int layout) {
    // An unknown layout changes nothing, and the check keeps the index inside kTranslators.
    if (layout < kLayoutEnglish || layout > kLayoutSpanish) return;
    g_layout = layout;
    g_translate = kTranslators[layout];
    build_key_codes(layout);
    if (layout == kLayoutSpanish) {
        // Caps Lock capitalises the letters, ñ and ç among them.
        g_letter_key[39] = true;
        g_letter_key[43] = true;
    }
}

int keyboard_get_layout() { return g_layout; }

int keyboard_find_key_row(int code) {
    // -1 is the mark of a missing code, not a code.
    if (code < 0) return -1;
    // Gives the lowest key when several share a code: 13 is on keys 28 and 156 and also on Ctrl+M,
    // and the answer is 28.
    for (int key = 0; key < 256; ++key) {
        const KeyCodeRow& r = g_rows[key];
        if (r.normal == code || r.shift == code || r.left_alt == code || r.right_alt == code ||
            r.ctrl == code) {
            return key;
        }
    }
    return -1;
}

void keyboard_input_off() { g_input_off = true; }
void keyboard_input_on() { g_input_off = false; }
int keyboard_input_is_off() { return g_input_off ? 1 : 0; }
void keyboard_keypad_off() { g_keypad_off = true; }
void keyboard_keypad_on() { g_keypad_off = false; }
int keyboard_keypad_is_off() { return g_keypad_off ? 1 : 0; }
void keyboard_numlock_ignore_on() { g_numlock_ignored = true; }
void keyboard_numlock_ignore_off() { g_numlock_ignored = false; }
int keyboard_numlock_is_ignored() { return g_numlock_ignored ? 1 : 0; }

void keyboard_read_lock_keys() {
    g_locks = 0;
    // The low bit of GetKeyState tells whether a lock is on; the high bit would tell whether the
    // key is down.
    if ((GetKeyState(int(VK_CAPITAL)) & 1) != 0) g_locks |= kLockCaps;
    if ((GetKeyState(int(VK_NUMLOCK)) & 1) != 0) g_locks |= kLockNum;
    if ((GetKeyState(int(VK_SCROLL)) & 1) != 0) g_locks |= kLockScroll;
}

// The three toggles change only the driver's copy, not the lock state kept by Windows.
void keyboard_toggle_caps_lock() { g_locks ^= kLockCaps; }
void keyboard_toggle_num_lock() { g_locks ^= kLockNum; }
void keyboard_toggle_scroll_lock() { g_locks ^= kLockScroll; }

int keyboard_queue_push(const KeyEvent* event) {
    if (event == nullptr) return -1;
    int next = (g_queue_write + 1) % kKeyQueueSize;
    // Advancing would make the indexes equal, which means empty, so the queue counts as full with
    // one slot free.
    if (next == g_queue_read) return -1;
    g_queue[g_queue_write] = *event;
    g_queue_write = next;
    return 0;
}

int keyboard_queue_pop(KeyEvent* event) {
    if (g_queue_read == g_queue_write) return -1;
    // NULL throws the event away, which is how the translators use it after peeking.
    if (event != nullptr) *event = g_queue[g_queue_read];
    g_queue_read = (g_queue_read + 1) % kKeyQueueSize;
    return 0;
}

int keyboard_queue_peek(int n, KeyEvent** out) {
    // Adding the size keeps the difference positive after a wrap. In a ring of 8 with write at 1
    // and read at 6, (1 - 6 + 8) % 8 = 3 events wait.
    int waiting = (g_queue_write - g_queue_read + kKeyQueueSize) % kKeyQueueSize;
    if (n < 0 || n >= waiting || out == nullptr) return -1;
    *out = &g_queue[(g_queue_read + n) % kKeyQueueSize];
    return 0;
}

// Counts from the last byte of the key stream, so releases and repeats end the idle time as well
// as presses.
unsigned int keyboard_idle_time() { return timer_elapsed_since(g_last_key_time); }
void keyboard_reset_idle() { g_last_key_time = GetTickCount(); }
