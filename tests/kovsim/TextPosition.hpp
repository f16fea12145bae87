#pragma once

// Where a piece of a test's own text stands, as kovsim's diagnostics name it.

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

namespace kovsimtest {

// "LINE:COLUMN" of the first occurrence of `at` in `text` (both counted from 1).
inline std::string positionOf(const std::string& text, const std::string& at)
{
    const std::size_t offset = text.find(at);
    EXPECT_NE(offset, std::string::npos) << at;
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

} // namespace kovsimtest
