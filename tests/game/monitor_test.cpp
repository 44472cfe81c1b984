#include "game/monitor.h"

#include <gtest/gtest.h>

#include <string>

#include "plib/text.h"
#include "tests/game/rules_test_util.h"

namespace {

class MonitorTest : public RulesTest {
 protected:
    // The wrap width of a message's first line, in the monitor's font.
    static int first_wrap() {
        const int old = text_get_font();
        text_set_font(101);
        const char marker[2] = {static_cast<char>(255), 0};
        const int width = 167 - 60 / text_line_height() - text_string_width(marker);
        text_set_font(old);
        return width;
    }
    static int width_of(const std::string& text) {
        const int old = text_get_font();
        text_set_font(101);
        const int width = text_string_width(text.c_str());
        text_set_font(old);
        return width;
    }
    static std::string line(int age) {
        const char* text = monitor_line(age);
        return text != nullptr ? text : "<none>";
    }
};

const std::string kMarker(1, static_cast<char>(255));

TEST_F(MonitorTest, TwoWordsJustTooWideBecomeTwoLinesTheFirstMarked) {
    std::string first = "a";
    while (width_of(first + " b") <= first_wrap()) first += "a";
    ASSERT_LE(width_of(first), first_wrap());
    monitor_print((first + " b").c_str());
    EXPECT_EQ(line(1), kMarker + first);
    EXPECT_EQ(line(0), "b");
    EXPECT_EQ(line(2), "<none>");
}

TEST_F(MonitorTest, AnOverWideWordIsCutAndWhatFollowsItIsDropped) {
    const std::string word(200, 'w');
    monitor_print(word.c_str());
    EXPECT_EQ(line(0), kMarker + std::string(78, 'w'));
    EXPECT_EQ(line(1), "<none>");
    monitor_clear();
    monitor_print((word + " and the rest").c_str());
    EXPECT_EQ(line(0), kMarker + std::string(78, 'w'));
    EXPECT_EQ(line(1), "<none>");
}

TEST_F(MonitorTest, ALiteralIsWrappedWithoutBeingWrittenTo) {
    // In read-only memory: any write into it would fault.
    static const char* const kText =
        "a message long enough to wrap over several lines of the monitor, word after word after word";
    const std::string before = kText;
    monitor_print(kText);
    EXPECT_EQ(std::string(kText), before);
    ASSERT_NE(monitor_line(1), nullptr);
    EXPECT_EQ(monitor_messages(), std::vector<std::string>{before});
}

TEST_F(MonitorTest, AnEmptyMessageIsTheMarkerAloneAndTheRingKeepsAHundredLines) {
    monitor_print("");
    EXPECT_EQ(line(0), kMarker);
    for (int i = 0; i < 150; ++i) monitor_print(std::to_string(i).c_str());
    EXPECT_EQ(line(0), kMarker + "149");
    EXPECT_EQ(line(99), kMarker + "50");
    EXPECT_EQ(line(100), "<none>");
    // Scrolling back stops one line short of the newest.
    for (int i = 0; i < 120; ++i) monitor_scroll_up();
    for (int i = 0; i < 120; ++i) monitor_scroll_down();
    EXPECT_EQ(line(0), kMarker + "149");
}

}  // namespace
