/*
 * Checks a configuration, and the scenarios and traces played against it, and turns what the
 * library refuses into diagnostics with a place in the file and a hint. checkConfigFile runs the
 * stages in order: parsing, then value texts, keys and wiring, and only without errors the
 * creation of the instances through a plug-in. Errors about values and instances rest on calling
 * the library itself and catching its exception; the hints explain a refusal that has already
 * happened. When creation fails, checkInstances repeats it with smaller configurations to find the
 * instance or setting at fault.
 */
#include "kovsim/ConfigCheck.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <unordered_map>
#include <utility>

#include <boost/none.hpp>
#include <boost/shared_ptr.hpp>

#include <virtualclock/VirtualClock.hpp>
#include "kovbase/Type.hpp"
#include "kovbase/VariableInfo.hpp"
#include "kovbase/Variant.hpp"
#include "kovbase/kovlogic/ILogicFactory.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"
#include "kovhost/Manager.hpp"
#include "kovsim/ConfigWiring.hpp"
#include "kovsim/DescribedLogic.hpp"
#include "kovsim/ExitStatus.hpp"
#include "kovsim/FaultCollector.hpp"
#include "kovsim/HostSetup.hpp"
#include "kovsim/LibraryHints.hpp"
#include "kovsim/NameSuggestion.hpp"
#include "kovsim/NumberText.hpp"
#include "kovsim/PluginCatalog.hpp"
#include "kovsim/SimulationError.hpp"
#include "kovsim/ZorvikKeys.hpp"
#include "Zorvik/Keys.hpp"

namespace kovsim {

namespace {

using kovbase::kovlogic::LogicConfig;

// The message is copied out of the exception, so the result may outlive the catch block;
// explainFailure later picks its hint by the class name.
LibraryException libraryException(const std::exception& e)
{
    return LibraryException{exceptionClassName(e), e.what()};
}

boost::optional<std::string> toBoost(const std::optional<std::string>& text)
{
    return text ? boost::optional<std::string>(*text) : boost::none;
}

// A field without a recorded origin of its own falls back to the place of the whole definition.
// With only "type" recorded, asking for "min" gives definition.origin.
Origin fieldOrigin(const VariableDefinitionSpec& definition, const std::string& field)
{
    const auto found = definition.fieldOrigins.find(field);
    return found != definition.fieldOrigins.end() ? found->second : definition.origin;
}

// Visits plain, then remote definitions, then those inside the groups of both kinds. The visitor
// is taken by value, so state it is to change must be captured by reference, as checkValueTexts
// does with the diagnostics.
template <typename Visit>
void forEachDefinition(const SectionSpec& section, Visit visit)
{
    for (const auto& entry : section.variables) {
        visit(entry.second);
    }
    for (const auto& entry : section.remoteVariables) {
        visit(entry.second);
    }
    for (const auto& group : section.variableGroups) {
        for (const auto& entry : group.second) {
            visit(entry.second);
        }
    }
    for (const auto& group : section.remoteVariableGroups) {
        for (const auto& entry : group.second) {
            visit(entry.second);
        }
    }
}

std::string keyListText()
{
    std::string text;
    for (const std::string& key : zorvikKeys()) {
        text += (text.empty() ? "" : ", ") + key;
    }
    return text;
}

// Adds at most one error for a definition: makeVariableInfo decides whether it is refused, and the
// catch block then searches for the cause, first an unreadable value text, then the parameter
// flags, then a general message. Warnings about lenient numbers come only for a definition the
// library accepts.
void checkDefinition(const std::string& file, const VariableDefinitionSpec& d, Diagnostics& diagnostics)
{
    // The library reads the texts in this order: minimum, maximum, default.
    const std::pair<const char*, const std::optional<std::string>*> texts[] = {
        {"min", &d.minValue}, {"max", &d.maxValue}, {"default", &d.defaultValue}};
    try {
        kovbase::makeVariableInfo(d.name, d.type, d.readable, d.writable, d.externalReadable, d.externalWritable,
                                  toBoost(d.defaultValue), toBoost(d.maxValue), toBoost(d.minValue), std::string(),
                                  false, d.flags);
    } catch (const std::exception& e) {
        const LibraryException refused = libraryException(e);
        const kovbase::Type type = kovbase::getTypeFromString(d.type);
        // Each text that is given is read again by itself. The first that throws is taken as the
        // cause, so the order of `texts` must follow the library's, or the message could blame
        // another field than the exception does.
        for (const auto& [field, text] : texts) {
            if (!*text) {
                continue;
            }
            try {
                kovbase::getVariantFromString(type, **text);
            } catch (const std::exception&) {
                diagnostics.add(diagnosticAt(Severity::ERROR, file, fieldOrigin(d, field),
                                             valueTextHint(d.type, **text, field), refused));
                return;
            }
        }
        // Either of the two lowest bits is enough: flags 2 gives 2 & 3 = 2 and enters here, flags
        // 4 gives 0 and falls through to the general message.
        if ((d.flags & 3u) != 0) {
            const std::string parameter = "flags " + std::to_string(d.flags) + " mark a parameter variable, which ";
            if (d.externalReadable) {
                diagnostics.add(diagnosticAt(Severity::ERROR, file, fieldOrigin(d, "externalReadable"),
                                             parameter +
                                                 "the host's operators may not read: remove \"externalReadable\": true",
                                             refused));
            } else {
                diagnostics.add(diagnosticAt(Severity::ERROR, file, fieldOrigin(d, "flags"),
                                             parameter +
                                                 "must be external writable: add \"externalWritable\": true",
                                             refused));
            }
            return;
        }
        diagnostics.add(diagnosticAt(Severity::ERROR, file, d.origin, "the library refuses this definition", refused));
        return;
    }
    for (const auto& [field, text] : texts) {
        if (*text) {
            if (const auto warning = lenientNumberWarning(d.type, **text)) {
                diagnostics.add(diagnosticAt(Severity::WARNING, file, fieldOrigin(d, field), *warning));
            }
        }
    }
}

// All access rights are granted and no limits or flags are passed, so name, type and value are all
// that varies between calls. A refusal is placed at the value, with an empty text in the hint when
// the file gives none.
void checkHostVariable(const std::string& file, const HostVariableSpec& v, Diagnostics& diagnostics)
{
    try {
        kovbase::makeVariableInfo(v.name, v.type, true, true, true, true, toBoost(v.value), boost::none, boost::none,
                                  std::string(), false, 0);
    } catch (const std::exception& e) {
        diagnostics.add(diagnosticAt(Severity::ERROR, file, v.valueOrigin,
                                     valueTextHint(v.type, v.value.value_or(""), "value"), libraryException(e)));
        return;
    }
    if (v.value) {
        if (const auto warning = lenientNumberWarning(v.type, *v.value)) {
            diagnostics.add(diagnosticAt(Severity::WARNING, file, v.valueOrigin, *warning));
        }
    }
}

// The logic of the plug-in chosen for a configuration, with its host: a
// fresh reference host for each attempt to create instances.
class PluginHost {
public:
    // Keeps references into the candidate, so the candidate must outlive this object. It needs
    // both a library and a factory, as both pointers are dereferenced here.
    explicit PluginHost(const PluginCandidate& plugin)
        : path_(plugin.identity.path), library_(*plugin.library), factory_(*plugin.factory)
    {
    }

