#pragma once

#include <cstddef>

namespace kovsim {

// A place in a text file: line and column, both counted from 1. Columns count
// characters (UTF-8 sequences), as editors show them.
struct SourcePosition {
    std::size_t line = 1;
    std::size_t column = 1;
};

} // namespace kovsim
