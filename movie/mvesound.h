// The movie's time base and sound: the frame timer on the millisecond clock,
// the frame sync that paces frames and keeps sound and picture together, and
// the movie's one looping sound buffer with the start history of its audio
// records and the delta-coded audio. Called by movielib for records 2, 3, 4, 8
// and 9; what the records hold is mvefile's.
#pragma once

#include <cstdint>

struct DirectSound;

// The library's late flag (the next shown frame may be dropped) and dropped
// flag (the last frame was dropped), which the frame sync sets.
struct MveFrameFlags {
    bool late;
    bool dropped;
};

// A new movie: no sound format known yet, nothing in the history. The timer
// and the buffer are ended by mvesound_end.
void mvesound_begin();

// Type 2: 0, or -3 when the period is beyond any frame clock.
int mvesound_create_timer(uint32_t rate, uint16_t subdivision);
// The period in microseconds, 0 while no timer runs.
int32_t mvesound_period();
// Busy-waits for the deadline of a running timer and moves it on a period;
// true when it had to wait.
bool mvesound_wait_deadline();

// Type 3: 0, or -4 when the buffer cannot be made. Without a sound object the
// format is kept and nothing else happens.
int mvesound_setup(DirectSound* sound, uint16_t flags, uint32_t rate, uint32_t min_length,
                   int32_t volume, int32_t pan);
void mvesound_set_volume(int32_t volume);

// Types 8 and 9 (after a sound setup; before one any record passes): 0, or -1 when the record's
// data (size bytes; none for silence) is short of what its decoded length needs in the movie's
// sound format, or that length is not a whole number of sample frames.
int mvesound_check_audio(uint16_t length, const uint8_t* data, uint32_t size);
// Writes the record into the buffer ahead of the play cursor; data NULL for
// silence. Checked with mvesound_check_audio first.
void mvesound_audio(const uint8_t* data, uint16_t length);

// Type 4.
void mvesound_frame_sync(MveFrameFlags* flags);

// The movie ends: waits for the current deadline, stops the timer, stops and
// releases the buffer.
void mvesound_end();
