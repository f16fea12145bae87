// Several logic libraries in one host process, as a controller loads them:
// libZorvik.so and libThreshold.so, each carrying its own copy of the
// framework with the framework's API exported. Both are loaded with
// RTLD_LOCAL and with RTLD_GLOBAL, in both orders; instances of both are made
// and cycled side by side, each one's exceptions caught by class, and one
// library is unloaded while the other keeps cycling.
//
// Each library binds every reference to what it defines itself, functions and
// data alike (kov_add_logic links with -Bsymbolic). Were it not so, under
// RTLD_GLOBAL the library loaded second would bind its framework calls,
// vtables and type information to the first one's copy: it would run the
// first one's code (an exception it throws would carry the first library's
// vtable and destructor), and the loader would keep the first library mapped
// after its dlclose. -Bsymbolic-functions alone is not enough: it leaves the
// vtables and type information to the first library.

#include <dlfcn.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <virtualclock/VirtualClock.hpp>
#include "TankFixture.hpp"
#include "Threshold/Keys.hpp"
#include "ThresholdConfig.hpp"
#include "Zorvik/Keys.hpp"
#include "ZorvikConfig.hpp"
#include "kovbase/Exception.hpp"
#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovhelpers/FlutterException.hpp"
#include "kovhost/Manager.hpp"
#include "kovhost/PluginLibrary.hpp"

namespace {

using kovbase::kovlogic::IControlLogic;
using kovbase::kovlogic::LogicConfig;
using kovhost::PluginLibrary;
using Scope = kovhost::PluginLibrary::SymbolScope;
using Logics = std::vector<boost::shared_ptr<IControlLogic>>;

const std::string ZORVIK = KOV_PLUGIN_PATH;
const std::string THRESHOLD = KOV_THRESHOLD_PLUGIN_PATH;

std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool isMapped(const std::string& path)
{
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find(fileNameOf(path)) != std::string::npos;
}

// The file name of the shared object (or program) that holds `address`.
std::string objectHolding(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return "(none)";
    }
    return fileNameOf(info.dli_fname);
}

// Where an exception object's class lives: its vtable, its type information
// and its destructor, as the object itself points to them.
struct ClassHome {
    std::string vtable;
    std::string typeInfo;
    std::string destructor;
};

ClassHome homeOf(const std::exception& exception)
{
    // The Itanium C++ ABI: the object starts with its vtable pointer, which
    // points at the first virtual function (the complete destructor); the
    // type information pointer is the word before it.
    const void* const* vtable = *reinterpret_cast<const void* const* const*>(&exception);
    return {objectHolding(vtable), objectHolding(vtable[-1]), objectHolding(vtable[0])};
}

// One library with its factory and its logics, released in the right order.
struct Loaded {
    Loaded(const std::string& path, Scope scope) : library(std::make_unique<PluginLibrary>(path, scope)) {}
    ~Loaded() { unload(); }

    void unload()
    {
        logics.clear();
        library.reset();
    }

    std::unique_ptr<PluginLibrary> library;
    Logics logics;
};

// The tank of tests/support on Zorvik, a pump on Threshold wired to its own
// host variables, all on one manager.
struct Plant {
    Plant()
    {
        zorviktest::addTankVariables(manager);
        for (const char* name : {"pump.pressure", "pump.motor"}) {
            manager.registry().add(kovbase::makeVariableInfo(name, "T_INT", true, true, true, true, std::string("0"),
                                                             boost::none, boost::none, "", false, 0));
        }
        pump.instances.at(0).section.variables.at(threshold::keys::INPUT_VALUE).input = std::string("pump.pressure");
        pump.instances.at(0).section.variables.at(threshold::keys::OUTPUT_VALUE).output = std::string("pump.motor");
    }

    void setHost(const std::string& name, int value)
    {
        manager.registry().at(name).assign(kovbase::Variant(value), kovbase::VVS_REMOTE_SRV);
    }
    long long host(const std::string& name) { return manager.registry().at(name).getAsDigit(); }

    const LogicConfig tank = zorviktest::tankConfig("10");
    // On at 60, off at 40, on for at least 1 s.
    LogicConfig pump = thresholdtest::makeThresholdConfig({{threshold::keys::SETTING_MIN_ON_TIME, "10"}});
    kovhost::Manager manager;
};

void cycle(const Logics& logics)
{
    for (const auto& logic : logics) {
        logic->callLogic();
    }
}

struct LoadCase {
    Scope scope;
    bool zorvikFirst;
};

std::string caseName(const testing::TestParamInfo<LoadCase>& info)
{
    return std::string(info.param.scope == Scope::GLOBAL ? "Global" : "Local") +
           (info.param.zorvikFirst ? "ZorvikFirst" : "ThresholdFirst");
}

