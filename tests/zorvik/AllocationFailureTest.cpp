// Memory exhausted while Zorvik instances are made or cycled reaches the host
// as std::bad_alloc itself: never as a LogicException that blames a setting,
// never with a mode error cut short where a stream swallowed the failure.
// Each operation runs with each of its allocations failing in turn (the
// allocation hook of tests/support), on the logic linked into this program and
// on the one the real shared object makes; after that it still does what it
// does without a failure.

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <typeinfo>
#include <vector>

#include <boost/core/demangle.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <virtualclock/VirtualClock.hpp>
#include "AllocationHook.hpp"
#include "LogicSource.hpp"
#include "RequireAllocationHook.hpp"
#include "TankFixture.hpp"
#include "Zorvik/Keys.hpp"
#include "Zorvik/Logic.hpp"
#include "ZorvikConfig.hpp"
#include "kovbase/Exception.hpp"
#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovbase/kovlogic/ILogicFactory.hpp"
#include "kovbase/kovlogic/LogicFactory.hpp"
#include "kovhelpers/FlutterException.hpp"
#include "kovhost/Manager.hpp"
#include "kovhost/PluginLibrary.hpp"

namespace {

using kovbase::kovlogic::IControlLogic;
using kovbase::kovlogic::ILogicFactory;
using kovbase::kovlogic::LogicConfig;
using kovtest::LogicSource;
using testing::IsEmpty;
using Logics = std::vector<boost::shared_ptr<IControlLogic>>;

namespace keys = zorvik::keys;

// The factory of the logic linked into this program, made as the plug-in's
// entry point makes its own.
boost::shared_ptr<ILogicFactory> linkedFactory()
{
    const kovbase::kovlogic::LogicCreator creator = [](const LogicConfig::ConfigSection& section,
                                                       const LogicConfig::InstanceDefinition& instance,
                                                       const LogicConfig::HeaderInfo& header,
                                                       kovbase::IKovManager& manager) {
        return boost::shared_ptr<IControlLogic>(boost::make_shared<zorvik::Logic>(section, instance, manager, header));
    };
    return boost::make_shared<kovbase::kovlogic::LogicFactory>(zorvik::Logic::TYPE, zorvik::Logic::VERSION, creator);
}

// The tank ("tank1" on the host's "sensor.level" and "alarm.level", debounced
// for 1 s) and a second instance with a table of ranges, both through one
// factory call.
LogicConfig twoInstances()
{
    LogicConfig config = zorviktest::tankConfig("10");
    config.instances.push_back(zorviktest::makeZorvikInstance(
        "pump2", {{"default", "-1"}, {"[..0]", "0"}, {"[1..100]", "1"}, {"[101..]", "2"}, {"[50..50]", "5"}},
        {{keys::SETTING_FLUTTER_MODE, "1"}}));
    return config;
}

class ZorvikAllocationFailure : public testing::TestWithParam<LogicSource> {
protected:
    void SetUp() override
    {
        KOV_REQUIRE_ALLOCATION_HOOK();
        if (GetParam() == LogicSource::Plugin) {
            library = std::make_unique<kovhost::PluginLibrary>(KOV_PLUGIN_PATH);
            factory = library->getLogicFactory();
        } else {
            factory = linkedFactory();
        }
    }

    // A host with the tank's variables and nothing made on it yet.
    void freshHost()
    {
        logics.clear();
        host = std::make_unique<kovhost::Manager>();
        zorviktest::addTankVariables(*host);
    }

    // The instances of `config`, made on a fresh host with nothing failing.
    void makeInstances(const LogicConfig& config)
    {
        freshHost();
        logics = factory->createLogicInstances(config, *host);
    }

    void setHost(const std::string& name, long long number)
    {
        host->registry().at(name).assign(kovbase::Variant(number), kovbase::VVS_REMOTE_SRV);
    }
    long long getHost(const std::string& name) { return host->registry().at(name).getAsDigit(); }

