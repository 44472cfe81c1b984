/*
 * Keeps settings as a two-level keyed array: section names lead to inner arrays, and keys in those
 * lead to pointers to heap copies of the value strings. Values are held as text, so the typed
 * getters and setters convert on each call and go through config_get_string and config_set_string.
 * Loading hands lines to config_parse_line, which remembers the current section in g_section
 * between calls; saving walks both levels and writes them back in the same form. A Config has to
 * pass through config_init before use, and config_exit releases strings, inner arrays and outer
 * array in that order.
 */
#include "game/config.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/plat_file.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/memory.h"

namespace {

constexpr int kSectionSlots = 10;
constexpr int kKeySlots = 10;
constexpr size_t kIntListText = 512;

// The section that lines before any header go to. It carries over from one
// file to the next, as the reader has always done.
char g_section[kConfigMaxLine + 1] = "unknown";

// Compares the characters directly, so the locale has no say and a char with a negative value is
// simply not blank; isspace would need a cast to unsigned char first.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The [begin, end) range of text without its surrounding white space.
void trim_range(const char*& begin, const char*& end) {
    while (end > begin && is_blank(end[-1])) --end;
    while (begin < end && is_blank(*begin)) ++begin;
}

// Hands back the section's array in place, so a change made through the pointer is a change to the
// configuration.
AssocArray* find_section(Config* config, const char* section) {
    int index = assoc_find(config, section);
    if (index < 0) return nullptr;
    return static_cast<AssocArray*>(config->entries[index].value);
}

// The stored element is itself a char pointer, so this returns the address of that pointer;
// callers dereference once more to reach the text.
char** find_value(Config* config, const char* section, const char* key) {
    AssocArray* keys = find_section(config, section);
    if (keys == nullptr) return nullptr;
    int index = assoc_find(keys, key);
    if (index < 0) return nullptr;
    return static_cast<char**>(keys->entries[index].value);
}

// strtol stops at the first character that does not belong to a number, so "12abc" gives 12 and
// "abc" gives 0. The clamps matter where long is wider than int: "3000000000" becomes 2147483647
// instead of wrapping.
int to_int(const char* text) {
    long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// One open configuration file, through the file layer or by plain path.
struct TextFile {
    // Open sets at most one of the two handles, and whichever is set routes the later calls. The
    // other methods need an open that returned true.
    XFile* db = nullptr;
    PlatFile* plain = nullptr;

    // Exactly 1 selects the file layer; another non-zero value still opens a plain file.
    bool open(const char* path, const char* mode, int through_file_layer) {
        if (through_file_layer == 1) {
            db = db_fopen(path, mode);
        } else {
            plain = plat_fopen(path, mode);
        }
        return db != nullptr || plain != nullptr;
    }
    char* gets(char* buffer, int size) {
        return db != nullptr ? db_fgets(buffer, size, db) : plat_fgets(buffer, size, plain);
    }
    bool puts(const char* text) {
        return (db != nullptr ? db_fputs(text, db) : plat_fputs(text, plain)) >= 0;
    }
    // Both close calls report 0 for success, which is turned into true here so that config_save
    // can count a failed close as a failed write.
    bool close() { return (db != nullptr ? db_fclose(db) : plat_fclose(plain)) == 0; }
};

}  // namespace

// The element size is that of a whole AssocArray, because a section's struct sits in its entry
// rather than a pointer to it. The array's 0 for success becomes this module's 1.
int config_init(Config* config) {
    if (config == nullptr) return 0;
    return assoc_init(config, kSectionSlots, sizeof(AssocArray), nullptr) == 0 ? 1 : 0;
}

// Works from the inside out: each string is reached through its inner array and each inner array
// through the outer one, so freeing an outer level first would lose the way to what it holds.
int config_exit(Config* config) {
    if (config == nullptr) return 0;
    // On a struct that was not initialised, count and entries hold no usable values, so the walk
    // is skipped and assoc_free alone decides the result.
    if (config->magic == kAssocMagic) {
        for (int32_t i = 0; i < config->count; ++i) {
            AssocArray* keys = static_cast<AssocArray*>(config->entries[i].value);
            if (keys == nullptr) continue;
            for (int32_t j = 0; j < keys->count; ++j) {
                char** value = static_cast<char**>(keys->entries[j].value);
                if (value != nullptr) internal_free(*value);
            }
            assoc_free(keys);
        }
    }
    return assoc_free(config);
}

// A section that is already there counts as success, which lets config_set_string call this before
// each store without testing first.
int config_add_section(Config* config, const char* section) {
    if (config == nullptr || section == nullptr) return 0;
    if (assoc_find(config, section) >= 0) return 1;
    AssocArray keys;
    if (assoc_init(&keys, kKeySlots, sizeof(char*), nullptr) != 0) return 0;
    if (assoc_insert(config, section, &keys) != 0) {
        // After a failed insert no entry holds the new inner array, so it is released here.
        assoc_free(&keys);
        return 0;
    }
    return 1;
}

// Hands out the stored pointer, not a copy. The output is written only on success, so a caller may
// preset it with a default.
int config_get_string(Config* config, const char* section, const char* key, char** value) {
    if (config == nullptr || section == nullptr || key == nullptr || value == nullptr) return 0;
    char** stored = find_value(config, section, key);
    if (stored == nullptr) return 0;
    *value = *stored;
    return 1;
}

// Replaces by removing and inserting again: make sure the section exists, copy the new text, free
// and delete the old entry, then insert the copy, which the configuration owns from then on.
int config_set_string(Config* config, const char* section, const char* key, const char* value) {
    if (config == nullptr || section == nullptr || key == nullptr || value == nullptr) return 0;
    if (!config_add_section(config, section)) return 0;
    AssocArray* keys = find_section(config, section);
    if (keys == nullptr) return 0;

    // The key and the value may be the very strings stored under this key
    // (a caller handing back what a getter gave it), which the removal frees:
    // copy both before anything is freed.
    std::string key_copy = key;
    size_t length = std::strlen(value);
    // internal_malloc is given a 32-bit size; without this test a longer length would be cut by
    // the cast and memcpy would run past a block that is too small.
    char* copy = length + 1 > UINT32_MAX
                     ? nullptr
                     : static_cast<char*>(internal_malloc(static_cast<uint32_t>(length + 1)));
    if (copy != nullptr) std::memcpy(copy, value, length + 1);

    int index = assoc_find(keys, key_copy.c_str());
    if (index >= 0) {
        char** old = static_cast<char**>(keys->entries[index].value);
        if (old != nullptr) internal_free(*old);
        assoc_delete(keys, key_copy.c_str());
    }

    if (copy == nullptr) return 0;
    // The element is the pointer, so its address is passed. If the insert fails nobody else holds
    // the copy, and it is freed here.
    if (assoc_insert(keys, key_copy.c_str(), &copy) != 0) {
        internal_free(copy);
        return 0;
    }
    return 1;
}

// Success means that the key exists, not that its text is a number: "abc" gives 1 and the value 0.
int config_get_int(Config* config, const char* section, const char* key, int* value) {
    if (value == nullptr) return 0;
    char* text = nullptr;
    if (!config_get_string(config, section, key, &text)) return 0;
    *value = to_int(text);
    return 1;
}

int config_set_int(Config* config, const char* section, const char* key, int value) {
    // The longest int, "-2147483648", needs 11 characters and a terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return config_set_string(config, section, key, text);
}

// The loop takes count - 1 numbers that end in a comma, and the remaining text gives the last one.
// With count 3, "10,20,30" yields 10 and 20 in the loop and 30 after it; "10,20" stops with one
// taken and fails.
int config_get_int_list(Config* config, const char* section, const char* key, int* values,
                        int count) {
    if (values == nullptr || count < 2) return 0;
    char* text = nullptr;
    if (!config_get_string(config, section, key, &text)) return 0;

    // Commas are overwritten with terminators below, so the work is done on a copy and the stored
    // string stays whole. Text beyond 255 characters is cut off.
    char work[kConfigMaxLine + 1];
    std::strncpy(work, text, kConfigMaxLine);
    // strncpy adds no terminator when the source fills the whole length.
    work[kConfigMaxLine] = 0;

    char* at = work;
    int taken = 0;
    while (taken < count - 1) {
        char* comma = std::strchr(at, ',');
        if (comma == nullptr) break;
        *comma = 0;
        values[taken++] = to_int(at);
        at = comma + 1;
    }
    if (taken < count - 1) return 0;
    values[count - 1] = to_int(at);
    return 1;
}

// Builds the comma-separated form that config_get_int_list splits: 1 and -2 become "1,-2". A
// single number is accepted here, though the getter asks for at least two.
int config_set_int_list(Config* config, const char* section, const char* key, const int* values,
                        int count) {
    if (values == nullptr || count < 1) return 0;
    char text[kIntListText];
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
        int n = std::snprintf(text + used, sizeof text - used, i == 0 ? "%d" : ",%d", values[i]);
        // snprintf returns the length it wanted to write. A result equal to the room left means
        // the terminator did not fit, so that counts as too long as well.
        if (n < 0 || static_cast<size_t>(n) >= sizeof text - used) return 0;
        used += static_cast<size_t>(n);
    }
    return config_set_string(config, section, key, text);
}