class SeveralPlugins : public testing::TestWithParam<LoadCase> {
protected:
    // Loads both libraries in the case's order and scope.
    void load()
    {
        const LoadCase& c = GetParam();
        first = std::make_unique<Loaded>(c.zorvikFirst ? ZORVIK : THRESHOLD, c.scope);
        second = std::make_unique<Loaded>(c.zorvikFirst ? THRESHOLD : ZORVIK, c.scope);
        zorvik = c.zorvikFirst ? first.get() : second.get();
        threshold = c.zorvikFirst ? second.get() : first.get();
    }

    virtualclock::VirtualClock time{0};
    Plant plant;
    std::unique_ptr<Loaded> first;
    std::unique_ptr<Loaded> second;
    Loaded* zorvik = nullptr;
    Loaded* threshold = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Plugin, SeveralPlugins,
                         testing::Values(LoadCase{Scope::LOCAL, true}, LoadCase{Scope::LOCAL, false},
                                         LoadCase{Scope::GLOBAL, true}, LoadCase{Scope::GLOBAL, false}),
                         caseName);

TEST_P(SeveralPlugins, BothRunSideBySideEachWithItsOwnFactory)
{
    load();
    const auto zorvikFactory = zorvik->library->getLogicFactory();
    const auto thresholdFactory = threshold->library->getLogicFactory();
    EXPECT_EQ(zorvikFactory->getVersion(), zorvik::LOGIC_VERSION);
    EXPECT_EQ(thresholdFactory->getVersion(), threshold::LOGIC_VERSION);
    // A host offers each configuration to every factory: each takes only its own.
    EXPECT_TRUE(zorvikFactory->isSupported(plant.tank));
    EXPECT_FALSE(zorvikFactory->isSupported(plant.pump));
    EXPECT_TRUE(thresholdFactory->isSupported(plant.pump));
    EXPECT_FALSE(thresholdFactory->isSupported(plant.tank));

    zorvik->logics = zorvikFactory->createLogicInstances(plant.tank, plant.manager);
    threshold->logics = thresholdFactory->createLogicInstances(plant.pump, plant.manager);
    cycle(zorvik->logics);
    cycle(threshold->logics);
    plant.setHost("sensor.level", 85);
    plant.setHost("pump.pressure", 70);
    for (long long at = 100; at <= 1100; at += 100) {
        time.setMs(at);
        cycle(zorvik->logics);
        cycle(threshold->logics);
        EXPECT_EQ(plant.host("alarm.level"), 0) << "debounced at " << at;
        EXPECT_EQ(plant.host("pump.motor"), 1) << at;
    }
    time.setMs(1200);
    cycle(zorvik->logics);
    cycle(threshold->logics);
    EXPECT_EQ(plant.host("alarm.level"), 2);
    EXPECT_EQ(plant.manager.registry().getLockCount(), plant.manager.registry().getUnlockCount());
}

// What a global lookup (dlsym with RTLD_DEFAULT) finds: 0 none, 1 the first
// library's entry point, 2 another's; plus 4 when the library it was found in
// stays mapped after its dlclose.
int globalLookupOutcome(Loaded& first, const std::string& firstPath)
{
    dlerror();
    void* const global = dlsym(RTLD_DEFAULT, "getLogicFactory");
    if (global == nullptr) {
        return 0;
    }
    int outcome = objectHolding(global) == fileNameOf(firstPath) ? 1 : 2;
    first.unload();
    if (isMapped(firstPath)) {
        outcome += 4;
    }
    return outcome;
}

TEST_P(SeveralPlugins, EntryPointsAreFoundOnEachLibrarysOwnHandleOnly)
{
    load();
    // Through its own handle each library gives its own factory.
    EXPECT_EQ(zorvik->library->getLogicFactory()->getVersion(), zorvik::LOGIC_VERSION);
    EXPECT_EQ(threshold->library->getLogicFactory()->getVersion(), threshold::LOGIC_VERSION);
    // A global lookup finds the first library's entry point (every logic library
    // defines the same two names), or none with RTLD_LOCAL; and the loader then
    // keeps the library it found loaded for good. So it runs in a child process.
    const std::string firstPath = GetParam().zorvikFirst ? ZORVIK : THRESHOLD;
    const int expected = GetParam().scope == Scope::GLOBAL ? 1 + 4 : 0;
    EXPECT_EXIT(_exit(globalLookupOutcome(*first, firstPath)), testing::ExitedWithCode(expected), "");
}

