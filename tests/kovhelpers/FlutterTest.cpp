/*
 * Checks the generators that the Flutter factory makes, which hold a changed input back for a
 * period. In normal mode a change of input restarts the period, and the input passes once it has
 * stayed the same for longer than that. In minimum period mode a change passes as soon as the
 * running period is over, and then starts a new one. The fixture's VirtualClock supplies the time,
 * so a test first moves it and then calls getValue, which decides the output and may restart the
 * period. Remaining time, clock reads and allocations are checked beside the outputs.
 */
#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../kovbase/ExpectFramed.hpp"
#include "CaseName.hpp"
#include "UnderValgrind.hpp"

#include "AllocationHook.hpp"
#include <virtualclock/VirtualClock.hpp>
#include "kovhelpers/Flutter.hpp"

namespace {

using kovhelpers::FlutterMode;
using Generator = kovhelpers::Flutter<long long>::FlutterImplPtr;

// For tests whose expected values are the same in both modes; a rule of one mode alone has its own
// test.
constexpr FlutterMode BOTH_KINDS[] = {kovhelpers::FM_NORMAL, kovhelpers::FM_MIN_PERIOD};

// The period of the new generator starts at the virtual time of this call, so set the time first
// where the start matters. An exception from the factory passes through to the caller.
Generator makeGenerator(long long period, long long initial, FlutterMode mode)
{
    return kovhelpers::Flutter<long long>().makeFlutter(period, initial, mode);
}

class FlutterTest : public ::testing::Test {
protected:
    // Built before the test body runs, so generators made there start on virtual time. GoogleTest
    // makes a new fixture per test, so moved time does not carry over.
    virtualclock::VirtualClock time{0};
};

// Period 1000, initial value 0, both generators made at 0 ms; after each call the
// remaining time shows where the running period started.
TEST_F(FlutterTest, ExampleTableForBothKinds)
{
    struct Row {
        long long time;
        long long input;
        long long normal;
        long long normalRemaining;
        long long minPeriod;
        long long minPeriodRemaining;
    };
    const Row rows[] = {
        {100, 5, 0, 1000, 0, 900},    // normal: restarted at 100
        {600, 5, 0, 500, 0, 400},     //
        {1050, 5, 0, 50, 5, 1000},    // minimum period: restarted at 1050
        {1150, 5, 5, -50, 5, 900},    //
        {1500, 7, 5, 1000, 5, 550},   // normal: restarted at 1500
        {2200, 8, 5, 1000, 8, 1000},  // both restarted at 2200
        {2600, 8, 5, 600, 8, 600},    //
        {3300, 8, 8, -100, 8, -100},  // minimum period: no restart, input equals the held value
    };
    const Generator normal = makeGenerator(1000, 0, kovhelpers::FM_NORMAL);
    const Generator minPeriod = makeGenerator(1000, 0, kovhelpers::FM_MIN_PERIOD);
    // Each row builds on the state left by the rows before it, so they must stay in order of time.
    // At 1500 the normal generator sees 7 after 5 and restarts, while the other has used 450 of
    // the period begun at 1050 and has 550 left.
    for (const Row& row : rows) {
        SCOPED_TRACE("at " + std::to_string(row.time) + " ms, input " + std::to_string(row.input));
        time.setMs(row.time);
        // getValue comes first because it may change the held value and restart the period; the
        // two checks after it look at what it left behind.
        EXPECT_EQ(normal->getValue(row.input), row.normal);
        EXPECT_EQ(normal->value, row.normal);
        EXPECT_EQ(normal->clock.getRemainingTime(), row.normalRemaining);
        EXPECT_EQ(minPeriod->getValue(row.input), row.minPeriod);
        EXPECT_EQ(minPeriod->value, row.minPeriod);
        EXPECT_EQ(minPeriod->clock.getRemainingTime(), row.minPeriodRemaining);
    }
}

TEST_F(FlutterTest, FactoryMakesTheKindOfTheModeInOneAllocation)
{
    // Without the replaced operator new the count would stand still, and the check for exactly one
    // allocation would fail.
    if (kovtest::underValgrind()) {
        GTEST_SKIP() << "valgrind replaces the program's operator new, which counts the allocations";
    }
    for (const FlutterMode mode : BOTH_KINDS) {
        // Read directly before the factory call, so that nothing but the making of the generator
        // falls between the two readings.
        const std::size_t allocationsBefore = kovtest::allocationCount();
        const Generator generator = makeGenerator(250, 17, mode);
        EXPECT_EQ(kovtest::allocationCount() - allocationsBefore, 1u) << "mode " << mode;
        // Ends the test on an empty pointer, which the lines below would otherwise dereference.
        ASSERT_TRUE(generator);
        EXPECT_EQ(generator->mode, mode);
        EXPECT_EQ(generator->value, 17);
        EXPECT_EQ(generator->clock.getPeriod(), 250);
        EXPECT_EQ(generator->clock.getRemainingTime(), 250);
        // Both casts are tried for each mode: one must succeed and the other must fail, so neither
        // kind may derive from the other.
        const bool normal = dynamic_cast<kovhelpers::details::NormalFlutter<long long>*>(generator.get()) != nullptr;
        const bool minPeriod =
            dynamic_cast<kovhelpers::details::MinPeriodFlutter<long long>*>(generator.get()) != nullptr;
        EXPECT_EQ(normal, mode == kovhelpers::FM_NORMAL);
        EXPECT_EQ(minPeriod, mode == kovhelpers::FM_MIN_PERIOD);
    }
    const Generator normal = makeGenerator(250, 17, kovhelpers::FM_NORMAL);
    // The downcast relies on the loop above, which checked that this mode gives a NormalFlutter.
    // The last input starts as the initial value, so a first input of 17 is no change and does not
    // restart the period.
    EXPECT_EQ(static_cast<kovhelpers::details::NormalFlutter<long long>&>(*normal).lastInput, 17);
}

struct UnknownModeCase {
    // Held as an unsigned number because the values lie outside the named modes; -1 becomes
    // 4294967295, which is also the text expected in the message.
    std::uint32_t mode;
    const char* text;
};

class FlutterUnknownModeTest : public ::testing::TestWithParam<UnknownModeCase> {};

TEST_P(FlutterUnknownModeTest, FactoryRaisesFramedFlutterException)
{
    const UnknownModeCase& c = GetParam();
    try {
        makeGenerator(1000, 0, static_cast<FlutterMode>(c.mode));
        // Reached only if the factory returns. An exception of another type is not caught below,
        // and GoogleTest reports it as a failure.
        FAIL() << "no exception for mode " << c.mode;
    } catch (const kovhelpers::FlutterException& exception) {
        const std::string message = exception.what();
        // The frame is a bracketed number without leading zeros, the source path, the function and
        // then the text. The group captures the function's signature, which is brought to one form
        // before the search because compilers spell it differently. The mode's text goes into the
        // pattern unescaped, so it must hold no special characters; digits are fine.
        const std::regex frame(R"(^\[[1-9][0-9]*\]: kovhelpers/include/kovhelpers/Flutter\.hpp (.+) )"
                               "Unknown flutter mode: " +
                               std::string(c.text) + "$");
        std::smatch match;
        ASSERT_TRUE(std::regex_match(message, match, frame)) << message;
        EXPECT_NE(kovtest::inGccForm(match[1].str()).find("kovhelpers::Flutter<T>::makeFlutter("), std::string::npos)
            << match[1].str();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FlutterUnknownModeTest,
                         ::testing::Values(UnknownModeCase{2, "2"},
                                           UnknownModeCase{static_cast<std::uint32_t>(-1), "4294967295"}),
                         [](const auto& test) { return kovtest::caseName(std::string("mode ") + test.param.text); });

struct NonPositivePeriodCase {
    FlutterMode mode;
    long long period;
};

std::ostream& operator<<(std::ostream& out, const NonPositivePeriodCase& c)
{
    return out << "mode " << c.mode << ", period " << c.period;
}

// WithParamInterface adds the parameter to a fixture that already derives from ::testing::Test;
// TestWithParam would bring in a second Test base.
class FlutterNonPositivePeriodTest : public FlutterTest, public ::testing::WithParamInterface<NonPositivePeriodCase> {};

TEST_P(FlutterNonPositivePeriodTest, EveryInputPassesAtOnce)
{
    const Generator generator = makeGenerator(GetParam().period, 0, GetParam().mode);
    // Holds a repeated value, a return to the initial 0 and the smallest long long. As time stands
    // still after each 5, the inputs 5, 5 and -3 all arrive at 1 ms, and the change to -3 must
    // still pass.
    const long long inputs[] = {0, 5, 5, -3, 7, 0, std::numeric_limits<long long>::min(), 9};
    for (const long long input : inputs) {
        EXPECT_EQ(generator->getValue(input), input);
        EXPECT_EQ(generator->value, input);
        time.advanceMs(input == 5 ? 0 : 1);  // some calls at the same moment
    }
}

INSTANTIATE_TEST_SUITE_P(
    Periods, FlutterNonPositivePeriodTest,
    ::testing::Values(NonPositivePeriodCase{kovhelpers::FM_NORMAL, 0}, NonPositivePeriodCase{kovhelpers::FM_NORMAL, -1},
                      NonPositivePeriodCase{kovhelpers::FM_NORMAL, -1000},
                      NonPositivePeriodCase{kovhelpers::FM_NORMAL, std::numeric_limits<long long>::min()},
                      NonPositivePeriodCase{kovhelpers::FM_MIN_PERIOD, 0},
                      NonPositivePeriodCase{kovhelpers::FM_MIN_PERIOD, -1},
                      NonPositivePeriodCase{kovhelpers::FM_MIN_PERIOD, -1000},
                      NonPositivePeriodCase{kovhelpers::FM_MIN_PERIOD, std::numeric_limits<long long>::min()}), kovtest::PrintedCaseName());

TEST_F(FlutterTest, NormalHoldsForeverWhileTheInputAlternatesFasterThanThePeriod)
{
    const Generator generator = makeGenerator(1000, 0, kovhelpers::FM_NORMAL);
    // Each call brings a different input from the one before, 1 after the initial 0 and then 2 and
    // 1 in turn, so the period restarts every 900 ms and never gets past 1000.
    for (int call = 0; call < 500; ++call) {
        time.advanceMs(900);
        ASSERT_EQ(generator->getValue(call % 2 == 0 ? 1 : 2), 0) << "call " << call;
    }
    // Once the input settles (on 2, the last one) for longer than the period, it passes.
    time.advanceMs(1000);
    // Exactly 1000 ms after the last restart the period is not yet over; it takes one more
    // millisecond.
    EXPECT_EQ(generator->getValue(2), 0);
    time.advanceMs(1);
    EXPECT_EQ(generator->getValue(2), 2);
}

TEST_F(FlutterTest, NormalReturningToTheOutputRestartsThePeriodButChangesNothing)
{
    const Generator generator = makeGenerator(1000, 0, kovhelpers::FM_NORMAL);
    time.setMs(100);
    EXPECT_EQ(generator->getValue(5), 0);
    time.setMs(900);
    // Going back to 0 is a change from the last input 5, although it equals the output. The
    // restart drops the 800 ms that 5 had waited, so 5 has to begin again at 1500 and passes at
    // 2501, not at 1101.
    EXPECT_EQ(generator->getValue(0), 0);
    EXPECT_EQ(generator->clock.getRemainingTime(), 1000);  // restarted at 900
    time.setMs(1500);
    EXPECT_EQ(generator->getValue(5), 0);  // restarted at 1500
    time.setMs(2500);
    EXPECT_EQ(generator->getValue(5), 0);
    time.setMs(2501);
    EXPECT_EQ(generator->getValue(5), 5);
}

TEST_F(FlutterTest, MinPeriodChangesTheOutputAtMostOncePerPeriod)
{
    const long long period = 100;
    const Generator generator = makeGenerator(period, 0, kovhelpers::FM_MIN_PERIOD);
    std::vector<long long> changes;
    long long output = 0;
    // The input differs on every call, so only the period holds changes back. In steps of 7 ms the
    // first moment past 100 is 105, and the following changes come 105 ms apart, at 210, 315 and
    // so on, which gives 47 changes by 5000 ms.
    for (long long now = 0, input = 1; now <= 5000; now += 7, ++input) {
        time.setMs(now);
        const long long next = generator->getValue(input);
        if (next != output) {
            EXPECT_EQ(next, input) << "at " << now << " ms";
            changes.push_back(now);
            output = next;
        }
    }
    ASSERT_GE(changes.size(), 40u);  // a change came through after every period
    EXPECT_GT(changes.front(), period);
    for (std::size_t i = 1; i < changes.size(); ++i) {
        EXPECT_GT(changes[i] - changes[i - 1], period) << "changes at " << changes[i - 1] << " and " << changes[i];
    }
}

TEST_F(FlutterTest, MinPeriodPassesAChangeAtOnceAfterAQuietTime)
{
    const Generator generator = makeGenerator(1000, 0, kovhelpers::FM_MIN_PERIOD);
    time.setMs(1001);
    EXPECT_EQ(generator->getValue(0), 0);  // equal to the held value: no new period
    time.setMs(9000);
    // The period begun at 0 ended long ago and the equal input at 1001 started no other, so 3
    // passes without waiting and starts a new period at 9000.
    EXPECT_EQ(generator->getValue(3), 3);
    EXPECT_EQ(generator->clock.getRemainingTime(), 1000);
}

TEST_F(FlutterTest, UpdatePeriodShorterThanTheElapsedTimeEndsThePeriodAndLongerResumesIt)
{
    for (const FlutterMode mode : BOTH_KINDS) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        // The second mode would otherwise begin at the 1701 ms where the first one ended, and the
        // absolute times below would no longer fit.
        time.setMs(0);
        const Generator generator = makeGenerator(1000, 0, mode);
        EXPECT_EQ(generator->getValue(5), 0);  // normal: restarted at 0
        time.setMs(600);
        generator->clock.updatePeriod(2000);
        EXPECT_EQ(generator->getValue(5), 0);
        generator->clock.updatePeriod(1000);
        EXPECT_EQ(generator->clock.getRemainingTime(), 400);  // no restart on the way
        // 600 ms have run since the start at 0, which is more than 500, so the period is over at
        // once without time moving.
        generator->clock.updatePeriod(500);
        EXPECT_TRUE(generator->clock.timeElapsed());
        EXPECT_EQ(generator->getValue(5), 5);
        // A new period: the next change is held against the longer length again.
        generator->clock.updatePeriod(1000);
        time.setMs(700);
        // The normal generator restarts here at 700 because the input changed; the other already
        // restarted at 600, when 5 passed. At 1500 they have run 800 and 900 ms, and at 1701 they
        // have run 1001 and 1101, so both let 6 through.
        EXPECT_EQ(generator->getValue(6), 5);
        time.setMs(1500);
        EXPECT_EQ(generator->getValue(6), 5);
        time.setMs(1701);
        EXPECT_EQ(generator->getValue(6), 6);
    }
}

// One scripted session per kind and period: changes while the period runs and
// after it is over, equal inputs, calls at the same moment.
struct Step {
    long long advanceMs;
    long long input;
};

// The first number is the time moved before the call, so 0 means a call at the same moment as the
// last one. With a period of 1000, the third 5 arrives at 1120 ms, after the period has run out in
// both modes.
const Step SESSION[] = {{0, 0}, {10, 4}, {10, 4}, {0, 5}, {500, 5}, {600, 5}, {0, 6}, {1200, 6},
                        {1, 7}, {0, 7}, {1500, 7}, {1, 8}, {3000, 8}, {0, 8}, {5, 9}, {2000, 1}};

struct SessionCase {
    FlutterMode mode;
    long long period;
};

std::ostream& operator<<(std::ostream& out, const SessionCase& c)
{
    return out << "mode " << c.mode << ", period " << c.period;
}

class FlutterCostTest : public FlutterTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(FlutterCostTest, GetValueReadsTheClockAtMostTwice)
{
    const Generator generator = makeGenerator(GetParam().period, 0, GetParam().mode);
    unsigned long long most = 0;
    for (const Step& step : SESSION) {
        time.advanceMs(step.advanceMs);
        // Clears the count for each step, so the limit applies to a single getValue call and
        // leaves out the reads made by the factory.
        time.resetReads();
        generator->getValue(step.input);
        EXPECT_LE(time.reads(), 2u) << "input " << step.input;
        most = std::max(most, time.reads());
    }
    // Not asked of the other periods, as a period of 0 is over without a clock read.
    if (GetParam().period > 0) {
        EXPECT_EQ(most, 2u);  // the session reached a call that tests and restarts the period
    }
}

TEST_P(FlutterCostTest, GetValueDoesNotAllocate)
{
    if (kovtest::underValgrind()) {
        GTEST_SKIP() << "valgrind replaces the program's operator new, which counts the allocations";
    }
    const Generator generator = makeGenerator(GetParam().period, 0, GetParam().mode);
    // Taken after the generator is made, so its own allocation is not counted. No assertion may
    // stand inside the loop, since its messages could allocate.
    const std::size_t before = kovtest::allocationCount();
    for (const Step& step : SESSION) {
        time.advanceMs(step.advanceMs);
        generator->getValue(step.input);
    }
    EXPECT_EQ(kovtest::allocationCount(), before);
}

INSTANTIATE_TEST_SUITE_P(Sessions, FlutterCostTest,
                         ::testing::Values(SessionCase{kovhelpers::FM_NORMAL, 1000}, SessionCase{kovhelpers::FM_NORMAL, 0},
                                           SessionCase{kovhelpers::FM_NORMAL, -5},
                                           SessionCase{kovhelpers::FM_MIN_PERIOD, 1000},
                                           SessionCase{kovhelpers::FM_MIN_PERIOD, 0},
                                           SessionCase{kovhelpers::FM_MIN_PERIOD, -5}), kovtest::PrintedCaseName());

} // namespace
