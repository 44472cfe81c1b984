/*
 * Reads values out of comma-separated text through a cursor the caller keeps, wraps text into
 * lines, and reads tables of whole numbers. The cursor parsers lowercase the rest of the text in
 * place, so it must be writable. The plain ones cut a token at its comma with a terminator and
 * restore the comma before they return, while the keyed ones only mark positions. For tables,
 * strparse_read_table takes lines from strReadTableLine and has strparse_table_fields turn each
 * into ints.
 */
#include "game/strparse.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "plib/db.h"
#include "plib/debug.h"
#include "plib/text.h"

namespace {

void lower_rest(char* p) {
    for (; *p != '\0'; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    }
}

char* skip_spaces(char* p) {
    while (*p == ' ') ++p;
    return p;
}

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_folded(const char* a, const char* b) {
    for (; *a != '\0' && fold(*a) == fold(*b); ++a, ++b) {
    }
    return fold(*a) == fold(*b);
}

// Leading blanks and a sign, then digits; the value stops at the int range.
int decimal(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Holding the value at INT_MAX + 1 stops overflow on long digit runs yet leaves room for
        // INT_MIN: -2147483648 comes out exact, 2147483648 as 2147483647.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// The next token, cut at its comma until put_back; the cursor moves past the
// comma, or to the end of the text.
struct Token {
    char* start;
    char* comma;
};

// Only spaces in front are dropped; blanks before the comma stay in the token, so "foo ," does not
// match a listed "foo". The cursor has moved on even if the caller then rejects the token.
Token take_token(char** cursor) {
    char* p = *cursor;
    lower_rest(p);
    p = skip_spaces(p);
    char* comma = std::strchr(p, ',');
    if (comma != nullptr) {
        *comma = '\0';
        *cursor = comma + 1;
    } else {
        *cursor = p + std::strlen(p);
    }
    return {p, comma};
}

// Must run on each way out after take_token, or the text would end at this token for later
// readers.
void put_back(const Token& token) {
    if (token.comma != nullptr) *token.comma = ',';
}

// A key/number token: its start, its end (the comma or the terminator) and
// the separator between key and number (NULL when the token has none).
struct KeyToken {
    char* start;
    char* end;
    char* separator;
};

// The shared first steps of the key parsers; false when nothing is left.
bool take_key_token(char** cursor, const char* separators, KeyToken* token) {
    char* p = *cursor;
    if (*p == '\0') return false;
    lower_rest(p);
    if (*p == ',') *cursor = ++p;
    p = skip_spaces(p);
    char* end = std::strchr(p, ',');
    if (end == nullptr) end = p + std::strlen(p);
    char* separator = p;
    // The bound at end matters: strchr also matches a terminator, which would then pass for a
    // separator. With separators null the loop runs to the end and finds none.
    while (separator < end &&
           (separators == nullptr || std::strchr(separators, *separator) == nullptr)) {
        ++separator;
    }
    token->start = p;
    token->end = end;
    token->separator = separator < end ? separator : nullptr;
    return true;
}

// Moves the cursor past the token and its comma; the token's number.
int finish_key_token(char** cursor, const KeyToken& token) {
    *cursor = *token.end == ',' ? token.end + 1 : token.end;
    // The conversion stops at the comma, so the token need not be cut.
    return token.separator != nullptr ? decimal(token.separator + 1) : 0;
}

}  // namespace

int strParseInt(char** cursor, int* out) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    Token token = take_token(cursor);
    *out = decimal(token.start);
    put_back(token);
    return 0;
}

int strParseStr(char** cursor, char* buffer, int size) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    Token token = take_token(cursor);
    if (size > 0) {
        size_t length = std::strlen(token.start);
        // Longer tokens are cut to fit: "hello" in a buffer of 4 becomes "hel". With size 0
        // nothing is written, though the cursor still moves.
        if (length > static_cast<size_t>(size - 1)) length = static_cast<size_t>(size - 1);
        std::memcpy(buffer, token.start, length);
        buffer[length] = '\0';
    }
    put_back(token);
    return 0;
}

int strParseStrFromList(char** cursor, int* index, const char** words, int count) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    Token token = take_token(cursor);
    for (int i = 0; i < count; ++i) {
        if (words[i] != nullptr && equal_folded(token.start, words[i])) {
            *index = i;
            put_back(token);
            return 0;
        }
    }
    put_back(token);
    debug_printf("\nstrParseStrFromList Error: Couldn't find match for string: %s!", token.start);
    *index = -1;
    return -1;
}

int strParseStrFromFunc(char** cursor, int* out, StrParseLookupFunc lookup) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    Token token = take_token(cursor);
    // The comma is still cut here, so the lookup sees this token alone; a nonzero result means
    // unknown.
    int known = lookup(token.start, out);
    put_back(token);
    if (known != 0) {
        debug_printf("\nstrParseStrFromFunc Error: Couldn't find match for string: %s!",
                     token.start);
        *out = -1;
        return -1;
    }
    return 0;
}

// On a mismatch the cursor stays at the token, so a caller can try another key on it. The compare
// is exact against lowercased text, so the key must be lower case. With a colon as separator,
// "range:5,next" and key "range" give 5 and leave the cursor on "next".
int strParseIntWithKey(char** cursor, const char* key, int* out, const char* separators) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    KeyToken token;
    if (!take_key_token(cursor, separators, &token)) return -1;
    if (token.separator == nullptr) return -1;
    size_t key_length = static_cast<size_t>(token.separator - token.start);
    if (std::strlen(key) != key_length || std::memcmp(token.start, key, key_length) != 0) {
        return -1;
    }
    *out = finish_key_token(cursor, token);
    return 0;
}

