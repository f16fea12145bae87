#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kovsim {

// How one output of an instance behaved over a run, the figures an engineer
// tunes a flutter filter and a table by: how often it switched, how long
// each value held, how much of the time it spent at each value, how long an
// input change took to reach it, and the cycles that failed or ran in a
// manual mode.
struct OutputSummary {
    std::uint64_t switches = 0; // changes of the output's value from one cycle to the next
    // Dwells: how long a value held between two switches. The first value
    // (held from the start) and the last (held to the end) are not whole
    // dwells and are left out.
    std::uint64_t dwells = 0;
    std::optional<long long> shortestDwellMs;
    std::optional<long long> medianDwellMs; // the lower of the two middle ones for an even count
    // Time at each value, whole numbers first in numeric order, then other
    // texts in byte order; each cycle counts until the next one, the last for
    // one cycle period. A cycle without a value counts as "".
    std::vector<std::pair<std::string, long long>> timeAtValueMs;
    // Delays from an input change to the first switch of the output at or
    // after it, each switch counted after the latest input change before it.
    std::uint64_t delays = 0;
    std::optional<long long> shortestDelayMs;
    std::optional<long long> medianDelayMs;
    std::optional<long long> longestDelayMs;
    std::uint64_t failedCycles = 0;
    long long manualMs = 0; // time in a manual mode, counted as the time at values
};

// Collects an output's summary cycle by cycle. Memory grows with the number
// of distinct values, dwell lengths and delays, not with the number of
// cycles: dwells and delays are kept as counts per length, and both lengths
// sum to at most the run's time, so a run of N cycles has fewer than
// sqrt(2 N) distinct ones of each.
// Whole numbers in numeric order before other texts in byte order.
struct ValueOrder {
    bool operator()(const std::string& a, const std::string& b) const;
};

class TuningSummaryBuilder {
public:
    explicit TuningSummaryBuilder(long long cyclePeriodMs);

    // One cycle, in time order: the input's and the output's texts after it
    // (absent when not read), whether it failed, whether it ran in a manual mode.
    void add(long long timeMs, const std::optional<std::string>& input, const std::optional<std::string>& output,
             bool failed, bool manual);

    OutputSummary summary() const;

private:
    long long cyclePeriodMs_;
    bool started_ = false;
    long long previousMs_ = 0;
    std::optional<std::string> previousInput_;
    std::optional<std::string> previousOutput_;
    bool previousManual_ = false;
    long long heldMs_ = 0; // time the previous output has been held, not yet in timeAtValue_
    std::optional<long long> lastSwitchMs_;
    std::optional<long long> pendingInputChangeMs_; // the latest input change no switch has answered yet
    std::map<long long, std::uint64_t> dwellCounts_;
    std::map<long long, std::uint64_t> delayCounts_;
    std::map<std::string, long long, ValueOrder> timeAtValue_;
    OutputSummary counts_;
};

} // namespace kovsim
