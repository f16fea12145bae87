#pragma once

// A Zorvik logic on the reference host, linked statically: the configuration
// with the ten variables (all T_LONGLONG unless a test says otherwise), the
// manager (journalling the library's calls into the host) and the logic. Tests
// set the logic's own variables directly and run cycles through callLogic, as
// the host does.

#include <map>
#include <memory>
#include <string>
#include <utility>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "Zorvik/Logic.hpp"
#include "LogicSource.hpp"
#include "ZorvikConfig.hpp"
#include "kovhost/HostVariable.hpp"
#include "kovhost/Journal.hpp"
#include "kovhost/Manager.hpp"
#include "kovhost/PluginLibrary.hpp"
#include "kovbase/kovlogic/IControlLogic.hpp"

namespace zorviktest {

using kovtest::LogicSource;
using kovtest::logicSourceName;

// Which logic a harness makes; not default-constructible, so that a braced
// empty first argument always means the settings.
struct MadeBy {
    MadeBy(LogicSource source_) : source(source_) {} // NOLINT: converts on purpose
    LogicSource source;
};

class ZorvikHarness {
public:
    explicit ZorvikHarness(const LogicConfig::Settings& settings, const InitialValues& initial = {},
                           const TypeNames& types = {})
        : ZorvikHarness(MadeBy(LogicSource::Static), settings, initial, types)
    {
    }

    ZorvikHarness(MadeBy madeBy, const LogicConfig::Settings& settings, const InitialValues& initial = {},
                  const TypeNames& types = {})
        : ZorvikHarness(madeBy, makeZorvikConfig(settings, initial, types))
    {
    }

    // A configuration of one instance "tank1" that a test has changed.
    ZorvikHarness(MadeBy madeBy, LogicConfig configuration)
        : library(madeBy.source == LogicSource::Plugin ? std::make_unique<kovhost::PluginLibrary>(KOV_PLUGIN_PATH)
                                                : nullptr),
          config(std::move(configuration))
    {
        if (library) {
            control = library->getLogicFactory()->createLogicInstances(config, manager).at(0);
        } else {
            logic = boost::make_shared<zorvik::Logic>(config.section, config.instances[0], manager, config.header);
            control = logic;
        }
    }

    kovhost::HostVariable& variable(const std::string& key) { return manager.registry().at("tank1." + key); }

    void set(const std::string& key, long long number)
    {
        variable(key).assign(kovbase::Variant(number), kovbase::VVS_REMOTE_SRV);
    }
    long long get(const std::string& key) { return variable(key).getAsDigit(); }

    void cycle() { control->callLogic(); }

    // Declared first: the library is unloaded after everything it made is gone.
    std::unique_ptr<kovhost::PluginLibrary> library;
    LogicConfig config;
    kovhost::Journal journal;
    kovhost::Manager manager{&journal};
    boost::shared_ptr<zorvik::Logic> logic; // the statically linked logic, null for the plug-in's
    boost::shared_ptr<kovbase::kovlogic::IControlLogic> control;
};

} // namespace zorviktest
