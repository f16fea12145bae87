#pragma once

#include <optional>
#include <string>

namespace kovsim {

// The wall-clock time of a run whose trace has absolute times: the moment of
// the run's time 0 and the offset from UTC the trace writes its times in, so
// that tables, messages, CSV files and plots show times as the log does.
struct WallClock {
    long long epochMsAtZero = 0; // milliseconds since 1970-01-01T00:00:00Z
    int offsetMinutes = 0;       // east of UTC
    bool utcAsZ = true;          // offset 0 written "Z" (else "+00:00")

    // The run's time `runMs` as ISO 8601 in the trace's offset, with
    // milliseconds: "2026-12-17T09:00:00.250+01:00", "2026-12-17T08:00:00.250Z".
    std::string format(long long runMs) const;
    // The same, appended to `out`.
    void appendTo(std::string& out, long long runMs) const;
};

// Milliseconds since 1970-01-01T00:00:00Z as ISO 8601 in the given offset.
std::string formatIsoTime(long long epochMs, int offsetMinutes, bool utcAsZ);
// The same, appended to `out`.
void appendIsoTime(std::string& out, long long epochMs, int offsetMinutes, bool utcAsZ);

// A time written as seconds with a fraction ("12.5", "1797494400.250"), as
// whole milliseconds (fractions below a millisecond are cut, as for ISO
// times); nothing for another text. At most 15 digits before the point.
std::optional<long long> parseSecondsTime(const std::string& text);

} // namespace kovsim
