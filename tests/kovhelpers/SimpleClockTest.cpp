/*
 * Checks SimpleClock, which measures whole milliseconds from its construction or last reset and
 * compares them with a period. The period is over once the elapsed time exceeds it, or always when
 * it is 0; the remaining time is the period minus the elapsed time and goes on below zero. Most
 * tests set a VirtualClock, make the clock, move the time and compare the results with a table or
 * with a separately computed formula. The later ones use readings at the ends of the range, where
 * results must saturate, and the last one runs on the real clock.
 */
#include <chrono>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.hpp"

#include <virtualclock/VirtualClock.hpp>
#include "kovhelpers/SimpleClock.hpp"

namespace {

using kovhelpers::SimpleClock;

// The ends at which results saturate. The tables write expected values relative to them, such as
// 1000 - MAX, which itself fits in long long.
constexpr long long MIN = std::numeric_limits<long long>::min();
constexpr long long MAX = std::numeric_limits<long long>::max();

class SimpleClockTest : public ::testing::Test {
protected:
    // Exists before any clock in a test body is made, so the start that a SimpleClock takes is
    // virtual time as well.
    virtualclock::VirtualClock time{0};
};

TEST_F(SimpleClockTest, ZeroPeriodIsOverAtOnceWithoutReadingTheClock)
{
    SimpleClock clock(0);
    // Comes after the construction, so that only reads made by timeElapsed are counted.
    time.resetReads();
    EXPECT_TRUE(clock.timeElapsed());
    EXPECT_EQ(time.reads(), 0u);
    EXPECT_EQ(clock.getRemainingTime(), 0);
    time.advanceMs(300);
    EXPECT_TRUE(clock.timeElapsed());
    // The remaining time still follows the clock: 0 - 300 gives -300, although timeElapsed needs
    // no reading for this period.
    EXPECT_EQ(clock.getRemainingTime(), -300);
}

// The remaining time is the period minus the elapsed time, and the period is over when that is
// negative. After exactly 1000 of 1000 ms, 0 remains and it is not over. Period 0 is the
// exception, over with 0 remaining.
struct PeriodCase {
    long long period;
    long long elapsed;
    long long remaining;
    bool over;
};

std::ostream& operator<<(std::ostream& out, const PeriodCase& c)
{
    return out << "period " << c.period << " after " << c.elapsed << " ms";
}

class SimpleClockPeriodTest : public SimpleClockTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(SimpleClockPeriodTest, IsOverOnlyOnceTheElapsedTimeExceedsThePeriod)
{
    const PeriodCase& c = GetParam();
    // A start other than 0 shows that time is counted from the construction: a clock that counted
    // from 0 would give 5999 instead of 999.
    time.setMs(5000);
    SimpleClock clock(c.period);
    time.advanceMs(c.elapsed);
    EXPECT_EQ(clock.getElapsedTime(), c.elapsed);
    EXPECT_EQ(clock.getRemainingTime(), c.remaining);
    EXPECT_EQ(clock.timeElapsed(), c.over);
    EXPECT_EQ(clock.getPeriod(), c.period);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, SimpleClockPeriodTest,
                         ::testing::Values(PeriodCase{1000, 0, 1000, false}, PeriodCase{1000, 999, 1, false},
                                           PeriodCase{1000, 1000, 0, false}, PeriodCase{1000, 1001, -1, true},
                                           PeriodCase{1000, 5000, -4000, true}, PeriodCase{-1, 0, -1, true},
                                           PeriodCase{-1000, 0, -1000, true}, PeriodCase{0, 0, 0, true},
                                           PeriodCase{1, 1, 0, false}, PeriodCase{1, 2, -1, true}), kovtest::PrintedCaseName());

// A start at 999999 ns counts as 0 ms and a reading at 1000000 ns as 1 ms, so a single nanosecond
// gives an elapsed time of 1. From 1000000 to 1999999 ns both count as 1 ms, and nearly a whole
// millisecond gives 0.
struct TruncationCase {
    long long startNs;
    long long nowNs;
    long long elapsed;
};

std::ostream& operator<<(std::ostream& out, const TruncationCase& c)
{
    return out << c.startNs << " ns to " << c.nowNs << " ns";
}

class SimpleClockTruncationTest : public SimpleClockTest, public ::testing::WithParamInterface<TruncationCase> {};

// Both moments are truncated to whole milliseconds before they are subtracted.
TEST_P(SimpleClockTruncationTest, ElapsedTimeIsTheDifferenceOfTruncatedMoments)
{
    const TruncationCase& c = GetParam();
    time.setNs(c.startNs);
    const SimpleClock clock(1000);
    time.setNs(c.nowNs);
    EXPECT_EQ(clock.getElapsedTime(), c.elapsed);
}

INSTANTIATE_TEST_SUITE_P(Moments, SimpleClockTruncationTest,
                         ::testing::Values(TruncationCase{999999, 1000000, 1}, TruncationCase{1000000, 1999999, 0},
                                           TruncationCase{0, 999999, 0},
                                           TruncationCase{1999999999, 2000000000, 1},
                                           TruncationCase{2999999999, 4000000000, 1001}), kovtest::PrintedCaseName());

TEST_F(SimpleClockTest, ResetRestartsThePeriodAndKeepsItsLength)
{
    SimpleClock clock(1000);
    time.advanceMs(1700);
    ASSERT_TRUE(clock.timeElapsed());
    // Moves the start to 1700 and leaves the length alone, so the period is over again only after
    // another 1001 ms.
    clock.reset();
    EXPECT_EQ(clock.getElapsedTime(), 0);
    EXPECT_EQ(clock.getPeriod(), 1000);
    time.advanceMs(1000);
    EXPECT_FALSE(clock.timeElapsed());
    time.advanceMs(1);
    EXPECT_TRUE(clock.timeElapsed());
}

TEST_F(SimpleClockTest, RemainingTimeKeepsFallingOnceOver)
{
    const SimpleClock clock(1000);
    time.advanceMs(1001);
    EXPECT_EQ(clock.getRemainingTime(), -1);
    time.advanceMs(10000);
    // 11001 ms have passed since the start, and 1000 - 11001 is -10001; the end of the period does
    // not stop the count.
    EXPECT_EQ(clock.getRemainingTime(), -10001);
    EXPECT_TRUE(clock.timeElapsed());
}

TEST_F(SimpleClockTest, UpdatePeriodMeasuresTheRunningPeriodAgainstTheNewLength)
{
    SimpleClock clock(1000);
    time.advanceMs(600);
    // Only the length changes; the start stays at 0 ms, with 600 ms elapsed throughout. The
    // remaining time goes from 500 - 600 = -100 to 1000 - 600 = 400, so a period that was over can
    // be running again.
    clock.updatePeriod(500);
    EXPECT_TRUE(clock.timeElapsed());
    EXPECT_EQ(clock.getRemainingTime(), -100);
    clock.updatePeriod(1000);
    EXPECT_FALSE(clock.timeElapsed());
    EXPECT_EQ(clock.getRemainingTime(), 400);
    clock.updatePeriod(600);
    // At 600 of 600 ms nothing remains, but the period is over only beyond its length.
    EXPECT_FALSE(clock.timeElapsed());
    EXPECT_EQ(clock.getRemainingTime(), 0);
    EXPECT_EQ(clock.getElapsedTime(), 600);
}

// Readings and periods at the ends of the range: results saturate instead of
// overflowing, and are exact wherever they fit.
// Seconds and nanoseconds of a reading; wider than timespec on targets with a 32-bit
// time_t, where the cases are skipped.
struct Moment {
    long long seconds;
    long long nanoseconds;
};

// Copies the nanoseconds as they are, even when negative or above 999999999, because the cases
// need such readings. The casts lose nothing only where time_t and long can hold the values, so
// callers with larger ones skip narrower targets first.
struct timespec toTimespec(const Moment& moment)
{
    struct timespec converted {};
    converted.tv_sec = static_cast<time_t>(moment.seconds);
    converted.tv_nsec = static_cast<long>(moment.nanoseconds);
    return converted;
}

// The expected results are the saturated ones. The remaining time is taken from the elapsed time
// after that has saturated, so two saturations can follow each other in one case.
struct ExtremeCase {
    const char* name;
    Moment start;
    Moment now;
    long long period;
    long long elapsed;
    long long remaining;
    bool over;
};

std::ostream& operator<<(std::ostream& out, const ExtremeCase& c)
{
    return out << c.name;
}

class SimpleClockExtremeTest : public SimpleClockTest, public ::testing::WithParamInterface<ExtremeCase> {};

TEST_P(SimpleClockExtremeTest, SaturatesAtTheEndsAndIsExactInside)
{
    // Must stand before the first toTimespec call, which would cut the seconds or nanoseconds down
    // to the narrower type.
    if (sizeof(time_t) < sizeof(long long) || sizeof(long) < sizeof(long long)) {
        GTEST_SKIP() << "seconds of this time_t cannot reach the ends of long long milliseconds";
    }
    const ExtremeCase& c = GetParam();
    time.set(toTimespec(c.start));
    const SimpleClock clock(c.period);
    time.set(toTimespec(c.now));
    EXPECT_EQ(clock.getElapsedTime(), c.elapsed);
    EXPECT_EQ(clock.getRemainingTime(), c.remaining);
    EXPECT_EQ(clock.timeElapsed(), c.over);
}

constexpr long long TMAX = std::numeric_limits<time_t>::max();
constexpr long long TMIN = std::numeric_limits<time_t>::min();

// At 9223372036854776 s the seconds alone exceed MAX in milliseconds, but -999 ms brings the sum
// back to MAX - 806, which must come out exact and not saturated. In the last case the elapsed
// time stops at MAX, so MAX - MAX leaves 0 and the longest period is never over.
INSTANTIATE_TEST_SUITE_P(
    Extremes, SimpleClockExtremeTest,
    ::testing::Values(
        ExtremeCase{"largest moment", {0, 0}, {TMAX, 999999999}, 1000, MAX, 1000 - MAX, true},
        ExtremeCase{"last exact millisecond", {0, 0}, {9223372036854775, 807000000}, 1000, MAX, 1000 - MAX, true},
        ExtremeCase{"one below the end", {0, 0}, {9223372036854775, 806999999}, 0, MAX - 1, 1 - MAX, true},
        ExtremeCase{"seconds overflow, nanoseconds bring it back", {0, 0}, {9223372036854776, -999000000}, 1000,
                    MAX - 806, 1806 - MAX, true},
        ExtremeCase{"negative seconds overflow, nanoseconds bring it back", {0, 0}, {-9223372036854776, 999000000},
                    1000, MIN + 807, MAX, false},
        ExtremeCase{"negative nanoseconds", {0, 0}, {5, -1500000000}, 1000, 3500, -2500, true},
        ExtremeCase{"smallest exact millisecond", {0, 0}, {-9223372036854775, -808000000}, 1000, MIN, MAX, false},
        ExtremeCase{"nanoseconds holding whole seconds", {0, 0}, {1, 2500000000}, 1000, 3500, -2500, true},
        ExtremeCase{"elapsed beyond the range", {TMIN, 0}, {TMAX, 999999999}, MIN, MAX, MIN, true},
        ExtremeCase{"clock set back beyond the range", {TMAX, 999999999}, {TMIN, 0}, 1000, MIN, MAX, false},
        ExtremeCase{"longest period", {0, 0}, {0, 0}, MAX, 0, MAX, false},
        ExtremeCase{"shortest period", {0, 0}, {5, 0}, MIN, 5000, MIN, true},
        ExtremeCase{"longest period against saturated elapsed time", {0, 0}, {TMAX, 0}, MAX, MAX, 0, false}), kovtest::PrintedCaseName());

#if defined(__SIZEOF_INT128__)
// The conversion takes a shorter path for readings whose seconds are far
// enough from the ends and whose nanoseconds lie in 0 to 999999999. Around the
// edges of that path, every reading must give what the saturating formula
// gives: seconds * 1000 + nanoseconds / 1000000 (truncating), computed exactly
// and then brought to the nearest end of the range, for the moment itself and
// for the elapsed time against another moment.
long long clamped(__int128 exact)
{
    // Compared in 128 bits before the narrowing, so MAX + 1 becomes MAX and does not wrap round.
    if (exact > MAX) {
        return MAX;
    }
    if (exact < MIN) {
        return MIN;
    }
    return static_cast<long long>(exact);
}

// The cast comes before the multiplication, which could overflow long long. The division truncates
// toward zero, so -999999 ns adds 0 ms, not -1.
long long referenceMilliseconds(const Moment& moment)
{
    return clamped(static_cast<__int128>(moment.seconds) * 1000 + moment.nanoseconds / 1000000);
}

// Saturates twice, first each moment and then their difference. Two different moments that both
// lie below the range therefore count as MIN and are 0 ms apart.
long long referenceElapsed(const Moment& start, const Moment& now)
{
    return clamped(static_cast<__int128>(referenceMilliseconds(now)) - referenceMilliseconds(start));
}

// Starts from the saturated elapsed time, not the exact one, as the clock is expected to do.
long long referenceRemaining(long long period, const Moment& start, const Moment& now)
{
    return clamped(static_cast<__int128>(period) - referenceElapsed(start, now));
}

TEST_F(SimpleClockTest, ReadingsAroundTheShortPathGiveTheSaturatingFormula)
{
    if (sizeof(time_t) < sizeof(long long) || sizeof(long) < sizeof(long long)) {
        GTEST_SKIP() << "seconds of this time_t cannot reach the ends of long long milliseconds";
    }
    // Up to these seconds, 999 ms more still fit: 9223372036854774 s and 999 ms stay below MAX.
    // One second further, the same 999 ms would go past it.
    constexpr long long EDGE = (MAX - 999) / 1000; // the largest seconds of the short path
    // Ordinary readings, which take the shortest path, have seconds below 2^52 and
    // nanoseconds below 2^30, both not negative; around those edges too.
    constexpr long long SECONDS_EDGE = 1LL << 52;
    constexpr long long NANOSECONDS_EDGE = 1LL << 30;
    const long long seconds[] = {0,         1,    -1,       EDGE - 1, EDGE,       EDGE + 1,   -EDGE + 1,
                                 -EDGE,     -EDGE - 1,      MAX / 1000, MIN / 1000, MAX / 1000 + 1,
                                 MIN / 1000 - 1, std::numeric_limits<time_t>::max(), std::numeric_limits<time_t>::min(),
                                 SECONDS_EDGE - 1, SECONDS_EDGE, SECONDS_EDGE + 1, 2 * SECONDS_EDGE};
    // Values just above 2^32 show whether the upper bits count: 2^32 + 999999 ns is 4295 ms, while
    // its lower 32 bits alone would give 0.
    const long long nanoseconds[] = {0,         1,          999999,      1000000,          999999999,
                                     1000000000, -1,        -999999,     -1000000,         -999999999,
                                     -1000000000, 1999999999, -1999999999, std::numeric_limits<long>::max(),
                                     std::numeric_limits<long>::min(), NANOSECONDS_EDGE - 1, NANOSECONDS_EDGE,
                                     (1LL << 32) + 999999, (1LL << 32) + 1000000, 7999999999, 8000000000,
                                     (1LL << 33) - 1};
    // The fourth one is exactly MIN in milliseconds: -9223372036854775 s and -808 ms.
    const Moment others[] = {{0, 0}, {EDGE, 999999999}, {-EDGE, 0}, {MIN / 1000, -808000000},
                             {123456, 987654321}, {SECONDS_EDGE - 1, NANOSECONDS_EDGE - 1}};
    for (const long long second : seconds) {
        for (const long long nanosecond : nanoseconds) {
            const Moment moment{second, nanosecond};
            for (const Moment& other : others) {
                SCOPED_TRACE(::testing::Message() << "moment " << second << " s " << nanosecond << " ns, other "
                                                  << other.seconds << " s " << other.nanoseconds << " ns");
                time.set(toTimespec(other));
                // The period plays no part in the elapsed time, so 0 will do.
                const SimpleClock fromOther(0);
                time.set(toTimespec(moment));
                EXPECT_EQ(fromOther.getElapsedTime(), referenceElapsed(other, moment));
                // Made while the time still stands at the moment, then read at the other one, so
                // each pair is also measured backwards, with a negative or saturated result.
                const SimpleClock fromMoment(0);
                time.set(toTimespec(other));
                EXPECT_EQ(fromMoment.getElapsedTime(), referenceElapsed(moment, other));
            }
        }
    }
}

// The remaining time is the period minus the elapsed time, saturated, and the
// period is over exactly when that is below zero (or the period is 0), also
// where the elapsed time itself saturates or the subtraction would overflow.
TEST_F(SimpleClockTest, RemainingTimeAndPeriodOverGiveTheSaturatingFormula)
{
    if (sizeof(time_t) < sizeof(long long) || sizeof(long) < sizeof(long long)) {
        GTEST_SKIP() << "seconds of this time_t cannot reach the ends of long long milliseconds";
    }
    constexpr long long SECONDS_EDGE = 1LL << 52;
    const Moment starts[] = {{0, 0}, {1000, 500000000}, {SECONDS_EDGE - 1, 999999999}, {SECONDS_EDGE, 0},
                             {-5, 0}, {std::numeric_limits<time_t>::min(), 0}};
    // From 1000.5 s to 1001.500999999 s is 1000 ms after truncation, so a period of 1000 has 0
    // remaining and is not over; the part below a millisecond does not end it.
    const Moment nows[] = {{0, 0},      {1000, 500000000}, {1001, 500000000}, {1001, 500999999},
                           {SECONDS_EDGE - 1, 999999999}, {SECONDS_EDGE, 0}, {0, 1LL << 30},
                           {std::numeric_limits<time_t>::max(), 999999999}};
    const long long periods[] = {0, 1, -1, 1000, -1000, MAX, MIN, MAX - 1, MIN + 1};
    for (const Moment& start : starts) {
        for (const Moment& now : nows) {
            for (const long long period : periods) {
                SCOPED_TRACE(::testing::Message() << "start " << start.seconds << " s " << start.nanoseconds
                                                  << " ns, now " << now.seconds << " s " << now.nanoseconds
                                                  << " ns, period " << period);
                time.set(toTimespec(start));
                const SimpleClock clock(period);
                time.set(toTimespec(now));
                const long long remaining = referenceRemaining(period, start, now);
                EXPECT_EQ(clock.getRemainingTime(), remaining);
                // Period 0 needs its own term. With a start at 1000.5 s and the time set back to
                // 0, 1000500 ms remain, yet the period is over.
                EXPECT_EQ(clock.timeElapsed(), period == 0 || remaining < 0);
            }
        }
    }
}
#endif

// Readings whose seconds and nanoseconds have 32 bits, as a 32-bit time_t
// and long give them (on every target): around the edges of the short path
// (seconds not negative, nanoseconds in 0 to 2^30 - 1) and of the 32-bit
// range, the elapsed and remaining times are what the saturating formula
// gives. Such readings convert exactly within long long, so the formula is
// computed here in long long, the remaining time saturated.
TEST_F(SimpleClockTest, ThirtyTwoBitReadingsGiveTheSaturatingFormula)
{
    constexpr long long LOW = std::numeric_limits<std::int32_t>::min();
    constexpr long long HIGH = std::numeric_limits<std::int32_t>::max();
    const long long seconds[] = {0, 1, -1, 1000, HIGH - 1, HIGH, LOW + 1, LOW};
    const long long nanoseconds[] = {0,          1,         999999,  1000000, 999999999, 1000000000,
                                     (1 << 30) - 1, 1 << 30, -1,      -1000000, HIGH,    LOW};
    const long long periods[] = {0, 1, -1, 1000, MAX, MIN};
    // Each of these moments serves as start and as present time, so the elapsed time is negative
    // in many of the pairs.
    std::vector<Moment> moments;
    for (const long long second : seconds) {
        for (const long long nanosecond : nanoseconds) {
            moments.push_back(Moment{second, nanosecond});
        }
    }
    // Fits easily: even the largest 32-bit seconds give only about 2.1 * 10^12 ms, so neither this
    // sum nor a difference of two can overflow.
    const auto milliseconds = [](const Moment& m) { return m.seconds * 1000 + m.nanoseconds / 1000000; };
    for (const Moment& start : moments) {
        for (const Moment& now : moments) {
            const long long elapsed = milliseconds(now) - milliseconds(start);
            for (const long long period : periods) {
                long long remaining = 0;
                // On overflow the builtin leaves a wrapped value in remaining, which has to be
                // replaced. Subtracting a negative elapsed time can only go past MAX, and a
                // positive one only below MIN: MAX - (-1000) becomes MAX.
                if (__builtin_sub_overflow(period, elapsed, &remaining)) {
                    remaining = elapsed < 0 ? MAX : MIN;
                }
                time.set(toTimespec(start));
                const SimpleClock clock(period);
                time.set(toTimespec(now));
                // ASSERT ends the test at the first mismatch; with 96 moments on each side and 6
                // periods, one error could otherwise be reported thousands of times.
                ASSERT_EQ(clock.getElapsedTime(), elapsed)
                    << "start " << start.seconds << " s " << start.nanoseconds << " ns, now " << now.seconds << " s "
                    << now.nanoseconds << " ns";
                ASSERT_EQ(clock.getRemainingTime(), remaining) << "period " << period << ", elapsed " << elapsed;
                ASSERT_EQ(clock.timeElapsed(), period == 0 || remaining < 0) << "period " << period;
            }
        }
    }
}

// The one test on the real monotonic clock: a short period passes in real time.
TEST(SimpleClockRealTime, ShortPeriodPassesOnTheRealMonotonicClock)
{
    // No VirtualClock object is made in this test. The total is a static count, so only its growth
    // is checked, not its value.
    const unsigned long long readsBefore = virtualclock::VirtualClock::totalMonotonicReads();
    const SimpleClock clock(3);
    // Bounds the loop if the period never ends; the assertion after it then fails instead of the
    // test hanging.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!clock.timeElapsed() && std::chrono::steady_clock::now() < giveUp) {
        // busy-wait: a few milliseconds of real time
    }
    ASSERT_TRUE(clock.timeElapsed());
    // Elapsed time is in whole milliseconds and must exceed 3, so it is at least 4 here. The upper
    // bound is wide because a busy machine may pause the test.
    EXPECT_GE(clock.getElapsedTime(), 4);
    EXPECT_LT(clock.getElapsedTime(), 30000);
    EXPECT_LT(clock.getRemainingTime(), 0);
    EXPECT_GT(virtualclock::VirtualClock::totalMonotonicReads(), readsBefore);
}

} // namespace
