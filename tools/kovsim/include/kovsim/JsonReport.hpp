#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "kovsim/CompareRun.hpp"
#include "kovsim/CycleRecord.hpp"
#include "kovsim/Diagnostic.hpp"
#include "kovsim/MappingTable.hpp"
#include "kovsim/OutputBuffer.hpp"
#include "kovsim/RecordSpool.hpp"
#include "kovsim/RunSink.hpp"
#include "kovsim/Spool.hpp"

namespace kovsim {

// The pieces of kovsim's JSON output (--format=json), documented in
// tools/kovsim/README.md. Members keep the documented order. The format's
// version grows when a member changes its meaning or goes; new members may be
// added within a version.
using OrderedJson = nlohmann::ordered_json;

// 2: each instance of run and compare has its tuning "summary".
constexpr int JSON_FORMAT_VERSION = 2;

// The head every document starts with: {"kovsim": COMMAND, "formatVersion": 2}.
OrderedJson jsonDocumentHead(const std::string& command);

// The diagnostics in the order of their places, each
// {"severity", "file", "line", "column", "field", "message", "exception"}.
OrderedJson diagnosticsJson(const Diagnostics& diagnostics);

// {"instance", "segments": [{"key", "lower", "upper", "value"}, ...]}: the
// segments the table maps, in ascending order.
OrderedJson mappingTableJson(const MappingTable& table);

// Writes one JSON document a piece at a time, exactly as the JSON library's
// dump with an indent of 2 writes it (members in the order written, texts
// escaped as the library escapes them, invalid UTF-8 replaced), so that a
// document of any size is never held whole.
class JsonWriter {
public:
    explicit JsonWriter(OutputBuffer& out) : out_(out) {}

    void beginObject();
    void beginArray();
    void end(); // of the innermost object or array
    // The name of the next member of an object.
    void key(std::string_view name);
    void string(std::string_view text);
    void optionalString(const std::optional<std::string>& text);
    void null();
    void boolean(bool value);
    template <typename Integer, typename = std::enable_if_t<std::is_integral_v<Integer>>>
    void number(Integer value)
    {
        beforeValue();
        out_.number(value);
    }
    // Any value held whole, as the library writes it at this depth.
    void value(const OrderedJson& json);

    // `text` as a JSON string, quotes included.
    static void appendString(std::string& out, std::string_view text);

private:
    struct Level {
        bool object;
        bool empty;
    };

    void beforeValue();
    void newLine(std::size_t depth);

    OutputBuffer& out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
    std::string text_;
};

// The instances of a run as a run document holds them, gathered as the run
// goes: {"instance", "cycles", "failed", "rows": [...]}, the rows the table
// shows (every cycle with `allRows`), each {"timeMs", a member per traced
// column by its name ("input", "filtered", "remaining", "intermediate",
// "output" for Zorvik), "error"}. The rows wait in a spool until the run is
// over, and so do the checks not met.
class RunJsonRecords : public RunSink {
public:
    explicit RunJsonRecords(bool allRows);
    ~RunJsonRecords() override;

    void begin(const RunLayout& layout) override;
    void cycle(const CycleView& cycle) override;
    void checked(const CheckResult& result) override;

    // The "instances" array; `more` adds members to the object of each
    // instance (its index) after its rows.
    using MoreMembers = std::function<void(std::size_t instance, JsonWriter& json)>;
    void writeInstances(JsonWriter& json, const MoreMembers& more = nullptr);
    // The "mismatches" array: each {"file", "line", "column", "field",
    // "timeMs", "variable", "expected", "got"}.
    void writeMismatches(JsonWriter& json, const std::string& file) const;

private:
    struct Instance;
    void keep(std::size_t instance, const CycleRecord& record);

    bool allRows_;
    std::vector<Instance> instances_;
    std::unique_ptr<Spool> spool_;
    MismatchList mismatches_;
    std::string record_;
};

// The comparison's members of a compare document, gathered as the
// comparison goes: "instances" (each {"instance", "cycles", "differing",
// "firstMs", "lastMs", "columns", "differingColumns", "rows"}, a row per
// differing cycle {"timeMs", "old": {COLUMN..., "error"}, "new": {...}}),
// "onlyOld", "onlyNew", and over all instances "differing", "firstMs",
// "lastMs". The differing cycles wait in a spool until the end.
class CompareJsonRecords : public CompareSink {
public:
    CompareJsonRecords();
    ~CompareJsonRecords() override;

    void begin(const CompareLayout& layout) override;
    void cycle(const ComparedCycle& cycle) override;

    // The members, after "failure".
    // `more` adds members to the object of each compared instance after its rows.
    void writeMembers(JsonWriter& json, const std::function<void(std::size_t instance, JsonWriter& json)>& more = nullptr);

private:
    struct Instance;

    CompareLayout layout_;
    std::vector<Instance> instances_;
    std::unique_ptr<Spool> spool_;
    std::string record_;
};

} // namespace kovsim
