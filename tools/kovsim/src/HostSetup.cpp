/*
 * Turns the parsed configuration into what the framework takes: a LogicConfig, host variables in a
 * registry and alerts on a manager. makeLogicConfig converts the global section and then each
 * instance's section through sectionOf, which passes the entries on to definitionsOf and linksOf.
 * The calls to makeVariableInfo and registry.add run inside atOrigin, so an exception from them
 * names the place in the configuration file. The three conversions share no state and only read
 * the ConfigFile.
 */
#include "kovsim/HostSetup.hpp"

#include <typeinfo>

#include <boost/core/demangle.hpp>

#include "kovbase/VariableInfo.hpp"

namespace kovsim {

namespace {

using kovbase::kovlogic::LogicConfig;

// A missing text becomes boost::none, while an empty text stays a present value, so "not given"
// and "given as empty" remain apart.
boost::optional<std::string> toBoost(const std::optional<std::string>& text)
{
    return text ? boost::optional<std::string>(*text) : boost::none;
}

// Runs `build`; a library exception becomes a FileError at `origin`.
template <typename Build>
auto atOrigin(const std::string& file, const Origin& origin, Build build) -> decltype(build())
{
    try {
        // This form also compiles when `build` returns void, which addHostVariables relies on.
        return build();
    } catch (const std::exception& e) {
        // The exception is caught by reference, so the message starts with the name of the class
        // really thrown, not of std::exception. Something thrown that does not derive from
        // std::exception passes through unchanged.
        throw errorAt(file, origin, exceptionClassName(e) + ": " + e.what());
    }
}

LogicConfig::VariableDefinition definitionOf(const std::string& file, const VariableDefinitionSpec& fromFile)
{
    kovbase::VariableInfo info = atOrigin(file, fromFile.origin, [&] {
        // The arguments go by position, and the maximum stands before the minimum. Both have the
        // same type, so the compiler would not notice a swap.
        return kovbase::makeVariableInfo(fromFile.name, fromFile.type, fromFile.readable, fromFile.writable, fromFile.externalReadable,
                                         fromFile.externalWritable, toBoost(fromFile.defaultValue), toBoost(fromFile.maxValue),
                                         toBoost(fromFile.minValue), std::string(), false, fromFile.flags);
    });
    return LogicConfig::VariableDefinition(std::move(info), toBoost(fromFile.input), toBoost(fromFile.output),
                                           toBoost(fromFile.tag));
}

// A link is copied without atOrigin, which is why neither this nor linksOf takes the file name.
LogicConfig::VariableLink linkOf(const VariableLinkSpec& fromFile)
{
    return LogicConfig::VariableLink(fromFile.name, toBoost(fromFile.input), toBoost(fromFile.output), toBoost(fromFile.tag));
}

LogicConfig::VariableDefinitions definitionsOf(const std::string& file, const VariableDefinitionSpecs& entries)
{
    LogicConfig::VariableDefinitions result;
    for (const auto& [key, fromFile] : entries) {
        result.emplace(key, definitionOf(file, fromFile));
    }
    return result;
}

LogicConfig::VariableLinks linksOf(const VariableLinkSpecs& entries)
{
    LogicConfig::VariableLinks result;
    for (const auto& [key, fromFile] : entries) {
        result.emplace(key, linkOf(fromFile));
    }
    return result;
}

LogicConfig::ConfigSection sectionOf(const std::string& file, const SectionSpec& fromFile)
{
    LogicConfig::ConfigSection section;
    // The first entry that the library rejects ends the conversion, so of several faulty entries
    // the one reported is the first in the order of these steps.
    section.variables = definitionsOf(file, fromFile.variables);
    section.remoteVariables = definitionsOf(file, fromFile.remoteVariables);
    section.importVariables = linksOf(fromFile.importVariables);
    for (const auto& [group, entries] : fromFile.variableGroups) {
        // A group without entries is still added, as an empty one.
        section.variableGroups.emplace(group, definitionsOf(file, entries));
    }
    for (const auto& [group, entries] : fromFile.remoteVariableGroups) {
        section.remoteVariableGroups.emplace(group, definitionsOf(file, entries));
    }
    for (const auto& [group, entries] : fromFile.importVariableGroups) {
        section.importVariableGroups.emplace(group, linksOf(entries));
    }
    section.alerts = fromFile.alerts;
    section.settings = fromFile.settings;
    return section;
}

} // namespace

std::string exceptionClassName(const std::exception& e)
{
    // For a reference to a polymorphic type, typeid gives the class of the object itself. Its raw
    // name is mangled with some compilers, so it is demangled for the user.
    return boost::core::demangle(typeid(e).name());
}

kovbase::kovlogic::LogicConfig makeLogicConfig(const ConfigFile& config)
{
    LogicConfig result;
    result.header.type = config.header.type;
    result.header.qualifier = toBoost(config.header.qualifier);
    result.header.description = config.header.description;
    result.header.name = config.header.name;
    result.header.version = config.header.version;
    // The global section is converted before the instances, so a fault in it is reported ahead of
    // any fault in an instance.
    result.section = sectionOf(config.file, config.global);
    for (const InstanceSpec& instance : config.instances) {
        LogicConfig::InstanceDefinition definition;
        definition.name = instance.name;
        definition.section = sectionOf(config.file, instance.section);
        result.instances.push_back(std::move(definition));
    }
    return result;
}

void addHostVariables(const ConfigFile& config, kovhost::VariableRegistry& registry)
{
    for (const auto& entry : config.hostVariables) {
        // Named references, not a structured binding: a lambda may not capture
        // a structured binding in C++17.
        const auto& name = entry.first;
        const auto& fromFile = entry.second;
        // Both making the description and adding it to the registry happen inside the lambda, so
        // an exception from either is reported at the position of the value.
        atOrigin(config.file, fromFile.valueOrigin, [&]() -> void {
            // The initial value is the description's default: the host's first value.
            registry.add(kovbase::makeVariableInfo(name, fromFile.type, true, true, true, true, toBoost(fromFile.value),
                                                   boost::none, boost::none, std::string(), false, 0));
        });
    }
}

void addAlerts(const ConfigFile& config, kovhost::Manager& manager)
{
    for (const InstanceSpec& instance : config.instances) {
        for (const auto& alert : instance.section.alerts) {
            // The same alert name in two instances gives two calls, told apart by the instance
            // name. Global alerts follow with an empty name.
            manager.addAlert(alert.first, kovhost::Manager::OptionalString(instance.name));
        }
    }
    for (const auto& alert : config.global.alerts) {
        manager.addAlert(alert.first, kovhost::Manager::OptionalString());
    }
}

} // namespace kovsim
