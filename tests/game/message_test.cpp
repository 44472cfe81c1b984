/*
 * Checks message lists from file to screen text: parsing and saving .msg files, keeping a list
 * sorted by number, looking texts up, masking bad words and filling in conversions. The fixture
 * holds one list and a fresh configuration, whose language picks the folder that load() writes to
 * and message_load() reads from. Debug output goes to g_debug_text, where the tests look for the
 * error reports. The filter tests need three things in order: a word file, badwords_init() to read
 * it, and the language_filter preference set to 1 before message_filter_bad_words() runs.
 */
#include "game/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/gconfig.h"
#include "platform/plat_test.h"
#include "plib/debug.h"
#include "tests/support/test_util.h"

namespace {

// The symbols expected in place of bad words. The filter walks along this string from one replaced
// letter to the next, so the order matters and not just the set of characters.
constexpr char kSymbols[] = "!@#$%&*@#*!&$%#&%#*%!$&%@*$@&";

// Kept outside the fixture because the debug callback is a plain function with no object to write
// to.
std::string g_debug_text;
int capture_debug(const char* text) {
    g_debug_text += text;
    return 0;
}

// Every test gets the game configuration with its defaults (language
// "english") and an empty list; the debug output is captured.
class Message : public testing::Test {
 protected:
    void SetUp() override {
        char name[] = "dunmarl2";
        char* argv[] = {name};
        ASSERT_EQ(gameconfig_init(0, 1, argv), 1);
        message_init(&list);
        // Cleared, and the callback installed, only after the setup calls, so a test starts with
        // no output of theirs.
        g_debug_text.clear();
        debug_register_func(capture_debug);
    }
    void TearDown() override {
        // Unhooked first, so nothing printed while tearing down is collected.
        debug_register_func(nullptr);
        message_exit(&list);
        // Runs whether or not the test read a word file, so badwords_exit() must accept having
        // nothing to free.
        badwords_exit();
        gameconfig_exit(0);
    }

    // Writes text\english\<name> and loads it into the list.
    int load(const std::string& content, const char* name = "test.msg") {
        make_host_dirs("text/english");
        write_host_file(std::string("text/english/") + name, content);
        return message_load(&list, name);
    }

    // Returns a copy, which stays valid after the list changes; the pointer that message_search()
    // puts into the item does not outlive the list's entry.
    std::string text_of(int number) {
        MessageListItem item = {};
        item.number = number;
        if (!message_search(&list, &item)) return "<missing>";
        return item.text;
    }

    // Gives the numbers in storage order, so comparing the result also checks that the list is
    // sorted.
    std::vector<int> numbers() const {
        std::vector<int> out;
        for (int i = 0; i < list.count; ++i) out.push_back(list.entries[i].number);
        return out;
    }

    void add(int number, const char* text, const char* audio = "") {
        // The casts only satisfy the item's char* fields; the list makes its own copies of both
        // strings.
        MessageListItem item = {number, 0, const_cast<char*>(audio), const_cast<char*>(text)};
        ASSERT_EQ(message_add(&list, &item), 1);
    }

