// The position of a byte of an input file: line and column counted from 1,
// columns in characters (UTF-8 sequences), a byte order mark not counted, on
// short lines and on lines many index chunks long.
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "RepeatedText.hpp"
#include "kovsim/SourceText.hpp"

namespace {

using kovsim::SourcePosition;
using kovsim::SourceText;
using kovsimtest::repeated;

// Line and column of the byte at `offset`, counted byte by byte from the start.
SourcePosition countedPosition(const std::string& text, std::size_t offset)
{
    SourcePosition position;
    const bool byteOrderMark = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    for (std::size_t i = byteOrderMark && offset >= 3 ? 3 : 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++position.line;
            position.column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u) {
            ++position.column;
        }
    }
    return position;
}

void expectEveryOffsetCounted(const std::string& text)
{
    const SourceText source("t", text);
    for (std::size_t offset = 0; offset <= text.size() + 1; ++offset) {
        const SourcePosition expected = countedPosition(text, offset);
        const SourcePosition got = source.position(offset);
        ASSERT_EQ(got.line, expected.line) << "offset " << offset;
        ASSERT_EQ(got.column, expected.column) << "offset " << offset;
    }
}

struct PositionCase {
    const char* text;
    std::size_t offset;
    std::size_t line;
    std::size_t column;
};

TEST(SourceText, GivesLineAndColumnInCharacters)
{
    const PositionCase cases[] = {
        {"", 0, 1, 1},
        {"", 5, 1, 1},              // past the end: just after the last byte
        {"ab\ncd", 2, 1, 3},        // the line break belongs to its line
        {"ab\ncd", 3, 2, 1},
        {"ab\ncd", 99, 2, 3},
        {"ab\n", 3, 2, 1},          // after a last line break: a line of its own
        {"\n\n\nx", 3, 4, 1},
        {"\xC3\xBC" "x", 2, 1, 2},  // ü is one character of two bytes
        {"\xE2\x89\xA5\xF0\x9F\x98\x80" "x", 7, 1, 3},
        {"\xEF\xBB\xBF" "ab", 3, 1, 1}, // the byte order mark is not counted
        {"\xEF\xBB\xBF" "ab", 4, 1, 2},
        {"\xEF\xBB\xBF" "ab", 0, 1, 1},
        {"a\n\xEF\xBB\xBF" "b", 5, 2, 2}, // only at the start of the file
    };
    for (const PositionCase& c : cases) {
        const SourcePosition got = SourceText("t", c.text).position(c.offset);
        EXPECT_EQ(got.line, c.line) << '"' << c.text << "\" at " << c.offset;
        EXPECT_EQ(got.column, c.column) << '"' << c.text << "\" at " << c.offset;
    }
}

// Long lines are looked up through the index of characters per chunk: every
// offset, on lines that start and end anywhere in a chunk, with characters of
// one to four bytes across the chunk boundaries.
TEST(SourceText, LongLinesGiveTheSamePositionsAsCountingFromTheLineStart)
{
    const std::size_t chunk = SourceText::CHUNK;
    const std::string mixed = "a\xC3\xBC" "b\xE2\x89\xA5" "c\xF0\x9F\x98\x80"; // 10 bytes, 6 characters
    expectEveryOffsetCounted(repeated(mixed, 3 * chunk / 10 + 7));
    expectEveryOffsetCounted("\xEF\xBB\xBF" + repeated(mixed, chunk / 5) + "\n" + repeated("x", chunk - 1) + "\n" +
                             repeated(mixed, chunk / 3) + "\n\n" + repeated("\xC3\xBC", chunk + 3));
    expectEveryOffsetCounted(repeated("y", chunk) + "\n" + repeated("z", 2 * chunk - 2) + "\n");
    expectEveryOffsetCounted(repeated("\xF0\x9F\x98\x80", chunk));
}

// A line of a megabyte: the index holds thousands of chunks, and positions far
// into the line count every character before them.
TEST(SourceText, PositionsFarIntoALineOfAMegabyteCountItsCharacters)
{
    const std::string text = "\xC3\xBC" + repeated("0123456789", 100000) + "\n" + "x";
    const SourceText source("t", text);
    for (std::size_t offset = text.size() - 1000; offset < text.size() - 2; ++offset) {
        const SourcePosition got = source.position(offset);
        EXPECT_EQ(got.line, 1u);
        ASSERT_EQ(got.column, offset) << offset; // the two bytes of ü are one character
    }
    EXPECT_EQ(source.position(text.size() - 1).line, 2u);
    EXPECT_EQ(source.position(text.size()).column, 2u);
}

} // namespace
