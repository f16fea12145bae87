// KOV_ASSERT: where assertions are on (debug and sanitizer builds), a false
// condition writes one line to stderr, "file:line: function: assertion
// "condition" failed: rule", and aborts the program; where they are off, the
// condition is compiled but never evaluated.

#include <string>

#include <gtest/gtest.h>

#include "kovbase/Assert.hpp"

namespace {

// A condition that counts its evaluations.
struct Counted {
    bool holds()
    {
        ++evaluations;
        return true;
    }

    int evaluations = 0;
};

// A function of its own, so that the line names a known function.
void requirePositive(int number)
{
    KOV_ASSERT(number > 0, "the number is positive");
}

TEST(Assert, AFalseConditionWritesItsSiteAndAborts)
{
    if (!KOV_ASSERTIONS_ON) {
        GTEST_SKIP() << "assertions are compiled only in this build (NDEBUG, no KOV_SANITIZED)";
    }
    // The child runs the program afresh, which holds under the sanitizers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The line and the function by their form: the function text is the
    // compiler's ("{anonymous}" is GCC's, "(anonymous namespace)" clang's).
    const std::string line = "^tests/kovbase/AssertTest\\.cpp:[1-9][0-9]*: "
                             "void (\\{anonymous\\}|\\(anonymous namespace\\))::requirePositive\\(int\\): "
                             "assertion \"number > 0\" failed: the number is positive\n$";
    EXPECT_DEATH(requirePositive(-1), line);
}

TEST(Assert, ATrueConditionPassesAndAnAssertionOffIsNotEvaluated)
{
    requirePositive(1);
    Counted condition;
    KOV_ASSERT(condition.holds(), "the condition holds");
    EXPECT_EQ(condition.evaluations, KOV_ASSERTIONS_ON ? 1 : 0);
}

} // namespace
