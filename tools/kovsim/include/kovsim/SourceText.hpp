#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kovsim/SourcePosition.hpp"

namespace kovsim {

// The whole content of one input file together with the name used in messages.
//
// Positions are looked up for every value a reader reports or keeps, so a
// lookup takes a time independent of the file's size and of the length of
// its lines, however the file is laid out (a configuration written on one
// line of megabytes too): the line is found by binary search over the offsets
// of the line starts, and the column from the number of characters before
// every CHUNK-th byte, both indexed once when the text is made.
class SourceText {
public:
    SourceText(std::string name, std::string content);

    const std::string& name() const { return name_; }
    const std::string& content() const { return content_; }

    // The position of the byte at `offset`; an offset past the end gives the
    // position just after the last byte.
    SourcePosition position(std::size_t offset) const;

    // Bytes between two entries of the character index: a lookup counts at
    // most this many bytes twice.
    static constexpr std::size_t CHUNK = 256;

private:
    // Characters (bytes that start a UTF-8 sequence) in content_[0, offset).
    std::size_t charactersBefore(std::size_t offset) const;

    std::string name_;
    std::string content_;
    std::vector<std::size_t> lineStarts_; // offset of the first byte of each line
    std::vector<std::size_t> characters_; // characters before byte k * CHUNK, for each k * CHUNK <= size
};

// Reads a whole file. Throws FileError naming the file when it cannot be read,
// is a directory or is larger than MAX_INPUT_SIZE.
SourceText readSourceFile(const std::string& path);

constexpr std::size_t MAX_INPUT_SIZE = 64u * 1024u * 1024u;

} // namespace kovsim