    MessageList list;
};

TEST_F(Message, LoadJoinsFieldsBrokenOverLinesAndSkipsComments) {
    // Text outside braces is skipped and a line break inside a field is dropped. The blank in
    // "Hello world" therefore comes from the start of the continued line, not from the break. The
    // records come as 200, 100, -3, 7 and must end up sorted.
    const char* file =
        "# comments need no marker\n"
        "{200}{}{second}\n"
        "\n"
        "{100}\n"
        "{speech1}\n"
        "{Hello\n"
        " world}\n"
        "trailing words are ignored too\n"
        "{-3}{}{negative}{+7}{}{plus}\n";
    ASSERT_EQ(load(file), 1);
    EXPECT_EQ(numbers(), (std::vector<int>{-3, 7, 100, 200}));
    EXPECT_EQ(text_of(100), "Hello world");
    MessageListItem item = {};
    item.number = 100;
    ASSERT_EQ(message_search(&list, &item), 1);
    EXPECT_STREQ(item.audio, "speech1");
    EXPECT_EQ(g_debug_text, "");
}

TEST_F(Message, LaterRecordReplacesTheTextAndLaterLoadsMerge) {
    ASSERT_EQ(load("{100}{}{first}\n{100}{snd}{second}\n{5}{}{five}\n"), 1);
    EXPECT_EQ(text_of(100), "second");
    ASSERT_EQ(load("{100}{}{third}\n{6}{}{six}\n", "more.msg"), 1);
    // The second load adds 6 between 5 and 100 and replaces the text of 100, so a number stays
    // unique across files.
    EXPECT_EQ(numbers(), (std::vector<int>{5, 6, 100}));
    EXPECT_EQ(text_of(100), "third");
}

TEST_F(Message, LoadFailsOnMalformedFilesKeepingEarlierMessages) {
    // One character over the limit, the shortest field that must be refused.
    const std::string long_field(kMessageFieldMax + 1, 'x');
    struct Case {
        const char* name;
        std::string file;
        const char* message;  // expected in the debug output
        // Records enter the list as they are read, so a record completed before the error stays: 1
        // where {1}{}{a} came first, 0 where the first record itself is broken.
        int kept;             // messages in the list afterwards
    } cases[] = {
        {"blank in the number", "{1}{}{a}\n{ 2}{}{b}\n", "\nError parsing number.\n", 1},
        {"letter in the number", "{1}{}{a}\n{2x}{}{b}\n", "\nError parsing number.\n", 1},
        {"closing brace between records", "{1}{}{a}\n}\n{2}{}{b}\n",
         "\nError reading message file - mismatched delimiters.\n", 1},
        {"file ends inside a field", "{1}{}{a}\n{2}{}{b",
         "\nError reading message file - EOF reached.\n", 1},
        {"file ends before the text", "{1}{}", "\nError loading text field.\n", 0},
        {"file ends before the audio", "{1}", "\nError loading audio field.\n", 0},
        {"closing brace before the audio", "{1}}{}{a}", "\nError loading audio field.\n", 0},
        {"field longer than its limit", "{1}{}{a}\n{2}{}{" + long_field + "}\n",
         "field longer than 1027 characters", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the list so that each count starts from 0. The list is loaded again without
        // message_init(), so message_exit() must leave it usable.
        message_exit(&list);
        g_debug_text.clear();
        EXPECT_EQ(load(c.file), 0);
        EXPECT_NE(g_debug_text.find(c.message), std::string::npos) << g_debug_text;
        EXPECT_NE(
            g_debug_text.find("\nError loading message file text\\english\\test.msg at offset "),
            std::string::npos)
            << g_debug_text;
        EXPECT_EQ(list.count, c.kept);
    }
}

TEST_F(Message, LoadErrorNamesTheOffsetInHex) {
    // The stray brace is the tenth byte; the file stands at offset 10 then.
    EXPECT_EQ(load("{1}{}{a}\n}"), 0);
    // The record takes 8 bytes, the line break is the ninth and the brace the tenth; offset 10
    // prints as a.
    EXPECT_NE(
        g_debug_text.find("\nError loading message file text\\english\\test.msg at offset a.\n."),
        std::string::npos)
        << g_debug_text;
}

TEST_F(Message, FieldOfExactlyTheLimitLoads) {
    // With the break after 500 characters the field takes one byte more in the file than the
    // limit, yet it must load.
    const std::string longest(kMessageFieldMax, 'y');
    // Line breaks inside the field do not count towards its length.
    ASSERT_EQ(load("{1}{}{" + longest.substr(0, 500) + "\n" + longest.substr(500) + "}"), 1);
    EXPECT_EQ(text_of(1), longest);
}

TEST_F(Message, LoadFailsWithoutFileOrLanguage) {
    EXPECT_EQ(message_load(&list, "absent.msg"), 0);
    gameconfig_exit(0);
    make_host_dirs("text/english");
    write_host_file("text/english/test.msg", std::string("{1}{}{a}"));
    // The file exists this time, so the failure can only come from the missing configuration.
    EXPECT_EQ(message_load(&list, "test.msg"), 0) << "no configuration, no language folder";
    char name[] = "dunmarl2";
    char* argv[] = {name};
    // Set up again because TearDown() calls gameconfig_exit() once more.
    ASSERT_EQ(gameconfig_init(0, 1, argv), 1);
}

TEST_F(Message, LanguageFolderComesFromTheConfiguration) {
    ASSERT_EQ(config_set_string(&game_config, "system", "language", "german"), 1);
    char path[kMessagePathSize];
    // The name may carry a folder of its own; the result is text, the language and then the name,
    // joined by backslashes.
    ASSERT_EQ(message_make_path(path, "game\\misc.msg"), 1);
    EXPECT_STREQ(path, "text\\german\\game\\misc.msg");

    make_host_dirs("text/german/game");
    write_host_file("text/german/game/misc.msg", std::string("{3}{}{drei}"));
    ASSERT_EQ(message_load(&list, "game\\misc.msg"), 1);
    EXPECT_EQ(text_of(3), "drei");
}

TEST_F(Message, MakePathRefusesAPathTooLongForItsBuffer) {
    const std::string language(300, 'l');
    ASSERT_EQ(config_set_string(&game_config, "system", "language", language.c_str()), 1);
    char path[kMessagePathSize + 16];
    // The array is 16 bytes longer than the size message_make_path() may use, and is filled with a
    // marker. If the marker at kMessagePathSize is intact, the 300-letter language did not run
    // past the end.
    std::memset(path, '#', sizeof path);
    EXPECT_EQ(message_make_path(path, "a.msg"), 0);
    EXPECT_EQ(path[kMessagePathSize], '#');
    EXPECT_EQ(message_load(&list, "a.msg"), 0);
}

TEST_F(Message, ParseNumberAcceptsOnlyASignAndDigits) {
    struct Case {
        // The value is stored even when the result is 0, as far as the digits could be read: "1a"
        // gives 1 and "a1" gives 0. A lone sign or an empty text counts as 0 and succeeds, and
        // 4294967296 is held at 2147483647 without an error.
        const char* text;
        int result;
        int value;
    } cases[] = {
        {"123", 1, 123}, {"-7", 1, -7}, {"+42", 1, 42}, {"-", 1, 0},
        {"+", 1, 0},     {"", 1, 0},    {" 5", 0, 5},   {"5 ", 0, 5},
        {"1a", 0, 1},    {"a1", 0, 0},  {"--1", 0, 0},  {"4294967296", 1, 2147483647},
    };
    for (const Case& c : cases) {
        // A starting value that no case expects shows that the function stored something, even
        // where 0 is the answer.
        int value = -99;
        EXPECT_EQ(message_parse_number(&value, c.text), c.result) << "\"" << c.text << "\"";
        EXPECT_EQ(value, c.value) << "\"" << c.text << "\"";
    }
}

TEST_F(Message, FindIndexGivesTheInsertionPlaceWhenAbsent) {
    int index = -1;
    EXPECT_EQ(message_find_index(&list, 5, &index), 0);
    EXPECT_EQ(index, 0) << "empty list";
    add(10, "a");
    add(20, "b");
    add(30, "c");
    struct Case {
        int number;
        int found;
        int index;
    } cases[] = {{5, 0, 0}, {10, 1, 0}, {15, 0, 1}, {20, 1, 1}, {25, 0, 2}, {30, 1, 2}, {35, 0, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(message_find_index(&list, c.number, &index), c.found) << c.number;
        EXPECT_EQ(index, c.index) << c.number;
    }
}

TEST_F(Message, InsertKeepsNumberOrderAndReplacesKeepingFlags) {
    add(5, "five");
    add(1, "one");
    add(9, "nine");
    add(3, "three");
    EXPECT_EQ(numbers(), (std::vector<int>{1, 3, 5, 9}));
    // Set by hand to show that replacing a message changes its text and audio but keeps its flags.
    list.entries[1].flags = kMessageFlagFiltered;
    add(3, "THREE", "voice");
    EXPECT_EQ(numbers(), (std::vector<int>{1, 3, 5, 9}));
    EXPECT_STREQ(list.entries[1].text, "THREE");
    EXPECT_STREQ(list.entries[1].audio, "voice");
    EXPECT_EQ(list.entries[1].flags, kMessageFlagFiltered);

    // The list holds copies of the strings.
    char text[] = "mutable";
    // A null audio is allowed and is stored as an empty string. Number 7 lands at index 3, between
    // 5 and 9.
    MessageListItem item = {7, 0, nullptr, text};
    ASSERT_EQ(message_insert(&list, &item), 1);
    text[0] = 'M';
    EXPECT_EQ(text_of(7), "mutable");
    EXPECT_STREQ(list.entries[3].audio, "") << "no audio is stored as empty";
}

TEST_F(Message, RemoveTakesOutOneMessageAndFreesAnEmptyList) {
    add(1, "one");
    add(2, "two");
    add(3, "three");
    EXPECT_EQ(message_remove(&list, 2), 1);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 3}));
    EXPECT_EQ(message_remove(&list, 2), 0);
    EXPECT_EQ(message_remove(&list, 3), 1);
    EXPECT_EQ(message_remove(&list, 1), 1);
    EXPECT_EQ(list.count, 0);
    // Removing the last message also releases the array and resets the pointer to null.
    EXPECT_EQ(list.entries, nullptr);
    EXPECT_EQ(message_remove(&list, 1), 0) << "empty list";
    // An index outside the list must do nothing, here with no entries at all.
    message_remove_entry(&list, 4);
    EXPECT_EQ(message_remove(nullptr, 1), 0);
}

