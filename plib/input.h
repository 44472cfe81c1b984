// The input loop: the event queue, the background processes run once per
// frame, pausing, screen dumps and the millisecond timers.
#pragma once

struct BackgroundProcess;

typedef void (*BackgroundProcessFunc)();

// The process's node (an earlier removal of the same function is undone), or
// NULL when memory runs out.
BackgroundProcess* input_add_background_process(BackgroundProcessFunc func);
// The process stops before the next frame; an unknown function is ignored.
void input_remove_background_process(BackgroundProcessFunc func);

// Switches the keyboard hook and the input devices on (the program became the
// active application) or off.
void input_set_active(int on);

// Sets up the DirectInput devices, the keyboard and the mouse and empties the
// queue and the process list; 0, or -1 when a device cannot be set up. The
// flags have no effect.
int input_init(int flags);
// Releases the devices and frees every background process.
void input_exit();
// Runs every background process once (nothing while paused or disabled).
void input_run_background_processes();
