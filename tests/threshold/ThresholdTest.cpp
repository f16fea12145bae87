// The Threshold logic: construction errors, hysteresis, minimum on and off
// times to the millisecond on the virtual clock, manual mode, faulty settings
// at a cycle. Every case runs on the logic linked into this program and on the
// one the real libThreshold.so makes.

#include <limits>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.hpp"

#include <virtualclock/VirtualClock.hpp>
#include "ThresholdHarness.hpp"
#include "Threshold/Keys.hpp"
#include "kovbase/Exception.hpp"

namespace {

using namespace threshold::keys;
using thresholdtest::InitialValues;
using thresholdtest::LogicSource;
using thresholdtest::ThresholdHarness;

// The frame of a message raised by the logic's settings check.
const std::string SETTINGS_FRAME =
    // GCC qualifies the return type in full, clang as written in the class.
    R"(\[[1-9][0-9]*\]: ([^ ]+/)?Threshold/Logic\.cpp (threshold::)?Logic::Settings threshold::Logic::readSettings\(\) const )";

std::string escaped(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

class Threshold : public testing::TestWithParam<LogicSource> {
protected:
    virtualclock::VirtualClock time{0};
};

INSTANTIATE_TEST_SUITE_P(Logic, Threshold, testing::Values(LogicSource::Static, LogicSource::Plugin),
                         thresholdtest::logicSourceName);

// --- construction --------------------------------------------------------

struct FaultySetting {
    InitialValues initial;
    const char* text; // the site's own text
};

class FaultySettings : public testing::TestWithParam<FaultySetting> {};

INSTANTIATE_TEST_SUITE_P(
    Threshold, FaultySettings,
    testing::Values(
        FaultySetting{{{SETTING_OFF_THRESHOLD, "60"}},
                      "Logic Pumps.pump1: setting.off.threshold 60 is not below setting.on.threshold 60"},
        FaultySetting{{{SETTING_OFF_THRESHOLD, "80"}},
                      "Logic Pumps.pump1: setting.off.threshold 80 is not below setting.on.threshold 60"},
        FaultySetting{{{SETTING_MIN_ON_TIME, "-1"}}, "Logic Pumps.pump1: setting.min.on.time -1 is negative"},
        FaultySetting{{{SETTING_MIN_OFF_TIME, "-5"}}, "Logic Pumps.pump1: setting.min.off.time -5 is negative"},
        FaultySetting{{{SETTING_MODE, "2"}}, "Logic Pumps.pump1: not known Auto/Manual mode: 2"},
        FaultySetting{{{SETTING_MODE, "-1"}}, "Logic Pumps.pump1: not known Auto/Manual mode: -1"},
        FaultySetting{{{SETTING_MANUAL_VALUE, "2"}},
                      "Logic Pumps.pump1: setting.manual.value 2 is neither 0 (off) nor 1 (on)"},
        // The first faulty setting is the one reported.
        FaultySetting{{{SETTING_OFF_THRESHOLD, "70"}, {SETTING_MODE, "3"}},
                      "Logic Pumps.pump1: setting.off.threshold 70 is not below setting.on.threshold 60"}),
    [](const testing::TestParamInfo<FaultySetting>& test) { return kovtest::caseName(test.param.text); });

TEST_P(FaultySettings, FailConstructionWithTheFramedMessage)
{
    for (const LogicSource source : {LogicSource::Static, LogicSource::Plugin}) {
        // The exception's code lies in the library: it stays loaded until the handler is done.
        const std::unique_ptr<kovhost::PluginLibrary> library =
            source == LogicSource::Plugin ? std::make_unique<kovhost::PluginLibrary>(KOV_THRESHOLD_PLUGIN_PATH)
                                          : nullptr;
        const auto config = thresholdtest::makeThresholdConfig(GetParam().initial);
        kovhost::Manager manager;
        try {
            if (library) {
                library->getLogicFactory()->createLogicInstances(config, manager);
            } else {
                threshold::Logic logic(config.section, config.instances[0], manager, config.header);
            }
            ADD_FAILURE() << "constructed";
        } catch (const kovbase::LogicException& exception) {
            EXPECT_TRUE(std::regex_match(exception.what(), std::regex(SETTINGS_FRAME + escaped(GetParam().text))))
                << exception.what();
        }
    }
}

TEST_P(Threshold, MissingVariableFailsConstructionNamingItsKey)
{
    for (const char* key : {INPUT_VALUE, COUNTER_SWITCH_COUNT}) {
        const auto config = thresholdtest::makeThresholdConfig({}, {}, {key});
        kovhost::Manager manager;
        // The exception's code lies in the library: it stays loaded until the handler is done.
        const std::unique_ptr<kovhost::PluginLibrary> library =
            GetParam() == LogicSource::Plugin ? std::make_unique<kovhost::PluginLibrary>(KOV_THRESHOLD_PLUGIN_PATH)
                                              : nullptr;
        const auto make = [&] {
            if (library) {
                library->getLogicFactory()->createLogicInstances(config, manager);
            } else {
                threshold::Logic logic(config.section, config.instances[0], manager, config.header);
            }
        };
        try {
            make();
            ADD_FAILURE() << "constructed without " << key;
        } catch (const kovbase::VariableNotFoundException& exception) {
            const std::string text =
                "Unable to find instance variable with key = " + std::string(key) + " in logic Pumps (instance: pump1)";
            const std::string message = exception.what();
            ASSERT_GE(message.size(), text.size());
            EXPECT_EQ(message.substr(message.size() - text.size()), text);
        }
    }
}

TEST_P(Threshold, FactoryServesThresholdOfItsVersionOnly)
{
    if (GetParam() == LogicSource::Static) {
        GTEST_SKIP() << "the factory is the plug-in's";
    }
    kovhost::PluginLibrary library(KOV_THRESHOLD_PLUGIN_PATH);
    EXPECT_EQ(library.getKovbaseVersion().major, 1);
    const auto factory = library.getLogicFactory();
    EXPECT_EQ(factory->getVersion(), "1.0.0.0");
    auto config = thresholdtest::makeThresholdHeaderOnly();
    EXPECT_TRUE(factory->isSupported(config));
    config.header.version = "1.0.0.7";
    EXPECT_TRUE(factory->isSupported(config));
    config.header.version = "1.0.1.0";
    EXPECT_FALSE(factory->isSupported(config));
    config.header.version = "1.0.0.0";
    config.header.type = "Zorvik";
    EXPECT_FALSE(factory->isSupported(config));
}

// --- hysteresis ----------------------------------------------------------

TEST_P(Threshold, SwitchesOnAtTheOnThresholdAndOffAtTheOffThreshold)
{
    ThresholdHarness pump(GetParam());
    struct Step {
        long long input;
        long long output;
    };
    // On at 60 and above, off at 40 and below, the band between keeps the state.
    const std::vector<Step> steps = {{50, 0}, {59, 0},  {60, 1},  {50, 1},    {41, 1},  {40, 0},
                                     {59, 0}, {100, 1}, {40, 0}, {-1000, 0}, {61, 1}, {39, 0}};
    long long switches = 0;
    long long previous = 0;
    for (const Step& step : steps) {
        pump.set(INPUT_VALUE, step.input);
        pump.cycle();
        switches += step.output != previous ? 1 : 0;
        previous = step.output;
        EXPECT_EQ(pump.get(OUTPUT_VALUE), step.output) << "input " << step.input;
        EXPECT_EQ(pump.get(COUNTER_DEMAND), step.output) << "input " << step.input;
        EXPECT_EQ(pump.get(COUNTER_HOLD_TIME), 0) << "input " << step.input;
        EXPECT_EQ(pump.get(COUNTER_SWITCH_COUNT), switches) << "input " << step.input;
    }
}

TEST_P(Threshold, ThresholdsAtTheEndsOfTheNumberLine)
{
    constexpr long long MIN = std::numeric_limits<long long>::min();
    constexpr long long MAX = std::numeric_limits<long long>::max();
    ThresholdHarness pump(GetParam(), {{SETTING_ON_THRESHOLD, std::to_string(MAX)},
                                       {SETTING_OFF_THRESHOLD, std::to_string(MIN)}});
    pump.set(INPUT_VALUE, MAX - 1);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 0);
    pump.set(INPUT_VALUE, MAX);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 1);
    pump.set(INPUT_VALUE, MIN + 1);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 1);
    pump.set(INPUT_VALUE, MIN);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 0);
}

