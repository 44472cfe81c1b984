// The script list file, the lookups by script index and list number that it
// bounds, the scripts' local variables and their message lists.
#include "game/scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gconfig.h"
#include "game/map.h"
#include "game/message.h"
#include "plib/db.h"
#include "plib/memory.h"
#include "tests/support/test_util.h"
#include "tools/lib/scriptlist.h"

namespace {

// Changes the file on disk but not the table in memory, so a test calls scr_list_load after it.
// Writing again replaces the former list.
void write_list(const std::string& text) {
    make_host_dirs("scripts");
    write_host_file("scripts/scripts.lst", text);
}

// Written from the line grammar, not by the list writer: letter case, a
// comment line, the count after '#' with and without blanks, a line without
// ".int", the longest name, and a line longer than a read whose tail looks
// like a line of its own.
std::string hand_written_list() {
    std::string text;
    // Mixed case in the name and no blank after the '#': the entry is expected back as
    // "player.int" with the count 2.
    text += "Player.INT     ; the player #local_vars=2\n";
    text += "; scripts of the temple\n";
    text += "keeper.int     ; the keeper # local_vars= 3\n";
    text += "readme.txt     ; no script here\n";
    text += "abcdefghijklm.int ; thirteen characters\n";
    // The 280 characters of padding push "stray.int" and its count of 9 past what one read takes
    // in. If the rest of the line were read as a new line, it would become an extra entry and
    // shift "last.int" from index 4 to 5.
    text += "long.int ; " + std::string(280, 'x') + " stray.int # local_vars=9\n";
    text += "last.int\n";
    return text;
}

// Begins without script records and drops both records and table afterwards, so a test sees just
// the list it loads itself. The log is captured from before the first call, because failed loads
// are checked by what they logged.
class ScriptListFile : public testing::Test {
 protected:
    void SetUp() override {
        debug_capture_start();
        scr_free_all();
    }
    void TearDown() override {
        scr_free_all();
        scr_list_free();
        debug_capture_stop();
    }
};

TEST_F(ScriptListFile, TheHandWrittenListGivesItsNamesCountsAndIndexes) {
    write_list(hand_written_list());
    ASSERT_EQ(scr_list_load(), 0) << debug_captured();
    struct Entry {
        const char* name;
        int local_vars;
    };
    // The comment line and the line without ".int" take no index; the long
    // line is one entry, its count and its tail beyond the read lost.
    const Entry expected[] = {{"player.int", 2}, {"keeper.int", 3}, {"abcdefghijklm.int", 0},
                              {"long.int", 0},   {"last.int", 0}};
    // One record serves for the whole table: scr_set_local_var_count copies a line's count into
    // it, and that is how the test gets to see the number parsed from the file.
    int sid = -1;
    ASSERT_EQ(scr_create(&sid, kScriptTypeCritter), 0);
    for (int index = 0; index < 5; ++index) {
        char name[32];
        ASSERT_EQ(scr_list_name(index, name, sizeof name), 0) << index;
        EXPECT_STREQ(name, expected[index].name);
        ASSERT_EQ(scr_set_local_var_count(index, 0, sid), 0);
        ScriptRecord* r = nullptr;
        ASSERT_EQ(scr_ptr(sid, &r), 0);
        EXPECT_EQ(r->local_var_count, expected[index].local_vars) << expected[index].name;
    }
    // The five entries have the indexes 0 to 4, so 5 is the first index past the end.
    char name[32];
    EXPECT_EQ(scr_list_name(5, name, sizeof name), -1) << "no sixth entry";
}

TEST_F(ScriptListFile, IndexesOutsideTheTableTakeTheFailurePath) {
    // The names are given without an extension here and come back as "first.int" and "second.int".
    write_list(scriptlist_text({{"first", 1, ""}, {"second", 0, ""}}));
    ASSERT_EQ(scr_list_load(), 0);
    int sid = -1;
    ASSERT_EQ(scr_create(&sid, kScriptTypeItem), 0);
    ScriptRecord* r = nullptr;
    ASSERT_EQ(scr_ptr(sid, &r), 0);
    struct Case {
        int index;
        const char* name;  // nullptr: outside
    };
    // With two entries, 2 is the first index past the end and -1 the last one before the start. 1
    // << 30 is so large that multiplying it by an entry size of four bytes or more no longer fits
    // 32 bits, so the bound has to be checked before an address is formed.
    const Case cases[] = {{0, "first.int"}, {1, "second.int"}, {2, nullptr}, {-1, nullptr}, {1 << 30, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Filled beforehand, so that the empty string expected on failure proves that the call
        // wrote to the buffer.
        char out[32] = "junk";
        // scr_name takes a script id and goes through the record's index, while scr_list_name
        // takes the index directly. Setting the field puts both on the same line of the list.
        r->script_index = c.index;
        if (c.name != nullptr) {
            EXPECT_EQ(scr_list_name(c.index, out, sizeof out), 0);
            EXPECT_STREQ(out, c.name);
            EXPECT_STREQ(scr_name(sid), c.name);
            EXPECT_EQ(scr_set_local_var_count(c.index, 0, sid), 0);
        } else {
            EXPECT_EQ(scr_list_name(c.index, out, sizeof out), -1);
            EXPECT_STREQ(out, "");
            EXPECT_STREQ(scr_name(sid), "<INVALID>");
            EXPECT_EQ(scr_set_local_var_count(c.index, 0, sid), -1);
        }
    }
    // The buffer's size bounds the name.
    char small[6];
    // Six bytes hold five characters and the terminator, so "second.int" is cut to "secon". A
    // shortened name still counts as success.
    EXPECT_EQ(scr_list_name(1, small, sizeof small), 0);
    EXPECT_STREQ(small, "secon");
    // Index 0 is a good one, so the failure can come from the id alone.
    EXPECT_EQ(scr_set_local_var_count(0, 0, 12345), -1) << "an unknown id";
}

TEST_F(ScriptListFile, ABadLineOrAMissingFileFailsTheLoadAndKeepsTheTable) {
    // This good table has to survive the failed loads below, which is why it is loaded once and
    // not again inside the loop.
    write_list(scriptlist_text({{"kept", 0, ""}}));
    ASSERT_EQ(scr_list_load(), 0);
    struct Case {
        const char* what;
        std::string text;
        const char* logged;
    };
    // A name may have thirteen characters before ".int", and a count may run from 0 to 4096. Line
    // numbers in the log start at 1. In the third case a good line comes before the bad one, which
    // shows whether a load that fails halfway has already touched the table.
    const Case cases[] = {
        {"a fourteen-character name", "abcdefghijklmn.int\n", "longer than 13"},
        {"a negative count", "neg.int # local_vars=-1\n", "line 1: local_vars=-1"},
        {"a count above 4096", "ok.int\nbig.int ; # local_vars=4097\n", "line 2: local_vars=4097"},
        {"no file", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Otherwise a message left by an earlier case could satisfy the search below.
        debug_captured().clear();
        if (c.logged != nullptr) {
            write_list(c.text);
        } else {
            std::remove("scripts/scripts.lst");
        }
        EXPECT_EQ(scr_list_load(), -1);
        if (c.logged != nullptr) {
            EXPECT_NE(debug_captured().find(c.logged), std::string::npos) << debug_captured();
        }
        char name[32];
        // After the third case, a table filled line by line during the load would give "ok.int"
        // here.
        EXPECT_EQ(scr_list_name(0, name, sizeof name), 0);
        EXPECT_STREQ(name, "kept.int");
    }
    write_list("max.int # local_vars=4096\n");
    EXPECT_EQ(scr_list_load(), 0) << "4096 is the largest count";
}

// ---- Local variables

class LocalVariables : public ScriptListFile {
 protected:
    // The order of the lines fixes the indexes the tests use: 0 is the map script, 1 the keeper
    // with three variables, 2 a script without variables.
    void SetUp() override {
        ScriptListFile::SetUp();
        write_list(scriptlist_text({{"mapscr", 0, ""}, {"keeper", 3, ""}, {"plain", 0, ""}}));
        ASSERT_EQ(scr_list_load(), 0);
        map_header.flags = 0;
    }
    void TearDown() override {
        map_header.flags = 0;
        // The records go before the pool, since removing a record may still take its slots out of
        // the pool. Clearing the pointer and the count then lets the next test start with an empty
        // pool.
        ScriptListFile::TearDown();
        internal_free(map_local_vars);
        map_local_vars = nullptr;
        map_local_vars_count = 0;
    }

    // Makes a record of the type, tied to a line of the list, and returns its id. The index is set
    // after the creation, so the variables' slots are not claimed here but when a variable is
    // first used. The checks are EXPECT because gtest's ASSERT cannot be used in a function that
    // returns a value.
    static int record(int type, int index) {
        int sid = -1;
        EXPECT_EQ(scr_create(&sid, type), 0);
        ScriptRecord* r = nullptr;
        EXPECT_EQ(scr_ptr(sid, &r), 0);
        r->script_index = index;
        return sid;
    }

    // The lists written as a map's scripts section and read back as the
    // map's flags say, in place of what they held.
    static void reload_lists(int map_flags) {
        XFile* out = db_fopen("lists.bin", "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(scr_save_lists(out), 0);
        db_fclose(out);
        // The pool as a map file brings it: its slots stay.
        int32_t* pool = map_local_vars;
        const int count = map_local_vars_count;
        map_local_vars = nullptr;
        map_local_vars_count = 0;
        // With the globals emptied, removing the records cannot take their slots out of the pool
        // set aside above.
        scr_free_all();
        internal_free(map_local_vars);
        map_local_vars = pool;
        map_local_vars_count = count;
        // Set before the load, because scr_load_lists goes by this flag when it chooses between
        // the stored counts and those of the list file.
        map_header.flags = map_flags;
        XFile* in = db_fopen("lists.bin", "rb");
        ASSERT_NE(in, nullptr);
        ASSERT_EQ(scr_load_lists(in), 0);
        db_fclose(in);
    }
};

TEST_F(LocalVariables, IndexesInsideTheCountReachTheScriptsOwnSlots) {
    const int first = record(kScriptTypeCritter, 1);
    // The same script as the first record, but with three slots of its own, so the pool grows to 2
    // * 3 = 6 values.
    const int second = record(kScriptTypeCritter, 1);
    struct Case {
        int sid, index;
        bool good;
    };
    // The keeper's count of 3 allows the indexes 0 to 2, so 3 is the nearest one outside. Were it
    // let through for the first record, it could land in a slot of the second.
    const Case cases[] = {
        {first, 0, true}, {first, 2, true}, {second, 0, true}, {first, 3, false}, {first, -1, false}, {second, 1 << 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sid << " " << c.index);
        // Gives each good case a value of its own: 100 and 102 for the first record, 150 for the
        // second. A slot shared by the two would show up as a wrong number.
        const int value = 100 + c.index + (c.sid == second ? 50 : 0);
        EXPECT_EQ(scr_set_local_var(c.sid, c.index, value), c.good ? 0 : -1);
        // Neither a value stored here nor -1, so the check below proves that a failed read sets
        // the result to -1 and does not leave it alone.
        int read = 7;
        EXPECT_EQ(scr_get_local_var(c.sid, c.index, &read), c.good ? 0 : -1);
        EXPECT_EQ(read, c.good ? value : -1);
    }
    // Nothing written outside a count reached the other script.
    EXPECT_EQ(map_local_vars_count, 6);
    int read = 0;
    // 150 is 100 + 0 + 50 from the third case. Index 1 of the first record was not written, so the
    // 0 read from it below shows that new slots start out cleared.
    ASSERT_EQ(scr_get_local_var(second, 0, &read), 0);
    EXPECT_EQ(read, 150);
    ASSERT_EQ(scr_get_local_var(first, 1, &read), 0);
    EXPECT_EQ(read, 0);
    // Without local variables: get leaves the value, set fails.
    const int plain = record(kScriptTypeItem, 2);
    read = 9;
    EXPECT_EQ(scr_get_local_var(plain, 0, &read), 0);
    EXPECT_EQ(read, 9);
    EXPECT_EQ(scr_set_local_var(plain, 0, 1), -1);
    EXPECT_EQ(scr_set_local_var(4242, 0, 1), -1) << "an unknown id";
}

TEST_F(LocalVariables, AMapScriptHasNoneAndSaysSo) {
    // The type is what rules the variables out. The log names the script through its list line, so
    // the record needs a valid index even though the call fails.
    const int map_script = record(kScriptTypeSystem, 0);
    int read = 5;
    EXPECT_EQ(scr_get_local_var(map_script, 0, &read), -1);
    EXPECT_EQ(read, -1);
    EXPECT_NE(debug_captured().find("\nError! System scripts/Map scripts not allowed local_vars! :mapscr.int\n"),
              std::string::npos)
        << debug_captured();
}

TEST_F(LocalVariables, ASavedMapKeepsItsCountAndAPristineOneTakesTheLists) {
    struct Case {
        const char* what;
        int map_flags;
        bool third_slot;  // index 2 lies inside the count
    };
    // A saved map keeps the stored count of 2, which puts index 2 outside. A pristine one takes
    // the list's count of 3 again, which puts it inside.
    const Case cases[] = {{"saved", kMapFlagSaved, false}, {"pristine", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int sid = record(kScriptTypeCritter, 1);
        // This first use claims three slots and puts 42 in the second. Lowering the count to 2
        // further down leaves the pool at three, so index 2 has a slot whenever the count allows
        // it.
        ASSERT_EQ(scr_set_local_var(sid, 1, 42), 0);
        // The stored count is smaller than the list's today.
        ScriptRecord* r = nullptr;
        ASSERT_EQ(scr_ptr(sid, &r), 0);
        r->local_var_count = 2;
        // A failed ASSERT inside the helper only leaves the helper, so it has to be checked for
        // here to stop the test as well.
        ASSERT_NO_FATAL_FAILURE(reload_lists(c.map_flags));
        int read = 0;
        EXPECT_EQ(scr_get_local_var(sid, 1, &read), 0);
        EXPECT_EQ(read, 42) << "the stored base";
        EXPECT_EQ(scr_set_local_var(sid, 2, 1), c.third_slot ? 0 : -1);
        // Each case starts from no records and an empty pool; the records are removed while the
        // pool still exists.
        scr_free_all();
        internal_free(map_local_vars);
        map_local_vars = nullptr;
        map_local_vars_count = 0;
    }
}

TEST_F(LocalVariables, StoredSlotsPastThePoolAreRefused) {
    ASSERT_EQ(map_alloc_local_vars(4), 0);
    struct Case {
        int base, count;
    };
    // The whole span has to fit the pool of four, not just the slot asked for. {2, 3} would cover
    // slots 2 to 4, one too many, and is refused although index 0 lies in slot 2. {4, 1} starts
    // right behind the pool. The large numbers must not pass through a sum that overflows.
    const Case cases[] = {{2, 3}, {4, 1}, {1 << 30, 3}, {0, 1 << 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << "+" << c.count);
        const int sid = record(kScriptTypeCritter, 1);
        ScriptRecord* r = nullptr;
        ASSERT_EQ(scr_ptr(sid, &r), 0);
        r->local_var_base = c.base;
        r->local_var_count = c.count;
        int read = 3;
        EXPECT_EQ(scr_get_local_var(sid, 0, &read), -1);
        EXPECT_EQ(read, -1);
        EXPECT_EQ(scr_set_local_var(sid, 0, 1), -1);
        // Let the removal leave the pool alone.
        r->local_var_base = -1;
        r->local_var_count = 0;
        scr_remove(sid);
    }
    EXPECT_EQ(map_local_vars_count, 4);
}

// ---- Message lists

char g_program[] = "dunmarl2";
char* g_argv[] = {g_program};

// Adds the game's settings and two message files, named after the scripts whose lines they carry.
// TearDown goes the opposite way: message lists first, then settings, then the script list.
class ScriptMessages : public ScriptListFile {
 protected:
    void SetUp() override {
        ScriptListFile::SetUp();
        // Returns 1 on success, unlike the scr_ calls, which return 0.
        ASSERT_EQ(gameconfig_init(0, 1, g_argv), 1);
        make_host_dirs("text/english/dialog");
        write_host_file("text/english/dialog/keeper.msg", std::string("{100}{}{Welcome.}\n{101}{}{Go away.}\n"));
        write_host_file("text/english/dialog/artemple.msg", std::string("{100}{}{The temple.}\n"));
    }
    void TearDown() override {
        scr_message_free();
        gameconfig_exit(0);
        ScriptListFile::TearDown();
    }
};

// List numbers start at 1 while script indexes start at 0, so list 1 is "keeper" and list 2
// "artemple". A number missing from a list, such as 555, gives the text "Error" and not null.
TEST_F(ScriptMessages, AListLoadsOnceFromTheScriptsLine) {
    write_list(scriptlist_text({{"keeper", 0, ""}, {"artemple", 0, ""}}));
    ASSERT_EQ(scr_list_load(), 0);
    MessageList* keeper = nullptr;
    ASSERT_EQ(scr_get_msg_list(1, &keeper), 0) << debug_captured();
    ASSERT_NE(keeper, nullptr);
    EXPECT_STREQ(scr_message_text(1, 101), "Go away.");
    EXPECT_STREQ(scr_message_text(2, 100), "The temple.");
    EXPECT_STREQ(scr_message_text(1, 555), "Error");
    // Loaded once: a changed file is not read again until the lists are freed.
    write_host_file("text/english/dialog/keeper.msg", std::string("{101}{}{Changed.}\n"));
    MessageList* again = nullptr;
    ASSERT_EQ(scr_get_msg_list(1, &again), 0);
    EXPECT_EQ(again, keeper);
    EXPECT_STREQ(scr_message_text(1, 101), "Go away.");
    // After the lists are freed, the next text lookup loads the file by itself, without a call to
    // scr_get_msg_list.
    ASSERT_EQ(scr_message_free(), 0);
    EXPECT_STREQ(scr_message_text(1, 101), "Changed.");
}

TEST_F(ScriptMessages, ListNumbersOutsideTheFileAndTheSlotsHaveNoList) {
    struct Case {
        const char* what;
        int entries;  // lines of the list file: keeper, artemple, then keeper again
        int list;
        bool found;
    };
    // Two limits apply, the lines of the file and the 1450 slots. List 1451 of 1452 lines exists
    // in the file, so the slot limit alone refuses it; list 3 of two lines is refused by the file.
    const Case cases[] = {
        {"the first line", 2, 1, true},    {"the last line", 2, 2, true},
        {"past the file", 2, 3, false},    {"zero", 2, 0, false},
        {"negative", 2, -3, false},        {"the last slot", 1450, 1450, true},
        {"past the slots", 1452, 1451, false}, {"far past", 2, 1 << 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ScriptListLine> lines = {{"keeper", 0, ""}, {"artemple", 0, ""}};
        while (static_cast<int>(lines.size()) < c.entries) lines.push_back({"keeper", 0, ""});
        write_list(scriptlist_text(lines));
        ASSERT_EQ(scr_list_load(), 0);
        debug_captured().clear();
        // A pointer that is not null and is not followed, so that the null expected on failure has
        // to come from the call.
        MessageList* list = reinterpret_cast<MessageList*>(&lines);
        EXPECT_EQ(scr_get_msg_list(c.list, &list), c.found ? 0 : -1);
        EXPECT_EQ(list != nullptr, c.found);
        const char* text = scr_message_text(c.list, 100);
        if (c.found) {
            EXPECT_NE(text, nullptr);
        } else {
            EXPECT_EQ(text, nullptr);
            EXPECT_NE(debug_captured().find("can't find message file: List: " + std::to_string(c.list)),
                      std::string::npos);
        }
    }
    // The three special pairs need no list.
    EXPECT_STREQ(scr_message_text(0, 0), "");
    EXPECT_STREQ(scr_message_text(-1, -1), "");
    // The wording for this pair is left open; the test asks just for a text.
    EXPECT_NE(scr_message_text(-2, -2), nullptr);
}

}  // namespace
