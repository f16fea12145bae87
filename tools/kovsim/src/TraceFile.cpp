#include "kovsim/TraceFile.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include "kovsim/FaultCollector.hpp"
#include "kovsim/NameSuggestion.hpp"

namespace kovsim {

namespace {

struct Field {
    std::string text;
    std::size_t offset; // of its first byte in the file
};

// Splits the CSV text into lines of fields; blank lines are skipped.
class CsvReader {
public:
    explicit CsvReader(const SourceText& source) : source_(source), text_(source.content())
    {
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            at_ = 3; // a byte-order mark is not part of the first field
        }
        const std::size_t end = text_.find('\n', at_);
        for (std::size_t i = at_; i < (end == std::string::npos ? text_.size() : end); ++i) {
            const char c = text_[i];
            if (c == ',' || c == ';' || c == '\t') {
                separator_ = c;
                break;
            }
        }
    }

    // False at the end of the text.
    bool next(std::vector<Field>& fields, std::size_t& lineOffset)
    {
        while (at_ < text_.size() && (text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
        if (at_ >= text_.size()) {
            return false;
        }
        fields.clear();
        lineOffset = at_;
        for (;;) {
            Field field{"", at_};
            if (at_ < text_.size() && text_[at_] == '"') {
                ++at_;
                for (;;) {
                    if (at_ >= text_.size()) {
                        fail(field.offset, "", "quoted field is not closed");
                    }
                    if (text_[at_] == '"') {
                        if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
                            field.text += '"';
                            at_ += 2;
                            continue;
                        }
                        ++at_;
                        break;
                    }
                    field.text += text_[at_++];
                }
                if (at_ < text_.size() && text_[at_] != separator_ && text_[at_] != '\n' && text_[at_] != '\r') {
                    fail(at_, "", "unexpected character after a quoted field");
                }
            } else {
                while (at_ < text_.size() && text_[at_] != separator_ && text_[at_] != '\n' && text_[at_] != '\r') {
                    field.text += text_[at_++];
                }
            }
            fields.push_back(std::move(field));
            if (at_ < text_.size() && text_[at_] == separator_) {
                ++at_;
                continue;
            }
            return true;
        }
    }

    [[noreturn]] void fail(std::size_t offset, const std::string& field, const std::string& problem) const
    {
        throw FileError(source_.name(), source_.position(offset), field, problem);
    }

private:
    const SourceText& source_;
    const std::string& text_;
    std::size_t at_ = 0;
    char separator_ = ',';
};

bool allDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads `count` digits at `at` into `value`.
bool digits(const std::string& text, std::size_t& at, std::size_t count, int& value)
{
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    at += count;
    return true;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
long long daysFromCivil(long long y, int m, int d)
{
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int daysInMonth(int year, int month)
{
    static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}


} // namespace

bool parseIsoTime(const std::string& text, long long& ms)
{
    std::size_t at = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!digits(text, at, 4, year) || at >= text.size() || text[at++] != '-' || !digits(text, at, 2, month) ||
        at >= text.size() || text[at++] != '-' || !digits(text, at, 2, day)) {
        return false;
    }
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return false;
    }
    if (at >= text.size() || (text[at] != 'T' && text[at] != 't' && text[at] != ' ')) {
        return false;
    }
    ++at;
    if (!digits(text, at, 2, hour) || at >= text.size() || text[at++] != ':' || !digits(text, at, 2, minute)) {
        return false;
    }
    long long fraction = 0;
    if (at < text.size() && text[at] == ':') {
        ++at;
        if (!digits(text, at, 2, second)) {
            return false;
        }
        if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
            ++at;
            std::size_t count = 0;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                if (count < 3) {
                    fraction = fraction * 10 + (text[at] - '0');
                }
                ++count;
                ++at;
            }
            if (count == 0) {
                return false;
            }
            for (; count < 3; ++count) {
                fraction *= 10;
            }
        }
    }
    if (hour > 23 || minute > 59 || second > 60) {
        return false;
    }
    long long offsetMinutes = 0;
    if (at < text.size()) {
        const char sign = text[at];
        if (sign == 'Z' || sign == 'z') {
            ++at;
        } else if (sign == '+' || sign == '-') {
            ++at;
            int offsetHours = 0;
            int offsetMins = 0;
            if (!digits(text, at, 2, offsetHours)) {
                return false;
            }
            if (at < text.size() && text[at] == ':') {
                ++at;
            }
            if (at < text.size() && !digits(text, at, 2, offsetMins)) {
                return false;
            }
            if (offsetHours > 23 || offsetMins > 59) {
                return false;
            }
            offsetMinutes = (sign == '-' ? -1 : 1) * (offsetHours * 60LL + offsetMins);
        } else {
            return false;
        }
    }
    if (at != text.size()) {
        return false;
    }
    const long long seconds = daysFromCivil(year, month, day) * 86400LL + hour * 3600LL + minute * 60LL + second -
                              offsetMinutes * 60;
    ms = seconds * 1000 + fraction;
    return true;
}

