#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "kovsim/SourcePosition.hpp"

namespace kovsim {

// A fault in an input file (configuration or scenario). The message names the
// file, the position and the field:
//   FILE:LINE:COLUMN: FIELD: PROBLEM   a field that is wrong
//   FILE:LINE:COLUMN: PROBLEM          a syntax error
//   FILE: PROBLEM                      a file that cannot be read
class FileError : public std::runtime_error {
public:
    FileError(const std::string& file, const std::string& problem);
    FileError(const std::string& file, SourcePosition position, const std::string& field, const std::string& problem);

    const std::string& file() const { return file_; }
    const std::optional<SourcePosition>& position() const { return position_; }
    const std::string& field() const { return field_; }
    const std::string& problem() const { return problem_; }

private:
    std::string file_;
    std::optional<SourcePosition> position_;
    std::string field_;
    std::string problem_;
};

// Where an item of an input file was given: its field path (as in messages)
// and the position of its value.
struct Origin {
    std::string path;
    SourcePosition position;
};

// A FileError at an item that has already been read.
FileError errorAt(const std::string& file, const Origin& origin, const std::string& problem);

// `text` in double quotes, with quotes, backslashes and control characters
// escaped as in JSON, for field paths and messages.
std::string quoteText(const std::string& text);

} // namespace kovsim
