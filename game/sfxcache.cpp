/*
 * Serves sound effects through file-like handles, while their compressed bytes sit in a memory
 * cache keyed by tag. Opening turns a name into a tag, locks that tag's block, which size_proc and
 * read_proc help to fill, and holds the lock until the handle is closed. Reading decodes from the
 * locked block, and positions count decoded bytes. sfxc_init must succeed before an open can, and
 * the effect list has to outlive the open handles, since tags are checked against it.
 */
#include "game/sfxcache.h"

#include <algorithm>
#include <cstring>

#include "game/cache.h"
#include "game/gconfig.h"
#include "game/sfxlist.h"
#include "int/audiodecoder.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/memory.h"

namespace {

enum { kDataCompressed = 1 };

bool g_running = false;
int g_debug = 1;
Cache g_cache;
int g_data_mode = kDataCompressed;
SfxCacheHandle g_handles[kSfxCacheHandleCount];

int size_proc(int tag, int* size) { return sfxl_get_file_size(tag, size) == 0 ? 0 : 1; }

// The effect's file must be exactly the size the list gave the block: a
// patched file of another size would overrun it or leave part of it unset.
int read_proc(int tag, int* size, unsigned char* buffer) {
    char* path = nullptr;
    // A failure here leaves no path to free. Past this point the path belongs to this function, so
    // both later outcomes must reach internal_free.
    if (sfxl_get_path(tag, &path) != 0) return 1;
    XFile* file = db_fopen(path, "rb");
    int rc = 1;
    if (file != nullptr) {
        const long length = db_file_length(file);
        if (length != *size) {
            debug_printf("SFXCACHE: %s is %ld bytes, the list says %d\n", path, length, *size);
        } else if (db_fread(buffer, 1, static_cast<size_t>(*size), file) == static_cast<size_t>(*size)) {
            rc = 0;
        }
        db_fclose(file);
    }
    internal_free(path);
    return rc;
}

void free_proc(void* data) { internal_free(data); }

// The tag is checked against the effect list too, so handles stop being valid once the list is
// gone. A position equal to the decoded length is allowed, since that is the end of the effect.
bool valid(int handle) {
    if (handle < 0 || handle >= kSfxCacheHandleCount) return false;
    const SfxCacheHandle& h = g_handles[handle];
    return h.in_use != 0 && h.position <= h.decoded_length && sfxl_tag_is_valid(h.tag);
}

struct MemoryReader {
    const unsigned char* data;
    int32_t size;
    int32_t at;
};

// Feeds the decoder from memory as if from a file: at most what is left, then 0 at the end. The
// index never passes size, so the unsigned difference cannot wrap.
int memory_read(void* data, void* buffer, unsigned int size) {
    MemoryReader* r = static_cast<MemoryReader*>(data);
    const unsigned int left = static_cast<unsigned int>(r->size - r->at);
    const unsigned int n = std::min(size, left);
    std::memcpy(buffer, r->data + r->at, n);
    r->at += static_cast<int32_t>(n);
    return static_cast<int>(n);
}

// Decodes the effect from its start: skip bytes thrown away, then size
// bytes into buffer. false on any shortfall.
bool decode(const SfxCacheHandle& h, int32_t skip, unsigned char* buffer, int32_t size) {
    MemoryReader reader{h.data, h.file_size, 0};
    int channels = 0;
    int rate = 0;
    int samples = 0;
    AudioDecoder* decoder = audioDecoderOpen(memory_read, &reader, &channels, &rate, &samples);
    if (decoder == nullptr) return false;
    bool ok = true;
    int16_t scratch[2048];
    // Skipping means decoding into scratch, which holds 4096 bytes: a skip of 10000 goes as 4096,
    // 4096 and 1808. The cost of a read therefore grows with its position.
    while (ok && skip > 0) {
        const unsigned int n = static_cast<unsigned int>(std::min<int32_t>(skip, sizeof scratch));
        ok = audioDecoderRead(decoder, scratch, n) == static_cast<int>(n);
        skip -= static_cast<int32_t>(n);
    }
    if (ok && size > 0) {
        ok = audioDecoderRead(decoder, reinterpret_cast<int16_t*>(buffer), static_cast<unsigned int>(size)) == size;
    }
    audioDecoderClose(decoder);
    return ok;
}

}  // namespace

