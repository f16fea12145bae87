#include "kovsim/JsonReport.hpp"

#include <algorithm>
#include <optional>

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

namespace {

// One side of a compared cycle: a member per compared column, then "error".
OrderedJson comparedSideJson(const InstanceComparison& comparison, const InstanceTrace& trace,
                             const std::vector<std::size_t>& column, std::size_t cycle)
{
    const CycleRecord& record = trace.cycles[cycle];
    OrderedJson side;
    for (std::size_t c = 0; c < comparison.columns.size(); ++c) {
        const std::size_t at = column[c];
        side[comparison.columns[c].name] = optionalText(at < record.values.size() ? record.values[at] : std::nullopt);
    }
    side["error"] = record.failure
                        ? exceptionJson(LibraryException{record.failure->exceptionClass, record.failure->message})
                        : OrderedJson(nullptr);
    return side;
}

} // namespace

void comparisonJson(const Comparison& comparison, OrderedJson& document)
{
    OrderedJson instances = OrderedJson::array();
    std::optional<long long> first;
    std::optional<long long> last;
    for (const InstanceComparison& instance : comparison.instances) {
        OrderedJson json;
        json["instance"] = instance.instance;
        json["cycles"] = instance.differs.size();
        json["differing"] = instance.differing;
        json["firstMs"] = instance.firstMs ? OrderedJson(*instance.firstMs) : OrderedJson(nullptr);
        json["lastMs"] = instance.lastMs ? OrderedJson(*instance.lastMs) : OrderedJson(nullptr);
        OrderedJson columns = OrderedJson::array();
        OrderedJson differingColumns = OrderedJson::array();
        for (std::size_t c = 0; c < instance.columns.size(); ++c) {
            columns.push_back(instance.columns[c].name);
            if (instance.columnDiffers[c]) {
                differingColumns.push_back(instance.columns[c].name);
            }
        }
        json["columns"] = std::move(columns);
        json["differingColumns"] = std::move(differingColumns);
        OrderedJson rows = OrderedJson::array();
        for (std::size_t i = 0; i < instance.differs.size(); ++i) {
            if (!instance.differs[i]) {
                continue;
            }
            OrderedJson row;
            row["timeMs"] = instance.oldTrace->cycles[i].timeMs;
            row["old"] = comparedSideJson(instance, *instance.oldTrace, instance.oldColumn, i);
            row["new"] = comparedSideJson(instance, *instance.newTrace, instance.newColumn, i);
            rows.push_back(std::move(row));
        }
        json["rows"] = std::move(rows);
        instances.push_back(std::move(json));
        if (instance.firstMs) {
            first = std::min(first.value_or(*instance.firstMs), *instance.firstMs);
            last = std::max(last.value_or(*instance.lastMs), *instance.lastMs);
        }
    }
    document["instances"] = std::move(instances);
    document["onlyOld"] = comparison.onlyOld;
    document["onlyNew"] = comparison.onlyNew;
    document["differing"] = comparison.differing();
    document["firstMs"] = first ? OrderedJson(*first) : OrderedJson(nullptr);
    document["lastMs"] = last ? OrderedJson(*last) : OrderedJson(nullptr);
}

} // namespace kovsim
