#include "plib/dfile.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "platform/plat_file.h"
#include "platform/plat_heap.h"
#include "plib/wild.h"

enum {
    kDatStreamPushedBack = 0x01,
    kDatStreamEof = 0x02,
    kDatStreamError = 0x04,
    kDatStreamText = 0x08,
    kDatStreamLookAhead = 0x10,
};

struct DatStream {
    DatArchive* archive;
    DatEntry* entry;
    uint8_t flags;
    PlatFile* file;
    z_stream* inflater;    // compressed entries only
    unsigned char* input;  // compressed entries only: kDatInputSize bytes
    bool inflating;        // inflateInit has run and inflateEnd is still due
    uint8_t pushed_back;
    uint8_t look_ahead;
    uint32_t consumed;  // packed bytes handed to the inflater
    uint32_t position;  // offset in the entry of the next byte it delivers
    DatStream* next;
    // Stored entries only: the bytes from window_start on, read ahead from
    // the file, which stands at the window's end. The position lies in the
    // window or at its end.
    uint32_t window_start;
    uint32_t window_length;
    unsigned char window[4096];
};

namespace {

constexpr uint32_t kDatInputSize = 1024;
constexpr long kDatTrailerSize = 8;
// Name length, flag byte, unpacked size, packed size, offset.
constexpr uint32_t kDatRecordFixedSize = 4 + 1 + 4 + 4 + 4;
// Every record names at least one byte.
constexpr uint32_t kDatMinRecordSize = kDatRecordFixedSize + 1;

int g_open_error = kDatOpenOk;

template <typename T>
T* alloc_zeroed(size_t count) {
    void* block = plat_heap_alloc(sizeof(T) * count);
    if (block != nullptr) std::memset(block, 0, sizeof(T) * count);
    return static_cast<T*>(block);
}

char* copy_string(const char* text) {
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(plat_heap_alloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

unsigned fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// The directory's order: A-Z folded, then unsigned bytes, a prefix first.
int compare_names(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned ca = fold(static_cast<unsigned char>(*a));
        unsigned cb = fold(static_cast<unsigned char>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

uint32_t get_u32_le(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool read_u32_le(PlatFile* file, uint32_t* value) {
    unsigned char bytes[4];
    if (plat_fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return false;
    *value = get_u32_le(bytes);
    return true;
}

// The directory's records, read out of one block that was loaded whole; each
// take fails instead of reaching past the block.
struct RecordCursor {
    const unsigned char* at;
    size_t left;
};

bool take_u8(RecordCursor& c, uint32_t* value) {
    if (c.left < 1) return false;
    *value = *c.at++;
    c.left -= 1;
    return true;
}

bool take_u32(RecordCursor& c, uint32_t* value) {
    if (c.left < 4) return false;
    *value = get_u32_le(c.at);
    c.at += 4;
    c.left -= 4;
    return true;
}

// kDatOpenOk, or why the record cannot be taken.
int take_record(RecordCursor& c, DatEntry* entry) {
    uint32_t name_length;
    if (!take_u32(c, &name_length)) return kDatOpenDamaged;
    if (name_length == 0) return kDatOpenDamaged;
    if (name_length > c.left) return kDatOpenDamaged;  // the name runs past the directory
    entry->name = static_cast<char*>(plat_heap_alloc(size_t(name_length) + 1));
    if (entry->name == nullptr) return kDatOpenNoMemory;
    std::memcpy(entry->name, c.at, name_length);
    entry->name[name_length] = 0;
    c.at += name_length;
    c.left -= name_length;
    const bool taken = take_u8(c, &entry->flags) && take_u32(c, &entry->unpacked_size) &&
                       take_u32(c, &entry->packed_size) && take_u32(c, &entry->offset);
    return taken ? kDatOpenOk : kDatOpenDamaged;
}

// An entry's bytes lie between the archive's base and its directory.
bool entry_fits(const DatEntry& entry, int64_t data_size) {
    const int64_t extent = (entry.flags & kDatFlagCompressed) != 0 ? entry.packed_size : entry.unpacked_size;
    return int64_t{entry.offset} + extent <= data_size;
}

// Reads the trailer and the directory into a zeroed archive: kDatOpenOk, or
// why it cannot be read. On failure the archive holds whatever was allocated
// so far, for dfile_close to free.
int read_directory(DatArchive* archive, PlatFile* file) {
    long length = plat_filelength(file);
    if (length < kDatTrailerSize) return kDatOpenDamaged;
    uint32_t dir_size;
    uint32_t total_size;
    if (plat_fseek(file, length - kDatTrailerSize, kPlatSeekSet) != 0 ||
        !read_u32_le(file, &dir_size) || !read_u32_le(file, &total_size)) {
        return kDatOpenDamaged;
    }
    // The archive proper cannot be larger than its file, and its base has to
    // be a non-negative signed 32-bit offset.
    int64_t base = int64_t(length) - int64_t(total_size);
    if (base < 0 || base > INT32_MAX) return kDatOpenDamaged;
    // The directory block (its count included) lies between the file's start
    // and the trailer.
    if (dir_size < 4 || int64_t(dir_size) > int64_t(length) - kDatTrailerSize) return kDatOpenDamaged;
    const int64_t dir_start = int64_t(length) - kDatTrailerSize - int64_t(dir_size);
    uint32_t entry_count;
    if (plat_fseek(file, long(dir_start), kPlatSeekSet) != 0 || !read_u32_le(file, &entry_count)) {
        return kDatOpenDamaged;
    }
    size_t records_size = dir_size - 4;
    if (entry_count > records_size / kDatMinRecordSize) return kDatOpenDamaged;
    archive->base = int32_t(base);
    if (entry_count == 0) return kDatOpenOk;

    archive->entries = alloc_zeroed<DatEntry>(entry_count);
    if (archive->entries == nullptr) return kDatOpenNoMemory;
    archive->entry_count = entry_count;

    unsigned char* records = static_cast<unsigned char*>(plat_heap_alloc(records_size));
    if (records == nullptr) return kDatOpenNoMemory;
    int result = plat_fread(records, 1, records_size, file) == records_size ? kDatOpenOk : kDatOpenDamaged;
    RecordCursor cursor{records, records_size};
    for (uint32_t i = 0; result == kDatOpenOk && i < entry_count; ++i) {
        result = take_record(cursor, &archive->entries[i]);
        // A file cut short keeps its directory only when the trailer is
        // written anew; its entries then point past what is left.
        if (result == kDatOpenOk && !entry_fits(archive->entries[i], dir_start - base)) result = kDatOpenDamaged;
    }
    plat_heap_free(records);
    return result;
}

int find_from(DatArchive* archive, DatFindState* state, uint32_t start) {
    for (uint32_t i = start; i < archive->entry_count; ++i) {
        const char* name = archive->entries[i].name;
        if (!wild_match(state->pattern, name)) continue;
        // A cut-off name would name some other file: pass it over.
        size_t size = std::strlen(name) + 1;
        if (size > sizeof state->name) continue;
        std::memcpy(state->name, name, size);
        state->index = i;
        return 1;
    }
    state->index = archive->entry_count;
    return 0;
}

bool is_compressed(const DatStream* stream) {
    return (stream->entry->flags & kDatFlagCompressed) != 0;
}

int64_t entry_start(const DatStream* stream) {
    return int64_t(stream->archive->base) + int64_t(stream->entry->offset);
}

// Moves the file and empties the window, which then starts where the file
// stands.
bool seek_file(DatStream* stream, int64_t where) {
    stream->window_start = uint32_t(where - entry_start(stream));
    stream->window_length = 0;
    return plat_fseek(stream->file, long(where), kPlatSeekSet) == 0;
}

bool start_inflater(DatStream* stream) {
    std::memset(stream->inflater, 0, sizeof *stream->inflater);
    if (inflateInit(stream->inflater) != Z_OK) return false;
    stream->inflating = true;
    return true;
}

int end_inflater(DatStream* stream) {
    if (!stream->inflating) return Z_OK;
    stream->inflating = false;
    return inflateEnd(stream->inflater);
}

void release_inflater(DatStream* stream) {
    end_inflater(stream);
    plat_heap_free(stream->inflater);
    plat_heap_free(stream->input);
    stream->inflater = nullptr;
    stream->input = nullptr;
}

// Opens the archive file for the stream's new entry and gets the entry ready
// to deliver its first byte. On failure the caller closes the stream.
bool attach_entry(DatStream* stream, DatEntry* entry, const char* mode) {
    stream->entry = entry;
    stream->file = plat_fopen(stream->archive->path, "rb");
    if (stream->file == nullptr || !seek_file(stream, entry_start(stream))) return false;
    if (!is_compressed(stream)) {
        release_inflater(stream);
    } else {
        if (stream->inflater == nullptr) {
            stream->inflater = alloc_zeroed<z_stream>(1);
            stream->input = static_cast<unsigned char*>(plat_heap_alloc(kDatInputSize));
            if (stream->inflater == nullptr || stream->input == nullptr) return false;
        }
        if (!start_inflater(stream)) return false;
    }
    if (mode[1] == 't') stream->flags |= kDatStreamText;
    return true;
}

// Produces exactly n bytes of a compressed entry. What was produced counts in
// the position even when the request falls short, so the position always
// matches the inflater.
bool inflate_read(DatStream* stream, unsigned char* out, size_t n) {
    if (n == 0) return true;
    if (stream->flags & kDatStreamLookAhead) {
        *out++ = stream->look_ahead;
        stream->flags &= ~kDatStreamLookAhead;
        ++stream->position;
        if (--n == 0) return true;
    }
    // The directory's unpacked size is the entry's end, whatever the data says.
    if (stream->position > stream->entry->unpacked_size ||
        n > stream->entry->unpacked_size - stream->position) {
        return false;
    }
    z_stream* z = stream->inflater;
    z->next_out = out;
    z->avail_out = uInt(n);
    while (z->avail_out > 0) {
        if (z->avail_in == 0) {
            uint32_t left = stream->entry->packed_size - stream->consumed;
            uint32_t chunk = left < kDatInputSize ? left : kDatInputSize;
            if (chunk == 0) break;
            size_t got = plat_fread(stream->input, 1, chunk, stream->file);
            if (got == 0) break;
            z->next_in = stream->input;
            z->avail_in = uInt(got);
            stream->consumed += uint32_t(got);
        }
        // The stream's own end and its checksum do not decide success: the
        // bytes produced do.
        if (inflate(z, Z_NO_FLUSH) != Z_OK) break;
    }
    size_t produced = n - z->avail_out;
    bool filled = z->avail_out == 0;
    z->next_out = nullptr;
    z->avail_out = 0;
    stream->position += uint32_t(produced);
    return filled;
}

// The window's next stretch of a stored entry, read from the file; the
// position is at the old window's end. -1 when the file gives no more.
[[gnu::noinline]] int refill_window(DatStream* stream) {
    uint32_t size = stream->entry->unpacked_size;
    if (stream->position >= size) return -1;
    uint32_t left = size - stream->position;
    uint32_t want = left < sizeof stream->window ? left : uint32_t(sizeof stream->window);
    size_t got = plat_fread(stream->window, 1, want, stream->file);
    stream->window_start = stream->position;
    stream->window_length = uint32_t(got);
    return got == 0 ? -1 : stream->window[0];
}

// The stored byte at the position, not yet taken; -1 when there is none.
inline int stored_byte(DatStream* stream) {
    uint32_t offset = stream->position - stream->window_start;
    if (offset < stream->window_length) return stream->window[offset];
    return refill_window(stream);
}

int read_char(DatStream* stream) {
    uint32_t size = stream->entry->unpacked_size;
    bool text = (stream->flags & kDatStreamText) != 0;
    if (stream->position >= size) return -1;
    if (is_compressed(stream)) {
        unsigned char c;
        if (!inflate_read(stream, &c, 1)) return -1;
        if (c != '\r' || !text || stream->position >= size) return c;
        unsigned char next;
        if (!inflate_read(stream, &next, 1)) return '\r';
        if (next == '\n') return '\n';
        // Hold the byte back; it is counted again when it is delivered.
        stream->look_ahead = next;
        stream->flags |= kDatStreamLookAhead;
        --stream->position;
        return '\r';
    }
    int c = stored_byte(stream);
    if (c < 0) return -1;
    ++stream->position;
    // In text mode CR LF is read as one LF.
    if (c == '\r' && text && stream->position < size && stored_byte(stream) == '\n') {
        ++stream->position;
        return '\n';
    }
    return c;
}

// Back to the entry's first byte: the file at the entry's start and, for a
// compressed entry, a fresh inflater.
bool restart(DatStream* stream) {
    if (!seek_file(stream, entry_start(stream))) {
        stream->flags |= kDatStreamError;
        return false;
    }
    if (is_compressed(stream)) {
        end_inflater(stream);
        if (!start_inflater(stream)) {
            stream->flags |= kDatStreamError;
            return false;
        }
    }
    stream->position = 0;
    stream->consumed = 0;
    // A held-back byte belongs to the old pass over the data.
    stream->flags &= ~kDatStreamLookAhead;
    return true;
}

// The seek behind dfile_fseek and dfile_fsetpos; offsets are taken whole, so
// a value that does not fit the entry never wraps round into it.
int seek_to(DatStream* stream, int64_t offset, int origin) {
    if (stream->flags & kDatStreamError) return 1;
    if ((stream->flags & kDatStreamText) && offset != 0 && origin != kPlatSeekSet) return 1;
    uint32_t size = stream->entry->unpacked_size;
    int64_t target;
    switch (origin) {
        case kPlatSeekSet:
            target = offset;
            break;
        case kPlatSeekCur:
            target = int64_t(stream->position) + offset;
            break;
        case kPlatSeekEnd:
            target = int64_t(size) + offset;
            break;
        default:
            return 1;
    }
    if (target < 0 || target >= int64_t(size)) return 1;
    uint32_t to = uint32_t(target);

    if (to != stream->position) {
        if (to == 0) {
            if (!restart(stream)) return 1;
        } else if (is_compressed(stream)) {
            if (to < stream->position) {
                if (!restart(stream)) return 1;
                stream->flags &= ~kDatStreamError;
            }
            // The target counts the entry's bytes as a stored entry's does,
            // so the bytes are skipped as they are: folding a CR LF on the way
            // would land one byte past a target between the two. A pending
            // look-ahead is the byte at the position and is skipped first.
            unsigned char skipped[256];
            while (stream->position < to) {
                uint32_t left = to - stream->position;
                size_t n = left < sizeof skipped ? left : sizeof skipped;
                if (!inflate_read(stream, skipped, n)) return 1;
            }
        } else {
            if (!seek_file(stream, entry_start(stream) + to)) {
                stream->flags |= kDatStreamError;
                return 1;
            }
            stream->position = to;
        }
    }
    stream->flags &= ~(kDatStreamEof | kDatStreamPushedBack);
    return 0;
}

}  // namespace

DatArchive* dfile_open(const char* path) {
    assert(path != nullptr);
    PlatFile* file = plat_fopen(path, "rb");
    if (file == nullptr) {
        g_open_error = kDatOpenMissing;
        return nullptr;
    }
    DatArchive* archive = alloc_zeroed<DatArchive>(1);
    if (archive == nullptr) {
        plat_fclose(file);
        g_open_error = kDatOpenNoMemory;
        return nullptr;
    }
    int result = read_directory(archive, file);
    plat_fclose(file);
    if (result == kDatOpenOk) {
        archive->path = copy_string(path);
        if (archive->path == nullptr) result = kDatOpenNoMemory;
    }
    g_open_error = result;
    if (result != kDatOpenOk) {
        dfile_close(archive);
        return nullptr;
    }
    return archive;
}

int dfile_open_error() { return g_open_error; }

int dfile_close(DatArchive* archive) {
    assert(archive != nullptr);
    while (archive->streams != nullptr) dfile_fclose(archive->streams);
    if (archive->entries != nullptr) {
        for (uint32_t i = 0; i < archive->entry_count; ++i)
            plat_heap_free(archive->entries[i].name);
    }
    plat_heap_free(archive->entries);
    plat_heap_free(archive->path);
    plat_heap_free(archive);
    return 1;
}

int dfile_find_first(DatArchive* archive, DatFindState* state, const char* pattern) {
    assert(archive != nullptr && state != nullptr && pattern != nullptr);
    state->index = archive->entry_count;
    // A cut-off pattern would match other names than the caller asked for.
    size_t size = std::strlen(pattern) + 1;
    if (size > sizeof state->pattern) return 0;
    std::memcpy(state->pattern, pattern, size);
    return find_from(archive, state, 0);
}

int dfile_find_next(DatArchive* archive, DatFindState* state) {
    assert(archive != nullptr && state != nullptr);
    if (state->index >= archive->entry_count) return 0;
    return find_from(archive, state, state->index + 1);
}

int dfile_find_close(DatArchive* archive, DatFindState* state) {
    assert(archive != nullptr && state != nullptr);
    return 1;
}

DatEntry* dfile_find_entry(DatArchive* archive, const char* name) {
    assert(archive != nullptr && name != nullptr);
    uint32_t low = 0;
    uint32_t high = archive->entry_count;
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        int order = compare_names(name, archive->entries[mid].name);
        if (order == 0) return &archive->entries[mid];
        if (order < 0) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return nullptr;
}

DatStream* dfile_fopen(DatArchive* archive, const char* name, const char* mode) {
    assert(archive != nullptr && name != nullptr && mode != nullptr);
    DatEntry* entry = dfile_find_entry(archive, name);
    if (entry == nullptr || mode[0] != 'r') return nullptr;
    DatStream* stream = alloc_zeroed<DatStream>(1);
    if (stream == nullptr) return nullptr;
    stream->archive = archive;
    stream->next = archive->streams;
    archive->streams = stream;
    if (!attach_entry(stream, entry, mode)) {
        dfile_fclose(stream);
        return nullptr;
    }
    return stream;
}

DatStream* dfile_freopen(const char* name, const char* mode, DatStream* stream) {
    assert(name != nullptr && mode != nullptr && stream != nullptr);
    // The new entry is looked up in the stream's own archive.
    DatEntry* entry = dfile_find_entry(stream->archive, name);
    if (entry == nullptr || mode[0] != 'r') {
        dfile_fclose(stream);
        return nullptr;
    }
    if (stream->file != nullptr) {
        plat_fclose(stream->file);
        stream->file = nullptr;
    }
    stream->consumed = 0;
    stream->position = 0;
    stream->flags = 0;
    end_inflater(stream);
    if (!attach_entry(stream, entry, mode)) {
        dfile_fclose(stream);
        return nullptr;
    }
    return stream;
}

int dfile_fclose(DatStream* stream) {
    assert(stream != nullptr);
    int result = end_inflater(stream) == Z_OK ? 0 : -1;
    release_inflater(stream);
    if (stream->file != nullptr) plat_fclose(stream->file);
    for (DatStream** link = &stream->archive->streams; *link != nullptr; link = &(*link)->next) {
        if (*link == stream) {
            *link = stream->next;
            break;
        }
    }
    plat_heap_free(stream);
    return result;
}

namespace {

// Every byte dfile_fgetc's quick path leaves: flags set, CR in text mode,
// the window used up, or a compressed entry.
[[gnu::noinline]] int fgetc_slow(DatStream* stream) {
    if (stream->flags & (kDatStreamEof | kDatStreamError)) return -1;
    if (stream->flags & kDatStreamPushedBack) {
        stream->flags &= ~kDatStreamPushedBack;
        return stream->pushed_back;
    }
    int c = read_char(stream);
    if (c == -1) stream->flags |= kDatStreamEof;
    return c;
}

}  // namespace

int dfile_fgetc(DatStream* stream) {
    assert(stream != nullptr);
    // A byte of the window, in binary mode or not a CR, is all most calls
    // need; compressed entries keep the window empty.
    uint32_t offset = stream->position - stream->window_start;
    if (offset < stream->window_length &&
        (stream->flags & (kDatStreamEof | kDatStreamError | kDatStreamPushedBack)) == 0) {
        int c = stream->window[offset];
        if (c != '\r' || (stream->flags & kDatStreamText) == 0) {
            ++stream->position;
            return c;
        }
    }
    return fgetc_slow(stream);
}

char* dfile_fgets(char* buffer, int size, DatStream* stream) {
    assert(buffer != nullptr && stream != nullptr);
    if (stream->flags & (kDatStreamEof | kDatStreamError)) return nullptr;
    // Room for at least one byte and the terminator, the pushed-back byte
    // included.
    if (size < 2) return nullptr;
    int stored = 0;
    if (stream->flags & kDatStreamPushedBack) {
        stream->flags &= ~kDatStreamPushedBack;
        buffer[stored++] = char(stream->pushed_back);
    }
    while (stored < size - 1 && !(stored > 0 && buffer[stored - 1] == '\n')) {
        int c = read_char(stream);
        if (c == -1) break;
        buffer[stored++] = char(c);
    }
    if (stored == 0) return nullptr;
    buffer[stored] = 0;
    return buffer;
}

size_t dfile_fread(void* buffer, size_t size, size_t count, DatStream* stream) {
    assert(buffer != nullptr && stream != nullptr);
    if ((stream->flags & (kDatStreamEof | kDatStreamError)) || size == 0) return 0;
    uint32_t unpacked = stream->entry->unpacked_size;
    size_t available = stream->position < unpacked ? unpacked - stream->position : 0;
    if (stream->flags & kDatStreamPushedBack) ++available;
    size_t wanted;
    if (__builtin_mul_overflow(size, count, &wanted) || wanted > available) {
        stream->flags |= kDatStreamEof;
        wanted = available;
    }
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t delivered = 0;
    if (wanted > 0 && (stream->flags & kDatStreamPushedBack)) {
        stream->flags &= ~kDatStreamPushedBack;
        out[delivered++] = stream->pushed_back;
    }
    size_t rest = wanted - delivered;
    if (rest > 0) {
        if (!is_compressed(stream)) {
            // What the window holds first, then the file, which stands at
            // the window's end.
            size_t got = 0;
            uint32_t offset = stream->position - stream->window_start;
            if (offset < stream->window_length) {
                got = std::min<size_t>(rest, stream->window_length - offset);
                std::memcpy(out + delivered, stream->window + offset, got);
            }
            if (got < rest) {
                got += plat_fread(out + delivered + got, 1, rest - got, stream->file);
                stream->window_length = 0;
            }
            stream->position += uint32_t(got);
            if (stream->window_length == 0) stream->window_start = stream->position;
            delivered += got;
        } else {
            if (!inflate_read(stream, out + delivered, rest)) {
                stream->flags |= kDatStreamError;
                return 0;
            }
            delivered += rest;
        }
    }
    return delivered / size;
}

int dfile_ungetc(int c, DatStream* stream) {
    assert(stream != nullptr);
    if (c == -1 || (stream->flags & kDatStreamPushedBack)) return -1;
    stream->pushed_back = uint8_t(c);
    stream->flags |= kDatStreamPushedBack;
    stream->flags &= ~kDatStreamEof;
    return stream->pushed_back;
}

int dfile_fseek(DatStream* stream, long offset, int origin) {
    assert(stream != nullptr);
    return seek_to(stream, offset, origin);
}

long dfile_ftell(DatStream* stream) {
    assert(stream != nullptr);
    return long(stream->position);
}

int dfile_fgetpos(DatStream* stream, PlatFilePos* pos) {
    assert(stream != nullptr && pos != nullptr);
    long at = dfile_ftell(stream);
    *pos = at;
    return at == -1 ? 1 : 0;
}

int dfile_fsetpos(DatStream* stream, const PlatFilePos* pos) {
    assert(stream != nullptr && pos != nullptr);
    return seek_to(stream, *pos, kPlatSeekSet);
}

void dfile_rewind(DatStream* stream) {
    assert(stream != nullptr);
    // The error flag would refuse the seek itself, so it goes first as well.
    stream->flags &= ~kDatStreamError;
    seek_to(stream, 0, kPlatSeekSet);
    stream->flags &= ~kDatStreamError;
}

void dfile_clearerr(DatStream* stream) {
    assert(stream != nullptr);
    stream->flags &= ~(kDatStreamEof | kDatStreamError);
}

int dfile_feof(DatStream* stream) {
    assert(stream != nullptr);
    return stream->flags & kDatStreamEof;
}

int dfile_ferror(DatStream* stream) {
    assert(stream != nullptr);
    return stream->flags & kDatStreamError;
}

long dfile_filelength(DatStream* stream) {
    assert(stream != nullptr);
    return long(stream->entry->unpacked_size);
}

int dfile_fflush(DatStream* stream) {
    assert(stream != nullptr);
    return 0;
}

void dfile_setbuf(DatStream* stream, char* buffer) {
    assert(stream != nullptr);
    (void)buffer;
}

int dfile_setvbuf(DatStream* stream, char* buffer, int mode, size_t size) {
    assert(stream != nullptr);
    (void)buffer;
    (void)mode;
    (void)size;
    return 1;
}

int dfile_fputc(int c, DatStream* stream) {
    assert(stream != nullptr);
    (void)c;
    return -1;
}

int dfile_fputs(const char* text, DatStream* stream) {
    assert(text != nullptr && stream != nullptr);
    return -1;
}

int dfile_fprintf(DatStream* stream, const char* format, ...) {
    assert(stream != nullptr && format != nullptr);
    return -1;
}

int dfile_vfprintf(DatStream* stream, const char* format, va_list args) {
    assert(stream != nullptr && format != nullptr);
    (void)args;
    return -1;
}

int dfile_fscanf(DatStream* stream, const char* format, ...) {
    assert(stream != nullptr && format != nullptr);
    return -1;
}

size_t dfile_fwrite(const void* buffer, size_t size, size_t count, DatStream* stream) {
    assert(buffer != nullptr && stream != nullptr);
    (void)size;
    return count == 0 ? 0 : count - 1;
}
