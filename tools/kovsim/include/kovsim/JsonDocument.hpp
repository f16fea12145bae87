#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kovsim/FileError.hpp"
#include "kovsim/JsonPositions.hpp"
#include "kovsim/SourceText.hpp"

namespace kovsim {

class JsonValue;

// A parsed JSON input file that still knows where each of its values stands,
// so that every fault found while reading it can name file, position and field.
// Values refer into the document: it must outlive them, and it cannot be copied.
class JsonDocument {
public:
    // Throws FileError with the position of a syntax error.
    explicit JsonDocument(SourceText source);
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    JsonValue root() const;
    const SourceText& source() const { return source_; }
    const JsonPositions& positions() const { return positions_; }

private:
    SourceText source_;
    nlohmann::json json_;
    JsonPositions positions_;
};

// One value of a JSON document with its field path, e.g.
// instances[0].section.variables["input.value"].type. Readers check the JSON
// kind and range, and report any fault as a FileError at the value.
class JsonValue {
public:
    JsonValue(const JsonDocument& document, const nlohmann::json& json, std::string pointer, std::string path);

    const nlohmann::json& json() const { return *json_; }
    const std::string& path() const { return path_; }
    Origin origin() const;
    // The origin at the member's key, for a member of an object; else origin().
    Origin keyOrigin() const;

    // The fault `problem` at this value; at its key, for a member of an object.
    [[noreturn]] void fail(const std::string& problem) const;
    [[noreturn]] void failAtKey(const std::string& problem) const;
    // Field `name` of this object is missing (reported at the object).
    [[noreturn]] void failMissing(const std::string& name) const;

    std::string asString() const;                         // a JSON string
    std::string asText() const;                           // a string, or an integer written in decimal
    bool asBool() const;
    long long asInteger(long long min, long long max) const;

    // An object whose keys are the file's own (variable keys, names): its
    // members in file order, each with the path PATH["KEY"]. Repeated keys fail.
    std::vector<std::pair<std::string, JsonValue>> asMap() const;
    // The same, but the first repeated key goes to `onRepeated` as the fault
    // asMap would throw, and the members are read on (a repeated key's value
    // is the one the parser kept), so that one slip does not lose them all.
    std::vector<std::pair<std::string, JsonValue>>
    asMapReportingRepeats(const std::function<void(const FileError&)>& onRepeated) const;
    // An array: its elements with the paths PATH[INDEX].
    std::vector<JsonValue> asArray() const;

    // Member `name` of an object of fixed fields, with the path PATH.NAME.
    JsonValue field(const std::string& name) const;
    // Member `key` of an object with keys of the file's own, with the path PATH["KEY"].
    JsonValue entry(const std::string& key) const;

    // Fails unless this is an object; then fails at its first repeated key.
    void requireObject() const;

private:
    void requireObjectKind() const;
    std::optional<FileError> repeatedKey() const;
    std::vector<std::pair<std::string, JsonValue>> members() const;

    JsonValue member(const std::string& key, std::string path) const;

    const JsonDocument* document_;
    const nlohmann::json* json_;
    std::string pointer_;
    std::string path_;
};

// Reads an object of fixed fields. Construction fails for anything but an
// object, for a repeated key and for a field that is not among `known` (the
// first such field in file order). Given `onUnknown`, every unknown field is
// handed to it instead, and construction goes on.
class JsonFields {
public:
    using UnknownFieldHandler = std::function<void(const FileError&)>;

    JsonFields(const JsonValue& object, std::vector<std::string> known,
               const UnknownFieldHandler& onUnknown = UnknownFieldHandler());

    std::optional<JsonValue> find(const std::string& name) const;
    // Fails at the object when the field is missing.
    JsonValue require(const std::string& name) const;

    std::optional<std::string> optionalString(const std::string& name) const;
    std::optional<std::string> optionalText(const std::string& name) const;
    bool boolOr(const std::string& name, bool fallback) const;

private:
    JsonValue object_;
};

// A description of a JSON value's kind for messages: "an object", "a text", ...
std::string describeJson(const nlohmann::json& json);

} // namespace kovsim
