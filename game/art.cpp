/*
 * Packs and unpacks art ids, turns them into file names and hands out the art they name from a
 * shared cache. art_init sets up the cache, reads one name list per art type and then the extra
 * columns of the critter and head lists; until it has succeeded, the lookups have no names to work
 * with. An id passes through alias replacement and letter codes in art_get_name, and the cache
 * callbacks open the resulting path, trying the language folder first. Locked art stays in its
 * packed file-like form, so the frame functions at the end compute byte positions inside the block
 * instead of following pointers. The name buffer, the list tables and the cache are module-wide
 * state shared by these functions.
 */
#include "game/art.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game/config.h"
#include "game/gconfig.h"
#include "game/unaligned.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/draw.h"
#include "plib/memory.h"

// These are positions in the critter and tile lists, not art ids. start_lists looks them up by
// name on each start, and a name that is not found leaves 0.
int art_default_critter = 0;
int art_critter_hfprim = 0;
int art_critter_hmjmps = 0;
int art_critter_hfjmps = 0;
int art_grid_tile = 0;

namespace {

constexpr uint32_t kArtTypeHidden = 0x01;
constexpr int kDefaultCacheMegabytes = 8;
constexpr int64_t kMegabyte = 1048576;
// Lines of the list files are read in pieces of at most this many characters.
constexpr int kListLine = 200;
constexpr int kLongestPath = kArtPathSize - 1;

// One art type with its folder and name list. The names block comes from art_read_lst, belongs to
// this table and is freed by art_exit; entry i starts at i * kArtNameSize.
struct ArtType {
    uint32_t flags;
    char folder[16];
    char* names;  // count x kArtNameSize
    int count;
};

struct HeadInfo {
    int good_fidgets;
    int neutral_fidgets;
    int bad_fidgets;
};

// The position in this table is the type number stored in bits 24-27 of an art id, so the rows
// must not be reordered.
ArtType g_types[kArtTypeCount] = {
    {0, "items", nullptr, 0},    {0, "critters", nullptr, 0}, {0, "scenery", nullptr, 0},
    {0, "walls", nullptr, 0},    {0, "tiles", nullptr, 0},    {0, "misc", nullptr, 0},
    {0, "intrface", nullptr, 0}, {0, "inven", nullptr, 0},    {0, "heads", nullptr, 0},
    {0, "backgrnd", nullptr, 0}, {0, "skilldex", nullptr, 0},
};

Cache g_art_cache = {};

// Holds the folder name put into paths by translated_path; it counts only while g_language_on is
// set.
char g_language[kArtPathSize] = "";
bool g_language_on = false;

// Per critter entry: the entry whose shared animations it uses, and its run flag.
int* g_anon_alias = nullptr;
int* g_run_data = nullptr;
// The length of both columns above. The lookups check an index against it before reading, so it
// stays 0 until both blocks exist.
int g_critter_rows = 0;

HeadInfo* g_head_info = nullptr;
int g_head_rows = 0;

// The buffer behind every name art_get_name returns. Another call overwrites it, including the
// calls hidden in art_exists and art_id, so a name needed for longer must be copied.
char g_name[kArtPathSize];

// Head file letters by animation code 0-11.
constexpr char kHeadLetter1[] = "gggnnnbbbgnb";
// Pairs by position with the first letters: animation 4 gives n and f. The f entries, at 1, 4 and
// 7, are the ones whose file name also carries a number.
constexpr char kHeadLetter2[] = "vfngfbnfvppp";
constexpr int kHeadAnimations = 12;

// Critter animations whose art is taken from the alias entry instead of the critter's own files.
constexpr int kAliasedAnimations[] = {27, 29, 30, 33, 55, 57, 58, 64};

// Folds ASCII letters only, so that name matching does not depend on the locale.
unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool same_folded(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b)))
            return false;
        if (*a == '\0') return true;
    }
}

// Layout of an art id: index in bits 0-11, weapon 12-15, animation 16-23, type 24-27, rotation
// 28-30. For example 0x01014005 is type 1, animation 1, weapon 4, index 5. The casts to unsigned
// keep the shifts free of sign extension.
int fid_type(int fid) { return int((uint32_t(fid) >> 24) & 0xF); }
int fid_index(int fid) { return int(uint32_t(fid) & 0xFFF); }
int fid_animation(int fid) { return int((uint32_t(fid) >> 16) & 0xFF); }
int fid_weapon(int fid) { return int((uint32_t(fid) >> 12) & 0xF); }
int fid_rotation(int fid) { return int((uint32_t(fid) >> 28) & 0x7); }

