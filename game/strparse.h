// Comma-separated token parsing for the game's data tables, through a cursor
// that moves along a modifiable text, and word wrap of a text to a pixel width
// in the current font. Neither keeps any state.
#pragma once

#include <cstdint>
#include <vector>

// The parsers take the cursor first and return 0, or -1 where said. A null
// text makes every one return 0 without doing anything. Each call lower-cases
// the rest of the text in place.

// The token as a decimal integer (an empty token gives 0).
int strParseInt(char** cursor, int* out);
// The token, cut to size - 1 characters.
int strParseStr(char** cursor, char* buffer, int size);
// The index of the first word equal to the token (letter case ignored); -1 and
// *index -1 when there is none.
int strParseStrFromList(char** cursor, int* index, const char** words, int count);
// lookup(token, out) returns 0 when it knows the token; otherwise -1 and *out -1.
typedef int (*StrParseLookupFunc)(const char* token, int* out);
int strParseStrFromFunc(char** cursor, int* out, StrParseLookupFunc lookup);
// A token "<key><separator><number>" with exactly this key: 0 with the number
// and the cursor past the token. Otherwise -1, with the cursor left on the
// token (past a comma right at the cursor) so that another key can be tried.
// A token without a separator has no key.
int strParseIntWithKey(char** cursor, const char* key, int* out, const char* separators);
// Whatever key the token has, cut to key_size - 1 characters, and its number;
// a token without a separator is all key, with number 0. Moves past the
// token; -1 only when nothing is left.
int strParseKeyAndInt(char** cursor, char* key, int key_size, int* out, const char* separators);

enum { kWordWrapMaxOffsets = 64 };

// Line i of the text runs from offsets[i] up to offsets[i + 1]; *count is the
// number of offsets written (lines + 1), the entries after them hold 0xFFFF.
// -1 when one character is wider than the width, when more than 63 lines are
// needed, or when the text is longer than an offset can hold.
int word_wrap(const char* text, int width, uint16_t* offsets, uint16_t* count);

// The data\ text tables' line grammar: a line of at most 256 characters,
// leading blanks skipped, "#" at its start a comment, fields split at blanks,
// tabs and commas, each a decimal integer. The fields of one line into
// fields (at most count): how many were read before the first one that is
// not an integer of 32 bits; 0 for a comment or an empty line.
int strparse_table_fields(const char* line, int* fields, int count);
// Appends field_count values for every row of the file with at least that
// many fields (rows with fewer are skipped; longer lines are cut at 256
// characters): 0, or -1 when the file cannot be opened.
int strparse_read_table(const char* path, int field_count, std::vector<int>* values);
