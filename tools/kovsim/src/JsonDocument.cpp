#include "kovsim/JsonDocument.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "kovsim/NameSuggestion.hpp"

namespace kovsim {

namespace {

// The JSON library's parse error text without its prefix
// "[json.exception.parse_error.101] parse error at line 1, column 5: ".
std::string parseProblem(const std::string& what)
{
    std::string problem = what;
    const std::size_t at = problem.find("parse error at line ");
    if (at != std::string::npos) {
        const std::size_t colon = problem.find(": ", at);
        if (colon != std::string::npos) {
            problem.erase(0, colon + 2);
        }
    } else {
        const std::size_t bracket = problem.find("] ");
        if (bracket != std::string::npos) {
            problem.erase(0, bracket + 2);
        }
    }
    return problem;
}

// Length of the valid UTF-8 sequence at `i`, or 0.
std::size_t utf8SequenceLength(const std::string& s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
    } else {
        return 0;
    }
    if (i + length > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0u) != 0x80u) {
            return 0;
        }
    }
    return length;
}

// The parse error quotes the bytes it last read, which may be anything the
// file holds: keep printable text and valid UTF-8, write other bytes as \xNN.
std::string printable(const std::string& text)
{
    static const char HEX[] = "0123456789abcdef";
    std::string result;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            result += text[i];
            ++i;
            continue;
        }
        const std::size_t length = c >= 0x80 ? utf8SequenceLength(text, i) : 0;
        if (length > 0) {
            result.append(text, i, length);
            i += length;
            continue;
        }
        result += "\\x";
        result += HEX[c >> 4];
        result += HEX[c & 0xF];
        ++i;
    }
    return result;
}

// The offset of the first character outside strings at which `isIt` (called
// with the offset, outside strings only, in order) holds; `notFound` if none.
template <class Predicate>
std::size_t firstOutsideStrings(const std::string& text, Predicate isIt, std::size_t notFound)
{
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (isIt(i)) {
            return i;
        }
    }
    return notFound;
}

// The offset of the first number token `token` outside strings. The JSON
// library reports a number too large for a double without a position; it read
// the text token by token up to there, so the first such token is the one.
std::size_t numberOffset(const std::string& text, const std::string& token)
{
    return firstOutsideStrings(
        text,
        [&](std::size_t i) {
            return text.compare(i, token.size(), token) == 0 &&
                   (i == 0 || std::string("0123456789.eE+-").find(text[i - 1]) == std::string::npos);
        },
        0);
}

// Arrays and objects nest no deeper than this: far beyond any configuration or
// scenario, and it bounds the parser's work and memory for any text (a file of
// nothing but "[" would otherwise make one array per byte).
constexpr int MAX_NESTING = 256;

// Values nested deeper than this are parsed but not kept: the schema of the
// files is shallow, and faults are looked up no deeper (JsonPositions). This
// keeps the document of a deeply nested file small.
constexpr int KEPT_DEPTH = static_cast<int>(JsonPositions::MAX_DEPTH) + 1;

// Thrown by the document builder when an array or object opens below MAX_NESTING.
struct NestingTooDeep {};

// The offset of the bracket that opens level MAX_NESTING + 1, counting the
// brackets outside strings. The parser has accepted everything before it, so
// this is the one at which it stopped.
std::size_t tooDeepOffset(const std::string& text)
{
    int depth = 0;
    return firstOutsideStrings(
        text,
        [&](std::size_t i) {
            const char c = text[i];
            if (c == '[' || c == '{') {
                return ++depth > MAX_NESTING;
            }
            if (c == ']' || c == '}') {
                --depth;
            }
            return false;
        },
        text.size());
}

// Builds the document from the parser's events, value by value: refuses
// nesting beyond MAX_NESTING and drops values deeper than KEPT_DEPTH. (The
// JSON library's own parser with a callback does the same, but searches the
// whole enclosing array each time an object in it ends, which makes an array
// of many objects take quadratic time.)
class DocumentBuilder {
public:
    using json = nlohmann::json;

    explicit DocumentBuilder(json& root) : root_(root) {}

