/*
 * Forwards stream calls to the xfile layer and builds three things on top: big-endian values, a
 * progress callback for reads, and sorted file lists. db_init sets up the search path that later
 * opens use. db_fread and db_read_to_buffer go through read_counted, while byte reads go through
 * db_fgetc; both add to g_counted, one running count shared by all streams. Lists handed out by
 * db_get_file_list stay linked in g_lists until db_free_file_list finds them again by their array
 * pointer.
 */
#include "plib/db.h"

#include <algorithm>
#include <cassert>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/plat_file.h"
#include "platform/plat_heap.h"
#include "plib/dfile.h"
#include "plib/xfile.h"

namespace {

// One result of db_get_file_list. The node owns the array and its strings; the caller holds just
// the array pointer, which doubles as the key for freeing.
struct DbList {
    int count;  // names owned, duplicates and dropped names included
    char** names;
    DbList* next;
};

// g_chunk is nonzero whenever g_progress is set: with a chunk of 0, count_progress would never
// leave its loop. db_register_callback keeps the two in step.
DbProgressFunc g_progress = nullptr;
uint32_t g_chunk = 0;
// Bytes read since the last callback. It survives a change of callback, so it can exceed a newly
// set, smaller g_chunk until the next counted read settles it.
uint32_t g_counted = 0;

DbList* g_lists = nullptr;
bool g_init_damaged = false;

unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Bytes compare unsigned and the terminator is the smallest, so "art" sorts before "art2", while
// "ART" and "art" are equal. Equality here is what makes two listed names duplicates.
int compare_folded(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = fold(static_cast<unsigned char>(*a));
        unsigned char cb = fold(static_cast<unsigned char>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

// A data path must name something that is there: an archive, or a folder.
// Only then is the layer allowed to take it (which would make a missing one).
bool path_exists(const char* path) {
    if (PlatFile* f = plat_fopen(path, "rb")) {
        plat_fclose(f);
        return true;
    }
    char cwd[kPlatMaxPath];
    // The way back must be known before the folder is left, so a failure here counts as a missing
    // path.
    if (plat_getcwd(cwd, sizeof cwd) == nullptr) return false;
    if (plat_chdir(path) != 0) return false;
    // Relative paths resolve against the current folder, including the one db_init is about to
    // add, so the test has to undo its move.
    plat_chdir(cwd);
    return true;
}

void count_progress(uint32_t bytes) {
    if (g_progress == nullptr) return;
    g_counted += bytes;
    // One large read can cross several boundaries. With a chunk of 100 and 80 already counted, 250
    // more bytes make 330: three calls, and 30 carried over.
    while (g_counted >= g_chunk) {
        g_progress();
        g_counted -= g_chunk;
    }
}

// Reads want bytes, calling the progress callback at every chunk boundary the
// read crosses. The bytes that arrived.
size_t read_counted(unsigned char* out, size_t want, XFile* file) {
    if (g_progress == nullptr) return want == 0 ? 0 : xfile_fread(out, 1, want, file);
    // A count left over from a larger chunk is settled first, so that every
    // read below asks for at least one byte.
    if (g_counted >= g_chunk) {
        g_progress();
        g_counted = 0;
    }
    size_t got = 0;
    // The first read only fills up the current chunk. With a chunk of 1000, 300 counted and 2000
    // wanted, the reads are 700, 1000 and 300 bytes, with a callback after each of the first two
    // and 300 left in g_counted.
    size_t room = g_chunk - g_counted;
    while (want >= room) {
        size_t n = xfile_fread(out + got, 1, room, file);
        g_counted = 0;
        g_progress();
        got += n;
        want -= n;
        // By now the callback has run and the count is back at 0, even for a short read.
        if (n < room) return got;
        room = g_chunk;
    }
    // What remains is less than a chunk, so it is added to the count without a callback.
    if (want > 0 && !xfile_feof(file)) {
        size_t n = xfile_fread(out + got, 1, want, file);
        got += n;
        g_counted += static_cast<uint32_t>(n);
    }
    return got;
}

// Each word byte-swapped, then only the bits of keep kept.
void swap_i32_masked(int32_t* values, int count, uint32_t keep) {
    // The swap is unconditional, which suits a little-endian host: file bytes 00 00 01 02 load as
    // 0x02010000 and become 0x00000102. The mask applies after the swap, so keep is given in host
    // order.
    for (int i = 0; i < count; ++i) {
        uint32_t v = static_cast<uint32_t>(values[i]);
        v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
        values[i] = static_cast<int32_t>(v & keep);
    }
}

// count must cover the dropped names behind the reported ones too, or their strings would leak.
void free_names(char** names, int count) {
    for (int i = 0; i < count; ++i) plat_heap_free(names[i]);
    plat_heap_free(names);
}

}  // namespace

// ---- Start and stop

int db_init(const char* data_path, const char*, const char* patch_path, int) {
    // Cleared first, so that db_init_damaged speaks of the latest call alone.
    g_init_damaged = false;
    if (data_path != nullptr) {
        if (!path_exists(data_path)) return -1;
        if (!xfile_add_path(data_path)) {
            // Asked directly after the failed add, before another path call can change the answer.
            g_init_damaged = xfile_path_damaged() != 0;
            return -1;
        }
    }
    // The patch path is optional: its result is ignored, and a missing one does not fail the
    // start.
    if (patch_path != nullptr) xfile_add_path(patch_path);
    return 0;
}

int db_init_damaged() { return g_init_damaged ? 1 : 0; }

int db_select(int) { return 0; }

// Drops the search path. File lists and the progress callback are left as they are.
void db_exit() { xfile_set_path(nullptr); }

int db_is_open() { return 1; }

void db_enable_hashing() {}

void db_register_mem(void* (*)(size_t), char* (*)(const char*), void (*)(void*)) {}

// ---- Streams

XFile* db_fopen(const char* name, const char* mode) { return xfile_fopen(name, mode); }

int db_fclose(XFile* file) { return xfile_fclose(file) == 0 ? 0 : -1; }

int db_fgetc(XFile* file) {
    // Most byte-wise reads take an archive entry's next byte with no callback
    // to count for.
    if (g_progress == nullptr && file != nullptr && file->kind == kXFileKindArchive &&
        file->dat != nullptr) {
        return dfile_fgetc(file->dat);
    }
    int c = xfile_fgetc(file);
    // The byte-wise readers all come through here: keep the path without a
    // callback to one test.
    if (g_progress != nullptr && ++g_counted >= g_chunk) {
        // The count restarts at 0 instead of dropping by g_chunk, so a remainder from a larger
        // chunk gives one callback here, not several. The call counts as one byte even when it
        // returned -1.
        g_progress();
        g_counted = 0;
    }
    return c;
}

// Progress is counted from the text stored in the buffer up to its first NUL, not from how far the
// file moved.
char* db_fgets(char* buffer, int size, XFile* file) {
    char* line = xfile_fgets(buffer, size, file);
    if (line != nullptr) count_progress(static_cast<uint32_t>(std::strlen(line)));
    return line;
}

size_t db_fread(void* buffer, size_t size, size_t count, XFile* file) {
    assert(buffer != nullptr);
    assert(file != nullptr);
    if (g_progress == nullptr) return xfile_fread(buffer, size, count, file);
    // The byte total is computed here, so a product that would wrap is refused before it can turn
    // into a small read.
    if (size == 0 || count == 0 || count > SIZE_MAX / size) return 0;
    // Whole items are reported: 10 bytes of 4-byte items give 2, although the last 2 bytes are in
    // the buffer and consumed.
    return read_counted(static_cast<unsigned char*>(buffer), size * count, file) / size;
}

size_t db_fwrite(const void* buffer, size_t size, size_t count, XFile* file) {
    return xfile_fwrite(buffer, size, count, file);
}

int db_fputc(int c, XFile* file) { return xfile_fputc(c, file); }

int db_fputs(const char* text, XFile* file) { return xfile_fputs(text, file); }

int db_ungetc(int c, XFile* file) { return xfile_ungetc(c, file); }

int db_fprintf(XFile* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = xfile_vfprintf(file, format, args);
    va_end(args);
    return result;
}

// Has the same body as db_fprintf; a change to one belongs in the other.
int db_fprintf_arg(XFile* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = xfile_vfprintf(file, format, args);
    va_end(args);
    return result;
}

int db_fseek(XFile* file, long offset, int origin) { return xfile_fseek(file, offset, origin); }

long db_ftell(XFile* file) { return xfile_ftell(file); }

void db_rewind(XFile* file) { xfile_rewind(file); }

int db_feof(XFile* file) { return xfile_feof(file); }

long db_file_length(XFile* file) { return xfile_filelength(file); }

// Opens and closes the file just to learn its length. When the open fails, *size keeps its old
// value.
int db_get_file_size(const char* name, int* size) {
    assert(name != nullptr);
    assert(size != nullptr);
    XFile* file = xfile_fopen(name, "rb");
    if (file == nullptr) return -1;
    *size = static_cast<int>(xfile_filelength(file));
    xfile_fclose(file);
    return 0;
}

// The caller provides room for the whole file, as reported by db_get_file_size; no terminator is
// added. An empty file succeeds, and a short read returns -1 with the bytes that arrived left in
// the buffer.
int db_read_to_buffer(const char* name, void* buffer) {
    assert(name != nullptr);
    assert(buffer != nullptr);
    // Binary mode keeps the bytes delivered in line with the length; folding CR LF would make a
    // complete read look short.
    XFile* file = xfile_fopen(name, "rb");
    if (file == nullptr) return -1;
    long length = xfile_filelength(file);
    int result = -1;
    if (length >= 0) {
        size_t want = static_cast<size_t>(length);
        size_t got = read_counted(static_cast<unsigned char*>(buffer), want, file);
        if (got == want) result = 0;
    }
    xfile_fclose(file);
    return result;
}

// ---- Big-endian readers

int db_read_u8(XFile* file, uint8_t* value) {
    assert(value != nullptr);
    int c = db_fgetc(file);
    if (c == -1) return -1;
    *value = static_cast<uint8_t>(c);
    return 0;
}

// High byte first: 0x12 then 0x34 gives 0x1234. If the second byte is missing, the first is
// already consumed and *value is untouched.
int db_read_u16_be(XFile* file, uint16_t* value) {
    assert(value != nullptr);
    int high = db_fgetc(file);
    if (high == -1) return -1;
    int low = db_fgetc(file);
    if (low == -1) return -1;
    *value = static_cast<uint16_t>((high << 8) | low);
    return 0;
}

int db_read_i32_be(XFile* file, int32_t* value) {
    assert(value != nullptr);
    unsigned char b[4];
    // Reads directly from the xfile layer, so these four bytes do not enter the progress count,
    // unlike those of the 8-bit and 16-bit readers.
    if (xfile_fread(b, 1, 4, file) < 4) return -1;
    *value = static_cast<int32_t>((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) |
                                  (uint32_t(b[2]) << 8) | uint32_t(b[3]));
    return 0;
}

// Stops at the first failure with the earlier elements already stored. A count of 0 or less reads
// nothing and succeeds.
int db_read_u8_array(XFile* file, uint8_t* values, int count) {
    assert(values != nullptr);
    for (int i = 0; i < count; ++i) {
        if (db_read_u8(file, &values[i]) == -1) return -1;
    }
    return 0;
}

int db_read_u16_be_array(XFile* file, uint16_t* values, int count) {
    assert(values != nullptr);
    for (int i = 0; i < count; ++i) {
        if (db_read_u16_be(file, &values[i]) == -1) return -1;
    }
    return 0;
}

int db_read_i32_be_array(XFile* file, int32_t* values, int count) {
    // An all-ones mask keeps every bit, which leaves just the byte swap.
    return db_read_i32_be_array_masked(file, values, count, ~uint32_t{0});
}

int db_read_i32_be_array_masked(XFile* file, int32_t* values, int count, uint32_t keep) {
    assert(values != nullptr);
    // Must come before the cast to size_t, where a negative count would become huge.
    if (count <= 0) return 0;
    // The whole block is read in place and swapped afterwards. A short read returns before the
    // swap, leaving what arrived in file byte order.
    if (db_fread(values, sizeof(int32_t), static_cast<size_t>(count), file) <
        static_cast<size_t>(count))
        return -1;
    swap_i32_masked(values, count, keep);
    return 0;
}

// Yields the same values as db_read_i32_be_array, one read per element. On failure the elements
// already read are in host order, and no progress is counted.
int db_read_i32_be_array_each(XFile* file, int32_t* values, int count) {
    assert(values != nullptr);
    for (int i = 0; i < count; ++i) {
        if (db_read_i32_be(file, &values[i]) == -1) return -1;
    }
    return 0;
}

// ---- Big-endian writers

int db_write_u8(XFile* file, uint8_t value) { return xfile_fputc(value, file) == -1 ? -1 : 0; }

int db_write_u16_be(XFile* file, uint16_t value) {
    if (db_write_u8(file, static_cast<uint8_t>(value >> 8)) == -1) return -1;
    return db_write_u8(file, static_cast<uint8_t>(value));
}

// Goes through unsigned so that the shift is well defined for negative values: 0x12345678 is
// written as 0x1234, then 0x5678. A failure midway leaves the earlier bytes written.
int db_write_i32_be(XFile* file, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    if (db_write_u16_be(file, static_cast<uint16_t>(v >> 16)) == -1) return -1;
    return db_write_u16_be(file, static_cast<uint16_t>(v));
}

int db_write_i32_be_bytewise(XFile* file, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    // The shifts are 24, 16, 8 and 0, and the cast keeps the low byte of each. shift has to be
    // signed, since the loop ends when it reaches -8.
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (db_write_u8(file, static_cast<uint8_t>(v >> shift)) == -1) return -1;
    }
    return 0;
}

int db_write_float_be(XFile* file, float value) {
    int32_t bits;
    static_assert(sizeof bits == sizeof value);
    // Copies the bit pattern without converting the number: 1.0f is 0x3F800000 and is written as
    // 3F 80 00 00.
    std::memcpy(&bits, &value, sizeof bits);
    return db_write_i32_be(file, bits);
}

int db_write_u8_array(XFile* file, const uint8_t* values, int count) {
    assert(values != nullptr);
    for (int i = 0; i < count; ++i) {
        if (db_write_u8(file, values[i]) == -1) return -1;
    }
    return 0;
}

int db_write_u16_be_array(XFile* file, const uint16_t* values, int count) {
    assert(values != nullptr);
    for (int i = 0; i < count; ++i) {
        if (db_write_u16_be(file, values[i]) == -1) return -1;
    }
    return 0;
}

int db_write_i32_be_array(XFile* file, const int32_t* values, int count) {
    assert(values != nullptr);
    for (int i = 0; i < count; ++i) {
        if (db_write_i32_be(file, values[i]) == -1) return -1;
    }
    return 0;
}

int db_write_i32_be_array_bytewise(XFile* file, const int32_t* values, int count) {
    assert(values != nullptr);
    for (int i = 0; i < count; ++i) {
        uint32_t v = static_cast<uint32_t>(values[i]);
        for (int shift = 24; shift >= 0; shift -= 8) {
            if (db_write_u8(file, static_cast<uint8_t>(v >> shift)) == -1) return -1;
        }
    }
    return 0;
}

int db_write_i32_be_array_each(XFile* file, const int32_t* values, int count) {
    assert(values != nullptr);
    for (int i = 0; i < count; ++i) {
        if (db_write_i32_be_bytewise(file, values[i]) == -1) return -1;
    }
    return 0;
}

// ---- Read progress

void db_register_callback(DbProgressFunc callback, uint32_t chunk_size) {
    // Both parts are needed; a null callback or a chunk of 0 turns counting off.
    if (callback != nullptr && chunk_size != 0) {
        g_progress = callback;
        g_chunk = chunk_size;
    } else {
        g_progress = nullptr;
        g_chunk = 0;
    }
}

// ---- File lists

int db_get_file_list(const char* pattern, char*** names, int, int) {
    // Returns how many names are reported, which may be fewer than the list owns. A return of 0
    // can still come with a list to free, when every match lay in a subfolder.
    assert(pattern != nullptr);
    assert(names != nullptr);
    XFileList found;
    if (!xfile_list_files(pattern, &found)) return 0;
    if (found.count == 0) {
        xfile_free_list(&found);
        *names = nullptr;
        return 0;
    }
    // Allocated before anything is rearranged, so that on failure found is still intact for
    // xfile_free_list.
    DbList* list = static_cast<DbList*>(plat_heap_alloc(sizeof *list));
    if (list == nullptr) {
        xfile_free_list(&found);
        return 0;
    }

    std::vector<char*> sorted(found.names, found.names + found.count);
    std::sort(sorted.begin(), sorted.end(),
              [](const char* a, const char* b) { return compare_folded(a, b) < 0; });

    // Duplicates and names in subfolders stay owned by the list, behind the
    // names it reports.
    bool star = pattern[0] == '*';
    std::vector<char*> kept;
    std::vector<char*> dropped;
    for (char* name : sorted) {
        // Sorting put equal names side by side, so comparing with the last kept one is enough. Of
        // "B.txt", "a.txt" and "b.TXT", "a.txt" and one spelling of the other are kept; std::sort
        // does not fix which.
        bool duplicate = !kept.empty() && compare_folded(kept.back(), name) == 0;
        if (duplicate) {
            dropped.push_back(name);
        } else {
            kept.push_back(name);
        }
    }
    std::vector<char*> shown;
    for (char* name : kept) {
        char dir[kPlatMaxDir];
        plat_splitpath(name, nullptr, dir, nullptr, nullptr);
        // The folder test applies just to patterns that start with '*'; with others, names from
        // folders are reported too, stripped below.
        if (star && (std::strchr(dir, '\\') != nullptr || std::strchr(dir, '/') != nullptr)) {
            dropped.push_back(name);
        } else {
            shown.push_back(name);
        }
    }
    for (char* name : shown) {
        char fname[kPlatMaxFname];
        char ext[kPlatMaxExt];
        plat_splitpath(name, nullptr, nullptr, fname, ext);
        // Shortens the string in place, with its old length as the limit: "art\x.frm" becomes
        // "x.frm". Sorting and the duplicate test have already run on the full paths.
        std::snprintf(name, std::strlen(name) + 1, "%s%s", fname, ext);
    }

    int n = 0;
    // Each pointer went into exactly one of shown and dropped, so n ends at found.count and no
    // string is lost or listed twice.
    for (char* name : shown) found.names[n++] = name;
    for (char* name : dropped) found.names[n++] = name;

    // The node takes over the array and strings of found, which is why xfile_free_list is not
    // called on this path.
    list->count = found.count;
    list->names = found.names;
    list->next = g_lists;
    g_lists = list;
    *names = list->names;
    return static_cast<int>(shown.size());
}

// Finds the node by the array's address, so *names must be the pointer that was handed out. An
// unknown pointer frees nothing; after a match *names is null and a repeated call returns at once.
void db_free_file_list(char*** names, int) {
    assert(names != nullptr);
    if (*names == nullptr) return;
    DbList* prev = nullptr;
    for (DbList* list = g_lists; list != nullptr; prev = list, list = list->next) {
        if (list->names != *names) continue;
        if (prev != nullptr) {
            prev->next = list->next;
        } else {
            g_lists = list->next;
        }
        free_names(list->names, list->count);
        plat_heap_free(list);
        *names = nullptr;
        return;
    }
}

// Directory lists are not provided: the call reports -1 and leaves the caller's pointer alone.
int db_get_dir_list(const char* pattern, char***) {
    assert(pattern != nullptr);
    return -1;
}

void db_free_dir_list(char**) {}
