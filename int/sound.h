// The sound library: sounds loaded whole into one DirectSound buffer or
// streamed through a circular buffer refilled from their file, all file
// access through per-sound hooks, volumes on a 0..0x7fff scale, fades on a
// 40 ms multimedia timer, and numeric result codes with fixed texts. It owns
// the DirectSound object it makes; the game's effect cache, music and speech
// sit above it. Every call is safe from the fade timer's thread.
#pragma once

#include "platform/dsound.h"
#include "plib/memory.h"

// Result codes: 0 success, 1..19 kept for their texts, 20..32 the library's
// own failures (SOUND_ERROR: any DirectSound failure).
enum {
    SOUND_NO_ERROR = 0,
    SOUND_SOS_DETECTION_FAILURE = 8,  // DirectSound could not be created
    SOUND_NO_DEVICE = 20,
    SOUND_NOT_INITIALIZED = 21,
    SOUND_NO_SOUND = 22,
    SOUND_FUNC_NOT_SUPPORTED = 23,
    SOUND_NO_BUFFERS_AVAILABLE = 24,
    SOUND_FILE_NOT_FOUND = 25,
    SOUND_ALREADY_PLAYING = 26,
    SOUND_NOT_PLAYING = 27,
    SOUND_ALREADY_PAUSED = 28,
    SOUND_NOT_PAUSED = 29,
    SOUND_INVALID_HANDLE = 30,
    SOUND_NO_MEMORY = 31,
    SOUND_ERROR = 32,
};

// Type flags given to soundAllocate.
enum {
    SOUND_TYPE_MEMORY = 0x01,
    SOUND_TYPE_STREAMING = 0x02,
    SOUND_TYPE_FIRE_AND_FORGET = 0x04,  // deleted when done
    SOUND_TYPE_INFINITE = 0x10,         // loops without end
};

// Format flags given to soundAllocate (0x02 is always added).
enum {
    SOUND_FORMAT_VOLUME = 0x02,
    SOUND_FORMAT_PAN = 0x04,
    SOUND_FORMAT_16BIT = 0x08,
    SOUND_FORMAT_LOOPING = 0x20,
    SOUND_FORMAT_FREQUENCY = 0x40,
};

// Events of the notification callback.
enum {
    SOUND_EVENT_DONE = 1,
    SOUND_EVENT_LOOPED = 1024,
};

// The file hooks: open (flags 0x200 binary read) gives a handle or -1; seek
// origins are 0 set, 1 current, 2 end.
typedef int (*SoundOpenFunc)(const char* name, int flags);
typedef int (*SoundCloseFunc)(int handle);
typedef int (*SoundReadFunc)(int handle, void* buffer, unsigned int size);
typedef int (*SoundWriteFunc)(int handle, const void* buffer, unsigned int size);
typedef long (*SoundSeekFunc)(int handle, long offset, int origin);
typedef long (*SoundTellFunc)(int handle);
typedef long (*SoundFileLengthFunc)(int handle);

typedef void (*SoundCallback)(void* user_data, int event);
typedef void (*SoundDeleteCallback)(void* user_data);

struct Sound;

// Blocks of sound records and buffers come from these (the C run-time's by
// default); the game installs the platform allocator before soundInit.
void soundSetMemoryHooks(MemMallocFunc malloc_func, MemReallocFunc realloc_func,
                         MemFreeFunc free_func);

// Makes the DirectSound object for the main window (code 8 when it cannot),
// its primary buffer (a failure there ends the program with exit code 1)
// and the primary format at rate. Streams use chunk_count chunks of
// chunk_size bytes. The other arguments are ignored.
int soundInit(int unused1, int chunk_count, int unused2, int chunk_size, int rate);
// Deletes every sound, stops fades and releases the DirectSound objects.
void soundClose();
// NULL until soundInit succeeds.
DirectSound* soundGetDirectSound();

// Each non-null hook replaces the one copied into sounds allocated later (by
// default: plain files of the platform).
int soundSetDefaultFileIO(SoundOpenFunc open, SoundCloseFunc close, SoundReadFunc read,
                          SoundWriteFunc write, SoundSeekFunc seek, SoundTellFunc tell,
                          SoundFileLengthFunc filelength);
// NULL (code 21, or 31 without memory) when it cannot be had.
Sound* soundAllocate(int type, int format);
int soundSetFileIO(Sound* sound, SoundOpenFunc open, SoundCloseFunc close, SoundReadFunc read,
                   SoundWriteFunc write, SoundSeekFunc seek, SoundTellFunc tell,
                   SoundFileLengthFunc filelength);
// Opens the name through the sound's hooks (25 when it cannot) and fills its
// buffer: the whole file in memory, or the first buffer's worth of a stream.
int soundLoad(Sound* sound, const char* name);

int soundPlay(Sound* sound);
int soundStop(Sound* sound);
int soundDelete(Sound* sound);
int soundRewind(Sound* sound);
int soundPause(Sound* sound);
int soundResume(Sound* sound);
// Refills a stream and notices a sound that has ended (its callback runs
// with event 1; a fire-and-forget sound is deleted, any other is done).
int soundContinue(Sound* sound);
// soundContinue on every sound; callbacks may delete any sound meanwhile.
void soundContinueAll();

// 0 with code 21 or 22 when they cannot look.
int soundPlaying(Sound* sound);
int soundDone(Sound* sound);
int soundPaused(Sound* sound);
int soundType(Sound* sound, int mask);
// Whole seconds, rounded up.
int soundLength(Sound* sound);

// 0..0x7fff; the buffer plays at volume * master / 0x7fff.
int soundSetVolume(Sound* sound, int volume);
int soundGetVolume(Sound* sound);
int soundSetMasterVolume(int volume);
// DirectSound attenuation of a 0..0x7fff volume: -10000 for 0, else
// -1000 * log2(32767 / volume) within -10000..0, truncated toward zero.
int soundVolumeToAttenuation(int volume);

int soundSetCallback(Sound* sound, SoundCallback callback, void* user_data);
// Called once when the sound's record goes away.
int soundSetDeleteCallback(Sound* sound, SoundDeleteCallback callback, void* user_data);
// count is taken as a signed 16-bit number: non-zero loops (-1, that is
// 0xFFFF or 65535, without end), 0 stops looping.
int soundSetLooping(Sound* sound, int count);
// 3 makes the sound stereo; other codes change nothing.
int soundSetChannels(Sound* sound, int code);
// The most bytes a stream refills at once.
int soundSetReadLimit(Sound* sound, int bytes);
// Bytes of the file (streams) or of the buffer.
int soundGetPosition(Sound* sound);
int soundSetPosition(Sound* sound, int bytes);

// The text of a code (-1: the last call's); codes outside 0..32 give 32's.
const char* soundError(int code);

void soundDeleteAll();
void soundPauseAll();
void soundResumeAll();

// Moves the volume to target over ms (0 or less: at once); at target 0 the
// sound stops (pause_at_end: pauses, keeping its old volume for a resume),
// and a fire-and-forget sound is deleted.
int soundFade(Sound* sound, int ms, int target, int pause_at_end);
void soundPauseFadeAll(int ms, int target);
// One step of every fade; the fade timer runs it every 40 ms.
void soundFadeTick();
