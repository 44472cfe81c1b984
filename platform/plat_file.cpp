#include "platform/plat_file.h"

#include <dirent.h>
#include <pthread.h>
#include <stdio_ext.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/plat_test.h"
#include "platform/win32.h"
#include "plib/wild.h"

struct PlatFile {
    FILE* fp;
    bool text;
    bool write_failed = false;  // a write to it was refused by the fault hook
};

namespace {

unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool same_folded(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b)))
            return false;
        if (*a == 0) return true;
    }
}

bool exists(const std::string& host) {
    struct stat st;
    return lstat(host.c_str(), &st) == 0;
}

// The names in the folders that case-blind matching has read. A file looked
// up along a search path is mostly missing from the folders before the one
// that has it, and each miss read the whole folder again. A listing is kept
// only while the host reports every change of its folder's names (a watch
// set before the folder is read): each use first takes the host's reports
// and, after any, reads the folders afresh. A listing also remembers the
// folder it was read from, so that a path that comes to name another folder
// (renamed, replaced, the working folder changed) is read afresh too.
// Without the host's reports nothing is kept.
struct FolderListing {
    dev_t device;
    ino_t inode;
    int watch;
    std::vector<std::string> names;
};

constexpr uint32_t kNameChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::mutex g_listings_lock;
std::unordered_map<std::string, FolderListing> g_listings;
int g_changes = -1;  // the host's report queue; -1 before it is opened or when it cannot be
bool g_changes_tried = false;

// A child made by fork shares the parent's queue: the reports it took would
// never reach the parent. It keeps no listings of its own. The lock is held
// across the fork, so that the child's copy of it is free.
void hold_listings_for_fork() { g_listings_lock.lock(); }
void release_listings_after_fork() { g_listings_lock.unlock(); }
void leave_changes_to_parent() {
    if (g_changes >= 0) close(g_changes);
    g_changes = -1;
    g_listings.clear();
    g_listings_lock.unlock();
}

// A queued report of a change, or of a watch that ended, makes the listings
// of its folder stale; a lost report (the queue overflowed) every listing.
void take_change_reports() {
    if (!g_changes_tried) {
        g_changes_tried = true;
        g_changes = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (g_changes >= 0 && pthread_atfork(hold_listings_for_fork, release_listings_after_fork,
                                             leave_changes_to_parent) != 0) {
            close(g_changes);
            g_changes = -1;
        }
    }
    if (g_changes < 0) return;
    alignas(struct inotify_event) char reports[4096];
    ssize_t got;
    while ((got = read(g_changes, reports, sizeof reports)) > 0) {
        for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= got;) {
            struct inotify_event report;
            std::memcpy(&report, reports + at, sizeof report);
            at += ssize_t(sizeof report + report.len);
            if (report.wd < 0 || (report.mask & IN_Q_OVERFLOW) != 0) {
                g_listings.clear();
                continue;
            }
            for (auto it = g_listings.begin(); it != g_listings.end();) {
                it = it->second.watch == report.wd ? g_listings.erase(it) : std::next(it);
            }
        }
    }
}

// The names of host folder dir ("." for the working folder), read fresh or
// kept; false when the folder cannot be read. known, when not NULL, is what
// the host has just told of the folder.
bool folder_names(const std::string& dir, const struct stat* known, std::vector<std::string>* out,
                  const std::vector<std::string>** names) {
    take_change_reports();
    struct stat st;
    if (known != nullptr && S_ISDIR(known->st_mode)) {
        st = *known;
    } else if (stat(dir.c_str(), &st) != 0) {
        return false;
    }
    auto kept = g_listings.find(dir);
    if (kept != g_listings.end()) {
        if (kept->second.device == st.st_dev && kept->second.inode == st.st_ino) {
            *names = &kept->second.names;
            return true;
        }
        g_listings.erase(kept);
    }
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return false;
    // The watch is set on the very folder that was opened, and its names are
    // read from the start after that: a change before the rewind is in the
    // listing, one after the watch is reported.
    struct stat listed;
    int watch = -1;
    if (g_changes >= 0 && fstat(dirfd(d), &listed) == 0) {
        const std::string opened = "/proc/self/fd/" + std::to_string(dirfd(d));
        watch = inotify_add_watch(g_changes, opened.c_str(), kNameChanges);
        rewinddir(d);
    }
    out->clear();
    while (struct dirent* e = readdir(d)) out->push_back(e->d_name);
    closedir(d);
    *names = out;
    if (watch >= 0) {
        FolderListing& listing = g_listings[dir];
        listing = {listed.st_dev, listed.st_ino, watch, *out};
        *names = &listing.names;
    }
    return true;
}

