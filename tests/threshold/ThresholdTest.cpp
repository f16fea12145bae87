// The Threshold logic on kov::testing: construction errors, hysteresis,
// minimum on and off times to the millisecond on the harness's virtual clock,
// manual mode, faulty settings at a cycle, and the example configuration
// kovsim runs. Every case runs on the logic linked into this program and on
// the one the real libThreshold.so makes.

#include <limits>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.hpp"

#include "Threshold/Keys.hpp"
#include "Threshold/Logic.hpp"
#include "kovbase/Exception.hpp"
#include "kovtesting/Harness.hpp"

namespace {

using namespace threshold::keys;
using kovtesting::Configuration;
using kovtesting::Definition;
using kovtesting::Harness;
using kovtesting::Instance;
using kovtesting::LogicSource;

constexpr long long MIN = std::numeric_limits<long long>::min();
constexpr long long MAX = std::numeric_limits<long long>::max();

// key -> initial value text, key -> type name
using InitialValues = std::map<std::string, std::string>;
using TypeNames = std::map<std::string, std::string>;

// Instance "pump1" of logic "Pumps" with the eleven variables, T_LONGLONG
// unless `types` says otherwise. The initial values are a working switch's
// (on at 60, off at 40, no minimum times, automatic, every other variable 0),
// with `initial` over them; keys in `omit` are left out.
Configuration pumpConfiguration(const InitialValues& initial = {}, const TypeNames& types = {},
                                const std::set<std::string>& omit = {})
{
    InitialValues values = {{SETTING_ON_THRESHOLD, "60"}, {SETTING_OFF_THRESHOLD, "40"}};
    for (const auto& [key, text] : initial) {
        values[key] = text;
    }
    Configuration config(threshold::LOGIC_TYPE, threshold::LOGIC_VERSION, "Pumps");
    auto pump = config.instance("pump1");
    for (const std::string key : threshold::ALL_KEYS) {
        if (omit.count(key) == 0) {
            const auto type = types.find(key);
            const auto value = values.find(key);
            pump.variable(key, Definition(type == types.end() ? "T_LONGLONG" : type->second)
                                   .initial(value == values.end() ? "0" : value->second));
        }
    }
    return config;
}

enum class Made { LINKED, PLUGIN };

LogicSource sourceOf(Made made)
{
    return made == Made::LINKED ? LogicSource::linked<threshold::Logic>()
                                : LogicSource::plugin(KOV_THRESHOLD_PLUGIN_PATH);
}

std::string madeName(const testing::TestParamInfo<Made>& test)
{
    return test.param == Made::LINKED ? "Linked" : "Plugin";
}

// The frame of a message raised by the logic's settings check.
const std::string SETTINGS_FRAME =
    // GCC qualifies the return type in full, clang as written in the class.
    R"(\[[1-9][0-9]*\]: ([^ ]+/)?Threshold/Logic\.cpp (threshold::)?Logic::Settings threshold::Logic::readSettings\(\) const )";

std::string escaped(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

class Threshold : public testing::TestWithParam<Made> {
protected:
    LogicSource source() const { return sourceOf(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Logic, Threshold, testing::Values(Made::LINKED, Made::PLUGIN), madeName);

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
    for (const Made made : {Made::LINKED, Made::PLUGIN}) {
        // The constructor reads the settings' initial values: the variables' defaults.
        Harness harness(sourceOf(made), pumpConfiguration(GetParam().initial));
        const auto failure = harness.failureOf([&] { harness.create(); });
        ASSERT_TRUE(failure) << "constructed";
        EXPECT_EQ(failure->type(), "kovbase::LogicException");
        EXPECT_TRUE(std::regex_match(failure->what(), std::regex(SETTINGS_FRAME + escaped(GetParam().text))))
            << failure->what();
        EXPECT_FALSE(harness.created());
    }
}

TEST_P(Threshold, MissingVariableFailsConstructionNamingItsKey)
{
    for (const char* key : {INPUT_VALUE, COUNTER_SWITCH_COUNT}) {
        Harness harness(source(), pumpConfiguration({}, {}, {key}));
        const auto failure = harness.failureOf([&] { harness.create(); });
        ASSERT_TRUE(failure) << "constructed without " << key;
        EXPECT_TRUE(failure->is<kovbase::VariableNotFoundException>()) << *failure;
        const std::string text =
            "Unable to find instance variable with key = " + std::string(key) + " in logic Pumps (instance: pump1)";
        ASSERT_GE(failure->what().size(), text.size());
        EXPECT_EQ(failure->what().substr(failure->what().size() - text.size()), text);
    }
}

TEST_P(Threshold, FactoryServesThresholdOfItsVersionOnly)
{
    EXPECT_EQ(source().frameworkVersion().major, 1);
    const auto factory = source().factory();
    EXPECT_EQ(factory->getVersion(), "1.0.0.0");
    Configuration config = pumpConfiguration();
    kovbase::kovlogic::LogicConfig::HeaderInfo& header = config.records().header;
    EXPECT_TRUE(factory->isSupported(config.records()));
    header.version = "1.0.0.7";
    EXPECT_TRUE(factory->isSupported(config.records()));
    header.version = "1.0.1.0";
    EXPECT_FALSE(factory->isSupported(config.records()));
    header.version = "1.0.0.0";
    header.type = "Zorvik";
    EXPECT_FALSE(factory->isSupported(config.records()));
}

// --- hysteresis ----------------------------------------------------------

TEST_P(Threshold, SwitchesOnAtTheOnThresholdAndOffAtTheOffThreshold)
{
    Harness harness(source(), pumpConfiguration());
    harness.create();
    Instance& pump = harness.instance();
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
    Harness harness(source(),
                    pumpConfiguration({{SETTING_ON_THRESHOLD, std::to_string(MAX)}, {SETTING_OFF_THRESHOLD, std::to_string(MIN)}}));
    harness.create();
    Instance& pump = harness.instance();
    struct Step {
        long long input;
        long long output;
    };
    for (const Step step : {Step{MAX - 1, 0}, Step{MAX, 1}, Step{MIN + 1, 1}, Step{MIN, 0}}) {
        pump.set(INPUT_VALUE, step.input);
        pump.cycle();
        EXPECT_EQ(pump.get(OUTPUT_VALUE), step.output) << "input " << step.input;
    }
}

// --- minimum times -------------------------------------------------------

TEST_P(Threshold, MinimumTimesHoldTheOutputToTheMillisecond)
{
    // On for at least 1 s, off for at least 0.5 s; the off time counts from construction.
    Harness harness(source(), pumpConfiguration({{SETTING_MIN_ON_TIME, "10"}, {SETTING_MIN_OFF_TIME, "5"}}));
    harness.create();
    Instance& pump = harness.instance();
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
        pump.set(INPUT_VALUE, step.input);
        harness.cycleAt(step.atMs);
        EXPECT_EQ(pump.get(OUTPUT_VALUE), step.output) << "at " << step.atMs;
        EXPECT_EQ(pump.get(COUNTER_DEMAND), step.demand) << "at " << step.atMs;
        EXPECT_EQ(pump.get(COUNTER_HOLD_TIME), step.holdTenths) << "at " << step.atMs;
        EXPECT_EQ(pump.get(COUNTER_SWITCH_COUNT), step.switches) << "at " << step.atMs;
    }
}

TEST_P(Threshold, ABlipShorterThanTheMinimumTimeIsSwallowedTheBandKeepsTheDemand)
{
    Harness harness(source(), pumpConfiguration({{SETTING_MIN_ON_TIME, "10"}}));
    harness.create();
    Instance& pump = harness.instance();
    pump.set(INPUT_VALUE, 70);
    pump.cycle();
    ASSERT_EQ(pump.get(OUTPUT_VALUE), 1);
    // Below the off threshold for 300 ms, then back into the band.
    for (const auto& [atMs, input] : std::vector<std::pair<long long, long long>>{{200, 30}, {500, 70}, {800, 50}}) {
        pump.set(INPUT_VALUE, input);
        harness.cycleAt(atMs);
    }
    harness.cycleAt(5000);
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 1);
    EXPECT_EQ(pump.get(COUNTER_SWITCH_COUNT), 1);
    // A demand off that outlasts the hold comes through once the hold is over.
    pump.set(INPUT_VALUE, 40);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 0);
}

