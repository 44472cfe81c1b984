/*
 * Exercises the debug printer: which sink a message reaches, what text arrives there and which
 * result the caller gets back. A typical test picks a sink by function, by log name or through
 * DEBUGACTIVE, prints with debug_puts or debug_printf, and then reads the destination back from
 * the captured text, debug.log, standard output or the mono grid. The sink, the grid and the list
 * of said texts are global state of the printer, so the fixture drops the sink after a test. Tests
 * that depend on the grid or the said texts clear or reselect them first.
 */
#include "plib/debug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "tests/support/test_util.h"

namespace {

// Text is appended and not replaced, so a message delivered twice shows up doubled. Loops must
// clear it before each round.
std::string g_received;
int g_sink_result = 0;

int capture_sink(const char* text) {
    g_received += text;
    return g_sink_result;
}

// Reads the file while the printer may still have it open, so only text that has already been
// flushed shows up here.
std::string log_text() {
    std::vector<uint8_t> bytes = read_host_file("debug.log");
    return std::string(bytes.begin(), bytes.end());
}

// Opening with "rb" cannot create the file, so asking does not change the answer.
bool log_exists() {
    PlatFile* f = plat_fopen("debug.log", "rb");
    if (f == nullptr) return false;
    plat_fclose(f);
    return true;
}

// Row of the mono grid as text, trailing spaces dropped.
std::string mono_row(int row) {
    std::string text;
    for (int column = 0; column < kDebugMonoColumns; ++column) {
        // A cell holds the character in its low byte and the attribute in its high byte: 0x0720 is
        // a space with attribute 7. The mask keeps the character alone.
        text += static_cast<char>(debug_mono_cell(row, column) & 0xFF);
    }
    // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased. For "ab" followed by 78 spaces it gives 1, and erasing starts at 2.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Gives each test an empty capture, a sink result of 0 and no DEBUGACTIVE, and unregisters the
// sink afterwards so that a sink chosen in one test does not receive the next one's output.
class Debug : public testing::Test {
 protected:
    void SetUp() override {
        g_received.clear();
        g_sink_result = 0;
        plat_test_set_env("DEBUGACTIVE", nullptr);
    }
    void TearDown() override { debug_register_func(nullptr); }
};

TEST_F(Debug, WithoutASinkOutputIsDiscarded) {
    debug_register_func(nullptr);
    EXPECT_EQ(debug_printf("x"), -1);
    EXPECT_EQ(debug_puts("x"), -1);
}

TEST_F(Debug, RegisteredSinkGetsTheFormattedTextAndGivesTheResult) {
    debug_register_func(capture_sink);
    // -1 is also the result without any sink, so the received text has to be checked beside it to
    // show that the sink really ran.
    const int results[] = {0, -1, 7};
    for (int result : results) {
        g_sink_result = result;
        g_received.clear();
        EXPECT_EQ(debug_printf("%s=%d %x\n", "n", 42, 255u), result);
        EXPECT_EQ(g_received, "n=42 ff\n");
        g_received.clear();
        // debug_puts takes no format: the "%d" has to arrive as it stands, without an argument
        // being fetched for it.
        EXPECT_EQ(debug_puts("%d verbatim"), result);
        EXPECT_EQ(g_received, "%d verbatim");
    }
}

TEST_F(Debug, LongOutputIsCutAt255Characters) {
    debug_register_func(capture_sink);
    struct Case {
        size_t length;
        size_t received;
    };
    // 255 is the longest text that arrives whole; at 256 the last character is lost. The result
    // stays the sink's 0 at each length, so a caller cannot tell from it that text was cut.
    const Case cases[] = {{0, 0}, {254, 254}, {255, 255}, {256, 255}, {300, 255}, {5000, 255}};
    for (const Case& c : cases) {
        std::string text(c.length, 'q');
        g_received.clear();
        EXPECT_EQ(debug_printf("%s", text.c_str()), 0);
        EXPECT_EQ(g_received, std::string(c.received, 'q')) << "length " << c.length;
    }
}

// One element per call, which shows how many lines were said and where each ended. The joined text
// in g_received cannot show that.
std::vector<std::string> g_said_lines;

int say_capture(const char* text) {
    g_said_lines.push_back(text);
    return 0;
}

// What the program plays on without is said once, on its own line, and the
// debug printer's sink sees it once as it was written.
TEST_F(Debug, AThingPlayedOnWithoutIsSaidOnceOnItsOwnLine) {
    g_said_lines.clear();
    debug_forget_said();
    debug_register_say_func(say_capture);
    debug_register_func(capture_sink);
    // The result is 1 when the text is newly said and 0 when it is held back. The say function
    // gets the leading line break moved to the end, while the sink gets the text as written.
    EXPECT_EQ(debug_say_once("\nThe font %s is missing.", "font3.aaf"), 1);
    EXPECT_EQ(debug_say_once("\nThe font %s is missing.", "font3.aaf"), 0);
    EXPECT_EQ(debug_say_once("The font %s is missing.\n", "font3.aaf"), 0) << "the same text, however it is broken";
    // Texts are compared after formatting, so another argument makes another text even though the
    // format is the same.
    EXPECT_EQ(debug_say_once("\nThe font %s is missing.", "font4.aaf"), 1);
    EXPECT_EQ(debug_say_once("\n\n"), 0) << "nothing to say";
    EXPECT_EQ(g_said_lines, (std::vector<std::string>{"The font font3.aaf is missing.\n",
                                                       "The font font4.aaf is missing.\n"}));
    // Neither the repeats nor the text made only of line breaks reached the sink.
    EXPECT_EQ(g_received, "\nThe font font3.aaf is missing.\nThe font font4.aaf is missing.");

    // Forgotten, each is said again; past the most texts the rest reach only
    // the sink, with one line that says so.
    debug_forget_said();
    g_said_lines.clear();
    EXPECT_EQ(debug_say_once("\nThe font %s is missing.", "font3.aaf"), 1);
    // font3.aaf already takes one place, so counting from 1 adds kDebugSaidMost - 1 texts and
    // fills the list exactly.
    for (int i = 1; i < kDebugSaidMost; ++i) debug_say_once("text %d", i);
    g_received.clear();
    EXPECT_EQ(debug_say_once("one too many"), 0);
    EXPECT_EQ(debug_say_once("two too many"), 0);
    // The extra line is the notice. Two texts came too late, yet it appears once.
    ASSERT_EQ(g_said_lines.size(), size_t{kDebugSaidMost} + 1);
    EXPECT_NE(g_said_lines.back().find("only to the debug log"), std::string::npos) << g_said_lines.back();
    EXPECT_EQ(g_received, "one too manytwo too many");

    // By default the line goes to standard error, named as the program.
    debug_register_say_func(nullptr);
    // The list is still full from the steps above; without forgetting it, the next text would
    // reach only the sink and standard error would stay empty.
    debug_forget_said();
    testing::internal::CaptureStderr();
    debug_say_once("\nThe map list is empty.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "dunmarl2: The map list is empty.\n");
}

// Where the text is expected to go. kUnchanged means that the sink registered before stays in
// place; kZeb means that it is replaced and none of the checked outputs gets the text.
enum class Sink { kUnchanged, kMono, kLog, kScreen, kZeb };

TEST_F(Debug, EnvironmentSelectsTheBuiltInSinks) {
    struct Case {
        const char* value;  // nullptr: variable not set
        Sink sink;
    };
    // Values match as a whole and without regard to case: "MONO" selects a sink, but "monochrome"
    // and "lo" do not. An empty value behaves like an unset variable.
    const Case cases[] = {
        {"mono", Sink::kMono},      {"MONO", Sink::kMono},       {"Mono", Sink::kMono},
        {"log", Sink::kLog},        {"LOG", Sink::kLog},         {"screen", Sink::kScreen},
        {"SCREEN", Sink::kScreen},  {"zeb", Sink::kZeb},         {"ZeB", Sink::kZeb},
        {"file", Sink::kUnchanged}, {"", Sink::kUnchanged},      {"monochrome", Sink::kUnchanged},
        {"lo", Sink::kUnchanged},   {nullptr, Sink::kUnchanged},
    };
    for (const Case& c : cases) {
        std::string label = c.value ? c.value : "(unset)";
        // Starting each round from capture_sink makes an ignored value visible, and it means that
        // mono is newly selected each time, which is what clears the grid.
        debug_register_func(capture_sink);
        g_received.clear();
        write_host_file("debug.log", std::string("old\n"));
        debug_mono_clear();
        // A mark in the first cell: selecting mono wipes it, and any other choice must leave it
        // there.
        debug_mono_putc('#');
        plat_test_set_env("DEBUGACTIVE", c.value);

        testing::internal::CaptureStdout();
        debug_register_env();
        debug_puts("hello\n");
        std::string out = testing::internal::GetCapturedStdout();

        // The four checks belong together: they show that the text reached the expected place and
        // no other. For kZeb they expect "", "old\n", "" and "#", so the text appears nowhere.
        EXPECT_EQ(g_received, c.sink == Sink::kUnchanged ? "hello\n" : "") << label;
        EXPECT_EQ(log_text(), c.sink == Sink::kLog ? "hello\n" : "old\n") << label;
        EXPECT_EQ(out, c.sink == Sink::kScreen ? "hello\n" : "") << label;
        EXPECT_EQ(mono_row(0), c.sink == Sink::kMono ? "hello" : "#") << label;
    }
}

TEST_F(Debug, LogModesTruncateAppendOrAreIgnored) {
    struct Case {
        const char* mode;
        bool accepted;
        const char* content;
    };
    // Only exactly "wt" and "at" are taken. Even "tw", the same letters in another order, is
    // ignored.
    const Case cases[] = {
        {"wt", true, "new\n"},  {"at", true, "old\nnew\n"}, {"w", false, "old\n"},
        {"a", false, "old\n"},  {"rt", false, "old\n"},     {"wb", false, "old\n"},
        {"ab", false, "old\n"}, {"", false, "old\n"},       {"tw", false, "old\n"},
    };
    for (const Case& c : cases) {
        write_host_file("debug.log", std::string("old\n"));
        debug_register_func(capture_sink);
        g_received.clear();
        debug_register_log("debug.log", c.mode);
        EXPECT_EQ(debug_printf("%s\n", "new"), 0) << c.mode;
        // An ignored mode leaves capture_sink registered, so the text lands there and the file
        // keeps "old\n". The result is 0 on both paths and does not tell them apart.
        EXPECT_EQ(g_received, c.accepted ? "" : "new\n") << c.mode;
        EXPECT_EQ(log_text(), c.content) << c.mode;
    }
}

TEST_F(Debug, LogGetsTextVerbatimAndFlushedAtOnce) {
    debug_register_log("debug.log", "wt");
    EXPECT_EQ(debug_puts("%d%s 100%\n"), 0);
    // The log is still selected at this point, so finding the text in the file shows that each
    // call flushes.
    EXPECT_EQ(log_text(), "%d%s 100%\n");
    EXPECT_EQ(debug_printf("line %d\n", 2), 0);
    EXPECT_EQ(log_text(), "%d%s 100%\nline 2\n");
}

TEST_F(Debug, ReselectingTheLogStartsTheNewFile) {
    debug_register_log("first.log", "wt");
    debug_puts("a\n");
    // The log is already the current sink here; selecting it again must still switch files, so
    // "b\n" may not end up in first.log.
    debug_register_log("second.log", "wt");
    debug_puts("b\n");
    std::vector<uint8_t> first = read_host_file("first.log");
    std::vector<uint8_t> second = read_host_file("second.log");
    EXPECT_EQ(std::string(first.begin(), first.end()), "a\n");
    EXPECT_EQ(std::string(second.begin(), second.end()), "b\n");
}

TEST_F(Debug, LogThatCannotBeOpenedStillBecomesTheSinkAndFails) {
    debug_register_func(capture_sink);
    // The failed open still replaces capture_sink. The printer then answers -1, as it does without
    // a sink, and the text does not fall back to the sink from before.
    debug_register_log("no such dir\\debug.log", "wt");
    EXPECT_EQ(debug_printf("lost\n"), -1);
    EXPECT_EQ(g_received, "");
}

TEST_F(Debug, LogWithoutNameOrModeChangesNothing) {
    debug_register_func(capture_sink);
    debug_register_log(nullptr, "wt");
    debug_register_log("debug.log", nullptr);
    debug_puts("kept");
    EXPECT_EQ(g_received, "kept");
    // This can hold only if the test starts in a directory without a debug.log.
    EXPECT_FALSE(log_exists());
}

TEST_F(Debug, LeavingTheLogStopsWritingIt) {
    struct Case {
        const char* name;
        // A plain function pointer, so the table can mix the printer's own functions with lambdas
        // that capture nothing.
        void (*select)();
    };
    const Case cases[] = {
        {"own sink", [] { debug_register_func(capture_sink); }},
        {"mono", debug_register_mono},
        {"screen", debug_register_screen},
        {"zeb from the environment",
         [] {
             plat_test_set_env("DEBUGACTIVE", "zeb");
             debug_register_env();
         }},
    };
    for (const Case& c : cases) {
        // "wt" empties the file each round, so text from the previous round cannot make the check
        // pass.
        debug_register_log("debug.log", "wt");
        debug_puts("one\n");
        c.select();
        // Keeps the screen sink's output away from the test report; the captured text is dropped
        // on purpose.
        testing::internal::CaptureStdout();
        debug_puts("two\n");
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(log_text(), "one\n") << c.name;
    }
}

TEST_F(Debug, ScreenSinkWritesTextVerbatimToStandardOutput) {
    testing::internal::CaptureStdout();
    debug_register_screen();
    int puts_result = debug_puts("%s plain\n");
    int printf_result = debug_printf("%d\n", 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "%s plain\n5\n");
    EXPECT_EQ(puts_result, 0);
    EXPECT_EQ(printf_result, 0);
}

TEST_F(Debug, SelectingMonoClearsTheGridOnlyWhenItWasNotCurrent) {
    debug_register_func(capture_sink);
    // Goes straight to the grid, past the current sink, which is why g_received is still empty at
    // the end.
    debug_mono_putc('z');
    debug_register_mono();
    EXPECT_EQ(mono_row(0), "");
    EXPECT_EQ(debug_puts("abc"), 0);
    // Mono is already current, so text and cursor stay: the cursor remains at column 3, after
    // "abc".
    debug_register_mono();
    EXPECT_EQ(mono_row(0), "abc");
    int row = -1, column = -1;
    debug_mono_cursor(&row, &column);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(g_received, "");
}

TEST_F(Debug, MonoGridFollowsTheControlCharacterRules) {
    struct Case {
        const char* name;
        std::string input;
        int row;
        int column;
        std::string line0;
        std::string line1;
        std::string out;  // what reaches standard output
    };
    const std::string x79(79, 'x');
    const std::string x80(80, 'x');
    // Tab stops are at columns 1, 5, 9 and so on. In "ab\tc" the tab moves from 2 to 5, "c" lands
    // there and the cursor ends at 6. From column 79 the next stop is 81, which is column 1 of the
    // next row. A carriage return blanks nothing, and the 80th character wraps at once, without
    // waiting for an 81st.
    const Case cases[] = {
        {"tab at column 0 goes to 1", "\t", 0, 1, "", "", ""},
        {"tab at column 1 goes to 5", "a\tb", 0, 6, "a    b", "", ""},
        {"tab at column 5 goes to 9", "a\t\tb", 0, 10, "a        b", "", ""},
        {"tab at column 2 goes to 5", "ab\tc", 0, 6, "ab   c", "", ""},
        {"tab at column 79 wraps", x79 + "\ty", 1, 2, x79, " y", ""},
        {"backspace at column 0", "\b", 0, 0, "", "", ""},
        {"backspace blanks the cell", "abc\b", 0, 2, "ab", "", ""},
        {"backspace then write", "abc\b\bX", 0, 2, "aX", "", ""},
        {"carriage return", "abc\rX", 0, 1, "Xbc", "", ""},
        {"line feed", "ab\ncd", 1, 2, "ab", "cd", ""},
        {"80th character wraps", x80, 1, 0, x80, "", ""},
        {"81st character on the next row", x80 + "y", 1, 1, x80, "y", ""},
        {"bell goes to standard output", "a\ab", 0, 2, "ab", "", "\a"},
        {"11 and 12 are stored", "\x0b\x0c", 0, 2, "\x0b\x0c", "", ""},
        {"high bytes are stored", "\xe9", 0, 1, "\xe9", "", ""},
    };
    debug_register_mono();
    for (const Case& c : cases) {
        // Mono stays current through the loop, so selecting it again would not clear the grid;
        // each case needs this call.
        debug_mono_clear();
        testing::internal::CaptureStdout();
        debug_puts(c.input.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.name;
        int row = -1, column = -1;
        debug_mono_cursor(&row, &column);
        EXPECT_EQ(row, c.row) << c.name;
        EXPECT_EQ(column, c.column) << c.name;
        EXPECT_EQ(mono_row(0), c.line0) << c.name;
        EXPECT_EQ(mono_row(1), c.line1) << c.name;
        for (int r = 0; r < kDebugMonoRows; ++r) {
            for (int col = 0; col < kDebugMonoColumns; ++col) {
                // The attribute must be 7 in written, blanked and skipped cells alike. For the
                // byte 0xE9 this also shows that no sign extension spills into the high byte.
                ASSERT_EQ(debug_mono_cell(r, col) >> 8, 7) << c.name << " at " << r << "," << col;
            }
        }
    }
}

TEST_F(Debug, MonoGridScrollsAtTheBottomRow) {
    debug_register_mono();
    for (int i = 0; i < kDebugMonoRows; ++i) {
        std::string line = "r" + std::to_string(i);
        // The last line gets no line feed, so the 25 rows are filled without scrolling yet.
        if (i < kDebugMonoRows - 1) line += "\n";
        debug_puts(line.c_str());
    }
    int row = -1, column = -1;
    debug_mono_cursor(&row, &column);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(column, 3);
    EXPECT_EQ(mono_row(0), "r0");
    EXPECT_EQ(mono_row(24), "r24");

    // A line feed on the bottom row moves the rows up by one: "r0" is lost, row 0 becomes "r1",
    // row 23 becomes "r24", and the cursor stays on row 24.
    debug_puts("\n");
    debug_mono_cursor(&row, &column);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(column, 0);
    for (int r = 0; r < 24; ++r) EXPECT_EQ(mono_row(r), "r" + std::to_string(r + 1)) << r;
    EXPECT_EQ(mono_row(24), "");
    EXPECT_EQ(debug_mono_cell(24, 0), 0x0720);

    // A full bottom row scrolls as well.
    debug_puts(std::string(80, 'w').c_str());
    // The 80th "w" wraps and scrolls immediately, so the row of "w" is already on row 23 and "r24"
    // on row 22.
    debug_mono_cursor(&row, &column);
    EXPECT_EQ(row, 24);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(mono_row(22), "r24");
    EXPECT_EQ(mono_row(23), std::string(80, 'w'));
    EXPECT_EQ(mono_row(24), "");
}

TEST_F(Debug, MonoClearFillsEveryCellWithBlanks) {
    debug_register_mono();
    // Leaves text on several rows and the cursor away from the origin, so that both have something
    // to be reset.
    debug_puts("some\ntext\n\tand more");
    debug_mono_clear();
    for (int r = 0; r < kDebugMonoRows; ++r) {
        for (int col = 0; col < kDebugMonoColumns; ++col) {
            ASSERT_EQ(debug_mono_cell(r, col), 0x0720) << r << "," << col;
        }
    }
    int row = -1, column = -1;
    debug_mono_cursor(&row, &column);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 0);
}

TEST_F(Debug, MonoCellOutsideTheGridIsMinusOne) {
    struct Case {
        int row;
        int column;
    };
    // The grid has 25 rows and 80 columns. {0, 80} must not be taken for the first cell of row 1.
    const Case cases[] = {{-1, 0}, {0, -1}, {25, 0}, {0, 80}, {1000, 1000}};
    for (const Case& c : cases) {
        EXPECT_EQ(debug_mono_cell(c.row, c.column), -1) << c.row << "," << c.column;
    }
    EXPECT_NE(debug_mono_cell(24, 79), -1);
}

}  // namespace
