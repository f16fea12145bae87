/*
 * Keeps one status line up to date on a terminal while input is checked or a simulation runs. A
 * caller asks due() whether it is time, then calls checking() or running(), which build the text
 * and hand it to show(). The state shown_ links the steps: show() sets it, due() spaces the
 * updates by it, and clear() erases the line and resets it.
 */
#include "kovsim/Progress.hpp"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace kovsim {

namespace {

// A clock the virtual clock of a run leaves alone: it stands in only for
// CLOCK_MONOTONIC.
long long rawClockMs()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string share(std::uint64_t part, std::uint64_t whole)
{
    // Rounds down and stops at 100: 379 of 1000 gives 37%. A whole of zero counts as done, which
    // also avoids dividing by zero.
    const std::uint64_t percent = whole == 0 ? 100 : part >= whole ? 100 : part * 100 / whole;
    return std::to_string(percent) + "%";
}

// "37% of week.csv read": the file by its name alone, the line stays short.
std::string readText(const std::string& file, std::uint64_t bytesRead, std::optional<std::uint64_t> size)
{
    const std::string name = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
    if (size) {
        return share(bytesRead, *size) + " of " + name + " read";
    }
    return std::to_string(bytesRead / (1024 * 1024)) + " MiB of " + name + " read";
}

} // namespace

Progress::Progress() = default;

Progress::Progress(int fd, std::function<long long()> nowMs) : fd_(fd), nowMs_(std::move(nowMs))
{
    // The clock must be in place before startMs_ is read from it, as calling an empty function
    // would throw.
    if (!nowMs_) {
        nowMs_ = rawClockMs;
    }
    startMs_ = nowMs_();
}

Progress::~Progress()
{
    clear();
}

bool Progress::due()
{
    const long long now = nowMs_();
    // Nothing appears in the first FIRST_MS, so short runs stay silent. The interval applies only
    // while a line is shown; after clear() the next one may come at once.
    if (now - startMs_ < FIRST_MS || (shown_ && now - shownMs_ < INTERVAL_MS)) {
        return false;
    }
    shownMs_ = now;
    return true;
}

std::string Progress::runTime(long long ms)
{
    // 90061000 ms is 1 day and 3661000 ms, shown as "1 d 01:01:01". Fractions of a second are cut
    // off.
    const long long days = ms / 86400000;
    const long long rest = ms % 86400000;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", rest / 3600000, rest / 60000 % 60, rest / 1000 % 60);
    return days > 0 ? std::to_string(days) + " d " + text : std::string(text);
}

void Progress::checking(const std::string& file, std::uint64_t bytesRead, std::optional<std::uint64_t> size)
{
    show("kovsim: checking, " + readText(file, bytesRead, size));
}

void Progress::running(long long timeMs, long long durationMs, const std::string& file, std::uint64_t bytesRead,
                       std::optional<std::uint64_t> size)
{
    std::string text = "kovsim: run at " + runTime(timeMs) + " of " + runTime(durationMs) + " (" +
                       share(static_cast<std::uint64_t>(timeMs), static_cast<std::uint64_t>(durationMs)) + ")";
    if (!file.empty()) {
        text += ", " + readText(file, bytesRead, size);
    }
    show(text);
}

void Progress::show(const std::string& text)
{
    if (fd_ < 0) {
        return;
    }
    // Back to the line's start, the text (within a terminal's 80 columns, so
    // that it never wraps), and the rest of the line erased.
    const std::string line = "\r" + text.substr(0, WIDTH) + "\033[K";
    const char* data = line.data();
    std::size_t left = line.size();
    // write() may take only part of the line or be interrupted by a signal, so the loop goes on
    // until all bytes are out.
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            fd_ = -1; // the terminal is gone: show nothing more
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    shown_ = true;
}

void Progress::clear()
{
    if (fd_ >= 0 && shown_) {
        // The array's size includes the terminating null, which must not reach the terminal, hence
        // the minus 1 below. Only an interrupted write is retried.
        const char erase[] = "\r\033[K";
        while (::write(fd_, erase, sizeof erase - 1) < 0 && errno == EINTR) {
        }
    }
    shown_ = false;
}

} // namespace kovsim
