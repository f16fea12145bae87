// The logic's identity and the framework version come from one place
// (cmake/KovVersions.cmake, through the generated version headers).

#include <gtest/gtest.h>

#include "Zorvik/Logic.hpp"
#include "Zorvik/Version.hpp"
#include "kovbase/Version.hpp"

namespace {

TEST(Versions, LogicIdentityMatchesTheVersionsFile)
{
    EXPECT_EQ(zorvik::Logic::TYPE, ZORVIK_LOGIC_TYPE);
    EXPECT_EQ(zorvik::Logic::VERSION, ZORVIK_LOGIC_VERSION);
}

TEST(Versions, FrameworkVersionIsOnePointZeroPointZero)
{
    EXPECT_EQ(KOVBASE_VERSION_MAJOR, 1);
    EXPECT_EQ(KOVBASE_VERSION_MINOR, 0);
    EXPECT_EQ(KOVBASE_VERSION_PATCH, 0);
    EXPECT_STREQ(KOVBASE_VERSION_STRING, "1.0.0");
}

} // namespace
