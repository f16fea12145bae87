#pragma once

// Long and deeply nested texts for the tests of kovsim's readers.

#include <cstddef>
#include <string>

namespace kovsimtest {

// `piece`, `times` times over.
inline std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// `levels` arrays one in another around `inner`.
inline std::string nested(std::size_t levels, const std::string& inner = "0")
{
    return repeated("[", levels) + inner + repeated("]", levels);
}

} // namespace kovsimtest
