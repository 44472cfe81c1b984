/*
 * Keeps lists of numbered texts sorted by number, so that lookup is a binary search. Loading reads
 * records of three brace-delimited fields and puts each through message_insert, which stores its
 * own copies; lookups lend out pointers that last until that entry is replaced, removed or freed
 * with its list. A list must go through message_init first, because the other functions rely on
 * its count and array pointer. The bad words form one list shared by the whole module, which has
 * to be loaded before message_filter_bad_words can overwrite texts in place. message_format works
 * on single texts, apart from any list.
 */
#include "game/message.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/config.h"
#include "game/gconfig.h"
#include "game/roll.h"
#include "plib/db.h"
#include "plib/debug.h"
#include "plib/memory.h"

namespace {

constexpr const char* kMessageFolder = "text";
constexpr const char* kBadWordsFile = "data\\badwords.txt";
// Lines of the bad-word file are read in pieces of at most this many characters.
constexpr int kBadWordPiece = 78;

constexpr char kSymbols[] = "!@#$%&*@#*!&$%#&%#*%!$&%@*$@&";
// sizeof also counts the terminator, hence the minus 1; indexes wrap at this count and never pick
// the terminating zero.
constexpr int kSymbolCount = sizeof kSymbols - 1;
static_assert(kSymbolCount == 29);

// A writable array because getmsg returns plain char*; every failed lookup shares it, so callers
// must neither change nor free it.
char g_error_text[] = "Error";

// The last message file that could not be loaded, until it is taken.
char g_failed_path[kMessagePathSize] = "";

void note_failure(const char* path) { std::snprintf(g_failed_path, sizeof g_failed_path, "%s", path); }

// The bad words, upper-cased, and their lengths, in file order.
char** g_bad_words = nullptr;
int* g_bad_word_lengths = nullptr;
// Counts only words already stored, which lets free_bad_words clean up a half-finished load.
int g_bad_word_count = 0;

// The upper-cased copy of the text being filtered; longer texts get a heap
// buffer of their own for the time of the filtering.
char g_filter_work[1024];

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Changes ASCII letters only, one byte for one byte, so an offset in the upper-cased copy is the
// same offset in the original text.
char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The run-time's atoi without its overflow: leading white space and a sign,
// then digits; the value stops at the int range.
int leading_decimal(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    long long value = 0;
    for (; is_digit(*text); ++text) {
        value = value * 10 + (*text - '0');
        // The cap lies one above INT_MAX so that a negative number can still reach INT_MIN:
        // "-2147483648" is held as 2147483648 and negated, while "2147483648" is cut to 2147483647
        // below. Capping at each digit also keeps the multiplication from overflowing.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

// NULL becomes an empty string, so a stored entry has real strings for audio and text; a NULL
// result therefore means that memory ran out.
char* copy_string(const char* text) { return internal_strdup(text != nullptr ? text : ""); }

// The game may install an allocator whose free does not take NULL.
void free_block(void* block) {
    if (block != nullptr) internal_free(block);
}

void free_bad_words() {
    if (g_bad_words != nullptr) {
        for (int i = 0; i < g_bad_word_count; ++i) internal_free(g_bad_words[i]);
    }
    free_block(g_bad_words);
    free_block(g_bad_word_lengths);
    g_bad_words = nullptr;
    g_bad_word_lengths = nullptr;
    g_bad_word_count = 0;
}

// Overwrites every whole-word occurrence of the bad words in the text with
// symbols from *symbol on. upper is the text's upper-cased copy.
void filter_text(MessageListItem* entry, const char* upper, int* symbol) {
    // The upper-cased copy is not updated as symbols are written, so each word is matched against
    // the original wording, whatever earlier words have covered.
    for (int w = 0; w < g_bad_word_count; ++w) {
        const char* word = g_bad_words[w];
        int length = g_bad_word_lengths[w];
        // A blank line in the file gives an empty word; strstr would find it at once and the
        // search would never advance.
        if (length == 0) continue;
        const char* at = upper;
        while ((at = std::strstr(at, word)) != nullptr) {
            bool starts_word = at == upper || !is_letter(at[-1]);
            // At the end of the text this reads the terminator, which is no letter. With the word
            // "CAT", "a cat, cats" loses only the first "cat": the second is followed by S.
            bool ends_word = !is_letter(at[length]);
            if (starts_word && ends_word) {
                entry->flags |= kMessageFlagFiltered;
                char* out = entry->text + (at - upper);
                for (int k = 0; k < length; ++k) {
                    out[k] = kSymbols[*symbol];
                    *symbol = (*symbol + 1) % kSymbolCount;
                }
            }
            at += length;
        }
    }
}

}  // namespace

// Frees nothing, so a list that already holds messages must go through message_exit first or they
// leak.
int message_init(MessageList* list) {
    if (list == nullptr) return 0;
    list->count = 0;
    list->entries = nullptr;
    return 1;
}

// Leaves the list empty and ready for use again, so a second call does no harm.
int message_exit(MessageList* list) {
    if (list == nullptr) return 0;
    for (int i = 0; i < list->count; ++i) {
        internal_free(list->entries[i].audio);
        internal_free(list->entries[i].text);
    }
    if (list->entries != nullptr) internal_free(list->entries);
    list->count = 0;
    list->entries = nullptr;
    return 1;
}

int message_make_path(char* buffer, const char* file_name) {
    if (buffer == nullptr || file_name == nullptr) return 0;
    char* language;
    if (!config_get_string(&game_config, "system", "language", &language)) return 0;
    int n =
        std::snprintf(buffer, kMessagePathSize, "%s\\%s\\%s", kMessageFolder, language, file_name);
    // snprintf returns the length it needed, without the terminator; a path of 260 characters or
    // more was cut, and is refused rather than opened under a wrong name.
    if (n < 0 || n >= kMessagePathSize) {
        buffer[0] = '\0';
        return 0;
    }
    return 1;
}

int message_read_field(XFile* file, char* buffer) {
    int c;
    // Anything outside braces is skipped, which leaves room for remarks between fields.
    while ((c = db_fgetc(file)) != '{') {
        if (c == -1) return kMessageFieldEndOfFile;
        if (c == '}') {
            debug_printf("\nError reading message file - mismatched delimiters.\n");
            return kMessageFieldMismatched;
        }
    }
    int length = 0;
    for (;;) {
        c = db_fgetc(file);
        if (c == -1) {
            debug_printf("\nError reading message file - EOF reached.\n");
            buffer[length] = '\0';
            return kMessageFieldUnterminated;
        }
        if (c == '}') break;
        // Line breaks inside a field are dropped and do not count towards its length: "ab", a line
        // break and "cd" read as "abcd".
        if (c == '\n') continue;
        // Tested before storing, so the last index used for text is 1026 and the terminator always
        // fits at 1027.
        if (length == kMessageFieldMax) {
            debug_printf("\nError reading message file - field longer than %d characters.\n",
                         kMessageFieldMax);
            buffer[length] = '\0';
            return kMessageFieldTooLong;
        }
        buffer[length++] = static_cast<char>(c);
    }
    buffer[length] = '\0';
    return kMessageFieldRead;
}

// "12a" stores 12 but returns 0, and " 5" stores 5 but fails on the space. An empty text passes as
// 0.
int message_parse_number(int* out, const char* text) {
    *out = leading_decimal(text);
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    for (; *p != '\0'; ++p) {
        if (!is_digit(*p)) return 0;
    }
    return 1;
}

int message_load(MessageList* list, const char* file_name) {
    if (list == nullptr || file_name == nullptr) return 0;
    char path[kMessagePathSize];
    if (!message_make_path(path, file_name)) {
        // No full path could be built, so the bare file name is remembered instead.
        note_failure(file_name);
        return 0;
    }
    XFile* file = db_fopen(path, "rt");
    if (file == nullptr) {
        note_failure(path);
        return 0;
    }

    char number[kMessageFieldSize];
    char audio[kMessageFieldSize];
    char text[kMessageFieldSize];
    int result = 0;
    for (;;) {
        int read = message_read_field(file, number);
        // End of file counts as success only here, before a new record; inside a record it fails
        // the load.
        if (read == kMessageFieldEndOfFile) {
            result = 1;
            break;
        }
        if (read != kMessageFieldRead) break;
        if (message_read_field(file, audio) != kMessageFieldRead) {
            debug_printf("\nError loading audio field.\n");
            break;
        }
        if (message_read_field(file, text) != kMessageFieldRead) {
            debug_printf("\nError loading text field.\n");
            break;
        }
        // Points at the local buffers, which the next record overwrites; this works because
        // message_insert copies both strings. When a number occurs twice, the later record's
        // strings win.
        MessageListItem item = {0, 0, audio, text};
        if (!message_parse_number(&item.number, number)) {
            debug_printf("\nError parsing number.\n");
            break;
        }
        if (!message_insert(list, &item)) {
            debug_printf("\nError adding message.\n");
            break;
        }
    }
    if (!result) {
        // The offset has to be asked for while the file is still open.
        debug_printf("\nError loading message file %s at offset %x.\n.", path,
                     static_cast<unsigned>(db_ftell(file)));
        note_failure(path);
    }
    db_fclose(file);
    return result;
}

// Copies into a static buffer because the remembered path is cleared; the result holds until the
// next call.
const char* message_take_failure() {
    static char taken[kMessagePathSize];
    std::memcpy(taken, g_failed_path, sizeof taken);
    g_failed_path[0] = '\0';
    return taken;
}

int message_save(MessageList* list, const char* file_name) {
    if (list == nullptr || file_name == nullptr) return 0;
    char path[kMessagePathSize];
    if (!message_make_path(path, file_name)) return 0;
    XFile* file = db_fopen(path, "wt");
    if (file == nullptr) return 0;
    int result = 1;
    // Writes each entry as {number}{audio}{text}, for example {100}{}{Hello}. Flags are not saved,
    // and a filtered text is written with its symbols.
    for (int i = 0; i < list->count; ++i) {
        const MessageListItem& e = list->entries[i];
        if (db_fprintf(file, "%c%d%c%c%s%c%c%s%c\n", '{', e.number, '}', '{', e.audio, '}', '{',
                       e.text, '}') < 0) {
            result = 0;
            break;
        }
    }
    // A failed close also makes the save fail.
    if (db_fclose(file) != 0) result = 0;
    return result;
}

int message_find_index(const MessageList* list, int number, int* index) {
    if (list->count == 0) {
        *index = 0;
        return 0;
    }
    int lo = 0;
    int hi = list->count - 1;
    int mid = 0;
    bool below = false;  // the last compared number was below the searched one
    // When the search fails, the last compared entry decides the insertion point. With 10, 20, 30
    // and 25 wanted, it compares 20 (below), then 30 (not below), and gives index 2; for 35 the
    // last comparison is below, which gives 3.
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        int here = list->entries[mid].number;
        if (here == number) {
            *index = mid;
            return 1;
        }
        below = here < number;
        if (below) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    *index = below ? mid + 1 : mid;
    return 0;
}

int message_search(const MessageList* list, MessageListItem* item) {
    if (list == nullptr || item == nullptr || list->count == 0) return 0;
    int index;
    if (!message_find_index(list, item->number, &index)) return 0;
    const MessageListItem& e = list->entries[index];
    // Takes over only the filter bit; the caller's other flag bits stay as they were.
    item->flags = (item->flags & ~kMessageFlagFiltered) | (e.flags & kMessageFlagFiltered);
    item->audio = e.audio;
    item->text = e.text;
    return 1;
}

// Never returns NULL, even for a NULL list, but scratch must be valid. On a miss scratch->audio
// keeps its former value.
char* getmsg(const MessageList* list, MessageListItem* scratch, int number) {
    scratch->number = number;
    if (!message_search(list, scratch)) {
        scratch->text = g_error_text;
        debug_printf("\n ** String not found @ getmsg(), MESSAGE **\n");
        return g_error_text;
    }
    return scratch->text;
}

char* message_text(const MessageList* list, int number) {
    MessageListItem item;
    item.number = number;
    // The item is local, but the text it picks up belongs to the list and outlives this call.
    return list != nullptr && message_search(list, &item) == 1 ? item.text : nullptr;
}

int message_add(MessageList* list, MessageListItem* item) {
    if (list == nullptr || item == nullptr) return 0;
    return message_insert(list, item);
}

int message_insert(MessageList* list, MessageListItem* item) {
    // Copy first, so that a failed allocation leaves the list as it was.
    char* audio = copy_string(item->audio);
    char* text = copy_string(item->text);
    // One copy may have succeeded while the other failed, so both go through free_block, which
    // accepts NULL.
    if (audio == nullptr || text == nullptr) {
        free_block(audio);
        free_block(text);
        return 0;
    }
    int index;
    MessageListItem* entry;
    if (message_find_index(list, item->number, &index)) {
        entry = &list->entries[index];
        // The new copies already exist, so the caller's item may even point at the strings freed
        // here.
        internal_free(entry->audio);
        internal_free(entry->text);
    } else {
        // Keeps the byte size computed below within a 32-bit signed integer.
        if (list->count >= INT_MAX / static_cast<int>(sizeof(MessageListItem))) {
            internal_free(audio);
            internal_free(text);
            return 0;
        }
        int32_t size = (list->count + 1) * static_cast<int32_t>(sizeof(MessageListItem));
        void* grown = list->entries == nullptr ? internal_malloc(static_cast<uint32_t>(size))
                                               : mem_realloc(list->entries, size);
        if (grown == nullptr) {
            internal_free(audio);
            internal_free(text);
            return 0;
        }
        // Stored at once, because the old block may have moved; the count rises only after the new
        // slot is opened.
        list->entries = static_cast<MessageListItem*>(grown);
        std::memmove(&list->entries[index + 1], &list->entries[index],
                     static_cast<size_t>(list->count - index) * sizeof(MessageListItem));
        entry = &list->entries[index];
        entry->flags = 0;
        ++list->count;
    }
    entry->number = item->number;
    entry->audio = audio;
    entry->text = text;
    return 1;
}

int message_remove(MessageList* list, int number) {
    if (list == nullptr || list->count == 0) return 0;
    int index;
    if (!message_find_index(list, number, &index)) return 0;
    message_remove_entry(list, number);
    return 1;
}

void message_remove_entry(MessageList* list, int number) {
    int index;
    if (!message_find_index(list, number, &index)) return;
    internal_free(list->entries[index].audio);
    internal_free(list->entries[index].text);
    std::memmove(&list->entries[index], &list->entries[index + 1],
                 static_cast<size_t>(list->count - index - 1) * sizeof(MessageListItem));
    --list->count;
    if (list->count == 0) {
        // Freed rather than resized to nothing, keeping the rule that an empty list has a NULL
        // array, which message_insert tests to choose between allocating and growing.
        internal_free(list->entries);
        list->entries = nullptr;
        return;
    }
    // A failed shrink keeps the larger array, which still holds every entry.
    void* shrunk =
        mem_realloc(list->entries, list->count * static_cast<int32_t>(sizeof(MessageListItem)));
    if (shrunk != nullptr) list->entries = static_cast<MessageListItem*>(shrunk);
}

int badwords_init() {
    free_bad_words();
    XFile* file = db_fopen(kBadWordsFile, "rt");
    if (file == nullptr) return -1;

    char line[kBadWordPiece + 1];
    int count = 0;
    // The first pass only counts, to size both arrays. A line longer than 78 characters counts as
    // several words, so both passes must read with the same buffer size.
    while (count < INT_MAX / static_cast<int>(sizeof(char*)) &&
           db_fgets(line, sizeof line, file) != nullptr) {
        ++count;
    }
    // An empty file fails here: allocating nothing fails.
    g_bad_words =
        static_cast<char**>(internal_malloc(static_cast<uint32_t>(count) * sizeof(char*)));
    g_bad_word_lengths =
        static_cast<int*>(internal_malloc(static_cast<uint32_t>(count) * sizeof(int)));
    if (count == 0 || g_bad_words == nullptr || g_bad_word_lengths == nullptr) {
        db_fclose(file);
        free_bad_words();
        return -1;
    }

    db_rewind(file);
    while (g_bad_word_count < count && db_fgets(line, sizeof line, file) != nullptr) {
        size_t length = std::strlen(line);
        // The last line, or a piece of an overlong one, may have no line break to strip.
        if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
        char* word = internal_strdup(line);
        if (word == nullptr) break;
        for (char* p = word; *p != '\0'; ++p) *p = to_upper(*p);
        g_bad_words[g_bad_word_count] = word;
        g_bad_word_lengths[g_bad_word_count] = static_cast<int>(length);
        ++g_bad_word_count;
    }
    db_fclose(file);
    // If memory ran out or the second pass read fewer lines than the first, the partial list is
    // dropped whole.
    if (g_bad_word_count < count) {
        free_bad_words();
        return -1;
    }
    return 0;
}

int badwords_exit() {
    free_bad_words();
    return 0;
}

int message_filter_bad_words(MessageList* list) {
    if (list == nullptr) return 0;
    if (list->count == 0 || g_bad_word_count == 0) return 1;
    int language_filter;
    if (!config_get_int(&game_config, "preferences", "language_filter", &language_filter) ||
        language_filter != 1) {
        return 1;
    }

    // Starts at a random index from 0 to 28 and then runs on through all entries, so equal words
    // usually get different symbols.
    int symbol = roll_random_range(1, kSymbolCount) - 1;
    for (int i = 0; i < list->count; ++i) {
        MessageListItem* entry = &list->entries[i];
        size_t length = std::strlen(entry->text);
        char* upper = g_filter_work;
        // A text of 1023 characters still fits with its terminator; from 1024 on it needs the
        // heap.
        if (length >= sizeof g_filter_work) {
            if (length >= UINT32_MAX) continue;
            upper = static_cast<char*>(internal_malloc(static_cast<uint32_t>(length + 1)));
            if (upper == nullptr) {
                debug_printf("\nError filtering message %d: out of memory.\n", entry->number);
                // Only this entry stays unfiltered; the others are still handled and the result is
                // still 1.
                continue;
            }
        }
        // Runs up to and including length, so the terminator is copied too.
        for (size_t k = 0; k <= length; ++k) upper[k] = to_upper(entry->text[k]);
        filter_text(entry, upper, &symbol);
        if (upper != g_filter_work) internal_free(upper);
    }
    return 1;
}

int message_format(char* out, std::size_t size, const char* text, const char* kinds, ...) {
    if (out == nullptr || size == 0) return -1;
    out[0] = '\0';
    if (text == nullptr) return -1;
    const char* want = kinds != nullptr ? kinds : "";
    size_t k = 0;
    bool matches = true;
    // The first pass only checks, before any argument is touched: "%s has %d" needs the kinds
    // "sd". Widths such as "%5d" are refused.
    for (const char* at = text; *at != '\0' && matches; ++at) {
        if (*at != '%') continue;
        ++at;
        if (*at == '%') continue;
        // A lone % at the end lands on the terminator and fails here, before the loop can step
        // past it. Once the kinds are used up, want[k] is zero and matches nothing, so k stays in
        // bounds.
        if ((*at != 's' && *at != 'd') || want[k] != *at) {
            matches = false;
            break;
        } else {
            ++k;
        }
    }
    if (!matches || want[k] != '\0') {
        debug_printf("\nmessage_format: \"%s\" does not take \"%s\"\n", text, want);
        std::snprintf(out, size, "%s", text);
        return -1;
    }
    va_list args;
    va_start(args, kinds);
    size_t used = 0;
    auto put = [&](const char* piece, size_t length) {
        // Keeps one byte free for the terminator; output that does not fit is cut, and the call
        // still returns 0.
        for (size_t i = 0; i < length && used + 1 < size; ++i) out[used++] = piece[i];
    };
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at != '%') {
            put(at, 1);
            continue;
        }
        ++at;
        if (*at == '%') {
            put(at, 1);
        } else if (*at == 's') {
            const char* piece = va_arg(args, const char*);
            // A NULL string adds nothing, but its argument has been consumed, so the later ones
            // still line up.
            if (piece != nullptr) put(piece, std::strlen(piece));
        } else {
            // The longest int, -2147483648, takes 11 characters and a terminator. The check above
            // leaves only 'd' for this branch.
            char number[16];
            const int length = std::snprintf(number, sizeof(number), "%d", va_arg(args, int));
            put(number, static_cast<size_t>(length));
        }
    }
    va_end(args);
    out[used] = '\0';
    return 0;
}