    bool null() { return keep(json(nullptr)); }
    bool boolean(bool value) { return keep(json(value)); }
    bool number_integer(json::number_integer_t value) { return keep(json(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return keep(json(value)); }
    bool number_float(json::number_float_t value, const json::string_t&) { return keep(json(value)); }
    bool string(json::string_t& value) { return keep(json(std::move(value))); }
    bool binary(json::binary_t& value) { return keep(json(std::move(value))); }

    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& key)
    {
        // The member's value stands `depth_` levels deep; its object is kept
        // whenever the value is.
        if (depth_ <= KEPT_DEPTH) {
            // A repeated key keeps its last value, as the JSON library does.
            member_ = &(*open_.back())[std::move(key)];
        }
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error)
    {
        throw error;
    }

private:
    bool keep(json&& value)
    {
        add(std::move(value));
        return true;
    }

    // Places a value read at the current depth; returns where it went, or
    // nullptr for a value too deep to keep.
    json* add(json&& value)
    {
        if (depth_ > KEPT_DEPTH) {
            return nullptr;
        }
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *member_ = std::move(value);
        return member_;
    }

    bool open(json::value_t kind)
    {
        if (depth_ >= MAX_NESTING) {
            throw NestingTooDeep();
        }
        if (json* placed = add(json(kind))) {
            open_.push_back(placed);
        }
        ++depth_;
        return true;
    }

    bool close()
    {
        if (open_.size() == static_cast<std::size_t>(depth_)) {
            open_.pop_back();
        }
        --depth_;
        return true;
    }

    json& root_;
    std::vector<json*> open_; // the open arrays and objects that are kept
    json* member_ = nullptr;  // the place of the object member being read
    int depth_ = 0;           // arrays and objects open, kept or not
};

// A syntax error that a person makes often, told where it is made and how to
// mend it: a comment (JSON has none), or a missing comma, which the parser
// finds only at the end of the next member's first token.
struct SyntaxFault {
    std::size_t offset;
    std::string problem;
};

SyntaxFault explainSyntaxFault(const SourceText& source, std::size_t offset, const std::string& problem)
{
    const std::string& text = source.content();
    if (offset < text.size() && text[offset] == '/' && offset + 1 < text.size() &&
        (text[offset + 1] == '/' || text[offset + 1] == '*')) {
        return {offset, "JSON has no comments: put the text in a \"comment\" field instead"};
    }
    const bool missingSeparator =
        problem.find("unexpected ") != std::string::npos &&
        (problem.find("; expected '}'") != std::string::npos || problem.find("; expected ']'") != std::string::npos) &&
        problem.find("unexpected '}'") == std::string::npos && problem.find("unexpected ']'") == std::string::npos &&
        problem.find("unexpected ':'") == std::string::npos && problem.find("unexpected ','") == std::string::npos &&
        problem.find("end of input") == std::string::npos;
    if (!missingSeparator || offset >= text.size()) {
        return {offset, problem};
    }
    // The start of the token the parser stopped in.
    std::size_t start = offset;
    if (text[offset] == '"') {
        while (start > 0) {
            --start;
            if (text[start] == '"') {
                std::size_t backslashes = 0;
                while (start > backslashes && text[start - backslashes - 1] == '\\') {
                    ++backslashes;
                }
                if (backslashes % 2 == 0) {
                    break;
                }
            }
        }
    } else {
        const auto inToken = [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '+' || c == '.';
        };
        while (start > 0 && inToken(text[start]) && inToken(text[start - 1])) {
            --start;
        }
    }
    std::size_t end = start;
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) {
        --end;
    }
    if (end == 0) {
        return {offset, problem};
    }
    const SourcePosition next = source.position(start);
    return {end, problem + ": a comma is missing here, before the next " +
                     std::string(problem.find("parsing object") != std::string::npos ? "member" : "element") +
                     " at line " + std::to_string(next.line) + ", column " + std::to_string(next.column)};
}

