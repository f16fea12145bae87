#include "kovsim/TraceOutput.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kovsim {

namespace {

struct Column {
    const char* heading;
    std::optional<std::string> CycleRecord::*value;
};

const std::array<Column, 5> VALUE_COLUMNS = {{
    {"input", &CycleRecord::input},
    {"filtered", &CycleRecord::filtered},
    {"remaining [0.1 s]", &CycleRecord::remaining},
    {"intermediate", &CycleRecord::intermediate},
    {"output", &CycleRecord::output},
}};

const char* const TIME_HEADING = "time [s]";
const char* const ABSENT = "-";

// One line, whatever the message holds.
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

// Display width of UTF-8 text (one per character).
std::size_t width(const std::string& text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u; }));
}

void padLeft(std::ostream& out, const std::string& text, std::size_t columnWidth)
{
    for (std::size_t i = width(text); i < columnWidth; ++i) {
        out << ' ';
    }
    out << text;
}

std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\n") == std::string::npos) {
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

} // namespace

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
    std::vector<const CycleRecord*> rows;
    for (std::size_t i = 0; i < trace.cycles.size(); ++i) {
        const bool edge = i == 0 || i + 1 == trace.cycles.size();
        if (options.allRows || edge || !trace.cycles[i].sameState(trace.cycles[i - 1])) {
            rows.push_back(&trace.cycles[i]);
        }
    }

    std::size_t timeWidth = width(TIME_HEADING);
    std::array<std::size_t, VALUE_COLUMNS.size()> widths{};
    for (std::size_t c = 0; c < VALUE_COLUMNS.size(); ++c) {
        widths[c] = width(VALUE_COLUMNS[c].heading);
    }
    bool anyFailure = false;
    for (const CycleRecord* row : rows) {
        timeWidth = std::max(timeWidth, width(formatSeconds(row->timeMs)));
        for (std::size_t c = 0; c < VALUE_COLUMNS.size(); ++c) {
            const std::optional<std::string>& value = row->*VALUE_COLUMNS[c].value;
            widths[c] = std::max(widths[c], width(value ? *value : ABSENT));
        }
        anyFailure = anyFailure || row->failure.has_value();
    }

    out << "instance " << trace.instance << "\n";
    padLeft(out, TIME_HEADING, timeWidth);
    for (std::size_t c = 0; c < VALUE_COLUMNS.size(); ++c) {
        out << "  ";
        padLeft(out, VALUE_COLUMNS[c].heading, widths[c]);
    }
    if (anyFailure) {
        out << "  error";
    }
    out << "\n";
    for (const CycleRecord* row : rows) {
        padLeft(out, formatSeconds(row->timeMs), timeWidth);
        for (std::size_t c = 0; c < VALUE_COLUMNS.size(); ++c) {
            const std::optional<std::string>& value = row->*VALUE_COLUMNS[c].value;
            out << "  ";
            padLeft(out, value ? *value : ABSENT, widths[c]);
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
    out << "instance,time_ms";
    for (const Column& column : VALUE_COLUMNS) {
        out << ',' << (column.value == &CycleRecord::remaining ? "remaining" : column.heading);
    }
    out << ",error_class,error_message\n";
    for (const InstanceTrace& trace : traces) {
        for (const CycleRecord& row : trace.cycles) {
            out << csvField(trace.instance) << ',' << row.timeMs;
            for (const Column& column : VALUE_COLUMNS) {
                const std::optional<std::string>& value = row.*column.value;
                out << ',' << (value ? csvField(*value) : std::string());
            }
            out << ',' << (row.failure ? csvField(row.failure->exceptionClass) : std::string()) << ','
                << (row.failure ? csvField(row.failure->message) : std::string()) << "\n";
        }
    }
}

} // namespace kovsim