    const std::string& path() const { return path_; }
    bool serves(const LogicConfig& records) const { return factory_.isSupported(records); }
    // What the plug-in says of its logic, or null.
    const kovbase::kovlogic::LogicDescription* description() const { return library_.getLogicDescription(); }

    // Creates the instances of `records` on a host with the file's variables,
    // then releases them; the library's exception if that fails.
    std::optional<LibraryException> create(const ConfigFile& config, const LogicConfig& records) const
    {
        // Each call builds its own clock and manager, so nothing an earlier attempt registered
        // with its manager carries over into this one. The clock is declared first and so outlives
        // the manager and the logics.
        virtualclock::VirtualClock clock(0);
        kovhost::Manager manager;
        // Outside the try: an exception from adding the variables is not a verdict on the records
        // and goes on to the caller; checkConfigFile catches a SimulationError.
        addHostVariables(config, manager.registry());
        try {
            // Released before the manager they refer to.
            const auto logics = factory_.createLogicInstances(records, manager);
        } catch (const std::exception& e) {
            return libraryException(e);
        }
        return std::nullopt;
    }

private:
    const std::string& path_;
    const kovhost::PluginLibrary& library_;
    const kovbase::kovlogic::ILogicFactory& factory_;
};

// An instance of the given name with the ten keys bound to plain variables
// (all 0) and one setting: whether the logic takes that setting by itself.
LogicConfig settingProbe(const LogicConfig::HeaderInfo& header, const std::string& instanceName,
                         const std::string& key, const std::string& value)
{
    // Each key of zorvikKeys() is bound to a readable variable, so a failure of this probe points
    // at the setting and not at the instance's own variables. The type T_LONGLONG with the text
    // "0" serves all keys alike.
    LogicConfig probe;
    probe.header = header;
    LogicConfig::InstanceDefinition instance;
    instance.name = instanceName;
    for (const std::string& name : zorvikKeys()) {
        instance.section.variables.emplace(
            name, LogicConfig::VariableDefinition(kovbase::makeVariableInfo("kovsim.probe." + name, "T_LONGLONG", true,
                                                                            true, false, false, std::string("0"),
                                                                            boost::none, boost::none, std::string(),
                                                                            false, 0)));
    }
    instance.section.settings.emplace(key, value);
    probe.instances.push_back(std::move(instance));
    return probe;
}

// The numbers of a dotted version text ("0.6.15" -> 0, 6, 15); nothing when a
// part is not a number.
std::optional<std::vector<unsigned long long>> versionNumbers(const std::string& version)
{
    std::vector<unsigned long long> numbers;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = version.find('.', start);
        // The last part has no dot after it and runs to the end: in "0.6.15" the dots are at 1 and
        // 3, so the third pass starts at 4 and takes "15".
        const std::string part = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Up to 18 digits always fit an unsigned long long, so std::stoull cannot overflow below.
        // An empty part fails too: "0.6." and "0..6" both give nothing, and so does an empty text.
        if (part.empty() || part.size() > 18 || part.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        numbers.push_back(std::stoull(part));
        if (dot == std::string::npos) {
            return numbers;
        }
        start = dot + 1;
    }
}

bool equalIgnoringCase(const std::string& a, const std::string& b)
{
    // std::tolower is undefined for negative values other than EOF, and plain char may be signed,
    // hence the casts. The size test comes first because std::equal would read past the end of a
    // shorter `b`.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The field of a header the plug-in does not serve, and how to fix it when
// kovsim can tell.
struct HeaderFault {
    Origin origin;
    std::string hint; // ": ..." or empty
};

// Why no plug-in of `catalog` serves `records`, made from `header`: the type
// when none serves it at its own version (with the spelling of a reported
// type that differs only in case), else the qualifier or the version, by the
// first plug-in that serves the type.
HeaderFault headerFault(const HeaderSpec& header, const LogicConfig& records, PluginCatalog& catalog)
{
    const bool single = catalog.single();
    const PluginCandidate* sameType = nullptr;
    bool withoutQualifier = false;
    for (const PluginCandidate& candidate : catalog.candidates()) {
        // A candidate without a factory cannot be asked anything here, but its reported type still
        // counts for the spelling hint below.
        if (!candidate.factory) {
            continue;
        }
        LogicConfig probe;
        probe.header = records.header;
        // The probe asks with the candidate's own version, which takes the version out of the
        // question; only type and qualifier are then tested. A second probe drops the qualifier as
        // well, so a candidate that serves the type only without it is still recognised.
        probe.header.version = candidate.identity.logicVersion;
        if (candidate.factory->isSupported(probe)) {
            sameType = &candidate;
            break;
        }
        if (probe.header.qualifier) {
            probe.header.qualifier = boost::none;
            if (candidate.factory->isSupported(probe)) {
                sameType = &candidate;
                withoutQualifier = true;
                break;
            }
        }
    }
    if (sameType == nullptr) {
        for (const PluginCandidate& candidate : catalog.candidates()) {
            const std::optional<std::string>& type = candidate.identity.logicType;
            if (type && equalIgnoringCase(header.type, *type)) {
                return {header.typeOrigin, ": logic types are case-sensitive: write \"type\": " + quoteText(*type)};
            }
        }
        if (single) {
            return {header.typeOrigin, ": it serves another logic type; name the plug-in of the " +
                                           quoteText(header.type) + " logic with --plugin PATH"};
        }
        return {header.typeOrigin, ": none serves the logic type " + quoteText(header.type) +
                                       "; name its plug-in with --plugin PATH, or its directory with --plugin-dir DIR"};
    }
    if (withoutQualifier) {
        return {header.qualifierOrigin, ": remove \"qualifier\""};
    }
    const std::string& servedVersion = sameType->identity.logicVersion;
    const std::string whose = single ? "the plug-in's" : "that of " + sameType->identity.path;
    const std::size_t dot = servedVersion.rfind('.');
    // The version is blamed only if it differs before its last part. Served "0.6.15" gives the
    // prefix "0.6.", so "0.6.2" passes, while "0.7.0" or plain "0.6" does not.
    const std::string prefix = dot == std::string::npos ? servedVersion : servedVersion.substr(0, dot + 1);
    if (header.version.compare(0, prefix.size(), prefix) != 0) {
        const auto wanted = versionNumbers(header.version);
        const auto served = versionNumbers(servedVersion);
        // The parts are compared as numbers, where a text comparison would put "0.10.0" before
        // "0.9.0". Served 0.6.15 is less than wanted 0.7.0, which gives the hint about a newer
        // plug-in; an older version, or one that is not all numbers, gets the plain advice to
        // write the served version.
        if (wanted && served && *served < *wanted) {
            return {header.versionOrigin, ": the configuration is for version " + header.version + ", newer than " +
                                              whose + "; name a plug-in of that version with --plugin PATH (or, if "
                                              "the configuration needs nothing newer, write \"version\": " +
                                              quoteText(servedVersion) + ")"};
        }
        return {header.versionOrigin, ": write \"version\": " + quoteText(servedVersion)};
    }
    return {header.origin, ""};
}

// The place and words for an exception that left the creation of `instance`,
// other than a missing key or a refused setting.
Diagnostic explainFailure(const ConfigFile& config, const InstanceSpec& instance, const LibraryException& failure)
{
    const SectionSpec& section = instance.section;
    // Where the value a variable holds when the instance is made was given.
    const auto valueOrigin = [&](const Binding& binding, const std::string& fallbackField) -> Origin {
        if (binding.definition != nullptr) {
            return fieldOrigin(*binding.definition, fallbackField);
        }
        // A link has no value of its own: the place is the value of the host variable it names, or
        // the link itself when hostVariables has no such name.
        if (binding.link != nullptr) {
            const auto host = config.hostVariables.find(binding.link->name);
            return host != config.hostVariables.end() ? host->second.valueOrigin : binding.link->origin;
        }
        return section.origin;
    };
    const auto boundName = [](const Binding& binding) {
        return binding.definition != nullptr ? binding.definition->name
                                              : binding.link != nullptr ? binding.link->name : std::string();
    };
    const auto typeOf = [&](const Binding& binding) -> std::string {
        if (binding.definition != nullptr) {
            return binding.definition->type;
        }
        const auto host = binding.link != nullptr ? config.hostVariables.find(binding.link->name)
                                                  : config.hostVariables.end();
        return host != config.hostVariables.end() ? host->second.type : std::string();
    };

    if (failure.className == "kovhelpers::FlutterException") {
        const std::string key = "setting.flutter.mode";
        // The mode is cut from the message after its last ": ". A message ending in "mode: 7"
        // gives "7"; without that separator the text shows "?".
        const std::size_t colon = failure.message.rfind(": ");
        const std::string mode = colon == std::string::npos ? "?" : failure.message.substr(colon + 2);
        return diagnosticAt(Severity::ERROR, config.file, valueOrigin(bindingOf(section, key), "default"),
                            "flutter mode " + mode + " when the instance is made: the logic takes 0 (debounce) or 1 "
                            "(hold); give " + quoteText(key) + " the value 0 or 1",
                            failure);
    }
    // The variables the logic reads when it is made, in the order it reads them.
    const char* const READ_AT_CREATION[] = {zorvik::keys::SETTING_FLUTTER_TIME, zorvik::keys::INPUT_VALUE,
                                            zorvik::keys::SETTING_FLUTTER_MODE};
    if (failure.className == "kovbase::IsNotReadableException") {
        // The failure does not carry the key, only the variable's name in its message, so each
        // key's bound name is tried in turn.
        for (const char* key : READ_AT_CREATION) {
            const Binding binding = bindingOf(section, key);
            // An unbound key has an empty name and is skipped before its name is put into the
            // searched text.
            if (!boundName(binding).empty() &&
                failure.message.find("Variable " + boundName(binding) + " is not readable") != std::string::npos) {
                return diagnosticAt(Severity::ERROR, config.file, valueOrigin(binding, "readable"),
                                    "the logic reads " + quoteText(key) +
                                        " when the instance is made, but its variable is not readable: remove "
                                        "\"readable\": false",
                                    failure);
            }
        }
    }
    if (failure.className == "kovbase::TypeNotSupportedException") {
        // The message is not searched here: the first key in reading order whose type is T_STRING
        // or T_ALERT is reported, as the logic meets that one first.
        for (const char* key : READ_AT_CREATION) {
            const Binding binding = bindingOf(section, key);
            const std::string type = typeOf(binding);
            if (type == "T_STRING" || type == "T_ALERT") {
                return diagnosticAt(Severity::ERROR, config.file, valueOrigin(binding, "type"),
                                    "the logic reads " + quoteText(key) +
                                        " as a number when the instance is made, but its type is " + type +
                                        ": declare a number type such as T_INT",
                                    failure);
            }
        }
    }
    return diagnosticAt(Severity::ERROR, config.file, instance.origin,
                        "the library cannot make instance " + quoteText(instance.name), failure);
}

} // namespace

void checkValueTexts(const ConfigFile& config, Diagnostics& diagnostics)
{
    for (const auto& entry : config.hostVariables) {
        checkHostVariable(config.file, entry.second, diagnostics);
    }
    const auto definition = [&](const VariableDefinitionSpec& d) { checkDefinition(config.file, d, diagnostics); };
    forEachDefinition(config.global, definition);
    for (const InstanceSpec& instance : config.instances) {
        forEachDefinition(instance.section, definition);
    }
}

// Gives warnings only, so an unknown key does not stop checkConfigFile before the instances are
// made; a key that is really missing becomes an error there, in checkInstances. Other logic types
// return at once and are handled by checkDescribedKeys.
void checkKeys(const ConfigFile& config, Diagnostics& diagnostics)
{
    if (config.header.type != zorvikType()) {
        return;
    }
    const std::vector<std::string>& known = zorvikKeys();
    const auto isKnown = [&](const std::string& key) {
        return std::find(known.begin(), known.end(), key) != known.end();
    };
    for (const auto& [key, origin] : boundKeys(config.global)) {
        diagnostics.add(diagnosticAt(Severity::WARNING, config.file, origin,
                                     "the Zorvik logic reads no key of the global section: the variable is made but "
                                     "never read" +
                                         std::string(isKnown(key) ? "; move it into each instance's section" : "")));
    }
    for (const InstanceSpec& instance : config.instances) {
        std::vector<std::string> missing;
        for (const std::string& key : known) {
            if (!boundVariableName(instance.section, key)) {
                missing.push_back(key);
            }
        }
        for (const auto& [key, origin] : boundKeys(instance.section)) {
            if (isKnown(key)) {
                continue;
            }
            // A key still missing from the instance is suggested before one that is already bound,
            // since the unknown key probably stands for a missing one. If none is near, all known
            // keys are tried, and without a match there the message lists them all.
            std::optional<std::string> near = nearestName(key, missing, true);
            if (!near) {
                near = nearestName(key, known);
            }
            diagnostics.add(diagnosticAt(Severity::WARNING, config.file, origin,
                                         "key " + quoteText(key) + " is not one the Zorvik logic reads" +
                                             (near ? "; did you mean " + quoteText(*near) + "?"
                                                   : " (it reads " + keyListText() + ")")));
        }
    }
}

namespace {

// The declared type of the variable named `name`: a host variable's, else
// that of a definition that declares it; nothing when neither does.
std::optional<std::string> declaredTypeOf(const ConfigFile& config, const std::string& name)
{
    // A host variable wins over a definition of the same name. Among definitions the first one met
    // counts, the global section before the instances in their order, and `!type` keeps later ones
    // from replacing it.
    if (const auto host = config.hostVariables.find(name); host != config.hostVariables.end()) {
        return host->second.type;
    }
    std::optional<std::string> type;
    const auto definitions = [&](const VariableDefinitionSpecs& bindings) {
        for (const auto& entry : bindings) {
            if (!type && entry.second.name == name) {
                type = entry.second.type;
            }
        }
    };
    const auto links = [](const VariableLinkSpecs&) {};
    forEachBindingMap(config.global, definitions, links);
    for (const InstanceSpec& instance : config.instances) {
        forEachBindingMap(instance.section, definitions, links);
    }
    return type;
}

// What the library makes of a value text for a variable's type: nothing to
// say, an error where it cannot read it, a warning where it reads it leniently.
struct ValueVerdict {
    // Empty when there is nothing to report; `message` then stays empty too, and `exception` is
    // set only for an error.
    std::optional<Severity> severity;
    std::string message;
    std::optional<LibraryException> exception;
};

ValueVerdict valueVerdict(const std::string& typeName, const std::string& text)
{
    try {
        // The type name is resolved inside the try as well, so an exception about the type becomes
        // an error verdict just like one about the text.
        kovbase::getVariantFromString(kovbase::getTypeFromString(typeName), text);
    } catch (const std::exception& e) {
        return ValueVerdict{Severity::ERROR, valueTextHint(typeName, text, "value"), libraryException(e)};
    }
    if (auto warning = lenientNumberWarning(typeName, text)) {
        return ValueVerdict{Severity::WARNING, std::move(*warning), std::nullopt};
    }
    return ValueVerdict{};
}

void reportVerdict(const ValueVerdict& verdict, const std::string& file, const Origin& origin,
                   Diagnostics& diagnostics)
{
    if (verdict.severity) {
        diagnostics.add(diagnosticAt(*verdict.severity, file, origin, verdict.message, verdict.exception));
    }
}

// A value text of a scenario for a variable of `typeName`: an error where the
// library cannot read it, a warning where it reads it leniently.
void checkValueText(const std::string& file, const Origin& origin, const std::string& typeName,
                    const std::string& text, Diagnostics& diagnostics)
{
    reportVerdict(valueVerdict(typeName, text), file, origin, diagnostics);
}

// The verdicts on the value texts of one column of a trace, remembered: a
// recorded log repeats its values over and over.
class ColumnVerdicts {
public:
    explicit ColumnVerdicts(std::string typeName) : typeName_(std::move(typeName)) {}

