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

// The tank's table: levels from 80 up map to 2, 60 to 79 to 1, every other to 0.
inline LogicConfig::Settings tankTable()
{
    return {{"default", "0"}, {"[80..]", "2"}, {"[60..79]", "1"}};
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

// The keys of the six variables the logic reads and of the four it writes.
inline const char* const READ_KEYS[] = {"input.value",          "setting.mode",         "setting.manual.mode",
                                        "setting.manual.value", "setting.flutter.mode", "setting.flutter.time"};
inline const char* const WRITTEN_KEYS[] = {"output.value", "counter.flutter.value", "counter.flutter.time",
                                           "counter.intermediate.value"};

// An instance as a controller runs it, all ten variables bound: each of the
// six it reads copied in from a host variable "<instance>.host.<key>", each of
// the four it writes copied out to one. Everything is a 32-bit integer (T_INT)
// but the output, which is unsigned (T_UINT); the input sits steadily in the
// table's range [5000..5004] (table `settings`), the debounce lasts an hour.
inline LogicConfig::InstanceDefinition addBoundInstance(kovhost::Manager& manager, const std::string& name,
                                                        const LogicConfig::Settings& settings)
{
    const auto add = [&](const char* key, const char* type, const std::string& value) {
        manager.registry().add(kovbase::makeVariableInfo(name + ".host." + key, type, true, true, true, true, value,
                                                         boost::none, boost::none, "", false, 0));
    };
    add("input.value", "T_INT", "5002");
    add("setting.mode", "T_INT", "0");
    add("setting.manual.mode", "T_INT", "0");
    add("setting.manual.value", "T_INT", "0");
    add("setting.flutter.mode", "T_INT", "0");
    add("setting.flutter.time", "T_INT", "36000");
    add("output.value", "T_UINT", "0");
    add("counter.flutter.value", "T_INT", "0");
    add("counter.flutter.time", "T_INT", "0");
    add("counter.intermediate.value", "T_INT", "0");

    zorviktest::TypeNames types;
    for (const char* key : zorviktest::ZORVIK_KEYS) {
        types[key] = "T_INT";
    }
    auto instance = zorviktest::makeZorvikInstance(name, settings, {{"input.value", "5002"}}, types);
    for (const char* key : READ_KEYS) {
        instance.section.variables.at(key).input = name + ".host." + key;
    }
    for (const char* key : WRITTEN_KEYS) {
        instance.section.variables.at(key).output = name + ".host." + key;
    }
    return instance;
}

// The logic of the configuration's first instance, made as the factory makes
// it, linked into this program. `config` and `manager` must outlive it.
inline boost::shared_ptr<zorvik::Logic> makeLogic(const LogicConfig& config, kovhost::Manager& manager)
{
    return boost::make_shared<zorvik::Logic>(config.section, config.instances[0], manager, config.header);
}

} // namespace kovbench