TEST_F(Message, FailedAllocationLeavesTheListAsItWas) {
    add(1, "one");
    MessageListItem item = {2, 0, const_cast<char*>(""), const_cast<char*>("two")};
    // The insertion fails with 0, 1 or 2 allocations let through, so it needs at least three.
    // Whichever one fails, the new message must not show up in the list.
    for (int succeed = 0; succeed < 3; ++succeed) {
        SCOPED_TRACE(succeed);
        plat_test_fail_heap(succeed, -1);
        int added = message_insert(&list, &item);
        // The failures are switched off before the checks run, so only the insertion is affected.
        plat_test_fail_heap(0, 0);
        EXPECT_EQ(added, 0);
        EXPECT_EQ(numbers(), (std::vector<int>{1}));
        EXPECT_EQ(text_of(1), "one");
    }
    MessageListItem replace = {1, 0, const_cast<char*>(""), const_cast<char*>("uno")};
    // One allocation succeeds and the next fails, which leaves the replacement half done; the old
    // text must still be in place at that point.
    plat_test_fail_heap(1, -1);
    EXPECT_EQ(message_insert(&list, &replace), 0);
    plat_test_fail_heap(0, 0);
    EXPECT_EQ(text_of(1), "one") << "a failed replacement keeps the old text";
}

