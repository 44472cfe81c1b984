/*
 * Offers one stdio-like stream over three sources: a plain file, an entry of an archive and a gzip
 * file. xfile_add_path builds a linked search path of directories and archives, newest first;
 * xfile_fopen walks it for a relative name and stores the kind on which the stream operations then
 * switch. g_archive_files ties open entries to their archives, so that removing an archive leaves
 * its streams detached but still to be freed by xfile_fclose. Enumeration walks the same path and
 * hands one record to a visitor. The shared state has no lock, so calls from several threads must
 * be serialized by the caller.
 */
#include "plib/xfile.h"

#include <cassert>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_heap.h"
#include "plib/dfile.h"

namespace {

enum { kSearchPathArchive = 0x01 };

// One place to look for files. The entry owns its copy of the path and, when kSearchPathArchive is
// set, the open archive; for a directory the archive stays null. free_entry releases all of it.
struct SearchPathEntry {
    char* path;
    DatArchive* archive;
    uint8_t flags;
    SearchPathEntry* next;
};

// Head of the list and the first place searched. New and re-added entries go in here, so a later
// path overrides an earlier one.
SearchPathEntry* g_search_path = nullptr;
bool g_exit_registered = false;
// Describes the latest xfile_add_path only, which clears it on entry. As xfile_set_path stops at
// the first element that fails, the flag then tells about that element.
bool g_path_damaged = false;
// Open archive entries, so that closing an archive can detach them.
std::vector<XFile*> g_archive_files;

unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Compares whole strings with ASCII case folded. Separators are not unified, so "a/b" and "a\b"
// count as different paths.
bool same_folded(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b)))
            return false;
        if (*a == 0) return true;
    }
}

// The copy comes from the platform heap, so it must be released with plat_heap_free; null when
// memory runs out.
char* copy_string(const char* text) {
    size_t len = std::strlen(text);
    char* copy = static_cast<char*>(plat_heap_alloc(len + 1));
    if (copy != nullptr) std::memcpy(copy, text, len + 1);
    return copy;
}

// "%s\\%s" into a path buffer; false when it does not fit.
bool join_path(char* out, const char* dir, const char* name) {
    // snprintf returns the length the full text needs, so a result of kPlatMaxPath or more means
    // that the text was cut.
    int n = std::snprintf(out, kPlatMaxPath, "%s\\%s", dir, name);
    return n >= 0 && n < kPlatMaxPath;
}

// out must hold kPlatMaxPath bytes. The longest path accepted has kPlatMaxPath - 1 characters,
// which leaves one byte for the terminator; on failure out is untouched.
bool copy_path(char* out, const char* path) {
    size_t len = std::strlen(path);
    if (len >= kPlatMaxPath) return false;
    std::memcpy(out, path, len + 1);
    return true;
}

// Names that come from saves and scripts must not climb out of the game's
// folders, so any ".." component makes them unusable.
bool has_parent_component(const char* path) {
    const char* p = path;
    // Steps over a drive prefix so that the ".." in "c:..\x" is seen as a component of its own.
    if (p[0] != 0 && p[1] == ':') p += 2;
    while (*p) {
        const char* end = p;
        while (*end && *end != '\\' && *end != '/') ++end;
        // Only a component of exactly two dots counts, so names such as "..a" or "a..b" pass.
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
        p = *end ? end + 1 : end;
    }
    return false;
}

// A relative name is looked up along the search path; anything with a drive,
// a root or a leading dot is taken as it is.
bool is_relative(const char* path) {
    char drive[kPlatMaxDrive];
    char dir[kPlatMaxDir];
    plat_splitpath(path, drive, dir, nullptr, nullptr);
    // A bare file name has an empty directory part, so dir[0] is 0 and the name counts as
    // relative.
    return drive[0] == 0 && dir[0] != '\\' && dir[0] != '/' && dir[0] != '.';
}

// Tests for a directory by entering it, which moves the whole process's current directory for a
// moment. back must therefore name the directory to return to, or later relative paths would
// resolve elsewhere.
bool directory_exists(const char* path, const char* back) {
    if (plat_chdir(path) != 0) return false;
    plat_chdir(back);
    return true;
}

// Creates every directory along path (taken as it is) and reports whether the
// whole path is a directory afterwards. cwd is where to come back to.
bool make_dirs(const char* path, const char* cwd) {
    std::string prefix = path;
    size_t start = 0;
    // Keeps the drive and the root out of the loop: for "c:\a\b" the scan starts at index 3, so
    // the first prefix tested is "c:\a" and not "c:".
    if (prefix.size() >= 2 && prefix[1] == ':') start = 2;
    if (start < prefix.size() && (prefix[start] == '\\' || prefix[start] == '/')) ++start;
    for (size_t i = start; i < prefix.size(); ++i) {
        if (prefix[i] != '\\' && prefix[i] != '/') continue;
        std::string part = prefix.substr(0, i);
        if (directory_exists(part.c_str(), cwd)) continue;
        if (plat_mkdir(part.c_str()) != 0) {
            plat_chdir(cwd);
            return false;
        }
    }
    // The loop handles only prefixes that end before a separator, so the last component is made
    // here. The result is not looked at, because mkdir also fails on a directory that already
    // exists; the check below decides.
    plat_mkdir(path);
    bool made = directory_exists(path, cwd);
    plat_chdir(cwd);
    return made;
}