int config_get_double(Config* config, const char* section, const char* key, double* value) {
    if (value == nullptr) return 0;
    char* text = nullptr;
    if (!config_get_string(config, section, key, &text)) return 0;
    *value = std::strtod(text, nullptr);
    return 1;
}

int config_set_double(Config* config, const char* section, const char* key, double value) {
    // Room for the widest double in "%.6f".
    char text[400];
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters. Smaller fractions are lost: 0.0000001 is stored as "0.000000".
    std::snprintf(text, sizeof text, "%.6f", value);
    return config_set_string(config, section, key, text);
}

// Works in place. The trimmed text overlaps its source, hence memmove, and it is never longer than
// the original, so the terminator fits.
int config_trim(char* text) {
    if (text == nullptr) return 0;
    const char* begin = text;
    const char* end = text + std::strlen(text);
    trim_range(begin, end);
    size_t length = static_cast<size_t>(end - begin);
    std::memmove(text, begin, length);
    text[length] = 0;
    return 1;
}

// Cuts at the first '=', so "a=b=c" gives the key "a" and the value "b=c". Both lengths are
// checked before either output is written, so a 0 leaves key and value as they were.
int config_split_key_value(const char* line, char* key, char* value) {
    if (line == nullptr || key == nullptr || value == nullptr) return 0;
    const char* equals = std::strchr(line, '=');
    if (equals == nullptr) return 0;

    const char* key_begin = line;
    const char* key_end = equals;
    const char* value_begin = equals + 1;
    const char* value_end = value_begin + std::strlen(value_begin);
    trim_range(key_begin, key_end);
    trim_range(value_begin, value_end);
    size_t key_length = static_cast<size_t>(key_end - key_begin);
    size_t value_length = static_cast<size_t>(value_end - value_begin);
    if (key_length > kConfigMaxKeyValue || value_length > kConfigMaxKeyValue) return 0;

    std::memcpy(key, key_begin, key_length);
    key[key_length] = 0;
    std::memcpy(value, value_begin, value_length);
    value[value_length] = 0;
    return 1;
}

