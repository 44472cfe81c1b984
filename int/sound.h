// The sound library: sounds in memory and streamed from files, played through
// DirectSound, with fades. The game's effect cache and music sit above it.
#pragma once

// Services every sound once: refills streamed buffers, notices sounds that
// ended, runs their end callbacks and deletes finished one-shot sounds.
void soundContinueAll();
