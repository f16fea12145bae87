#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kovsim {

// The progress of a long reading or run, as one line rewritten in place on a
// terminal: "kovsim: checking, 37% of week.csv read", "kovsim: run at 2 d
// 04:12:07 of 7 d 00:00:00 (31%), 31% of week.csv read". Nothing is
// shown without a terminal (the program's standard error when it is one), in
// the first second, or more often than a few times a second; the line is
// cleared when the work is done, before anything else is written.
//
// Callers call tick() often (every cycle, every line): it costs a decrement
// until it is time to look at the clock again.
class Progress {
public:
    // Shows nothing.
    Progress();
    // Shows the progress on the terminal at `fd`. `nowMs` reads a clock in
    // milliseconds: by default one the virtual clock of a run does not stop.
    explicit Progress(int fd, std::function<long long()> nowMs = {});
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // True when the line is due for a new text: then call show().
    bool tick()
    {
        if (fd_ < 0 || --countdown_ > 0) {
            return false;
        }
        countdown_ = EVERY;
        return due();
    }

    void checking(const std::string& file, std::uint64_t bytesRead, std::optional<std::uint64_t> size);
    void running(long long timeMs, long long durationMs, const std::string& file, std::uint64_t bytesRead,
                 std::optional<std::uint64_t> size);

    // Clears the line, if one is shown.
    void clear();

    // Calls between two looks at the clock; the first look comes at once.
    static constexpr int EVERY = 4096;
    // No line in the first second, then at most one every quarter of a second.
    static constexpr long long FIRST_MS = 1000;
    static constexpr long long INTERVAL_MS = 250;

    // The longest line shown.
    static constexpr std::size_t WIDTH = 79;

    // "2 d 04:12:07", "04:12:07": a run's time from its milliseconds.
    static std::string runTime(long long ms);

private:
    bool due();
    void show(const std::string& text);

    int fd_ = -1;
    std::function<long long()> nowMs_;
    int countdown_ = 1;
    long long startMs_ = 0;
    long long shownMs_ = 0;
    bool shown_ = false;
};

} // namespace kovsim
