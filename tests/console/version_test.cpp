// SPDX-License-Identifier: MIT
// The version a program sees: the header's macros, con_version() and the build's version
// all say the same.
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Version, MacrosFunctionAndBuildAgree) {
    const std::string from_parts = std::to_string(CONHUE_VERSION_MAJOR) + "." +
                                   std::to_string(CONHUE_VERSION_MINOR) + "." +
                                   std::to_string(CONHUE_VERSION_PATCH);
    EXPECT_EQ(from_parts, CONHUE_VERSION);
    EXPECT_STREQ(con_version(), CONHUE_VERSION);
    EXPECT_STREQ(con_version(), BUILD_VERSION); // the version CMake was configured with
}

// The numbers are integer constants, so programs can test them in #if.
#if CONHUE_VERSION_MAJOR < 1
#error "the major version is not an integer constant of at least 1"
#endif

} // namespace