int sfxc_init(int bytes, const char* directory) {
    if (g_running) return -1;
    if (config_get_int(&game_config, "sound", "debug_sfxc", &g_debug) != 1) g_debug = 1;
    if (bytes < kSfxCacheMinBytes) return -1;
    // The list is loaded before the cache because size_proc and read_proc look tags up in it.
    if (sfxl_init(directory != nullptr ? directory : "", kSfxListCompressed, g_debug) != 0) {
        if (g_debug) debug_printf("SFXCACHE: no effect list\n");
        return -1;
    }
    std::memset(g_handles, 0, sizeof g_handles);
    std::memset(&g_cache, 0, sizeof g_cache);
    // A cache that cannot start takes the list down again, so the module is left as stopped as
    // before the call.
    if (cache_init(&g_cache, size_proc, read_proc, free_proc, bytes) != 1) {
        sfxl_exit();
        return -1;
    }
    g_running = true;
    return 0;
}

void sfxc_exit() {
    if (!g_running) return;
    // Handles are closed first: sfxc_close needs the cache for the unlock and the list to accept
    // the tag.
    for (int i = 0; i < kSfxCacheHandleCount; ++i) {
        if (g_handles[i].in_use) sfxc_close(i);
    }
    cache_exit(&g_cache);
    sfxl_exit();
    g_running = false;
}

void sfxc_flush() {
    if (g_running) cache_flush(&g_cache);
}

int sfxc_is_ready() { return g_running ? 1 : 0; }

int sfxc_open(const char* name, int) {
    if (!g_running) return -1;
    int tag = 0;
    if (sfxl_name_to_tag(name, &tag) != 0) return -1;
    // The slot is found before the lock is taken, so running out of handles leaves no block
    // locked.
    int handle = 0;
    while (handle < kSfxCacheHandleCount && g_handles[handle].in_use) ++handle;
    if (handle == kSfxCacheHandleCount) return -1;
    void* data = nullptr;
    CacheEntry* entry = nullptr;
    if (cache_lock(&g_cache, tag, &data, &entry) != 1) return -1;
    SfxCacheHandle& h = g_handles[handle];
    h = SfxCacheHandle{};
    h.in_use = 1;
    h.entry = entry;
    h.tag = tag;
    sfxl_get_decoded_length(tag, &h.decoded_length);
    sfxl_get_file_size(tag, &h.file_size);
    h.data = static_cast<const unsigned char*>(data);
    return handle;
}

int sfxc_close(int handle) {
    if (!valid(handle)) return -1;
    SfxCacheHandle& h = g_handles[handle];
    // The unlock has to come before the slot is wiped, which loses the entry pointer.
    cache_unlock(&g_cache, h.entry);
    h = SfxCacheHandle{};
    return 0;
}

int sfxc_read(int handle, void* buffer, unsigned int size) {
    if (!valid(handle)) return -1;
    if (size == 0) return 0;
    SfxCacheHandle& h = g_handles[handle];
    const int32_t left = h.decoded_length - h.position;
    if (left <= 0) return 0;
    const int32_t n = static_cast<int32_t>(std::min<unsigned int>(size, static_cast<unsigned int>(left)));
    if (g_data_mode == kDataCompressed) {
        // Each read opens a new decoder and skips to the position. No decoder state lives in the
        // handle, so a seek only has to change the position.
        if (!decode(h, h.position, static_cast<unsigned char*>(buffer), n)) return -1;
    } else {
        if (h.position + n > h.file_size) return -1;
        std::memcpy(buffer, h.data + h.position, static_cast<size_t>(n));
    }
    // Moved only after success, so a failed read leaves the position where it was.
    h.position += n;
    return n;
}

int sfxc_write(int, const void*, unsigned int) { return -1; }

long sfxc_seek(int handle, long offset, int origin) {
    if (!valid(handle)) return -1;
    SfxCacheHandle& h = g_handles[handle];
    long base = 0;
    switch (origin) {
        case 0: base = 0; break;
        case 1: base = h.position; break;
        case 2: base = h.decoded_length; break;
        default: return -1;
    }
    long target = 0;
    // Seeking past the end stops at the end, but seeking before the start fails and leaves the
    // position alone. With length 1000 and position 600, origin 1 and offset 500 give 1000, while
    // offset -700 gives -1. Comparing against the room left avoids adding a huge offset to the
    // base.
    if (offset >= 0) {
        target = offset >= h.decoded_length - base ? h.decoded_length : base + offset;
    } else {
        if (offset < -base) return -1;
        target = base + offset;
    }
    h.position = static_cast<int32_t>(target);
    return target;
}

long sfxc_tell(int handle) { return valid(handle) ? g_handles[handle].position : -1; }

long sfxc_filelength(int handle) { return valid(handle) ? g_handles[handle].decoded_length : 0; }
