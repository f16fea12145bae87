#pragma once

// Configurations of Zorvik instances for tests: one instance definition with
// the ten variables the logic needs (all T_LONGLONG unless a test says
// otherwise), named "<instance>." + key, with the given settings.

#include <map>
#include <set>
#include <string>

#include <boost/none.hpp>

#include "Zorvik/Keys.hpp"
#include "kovbase/VariableInfo.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"

namespace zorviktest {

using kovbase::kovlogic::LogicConfig;

// key -> initial value text (absent: 0)
using InitialValues = std::map<std::string, std::string>;
// key -> type name (absent: T_LONGLONG)
using TypeNames = std::map<std::string, std::string>;

// One Zorvik instance. Keys listed in `omit` are left out.
inline LogicConfig::InstanceDefinition makeZorvikInstance(const std::string& name,
                                                          const LogicConfig::Settings& settings,
                                                          const InitialValues& initial = {},
                                                          const TypeNames& types = {},
                                                          const std::set<std::string>& omit = {})
{
    LogicConfig::InstanceDefinition instance;
    instance.name = name;
    instance.section.settings = settings;
    for (const char* key : zorvik::ALL_KEYS) {
        if (omit.count(key) != 0) {
            continue;
        }
        const auto type = types.find(key);
        const auto value = initial.find(key);
        kovbase::OptionalStringValue defaultText = std::string("0");
        if (value != initial.end()) {
            defaultText = value->second;
        }
        instance.section.variables.emplace(
            key, LogicConfig::VariableDefinition(kovbase::makeVariableInfo(
                     name + "." + std::string(key), type == types.end() ? "T_LONGLONG" : type->second, true, true,
                     true, true, defaultText, boost::none, boost::none, "", false, 0)));
    }
    return instance;
}

// A configuration of logic "Zorvik" for this library's type and version, without instances.
inline LogicConfig makeZorvikHeaderOnly()
{
    LogicConfig config;
    config.header.type = zorvik::LOGIC_TYPE;
    config.header.name = "Zorvik";
    config.header.version = zorvik::LOGIC_VERSION;
    return config;
}

// The configuration of one Zorvik instance "tank1" of logic "Zorvik".
inline LogicConfig makeZorvikConfig(const LogicConfig::Settings& settings, const InitialValues& initial = {},
                                    const TypeNames& types = {}, const std::set<std::string>& omit = {})
{
    LogicConfig config = makeZorvikHeaderOnly();
    config.instances.push_back(makeZorvikInstance("tank1", settings, initial, types, omit));
    return config;
}

} // namespace zorviktest
