// The run's controls from the environment, for scripted and recorded runs:
// DUNMARL2_VCR_RECORD records the input into that file, DUNMARL2_VCR_PLAY plays
// such a file back, DUNMARL2_SCREEN_LOG writes a hash of the screen at every
// input poll of a recorded or played session, DUNMARL2_SOUND_LOG a line for
// every sound buffer that starts playing in such a session (the poll, its
// bytes, channels, rate and 1 when it loops), and DUNMARL2_EXIT_AFTER_MS ends
// the run after that many milliseconds. DUNMARL2_MENU_IDLE_MINUTES sets the
// main menu's idle time before it plays a demo. A recorded or played-back session
// throws the same dice each time; a played-back one runs on a clock of its
// own from the start, which moves only as the program reads it and waits, so
// that each playback sees the same times and none waits for the wall. A run ends by asking every loop to
// leave (game_loop_exit 3, again at every poll), so that each ends by its
// normal path and the configuration is still saved. Unset variables change
// nothing.
#pragma once

// Refuses a DUNMARL2_EXIT_AFTER_MS that is not a whole number of 0 or more
// that the millisecond clock can count to, or a DUNMARL2_MENU_IDLE_MINUTES
// that is not one from 1 on that it can count: a message naming it and the
// value, then the process ends with status 2. Nothing has started by then.
void envhooks_check();
// Starts the recording or playback, the screen log and the time limit.
void envhooks_start();
// Stops them and closes the log.
void envhooks_end();
