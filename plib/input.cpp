#include "plib/input.h"

#include "plib/zeb/winmain.h"

// STUB: the input loop has not landed; no frame ever runs the processes.
BackgroundProcess* input_add_background_process(BackgroundProcessFunc) { return nullptr; }

// STUB: the input loop has not landed; there is no list to take it from.
void input_remove_background_process(BackgroundProcessFunc) {}

// STUB: the input loop has not landed; there are no devices to switch.
void input_set_active(int) {}

// STUB: the input loop has not landed; the devices can only come up where
// DirectInput was loaded, so a start-up without it fails as it will then.
int input_init(int) { return winmain_direct_input_create != nullptr ? 0 : -1; }

// STUB: the input loop has not landed; nothing was set up.
void input_exit() {}

// STUB: the input loop has not landed; no process is ever registered.
void input_run_background_processes() {}

// STUB: the input loop has not landed; the clock alone stands in for the poll.
unsigned int timer_last_poll_time() { return GetTickCount(); }

// STUB: the input loop has not landed; the plain unsigned difference.
unsigned int timer_elapsed_since(unsigned int start) {
    unsigned int now = GetTickCount();
    return start > now ? kTimerNegative : now - start;
}

// STUB: the input loop has not landed; there is no keyboard pass yet.
void input_pump_messages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (GetMessageA(&msg, nullptr, 0, 0) != 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}