    virtualclock::VirtualClock time{0};
    // Declared before what it makes: the library is unloaded after everything it made is gone.
    std::unique_ptr<kovhost::PluginLibrary> library;
    boost::shared_ptr<ILogicFactory> factory;
    std::unique_ptr<kovhost::Manager> host;
    Logics logics;
};

void expectOnlyBadAlloc(const kovtest::AllocationSweep& sweep)
{
    EXPECT_GT(sweep.failedAllocations, 0u) << "no allocation failed";
    EXPECT_THAT(sweep.wrongOutcomes, IsEmpty());
    EXPECT_EQ(kovtest::outcomeOf(sweep.lastThrown), "returned");
}

TEST_P(ZorvikAllocationFailure, MakingInstancesThroughTheFactory)
{
    const LogicConfig config = twoInstances();
    Logics made;
    expectOnlyBadAlloc(kovtest::failEachAllocation(
        [&] {
            made.clear();
            freshHost();
        },
        [&] { made = factory->createLogicInstances(config, *host); }));
    made.clear();

    makeInstances(config);
    ASSERT_EQ(logics.size(), 2u);
    setHost("sensor.level", 85);
    logics[0]->callLogic();
    time.advanceMs(1200);
    logics[0]->callLogic();
    EXPECT_EQ(getHost("alarm.level"), 2);
    setHost("pump2.input.value", 50);
    logics[1]->callLogic();
    EXPECT_EQ(getHost("pump2.output.value"), 5);
}

TEST_P(ZorvikAllocationFailure, CyclesOfAFreshInstanceAllocateNothing)
{
    // Everything a cycle needs is made with the instance: no allocation, and
    // so no exhausted memory, can make one of its cycles fail.
    const LogicConfig config = zorviktest::tankConfig("10");
    // From a level of 70 (alarm 1) to 85 (alarm 2), each debounced for 1 s.
    const auto cycles = [&] {
        time.setMs(0);
        setHost("sensor.level", 70);
        logics[0]->callLogic();
        time.setMs(1200);
        logics[0]->callLogic();
        setHost("sensor.level", 85);
        logics[0]->callLogic();
        time.setMs(2400);
        logics[0]->callLogic();
    };
    const kovtest::AllocationSweep sweep = kovtest::failEachAllocation([&] { makeInstances(config); }, cycles);
    EXPECT_EQ(sweep.failedAllocations, 0u);
    EXPECT_THAT(sweep.wrongOutcomes, IsEmpty());
    EXPECT_EQ(kovtest::outcomeOf(sweep.lastThrown), "returned");
    EXPECT_EQ(getHost("alarm.level"), 2);
    EXPECT_EQ(host->registry().getLockCount(), host->registry().getUnlockCount());
}

TEST_P(ZorvikAllocationFailure, CycleThatChangesTheFlutterMode)
{
    // The change makes a new flutter generator; where that fails, the old one
    // stays and the next cycle makes it again.
    const LogicConfig config = zorviktest::tankConfig("10");
    const auto changedInstance = [&] {
        makeInstances(config);
        setHost("sensor.level", 70);
        logics[0]->callLogic();
        host->registry().at("tank1." + std::string(keys::SETTING_FLUTTER_MODE)).assign(kovbase::Variant(1LL),
                                                                                        kovbase::VVS_REMOTE_SRV);
    };
    expectOnlyBadAlloc(kovtest::failEachAllocation(changedInstance, [&] { logics[0]->callLogic(); }));

    changedInstance();
    logics[0]->callLogic();
    EXPECT_EQ(getHost("tank1." + std::string(keys::COUNTER_FLUTTER_VALUE)), 0);
    // The minimum-period kind lets a new value through at once once its period is over.
    time.advanceMs(1200);
    setHost("sensor.level", 85);
    logics[0]->callLogic();
    EXPECT_EQ(getHost("alarm.level"), 2);
    EXPECT_EQ(host->registry().getLockCount(), host->registry().getUnlockCount());
}

// --- the library's own failures -------------------------------------------------

std::string quoteRegex(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// "[" line "]: " file " " a function text matching `function` " ".
std::string frame(const std::string& file, const std::string& function)
{
    return R"(\[[1-9][0-9]*\]: )" + quoteRegex(file) + " " + function + " ";
}

const std::string CONSTRUCTOR = frame("kovlogics/Zorvik/Logic.cpp", R"(zorvik::Logic::Logic\(.+\))");
const std::string CYCLE = frame("kovlogics/Zorvik/Logic.cpp", R"(.*zorvik::Logic::onLogicCall\(bool\))");
const std::string MAKE_FLUTTER = frame("kovhelpers/include/kovhelpers/Flutter.hpp", R"(.+makeFlutter\(.+\).*)");
const std::string LOOKUP =
    frame("kovbase/src/kovlogic/ControlLogicBase.cpp", R"(.+ControlLogicBase::getInstanceVariable\(.+\))");

// When a failure is raised: while the instance is made, or in its first cycle.
enum class Phase { Making, Cycle };

// A Zorvik instance "tank1" that fails with a framed message of the library:
// while one of its allocations fails it throws std::bad_alloc, and otherwise
// exactly its failure, the message whole.
struct Raising {
    const char* label;
    Phase phase;
    LogicConfig::Settings settings;
    zorviktest::InitialValues initial;
    std::map<std::string, long long> changed; // key -> value set on the host after the instance is made
    const std::type_info* exceptionClass;
    std::string message; // a regular expression of the whole message
};

const Raising RAISING[] = {
    {"UnknownAutoManualMode", Phase::Cycle, {{"default", "7"}}, {}, {{keys::SETTING_MODE, 4000000000}},
     &typeid(kovbase::LogicException), CYCLE + quoteRegex("Not known Auto/Manual mode: 4000000000")},
    {"UnknownManualMode", Phase::Cycle, {}, {{keys::SETTING_MODE, "1"}}, {{keys::SETTING_MANUAL_MODE, -2}},
     &typeid(kovbase::LogicException), CYCLE + quoteRegex("Not known Zorvik manual mode: 4294967294")},
    {"UnknownFlutterModeInTheCycle", Phase::Cycle, {}, {}, {{keys::SETTING_FLUTTER_MODE, 3000000000}},
     &typeid(kovhelpers::FlutterException), MAKE_FLUTTER + quoteRegex("Unknown flutter mode: 3000000000")},
    {"UnknownFlutterModeWhenMade", Phase::Making, {}, {{keys::SETTING_FLUTTER_MODE, "3000000000"}}, {},
     &typeid(kovhelpers::FlutterException), MAKE_FLUTTER + quoteRegex("Unknown flutter mode: 3000000000")},
    {"ReversedRange", Phase::Making, {{"[500000..100000]", "1"}}, {}, {}, &typeid(kovbase::LogicException),
     CONSTRUCTOR + quoteRegex("Logic: Zorvik.tank1 KVSetting have wrong format: ([500000..100000], 1): ") +
         CONSTRUCTOR + quoteRegex("Key format error. min span is greater than max")},
    {"KeyOfNoForm", Phase::Making, {{"five-hundred-thousand", "1"}}, {}, {}, &typeid(kovbase::LogicException),
     CONSTRUCTOR + quoteRegex("Logic: Zorvik.tank1 KVSetting have wrong format: (five-hundred-thousand, 1): ") +
         CONSTRUCTOR + quoteRegex("not expected Key format in KVSettings.")},
    {"ValueNoInteger", Phase::Making, {{"5", "fifty-five-thousand"}}, {}, {}, &typeid(kovbase::LogicException),
     CONSTRUCTOR + quoteRegex("Logic: Zorvik.tank1 KVSetting have wrong format: (5, fifty-five-thousand): "
                              "bad lexical cast: source type value could not be interpreted as target")},
    {"DefaultNoInteger", Phase::Making, {{"default", "seventy-seven-thousand"}}, {}, {}, &typeid(kovbase::LogicException),
     CONSTRUCTOR + quoteRegex("KVSetting \"default\" is not an integer: seventy-seven-thousand")},
};

// Whether `thrown` is exactly the case's failure.
testing::AssertionResult isTheFailure(const std::exception_ptr& thrown, const Raising& item)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& exception) {
        if (typeid(exception) != *item.exceptionClass) {
            return testing::AssertionFailure() << "threw " << kovtest::outcomeOf(thrown) << " instead of "
                                               << boost::core::demangle(item.exceptionClass->name());
        }
        if (!std::regex_match(exception.what(), std::regex(item.message))) {
            return testing::AssertionFailure() << "message \"" << exception.what() << "\" does not match "
                                               << item.message;
        }
        return testing::AssertionSuccess();
    } catch (...) {
        return testing::AssertionFailure() << "threw " << kovtest::outcomeOf(thrown);
    }
}

