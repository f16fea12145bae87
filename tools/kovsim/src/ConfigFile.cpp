/*
 * Turns the JSON text of a simulator configuration into a ConfigFile and keeps, beside the values,
 * the places they stand in the source, so that later messages can point there. ConfigReader walks
 * the document from the root down, and attempt lets it go on past a faulty part when faults are
 * collected. On the way it gathers declared and referenced variable names, which are compared
 * after the walk because a name may be used before the place that declares it. The parse functions
 * choose between throwing and collecting; the last functions look up bindings by key in a section
 * already read.
 */
#include "kovsim/ConfigFile.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "kovsim/FaultCollector.hpp"
#include "kovsim/JsonDocument.hpp"
#include "kovsim/NameSuggestion.hpp"

namespace kovsim {

namespace {

// A variable name used in the file: declared by a definition or a host
// variable, or named by an input, output or import.
struct NameUse {
    std::string name;
    Origin origin; // of the field that holds the name
};

// Reads a configuration document; its faults are thrown or collected (see
// FaultCollector).
class ConfigReader {
public:
    ConfigReader(const SourceText& source, Diagnostics* sink) : document_(source), faults_(sink) {}

    // Good for one call per reader: declared_ and referenced_ are filled during the walk and not
    // cleared, so a second call would find each name already used. A part that fails under attempt
    // keeps the value it had before, so the result can be partial when faults are collected.
    ConfigFile read()
    {
        ConfigFile config;
        config.file = document_.source().name();
        const JsonValue root = document_.root();
        // A scenario given where a configuration belongs would otherwise get
        // a fault for each of its fields.
        if (root.json().is_object() && root.json().contains("durationMs") && !root.json().contains("header")) {
            root.fail("this is a scenario file (it has \"durationMs\" and no \"header\"), not a configuration: "
                      "give it with --scenario, as in kovsim run CONFIG --scenario " +
                      document_.source().name());
        }
        const JsonFields fields =
            fieldsOf(root, {"comment", "header", "hostVariables", "global", "instances", "columns"});
        attempt([&] { readComment(fields); });
        attempt([&] { config.header = readHeader(fields.require("header")); });
        if (const auto hostVariables = fields.find("hostVariables")) {
            // Needs no attempt around it: readHostVariables guards the map and each variable
            // itself, so one bad variable does not cost the others.
            config.hostVariables = readHostVariables(*hostVariables);
        }
        // Set before the section is read, so that a file without "global", or with one that fails,
        // still has a place for messages to point to.
        config.global.origin = root.origin();
        if (const auto global = fields.find("global")) {
            attempt([&] { config.global = readSection(*global); });
        }
        attempt([&] {
            for (const JsonValue& item : fields.require("instances").asArray()) {
                // The instances read so far go in for the duplicate check. push_back runs after
                // readInstance has returned, so an instance that fails is not stored and does not
                // count as an earlier user of its name.
                attempt([&] { config.instances.push_back(readInstance(item, config.instances)); });
            }
        });
        if (const auto columns = fields.find("columns")) {
            // A fault that leaves readColumns drops the whole list, since the columns have no
            // attempt of their own.
            attempt([&] { config.columns = readColumns(*columns); });
        }
        // Must come last: it needs the names from the host variables, the global section and the
        // instances together.
        checkNames(config);
        return config;
    }

private:
    // The unit of recovery: a fault skips the rest of the step passed in, so the smaller the step,
    // the less is lost when faults are collected. Nested calls keep a fault inside the innermost
    // one.
    template <typename Read>
    bool attempt(Read read)
    {
        return faults_.attempt(read);
    }

    void report(const FileError& e) { faults_.report(e); }

    JsonFields fieldsOf(const JsonValue& value, std::vector<std::string> known)
    {
        return faults_.fieldsOf(value, std::move(known));
    }

    // The text is read and dropped; the call is there so that a comment is checked like other
    // optional strings.
    static void readComment(const JsonFields& fields)
    {
        fields.optionalString("comment");
    }

