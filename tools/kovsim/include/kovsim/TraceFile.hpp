#pragma once

#include <optional>
#include <string>

#include "kovsim/ConfigFile.hpp"
#include "kovsim/Diagnostic.hpp"
#include "kovsim/Scenario.hpp"
#include "kovsim/SourceText.hpp"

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
// is set just before the first cycle at or after its line's time.
//
// Throws FileError at the field of the first fault: a line of another number
// of fields, a time that cannot be read or goes back, a column that names no
// host variable or is given twice, a run of more than MAX_CYCLES cycles.
Scenario parseTrace(const SourceText& source, const ConfigFile& config, long long cyclePeriodMs);
Scenario readTrace(const std::string& path, const ConfigFile& config, long long cyclePeriodMs);

// Reports every fault to `diagnostics` (up to its limit): each header cell
// and each line is read by itself, and a column or line at fault is left out;
// a fault of the CSV form itself (an unclosed quote) ends the reading there.
// Returns nothing when the trace has no header, no variable column or no line.
std::optional<Scenario> parseTrace(const SourceText& source, const ConfigFile& config, long long cyclePeriodMs,
                                   Diagnostics& diagnostics);
std::optional<Scenario> readTrace(const std::string& path, const ConfigFile& config, long long cyclePeriodMs,
                                  Diagnostics& diagnostics);

// Milliseconds since 1970-01-01T00:00:00Z of an ISO 8601 date and time
// (YYYY-MM-DD, "T" or a blank, hh:mm[:ss[.fraction]], optionally "Z" or an
// offset ±hh[:mm]); fractions below a millisecond are cut. False for anything else.
bool parseIsoTime(const std::string& text, long long& ms);

} // namespace kovsim
