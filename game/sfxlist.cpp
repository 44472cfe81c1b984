/*
 * Keeps a sorted table of effect files and answers lookups by name or by tag. sfxl_init fills the
 * table from the list file, or, when that cannot be used, by scanning the folder, sorting the
 * result and writing a new list. A tag is computed from an entry's index, so tags hold only while
 * the table stays unchanged, and the sort order is what lets sfxl_name_to_tag search by halves.
 * Both ways of filling push an entry as soon as it has a name, which leaves cleanup after a
 * failure to sfxl_init.
 */
#include "game/sfxlist.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "int/audiodecoder.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/memory.h"

namespace {

std::string g_directory;
int g_mode = kSfxListCompressed;
int g_debug = 0;
std::vector<SfxListEntry> g_entries;
bool g_ready = false;

// Folds ASCII letters only, independent of the locale, so the order of a saved list does not
// change between systems.
int fold(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// The entries own their names but have no destructor, so clearing the vector alone would leak
// them.
void free_entries(std::vector<SfxListEntry>* entries) {
    for (SfxListEntry& e : *entries) internal_free(e.name);
    entries->clear();
}

// A name that stays inside the effects folder.
bool plain_name(const char* name) {
    if (name[0] == 0) return false;
    if (std::strpbrk(name, "\\/:") != nullptr) return false;
    return std::strstr(name, "..") == nullptr;
}

// A whole decimal number within int32.
bool parse_int(const char* text, int32_t* out) {
    if (text[0] == 0) return false;
    // strtoll reports overflow through errno and does not reset it on success, so an old value
    // would otherwise look like a failure.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != 0) return false;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// One line of at most kSfxListMaxLine characters, its line end (when it has
// one) removed; false at the end of the file or for a longer line.
bool read_line(XFile* file, char* line) {
    // The buffer has room for 255 characters, the line end and the terminating zero. A line of 256
    // characters fills it without a line end and is refused by the length test below.
    if (db_fgets(line, kSfxListMaxLine + 2, file) == nullptr) return false;
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') {
        line[length - 1] = 0;
        return true;
    }
    // No line end: only the file's last line may lack one.
    return length <= kSfxListMaxLine && db_fgetc(file) == -1;
}

bool read_list(XFile* file, std::vector<SfxListEntry>* entries) {
    char line[kSfxListMaxLine + 2];
    int32_t count = 0;
    if (!read_line(file, line) || !parse_int(line, &count)) return false;
    // Bounding the count before reserve keeps a damaged first line from asking for a huge
    // allocation.
    if (count < 1 || count > kSfxListMaxCount) return false;
    entries->reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        SfxListEntry e{};
        if (!read_line(file, line) || !plain_name(line)) return false;
        // Names must rise strictly, letter case ignored. This refuses duplicates as well as
        // disorder, either of which would upset the binary search in sfxl_name_to_tag.
        if (!entries->empty() && sfxl_compare_names(entries->back().name, line) >= 0) return false;
        e.name = internal_strdup(line);
        if (e.name == nullptr) return false;
        // Pushed before its numbers are read, so that on a later failure the caller's free_entries
        // finds and frees the name.
        entries->push_back(e);
        SfxListEntry& kept = entries->back();
        if (!read_line(file, line) || !parse_int(line, &kept.decoded_length)) return false;
        if (!read_line(file, line) || !parse_int(line, &kept.file_size)) return false;
        if (!read_line(file, line) || !parse_int(line, &kept.reserved)) return false;
        // Decoded data is made of 16-bit samples, so an odd byte length cannot be right.
        if (kept.decoded_length <= 0 || kept.file_size <= 0 || kept.decoded_length % 2 != 0) return false;
    }
    return true;
}

int decoder_read(void* data, void* buffer, unsigned int size) {
    return static_cast<int>(db_fread(buffer, 1, size, static_cast<XFile*>(data)));
}

// The decoded length of a compressed effect: 0, or -1 when it cannot be read.
int decoded_length(const char* path, int32_t* length) {
    XFile* file = db_fopen(path, "rb");
    if (file == nullptr) return -1;
    int channels = 0;
    int rate = 0;
    int samples = 0;
    AudioDecoder* decoder = audioDecoderOpen(decoder_read, file, &channels, &rate, &samples);
    // Opening the decoder is enough to learn the sample count; nothing is decoded. The decoder is
    // closed before the file it reads from.
    if (decoder != nullptr) audioDecoderClose(decoder);
    db_fclose(file);
    // The limit keeps the doubling within int32: 1073741823 samples give 2147483646 bytes.
    if (decoder == nullptr || samples <= 0 || samples > INT32_MAX / 2) return -1;
    *length = samples * 2;
    return 0;
}

// Adds a backslash only when the folder lacks one: "fx" and "fx\" both give "fx\a.acm" for
// "a.acm". An empty folder leaves the name as it is. sfxl_name_to_tag takes names apart by the
// same rule.
std::string joined(const char* name) {
    if (g_directory.empty() || g_directory.back() == '\\') return g_directory + name;
    return g_directory + "\\" + name;
}

bool scan_folder(std::vector<SfxListEntry>* entries) {
    const std::string pattern = joined(g_mode == kSfxListCompressed ? "*.ACM" : "*.SND");
    char** names = nullptr;
    const int count = db_get_file_list(pattern.c_str(), &names, 0, 0);
    if (count < 1 || count > kSfxListMaxCount) {
        if (names != nullptr) db_free_file_list(&names, 0);
        return false;
    }
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        SfxListEntry e{};
        e.name = internal_strdup(names[i]);
        if (e.name == nullptr) {
            ok = false;
            break;
        }
        // The table owns the name from here on, so the failures below need no cleanup of their
        // own.
        entries->push_back(e);
        SfxListEntry& kept = entries->back();
        const std::string path = joined(names[i]);
        int size = 0;
        if (db_get_file_size(path.c_str(), &size) != 0 || size <= 0) {
            // One unreadable or empty file fails the whole scan; a partial list is not kept.
            ok = false;
            break;
        }
        kept.file_size = size;
        if (g_mode == kSfxListCompressed) {
            ok = decoded_length(path.c_str(), &kept.decoded_length) == 0;
        } else {
            // Raw effects are not decoded, so both lengths are the file's size.
            kept.decoded_length = size;
        }
    }
    db_free_file_list(&names, 0);
    if (!ok) return false;
    // Sorted by the same comparison that read_list demands and the name search uses, so the list
    // written from this table can be read back.
    std::sort(entries->begin(), entries->end(), [](const SfxListEntry& a, const SfxListEntry& b) {
        return sfxl_compare_names(a.name, b.name) < 0;
    });
    return true;
}

