#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kovsim {

// A compact byte form of an integer series with one value per cycle, some
// missing, for the report's charts: a week of 100 ms cycles of a noisy input
// takes about half a byte a cycle, a steady or counting value almost nothing.
// The series is written as it runs, so no cycle is kept in memory.
//
// The form is a sequence of operations, each a byte then its numbers
// (unsigned LEB128 varints; values and steps in zigzag form). The decoder
// starts at value 0 and emits one value per cycle:
//   0 RUN n d       n cycles, each the previous value plus d (d = 0: unchanged)
//   1 NIBBLES n b*  n cycles, each the previous value plus a step from -8 to 7,
//                   two steps a byte (low half first, stored as step + 8)
//   2 SET v         one cycle of value v
//   3 MISSING n     n cycles without a value (the value after them is SET)
// tools/kovsim/report/viewer.js decodes it.
class SeriesEncoder {
public:
    explicit SeriesEncoder(std::ostream& out);

    void add(std::optional<long long> value);
    // Writes what is pending; the encoder may be used on after it.
    void flush();

    std::uint64_t cycles() const { return cycles_; }

private:
    enum class Op { NONE, RUN, NIBBLES, MISSING };

    void startRun(long long step, std::uint64_t count);
    void writeVarint(std::uint64_t value);
    void writeSigned(long long value);

    std::ostream& out_;
    std::uint64_t cycles_ = 0;
    bool haveValue_ = false; // the previous cycle had a value
    long long value_ = 0;
    Op op_ = Op::NONE;
    std::uint64_t count_ = 0;
    long long step_ = 0;                 // of a RUN
    std::vector<signed char> nibbles_;   // of a NIBBLES
};

// The series of `bytes` (for tests and tools: the viewer decodes in the browser).
std::vector<std::optional<long long>> decodeSeries(const std::string& bytes);

// `bytes` in base64 (RFC 4648, with padding).
std::string base64(const std::string& bytes);

} // namespace kovsim