// Does no range check; the caller must have compared index with the type's count.
const char* entry_name(const ArtType& type, int index) {
    return type.names + size_t(index) * kArtNameSize;
}

// Scans from the front, so the first of several equal names wins. Letter case is ignored, and -1
// means no match.
int find_entry(int type, const char* name) {
    const ArtType& t = g_types[type];
    for (int i = 0; i < t.count; ++i) {
        if (same_folded(entry_name(t, i), name)) return i;
    }
    return -1;
}

// The run-time's atoi without its overflow: leading blanks, a sign, digits;
// the value stops at the int range.
int parse_number(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Clamping to one above INT_MAX at each digit keeps the 64-bit value from overflowing
        // however long the number is, and still lets -2147483648 through. The positive case is cut
        // to 2147483647 after the sign is applied.
        if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return int(value);
}

// The number after the n-th comma of the line (n from 1), or missing when
// the line has fewer commas.
int number_after_comma(const char* line, int n, int missing) {
    // For the line "abc,5,1", n = 1 gives 5, n = 2 gives 1 and n = 3 gives missing. A comma with
    // no digits after it gives 0, not missing, because the number parser then reads nothing.
    const char* at = line;
    for (int i = 0; i < n; ++i) {
        at = std::strchr(at, ',');
        if (at == nullptr) return missing;
        ++at;
    }
    return parse_number(at);
}

void free_block(void* block) {
    if (block != nullptr) internal_free(block);
}

// Asks for at least one element, so that an empty list does not turn into a request for zero bytes
// whose null result would look like a lack of memory.
int* allocate_ints(int count) {
    return static_cast<int*>(internal_malloc(uint32_t(count > 0 ? count : 1) * sizeof(int)));
}

// Type 1, for example, gives art\critters\critters.lst. The result is false when the path was cut
// to fit the buffer.
bool list_path(int type, char* path) {
    int n = std::snprintf(path, kArtPathSize, "%s%s%s\\%s.lst", "", "art\\", g_types[type].folder,
                          g_types[type].folder);
    return n > 0 && n < kArtPathSize;
}

// Fills the alias and run columns from a second read of the critter list.
bool read_critter_columns() {
    char path[kArtPathSize];
    list_path(kArtTypeCritters, path);
    XFile* file = db_fopen(path, "rt");
    if (file == nullptr) {
        debug_printf("Unable to open %s in art_init\n", path);
        return false;
    }
    // These lookups search the names already loaded by art_read_lst, so the critter list must have
    // been read before this function runs. They also come before the row loop, which needs
    // art_default_critter.
    art_critter_hmjmps = find_entry(kArtTypeCritters, "hmjmps");
    art_critter_hfjmps = find_entry(kArtTypeCritters, "hfjmps");
    art_default_critter = find_entry(kArtTypeCritters, "hmwarr");
    art_critter_hfprim = find_entry(kArtTypeCritters, "hfprim");
    for (int* index :
         {&art_critter_hmjmps, &art_critter_hfjmps, &art_default_critter, &art_critter_hfprim}) {
        // A missing name falls back to entry 0, so that the value can still be used as an index.
        if (*index < 0) *index = 0;
    }
    char line[kListLine];
    // Row i belongs to name entry i because art_read_lst reads the same list with the same piece
    // size; an overlong line is split alike in both. Changing one buffer size alone would shift
    // the rows. Rows not reached keep the -1 and 0 set by start_lists.
    for (int i = 0; i < g_critter_rows && db_fgets(line, kListLine, file) != nullptr; ++i) {
        // A line without any comma gets the default critter as its alias and may run. A line with
        // just one comma has an alias but a run flag of 0.
        if (std::strchr(line, ',') == nullptr) {
            g_anon_alias[i] = art_default_critter;
            g_run_data[i] = 1;
        } else {
            g_anon_alias[i] = number_after_comma(line, 1, -1);
            g_run_data[i] = number_after_comma(line, 2, 0);
        }
    }
    db_fclose(file);
    return true;
}