nlohmann::json parseJson(const SourceText& source)
{
    try {
        nlohmann::json root;
        DocumentBuilder builder(root);
        nlohmann::json::sax_parse(source.content(), &builder);
        return root;
    } catch (const NestingTooDeep&) {
        throw FileError(source.name(), source.position(tooDeepOffset(source.content())), "",
                        "arrays and objects nested deeper than " + std::to_string(MAX_NESTING) + " levels");
    } catch (const nlohmann::json::parse_error& e) {
        // `byte` counts the bytes read, the faulty one included.
        const std::size_t offset = e.byte == 0 ? 0 : e.byte - 1;
        const SyntaxFault fault = explainSyntaxFault(source, offset, parseProblem(e.what()));
        throw FileError(source.name(), source.position(fault.offset), "", printable(fault.problem));
    } catch (const nlohmann::json::out_of_range& e) {
        // "number overflow parsing '1e999'"
        const std::string what = e.what();
        const std::size_t open = what.find('\'');
        const std::size_t close = what.rfind('\'');
        if (open == std::string::npos || close <= open + 1) {
            throw FileError(source.name(), printable(parseProblem(what)));
        }
        const std::string token = what.substr(open + 1, close - open - 1);
        throw FileError(source.name(), source.position(numberOffset(source.content(), token)), "",
                        "number " + printable(token) + " is too large");
    } catch (const nlohmann::json::exception& e) {
        throw FileError(source.name(), printable(parseProblem(e.what())));
    }
}

std::string fieldPath(const std::string& path, const std::string& name)
{
    return path.empty() ? name : path + "." + name;
}

} // namespace

std::string describeJson(const nlohmann::json& json)
{
    switch (json.type()) {
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::string: return "a text";
    case nlohmann::json::value_t::boolean: return json.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "an integer";
    case nlohmann::json::value_t::number_float: return "a number with a fraction or exponent";
    case nlohmann::json::value_t::null: return "null";
    default: return "a value of no JSON kind";
    }
}

JsonDocument::JsonDocument(SourceText source)
    : source_(std::move(source)), json_(parseJson(source_)), positions_(source_.content())
{
}

JsonValue JsonDocument::root() const
{
    return JsonValue(*this, json_, "", "");
}

JsonValue::JsonValue(const JsonDocument& document, const nlohmann::json& json, std::string pointer, std::string path)
    : document_(&document), json_(&json), pointer_(std::move(pointer)), path_(std::move(path))
{
}

Origin JsonValue::origin() const
{
    const SourceText& source = document_->source();
    return Origin{path_, source.position(document_->positions().valueOffset(pointer_))};
}

void JsonValue::fail(const std::string& problem) const
{
    throw errorAt(document_->source().name(), origin(), problem);
}

Origin JsonValue::keyOrigin() const
{
    const std::optional<std::size_t> key = document_->positions().keyOffset(pointer_);
    return key ? Origin{path_, document_->source().position(*key)} : origin();
}

void JsonValue::failAtKey(const std::string& problem) const
{
    throw errorAt(document_->source().name(), keyOrigin(), problem);
}

std::string JsonValue::asString() const
{
    if (!json_->is_string()) {
        fail("expected a text, found " + describeJson(*json_));
    }
    return json_->get<std::string>();
}

std::string JsonValue::asText() const
{
    if (json_->is_string()) {
        return json_->get<std::string>();
    }
    if (json_->is_number_unsigned()) {
        return std::to_string(json_->get<unsigned long long>());
    }
    if (json_->is_number_integer()) {
        return std::to_string(json_->get<long long>());
    }
    fail("expected a text or an integer, found " + describeJson(*json_));
}

bool JsonValue::asBool() const
{
    if (!json_->is_boolean()) {
        fail("expected true or false, found " + describeJson(*json_));
    }
    return json_->get<bool>();
}

long long JsonValue::asInteger(long long min, long long max) const
{
    const std::string range = "an integer from " + std::to_string(min) + " to " + std::to_string(max);
    if (json_->is_number_unsigned()) {
        const auto value = json_->get<unsigned long long>();
        const bool belowMin = min > 0 && value < static_cast<unsigned long long>(min);
        if (belowMin || max < 0 || value > static_cast<unsigned long long>(max)) {
            fail("expected " + range + ", found " + std::to_string(value));
        }
        return static_cast<long long>(value);
    }
    if (json_->is_number_integer()) {
        const auto value = json_->get<long long>();
        if (value < min || value > max) {
            fail("expected " + range + ", found " + std::to_string(value));
        }
        return value;
    }
    fail("expected " + range + ", found " + describeJson(*json_));
}

void JsonValue::requireObjectKind() const
{
    if (!json_->is_object()) {
        fail("expected an object, found " + describeJson(*json_));
    }
}