enum class Match { kFound, kNone, kUnreadable };

// The entry of host folder dir (empty: the working folder) whose name is
// comp without regard to letter case, the first in byte order (kFound); kNone
// when the folder holds no such entry, kUnreadable when it cannot be read.
Match match_entry(const std::string& dir, const struct stat* known, std::string* comp) {
    std::lock_guard<std::mutex> hold(g_listings_lock);
    std::vector<std::string> read_now;
    const std::vector<std::string>* names = nullptr;
    if (!folder_names(dir.empty() ? "." : dir, known, &read_now, &names)) return Match::kUnreadable;
    const std::string* best = nullptr;
    for (const std::string& name : *names) {
        if (same_folded(name.c_str(), comp->c_str()) && (best == nullptr || *best > name)) {
            best = &name;
        }
    }
    if (best == nullptr) return Match::kNone;
    *comp = *best;
    return Match::kFound;
}

// What matching found out about a path besides its host spelling: whether
// every part was matched (or needed no match); whether a folder that was read
// holds no spelling of a part, so that the path names nothing; and the host's
// lstat of the path as returned, when it was taken.
struct Resolution {
    bool whole = true;
    bool absent = false;
    bool stated = false;
    struct stat st;
};

// Host path p (slashes) with its parts matched. The path is resolved from its
// end: a file looked up along a search path is mostly missing from a folder
// that is there, and then only its own folder is read, not every folder
// above it.
std::string resolve(const std::string& p, Resolution* r) {
    *r = Resolution{};
    if (p.empty()) return p;
    if (lstat(p.c_str(), &r->st) == 0) {
        r->stated = true;
        return p;
    }
    if (p.back() == '/') return resolve(p.substr(0, p.size() - 1), r) + '/';
    const size_t slash = p.rfind('/');
    std::string comp = slash == std::string::npos ? p : p.substr(slash + 1);
    std::string dir;
    bool moved = false;  // the folder resolved to another name than given
    Resolution folder;
    if (slash == 0) {
        dir = "/";
    } else if (slash != std::string::npos) {
        const std::string given = p.substr(0, slash);
        dir = resolve(given, &folder);
        moved = dir != given;
        r->whole = folder.whole;
        r->absent = folder.absent;
    }
    const auto join = [&](const std::string& name) {
        return slash == std::string::npos || slash == 0 ? dir + name : dir + '/' + name;
    };
    // A name that exists as written wins over its other spellings.
    if (r->whole && comp != "." && comp != ".." && !(moved && exists(join(comp)))) {
        const Match m = match_entry(dir, folder.stated ? &folder.st : nullptr, &comp);
        r->whole = m == Match::kFound;
        r->absent = m == Match::kNone;
    }
    return join(comp);
}

// Game path to host path. '\' becomes '/', a drive prefix is dropped, and each
// component that does not exist as written is matched against the directory's
// entries without regard to letter case (the first such entry in byte order).
// From the first component that matches nothing the rest is kept as given, so
// a new file takes the name it was created with.
std::string map_path(const char* game_path, Resolution* r) {
    std::string p = game_path;
    if (p.size() >= 2 && p[1] == ':' &&
        ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        p.erase(0, 2);
    }
    std::replace(p.begin(), p.end(), '\\', '/');
    return resolve(p, r);
}