// A failed write is only logged, because the table in memory is complete and usable without the
// file. The field order must match read_list.
void write_list(const char* path, const std::vector<SfxListEntry>& entries) {
    XFile* file = db_fopen(path, "wt");
    bool ok = file != nullptr && db_fprintf(file, "%d\n", static_cast<int>(entries.size())) >= 0;
    for (size_t i = 0; ok && i < entries.size(); ++i) {
        const SfxListEntry& e = entries[i];
        ok = db_fprintf(file, "%s\n%d\n%d\n%d\n", e.name, e.decoded_length, e.file_size, e.reserved) >= 0;
    }
    if (file != nullptr && db_fclose(file) != 0) ok = false;
    if (!ok) debug_printf("SFXLIST: Can't open file for write %s\n", path);
}

// Undoes tag = 2 x index + 2: tag 2 is entry 0 and tag 12 is entry 5.
int index_of(int tag) { return tag / 2 - 1; }

}  // namespace

// Bytes are compared unsigned, so characters above 127 sort after ASCII ones. A name that is the
// start of another sorts first, because its terminating zero is the lower value.
int sfxl_compare_names(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int ca = fold(static_cast<unsigned char>(*a));
        const int cb = fold(static_cast<unsigned char>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

int sfxl_init(const char* directory, int mode, int debug) {
    // Drops the previous table first, so calling this again neither leaks names nor mixes two
    // folders.
    sfxl_exit();
    g_directory = directory != nullptr ? directory : "";
    g_mode = mode;
    g_debug = debug;
    const std::string list_path = joined("SNDLIST.LST");

    XFile* file = db_fopen(list_path.c_str(), "rt");
    if (file != nullptr) {
        const bool taken = read_list(file, &g_entries);
        db_fclose(file);
        if (taken) {
            if (g_debug) {
                debug_printf("Reading SNDLIST.LST Sound FX Count: %d\n", static_cast<int>(g_entries.size()));
            }
            g_ready = true;
            return 0;
        }
        // A damaged or out-of-date list is rebuilt from the folder itself.
        debug_printf("SFXLIST: %s is damaged, scanning the effects\n", list_path.c_str());
        // read_list may have added entries before it failed; the scan must start from an empty
        // table.
        free_entries(&g_entries);
    }
    if (!scan_folder(&g_entries)) {
        free_entries(&g_entries);
        g_directory.clear();
        return 1;
    }
    write_list(list_path.c_str(), g_entries);
    g_ready = true;
    return 0;
}

void sfxl_exit() {
    free_entries(&g_entries);
    g_entries.shrink_to_fit();
    g_directory.clear();
    g_ready = false;
}

int sfxl_is_ready() { return g_ready ? 1 : 0; }

// Needs no ready flag: after sfxl_exit the table is empty, so no tag passes. With three entries
// the valid tags are 2, 4 and 6.
int sfxl_tag_is_valid(int tag) {
    return tag > 0 && tag % 2 == 0 && index_of(tag) < static_cast<int>(g_entries.size()) ? 1 : 0;
}

int sfxl_name_to_tag(const char* name, int* tag) {
    if (!g_ready || name == nullptr) return 1;
    const size_t length = g_directory.size();
    if (std::strlen(name) < length) return 1;
    for (size_t i = 0; i < length; ++i) {
        if (fold(static_cast<unsigned char>(name[i])) != fold(static_cast<unsigned char>(g_directory[i]))) return 1;
    }
    const char* rest = name + length;
    // With a folder not ending in a separator the name carries one.
    if (length > 0 && g_directory.back() != '\\') {
        if (*rest != '\\') return 1;
        ++rest;
    }
    // Searches the half-open range from low to high. An entry found at index 5 gives tag 12; an
    // empty range means the name is not listed.
    size_t low = 0;
    size_t high = g_entries.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        const int order = sfxl_compare_names(g_entries[mid].name, rest);
        if (order == 0) {
            *tag = 2 * static_cast<int>(mid) + 2;
            return 0;
        }
        if (order < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return 1;
}

int sfxl_get_path(int tag, char** path) {
    if (!sfxl_tag_is_valid(tag)) return 1;
    const std::string full = joined(g_entries[static_cast<size_t>(index_of(tag))].name);
    *path = internal_strdup(full.c_str());
    return *path == nullptr ? 1 : 0;
}

int sfxl_get_decoded_length(int tag, int* length) {
    if (!sfxl_tag_is_valid(tag)) return 1;
    *length = g_entries[static_cast<size_t>(index_of(tag))].decoded_length;
    return 0;
}

int sfxl_get_file_size(int tag, int* size) {
    if (!sfxl_tag_is_valid(tag)) return 1;
    *size = g_entries[static_cast<size_t>(index_of(tag))].file_size;
    return 0;
}