    // The returned reference points into the map and holds until a later call with a new text
    // clears it, so use it before asking for another text of the same column.
    const ValueVerdict& of(const std::string& text)
    {
        const auto found = verdicts_.find(text);
        if (found != verdicts_.end()) {
            return found->second;
        }
        // Only a new text can get here. With 4096 texts stored, the next new one empties the map
        // and becomes its single entry; forgotten texts are merely judged again.
        if (verdicts_.size() >= LIMIT) {
            verdicts_.clear(); // a column of ever new texts: memory stays bounded
        }
        return verdicts_.emplace(text, valueVerdict(typeName_, text)).first->second;
    }

private:
    static constexpr std::size_t LIMIT = 4096;

    std::string typeName_;
    std::unordered_map<std::string, ValueVerdict> verdicts_;
};

} // namespace

// Changes are checked only for host variables, expectations for any declared variable; a name
// declared nowhere is passed over without a message here.
void checkScenarioValues(const Scenario& scenario, const ConfigFile& config, Diagnostics& diagnostics)
{
    for (const ScenarioChange& change : scenario.changes) {
        const auto host = config.hostVariables.find(change.variable);
        if (host != config.hostVariables.end()) {
            checkValueText(scenario.file, change.valueOrigin, host->second.type, change.value, diagnostics);
        }
    }
    for (const Expectation& expectation : scenario.expectations) {
        if (const std::optional<std::string> type = declaredTypeOf(config, expectation.variable)) {
            checkValueText(scenario.file, expectation.valueOrigin, *type, expectation.value, diagnostics);
        }
    }
}

// Reads the trace once from start to end, checking values and counting at the same time. Returns a
// summary even if value errors were reported, and nothing when a FileError ends the reading.
std::optional<TraceSummary> checkTrace(TraceText& text, const ConfigFile& config, long long cyclePeriodMs,
                                      Diagnostics& diagnostics, bool checkValues, Progress& progress,
                                      const std::vector<ColumnMapping>& mappings)
{
    FaultCollector faults(&diagnostics);
    try {
        TraceReader reader(text, config, faults, mappings);
        const std::vector<TraceHeaderColumn>& columns = reader.columns();
        // Runs parallel to `columns`: the same index serves the header column, its cell in the row
        // and its verdicts. An entry stays empty where values are not checked, that is without
        // `checkValues`, for a column not known, or for one whose variable is not a host variable.
        std::vector<std::optional<ColumnVerdicts>> verdicts(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const auto host = config.hostVariables.find(columns[c].variable);
            if (checkValues && columns[c].known && host != config.hostVariables.end()) {
                verdicts[c].emplace(host->second.type);
            }
        }
        TraceSummary summary;
        summary.cyclePeriodMs = cyclePeriodMs;
        TraceRow row;
        Origin origin;
        while (reader.next(row)) {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const TraceCell& cell = row.cells[c];
                if (cell.text.empty() || !columns[c].known) {
                    continue;
                }
                // Counted before the check and whatever `checkValues` says, so the number is the
                // same with and without value checking.
                summary.recordedValues += columns[c].output ? 1u : 0u;
                // The texts a replay reads: each recorded value, and each change of a driven variable.
                if (verdicts[c] && (columns[c].output || cell.changed)) {
                    const ValueVerdict& verdict = verdicts[c]->of(cell.text);
                    if (verdict.severity) {
                        origin.path = columns[c].variable;
                        origin.position = cell.position;
                        reportVerdict(verdict, text.name(), origin, diagnostics);
                    }
                }
            }
            if (progress.tick()) {
                progress.checking(text.name(), reader.bytesRead(), reader.size());
            }
        }
        progress.clear();
        reader.requireLines();
        summary.wallClock = reader.wallClock();
        summary.mappings = mappings;
        summary.lines = reader.lines();
        summary.durationMs = reader.durationMs(cyclePeriodMs);
        return summary;
    } catch (const FileError& e) {
        // An empty trace, one without a variable column or without a line,
        // one that cannot be read.
        progress.clear();
        diagnostics.add(diagnosticOf(e));
        return std::nullopt;
    }
}

namespace {

// The keys and alerts of a configuration of another logic than Zorvik,
// checked against what its plug-in says of them; what the plug-in says, when
// it can be used. Without a description, or when it describes a logic its
// factory does not serve, a note or a warning at the header says that nothing
// was checked.
std::optional<DescribedLogic> checkDescribedKeys(const ConfigFile& config, const PluginHost& host,
                                                 Diagnostics& diagnostics)
{
    if (config.header.type == zorvikType()) {
        return std::nullopt; // kovsim knows its keys (checkKeys)
    }
    const std::string plugin = "the plug-in " + host.path();
    const kovbase::kovlogic::LogicDescription* description = host.description();
    if (description == nullptr) {
        diagnostics.add(diagnosticAt(Severity::NOTE, config.file, config.header.origin,
                                     plugin + " does not describe its logic (it has no getLogicDescription): keys and "
                                              "alert ids are not checked"));
        return std::nullopt;
    }
    DescribedLogic logic = describedLogic(*description);
    LogicConfig probe;
    // Only type and version go into the probe, with no qualifier and no instances: the question is
    // whether the factory serves what the plug-in's own description claims.
    probe.header.type = logic.type;
    probe.header.version = logic.version;
    if (!host.serves(probe)) {
        diagnostics.add(diagnosticAt(Severity::WARNING, config.file, config.header.origin,
                                     plugin + " describes its logic as type " + quoteText(logic.type) + ", version " +
                                         quoteText(logic.version) +
                                         ", which its factory does not serve: keys and alert ids are not checked"));
        return std::nullopt;
    }
    for (const std::string& fault : descriptionFaults(logic)) {
        diagnostics.add(diagnosticAt(Severity::WARNING, config.file, config.header.origin,
                                     plugin + " describes its logic amiss: " + fault));
    }
    if (!logic.keys) {
        diagnostics.add(diagnosticAt(Severity::NOTE, config.file, config.header.origin,
                                     plugin + " does not say which keys its logic looks up: keys are not checked"));
    }
    checkDescribedNames(config, logic, diagnostics);
    return logic;
}

} // namespace

// Chooses the plug-in, creates all instances, and only if that fails walks through them one at a
// time to name the culprits. Returns the instance names in configuration order, or nothing after
// adding at least one error.
std::optional<std::vector<std::string>> checkInstances(const ConfigFile& config, PluginCatalog& catalog,
                                                       Diagnostics& diagnostics, std::optional<PluginIdentity>* chosen)
{
    const LogicConfig records = makeLogicConfig(config);
    const PluginCandidate* plugin = catalog.serving(records);
    if (plugin == nullptr) {
        const HeaderFault fault = headerFault(config.header, records, catalog);
        diagnostics.add(
            diagnosticAt(Severity::ERROR, config.file, fault.origin, catalog.noneServes(records.header, fault.hint)));
        return std::nullopt;
    }
    // Set before any instance is made, so the caller learns which plug-in was chosen even when the
    // creation fails; pass null to leave it out.
    if (chosen != nullptr) {
        *chosen = plugin->identity;
    }
    const PluginHost host(*plugin);
    const std::optional<DescribedLogic> described = checkDescribedKeys(config, host, diagnostics);
    std::vector<std::string> names;
    for (const InstanceSpec& instance : config.instances) {
        names.push_back(instance.name);
    }
    // Most configurations are made at once; only a failure needs the walk below.
    if (!host.create(config, records)) {
        return names;
    }
    const bool zorvik = config.header.type == zorvikType();
    bool failed = false;
    std::optional<bool> globalKeysMissing; // once looked at: a missing global key fails every instance
    // Starts with everything but the instances and grows by each one that succeeds. One that fails
    // is left out, so it cannot make the later ones fail: with A, B, C and B failing, the attempts
    // are A, then A and B, then A and C.
    LogicConfig made = records;
    made.instances.clear();
    for (std::size_t i = 0; i < config.instances.size(); ++i) {
        const InstanceSpec& instance = config.instances[i];
        // Made after the instances before it, as the host makes them.
        LogicConfig attempt = made;
        // Uses the same index for the configuration and for the records, which relies on
        // makeLogicConfig keeping the order of the instances.
        attempt.instances.push_back(records.instances[i]);
        const std::optional<LibraryException> failure = host.create(config, attempt);
        if (!failure) {
            made.instances.push_back(records.instances[i]);
            continue;
        }
        failed = true;

        // True once a diagnostic accounts for this very exception. Missing keys or refused
        // settings may be reported while the exception has another cause, and then explainFailure
        // adds a diagnostic for it too.
        bool explained = false;
        if (zorvik) {
            std::vector<std::string> missing;
            for (const std::string& key : zorvikKeys()) {
                if (!boundVariableName(instance.section, key)) {
                    missing.push_back(key);
                }
            }
            if (!missing.empty()) {
                std::string list;
                for (const std::string& key : missing) {
                    list += (list.empty() ? "" : ", ") + quoteText(key);
                }
                // Only a not-found exception can stem from the missing keys, so only then is it
                // attached to this message and counted as explained.
                const bool notFound = failure->className == "kovbase::VariableNotFoundException";
                diagnostics.add(diagnosticAt(
                    Severity::ERROR, config.file, instance.section.origin,
                    std::string(missing.size() == 1 ? "missing key " : "missing keys ") + list +
                        ": a Zorvik instance needs all ten keys " + keyListText() +
                        "; add a variable definition (or import) for " + (missing.size() == 1 ? "it" : "each"),
                    notFound ? failure : std::nullopt));
                explained = notFound;
            }
            std::size_t refusedSettings = 0;
            // Each setting is probed alone on an instance with all keys bound, so several bad
            // settings show in one run and missing keys cannot hide them.
            for (const auto& [key, value] : instance.section.settings) {
                const std::optional<LibraryException> refused =
                    host.create(config, settingProbe(records.header, instance.name, key, value));
                if (!refused) {
                    continue;
                }
                ++refusedSettings;
                const SettingHint hint = settingHint(key, value);
                const auto origins = instance.section.settingOrigins.find(key);
                // The place is the setting's value or its key, as the hint decides; a setting
                // without a recorded place falls back to the section.
                const Origin origin = origins == instance.section.settingOrigins.end() ? instance.section.origin
                                      : hint.atValue                                  ? origins->second.value
                                                                                      : origins->second.key;
                diagnostics.add(diagnosticAt(Severity::ERROR, config.file, origin, hint.message, refused));
            }
            // A refused setting accounts for the failure only if the exception is of the matching
            // class and its message contains KVSetting. `explained ||` keeps a verdict already
            // reached from the missing keys.
            explained = explained || (refusedSettings > 0 && failure->className == "kovbase::LogicException" &&
                                      failure->message.find("KVSetting") != std::string::npos);
        } else if (described) {
            const bool notFound = failure->className == "kovbase::VariableNotFoundException";
            // The global section is the same for every instance, so it is looked at on the first
            // failure and its missing keys are reported once; the remembered flag still lets later
            // instances count as explained.
            if (!globalKeysMissing) {
                const std::vector<std::string> missing = missingKeys(config.global, *described, true);
                globalKeysMissing = !missing.empty();
                if (*globalKeysMissing) {
                    diagnostics.add(diagnosticAt(Severity::ERROR, config.file, config.global.origin,
                                                 missingKeysMessage(missing, *described, true),
                                                 notFound ? failure : std::nullopt));
                }
            }
            const std::vector<std::string> missing = missingKeys(instance.section, *described, false);
            if (!missing.empty()) {
                diagnostics.add(diagnosticAt(Severity::ERROR, config.file, instance.section.origin,
                                             missingKeysMessage(missing, *described, false),
                                             notFound ? failure : std::nullopt));
            }
            explained = notFound && (*globalKeysMissing || !missing.empty());
        }
        if (!explained) {
            diagnostics.add(explainFailure(config, instance, *failure));
        }
    }
    if (failed) {
        return std::nullopt;
    }
    // Each instance was made after the others, but not all of them together:
    // the library's exception is the one of the whole creation.
    if (const std::optional<LibraryException> failure = host.create(config, records)) {
        // A configuration without instances skips the loop above, so a failure of its creation is
        // reported by this message.
        diagnostics.add(diagnosticAt(Severity::ERROR, config.file, config.global.origin,
                                     "the library cannot make the instances together", failure));
        return std::nullopt;
    }
    return names;
}

// A configuration with errors never reaches the catalog and ends with EXIT_USAGE; a failure to
// make the instances ends with EXIT_FAILED. Warnings and notes do not stop it.
CheckedConfig checkConfigFile(const std::string& path, PluginCatalog& catalog)
{
    CheckedConfig checked;
    checked.path = path;
    std::optional<ConfigFile> config;
    try {
        config = parseConfig(readSourceFile(path), checked.diagnostics);
    } catch (const FileError& e) {
        checked.diagnostics.add(diagnosticOf(e));
    }
    if (config) {
        checkValueTexts(*config, checked.diagnostics);
        checkKeys(*config, checked.diagnostics);
        checkWiring(*config, checked.diagnostics);
    }
    // Both tests are needed: a parsed file can have errors from the checks above, and a FileError
    // leaves `config` empty.
    if (checked.diagnostics.errors() > 0 || !config) {
        checked.status = EXIT_USAGE;
        return checked;
    }
    // After the move only `checked.config` may be used; the caller gets the configuration only
    // when it passed the checks so far without errors.
    checked.config = std::move(config);
    try {
        checked.made = checkInstances(*checked.config, catalog, checked.diagnostics, &checked.plugin);
    } catch (const SimulationError& e) {
        // A SimulationError leaves `made` empty, so it ends in EXIT_FAILED as well, with its text
        // in `failure` rather than in the diagnostics.
        checked.failure = e.what();
    }
    if (!checked.made) {
        checked.status = EXIT_FAILED;
    }
    return checked;
}

} // namespace kovsim
