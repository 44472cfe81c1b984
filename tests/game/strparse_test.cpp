/*
 * Checks the comma-separated token parsers, the word wrapper and the reader of numeric tables. The
 * token parsers take the address of a cursor into writable text and move it on, so the tests look
 * at the value, at what is left under the cursor and at whether the text was restored. Word wrap
 * measures through replaceable font functions, which a fixture swaps for fixed widths so that line
 * breaks can be worked out by hand. Error messages are caught by a registered debug function that
 * collects them in a global string.
 */
#include "game/strparse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plib/debug.h"
#include "plib/text.h"
#include "tests/support/test_util.h"
#include "tools/lib/datatable.h"

namespace {

std::string g_debug_text;
// Appends, so a message sent in several pieces still ends up as one text. Tests clear g_debug_text
// before they register this function.
int capture_debug(const char* text) {
    g_debug_text += text;
    return 0;
}

// A modifiable copy of a text and a cursor at its start.
struct Text {
    // The terminator is pushed before the cursor is taken, since growing the vector may move its
    // storage. For the same reason chars must not grow later, and a copied Text would have a
    // cursor into the original's storage.
    explicit Text(const std::string& s) : chars(s.begin(), s.end()) {
        chars.push_back('\0');
        cursor = chars.data();
    }
    // Reads up to the first terminator, so a comma that a parser replaced by '\0' and did not put
    // back would show as a shortened text.
    std::string whole() const { return std::string(chars.data()); }
    std::string rest() const { return std::string(cursor); }
    std::vector<char> chars;
    char* cursor;
};

TEST(StrParse, IntReadsEachTokenAndEndsAtTheTerminator) {
    // The first call reads 12 and stops just behind the comma, leaving the blank before 7 for the
    // next call to skip. The last token, x, has no digits and gives 0.
    Text t("12, 7 ,x");
    int v = -99;
    EXPECT_EQ(strParseInt(&t.cursor, &v), 0);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(t.rest(), " 7 ,x");
    EXPECT_EQ(strParseInt(&t.cursor, &v), 0);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(strParseInt(&t.cursor, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(*t.cursor, '\0');
    EXPECT_EQ(t.whole(), "12, 7 ,x") << "the commas are put back";
    EXPECT_EQ(strParseInt(&t.cursor, &v), 0) << "at the end a token is empty";
    EXPECT_EQ(v, 0);
}

TEST(StrParse, IntConvertsSignsAndStopsAtTheFirstNonDigit) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"-42", -42},
        {"+8", 8},
        {"  3", 3},
        {"5x7", 5},
        {"", 0},
        {"abc", 0},
        {"99999999999", 2147483647},
    };
    // v starts at -1, so an expected 0 proves that the parser stored it. A number too large for an
    // int is held to 2147483647 and still counts as success.
    for (const Case& c : cases) {
        Text t(c.text);
        int v = -1;
        EXPECT_EQ(strParseInt(&t.cursor, &v), 0);
        EXPECT_EQ(v, c.expected) << "text \"" << c.text << "\"";
    }
}

TEST(StrParse, StrCopiesTheLowerCasedTokenCutToTheBuffer) {
    struct Case {
        const char* text;
        int size;
        const char* expected;
        const char* rest;
    } cases[] = {
        {"Hello World ,next", 64, "hello world ", "next"},
        {"  Abc", 64, "abc", ""},
        {"abcdef,x", 4, "abc", "x"},
        {",x", 8, "", "x"},
        {"", 8, "", ""},
    };
    // Leading blanks are dropped but trailing ones stay part of the token. A size of 4 leaves room
    // for three characters and the terminator, so abcdef becomes abc while the cursor still moves
    // past the whole token.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Text t(c.text);
        char buffer[64];
        // The filler reveals writes beyond the terminator, including zero padding up to the given
        // size.
        std::fill(buffer, buffer + 64, '#');
        EXPECT_EQ(strParseStr(&t.cursor, buffer, c.size), 0);
        EXPECT_STREQ(buffer, c.expected);
        for (size_t i = std::strlen(c.expected) + 1; i < sizeof buffer; ++i) {
            ASSERT_EQ(buffer[i], '#') << "byte " << i << " written behind the token";
        }
        EXPECT_EQ(t.rest(), c.rest);
    }
}

