// The one debug printer of the program and its sinks (mono grid, log file,
// standard output, the window system's debug window, or the caller's own).
#pragma once

typedef int (*DebugOutputFunc)(const char* text);

int debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int debug_puts(const char* text);
void debug_register_func(DebugOutputFunc func);
void debug_register_mono();
void debug_register_screen();
void debug_register_log(const char* file_name, const char* mode);
void debug_register_env();
void debug_init();
void debug_close_log();

// What the program plays on without (a file it cannot read, a picture it
// cannot use): said once on standard error, the one place a desktop
// program's user can read it, and passed once to the current sink. A text
// said before is not said again; after kDebugSaidMost different texts the
// rest go to the sink only. Returns 1 when the text was said, 0 when it had
// been.
enum { kDebugSaidMost = 200 };
int debug_say_once(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Where said texts go: standard error, or the caller's own (NULL: standard
// error again). Each text arrives without its leading line breaks, ending in
// one line break.
void debug_register_say_func(DebugOutputFunc func);
// Forgets what was said, so that each text is said once more.
void debug_forget_said();

// The monochrome text grid: 80 columns by 25 rows of a character byte and an
// attribute byte, written at a cursor that wraps and scrolls.
enum { kDebugMonoColumns = 80, kDebugMonoRows = 25 };
void debug_mono_putc(int c);
void debug_mono_clear();
// Read-back of the grid for tests and tools: the cell's character in the low
// byte and its attribute in the next, or -1 outside the grid; and the cursor.
int debug_mono_cell(int row, int column);
void debug_mono_cursor(int* row, int* column);
