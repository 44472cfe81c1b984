#include "int/movie.h"

// STUB: the movie glue has not landed; no movie can be opened.
int playMovie(int, const char*) { return 1; }

// STUB: the movie glue has not landed; no movie can be opened.
int playMovieRect(int, const char*, int, int, int, int) { return 1; }

// STUB: the movie glue has not landed; the flags are not kept.
int setMovieFlags(int) { return 0; }

// STUB: the movie glue has not landed; no movie is ever open.
int isMoviePlaying() { return 0; }

// STUB: the movie glue has not landed; there is no movie to stop.
void stopMovie() {}

// STUB: the movie glue has not landed; there is no movie to step.
int updateMovie(int) { return 0; }

// STUB: the movie glue has not landed; there is no player to set up.
int initMovie() { return 0; }

// STUB: the movie glue has not landed; there is no player to close.
void exitMovie() {}

namespace {
int g_stub_volume = 32767;
}  // namespace

// STUB: the movie glue has not landed; the volume is only kept.
void movieSetVolume(int volume) { g_stub_volume = volume; }
int movie_stub_volume() { return g_stub_volume; }
