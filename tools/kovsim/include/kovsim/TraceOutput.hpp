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
};

// A readable table of one instance's cycles: a heading, one row per shown
// cycle with time (seconds), input, filtered value, remaining flutter time
// (tenths of a second), intermediate value and output, the failure of a
// failed cycle as "CLASS: MESSAGE" in the last column, and a summary line.
void writeTable(std::ostream& out, const InstanceTrace& trace, const TableOptions& options = TableOptions());

// Every cycle of every instance as CSV (quoted as RFC 4180 says, lines ending
// in a newline, header line first):
// instance,time_ms,input,filtered,remaining,intermediate,output,error_class,error_message
void writeCsv(std::ostream& out, const std::vector<InstanceTrace>& traces);

// Milliseconds as seconds with three decimals: 1500 -> "1.500".
std::string formatSeconds(long long ms);

} // namespace kovsim
