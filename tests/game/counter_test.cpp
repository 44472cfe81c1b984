/*
 * Drives the frame counter against a clock that the test sets by hand, so its reports come out
 * exactly. The counter calls record, which fills g_reports; that list outlives a test, so each
 * test clears it before counter_on.
 */
#include "game/counter.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/plat_test.h"

namespace {

struct Report {
    uint32_t elapsed;
    double rate;
};
std::vector<Report> g_reports;

void record(uint32_t elapsed, double rate) { g_reports.push_back({elapsed, rate}); }

TEST(Counter, ReportsTheRateEvery256Frames) {
    g_reports.clear();
    plat_test_set_clock(5000);
    counter_on(record);
    // 256 frames of 8 ms, then 256 frames of 2 ms.
    for (int frame = 1; frame <= 512; ++frame) {
        plat_test_advance_clock(frame <= 256 ? 8 : 2);
        counter_tick();
        if (frame == 255) {
            EXPECT_TRUE(g_reports.empty());
        }
    }
    counter_off();
    ASSERT_EQ(g_reports.size(), 2u);
    // The first block gives 256 * 1000 / 2048 = 125 frames a second. The second is measured from
    // the first's end: 256 * 1000 / 512 = 500.
    EXPECT_EQ(g_reports[0].elapsed, 2048u);
    EXPECT_DOUBLE_EQ(g_reports[0].rate, 125.0);
    EXPECT_EQ(g_reports[1].elapsed, 512u);
    EXPECT_DOUBLE_EQ(g_reports[1].rate, 500.0);
}

TEST(Counter, FramesFasterThanTheClockStillReport) {
    g_reports.clear();
    plat_test_set_clock(100);
    counter_on(record);
    for (int frame = 0; frame < 256; ++frame) counter_tick();
    counter_off();
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].elapsed, 0u);
    EXPECT_GT(g_reports[0].rate, 0.0);
}

}  // namespace
