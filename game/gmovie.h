// The game's movies: the list of seventeen cut scenes by number, playing one
// full screen (its language's copy, subtitles, fades and music around it) and
// which of them have been played in this game.
#pragma once

// 1 when the movie has been played in this game, else 0.
int gmovie_has_played(int movie);
// Fades back in from a screen a movie left black.
void gmovie_fade_in();

struct XFile;
// The save block of the played-movie flags (17 bytes): 0 or -1.
int gmovie_save(XFile* file);
int gmovie_load(XFile* file);
enum GmovieFlags {
    kGmovieFadeBefore = 0x1,
    kGmovieFadeAfter = 0x2,
    kGmovieStopMusic = 0x4,
    kGmoviePauseMusic = 0x8,
};

enum { kGmovieCount = 17 };

int gmovie_init();
void gmovie_reset();
void gmovie_exit();
// Plays movie 0..16 full screen until it ends or a key or click cuts it
// short: 0, or -1 when the number, the language, the file or the window is
// missing.
int gmovie_play(int movie, int flags);

// 1 while a movie plays, else 0.
int gmovie_is_playing();
// The subtitle file of a movie path, in the configured language's folder:
// art\cuts\intro.mve gives text\english\cuts\intro.SVE. Empty when the path
// would not fit. The buffer is the module's, overwritten by the next call.
const char* gmovie_subtitle_path(const char* movie_path);