// Entries are added at the head, so the first one that is not an archive is the most recently
// added directory.
SearchPathEntry* first_directory() {
    for (SearchPathEntry* e = g_search_path; e != nullptr; e = e->next) {
        if (!(e->flags & kSearchPathArchive)) return e;
    }
    return nullptr;
}

// Where xfile_mkdir and xfile_rmdir act: a relative path lies in the newest
// directory of the search path, else in the current directory.
bool resolve_dir_path(const char* path, const char* cwd, char* out) {
    if (!is_relative(path)) return copy_path(out, path);
    SearchPathEntry* dir = first_directory();
    return join_path(out, dir != nullptr ? dir->path : cwd, path);
}

// Cuts the link from each open stream of this archive before the archive goes away. The XFile
// itself stays allocated, since its holder still has the pointer and must pass it to xfile_fclose.
void detach_archive_files(DatArchive* archive) {
    for (size_t i = 0; i < g_archive_files.size();) {
        XFile* f = g_archive_files[i];
        if (f->archive == archive) {
            f->dat = nullptr;
            f->archive = nullptr;
            // Erasing shifts the next element into position i, so i moves on only in the other
            // branch.
            g_archive_files.erase(g_archive_files.begin() + static_cast<ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// Takes a stream off the list when it is closed; otherwise detach_archive_files would later write
// through a freed pointer.
void forget_archive_file(XFile* f) {
    for (size_t i = 0; i < g_archive_files.size(); ++i) {
        if (g_archive_files[i] == f) {
            g_archive_files.erase(g_archive_files.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    }
}

// The entry must already be unlinked from the search path. Its streams are detached before
// dfile_close, so none of them keeps a pointer into the closed archive.
void free_entry(SearchPathEntry* e) {
    if (e->archive != nullptr) {
        detach_archive_files(e->archive);
        dfile_close(e->archive);
    }
    plat_heap_free(e->path);
    plat_heap_free(e);
}

// The gzip kind hands out its held byte before anything zlib delivers.
int gz_take_held(XFile* f) {
    int c = f->gz_held;
    f->gz_held = -1;
    return c;
}

// gzread and gzwrite take an unsigned length and answer in an int.
const size_t kGzChunk = 1u << 30;

// Reads until want bytes are in, in pieces of at most 1 GiB, a size that fits both zlib's unsigned
// length and its int answer. A piece that comes back short means the end of the data or an error,
// so the loop stops and returns the bytes it has.
size_t gz_read_bytes(gzFile gz, unsigned char* out, size_t want) {
    size_t got = 0;
    while (got < want) {
        size_t n = want - got < kGzChunk ? want - got : kGzChunk;
        int r = gzread(gz, out + got, static_cast<unsigned>(n));
        if (r <= 0) break;
        got += static_cast<size_t>(r);
        if (static_cast<size_t>(r) < n) break;
    }
    return got;
}

// Returns how many bytes zlib accepted; less than want means that a write failed on the way.
size_t gz_write_bytes(gzFile gz, const unsigned char* in, size_t want) {
    size_t put = 0;
    while (put < want) {
        size_t n = want - put < kGzChunk ? want - put : kGzChunk;
        int r = gzwrite(gz, in + put, static_cast<unsigned>(n));
        if (r <= 0) break;
        put += static_cast<size_t>(r);
    }
    return put;
}

// True for an archive stream whose archive was closed under it. The stream operations test this
// before they touch stream->dat, which is null by then.
bool detached(const XFile* f) { return f->kind == kXFileKindArchive && f->dat == nullptr; }

// Returns 0 only when the visitor asked to stop; a scan that finds nothing gives 1, so the caller
// goes on to the next place. The names are built from the drive and directory of the caller's
// pattern, not from the search-path directory, so they can be passed back to xfile_fopen.
int visit_dir_scan(const char* scan_pattern, const char* drive, const char* dir,
                   XFileEnumFunc visitor, XFileEnumRecord* record) {
    DirScan scan;
    if (!dir_first(scan_pattern, &scan)) return 1;
    // A continue in this loop jumps to the dir_next condition, so a skipped entry still advances
    // the scan. dir_next closes the scan when it runs out, which is why only the early return has
    // to close it.
    do {
        const char* found = scan.entry.name;
        if (std::strcmp(found, ".") == 0 || std::strcmp(found, "..") == 0) continue;
        // A name cut to fit the record would name another file: pass it over.
        if (std::strlen(drive) + std::strlen(dir) + std::strlen(found) + 1 >= kPlatMaxPath) {
            continue;
        }
        record->kind =
            (scan.entry.attrib & kPlatAttrDirectory) ? kXFileEnumDirectory : kXFileEnumPlain;
        plat_makepath(record->name, drive, dir, found, nullptr);
        if (!visitor(record)) {
            dir_close(&scan);
            return 0;
        }
    } while (dir_next(&scan));
    return 1;
}

}  // namespace

// ---- Search path

int xfile_add_path(const char* path) {
    // A path that is already listed is moved to the front without being opened again, so its
    // archive and the streams open on it survive. With the order C, B, A, adding A again gives A,
    // C, B.
    assert(path != nullptr);
    g_path_damaged = false;
    if (!g_exit_registered) {
        g_exit_registered = true;
        std::atexit(xfile_exit);
    }

    SearchPathEntry* prev = nullptr;
    for (SearchPathEntry* e = g_search_path; e != nullptr; prev = e, e = e->next) {
        if (!same_folded(e->path, path)) continue;
        // An entry without a predecessor is already at the head, so the list stays as it is.
        if (prev != nullptr) {
            prev->next = e->next;
            e->next = g_search_path;
            g_search_path = e;
        }
        return 1;
    }

    SearchPathEntry* node = static_cast<SearchPathEntry*>(plat_heap_alloc(sizeof *node));
    if (node == nullptr) return 0;
    *node = SearchPathEntry{};
    node->path = copy_string(path);
    if (node->path == nullptr) {
        plat_heap_free(node);
        return 0;
    }

    // The path is tried as an archive first and becomes a directory only when that fails.
    // dfile_open_error is read right after the open that it describes.
    node->archive = dfile_open(path);
    g_path_damaged = node->archive == nullptr && dfile_open_error() == kDatOpenDamaged;
    if (node->archive != nullptr) {
        node->flags |= kSearchPathArchive;
    } else if (g_path_damaged) {
        // A file that is there is not taken for a folder of that name.
        plat_heap_free(node->path);
        plat_heap_free(node);
        return 0;
    } else {
        // The configuration's own paths are taken as given (a ".." in them is
        // the player's choice), and a missing one is made where it is named.
        char cwd[kPlatMaxPath];
        bool ok = plat_getcwd(cwd, sizeof cwd) != nullptr;
        if (ok && !directory_exists(path, cwd)) ok = make_dirs(path, cwd);
        if (!ok) {
            plat_heap_free(node->path);
            plat_heap_free(node);
            return 0;
        }
    }
    // The entry is linked in only once it is complete, so a failed add leaves the list unchanged.
    node->next = g_search_path;
    g_search_path = node;
    return 1;
}

int xfile_path_damaged() { return g_path_damaged ? 1 : 0; }

int xfile_set_path(const char* list) {
    // The old path is dropped before the new list is read, so a null list simply clears it. When
    // an element fails, those before it stay in place.
    xfile_clear_path();
    if (list == nullptr) return 1;
    const char* p = list;
    while (*p) {
        const char* end = std::strchr(p, ';');
        if (end == nullptr) end = p + std::strlen(p);
        // Empty elements are skipped, so "a;;b" adds a and then b. As each add goes to the head, b
        // is then searched before a.
        if (end > p) {
            std::string element(p, static_cast<size_t>(end - p));
            if (!xfile_add_path(element.c_str())) return 0;
        }
        p = *end ? end + 1 : end;
    }
    return 1;
}

int xfile_remove_path(const char* path) {
    assert(path != nullptr);
    SearchPathEntry* prev = nullptr;
    for (SearchPathEntry* e = g_search_path; e != nullptr; prev = e, e = e->next) {
        // One match is enough, because xfile_add_path never lists the same folded path twice.
        if (!same_folded(e->path, path)) continue;
        if (prev != nullptr) {
            prev->next = e->next;
        } else {
            g_search_path = e->next;
        }
        free_entry(e);
        return 1;
    }
    return 0;
}

void xfile_clear_path() {
    while (g_search_path != nullptr) {
        SearchPathEntry* e = g_search_path;
        // The head moves on before the entry is freed, since e->next cannot be read afterwards.
        g_search_path = e->next;
        free_entry(e);
    }
}

void xfile_exit() { xfile_clear_path(); }

int xfile_enum_paths(XFilePathFunc visitor) {
    assert(visitor != nullptr);
    int result = 1;
    for (SearchPathEntry* e = g_search_path; e != nullptr; e = e->next) {
        // e->next is read after the visitor returns, so the visitor must not remove the entry it
        // is given. An empty search path leaves the result at 1.
        result = visitor(e->path);
        if (result == 0) break;
    }
    return result;
}

// ---- Opening and closing

XFile* xfile_fopen(const char* path, const char* mode) {
    assert(path != nullptr);
    assert(mode != nullptr);
    if (has_parent_component(path)) return nullptr;

    XFile* f = static_cast<XFile*>(plat_heap_alloc(sizeof *f));
    if (f == nullptr) return nullptr;
    *f = XFile{};
    // -1 marks "no byte held"; the zero left by the initialisation would be taken for a real byte.
    f->gz_held = -1;

    char full[kPlatMaxPath] = {0};
    // The first place that can open the name wins, from the newest entry to the oldest. A
    // directory whose joined path would be too long is passed over.
    if (is_relative(path)) {
        for (SearchPathEntry* e = g_search_path; e != nullptr; e = e->next) {
            if (e->flags & kSearchPathArchive) {
                f->dat = dfile_fopen(e->archive, path, mode);
                if (f->dat != nullptr) {
                    f->kind = kXFileKindArchive;
                    f->archive = e->archive;
                    // Registered so that closing the archive can find and detach this stream.
                    g_archive_files.push_back(f);
                    return f;
                }
            } else if (join_path(full, e->path, path)) {
                f->plain = plat_fopen(full, mode);
                // full keeps the path that opened, which the gzip branch below needs to open the
                // same file again.
                if (f->plain != nullptr) break;
            }
        }
    }
    // Reached for a name that is not relative, and for a relative one that no search-path entry
    // could open; the latter is then tried from the current directory.
    if (f->plain == nullptr) {
        if (!copy_path(full, path)) {
            plat_heap_free(f);
            return nullptr;
        }
        f->plain = plat_fopen(full, mode);
        if (f->plain == nullptr) {
            plat_heap_free(f);
            return nullptr;
        }
    }
    f->kind = kXFileKindPlain;

    // Two bytes are read to look for the gzip signature 0x1F 0x8B. The second is asked for only if
    // the first was there, so an empty or one-byte file ends up as plain.
    int b0 = plat_fgetc(f->plain);
    int b1 = b0 == -1 ? -1 : plat_fgetc(f->plain);
    if (b0 == 0x1F && b1 == 0x8B) {
        // zlib opens the file by name and reads the signature itself, so the plain stream is
        // closed first.
        plat_fclose(f->plain);
        f->plain = nullptr;
        f->gz = plat_gzopen(full, mode);
        if (f->gz == nullptr) {
            plat_heap_free(f);
            return nullptr;
        }
        f->kind = kXFileKindGzip;
    } else {
        // Gives back the bytes read by the probe, so the caller starts at the beginning.
        plat_rewind(f->plain);
    }
    return f;
}

XFile* xfile_freopen(const char* path, const char* mode, XFile* stream) {
    assert(path != nullptr);
    assert(mode != nullptr);
    assert(stream != nullptr);
    xfile_fclose(stream);
    return nullptr;
}

int xfile_fclose(XFile* stream) {
    assert(stream != nullptr);
    // A detached stream keeps this -1, as it has no entry left to close. The XFile is freed
    // whatever the result, so the pointer must not be used again.
    int result = -1;
    switch (stream->kind) {
        case kXFileKindPlain:
            result = plat_fclose(stream->plain);
            break;
        case kXFileKindArchive:
            if (stream->dat != nullptr) {
                forget_archive_file(stream);
                result = dfile_fclose(stream->dat);
            }
            break;
        case kXFileKindGzip:
            result = gzclose(stream->gz);
            break;
    }
    plat_heap_free(stream);
    return result;
}

// Skips the search path and the gzip probe: the stream sits directly on the platform's temporary
// file.
XFile* xfile_tmpfile() {
    XFile* f = static_cast<XFile*>(plat_heap_alloc(sizeof *f));
    if (f == nullptr) return nullptr;
    *f = XFile{};
    f->gz_held = -1;
    f->plain = plat_tmpfile();
    if (f->plain == nullptr) {
        plat_heap_free(f);
        return nullptr;
    }
    return f;
}

// ---- Stream operations

int xfile_fflush(XFile* stream) {
    assert(stream != nullptr);
    if (detached(stream)) return -1;
    switch (stream->kind) {
        case kXFileKindPlain:
            return plat_fflush(stream->plain);
        case kXFileKindArchive:
            return dfile_fflush(stream->dat);
        default:
            // gzflush reports an error on a stream opened for reading, which becomes -1 here.
            return gzflush(stream->gz, Z_NO_FLUSH) == Z_OK ? 0 : -1;
    }
}

void xfile_setbuf(XFile* stream, char* buffer) {
    assert(stream != nullptr);
    if (detached(stream)) return;
    if (stream->kind == kXFileKindPlain) {
        plat_setbuf(stream->plain, buffer);
    } else if (stream->kind == kXFileKindArchive) {
        dfile_setbuf(stream->dat, buffer);
    }
}

int xfile_setvbuf(XFile* stream, char* buffer, int mode, size_t size) {
    assert(stream != nullptr);
    if (detached(stream)) return -1;
    switch (stream->kind) {
        case kXFileKindPlain:
            return plat_setvbuf(stream->plain, buffer, mode, size);
        case kXFileKindArchive:
            return dfile_setvbuf(stream->dat, buffer, mode, size);
        default:
            // A gzip stream accepts the request without acting on it, and xfile_setbuf likewise
            // leaves it alone.
            return 0;
    }
}

int xfile_fprintf(XFile* stream, const char* format, ...) {
    assert(stream != nullptr);
    assert(format != nullptr);
    va_list args;
    va_start(args, format);
    int result = xfile_vfprintf(stream, format, args);
    va_end(args);
    return result;
}

int xfile_vfprintf(XFile* stream, const char* format, va_list args) {
    assert(stream != nullptr);
    assert(format != nullptr);
    if (detached(stream)) return -1;
    switch (stream->kind) {
        case kXFileKindPlain:
            return plat_vfprintf(stream->plain, format, args);
        case kXFileKindArchive:
            return dfile_vfprintf(stream->dat, format, args);
        default:
            break;
    }
    // zlib's own printf stops at its buffer size; format here so that any
    // length goes out.
    va_list measure;
    // The measuring call uses up its argument list, so it gets a copy and args stays fresh for the
    // real formatting.
    va_copy(measure, args);
    int len = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (len < 0) return -1;
    // One byte more than the text, for the terminator that vsnprintf writes; only len bytes go to
    // the stream.
    std::vector<char> text(static_cast<size_t>(len) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    size_t put = gz_write_bytes(stream->gz, reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<size_t>(len));
    return put == static_cast<size_t>(len) ? len : -1;
}

int xfile_fscanf(XFile* stream, const char* format, ...) {
    assert(stream != nullptr);
    assert(format != nullptr);
    return -1;
}

int xfile_fgetc(XFile* stream) {
    assert(stream != nullptr);
    // Byte-wise reads of archive entries are the common case.
    if (stream->kind == kXFileKindArchive) {
        return stream->dat != nullptr ? dfile_fgetc(stream->dat) : -1;
    }
    if (stream->kind == kXFileKindPlain) return plat_fgetc(stream->plain);
    if (stream->gz_held != -1) return gz_take_held(stream);
    return gzgetc(stream->gz);
}

char* xfile_fgets(char* buffer, int size, XFile* stream) {
    assert(buffer != nullptr);
    assert(stream != nullptr);
    if (detached(stream)) return nullptr;
    switch (stream->kind) {
        case kXFileKindPlain:
            return plat_fgets(buffer, size, stream->plain);
        case kXFileKindArchive:
            return dfile_fgets(buffer, size, stream->dat);
        default:
            break;
    }
    // Without a held byte zlib does the whole job. With a size below 2 there is no room for a
    // character and the terminator, so the held byte stays where it is.
    if (stream->gz_held == -1 || size < 2) return gzgets(stream->gz, buffer, size);
    buffer[0] = static_cast<char>(gz_take_held(stream));
    buffer[1] = 0;
    // A held newline already completes the line. Otherwise zlib fills the rest: with size 4, 'a'
    // held and "bcd" following, it gets 3 bytes at buffer + 1 and the result is "abc".
    if (buffer[0] != '\n' && size > 2) {
        // At the end of the data the held byte alone is still a valid line, so the terminator is
        // put back and the buffer returned.
        if (gzgets(stream->gz, buffer + 1, size - 1) == nullptr) buffer[1] = 0;
    }
    return buffer;
}

int xfile_fputc(int c, XFile* stream) {
    assert(stream != nullptr);
    if (detached(stream)) return -1;
    switch (stream->kind) {
        case kXFileKindPlain:
            return plat_fputc(c, stream->plain);
        case kXFileKindArchive:
            return dfile_fputc(c, stream->dat);
        default:
            return gzputc(stream->gz, c);
    }
}

int xfile_fputs(const char* text, XFile* stream) {
    assert(text != nullptr);
    assert(stream != nullptr);
    if (detached(stream)) return -1;
    switch (stream->kind) {
        case kXFileKindPlain:
            return plat_fputs(text, stream->plain);
        case kXFileKindArchive:
            return dfile_fputs(text, stream->dat);
        default:
            return gzputs(stream->gz, text);
    }
}

int xfile_ungetc(int c, XFile* stream) {
    assert(stream != nullptr);
    if (detached(stream)) return -1;
    switch (stream->kind) {
        case kXFileKindPlain:
            return plat_ungetc(c, stream->plain);
        case kXFileKindArchive:
            return dfile_ungetc(c, stream->dat);
        default:
            // A gzip stream holds one byte at most; a second one before the next read is refused,
            // and so is -1, which would look like an empty slot.
            if (c == -1 || stream->gz_held != -1) return -1;
            stream->gz_held = c & 0xFF;
            return stream->gz_held;
    }
}

size_t xfile_fread(void* buffer, size_t size, size_t count, XFile* stream) {
    assert(buffer != nullptr);
    assert(stream != nullptr);
    if (detached(stream)) return 0;
    switch (stream->kind) {
        case kXFileKindPlain:
            return plat_fread(buffer, size, count, stream->plain);
        case kXFileKindArchive:
            return dfile_fread(buffer, size, count, stream->dat);
        default:
            break;
    }
    // The division tests whether size * count would overflow without computing it. Zero sizes
    // leave here too, so below there is room for at least one byte and the held one can be stored.
    if (size == 0 || count == 0 || count > SIZE_MAX / size) return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t want = size * count;
    size_t got = 0;
    if (stream->gz_held != -1) out[got++] = static_cast<unsigned char>(gz_take_held(stream));
    got += gz_read_bytes(stream->gz, out + got, want - got);
    // Counts whole elements only: 50 bytes read with a size of 24 give 2, although the other 2
    // bytes have also been taken from the stream.
    return got / size;
}

size_t xfile_fwrite(const void* buffer, size_t size, size_t count, XFile* stream) {
    assert(buffer != nullptr);
    assert(stream != nullptr);
    if (detached(stream)) return 0;
    switch (stream->kind) {
        case kXFileKindPlain:
            return plat_fwrite(buffer, size, count, stream->plain);
        case kXFileKindArchive:
            return dfile_fwrite(buffer, size, count, stream->dat);
        default:
            break;
    }
    // Same rules as in xfile_fread: nothing is written for a zero or overflowing total, and the
    // result counts complete elements.
    if (size == 0 || count == 0 || count > SIZE_MAX / size) return 0;
    return gz_write_bytes(stream->gz, static_cast<const unsigned char*>(buffer), size * count) /
           size;
}

int xfile_fgetpos(XFile* stream, PlatFilePos* pos) {
    assert(stream != nullptr);
    assert(pos != nullptr);
    if (detached(stream)) return -1;
    switch (stream->kind) {
        case kXFileKindPlain:
            return plat_fgetpos(stream->plain, pos);
        case kXFileKindArchive:
            return dfile_fgetpos(stream->dat, pos);
        default: {
            // gztell counts uncompressed bytes and has already passed a held byte. After ten bytes
            // read and one put back it says 10, and the position stored is 9.
            z_off_t at = gztell(stream->gz);
            if (at < 0) return -1;
            *pos = static_cast<PlatFilePos>(at) - (stream->gz_held != -1 ? 1 : 0);
            return 0;
        }
    }
}

int xfile_fseek(XFile* stream, long offset, int origin) {
    assert(stream != nullptr);
    if (detached(stream)) return -1;
    switch (stream->kind) {
        case kXFileKindPlain:
            return plat_fseek(stream->plain, offset, origin);
        case kXFileKindArchive:
            return dfile_fseek(stream->dat, offset, origin);
        default:
            break;
    }
    // Indexed by the caller's origin 0, 1 or 2, hence the range check below. zlib's gzseek does
    // not support SEEK_END, so origin 2 gives -1 on a gzip stream.
    static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) return -1;
    // A relative seek counts from the held byte, which zlib has already passed.
    if (origin == 1 && stream->gz_held != -1) {
        // LONG_MIN cannot be lowered by one without overflow. As an example, with zlib at 10 and a
        // byte held the caller stands at 9; a seek of +5 becomes +4 and lands on 14.
        if (offset == LONG_MIN) return -1;
        --offset;
    }
    // The held byte belongs to the old position and must not be handed out after the move.
    stream->gz_held = -1;
    return gzseek(stream->gz, static_cast<z_off_t>(offset), origins[origin]) < 0 ? -1 : 0;
}

int xfile_fsetpos(XFile* stream, const PlatFilePos* pos) {
    assert(stream != nullptr);
    assert(pos != nullptr);
    if (detached(stream)) return -1;
    switch (stream->kind) {
        case kXFileKindPlain:
            return plat_fsetpos(stream->plain, pos);
        case kXFileKindArchive:
            return dfile_fsetpos(stream->dat, pos);
        default:
            // The stored position already allows for a byte held at that time, so it is used as an
            // absolute offset and a byte held now is dropped.
            stream->gz_held = -1;
            return gzseek(stream->gz, static_cast<z_off_t>(*pos), SEEK_SET) < 0 ? -1 : 0;
    }
}

long xfile_ftell(XFile* stream) {
    assert(stream != nullptr);
    if (detached(stream)) return -1;
    switch (stream->kind) {
        case kXFileKindPlain:
            return plat_ftell(stream->plain);
        case kXFileKindArchive:
            return static_cast<long>(dfile_ftell(stream->dat));
        default: {
            z_off_t at = gztell(stream->gz);
            if (at < 0) return -1;
            // Takes one off for a held byte, as xfile_fgetpos does, so both report the same place.
            return static_cast<long>(at) - (stream->gz_held != -1 ? 1 : 0);
        }
    }
}

void xfile_rewind(XFile* stream) {
    assert(stream != nullptr);
    if (detached(stream)) return;
    switch (stream->kind) {
        case kXFileKindPlain:
            plat_rewind(stream->plain);
            break;
        case kXFileKindArchive:
            dfile_rewind(stream->dat);
            break;
        default:
            stream->gz_held = -1;
            gzrewind(stream->gz);
            break;
    }
}

void xfile_clearerr(XFile* stream) {
    assert(stream != nullptr);
    if (detached(stream)) return;
    switch (stream->kind) {
        case kXFileKindPlain:
            plat_clearerr(stream->plain);
            break;
        case kXFileKindArchive:
            dfile_clearerr(stream->dat);
            break;
        default:
            gzclearerr(stream->gz);
            break;
    }
}

int xfile_feof(XFile* stream) {
    assert(stream != nullptr);
    // A detached stream reports both end of file and error, so a read loop that tests either one
    // ends.
    if (detached(stream)) return 1;
    switch (stream->kind) {
        case kXFileKindPlain:
            return plat_feof(stream->plain);
        case kXFileKindArchive:
            return dfile_feof(stream->dat);
        default:
            // With a byte held there is still something to read, even if zlib has reached the end.
            return stream->gz_held != -1 ? 0 : gzeof(stream->gz);
    }
}

int xfile_ferror(XFile* stream) {
    assert(stream != nullptr);
    if (detached(stream)) return 1;
    switch (stream->kind) {
        case kXFileKindPlain:
            return plat_ferror(stream->plain);
        case kXFileKindArchive:
            return dfile_ferror(stream->dat);
        default: {
            int err = Z_OK;
            // gzerror delivers the code through err; its message text is not used.
            gzerror(stream->gz, &err);
            return err != Z_OK ? 1 : 0;
        }
    }
}

long xfile_filelength(XFile* stream) {
    assert(stream != nullptr);
    if (detached(stream)) return -1;
    switch (stream->kind) {
        case kXFileKindPlain:
            return plat_filelength(stream->plain);
        case kXFileKindArchive:
            return static_cast<long>(dfile_filelength(stream->dat));
        default:
            // The length of a gzip stream is not worked out, so a 0 here does not mean that it is
            // empty.
            return 0;
    }
}

// ---- Plain-path helpers

int xfile_remove(const char* path) {
    assert(path != nullptr);
    // The path goes to the platform as it is: the search path is not consulted, so a relative name
    // is taken from the current directory.
    if (has_parent_component(path)) return -1;
    return plat_remove(path);
}

int xfile_rename(const char* old_path, const char* new_path) {
    assert(old_path != nullptr);
    assert(new_path != nullptr);
    // Both names are checked before anything is renamed, so a refused call changes nothing.
    if (has_parent_component(old_path) || has_parent_component(new_path)) return -1;
    return plat_rename(old_path, new_path);
}

char* xfile_tmpnam(char* buffer) {
    assert(buffer != nullptr);
    return plat_tmpnam(buffer);
}

// ---- Enumeration and directories

int xfile_enum_files(const char* pattern, XFileEnumFunc visitor, void* context) {
    // Visits matches in search-path order, newest entry first, and finally those of the pattern
    // taken as it is. A name found in several places is reported once for each. Returns 0 when the
    // visitor stops the walk or the pattern is refused.
    assert(pattern != nullptr);
    assert(visitor != nullptr);
    if (has_parent_component(pattern) || std::strlen(pattern) >= kPlatMaxPath) return 0;

    char drive[kPlatMaxDrive];
    char dir[kPlatMaxDir];
    // The drive and directory are split off once, since a directory scan yields bare names and
    // visit_dir_scan has to put them in front again.
    plat_splitpath(pattern, drive, dir, nullptr, nullptr);

    XFileEnumRecord record;
    record.context = context;
    if (is_relative(pattern)) {
        for (SearchPathEntry* e = g_search_path; e != nullptr; e = e->next) {
            if (e->flags & kSearchPathArchive) {
                DatFindState find;
                if (!dfile_find_first(e->archive, &find, pattern)) continue;
                do {
                    // A name too long for the record is skipped; continue goes on to
                    // dfile_find_next, so the search still advances.
                    if (!copy_path(record.name, find.name)) continue;
                    record.kind = kXFileEnumArchive;
                    if (!visitor(&record)) {
                        // The search must be closed on this early way out as well as after the
                        // last match.
                        dfile_find_close(e->archive, &find);
                        return 0;
                    }
                } while (dfile_find_next(e->archive, &find));
                dfile_find_close(e->archive, &find);
            } else {
                char scan_pattern[kPlatMaxPath];
                if (!join_path(scan_pattern, e->path, pattern)) continue;
                if (!visit_dir_scan(scan_pattern, drive, dir, visitor, &record)) return 0;
            }
        }
    }
    // For a relative pattern this covers the current directory, the same last resort that
    // xfile_fopen uses.
    return visit_dir_scan(pattern, drive, dir, visitor, &record);
}

// Visitor that collects names into the XFileList passed as context. Directories are skipped with
// 1, so the walk goes on; 0 stops it when memory runs out.
int xfile_list_add(XFileEnumRecord* record) {
    assert(record != nullptr);
    XFileList* list = static_cast<XFileList*>(record->context);
    assert(list != nullptr);
    if (record->kind == kXFileEnumDirectory) return 1;
    char* copy = copy_string(record->name);
    char** grown = copy == nullptr ? nullptr
                                   : static_cast<char**>(plat_heap_realloc(
                                         list->names, sizeof(char*) * (size_t(list->count) + 1)));
    // Reached when either allocation fails. list->names is assigned only after success, so it
    // still points to the old array and xfile_free_list can release every name gathered so far.
    if (grown == nullptr) {
        plat_heap_free(copy);
        xfile_free_list(list);
        // Set after xfile_free_list, which resets the count to 0; xfile_list_files recognises the
        // failure by this -1.
        list->count = -1;
        return 0;
    }
    grown[list->count++] = copy;
    list->names = grown;
    return 1;
}

int xfile_list_files(const char* pattern, XFileList* list) {
    assert(pattern != nullptr);
    assert(list != nullptr);
    list->count = 0;
    list->names = nullptr;
    xfile_enum_files(pattern, xfile_list_add, list);
    // Only the -1 from xfile_list_add counts as failure. No match, or a pattern that
    // xfile_enum_files refuses, gives an empty list and 1.
    return list->count == -1 ? 0 : 1;
}

void xfile_free_list(XFileList* list) {
    assert(list != nullptr);
    // The loop does nothing for a count of 0 or -1, so a list left by a failed xfile_list_files
    // can be passed here too.
    for (int i = 0; i < list->count; ++i) plat_heap_free(list->names[i]);
    plat_heap_free(list->names);
    list->count = 0;
    list->names = nullptr;
}

// Creates missing parent directories as well, and also returns 0 when the directory is already
// there, because make_dirs judges by whether the path can be entered afterwards.
int xfile_mkdir(const char* path) {
    assert(path != nullptr);
    char cwd[kPlatMaxPath];
    if (plat_getcwd(cwd, sizeof cwd) == nullptr) return -1;
    if (has_parent_component(path)) return -1;
    char resolved[kPlatMaxPath];
    if (!resolve_dir_path(path, cwd, resolved)) return -1;
    return make_dirs(resolved, cwd) ? 0 : -1;
}

int xfile_rmdir(const char* path) {
    assert(path != nullptr);
    if (has_parent_component(path)) return -1;
    char cwd[kPlatMaxPath];
    if (plat_getcwd(cwd, sizeof cwd) == nullptr) return -1;
    char resolved[kPlatMaxPath];
    // Resolved the same way as in xfile_mkdir, so with an unchanged search path both act on the
    // same directory.
    if (!resolve_dir_path(path, cwd, resolved)) return -1;
    return plat_rmdir(resolved);
}

// Returns 1 with the first match in scan->entry. The scan then holds an open handle until dir_next
// runs out or dir_close is called; -1 marks a scan with none.
int dir_first(const char* pattern, DirScan* scan) {
    assert(pattern != nullptr);
    assert(scan != nullptr);
    scan->handle = plat_findfirst(pattern, &scan->entry);
    return scan->handle == -1 ? 0 : 1;
}

int dir_next(DirScan* scan) {
    assert(scan != nullptr);
    if (scan->handle == -1) return 0;
    if (plat_findnext(scan->handle, &scan->entry) == 0) return 1;
    // Closing here lets a loop that runs to the end do without dir_close; a further dir_next then
    // finds -1 and returns 0.
    dir_close(scan);
    return 0;
}

int dir_close(DirScan* scan) {
    assert(scan != nullptr);
    if (scan->handle == -1) return 0;
    int result = plat_findclose(scan->handle);
    // Clearing the handle keeps a second dir_close from closing it twice; that call returns 0.
    scan->handle = -1;
    return result == 0 ? 1 : 0;
}
