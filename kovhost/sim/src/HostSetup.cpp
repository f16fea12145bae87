/*
 * Turns a configuration file's specs into the library's LogicConfig and creates the host's own
 * variables in a registry. makeLogicConfig copies the header, then runs sectionOf for the global
 * section and again for each instance; sectionOf sends defined variables through definitionOf and
 * imported ones through linkOf. Variable descriptions are built from text inside atOrigin, so a
 * value the library refuses is reported at its place in the file.
 */
#include "kovhost/sim/HostSetup.hpp"

#include <typeinfo>

#include <boost/core/demangle.hpp>

#include "kovbase/VariableInfo.hpp"

namespace kovhost {
namespace sim {

namespace {

using kovbase::kovlogic::LogicConfig;

boost::optional<std::string> toBoost(const std::optional<std::string>& text)
{
    // The specs use std::optional and the library boost::optional; an absent text stays absent and
    // does not become an empty string.
    return text ? boost::optional<std::string>(*text) : boost::none;
}

// Runs `build`; a library exception becomes a FileError at `origin`.
template <typename Build>
auto atOrigin(const std::string& file, const Origin& origin, Build build) -> decltype(build())
{
    try {
        return build();
    } catch (const std::exception& e) {
        // The class name leads the message because what() alone may not tell the kind of failure:
        // a std::invalid_argument saying "bad" becomes "std::invalid_argument: bad".
        throw errorAt(file, origin, exceptionClassName(e) + ": " + e.what());
    }
}

LogicConfig::VariableDefinition definitionOf(const std::string& file, const VariableDefinitionSpec& spec)
{
    // The maximum goes before the minimum in this call. Both are optional texts, so swapping them
    // would still compile.
    kovbase::VariableInfo info = atOrigin(file, spec.origin, [&] {
        return kovbase::makeVariableInfo(spec.name, spec.type, spec.readable, spec.writable, spec.externalReadable,
                                         spec.externalWritable, toBoost(spec.defaultValue), toBoost(spec.maxValue),
                                         toBoost(spec.minValue), std::string(), false, spec.flags);
    });
    return LogicConfig::VariableDefinition(std::move(info), toBoost(spec.input), toBoost(spec.output),
                                           toBoost(spec.tag));
}

LogicConfig::VariableLink linkOf(const VariableLinkSpec& spec)
{
    return LogicConfig::VariableLink(spec.name, toBoost(spec.input), toBoost(spec.output), toBoost(spec.tag));
}

LogicConfig::VariableDefinitions definitionsOf(const std::string& file, const VariableDefinitionSpecs& specs)
{
    LogicConfig::VariableDefinitions result;
    for (const auto& [key, spec] : specs) {
        result.emplace(key, definitionOf(file, spec));
    }
    return result;
}

LogicConfig::VariableLinks linksOf(const VariableLinkSpecs& specs)
{
    LogicConfig::VariableLinks result;
    for (const auto& [key, spec] : specs) {
        result.emplace(key, linkOf(spec));
    }
    return result;
}

LogicConfig::ConfigSection sectionOf(const std::string& file, const SectionSpec& spec)
{
    LogicConfig::ConfigSection section;
    section.variables = definitionsOf(file, spec.variables);
    section.remoteVariables = definitionsOf(file, spec.remoteVariables);
    // Links hold only names and texts, with no value to convert, so linksOf needs no file name for
    // errors.
    section.importVariables = linksOf(spec.importVariables);
    for (const auto& [group, specs] : spec.variableGroups) {
        // A group without variables still gets its entry, with an empty map.
        section.variableGroups.emplace(group, definitionsOf(file, specs));
    }
    for (const auto& [group, specs] : spec.remoteVariableGroups) {
        section.remoteVariableGroups.emplace(group, definitionsOf(file, specs));
    }
    for (const auto& [group, specs] : spec.importVariableGroups) {
        section.importVariableGroups.emplace(group, linksOf(specs));
    }
    section.alerts = spec.alerts;
    section.settings = spec.settings;
    return section;
}

} // namespace

std::string exceptionClassName(const std::exception& e)
{
    // typeid on a reference to a polymorphic object gives the type actually thrown, not
    // std::exception.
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
    // The global section is converted before the instances, and the first error ends the
    // conversion, so an error here hides later ones.
    result.section = sectionOf(config.file, config.global);
    for (const InstanceSpec& instance : config.instances) {
        LogicConfig::InstanceDefinition definition;
        definition.name = instance.name;
        definition.section = sectionOf(config.file, instance.section);
        result.instances.push_back(std::move(definition));
    }
    return result;
}

void addHostVariables(const ConfigFile& config, VariableRegistry& registry)
{
    for (const auto& [name, spec] : config.hostVariables) {
        // add runs inside atOrigin as well, so a name the registry already has is also reported at
        // the value's origin. Variables added before a failure stay in the registry.
        atOrigin(config.file, spec.valueOrigin, [&]() -> void {
            // The initial value is the description's default: the host's first value.
            registry.add(kovbase::makeVariableInfo(name, spec.type, true, true, true, true, toBoost(spec.value),
                                                   boost::none, boost::none, std::string(), false, 0));
        });
    }
}

} // namespace sim
} // namespace kovhost
