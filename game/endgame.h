// Endings: the death narrations and the slides at the end of the game.
#pragma once

int endgameDeathEndingInit();
void endgameDeathEndingFree();
// Picks the death narration (reason 0: a normal death).
void endgameSetupDeathEnding(int reason);
// The picked narration's file path, with backslashes.
char* endgameDeathNarratorFile();

// The end slides, then the end credits.
void endgameShowSlides();
void endgamePlayCredits();
