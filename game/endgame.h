// Endings: the slideshow at the end of the game with its narration and
// subtitles, followed by the credits and the final question, and the pick of
// the death narration. The death screen itself belongs to the game loop.
#pragma once

// The slideshow of data\endgame.txt: 0, or -1 when the table cannot be read.
int endgameShowSlides();
// The panning slide's time a pixel in ms, for speech of that many seconds
// (0: none) over a pan of d pixels: 16, or the speech spread over the pan.
unsigned int endgamePanStepMs(int speech_seconds, int d);
// The credits with their music, then the question whether to go on playing.
void endgamePlayCredits();
// Reads data\enddeath.txt at start-up: 0 or -1.
int endgameDeathEndingInit();
void endgameDeathEndingFree();
// Picks the death narration: reason 0 the player died, 2 the time limit.
void endgameSetupDeathEnding(int reason);
// The same with the random number given instead of drawn.
void endgameSetupDeathEndingWithRoll(int reason, int roll);
// The picked name, "narrator\" and the row's file name.
const char* endgameDeathNarratorFile();
