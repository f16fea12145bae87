#include <limits>
#include <utility>

#include <gtest/gtest.h>

#include "kovhelpers/TimeUnits.hpp"

namespace {

constexpr long long MIN = std::numeric_limits<long long>::min();
constexpr long long MAX = std::numeric_limits<long long>::max();

TEST(MillisecondsOfTenths, HundredMillisecondsATenthSaturatedAtTheEndsOfLongLong)
{
    const std::pair<long long, long long> cases[] = {
        {0, 0},
        {1, 100},
        {10, 1000},
        {15, 1500},
        {-3, -300},
        {-15, -1500},
        // The last products that fit, and the first that do not.
        {MAX / 100, MAX / 100 * 100},
        {MAX / 100 + 1, MAX},
        {MAX, MAX},
        {MIN / 100, MIN / 100 * 100},
        {MIN / 100 - 1, MIN},
        {MIN, MIN},
    };
    for (const auto& [tenths, milliseconds] : cases) {
        EXPECT_EQ(kovhelpers::millisecondsOfTenths(tenths), milliseconds) << tenths;
    }
}

// A logic may size a constant with it; the conversion never throws.
static_assert(kovhelpers::millisecondsOfTenths(5) == 500, "usable in constant expressions");
static_assert(noexcept(kovhelpers::millisecondsOfTenths(MAX)), "does not throw");
static_assert(kovhelpers::MS_PER_TENTH == 100, "a tenth of a second");

} // namespace
