/*
 * Pins down how the configuration store reads, converts, changes and writes its data. Text reaches
 * it by four routes, single lines, whole files, setters and command-line words, and the tests then
 * look it up again or compare the saved file. The store has two levels: the configuration is an
 * associative array of sections, and a section's value is another such array holding its keys. The
 * fixture supplies a fresh configuration, but the current section chosen by the last header
 * outlives a load and carries over within the process, so the line tests parse a header before
 * their keys.
 */
#include "game/config.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/plat_test.h"
#include "plib/debug.h"
#include "tests/support/test_util.h"

namespace {

// Folds the result code and the text into one comparable string. A key stored with an empty value
// gives "", which stays distinct from "<missing>". The text is copied, so it remains valid after a
// later store replaces the original.
std::string get(Config* c, const char* section, const char* key) {
    char* value = nullptr;
    if (!config_get_string(c, section, key, &value)) return "<missing>";
    return value;
}

// Joins the raw bytes into one string, so that a whole saved file, line ends included, can be
// compared with a literal.
std::string file_text(const char* name) {
    std::vector<uint8_t> bytes = read_host_file(name);
    return std::string(bytes.begin(), bytes.end());
}

class ConfigTest : public testing::Test {
 protected:
    void SetUp() override { ASSERT_EQ(config_init(&config_), 1); }
    void TearDown() override {
        // A test may have closed the configuration itself, and a second exit would return -1; the
        // magic value tells whether it is still open.
        if (config_.magic == kAssocMagic) config_exit(&config_);
    }
    // Hands the parser a writable, null-terminated copy, so the caller's text stays unchanged
    // whatever happens in the buffer. The section chosen by one call stays in force for the next,
    // which is why tests parse "[t]" first and a key line after it.
    int parse(const std::string& line) {
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back(0);
        return config_parse_line(&config_, buffer.data());
    }
    Config config_;
};

// This test must be the first to read lines in its process, as ctest runs it.
TEST_F(ConfigTest, LinesBeforeAnyHeaderFollowTheLastSectionRead) {
    write_host_file("first.cfg", std::string("early=1\n[sound]\nmusic=1\n"));
    write_host_file("second.cfg", std::string("late=2\n[debug]\nmode=x\n"));
    ASSERT_EQ(config_load(&config_, "first.cfg", 0), 1);
    ASSERT_EQ(config_load(&config_, "second.cfg", 0), 1);
    // Before any header the section in force is "unknown", so early=1 lands there. The first file
    // ends inside [sound], and the second load does not reset that, so late=2 lands in "sound".
    EXPECT_EQ(get(&config_, "unknown", "early"), "1");
    EXPECT_EQ(get(&config_, "sound", "late"), "2");
    EXPECT_EQ(get(&config_, "sound", "music"), "1");
    EXPECT_EQ(get(&config_, "debug", "mode"), "x");
}

TEST_F(ConfigTest, LineRules) {
    struct Case {
        const char* line;
        const char* section;  // where the key should land
        const char* key;
        const char* value;  // NULL: the key must be missing
    };
    // A ';' ends the line's content, even inside a path, so c:\a;c:\b keeps only c:\a. The first
    // '=' splits the pair, which makes a=b=c the key "a" with the value "b=c". A header needs '['
    // with a ']' after it: "open=[word" has no ']' and "]x=y[" has the two in the wrong order, so
    // both are stored as plain pairs. The last row stores under "t" and reads under "T", as
    // lookups ignore case.
    const Case cases[] = {
        {"  music_volume = 22 ; loud", "t", "music_volume", "22"},
        {"paths=c:\\a;c:\\b", "t", "paths", "c:\\a"},
        {"\tkey\t=\tvalue \r\n", "t", "key", "value"},
        {"a=b=c", "t", "a", "b=c"},
        {"empty=", "t", "empty", ""},
        {"; hidden=commented", "t", "hidden", nullptr},
        {"no equals here", "t", "no equals here", nullptr},
        {"open=[word", "t", "open", "[word"},
        {"]x=y[", "t", "]x", "y["},
        {"MiXeD=1", "T", "mixed", "1"},
    };
    for (const Case& c : cases) {
        // Puts the current section back to "t". The configuration is not emptied between rows, so
        // a new row needs a key that no other row uses.
        ASSERT_EQ(parse("[t]"), 1);
        // The result is 1 even for a line that stores nothing, such as a comment or a line without
        // '='.
        EXPECT_EQ(parse(c.line), 1) << c.line;
        EXPECT_EQ(get(&config_, c.section, c.key), c.value ? c.value : "<missing>") << c.line;
    }
}

TEST_F(ConfigTest, BracketedWordMakesTheLineAHeader) {
    struct Case {
        const char* line;
        const char* section;  // the current section afterwards
    };
    // The name runs from '[' to the first ']' and loses its outer blanks, so "[a]b]" selects "a".
    // Text outside the brackets is dropped, even if it looks like a pair. Empty brackets select a
    // section whose name is the empty string.
    const Case cases[] = {
        {"key=[word]", "word"},
        {"[  spaced name\t]", "spaced name"},
        {"[first] second=2", "first"},
        {"[a]b]", "a"},
        {"[]", ""},
        {"[real] ; [comment]", "real"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(parse("[before]"), 1);
        EXPECT_EQ(parse(c.line), 1) << c.line;
        // The current section cannot be read directly, so a probe key is stored and then looked up
        // where the header should have sent it.
        ASSERT_EQ(parse("probe=1"), 1);
        EXPECT_EQ(get(&config_, c.section, "probe"), "1") << c.line;
        EXPECT_EQ(get(&config_, "before", "key"), "<missing>") << c.line;
        EXPECT_EQ(get(&config_, "before", "second"), "<missing>") << c.line;
        // Starts the next row with an empty configuration, and leaves an open one for TearDown
        // after the last row.
        config_exit(&config_);
        ASSERT_EQ(config_init(&config_), 1);
    }
    // A header alone makes no section.
    ASSERT_EQ(parse("[lonely]"), 1);
    EXPECT_EQ(assoc_find(&config_, "lonely"), -1);
}

TEST_F(ConfigTest, SettersReplaceAndGettersConvert) {
    ASSERT_EQ(config_set_string(&config_, "s", "k", "one"), 1);
    char* first = nullptr;
    ASSERT_EQ(config_get_string(&config_, "S", "K", &first), 1);
    EXPECT_STREQ(first, "one");
    // The store replaces the string that `first` points to, so from here on the value is fetched
    // anew instead of read through `first`.
    ASSERT_EQ(config_set_string(&config_, "S", "K", "two"), 1);
    EXPECT_EQ(get(&config_, "s", "k"), "two");
    // The index 0 and the count of 1 show that "S" found the existing "s" and did not add a second
    // section.
    EXPECT_EQ(assoc_find(&config_, "s"), 0);
    EXPECT_EQ(config_.count, 1);

    struct IntCase {
        const char* text;
        int value;
    };
    // Conversion skips leading blanks, takes a sign and decimal digits, and stops at the first
    // other character: "12abc" gives 12 and "0x10" gives 0. Values out of range are clamped to the
    // int limits. Text without digits still returns 1 with the value 0, so a caller cannot tell
    // "abc" from "0".
    const IntCase ints[] = {{"42", 42},
                            {"  -7", -7},
                            {"+3", 3},
                            {"12abc", 12},
                            {"abc", 0},
                            {"", 0},
                            {"0x10", 0},
                            {"99999999999", INT_MAX},
                            {"-99999999999", INT_MIN}};
    for (const IntCase& c : ints) {
        ASSERT_EQ(config_set_string(&config_, "n", "v", c.text), 1);
        // A start value that no row expects, so a getter that returned 1 without writing would be
        // noticed.
        int v = -12345;
        EXPECT_EQ(config_get_int(&config_, "n", "v", &v), 1) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }

    // INT_MIN is written as a subtraction because 2147483648 does not fit an int, so negating that
    // literal would not be an int expression.
    ASSERT_EQ(config_set_int(&config_, "n", "i", -2147483647 - 1), 1);
    EXPECT_EQ(get(&config_, "n", "i"), "-2147483648");
    ASSERT_EQ(config_set_double(&config_, "n", "d", 0.5), 1);
    EXPECT_EQ(get(&config_, "n", "d"), "0.500000");
    // With six decimals, as 0.5 was stored above, this number needs 301 digits, a point and 6 more
    // digits, 308 characters in all. A short formatting buffer would not hold it.
    ASSERT_EQ(config_set_double(&config_, "n", "big", 1e300), 1);
    double d = 0;
    ASSERT_EQ(config_get_double(&config_, "n", "big", &d), 1);
    EXPECT_DOUBLE_EQ(d, 1e300);
    ASSERT_EQ(config_set_string(&config_, "n", "d", " 1.25e1x"), 1);
    ASSERT_EQ(config_get_double(&config_, "n", "d", &d), 1);
    EXPECT_DOUBLE_EQ(d, 12.5);
}

TEST_F(ConfigTest, KeyCanBeSetFromItsOwnStoredValueAndKey) {
    // Callers hand back what the getters gave them: the value string and the
    // key string the configuration owns, which the store replaces.
    ASSERT_EQ(config_set_string(&config_, "system", "Language", "english"), 1);
    char* stored = nullptr;
    ASSERT_EQ(config_get_string(&config_, "system", "language", &stored), 1);
    // The new value is the very string being replaced, so it has to be copied before the old entry
    // is freed; in the other order the copy would read freed memory.
    EXPECT_EQ(config_set_string(&config_, "system", "language", stored), 1);
    EXPECT_EQ(get(&config_, "system", "language"), "english");

    // Reaches the section's own key array. Index 0 is right because "system" is the only section,
    // and the pointer is used again after the next store, which must therefore change the section
    // in place.
    AssocArray* keys = static_cast<AssocArray*>(config_.entries[0].value);
    ASSERT_EQ(keys->count, 1);
    EXPECT_EQ(config_set_string(&config_, "system", keys->entries[0].key, "german"), 1);
    EXPECT_EQ(get(&config_, "system", "language"), "german");
    // The key was first stored as "Language". Replacing the entry also took over the newer
    // spelling, although both spellings find the same key.
    EXPECT_STREQ(keys->entries[0].key, "language");
}

TEST_F(ConfigTest, MissingEntriesAndNullArgumentsLeaveOutputsAlone) {
    ASSERT_EQ(config_set_string(&config_, "s", "k", "5"), 1);
    // These start values differ from the stored 5, so a getter that wrote its output despite
    // failing would show.
    int v = 77;
    double d = 7.5;
    char* text = nullptr;
    EXPECT_EQ(config_get_int(&config_, "s", "missing", &v), 0);
    EXPECT_EQ(config_get_int(&config_, "missing", "k", &v), 0);
    EXPECT_EQ(config_get_double(&config_, "s", "missing", &d), 0);
    EXPECT_EQ(config_get_string(&config_, "s", "missing", &text), 0);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(d, 7.5);
    EXPECT_EQ(text, nullptr);

    EXPECT_EQ(config_get_string(nullptr, "s", "k", &text), 0);
    EXPECT_EQ(config_get_string(&config_, nullptr, "k", &text), 0);
    EXPECT_EQ(config_get_string(&config_, "s", nullptr, &text), 0);
    EXPECT_EQ(config_get_string(&config_, "s", "k", nullptr), 0);
    EXPECT_EQ(config_get_int(&config_, "s", "k", nullptr), 0);
    EXPECT_EQ(config_set_string(&config_, "s", "k", nullptr), 0);
    EXPECT_EQ(config_set_string(nullptr, "s", "k", "v"), 0);
    EXPECT_EQ(config_add_section(&config_, nullptr), 0);
    EXPECT_EQ(config_parse_line(&config_, nullptr), 0);
    EXPECT_EQ(config_load(&config_, nullptr, 0), 0);
    EXPECT_EQ(config_save(&config_, nullptr, 0), 0);
    EXPECT_EQ(config_trim(nullptr), 0);
    EXPECT_EQ(config_init(nullptr), 0);
    EXPECT_EQ(config_exit(nullptr), 0);
    // A store refused for a null value must leave the old value standing, unlike one that runs out
    // of memory, which loses it.
    EXPECT_EQ(get(&config_, "s", "k"), "5");
}

TEST_F(ConfigTest, IntListsNeedExactlyCountNumbers) {
    struct Case {
        const char* text;
        int count;
        int result;
        std::vector<int> values;  // expected slots when result is 1
    };
    // Too few numbers fail. Surplus numbers are ignored in the rows that ask for 2 or 3, but a
    // count of 1 refuses "1,2". Empty fields count as numbers and read as 0, so ",," fills three
    // slots.
    const Case cases[] = {
        {"1,2,3", 3, 1, {1, 2, 3}},      {"1,2", 3, 0, {}},       {"1,2,3,4", 3, 1, {1, 2, 3}},
        {" 4 , -5,6", 3, 1, {4, -5, 6}}, {"7,8,9", 2, 1, {7, 8}}, {"7", 2, 0, {}},
        {",,", 3, 1, {0, 0, 0}},         {"1,2", 1, 0, {}},       {"", 2, 0, {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(config_set_string(&config_, "l", "v", c.text), 1);
        std::vector<int> got(static_cast<size_t>(c.count), -99);
        EXPECT_EQ(config_get_int_list(&config_, "l", "v", got.data(), c.count), c.result)
            << "\"" << c.text << "\" count " << c.count;
        // The slots are compared only on success; what a failed call leaves in them is not fixed
        // here.
        if (c.result == 1) {
            EXPECT_EQ(got, c.values) << "\"" << c.text << "\"";
        }
    }
    int two[2];
    EXPECT_EQ(config_get_int_list(&config_, "l", "missing", two, 2), 0);
    EXPECT_EQ(config_get_int_list(&config_, "l", "v", nullptr, 2), 0);

    // Only the first 255 characters of a value count.
    std::string padded = "1," + std::string(300, ' ') + "2";
    ASSERT_EQ(config_set_string(&config_, "l", "pad", padded.c_str()), 1);
    EXPECT_EQ(config_get_int_list(&config_, "l", "pad", two, 2), 1);
    EXPECT_EQ(two[1], 0);
}

TEST_F(ConfigTest, IntListsAreStoredWithoutBlanksWithinTheirLimit) {
    const int values[] = {1, -2, 30};
    ASSERT_EQ(config_set_int_list(&config_, "l", "v", values, 3), 1);
    EXPECT_EQ(get(&config_, "l", "v"), "1,-2,30");
    int back[3];
    ASSERT_EQ(config_get_int_list(&config_, "l", "v", back, 3), 1);
    EXPECT_EQ(back[2], 30);

    // 42 numbers of 12 characters make 42 * 12 - 1 = 503 characters: they fit;
    // one more does not.
    std::vector<int> many(43, INT_MIN);
    // INT_MIN prints as 11 characters, the longest an int can be, and its comma makes 12.
    ASSERT_EQ(config_set_int_list(&config_, "l", "fits", many.data(), 42), 1);
    EXPECT_EQ(get(&config_, "l", "fits").size(), 503u);
    EXPECT_EQ(config_set_int_list(&config_, "l", "v", many.data(), 43), 0);
    // The list that was too long (43 * 12 - 1 = 515 characters) was refused before the old value
    // was touched.
    EXPECT_EQ(get(&config_, "l", "v"), "1,-2,30");
}

TEST_F(ConfigTest, SavesSectionsAndKeysInCaseInsensitiveOrder) {
    ASSERT_EQ(config_set_string(&config_, "Sound", "music", "1"), 1);
    ASSERT_EQ(config_set_string(&config_, "Sound", "Master", "2"), 1);
    ASSERT_EQ(config_set_string(&config_, "debug", "zeta", "a b"), 1);
    ASSERT_EQ(config_set_string(&config_, "debug", "Alpha", ""), 1);
    ASSERT_EQ(config_add_section(&config_, "empty"), 1);
    // Adding a section that already exists under another case succeeds and changes nothing: the
    // file below has a single [empty], in the first spelling.
    ASSERT_EQ(config_add_section(&config_, "EMPTY"), 1);
    ASSERT_EQ(config_save(&config_, "out.cfg", 0), 1);
    // Ignoring case puts "debug" before "Sound" and "Master" before "music"; plain byte order
    // would put "Sound" first. Names keep their stored spelling, and a blank line closes each
    // section, the last one included.
    EXPECT_EQ(file_text("out.cfg"),
              "[debug]\nAlpha=\nzeta=a b\n\n[empty]\n\n[Sound]\nMaster=2\nmusic=1\n\n");

    Config back;
    ASSERT_EQ(config_init(&back), 1);
    ASSERT_EQ(config_load(&back, "out.cfg", 0), 1);
    EXPECT_EQ(get(&back, "sound", "master"), "2");
    EXPECT_EQ(get(&back, "debug", "zeta"), "a b");
    EXPECT_EQ(get(&back, "debug", "alpha"), "");
    config_exit(&back);

    EXPECT_EQ(config_save(&config_, "no_such_dir\\out.cfg", 0), 0);
}

TEST_F(ConfigTest, LoadKeepsDefaultsTheFileDoesNotName) {
    ASSERT_EQ(config_set_string(&config_, "sound", "music_volume", "22281"), 1);
    ASSERT_EQ(config_set_string(&config_, "sound", "speech", "1"), 1);
    // A missing file counts as success and leaves the defaults in place, so the result cannot be
    // used to find out whether the file exists. Saving to a path that cannot be opened does return
    // 0.
    EXPECT_EQ(config_load(&config_, "missing.cfg", 0), 1);
    EXPECT_EQ(get(&config_, "sound", "music_volume"), "22281");

    // The "\r" before each line end must not reach the values, and [SOUND] must merge into the
    // existing "sound" instead of making a second section.
    write_host_file("game.cfg", std::string("[SOUND]\r\nmusic_volume=10\r\nextra=yes\r\n"));
    ASSERT_EQ(config_load(&config_, "game.cfg", 0), 1);
    EXPECT_EQ(get(&config_, "sound", "music_volume"), "10");
    EXPECT_EQ(get(&config_, "sound", "speech"), "1");
    EXPECT_EQ(get(&config_, "sound", "extra"), "yes");
    EXPECT_EQ(config_.count, 1);
}

TEST_F(ConfigTest, LoadsThroughTheFileLayer) {
    write_host_file("layer.cfg", std::string("[info]\neffect_frames=1,2\n"));
    ASSERT_EQ(config_load(&config_, "layer.cfg", 1), 1);
    int frames[2] = {};
    ASSERT_EQ(config_get_int_list(&config_, "info", "effect_frames", frames, 2), 1);
    EXPECT_EQ(frames[0], 1);
    EXPECT_EQ(frames[1], 2);
    // A missing file is a success by this route too, as it is with a last argument of 0.
    EXPECT_EQ(config_load(&config_, "absent.cfg", 1), 1);
    ASSERT_EQ(config_save(&config_, "layer_out.cfg", 1), 1);
    EXPECT_EQ(file_text("layer_out.cfg"), "[info]\neffect_frames=1,2\n\n");
}

TEST_F(ConfigTest, LongLinesArriveInPiecesOf255) {
    // Each piece of a long line is a line of its own: the value stops at the
    // piece's end, and a later piece holding '=' stores a key of its own.
    std::string first = "long=" + std::string(250, 'a') + "tail=end";
    // The first piece is the header and 252 blanks; the second is 48 blanks and "x". Without '='
    // that stores nothing, and the section stays "s" for the line after it.
    std::string second = "[s]" + std::string(300, ' ') + "x";
    write_host_file("long.cfg", "[s]\n" + first + "\n" + second + "\nafter=1\n");
    ASSERT_EQ(config_load(&config_, "long.cfg", 0), 1);
    EXPECT_EQ(get(&config_, "s", "long"), std::string(250, 'a'));
    EXPECT_EQ(get(&config_, "s", "tail"), "end");
    EXPECT_EQ(get(&config_, "s", "after"), "1");
    EXPECT_EQ(get(&config_, "s", "x"), "<missing>");
}

// A file of random bytes keeps only what the line rules store: no section
// without a key, nothing said about the lines skipped, and what is saved
// reads back to itself, so that every later run saves the same file.
TEST_F(ConfigTest, ARandomFileKeepsOnlyWhatTheRulesStoreAndSavesStably) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(63);
    std::vector<uint8_t> bytes(256 * 1024);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    write_host_file("random.cfg", bytes);
    debug_capture_start();
    ASSERT_EQ(config_load(&config_, "random.cfg", 0), 1);
    EXPECT_EQ(debug_captured(), "");
    debug_capture_stop();
    ASSERT_GT(config_.count, 0);
    for (int32_t i = 0; i < config_.count; ++i) {
        const AssocArray* keys = static_cast<AssocArray*>(config_.entries[i].value);
        EXPECT_GT(keys->count, 0) << "section " << i << " holds no key";
    }
    ASSERT_EQ(config_save(&config_, "saved.cfg", 0), 1);
    Config again;
    ASSERT_EQ(config_init(&again), 1);
    ASSERT_EQ(config_load(&again, "saved.cfg", 0), 1);
    ASSERT_EQ(config_save(&again, "again.cfg", 0), 1);
    EXPECT_EQ(again.count, config_.count);
    config_exit(&again);
    // Saving, loading and saving again must give identical bytes. A stored name or value that the
    // line rules would read differently the second time would break this.
    EXPECT_TRUE(read_host_file("again.cfg") == read_host_file("saved.cfg"));
}

TEST_F(ConfigTest, OverlongLinesHandedInDirectlyStayWhole) {
    // Both are longer than the 255-character pieces a file load makes, so that cut belongs to
    // reading files and not to parsing a line.
    std::string key(600, 'k');
    std::string value(700, 'v');
    EXPECT_EQ(parse("[" + std::string(400, 's') + "]"), 1);
    EXPECT_EQ(parse(key + "=" + value), 1);
    // The section name is kept to 255 characters.
    EXPECT_EQ(get(&config_, std::string(255, 's').c_str(), key.c_str()), value);
}

TEST_F(ConfigTest, TrimAndSplit) {
    struct TrimCase {
        const char* in;
        const char* out;
    };
    // The six ASCII blanks are removed at both ends, and blanks between words stay. The byte 0xa0
    // is kept, so characters above ASCII must not be taken for blanks. Text made only of blanks
    // becomes empty.
    const TrimCase trims[] = {{"  a b  ", "a b"}, {"\t\r\n\v\fx", "x"}, {"x\f\v", "x"}, {"   ", ""},
                              {"", ""},           {"\xa0x", "\xa0x"}};
    for (const TrimCase& c : trims) {
        char buffer[32];
        std::strcpy(buffer, c.in);
        EXPECT_EQ(config_trim(buffer), 1);
        EXPECT_STREQ(buffer, c.out) << "\"" << c.in << "\"";
    }

    // The extra character is for the terminator: a key or value of exactly kConfigMaxKeyValue
    // characters is accepted, as shown below, and one character more is refused.
    char key[kConfigMaxKeyValue + 1] = "untouched";
    char value[kConfigMaxKeyValue + 1] = "untouched";
    EXPECT_EQ(config_split_key_value("no pair", key, value), 0);
    EXPECT_STREQ(key, "untouched");
    // The split is at the first '=', and both halves are trimmed, while the later " = " stays in
    // the value.
    EXPECT_EQ(config_split_key_value(" k = v = w ", key, value), 1);
    EXPECT_STREQ(key, "k");
    EXPECT_STREQ(value, "v = w");
    std::string longest(kConfigMaxKeyValue, 'x');
    EXPECT_EQ(config_split_key_value((longest + "=" + longest).c_str(), key, value), 1);
    EXPECT_EQ(std::string(key), longest);
    EXPECT_EQ(config_split_key_value((longest + "x=1").c_str(), key, value), 0);
    EXPECT_EQ(config_split_key_value(("1=" + longest + "x").c_str(), key, value), 0);
}

// The debug hook is a plain function with no object of its own, so the text it receives is
// gathered in a global that the test clears before each case.
std::string g_debug_text;
int capture_debug(const char* text) {
    g_debug_text += text;
    return 0;
}

TEST_F(ConfigTest, CommandLineOverridesAndLeavesArgumentsAlone) {
    ASSERT_EQ(config_set_string(&config_, "sound", "music_volume", "22281"), 1);
    // The first word is processed like the others, not skipped as a program name. The four words
    // after "[sound]music_volume=10" lack a bracket, the section or the '=', and are passed over,
    // so 10 survives. Text before '[' is ignored and key and value are trimmed, but the section
    // name keeps its blanks, unlike in a header line.
    std::vector<std::string> words = {"[system]from_argv0=yes", "[sound]music_volume=10",
                                      "sound]music_volume=11",  "music_volume=12",
                                      "[sound]music_volume",    "[sound music_volume=13",
                                      "x[debug] mode = a=b ",   "[ spaced ]k=v"};
    std::vector<std::string> before = words;
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, so that vector must not change size while
    // argv is in use.
    for (std::string& w : words) argv.push_back(w.data());
    ASSERT_EQ(config_cmd_line(&config_, static_cast<int>(argv.size()), argv.data()), 1);
    EXPECT_EQ(get(&config_, "system", "from_argv0"), "yes");
    EXPECT_EQ(get(&config_, "sound", "music_volume"), "10");
    EXPECT_EQ(get(&config_, "debug", "mode"), "a=b");
    EXPECT_EQ(get(&config_, " spaced ", "k"), "v");
    EXPECT_EQ(words, before);
    EXPECT_EQ(config_cmd_line(&config_, 0, nullptr), 1);
    EXPECT_EQ(config_cmd_line(nullptr, 0, nullptr), 0);
}

TEST_F(ConfigTest, CommandLineSkipsOverlongKeysAndValuesWithAMessage) {
    debug_register_func(capture_debug);
    std::string longest(kConfigMaxKeyValue, 'x');
    struct Case {
        std::string arg;
        const char* key;  // probe key, or NULL for the long one
        bool stored;
    };
    const Case cases[] = {
        {"[s]" + longest + "=1", nullptr, true},
        {"[s]" + longest + "y=1", nullptr, false},
        {"[s]v=" + longest, "v", true},
        {"[s]w=" + longest + "y", "w", false},
    };
    for (const Case& c : cases) {
        g_debug_text.clear();
        std::string arg = c.arg;
        char* argv[] = {arg.data()};
        // A word that is too long is skipped and the call still returns 1; the debug message is
        // the only sign of it.
        EXPECT_EQ(config_cmd_line(&config_, 1, argv), 1) << c.arg.size();
        EXPECT_EQ(arg, c.arg);
        // The long key is cut out of the argument itself: the "[s]" prefix takes 3 characters, and
        // the key runs from there to the '='.
        std::string key = c.key ? c.key : c.arg.substr(3, c.arg.find('=') - 3);
        EXPECT_EQ(get(&config_, "s", key.c_str()) != "<missing>", c.stored) << c.arg.size();
        EXPECT_EQ(g_debug_text.empty(), c.stored) << c.arg.size();
        if (!c.stored) {
            // rfind with position 0 can match only at the start, so this checks that the message
            // begins with "\nError".
            EXPECT_EQ(g_debug_text.rfind("\nError", 0), 0u) << g_debug_text;
        }
    }
    debug_register_func(nullptr);
}

TEST_F(ConfigTest, FailedStoreRemovesThePreviousValue) {
    ASSERT_EQ(config_set_string(&config_, "s", "k", "old"), 1);
    // Makes allocations fail until the call with (0, 0) below. The old value is gone when the new
    // one cannot be stored, so a caller that gets 0 must not count on the old value.
    plat_test_fail_heap(0, -1);
    EXPECT_EQ(config_set_string(&config_, "s", "k", "new"), 0);
    EXPECT_EQ(config_set_string(&config_, "fresh", "k", "v"), 0);
    plat_test_fail_heap(0, 0);
    EXPECT_EQ(get(&config_, "s", "k"), "<missing>");
    // The section made for the failed key must not stay behind empty.
    EXPECT_EQ(assoc_find(&config_, "fresh"), -1);

    // A command-line store that fails stops the whole call.
    std::string a = "[s]k=1";
    std::string b = "[s]j=2";
    char* argv[] = {a.data(), b.data()};
    plat_test_fail_heap(0, -1);
    EXPECT_EQ(config_cmd_line(&config_, 2, argv), 0);
    plat_test_fail_heap(0, 0);
    EXPECT_EQ(get(&config_, "s", "j"), "<missing>");

    // So does a load: the file is read, but the result says what was lost.
    write_host_file("x.cfg", std::string("[s]\nk=1\n"));
    plat_test_fail_heap(0, -1);
    EXPECT_EQ(config_load(&config_, "x.cfg", 0), 0);
    plat_test_fail_heap(0, 0);
}

TEST_F(ConfigTest, ExitFreesEverythingOnce) {
    ASSERT_EQ(config_set_string(&config_, "a", "k", "v"), 1);
    ASSERT_EQ(config_set_string(&config_, "b", "k", "v"), 1);
    // Success is 0 here, whereas the other calls return 1. The second exit finds the configuration
    // already closed and returns -1, and lookups, stores and saves on it then fail with 0.
    EXPECT_EQ(config_exit(&config_), 0);
    EXPECT_EQ(config_exit(&config_), -1);
    char* text = nullptr;
    EXPECT_EQ(config_get_string(&config_, "a", "k", &text), 0);
    EXPECT_EQ(config_set_string(&config_, "a", "k", "v"), 0);
    EXPECT_EQ(config_save(&config_, "gone.cfg", 0), 0);
}

}  // namespace
