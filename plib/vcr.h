// The input recorder: records keyboard and mouse input to a file and plays
// such a file back through the keyboard driver and the mouse update.
#pragma once

// The vcr_update result when the step played a recorded mouse event.
enum { kVcrPlayedMouse = 3 };

// One step per input poll: kVcrPlayedMouse when a recorded mouse event was
// played (the real mouse is then not polled), else 0.
int vcr_update();
