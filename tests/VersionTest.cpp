// The version header against the project version CMake passes in
// (RVC_CORE_EXPECTED_VERSION, the same one the CMake package, the pkg-config
// file and the Debian package carry).
#include "rvc_core_version.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#ifndef RVC_CORE_EXPECTED_VERSION
#error "the build passes the project version as RVC_CORE_EXPECTED_VERSION"
#endif

// The macros must work in preprocessor arithmetic, which is what hosts use them for.
#if RVC_CORE_VERSION !=                                                                            \
    RVC_CORE_VERSION_MAJOR * 10000 + RVC_CORE_VERSION_MINOR * 100 + RVC_CORE_VERSION_PATCH
#error "RVC_CORE_VERSION does not combine the three parts"
#endif

namespace {

TEST(VersionTest, StringIsTheProjectVersion) {
    EXPECT_STREQ(RVC_CORE_VERSION_STRING, RVC_CORE_EXPECTED_VERSION);
}

TEST(VersionTest, PartsAreThoseOfTheProjectVersion) {
    std::istringstream expected(RVC_CORE_EXPECTED_VERSION);
    std::array<int, 3> parts{};
    char dot1 = 0;
    char dot2 = 0;
    expected >> parts[0] >> dot1 >> parts[1] >> dot2 >> parts[2];
    ASSERT_TRUE(expected && dot1 == '.' && dot2 == '.' && expected.peek() == EOF)
        << "not major.minor.patch: " << RVC_CORE_EXPECTED_VERSION;

    const std::array<int, 3> macros{RVC_CORE_VERSION_MAJOR, RVC_CORE_VERSION_MINOR,
                                    RVC_CORE_VERSION_PATCH};
    EXPECT_EQ(macros, parts);
}

TEST(VersionTest, StringIsBuiltFromTheParts) {
    const std::string joined = std::to_string(RVC_CORE_VERSION_MAJOR) + "." +
                               std::to_string(RVC_CORE_VERSION_MINOR) + "." +
                               std::to_string(RVC_CORE_VERSION_PATCH);
    EXPECT_EQ(joined, RVC_CORE_VERSION_STRING);
}

} // namespace
