#pragma once

#include <cstddef>
#include <cstdint>

namespace kovsim {

// A place in a text file: line and column, both counted from 1. Columns count
// characters (UTF-8 sequences), as editors show them. Lines are counted in 64
// bits: a recorded trace may hold more lines than a 32-bit count can number.
struct SourcePosition {
    std::uint64_t line = 1;
    std::size_t column = 1;
};

} // namespace kovsim
