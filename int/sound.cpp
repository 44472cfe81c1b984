/*
 * Plays sounds through DirectSound buffers, either loaded whole or streamed from a file through a
 * ring of chunks. After soundInit, a sound goes from soundAllocate through soundLoad to soundPlay,
 * and soundContinue must then be called again and again, because it refills streams and notices
 * that a sound has ended. Fades are stepped by a multimedia timer on its own thread, so public
 * calls share one recursive lock. Callbacks run inside that lock and may delete sounds; a deleted
 * record is kept until the outermost call returns. Result codes are stored for soundError.
 */
#include "int/sound.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/plat_file.h"
#include "plib/debug.h"
#include "plib/zeb/winmain.h"

// One sound: its file hooks, its DirectSound buffer and, for streams, the state of the ring. It
// stays linked in g_sounds from soundAllocate until delete_sound. Positions, lengths and limits
// are in bytes, and chunk_count times chunk_size is the size of a loaded stream's buffer.
struct Sound {
    SoundOpenFunc open;
    SoundCloseFunc close;
    SoundReadFunc read;
    SoundWriteFunc write;
    SoundSeekFunc seek;
    SoundTellFunc tell;
    SoundFileLengthFunc filelength;
    int handle;  // -1 while no file is open
    uint8_t* stream_buffer;  // one chunk (streams)
    DirectSoundBuffer* buffer;
    DSBUFFERDESC desc;
    WAVEFORMATEX format;
    // The caller's SOUND_FORMAT_ bits and the library's own kFormat bits share this word, so their
    // values must not overlap.
    int format_flags;
    int status;
    int type;
    int paused_position;
    // 0 to 0x7fff, before the master volume is applied.
    int volume;
    int loop_count;  // -1 without end
    int loop_start;
    int loop_end;
    int min_chunks;
    int file_length;
    // For a stream, the position in the data reached at the last refill, taken back by file_length
    // when it passes the end.
    int bytes_played;
    int read_limit;
    int next_chunk;  // the oldest chunk whose data has been played
    // Buffer offset of the play cursor at the last refill; the distance from it to the cursor now
    // is what has been played since.
    int last_cursor;
    int chunk_count;  // the stream's own: fewer for a file shorter than the buffer
    int chunk_size;
    // Taken out before SOUND_EVENT_DONE is sent, so that event arrives at most once for each time
    // a callback is set.
    SoundCallback callback;
    void* callback_data;
    SoundDeleteCallback delete_callback;
    void* delete_data;
    Sound* next;
    Sound* prev;
    // The buffer was just filled from the start of the data: playing it
    // starts the refills from where it plays.
    bool fresh;
    // Deleted: out of the list, its record kept until the outermost call
    // returns, so that callbacks that delete sounds leave nothing dangling.
    bool deleted;
    Sound* next_deleted;
};

namespace {

// Format flags kept by the library itself.
constexpr int kFormatOneShot = 0x100;
// The data has run out, and fill_chunk writes only zeros from here on.
constexpr int kFormatEndWritten = 0x200;
// A one-shot stream has played its whole length, so soundContinue ends it although the ring still
// runs.
constexpr int kFormatFinished = 0x80;

// Status flags.
constexpr int kStatusDone = 0x01;
// A sound that ran out by itself keeps this bit until soundContinue notices the end or the sound
// is stopped.
constexpr int kStatusPlaying = 0x02;
constexpr int kStatusFading = 0x04;
constexpr int kStatusPaused = 0x08;

// A running or spare fade. Active records are linked both ways in g_fades, spare ones only by next
// in g_free_fades, and soundClose is what frees them. step is the signed change of volume for one
// timer tick; start is the volume the fade began at, put back after a fade that ends in a pause.
struct SoundFade {
    Sound* sound;
    int step;
    int target;
    int start;
    int current;
    int pause_at_end;
    SoundFade* prev;
    SoundFade* next;
    bool active;
};

// Indexed by result code, so the order must follow the SOUND_ codes, with the text for SOUND_ERROR
// last because soundError clamps to it.
const char* const kErrors[] = {
    "sound: No error",
    "sound: SOS driver not loaded",
    "sound: SOS invalid pointer",
    "sound: SOS detect initialized",
    "sound: SOS fail on file open",
    "sound: SOS memory fail",
    "sound: SOS invalid driver ID",
    "sound: SOS no driver found",
    "sound: SOS detection failure",
    "sound: SOS driver loaded",
    "sound: SOS invalid handle",
    "sound: SOS no handles",
    "sound: SOS paused",
    "sound: SOS not paused",
    "sound: SOS invalid data",
    "sound: SOS drv file fail",
    "sound: SOS invalid port",
    "sound: SOS invalid IRQ",
    "sound: SOS invalid DMA",
    "sound: SOS invalid DMA IRQ",
    "sound: no device",
    "sound: not initialized",
    "sound: no sound",
    "sound: function not supported",
    "sound: no buffers available",
    "sound: file not found",
    "sound: already playing",
    "sound: not playing",
    "sound: already paused",
    "sound: not paused",
    "sound: invalid handle",
    "sound: no memory available",
    "sound: unknown error",
};

void* default_malloc(uint32_t size) { return std::malloc(size); }
void* default_realloc(void* block, int32_t size) { return std::realloc(block, size_t(size)); }
void default_free(void* block) { std::free(block); }

// The default file hooks: plain files of the platform, handles their places.
std::vector<PlatFile*> g_plain_files;

// NULL for a handle out of range or already closed, which the hooks below turn into -1.
PlatFile* plain_file(int handle) {
    if (handle < 0 || size_t(handle) >= g_plain_files.size()) return nullptr;
    return g_plain_files[size_t(handle)];
}

// Bit 0 opens for writing anew and bit 1 for reading and writing; soundLoad passes 0x200, which
// has neither and so only reads. The slot of a closed file is used again before the list grows, so
// a handle must not be kept past its close.
int plain_open(const char* name, int flags) {
    const char* mode = (flags & 0x01) != 0 ? "wb" : (flags & 0x02) != 0 ? "r+b" : "rb";
    PlatFile* file = plat_fopen(name, mode);
    if (file == nullptr) return -1;
    for (size_t i = 0; i < g_plain_files.size(); ++i) {
        if (g_plain_files[i] == nullptr) {
            g_plain_files[i] = file;
            return int(i);
        }
    }
    g_plain_files.push_back(file);
    return int(g_plain_files.size() - 1);
}

int plain_close(int handle) {
    PlatFile* file = plain_file(handle);
    if (file == nullptr) return -1;
    g_plain_files[size_t(handle)] = nullptr;
    return plat_fclose(file);
}

int plain_read(int handle, void* buffer, unsigned int size) {
    PlatFile* file = plain_file(handle);
    return file == nullptr ? -1 : int(plat_fread(buffer, 1, size, file));
}

int plain_write(int handle, const void* buffer, unsigned int size) {
    PlatFile* file = plain_file(handle);
    return file == nullptr ? -1 : int(plat_fwrite(buffer, 1, size, file));
}

long plain_seek(int handle, long offset, int origin) {
    PlatFile* file = plain_file(handle);
    if (file == nullptr || plat_fseek(file, offset, origin) != 0) return -1;
    return plat_ftell(file);
}

long plain_tell(int handle) {
    PlatFile* file = plain_file(handle);
    return file == nullptr ? -1 : plat_ftell(file);
}

long plain_filelength(int handle) {
    PlatFile* file = plain_file(handle);
    return file == nullptr ? -1 : plat_filelength(file);
}

const char* name_unchanged(const char* name) { return name; }

// One lock covers every public call and the whole fade tick, which runs on
// the timer's thread; callbacks run under it and may call back in.
std::recursive_mutex g_lock;
int g_depth = 0;
Sound* g_deleted = nullptr;

DirectSound* g_ds = nullptr;
DirectSoundBuffer* g_primary = nullptr;
bool g_initialized = false;
bool g_fades_available = false;
int g_rate = 0;
int g_chunk_size = 0;
int g_chunk_count = 0;
int g_master = 0x7fff;
int g_last_error = 0;
Sound* g_sounds = nullptr;

MemMallocFunc g_malloc = default_malloc;
MemReallocFunc g_realloc = default_realloc;
MemFreeFunc g_free = default_free;

// soundAllocate copies these into each new sound, so a change does not reach sounds that exist
// already.
SoundOpenFunc g_default_open = plain_open;
SoundCloseFunc g_default_close = plain_close;
SoundReadFunc g_default_read = plain_read;
SoundWriteFunc g_default_write = plain_write;
SoundSeekFunc g_default_seek = plain_seek;
SoundTellFunc g_default_tell = plain_tell;
SoundFileLengthFunc g_default_filelength = plain_filelength;
const char* (*g_name_hook)(const char*) = name_unchanged;

SoundFade* g_fades = nullptr;       // active
SoundFade* g_free_fades = nullptr;  // for reuse
UINT g_fade_timer = 0;              // 0 while no timer runs

void free_deleted() {
    while (g_deleted != nullptr) {
        Sound* s = g_deleted;
        g_deleted = s->next_deleted;
        if (s->stream_buffer != nullptr) g_free(s->stream_buffer);
        g_free(s);
    }
}

// Held by every public call: the lock, and the count of calls under way, so
// that deleted records are freed only when the outermost one returns.
class Entry {
 public:
    Entry() : held_(g_lock) { ++g_depth; }
    ~Entry() {
        // This runs before held_ lets go of the lock. If soundContinueAll calls soundContinue and
        // a callback there calls soundDelete, the depth is 3, and the record is freed when
        // soundContinueAll returns.
        if (--g_depth == 0) free_deleted();
    }
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

