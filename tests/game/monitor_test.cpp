#include "game/monitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/intface.h"
#include "plib/text.h"
#include "plib/zeb/win.h"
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

// Scrolled back, the monitor stops with its first line at the top: fewer
// lines than it shows do not scroll at all, more scroll until the first is
// the top one, never into empty lines above it.
TEST_F(MonitorTest, ScrollingBackStopsWithTheFirstLineAtTheTop) {
    auto shown = [] {
        const int window = intface_window();
        const unsigned char* buffer = win_get_buf(window);
        const int pitch = win_get_width(window);
        std::vector<unsigned char> area;
        for (int y = 24; y < 84; ++y) area.insert(area.end(), buffer + y * pitch + 23, buffer + y * pitch + 190);
        return area;
    };
    const int old = text_get_font();
    text_set_font(101);
    const int visible = 60 / text_line_height();
    text_set_font(old);
    ASSERT_GT(visible, 1);
    monitor_print("one");
    const std::vector<unsigned char> newest = shown();
    for (int i = 0; i < 5; ++i) monitor_scroll_up();
    EXPECT_TRUE(shown() == newest) << "one line scrolled away";
    for (int i = 0; i < visible + 2; ++i) monitor_print(std::to_string(i).c_str());
    // Three lines more than it shows: three steps back show the first line
    // at the top; further steps change nothing.
    for (int i = 0; i < 3; ++i) monitor_scroll_up();
    const std::vector<unsigned char> first_on_top = shown();
    for (int i = 0; i < 5; ++i) monitor_scroll_up();
    EXPECT_TRUE(shown() == first_on_top) << "scrolled past the first line";
    monitor_scroll_down();
    EXPECT_FALSE(shown() == first_on_top);
}

}  // namespace
