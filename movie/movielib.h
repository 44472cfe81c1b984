// The movie library: plays one movie at a time, one step per call, from a file
// the caller opened. Video is decoded into two DirectDraw surfaces handed to
// the caller's show-frame function, palette changes go to the caller's palette
// function, sound to one DirectSound buffer. Memory and file reads come from
// the caller too: the library opens, allocates and draws nothing by itself.
#pragma once

#include <cstddef>
#include <cstdint>

struct DirectDraw;
struct DirectDrawSurface;
struct DirectSound;

// Results of PrepMovie and StepMovie.
enum {
    kMovieOk = 0,
    kMovieEnded = -1,
    kMovieReadError = -2,        // or no memory for the I/O buffer
    kMovieTimerError = -3,       // the frame timer could not be created
    kMovieSoundError = -4,       // the sound buffer could not be created
    kMovieBuffersError = -5,     // the video buffers could not be created
    kMovieDoesNotFit = -6,       // or true colour where it is not allowed
    kMovieModeError = -7,        // not produced: video-mode records are ignored
    kMovieInvalidFile = -8,      // bad header, record or data
    kMovieColourModeError = -9,  // not produced
    kMovieNotPrepared = -10,
    kMovieNoDrawObject = -11,
    kMovieSurfaceLost = -12,  // a video surface could not be locked
};

typedef void* (*MovieAllocFunc)(size_t size);
typedef void (*MovieFreeFunc)(void* block);
// Non-zero when count bytes were read.
typedef int (*MovieReadFunc)(void* file, void* buffer, uint32_t count);
// The frame in surface (width x height), its shown part at (source x, source y)
// of display width x display height, for the screen position x, y.
typedef void (*MovieShowFrameFunc)(DirectDrawSurface* surface, int width, int height, int src_x,
                                   int src_y, int display_width, int display_height, int x, int y);
// The whole 256-entry palette (768 bytes, red, green, blue) and the range of
// entries first..first + count - 1 to set from it.
typedef void (*MoviePaletteFunc)(const uint8_t* rgb, int first, int count);
typedef void (*MovieBankSwitchFunc)(int bank);

// The settings, kept across movies; a 640 x 480 screen until one is set.
struct MovieLibraryHooks {
    MovieAllocFunc alloc = nullptr;
    MovieFreeFunc free = nullptr;
    MovieReadFunc read = nullptr;
    DirectSound* sound = nullptr;
    int32_t volume = 0;  // attenuation in hundredths of a decibel
    int32_t pan = 0;
    DirectDraw* draw = nullptr;
    int screen_width = 640;
    int screen_height = 480;
    int visible_lines = 480;
    void* screen_memory = nullptr;  // the screen-memory parameters are kept, not used
    int bank_size = 0;
    int bank_granularity = 0;
    MovieBankSwitchFunc bank_switch = nullptr;
    bool true_colour_allowed = false;
    MovieShowFrameFunc show_frame = nullptr;
    MoviePaletteFunc palette = nullptr;
    int scale_mode = 4;  // 4: 1:1, 3: widened 4:3 when shown
};

void SetMemoryFuncs(MovieAllocFunc alloc, MovieFreeFunc free);
void SetReadFunc(MovieReadFunc read);
// None: movies play silently.
void SetSoundObject(DirectSound* sound);
// Also applied to the sound buffer of a movie that plays.
void SetSoundVolume(int32_t attenuation);
void SetDrawObject(DirectDraw* draw);
// Movies show only through the show-frame function, so the screen-memory
// parameters are kept and never used.
void SetScreenGeometry(int width, int height, int visible_lines, void* screen_memory, int bank_size,
                       int bank_granularity, MovieBankSwitchFunc bank_switch,
                       int true_colour_allowed);
void SetShowFrameFunc(MovieShowFrameFunc show);
void SetPaletteFunc(MoviePaletteFunc palette);
// 3, or any other value for 4.
void SetScaleMode(int mode);
// Frames met and dropped since the last PrepMovie.
void GetFrameCounts(int32_t* met, int32_t* dropped);

// Starts a movie at screen position x, y (negative: centred) with one audio
// track: 0 or a negative result.
int PrepMovie(void* file, int x, int y, int track);
// Reads records until a frame is met (0), the movie ends (-1, again at every
// later step until EndMovie) or an error ends it (the library is unprepared).
int StepMovie();
// Waits for the current frame's deadline, stops the timer and the sound.
void EndMovie();
// EndMovie, then frees the I/O buffer and the surfaces.
void ReleaseMovie();