 private:
    std::lock_guard<std::recursive_mutex> held_;
};

int result(int code) {
    g_last_error = code;
    return code;
}

// What a query answers when it cannot look.
int query_failed(int code) {
    result(code);
    return 0;
}

// 0 when the sound can be worked on (with a buffer when one is needed).
int check(const Sound* s, bool needs_buffer) {
    // The pointer is not touched before the library is known to be initialised. A deleted record
    // can be tested only while a call that was under way at its deletion has not returned; after
    // that its memory is gone.
    if (!g_initialized) return SOUND_NOT_INITIALIZED;
    if (s == nullptr || s->deleted) return SOUND_NO_SOUND;
    if (needs_buffer && s->buffer == nullptr) return SOUND_NO_SOUND;
    return 0;
}

// The live sounds as they stand, for walks whose callbacks may delete any.
std::vector<Sound*> snapshot() {
    // The pointers stay readable while the caller's Entry lives, but each has to be tested for
    // deleted before use. Sounds allocated during the walk are not in the copy.
    std::vector<Sound*> all;
    for (Sound* s = g_sounds; s != nullptr; s = s->next) all.push_back(s);
    return all;
}

int read_clamped(Sound* s, uint8_t* buffer, int bytes) {
    if (s->read == nullptr || s->handle == -1 || bytes <= 0) return 0;
    // A hook may report -1 for an error, or more than was asked; callers get 0 to bytes and can
    // add it to an offset.
    int got = s->read(s->handle, buffer, unsigned(bytes));
    return std::clamp(got, 0, bytes);
}

void seek_file(Sound* s, long offset) {
    if (s->seek != nullptr && s->handle != -1) s->seek(s->handle, offset, 0);
}

// One-shot streams carry SOUND_FORMAT_LOOPING too, because their ring has to go round, so that bit
// alone does not tell that the sound repeats.
bool looping_file(const Sound* s) {
    return (s->format_flags & SOUND_FORMAT_LOOPING) != 0 &&
           (s->format_flags & kFormatOneShot) == 0;
}

HRESULT lock_buffer(Sound* s, DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2,
                    DWORD* n2, DWORD flags) {
    HRESULT hr = s->buffer->Lock(offset, bytes, p1, n1, p2, n2, flags);
    if (hr == DSERR_BUFFERLOST) {
        s->buffer->Restore();
        hr = s->buffer->Lock(offset, bytes, p1, n1, p2, n2, flags);
    }
    return hr;
}

// Copies bytes to offset within a locked span of two parts.
void copy_into(const uint8_t* src, int bytes, int offset, void* p1, DWORD n1, void* p2,
               DWORD n2) {
    // With n1 = 100, offset = 80 and 50 bytes, 20 go to the end of the first part and 30 to the
    // start of the second. With offset = 120 all 50 start at byte 20 of the second.
    int first = std::clamp(int(n1) - offset, 0, bytes);
    if (first > 0) std::memcpy(static_cast<uint8_t*>(p1) + offset, src, size_t(first));
    if (first == bytes) return;
    if (p2 == nullptr) {
        debug_printf("Hm, no second write pointer, but buffer not big enough, this shouldn't "
                     "happen\n");
        return;
    }
    int at = std::max(0, offset - int(n1));
    int rest = std::min(bytes - first, int(n2) - at);
    if (rest > 0) std::memcpy(static_cast<uint8_t*>(p2) + at, src + first, size_t(rest));
}

// The next chunk of the file into the stream buffer: at the end a looping
// file starts again from its loop start (one loop event each time, counted
// in loops), anything else is filled up with zeros and marked ended.
void fill_chunk(Sound* s, int* loops) {
    uint8_t* b = s->stream_buffer;
    const int chunk = s->chunk_size;
    if ((s->format_flags & kFormatEndWritten) != 0) {
        std::memset(b, 0, size_t(chunk));
        return;
    }
    int n = read_clamped(s, b, chunk);
    // One chunk can take several loops: with 300 bytes of data, loop start 0 and a chunk of 1000,
    // the reads give 300, 300, 300 and 100, which makes three loop events.
    while (n < chunk && looping_file(s)) {
        if (s->loop_count == 0) {
            // The loops are used up: the rest plays once, and the stream ends
            // by itself as a one-shot stream does.
            s->loop_start = 0;
            s->loop_end = -1;
            // From here looping_file is false, so the end is marked below and refill watches for
            // the whole length having played.
            s->format_flags |= kFormatOneShot;
            break;
        }
        seek_file(s, s->loop_start);
        ++*loops;
        if (s->loop_count > 0) --s->loop_count;
        int more = read_clamped(s, b + n, chunk - n);
        if (more == 0) break;  // nothing after the loop start
        n += more;
    }
    if (n < chunk) {
        std::memset(b + n, 0, size_t(chunk - n));
        // A looping file whose loop start gave no data is not marked ended; this chunk is padded
        // and the next one tries again.
        if (!looping_file(s)) s->format_flags |= kFormatEndWritten;
    }
}

void fire_loops(Sound* s, int loops) {
    // Both tests are repeated for each event, because the callback may delete the sound or clear
    // the callback.
    for (; loops > 0 && !s->deleted && s->callback != nullptr; --loops) {
        s->callback(s->callback_data, SOUND_EVENT_LOOPED);
    }
}

int buffer_bytes(const Sound* s) { return s->chunk_count * s->chunk_size; }

// Keeps a stream's ring ahead of the play cursor. It works out how far the cursor moved, adds that
// to bytes_played, and writes new data over the chunks from next_chunk up to, but not including,
// the one now playing. It has to run more than once per turn of the ring, since a full turn
// between two calls looks like no movement.
void refill(Sound* s) {
    if ((s->format_flags & kFormatFinished) != 0 || s->chunk_count <= 0) return;
    DWORD play = 0, write = 0;
    if (s->buffer->GetCurrentPosition(&play, &write) != DS_OK) return;
    const int total = buffer_bytes(s);
    const int cursor = int(play) % total;
    // The remainder can be negative, hence the added total: with a ring of 4000, last_cursor 3500
    // and cursor 500 it is -3000, which becomes 1000 bytes played.
    s->bytes_played += ((cursor - s->last_cursor) % total + total) % total;
    if ((s->format_flags & kFormatOneShot) != 0 && s->bytes_played >= s->file_length) {
        s->format_flags |= kFormatFinished | kFormatEndWritten;
    }
    s->last_cursor = cursor;
    // Turns the running count into a position within the data; the test on file_length keeps a
    // length of 0 from looping for ever.
    while (s->file_length > 0 && s->bytes_played > s->file_length) {
        s->bytes_played -= s->file_length;
    }

    const int chunk = s->chunk_size;
    const int play_chunk = cursor / chunk;
    if (play_chunk == s->next_chunk) return;
    // With 4 chunks, next_chunk 3 and the cursor in chunk 1, (1 - 3 + 4) % 4 = 2 chunks are free:
    // 3 and 0.
    int free_chunks = (play_chunk - s->next_chunk + s->chunk_count) % s->chunk_count;
    if (int64_t(free_chunks) * chunk >= s->read_limit) {
        // Rounded up: a limit of 2500 with chunks of 1000 allows 3. A limit of 0 allows none, and
        // the test below then ends the refill.
        free_chunks = int((int64_t(s->read_limit) + chunk - 1) / chunk);
    }
    if (free_chunks < s->min_chunks) return;

    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // The span may run past the end of the buffer, in which case the lock gives the rest as a
    // second part from its start.
    if (lock_buffer(s, DWORD(s->next_chunk * chunk), DWORD(free_chunks * chunk), &p1, &n1, &p2,
                    &n2, 0) != DS_OK) {
        return;
    }
    int locked = int(n1 + n2);
    if (locked != free_chunks * chunk) {
        debug_printf("locked memory region not big enough, wanted %d (%d * %d), got %d (%d + %d)\n",
                     free_chunks * chunk, free_chunks, chunk, locked, int(n1), int(n2));
        debug_printf("Resetting readBuffers from %d to %d\n", free_chunks, locked / chunk);
        free_chunks = locked / chunk;
        if (free_chunks < s->min_chunks) {
            debug_printf("No longer above read buffer size, returning\n");
            s->buffer->Unlock(p1, n1, p2, n2);
            return;
        }
    }
    int loops = 0;
    for (int i = 0; i < free_chunks; ++i) {
        fill_chunk(s, &loops);
        copy_into(s->stream_buffer, chunk, i * chunk, p1, n1, p2, n2);
    }
    s->buffer->Unlock(p1, n1, p2, n2);
    // Only the chunks written move on: those the read limit held back are
    // written at the next service, not skipped.
    s->next_chunk = (s->next_chunk + free_chunks) % s->chunk_count;
    // Loop events come once the buffer is consistent again, since the
    // callback may delete this sound.
    fire_loops(s, loops);
}

int attenuation_of(const Sound* s) {
    return soundVolumeToAttenuation(int(int64_t(s->volume) * g_master / 0x7fff));
}

// Fills the sound's buffer from where the file stands, for a first load and for rewinding a
// stream. Data goes through a temporary block, so the buffer is not locked while the file is read.
// A memory sound then has no more use for its file, which is closed; a stream keeps it open for
// refill.
int prepare(Sound* s) {
    long length = s->filelength != nullptr ? s->filelength(s->handle) : 0;
    length = std::clamp<long>(length, 0, INT_MAX);
    s->file_length = int(length);
    int64_t size;
    if ((s->type & SOUND_TYPE_STREAMING) != 0) {
        if ((s->format_flags & SOUND_FORMAT_LOOPING) == 0) {
            // The ring has to go round even for a sound heard once; kFormatOneShot records that it
            // must end.
            s->format_flags |= SOUND_FORMAT_LOOPING | kFormatOneShot;
        }
        if (s->chunk_size <= 0) return SOUND_ERROR;
        int64_t whole = int64_t(g_chunk_count) * s->chunk_size;
        // With 4 chunks of 1000, a file of 2500 bytes gets a buffer of 3000 and a chunk_count of
        // 3, a file of 9000 the full 4000. An empty file gives 0, which is refused below.
        size = length > whole ? whole : (length + s->chunk_size - 1) / s->chunk_size * s->chunk_size;
        s->chunk_count = int(size / s->chunk_size);
    } else {
        s->type = (s->type & ~(SOUND_TYPE_MEMORY | SOUND_TYPE_STREAMING)) | SOUND_TYPE_MEMORY;
        size = length;
    }
    if (size <= 0 || size > INT_MAX) return SOUND_ERROR;
    uint8_t* data = static_cast<uint8_t*>(g_malloc(uint32_t(size)));
    if (data == nullptr) return SOUND_NO_MEMORY;
    int got = read_clamped(s, data, int(size));
    if (got < size) {
        if (looping_file(s) && got > 0) {
            // The gap is filled by repeating what was read: 2500 bytes in a buffer of 3000 are
            // followed by their own first 500.
            for (int64_t i = got; i < size; i += got) {
                std::memcpy(data + i, data, size_t(std::min<int64_t>(got, size - i)));
            }
        } else {
            // Nothing read cannot be repeated: silence instead.
            std::memset(data + got, 0, size_t(size - got));
        }
    }
    int code = 0;
    if (s->buffer == nullptr) {
        s->desc.dwBufferBytes = DWORD(size);
        s->desc.lpwfxFormat = &s->format;
        if (g_ds->CreateSoundBuffer(&s->desc, &s->buffer, nullptr) != DS_OK) {
            s->buffer = nullptr;
            code = SOUND_ERROR;
        }
    }
    if (code == 0) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        if (lock_buffer(s, 0, DWORD(size), &p1, &n1, &p2, &n2, DSBLOCK_FROMWRITECURSOR) != DS_OK) {
            code = SOUND_ERROR;
        } else {
            copy_into(data, int(size), 0, p1, n1, p2, n2);
            if (s->buffer->Unlock(p1, n1, p2, n2) != DS_OK) code = SOUND_ERROR;
        }
    }
    g_free(data);
    if (code != 0) return code;
    s->fresh = true;
    if ((s->type & SOUND_TYPE_MEMORY) != 0) {
        if (s->close != nullptr) s->close(s->handle);
        // delete_sound closes any handle that is not -1, so the closed one must not stay here.
        s->handle = -1;
    } else if (s->stream_buffer == nullptr) {
        s->stream_buffer = static_cast<uint8_t*>(g_malloc(uint32_t(s->chunk_size)));
        if (s->stream_buffer == nullptr) return SOUND_NO_MEMORY;
    }
    return 0;
}