std::string map_path(const char* game_path) {
    Resolution r;
    return map_path(game_path, &r);
}

bool mode_is_text(const char* mode) {
    return std::strchr(mode, 't') != nullptr || std::strchr(mode, 'b') == nullptr;
}

std::string host_mode(const char* mode) {
    std::string m;
    for (const char* c = mode; *c; ++c) {
        if (*c != 't') m += *c;
    }
    return m;
}

// Text-mode byte read: CR LF reads as LF.
int text_getc(FILE* fp) {
    int c = getc(fp);
    if (c != '\r') return c;
    int d = getc(fp);
    if (d == '\n') return '\n';
    if (d != EOF) {
        ungetc(d, fp);
    } else if (!ferror(fp)) {
        clearerr(fp);  // the CR itself was delivered; the end is seen on the next read
    }
    return c;
}

struct FindState {
    std::vector<PlatFindData> entries;
    size_t next = 0;
};
std::vector<std::unique_ptr<FindState>> g_finds;

// Fault hooks (plat_test.h): bytes still allowed to be written (-1: no
// limit) and the rename or remove that is to fail (0: none).
long g_write_budget = -1;
bool g_write_tripped = false;
int g_rename_countdown = 0;

// How many of want bytes may be written; cuts the write when the budget runs out.
size_t allow_write(size_t want) {
    if (g_write_tripped) return 0;
    if (g_write_budget < 0) return want;
    if (want <= static_cast<size_t>(g_write_budget)) {
        g_write_budget -= static_cast<long>(want);
        return want;
    }
    size_t n = static_cast<size_t>(g_write_budget);
    g_write_budget = 0;
    g_write_tripped = true;
    return n;
}

// Writes what the budget allows of the bytes; true when all went out.
bool write_allowed(PlatFile* f, const void* data, size_t len) {
    size_t n = allow_write(len);
    size_t done = n == 0 ? 0 : std::fwrite(data, 1, n, f->fp);
    if (n < len) {
        f->write_failed = true;
        errno = ENOSPC;
    }
    return done == len;
}

bool rename_fault() {
    if (g_rename_countdown <= 0) return false;
    if (--g_rename_countdown > 0) return false;
    errno = EIO;
    return true;
}

void copy_bounded(char* out, size_t size, const char* begin, size_t len) {
    if (out == nullptr) return;
    if (len >= size) len = size - 1;
    std::memcpy(out, begin, len);
    out[len] = 0;
}

}  // namespace

bool plat_host_path(const char* path, char* out, size_t out_size) {
    std::string host = map_path(path);
    if (host.size() >= out_size) return false;
    std::memcpy(out, host.c_str(), host.size() + 1);
    return true;
}

PlatFile* plat_fopen(const char* path, const char* mode) {
    Resolution r;
    std::string host = map_path(path, &r);
    // A mode that does not create the file cannot open what names nothing.
    if (r.absent && mode[0] == 'r') {
        errno = ENOENT;
        return nullptr;
    }
    FILE* fp = std::fopen(host.c_str(), host_mode(mode).c_str());
    if (fp == nullptr) return nullptr;
    // The host lets a folder be opened for reading; the game's run-time does
    // not, and a folder must not stand in for a file further along the path.
    struct stat st;
    if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(fp);
        errno = EACCES;
        return nullptr;
    }
    PlatFile* f = new (std::nothrow) PlatFile{fp, mode_is_text(mode)};
    if (f == nullptr) std::fclose(fp);
    return f;
}

int plat_fclose(PlatFile* f) {
    int rc = std::fclose(f->fp);
    bool failed = f->write_failed;
    delete f;
    return rc == 0 && !failed ? 0 : -1;
}

int plat_fgetc(PlatFile* f) { return f->text ? text_getc(f->fp) : getc(f->fp); }