TEST(StrParse, StrFromListMatchesWithoutRegardToCase) {
    const char* words[] = {"Wasteland", "Desert"};
    Text t("DeSeRt,Mountain");
    int index = -5;
    // Lower-casing runs from the cursor to the end of the text, not just over the token, so
    // Mountain changes before it is parsed.
    EXPECT_EQ(strParseStrFromList(&t.cursor, &index, words, 2), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(t.whole(), "desert,mountain") << "the rest of the text is lower case";
    EXPECT_EQ(t.rest(), "mountain");
}

TEST(StrParse, StrFromListReportsAWordNotInTheList) {
    const char* words[] = {"Wasteland", "Desert"};
    Text t("Mountain ,desert");
    int index = 0;
    g_debug_text.clear();
    debug_register_func(capture_debug);
    // The message shows the text from the token to its end, comma included, so the comma is
    // already back in place when the message is made.
    EXPECT_EQ(strParseStrFromList(&t.cursor, &index, words, 2), -1);
    debug_register_func(nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(g_debug_text,
              "\nstrParseStrFromList Error: Couldn't find match for string: mountain ,desert!");
    EXPECT_EQ(t.rest(), "desert") << "the cursor still moves past the token";
}

// Tokens arrive here in lower case, which is why DEN matches. On failure it returns 1 and leaves
// out alone, so the -1 that callers see as result and value comes from the parser.
int lookup_city(const char* token, int* out) {
    if (std::string(token) == "den") {
        *out = 7;
        return 0;
    }
    return 1;
}

TEST(StrParse, StrFromFuncAsksTheLookup) {
    struct Case {
        const char* text;
        int result;
        int value;
        const char* message;
    } cases[] = {
        {"DEN,x", 0, 7, ""},
        {"vault,x", -1, -1,
         "\nstrParseStrFromFunc Error: Couldn't find match for string: vault,x!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Text t(c.text);
        int v = 0;
        g_debug_text.clear();
        debug_register_func(capture_debug);
        // The function is registered just around the call and taken off before the checks. Both
        // rows expect the cursor behind the comma, so a failed lookup skips its token too.
        EXPECT_EQ(strParseStrFromFunc(&t.cursor, &v, lookup_city), c.result);
        debug_register_func(nullptr);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(g_debug_text, c.message);
        EXPECT_EQ(t.rest(), "x");
    }
}

TEST(StrParse, IntWithKeyTakesOnlyItsOwnKey) {
    struct Case {
        const char* text;
        const char* key;
        int result;
        int value;  // -99: left alone
        const char* rest;
    } cases[] = {
        {"chance:50,counter:3", "chance", 0, 50, "counter:3"},
        {"chance:50,counter:3", "counter", -1, -99, "chance:50,counter:3"},
        {"Chance:50", "chance", 0, 50, ""},
        {",chance:5,x", "chance", 0, 5, "x"},
        {",chance:5,x", "ratio", -1, -99, "chance:5,x"},
        {"  pid:123", "pid", 0, 123, ""},
        {"chance :5", "chance", -1, -99, "chance :5"},
        {"chance,5", "chance", -1, -99, "chance,5"},
        {"chan:5", "chance", -1, -99, "chan:5"},
        {"chance:-3 ,x", "chance", 0, -3, "x"},
        {"", "chance", -1, -99, ""},
    };
    // A key that doesn't match leaves the cursor in place, so a caller can try other keys on the
    // same token. A leading comma is the exception: it is skipped even then. The separator must
    // follow the key directly, so a blank between them is no match, and neither is a shorter key
    // such as chan.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.key);
        Text t(c.text);
        int v = -99;
        EXPECT_EQ(strParseIntWithKey(&t.cursor, c.key, &v, ":"), c.result);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(t.rest(), c.rest);
    }
}

TEST(StrParse, IntWithKeyReadsOneKeyAfterAnother) {
    Text t("a:1,  b:2");
    int a = 0, b = 0;
    // The first call ends behind the comma, and the second skips the two blanks before b. Both the
    // colons and the comma must be back in the text afterwards.
    EXPECT_EQ(strParseIntWithKey(&t.cursor, "a", &a, ":"), 0);
    EXPECT_EQ(strParseIntWithKey(&t.cursor, "b", &b, ":"), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(*t.cursor, '\0');
    EXPECT_EQ(t.whole(), "a:1,  b:2");
}

TEST(StrParse, KeyAndIntStoresWhateverKeyTheTokenHas) {
    struct Case {
        const char* text;
        int key_size;
        int result;
        const char* key;
        int value;
        const char* rest;
    } cases[] = {
        {"Pid:123,x", 16, 0, "pid", 123, "x"},   {"distance:5", 16, 0, "distance", 5, ""},
        {"distance:5", 5, 0, "dist", 5, ""},     {"alone,x", 16, 0, "alone", 0, "x"},
        {",spacing:2", 16, 0, "spacing", 2, ""}, {"", 16, -1, "", -99, ""},
    };
    // A token without a separator is taken as a key with the value 0 and succeeds. A key size of 5
    // cuts distance to dist but doesn't touch the value. Empty text is the one failure here, and
    // it leaves key and value as they were.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Text t(c.text);
        char key[16] = "";
        int v = -99;
        EXPECT_EQ(strParseKeyAndInt(&t.cursor, key, c.key_size, &v, ":"), c.result);
        EXPECT_STREQ(key, c.key);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(t.rest(), c.rest);
    }
}

TEST(StrParse, NullTextDoesNothing) {
    // A null text counts as success and writes nothing, unlike an empty one, for which the two key
    // parsers return -1.
    char* cursor = nullptr;
    int v = 5;
    char buffer[4] = "abc";
    const char* words[] = {"a"};
    EXPECT_EQ(strParseInt(&cursor, &v), 0);
    EXPECT_EQ(strParseStr(&cursor, buffer, 4), 0);
    EXPECT_EQ(strParseStrFromList(&cursor, &v, words, 1), 0);
    EXPECT_EQ(strParseStrFromFunc(&cursor, &v, lookup_city), 0);
    EXPECT_EQ(strParseIntWithKey(&cursor, "a", &v, ":"), 0);
    EXPECT_EQ(strParseKeyAndInt(&cursor, buffer, 4, &v, ":"), 0);
    EXPECT_EQ(v, 5);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(cursor, nullptr);
}

// ---- word wrap ----

// A font of glyphs 6 pixels wide ('W' 10) with a spacing of 1.
bool g_negative_code = false;
int fake_glyph_width(int c) {
    // Remembers a negative code so that a test can tell whether word_wrap passed a plain signed
    // char.
    if (c < 0) g_negative_code = true;
    return c == 'W' ? 10 : 6;
}
int fake_spacing() { return 1; }
int fake_max_glyph_width() { return 11; }
// Adds the spacing after the last glyph as well, so hello measures 5 * 7 = 35. The cast keeps this
// function from setting g_negative_code itself, which leaves the flag to calls made from
// elsewhere.
int fake_string_width(const char* text) {
    int w = 0;
    for (const char* p = text; *p != '\0'; ++p)
        w += fake_glyph_width(static_cast<unsigned char>(*p)) + 1;
    return w;
}

class WordWrap : public testing::Test {
 protected:
    // The text_ names are global function pointers. The old ones are saved before the fakes go in,
    // and TearDown puts them back for tests that run later in the same program.
    void SetUp() override {
        saved_string_ = text_string_width;
        saved_glyph_ = text_glyph_width;
        saved_spacing_ = text_letter_spacing;
        saved_max_ = text_max_glyph_width;
        text_string_width = fake_string_width;
        text_glyph_width = fake_glyph_width;
        text_letter_spacing = fake_spacing;
        text_max_glyph_width = fake_max_glyph_width;
        g_negative_code = false;
    }
    void TearDown() override {
        text_string_width = saved_string_;
        text_glyph_width = saved_glyph_;
        text_letter_spacing = saved_spacing_;
        text_max_glyph_width = saved_max_;
    }

    TextStringWidthFunc saved_string_;
    TextGlyphWidthFunc saved_glyph_;
    TextLetterSpacingFunc saved_spacing_;
    TextMaxGlyphWidthFunc saved_max_;
};

TEST_F(WordWrap, SplitsAtTheLastBreakThatFits) {
    struct Case {
        const char* name;
        std::string text;
        int width;
        std::vector<int> offsets;
    } cases[] = {
        {"empty text", "", 100, {0, 0}},
        {"text that fits", "hello", 100, {0, 5}},
        {"blanks end their lines", "one two three", 50, {0, 4, 8, 13}},
        {"a hyphen ends its line", "well-known fact", 50, {0, 5, 11, 15}},
        {"a tab breaks too", "one\ttwo three", 50, {0, 4, 8, 13}},
        {"word wider than the width breaks where it no longer fits",
         "abcdefghij",
         30,
         {0, 4, 8, 10}},
        {"exactly the width needs no break", "abcdefghij", 70, {0, 10}},
        {"wide glyphs count their own width", "WWWWW", 30, {0, 2, 4, 5}},
        {"63 lines are the most", std::string(63, 'a'), 11, {}},
    };
    // Fills the last row's offsets, 0 to 63: a width of 11 holds one glyph of 7 pixels but not
    // two. The index 8 is that row's position, so it has to follow if rows are put in before it.
    for (int i = 0; i <= 63; ++i) cases[8].offsets.push_back(i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t offsets[kWordWrapMaxOffsets];
        uint16_t count = 0;
        // The offsets start at 0 and end with the text's length. In one two three at width 50, the
        // blank after two would bring the line to 56 pixels, so it breaks behind the previous
        // blank, at 4; the next line ends the same way at 8.
        ASSERT_EQ(word_wrap(c.text.c_str(), c.width, offsets, &count), 0);
        ASSERT_EQ(count, c.offsets.size());
        for (size_t k = 0; k < c.offsets.size(); ++k) EXPECT_EQ(offsets[k], c.offsets[k]) << k;
        // The array was left uninitialised above, so the 0xFFFF in the unused slots has to come
        // from word_wrap.
        for (size_t k = c.offsets.size(); k < kWordWrapMaxOffsets; ++k) {
            EXPECT_EQ(offsets[k], 0xFFFF) << k;
        }
    }
}

TEST_F(WordWrap, FailsWhenItCannotWrap) {
    struct Case {
        const char* name;
        std::string text;
        int width;
        uint16_t count;  // offsets written before the failure
    } cases[] = {
        {"a glyph wider than the width", "abc", 10, 1},
        {"more than 63 lines", std::string(64, 'a'), 11, 64},
        {"longer than an offset can hold", std::string(70000, 'a'), 100000, 1},
    };
    // In the first row a glyph takes just 7 pixels, yet width 10 fails because the font's widest
    // glyph is 11. In the last, 70000 characters exceed the 65535 that a uint16_t holds, and the
    // call gives up with just the starting 0 written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t offsets[kWordWrapMaxOffsets];
        uint16_t count = 0;
        EXPECT_EQ(word_wrap(c.text.c_str(), c.width, offsets, &count), -1);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(offsets[0], 0);
    }
}

TEST_F(WordWrap, MeasuresHighCharactersAsUnsignedCodes) {
    uint16_t offsets[kWordWrapMaxOffsets];
    uint16_t count = 0;
    // The literal is split before the last e because a hex escape takes in every hex digit that
    // follows, and e is one. Where char is signed, \xe9 is -23, which would set the flag if passed
    // on without a cast.
    ASSERT_EQ(word_wrap("caf\xe9 cr\xe8me br\xfbl\xe9"
                        "e",
                        50, offsets, &count),
              0);
    EXPECT_FALSE(g_negative_code);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(offsets[1], 5);
    EXPECT_EQ(offsets[2], 11);
}

}  // namespace