// Reads the three numbers after the name on each head line; absent columns count as 0, and rows
// the file does not reach keep the zeros from start_lists.
bool read_head_counts() {
    char path[kArtPathSize];
    list_path(kArtTypeHeads, path);
    XFile* file = db_fopen(path, "rt");
    if (file == nullptr) {
        debug_printf("Unable to open %s in art_init\n", path);
        return false;
    }
    char line[kListLine];
    for (int i = 0; i < g_head_rows && db_fgets(line, kListLine, file) != nullptr; ++i) {
        g_head_info[i].good_fidgets = number_after_comma(line, 1, 0);
        g_head_info[i].neutral_fidgets = number_after_comma(line, 2, 0);
        g_head_info[i].bad_fidgets = number_after_comma(line, 3, 0);
    }
    db_fclose(file);
    return true;
}

// Loads the name lists first, since their counts size the other tables and their names feed
// find_entry. On failure it returns with whatever was allocated still in the globals; art_init
// then calls art_exit to release it.
bool start_lists() {
    for (int t = 0; t < kArtTypeCount; ++t) {
        g_types[t].flags &= ~kArtTypeHidden;
        char path[kArtPathSize];
        list_path(t, path);
        if (art_read_lst(path, &g_types[t].names, &g_types[t].count) != 0) {
            debug_printf("art_read_lst failed in art_init\n");
            return false;
        }
    }

    int critters = g_types[kArtTypeCritters].count;
    g_anon_alias = allocate_ints(critters);
    if (g_anon_alias == nullptr) {
        debug_printf("Out of memory for anon_alias in art_init\n");
        return false;
    }
    g_run_data = allocate_ints(critters);
    if (g_run_data == nullptr) {
        debug_printf("Out of memory for artCritterFidShouldRunData in art_init\n");
        return false;
    }
    g_critter_rows = critters;
    for (int i = 0; i < critters; ++i) {
        // -1 stands for no alias and is rejected by both alias lookups.
        g_anon_alias[i] = -1;
        g_run_data[i] = 0;
    }
    if (!read_critter_columns()) return false;

    art_grid_tile = find_entry(kArtTypeTiles, "grid001.frm");
    if (art_grid_tile < 0) art_grid_tile = 0;

    int heads = g_types[kArtTypeHeads].count;
    g_head_info =
        static_cast<HeadInfo*>(internal_malloc(uint32_t(heads > 0 ? heads : 1) * sizeof(HeadInfo)));
    if (g_head_info == nullptr) {
        debug_printf("Out of memory for head_info in art_init\n");
        return false;
    }
    g_head_rows = heads;
    for (int i = 0; i < heads; ++i) g_head_info[i] = {0, 0, 0};
    return read_head_counts();
}

// The translated path: the language folder after "art\"; false when the
// language folder is off, the path does not start with a folder, or the
// result would be longer than a path may be.
bool translated_path(const char* path, char* out) {
    if (!g_language_on) return false;
    const char* rest = std::strchr(path, '\\');
    if (rest == nullptr) return false;
    // Skips the first folder of the path and puts its own in front: with the language "german",
    // art\items\a.frm becomes art\german\items\a.frm.
    int n = std::snprintf(out, kArtPathSize, "%s\\%s\\%s", "art", g_language, rest + 1);
    return n > 0 && n <= kLongestPath;
}

bool is_aliased_animation(int animation) {
    for (int a : kAliasedAnimations) {
        if (a == animation) return true;
    }
    return false;
}

// Finds the header of a frame inside a packed art block, or null for null art or a frame or
// rotation out of range. The other frame functions rely on this check and do none of their own.
const unsigned char* frame_bytes(const Art* art, int frame, int rotation) {
    if (art == nullptr || rotation < 0 || rotation >= kArtRotations) return nullptr;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(art);
    if (frame < 0 || frame >= unaligned_u16(b + kArtFieldFrameCount)) return nullptr;
    const unsigned char* at =
        b + kArtHeaderSize + unaligned_i32(b + kArtFieldOffsets + 4 * rotation);
    // Frames of a rotation lie one behind the other with differing sizes, so reaching frame 2
    // means stepping over frames 0 and 1 by header plus pixel size. The cost grows with the frame
    // number, and a header may start at any byte, hence the unaligned reads.
    for (int i = 0; i < frame; ++i) {
        at += kArtFrameHeaderSize + unaligned_i32(at + kArtFrameFieldSize);
    }
    return at;
}

