// libZorvik.so as a controller uses it: loaded with dlopen, entry points by
// name, logics made through the factory and driven cycle by cycle on the
// virtual clock; exceptions from inside the library caught by their class.

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <virtualclock/VirtualClock.hpp>
#include "TankFixture.hpp"
#include "ZorvikConfig.hpp"
#include "kovbase/Exception.hpp"
#include "kovbase/Variable.hpp"
#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovbase/kovlogic/ILogicFactory.hpp"
#include "kovhelpers/FlutterException.hpp"
#include "kovhost/Manager.hpp"
#include "kovhost/PluginLibrary.hpp"

namespace {

using kovbase::kovlogic::IControlLogic;
using kovbase::kovlogic::LogicConfig;
using zorviktest::makeZorvikHeaderOnly;
using zorviktest::makeZorvikInstance;

const std::string PLUGIN = KOV_PLUGIN_PATH;

// Reads the map afresh at each call, so it can be used before a load and after an unload. It
// matches the file name in whatever directory the library lies.
bool pluginIsMapped()
{
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find("libZorvik.so") != std::string::npos;
}

using zorviktest::addTankVariables;

// The tank of tests/support and a second instance "tank2" that maps everything to 5.
LogicConfig tankConfig(const std::string& flutterTime)
{
    // The qualification is needed: an unqualified call would find this function itself and recurse
    // without end.
    LogicConfig config = zorviktest::tankConfig(flutterTime);
    config.instances.push_back(makeZorvikInstance("tank2", {{"default", "5"}}));
    return config;
}

class Plugin : public testing::Test {
protected:
    // As a fixture member, the clock starts at 0 for each test, is made before the test's library
    // and logics, and is destroyed after them.
    virtualclock::VirtualClock time{0};
};

TEST_F(Plugin, EntryPointsReportTheVersionAndMakeNewFactories)
{
    kovhost::PluginLibrary library(PLUGIN);
    const auto version = library.getKovbaseVersion();
    EXPECT_EQ(version.major, 1);
    EXPECT_EQ(version.minor, 0);
    EXPECT_EQ(version.patch, 0);

    const auto first = library.getLogicFactory();
    const auto second = library.getLogicFactory();
    ASSERT_TRUE(first && second);
    // Each call makes a separate factory object, so a caller that drops one does not affect
    // another.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->getVersion(), "0.6.15.1457");
    EXPECT_EQ(second->getVersion(), "0.6.15.1457");
}

TEST_F(Plugin, FactorySupportsOnlyZorvikOfItsVersion)
{
    kovhost::PluginLibrary library(PLUGIN);
    const auto factory = library.getLogicFactory();
    LogicConfig config = makeZorvikHeaderOnly();
    EXPECT_TRUE(factory->isSupported(config));
    config.header.version = "0.6.15.9";
    EXPECT_TRUE(factory->isSupported(config));
    // The type is compared with regard to case.
    config.header.type = "ZORVIK";
    EXPECT_FALSE(factory->isSupported(config));
    // Starts again from an accepted header, so that the qualifier alone causes the refusal that
    // follows.
    config = makeZorvikHeaderOnly();
    config.header.qualifier = std::string();
    EXPECT_FALSE(factory->isSupported(config));
}

TEST_F(Plugin, LogicsRunAsTheHostDrivesThem)
{
    // Declared first and so destroyed last: the factory and the logics run code of this library up
    // to and including their destructors.
    kovhost::PluginLibrary library(PLUGIN);
    kovhost::Manager manager;
    addTankVariables(manager);
    const LogicConfig config = tankConfig("10");
    {
        const auto factory = library.getLogicFactory();
        ASSERT_TRUE(factory->isSupported(config));
        const std::vector<boost::shared_ptr<IControlLogic>> logics = factory->createLogicInstances(config, manager);
        ASSERT_EQ(logics.size(), 2u);

        auto& sensor = manager.registry().at("sensor.level");
        auto& alarm = manager.registry().at("alarm.level");
        auto cycleAll = [&] {
            for (const auto& logic : logics) {
                logic->callLogic();
            }
        };

        // The first cycle runs at 0 ms, before the sensor changes, and fixes the starting point:
        // no alarm for tank1, and the constant 5 for tank2.
        cycleAll();
        EXPECT_EQ(alarm.getAsUInt(), 0u);
        EXPECT_EQ(manager.registry().at("tank2.output.value").getAsDigit(), 5);

        sensor.assign(kovbase::Variant(85), kovbase::VVS_REMOTE_SRV);
        // The new value is stored at 0 ms, but the first cycle to see it runs at 100. At 1100,
        // exactly 1000 ms later, the alarm is still 0; it becomes 2 in the cycle at 1200.
        for (long long at = 100; at <= 1100; at += 100) { // debounced for 1000 ms
            time.setMs(at);
            cycleAll();
            EXPECT_EQ(alarm.getAsUInt(), 0u) << at;
        }
        time.setMs(1200);
        cycleAll();
        EXPECT_EQ(alarm.getAsUInt(), 2u) << "copied out as the host variable's own type";
        EXPECT_EQ(manager.registry().at("tank1.counter.intermediate.value").getAsDigit(), 85);
        // Equal counts mean that each lock taken during the cycles was released again.
        EXPECT_EQ(manager.registry().getLockCount(), manager.registry().getUnlockCount());
    }
}

// Catching by class across the dlopen boundary needs the program and the library to agree on the
// type information of the exception classes. The test covers a throw from a logic's constructor
// and throws from its cycle.
TEST_F(Plugin, ExceptionsFromInsideTheLibraryAreCaughtByClass)
{
    kovhost::PluginLibrary library(PLUGIN);
    const auto factory = library.getLogicFactory();
    {
        kovhost::Manager manager;
        LogicConfig config = makeZorvikHeaderOnly();
        // The span's lower end 5 is above its upper end 3, so the logic's constructor refuses the
        // key and the exception passes through the factory to this program.
        config.instances.push_back(makeZorvikInstance("tank1", {{"[5..3]", "1"}}));
        try {
            factory->createLogicInstances(config, manager);
            FAIL() << "no exception";
        } catch (const kovbase::LogicException& exception) {
            // The exception object is destroyed when the handler ends, while the library declared
            // outside the try block is still loaded.
            const std::string message = exception.what();
            const std::string text = "Logic: Zorvik.tank1 KVSetting have wrong format: ([5..3], 1): ";
            // Searching backwards from position 0 can match only there, so this checks that the
            // message starts with the bracket.
            EXPECT_EQ(message.rfind("[", 0), 0u) << message;
            EXPECT_NE(message.find("]: kovlogics/Zorvik/Logic.cpp zorvik::Logic::Logic("), std::string::npos) << message;
            EXPECT_NE(message.find(text), std::string::npos) << message;
            EXPECT_NE(message.find("Key format error. min span is greater than max"), std::string::npos);
            // The whole message: the constructor's frame, the entry, then the inner error with its own frame.
            const std::string frame = R"(\[[1-9][0-9]*\]: kovlogics/Zorvik/Logic\.cpp zorvik::Logic::Logic\(.+\) )";
            // regex_match must cover the whole text, so anything extra before, between or after
            // the two frames fails here though the searches above would pass. The frame pattern
            // accepts any positive number, so moved code does not break the test.
            EXPECT_TRUE(std::regex_match(
                message, std::regex(frame + R"(Logic: Zorvik\.tank1 KVSetting have wrong format: \(\[5\.\.3\], 1\): )" +
                                    frame + "Key format error\\. min span is greater than max")))
                << message;
        }
    }
    {
        kovhost::Manager manager;
        LogicConfig config = makeZorvikHeaderOnly();
        config.instances.push_back(makeZorvikInstance("tank1", {}));
        const auto logics = factory->createLogicInstances(config, manager);
        manager.registry().at("tank1.setting.flutter.mode").assign(kovbase::Variant(7LL), kovbase::VVS_REMOTE_SRV);
        EXPECT_THROW(logics.at(0)->callLogic(), kovhelpers::FlutterException);
        // Puts back a mode the logic accepts, so that the next call fails because of setting.mode
        // and not again with a FlutterException.
        manager.registry().at("tank1.setting.flutter.mode").assign(kovbase::Variant(0LL), kovbase::VVS_REMOTE_SRV);
        manager.registry().at("tank1.setting.mode").assign(kovbase::Variant(2LL), kovbase::VVS_REMOTE_SRV);
        try {
            logics.at(0)->callLogic();
            FAIL() << "no exception";
        } catch (const kovbase::Exception& exception) {
            // Caught through the base class, the exception must still be recognisable as its
            // derived class by a run-time cast.
            EXPECT_NE(dynamic_cast<const kovbase::LogicException*>(&exception), nullptr);
            const std::string message = exception.what();
            const std::string text = "Not known Auto/Manual mode: 2";
            // Compares only the end of the message, since a frame stands before it. For a message
            // shorter than the text, the position would wrap and compare would throw, which fails
            // the test too.
            EXPECT_EQ(message.compare(message.size() - text.size(), text.size(), text), 0) << message;
        }
        // The counts must agree even though both calls threw: locks have to be released on the
        // failing path as well.
        EXPECT_EQ(manager.registry().getLockCount(), manager.registry().getUnlockCount());
    }
}

TEST_F(Plugin, LoadRunUnloadRepeatedLeavesNothingBehind)
{
    // Needs the earlier cases of this program to have unloaded the library; otherwise the checks
    // in the loop would prove nothing.
    ASSERT_FALSE(pluginIsMapped());
    for (int round = 0; round < 1000; ++round) {
        {
            kovhost::PluginLibrary library(PLUGIN);
            kovhost::Manager manager;
            addTankVariables(manager);
            const LogicConfig config = tankConfig("1");
            auto factory = library.getLogicFactory();
            auto logics = factory->createLogicInstances(config, manager);
            // Runs through the values 0 to 99, so the rounds do not all take the same path through
            // the tank's mapping.
            manager.registry().at("sensor.level").assign(kovbase::Variant(round % 100), kovbase::VVS_REMOTE_SRV);
            for (int cycle = 0; cycle < 3; ++cycle) {
                // The clock belongs to the fixture and is not reset between rounds: each adds 3 x
                // 60 = 180 ms, and new logics start at an ever later time.
                time.advanceMs(60);
                for (const auto& logic : logics) {
                    logic->callLogic();
                }
            }
            // The logics and the factory go before the library, because destroying them runs code
            // that lies in it.
            logics.clear();
            factory.reset();
        }
        // Stands after the inner block, whose end destroyed the library object. ASSERT ends the
        // test at the first round that leaves the library mapped.
        ASSERT_FALSE(pluginIsMapped()) << "still mapped after dlclose in round " << round;
    }
}

TEST(PluginLoading, MissingLibraryIsAClearError)
{
    try {
        kovhost::PluginLibrary library("/nonexistent/libZorvik.so");
        FAIL() << "loaded";
    } catch (const kovhost::PluginLoadError& error) {
        // Checks the message only up to the colon and space, leaving open the reason that follows.
        EXPECT_NE(std::string(error.what()).find("cannot load the plug-in /nonexistent/libZorvik.so: "), std::string::npos);
    }
}

} // namespace