TEST_P(Threshold, AChangedMinimumTimeAppliesToTheRunningHold)
{
    Harness harness(source(), pumpConfiguration({{SETTING_MIN_ON_TIME, "100"}}));
    harness.create();
    Instance& pump = harness.instance();
    pump.set(INPUT_VALUE, 70);
    pump.cycle();
    pump.set(INPUT_VALUE, 0);
    harness.cycleAt(3000);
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
    Harness harness(source(), pumpConfiguration({{SETTING_MIN_OFF_TIME, std::to_string(MAX)}}));
    harness.create();
    Instance& pump = harness.instance();
    pump.set(INPUT_VALUE, 100);
    harness.cycleAt(1000LL * 1000 * 1000 * 1000);
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 0);
    EXPECT_EQ(pump.get(COUNTER_HOLD_TIME), (MAX - 1000LL * 1000 * 1000 * 1000) / 100 + 1);
}

// --- manual mode and faulty settings at a cycle --------------------------

TEST_P(Threshold, ManualValueDecidesWithinTheMinimumTimes)
{
    Harness harness(source(),
                    pumpConfiguration({{SETTING_MIN_ON_TIME, "10"}, {SETTING_MODE, "1"}, {SETTING_MANUAL_VALUE, "1"}}));
    harness.create();
    Instance& pump = harness.instance();
    pump.set(INPUT_VALUE, 0); // the thresholds would say off
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 1);
    pump.set(SETTING_MANUAL_VALUE, 0);
    harness.cycleAt(500);
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 1) << "the minimum on time holds in manual mode too";
    EXPECT_EQ(pump.get(COUNTER_DEMAND), 0);
    harness.cycleAt(1000);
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
    Harness harness(source(), pumpConfiguration());
    harness.create();
    Instance& pump = harness.instance();
    pump.set(INPUT_VALUE, 70);
    pump.cycle();
    ASSERT_EQ(pump.get(OUTPUT_VALUE), 1);
    pump.set(SETTING_OFF_THRESHOLD, 65);
    pump.set(SETTING_ON_THRESHOLD, 65);
    pump.set(INPUT_VALUE, 0);
    const auto failure = harness.failureOf([&] { pump.cycle(); });
    ASSERT_TRUE(failure) << "no exception";
    EXPECT_TRUE(failure->is<kovbase::LogicException>()) << *failure;
    EXPECT_TRUE(std::regex_match(
        failure->what(), std::regex(SETTINGS_FRAME + escaped("Logic Pumps.pump1: setting.off.threshold 65 is not below "
                                                             "setting.on.threshold 65"))))
        << failure->what();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 1);
    EXPECT_EQ(pump.get(COUNTER_DEMAND), 1);
    EXPECT_EQ(pump.get(COUNTER_SWITCH_COUNT), 1);
    EXPECT_EQ(harness.manager().registry().getLockCount(), harness.manager().registry().getUnlockCount());
    // Mended, the switch goes on from where it was.
    pump.set(SETTING_OFF_THRESHOLD, 40);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 0);
    EXPECT_EQ(pump.get(COUNTER_SWITCH_COUNT), 2);
}

