/*
 * Sends debug text to one current sink, g_sink, and separately says user-facing warnings once
 * each. The debug_register functions choose the sink; debug_printf and debug_puts hand it their
 * text and return its result, or -1 when there is none. The log file is open only while the log
 * sink is current. The mono sink feeds debug_mono_putc, which writes to an in-memory grid at a
 * cursor. debug_say_once remembers its texts in g_said and works even without a sink.
 */
#include "plib/debug.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "platform/plat_file.h"
#include "plib/memory.h"
#include "plib/zeb/dialog.h"

namespace {

constexpr int kDebugBufferSize = 256;
constexpr int kSayBufferSize = 1024;
constexpr unsigned char kMonoAttribute = 7;
constexpr int kMonoRowBytes = kDebugMonoColumns * 2;
constexpr int kMonoTabWidth = 4;

// Null means that debug output is off.
DebugOutputFunc g_sink = nullptr;
PlatFile* g_log = nullptr;
bool g_exit_hook_registered = false;

// The texts said once so far, and where they go.
std::unordered_set<std::string> g_said;
bool g_said_too_many = false;
DebugOutputFunc g_say = nullptr;

int say_on_standard_error(const char* text) {
    std::fprintf(stderr, "dunmarl2: %s", text);
    std::fflush(stderr);
    return 0;
}

// The grid keeps the adapter's text-buffer layout: character then attribute,
// row after row. It lives only in memory; debug_mono_cell reads it back.
unsigned char g_mono[kDebugMonoRows * kMonoRowBytes];
int g_mono_row = 0;
int g_mono_column = 0;

void close_log() {
    // The pointer is cleared after closing, so a later call, such as the one at exit, does
    // nothing.
    if (g_log == nullptr) return;
    plat_fclose(g_log);
    g_log = nullptr;
}

// Does no range check; callers keep the cursor inside the grid. Row 2, column 5 lies at 2 * 160 +
// 5 * 2 = 330.
void set_cell(int row, int column, unsigned char c) {
    unsigned char* cell = g_mono + row * kMonoRowBytes + column * 2;
    cell[0] = c;
    cell[1] = kMonoAttribute;
}

void mono_new_line() {
    g_mono_column = 0;
    if (g_mono_row < kDebugMonoRows - 1) {
        ++g_mono_row;
        return;
    }
    // On the last row the text moves up instead of the cursor moving down. The ranges overlap,
    // hence memmove, and the freed bottom row still holds old text until it is blanked.
    std::memmove(g_mono, g_mono + kMonoRowBytes, (kDebugMonoRows - 1) * kMonoRowBytes);
    for (int column = 0; column < kDebugMonoColumns; ++column) {
        set_cell(kDebugMonoRows - 1, column, ' ');
    }
}

void mono_put_plain(unsigned char c) {
    set_cell(g_mono_row, g_mono_column, c);
    ++g_mono_column;
    // Wrapping at once, not at the next character, keeps g_mono_column below kDebugMonoColumns
    // between calls.
    if (g_mono_column >= kDebugMonoColumns) mono_new_line();
}

int mono_sink(const char* text) {
    // A sink that is not the current one ignores the text and reports success; the log and screen
    // sinks do the same.
    if (g_sink != mono_sink) return 0;
    for (const char* p = text; *p != 0; ++p) debug_mono_putc(static_cast<unsigned char>(*p));
    return 0;
}

int log_sink(const char* text) {
    if (g_sink != log_sink) return 0;
    if (g_log == nullptr) return -1;
    if (plat_fputs(text, g_log) < 0) return -1;
    // Flushed every time so that the log survives a crash.
    if (plat_fflush(g_log) != 0) return -1;
    return 0;
}

int screen_sink(const char* text) {
    if (g_sink != screen_sink) return 0;
    std::fputs(text, stdout);
    return 0;
}

// Installs sink unless it is already current; leaving the log sink closes the
// log file.
bool select_sink(DebugOutputFunc sink) {
    // The result tells the caller whether the sink changed, so that one-time set-up can be skipped
    // when it did not.
    if (g_sink == sink) return false;
    close_log();
    g_sink = sink;
    return true;
}

}  // namespace

int debug_printf(const char* format, ...) {
    if (g_sink == nullptr) return -1;
    // Longer output is cut to what the buffer holds.
    char buffer[kDebugBufferSize];
    va_list args;
    va_start(args, format);
    // At most 255 characters and the terminator are stored; the returned length may be larger, and
    // only a negative one is a failure.
    int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0) return -1;
    return g_sink(buffer);
}

int debug_puts(const char* text) {
    if (g_sink == nullptr || text == nullptr) return -1;
    return g_sink(text);
}

// A null func turns debug output off, and also closes an open log.
void debug_register_func(DebugOutputFunc func) { select_sink(func); }

void debug_register_mono() {
    // Registering the mono sink again keeps the text already on the grid.
    if (select_sink(mono_sink)) debug_mono_clear();
}

void debug_register_screen() { select_sink(screen_sink); }

