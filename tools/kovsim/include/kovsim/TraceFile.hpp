#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kovsim/ColumnMap.hpp"
#include "kovsim/WallClock.hpp"
#include "kovsim/ConfigFile.hpp"
#include "kovsim/Diagnostic.hpp"
#include "kovsim/FaultCollector.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/Scenario.hpp"
#include "kovsim/SourcePosition.hpp"
#include "kovsim/SourceText.hpp"
#include "kovsim/TemporaryFile.hpp"
#include "kovsim/TraceAlertColumn.hpp"

namespace kovsim {

// A recorded trace as a controller's history exports it: CSV, a header line,
// then one line per moment. The first column is the time, in milliseconds
// (whole numbers, e.g. since the epoch) or ISO 8601 (2026-12-17T08:00:00.250Z,
// an offset +01:00, or none: read as UTC); the other columns are named by host
// variables of the configuration. Fields are separated by the first comma,
// semicolon or tab of the header line and may be quoted as RFC 4180 says; an
// empty field records nothing at that moment.
//
// The trace becomes what a run replays: cycles of `cyclePeriodMs` from the
// first line's time (time 0 of the run) to the first cycle at or after the last
// line's, so that every line is replayed and checked. A column of a host
// variable that a logic writes (the output of one of its variables) is
// recorded output: each of its values is expected after the first cycle at or
// after its line's time. Any other column drives its host variable: each value
// is set just before the first cycle at or after its line's time. A column
// headed "alert:ID" or "alert:INSTANCE:ID" (TraceAlertColumn.hpp) records an
// alert's state, checked after the same cycle as recorded output is.
//
// A trace is read line by line, as it stands in its file: its length costs
// time, never memory.

// The bytes of a trace, to be read from their start once or several times (a
// check of every line, then a replay). A file is opened anew for each reading,
// and a later reading stops where the first one ended, so a log that grows
// meanwhile is replayed as it was checked; what cannot be read twice (a pipe)
// is kept in a temporary file by its first reading.
class TraceText {
public:
    // The file at `path`; it is opened by the first open().
    explicit TraceText(std::string path);
    // A text in memory, named as `source` is; `source` must outlive this.
    explicit TraceText(const SourceText& source);
    ~TraceText();
    TraceText(const TraceText&) = delete;
    TraceText& operator=(const TraceText&) = delete;

    const std::string& name() const { return name_; }

    // One reading from the start.
    class Reading {
    public:
        ~Reading();
        Reading(Reading&& other) noexcept;
        Reading& operator=(Reading&&) = delete;
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

        // Up to `size` bytes, 0 at the end. Throws FileError.
        std::size_t read(char* data, std::size_t size);
        std::uint64_t bytesRead() const { return done_; }
        // The bytes the reading will read, when known (not for a pipe's first reading).
        std::optional<std::uint64_t> size() const { return size_; }

    private:
        friend class TraceText;
        explicit Reading(TraceText& text) : text_(&text) {}

        TraceText* text_;
        int fd_ = -1;
        bool first_ = false;                // the first reading of a file
        bool fromCopy_ = false;             // a later reading of a pipe's copy
        std::optional<std::uint64_t> size_; // what it reads, if known
        std::uint64_t done_ = 0;
    };