    // Matches the name exactly, then tries again in upper case just to choose the message. "t_int"
    // becomes "T_INT", which is known, so the fault says what to write; "int" becomes "INT", which
    // is not, so the fault lists the types. The flow relies on fail not returning.
    static std::string readType(const JsonValue& value)
    {
        const std::string type = value.asString();
        const std::vector<std::string>& names = typeNames();
        if (std::find(names.begin(), names.end(), type) == names.end()) {
            std::string upper = type;
            for (char& c : upper) {
                // toupper is undefined for negative values other than EOF, so the byte goes
                // through unsigned char first; char may be signed and the text may hold non-ASCII
                // bytes.
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            if (std::find(names.begin(), names.end(), upper) != names.end()) {
                value.fail("unknown type " + quoteText(type) + ": type names are upper case: write " + quoteText(upper));
            }
            std::string list;
            for (const std::string& name : names) {
                list += (list.empty() ? "" : ", ") + name;
            }
            value.fail("unknown type " + quoteText(type) + " (types: " + list + ")");
        }
        return type;
    }

    // The traced columns: each a variable key, its column's name and unit,
    // where the plot draws it and whether it is a countdown.
    std::vector<TraceColumn> readColumns(const JsonValue& value)
    {
        std::vector<TraceColumn> columns;
        for (const JsonValue& item : value.asArray()) {
            const JsonFields fields = fieldsOf(item, {"comment", "key", "name", "unit", "plot", "countdown"});
            readComment(fields);
            TraceColumn column;
            column.key = fields.require("key").asString();
            const std::optional<JsonValue> name = fields.find("name");
            // The key stands in for a missing name before the duplicate check, so the check sees
            // the names as the columns will carry them. A column with key "a" and no name clashes
            // with a later one named "a", while two columns may share a key if their names differ.
            column.name = name ? name->asString() : column.key;
            for (const TraceColumn& earlier : columns) {
                if (earlier.name == column.name) {
                    (name ? *name : fields.require("key")).fail("column name " + quoteText(column.name) + " is already used by an earlier column");
                }
            }
            column.unit = fields.optionalString("unit").value_or("");
            // Without "plot" the column keeps the axis that TraceColumn starts with.
            if (const auto plot = fields.find("plot")) {
                const std::string axis = plot->asString();
                if (axis == "left") {
                    column.axis = TraceColumn::Axis::LEFT;
                } else if (axis == "right") {
                    column.axis = TraceColumn::Axis::RIGHT;
                } else if (axis == "none") {
                    column.axis = TraceColumn::Axis::NONE;
                } else {
                    plot->fail("unknown plot axis " + quoteText(axis) + " (axes: left, right, none)");
                }
            }
            column.countdown = fields.boolOr("countdown", false);
            columns.push_back(std::move(column));
        }
        // An empty array is a fault rather than a request for the defaults; those are chosen by
        // leaving the field out, in which case this method is not called.
        if (columns.empty()) {
            value.fail("at least one column is needed (leave \"columns\" out for the logic's default columns)");
        }
        return columns;
    }

    // Keeps separate origins for type, version and qualifier, so that a later check of one of them
    // can point at the field itself. A missing required field ends the header as a whole.
    HeaderSpec readHeader(const JsonValue& value)
    {
        const JsonFields fields = fieldsOf(value, {"comment", "type", "version", "name", "qualifier", "description"});
        readComment(fields);
        HeaderSpec header;
        header.origin = value.origin();
        const JsonValue type = fields.require("type");
        header.type = type.asString();
        header.typeOrigin = type.origin();
        const JsonValue version = fields.require("version");
        header.version = version.asString();
        header.versionOrigin = version.origin();
        header.name = fields.require("name").asString();
        header.qualifier = fields.optionalString("qualifier");
        // require cannot miss here, because it runs only when the qualifier was found. Without
        // one, messages fall back to the header object.
        header.qualifierOrigin = header.qualifier ? fields.require("qualifier").origin() : header.origin;
        header.description = fields.optionalString("description").value_or("");
        return header;
    }

    // Reads each variable in its own attempt and leaves a faulty one out of the result. Its name
    // is still declared, so the names known to checkNames can outnumber the variables returned.
    std::map<std::string, HostVariableSpec> readHostVariables(const JsonValue& value)
    {
        std::map<std::string, HostVariableSpec> result;
        std::vector<std::pair<std::string, JsonValue>> items;
        // A name given twice is a fault of its own; the other variables are
        // read on, so that their names are not reported as unknown.
        attempt([&] { items = value.asMapReportingRepeats([&](const FileError& e) { report(e); }); });
        for (const auto& [name, item] : items) {
            // A name is declared even when its variable is faulty: the names
            // that refer to it are not faults of their own.
            declared_.push_back(NameUse{name, Origin{item.path(), item.origin().position}});
            // A lambda cannot capture a structured binding directly in C++17, hence the references
            // made in the capture list.
            attempt([&, &name = name, &item = item] {
                const JsonFields fields = fieldsOf(item, {"comment", "type", "value"});
                readComment(fields);
                HostVariableSpec variable;
                variable.origin = item.origin();
                variable.name = name;
                variable.type = readType(fields.require("type"));
                const std::optional<JsonValue> initial = fields.find("value");
                variable.value = initial ? std::optional<std::string>(initial->asText()) : std::nullopt;
                // A variable without a value has no field to point at, so the origin of the
                // variable itself serves as the place to add one.
                variable.valueOrigin = initial ? initial->origin() : variable.origin;
                result.emplace(name, std::move(variable));
            });
        }
        return result;
    }

    // Stores the name and queues it for checkNames instead of looking it up at once, since the
    // variable may be declared further down the file. An absent field leaves the target empty and
    // queues nothing.
    void readReference(const JsonFields& fields, const std::string& name, std::optional<std::string>& target)
    {
        if (const auto value = fields.find(name)) {
            target = value->asString();
            referenced_.push_back(NameUse{*target, value->origin()});
        }
    }

    VariableDefinitionSpec readDefinition(const JsonValue& value)
    {
        const JsonFields fields = fieldsOf(value, {"comment", "name", "type", "readable", "writable", "externalReadable",
                                                   "externalWritable", "default", "min", "max", "flags", "input",
                                                   "output", "tag"});
        readComment(fields);
        VariableDefinitionSpec definition;
        definition.origin = value.origin();
        definition.keyOrigin = value.keyOrigin();
        // Records where each field stands, under its own name, so that checks made after reading
        // can point at "input" or "default" rather than at the whole definition. A field that was
        // not written has no entry, and users of the map must allow for that.
        if (value.json().is_object()) {
            for (auto it = value.json().begin(); it != value.json().end(); ++it) {
                definition.fieldOrigins.emplace(it.key(), value.field(it.key()).origin());
            }
        }
        const JsonValue name = fields.require("name");
        definition.name = name.asString();
        // Declared before the type is read: if the type is faulty the definition is lost, but
        // references to its name are not reported as unknown on top of that.
        declared_.push_back(NameUse{definition.name, name.origin()});
        definition.type = readType(fields.require("type"));
        // The fallback is the value the new definition already holds, so the defaults of these
        // four flags live in VariableDefinitionSpec and not here.
        definition.readable = fields.boolOr("readable", definition.readable);
        definition.writable = fields.boolOr("writable", definition.writable);
        definition.externalReadable = fields.boolOr("externalReadable", definition.externalReadable);
        definition.externalWritable = fields.boolOr("externalWritable", definition.externalWritable);
        definition.defaultValue = fields.optionalText("default");
        definition.minValue = fields.optionalText("min");
        definition.maxValue = fields.optionalText("max");
        if (const auto flags = fields.find("flags")) {
            // The upper bound is 2^32 - 1, so the cast loses nothing where unsigned int has 32
            // bits; a negative number lies outside the range.
            definition.flags = static_cast<unsigned int>(flags->asInteger(0, 4294967295LL));
        }
        readReference(fields, "input", definition.input);
        readReference(fields, "output", definition.output);
        definition.tag = fields.optionalString("tag");
        return definition;
    }

    // A link differs from a definition in that its name refers to a variable declared elsewhere.
    // It therefore goes to referenced_, and putting it in declared_ would report a duplicate.
    VariableLinkSpec readLink(const JsonValue& value)
    {
        const JsonFields fields = fieldsOf(value, {"comment", "name", "input", "output", "tag"});
        readComment(fields);
        VariableLinkSpec link;
        link.origin = value.origin();
        link.keyOrigin = value.keyOrigin();
        const JsonValue name = fields.require("name");
        link.name = name.asString();
        referenced_.push_back(NameUse{link.name, name.origin()});
        readReference(fields, "input", link.input);
        readReference(fields, "output", link.output);
        link.tag = fields.optionalString("tag");
        return link;
    }

    // The members of an object of the file's own keys; a fault of the
    // object itself is reported and gives no members.
    std::vector<std::pair<std::string, JsonValue>> membersOf(const JsonValue& value)
    {
        std::vector<std::pair<std::string, JsonValue>> members;
        attempt([&] { members = value.asMap(); });
        return members;
    }

    // Guards each entry, so a faulty definition is left out and its neighbours stay. The entry is
    // stored after readDefinition returns, which means no half-read definition gets into the map.
    VariableDefinitionSpecs readDefinitions(const JsonValue& value)
    {
        VariableDefinitionSpecs result;
        for (const auto& [key, item] : membersOf(value)) {
            attempt([&, &key = key, &item = item] { result.emplace(key, readDefinition(item)); });
        }
        return result;
    }

    VariableLinkSpecs readLinks(const JsonValue& value)
    {
        VariableLinkSpecs result;
        for (const auto& [key, item] : membersOf(value)) {
            attempt([&, &key = key, &item = item] { result.emplace(key, readLink(item)); });
        }
        return result;
    }

    // Each kind of member is optional, and an absent one leaves its map empty. Faults inside the
    // maps are caught entry by entry, so a section comes back with whatever could be read.
    SectionSpec readSection(const JsonValue& value)
    {
        const JsonFields fields = fieldsOf(value, {"comment", "variables", "remoteVariables", "importVariables",
                                                   "variableGroups", "remoteVariableGroups", "importVariableGroups",
                                                   "alerts", "settings"});
        // Guarded here, unlike in the smaller objects, so that a bad comment does not cost the
        // whole section.
        attempt([&] { readComment(fields); });
        SectionSpec section;
        section.origin = value.origin();
        if (const auto v = fields.find("variables")) {
            section.variables = readDefinitions(*v);
        }
        if (const auto v = fields.find("remoteVariables")) {
            section.remoteVariables = readDefinitions(*v);
        }
        if (const auto v = fields.find("importVariables")) {
            section.importVariables = readLinks(*v);
        }
        if (const auto v = fields.find("variableGroups")) {
            for (const auto& [group, item] : membersOf(*v)) {
                // Two levels of keys: group name, then binding key. readDefinitions does its own
                // guarding, so a bad definition does not remove its group.
                section.variableGroups.emplace(group, readDefinitions(item));
            }
        }
        if (const auto v = fields.find("remoteVariableGroups")) {
            for (const auto& [group, item] : membersOf(*v)) {
                section.remoteVariableGroups.emplace(group, readDefinitions(item));
            }
        }
        if (const auto v = fields.find("importVariableGroups")) {
            for (const auto& [group, item] : membersOf(*v)) {
                section.importVariableGroups.emplace(group, readLinks(item));
            }
        }
        if (const auto v = fields.find("alerts")) {
            for (const auto& [id, item] : membersOf(*v)) {
                attempt([&, &id = id, &item = item] {
                    // The text is read first: if that fails, neither map gets the id, and the two
                    // stay in step. The settings below follow the same order.
                    section.alerts.emplace(id, item.asString());
                    section.alertOrigins.emplace(id, item.keyOrigin());
                });
            }
        }
        if (const auto v = fields.find("settings")) {
            for (const auto& [key, item] : membersOf(*v)) {
                attempt([&, &key = key, &item = item] {
                    section.settings.emplace(key, item.asText());
                    section.settingOrigins.emplace(key, SettingOrigins{item.keyOrigin(), item.origin()});
                });
            }
        }
        return section;
    }

    InstanceSpec readInstance(const JsonValue& value, const std::vector<InstanceSpec>& earlier)
    {
        const JsonFields fields = fieldsOf(value, {"comment", "name", "section"});
        readComment(fields);
        InstanceSpec instance;
        instance.origin = value.origin();
        // Preset so that an instance without "section" still has an origin for its empty section;
        // readSection replaces it when there is one.
        instance.section.origin = value.origin();
        const JsonValue name = fields.require("name");
        instance.name = name.asString();
        // Compares with the instances stored so far, so the fault falls on the later of two equal
        // names. The check comes before the section is read, and a duplicate stops there.
        for (const InstanceSpec& other : earlier) {
            if (other.name == instance.name) {
                name.fail("instance name " + quoteText(instance.name) + " is already used by " + other.origin.path);
            }
        }
        if (const auto section = fields.find("section")) {
            instance.section = readSection(*section);
        }
        return instance;
    }

    // Every variable name is declared once; every input, output and import
    // names a declared variable.
    void checkNames(const ConfigFile& config)
    {
        // Holds pointers into declared_, which is safe to do only because nothing is added to that
        // vector while this method runs.
        std::map<std::string, const NameUse*> declared;
        std::vector<std::string> names;
        for (const NameUse& use : declared_) {
            // emplace keeps the first use, and each repeat is reported against it. Names are
            // shared by the whole file: two instances that both define "x" clash, and so do a host
            // variable "x" and a definition named "x", where the fault falls on the definition
            // because host variables are read first.
            const auto [first, inserted] = declared.emplace(use.name, &use);
            if (!inserted) {
                report(errorAt(config.file, use.origin,
                               "variable name " + quoteText(use.name) + " is already used by " +
                                   owner(first->second->origin.path)));
            } else {
                names.push_back(use.name);
            }
        }
        for (const NameUse& use : referenced_) {
            if (declared.count(use.name) == 0) {
                const std::optional<std::string> near = nearestName(use.name, names);
                report(errorAt(config.file, use.origin,
                               "no variable named " + quoteText(use.name) +
                                   (near ? "; did you mean " + quoteText(*near) + "?" : std::string()) +
                                   " (name a host variable or a variable definition of this file)"));
            }
        }
    }

    // "hostVariables["x"]" or the definition that holds a ".name" field.
    static std::string owner(const std::string& path)
    {
        const std::string suffix = ".name";
        // The path must be longer than the suffix, so cutting never gives an empty text. A path
        // ending in "].name" is cut back to the "]", and a host variable's path, which ends in the
        // bracket itself, is returned whole.
        if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return path.substr(0, path.size() - suffix.size());
        }
        return path;
    }