// --- minimum times -------------------------------------------------------

TEST_P(Threshold, MinimumTimesHoldTheOutputToTheMillisecond)
{
    // On for at least 1 s, off for at least 0.5 s; the off time counts from construction.
    ThresholdHarness pump(GetParam(), {{SETTING_MIN_ON_TIME, "10"}, {SETTING_MIN_OFF_TIME, "5"}});
    struct Step {
        long long atMs;
        long long input;
        long long output;
        long long demand;
        long long holdTenths; // rounded up
        long long switches;
    };
    const std::vector<Step> steps = {
        {0, 100, 0, 1, 5, 0},     // off for 0 ms of its 500
        {399, 100, 0, 1, 2, 0},   // 101 ms left: 2 tenths
        {400, 100, 0, 1, 1, 0},   // exactly 100 ms left
        {499, 100, 0, 1, 1, 0},   // 1 ms left
        {500, 100, 1, 1, 10, 1},  // off for exactly 500 ms: switches on
        {600, 0, 1, 0, 9, 1},     // demand off, held on
        {1499, 0, 1, 0, 1, 1},    // 1 ms short of 1000 ms on
        {1500, 0, 0, 0, 5, 2},    // on for exactly 1000 ms: switches off
        {1600, 100, 0, 1, 4, 2},  // demand on, held off
        {1999, 100, 0, 1, 1, 2},
        {2000, 100, 1, 1, 10, 3},
        {9000, 100, 1, 1, 0, 3},  // long past: nothing to wait for
        {9000, 0, 0, 0, 5, 4},    // and a change comes through at once
    };
    for (const Step& step : steps) {
        time.setMs(step.atMs);
        pump.set(INPUT_VALUE, step.input);
        pump.cycle();
        EXPECT_EQ(pump.get(OUTPUT_VALUE), step.output) << "at " << step.atMs;
        EXPECT_EQ(pump.get(COUNTER_DEMAND), step.demand) << "at " << step.atMs;
        EXPECT_EQ(pump.get(COUNTER_HOLD_TIME), step.holdTenths) << "at " << step.atMs;
        EXPECT_EQ(pump.get(COUNTER_SWITCH_COUNT), step.switches) << "at " << step.atMs;
    }
}

