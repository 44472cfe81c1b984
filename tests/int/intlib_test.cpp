#include "int/intlib.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_calls;

void first(Program*) { g_calls += "1"; }
void second(Program*) { g_calls += "2"; }
void third(Program*) { g_calls += "3"; }

// Registers and removes from inside a callback.
void reshuffle(Program*) {
    g_calls += "r";
    intlibRemoveProgramDeleteCallback(reshuffle);
    intlibRegisterProgramDeleteCallback(third);
}

class DeleteCallbacks : public testing::Test {
 protected:
    void SetUp() override { g_calls.clear(); }
    void TearDown() override { intlibClose(); }
};

TEST_F(DeleteCallbacks, RunInOrderAndReuseEmptiedEntries) {
    intlibRegisterProgramDeleteCallback(first);
    intlibRegisterProgramDeleteCallback(second);
    intlibRemoveProgramReferences(nullptr);
    EXPECT_EQ(g_calls, "12");
    intlibRemoveProgramDeleteCallback(first);
    g_calls.clear();
    intlibRemoveProgramReferences(nullptr);
    EXPECT_EQ(g_calls, "2");
    // The emptied first entry is taken again, ahead of the second.
    intlibRegisterProgramDeleteCallback(third);
    g_calls.clear();
    intlibRemoveProgramReferences(nullptr);
    EXPECT_EQ(g_calls, "32");
}

TEST_F(DeleteCallbacks, ACallbackMayChangeTheListWhileItRuns) {
    intlibRegisterProgramDeleteCallback(reshuffle);
    intlibRegisterProgramDeleteCallback(second);
    // The new callback took the emptied entry the walk had passed.
    intlibRemoveProgramReferences(nullptr);
    EXPECT_EQ(g_calls, "r2");
    g_calls.clear();
    intlibRemoveProgramReferences(nullptr);
    EXPECT_EQ(g_calls, "32");
}

TEST_F(DeleteCallbacks, ClosingForgetsThemAll) {
    intlibRegisterProgramDeleteCallback(first);
    intlibClose();
    intlibRemoveProgramReferences(nullptr);
    EXPECT_EQ(g_calls, "");
}

}  // namespace
