// The game's movies: which have been played in this game, and playing them
// over the game's screen.
#pragma once

// 1 when the movie has been played in this game, else 0.
int gmovie_has_played(int movie);