TEST_P(Threshold, ABlipShorterThanTheMinimumTimeIsSwallowedTheBandKeepsTheDemand)
{
    ThresholdHarness pump(GetParam(), {{SETTING_MIN_ON_TIME, "10"}});
    pump.set(INPUT_VALUE, 70);
    pump.cycle();
    ASSERT_EQ(pump.get(OUTPUT_VALUE), 1);
    // Below the off threshold for 300 ms, then back into the band.
    time.setMs(200);
    pump.set(INPUT_VALUE, 30);
    pump.cycle();
    time.setMs(500);
    pump.set(INPUT_VALUE, 70);
    pump.cycle();
    time.setMs(800);
    pump.set(INPUT_VALUE, 50);
    pump.cycle();
    time.setMs(5000);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 1);
    EXPECT_EQ(pump.get(COUNTER_SWITCH_COUNT), 1);
    // A demand off that outlasts the hold comes through once the hold is over.
    pump.set(INPUT_VALUE, 40);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 0);
}

TEST_P(Threshold, AChangedMinimumTimeAppliesToTheRunningHold)
{
    ThresholdHarness pump(GetParam(), {{SETTING_MIN_ON_TIME, "100"}});
    pump.set(INPUT_VALUE, 70);
    pump.cycle();
    time.setMs(3000);
    pump.set(INPUT_VALUE, 0);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 1);
    EXPECT_EQ(pump.get(COUNTER_HOLD_TIME), 70);
    // Shortened, measured from the same switch: 3000 ms on of 3100, then of 3000.
    pump.set(SETTING_MIN_ON_TIME, 31);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 1);
    EXPECT_EQ(pump.get(COUNTER_HOLD_TIME), 1);
    pump.set(SETTING_MIN_ON_TIME, 30);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 0);
}