TEST_P(Threshold, SwitchCountAddsToTheHostsValueAndStopsAtTheTop)
{
    Harness harness(source(), pumpConfiguration());
    harness.create();
    Instance& pump = harness.instance();
    pump.set(COUNTER_SWITCH_COUNT, 41); // e.g. kept by the host across a restart
    pump.set(INPUT_VALUE, 70);
    pump.cycle();
    EXPECT_EQ(pump.get(COUNTER_SWITCH_COUNT), 42);
    pump.set(COUNTER_SWITCH_COUNT, MAX);
    pump.set(INPUT_VALUE, 0);
    pump.cycle();
    EXPECT_EQ(pump.get(OUTPUT_VALUE), 0);
    EXPECT_EQ(pump.get(COUNTER_SWITCH_COUNT), MAX);
}

TEST_P(Threshold, OutputTakesTheTypeOfItsVariable)
{
    Harness harness(source(), pumpConfiguration({}, {{OUTPUT_VALUE, "T_UINT"}, {COUNTER_DEMAND, "T_INT"}}));
    harness.create();
    Instance& pump = harness.instance();
    pump.set(INPUT_VALUE, 70);
    pump.cycle();
    EXPECT_EQ(pump.variable(OUTPUT_VALUE).getAsUInt(), 1u);
    EXPECT_EQ(pump.variable(COUNTER_DEMAND).getAsInt(), 1);
}

// --- the example configuration -------------------------------------------

TEST_P(Threshold, TheSumpPumpExampleRestsRunsAndRestsForItsMinimumTimes)
{
    // kovsim's configuration file (examples/threshold-logic/sump-pump.json): the
    // level comes from the host variable tank.level, the pump's contactor goes
    // to pump.contactor; on at 80 %, off at 30 %, at least 10 s on, 30 s off.
    Harness harness(source(), Configuration::fromFile(KOV_EXAMPLES_DIR "/threshold-logic/sump-pump.json"));
    harness.create();
    // Cycles every 100 ms from 0 s; a level is set just before the cycle of its step.
    struct Step {
        long long atMs;
        std::optional<long long> level;
        long long contactor; // after the step's cycle
    };
    const std::vector<Step> steps = {
        {1000, 85, 0},   // the level rises past the on threshold ...
        {29900, {}, 0},  // ... but the pump rests 30 s after start-up
        {30000, {}, 1},
        {35000, 20, 1},  // pumped down: it runs on to its 10 s
        {39900, {}, 1},
        {40000, {}, 0},
        {50000, 90, 0},  // refilled: it rests its 30 s first
        {69900, {}, 0},
        {70000, {}, 1},
        {90000, 50, 1},  // in the band: it keeps running
        {100000, 10, 0}, // below the off threshold, after more than 10 s on
    };
    harness.cycle();
    for (const Step& step : steps) {
        harness.runFor(step.atMs - 100 - harness.nowMs(), 100);
        if (step.level) {
            harness.set("tank.level", *step.level);
        }
        harness.cycleAt(step.atMs);
        EXPECT_EQ(harness.get("pump.contactor"), step.contactor) << "at " << step.atMs << " ms";
    }
    EXPECT_EQ(harness.instance("pump").get(COUNTER_SWITCH_COUNT), 4);
}

} // namespace
