#pragma once

#include <limits>

namespace kovhelpers {

// Milliseconds in a tenth of a second. Settings and counters that a person
// reads count tenths of a second; the clocks (SimpleClock, the flutter
// generators) count milliseconds.
constexpr long long MS_PER_TENTH = 100;

// Milliseconds for a time of `tenths` tenths of a second: 100 x tenths,
// saturated at the ends of long long where the product would lie beyond them
// (more than 92233720368547758 tenths give the largest long long, fewer than
// -92233720368547758 the smallest, a period that is always over). Does not
// fail; defined here, so that a logic's cycle converts a setting without a
// call.
constexpr long long millisecondsOfTenths(long long tenths) noexcept
{
    if (tenths > std::numeric_limits<long long>::max() / MS_PER_TENTH) {
        return std::numeric_limits<long long>::max();
    }
    if (tenths < std::numeric_limits<long long>::min() / MS_PER_TENTH) {
        return std::numeric_limits<long long>::min();
    }
    return tenths * MS_PER_TENTH;
}

} // namespace kovhelpers