    JsonDocument document_;
    FaultCollector faults_;
    // Both lists grow in reading order, which decides which of two equal names counts as the
    // first.
    std::vector<NameUse> declared_;
    std::vector<NameUse> referenced_;
};

} // namespace

const std::vector<std::string>& typeNames()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // readType compares against these spellings exactly and lists them in this order.
    static const std::vector<std::string> NAMES = {"T_INT",         "T_UINT",      "T_UINTHEX",
                                                   "T_LONGLONG",    "T_ULONGLONG", "T_ULONGLONGHEX",
                                                   "T_STRING",      "T_ALERT",     "T_UNKNOWN"};
    return NAMES;
}

// With no sink a fault leaves as an exception, so a returned configuration was read without one.
ConfigFile parseConfig(const SourceText& source)
{
    return ConfigReader(source, nullptr).read();
}

// Returns nothing only when the document as a whole cannot be read. Other faults go to the
// diagnostics while a partial configuration is returned, so a caller must look at both. Exceptions
// other than FileError pass through.
std::optional<ConfigFile> parseConfig(const SourceText& source, Diagnostics& diagnostics)
{
    // An optional lets the construction have its own try block while the reader lives on for the
    // second one.
    std::optional<ConfigReader> reader;
    try {
        reader.emplace(source, &diagnostics);
    } catch (const FileError& e) {
        diagnostics.add(diagnosticOf(e));
        return std::nullopt;
    }
    try {
        return reader->read();
    } catch (const FileError& e) {
        // The whole document is of the wrong kind (an array, say).
        diagnostics.add(diagnosticOf(e));
        return std::nullopt;
    }
}

