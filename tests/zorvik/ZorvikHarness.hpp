#pragma once

// A Zorvik logic on the reference host, linked statically: the configuration
// with the ten variables (all T_LONGLONG unless a test says otherwise), the
// manager and the logic. Tests set the logic's own variables directly and run
// cycles through callLogic, as the host does.

#include <map>
#include <memory>
#include <string>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "Zorvik/Logic.hpp"
#include "kovbase/VariableInfo.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"
#include "kovhost/HostVariable.hpp"
#include "kovhost/Manager.hpp"

namespace zorviktest {

using kovbase::kovlogic::LogicConfig;

inline const char* const ZORVIK_KEYS[] = {
    "input.value",          "output.value",          "setting.mode",          "setting.manual.mode",
    "setting.manual.value", "setting.flutter.mode",  "setting.flutter.time",  "counter.flutter.value",
    "counter.flutter.time", "counter.intermediate.value",
};

// key -> initial value text (absent: 0)
using InitialValues = std::map<std::string, std::string>;
// key -> type name (absent: T_LONGLONG)
using TypeNames = std::map<std::string, std::string>;

// The configuration of one Zorvik instance "tank1" of logic "Zorvik". Variable
// names are "tank1." + key. Keys listed in `omit` are left out.
inline LogicConfig makeZorvikConfig(const LogicConfig::Settings& settings, const InitialValues& initial = {},
                                    const TypeNames& types = {}, const std::set<std::string>& omit = {})
{
    LogicConfig config;
    config.header.type = "Zorvik";
    config.header.name = "Zorvik";
    config.header.version = "0.6.15.1457";
    LogicConfig::InstanceDefinition instance;
    instance.name = "tank1";
    instance.section.settings = settings;
    for (const char* key : ZORVIK_KEYS) {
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
                     "tank1." + std::string(key), type == types.end() ? "T_LONGLONG" : type->second, true, true,
                     true, true, defaultText, boost::none, boost::none, "", false, 0)));
    }
    config.instances.push_back(instance);
    return config;
}

class ZorvikHarness {
public:
    explicit ZorvikHarness(const LogicConfig::Settings& settings, const InitialValues& initial = {},
                           const TypeNames& types = {})
        : config(makeZorvikConfig(settings, initial, types)),
          logic(boost::make_shared<zorvik::Logic>(config.section, config.instances[0], manager, config.header))
    {
    }

    kovhost::HostVariable& variable(const std::string& key) { return manager.registry().at("tank1." + key); }

    void set(const std::string& key, long long number)
    {
        variable(key).assign(kovbase::Variant(number), kovbase::VVS_REMOTE_SRV);
    }
    long long get(const std::string& key) { return variable(key).getAsDigit(); }

    void cycle() { logic->callLogic(); }

    LogicConfig config;
    kovhost::Manager manager;
    boost::shared_ptr<zorvik::Logic> logic;
};

} // namespace zorviktest