TEST_F(Message, SearchAndGetmsgBorrowTheListsStrings) {
    add(10, "ten", "ten.acm");
    list.entries[0].flags = kMessageFlagFiltered | 0x100;
    MessageListItem item = {10, 0x40, nullptr, nullptr};
    ASSERT_EQ(message_search(&list, &item), 1);
    // The pointers themselves are compared: the caller gets the list's own strings and must not
    // free them or keep them after the list changes.
    EXPECT_EQ(item.text, list.entries[0].text);
    EXPECT_EQ(item.audio, list.entries[0].audio);
    // The item's own 0x40 survives and the entry's 0x100 is not taken over.
    EXPECT_EQ(item.flags, 0x40u | kMessageFlagFiltered) << "only flag bit 0 is copied";

    MessageListItem scratch = {};
    EXPECT_STREQ(getmsg(&list, &scratch, 10), "ten");
    EXPECT_EQ(g_debug_text, "");
    // An unknown number gives a printable text instead of null, stores it in the item too and
    // reports it in the debug output.
    EXPECT_STREQ(getmsg(&list, &scratch, 11), "Error");
    EXPECT_STREQ(scratch.text, "Error");
    EXPECT_EQ(g_debug_text, "\n ** String not found @ getmsg(), MESSAGE **\n");

    MessageList empty;
    message_init(&empty);
    EXPECT_EQ(message_search(&empty, &item), 0);
    EXPECT_EQ(message_search(nullptr, &item), 0);
    EXPECT_EQ(message_init(nullptr), 0);
    EXPECT_EQ(message_exit(nullptr), 0);
}

