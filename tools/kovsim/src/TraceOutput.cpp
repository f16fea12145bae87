#include "kovsim/TraceOutput.hpp"

#include <algorithm>
#include <cstdio>

namespace kovsim {

namespace {

const char* const TIME_HEADING = "time [s]";
const char* const ABSENT = "-";

// The values a table shows of a record, in the order of `shown`.
bool sameShownState(const CycleRecord& a, const CycleRecord& b, const std::vector<std::size_t>& shown)
{
    if (!(a.failure == b.failure)) {
        return false;
    }
    return std::all_of(shown.begin(), shown.end(), [&](std::size_t c) { return a.values[c] == b.values[c]; });
}

} // namespace

std::string failureText(const CycleFailure& failure)
{
    std::string text;
    for (const char c : failure.exceptionClass + ": " + failure.message) {
        if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else {
            text += c;
        }
    }
    return text;
}

std::size_t displayWidth(const std::string& text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u; }));
}

void padLeft(std::ostream& out, const std::string& text, std::size_t columnWidth)
{
    for (std::size_t i = displayWidth(text); i < columnWidth; ++i) {
        out << ' ';
    }
    out << text;
}

std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string result = "\"";
    for (const char c : text) {
        if (c == '"') {
            result += '"';
        }
        result += c;
    }
    result += '"';
    return result;
}

std::string formatSeconds(long long ms)
{
    const bool negative = ms < 0;
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(ms) : static_cast<unsigned long long>(ms);
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%03llu", negative ? "-" : "", magnitude / 1000, magnitude % 1000);
    return text;
}

void writeTable(std::ostream& out, const InstanceTrace& trace, const TableOptions& options)
{
    std::vector<std::size_t> shown;
    for (std::size_t c = 0; c < trace.columns.size(); ++c) {
        if (!(options.noCountdown && trace.columns[c].countdown)) {
            shown.push_back(c);
        }
    }

    std::vector<const CycleRecord*> rows;
    for (std::size_t i = 0; i < trace.cycles.size(); ++i) {
        const bool edge = i == 0 || i + 1 == trace.cycles.size();
        if (options.allRows || edge || !sameShownState(trace.cycles[i], trace.cycles[i - 1], shown)) {
            rows.push_back(&trace.cycles[i]);
        }
    }

    auto valueOf = [](const CycleRecord& row, std::size_t c) {
        return c < row.values.size() && row.values[c] ? *row.values[c] : std::string(ABSENT);
    };
    std::size_t timeWidth = displayWidth(TIME_HEADING);
    std::vector<std::size_t> widths;
    for (const std::size_t c : shown) {
        widths.push_back(displayWidth(trace.columns[c].heading()));
    }
    bool anyFailure = false;
    for (const CycleRecord* row : rows) {
        timeWidth = std::max(timeWidth, displayWidth(formatSeconds(row->timeMs)));
        for (std::size_t k = 0; k < shown.size(); ++k) {
            widths[k] = std::max(widths[k], displayWidth(valueOf(*row, shown[k])));
        }
        anyFailure = anyFailure || row->failure.has_value();
    }

    out << "instance " << trace.instance << "\n";
    padLeft(out, TIME_HEADING, timeWidth);
    for (std::size_t k = 0; k < shown.size(); ++k) {
        out << "  ";
        padLeft(out, trace.columns[shown[k]].heading(), widths[k]);
    }
    if (anyFailure) {
        out << "  error";
    }
    out << "\n";
    for (const CycleRecord* row : rows) {
        padLeft(out, formatSeconds(row->timeMs), timeWidth);
        for (std::size_t k = 0; k < shown.size(); ++k) {
            out << "  ";
            padLeft(out, valueOf(*row, shown[k]), widths[k]);
        }
        if (row->failure) {
            out << "  " << failureText(*row->failure);
        }
        out << "\n";
    }

    const std::size_t failed = static_cast<std::size_t>(std::count_if(
        trace.cycles.begin(), trace.cycles.end(), [](const CycleRecord& r) { return r.failure.has_value(); }));
    if (trace.cycles.empty()) {
        out << "no cycles\n";
    } else {
        out << trace.cycles.size() << (trace.cycles.size() == 1 ? " cycle" : " cycles") << " from "
            << formatSeconds(trace.cycles.front().timeMs) << " s to " << formatSeconds(trace.cycles.back().timeMs)
            << " s, " << failed << " failed";
        if (rows.size() < trace.cycles.size()) {
            out << "; " << rows.size() << " shown (the others repeat the row above them)";
        }
        out << "\n";
    }
}

void writeCsv(std::ostream& out, const std::vector<InstanceTrace>& traces)
{
    std::vector<std::string> names;
    for (const InstanceTrace& trace : traces) {
        for (const TraceColumn& column : trace.columns) {
            if (std::find(names.begin(), names.end(), column.name) == names.end()) {
                names.push_back(column.name);
            }
        }
    }
    out << "instance,time_ms";
    for (const std::string& name : names) {
        out << ',' << csvField(name);
    }
    out << ",error_class,error_message\n";
    for (const InstanceTrace& trace : traces) {
        std::vector<int> index;
        for (const std::string& name : names) {
            index.push_back(trace.columnIndex(name));
        }
        for (const CycleRecord& row : trace.cycles) {
            out << csvField(trace.instance) << ',' << row.timeMs;
            for (const int c : index) {
                const bool has = c >= 0 && static_cast<std::size_t>(c) < row.values.size() &&
                                 row.values[static_cast<std::size_t>(c)];
                out << ',' << (has ? csvField(*row.values[static_cast<std::size_t>(c)]) : std::string());
            }
            out << ',' << (row.failure ? csvField(row.failure->exceptionClass) : std::string()) << ','
                << (row.failure ? csvField(row.failure->message) : std::string()) << "\n";
        }
    }
}

} // namespace kovsim