// A memory sound only needs its cursor back. A stream's ring holds later data by now, so the file
// goes back to its start, the counters are cleared and prepare fills the ring again; the seek has
// to come first, as prepare reads from where the file stands.
int rewind_sound(Sound* s) {
    if ((s->type & SOUND_TYPE_STREAMING) != 0) {
        seek_file(s, 0);
        s->next_chunk = 0;
        s->last_cursor = 0;
        s->bytes_played = 0;
        s->format_flags &= ~(kFormatFinished | kFormatEndWritten);
        if (s->buffer->SetCurrentPosition(0) != DS_OK) return SOUND_ERROR;
        int code = prepare(s);
        if (code != 0) return code;
    } else if (s->buffer->SetCurrentPosition(0) != DS_OK) {
        return SOUND_ERROR;
    }
    s->status &= ~kStatusDone;
    return 0;
}

int play_sound(Sound* s) {
    if ((s->status & kStatusDone) != 0) {
        int code = rewind_sound(s);
        if (code != 0) return code;
    }
    // Set at each start, because a volume given before the buffer existed, or put back by
    // soundFadeTick, is only in the record.
    s->buffer->SetVolume(attenuation_of(s));
    DWORD flags = (s->format_flags & SOUND_FORMAT_LOOPING) != 0 ? DWORD(DSBPLAY_LOOPING) : 0u;
    if (s->buffer->Play(0, 0, flags) != DS_OK) return SOUND_ERROR;
    if (s->fresh) {
        // A resumed or repositioned stream keeps its refill state.
        DWORD play = 0, write = 0;
        if (s->buffer->GetCurrentPosition(&play, &write) == DS_OK && s->chunk_size > 0) {
            s->next_chunk = int(play) / s->chunk_size;
        }
        s->fresh = false;
    }
    s->status |= kStatusPlaying;
    return 0;
}

