#pragma once

// A Threshold logic on the reference host, either linked into the test program
// or made by the real libThreshold.so: the configuration of instance "pump1",
// the manager and the logic. Tests set the logic's own variables directly and
// run cycles through callLogic, as the host does.

#include <memory>
#include <string>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "Threshold/Logic.hpp"
#include "LogicSource.hpp"
#include "ThresholdConfig.hpp"
#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovhost/HostVariable.hpp"
#include "kovhost/Manager.hpp"
#include "kovhost/PluginLibrary.hpp"

namespace thresholdtest {

using kovtest::LogicSource;
using kovtest::logicSourceName;

// Makes a logic of the configuration's instances through the plug-in's
// factory or directly; throws what the logic's constructor throws.
class ThresholdHarness {
public:
    ThresholdHarness(LogicSource source, const InitialValues& initial = {}, const TypeNames& types = {})
        : library(source == LogicSource::Plugin ? std::make_unique<kovhost::PluginLibrary>(KOV_THRESHOLD_PLUGIN_PATH)
                                                : nullptr),
          config(makeThresholdConfig(initial, types))
    {
        if (library) {
            const auto factory = library->getLogicFactory();
            EXPECT_TRUE(factory->isSupported(config));
            control = factory->createLogicInstances(config, manager).at(0);
        } else {
            logic = boost::make_shared<threshold::Logic>(config.section, config.instances[0], manager, config.header);
            control = logic;
        }
    }

    kovhost::HostVariable& variable(const std::string& key) { return manager.registry().at("pump1." + key); }

    void set(const std::string& key, long long number)
    {
        variable(key).assign(kovbase::Variant(number), kovbase::VVS_REMOTE_SRV);
    }
    long long get(const std::string& key) { return variable(key).getAsDigit(); }

    void cycle() { control->callLogic(); }

    // Declared first: the library is unloaded after everything it made is gone.
    std::unique_ptr<kovhost::PluginLibrary> library;
    LogicConfig config;
    kovhost::Manager manager;
    boost::shared_ptr<threshold::Logic> logic; // the statically linked logic, null for the plug-in's
    boost::shared_ptr<kovbase::kovlogic::IControlLogic> control;
};

} // namespace thresholdtest
