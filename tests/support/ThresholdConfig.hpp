#pragma once

// Configurations of Threshold instances for tests: one instance definition with
// the eleven variables the logic needs (all T_LONGLONG unless a test says
// otherwise), named "<instance>." + key, with the given initial values.

#include <map>
#include <set>
#include <string>

#include <boost/none.hpp>

#include "Threshold/Keys.hpp"
#include "kovbase/VariableInfo.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"

namespace thresholdtest {

using kovbase::kovlogic::LogicConfig;

// key -> initial value text
using InitialValues = std::map<std::string, std::string>;
// key -> type name (absent: T_LONGLONG)
using TypeNames = std::map<std::string, std::string>;

// Initial values of a working switch: on at 60, off at 40, no minimum times,
// automatic; every other variable 0.
inline InitialValues workingValues()
{
    return {{threshold::keys::SETTING_ON_THRESHOLD, "60"}, {threshold::keys::SETTING_OFF_THRESHOLD, "40"}};
}

// One Threshold instance. `initial` overrides workingValues() key by key; keys
// listed in `omit` are left out.
inline LogicConfig::InstanceDefinition makeThresholdInstance(const std::string& name, const InitialValues& initial = {},
                                                             const TypeNames& types = {},
                                                             const std::set<std::string>& omit = {})
{
    InitialValues values = workingValues();
    for (const auto& [key, text] : initial) {
        values[key] = text;
    }
    LogicConfig::InstanceDefinition instance;
    instance.name = name;
    for (const char* key : threshold::ALL_KEYS) {
        if (omit.count(key) != 0) {
            continue;
        }
        const auto type = types.find(key);
        const auto value = values.find(key);
        const std::string defaultText = value == values.end() ? "0" : value->second;
        instance.section.variables.emplace(
            key, LogicConfig::VariableDefinition(kovbase::makeVariableInfo(
                     name + "." + std::string(key), type == types.end() ? "T_LONGLONG" : type->second, true, true,
                     true, true, defaultText, boost::none, boost::none, "", false, 0)));
    }
    return instance;
}

// A configuration of logic "Pumps" for the Threshold type and version, without instances.
inline LogicConfig makeThresholdHeaderOnly()
{
    LogicConfig config;
    config.header.type = threshold::LOGIC_TYPE;
    config.header.name = "Pumps";
    config.header.version = threshold::LOGIC_VERSION;
    return config;
}

// The configuration of one Threshold instance "pump1".
inline LogicConfig makeThresholdConfig(const InitialValues& initial = {}, const TypeNames& types = {},
                                       const std::set<std::string>& omit = {})
{
    LogicConfig config = makeThresholdHeaderOnly();
    config.instances.push_back(makeThresholdInstance("pump1", initial, types, omit));
    return config;
}

} // namespace thresholdtest
