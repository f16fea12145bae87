#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "kovsim/CycleRecord.hpp"
#include "kovsim/OutputBuffer.hpp"
#include "kovsim/RunSink.hpp"
#include "kovsim/Spool.hpp"

namespace kovsim {

struct TableOptions {
    // Every cycle; otherwise the first, the last and each cycle whose values
    // or failure differ from the cycle before.
    bool allRows = false;
    // Leave out the countdown columns (the remaining flutter time), also when
    // deciding which rows changed.
    bool noCountdown = false;
};

// The readable tables of a run, one per instance: a heading, one row per shown
// cycle with the time (seconds) and a column per traced variable, the failure
// of a failed cycle as "CLASS: MESSAGE" in the last column, and a summary
// line. Nothing can be written before the run is over (the columns are as wide
// as their widest value, and the instances come one after the other), so each
// instance's shown rows are kept in a spool meanwhile.
class TableWriter : public RunSink {
public:
    explicit TableWriter(const TableOptions& options = TableOptions());
    ~TableWriter() override;

    void begin(const RunLayout& layout) override;
    void cycle(const CycleView& cycle) override;

    // One cycle of one instance, for a writer fed record by record.
    void add(std::size_t instance, const CycleRecord& record);

    // The table of every instance, a blank line between two; after the last
    // cycle. `after` writes what follows an instance's table (its summary).
    void write(std::ostream& out, const std::function<void(std::size_t instance, std::ostream& out)>& after = nullptr);

private:
    struct Instance;
    void writeInstance(std::size_t instance, OutputBuffer& out);
    void keep(std::size_t instance, const CycleRecord& record);

    // A cycle's time as the table shows it: seconds from the start, or the
    // wall-clock time of a trace of absolute times.
    void appendTime(std::string& out, long long timeMs) const;

    TableOptions options_;
    std::optional<WallClock> wallClock_;
    std::vector<Instance> instances_;
    std::unique_ptr<Spool> spool_;
    std::string record_;
};

// Every cycle of every instance as CSV (quoted as RFC 4180 says, lines ending
// in a newline, header line first): instance,time_ms, a column per traced
// variable by its name (the columns of all instances, in order of first
// appearance; empty for an instance without it), error_class,error_message.
// The instances come one after the other: the first one's lines go straight
// to the stream as the run goes, the others' are kept in a spool until the
// run is over.
class CsvWriter : public RunSink {
public:
    explicit CsvWriter(std::ostream& out);
    ~CsvWriter() override;

    void begin(const RunLayout& layout) override;
    void cycle(const CycleView& cycle) override;
    void end(const RunTotals& totals) override;

    // For a writer fed record by record; finish() after the last one.
    void add(std::size_t instance, const CycleRecord& record);
    void finish();

    // The errno of the first write the stream refused, or 0.
    int error() const { return out_.error(); }

private:
    struct Instance;

    OutputBuffer out_;
    std::optional<WallClock> wallClock_; // a "time" column beside time_ms, in the trace's offset
    std::vector<Instance> instances_;
    std::unique_ptr<Spool> spool_;
    std::string line_;
    bool finished_ = false;
};

// The same for records held in memory.
void writeTable(std::ostream& out, const InstanceTrace& trace, const TableOptions& options = TableOptions());
void writeCsv(std::ostream& out, const std::vector<InstanceTrace>& traces);

// The layout of instances held in memory.
RunLayout layoutOf(const std::vector<InstanceTrace>& traces);

// A check not met in its usual form, one line without its newline:
// "FILE:LINE:COLUMN: error: FIELD: at 5.000 s, tank.output: expected 1, got 0"
// (a trace's field is named by its variable already: no second name).
// An expectation's name, when it has one, comes before the variable:
// "at 3.000 s, "alarm": tank.output: expected 1, got 0".
// With a wall clock the time is the trace's own, then the run's:
// "at 2026-12-17T08:00:03.000Z (3.000 s), ...".
std::string mismatchMessage(const std::string& file, const Origin& origin, long long timeMs,
                            const std::string& variable, const std::string& expected, const std::string& got,
                            const std::string& name = std::string(),
                            const std::optional<WallClock>& wallClock = std::nullopt);

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text);
void appendCsvField(std::string& out, std::string_view text);

// One line, whatever the failure's message holds: "CLASS: MESSAGE" with line
// breaks written as \n and \r.
std::string failureText(const CycleFailure& failure);

// Display width of UTF-8 text (one per character).
std::size_t displayWidth(std::string_view text);

// Writes `text` right-aligned in a column of `width` characters.
void padLeft(std::ostream& out, const std::string& text, std::size_t width);

// Milliseconds as seconds with three decimals: 1500 -> "1.500".
std::string formatSeconds(long long ms);
void appendSeconds(std::string& out, long long ms);

} // namespace kovsim