TEST_F(Message, SaveWritesOneLinePerMessageThatLoadsBack) {
    add(2, "two", "two.acm");
    add(1, "one");
    // The language folder is created first, before message_save() writes into it.
    make_host_dirs("text/english");
    ASSERT_EQ(message_save(&list, "out.msg"), 1);
    std::vector<uint8_t> bytes = read_host_file("text/english/out.msg");
    // The lines follow the list's order by number, not the order of adding, and an empty audio is
    // written as {}.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "{1}{}{one}\n{2}{two.acm}{two}\n");

    MessageList back;
    message_init(&back);
    ASSERT_EQ(message_load(&back, "out.msg"), 1);
    ASSERT_EQ(back.count, 2);
    EXPECT_STREQ(back.entries[1].audio, "two.acm");
    // This list is local to the test, so TearDown() does not free it.
    message_exit(&back);
}

// ---- the bad-word filter ----

void write_bad_words(const std::string& content) {
    // Writing the file has no effect on the filter until badwords_init() reads it.
    make_host_dirs("data");
    write_host_file("data/badwords.txt", content);
}

// The replaced characters of one text, in order; checks that everything
// else of the text stayed as it was.
std::string replaced_part(const std::string& before, const char* after) {
    std::string out;
    EXPECT_EQ(std::strlen(after), before.size()) << "the length is kept";
    for (size_t i = 0; i < before.size() && after[i] != '\0'; ++i) {
        // Letters do not occur in kSymbols, so a replaced letter differs from the original and is
        // collected.
        if (before[i] != after[i]) out += after[i];
    }
    return out;
}

// True when s runs along the symbol string, wrapping after its end.
bool runs_along_symbols(const std::string& s) {
    const std::string symbols = kSymbols;
    // The place where the filter begins in the string is not assumed, so each start is tried. A
    // run may wrap: "&!" fits from the last symbol back to the first. An empty string fits at
    // once.
    for (size_t start = 0; start < symbols.size(); ++start) {
        bool ok = true;
        for (size_t i = 0; i < s.size() && ok; ++i)
            ok = s[i] == symbols[(start + i) % symbols.size()];
        if (ok) return true;
    }
    return false;
}