// The order of the tests decides the meaning: first a comment is cut, then a header is looked for,
// then a pair. A '[' with a later ']' makes the line a header even if it also holds '='.
int config_parse_line(Config* config, char* line) {
    if (config == nullptr || line == nullptr) return 0;
    // The cut applies anywhere in the line, so "vol=5;x" stores "5", and a value read from a file
    // cannot contain a semicolon.
    char* comment = std::strchr(line, ';');
    if (comment != nullptr) *comment = 0;

    char* open = std::strchr(line, '[');
    char* close = open != nullptr ? std::strchr(open + 1, ']') : nullptr;
    if (close != nullptr) {
        *close = 0;
        config_trim(open + 1);
        // A header only changes g_section. The section itself is created when its first key is
        // stored, so an empty section in a file leaves no entry.
        std::strncpy(g_section, open + 1, kConfigMaxLine);
        g_section[kConfigMaxLine] = 0;
        return 1;
    }

    // Blank lines and other text without '=' are passed over as success.
    char* equals = std::strchr(line, '=');
    if (equals == nullptr) return 1;
    *equals = 0;
    char* key = line;
    char* value = equals + 1;
    config_trim(key);
    config_trim(value);
    return config_set_string(config, g_section, key, value);
}

// A line that could not be stored turns the result to 0 but does not stop the reading. For a key
// that occurs twice the later line wins, since config_set_string replaces.
int config_load(Config* config, const char* path, int through_file_layer) {
    if (config == nullptr || path == nullptr) return 0;
    TextFile file;
    if (!file.open(path, "rt", through_file_layer)) return 1;

    // A longer line arrives in pieces, each read as a line of its own.
    char line[kConfigMaxLine + 1];
    int result = 1;
    while (file.gets(line, sizeof line) != nullptr) {
        if (!config_parse_line(config, line)) result = 0;
    }
    file.close();
    return result;
}