// Either pointer may be null, which lets callers ask for just one value of a pair.
void set_pair(int* a, int* b, int va, int vb) {
    if (a != nullptr) *a = va;
    if (b != nullptr) *b = vb;
}

}  // namespace

// Returns 0, or -1 after undoing a partial start. A missing cache size setting means the default,
// whereas a size of zero or less is an error.
int art_init() {
    int megabytes = kDefaultCacheMegabytes;
    if (!config_get_int(&game_config, "system", "art_cache_size", &megabytes)) {
        megabytes = kDefaultCacheMegabytes;
    }
    // The product is formed in 64 bits so that it can be checked: 2047 megabytes is 2146435072 and
    // fits an int, 2048 is 2147483648 and is refused before cache_init is called.
    int64_t bytes = int64_t(megabytes) * kMegabyte;
    if (megabytes <= 0 || bytes > INT32_MAX ||
        !cache_init(&g_art_cache, art_data_size, art_data_load, art_data_free, int(bytes))) {
        debug_printf("cache_init failed in art_init\n");
        return -1;
    }

    g_language_on = false;
    g_language[0] = '\0';
    char* language;
    // English is served by the plain art folder, so it needs no language folder, just like a
    // missing or empty setting.
    if (config_get_string(&game_config, "system", "language", &language) && language[0] != '\0' &&
        !same_folded(language, "english")) {
        std::snprintf(g_language, sizeof g_language, "%s", language);
        g_language_on = true;
    }

    if (!start_lists()) {
        art_exit();
        return -1;
    }
    return 0;
}

// The lists, the cache and the hidden flags carry over a reset unchanged.
void art_reset() {}

// Also serves as the cleanup of a failed art_init, so each block may still be null. Clearing the
// pointers and counts makes later lookups turn every index away and keeps a repeated call from
// freeing a block twice.
void art_exit() {
    cache_exit(&g_art_cache);
    free_block(g_anon_alias);
    free_block(g_run_data);
    g_anon_alias = nullptr;
    g_run_data = nullptr;
    g_critter_rows = 0;
    for (ArtType& type : g_types) {
        free_block(type.names);
        type.names = nullptr;
        type.count = 0;
    }
    free_block(g_head_info);
    g_head_info = nullptr;
    g_head_rows = 0;
    g_language_on = false;
}

// Reads the list twice, first to count the lines and then to fill one block of fixed-size names.
// The caller owns the block on success; on -1 neither output is written.
int art_read_lst(const char* path, char** names, int* count) {
    if (path == nullptr || names == nullptr || count == nullptr) return -1;
    XFile* file = db_fopen(path, "rt");
    if (file == nullptr) return -1;
    char line[kListLine];
    int lines = 0;
    while (lines < INT_MAX && db_fgets(line, kListLine, file) != nullptr) ++lines;
    db_rewind(file);

    // The size is computed in 64 bits because internal_malloc is passed a 32-bit one, and a
    // wrapped size would give a block too small for the loop below.
    uint64_t bytes = uint64_t(lines > 0 ? lines : 1) * kArtNameSize;
    char* out =
        bytes <= UINT32_MAX ? static_cast<char*>(internal_malloc(uint32_t(bytes))) : nullptr;
    if (out == nullptr) {
        db_fclose(file);
        return -1;
    }
    for (int i = 0; i < lines; ++i) {
        char* entry = out + size_t(i) * kArtNameSize;
        // Should the second pass end early, the remaining entries become empty names, so that all
        // counted entries are readable strings.
        if (db_fgets(line, kListLine, file) == nullptr) {
            entry[0] = '\0';
            continue;
        }
        // The name ends at the first blank, comma, semicolon or line end, so "abc,5,1" is stored
        // as "abc" and the columns are left to the later reads. Longer names are cut to leave room
        // for the terminator.
        size_t length = std::strcspn(line, " ,;\r\t\n");
        if (length > kArtNameSize - 1) length = kArtNameSize - 1;
        std::memcpy(entry, line, length);
        entry[length] = '\0';
    }
    db_fclose(file);
    *names = out;
    *count = lines;
    return 0;
}

