// The script library's movie glue: plays a movie file over a window-manager
// window or a rectangle of it, stepped once a frame, with its subtitles. The
// decoder itself is the movie library's.
#pragma once

// Bits of setMovieFlags, for the next movie started.
enum {
    kMovieScaled = 0x1,
    kMovieDirect = 0x2,
    kMovieDirectCentred = 0x4,
    kMovieSubtitles = 0x8,
};

// Starts the movie over the whole window without blocking: 0 when it started,
// 1 when a movie is already open or the file cannot be opened or played.
int playMovie(int window, const char* name);
// The same inside the rectangle (window coordinates) of the window; 1 for an
// area that is empty or does not lie inside the window.
int playMovieRect(int window, const char* name, int x, int y, int width, int height);
// Options of the next movie; 0. Closing a movie clears them.
int setMovieFlags(int flags);
// Nonzero while a movie is open.
int isMoviePlaying();
// Marks an open movie aborted; the next updateMovie closes it.
void stopMovie();
// Steps the open movie by one frame; nothing when none is open.
int updateMovie(int unused);
// The volume 0..32767 movies play their sound at, and the one last set.
void movieSetVolume(int volume);
int movieGetVolume();

// The hooks; NULL restores the default (the system palette for the palette
// setter, none for the others).
typedef void (*MoviePaletteSetter)(const unsigned char* rgb, int first, int last);
typedef int (*MovieFrameCallback)(int frames);
typedef const char* (*MovieSubtitleNameFunc)(const char* movie_path);
void movieSetPaletteFunc(MoviePaletteSetter setter);
void movieSetFrameCallback(MovieFrameCallback callback);
void movieSetSubtitleFunc(MovieSubtitleNameFunc name_func);

// Sets up and closes the movie player.
int initMovie();
void exitMovie();
