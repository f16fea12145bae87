/*
 * Composes the text of file errors while keeping file, position, field and problem apart, so that
 * a diagnostic can be built from the parts without parsing what() again. quoteText makes names
 * printable on one line.
 */
#include "kovsim/FileError.hpp"

#include <cstdio>

namespace kovsim {

namespace {

std::string positionText(const SourcePosition& position)
{
    return std::to_string(position.line) + ":" + std::to_string(position.column);
}

} // namespace

FileError::FileError(const std::string& file, const std::string& problem)
    : std::runtime_error(file + ": " + problem), file_(file), problem_(problem)
{
}

FileError::FileError(const std::string& file, SourcePosition position, const std::string& field,
                     const std::string& problem)
    : std::runtime_error(file + ":" + positionText(position) + ": " + (field.empty() ? "" : field + ": ") + problem),
      file_(file),
      position_(position),
      field_(field),
      problem_(problem)
{
}

FileError errorAt(const std::string& file, const Origin& origin, const std::string& problem)
{
    // A fault of the whole file's value has no field name of its own.
    return FileError(file, origin.position, origin.path.empty() ? "top level" : origin.path, problem);
}

std::string quoteText(const std::string& text)
{
    std::string result = "\"";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters below; as unsigned they are copied unchanged, which keeps UTF-8 text whole.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            result += '\\';
            result += c;
        } else if (c == '\n') {
            result += "\\n";
        } else if (c == '\t') {
            result += "\\t";
        } else if (c == '\r') {
            result += "\\r";
        } else if (u < 0x20 || u == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(u));
            result += escaped;
        } else {
            result += c;
        }
    }
    result += '"';
    return result;
}

} // namespace kovsim