TEST_P(Threshold, HugeMinimumTimesSaturateAndHold)
{
    ThresholdHarness pump(GetParam(), {{SETTING_MIN_OFF_TIME, std::to_string(std::numeric_limits<long long>::max())}});
    pump.set(INPUT_VALUE, 100);
    time.setMs(1000LL * 1000 * 1000 * 1000);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 0);
    EXPECT_EQ(pump.get(COUNTER_HOLD_TIME), (std::numeric_limits<long long>::max() - 1000LL * 1000 * 1000 * 1000) / 100 + 1);
}

// --- manual mode and faulty settings at a cycle --------------------------

TEST_P(Threshold, ManualValueDecidesWithinTheMinimumTimes)
{
    ThresholdHarness pump(GetParam(), {{SETTING_MIN_ON_TIME, "10"}, {SETTING_MODE, "1"}, {SETTING_MANUAL_VALUE, "1"}});
    pump.set(INPUT_VALUE, 0); // the thresholds would say off
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 1);
    time.setMs(500);
    pump.set(SETTING_MANUAL_VALUE, 0);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 1) << "the minimum on time holds in manual mode too";
    EXPECT_EQ(pump.get(COUNTER_DEMAND), 0);
    time.setMs(1000);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 0);
    // Back to automatic inside the band: the last demand (manual off) stands.
    pump.set(SETTING_MODE, 0);
    pump.set(INPUT_VALUE, 50);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 0);
    pump.set(INPUT_VALUE, 60);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 1);
}

TEST_P(Threshold, AFaultySettingAtACycleThrowsAndWritesNothing)
{
    ThresholdHarness pump(GetParam());
    pump.set(INPUT_VALUE, 70);
    pump.cycle();
    ASSERT_EQ(pump.get(OUTPUT_VALUE), 1);
    pump.set(SETTING_OFF_THRESHOLD, 65);
    pump.set(SETTING_ON_THRESHOLD, 65);
    pump.set(INPUT_VALUE, 0);
    try {
        pump.cycle();
        FAIL() << "no exception";
    } catch (const kovbase::LogicException& exception) {
        EXPECT_TRUE(std::regex_match(
            exception.what(),
            std::regex(SETTINGS_FRAME + escaped("Logic Pumps.pump1: setting.off.threshold 65 is not below "
                                                "setting.on.threshold 65"))))
            << exception.what();
    }
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 1);
    EXPECT_EQ(pump.get(COUNTER_DEMAND), 1);
    EXPECT_EQ(pump.get(COUNTER_SWITCH_COUNT), 1);
    EXPECT_EQ(pump.manager.registry().getLockCount(), pump.manager.registry().getUnlockCount());
    // Mended, the switch goes on from where it was.
    pump.set(SETTING_OFF_THRESHOLD, 40);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 0);
    EXPECT_EQ(pump.get(COUNTER_SWITCH_COUNT), 2);
}

TEST_P(Threshold, SwitchCountAddsToTheHostsValueAndStopsAtTheTop)
{
    ThresholdHarness pump(GetParam());
    pump.set(COUNTER_SWITCH_COUNT, 41); // e.g. kept by the host across a restart
    pump.set(INPUT_VALUE, 70);
    pump.cycle();
    EXPECT_EQ(pump.get(COUNTER_SWITCH_COUNT), 42);
    pump.set(COUNTER_SWITCH_COUNT, std::numeric_limits<long long>::max());
    pump.set(INPUT_VALUE, 0);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 0);
    EXPECT_EQ(pump.get(COUNTER_SWITCH_COUNT), std::numeric_limits<long long>::max());
}

TEST_P(Threshold, OutputTakesTheTypeOfItsVariable)
{
    ThresholdHarness pump(GetParam(), {}, {{OUTPUT_VALUE, "T_UINT"}, {COUNTER_DEMAND, "T_INT"}});
    pump.set(INPUT_VALUE, 70);
    pump.cycle();
    EXPECT_EQ(pump.variable(OUTPUT_VALUE).getAsUInt(), 1u);
    EXPECT_EQ(pump.variable(COUNTER_DEMAND).getAsInt(), 1);
}

} // namespace
