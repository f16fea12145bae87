#pragma once

// Zorvik logics on the reference host for the benchmarks.

#include <string>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "Zorvik/Logic.hpp"
#include "ZorvikConfig.hpp"
#include "kovbase/VariableInfo.hpp"
#include "kovhost/Manager.hpp"

namespace kovbench {

using kovbase::kovlogic::LogicConfig;

// A mapping table of `entries` ranges: [10i..10i+4] maps to i, for i from 0.
// The numbers between the ranges are covered by none.
inline LogicConfig::Settings rangeTable(long long entries)
{
    LogicConfig::Settings settings;
    for (long long i = 0; i < entries; ++i) {
        settings["[" + std::to_string(10 * i) + ".." + std::to_string(10 * i + 4) + "]"] = std::to_string(i);
    }
    return settings;
}

// The host of a controller with one tank: a level sensor (T_INT) feeding
// instance "tank1" and an alarm level (T_UINT) receiving its output. The table
// maps levels from 80 up to 2, 60 to 79 to 1 and every other level to 0; the
// input is debounced for one second.
inline void addTankVariables(kovhost::Manager& manager)
{
    manager.registry().add(kovbase::makeVariableInfo("sensor.level", "T_INT", true, true, true, true,
                                                     std::string("0"), boost::none, boost::none, "", false, 0));
    manager.registry().add(kovbase::makeVariableInfo("alarm.level", "T_UINT", true, true, true, true,
                                                     std::string("0"), boost::none, boost::none, "", false, 0));
}

inline LogicConfig tankConfig()
{
    LogicConfig config = zorviktest::makeZorvikHeaderOnly();
    auto tank = zorviktest::makeZorvikInstance("tank1", {{"default", "0"}, {"[80..]", "2"}, {"[60..79]", "1"}},
                                               {{"setting.flutter.time", "10"}});
    tank.section.variables.at("input.value").input = std::string("sensor.level");
    tank.section.variables.at("output.value").output = std::string("alarm.level");
    config.instances.push_back(tank);
    return config;
}

// The logic of the configuration's first instance, made as the factory makes
// it, linked into this program. `config` and `manager` must outlive it.
inline boost::shared_ptr<zorvik::Logic> makeLogic(const LogicConfig& config, kovhost::Manager& manager)
{
    return boost::make_shared<zorvik::Logic>(config.section, config.instances[0], manager, config.header);
}

} // namespace kovbench
