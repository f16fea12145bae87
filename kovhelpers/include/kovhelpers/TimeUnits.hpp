#pragma once

#include <cstdint>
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
    constexpr long long MAX = std::numeric_limits<long long>::max();
    constexpr long long MIN = std::numeric_limits<long long>::min();
    // A time of 32 bits (every setting of a 32-bit type) needs no range test,
    // and its product is one 32-bit multiplication also on a 32-bit core.
    if (tenths == static_cast<std::int32_t>(tenths)) {
        return static_cast<long long>(static_cast<std::int32_t>(tenths)) * MS_PER_TENTH;
    }
    return tenths > MAX / MS_PER_TENTH ? MAX : (tenths < MIN / MS_PER_TENTH ? MIN : tenths * MS_PER_TENTH);
}

} // namespace kovhelpers