ConfigFile readConfig(const std::string& path)
{
    return parseConfig(readSourceFile(path));
}

// Returns pointers into the section, so the section must outlive the binding. If several maps hold
// the key, the one forEachBindingMap visits last wins, because each hit overwrites the one before.
Binding bindingOf(const SectionSpec& section, const std::string& key)
{
    Binding binding;
    const auto definitions = [&](const VariableDefinitionSpecs& bindings) {
        if (const auto found = bindings.find(key); found != bindings.end()) {
            binding = Binding{&found->second, nullptr};
        }
    };
    const auto links = [&](const VariableLinkSpecs& bindings) {
        if (const auto found = bindings.find(key); found != bindings.end()) {
            binding = Binding{nullptr, &found->second};
        }
    };
    forEachBindingMap(section, definitions, links);
    return binding;
}

// Gives the variable's name for definitions and links alike; an unbound key gives nothing.
std::optional<std::string> boundVariableName(const SectionSpec& section, const std::string& key)
{
    const Binding binding = bindingOf(section, key);
    if (binding.definition != nullptr) {
        return binding.definition->name;
    }
    if (binding.link != nullptr) {
        return binding.link->name;
    }
    return std::nullopt;
}

// Lists keys map by map in the order of forEachBindingMap. A key present in two maps appears
// twice, each time with its own origin.
std::vector<std::pair<std::string, Origin>> boundKeys(const SectionSpec& section)
{
    std::vector<std::pair<std::string, Origin>> keys;
    // One generic lambda serves both kinds of map, since definitions and links both have a
    // keyOrigin.
    const auto add = [&](const auto& bindings) {
        for (const auto& [key, bound] : bindings) {
            keys.emplace_back(key, bound.keyOrigin);
        }
    };
    forEachBindingMap(section, add, add);
    return keys;
}

} // namespace kovsim
