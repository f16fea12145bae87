#include "kovhelpers/SimpleClock.hpp"

#include <limits>
#include <type_traits>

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

// seconds * 1000 + nanoseconds / 1000000 (truncating), saturated: the plain
// formula where nothing can overflow, else the saturating arithmetic.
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
    if (plain) {
        return seconds * 1000 + nanoseconds / 1000000;
    }
    return toMillisecondsSaturated(moment);
}

// Milliseconds from `start` to `now`, saturated, for any two moments.
[[gnu::noinline]] long long elapsedSaturated(const struct timespec& start, const struct timespec& now)
{
    return saturatingSub(toMilliseconds(now), toMilliseconds(start));
}

// The bits of a and b above their lowest `Bits` (above all but the sign bit
// where their type has no more), zero exactly when both lie in 0 to
// 2^Bits - 1 (0 to the type's maximum): one test in the numbers' own width,
// which for the 32-bit fields of a 32-bit core is one register.
template <unsigned Bits, class Integer>
inline unsigned long long bitsAbove(Integer a, Integer b)
{
    using Unsigned = std::make_unsigned_t<Integer>;
    constexpr unsigned DIGITS = static_cast<unsigned>(std::numeric_limits<Integer>::digits);
    constexpr unsigned SHIFT = Bits < DIGITS ? Bits : DIGITS;
    return static_cast<unsigned long long>((static_cast<Unsigned>(a) | static_cast<Unsigned>(b)) >> SHIFT);
}

// Moments whose seconds lie in 0 to 2^52 - 1 (some 140 million years; all of
// a 32-bit time_t that is not negative) and whose nanosecond parts lie in 0 to
// 2^30 - 1, as every real reading of the monotonic clock does: converted,
// such a moment is below 2^62, so neither the conversion nor the difference
// of two of them can overflow, and the nanoseconds divide by a
// multiplication and a shift.
inline bool ordinary(const struct timespec& start, const struct timespec& now)
{
    return (bitsAbove<52>(start.tv_sec, now.tv_sec) | bitsAbove<30>(start.tv_nsec, now.tv_nsec)) == 0;
}

// Milliseconds from `start` to now, saturated: both moments converted, then
// subtracted. For ordinary moments the difference of the converted moments
// is taken as the difference of the seconds and that of the converted
// nanosecond parts, which is the same number.
inline long long elapsedSince(const struct timespec& start)
{
    struct timespec now {};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    if (__builtin_expect(ordinary(start, now), 1)) {
        // nanoseconds / 1000000 as a multiplication by 2^50 / 10^6, rounded
        // up, and a shift: exact below 7 * 10^9, and nanoseconds are below
        // 2^30. The parts are below 1074, so their difference is a long.
        const auto subMilliseconds = [](long nanoseconds) {
            return static_cast<long>((static_cast<unsigned long long>(nanoseconds) * 1125899907ULL) >> 50);
        };
        // Ordinary seconds are not negative, so their difference fits in
        // their own type (one register for a 32-bit time_t) before it is
        // widened and multiplied.
        const time_t seconds = now.tv_sec - start.tv_sec;
        return static_cast<long long>(seconds) * 1000 +
               static_cast<long long>(subMilliseconds(now.tv_nsec) - subMilliseconds(start.tv_nsec));
    }
    return elapsedSaturated(start, now);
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
    const long long elapsed = elapsedSince(start);
    return saturatingSub(period, elapsed);
}

bool SimpleClock::timeElapsed() const
{
    if (period == 0) {
        return true;
    }
    // The saturated remaining time has the sign of the exact one, so it is
    // below zero exactly when the period is below the elapsed time.
    const long long elapsed = elapsedSince(start);
    return period < elapsed;
}

} // namespace kovhelpers