TEST_F(Message, FilterReplacesWholeWordsOnly) {
    write_bad_words("darn\nheck\n");
    ASSERT_EQ(badwords_init(), 0);
    ASSERT_EQ(config_set_int(&game_config, "preferences", "language_filter", 1), 1);
    // Case is ignored, and only a neighbouring letter makes a word part of a longer one. Digits
    // and hyphens end a word, so darn1 and 2heck are masked while darnation and goddarn stay.
    struct Case {
        const char* text;
        const char* mask;  // 'x' where symbols are expected
    } cases[] = {
        {"Darn it", "xxxx   "},
        {"well, HECK!", "      xxxx "},
        {"darn1 and 2heck", "xxxx       xxxx"},
        {"darnation", "         "},
        {"goddarn", "       "},
        {"darn-heck", "xxxx xxxx"},
        {"hecking darn", "        xxxx"},
        {"", ""},
    };
    int n = 0;
    // Numbers rise from 1 in case order, so after sorting entry i still belongs to case i.
    for (const Case& c : cases) add(++n, c.text);
    ASSERT_EQ(message_filter_bad_words(&list), 1);

    std::string all_replaced;
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        const char* after = list.entries[i].text;
        ASSERT_EQ(std::strlen(after), std::strlen(c.text));
        ASSERT_EQ(std::strlen(c.mask), std::strlen(c.text)) << "the case's mask";
        bool any = false;
        for (size_t k = 0; c.text[k] != '\0'; ++k) {
            if (c.mask[k] == 'x') {
                EXPECT_NE(std::strchr(kSymbols, after[k]), nullptr) << "position " << k;
                any = true;
            } else {
                EXPECT_EQ(after[k], c.text[k]) << "position " << k;
            }
        }
        // The flag marks only those messages in which something was replaced.
        EXPECT_EQ((list.entries[i].flags & kMessageFlagFiltered) != 0, any);
        all_replaced += replaced_part(c.text, after);
    }
    // Words are visited in list order within each text, so "darn-heck" gives
    // its heck symbols after its darn symbols, and so on across the texts.
    EXPECT_EQ(all_replaced.size(), 28u);
    // The 28 letters are 4 + 4 + 8 + 8 + 4 over the texts with bad words. Joined, they must form
    // one run, because the filter carries its place in the symbols from one text to the next.
    EXPECT_TRUE(runs_along_symbols(all_replaced)) << all_replaced;
}

TEST_F(Message, FilterIsOffUnlessThePreferenceIsOne) {
    write_bad_words("darn\n");
    ASSERT_EQ(badwords_init(), 0);
    add(1, "darn");
    // Only the value 1 turns the filter on. With 0 or 2 the call still succeeds and leaves texts
    // and flags alone.
    for (int preference : {0, 2}) {
        ASSERT_EQ(config_set_int(&game_config, "preferences", "language_filter", preference), 1);
        EXPECT_EQ(message_filter_bad_words(&list), 1);
        EXPECT_STREQ(list.entries[0].text, "darn") << preference;
        EXPECT_EQ(list.entries[0].flags, 0u);
    }
    // A null list is refused even though the filter is off at this point.
    EXPECT_EQ(message_filter_bad_words(nullptr), 0);
}

TEST_F(Message, FilterHandlesTextsLongerThanItsWorkBuffer) {
    write_bad_words("darn\n");
    ASSERT_EQ(badwords_init(), 0);
    ASSERT_EQ(config_set_int(&game_config, "preferences", "language_filter", 1), 1);
    std::string text(5000, 'a');
    text += " darn";
    add(1, text.c_str());
    ASSERT_EQ(message_filter_bad_words(&list), 1);
    std::string after = list.entries[0].text;
    ASSERT_EQ(after.size(), text.size());
    // The 5000 letters and the blank fill positions 0 to 5000 and must not change; the bad word
    // starts at 5001.
    EXPECT_EQ(after.substr(0, 5001), text.substr(0, 5001));
    EXPECT_TRUE(runs_along_symbols(after.substr(5001))) << after.substr(5001);
}