char* plat_fgets(char* buffer, int size, PlatFile* f) {
    if (!f->text) return std::fgets(buffer, size, f->fp);
    if (size <= 0) return nullptr;
    int n = 0;
    while (n < size - 1) {
        int c = text_getc(f->fp);
        if (c == EOF) break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (n == 0) return nullptr;
    buffer[n] = 0;
    return buffer;
}

size_t plat_fread(void* buffer, size_t size, size_t count, PlatFile* f) {
    if (size == 0 || count == 0) return 0;
    if (!f->text) return std::fread(buffer, size, count, f->fp);
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t want = size * count;
    size_t got = 0;
    while (got < want) {
        size_t n = std::fread(out + got, 1, want - got, f->fp);
        if (n == 0) break;
        size_t end = got + n;
        size_t w = got;
        for (size_t r = got; r < end; ++r) {
            unsigned char c = out[r];
            if (c == '\r') {
                if (r + 1 < end) {
                    if (out[r + 1] == '\n') continue;  // the LF is copied next
                } else {
                    int d = std::getc(f->fp);
                    if (d == '\n') {
                        c = '\n';
                    } else if (d != EOF) {
                        std::ungetc(d, f->fp);
                    }
                }
            }
            out[w++] = c;
        }
        got = w;
    }
    return got / size;
}

size_t plat_fwrite(const void* buffer, size_t size, size_t count, PlatFile* f) {
    if (size == 0 || count == 0) return 0;
    if (g_write_budget < 0 && !g_write_tripped) return std::fwrite(buffer, size, count, f->fp);
    size_t want = size * count;
    size_t n = allow_write(want);
    size_t done = n == 0 ? 0 : std::fwrite(buffer, 1, n, f->fp);
    if (n < want) {
        f->write_failed = true;
        errno = ENOSPC;
    }
    return done / size;
}

int plat_fputc(int c, PlatFile* f) {
    unsigned char b = static_cast<unsigned char>(c);
    return write_allowed(f, &b, 1) ? b : EOF;
}
int plat_fputs(const char* text, PlatFile* f) {
    return write_allowed(f, text, std::strlen(text)) ? 0 : EOF;
}
int plat_vfprintf(PlatFile* f, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int len = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (len < 0) return len;
    std::string text(static_cast<size_t>(len) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    return write_allowed(f, text.data(), static_cast<size_t>(len)) ? len : -1;
}
int plat_ungetc(int c, PlatFile* f) { return std::ungetc(c, f->fp); }

int plat_fseek(PlatFile* f, long offset, int origin) {
    static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) {
        errno = EINVAL;
        return -1;
    }
    return fseeko(f->fp, offset, origins[origin]) == 0 ? 0 : -1;
}

long plat_ftell(PlatFile* f) { return static_cast<long>(ftello(f->fp)); }

int plat_fgetpos(PlatFile* f, PlatFilePos* pos) {
    off_t at = ftello(f->fp);
    if (at < 0) return -1;
    *pos = at;
    return 0;
}

int plat_fsetpos(PlatFile* f, const PlatFilePos* pos) {
    return fseeko(f->fp, static_cast<off_t>(*pos), SEEK_SET) == 0 ? 0 : -1;
}

void plat_rewind(PlatFile* f) { std::rewind(f->fp); }
void plat_clearerr(PlatFile* f) { std::clearerr(f->fp); }
int plat_feof(PlatFile* f) { return std::feof(f->fp); }
int plat_ferror(PlatFile* f) { return std::ferror(f->fp); }
int plat_fflush(PlatFile* f) { return std::fflush(f->fp) == 0 ? 0 : -1; }
void plat_setbuf(PlatFile* f, char* buffer) { std::setbuf(f->fp, buffer); }

int plat_setvbuf(PlatFile* f, char* buffer, int mode, size_t size) {
    static const int modes[] = {_IOFBF, _IOLBF, _IONBF};
    if (mode < 0 || mode > 2) return -1;
    return std::setvbuf(f->fp, buffer, modes[mode], size) == 0 ? 0 : -1;
}

long plat_filelength(PlatFile* f) {
    // Bytes still buffered for writing count in the length; a stream that is
    // being read is left alone, as flushing it would drop a pushed-back byte.
    if (__fwriting(f->fp)) std::fflush(f->fp);
    struct stat st;
    if (fstat(fileno(f->fp), &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

PlatFile* plat_tmpfile() {
    FILE* fp = std::tmpfile();
    if (fp == nullptr) return nullptr;
    PlatFile* f = new (std::nothrow) PlatFile{fp, false};
    if (f == nullptr) std::fclose(fp);
    return f;
}

char* plat_tmpnam(char* buffer) {
    static unsigned counter = 0;
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == 0) dir = "/tmp";
    for (int tries = 0; tries < 1000; ++tries) {
        std::string name = std::string(dir) + "/dunmarl2-" + std::to_string(getpid()) + "-" +
                           std::to_string(++counter);
        if (exists(name)) continue;
        if (name.size() >= kPlatMaxPath) return nullptr;
        std::replace(name.begin(), name.end(), '/', '\\');
        std::memcpy(buffer, name.c_str(), name.size() + 1);
        return buffer;
    }
    return nullptr;
}

int plat_remove(const char* path) {
    if (rename_fault()) return -1;
    return std::remove(map_path(path).c_str()) == 0 ? 0 : -1;
}

int plat_rename(const char* old_path, const char* new_path) {
    if (rename_fault()) return -1;
    return std::rename(map_path(old_path).c_str(), map_path(new_path).c_str()) == 0 ? 0 : -1;
}

int plat_mkdir(const char* path) { return mkdir(map_path(path).c_str(), 0777) == 0 ? 0 : -1; }
int plat_rmdir(const char* path) { return rmdir(map_path(path).c_str()) == 0 ? 0 : -1; }
int plat_chdir(const char* path) { return chdir(map_path(path).c_str()) == 0 ? 0 : -1; }

char* plat_getcwd(char* buffer, int size) {
    if (size <= 0 || getcwd(buffer, static_cast<size_t>(size)) == nullptr) return nullptr;
    for (char* c = buffer; *c; ++c) {
        if (*c == '/') *c = '\\';
    }
    return buffer;
}

int plat_errno() { return errno; }

intptr_t plat_findfirst(const char* pattern, PlatFindData* data) {
    const char* sep = nullptr;
    for (const char* c = pattern; *c; ++c) {
        if (*c == '\\' || *c == '/') sep = c;
    }
    if (sep == nullptr && pattern[0] != 0 && pattern[1] == ':') sep = pattern + 1;
    std::string dir = sep ? std::string(pattern, size_t(sep - pattern) + 1) : std::string();
    const char* name_pattern = sep ? sep + 1 : pattern;
    std::string host_dir = dir.empty() ? "." : map_path(dir.c_str());
    // A drive with no folder ("C:*.sav") scans the current folder.
    if (host_dir.empty()) host_dir = ".";

    auto state = std::make_unique<FindState>();
    if (DIR* d = opendir(host_dir.c_str())) {
        while (struct dirent* e = readdir(d)) {
            if (!wild_match(name_pattern, e->d_name)) continue;
            PlatFindData fd{};
            struct stat st;
            std::string full = host_dir + "/" + e->d_name;
            if (stat(full.c_str(), &st) == 0) {
                if (S_ISDIR(st.st_mode)) fd.attrib |= kPlatAttrDirectory;
                fd.size = st.st_size;
            }
            copy_bounded(fd.name, sizeof fd.name, e->d_name, std::strlen(e->d_name));
            state->entries.push_back(fd);
        }
        closedir(d);
    }
    if (state->entries.empty()) {
        errno = ENOENT;
        return -1;
    }
    std::sort(state->entries.begin(), state->entries.end(),
              [](const PlatFindData& a, const PlatFindData& b) {
                  return std::strcmp(a.name, b.name) < 0;
              });
    *data = state->entries[0];
    state->next = 1;
    for (size_t i = 0; i < g_finds.size(); ++i) {
        if (!g_finds[i]) {
            g_finds[i] = std::move(state);
            return static_cast<intptr_t>(i);
        }
    }
    g_finds.push_back(std::move(state));
    return static_cast<intptr_t>(g_finds.size() - 1);
}

int plat_findnext(intptr_t handle, PlatFindData* data) {
    if (handle < 0 || size_t(handle) >= g_finds.size() || !g_finds[size_t(handle)]) return -1;
    FindState& s = *g_finds[size_t(handle)];
    if (s.next >= s.entries.size()) {
        errno = ENOENT;
        return -1;
    }
    *data = s.entries[s.next++];
    return 0;
}

int plat_findclose(intptr_t handle) {
    if (handle < 0 || size_t(handle) >= g_finds.size() || !g_finds[size_t(handle)]) return -1;
    g_finds[size_t(handle)].reset();
    return 0;
}

void plat_splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
    const char* p = path;
    if (p[0] != 0 && p[1] == ':') {
        copy_bounded(drive, kPlatMaxDrive, p, 2);
        p += 2;
    } else {
        copy_bounded(drive, kPlatMaxDrive, p, 0);
    }
    const char* last_sep = nullptr;
    const char* last_dot = nullptr;
    for (const char* c = p; *c; ++c) {
        if (*c == '\\' || *c == '/') {
            last_sep = c;
            last_dot = nullptr;
        } else if (*c == '.') {
            last_dot = c;
        }
    }
    const char* base = last_sep ? last_sep + 1 : p;
    copy_bounded(dir, kPlatMaxDir, p, size_t(base - p));
    const char* end = base + std::strlen(base);
    const char* ext_start = last_dot ? last_dot : end;
    copy_bounded(fname, kPlatMaxFname, base, size_t(ext_start - base));
    copy_bounded(ext, kPlatMaxExt, ext_start, size_t(end - ext_start));
}

void plat_makepath(char* path, const char* drive, const char* dir, const char* fname,
                   const char* ext) {
    std::string out;
    if (drive != nullptr && drive[0] != 0) {
        out += drive[0];
        out += ':';
    }
    if (dir != nullptr && dir[0] != 0) {
        out += dir;
        char last = out.back();
        if (last != '\\' && last != '/') out += '\\';
    }
    if (fname != nullptr) out += fname;
    if (ext != nullptr && ext[0] != 0) {
        if (ext[0] != '.') out += '.';
        out += ext;
    }
    copy_bounded(path, kPlatMaxPath, out.c_str(), out.size());
}

gzFile plat_gzopen(const char* path, const char* mode) {
    return gzopen(map_path(path).c_str(), mode);
}

BOOL CopyFileA(LPCSTR existing_name, LPCSTR new_name, BOOL fail_if_exists) {
    if (g_write_tripped) {
        errno = ENOSPC;
        return FALSE;
    }
    std::string from = map_path(existing_name);
    std::string to = map_path(new_name);
    if (fail_if_exists && exists(to)) {
        errno = EEXIST;
        return FALSE;
    }
    FILE* in = std::fopen(from.c_str(), "rb");
    if (in == nullptr) return FALSE;
    FILE* out = std::fopen(to.c_str(), "wb");
    if (out == nullptr) {
        std::fclose(in);
        return FALSE;
    }
    PlatFile sink{out, false};
    bool ok = true;
    char buffer[16384];
    size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = write_allowed(&sink, buffer, n);
    ok = ok && !std::ferror(in);
    std::fclose(in);
    ok = std::fclose(out) == 0 && ok;
    return ok ? TRUE : FALSE;
}

void plat_test_fail_writes_after(long bytes) {
    g_write_budget = bytes < 0 ? -1 : bytes;
    g_write_tripped = false;
}

void plat_test_fail_nth_rename(int n) { g_rename_countdown = n < 0 ? 0 : n; }
