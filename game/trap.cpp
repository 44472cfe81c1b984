/*
 * Ends the program on a fatal error, after reporting it in the log, console and error box.
 */
#include "game/trap.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "plib/debug.h"
#include "plib/zeb/win.h"

namespace {

char g_fatal_message[1024];

}  // namespace

void trap_init_hook() {}

void fatal_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters and a terminator.
    std::vsnprintf(g_fatal_message, sizeof g_fatal_message, format, args);
    va_end(args);
    debug_printf("\n");
    debug_printf("%s", g_fatal_message);
    win_exit();
    std::printf("\n\n\n\n\n   %s\n\n\n\n\n", g_fatal_message);
    std::fflush(stdout);
    win_error_box(g_fatal_message);
    std::exit(1);
}
