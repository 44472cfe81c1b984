/*
 * Checks the table through which scripts share variables and procedures by name, using direct
 * calls, saved files and small scripts. A typical test exports a name for an owner, sets or loads
 * a value and reads it back by lookup, by listing or from another program. The table is global, so
 * what one step leaves behind is what the next one meets. Results differ by call:
 * exportGetVariable() gives 1 when it finds the name, the calls that export, set, store or fetch
 * give 0 on success and 1 on refusal, and loading gives 0 or -1.
 */
#include "int/export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "int/intrpret.h"
#include "plib/db.h"
#include "tests/int/script_test_util.h"
#include "tests/support/test_util.h"

namespace {

// The table's hash, as the module computes it, to find names that collide.
int home_slot(const std::string& name) {
    // (h >> 29) + 9 * h is h plus h rotated left by three bits, to which the character is added.
    // "p0" gives 112 for the p, then 48 + 9 * 112 = 1056. Case is folded and the loop stops at 31
    // characters because stored names are treated the same way.
    uint32_t h = 0;
    for (size_t i = 0; i < name.size() && i < 31; ++i) {
        int c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        h = static_cast<uint32_t>(c) + (h >> 29) + 9 * h;
    }
    return static_cast<int>(h % kExportTableSize);
}

ExportValue int_value(int32_t v) {
    ExportValue value;
    value.integerValue = v;
    return value;
}

// The saved form, little-endian, built field by field.
struct SavedForm {
    std::vector<uint8_t> bytes;
    // Low byte first, so 0x3FC00000 is appended as 00 00 C0 3F whatever the byte order of the
    // host.
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void u16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    // The length counts the closing zero, so "o" becomes 2, 0, 0, 0, 'o', 0. A length that
    // disagrees with its text has to be written with u32 instead.
    void text(const std::string& s) {
        u32(static_cast<uint32_t>(s.size() + 1));
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
};

class Exports : public ScriptTest {
 protected:
    // A missing name is reported but the test goes on, because a fatal assertion can't be used in
    // a function that returns a value. The type isn't compared.
    int32_t get_int(const char* name) {
        uint16_t type = 0;
        ExportValue value;
        EXPECT_EQ(exportGetVariable(name, &type, &value), 1) << name;
        return value.integerValue;
    }
};

TEST_F(Exports, NamesFoldCaseAndAreCutTo31Characters) {
    EXPECT_EQ(exportVariableForOwner("owner.int", "Gold"), 0);
    EXPECT_EQ(exportSetVariable("GOLD", VALUE_INT, int_value(12)), 0);
    EXPECT_EQ(get_int("gold"), 12);

    // The cut is made on storing, not on lookup: the full 40 characters find nothing, while the
    // first 31 find the entry.
    std::string forty(40, 'n');
    EXPECT_EQ(exportVariableForOwner("owner.int", forty.c_str()), 0);
    // Starts at 1 so that the failed lookup can be seen to reset it to 0.
    uint16_t type = 1;
    ExportValue value;
    EXPECT_EQ(exportGetVariable(forty.c_str(), &type, &value), 0);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(value.stringValue, nullptr);
    EXPECT_EQ(exportGetVariable(forty.substr(0, 31).c_str(), &type, &value), 1);
    EXPECT_EQ(type, VALUE_INT);

    int count = 0;
    char** list = exportListVariables(&count);
    ASSERT_EQ(count, 2);
    // No order of the list is relied on, so the entry is searched for. A freshly exported variable
    // is the integer 0, hence the ":INT:0".
    bool cut_listed = false;
    for (int i = 0; i < count; ++i) {
        if (std::string(list[i]) == forty.substr(0, 31) + ":INT:0") cut_listed = true;
    }
    EXPECT_TRUE(cut_listed);
    exportFreeVariableList(list, count);
    EXPECT_EQ(exportVariableForOwner("owner.int", ""), 1);
}

TEST_F(Exports, OnlyTheOwnerMayExportAgainAndThatResetsTheValue) {
    ASSERT_EQ(exportVariableForOwner("Alpha.int", "score"), 0);
    exportSetVariableString("score", "high");
    // A refused export must leave the value alone, so the string is read back right after it.
    EXPECT_EQ(exportVariableForOwner("beta.int", "score"), 1);
    uint16_t type = 0;
    ExportValue value;
    exportGetVariable("score", &type, &value);
    EXPECT_STREQ(value.stringValue, "high");
    // Owners are compared without regard to case, so this is Alpha.int again. Its repeated export
    // is accepted and replaces the string with the integer 0.
    EXPECT_EQ(exportVariableForOwner("ALPHA.INT", "SCORE"), 0);
    exportGetVariable("score", &type, &value);
    EXPECT_EQ(type, VALUE_INT);
    EXPECT_EQ(value.integerValue, 0);
    EXPECT_EQ(exportSetVariable("missing", VALUE_INT, int_value(1)), 1);
    EXPECT_EQ(exportSetVariableString("missing", "x"), 1);
}

TEST_F(Exports, AFullTableRefusesNewNames) {
    // Takes every slot with a distinct name. Names whose hashes collide must still find a place,
    // so a refusal before the last one would mean that the search gave up early.
    for (int i = 0; i < kExportTableSize; ++i) {
        std::string name = "v" + std::to_string(i);
        ASSERT_EQ(exportVariableForOwner("o", name.c_str()), 0) << name;
    }
    EXPECT_EQ(exportVariableForOwner("o", "one_more"), 1);
    EXPECT_EQ(get_int("v1012"), 0);
}

TEST_F(Exports, StringValuesAreCopiedBetweenProgramsAndTheTable) {
    Program* program = load(".start\nstop_prog\n");
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(exportVariableForOwner("o", "text"), 0);
    int offset = addProgramString(program, "from script");
    // The string lives in the program's own storage and is known by its offset. Storing has to
    // copy the text, or the collection that follows would take it from the table too.
    EXPECT_EQ(exportStoreVariable(program, "text", VALUE_DYNAMIC_STRING, offset), 0);
    collectProgramStrings(program);  // the script's copy goes away
    uint16_t type = 0;
    ExportValue value;
    exportGetVariable("text", &type, &value);
    EXPECT_EQ(type, VALUE_DYNAMIC_STRING);
    EXPECT_STREQ(value.stringValue, "from script");

    int32_t fetched = 0;
    // Fetching goes the other way: the text is copied into the program's strings, and the word
    // that comes back is resolved with getProgramString().
    EXPECT_EQ(exportFetchVariable(program, "TEXT", &type, &fetched), 0);
    EXPECT_EQ(type, VALUE_DYNAMIC_STRING);
    EXPECT_STREQ(getProgramString(program, type, fetched), "from script");
    EXPECT_EQ(exportFetchVariable(program, "none", &type, &fetched), 1);

    ExportValue f;
    f.floatValue = 2.5f;
    exportSetVariable("text", VALUE_FLOAT, f);
    EXPECT_EQ(exportFetchVariable(program, "text", &type, &fetched), 0);
    EXPECT_EQ(type, VALUE_FLOAT);
    // A float arrives as its raw bits in the 32-bit word. A plain conversion of the integer would
    // turn 2.5 (0x40200000) into 1075838976, so the bytes are copied.
    float got;
    std::memcpy(&got, &fetched, 4);
    EXPECT_EQ(got, 2.5f);
    freeProgram(program);
}

TEST_F(Exports, ListingNamesEachTypeAndValue) {
    exportVariableForOwner("o", "i");
    exportSetVariable("i", VALUE_INT, int_value(-4));
    exportVariableForOwner("o", "f");
    ExportValue f;
    f.floatValue = 1.5f;
    exportSetVariable("f", VALUE_FLOAT, f);
    exportVariableForOwner("o", "s");
    exportSetVariableString("s", "it's");
    exportVariableForOwner("o", "u");
    // 0x1234 is no known type, so it is listed as Unkn with its decimal number, 4660, and the
    // value is shown as an integer.
    exportSetVariable("u", 0x1234, int_value(9));
    int count = 0;
    char** list = exportListVariables(&count);
    // Copied into strings because the list is freed next. Sorting then makes the checks
    // independent of the order in the table.
    std::vector<std::string> lines(list, list + count);
    exportFreeVariableList(list, count);
    std::sort(lines.begin(), lines.end());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "f:FLOAT:1.500000");
    EXPECT_EQ(lines[1], "i:INT:-4");
    EXPECT_EQ(lines[2], "s:STR:'it's'");
    EXPECT_EQ(lines[3], "u:Unkn(4660):9");
}

TEST_F(Exports, ProceduresBelongToOneProgramAndGoWithIt) {
    Program* first = load(".start\nstop_prog\n", "first.int");
    Program* second = load(".start\nstop_prog\n", "second.int");
    ASSERT_NE(second, nullptr);
    // The second program is refused whatever the case of the name, while the first may repeat its
    // export, which replaces 100 and 2 with 300 and 3.
    EXPECT_EQ(exportProcedure(first, "Shared", 100, 2), 0);
    EXPECT_EQ(exportProcedure(second, "SHARED", 200, 1), 1);
    EXPECT_EQ(exportProcedure(first, "shared", 300, 3), 0);
    int body = 0;
    int count = 0;
    EXPECT_EQ(exportFindProcedure("sHaReD", &body, &count), first);
    EXPECT_EQ(body, 300);
    EXPECT_EQ(count, 3);
    freeProgram(first);
    // Freeing the program withdraws its procedure and opens the name to the second one. Both
    // result pointers may be null when just the owner is wanted.
    EXPECT_EQ(exportFindProcedure("shared", nullptr, nullptr), nullptr);
    EXPECT_EQ(exportProcedure(second, "shared", 200, 1), 0);
    EXPECT_EQ(exportFindProcedure("shared", &body, &count), second);
    EXPECT_EQ(body, 200);
    freeProgram(second);
}

TEST_F(Exports, AFreedProcedureSlotDoesNotHideTheOnesPastIt) {
    std::string first = "p0";
    std::string colliding;
    for (int i = 1; i < 100000 && colliding.empty(); ++i) {
        std::string candidate = "p" + std::to_string(i);
        if (home_slot(candidate) == home_slot(first)) colliding = candidate;
    }
    ASSERT_FALSE(colliding.empty());
    Program* a = load(".start\nstop_prog\n", "a.int");
    Program* b = load(".start\nstop_prog\n", "b.int");
    // The order matters: p0 takes the home slot, so the colliding name has to go to another. Once
    // the first program is freed the home slot is empty, and a lookup that stopped there would
    // miss the entry past it.
    ASSERT_EQ(exportProcedure(a, first.c_str(), 1, 0), 0);
    ASSERT_EQ(exportProcedure(b, colliding.c_str(), 2, 0), 0);
    freeProgram(a);
    EXPECT_EQ(exportFindProcedure(colliding.c_str(), nullptr, nullptr), b);
    EXPECT_EQ(exportFindProcedure("never", nullptr, nullptr), nullptr);
    freeProgram(b);
}

TEST_F(Exports, HandWrittenSavedFormLoads) {
    SavedForm f;
    // The count of records comes first. A record is a word, a 16-bit type, the value, the name and
    // the owner. The value is a 32-bit word for integers and floats, and a text with its length
    // for strings.
    f.u32(3);
    f.u32(17), f.u16(VALUE_INT), f.u32(static_cast<uint32_t>(-7)), f.text("Lives"), f.text("a.int");
    f.u32(5), f.u16(VALUE_DYNAMIC_STRING), f.text("hello"), f.text("greeting"), f.text("b.int");
    // A name longer than a slot keeps is cut to 31 characters.
    std::string long_name(45, 'L');
    f.u32(9), f.u16(VALUE_FLOAT), f.u32(0x3FC00000), f.text(long_name), f.text("c.int");
    write_host_file("vars.sav", f.bytes);

    // A variable that exists with another owner keeps it, but takes the value.
    exportVariableForOwner("mine.int", "lives");
    XFile* file = db_fopen("vars.sav", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(exportLoadVariables(file), 0);
    db_fclose(file);
    EXPECT_EQ(get_int("LIVES"), -7);
    // The file names a.int as the owner, but mine.int exported the name first, so a.int is still
    // refused.
    EXPECT_EQ(exportVariableForOwner("a.int", "lives"), 1);
    uint16_t type = 0;
    ExportValue value;
    ASSERT_EQ(exportGetVariable("greeting", &type, &value), 1);
    EXPECT_EQ(type, VALUE_DYNAMIC_STRING);
    EXPECT_STREQ(value.stringValue, "hello");
    ASSERT_EQ(exportGetVariable(long_name.substr(0, 31).c_str(), &type, &value), 1);
    EXPECT_EQ(type, VALUE_FLOAT);
    EXPECT_EQ(value.floatValue, 1.5f);
}

TEST_F(Exports, SavedTableLoadsBackTheSame) {
    exportVariableForOwner("x.int", "n");
    exportSetVariable("n", VALUE_INT, int_value(41));
    exportVariableForOwner("x.int", "s");
    exportSetVariableString("s", "text");
    XFile* out = db_fopen("vars.sav", "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(exportSaveVariables(out), 0);
    db_fclose(out);
    // Empties the table so that the values checked later can only come from the file. The refused
    // set shows that n is gone.
    exportClearAllVariables();
    EXPECT_EQ(exportSetVariable("n", VALUE_INT, int_value(1)), 1);

    XFile* in = db_fopen("vars.sav", "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(exportLoadVariables(in), 0);
    db_fclose(in);
    EXPECT_EQ(get_int("n"), 41);
    uint16_t type = 0;
    ExportValue value;
    exportGetVariable("s", &type, &value);
    EXPECT_STREQ(value.stringValue, "text");
    // The owner came back too.
    EXPECT_EQ(exportVariableForOwner("other.int", "n"), 1);
}

TEST_F(Exports, DamagedSavedFormsStopLoading) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    SavedForm good;
    good.u32(2);
    good.u32(0), good.u16(VALUE_INT), good.u32(1), good.text("first"), good.text("o");
    // The end of the first record, 30 bytes in: 4 for the count and 26 for the record. A cut past
    // this point leaves that record whole.
    size_t after_first = good.bytes.size();
    good.u32(0), good.u16(VALUE_DYNAMIC_STRING), good.text("value"), good.text("second"),
        good.text("o");

    // These two forms end at the length of the name. The huge length can't be met by the file, and
    // zero is invalid because a length counts the closing zero and so is at least 1.
    SavedForm huge;
    huge.u32(1);
    huge.u32(0), huge.u16(VALUE_INT), huge.u32(1), huge.u32(0x7FFFFFFF);
    SavedForm zero;
    zero.u32(1);
    zero.u32(0), zero.u16(VALUE_INT), zero.u32(1), zero.u32(0);
    // Dropping four bytes from the good form leaves two of the four length bytes of the last
    // owner, so loading runs out in the middle of a number.
    std::vector<Case> cases = {
        {"cut in the second record",
         std::vector<uint8_t>(good.bytes.begin(), good.bytes.end() - 4)},
        {"name length past any bound", huge.bytes},
        {"name length of zero", zero.bytes},
        {"count only", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 4)},
    };
    for (const Case& c : cases) {
        exportClearAllVariables();
        write_host_file("bad.sav", c.bytes);
        XFile* file = db_fopen("bad.sav", "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(exportLoadVariables(file), -1) << c.name;
        db_fclose(file);
    }
    // What came before the damage was kept.
    exportClearAllVariables();
    // Three bytes of the second record's first word remain, so loading fails there, after the
    // first record has been stored.
    std::vector<uint8_t> cut(good.bytes.begin(), good.bytes.begin() + after_first + 3);
    write_host_file("bad.sav", cut);
    XFile* file = db_fopen("bad.sav", "rb");
    EXPECT_EQ(exportLoadVariables(file), -1);
    db_fclose(file);
    EXPECT_EQ(get_int("first"), 1);
}

TEST_F(Exports, ClosingTwiceIsHarmless) {
    exportVariableForOwner("o", "s");
    exportSetVariableString("s", "text");
    // The first close gives up the string value, and the second must find nothing left to free.
    exportClose();
    exportClose();
    uint16_t type = 0;
    ExportValue value;
    EXPECT_EQ(exportGetVariable("s", &type, &value), 0);
}

TEST_F(Exports, ScriptsShareVariablesByName) {
    // Adding 1 to "v" joins them into "v1", so the shared value is a string made at run time, not
    // a literal of the script.
    Program* writer = start(
        ".start\nexport_var @Shared\npush \"v\"\npush 1\nadd\n"
        "store_external @shared\nstop_prog\n",
        "writer.int");
    ASSERT_NE(writer, nullptr);
    EXPECT_FALSE(writer->failed) << g_script_log;
    Program* reader = start(".start\nfetch_external @SHARED\nstop_prog\n", "reader.int");
    ASSERT_NE(reader, nullptr);
    // The type lies on top of its value on the stack, so it is popped first.
    uint16_t type = popDataShort(reader);
    int32_t word = popDataLong(reader);
    EXPECT_EQ(type, VALUE_DYNAMIC_STRING);
    EXPECT_STREQ(getProgramString(reader, type, word), "v1");

    // Emptied between these runs so that a repeated message, such as the one about "nothing",
    // can't be left over from the run before.
    g_script_log.clear();
    Program* rival = start(".start\nexport_var @shared\nstop_prog\n", "rival.int");
    EXPECT_TRUE(rival->failed);
    EXPECT_TRUE(logged("External variable shared already exists"));
    g_script_log.clear();
    Program* lost = start(".start\nfetch_external @nothing\nstop_prog\n", "lost.int");
    EXPECT_TRUE(lost->failed);
    EXPECT_TRUE(logged("External variable nothing does not exist\n"));
    g_script_log.clear();
    Program* lost_store = start(".start\npush 1\nstore_external @nothing\nstop_prog\n", "ls.int");
    EXPECT_TRUE(lost_store->failed);
    EXPECT_TRUE(logged("External variable nothing does not exist\n"));
    g_script_log.clear();
    // Procedures and variables are kept apart: "shared" is already a variable of writer.int, yet a
    // procedure of that name can be exported. This program isn't freed, so it still holds the name
    // when p2.int asks for it in capitals.
    Program* refused = start(
        ".start\npush 0\npush 0\nexport_proc\nstop_prog\n.proc shared\nnoop\n"
        ".proc again\nnoop\n",
        "p1.int");
    ASSERT_FALSE(refused->failed) << g_script_log;
    Program* taken =
        start(".start\npush 0\npush 0\nexport_proc\nstop_prog\n.proc SHARED\nnoop\n", "p2.int");
    EXPECT_TRUE(taken->failed);
    EXPECT_TRUE(logged("Error exporting procedure SHARED"));
}

}  // namespace