void debug_register_log(const char* file_name, const char* mode) {
    if (file_name == nullptr || mode == nullptr) return;
    // Accepts modes that begin with "wt" or "at". An empty mode fails on its first character, so
    // mode[1] is never read past the terminator.
    if ((mode[0] != 'w' && mode[0] != 'a') || mode[1] != 't') return;
    // Does not go through select_sink, which would return early when the log is already current;
    // this way a second call can switch to another file.
    close_log();
    g_log = plat_fopen(file_name, mode);
    // Installed even without a file: each message then reports -1.
    g_sink = log_sink;
}

void debug_register_env() {
    const char* value = std::getenv("DEBUGACTIVE");
    if (value == nullptr) return;
    size_t length = std::strlen(value);
    // Keeps length + 1 within the 32-bit size that internal_malloc is given.
    if (length >= UINT32_MAX) return;
    char* name = static_cast<char*>(internal_malloc(static_cast<uint32_t>(length + 1)));
    if (name == nullptr) return;
    // Runs up to and including length, so the terminator is copied too. "LOG" and "Log" both
    // become "log"; a value not matched below leaves the sink unchanged.
    for (size_t i = 0; i <= length; ++i) {
        char c = value[i];
        name[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }

    if (std::strcmp(name, "mono") == 0) {
        debug_register_mono();
    } else if (std::strcmp(name, "log") == 0) {
        debug_register_log("debug.log", "wt");
    } else if (std::strcmp(name, "screen") == 0) {
        debug_register_screen();
    } else if (std::strcmp(name, "zeb") == 0) {
        select_sink(win_debug_print);
    }
    internal_free(name);
}

int debug_say_once(const char* format, ...) {
    char buffer[kSayBufferSize];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0) return 0;
    // The debug printer's texts begin with their line break; a line of its
    // own ends with one.
    std::string line(buffer + std::strspn(buffer, "\n"));
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    // Compared without the outer line breaks, so "\nfoo \n" and "foo" count as one text. Empty
    // text also returns 0.
    if (line.empty() || g_said.count(line) != 0) return 0;
    // The sink gets the text as formatted, with its own line breaks, before the limit is checked.
    if (g_sink != nullptr) g_sink(buffer);
    DebugOutputFunc say = g_say != nullptr ? g_say : say_on_standard_error;
    // Past the limit texts are no longer remembered, so a repeated one reaches the sink each time.
    // The notice itself appears once.
    if (g_said.size() >= kDebugSaidMost) {
        if (!g_said_too_many) say("further messages of this kind go only to the debug log (DEBUGACTIVE=log)\n");
        g_said_too_many = true;
        return 0;
    }
    // Stored before the line break is added, because the lookup above uses the bare line.
    g_said.insert(line);
    line += '\n';
    say(line.c_str());
    return 1;
}

// Leaves g_said alone: texts already said are not repeated to the new function.
void debug_register_say_func(DebugOutputFunc func) { g_say = func; }

void debug_forget_said() {
    g_said.clear();
    // Lets the notice about the limit appear again as well.
    g_said_too_many = false;
}

void debug_init() {
    if (g_exit_hook_registered) return;
    // The flag is set only on success, so a failed registration is tried again by the next call.
    if (std::atexit(debug_close_log) == 0) g_exit_hook_registered = true;
}

// The log sink stays current, so later messages return -1 until a log is registered again.
void debug_close_log() { close_log(); }

void debug_mono_putc(int c) {
    switch (c) {
        case 7:
            std::fputc('\a', stdout);
            break;
        case 8:
            // Erases the character before the cursor, but does not go back to the previous row.
            if (g_mono_column > 0) {
                --g_mono_column;
                set_cell(g_mono_row, g_mono_column, ' ');
            }
            break;
        case 9:
            // Tab stops lie at columns 1, 5, 9, ...; always at least one space.
            do {
                // From column 1 this writes four spaces and stops at 5. From 77 it wraps after
                // three, and column 0 gives -1 % 4 = -1, so one more space takes it to column 1 of
                // the next row.
                mono_put_plain(' ');
            } while ((g_mono_column - 1) % kMonoTabWidth != 0);
            break;
        case 10:
            // Returns to column 0 as well, so no carriage return is needed.
            mono_new_line();
            break;
        case 13:
            g_mono_column = 0;
            break;
        default:
            mono_put_plain(static_cast<unsigned char>(c));
            break;
    }
}

void debug_mono_clear() {
    for (int row = 0; row < kDebugMonoRows; ++row) {
        for (int column = 0; column < kDebugMonoColumns; ++column) set_cell(row, column, ' ');
    }
    g_mono_row = 0;
    g_mono_column = 0;
}

int debug_mono_cell(int row, int column) {
    if (row < 0 || row >= kDebugMonoRows || column < 0 || column >= kDebugMonoColumns) return -1;
    const unsigned char* cell = g_mono + row * kMonoRowBytes + column * 2;
    // An 'A' reads back as 0x0741, a cleared cell as 0x0720.
    return cell[0] | (cell[1] << 8);
}

void debug_mono_cursor(int* row, int* column) {
    if (row != nullptr) *row = g_mono_row;
    if (column != nullptr) *column = g_mono_column;
}