// Builds an art id, adding a rotation just for critter animations 20 to 35 except 33; elsewhere
// rotation_plus_one is ignored. Animation, weapon and index are masked to their fields, so an
// oversized value loses its high bits instead of spilling into a neighbour.
int art_id(int type, int index, int animation, int weapon, int rotation_plus_one) {
    uint32_t base = (uint32_t(type) << 24) | ((uint32_t(animation) & 0xFF) << 16) |
                    ((uint32_t(weapon) & 0xF) << 12) | (uint32_t(index) & 0xFFF);
    if (type != kArtTypeCritters || animation < 20 || animation > 35 || animation == 33) {
        return int(base);
    }
    uint32_t rotated = base | ((uint32_t(rotation_plus_one) & 0x7) << 28);
    // Takes the first candidate with a file: the wanted rotation, then the first rotation, then
    // the art without one. With rotation_plus_one 3 this tries .fr2, then .fr0, and otherwise
    // settles for the .frm id without checking it.
    if (art_exists(int(rotated))) return int(rotated);
    if (rotation_plus_one != 1) {
        uint32_t first = base | (1u << 28);
        if (art_exists(int(first))) return int(first);
    }
    return int(base);
}

// Gives the id with the critter index replaced by its alias, or -1 when the id is not a critter,
// the animation is not a shared one or the entry has no usable alias.
int art_alias_fid(int fid) {
    if (fid_type(fid) != kArtTypeCritters || !is_aliased_animation(fid_animation(fid))) return -1;
    int index = fid_index(fid);
    if (index >= g_critter_rows) return -1;
    int alias = g_anon_alias[index];
    // The alias must name an entry an art id can hold.
    if (alias < 0 || alias >= g_types[kArtTypeCritters].count || alias > 0xFFF) return -1;
    // The mask keeps rotation, animation and weapon and drops type and index, which are put in
    // anew. With alias 3, 0x011B4007 becomes 0x011B4003.
    return int((uint32_t(fid) & 0x70FFF000u) | (uint32_t(kArtTypeCritters) << 24) |
               uint32_t(alias));
}

// Gives the path for an art id in the shared name buffer, or null when the type, index or codes
// are out of range or the path does not fit. For a critter listed as "abc", animation 1 with
// weapon 4 gives art\critters\abcgb.frm.
char* art_get_name(int fid) {
    int alias = art_alias_fid(fid);
    // The alias is applied once; an alias entry that has an alias of its own is not followed
    // further.
    if (alias != -1) fid = alias;
    int type = fid_type(fid);
    int index = fid_index(fid);
    // The type field can hold up to 15, more than there are types, so it must be checked before
    // the table is indexed. The index cannot be negative, as it comes out of a 12-bit mask.
    if (type >= kArtTypeCount || index >= g_types[type].count) return nullptr;
    const char* base = entry_name(g_types[type], index);
    int animation = fid_animation(fid);
    int n;
    if (type == kArtTypeCritters) {
        char letter1;
        char letter2;
        if (art_get_code(animation, fid_weapon(fid), &letter1, &letter2) != 0) return nullptr;
        int rotation = fid_rotation(fid);
        if (rotation != 0) {
            // The rotation field counts from one while the file extension counts from zero, so
            // field 1 gives .fr0.
            n = std::snprintf(g_name, sizeof g_name, "%s%s%s\\%s%c%c.fr%c", "", "art\\", "critters",
                              base, letter1, letter2, char('0' + rotation - 1));
        } else {
            n = std::snprintf(g_name, sizeof g_name, "%s%s%s\\%s%c%c.frm", "", "art\\", "critters",
                              base, letter1, letter2);
        }
    } else if (type == kArtTypeHeads) {
        if (animation >= kHeadAnimations) return nullptr;
        char letter1 = kHeadLetter1[animation];
        char letter2 = kHeadLetter2[animation];
        // Heads have no weapon; for these animations the weapon field holds the number that goes
        // into the file name.
        if (letter2 == 'f') {
            n = std::snprintf(g_name, sizeof g_name, "%s%s%s\\%s%c%c%d.frm", "", "art\\", "heads",
                              base, letter1, letter2, fid_weapon(fid));
        } else {
            n = std::snprintf(g_name, sizeof g_name, "%s%s%s\\%s%c%c.frm", "", "art\\", "heads",
                              base, letter1, letter2);
        }
    } else {
        // The other types keep the extension in the list entry itself, so nothing is appended.
        n = std::snprintf(g_name, sizeof g_name, "%s%s%s\\%s", "", "art\\", g_types[type].folder,
                          base);
    }
    return n > 0 && n < kArtPathSize ? g_name : nullptr;
}

