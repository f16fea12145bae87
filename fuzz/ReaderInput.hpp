#pragma once
// The text kovsim's reader fuzzers read, and the properties of the positions
// their diagnostics name.
//
// One-line mode: with the environment variable KOV_FUZZ_ONE_LINE set to 1,
// every line break of an input becomes a blank, so that each input is read as
// one line however it was written or mutated; with a large -max_len and the
// long-line seeds, positions are then looked up far into lines many chunks of
// the position index long (see fuzz/README.md). Where that changes no value
// (a JSON text whose strings hold no line break), the diagnostics of the text
// on one line are those of the text as given, each at the same byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "kovsim/Diagnostic.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/SourcePosition.hpp"

namespace kovfuzz {

inline bool oneLineMode()
{
    static const bool on = [] {
        const char* value = std::getenv("KOV_FUZZ_ONE_LINE");
        return value != nullptr && std::string(value) == "1";
    }();
    return on;
}

inline std::string readerInput(const std::uint8_t* data, std::size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (oneLineMode()) {
        for (char& c : text) {
            if (c == '\n') {
                c = ' ';
            }
        }
    }
    return text;
}

// Aborts unless `position` is a place of `text`: one of its lines (a text
// ending in a line break has an empty last line), and a column at most one
// past that line's last character. In one-line mode, only line 1 exists.
inline void requireWithin(const std::string& text, const kovsim::SourcePosition& position)
{
    std::size_t line = 1;
    std::size_t start = 0;
    while (line < position.line) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            std::abort(); // no such line
        }
        start = end + 1;
        ++line;
    }
    std::size_t characters = 0;
    for (std::size_t i = start; i < text.size() && text[i] != '\n'; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u) {
            ++characters;
        }
    }
    if (position.column < 1 || position.column > characters + 1 || (oneLineMode() && position.line != 1)) {
        std::abort();
    }
}

// A fault of the file named `file`, at a place of `text` where it has one.
inline void requireOfFile(const kovsim::FileError& error, const std::string& file, const std::string& text)
{
    if (error.file() != file || std::string(error.what()).rfind(file, 0) != 0) {
        std::abort();
    }
    if (error.position()) {
        requireWithin(text, *error.position());
    }
}

// Every diagnostic kept is of the file named `file`, at a place of `text`.
inline void requireOfFile(const kovsim::Diagnostics& diagnostics, const std::string& file, const std::string& text)
{
    for (const kovsim::Diagnostic& diagnostic : diagnostics.kept()) {
        if (diagnostic.file != file) {
            std::abort();
        }
        if (diagnostic.position) {
            requireWithin(text, *diagnostic.position);
        }
    }
}

// The offset of the character at `position` of `text`, as SourceText counts
// them (a byte order mark is no character of line 1).
inline std::size_t offsetOf(const std::string& text, const kovsim::SourcePosition& position)
{
    std::size_t offset = 0;
    for (std::size_t line = 1; line < position.line; ++line) {
        offset = text.find('\n', offset) + 1;
    }
    if (position.line == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        offset = 3;
    }
    for (std::size_t column = 1; column < position.column; ++column) {
        ++offset;
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0u) == 0x80u) {
            ++offset;
        }
    }
    return offset;
}

// `message` with a place it names ("(first at line L, column C)") written as
// the offset of that place in `text`.
inline std::string placesAsOffsets(const std::string& message, const std::string& text)
{
    const std::string opening = "(first at line ";
    const std::size_t at = message.find(opening);
    const std::size_t comma = message.find(", column ", at);
    const std::size_t close = message.find(')', comma);
    if (at == std::string::npos || comma == std::string::npos || close == std::string::npos) {
        return message;
    }
    kovsim::SourcePosition place;
    place.line = std::stoul(message.substr(at + opening.size(), comma - at - opening.size()));
    place.column = std::stoul(message.substr(comma + 9, close - comma - 9));
    return message.substr(0, at) + "(first at byte " + std::to_string(offsetOf(text, place)) + ")" +
           message.substr(close + 1);
}

// True when `text` is a JSON text: its strings hold no raw line break, so it
// means the same with its line breaks made blanks.
inline bool isJson(const std::string& text)
{
    try {
        return nlohmann::json::accept(text);
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

// Aborts unless `joined`, read from `joinedText`, holds the diagnostics of
// `given`, read from `givenText` of the same length, each at the same byte.
inline void requireSameAtTheSameBytes(const kovsim::Diagnostics& given, const std::string& givenText,
                                      const kovsim::Diagnostics& joined, const std::string& joinedText)
{
    if (given.kept().size() != joined.kept().size() || given.omitted() != joined.omitted() ||
        given.errors() != joined.errors() || given.warnings() != joined.warnings()) {
        std::abort();
    }
    for (std::size_t i = 0; i < given.kept().size(); ++i) {
        const kovsim::Diagnostic& a = given.kept()[i];
        const kovsim::Diagnostic& b = joined.kept()[i];
        const bool sameException = a.exception.has_value() == b.exception.has_value() &&
                                   (!a.exception || (a.exception->className == b.exception->className &&
                                                     a.exception->message == b.exception->message));
        if (a.severity != b.severity || a.file != b.file || a.field != b.field || !sameException ||
            a.position.has_value() != b.position.has_value() ||
            (a.position && offsetOf(givenText, *a.position) != offsetOf(joinedText, *b.position)) ||
            placesAsOffsets(a.message, givenText) != placesAsOffsets(b.message, joinedText)) {
            std::abort();
        }
    }
}

} // namespace kovfuzz
