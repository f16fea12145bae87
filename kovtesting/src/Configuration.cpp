/*
 * Builds the logic configuration a harness works from, either in code through chained calls or by
 * reading kovsim configuration text. A Definition collects a variable's attributes as plain texts
 * and flags, and they become a library record when a Section adds the variable under a key. A
 * Section holds no data itself: it is a pointer to the Configuration plus an index saying whether
 * the global section or an instance is meant, so it must not outlive that Configuration. Host
 * variables are kept in a list of their own beside the records. Refused input surfaces as
 * ConfigurationError.
 */
#include "kovtesting/Configuration.hpp"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include <boost/none.hpp>
#include <boost/optional.hpp>

#include "kovbase/VariableInfo.hpp"
#include "kovsim/ConfigFile.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/HostSetup.hpp"
#include "kovsim/SourceText.hpp"

namespace kovtesting {

namespace {

using kovbase::kovlogic::LogicConfig;

// An absent text stays absent, which is different from a text that is present but has no
// characters.
boost::optional<std::string> toBoost(const std::optional<std::string>& text)
{
    return text ? boost::optional<std::string>(*text) : boost::none;
}

// A configuration of a kovsim file, read and checked by kovsim's own reader.
Configuration fromSource(const kovsim::SourceText& source)
{
    // These header fields are placeholders: assigning the records below replaces the header
    // together with the sections.
    Configuration configuration("", "", "");
    try {
        const kovsim::ConfigFile file = kovsim::parseConfig(source);
        configuration.records() = kovsim::makeLogicConfig(file);
        // By name, as kovsim makes them.
        for (const auto& [name, variable] : file.hostVariables) {
            configuration.hostVariable(name, variable.type, variable.value);
        }
    } catch (const kovsim::FileError& e) {
        // Callers then handle the same exception type for a bad file as for a bad definition; the
        // message is what survives of the original.
        throw ConfigurationError(e.what());
    }
    return configuration;
}

} // namespace

// ---- Definition ----

Definition::Definition(std::string type) : type_(std::move(type)) {}

// Like the other setters, this stores its argument unchecked and returns the same object so that
// calls chain.
Definition& Definition::name(std::string variableName)
{
    name_ = std::move(variableName);
    return *this;
}

Definition& Definition::initial(std::string text)
{
    // A text that does not suit the type is noticed in toRecord(), not here.
    default_ = std::move(text);
    return *this;
}

// The number goes through the text overload, so initial(-5) stores "-5" and is read back by the
// same parser as a text default.
Definition& Definition::initial(long long number) { return initial(std::to_string(number)); }

Definition& Definition::min(std::string text)
{
    min_ = std::move(text);
    return *this;
}

Definition& Definition::max(std::string text)
{
    max_ = std::move(text);
    return *this;
}

Definition& Definition::readable(bool on)
{
    readable_ = on;
    return *this;
}

Definition& Definition::writable(bool on)
{
    writable_ = on;
    return *this;
}

Definition& Definition::externalReadable(bool on)
{
    externalReadable_ = on;
    return *this;
}

Definition& Definition::externalWritable(bool on)
{
    externalWritable_ = on;
    return *this;
}

// Replaces the whole mask instead of adding to it: flags(1).flags(2) leaves 2.
Definition& Definition::flags(unsigned int bits)
{
    flags_ = bits;
    return *this;
}

Definition& Definition::input(std::string hostVariable)
{
    input_ = std::move(hostVariable);
    return *this;
}

Definition& Definition::output(std::string hostVariable)
{
    output_ = std::move(hostVariable);
    return *this;
}

Definition& Definition::tag(std::string text)
{
    tag_ = std::move(text);
    return *this;
}

LogicConfig::VariableDefinition Definition::toRecord(const std::string& variableName) const
{
    // A name set on the definition wins over the argument. Both sides are existing strings, so the
    // reference binds without a copy and the handler below can still use it.
    const std::string& name = name_ ? *name_ : variableName;
    try {
        // As kovsim builds it from a file: the library reads the texts.
        return LogicConfig::VariableDefinition(
            kovbase::makeVariableInfo(name, type_, readable_, writable_, externalReadable_, externalWritable_,
                                      toBoost(default_), toBoost(max_), toBoost(min_), std::string(), false, flags_),
            toBoost(input_), toBoost(output_), toBoost(tag_));
    } catch (const std::bad_alloc&) {
        throw; // memory exhaustion is no fault of the configuration
    } catch (const std::exception& e) {
        // Puts the variable, its type and the class of the original exception in the message,
        // since the library's own text need not say which definition was at fault.
        throw ConfigurationError("the definition of variable " + name + " (" + type_ +
                                 ") is refused: " + kovsim::exceptionClassName(e) + ": " + e.what());
    }
}

// ---- Section ----

LogicConfig::ConfigSection& Section::records()
{
    // Looked up anew on each call: instance() may append to the list and move its entries, so a
    // stored reference could dangle while the index stays right. GLOBAL is no valid index and has
    // to be tested first.
    LogicConfig& records = configuration_->records_;
    return index_ == GLOBAL ? records.section : records.instances[index_].section;
}

const std::string& Section::instanceName() const
{
    // The function returns a reference, so the global case needs a string that outlives the call.
    static const std::string GLOBAL_NAME;
    return index_ == GLOBAL ? GLOBAL_NAME : configuration_->records_.instances[index_].name;
}

// With logic "Pump" and key "level", the global section gives "Pump.level" and instance "A" gives
// "Pump.A.level". The logic name is read at the time of the call.
std::string Section::defaultName(const std::string& key) const
{
    const std::string& logic = configuration_->records_.header.name;
    return index_ == GLOBAL ? logic + "." + key : logic + "." + instanceName() + "." + key;
}

void Section::addDefinition(const std::string& key, const Definition& definition, bool remote, bool useGivenName)
{
    const std::string name = useGivenName && definition.givenName() ? *definition.givenName() : defaultName(key);
    LogicConfig::VariableDefinitions& definitions = remote ? records().remoteVariables : records().variables;
    // Works on a copy, so a caller can add one Definition under several keys without the first
    // default name sticking to it.
    Definition named = definition;
    named.name(name);
    // Adding a key again replaces its earlier definition. toRecord() runs before the map is
    // changed, so a refused definition leaves the earlier one in place.
    definitions.insert_or_assign(key, named.toRecord(name));
}

// A remote variable or import with the same key is left standing, and Harness lets those override
// this one; call without() first to switch a key's kind.
Section& Section::variable(const std::string& key, const Definition& definition)
{
    addDefinition(key, definition, false, true);
    return *this;
}

Section& Section::remoteVariable(const std::string& key, const Definition& definition)
{
    addDefinition(key, definition, true, true);
    return *this;
}

// Stores just the link by name. Whether such a host variable exists is not checked here; Harness
// ignores the link when its registry does not know the name.
Section& Section::importVariable(const std::string& key, const std::string& hostVariable)
{
    records().importVariables.insert_or_assign(key, LogicConfig::VariableLink(hostVariable));
    return *this;
}

Section& Section::alert(const std::string& id, const std::string& description)
{
    records().alerts.insert_or_assign(id, description);
    return *this;
}

Section& Section::setting(const std::string& key, const std::string& value)
{
    records().settings.insert_or_assign(key, value);
    return *this;
}

// Removes the variable bindings of the key, wherever in the section they stand; an unknown key
// changes nothing. Alerts and settings under the same text are kept.
Section& Section::without(const std::string& key)
{
    LogicConfig::ConfigSection& section = records();
    section.variables.erase(key);
    section.remoteVariables.erase(key);
    section.importVariables.erase(key);
    // Both kinds of definition group have the same type and can share a loop; import groups hold
    // links and need their own. A group that becomes empty remains.
    for (auto* groups : {&section.variableGroups, &section.remoteVariableGroups}) {
        for (auto& group : *groups) {
            group.second.erase(key);
        }
    }
    for (auto& group : section.importVariableGroups) {
        group.second.erase(key);
    }
    return *this;
}

// ---- Configuration ----

Configuration::Configuration(std::string type, std::string version, std::string logicName)
{
    records_.header.type = std::move(type);
    records_.header.version = std::move(version);
    records_.header.name = std::move(logicName);
}

Configuration Configuration::fromText(const std::string& text, const std::string& name)
{
    // SourceText takes the name first and the text second, the reverse of this function; both are
    // strings, so a swap would still compile.
    return fromSource(kovsim::SourceText(name, text));
}

Configuration Configuration::fromFile(const std::string& path)
{
    try {
        return fromSource(kovsim::readSourceFile(path));
    } catch (const kovsim::FileError& e) {
        // Covers readSourceFile(), which runs outside the try block of fromSource(); parse errors
        // have been converted there already.
        throw ConfigurationError(e.what());
    }
}

Configuration& Configuration::qualifier(std::string text)
{
    records_.header.qualifier = std::move(text);
    return *this;
}

Configuration& Configuration::hostVariable(const std::string& name, const std::string& type,
                                           std::optional<std::string> value)
{
    const bool exists = std::any_of(hostVariables_.begin(), hostVariables_.end(),
                                    [&](const HostVariable& variable) { return variable.name == name; });
    // Unlike a repeated key in a Section, a repeated host variable is an error and does not
    // replace the first.
    if (exists) {
        throw ConfigurationError("host variable " + name + " is already defined");
    }
    hostVariables_.push_back(HostVariable{name, type, std::move(value)});
    return *this;
}

Section Configuration::global() { return Section(*this, Section::GLOBAL); }

// Finds or creates: asking for "A" twice gives two Sections on the same entry. New entries go to
// the end, so the indexes held by earlier Sections stay correct.
Section Configuration::instance(const std::string& name)
{
    for (std::size_t i = 0; i < records_.instances.size(); ++i) {
        if (records_.instances[i].name == name) {
            return Section(*this, i);
        }
    }
    LogicConfig::InstanceDefinition definition;
    definition.name = name;
    records_.instances.push_back(std::move(definition));
    return Section(*this, records_.instances.size() - 1);
}

} // namespace kovtesting
