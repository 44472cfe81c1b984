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
