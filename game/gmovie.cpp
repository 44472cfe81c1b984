#include "game/gmovie.h"

// STUB: movies have not landed; the screen is never faded.
void gmovie_fade_in() {}

#include "game/stub_block.h"

namespace {
std::vector<uint8_t> g_stub_block_0(17);
}  // namespace

// STUB: the owner of the played-movie flags has not landed; the block is kept as bytes.
int gmovie_save(XFile* file) { return stub_block_write(file, g_stub_block_0); }
int gmovie_load(XFile* file) { return stub_block_read(file, g_stub_block_0); }
// STUB: the game's movies have not landed; the flags of the block loaded last.
int gmovie_has_played(int movie) {
    return movie >= 0 && movie < static_cast<int>(g_stub_block_0.size()) && g_stub_block_0[size_t(movie)] != 0 ? 1 : 0;
}
#include "game/stubcalls.h"

// STUB: the game's movies have not landed; nothing done.
int gmovie_init() { return 0; }

// STUB: the game's movies have not landed; no movie has been played.
void gmovie_reset() { g_stub_block_0.assign(17, 0); }

// STUB: the game's movies have not landed; nothing done.
void gmovie_exit() {}

// STUB: the game's movies have not landed; the movie is recorded, not played.
int gmovie_play(int movie, int flags) {
    stub_record("gmovie_play(%d, %d)", movie, flags);
    return -1;
}

// STUB: movies have not landed; none is ever playing.
int gmovie_is_playing() { return 0; }