int stop_sound(Sound* s) {
    if ((s->status & kStatusPlaying) == 0) return SOUND_NOT_PLAYING;
    if (s->buffer->Stop() != DS_OK) return SOUND_ERROR;
    s->status &= ~kStatusPlaying;
    return 0;
}

SoundFade* fade_of(const Sound* s) {
    for (SoundFade* f = g_fades; f != nullptr; f = f->next) {
        if (f->sound == s) return f;
    }
    return nullptr;
}

// Moves an active record to the free list (once, whoever asks first).
void release_fade(SoundFade* f) {
    if (!f->active) return;
    if (f->prev != nullptr) f->prev->next = f->next;
    if (f->next != nullptr) f->next->prev = f->prev;
    if (g_fades == f) g_fades = f->next;
    f->active = false;
    if (f->sound != nullptr) f->sound->status &= ~kStatusFading;
    f->prev = nullptr;
    f->next = g_free_fades;
    g_free_fades = f;
}

void unlink_sound(Sound* s) {
    if (s->prev != nullptr) s->prev->next = s->next;
    if (s->next != nullptr) s->next->prev = s->prev;
    if (g_sounds == s) g_sounds = s->next;
    s->prev = s->next = nullptr;
}

// Stops and detaches the sound, but leaves its memory to free_deleted. The deleted mark comes
// first, so a callback that deletes this sound again finds the work done. Each callback is cleared
// before it is called, so neither can run twice, and SOUND_EVENT_DONE goes out for any sound with
// a buffer and a callback, playing or not.
void delete_sound(Sound* s) {
    s->deleted = true;
    unlink_sound(s);
    if (s->handle != -1) {
        if (s->close != nullptr) s->close(s->handle);
        s->handle = -1;
    }
    if (SoundFade* f = fade_of(s)) release_fade(f);
    if (s->buffer != nullptr) {
        if ((s->status & kStatusPlaying) != 0) s->buffer->Stop();
        s->status &= ~kStatusPlaying;
        SoundCallback callback = s->callback;
        s->callback = nullptr;
        if (callback != nullptr) callback(s->callback_data, SOUND_EVENT_DONE);
        s->buffer->Release();
        s->buffer = nullptr;
    }
    SoundDeleteCallback on_delete = s->delete_callback;
    s->delete_callback = nullptr;
    if (on_delete != nullptr) on_delete(s->delete_data);
    s->next_deleted = g_deleted;
    g_deleted = s;
}

void fade_timer(UINT id, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    Entry entry;
    // A tick that was on its way when its timer was killed does nothing.
    if (g_fade_timer == 0 || id != g_fade_timer) return;
    soundFadeTick();
}

const char* create_error_name(HRESULT hr) {
    switch (hr) {
        case DSERR_UNSUPPORTED:
            return "DSERR_UNSUPPORTED";
        case DSERR_NOAGGREGATION:
            return "DSERR_NOAGGREGATION";
        case DSERR_OUTOFMEMORY:
            return "DSERR_OUTOFMEMORY";
        case DSERR_INVALIDPARAM:
            return "DSERR_INVALIDPARAM";
        case DSERR_ALLOCATED:
            return "DSERR_ALLOCATED";
        case DSERR_BADFORMAT:
            return "DSERR_BADFORMAT";
        case DSERR_UNINITIALIZED:
            return "DSERR_UNINITIALIZED";
        default:
            return "unknown error";
    }
}