    // Throws FileError when the file cannot be opened or is a directory.
    Reading open();

private:
    std::string name_;
    const SourceText* memory_ = nullptr;
    std::unique_ptr<TemporaryFile> copy_;  // a pipe's bytes, kept by its first reading
    std::optional<std::uint64_t> firstRead_; // the bytes the first reading read
    bool opened_ = false;
};

// A column of a trace's header after the time column.
struct TraceHeaderColumn {
    std::string variable; // the header cell: a host variable's name, or an alert column's "alert:..."
    Origin origin;        // of the header cell
    bool output = false;  // a host variable a logic writes, or an alert: recorded output
    bool known = false;   // names a host variable or an alert, and once: a column that does not is left out
    // For a column of an alert's state: the alert. Its fields are read as
    // ALERT_ACTIVE or ALERT_INACTIVE, whichever text the line wrote.
    std::optional<TraceAlertColumn> alert{};
};

// A field of a trace's line.
struct TraceCell {
    std::string text; // empty: nothing recorded at this moment
    SourcePosition position;
    // Holds a text that differs from the column's last text before (empty
    // fields aside): a driven variable is set only where its value changes.
    bool changed = false;
};

// A sound line of a trace: its time as written and read, and a cell per
// header column after the time.
struct TraceRow {
    std::string timeText; // as written
    SourcePosition timePosition;
    long long timeMs = 0; // as read: milliseconds since the epoch, or the number written
    long long atMs = 0;   // since the first line's time: the run's time
    std::vector<TraceCell> cells;
};

// Reads a trace line by line. Its faults go to `faults`: thrown, the first
// one, or collected, each header cell and each line read by itself and a line
// at fault left out; a fault of the CSV form itself (an unclosed quote), or a
// run that would be too long, ends the reading there.
class TraceReader {
public:
    // Reads the header. Throws FileError for an empty trace or a header
    // without a variable column.
    // `mappings` (--map) name columns by the log's own headers, and scale
    // their values.
    TraceReader(TraceText& text, const ConfigFile& config, FaultCollector& faults,
                const std::vector<ColumnMapping>& mappings = {});
    ~TraceReader();
    TraceReader(const TraceReader&) = delete;
    TraceReader& operator=(const TraceReader&) = delete;

    const std::string& name() const;
    const std::vector<TraceHeaderColumn>& columns() const;

    // The next sound line; false at the end of the reading.
    bool next(TraceRow& row);

    // Lines read after the header, sound or not.
    std::uint64_t lines() const;
    // Throws FileError when no line followed the header; call after the last next().
    void requireLines() const;

    // The run's length once every line is read: to the first cycle at or
    // after the last sound line's time.
    long long durationMs(long long cyclePeriodMs) const;
    // The wall-clock time of time 0, once the first line is read (see TraceSummary).
    const std::optional<WallClock>& wallClock() const;

    std::uint64_t bytesRead() const;
    std::optional<std::uint64_t> size() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// What a check of every line of a trace found, for its replay.
struct TraceSummary {
    // The wall-clock time of the run's time 0, when the trace writes absolute
    // times: ISO 8601 times (in the first line's offset; UTC without one), or
    // numbers of milliseconds or seconds since 1970 from 2000-01-01 on (a
    // count of a log's own, from its start, is far smaller).
    std::optional<WallClock> wallClock;
    std::vector<ColumnMapping> mappings; // as the check read the trace, for its replay
    long long cyclePeriodMs = 100;
    long long durationMs = 0;         // to the cycle that covers the last sound line
    std::uint64_t lines = 0;          // after the header, sound or not
    std::uint64_t recordedValues = 0; // fields of recorded output that hold a value
};

// A whole trace as a scenario held in memory, for small traces and tests:
// its changes and expectations in time order, and the run's length.
//
// Throws FileError at the field of the first fault: a line of another number
// of fields, a time that cannot be read or goes back, a column that names no
// host variable or alert or is given twice, an alert state that is none of
// the texts an alert column takes, lines further apart than MAX_DURATION_MS.
// An alert column's values are expectations of the alert.
Scenario parseTrace(const SourceText& source, const ConfigFile& config, long long cyclePeriodMs);
Scenario readTrace(const std::string& path, const ConfigFile& config, long long cyclePeriodMs);

// Reports every fault to `diagnostics` (up to its limit). Returns nothing
// when the trace has no header, no variable column or no line.
std::optional<Scenario> parseTrace(const SourceText& source, const ConfigFile& config, long long cyclePeriodMs,
                                   Diagnostics& diagnostics);
std::optional<Scenario> readTrace(const std::string& path, const ConfigFile& config, long long cyclePeriodMs,
                                  Diagnostics& diagnostics);

// Milliseconds since 1970-01-01T00:00:00Z of an ISO 8601 date and time
// (YYYY-MM-DD, "T" or a blank, hh:mm[:ss[.fraction]], optionally "Z" or an
// offset ±hh[:mm]); fractions below a millisecond are cut. False for anything else.
bool parseIsoTime(const std::string& text, long long& ms);
// The same, with the offset the text gives in minutes east of UTC ("Z": 0);
// nothing for a time without one, which is read as UTC.
bool parseIsoTime(const std::string& text, long long& ms, std::optional<int>& offset);

} // namespace kovsim
