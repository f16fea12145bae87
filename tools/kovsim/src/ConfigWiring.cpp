/*
 * Checks a configuration that has already been read for wiring that is well formed but would
 * misbehave when run, and adds errors and warnings without changing the configuration. checkWiring
 * is the entry: it looks for host variables with several writers in any configuration, and runs
 * the remaining checks only for the Zorvik type. The checks share helpers that walk the sections
 * and their bindings, and others that work out what a bound variable holds at the start. Values or
 * names that cannot be resolved are passed over in silence here.
 */
#include "kovsim/ConfigWiring.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/none.hpp>
#include <boost/optional.hpp>

#include "kovbase/Type.hpp"
#include "kovbase/Variant.hpp"
#include "kovsim/ZorvikKeys.hpp"
#include "Zorvik/Keys.hpp"

namespace kovsim {

namespace {

namespace keys = zorvik::keys;

// The keys whose variables the Zorvik logic writes in every cycle.
const char* const WRITTEN_KEYS[] = {keys::OUTPUT_VALUE, keys::COUNTER_FLUTTER_VALUE, keys::COUNTER_FLUTTER_TIME,
                                    keys::COUNTER_INTERMEDIATE_VALUE};
// The keys whose variables the Zorvik logic reads when an instance is made.
const char* const READ_AT_CREATION[] = {keys::SETTING_FLUTTER_TIME, keys::INPUT_VALUE, keys::SETTING_FLUTTER_MODE};

// Falls back to the whole definition when the field was not written, as with a "default" that a
// message asks the user to add.
Origin fieldOrigin(const VariableDefinitionSpec& definition, const std::string& field)
{
    const auto found = definition.fieldOrigins.find(field);
    return found != definition.fieldOrigins.end() ? found->second : definition.origin;
}

// "instance "a"" or "the global section", for messages.
std::string sectionLabel(const InstanceSpec* instance)
{
    // A null instance stands for the global section, the same convention that forEachSection uses.
    return instance != nullptr ? "instance " + quoteText(instance->name) : std::string("the global section");
}

// The sections of the file: the global one (no instance), then each instance's.
template <typename Visit>
void forEachSection(const ConfigFile& config, Visit visit)
{
    // The cast gives the null a pointer type, so a visitor with a deduced parameter type gets the
    // same type here as in the loop.
    visit(config.global, static_cast<const InstanceSpec*>(nullptr));
    for (const InstanceSpec& instance : config.instances) {
        visit(instance.section, &instance);
    }
}

// Every binding of a section with its key, definitions and links alike.
template <typename OnDefinition, typename OnLink>
void forEachBinding(const SectionSpec& section, OnDefinition onDefinition, OnLink onLink)
{
    // Flattens the maps of a section, so a check needs one callback for definitions and one for
    // links. A key bound in two maps is visited twice.
    forEachBindingMap(
        section,
        [&](const VariableDefinitionSpecs& definitions) {
            for (const auto& [key, definition] : definitions) {
                onDefinition(key, definition);
            }
        },
        [&](const VariableLinkSpecs& links) {
            for (const auto& [key, link] : links) {
                onLink(key, link);
            }
        });
}

// A value as a variable of `typeName` holds it, as text in the library's
// form: `text` as the library reads it for `fromType` (absent: that type's zero
// value), converted to `typeName` as a copy between variables converts it.
// Nothing when the library cannot read or convert it (reported elsewhere).
std::optional<std::string> heldValue(const std::string& typeName, const std::string& fromType,
                                     const std::optional<std::string>& text)
{
    try {
        const kovbase::Type type = kovbase::getTypeFromString(typeName);
        const kovbase::Type from = kovbase::getTypeFromString(fromType);
        const kovbase::Variant read =
            kovbase::getVariantFromString(from, text ? kovbase::OptionalStringValue(*text) : boost::none);
        // Equal types need no conversion, so the value is just written back in the library's form.
        // That makes the results comparable as text even if the file spelled the value
        // differently.
        if (type == from) {
            return kovbase::getVariantAsString(type, read);
        }
        return kovbase::getVariantAsString(type, kovbase::getVariantAsDigit(type, read));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A number of the library's text form of a value, as the logic reads a mode:
// its low 32 bits.
std::optional<unsigned long> modeOf(const std::string& typeName, const std::string& text)
{
    try {
        const kovbase::Type type = kovbase::getTypeFromString(typeName);
        const long long number = kovbase::getVariantAsDigit(kovbase::getVariantFromString(type, text));
        // The step through unsigned long long makes the mask well defined for negative numbers.
        // For example -1 becomes 4294967295, which is no known mode, while 4294967296 becomes 0
        // and counts as mode 0.
        return static_cast<unsigned long>(static_cast<unsigned long long>(number) & 0xFFFFFFFFull);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Where the value a bound variable holds in the first cycle comes from.
struct StartValue {
    std::string type;
    std::optional<std::string> text; // absent: the type's zero value
    Origin origin;                   // where to change it
    std::string source;              // what gives it, for messages
};

// An input wins over the default, because it is copied in before the cycle. A definition with
// input "h" therefore starts with the value of host variable "h", and one without starts with its
// own default. A link uses its input, or else the variable it names. The result is empty for an
// unbound key and for a name that is not a host variable, such as one declared by another
// definition.
std::optional<StartValue> startValueOf(const ConfigFile& config, const Binding& binding)
{
    const auto hostValue = [&](const std::string& name) -> std::optional<StartValue> {
        const auto host = config.hostVariables.find(name);
        if (host == config.hostVariables.end()) {
            return std::nullopt;
        }
        return StartValue{host->second.type, host->second.value, host->second.valueOrigin,
                          "host variable " + quoteText(name)};
    };
    if (binding.definition != nullptr) {
        const VariableDefinitionSpec& d = *binding.definition;
        if (d.input) {
            return hostValue(*d.input);
        }
        // The text stays absent when there is no default; the reader of a StartValue has to supply
        // the zero.
        return StartValue{d.type, d.defaultValue, fieldOrigin(d, "default"), "its default"};
    }
    if (binding.link != nullptr) {
        return hostValue(binding.link->input ? *binding.link->input : binding.link->name);
    }
    return std::nullopt;
}

// Covers the global section as well as the instances. Such an input is an error even if the
// binding also has an output, since the copy in would still overwrite what the logic wrote.
void checkWrittenKeysHaveNoInput(const ConfigFile& config, Diagnostics& diagnostics)
{
    const auto isWritten = [](const std::string& key) {
        for (const char* written : WRITTEN_KEYS) {
            // The key is a std::string, so this compares text and not pointers.
            if (key == written) {
                return true;
            }
        }
        return false;
    };
    const auto message = [](const std::string& key, const std::string& input, bool hasOutput) {
        // The advice depends on the output: a binding with one just has to lose its input, while a
        // binding with only "input": "x" is told to write "output": "x" instead.
        return "the logic writes " + quoteText(key) + " in every cycle, but \"input\": " + quoteText(input) +
               " copies that host variable over it before each cycle (and a trace column of " + quoteText(input) +
               " would drive it instead of being checked against it): " +
               (hasOutput ? std::string("remove \"input\"") : "write \"output\": " + quoteText(input) + " instead");
    };
    forEachSection(config, [&](const SectionSpec& section, const InstanceSpec*) {
        forEachBinding(
            section,
            [&](const std::string& key, const VariableDefinitionSpec& d) {
                if (isWritten(key) && d.input) {
                    diagnostics.add(diagnosticAt(Severity::ERROR, config.file, fieldOrigin(d, "input"),
                                                 message(key, *d.input, d.output.has_value())));
                }
            },
            [&](const std::string& key, const VariableLinkSpec& link) {
                if (isWritten(key) && link.input) {
                    // A link keeps no origins for its single fields, so the message points at the
                    // link as a whole.
                    diagnostics.add(diagnosticAt(Severity::ERROR, config.file, link.origin,
                                                 message(key, *link.input, link.output.has_value())));
                }
            });
    });
}

// Works in two passes: it first collects the writers of each host variable over the whole file,
// then reports those with more than one. Collecting comes first because the writers may sit in
// different sections.
void checkOneWriterEach(const ConfigFile& config, Diagnostics& diagnostics)
{
    struct Writer {
        std::string label; // "output.value" of instance "a"
        Origin origin;
    };
    std::map<std::string, std::vector<Writer>> writers; // host variable -> the bindings that write it
    const auto write = [&](const std::string& hostName, const std::string& key, const InstanceSpec* instance,
                           const Origin& origin) {
        // operator[] makes an empty list for a host variable seen for the first time.
        writers[hostName].push_back(Writer{quoteText(key) + " of " + sectionLabel(instance), origin});
    };
    forEachSection(config, [&](const SectionSpec& section, const InstanceSpec* instance) {
        forEachBinding(
            section,
            [&](const std::string& key, const VariableDefinitionSpec& d) {
                if (d.output) {
                    write(*d.output, key, instance, fieldOrigin(d, "output"));
                }
            },
            [&](const std::string& key, const VariableLinkSpec& link) {
                if (link.output) {
                    write(*link.output, key, instance, link.origin);
                }
            });
    });
    // Each writer after the first in the file is at fault.
    const auto before = [](const Writer& a, const Writer& b) {
        // Orders by line, and by column when both stand on the same line, as in a file written
        // without line breaks.
        return a.origin.position.line != b.origin.position.line ? a.origin.position.line < b.origin.position.line
                                                                : a.origin.position.column < b.origin.position.column;
    };
    for (auto& [hostName, all] : writers) {
        // Collection follows sections and sorted keys, not the text, so sorting is what makes "the
        // first" mean the first in the file. Writers at equal positions keep their collected
        // order.
        std::stable_sort(all.begin(), all.end(), before);
        for (std::size_t i = 1; i < all.size(); ++i) {
            diagnostics.add(diagnosticAt(
                Severity::ERROR, config.file, all[i].origin,
                "host variable " + quoteText(hostName) + " is written by " + all[i].label + " and already by " +
                    all[0].label + " (line " + std::to_string(all[0].origin.position.line) +
                    "): after each cycle one copy overwrites the other; give each output a host variable of its own"));
        }
    }
}

// Compares what the logic sees when the instance is made with what it sees in the first cycle.
// Both values are brought to the definition's type and to text first, so a host variable of
// another type can be compared. A T_INT definition with no default whose input starts at 5 is seen
// as zero and then as 5, which gives a warning.
void checkDefaultsReadAtCreation(const ConfigFile& config, const InstanceSpec& instance, Diagnostics& diagnostics)
{
    for (const char* key : READ_AT_CREATION) {
        const Binding binding = bindingOf(instance.section, key);
        // Without an input nothing is copied over the default, so the two moments cannot differ.
        // Links are skipped too, as they carry no default.
        if (binding.definition == nullptr || !binding.definition->input) {
            continue;
        }
        const VariableDefinitionSpec& d = *binding.definition;
        const auto host = config.hostVariables.find(*d.input);
        // The input may name a variable that is declared by a definition; its start value is not
        // followed here.
        if (host == config.hostVariables.end()) {
            continue;
        }
        const std::optional<std::string> atCreation = heldValue(d.type, d.type, d.defaultValue);
        const std::optional<std::string> inFirstCycle = heldValue(d.type, host->second.type, host->second.value);
        // A value the library could not read or convert gives no warning, because there is nothing
        // to compare.
        if (!atCreation || !inFirstCycle || *atCreation == *inFirstCycle) {
            continue;
        }
        diagnostics.add(diagnosticAt(
            Severity::WARNING, config.file, fieldOrigin(d, "default"),
            "the logic reads " + quoteText(key) + " when " + sectionLabel(&instance) +
                " is made, before the first cycle copies its input in: it sees the default " +
                quoteText(*atCreation) + ", not the " + quoteText(*inFirstCycle) + " that " +
                quoteText(*d.input) + " starts with, and the first cycles differ from a host that starts there; "
                "write \"default\": " + quoteText(*inFirstCycle)));
    }
}

// Warns about start modes that the logic does not know. The manual mode is looked at only when the
// main mode starts at 1, because it has no effect otherwise.
void checkStartModes(const ConfigFile& config, const InstanceSpec& instance, Diagnostics& diagnostics)
{
    const auto startMode = [&](const char* key) -> std::optional<std::pair<unsigned long, StartValue>> {
        const std::optional<StartValue> start = startValueOf(config, bindingOf(instance.section, key));
        if (!start) {
            return std::nullopt;
        }
        // An absent text means the type's zero value, so "0" takes its place and the mode comes
        // out as 0.
        const std::optional<unsigned long> mode = modeOf(start->type, start->text.value_or("0"));
        if (!mode) {
            return std::nullopt;
        }
        return std::make_pair(*mode, *start);
    };
    // The origin comes from the StartValue, so the warning points at the host variable's value or
    // at the default, whichever gives the mode.
    const auto warn = [&](const char* key, const std::pair<unsigned long, StartValue>& mode, const char* failure,
                          const char* choices) {
        diagnostics.add(diagnosticAt(Severity::WARNING, config.file, mode.second.origin,
                                     quoteText(key) + " of " + sectionLabel(&instance) + " starts at " +
                                         std::to_string(mode.first) + " (" + mode.second.source +
                                         "): every cycle fails with \"" + failure + std::to_string(mode.first) +
                                         "\" until it is changed; give it " + choices));
    };
    const auto mode = startMode(keys::SETTING_MODE);
    if (!mode) {
        return;
    }
    // A start value of 7 gives one warning and ends the check, since it selects neither automatic
    // nor manual operation.
    if (mode->first != 0 && mode->first != 1) {
        warn(keys::SETTING_MODE, *mode, "Not known Auto/Manual mode: ", "0 (automatic) or 1 (manual)");
        return;
    }
    if (mode->first != 1) {
        return;
    }
    // An unbound manual mode, or one whose value cannot be read, gives no result and so no
    // warning.
    const auto manualMode = startMode(keys::SETTING_MANUAL_MODE);
    if (manualMode && manualMode->first != 0 && manualMode->first != 1) {
        warn(keys::SETTING_MANUAL_MODE, *manualMode, "Not known Zorvik manual mode: ",
             "0 (the manual value) or 1 (the manual value through the table)");
    }
}

// Walks the origins rather than the settings themselves: the reader fills both maps together, and
// the message needs just the key and its place. Each global setting gets its own warning, and a
// file without any gets none.
void checkNoGlobalTable(const ConfigFile& config, Diagnostics& diagnostics)
{
    for (const auto& [key, origins] : config.global.settingOrigins) {
        diagnostics.add(diagnosticAt(Severity::WARNING, config.file, origins.key,
                                     "the Zorvik logic reads its mapping table from the \"settings\" of each "
                                     "instance's section; the global section's settings are ignored: move " +
                                         quoteText(key) + " into the sections of the instances that map with it"));
    }
}

} // namespace

// Diagnostics are added check by check and then instance by instance, so they do not come in the
// order of the file.
void checkWiring(const ConfigFile& config, Diagnostics& diagnostics)
{
    checkOneWriterEach(config, diagnostics);
    // The checks below rest on the keys and cycle of the Zorvik logic and would give false
    // messages for another type; the single-writer rule above holds for any.
    if (config.header.type != zorvikType()) {
        return;
    }
    checkWrittenKeysHaveNoInput(config, diagnostics);
    checkNoGlobalTable(config, diagnostics);
    for (const InstanceSpec& instance : config.instances) {
        checkDefaultsReadAtCreation(config, instance, diagnostics);
        checkStartModes(config, instance, diagnostics);
    }
}

} // namespace kovsim
