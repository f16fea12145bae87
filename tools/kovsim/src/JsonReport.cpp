#include "kovsim/JsonReport.hpp"

#include "kovsim/MappingReport.hpp"

namespace kovsim {

namespace {

OrderedJson optionalText(const std::optional<std::string>& text)
{
    return text ? OrderedJson(*text) : OrderedJson(nullptr);
}

OrderedJson exceptionJson(const std::optional<LibraryException>& exception)
{
    if (!exception) {
        return nullptr;
    }
    OrderedJson json;
    json["class"] = exception->className;
    json["message"] = exception->message;
    return json;
}

} // namespace

OrderedJson jsonDocumentHead(const std::string& command)
{
    OrderedJson json;
    json["kovsim"] = command;
    json["formatVersion"] = JSON_FORMAT_VERSION;
    return json;
}

OrderedJson diagnosticsJson(const Diagnostics& diagnostics)
{
    OrderedJson list = OrderedJson::array();
    for (const Diagnostic& d : sortedDiagnostics(diagnostics)) {
        OrderedJson json;
        json["severity"] = severityName(d.severity);
        json["file"] = d.file.empty() ? OrderedJson(nullptr) : OrderedJson(d.file);
        json["line"] = d.position ? OrderedJson(d.position->line) : OrderedJson(nullptr);
        json["column"] = d.position ? OrderedJson(d.position->column) : OrderedJson(nullptr);
        json["field"] = d.field.empty() ? OrderedJson(nullptr) : OrderedJson(d.field);
        json["message"] = d.message;
        json["exception"] = exceptionJson(d.exception);
        list.push_back(std::move(json));
    }
    return list;
}

OrderedJson mappingTableJson(const MappingTable& table)
{
    OrderedJson json;
    json["instance"] = table.instance;
    OrderedJson segments = OrderedJson::array();
    for (const MappedSegment& segment : table.segments) {
        OrderedJson item;
        item["key"] = segmentText(table, segment.lower, segment.upper);
        item["lower"] = segment.lower;
        item["upper"] = segment.upper;
        item["value"] = segment.value;
        segments.push_back(std::move(item));
    }
    json["segments"] = std::move(segments);
    return json;
}

OrderedJson traceJson(const InstanceTrace& trace, bool allRows)
{
    OrderedJson json;
    json["instance"] = trace.instance;
    json["cycles"] = trace.cycles.size();
    std::size_t failed = 0;
    OrderedJson rows = OrderedJson::array();
    for (std::size_t i = 0; i < trace.cycles.size(); ++i) {
        const CycleRecord& cycle = trace.cycles[i];
        if (cycle.failure) {
            ++failed;
        }
        // As the table: the first and the last cycle, and each that differs from the one before.
        const bool shown = allRows || i == 0 || i + 1 == trace.cycles.size() ||
                           !cycle.sameState(trace.cycles[i - 1]);
        if (!shown) {
            continue;
        }
        OrderedJson row;
        row["timeMs"] = cycle.timeMs;
        for (std::size_t c = 0; c < trace.columns.size(); ++c) {
            row[trace.columns[c].name] = optionalText(c < cycle.values.size() ? cycle.values[c] : std::nullopt);
        }
        row["error"] = cycle.failure ? exceptionJson(LibraryException{cycle.failure->exceptionClass,
                                                                       cycle.failure->message})
                                     : OrderedJson(nullptr);
        rows.push_back(std::move(row));
    }
    json["failed"] = failed;
    json["rows"] = std::move(rows);
    return json;
}

} // namespace kovsim
