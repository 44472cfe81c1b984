#include "game/endgame.h"

#include "game/stubcalls.h"

// STUB: endings have not landed; nothing done.
int endgameDeathEndingInit() { return 0; }

// STUB: endings have not landed; nothing done.
void endgameDeathEndingFree() {}

// STUB: endings have not landed; the call is only recorded.
void endgameSetupDeathEnding(int reason) { stub_record("endgameSetupDeathEnding %d", reason); }

// STUB: endings have not landed; one narration of our own naming, whose
// subtitles the sample data carries.
char* endgameDeathNarratorFile() {
    static char path[] = "narrator\\death1";
    return path;
}

// STUB: endings have not landed; the call is only recorded.
void endgameShowSlides() { stub_record("endgameShowSlides"); }

// STUB: endings have not landed; the call is only recorded.
void endgamePlayCredits() { stub_record("endgamePlayCredits"); }
