#pragma once

// Zorvik logics on the reference host for the benchmarks.

#include <string>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "Zorvik/Logic.hpp"
#include "TankFixture.hpp"
#include "ZorvikConfig.hpp"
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

// The tank of the plug-in tests: its host variables and its configuration.
using zorviktest::addTankVariables;
inline LogicConfig tankConfig() { return zorviktest::tankConfig("10"); }

// The keys of the six variables the logic reads and of the four it writes.
inline const char* const READ_KEYS[] = {zorvik::keys::INPUT_VALUE,          zorvik::keys::SETTING_MODE,
                                        zorvik::keys::SETTING_MANUAL_MODE,  zorvik::keys::SETTING_MANUAL_VALUE,
                                        zorvik::keys::SETTING_FLUTTER_MODE, zorvik::keys::SETTING_FLUTTER_TIME};
inline const char* const WRITTEN_KEYS[] = {zorvik::keys::OUTPUT_VALUE, zorvik::keys::COUNTER_FLUTTER_VALUE,
                                           zorvik::keys::COUNTER_FLUTTER_TIME,
                                           zorvik::keys::COUNTER_INTERMEDIATE_VALUE};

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
    for (const char* key : zorvik::ALL_KEYS) {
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
