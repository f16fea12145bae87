// What a host may do from several threads with the real libZorvik.so: cycle
// different instances on one registry at once, change its variables under the
// registry's lock from a thread of its own, and create and destroy instances
// while others cycle. The ThreadSanitizer build (tsan preset) runs this to find
// data races; every build checks that the cycles saw the host's last values.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "ZorvikConfig.hpp"
#include "kovbase/Variant.hpp"
#include "kovbase/VariableInfo.hpp"
#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovbase/kovlogic/ILogicFactory.hpp"
#include "kovhost/HostVariable.hpp"
#include "kovhost/Manager.hpp"
#include "kovhost/PluginLibrary.hpp"

namespace {

using kovbase::kovlogic::IControlLogic;
using kovbase::kovlogic::LogicConfig;
using Logics = std::vector<boost::shared_ptr<IControlLogic>>;

constexpr int INSTANCES = 4;
constexpr int CYCLES = 500;
constexpr int CHANGES = 500;
constexpr int ROUNDS = 40;

// 0..999 map to 1, 1000 and above to 2.
const LogicConfig::Settings SETTINGS = {{"[0..999]", "1"}, {"[1000..]", "2"}};

void addHostVariable(kovhost::Manager& manager, const std::string& name)
{
    manager.registry().add(kovbase::makeVariableInfo(name, "T_LONGLONG", true, true, true, true, std::string("0"),
                                                     boost::none, boost::none, "", false, 0));
}

// Instances PREFIX0.. whose input and output are wired to the host variables
// PREFIXk.in and PREFIXk.out.
LogicConfig wiredConfig(kovhost::Manager& manager, const std::string& prefix, int instances)
{
    LogicConfig config = zorviktest::makeZorvikHeaderOnly();
    for (int k = 0; k < instances; ++k) {
        const std::string name = prefix + std::to_string(k);
        addHostVariable(manager, name + ".in");
        addHostVariable(manager, name + ".out");
        LogicConfig::InstanceDefinition instance = zorviktest::makeZorvikInstance(name, SETTINGS);
        instance.section.variables.at("input.value").input = name + ".in";
        instance.section.variables.at("output.value").output = name + ".out";
        config.instances.push_back(instance);
    }
    return config;
}

long long valueOf(kovhost::Manager& manager, const std::string& name)
{
    return manager.registry().at(name).getAsDigit();
}

TEST(HostThreads, CyclesChangesAndCreationRunConcurrentlyOnOneRegistry)
{
    kovhost::PluginLibrary library(KOV_PLUGIN_PATH);
    kovhost::Manager manager;
    const boost::shared_ptr<kovbase::kovlogic::ILogicFactory> factory = library.getLogicFactory();
    const LogicConfig config = wiredConfig(manager, "tank", INSTANCES);
    const LogicConfig transient = wiredConfig(manager, "pump", 2);
    const LogicConfig otherTransient = wiredConfig(manager, "valve", 2);
    {
        const Logics logics = factory->createLogicInstances(config, manager);
        ASSERT_EQ(logics.size(), static_cast<std::size_t>(INSTANCES));

        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        // One thread per instance, each cycling its own.
        for (int k = 0; k < INSTANCES; ++k) {
            threads.emplace_back([&, k] {
                for (int i = 0; i < CYCLES; ++i) {
                    try {
                        logics[static_cast<std::size_t>(k)]->callLogic();
                    } catch (...) {
                        ++failures;
                    }
                }
            });
        }
        // The host changes every input under the registry's lock, and reads
        // the outputs the same way.
        threads.emplace_back([&] {
            kovbase::IVariableRegistry& registry = manager.registry();
            for (int i = 0; i < CHANGES; ++i) {
                registry.lock();
                for (int k = 0; k < INSTANCES; ++k) {
                    manager.registry()
                        .at("tank" + std::to_string(k) + ".in")
                        .assign(kovbase::Variant(static_cast<long long>(i + 1000)), kovbase::VVS_REMOTE_SRV);
                    (void)valueOf(manager, "tank" + std::to_string(k) + ".out");
                }
                registry.unlock();
            }
        });
        // Instances made, cycled and dropped again while the others run, on
        // two threads at once.
        for (const LogicConfig* made : {&transient, &otherTransient}) {
            threads.emplace_back([&, made] {
                for (int round = 0; round < ROUNDS; ++round) {
                    try {
                        const Logics transientLogics = factory->createLogicInstances(*made, manager);
                        for (const auto& logic : transientLogics) {
                            logic->callLogic();
                        }
                    } catch (...) {
                        ++failures;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(failures.load(), 0);

        // The host's last inputs (1499) reach every output with the next cycle.
        for (int k = 0; k < INSTANCES; ++k) {
            logics[static_cast<std::size_t>(k)]->callLogic();
            EXPECT_EQ(valueOf(manager, "tank" + std::to_string(k) + ".out"), 2) << k;
        }
        EXPECT_EQ(valueOf(manager, "pump0.out"), 1);
        EXPECT_EQ(valueOf(manager, "valve1.out"), 1);
        EXPECT_FALSE(manager.registry().isLocked());
    }
}

} // namespace