const char* set_format_error_name(HRESULT hr) {
    switch (hr) {
        case DSERR_UNSUPPORTED:
            return "DSERR_UNSUPPORTED";
        case DSERR_OUTOFMEMORY:
            return "DSERR_OUTOFMEMORY";
        case DSERR_INVALIDPARAM:
            return "DSERR_INVALIDPARAM";
        case DSERR_INVALIDCALL:
            return "DSERR_INVALIDCALL";
        case DSERR_PRIOLEVELNEEDED:
            return "DSERR_PRIOLEVELNEEDED";
        case DSERR_BADFORMAT:
            return "DSERR_BADFORMAT";
        default:
            return "unknown error";
    }
}

void set_primary_format(const DSCAPS& caps, int rate) {
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.wBitsPerSample = (caps.dwFlags & DSCAPS_PRIMARY16BIT) != 0 ? 16 : 8;
    f.nChannels = (caps.dwFlags & DSCAPS_PRIMARYSTEREO) != 0 ? 2 : 1;
    f.nSamplesPerSec = DWORD(rate);
    // Two channels of 16 bits make 4 bytes a frame; at a rate of 22050 that is 88200 bytes a
    // second.
    f.nBlockAlign = WORD(f.nChannels * f.wBitsPerSample / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    debug_printf("soundInit: Setting primary buffer to: %d bit, %d channels, %d rate\n",
                 f.wBitsPerSample, f.nChannels, rate);
    HRESULT hr = g_primary->SetFormat(&f);
    if (hr != DS_OK) {
        debug_printf("soundInit: Couldn't change rate to %d\n", rate);
        debug_printf("%s:%s\n", "SetFormat", set_format_error_name(hr));
        return;
    }
    WAVEFORMATEX now = {};
    if (g_primary->GetFormat(&now, sizeof now, nullptr) != DS_OK) {
        debug_printf("soundInit: Couldn't read new settings\n");
        return;
    }
    debug_printf("soundInit: Primary buffer settings set to: %d bit, %d channels, %d rate\n",
                 now.wBitsPerSample, now.nChannels, int(now.nSamplesPerSec));
}

}  // namespace

// NULL restores the C library's function. A block is freed with whatever hook is set at that time,
// so the hooks have to be in place before the first sound is allocated.
void soundSetMemoryHooks(MemMallocFunc malloc_func, MemReallocFunc realloc_func,
                         MemFreeFunc free_func) {
    Entry entry;
    g_malloc = malloc_func != nullptr ? malloc_func : default_malloc;
    g_realloc = realloc_func != nullptr ? realloc_func : default_realloc;
    g_free = free_func != nullptr ? free_func : default_free;
}

