#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kovsim/MappingTable.hpp"
#include "kovsim/TuningSummary.hpp"
#include "kovsim/WallClock.hpp"

namespace kovsim {

// The interactive report of a run: one self-contained HTML file that opens
// offline in any current browser, its charting library inlined. Charts of an
// instance share one time axis with zoom and pan; each pixel column shows the
// least and greatest value of the cycles it covers, so a single-cycle spike
// stays visible at every zoom, and at full zoom every cycle's exact value.
//
// The series are written as the run goes into temporary files (removed by
// the system when they are closed, whatever ends the process), so memory
// does not grow with the run's length; write() then builds the page.
//
// The page's format carries a version (FORMAT_VERSION, in
// data-kovsim-report on <html>); when everything is drawn the page sets
// data-ready="true" on <html>.
class HtmlReport {
public:
    static constexpr int FORMAT_VERSION = 1;
    // The events listed per instance, of each kind apart, so that a busy
    // alert cannot push the mismatches and failed cycles out of the list; the
    // rest are counted by kind, and the list says how many it left out.
    static constexpr std::size_t MAX_EVENTS = 1000;
    static constexpr std::size_t MAX_EXPECTATIONS = 1000;

    // A series an instance shows, in the chart named `chart` ("values",
    // "remaining time", ...); `recorded`: a trace's recorded column drawn over
    // what it records.
    struct SeriesLayout {
        std::string name;
        std::string unit;
        std::string chart;
        bool recorded = false;
    };

    // A condition of a cycle that the charts show over their whole height:
    // shaded intervals (manual mode, where two runs differ, an alert while
    // active) or a mark at each cycle (a failed cycle). A shade may cover the
    // upper or the lower half only, so that two of one colour stay apart (an
    // alert of the old run and of the new one). Each instance's legend names
    // its flags beside their colours.
    struct FlagLayout {
        enum class Band { WHOLE, UPPER, LOWER };
        std::string name;
        bool shade = true;
        std::string colour; // CSS colour
        Band band = Band::WHOLE;
    };

    // The flags of a run: "failed cycle" (marked) and "manual mode" (shaded).
    static std::vector<FlagLayout> runFlags();

    HtmlReport(std::string title, std::string description, long long cyclePeriodMs,
               std::optional<WallClock> wallClock);
    ~HtmlReport();
    HtmlReport(const HtmlReport&) = delete;
    HtmlReport& operator=(const HtmlReport&) = delete;

    // An instance and its series; its index for the calls below. Throws
    // std::runtime_error when no temporary file can be made.
    std::size_t addInstance(const std::string& name, const std::vector<SeriesLayout>& series,
                            const std::vector<FlagLayout>& flags = runFlags());
    void setTable(std::size_t instance, const std::vector<MappedSegment>& segments);

    // One cycle of an instance, in time order, every cycle of the run: the
    // series' texts after it (a text that is no whole number is drawn as no
    // value) and whether each flag holds, in the order of the instance's flags
    // (for runFlags(): whether it failed, whether it ran in a manual mode).
    void addCycle(std::size_t instance, const std::vector<std::optional<std::string>>& values,
                  std::initializer_list<bool> flags);
    void addCycle(std::size_t instance, const std::vector<std::optional<std::string>>& values,
                  const std::vector<bool>& flags);
    // A mismatch or a failed cycle, with its text.
    void addEvent(std::size_t instance, long long timeMs, bool failure, const std::string& text);
    // The same, an alert raised or cleared ("kind" "alert" in the page), or
    // where two runs start to differ ("difference").
    enum class EventKind { MISMATCH, FAILURE, ALERT, DIFFERENCE };
    void addEvent(std::size_t instance, long long timeMs, EventKind kind, const std::string& text);
    // A scenario's expectation, met or missed, marked at its time.
    void addExpectation(std::size_t instance, long long timeMs, const std::string& label, bool met);
    void setSummary(std::size_t instance, const std::vector<std::pair<std::string, OutputSummary>>& summaries);

    // The page. Throws std::runtime_error when a temporary file cannot be read back.
    void write(std::ostream& out);

private:
    struct Instance;
    template <typename Flags>
    void addCycleFlags(std::size_t instance, const std::vector<std::optional<std::string>>& values, const Flags& flags);

    std::string title_;
    std::string description_;
    long long cyclePeriodMs_;
    std::optional<WallClock> wallClock_;
    std::vector<std::unique_ptr<Instance>> instances_;
    std::uint64_t cycles_ = 0;
};

} // namespace kovsim