// Opens the file under its plain path without going through the cache, so no art is loaded. The
// language folder is not looked at: art present just there counts as absent.
int art_exists(int fid) {
    const char* name = art_get_name(fid);
    if (name == nullptr) return 0;
    XFile* file = db_fopen(name, "rb");
    if (file == nullptr) return 0;
    db_fclose(file);
    return 1;
}

int art_fid_exists(int fid) { return art_exists(fid); }

int art_get_base_name(int type, int index, char* buffer) {
    if (type < 0 || type >= kArtTypeCount || index < 0 || index >= g_types[type].count ||
        buffer == nullptr) {
        return -1;
    }
    // Copies the full fixed-size entry whatever the name's length, so the buffer must hold
    // kArtNameSize bytes.
    std::memcpy(buffer, entry_name(g_types[type], index), kArtNameSize);
    return 0;
}

// Maps an animation and weapon to the two letters at the end of a critter file name. The order of
// the tests matters: 13 and 18 must be caught before the general range up to 19. On -1 the letters
// are left unwritten.
int art_get_code(int animation, int weapon, char* letter1, char* letter2) {
    if (weapon < 0 || weapon > 10 || animation < 0 || letter1 == nullptr || letter2 == nullptr) {
        return -1;
    }
    // Weapons 1 to 10 give d to m. The c of weapon 0 is not used, since those branches take a
    // instead or refuse.
    char weapon_letter = char('c' + weapon);
    int a = animation;
    if (a <= 1) {
        *letter1 = weapon > 0 ? weapon_letter : 'a';
        *letter2 = char('a' + a);
    } else if (a == 13) {
        *letter1 = weapon > 0 ? weapon_letter : 'a';
        *letter2 = weapon > 0 ? 'e' : 'n';
    } else if (a == 18) {
        // Only weapons 1 and 4 have their own letters for this animation, dm and gm; the others
        // share as.
        if (weapon == 1 || weapon == 4) {
            *letter1 = weapon == 1 ? 'd' : 'g';
            *letter2 = 'm';
        } else {
            *letter1 = 'a';
            *letter2 = 's';
        }
    } else if (a <= 19) {
        *letter1 = 'a';
        *letter2 = char('a' + a);
    } else if (a <= 35) {
        *letter1 = 'b';
        *letter2 = char('a' + a - 20);
    } else if (a == 36 || a == 37) {
        *letter1 = 'c';
        *letter2 = a == 36 ? 'h' : 'j';
    } else if (a <= 47) {
        // Animations 38 to 47 need a weapon, as their first letter is the weapon's. Weapon 4 with
        // animation 38 gives gc.
        if (weapon == 0) return -1;
        *letter1 = weapon_letter;
        *letter2 = char('c' + a - 38);
    } else if (a == 64) {
        *letter1 = 'n';
        *letter2 = 'a';
    } else {
        *letter1 = 'r';
        // Wide: a script may ask for any animation number, and the sum must
        // not overflow before the letter takes its low byte.
        *letter2 = char(int64_t{'a'} + a - 48);
    }
    return 0;
}

const char* art_get_type_name(int type) {
    if (type < 0 || type >= kArtTypeCount) return nullptr;
    return g_types[type].folder;
}

int art_type_count(int type) {
    if (type < 0 || type >= kArtTypeCount) return 0;
    return g_types[type].count;
}

int art_is_hidden(int type) {
    if (type < 0 || type >= kArtTypeCount) return 0;
    return (g_types[type].flags & kArtTypeHidden) != 0 ? 1 : 0;
}

// Flips the flag and returns the new state. The name lookups and locks here do not consult it, so
// hiding a type does not stop its art from being loaded.
int art_toggle_hidden(int type) {
    if (type < 0 || type >= kArtTypeCount) return 0;
    g_types[type].flags ^= kArtTypeHidden;
    return art_is_hidden(type);
}

// Takes a list index, not an art id, and unlike art_alias_fid gives the alias whatever the
// animation.
int art_alias_num(int index) {
    if (index < 0 || index >= g_critter_rows) return -1;
    int alias = g_anon_alias[index];
    if (alias < 0 || alias >= g_types[kArtTypeCritters].count) return -1;
    return alias;
}

// Returns the list's run column as it was read, so callers should test for nonzero and not for 1.
// The critter's own row is used, not that of its alias.
int art_critter_fid_should_run(int fid) {
    if (fid_type(fid) != kArtTypeCritters) return 0;
    int index = fid_index(fid);
    if (index >= g_critter_rows) return 0;
    return g_run_data[index];
}

