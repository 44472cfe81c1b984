#include "game/gsound.h"

#include "game/stubcalls.h"
#include "plib/debug.h"

// STUB: the game's sound has not landed; music and speech are off.
int gsound_background_is_enabled() { return 0; }

// STUB: the game's sound has not landed; music and speech are off.
int gsound_speech_is_enabled() { return 0; }

// STUB: the game's sound has not landed; no effect name can be built.
char* gsound_build_char_sfx_name(Object*, int, int) { return nullptr; }

// STUB: the game's sound has not landed; no effect loads.
Sound* gsound_load_sfx_volume(const char*, Object*, int) { return nullptr; }

// STUB: the game's sound has not landed; every sound is heard in full.
int gsound_compute_relative_volume(Object*) { return 0x7FFF; }

// STUB: the game's sound has not landed; nothing plays.
int gsound_play_sfx_callback(Sound*) { return 0; }

// STUB: the game's sound has not landed; there is nothing to delete.
void gsound_delete_sfx(Sound*) {}

// STUB: the game's sound has not landed; no ambient sound plays.
int gsound_ambient_event(Object*, void*) { return 0; }

// STUB: game sound has not landed; nothing plays.
int gsound_background_play(const char*, int, int, int) { return 0; }
int gsound_map_ambient_start() { return 0; }
namespace {

constexpr int kMaxVolume = 0x7FFF;
int g_master_volume = kMaxVolume;

}  // namespace

// STUB: the game's sound has not landed; there is no sound to start.
int gsound_init() { return -1; }
// STUB: the game's sound has not landed; nothing to reset.
void gsound_reset() {}
// STUB: the game's sound has not landed; nothing to end.
void gsound_exit() {}
// STUB: the game's sound has not landed; the effect is recorded, not played.
int gsound_play_sfx_file(const char* name) {
    stub_record("gsound_play_sfx_file(%s)", name != nullptr ? name : "");
    return -1;
}
// STUB: the game's sound has not landed; only the volume is kept.
int gsound_get_master_volume() { return g_master_volume; }
// STUB: the game's sound has not landed; only the volume is kept.
int gsound_set_master_volume(int volume) {
    if (volume < 0 || volume > kMaxVolume) {
        debug_printf("Requested master volume out of range.\n");
        return -1;
    }
    g_master_volume = volume;
    return 0;
}
// STUB: the game's sound has not landed; nothing done.
void gsound_background_play_looped(const char*, int) {}

// STUB: the game's sound has not landed; nothing done.
void gsound_background_stop() {}

namespace {
int g_stub_speech_seconds = 0;
}  // namespace

// STUB: the game's sound has not landed; see gsound.h.
void gsound_stub_set_speech_length(int seconds) { g_stub_speech_seconds = seconds; }

// STUB: the game's sound has not landed; only the speech tests set plays.
int gsound_speech_play(const char*, int, int, int) { return g_stub_speech_seconds > 0 ? 0 : -1; }

// STUB: the game's sound has not landed; only the speech tests set plays.
int gsound_speech_play_preloaded() { return g_stub_speech_seconds > 0 ? 0 : -1; }

// STUB: the game's sound has not landed; nothing done.
void gsound_speech_stop() {}

// STUB: the game's sound has not landed; nothing done.
void gsound_set_speech_callback(void (*)()) {}

namespace {

int g_background_volume = 0x7FFF;
int g_sfx_volume = 0x7FFF;
int g_speech_volume = 0x7FFF;

int stub_store_volume(int volume, int* slot) {
    if (volume < 0 || volume > 0x7FFF) return -1;
    *slot = volume;
    return 0;
}

}  // namespace

// STUB: the game's sound has not landed; only the volume is kept.
int gsound_set_background_volume(int volume) { return stub_store_volume(volume, &g_background_volume); }
// STUB: the game's sound has not landed; only the volume is kept.
int gsound_set_sfx_volume(int volume) { return stub_store_volume(volume, &g_sfx_volume); }
// STUB: the game's sound has not landed; only the volume is kept.
int gsound_set_speech_volume(int volume) { return stub_store_volume(volume, &g_speech_volume); }
// STUB: the game's sound has not landed; the kept volume.
int gsound_get_background_volume() { return g_background_volume; }
// STUB: the game's sound has not landed; the kept volume.
int gsound_get_sfx_volume() { return g_sfx_volume; }
// STUB: the game's sound has not landed; the kept volume.
int gsound_get_speech_volume() { return g_speech_volume; }
// STUB: the game's sound has not landed; no music ends, the call is recorded.
void gsound_set_background_callback(void (*callback)()) {
    stub_record("gsound_set_background_callback(%s)", callback != nullptr ? "f" : "none");
}
// STUB: the game's sound has not landed; the length tests set.
int gsound_speech_length() { return g_stub_speech_seconds; }
