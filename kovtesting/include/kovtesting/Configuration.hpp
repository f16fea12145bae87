#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kovbase/kovlogic/LogicConfig.hpp"

namespace kovtesting {

// A configuration that cannot be read or built: a fault of a kovsim
// configuration file, with its place ("FILE:LINE:COLUMN: FIELD: PROBLEM"), or
// a description the framework refuses.
class ConfigurationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A variable definition of a section, with the fields of a definition in a
// kovsim configuration file and their defaults there: readable and writable,
// not externally readable or writable, flags 0, no default (the host's first
// value is then the type's zero value), no input, output or tag. The setters
// return the definition, so that one expression describes it:
//   Definition("T_INT").initial("80").input("tank.level")
class Definition {
public:
    // A definition of the type named `type` (T_INT ... T_UNKNOWN).
    explicit Definition(std::string type = "T_LONGLONG");

    // The host variable's name; without one the section names it
    // "LOGIC.INSTANCE.KEY" (instance sections) or "LOGIC.KEY" (the global one).
    Definition& name(std::string variableName);
    // The description's default, the value the host variable starts with: what
    // a logic's constructor reads, before any cycle copies an input in.
    Definition& initial(std::string text);
    Definition& initial(long long number);
    Definition& min(std::string text);
    Definition& max(std::string text);
    Definition& readable(bool on);
    Definition& writable(bool on);
    Definition& externalReadable(bool on);
    Definition& externalWritable(bool on);
    Definition& flags(unsigned int bits);
    // The host variable copied into this one before every cycle.
    Definition& input(std::string hostVariable);
    // The host variable that receives this one's value after every cycle.
    Definition& output(std::string hostVariable);
    Definition& tag(std::string text);

    // The record of this definition for the host variable `variableName`
    // (used when no name was given). Throws ConfigurationError with the
    // framework's message for a type name or value text it refuses.
    kovbase::kovlogic::LogicConfig::VariableDefinition
    toRecord(const std::string& variableName) const;

    // The name given to the definition, if one was.
    const std::optional<std::string>& givenName() const { return name_; }

private:
    std::string type_;
    std::optional<std::string> name_;
    std::optional<std::string> default_;
    std::optional<std::string> min_;
    std::optional<std::string> max_;
    bool readable_ = true;
    bool writable_ = true;
    bool externalReadable_ = false;
    bool externalWritable_ = false;
    unsigned int flags_ = 0;
    std::optional<std::string> input_;
    std::optional<std::string> output_;
    std::optional<std::string> tag_;
};

class Configuration;

// One section of a configuration being built: the global section or an
// instance's. A handle: it refers to its configuration, which must outlive it
// and stay where it is (a handle does not follow a configuration that is
// moved). The setters return the section.
class Section {
public:
    // A variable the host creates for the logic, bound to `key`.
    Section& variable(const std::string& key, const Definition& definition = Definition());
    // The same definition for each key, each variable named after its key as
    // above (a name the definition gives is not used).
    template <class Keys>
    Section& variables(const Keys& keys, const Definition& definition = Definition())
    {
        for (const auto& key : keys) {
            addDefinition(key, definition, false, false);
        }
        return *this;
    }
    // A definition of remoteVariables (a variable of another controller).
    Section& remoteVariable(const std::string& key, const Definition& definition = Definition());
    // An existing host variable the logic binds to `key` by its name.
    Section& importVariable(const std::string& key, const std::string& hostVariable);
    // An alert id of the section; the harness gives each one a proxy of this
    // section's scope.
    Section& alert(const std::string& id, const std::string& description = std::string());
    // A key/value setting (instance sections: what a logic reads in its constructor).
    Section& setting(const std::string& key, const std::string& value);
    // Removes every binding of `key` from the section (variables, remote
    // variables, imports and groups), e.g. to test a missing variable.
    Section& without(const std::string& key);

    // The section's records, for what the setters do not cover (groups, attributes).
    kovbase::kovlogic::LogicConfig::ConfigSection& records();
    // The instance's name; empty for the global section.
    const std::string& instanceName() const;

private:
    friend class Configuration;
    static constexpr std::size_t GLOBAL = static_cast<std::size_t>(-1);

    Section(Configuration& configuration, std::size_t index) : configuration_(&configuration), index_(index) {}

    std::string defaultName(const std::string& key) const;
    void addDefinition(const std::string& key, const Definition& definition, bool remote, bool useGivenName);

    Configuration* configuration_;
    std::size_t index_; // of the instance, or GLOBAL
};

// A logic configuration for a harness: the host's records (header, global
// section, instances) and the host variables that exist before the logics are
// made. Built in code or read from a kovsim configuration file
// (tools/kovsim/README.md), with the same checks as kovsim's.
class Configuration {
public:
    // A host variable of the configuration, made before the logics.
    struct HostVariable {
        std::string name;                 // the host variable's own name
        std::string type;                 // T_INT ... T_UNKNOWN
        std::optional<std::string> value; // the first value's text; absent: the type's zero value
    };

    // A configuration for logic type `type` and `version` (no qualifier), of
    // the logic named `logicName`, with no instance yet.
    Configuration(std::string type, std::string version, std::string logicName);

    // A kovsim configuration file: its header, global section, instances and
    // host variables ("columns" and comments are kovsim's own). Throws
    // ConfigurationError with kovsim's message for its first fault.
    static Configuration fromFile(const std::string& path);
    // The same from the text of such a file, named `name` in messages.
    static Configuration fromText(const std::string& text, const std::string& name = "configuration");

    // The header's qualifier (none unless given).
    Configuration& qualifier(std::string text);
    // A host variable; throws ConfigurationError for a name that exists.
    Configuration& hostVariable(const std::string& name, const std::string& type,
                                std::optional<std::string> value = std::nullopt);

    // The global section, shared by every instance.
    Section global();
    // The section of instance `name`; adds the instance after the others when
    // there is none of that name.
    Section instance(const std::string& name);

    // The records the factory is given, and the host variables made before the instances.
    const kovbase::kovlogic::LogicConfig& records() const { return records_; }
    kovbase::kovlogic::LogicConfig& records() { return records_; }
    const std::vector<HostVariable>& hostVariables() const { return hostVariables_; }

private:
    friend class Section;

    kovbase::kovlogic::LogicConfig records_;
    std::vector<HostVariable> hostVariables_;
};

} // namespace kovtesting
