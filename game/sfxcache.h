// The effect cache: the compressed bytes of recently played effects kept in
// memory by tag, and sound-library file hooks that decode effects from there.
// The effect list (game/sfxlist) says which effects exist and their sizes.
#pragma once

#include <cstdint>

struct CacheEntry;

enum { kSfxCacheHandleCount = 4, kSfxCacheMinBytes = 0x40000 };

struct SfxCacheHandle {
    uint8_t in_use;
    CacheEntry* entry;  // locked while the handle is in use
    int32_t tag;
    int32_t decoded_length;
    int32_t file_size;
    int32_t position;  // decoded bytes
    int32_t scratch;
    const unsigned char* data;  // file_size compressed bytes
};

// 0, or non-zero with nothing kept when the cache cannot start (fewer than
// kSfxCacheMinBytes bytes, or no effect list).
int sfxc_init(int bytes, const char* directory);
void sfxc_exit();
// Drops every effect not open.
void sfxc_flush();
int sfxc_is_ready();

// The file hooks.
int sfxc_open(const char* name, int flags);
int sfxc_close(int handle);
// n bytes (fewer at the end), 0 with nothing left, or -1 for a bad handle or
// an effect that decodes short: never a partial count.
int sfxc_read(int handle, void* buffer, unsigned int size);
int sfxc_write(int handle, const void* buffer, unsigned int size);
long sfxc_seek(int handle, long offset, int origin);
long sfxc_tell(int handle);
long sfxc_filelength(int handle);