namespace {

// Whether an ISO 8601 time text ends in an offset ("Z", "+01:00", "-0130").
bool hasOffset(const std::string& text)
{
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) {
        return true;
    }
    const std::size_t t = text.find_first_of("Tt ");
    const std::size_t sign = text.find_last_of("+-");
    return t != std::string::npos && sign != std::string::npos && sign > t;
}

// Reads the trace; its faults are thrown or collected (see FaultCollector). A
// column at fault is left out, and so is a line at fault; a fault of the CSV
// form itself, or a run that would be too long, ends the reading there.
Scenario readTraceFrom(const SourceText& source, const ConfigFile& config, long long cyclePeriodMs,
                       FaultCollector& faults)
{
    CsvReader reader(source);
    std::vector<Field> header;
    std::size_t lineOffset = 0;
    if (!reader.next(header, lineOffset)) {
        throw FileError(source.name(), "the trace is empty: it needs a header line (time, then host variable names)");
    }

    // Host variables that a logic writes: their columns are recorded output.
    std::set<std::string> written;
    auto addOutputs = [&](const SectionSpec& section) {
        const auto add = [&](const auto& map) {
            for (const auto& entry : map) {
                if (entry.second.output) {
                    written.insert(*entry.second.output);
                }
            }
        };
        forEachBindingMap(section, add, add);
    };
    addOutputs(config.global);
    for (const InstanceSpec& instance : config.instances) {
        addOutputs(instance.section);
    }

    struct ColumnUse {
        std::string variable;
        Origin origin; // of the header cell
        bool output;
        bool known; // names a host variable, once
    };
    std::vector<ColumnUse> columns;
    const std::string timeName = header[0].text.empty() ? std::string("time") : header[0].text;
    if (header.size() < 2) {
        reader.fail(header[0].offset, "", "the header names no host variable after the time column");
    }
    std::vector<std::string> hostNames;
    for (const auto& entry : config.hostVariables) {
        hostNames.push_back(entry.first);
    }
    std::set<std::string> knownColumns; // the host variables of the known columns so far
    constexpr std::size_t MAX_SUGGESTED = 100;
    std::size_t unknownColumns = 0;
    for (std::size_t i = 1; i < header.size(); ++i) {
        const Field& cell = header[i];
        const Origin origin{cell.text, source.position(cell.offset)};
        const bool known = faults.attempt([&] {
            if (config.hostVariables.count(cell.text) == 0) {
                // A name is suggested for the first unknown columns only: a
                // header of thousands of them would otherwise take the time of
                // columns times host variables, for diagnostics not shown.
                const std::optional<std::string> near =
                    ++unknownColumns <= MAX_SUGGESTED ? nearestName(cell.text, hostNames) : std::nullopt;
                reader.fail(cell.offset, "header",
                            "column " + std::to_string(i + 1) + ": no host variable named " + quoteText(cell.text) +
                                " in " + config.file + (near ? "; did you mean " + quoteText(*near) + "?" : ""));
            }
            if (knownColumns.count(cell.text) > 0) {
                reader.fail(cell.offset, "header",
                            "column " + std::to_string(i + 1) + ": " + quoteText(cell.text) + " is given twice");
            }
        });
        if (known) {
            knownColumns.insert(cell.text);
        }
        columns.push_back(ColumnUse{cell.text, origin, written.count(cell.text) > 0, known});
    }

    Scenario scenario;
    scenario.file = source.name();
    scenario.cyclePeriodMs = cyclePeriodMs;
    std::vector<Field> fields;
    std::optional<bool> inMs;
    long long first = 0;
    long long previous = 0;
    std::string firstText;    // the first line's time, as written
    std::string previousText; // the line above's
    bool started = false; // a line's time has been read
    std::size_t lines = 0;
    std::vector<std::optional<std::string>> lastValue(columns.size());
    bool tooLong = false;
    faults.attempt([&] {
        while (!tooLong && reader.next(fields, lineOffset)) {
            ++lines;
            faults.attempt([&] {
                if (fields.size() != header.size()) {
                    reader.fail(fields.size() < header.size() ? fields.back().offset + fields.back().text.size()
                                                               : fields[header.size()].offset,
                                "", "expected " + std::to_string(header.size()) + " fields as in the header, found " +
                                        std::to_string(fields.size()));
                }
                const Field& time = fields[0];
                long long ms = 0;
                const bool digitsOnly = allDigits(time.text);
                if (!inMs) {
                    inMs = digitsOnly;
                }
                bool read = false;
                if (*inMs) {
                    if (digitsOnly && time.text.size() <= 18) {
                        ms = std::stoll(time.text);
                        read = true;
                    }
                } else {
                    read = !digitsOnly && parseIsoTime(time.text, ms);
                }
                if (!read) {
                    if (!started) {
                        inMs.reset(); // the next line decides again
                        reader.fail(time.offset, timeName,
                                    "cannot read " + quoteText(time.text) +
                                        " as a time: write milliseconds (digits only, at most 18) or an ISO 8601 "
                                        "time such as 2026-12-17T08:00:00.250Z");
                    }
                    reader.fail(time.offset, timeName,
                                "cannot read " + quoteText(time.text) + " as " +
                                    (*inMs ? "a time in milliseconds (digits only, at most 18)"
                                           : "an ISO 8601 time") +
                                    " like the first line's " + quoteText(firstText));
                }
                if (!started) {
                    first = ms;
                    firstText = time.text;
                    started = true;
                } else if (ms < previous) {
                    // Local times without an offset go back an hour when
                    // daylight saving time ends.
                    const bool dst = !*inMs && !hasOffset(time.text) && !hasOffset(previousText) &&
                                     previous - ms <= 3600000;
                    reader.fail(time.offset, timeName,
                                "goes back in time: " + quoteText(time.text) + " is before the line above" +
                                    (dst ? std::string("; if these are local times at the end of daylight saving "
                                                       "time, give each its offset (+02:00, then +01:00) or write "
                                                       "them in UTC (Z)")
                                         : std::string()));
                }
                previous = ms;
                previousText = time.text;
                const long long at = ms - first;
                if (at / cyclePeriodMs + 1 > MAX_CYCLES) {
                    tooLong = true;
                    reader.fail(time.offset, timeName,
                                "the run would have more than " + std::to_string(MAX_CYCLES) +
                                    " cycles (the trace is too long for cycles of " + std::to_string(cyclePeriodMs) + " ms)");
                }
                // The run lasts to the cycle that covers this line: a line
                // between two cycles is replayed, and checked, by the later.
                scenario.durationMs = at % cyclePeriodMs == 0 ? at : (at / cyclePeriodMs + 1) * cyclePeriodMs;
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    const Field& cell = fields[c + 1];
                    if (cell.text.empty() || !columns[c].known) {
                        continue;
                    }
                    const Origin origin{columns[c].variable, source.position(cell.offset)};
                    if (columns[c].output) {
                        Expectation e;
                        e.origin = origin;
                        e.variableOrigin = columns[c].origin;
                        e.valueOrigin = origin;
                        e.timeMs = at;
                        e.untilMs = at;
                        e.variable = columns[c].variable;
                        e.value = cell.text;
                        scenario.expectations.push_back(std::move(e));
                    } else if (lastValue[c] != cell.text) {
                        // The host variable keeps its value until it changes: only changes are replayed.
                        ScenarioChange change;
                        change.origin = origin;
                        change.variableOrigin = columns[c].origin;
                        change.valueOrigin = origin;
                        change.timeMs = at;
                        change.variable = columns[c].variable;
                        change.value = cell.text;
                        scenario.changes.push_back(std::move(change));
                        lastValue[c] = cell.text;
                    }
                }
            });
        }
    });
    if (lines == 0) {
        throw FileError(source.name(), "the trace has no line after its header");
    }
    return scenario;
}

} // namespace

Scenario parseTrace(const SourceText& source, const ConfigFile& config, long long cyclePeriodMs)
{
    FaultCollector faults(nullptr);
    return readTraceFrom(source, config, cyclePeriodMs, faults);
}

std::optional<Scenario> parseTrace(const SourceText& source, const ConfigFile& config, long long cyclePeriodMs,
                                   Diagnostics& diagnostics)
{
    FaultCollector faults(&diagnostics);
    try {
        return readTraceFrom(source, config, cyclePeriodMs, faults);
    } catch (const FileError& e) {
        // An empty trace, one without a variable column or without a line.
        diagnostics.add(diagnosticOf(e));
        return std::nullopt;
    }
}

Scenario readTrace(const std::string& path, const ConfigFile& config, long long cyclePeriodMs)
{
    return parseTrace(readSourceFile(path), config, cyclePeriodMs);
}

std::optional<Scenario> readTrace(const std::string& path, const ConfigFile& config, long long cyclePeriodMs,
                                  Diagnostics& diagnostics)
{
    try {
        return parseTrace(readSourceFile(path), config, cyclePeriodMs, diagnostics);
    } catch (const FileError& e) {
        diagnostics.add(diagnosticOf(e));
        return std::nullopt;
    }
}

} // namespace kovsim