class ZorvikRaisingAllocationFailure : public ZorvikAllocationFailure {
protected:
    // Runs the case's failing operation once.
    void failingOperation(const Raising& item, const LogicConfig& config)
    {
        if (item.phase == Phase::Making) {
            logics = factory->createLogicInstances(config, *host);
        } else {
            logics[0]->callLogic();
        }
    }

    // Sets up what the operation needs: a fresh host, and for a cycle the
    // instance with the case's changes.
    void prepare(const Raising& item, const LogicConfig& config)
    {
        freshHost();
        if (item.phase == Phase::Cycle) {
            logics = factory->createLogicInstances(config, *host);
            for (const auto& [key, value] : item.changed) {
                setHost("tank1." + key, value);
            }
        }
    }
};

TEST_P(ZorvikRaisingAllocationFailure, ComposingTheMessage)
{
    for (const Raising& item : RAISING) {
        SCOPED_TRACE(item.label);
        const LogicConfig config = zorviktest::makeZorvikConfig(item.settings, item.initial);
        const kovtest::AllocationSweep sweep = kovtest::failEachAllocation([&] { prepare(item, config); },
                                                                           [&] { failingOperation(item, config); });
        EXPECT_GT(sweep.failedAllocations, 0u) << "no allocation failed";
        EXPECT_THAT(sweep.wrongOutcomes, IsEmpty());
        EXPECT_TRUE(isTheFailure(sweep.lastThrown, item));

        prepare(item, config);
        std::exception_ptr thrown;
        try {
            failingOperation(item, config);
        } catch (...) {
            thrown = std::current_exception();
        }
        EXPECT_TRUE(isTheFailure(thrown, item));
    }
}