TEST_P(SeveralPlugins, EachThrowsItsOwnClassesFromItsOwnCode)
{
    load();
    zorvik->logics = zorvik->library->getLogicFactory()->createLogicInstances(plant.tank, plant.manager);
    threshold->logics = threshold->library->getLogicFactory()->createLogicInstances(plant.pump, plant.manager);
    const std::string zorvikFile = fileNameOf(ZORVIK);
    const std::string thresholdFile = fileNameOf(THRESHOLD);

    plant.manager.registry().at("tank1.setting.flutter.mode").assign(kovbase::Variant(7LL), kovbase::VVS_REMOTE_SRV);
    try {
        cycle(zorvik->logics);
        FAIL() << "no exception from Zorvik";
    } catch (const kovbase::LogicException&) {
        FAIL() << "a FlutterException is no LogicException";
    } catch (const kovhelpers::FlutterException& exception) {
        EXPECT_TRUE(std::regex_match(exception.what(),
                                     std::regex(R"(\[[1-9][0-9]*\]: kovhelpers/include/kovhelpers/Flutter\.hpp .+ )"
                                                R"(Unknown flutter mode: 7)")))
            << exception.what();
        const ClassHome home = homeOf(exception);
        EXPECT_EQ(home.vtable, zorvikFile);
        EXPECT_EQ(home.typeInfo, zorvikFile);
        EXPECT_EQ(home.destructor, zorvikFile);
    }

    plant.manager.registry().at("pump1.setting.mode").assign(kovbase::Variant(5LL), kovbase::VVS_REMOTE_SRV);
    try {
        cycle(threshold->logics);
        FAIL() << "no exception from Threshold";
    } catch (const kovhelpers::FlutterException&) {
        FAIL() << "a LogicException is no FlutterException";
    } catch (const kovbase::LogicException& exception) {
        EXPECT_TRUE(std::regex_match(exception.what(),
                                     std::regex(R"(\[[1-9][0-9]*\]: ([^ ]+/)?Threshold/Logic\.cpp .+ )"
                                                R"(Logic Pumps\.pump1: not known Auto/Manual mode: 5)")))
            << exception.what();
        // Both libraries export kovbase::LogicException; this one is Threshold's own.
        const ClassHome home = homeOf(exception);
        EXPECT_EQ(home.vtable, thresholdFile);
        EXPECT_EQ(home.typeInfo, thresholdFile);
        EXPECT_EQ(home.destructor, thresholdFile);
    }

    // And the same class from the other library is that library's own.
    plant.manager.registry().at("tank1.setting.flutter.mode").assign(kovbase::Variant(0LL), kovbase::VVS_REMOTE_SRV);
    plant.manager.registry().at("tank1.setting.mode").assign(kovbase::Variant(2LL), kovbase::VVS_REMOTE_SRV);
    try {
        cycle(zorvik->logics);
        FAIL() << "no exception from Zorvik";
    } catch (const kovbase::LogicException& exception) {
        EXPECT_NE(std::string(exception.what()).find("kovlogics/Zorvik/Logic.cpp"), std::string::npos);
        const ClassHome home = homeOf(exception);
        EXPECT_EQ(home.vtable, zorvikFile);
        EXPECT_EQ(home.typeInfo, zorvikFile);
        EXPECT_EQ(home.destructor, zorvikFile);
    }
    EXPECT_EQ(plant.manager.registry().getLockCount(), plant.manager.registry().getUnlockCount());
}

TEST_P(SeveralPlugins, UnloadingOneLeavesTheOtherCycling)
{
    for (const bool unloadFirst : {true, false}) {
        SCOPED_TRACE(unloadFirst ? "unloading the library loaded first" : "unloading the library loaded second");
        time.setMs(0);
        Plant fresh;
        load();
        zorvik->logics = zorvik->library->getLogicFactory()->createLogicInstances(fresh.tank, fresh.manager);
        threshold->logics = threshold->library->getLogicFactory()->createLogicInstances(fresh.pump, fresh.manager);
        cycle(zorvik->logics);
        cycle(threshold->logics);

        Loaded* gone = unloadFirst ? first.get() : second.get();
        Loaded* kept = unloadFirst ? second.get() : first.get();
        const std::string gonePath = gone == zorvik ? ZORVIK : THRESHOLD;
        gone->unload();
        // Nothing of the other library refers to it, so the loader lets it go.
        EXPECT_FALSE(isMapped(gonePath)) << gonePath << " still mapped after its dlclose";

        if (kept == zorvik) {
            fresh.setHost("sensor.level", 65);
            for (long long at = 100; at <= 1200; at += 100) {
                time.setMs(at);
                cycle(kept->logics);
            }
            EXPECT_EQ(fresh.host("alarm.level"), 1);
        } else {
            fresh.setHost("pump.pressure", 70);
            time.setMs(100);
            cycle(kept->logics);
            EXPECT_EQ(fresh.host("pump.motor"), 1);
            fresh.setHost("pump.pressure", 10);
            time.setMs(1099);
            cycle(kept->logics);
            EXPECT_EQ(fresh.host("pump.motor"), 1) << "on for at least 1 s";
            time.setMs(1100);
            cycle(kept->logics);
            EXPECT_EQ(fresh.host("pump.motor"), 0);
        }
        // A new factory of the kept library still works, and the gone one loads again.
        EXPECT_NO_THROW(kept->library->getLogicFactory()->getVersion());
        kept->unload();
        EXPECT_FALSE(isMapped(ZORVIK));
        EXPECT_FALSE(isMapped(THRESHOLD));
        first.reset();
        second.reset();
    }
}

} // namespace