int strParseKeyAndInt(char** cursor, char* key, int key_size, int* out, const char* separators) {
    if (cursor == nullptr || *cursor == nullptr) return 0;
    KeyToken token;
    if (!take_key_token(cursor, separators, &token)) return -1;
    if (key_size > 0) {
        const char* key_end = token.separator != nullptr ? token.separator : token.end;
        size_t length = static_cast<size_t>(key_end - token.start);
        if (length > static_cast<size_t>(key_size - 1)) length = static_cast<size_t>(key_size - 1);
        std::memcpy(key, token.start, length);
        key[length] = '\0';
    }
    *out = finish_key_token(cursor, token);
    return 0;
}

// Line n runs from offsets[n] to offsets[n + 1], so count is one more than the lines. The array
// needs kWordWrapMaxOffsets entries. With glyphs 1 wide, no spacing and width 4, "ab cd" gives 0,
// 3, 5.
int word_wrap(const char* text, int width, uint16_t* offsets, uint16_t* count) {
    offsets[0] = 0;
    *count = 1;
    for (int i = 1; i < kWordWrapMaxOffsets; ++i) offsets[i] = 0xFFFF;
    // A glyph wider than the line would fit on none and be moved to a new line again and again.
    if (text_max_glyph_width() > width) return -1;
    size_t length = std::strlen(text);
    // Offsets are 16 bits wide.
    if (length > 0xFFFF) return -1;
    if (text_string_width(text) < width) {
        offsets[1] = static_cast<uint16_t>(length);
        *count = 2;
        return 0;
    }

    int running = 0;
    size_t break_at = length;  // none
    size_t i = 0;
    while (i < length) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        running += text_glyph_width(c) + text_letter_spacing();
        if (running > width) {
            if (*count == kWordWrapMaxOffsets) return -1;
            // The break character ends the line it was found on.
            size_t start = break_at != length ? break_at + 1 : i;
            offsets[(*count)++] = static_cast<uint16_t>(start);
            running = 0;
            break_at = length;
            // Goes back to the new line's start, so characters already passed after the break are
            // measured again for that line.
            i = start;
            continue;
        }
        if (c == ' ' || (c >= '\t' && c <= '\r') || c == '-') break_at = i;
        ++i;
    }
    if (*count == kWordWrapMaxOffsets) return -1;
    offsets[(*count)++] = static_cast<uint16_t>(length);
    return 0;
}

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }
}  // namespace

// Returns how many leading fields are good: "5, 12x, 7" gives 1, since reading stops at the first
// that is not a whole int. A run of separators counts as one, so "1,,2" has two fields.
int strparse_table_fields(const char* line, int* fields, int count) {
    if (line == nullptr) return 0;
    const char* c = line;
    while (*c == ' ' || *c == '\t') ++c;
    if (*c == '#') return 0;
    int read = 0;
    while (read < count) {
        while (is_separator(*c)) ++c;
        if (*c == 0) break;
        const char* start = c;
        bool negative = false;
        if (*c == '-' || *c == '+') negative = *c++ == '-';
        int64_t value = 0;
        bool digits = false;
        while (*c >= '0' && *c <= '9') {
            value = value * 10 + (*c++ - '0');
            digits = true;
            // Ends a long digit run before 64 bits can overflow; the range test below then rejects
            // the field.
            if (value > int64_t{INT32_MAX} + 1) break;
        }
        if (negative) value = -value;
        if (!digits || !(*c == 0 || is_separator(*c)) || value < INT32_MIN || value > INT32_MAX || c == start) break;
        fields[read++] = static_cast<int>(value);
    }
    return read;
}

int strparse_read_table(const char* path, int field_count, std::vector<int>* values) {
    XFile* file = db_fopen(path, "rt");
    if (file == nullptr) return -1;
    char line[kStrTableLineMax + 1];
    std::vector<int> fields(size_t(field_count > 0 ? field_count : 1));
    while (strReadTableLine(file, line)) {
        // Comment, blank and short lines are skipped, so a line adds a whole row or nothing; extra
        // fields are ignored.
        if (strparse_table_fields(line, fields.data(), field_count) < field_count) continue;
        values->insert(values->end(), fields.begin(), fields.begin() + field_count);
    }
    db_fclose(file);
    return 0;
}

// The buffer needs kStrTableLineMax + 1 bytes. An overlong line is read to its newline and the
// excess dropped, so the next call starts on a fresh line. A last line without a newline still
// counts.
int strReadTableLine(XFile* file, char* buffer) {
    if (file == nullptr) return 0;
    char piece[kStrTableLineMax + 2];
    size_t length = 0;
    bool got = false;
    buffer[0] = '\0';
    while (db_fgets(piece, sizeof piece, file) != nullptr) {
        got = true;
        const size_t n = std::strlen(piece);
        const bool ended = n > 0 && piece[n - 1] == '\n';
        const size_t text = ended ? n - 1 : n;
        const size_t room = kStrTableLineMax - length;
        const size_t kept = text < room ? text : room;
        std::memcpy(buffer + length, piece, kept);
        length += kept;
        buffer[length] = '\0';
        if (ended) break;
    }
    if (length > 0 && buffer[length - 1] == '\r') buffer[--length] = '\0';
    return got ? 1 : 0;
}

// The fields point into line, which is cut up with terminators and must outlive them. Text after
// the last field that fits is left uncut.
int strSplitTableFields(char* line, char** fields, int max_fields) {
    char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '#') return 0;
    int count = 0;
    while (*p != '\0' && count < max_fields) {
        while (*p != '\0' && is_separator(*p)) ++p;
        if (*p == '\0') break;
        fields[count++] = p;
        while (*p != '\0' && !is_separator(*p)) ++p;
        if (*p != '\0') *p++ = '\0';
    }
    return count;
}