int art_head_fidget_count(int fid) {
    if (fid_type(fid) != kArtTypeHeads) return 0;
    int index = fid_index(fid);
    if (index >= g_head_rows) return 0;
    // These three are the animations whose file names end in a number; the other head animations
    // have no variants to count.
    switch (fid_animation(fid)) {
        case 1:
            return g_head_info[index].good_fidgets;
        case 4:
            return g_head_info[index].neutral_fidgets;
        case 7:
            return g_head_info[index].bad_fidgets;
        default:
            return 0;
    }
}

// Cache callback that measures the file before a block is made for it. It prefers the translated
// file, in the same order as art_data_load, so that the size normally belongs to the file that is
// then read.
int art_data_size(int fid, int* size) {
    const char* name = art_get_name(fid);
    if (name == nullptr || size == nullptr) return -1;
    char translated[kArtPathSize];
    if (translated_path(name, translated) && db_get_file_size(translated, size) == 0) return 0;
    return db_get_file_size(name, size) == 0 ? 0 : -1;
}

int art_data_load(int fid, int* size, unsigned char* buffer) {
    const char* name = art_get_name(fid);
    if (name == nullptr || size == nullptr || buffer == nullptr) return -1;
    // The block is as long as the file the size callback measured; its size
    // stays what it was asked for.
    Art* art = reinterpret_cast<Art*>(buffer);
    char translated[kArtPathSize];
    if (translated_path(name, translated) && art_frm_read(translated, art, *size) == 0) return 0;
    return art_frm_read(name, art, *size) == 0 ? 0 : -1;
}

void art_data_free(void* data) { free_block(data); }

// Pins the art in the cache and returns it, or null on failure. Each success must be paired with
// an art_unlock of the handle, and the pointer must not be used after that.
Art* art_lock(int fid, CacheEntry** handle) {
    if (handle == nullptr) return nullptr;
    void* data;
    if (!cache_lock(&g_art_cache, fid, &data, handle)) return nullptr;
    return static_cast<Art*>(data);
}

unsigned char* art_lock_frame_data(int fid, int frame, int rotation, CacheEntry** handle) {
    Art* art = art_lock(fid, handle);
    if (art == nullptr) return nullptr;
    return art_frame_data(art, frame, rotation);
}

unsigned char* art_lock_frame_data_and_size(int fid, CacheEntry** handle, int* width, int* height) {
    // Zeroed up front so that the caller has defined sizes on every failure path.
    set_pair(width, height, 0, 0);
    Art* art = art_lock(fid, handle);
    if (art == nullptr) return nullptr;
    unsigned char* pixels = art_frame_data(art, 0, 0);
    if (pixels == nullptr) {
        // The caller sees null and would not unlock, so the lock is given back here.
        art_unlock(*handle);
        *handle = nullptr;
        return nullptr;
    }
    art_frame_size(art, 0, 0, width, height);
    return pixels;
}

int art_unlock(CacheEntry* handle) { return cache_unlock(&g_art_cache, handle) ? 0 : -1; }

int art_flush() { return cache_flush(&g_art_cache) ? 0 : -1; }

int art_discard(int fid) { return cache_discard(&g_art_cache, fid) ? 0 : -1; }

// Draws frame 0 of rotation 0 centred in the box, shrinking it in proportion when it is too large
// but not enlarging a small one. Art that cannot be locked draws nothing and still returns 0; only
// the id -1 or a failed unlock gives -1.
int art_draw_scaled_to_fit(int fid, unsigned char* dest, int width, int height, int pitch) {
    if (fid == -1) return -1;
    CacheEntry* handle;
    Art* art = art_lock(fid, &handle);
    if (art == nullptr) return 0;
    int w;
    int h;
    unsigned char* pixels = art_frame_data(art, 0, 0);
    art_frame_size(art, 0, 0, &w, &h);
    // An empty frame or box has nothing to draw, and nothing to divide by.
    if (pixels != nullptr && dest != nullptr && w > 0 && h > 0 && width > 0 && height > 0) {
        if (w <= width && h <= height) {
            // The margins are half the spare room: a 20 by 10 frame in a 50 by 50 box starts 15
            // pixels in and 20 rows down.
            buf_copy_transparent(pixels, w, h, w,
                                 dest + (width - w) / 2 + int64_t(pitch) * ((height - h) / 2),
                                 pitch);
        } else if (int64_t(height) * w < int64_t(width) * h) {
            // The height is the tighter limit. A 100 by 200 frame in a 50 by 50 box becomes 50 *
            // 100 / 200 = 25 wide and starts 12 pixels in.
            int scaled = int(int64_t(height) * w / h);
            buf_copy_scaled_transparent(pixels, w, h, w, dest + (width - scaled) / 2, scaled,
                                        height, pitch);
        } else {
            // The width is the limit, or both fit alike. A 200 by 100 frame in a 50 by 50 box
            // becomes 25 high and starts 12 rows down.
            int scaled = int(int64_t(width) * h / w);
            buf_copy_scaled_transparent(pixels, w, h, w,
                                        dest + int64_t(pitch) * ((height - scaled) / 2), width,
                                        scaled, pitch);
        }
    }
    return art_unlock(handle);
}

