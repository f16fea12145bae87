/*
 * Formats simulation cycles as aligned text tables or as CSV, and builds the text of mismatch
 * messages. Both writers take a layout in begin and then records by instance index, so begin has
 * to come first. The table writer spools the rows it keeps, because column widths are known only
 * after the last cycle, and write prints them with a summary per instance. The CSV writer needs no
 * widths: rows of instance 0 go straight to the output, while rows of later instances wait in a
 * spool until finish. Both use the same helpers for times, missing values and padding or quoting.
 */
#include "kovsim/TraceOutput.hpp"

#include <algorithm>
#include <charconv>

#include "kovsim/ConfigAlerts.hpp"
#include "kovsim/Diagnostic.hpp"
#include "kovsim/RecordSpool.hpp"

namespace kovsim {

namespace {

const char* const TIME_HEADING = "time [s]";
const char* const ABSENT = "-";

// A record may hold fewer values than the layout has columns; a column past its end reads as
// having no value. The returned reference points into the record or at a static, so it must not
// outlive the record.
const std::optional<std::string>& valueOf(const CycleRecord& record, std::size_t column)
{
    static const std::optional<std::string> NONE;
    return column < record.values.size() ? record.values[column] : NONE;
}

bool activeAlert(const std::optional<std::string>& text)
{
    return text && *text == ALERT_ACTIVE;
}

// The values a table shows of a record, in the order of `shown`.
bool sameShownState(const CycleRecord& a, const CycleRecord& b, const std::vector<std::size_t>& shown)
{
    // The time is deliberately not compared: it moves on from cycle to cycle, so including it
    // would keep repeated rows from being dropped.
    if (!(a.failure == b.failure)) {
        return false;
    }
    return std::all_of(shown.begin(), shown.end(), [&](std::size_t c) { return valueOf(a, c) == valueOf(b, c); });
}

void putPadded(OutputBuffer& out, std::string_view text, std::size_t width)
{
    const std::size_t shown = displayWidth(text);
    // The widths are unsigned, so this test keeps the subtraction from wrapping when the text is
    // wider than its column. Such text is written whole.
    if (shown < width) {
        out.blanks(width - shown);
    }
    out.put(text);
}

bool needsQuotes(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
}

} // namespace

// Line breaks become visible escapes, so a failure with a message of several lines still takes a
// single table row.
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

std::size_t displayWidth(std::string_view text)
{
    // Counts UTF-8 code points by skipping continuation bytes, whose top two bits are 10. For "é",
    // bytes C3 A9, C3 counts and A9 does not, giving width 1. Padding by byte count would push
    // such columns out of line. Double-width and combining characters still count as one each.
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

// Quotes only where a comma, quote or line break demands it, and doubles inner quotes: a"b becomes
// "a""b". An empty text stays an empty field without quotes.
void appendCsvField(std::string& out, std::string_view text)
{
    if (!needsQuotes(text)) {
        out.append(text.data(), text.size());
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

std::string csvField(const std::string& text)
{
    std::string result;
    appendCsvField(result, text);
    return result;
}

void appendSeconds(std::string& out, long long ms)
{
    const bool negative = ms < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose positive
    // counterpart does not fit the signed type.
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(ms) : static_cast<unsigned long long>(ms);
    // The sign is written on its own because the whole seconds may be zero: -5 ms gives quotient 0
    // and fraction 5, hence "-0.005".
    if (negative) {
        out += '-';
    }
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, magnitude / 1000);
    // to_chars writes no terminating null, so the length comes from the end pointer.
    out.append(digits, static_cast<std::size_t>(end.ptr - digits));
    const auto fraction = static_cast<unsigned>(magnitude % 1000);
    out += '.';
    // Three digits are always written, leading zeros included: 12045 ms has fraction 45 and
    // becomes "12.045".
    out += static_cast<char>('0' + fraction / 100);
    out += static_cast<char>('0' + fraction / 10 % 10);
    out += static_cast<char>('0' + fraction % 10);
}

std::string formatSeconds(long long ms)
{
    std::string text;
    appendSeconds(text, ms);
    return text;
}

std::string mismatchMessage(const std::string& file, const Origin& origin, long long timeMs,
                            const std::string& variable, const std::string& expected, const std::string& got,
                            const std::string& name, const std::optional<WallClock>& wallClock)
{
    // With a wall clock the message gives both forms, the clock time first and the simulation
    // seconds in parentheses.
    const std::string when = wallClock ? wallClock->format(timeMs) + " (" + formatSeconds(timeMs) + " s)"
                                       : formatSeconds(timeMs) + " s";
    // A trace's field is already named by its variable.
    const std::string named = origin.path == variable ? std::string() : variable + ": ";
    std::string text = formatDiagnostic(diagnosticAt(Severity::ERROR, file, origin,
                                                     "at " + when + ", " +
                                                         (name.empty() ? std::string() : quoteText(name) + ": ") +
                                                         named + "expected " + expected + ", got " + got));
    text.pop_back(); // the newline
    return text;
}

// Keeps the order of the traces, so a trace's position is also the instance index to pass to add.
// No wall clock is set here.
RunLayout layoutOf(const std::vector<InstanceTrace>& traces)
{
    RunLayout layout;
    for (const InstanceTrace& trace : traces) {
        layout.instances.push_back(InstanceLayout{trace.instance, trace.columns});
    }
    return layout;
}

// ---------------------------------------------------------------------------
// Tables

struct TableWriter::Instance {
    std::string name;
    // headings, shown and widths run in parallel: entry k of each describes the k-th shown column,
    // while shown[k] is that column's index in the record.
    std::vector<std::string> headings; // of the shown columns
    std::vector<std::size_t> shown;    // the columns shown
    CycleRecord previous;              // the cycle before
    bool hasPrevious = false;
    // Tells write whether the last cycle is already in the spool or still has to be added.
    bool previousKept = false;
    std::uint64_t cycles = 0;
    std::uint64_t failed = 0;
    std::uint64_t rows = 0; // kept to be shown
    long long firstMs = 0;
    long long lastMs = 0;
    std::size_t timeWidth = 0;
    std::vector<std::size_t> widths;
    // Looking at kept rows is enough: a failed cycle that was dropped repeats a kept row with the
    // same failure.
    bool anyFailure = false;
    std::vector<std::size_t> alerts; // the alert columns
    std::uint64_t raised = 0;        // changes of an alert column to active
};

TableWriter::TableWriter(const TableOptions& options) : options_(options) {}

// Defined here, where Instance is a complete type, so that the stored instances can be destroyed.
TableWriter::~TableWriter() = default;

void TableWriter::appendTime(std::string& out, long long timeMs) const
{
    if (wallClock_) {
        wallClock_->appendTo(out, timeMs);
    } else {
        appendSeconds(out, timeMs);
    }
}

void TableWriter::begin(const RunLayout& layout)
{
    wallClock_ = layout.wallClock;
    // Clearing before resizing gives fresh counters and widths, so nothing carries over from an
    // earlier run.
    instances_.clear();
    instances_.resize(layout.instances.size());
    for (std::size_t i = 0; i < layout.instances.size(); ++i) {
        const InstanceLayout& source = layout.instances[i];
        Instance& instance = instances_[i];
        instance.name = source.name;
        instance.timeWidth = displayWidth(wallClock_ ? "time" : TIME_HEADING);
        for (std::size_t c = 0; c < source.columns.size(); ++c) {
            // Alert columns are collected before the countdown filter, so the count of raised
            // alerts does not depend on which columns are shown.
            if (source.columns[c].isAlert()) {
                instance.alerts.push_back(c);
            }
            if (!(options_.noCountdown && source.columns[c].countdown)) {
                instance.shown.push_back(c);
                instance.headings.push_back(source.columns[c].heading());
                instance.widths.push_back(displayWidth(instance.headings.back()));
            }
        }
    }
    // One stream per instance: records arrive cycle by cycle across the instances, but the tables
    // are printed one instance after another.
    spool_ = std::make_unique<Spool>(instances_.size());
}

void TableWriter::cycle(const CycleView& cycle)
{
    // Record i belongs to instance i of the layout, so there must not be more records than
    // instances.
    const std::vector<CycleRecord>& records = *cycle.records;
    for (std::size_t i = 0; i < records.size(); ++i) {
        add(i, records[i]);
    }
}

void TableWriter::add(std::size_t index, const CycleRecord& record)
{
    Instance& instance = instances_[index];
    if (instance.cycles == 0) {
        instance.firstMs = record.timeMs;
    }
    ++instance.cycles;
    instance.failed += record.failure ? 1u : 0u;
    for (const std::size_t c : instance.alerts) {
        // Every alert is inactive before the first cycle.
        const bool before = instance.hasPrevious && activeAlert(valueOf(instance.previous, c));
        // Counts only the change to active. For inactive, active, active, inactive, active the
        // result is 2. A missing value counts as inactive.
        instance.raised += activeAlert(valueOf(record, c)) && !before ? 1u : 0u;
    }
    instance.lastMs = record.timeMs;
    // The first, the last and each cycle that differs from the one before.
    const bool shown =
        options_.allRows || !instance.hasPrevious || !sameShownState(record, instance.previous, instance.shown);
    // For shown states A A B B B, cycles 1 and 3 are kept here and write adds cycle 5, which makes
    // 3 rows for 5 cycles.
    if (shown) {
        keep(index, record);
    }
    // Must come after the alert count and the comparison, which both need the earlier record. It
    // is stored even when not kept, since it may turn out to be the last one.
    instance.previous = record;
    instance.hasPrevious = true;
    instance.previousKept = shown;
}

// Widens the columns to fit the record and spools it. Dropped cycles never get here, so they do
// not affect the layout.
void TableWriter::keep(std::size_t index, const CycleRecord& record)
{
    Instance& instance = instances_[index];
    ++instance.rows;
    // record_ serves twice as a scratch buffer, first for the time text to measure it, then for
    // the encoded record.
    record_.clear();
    appendTime(record_, record.timeMs);
    instance.timeWidth = std::max(instance.timeWidth, record_.size());
    for (std::size_t k = 0; k < instance.shown.size(); ++k) {
        const std::optional<std::string>& value = valueOf(record, instance.shown[k]);
        // A missing value is printed as a one-character mark, so it needs width 1.
        instance.widths[k] = std::max(instance.widths[k], value ? displayWidth(*value) : 1);
    }
    instance.anyFailure = instance.anyFailure || record.failure.has_value();
    record_.clear();
    putRecord(record_, record);
    spool_->write(index, record_);
}

void TableWriter::write(std::ostream& stream, const std::function<void(std::size_t instance, std::ostream& out)>& after)
{
    OutputBuffer out(stream);
    for (std::size_t i = 0; i < instances_.size(); ++i) {
        Instance& instance = instances_[i];
        // The last cycle is shown, whether it changed or not.
        if (instance.hasPrevious && !instance.previousKept) {
            // Has to happen before writeInstance, because the added row can still widen columns
            // and changes the row count.
            keep(i, instance.previous);
            // Keeps a further call of write from adding the same row again.
            instance.previousKept = true;
        }
        if (i > 0) {
            out.put('\n');
        }
        writeInstance(i, out);
        if (after) {
            // The callback writes to the stream directly, so the buffered table must be flushed
            // first or its text would come out in the wrong order.
            out.flush();
            after(i, stream);
        }
    }
}

void TableWriter::writeInstance(std::size_t index, OutputBuffer& out)
{
    const Instance& instance = instances_[index];
    out.put("instance ");
    out.put(instance.name);
    out.put('\n');
    putPadded(out, wallClock_ ? "time" : TIME_HEADING, instance.timeWidth);
    for (std::size_t k = 0; k < instance.shown.size(); ++k) {
        out.put("  ");
        putPadded(out, instance.headings[k], instance.widths[k]);
    }
    // The error column comes last and is not padded; its heading appears only if some row has a
    // failure to put under it.
    if (instance.anyFailure) {
        out.put("  error");
    }
    out.put('\n');

    Spool::Reader rows = spool_->read(index);
    CycleRecord row;
    std::string time;
    // Rows come back in the order they were kept. The row object is reused, so views into its
    // values hold only until the next read.
    while (getRecord(rows, row)) {
        time.clear();
        appendTime(time, row.timeMs);
        putPadded(out, time, instance.timeWidth);
        for (std::size_t k = 0; k < instance.shown.size(); ++k) {
            out.put("  ");
            const std::optional<std::string>& value = valueOf(row, instance.shown[k]);
            putPadded(out, value ? std::string_view(*value) : std::string_view(ABSENT), instance.widths[k]);
        }
        if (row.failure) {
            out.put("  ");
            out.put(failureText(*row.failure));
        }
        out.put('\n');
    }

    // Without cycles the first and last times were never set, so the summary stops here.
    if (instance.cycles == 0) {
        out.put("no cycles\n");
        return;
    }
    out.number(instance.cycles);
    out.put(instance.cycles == 1 ? " cycle" : " cycles");
    out.put(" from ");
    out.put(formatSeconds(instance.firstMs));
    out.put(" s to ");
    out.put(formatSeconds(instance.lastMs));
    out.put(" s");
    if (wallClock_) {
        out.put(" (");
        out.put(wallClock_->format(instance.firstMs));
        out.put(" to ");
        out.put(wallClock_->format(instance.lastMs));
        out.put(")");
    }
    out.put(", ");
    out.number(instance.failed);
    out.put(" failed");
    if (!instance.alerts.empty()) {
        out.put(", ");
        out.number(instance.raised);
        out.put(instance.raised == 1 ? " alert raised" : " alerts raised");
    }
    // With allRows, or when no cycle repeats, both counts are equal and the note is left out.
    if (instance.rows < instance.cycles) {
        out.put("; ");
        out.number(instance.rows);
        out.put(" shown (the others repeat the row above them)");
    }
    out.put('\n');
}

void writeTable(std::ostream& out, const InstanceTrace& trace, const TableOptions& options)
{
    TableWriter writer(options);
    writer.begin(layoutOf({trace}));
    for (const CycleRecord& record : trace.cycles) {
        writer.add(0, record);
    }
    writer.write(out);
}

// ---------------------------------------------------------------------------
// CSV

struct CsvWriter::Instance {
    std::string field;      // the instance's name as a CSV field
    // Lets instances with different columns share one header. The -1 marks a CSV column this
    // instance does not have.
    std::vector<int> index; // per CSV column, the record's column or -1
};

CsvWriter::CsvWriter(std::ostream& out) : out_(out) {}

CsvWriter::~CsvWriter() = default;

void CsvWriter::begin(const RunLayout& layout)
{
    // The header is the union of column names in order of first appearance. Instances with columns
    // a, b and b, c give a, b, c; their index lists are 0, 1, -1 and -1, 0, 1.
    std::vector<std::string> names;
    for (const InstanceLayout& instance : layout.instances) {
        for (const TraceColumn& column : instance.columns) {
            if (std::find(names.begin(), names.end(), column.name) == names.end()) {
                names.push_back(column.name);
            }
        }
    }
    instances_.clear();
    for (const InstanceLayout& source : layout.instances) {
        Instance instance;
        appendCsvField(instance.field, source.name);
        for (const std::string& name : names) {
            const auto at = std::find_if(source.columns.begin(), source.columns.end(),
                                         [&](const TraceColumn& c) { return c.name == name; });
            instance.index.push_back(at == source.columns.end() ? -1 : static_cast<int>(at - source.columns.begin()));
        }
        instances_.push_back(std::move(instance));
    }
    wallClock_ = layout.wallClock;
    line_ = wallClock_ ? "instance,time_ms,time" : "instance,time_ms";
    for (const std::string& name : names) {
        line_ += ',';
        appendCsvField(line_, name);
    }
    line_ += ",error_class,error_message\n";
    out_.put(line_);
    // Instance 0 needs no stream, hence one fewer. The test for an empty layout keeps the unsigned
    // subtraction from wrapping.
    spool_ = std::make_unique<Spool>(instances_.empty() ? 0 : instances_.size() - 1);
    finished_ = false;
}

void CsvWriter::cycle(const CycleView& cycle)
{
    const std::vector<CycleRecord>& records = *cycle.records;
    for (std::size_t i = 0; i < records.size(); ++i) {
        add(i, records[i]);
    }
}

void CsvWriter::add(std::size_t index, const CycleRecord& record)
{
    const Instance& instance = instances_[index];
    line_.clear();
    line_ += instance.field;
    line_ += ',';
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, record.timeMs);
    line_.append(digits, static_cast<std::size_t>(end.ptr - digits));
    if (wallClock_) {
        line_ += ',';
        wallClock_->appendTo(line_, record.timeMs);
    }
    for (const int c : instance.index) {
        line_ += ',';
        // A column the instance lacks and a value the record lacks both leave an empty field, but
        // the comma is still written, so the fields stay under their headings.
        if (c >= 0) {
            const std::optional<std::string>& value = valueOf(record, static_cast<std::size_t>(c));
            if (value) {
                appendCsvField(line_, *value);
            }
        }
    }
    line_ += ',';
    if (record.failure) {
        appendCsvField(line_, record.failure->exceptionClass);
    }
    line_ += ',';
    // Unlike in the table, the message keeps its line breaks, which quoting allows in a CSV field.
    if (record.failure) {
        appendCsvField(line_, record.failure->message);
    }
    line_ += '\n';
    // Instance 0 comes first in the file, so its rows can go out at once. The others are spooled
    // under their index less one, to follow after it.
    if (index == 0) {
        out_.put(line_);
    } else {
        spool_->write(index - 1, line_);
    }
}

void CsvWriter::end(const RunTotals&)
{
    finish();
}

void CsvWriter::finish()
{
    // A second call does nothing, so calling finish after end does not repeat the spooled rows.
    // begin resets the flag.
    if (finished_) {
        return;
    }
    finished_ = true;
    if (spool_) {
        // By now the rows of instance 0 have all been put, so the spooled ones land behind them.
        spool_->copyStreams([this](std::string_view block) { out_.put(block); });
    }
    out_.flush();
}

void writeCsv(std::ostream& out, const std::vector<InstanceTrace>& traces)
{
    CsvWriter writer(out);
    writer.begin(layoutOf(traces));
    for (std::size_t i = 0; i < traces.size(); ++i) {
        for (const CycleRecord& record : traces[i].cycles) {
            writer.add(i, record);
        }
    }
    writer.finish();
}

} // namespace kovsim
