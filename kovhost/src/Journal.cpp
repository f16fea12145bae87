/*
 * Collects call lines in the order they arrive, with one mutex around every access, so several
 * threads can record at once.
 */
#include "kovhost/Journal.hpp"

#include <utility>

namespace kovhost {

const char* const Journal::NONE = "<none>";

void Journal::record(std::string line)
{
    const std::lock_guard<std::mutex> guard(mutex);
    entries.push_back(std::move(line));
}

std::vector<std::string> Journal::lines() const
{
    const std::lock_guard<std::mutex> guard(mutex);
    // Returns a copy, made under the lock, so later records do not disturb the caller.
    return entries;
}

std::vector<std::string> Journal::linesStartingWith(const std::string& prefix) const
{
    const std::lock_guard<std::mutex> guard(mutex);
    std::vector<std::string> found;
    for (const std::string& line : entries) {
        // A line shorter than the prefix does not match; an empty prefix matches every line.
        if (line.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

std::size_t Journal::size() const
{
    const std::lock_guard<std::mutex> guard(mutex);
    return entries.size();
}

void Journal::clear()
{
    const std::lock_guard<std::mutex> guard(mutex);
    entries.clear();
}

} // namespace kovhost