TEST_P(ZorvikRaisingAllocationFailure, MissingVariableWhenMade)
{
    const LogicConfig config = zorviktest::makeZorvikConfig({}, {}, {}, {keys::SETTING_MANUAL_VALUE});
    const kovtest::AllocationSweep sweep = kovtest::failEachAllocation(
        [&] { freshHost(); }, [&] { logics = factory->createLogicInstances(config, *host); });
    EXPECT_GT(sweep.failedAllocations, 0u) << "no allocation failed";
    EXPECT_THAT(sweep.wrongOutcomes, IsEmpty());
    const Raising item{"MissingVariable", Phase::Making, {}, {}, {}, &typeid(kovbase::VariableNotFoundException),
                       LOOKUP + quoteRegex("Unable to find instance variable with key = " +
                                           std::string(keys::SETTING_MANUAL_VALUE) +
                                           " in logic Zorvik (instance: tank1)")};
    EXPECT_TRUE(isTheFailure(sweep.lastThrown, item));
}

INSTANTIATE_TEST_SUITE_P(Sources, ZorvikAllocationFailure,
                         testing::Values(LogicSource::Static, LogicSource::Plugin), kovtest::logicSourceName);
INSTANTIATE_TEST_SUITE_P(Sources, ZorvikRaisingAllocationFailure,
                         testing::Values(LogicSource::Static, LogicSource::Plugin), kovtest::logicSourceName);

} // namespace
