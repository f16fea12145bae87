#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kovsim/Diagnostic.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/SourceText.hpp"
#include "kovsim/TraceColumn.hpp"

namespace kovsim {

// The content of a simulator configuration file, read and checked, before it
// becomes the host's records and variables. Value texts are kept as written;
// the library converts them to values of the declared types.

// A variable the logic owns; the host creates it from this description.
struct VariableDefinitionSpec {
    Origin origin;    // of the definition object
    Origin keyOrigin; // of its key in the section
    std::map<std::string, Origin> fieldOrigins; // of each field given ("default", "flags", ...)
    std::string name;
    std::string type; // one of the type names T_INT ... T_UNKNOWN
    bool readable = true;
    bool writable = true;
    bool externalReadable = false;
    bool externalWritable = false;
    std::optional<std::string> defaultValue;
    std::optional<std::string> minValue;
    std::optional<std::string> maxValue;
    unsigned int flags = 0;             // bit 0 or 1: a parameter variable
    std::optional<std::string> input;   // variable copied in before each cycle
    std::optional<std::string> output;  // variable receiving the value after each cycle
    std::optional<std::string> tag;
};

// A variable the logic uses by name without creating it.
struct VariableLinkSpec {
    Origin origin;
    Origin keyOrigin;
    std::string name;
    std::optional<std::string> input;
    std::optional<std::string> output;
    std::optional<std::string> tag;
};

using VariableDefinitionSpecs = std::map<std::string, VariableDefinitionSpec>; // key -> definition
using VariableLinkSpecs = std::map<std::string, VariableLinkSpec>;             // key -> link

// Where a key/value setting was given.
struct SettingOrigins {
    Origin key;
    Origin value;
};

// The global section or the section of one instance.
struct SectionSpec {
    Origin origin; // of the section object; of the instance when it has none
    VariableDefinitionSpecs variables;
    VariableDefinitionSpecs remoteVariables;
    VariableLinkSpecs importVariables;
    std::map<std::string, VariableDefinitionSpecs> variableGroups; // group -> key -> definition
    std::map<std::string, VariableDefinitionSpecs> remoteVariableGroups;
    std::map<std::string, VariableLinkSpecs> importVariableGroups;
    std::map<std::string, std::string> alerts;   // alert id -> description
    std::map<std::string, Origin> alertOrigins;  // alert id -> where the id was given
    std::map<std::string, std::string> settings; // key -> value text
    std::map<std::string, SettingOrigins> settingOrigins;
};

// Calls `onDefinitions` with each map of definitions of `section` and
// `onLinks` with each map of links, in the order the logic framework binds
// them (a later binding of a key wins): variables, remoteVariables,
// importVariables, then the groups of each of these kinds, in name order.
template <typename OnDefinitions, typename OnLinks>
void forEachBindingMap(const SectionSpec& section, OnDefinitions&& onDefinitions, OnLinks&& onLinks)
{
    onDefinitions(section.variables);
    onDefinitions(section.remoteVariables);
    onLinks(section.importVariables);
    for (const auto& group : section.variableGroups) {
        onDefinitions(group.second);
    }
    for (const auto& group : section.remoteVariableGroups) {
        onDefinitions(group.second);
    }
    for (const auto& group : section.importVariableGroups) {
        onLinks(group.second);
    }
}

// Every key a section binds, with the place of each occurrence, in the order
// of forEachBindingMap.
std::vector<std::pair<std::string, Origin>> boundKeys(const SectionSpec& section);

struct HeaderSpec {
    Origin origin; // of the header object
    Origin typeOrigin;
    Origin versionOrigin;
    Origin qualifierOrigin; // the header's when it has none
    std::string type;
    std::string version;
    std::string name;
    std::optional<std::string> qualifier;
    std::string description;
};

struct InstanceSpec {
    Origin origin;
    std::string name;
    SectionSpec section;
};

// A process variable of the host, which the logics' inputs and outputs name and
// which scenarios change.
struct HostVariableSpec {
    Origin origin;      // of the variable object
    Origin valueOrigin; // of its "value" field, or the object's when there is none
    std::string name;
    std::string type;
    std::optional<std::string> value; // initial value text; absent: the type's zero value
};

struct ConfigFile {
    std::string file; // the name used in messages
    HeaderSpec header;
    SectionSpec global;
    std::vector<InstanceSpec> instances;
    std::map<std::string, HostVariableSpec> hostVariables; // by name
    // The variables a run traces for every instance, by key; absent: the
    // logic's default columns.
    std::optional<std::vector<TraceColumn>> columns;
};

// Reads a configuration. Throws FileError for the first fault: a syntax error,
// a field of the wrong kind, a missing, unknown or repeated field, a type name
// that does not exist, a repeated variable or instance name, or an input,
// output or import that names no variable of the file.
ConfigFile parseConfig(const SourceText& source);
ConfigFile readConfig(const std::string& path);

// Reads a configuration as far as it can and reports every such fault to
// `diagnostics`: each item of the file (a variable, a definition, a setting,
// an instance) is read or reported by itself, and what could not be read is
// left out of the result. Nothing when the text is no JSON at all.
std::optional<ConfigFile> parseConfig(const SourceText& source, Diagnostics& diagnostics);

// What a section binds to `key`, as the logic framework binds it: of the
// definitions and links under that key, the one in the last of variables,
// remoteVariables, importVariables, variableGroups, remoteVariableGroups,
// importVariableGroups (groups in group order) wins. Both null: nothing.
struct Binding {
    const VariableDefinitionSpec* definition = nullptr;
    const VariableLinkSpec* link = nullptr;
};
Binding bindingOf(const SectionSpec& section, const std::string& key);

// The name of the variable a section binds to `key`, as the logic framework
// binds it: of the definitions and links under that key, the one in the last
// of variables, remoteVariables, importVariables, variableGroups,
// remoteVariableGroups, importVariableGroups (groups in group order) wins.
std::optional<std::string> boundVariableName(const SectionSpec& section, const std::string& key);

// The type names a definition or host variable may declare.
const std::vector<std::string>& typeNames();

} // namespace kovsim
