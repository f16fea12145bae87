#include "kovsim/TuningSummary.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace kovsim {

namespace {

// The lower median of lengths kept as counts per length.
std::optional<long long> medianOf(const std::map<long long, std::uint64_t>& counts, std::uint64_t total)
{
    if (total == 0) {
        return std::nullopt;
    }
    const std::uint64_t wanted = (total - 1) / 2; // index of the lower middle one
    std::uint64_t seen = 0;
    for (const auto& [length, count] : counts) {
        seen += count;
        if (seen > wanted) {
            return length;
        }
    }
    return std::nullopt;
}

std::optional<long long> wholeNumber(const std::string& text)
{
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || std::isspace(static_cast<unsigned char>(text[0])) != 0 ||
        text[0] == '+') {
        return std::nullopt;
    }
    return value;
}

} // namespace

bool ValueOrder::operator()(const std::string& a, const std::string& b) const
{
    const std::optional<long long> x = wholeNumber(a);
    const std::optional<long long> y = wholeNumber(b);
    if (x && y) {
        return *x != *y ? *x < *y : a < b; // "-0" and "0" stay apart
    }
    if (x || y) {
        return x.has_value();
    }
    return a < b;
}

TuningSummaryBuilder::TuningSummaryBuilder(long long cyclePeriodMs) : cyclePeriodMs_(cyclePeriodMs) {}

void TuningSummaryBuilder::add(long long timeMs, const std::optional<std::string>& input,
                               const std::optional<std::string>& output, bool failed, bool manual)
{
    if (started_) {
        // The previous cycle's values held until now. The time at the
        // output's value goes into the map when the value changes (and in
        // summary()): a lookup every cycle was a good part of a long run's cost.
        const long long held = timeMs - previousMs_;
        heldMs_ += held;
        if (previousManual_) {
            counts_.manualMs += held;
        }
        if (input != previousInput_) {
            pendingInputChangeMs_ = timeMs;
            previousInput_ = input;
        }
        if (output != previousOutput_) {
            timeAtValue_[previousOutput_.value_or("")] += heldMs_;
            heldMs_ = 0;
            ++counts_.switches;
            if (lastSwitchMs_) {
                ++dwellCounts_[timeMs - *lastSwitchMs_];
                ++counts_.dwells;
            }
            lastSwitchMs_ = timeMs;
            if (pendingInputChangeMs_) {
                ++delayCounts_[timeMs - *pendingInputChangeMs_];
                ++counts_.delays;
                pendingInputChangeMs_.reset();
            }
            previousOutput_ = output;
        }
    } else {
        previousInput_ = input;
        previousOutput_ = output;
    }
    started_ = true;
    previousMs_ = timeMs;
    previousManual_ = manual;
    counts_.failedCycles += failed ? 1 : 0;
}

OutputSummary TuningSummaryBuilder::summary() const
{
    OutputSummary result = counts_;
    std::map<std::string, long long, ValueOrder> timeAtValue = timeAtValue_;
    if (started_) {
        // The time held since the last change, and the last cycle for one
        // cycle period.
        timeAtValue[previousOutput_.value_or("")] += heldMs_ + cyclePeriodMs_;
        if (previousManual_) {
            result.manualMs += cyclePeriodMs_;
        }
    }
    result.timeAtValueMs.assign(timeAtValue.begin(), timeAtValue.end());
    if (!dwellCounts_.empty()) {
        result.shortestDwellMs = dwellCounts_.begin()->first;
    }
    result.medianDwellMs = medianOf(dwellCounts_, counts_.dwells);
    if (!delayCounts_.empty()) {
        result.shortestDelayMs = delayCounts_.begin()->first;
        result.longestDelayMs = delayCounts_.rbegin()->first;
    }
    result.medianDelayMs = medianOf(delayCounts_, counts_.delays);
    return result;
}

} // namespace kovsim