// Does not return 0: null art and a stored rate of 0 both count as 10, so callers can divide by
// the result.
int art_frame_fps(const Art* art) {
    if (art == nullptr) return 10;
    int fps = unaligned_u16(reinterpret_cast<const unsigned char*>(art) + kArtFieldFps);
    return fps == 0 ? 10 : fps;
}

int art_frame_action_frame(const Art* art) {
    if (art == nullptr) return -1;
    return unaligned_u16(reinterpret_cast<const unsigned char*>(art) + kArtFieldActionFrame);
}

int art_frame_count(const Art* art) {
    if (art == nullptr) return -1;
    return unaligned_u16(reinterpret_cast<const unsigned char*>(art) + kArtFieldFrameCount);
}

// Signals a bad frame with -1, whereas art_frame_size sets its outputs to 0 and returns -1
// separately.
int art_frame_width(const Art* art, int frame, int rotation) {
    const unsigned char* at = frame_bytes(art, frame, rotation);
    return at == nullptr ? -1 : unaligned_u16(at + kArtFrameFieldWidth);
}

int art_frame_height(const Art* art, int frame, int rotation) {
    const unsigned char* at = frame_bytes(art, frame, rotation);
    return at == nullptr ? -1 : unaligned_u16(at + kArtFrameFieldHeight);
}

int art_frame_size(const Art* art, int frame, int rotation, int* width, int* height) {
    const unsigned char* at = frame_bytes(art, frame, rotation);
    if (at == nullptr) {
        set_pair(width, height, 0, 0);
        return -1;
    }
    set_pair(width, height, unaligned_u16(at + kArtFrameFieldWidth),
             unaligned_u16(at + kArtFrameFieldHeight));
    return 0;
}

int art_frame_offset(const Art* art, int frame, int rotation, int* x, int* y) {
    const unsigned char* at = frame_bytes(art, frame, rotation);
    if (at == nullptr) {
        set_pair(x, y, 0, 0);
        return -1;
    }
    // Offsets are read as signed, unlike the sizes, because a frame may shift either way.
    set_pair(x, y, unaligned_i16(at + kArtFrameFieldX), unaligned_i16(at + kArtFrameFieldY));
    return 0;
}

int art_frame_rotation_shift(const Art* art, int rotation, int* x, int* y) {
    if (art == nullptr || rotation < 0 || rotation >= kArtRotations) {
        set_pair(x, y, 0, 0);
        return -1;
    }
    const unsigned char* b = reinterpret_cast<const unsigned char*>(art);
    // The header holds one 16-bit shift per rotation, so rotation 3 lies 6 bytes into each table.
    set_pair(x, y, unaligned_i16(b + kArtFieldXShift + 2 * rotation),
             unaligned_i16(b + kArtFieldYShift + 2 * rotation));
    return 0;
}

// The pixels start right behind the frame header. The result points into the art block itself, so
// for cached art it lasts no longer than the lock.
unsigned char* art_frame_data(Art* art, int frame, int rotation) {
    const unsigned char* at = frame_bytes(art, frame, rotation);
    return at == nullptr ? nullptr : const_cast<unsigned char*>(at) + kArtFrameHeaderSize;
}

ArtFrame* art_frame_ptr(Art* art, int frame, int rotation) {
    const unsigned char* at = frame_bytes(art, frame, rotation);
    return reinterpret_cast<ArtFrame*>(const_cast<unsigned char*>(at));
}
