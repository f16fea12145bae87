#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "kovsim/CycleRecord.hpp"

namespace kovsim {

struct TableOptions {
    // Every cycle; otherwise the first, the last and each cycle whose values
    // or failure differ from the cycle before.
    bool allRows = false;
    // Leave out the countdown columns (the remaining flutter time), also when
    // deciding which rows changed.
    bool noCountdown = false;
};

// A readable table of one instance's cycles: a heading, one row per shown
// cycle with the time (seconds) and a column per traced variable, the failure
// of a failed cycle as "CLASS: MESSAGE" in the last column, and a summary line.
void writeTable(std::ostream& out, const InstanceTrace& trace, const TableOptions& options = TableOptions());

// Every cycle of every instance as CSV (quoted as RFC 4180 says, lines ending
// in a newline, header line first): instance,time_ms, a column per traced
// variable by its name (the columns of all instances, in order of first
// appearance; empty for an instance without it), error_class,error_message.
void writeCsv(std::ostream& out, const std::vector<InstanceTrace>& traces);

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string csvField(const std::string& text);

// One line, whatever the failure's message holds: "CLASS: MESSAGE" with line
// breaks written as \n and \r.
std::string failureText(const CycleFailure& failure);

// Display width of UTF-8 text (one per character).
std::size_t displayWidth(const std::string& text);

// Writes `text` right-aligned in a column of `width` characters.
void padLeft(std::ostream& out, const std::string& text, std::size_t width);

// Milliseconds as seconds with three decimals: 1500 -> "1.500".
std::string formatSeconds(long long ms);

} // namespace kovsim
