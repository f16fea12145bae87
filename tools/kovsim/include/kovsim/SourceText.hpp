#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kovsim/SourcePosition.hpp"

namespace kovsim {

// The whole content of one input file together with the name used in messages.
class SourceText {
public:
    SourceText(std::string name, std::string content);

    const std::string& name() const { return name_; }
    const std::string& content() const { return content_; }

    // The position of the byte at `offset`; an offset past the end gives the
    // position just after the last byte.
    SourcePosition position(std::size_t offset) const;

private:
    std::string name_;
    std::string content_;
    std::vector<std::size_t> lineStarts_; // offset of the first byte of each line
};

// Reads a whole file. Throws FileError naming the file when it cannot be read,
// is a directory or is larger than MAX_INPUT_SIZE.
SourceText readSourceFile(const std::string& path);

constexpr std::size_t MAX_INPUT_SIZE = 64u * 1024u * 1024u;

} // namespace kovsim
