/*
 * Runs fatal_error in a death test and checks its logged message and exit code.
 */
#include "game/trap.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "plib/debug.h"

namespace {

// EXPECT_EXIT matches only stderr, so the log must go there.
int debug_to_stderr(const char* text) {
    std::fputs(text, stderr);
    return 0;
}

TEST(Trap, FatalErrorLogsTheMessageAndEndsWithCodeOne) {
    EXPECT_EXIT(
        {
            debug_register_func(debug_to_stderr);
            fatal_error("Out of %s in %s at %d", "memory", "map", 42);
        },
        testing::ExitedWithCode(1), "\nOut of memory in map at 42");
}

}  // namespace
