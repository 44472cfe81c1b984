/*
 * Checks the guard that lets one running copy hold the autorun mutex: acquire gives 1 to the first
 * caller and 0 while it is held, and release frees it for the next. plat_test_mutex_held looks at
 * the mutex from outside, so the tests do not rely on the return values alone.
 */
#include "game/autorun.h"

#include <gtest/gtest.h>

#include "platform/plat_test.h"

namespace {

constexpr const char* kName = "BrackwellGenericAutorunMutex";

class Autorun : public testing::Test {
 protected:
    // Tests running side by side must not see each other's guard.
    void SetUp() override {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        plat_test_set_mutex_namespace(info->name());
    }
    void TearDown() override {
        // OnlyOneHolderAtATime ends holding the guard; after the other test this release has
        // nothing to do.
        autorun_mutex_release();
        plat_test_set_mutex_namespace(nullptr);
    }
};

TEST_F(Autorun, OnlyOneHolderAtATime) {
    EXPECT_EQ(plat_test_mutex_held(kName), 0);
    EXPECT_EQ(autorun_mutex_acquire(), 1);
    EXPECT_EQ(plat_test_mutex_held(kName), 1);
    EXPECT_EQ(autorun_mutex_acquire(), 0) << "a second start while the first runs";
    EXPECT_EQ(plat_test_mutex_held(kName), 1) << "the refused start keeps the first one's guard";
    autorun_mutex_release();
    EXPECT_EQ(plat_test_mutex_held(kName), 0);
    EXPECT_EQ(autorun_mutex_acquire(), 1) << "free again after the release";
}

TEST_F(Autorun, ReleaseWithoutTheGuardDoesNothing) {
    autorun_mutex_release();
    EXPECT_EQ(autorun_mutex_acquire(), 1);
    autorun_mutex_release();
    autorun_mutex_release();
    EXPECT_EQ(plat_test_mutex_held(kName), 0);
}

}  // namespace
