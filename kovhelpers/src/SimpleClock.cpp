#include "kovhelpers/SimpleClock.hpp"

#include <limits>

namespace kovhelpers {
namespace {

constexpr long long MIN = std::numeric_limits<long long>::min();
constexpr long long MAX = std::numeric_limits<long long>::max();

long long saturatingAdd(long long a, long long b)
{
    long long sum;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b < 0 ? MIN : MAX;
    }
    return sum;
}

long long saturatingSub(long long a, long long b)
{
    long long difference;
    if (__builtin_sub_overflow(a, b, &difference)) {
        return b < 0 ? MAX : MIN;
    }
    return difference;
}

// Seconds whose milliseconds, plus those of any nanosecond part of 0 to
// 999999999, fit in a long long either way: |seconds| * 1000 + 999 <= MAX.
constexpr long long PLAIN_SECONDS = (MAX - 999) / 1000;
constexpr long long NANOSECONDS_PER_SECOND = 1000000000;

// toMilliseconds for any moment, saturated (below).
[[gnu::noinline]] long long toMillisecondsSaturated(const struct timespec& moment)
{
    const long long seconds = moment.tv_sec;
    const long long subMilliseconds = static_cast<long long>(moment.tv_nsec) / 1000000;
    // Fold whole seconds of the nanosecond part into the seconds, leaving |rest| < 1000:
    // seconds * 1000 + subMilliseconds == whole * 1000 + rest.
    long long whole;
    if (__builtin_add_overflow(seconds, subMilliseconds / 1000, &whole)) {
        return seconds < 0 ? MIN : MAX;
    }
    long long rest = subMilliseconds % 1000;
    // Give rest the sign of whole, so that whole * 1000 overflowing means the sum is
    // beyond the range in the same direction.
    if (whole > 0 && rest < 0) {
        --whole;
        rest += 1000;
    } else if (whole < 0 && rest > 0) {
        ++whole;
        rest -= 1000;
    }
    long long milliseconds;
    if (__builtin_mul_overflow(whole, 1000LL, &milliseconds)) {
        return whole < 0 ? MIN : MAX;
    }
    return saturatingAdd(milliseconds, rest);
}

// seconds * 1000 + nanoseconds / 1000000 (truncating), saturated. Every real
// reading of the clock has a nanosecond part of 0 to 999999999 and seconds far
// from the ends of the range, where the plain formula is exact and nothing
// can overflow; any other moment takes the saturating arithmetic, which gives
// the same result wherever the plain formula does not overflow.
inline long long toMilliseconds(const struct timespec& moment)
{
    const long long seconds = moment.tv_sec;
    const long long nanoseconds = moment.tv_nsec;
    // Both range tests as one unsigned comparison each (unsigned arithmetic
    // wraps where signed would overflow).
    const bool plain =
        static_cast<unsigned long long>(seconds) + static_cast<unsigned long long>(PLAIN_SECONDS) <=
            static_cast<unsigned long long>(2 * PLAIN_SECONDS) &&
        static_cast<unsigned long long>(nanoseconds) < static_cast<unsigned long long>(NANOSECONDS_PER_SECOND);
    if (__builtin_expect(plain, 1)) {
        return seconds * 1000 + nanoseconds / 1000000;
    }
    return toMillisecondsSaturated(moment);
}

// Milliseconds from `start` to now, saturated.
inline long long elapsedSince(const struct timespec& start)
{
    struct timespec now {};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return saturatingSub(toMilliseconds(now), toMilliseconds(start));
}

} // namespace

SimpleClock::SimpleClock(long long period_) : start{}, period(period_)
{
    reset();
}

SimpleClock::~SimpleClock() = default;

void SimpleClock::reset()
{
    // CLOCK_MONOTONIC cannot fail on Linux; should it, start keeps its last value.
    (void)clock_gettime(CLOCK_MONOTONIC, &start);
}

void SimpleClock::updatePeriod(long long newPeriod)
{
    period = newPeriod;
}

long long SimpleClock::getPeriod() const
{
    return period;
}

long long SimpleClock::getElapsedTime() const
{
    return elapsedSince(start);
}

long long SimpleClock::getRemainingTime() const
{
    return saturatingSub(period, elapsedSince(start));
}

bool SimpleClock::timeElapsed() const
{
    if (period == 0) {
        return true;
    }
    return saturatingSub(period, elapsedSince(start)) < 0;
}

} // namespace kovhelpers