std::optional<FileError> JsonValue::repeatedKey() const
{
    const JsonPositions::Duplicate* duplicate = document_->positions().firstDuplicate(pointer_);
    if (duplicate == nullptr) {
        return std::nullopt;
    }
    const SourcePosition first = document_->source().position(duplicate->firstOffset);
    return errorAt(document_->source().name(), Origin{path_, document_->source().position(duplicate->offset)},
                   "key " + quoteText(duplicate->key) + " given twice (first at line " + std::to_string(first.line) +
                       ", column " + std::to_string(first.column) + ")");
}

void JsonValue::requireObject() const
{
    requireObjectKind();
    if (std::optional<FileError> repeated = repeatedKey()) {
        throw *repeated;
    }
}

void JsonValue::failMissing(const std::string& name) const
{
    throw errorAt(document_->source().name(), Origin{fieldPath(path_, name), origin().position},
                  "required field is missing");
}

JsonValue JsonValue::member(const std::string& key, std::string path) const
{
    return JsonValue(*document_, json_->at(key), JsonPositions::child(pointer_, key), std::move(path));
}

JsonValue JsonValue::field(const std::string& name) const
{
    return member(name, fieldPath(path_, name));
}

JsonValue JsonValue::entry(const std::string& key) const
{
    return member(key, path_ + "[" + quoteText(key) + "]");
}

std::vector<std::pair<std::string, JsonValue>> JsonValue::asMap() const
{
    requireObject();
    return members();
}

std::vector<std::pair<std::string, JsonValue>>
JsonValue::asMapReportingRepeats(const std::function<void(const FileError&)>& onRepeated) const
{
    requireObjectKind();
    if (const std::optional<FileError> repeated = repeatedKey()) {
        onRepeated(*repeated);
    }
    return members();
}

std::vector<std::pair<std::string, JsonValue>> JsonValue::members() const
{
    std::vector<std::pair<std::size_t, std::string>> order;
    for (auto it = json_->begin(); it != json_->end(); ++it) {
        const std::optional<std::size_t> at =
            document_->positions().keyOffset(JsonPositions::child(pointer_, it.key()));
        order.emplace_back(at.value_or(0), it.key());
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::string, JsonValue>> result;
    result.reserve(order.size());
    for (const auto& item : order) {
        result.emplace_back(item.second, entry(item.second));
    }
    return result;
}

std::vector<JsonValue> JsonValue::asArray() const
{
    if (!json_->is_array()) {
        fail("expected an array, found " + describeJson(*json_));
    }
    std::vector<JsonValue> result;
    result.reserve(json_->size());
    for (std::size_t i = 0; i < json_->size(); ++i) {
        result.emplace_back(*document_, (*json_)[i], JsonPositions::child(pointer_, i),
                            path_ + "[" + std::to_string(i) + "]");
    }
    return result;
}

JsonFields::JsonFields(const JsonValue& object, std::vector<std::string> known, const UnknownFieldHandler& onUnknown)
    : object_(object)
{
    object.requireObject();
    std::vector<std::pair<std::string, JsonValue>> members = object.asMap();
    for (const auto& [key, value] : members) {
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            std::string list;
            for (const std::string& name : known) {
                list += (list.empty() ? "" : ", ") + name;
            }
            try {
                const std::optional<std::string> near = nearestName(key, known);
                object.field(key).failAtKey("unknown field" +
                                            (near ? "; did you mean " + quoteText(*near) + "?" : std::string()) +
                                            " (known fields: " + list + ")");
            } catch (const FileError& e) {
                if (!onUnknown) {
                    throw;
                }
                onUnknown(e);
            }
        }
    }
}

std::optional<JsonValue> JsonFields::find(const std::string& name) const
{
    if (!object_.json().contains(name)) {
        return std::nullopt;
    }
    return object_.field(name);
}

JsonValue JsonFields::require(const std::string& name) const
{
    std::optional<JsonValue> value = find(name);
    if (!value) {
        object_.failMissing(name);
    }
    return *value;
}

std::optional<std::string> JsonFields::optionalString(const std::string& name) const
{
    const std::optional<JsonValue> value = find(name);
    return value ? std::optional<std::string>(value->asString()) : std::nullopt;
}

std::optional<std::string> JsonFields::optionalText(const std::string& name) const
{
    const std::optional<JsonValue> value = find(name);
    return value ? std::optional<std::string>(value->asText()) : std::nullopt;
}

bool JsonFields::boolOr(const std::string& name, bool fallback) const
{
    const std::optional<JsonValue> value = find(name);
    return value ? value->asBool() : fallback;
}

} // namespace kovsim