// Opens the device and sets the defaults for new sounds: the rate in samples a second, and a
// stream ring of chunk_count chunks of chunk_size bytes. Once initialised, a further call returns
// 0 and ignores its arguments. A missing device is returned to the caller as an error, while a
// missing primary buffer ends the program.
int soundInit(int, int chunk_count, int, int chunk_size, int rate) {
    Entry entry;
    if (g_initialized) return result(0);
    DirectSound* ds = nullptr;
    if (winmain_direct_sound_create == nullptr ||
        winmain_direct_sound_create(nullptr, &ds, nullptr) != DS_OK || ds == nullptr) {
        return result(SOUND_SOS_DETECTION_FAILURE);
    }
    if (ds->SetCooperativeLevel(winmain_window, DSSCL_EXCLUSIVE) != DS_OK) {
        ds->Release();
        return result(SOUND_ERROR);
    }
    g_ds = ds;
    g_rate = rate;
    g_chunk_size = chunk_size;
    g_chunk_count = chunk_count;
    g_initialized = true;
    g_fades_available = true;

    DSBUFFERDESC desc = {sizeof desc, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    HRESULT hr = g_ds->CreateSoundBuffer(&desc, &g_primary, nullptr);
    if (hr != DS_OK) {
        debug_printf("%s:%s\n", "CreateSoundBuffer", create_error_name(hr));
        std::exit(1);
    }
    DSCAPS caps = {};
    caps.dwSize = sizeof caps;
    if (g_ds->GetCaps(&caps) != DS_OK) {
        debug_printf("soundInit: Error getting primary buffer parameters\n");
    } else {
        set_primary_format(caps, rate);
        if ((caps.dwFlags & DSCAPS_EMULDRIVER) != 0) {
            debug_printf("soundInit: using DirectSound emulated drivers\n");
        }
    }
    g_master = 0x7fff;
    return result(0);
}

void soundClose() {
    Entry entry;
    if (!g_initialized) return;
    // The sounds go first, while the device their buffers belong to still exists and their
    // callbacks can still use the library.
    for (Sound* s : snapshot()) {
        if (!s->deleted) delete_sound(s);
    }
    if (g_fade_timer != 0) {
        // With the id cleared as well, a tick that is waiting for the lock returns without doing
        // anything.
        timeKillEvent(g_fade_timer);
        g_fade_timer = 0;
    }
    while (g_fades != nullptr) release_fade(g_fades);
    while (g_free_fades != nullptr) {
        SoundFade* f = g_free_fades;
        g_free_fades = f->next;
        g_free(f);
    }
    if (g_primary != nullptr) g_primary->Release();
    g_primary = nullptr;
    if (g_ds != nullptr) g_ds->Release();
    g_ds = nullptr;
    g_initialized = false;
    g_fades_available = false;
    g_last_error = 0;
}

DirectSound* soundGetDirectSound() {
    Entry entry;
    return g_initialized ? g_ds : nullptr;
}

// NULL leaves the present hook in place, where soundSetMemoryHooks would restore the default.
int soundSetDefaultFileIO(SoundOpenFunc open, SoundCloseFunc close, SoundReadFunc read,
                          SoundWriteFunc write, SoundSeekFunc seek, SoundTellFunc tell,
                          SoundFileLengthFunc filelength) {
    Entry entry;
    if (open != nullptr) g_default_open = open;
    if (close != nullptr) g_default_close = close;
    if (read != nullptr) g_default_read = read;
    if (write != nullptr) g_default_write = write;
    if (seek != nullptr) g_default_seek = seek;
    if (tell != nullptr) g_default_tell = tell;
    if (filelength != nullptr) g_default_filelength = filelength;
    return result(0);
}

// Makes a record with the default hooks, a mono format at the library's rate, full volume and no
// buffer yet. soundLoad creates the buffer, so format changes such as soundSetChannels have to
// come before it.
Sound* soundAllocate(int type, int format) {
    Entry entry;
    if (!g_initialized) {
        result(SOUND_NOT_INITIALIZED);
        return nullptr;
    }
    Sound* s = static_cast<Sound*>(g_malloc(sizeof(Sound)));
    if (s == nullptr) {
        result(SOUND_NO_MEMORY);
        return nullptr;
    }
    std::memset(s, 0, sizeof *s);
    s->open = g_default_open;
    s->close = g_default_close;
    s->read = g_default_read;
    s->write = g_default_write;
    s->seek = g_default_seek;
    s->tell = g_default_tell;
    s->filelength = g_default_filelength;
    s->handle = -1;
    s->type = type;
    s->format_flags = format | SOUND_FORMAT_VOLUME;
    s->volume = 0x7fff;
    s->loop_end = -1;
    s->min_chunks = 1;
    s->chunk_count = g_chunk_count;
    s->chunk_size = g_chunk_size;
    s->read_limit = g_chunk_count * g_chunk_size;
    s->format.wFormatTag = WAVE_FORMAT_PCM;
    s->format.nChannels = 1;
    s->format.nSamplesPerSec = DWORD(g_rate);
    s->format.wBitsPerSample = (format & SOUND_FORMAT_16BIT) != 0 ? 16 : 8;
    s->format.nBlockAlign = WORD(s->format.nChannels * s->format.wBitsPerSample / 8);
    s->format.nAvgBytesPerSec = s->format.nSamplesPerSec * s->format.nBlockAlign;
    s->desc.dwSize = sizeof s->desc;
    // DirectSound grants volume, pan and frequency control only to a buffer created with them, so
    // they are fixed by the format given here.
    s->desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME |
                      ((format & SOUND_FORMAT_PAN) != 0 ? DSBCAPS_CTRLPAN : 0u) |
                      ((format & SOUND_FORMAT_FREQUENCY) != 0 ? DSBCAPS_CTRLFREQUENCY : 0u);
    if ((type & SOUND_TYPE_INFINITE) != 0) {
        s->loop_count = -1;
        s->format_flags |= SOUND_FORMAT_LOOPING;
    }
    s->next = g_sounds;
    if (g_sounds != nullptr) g_sounds->prev = s;
    g_sounds = s;
    result(0);
    return s;
}

// To be called before soundLoad: an open handle belongs to the hooks that opened it, and would be
// passed to the new ones.
int soundSetFileIO(Sound* s, SoundOpenFunc open, SoundCloseFunc close, SoundReadFunc read,
                   SoundWriteFunc write, SoundSeekFunc seek, SoundTellFunc tell,
                   SoundFileLengthFunc filelength) {
    Entry entry;
    if (int code = check(s, false)) return result(code);
    if (open != nullptr) s->open = open;
    if (close != nullptr) s->close = close;
    if (read != nullptr) s->read = read;
    if (write != nullptr) s->write = write;
    if (seek != nullptr) s->seek = seek;
    if (tell != nullptr) s->tell = tell;
    if (filelength != nullptr) s->filelength = filelength;
    return result(0);
}

int soundLoad(Sound* s, const char* name) {
    Entry entry;
    if (int code = check(s, false)) return result(code);
    if (s->open == nullptr || name == nullptr) return result(SOUND_FILE_NOT_FOUND);
    if (s->handle != -1) {
        if (s->close != nullptr) s->close(s->handle);
        s->handle = -1;
    }
    s->handle = s->open(g_name_hook(name), 0x200);
    if (s->handle == -1) return result(SOUND_FILE_NOT_FOUND);
    // When prepare fails on an open file, the handle stays in the record for the next load or
    // delete_sound to close.
    return result(prepare(s));
}

int soundPlay(Sound* s) {
    Entry entry;
    if (int code = check(s, true)) return result(code);
    return result(play_sound(s));
}

int soundStop(Sound* s) {
    Entry entry;
    if (int code = check(s, true)) return result(code);
    return result(stop_sound(s));
}

int soundDelete(Sound* s) {
    Entry entry;
    if (!g_initialized) return result(SOUND_NOT_INITIALIZED);
    if (s == nullptr) return result(SOUND_NO_SOUND);
    // Deleting it again, from one of its own callbacks say, is done already.
    if (!s->deleted) delete_sound(s);
    return result(0);
}

int soundRewind(Sound* s) {
    Entry entry;
    if (int code = check(s, true)) return result(code);
    return result(rewind_sound(s));
}

int soundPause(Sound* s) {
    Entry entry;
    if (int code = check(s, true)) return result(code);
    if ((s->status & kStatusPaused) != 0) return result(SOUND_ALREADY_PAUSED);
    if ((s->status & kStatusPlaying) == 0) return result(SOUND_NOT_PLAYING);
    // The cursor is read before the stop, and soundResume puts it back.
    DWORD play = 0, write = 0;
    if (s->buffer->GetCurrentPosition(&play, &write) != DS_OK) return result(SOUND_ERROR);
    s->paused_position = int(play);
    s->status |= kStatusPaused;
    return result(stop_sound(s));
}

int soundResume(Sound* s) {
    Entry entry;
    if (int code = check(s, true)) return result(code);
    if ((s->status & kStatusPaused) == 0 || (s->status & kStatusPlaying) != 0) {
        return result(SOUND_NOT_PAUSED);
    }
    if (s->buffer->SetCurrentPosition(DWORD(s->paused_position)) != DS_OK) {
        return result(SOUND_ERROR);
    }
    s->status &= ~kStatusPaused;
    s->paused_position = 0;
    return result(play_sound(s));
}

// Services one playing sound. While the device still plays it, a stream is refilled and nothing
// else happens. A memory sound ends when the device stops by itself; a one-shot stream runs in an
// endless ring, so its end shows as kFormatFinished, set by refill and acted on at the next call.
// Then the DONE event goes out, and the sound is deleted if it is fire and forget, or marked done
// so that the next play rewinds it.
int soundContinue(Sound* s) {
    Entry entry;
    if (int code = check(s, true)) return result(code);
    if ((s->status & kStatusPlaying) == 0 || (s->status & kStatusPaused) != 0) {
        return result(SOUND_NOT_PLAYING);
    }
    if ((s->status & kStatusDone) == 0) {
        DWORD status = 0;
        HRESULT hr = s->buffer->GetStatus(&status);
        if (hr != DS_OK) {
            debug_printf("Error in soundContinue, %x\n", unsigned(hr));
            return result(SOUND_ERROR);
        }
        if ((status & DSBSTATUS_PLAYING) != 0 && (s->format_flags & kFormatFinished) == 0) {
            if ((s->type & SOUND_TYPE_STREAMING) != 0) refill(s);
            return result(0);
        }
    }
    SoundCallback callback = s->callback;
    s->callback = nullptr;
    if (callback != nullptr) callback(s->callback_data, SOUND_EVENT_DONE);
    // The callback may have deleted the sound, which leaves no buffer to stop.
    if (s->deleted) return result(0);
    if ((s->type & SOUND_TYPE_FIRE_AND_FORGET) != 0) {
        delete_sound(s);
    } else {
        s->status |= kStatusDone;
        if ((s->status & kStatusPlaying) != 0) s->buffer->Stop();
        s->status &= ~kStatusPlaying;
    }
    return result(0);
}

void soundContinueAll() {
    Entry entry;
    for (Sound* s : snapshot()) {
        if (!s->deleted) soundContinue(s);
    }
}

int soundPlaying(Sound* s) {
    Entry entry;
    if (int code = check(s, false)) return query_failed(code);
    result(0);
    return (s->status & kStatusPlaying) != 0;
}

int soundDone(Sound* s) {
    Entry entry;
    if (int code = check(s, false)) return query_failed(code);
    result(0);
    return (s->status & kStatusDone) != 0;
}

int soundPaused(Sound* s) {
    Entry entry;
    if (int code = check(s, false)) return query_failed(code);
    result(0);
    return (s->status & kStatusPaused) != 0;
}

int soundType(Sound* s, int mask) {
    Entry entry;
    if (int code = check(s, false)) return query_failed(code);
    result(0);
    return s->type & mask;
}

int soundLength(Sound* s) {
    Entry entry;
    if (int code = check(s, false)) return query_failed(code);
    result(0);
    int64_t rate = s->format.nAvgBytesPerSec;
    if (rate <= 0) return 0;
    // Seconds, rounded up: 100000 bytes at 22050 a second give 122049 / 22050 = 5.
    return int((int64_t(s->file_length) + rate - 1) / rate);
}

int soundSetVolume(Sound* s, int volume) {
    Entry entry;
    if (int code = check(s, false)) return result(code);
    // Outside the scale the conversion has no answer; change nothing.
    if (volume < 0 || volume > 0x7fff) return result(SOUND_ERROR);
    s->volume = volume;
    // Without a buffer the volume is only noted, and play_sound applies it.
    if (s->buffer != nullptr && s->buffer->SetVolume(attenuation_of(s)) != DS_OK) {
        return result(SOUND_ERROR);
    }
    return result(0);
}

// Reads the attenuation back from the buffer and undoes both the curve of soundVolumeToAttenuation
// and the master scale. Rounding makes this differ a little from the noted volume, so up to 20
// either way the noted one is returned.
int soundGetVolume(Sound* s) {
    Entry entry;
    if (int code = check(s, false)) return query_failed(code);
    result(0);
    LONG attenuation = 0;
    if (s->buffer == nullptr || s->buffer->GetVolume(&attenuation) != DS_OK) return s->volume;
    // With the master at 0 the buffer says nothing about the sound's volume.
    if (g_master == 0) return s->volume;
    // An attenuation of -1000 is half of full scale: 32767 / 2 = 16383.
    int actual = attenuation <= DSBVOLUME_MIN
                     ? 0
                     : int(32767.0 / std::pow(2.0, -double(attenuation) / 1000.0));
    actual = int(int64_t(actual) * 0x7fff / g_master);
    int diff = actual - s->volume;
    if (diff > 20 || diff < -20) {
        debug_printf("Actual sound volume differs significantly from noted volume actual %x "
                     "stored %x, diff %d.\n",
                     unsigned(actual), unsigned(s->volume), diff);
        return actual;
    }
    return s->volume;
}

int soundSetMasterVolume(int volume) {
    Entry entry;
    if (!g_initialized) return result(SOUND_NOT_INITIALIZED);
    if (volume < 0 || volume > 0x7fff) return result(SOUND_ERROR);
    g_master = volume;
    for (Sound* s : snapshot()) {
        // The stored volume stays the same; setting it again sends it through the new master.
        if (!s->deleted) soundSetVolume(s, s->volume);
    }
    return result(0);
}

// DirectSound counts attenuation in hundredths of a decibel, and here each halving of the volume
// takes off 1000. 16384 gives about -1000, and anything below 32 reaches the floor of -10000 and
// is silent. 0 is answered first, since it cannot be divided by.
int soundVolumeToAttenuation(int volume) {
    if (volume <= 0) return DSBVOLUME_MIN;
    double attenuation = -1000.0 * std::log2(32767.0 / double(volume));
    attenuation = std::clamp(attenuation, double(DSBVOLUME_MIN), 0.0);
    return int(attenuation);
}

// The callback runs under the library's lock, on the thread of the call that raised the event, and
// may call back in. It is dropped once SOUND_EVENT_DONE is sent, so a sound played again needs it
// set again.
int soundSetCallback(Sound* s, SoundCallback callback, void* user_data) {
    Entry entry;
    if (int code = check(s, false)) return result(code);
    s->callback = callback;
    s->callback_data = user_data;
    return result(0);
}

int soundSetDeleteCallback(Sound* s, SoundDeleteCallback callback, void* user_data) {
    Entry entry;
    if (int code = check(s, false)) return result(code);
    s->delete_callback = callback;
    s->delete_data = user_data;
    return result(0);
}

int soundSetLooping(Sound* s, int count) {
    Entry entry;
    if (int code = check(s, false)) return result(code);
    // Only the low 16 bits count, as a signed number: 65535 becomes -1 and loops without end,
    // 65536 becomes 0 and turns looping off.
    int16_t loops = int16_t(uint16_t(count));
    if (loops != 0) {
        s->format_flags |= SOUND_FORMAT_LOOPING;
        s->loop_count = loops;
    } else {
        s->loop_count = 0;
        s->loop_start = 0;
        s->loop_end = -1;
        s->format_flags &= ~SOUND_FORMAT_LOOPING;
    }
    return result(0);
}

int soundSetChannels(Sound* s, int code) {
    Entry entry;
    if (int failed = check(s, false)) return result(failed);
    if (code == 3) {
        s->format.nChannels = 2;
        // Two channels times the bits over 8: 16 bits give 4 bytes, 8 bits give 2.
        s->format.nBlockAlign = WORD(s->format.wBitsPerSample / 4);
        s->format.nAvgBytesPerSec = s->format.nBlockAlign * s->format.nSamplesPerSec;
    }
    return result(0);
}

int soundSetReadLimit(Sound* s, int bytes) {
    Entry entry;
    if (int code = check(s, false)) return result(code);
    s->read_limit = bytes;
    return result(0);
}

int soundGetPosition(Sound* s) {
    Entry entry;
    if (int code = check(s, true)) return query_failed(code);
    DWORD play = 0, write = 0;
    if (s->buffer->GetCurrentPosition(&play, &write) != DS_OK) return query_failed(SOUND_ERROR);
    result(0);
    if ((s->type & SOUND_TYPE_STREAMING) == 0 || s->chunk_count <= 0) return int(play);
    int total = buffer_bytes(s);
    // refill counts only up to its last cursor, so the way since then is added: 9000 played,
    // last_cursor 1000 and a cursor of 1500 give 9500.
    return s->bytes_played + ((int(play) - s->last_cursor) % total + total) % total;
}

int soundSetPosition(Sound* s, int bytes) {
    Entry entry;
    if (int code = check(s, true)) return result(code);
    if (bytes < 0) return result(SOUND_ERROR);
    if ((s->type & SOUND_TYPE_STREAMING) == 0 || s->chunk_count <= 0) {
        if (s->buffer->SetCurrentPosition(DWORD(bytes)) != DS_OK) return result(SOUND_ERROR);
        return result(0);
    }
    const int chunk = s->chunk_size;
    // With 4 chunks of 1000, byte 9500 lies in file chunk 9, which goes to ring chunk 9 % 4 = 1,
    // and the cursor to 1000 + 500 = 1500. The seek below goes to 9000.
    const int c = bytes / chunk % s->chunk_count;
    const int position = bytes % chunk + c * chunk;
    if (s->buffer->SetCurrentPosition(DWORD(position)) != DS_OK) return result(SOUND_ERROR);
    // The whole chunk the position lies in, from the file's own offset,
    // goes to that chunk of the buffer.
    seek_file(s, long(bytes / chunk) * chunk);
    s->format_flags &= ~(kFormatFinished | kFormatEndWritten);
    int loops = 0;
    fill_chunk(s, &loops);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (lock_buffer(s, DWORD(c * chunk), DWORD(chunk), &p1, &n1, &p2, &n2, 0) != DS_OK) {
        return result(SOUND_ERROR);
    }
    copy_into(s->stream_buffer, chunk, 0, p1, n1, p2, n2);
    s->buffer->Unlock(p1, n1, p2, n2);
    s->bytes_played = bytes;
    s->last_cursor = position;
    // The refill below starts at the following chunk: with ring chunk 1 playing, 2, 3 and 0 are
    // free and get new data, as far as the read limit allows.
    s->next_chunk = (c + 1) % s->chunk_count;
    // play_sound would otherwise set next_chunk back to the chunk being played.
    s->fresh = false;
    // The chunks after it hold what played before: write them now, playing
    // or not, so that none of it is heard again.
    refill(s);
    fire_loops(s, loops);
    return result(0);
}

const char* soundError(int code) {
    Entry entry;
    // -1 asks for the code stored last, which a successful call sets to 0; a code off the table
    // gets the text of SOUND_ERROR.
    if (code == -1) code = g_last_error;
    if (code < 0 || code > SOUND_ERROR) code = SOUND_ERROR;
    return kErrors[code];
}

void soundDeleteAll() {
    Entry entry;
    for (Sound* s : snapshot()) {
        if (!s->deleted) delete_sound(s);
    }
}

void soundPauseAll() {
    Entry entry;
    for (Sound* s : snapshot()) {
        if (s->deleted) continue;
        // A sound that is not playing gives an error here, which is only logged and does not end
        // the walk.
        int code = soundPause(s);
        if (code != 0) debug_printf("soundPauseAll: %s\n", soundError(code));
    }
}

void soundResumeAll() {
    Entry entry;
    for (Sound* s : snapshot()) {
        if (s->deleted) continue;
        int code = soundResume(s);
        if (code != 0) debug_printf("soundPauseAll: %s\n", soundError(code));
    }
}

// Starts a fade, or redirects the one the sound already has from the volume it has reached. A
// sound that is not playing is started. pause_at_end only matters for a target of 0, since
// soundFadeTick looks at it only then. A single timer serves all fades and is killed when none is
// left.
int soundFade(Sound* s, int ms, int target, int pause_at_end) {
    Entry entry;
    if (!g_fades_available) return result(SOUND_NOT_INITIALIZED);
    if (s == nullptr || s->deleted) return result(SOUND_NO_SOUND);
    SoundFade* f = fade_of(s);
    if (f == nullptr) {
        f = g_free_fades;
        if (f != nullptr) {
            g_free_fades = f->next;
        } else {
            f = static_cast<SoundFade*>(g_malloc(sizeof(SoundFade)));
            if (f == nullptr) return result(SOUND_NO_MEMORY);
        }
        std::memset(f, 0, sizeof *f);
        f->active = true;
        f->next = g_fades;
        if (g_fades != nullptr) g_fades->prev = f;
        g_fades = f;
    }
    f->sound = s;
    f->target = target;
    f->current = f->start = soundGetVolume(s);
    f->pause_at_end = pause_at_end;
    if (ms <= 0) {
        // Nothing to step: the volume changes now, and the next tick finds
        // the fade arrived.
        soundSetVolume(s, target);
        f->current = target;
        f->step = 0;
    } else {
        // The division truncates: a change of 10 with ms = 1000 gives 10000 / 40000 = 0, which is
        // then raised to a step of 1.
        int64_t step = int64_t(target - f->current) * 1000 / (int64_t(ms) * 40);
        // A change too small for one step a tick still arrives.
        if (step == 0 && target != f->current) step = target > f->current ? 1 : -1;
        f->step = int(step);
    }
    s->status |= kStatusFading;
    if ((s->status & kStatusPlaying) == 0) soundPlay(s);
    if (g_fade_timer == 0) {
        g_fade_timer = timeSetEvent(40, 10, fade_timer, 0, TIME_PERIODIC);
        if (g_fade_timer == 0) {
            // Without a timer nothing would step the fade, so its record goes back to the spare
            // list.
            release_fade(f);
            return result(SOUND_ERROR);
        }
    }
    return result(0);
}

void soundPauseFadeAll(int ms, int target) {
    Entry entry;
    for (Sound* s : snapshot()) {
        if (s->deleted) continue;
        int code = soundFade(s, ms, target, 1);
        if (code != 0) debug_printf("soundPauseFadeAll: %s\n", soundError(code));
    }
}

void soundFadeTick() {
    Entry entry;
    // Copied first, because release_fade relinks next into the spare list and callbacks may start
    // or end fades; a walk along g_fades itself would go astray.
    std::vector<std::pair<SoundFade*, Sound*>> fades;
    for (SoundFade* f = g_fades; f != nullptr; f = f->next) fades.emplace_back(f, f->sound);
    for (auto [f, s] : fades) {
        // Deleted, arrived or given to another sound by a callback meanwhile.
        if (!f->active || f->sound != s || s->deleted) continue;
        // Arrived means that the target lies within the next step: from 100 to 0 with a step of
        // -819, 0 is between 100 and -719.
        bool arrived = (f->current <= f->target && f->target <= f->current + f->step) ||
                       (f->current >= f->target && f->target >= f->current + f->step);
        if (!arrived) {
            f->current += f->step;
            soundSetVolume(s, f->current);
            continue;
        }
        if (f->target == 0) {
            if (f->pause_at_end != 0) {
                soundPause(s);
                // Put straight into the record: the paused buffer stays silent, and soundResume
                // applies the old volume through play_sound.
                s->volume = f->start;
            } else if ((s->type & SOUND_TYPE_FIRE_AND_FORGET) != 0) {
                // Deleting it frees its fade as well.
                soundDelete(s);
            } else {
                soundStop(s);
                soundSetVolume(s, 0);
                f->start = f->current = 0;
                f->step = 0;
            }
        }
        // A callback may have handed this record to another sound, whose fade must go on.
        if (f->sound == s) release_fade(f);
    }
    if (g_fades == nullptr && g_fade_timer != 0) {
        timeKillEvent(g_fade_timer);
        g_fade_timer = 0;
    }
}