namespace {

// The line grammar of the data\ tables, line by line.
TEST(StrParseTable, FieldsFollowTheLineGrammar) {
    struct Case {
        const char* line;
        std::vector<int> fields;
    } const cases[] = {
        {"1, 2, 3", {1, 2, 3}},
        {"  \t4\t5 6,7", {4, 5, 6, 7}},
        {"# 1, 2", {}},
        {"   # indented comment", {}},
        {"", {}},
        {"\n", {}},
        {"-5,+6,, 7", {-5, 6, 7}},
        {"8, x, 9", {8}},             // the row ends at a field that is no number
        {"10, 11a", {10}},
        {"2147483647 -2147483648", {2147483647, -2147483647 - 1}},
        {"2147483648, 1", {}},          // beyond 32 bits
        {"99999999999999999999999, 1", {}},
        {"1 2 3 4 5 6", {1, 2, 3, 4, 5}},  // at most the fields asked for
    };
    // This grammar is stricter than strParseInt, which reads 5x7 as 5 and holds large numbers to
    // the limit: here 11a or 2147483648 ends the row and the fields before it are kept. Commas and
    // blanks both separate, and an empty field between two commas is skipped.
    for (const Case& c : cases) {
        int fields[5] = {};
        const int count = strparse_table_fields(c.line, fields, 5);
        EXPECT_EQ(std::vector<int>(fields, fields + count), c.fields) << "'" << c.line << "'";
    }
}

TEST(StrParseTable, ATableKeepsItsFullRowsOnly) {
    std::vector<DataTableLine> lines = {
        datatable_comment(" location, description, variable, shown, done"),
        datatable_row({100, 1, 0, 1, 5}),
        datatable_blank(),
        datatable_row({101, 2, 1, 9, 9}, " "),
        datatable_row({102, 3, 4}, "\t"),  // too few fields
        datatable_row({103, 4, 5, 6, 7, 8}, ",\t"),
    };
    // Indents the row that starts with 101, to show that leading blanks don't cost a row its
    // place.
    lines[3].indent = "  ";
    std::string long_line(300, ' ');
    long_line += "1, 2, 3, 4, 5";  // its fields lie past the 256 characters read
    ASSERT_EQ(datatable_write_file("table.txt", lines), 0);
    // The long line starts with 300 blanks, so its numbers lie beyond what is read and it yields
    // no row. The row 104 after it shows that the unread tail is skipped and not taken for a line
    // of its own.
    std::string text = datatable_text(lines) + long_line + "\n" + "104,5,6,7,8\n";
    write_host_file("table.txt", text);
    std::vector<int> values;
    // Rows are appended to one flat vector, five values a row. The 102 row has three fields and is
    // dropped whole, while the 103 row has six and loses just its last, 8.
    ASSERT_EQ(strparse_read_table("table.txt", 5, &values), 0);
    EXPECT_EQ(values, (std::vector<int>{100, 1, 0, 1, 5, 101, 2, 1, 9, 9, 103, 4, 5, 6, 7, 104, 5, 6, 7, 8}));
    EXPECT_EQ(strparse_read_table("missing.txt", 5, &values), -1);
}

}  // namespace