TEST_F(Message, WordListSplitsLongLinesAndSurvivesEmptyOnes) {
    // A line of 80 letters reads as a word of 78 and one of 2 ("zz"); the
    // empty line gives an empty word, which matches nothing.
    write_bad_words(std::string(78, 'q') + "zz\n\nheck\n");
    ASSERT_EQ(badwords_init(), 0);
    ASSERT_EQ(config_set_int(&game_config, "preferences", "language_filter", 1), 1);
    add(1, "zz top, heck");
    ASSERT_EQ(message_filter_bad_words(&list), 1);
    std::string after = list.entries[0].text;
    EXPECT_EQ(after.substr(2, 6), " top, ");
    // Positions 0 and 1 hold zz and 8 to 11 hold heck. Their six symbols form one run because zz
    // is masked first.
    EXPECT_TRUE(runs_along_symbols(after.substr(0, 2) + after.substr(8))) << after;
}

TEST_F(Message, MissingOrEmptyWordFileLeavesTheFilterIdle) {
    ASSERT_EQ(config_set_int(&game_config, "preferences", "language_filter", 1), 1);
    add(1, "darn");
    EXPECT_EQ(badwords_init(), -1) << "no file";
    write_bad_words("");
    EXPECT_EQ(badwords_init(), -1) << "empty file";
    // Having no words is not an error for the filter: it returns 1 and changes nothing.
    EXPECT_EQ(message_filter_bad_words(&list), 1);
    EXPECT_STREQ(list.entries[0].text, "darn");

    // A failed read after a good one leaves no words either.
    write_bad_words("darn\n");
    ASSERT_EQ(badwords_init(), 0);
    plat_test_fail_heap(0, -1);
    // The result is held in a variable until allocation works again, and checked after that.
    int result = badwords_init();
    plat_test_fail_heap(0, 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(message_filter_bad_words(&list), 1);
    EXPECT_STREQ(list.entries[0].text, "darn");
}

// A text from a file is filled only when its conversions are exactly the
// kinds the caller names; anything else is shown as it stands.
TEST(MessageFormat, FillsOnlyTextsWhoseConversionsAreTheNamedKinds) {
    struct Case {
        const char* text;
        const char* kinds;
        const char* shown;
        int result;
    };
    // Conversions are compared with the kinds one by one, in order and in number, and %% counts as
    // none. On a mismatch the result is -1 and the text is still copied to the output unchanged,
    // so there is something to show.
    const Case cases[] = {
        {"%s hits for %d.", "sd", "Rat hits for 7.", 0},
        {"%d for %s.", "sd", "%d for %s.", -1},            // wrong order
        {"%s%n", "s", "%s%n", -1},                         // writes through a pointer
        {"%x of %s", "s", "%x of %s", -1},                 // a kind not offered
        {"%s and %s", "s", "%s and %s", -1},               // one %s too many
        {"100%", "", "100%", -1},                          // a lone % at the end
        {"no conversions", "", "no conversions", 0},
        {"no conversions", "s", "no conversions", -1},     // fewer than named
        {"50%% of %s", "s", "50% of Rat", 0},
        {"%s", "s", "Rat", 0},
    };
    for (const Case& c : cases) {
        // The buffer is filled with x first, so leftovers of an earlier case cannot pass as the
        // result.
        char out[64];
        std::memset(out, 'x', sizeof out);
        // The arguments passed must fit the kinds, so only "sd" adds the number. Cases without
        // kinds still pass "Rat", which goes unused.
        const int result = c.kinds[0] == 's' && c.kinds[1] == 'd'
                               ? message_format(out, sizeof out, c.text, c.kinds, "Rat", 7)
                               : message_format(out, sizeof out, c.text, c.kinds, "Rat");
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_STREQ(out, c.shown) << c.text;
    }
    // Bounded by the output.
    char small[5];
    // Five bytes hold four characters and the terminator. Cutting the text short is not a failure,
    // so the result stays 0.
    EXPECT_EQ(message_format(small, sizeof small, "%s!", "s", "abcdefgh"), 0);
    EXPECT_STREQ(small, "abcd");
}

}  // namespace
