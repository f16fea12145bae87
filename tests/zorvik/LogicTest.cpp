/*
 * Checks how a Zorvik logic is made, cycled and destroyed by what it leaves on the host: variable
 * values, journalled writes, lock counts and exception messages. Timed tests set the virtual clock
 * before the logic exists, then change host variables, move the clock, run a cycle and read the
 * results back. A cycle reads its settings and input, runs the input through the flutter
 * generator, writes two counters, and then derives the output from the filtered or the manual
 * value. The flutter time counts tenths of a second while the clock counts milliseconds, so a
 * setting of 10 is 1000 ms. The generator keeps its state between cycles, so the order of clock
 * and variable changes matters.
 */
#include <cstdint>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../kovbase/ExpectFramed.hpp"
#include <virtualclock/VirtualClock.hpp>
#include "Zorvik/Logic.hpp"
#include "ZorvikHarness.hpp"
#include "kovbase/Exception.hpp"
#include "kovhelpers/FlutterException.hpp"

namespace {

using zorviktest::InitialValues;
using zorviktest::makeZorvikConfig;
using zorviktest::ZorvikHarness;
using Settings = kovbase::kovlogic::LogicConfig::Settings;

constexpr long long MAX = std::numeric_limits<long long>::max();
constexpr long long MIN = std::numeric_limits<long long>::min();

using kovtest::isFramed;

// The function text of the flutter factory, by its form.
const char* const MAKE_FLUTTER =
    R"(.+ kovhelpers::Flutter<T>::makeFlutter\(long long int, T, kovhelpers::FlutterMode\) const \[with T = long long int.*\])";
using kovtest::messageOf;

// ---- construction ----

TEST(ZorvikConstruction, MissingVariableNamesTheFirstMissingKeyInFieldOrder)
{
    // The keys left out of the configuration, and the one key among them that the message must
    // name.
    struct Case {
        std::set<std::string> omit;
        std::string key;
    };
    // The first case leaves out every key, so its answer is the key looked up first. The last one
    // shows that setting.manual.value is looked up before input.value, although the set lists them
    // the other way round.
    const Case cases[] = {
        {{"input.value", "output.value", "setting.mode", "setting.manual.mode", "setting.manual.value",
          "setting.flutter.mode", "setting.flutter.time", "counter.flutter.value", "counter.flutter.time",
          "counter.intermediate.value"},
         "counter.flutter.value"},
        {{"setting.flutter.mode"}, "setting.flutter.mode"},
        {{"input.value", "setting.manual.value"}, "setting.manual.value"},
    };
    for (const Case& c : cases) {
        const auto config = makeZorvikConfig({}, {}, {}, c.omit);
        kovhost::Manager manager;
        const std::string message = messageOf<kovbase::VariableNotFoundException>(
            [&] { zorvik::Logic(config.section, config.instances[0], manager, config.header); });
        EXPECT_TRUE(isFramed(message, "kovbase/src/kovlogic/ControlLogicBase.cpp",
                             R"(kovbase::Variable& kovbase::kovlogic::ControlLogicBase::getInstanceVariable\(.+\))",
                             "Unable to find instance variable with key = " + c.key +
                                 " in logic Zorvik (instance: tank1)"))
            << message;
    }
}

// The mode is narrowed to an unsigned 32-bit number before it is judged, and the message shows the
// narrowed number: -1 is reported as 4294967295, and 4294967298, which is 2^32 + 2, as 2.
TEST(ZorvikConstruction, UnknownFlutterModeFails)
{
    const std::pair<const char*, const char*> cases[] = {{"2", "2"}, {"-1", "4294967295"}, {"4294967298", "2"}};
    for (const auto& c : cases) {
        // Not a structured binding: C++17 lets no lambda capture one.
        const char* const mode = c.first;
        const std::string message = messageOf<kovhelpers::FlutterException>(
            [&] { ZorvikHarness zorvik({}, {{"setting.flutter.mode", mode}}); });
        EXPECT_TRUE(isFramed(message, "kovhelpers/include/kovhelpers/Flutter.hpp", MAKE_FLUTTER,
                             std::string("Unknown flutter mode: ") + c.second))
            << message;
    }
}

TEST(ZorvikConstruction, FlutterModeOfLow32BitsOneIsMinimumPeriod)
{
    // The generator made at construction from 0 holds that value for 1000 ms in
    // the minimum-period kind and then lets a new value through at once; the
    // normal kind waits until the new value has been steady for 1000 ms.
    const std::pair<const char*, long long> cases[] = {{"1", 5}, {"4294967297", 5}, {"0", 0}, {"4294967296", 0}};
    // Both kinds first see input 5 at 500 ms. At 1001 ms the minimum-period kind is past the 1000
    // ms counted from construction and gives 5, while the normal kind has been counting only since
    // 500 ms and still gives 0. The large modes are 2^32 + 1 and 2^32, so they must behave as 1
    // and 0.
    for (const auto& [mode, at1001] : cases) {
        // Made before the harness, so that the period begun in the constructor starts at 0 ms;
        // made anew for each mode, so that no case inherits the time of the one before.
        virtualclock::VirtualClock time{0};
        ZorvikHarness zorvik({}, {{"setting.flutter.mode", mode}, {"setting.flutter.time", "10"}});
        zorvik.set("input.value", 5);
        time.setMs(500);
        zorvik.cycle();
        EXPECT_EQ(zorvik.get("counter.flutter.value"), 0) << "mode " << mode;
        time.setMs(1001);
        zorvik.cycle();
        EXPECT_EQ(zorvik.get("counter.flutter.value"), at1001) << "mode " << mode;
    }
}

TEST(ZorvikConstruction, SettingThatIsNoNumberFails)
{
    // The variable gets a text type so that it can hold "ten" at all. The conversion to a number
    // then fails when the constructor reads it, not when the host stores it.
    const std::string message = messageOf<kovbase::TypeNotSupportedException>(
        [&] { ZorvikHarness zorvik({}, {{"setting.flutter.time", "ten"}}, {{"setting.flutter.time", "T_STRING"}}); });
    EXPECT_NE(message.find("kovbase::Variant to digit conversion problem: ten"), std::string::npos) << message;
}

TEST(ZorvikConstruction, FailuresComeInTheOrderOfTheConstructionSteps)
{
    // Each case removes the fault that stopped the one before it, so the next construction step is
    // the first that can fail. A step moved in the constructor changes the fragment that is found.
    struct Case {
        const char* name;
        InitialValues initial;
        std::set<std::string> omit;
        std::string fragment; // of the message that must leave the constructor
    };
    // The three generator readings hold texts when they are to fail; the
    // settings are always malformed, so the table is never reached unless the
    // steps before it pass.
    const Case cases[] = {
        {"MissingKeyBeforeAnyReading",
         {{"setting.flutter.time", "bad-time"}, {"input.value", "bad-input"}},
         {"setting.flutter.mode"},
         "Unable to find instance variable with key = setting.flutter.mode"},
        {"FlutterTimeReadFirst",
         {{"setting.flutter.time", "bad-time"}, {"input.value", "bad-input"}, {"setting.flutter.mode", "bad-mode"}},
         {},
         "conversion problem: bad-time"},
        {"InputReadSecond",
         {{"input.value", "bad-input"}, {"setting.flutter.mode", "bad-mode"}},
         {},
         "conversion problem: bad-input"},
        {"FlutterModeReadLast", {{"setting.flutter.mode", "bad-mode"}}, {}, "conversion problem: bad-mode"},
        {"GeneratorBeforeTable", {{"setting.flutter.mode", "2"}}, {}, "Unknown flutter mode: 2"},
        {"TableLast", {}, {}, "KVSetting have wrong format: ([5..3], 1)"},
    };
    // Text types let these variables hold words that are no numbers. Texts that are numbers still
    // convert, so the mode "2" is read without trouble and fails only when the generator is made
    // from it.
    const zorviktest::TypeNames texts = {
        {"setting.flutter.time", "T_STRING"}, {"input.value", "T_STRING"}, {"setting.flutter.mode", "T_STRING"}};
    for (const Case& c : cases) {
        // The range [5..3] is malformed because its lower end is above its upper end. It is
        // present in every case, but shows up in the message only of the last one.
        const auto config = makeZorvikConfig({{"[5..3]", "1"}}, c.initial, texts, c.omit);
        kovhost::Manager manager;
        // The steps fail with different exception classes, so their common base is asked for here
        // and the fragment tells the steps apart.
        const std::string message = messageOf<kovbase::Exception>(
            [&] { zorvik::Logic(config.section, config.instances[0], manager, config.header); });
        EXPECT_NE(message.find(c.fragment), std::string::npos) << c.name << ": " << message;
    }
}

// The generator starts out holding the input read by the constructor. If it started from 0
// instead, the value 9 would have to wait out the 1000 ms period and the first cycle would give 0.
TEST(ZorvikConstruction, FirstOutputIsTheInputAtConstruction)
{
    virtualclock::VirtualClock time{0};
    ZorvikHarness zorvik({}, {{"input.value", "9"}, {"setting.flutter.time", "10"}});
    zorvik.cycle();
    EXPECT_EQ(zorvik.get("counter.flutter.value"), 9);
    EXPECT_EQ(zorvik.get("output.value"), 9);
}

TEST(ZorvikConstruction, MadeAndDestroyedWithoutCycleTouchesNoLock)
{
    // Declared ahead of the logic, which keeps using the host until its own end. The logic lives
    // in an inner block, so the counts below cover its destructor too.
    kovhost::Manager manager;
    const auto config = makeZorvikConfig({{"default", "1"}});
    { zorvik::Logic logic(config.section, config.instances[0], manager, config.header); }
    EXPECT_EQ(manager.registry().getLockCount(), 0u);
    EXPECT_EQ(manager.registry().getUnlockCount(), 0u);
}

TEST(ZorvikConstruction, DestroyedWithoutCycleCallsNoHostOperation)
{
    ZorvikHarness zorvik(Settings{{"default", "1"}});
    // Drops what was recorded while the harness was set up, so that whatever the journal holds
    // afterwards comes from the destructor alone.
    zorvik.journal.clear();
    zorvik.logic.reset();
    EXPECT_EQ(zorvik.journal.lines(), std::vector<std::string>{});
}

TEST(ZorvikConstruction, IdentityConstants)
{
    // Written as literals on purpose: KeysTest compares these constants with those in Keys.hpp,
    // and would not notice if both were changed together.
    EXPECT_EQ(zorvik::Logic::TYPE, "Zorvik");
    EXPECT_EQ(zorvik::Logic::VERSION, "0.6.15.1457");
}

// ---- the flutter countdown ----

// The time left as whole tenths: 0 below one tenth, else truncated; remaining
// times of 32 bits divide as 32-bit numbers, longer ones as 64-bit numbers.
TEST(ZorvikFlutterTenths, WholeTenthsOfTheRemainingTimeAndZeroBelowOne)
{
    constexpr long long U32 = std::numeric_limits<std::uint32_t>::max();
    // The cases lie close on both sides of the 32-bit limit, where the width of the division
    // changes, to show that the result does not jump there. 4294967300 must give 42949673; cut to
    // 32 bits it would be 4 and give 0. At the upper end, MAX - 1 and MAX differ only in the part
    // that truncation drops.
    const std::pair<long long, long long> cases[] = {
        {MIN, 0},
        {-1, 0},
        {0, 0},
        {99, 0},
        {100, 1},
        {199, 1},
        {200, 2},
        {3600000, 36000},
        {U32 - 1, 42949672},
        {U32, 42949672},
        {U32 + 1, 42949672},
        {U32 + 5, 42949673},
        {4294967399, 42949673},
        {MAX - 1, MAX / 100},
        {MAX, MAX / 100},
    };
    for (const auto& [remaining, tenths] : cases) {
        EXPECT_EQ(zorvik::flutterTenthsOf(remaining), tenths) << remaining;
    }
}

// ---- the cycle ----

// Every cycle case runs on the statically linked logic and on the one the real
// libZorvik.so makes.
class ZorvikCycle : public testing::TestWithParam<zorviktest::LogicSource> {
protected:
    // GoogleTest makes a new fixture object for each test, so every case starts at 0 ms, and the
    // clock is in place before the test body makes its harness.
    virtualclock::VirtualClock time{0};
};

INSTANTIATE_TEST_SUITE_P(Logic, ZorvikCycle,
                         testing::Values(zorviktest::LogicSource::Static, zorviktest::LogicSource::Plugin),
                         zorviktest::logicSourceName);

TEST_P(ZorvikCycle, AutomaticWithoutFlutterMapsEveryInput)
{
    ZorvikHarness zorvik(GetParam(), Settings{{"default", "7"}, {"5", "50"}});
    // Input 6 has no entry and takes the default 7. The largest input is expected to come out as
    // itself and not as the default. Input 5 comes twice to show that a mapping does not depend on
    // the value before it.
    const std::pair<long long, long long> cases[] = {{5, 50}, {6, 7}, {5, 50}, {MAX, MAX}};
    for (const auto& [input, output] : cases) {
        zorvik.set("input.value", input);
        zorvik.cycle();
        EXPECT_EQ(zorvik.get("output.value"), output) << input;
        // The intermediate value is the one before the table is applied, so it equals the input
        // even where the output is mapped.
        EXPECT_EQ(zorvik.get("counter.intermediate.value"), input);
        EXPECT_EQ(zorvik.get("counter.flutter.value"), input);
        EXPECT_EQ(zorvik.get("counter.flutter.time"), 0);
        time.advanceMs(100);
    }
}

TEST_P(ZorvikCycle, DebounceCountsDownAndFollowsAfterSteadyInput)
{
    ZorvikHarness zorvik(GetParam(), {{"default", "7"}, {"5", "50"}}, {{"setting.flutter.time", "10"}});
    zorvik.cycle();
    EXPECT_EQ(zorvik.get("output.value"), 7); // input 0 at construction maps to the default

    zorvik.set("input.value", 5);
    time.setMs(100);
    zorvik.cycle(); // the change restarts the period at 100 ms
    EXPECT_EQ(zorvik.get("counter.flutter.value"), 0);
    EXPECT_EQ(zorvik.get("counter.flutter.time"), 10);
    EXPECT_EQ(zorvik.get("output.value"), 7);

    // The period runs from 100 ms to 1100 ms. At 150 ms 950 ms are left, shown as 9; at 1001 ms 99
    // ms are left, already shown as 0. At 1100 ms nothing is left, but the old value still holds,
    // because the input must have been steady for more than 1000 ms. A countdown of 0 therefore
    // does not yet mean that the new value is through.
    const std::pair<long long, long long> countdown[] = {{150, 9}, {550, 5}, {1000, 1}, {1001, 0}, {1100, 0}};
    for (const auto& [at, tenths] : countdown) {
        time.setMs(at);
        zorvik.cycle();
        EXPECT_EQ(zorvik.get("counter.flutter.time"), tenths) << at;
        EXPECT_EQ(zorvik.get("output.value"), 7) << at;
        EXPECT_EQ(zorvik.get("counter.intermediate.value"), 0) << at;
    }
    time.setMs(1101); // more than 1000 ms of steady input
    zorvik.cycle();
    EXPECT_EQ(zorvik.get("counter.flutter.value"), 5);
    EXPECT_EQ(zorvik.get("output.value"), 50);
    EXPECT_EQ(zorvik.get("counter.intermediate.value"), 5);
    EXPECT_EQ(zorvik.get("counter.flutter.time"), 0);
}

TEST_P(ZorvikCycle, ManualModesUseTheManualValue)
{
    struct Case {
        long long manualMode;
        long long output;
    };
    // Manual mode 0 passes the manual value 42 on as it is, and mode 1 sends it through the table
    // to 420. Only the low 32 bits count, so 2^32 acts as 0 and 2^32 + 1 as 1.
    const Case cases[] = {{0, 42}, {1, 420}, {4294967296LL, 42}, {4294967297LL, 420}};
    for (const Case& c : cases) {
        // The table also maps the input 5, to 50, so an output wrongly taken from the input could
        // not be mistaken for either manual result.
        ZorvikHarness zorvik(GetParam(), Settings{{"42", "420"}, {"5", "50"}});
        zorvik.set("input.value", 5);
        zorvik.set("setting.mode", 1);
        zorvik.set("setting.manual.mode", c.manualMode);
        zorvik.set("setting.manual.value", 42);
        zorvik.cycle();
        EXPECT_EQ(zorvik.get("output.value"), c.output) << c.manualMode;
        EXPECT_EQ(zorvik.get("counter.intermediate.value"), 42);
        EXPECT_EQ(zorvik.get("counter.flutter.value"), 5) << "the filter still runs on the input";

        zorvik.set("setting.mode", 0); // back to automatic at once
        zorvik.cycle();
        // The filter already held 5 from the manual cycle, so the first automatic cycle has
        // nothing to wait for and maps it to 50.
        EXPECT_EQ(zorvik.get("output.value"), 50);
    }
}

TEST_P(ZorvikCycle, UnknownModesFailAfterBothCountersWereWritten)
{
    struct Case {
        long long mode;
        long long manualMode;
        std::string text;
    };
    // The first two cases pair a bad mode with a valid manual mode, the last two the reverse, so
    // each text can come from one check only. Negative numbers are reported as unsigned 32-bit
    // ones: -2 becomes 4294967294.
    const Case cases[] = {
        {2, 0, "Not known Auto/Manual mode: 2"},
        {-1, 0, "Not known Auto/Manual mode: 4294967295"},
        {1, 7, "Not known Zorvik manual mode: 7"},
        {1, -2, "Not known Zorvik manual mode: 4294967294"},
    };
    for (const Case& c : cases) {
        ZorvikHarness zorvik(GetParam(), Settings{{"default", "7"}});
        // 99 and 98 are marks that no cycle here would write, as the input is 3 and the table
        // gives 7. Finding them afterwards proves that the failed cycle left both variables alone.
        zorvik.set("output.value", 99);
        zorvik.set("counter.intermediate.value", 98);
        zorvik.set("input.value", 3);
        zorvik.set("setting.mode", c.mode);
        zorvik.set("setting.manual.mode", c.manualMode);
        const std::string message = messageOf<kovbase::LogicException>([&] { zorvik.cycle(); });
        EXPECT_TRUE(isFramed(message, "kovlogics/Zorvik/Logic.cpp", R"(virtual void zorvik::Logic::onLogicCall\(bool\))",
                             c.text))
            << message;
        // The counters are written before the modes are judged, so an unknown mode does not stop
        // the filter from taking in the new input.
        EXPECT_EQ(zorvik.get("counter.flutter.value"), 3);
        EXPECT_EQ(zorvik.get("counter.flutter.time"), 0);
        EXPECT_EQ(zorvik.get("output.value"), 99);
        EXPECT_EQ(zorvik.get("counter.intermediate.value"), 98);
    }
}

TEST_P(ZorvikCycle, ReadsAllSixInOrderAndWritesNothingWhenAReadingFails)
{
    // The order in which a cycle reads its variables. It differs from the order of the readings in
    // the constructor, where the flutter time comes first and the flutter mode last.
    const std::vector<std::string> readOrder = {"setting.manual.mode",  "setting.mode", "setting.flutter.mode",
                                                "setting.manual.value", "input.value",  "setting.flutter.time"};
    zorviktest::TypeNames texts;
    for (const std::string& key : readOrder) {
        texts[key] = "T_STRING";
    }
    // The harness is made while the texts are still numbers, so construction passes. With `first`
    // at 2, both mode settings still convert, four later readings would fail, and the message must
    // name setting.flutter.mode.
    for (std::size_t first = 0; first < readOrder.size(); ++first) {
        ZorvikHarness zorvik(GetParam(), {}, {}, texts);
        // From `first` on every reading fails; the message names the first one read.
        for (std::size_t later = first; later < readOrder.size(); ++later) {
            zorvik.variable(readOrder[later])
                .assign(kovbase::Variant(std::string("bad:") + readOrder[later]), kovbase::VVS_REMOTE_SRV);
        }
        const std::string message = messageOf<kovbase::TypeNotSupportedException>([&] { zorvik.cycle(); });
        EXPECT_NE(message.find("conversion problem: bad:" + readOrder[first]), std::string::npos)
            << readOrder[first] << ": " << message;
        // Writes by the logic are journalled with this prefix. An empty list shows that the six
        // readings are finished before the first write, so a cycle that cannot read leaves no
        // half-updated counters behind.
        EXPECT_EQ(zorvik.journal.linesStartingWith("var:"), std::vector<std::string>{}) << readOrder[first];
    }
}

TEST_P(ZorvikCycle, WritesTheCountersThenTheOutputThenTheIntermediate)
{
    struct Case {
        long long mode;
        long long manualMode;
        std::vector<std::string> written;
    };
    const std::vector<std::string> all = {"counter.flutter.value", "counter.flutter.time", "output.value",
                                          "counter.intermediate.value"};
    const std::vector<std::string> countersOnly = {"counter.flutter.value", "counter.flutter.time"};
    // In turn: automatic, manual unmapped, manual mapped, unknown mode, unknown manual mode. The
    // last two stop after the counters.
    const Case cases[] = {{0, 0, all}, {1, 0, all}, {1, 1, all}, {2, 0, countersOnly}, {1, 7, countersOnly}};
    for (const Case& c : cases) {
        ZorvikHarness zorvik(GetParam(), Settings{{"default", "7"}});
        zorvik.set("setting.mode", c.mode);
        zorvik.set("setting.manual.mode", c.manualMode);
        zorvik.journal.clear();
        // Only the two unknown modes throw, and what was written up to that point is the result
        // wanted. Exceptions of other classes are not caught here and fail the test.
        try {
            zorvik.cycle();
        } catch (const kovbase::LogicException&) {
        }
        std::vector<std::string> written;
        for (const std::string& line : zorvik.journal.linesStartingWith("var:tank1.")) {
            const std::string name = line.substr(std::string("var:tank1.").size());
            // A line such as "var:tank1.output.value.setValue(..." has lost its prefix by now;
            // cutting at ".setValue(" leaves "output.value", without the number written.
            written.push_back(name.substr(0, name.find(".setValue(")));
        }
        EXPECT_EQ(written, c.written) << "mode " << c.mode << ", manual mode " << c.manualMode;
    }
}

TEST_P(ZorvikCycle, FlutterModeIsTakenAsItsLow32Bits)
{
    // 4294967297 is 1: the minimum-period kind, made at construction and kept
    // (not made anew) by every cycle that reads the same number.
    ZorvikHarness zorvik(GetParam(), {}, {{"setting.flutter.mode", "4294967297"}, {"setting.flutter.time", "10"}});
    zorvik.set("input.value", 5);
    time.setMs(500);
    zorvik.cycle();
    EXPECT_EQ(zorvik.get("counter.flutter.value"), 0) << "within the period begun at construction";
    time.setMs(1001);
    zorvik.cycle();
    EXPECT_EQ(zorvik.get("counter.flutter.value"), 5) << "the period begun at construction is over";

    // The number differs from the mode of the running generator, so the cycle tries to make a new
    // one. The message gives the low 32 bits of -1, which are 4294967295.
    zorvik.set("setting.flutter.mode", -1);
    const std::string message = messageOf<kovhelpers::FlutterException>([&] { zorvik.cycle(); });
    EXPECT_TRUE(isFramed(message, "kovhelpers/include/kovhelpers/Flutter.hpp", MAKE_FLUTTER, "Unknown flutter mode: 4294967295"))
        << message;
}

TEST_P(ZorvikCycle, ModeAboveThirtyTwoBitsWithLowBitsZeroIsAutomatic)
{
    ZorvikHarness zorvik(GetParam(), Settings{{"5", "50"}});
    zorvik.set("input.value", 5);
    // This is 2^32, whose low 32 bits are 0. Judged as a whole 64-bit number it would be neither
    // known mode, and the cycle would throw.
    zorvik.set("setting.mode", 4294967296LL);
    zorvik.set("setting.manual.mode", 7); // not examined in automatic mode
    zorvik.cycle();
    EXPECT_EQ(zorvik.get("output.value"), 50);
}

TEST_P(ZorvikCycle, RaisingTheFlutterTimeExtendsTheRunningPeriod)
{
    ZorvikHarness zorvik(GetParam(), {}, {{"setting.flutter.time", "10"}});
    zorvik.set("input.value", 5);
    zorvik.cycle(); // period starts at 0
    time.setMs(500);
    // The new length applies to the period already running since 0 ms: 2000 ms less the 500 ms
    // gone by leaves 1500 ms, shown as 15. A restart at this point would show 20.
    zorvik.set("setting.flutter.time", 20);
    zorvik.cycle();
    EXPECT_EQ(zorvik.get("counter.flutter.time"), 15) << "measured from the old start";
    // Here the old length of 1000 ms would long have let the 5 through, so an output of 0 shows
    // that the raised time is in force.
    time.setMs(1500);
    zorvik.cycle();
    EXPECT_EQ(zorvik.get("output.value"), 0);
    time.setMs(2001);
    zorvik.cycle();
    EXPECT_EQ(zorvik.get("output.value"), 5);
}

TEST_P(ZorvikCycle, ChangingTheFlutterKindCarriesTheValueForOnePeriod)
{
    // With a flutter time of 0 the first cycle passes 4 on at once, which gives the old generator
    // a value that can be told from the starting 0 and from the later 8.
    ZorvikHarness zorvik(GetParam(), {}, {{"setting.flutter.time", "0"}});
    zorvik.set("input.value", 4);
    zorvik.cycle();
    EXPECT_EQ(zorvik.get("output.value"), 4);

    zorvik.set("setting.flutter.time", 10);
    zorvik.set("setting.flutter.mode", 1);
    zorvik.set("input.value", 8);
    time.setMs(100);
    zorvik.cycle(); // a new minimum-period generator starts now, holding 4
    EXPECT_EQ(zorvik.get("output.value"), 4);
    EXPECT_EQ(zorvik.get("counter.flutter.time"), 10);
    // Exactly 1000 ms after the new generator began at 100 ms. The period is over only when more
    // than that has passed, so 8 appears one millisecond later.
    time.setMs(1100);
    zorvik.cycle();
    EXPECT_EQ(zorvik.get("output.value"), 4);
    time.setMs(1101);
    zorvik.cycle();
    EXPECT_EQ(zorvik.get("output.value"), 8);
}

TEST_P(ZorvikCycle, InvalidFlutterModeFailsEveryCallAndKeepsTheOldGeneratorUnfed)
{
    ZorvikHarness zorvik(GetParam(), {}, {{"setting.flutter.time", "10"}});
    zorvik.cycle();
    zorvik.set("setting.flutter.mode", 5);
    zorvik.set("input.value", 6);
    // 2000 and 5000 ms are well beyond the 1000 ms period. If a failing call still fed the old
    // generator, the 6 would be due by then, and the valid cycle at 6000 ms would give it at once.
    for (long long at : {100, 2000, 5000}) {
        time.setMs(at);
        const std::string message = messageOf<kovhelpers::FlutterException>([&] { zorvik.cycle(); });
        EXPECT_TRUE(isFramed(message, "kovhelpers/include/kovhelpers/Flutter.hpp", MAKE_FLUTTER, "Unknown flutter mode: 5"))
            << message;
        // The generator is replaced before the counters are written, so a failure there leaves the
        // counter at the value of the last good cycle.
        EXPECT_EQ(zorvik.get("counter.flutter.value"), 0);
    }
    // Valid again: the old normal generator has not seen input 6 yet, so the
    // change restarts its period now.
    zorvik.set("setting.flutter.mode", 0);
    time.setMs(6000);
    zorvik.cycle();
    EXPECT_EQ(zorvik.get("counter.flutter.value"), 0);
    EXPECT_EQ(zorvik.get("counter.flutter.time"), 10);
    time.setMs(7001);
    zorvik.cycle();
    EXPECT_EQ(zorvik.get("counter.flutter.value"), 6);
}

TEST_P(ZorvikCycle, UnreadableManualValueFailsEveryCallAlsoInAutomaticMode)
{
    auto config = makeZorvikConfig({});
    // Changed in the configuration before the harness is made. Construction still succeeds,
    // because the constructor does not read the manual value; the first reading is in the cycle.
    config.instances[0].section.variables.at("setting.manual.value").info.readable = false;
    ZorvikHarness zorvik(GetParam(), config);
    ASSERT_EQ(zorvik.get("setting.mode"), 0) << "automatic mode";
    // The second call shows that the failure comes back each time and is not passed over once it
    // has been reported.
    for (int call = 0; call < 2; ++call) {
        const std::string message = messageOf<kovbase::IsNotReadableException>([&] { zorvik.cycle(); });
        EXPECT_TRUE(isFramed(message, "kovbase/src/Variable.cpp", R"(long long int kovbase::Variable::getAsDigit\(\) const)", "Variable tank1.setting.manual.value is not readable"))
            << message;
        EXPECT_EQ(zorvik.variable("output.value").getWriteCount(), 0u);
    }
}

TEST_P(ZorvikCycle, WritesAreConvertedToEachVariablesType)
{
    // Each written variable gets a different type. The output is the default -1, which an unsigned
    // 32-bit variable holds as 4294967295; the input 4294967301 is 2^32 + 5, so a 32-bit integer
    // keeps 5.
    ZorvikHarness zorvik(GetParam(), {{"default", "-1"}}, {},
                         {{"output.value", "T_UINT"},
                          {"counter.intermediate.value", "T_INT"},
                          {"counter.flutter.value", "T_STRING"},
                          {"counter.flutter.time", "T_ULONGLONGHEX"}});
    zorvik.set("input.value", 4294967301LL); // low 32 bits: 5
    zorvik.cycle();
    EXPECT_EQ(zorvik.variable("output.value").getAsUInt(), 4294967295u);
    EXPECT_EQ(zorvik.variable("counter.intermediate.value").getAsInt(), 5);
    EXPECT_EQ(zorvik.variable("counter.flutter.time").getAsULongLong(), 0u);
    // A text variable stores the long long unchanged.
    EXPECT_EQ(zorvik.variable("counter.flutter.value").getAsLongLong(), 4294967301LL);
}

TEST_P(ZorvikCycle, ExtremeFlutterTimesAreDefined)
{
    {
        // Turning this many tenths into milliseconds does not fit in 64 bits. The countdown of MAX
        // / 100 is the figure for MAX ms left, so the period is expected to stop at that limit and
        // not to wrap into a negative one that would let the 3 through.
        ZorvikHarness zorvik(GetParam(), {}, {{"setting.flutter.time", std::to_string(MAX)}});
        zorvik.set("input.value", 3);
        zorvik.cycle();
        EXPECT_EQ(zorvik.get("counter.flutter.value"), 0);
        EXPECT_EQ(zorvik.get("counter.flutter.time"), MAX / 100);
        time.advanceMs(1000000);
        zorvik.cycle();
        EXPECT_EQ(zorvik.get("counter.flutter.value"), 0);
    }
    {
        // The opposite end must stay negative. A wrap to a positive period would hold back the 3,
        // and a remaining time below zero is shown as 0 in the countdown.
        ZorvikHarness zorvik(GetParam(), {}, {{"setting.flutter.time", std::to_string(MIN)}});
        zorvik.set("input.value", 3);
        zorvik.cycle();
        EXPECT_EQ(zorvik.get("counter.flutter.value"), 3) << "a negative period passes every input at once";
        EXPECT_EQ(zorvik.get("counter.flutter.time"), 0);
    }
}

} // namespace
