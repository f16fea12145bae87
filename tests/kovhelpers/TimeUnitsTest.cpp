#include <cstdint>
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

// Times of 32 bits take a product of 32-bit numbers, the others the range
// test: both exact at and around the ends of the 32-bit range.
TEST(MillisecondsOfTenths, ThirtyTwoBitTimesAndTheirNeighboursAreExact)
{
    constexpr long long LOW = std::numeric_limits<std::int32_t>::min();
    constexpr long long HIGH = std::numeric_limits<std::int32_t>::max();
    for (const long long tenths : {LOW - 2, LOW - 1, LOW, LOW + 1, -1LL, 0LL, 1LL, HIGH - 1, HIGH, HIGH + 1, HIGH + 2}) {
        EXPECT_EQ(kovhelpers::millisecondsOfTenths(tenths), tenths * 100) << tenths;
    }
}

// A logic may size a constant with it; the conversion never throws.
static_assert(kovhelpers::millisecondsOfTenths(5) == 500, "usable in constant expressions");
static_assert(noexcept(kovhelpers::millisecondsOfTenths(MAX)), "does not throw");
static_assert(kovhelpers::MS_PER_TENTH == 100, "a tenth of a second");

} // namespace
