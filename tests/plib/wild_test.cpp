/*
 * Pins down wildcard matching with tables that pair a pattern and a name with an expected 1 or 0.
 * The matching table sends both strings to wild_match, while the syntax table hands just the
 * pattern to wild_check. Two smaller tests cover null arguments and the empty name, where the raw
 * and unchecked entry points part from wild_match.
 */
#include "plib/wild.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* pattern;
    const char* name;
    int expected;
};

TEST(WildMatch, FollowsThePatternTable) {
    // A negated set still has to consume a character, so x[!a] fails on x. The \x1a wildcard does
    // not cross a dot: \x1a.dat takes master.dat but not ma.ster.dat. In [#-`]] the backquote
    // makes the first ] the upper end of the range, so $ falls inside and ^, one above ], outside.
    const Case cases[] = {
        {"*.frm", "ART\\CRITTERS\\HMJMPSAA.FRM", 1},
        {"*.FRM", "a.frm", 1},
        {"x[!a]", "x", 0},
        {"x[!a]", "xb", 1},
        {"x[!a]", "xA", 0},
        {"a`*b", "a*B", 1},
        {"a`*b", "axb", 0},
        {"!*.txt", "x.frm", 1},
        {"!*.txt", "x.TXT", 0},
        {"abc!", "abc", 0},
        {"", "", 1},
        {"*", "", 0},
        {"", "a", 0},
        {"?", "a", 1},
        {"?", "", 0},
        {"??", "a", 0},
        {"[a-c]x", "Bx", 1},
        {"[a-c]x", "dx", 0},
        {"[A-C]", "b", 1},
        {"[]", "a", 0},
        {"[!]", "a", 0},
        {"x[!]", "x", 0},
        {"[`]]", "]", 1},
        {"[a`-c]", "-", 1},
        {"[a`-c]", "b", 0},
        {"[#-`]]", "$", 1},
        {"[#-`]]", "^", 0},
        {"[abc", "a", 0},
        {"a`", "a", 0},
        {"[a`", "a", 0},
        {"[a-", "a", 0},
        {"\x1a.dat", "master.dat", 1},
        {"\x1a", "master.dat", 0},
        {"\x1a.dat", "ma.ster.dat", 0},
        {"\x1a*", "a.b", 1},
        {"*a*b", "xaybzb", 1},
        {"data\\*.msg", "DATA\\X.MSG", 1},
        {"data\\*.msg", "DATA/X.MSG", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wild_match(c.pattern, c.name), c.expected)
            << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
    }
}

TEST(WildMatch, NullArgumentsNeverMatch) {
    EXPECT_EQ(wild_match(nullptr, "a"), 0);
    EXPECT_EQ(wild_match("a", nullptr), 0);
    EXPECT_EQ(wild_match_unchecked(nullptr, "a"), 0);
    EXPECT_EQ(wild_check(nullptr), 0);
}

TEST(WildCheck, RejectsDanglingEscapesAndOpenSets) {
    // The name column stays empty because the loop never passes it on.
    const Case cases[] = {
        {"abc", "", 1},   {"a!", "", 0},   {"a`", "", 0},   {"!!", "", 1},
        {"``", "", 1},    {"[ab", "", 0},  {"[a`", "", 0},  {"[a-", "", 0},
        {"[a-b]", "", 1}, {"[!]x", "", 1}, {"[`]]", "", 1}, {"x[a-`]]", "", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wild_check(c.pattern), c.expected) << "pattern \"" << c.pattern << "\"";
    }
}

TEST(WildMatch, RawMatchSkipsTheEmptyNameRule) {
    EXPECT_EQ(wild_match_raw("*", ""), 1);
    EXPECT_EQ(wild_match_unchecked("*", ""), 1);
}

}  // namespace
