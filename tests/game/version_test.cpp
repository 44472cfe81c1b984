/*
 * Checks the text version_string writes, its length and the returned pointer.
 */
#include "game/version.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Version, TextIsTheProductVersionAndATrailingBlank) {
    char buffer[kVersionStringSize + 8];
    // The fill exposes any write past the terminator, which belongs at index kVersionStringSize -
    // 1.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(version_string(buffer), buffer);
    EXPECT_STREQ(buffer, "DUNMARL II 1.02 ");
    EXPECT_EQ(std::strlen(buffer) + 1, static_cast<size_t>(kVersionStringSize));
    EXPECT_EQ(buffer[kVersionStringSize], '#') << "nothing written behind the text";
}

}  // namespace