// Each loop tests ok, so the first failed write ends the output, yet control still reaches the
// close below.
int config_save(Config* config, const char* path, int through_file_layer) {
    if (config == nullptr || path == nullptr || config->magic != kAssocMagic) return 0;
    TextFile file;
    if (!file.open(path, "wt", through_file_layer)) return 0;

    bool ok = true;
    std::string text;
    for (int32_t i = 0; i < config->count && ok; ++i) {
        text = "[";
        text += config->entries[i].key;
        text += "]\n";
        ok = file.puts(text.c_str());
        AssocArray* keys = static_cast<AssocArray*>(config->entries[i].value);
        for (int32_t j = 0; keys != nullptr && j < keys->count && ok; ++j) {
            char** value = static_cast<char**>(keys->entries[j].value);
            text = keys->entries[j].key;
            text += "=";
            // A missing string is written as "key=", which keeps the key in the file.
            if (value != nullptr && *value != nullptr) text += *value;
            text += "\n";
            ok = file.puts(text.c_str());
        }
        if (ok) ok = file.puts("\n");
    }
    // Buffered output may fail only when it is flushed, so the result of the close counts too.
    if (!file.close()) ok = false;
    return ok ? 1 : 0;
}

// Takes "[sound]volume=5" as section "sound", key "volume" and value "5"; arguments without both
// brackets are passed over. The section name is used untrimmed, unlike in config_parse_line.
int config_cmd_line(Config* config, int argc, char** argv) {
    if (config == nullptr || (argc > 0 && argv == nullptr)) return 0;
    char key[kConfigMaxKeyValue + 1];
    char value[kConfigMaxKeyValue + 1];
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr) continue;
        const char* open = std::strchr(arg, '[');
        if (open == nullptr) continue;
        const char* close = std::strchr(open + 1, ']');
        if (close == nullptr) continue;
        const char* rest = close + 1;
        if (!config_split_key_value(rest, key, value)) {
            // The split fails either for want of '=' or for length. If there is an '=', length was
            // the reason, and only that is reported.
            if (std::strchr(rest, '=') != nullptr) {
                debug_printf(
                    "\nError: config_cmd_line: key or value longer than %d characters, "
                    "argument %d skipped\n",
                    kConfigMaxKeyValue, i);
            }
            continue;
        }
        std::string section(open + 1, close);
        // A failed store ends the scan; settings from earlier arguments stay in place.
        if (!config_set_string(config, section.c_str(), key, value)) return 0;
    }
    return 1;
}
