// The game's movies: which have been played in this game, and playing them
// over the game's screen.
#pragma once

// 1 when the movie has been played in this game, else 0.
int gmovie_has_played(int movie);
// Fades back in from a movie's faded screen.
void gmovie_fade_in();

struct XFile;
// The save block of the played-movie flags: 0 or -1.
int gmovie_save(XFile* file);
int gmovie_load(XFile* file);
enum GmovieFlags {
    kGmovieFadeBefore = 0x1,
    kGmovieFadeAfter = 0x2,
    kGmovieStopMusic = 0x4,
    kGmoviePauseMusic = 0x8,
};

int gmovie_init();
void gmovie_reset();
void gmovie_exit();
// Plays movie 0..16 full screen: 0 or -1.
int gmovie_play(int movie, int flags);

// 1 while a movie plays, else 0.
int gmovie_is_playing();
