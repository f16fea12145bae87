/*
 * Checks how byte offsets in a JSON text are turned into line and column, and how JSON pointers
 * are turned into byte offsets. SourceText does the first and JsonPositions the second, so
 * together they can lead from a value in a document to its place in the file. The expected offsets
 * are mostly found by searching the same text that was indexed. The cases also fix what happens
 * with repeated keys, unknown pointers and nesting beyond the limit.
 */
#include <string>

#include <gtest/gtest.h>

#include "kovsim/JsonDocument.hpp"
#include "kovsim/JsonPositions.hpp"
#include "kovsim/SourceText.hpp"

namespace {

using kovsim::JsonPositions;
using kovsim::SourcePosition;
using kovsim::SourceText;

// `offset` counts bytes from 0, while `line` and `column` count from 1 and columns are characters.
struct PositionCase {
    const char* name;
    const char* text;
    std::size_t offset;
    std::size_t line;
    std::size_t column;
};

class Position : public testing::TestWithParam<PositionCase> {};

TEST_P(Position, CountsLinesAndCharacters)
{
    const PositionCase& c = GetParam();
    const SourcePosition p = SourceText("f", c.text).position(c.offset);
    EXPECT_EQ(p.line, c.line);
    EXPECT_EQ(p.column, c.column);
}

// An offset past the end counts as the end: 99 in "ab\ncd" gives 2:3. In the multi-byte case eight
// bytes precede the "x" but only five characters, so its column is 6.
INSTANTIATE_TEST_SUITE_P(
    Offsets, Position,
    testing::Values(PositionCase{"Start", "ab\ncd", 0, 1, 1}, PositionCase{"EndOfLine", "ab\ncd", 2, 1, 3},
                    PositionCase{"NextLine", "ab\ncd", 4, 2, 2}, PositionCase{"PastTheEnd", "ab\ncd", 99, 2, 3},
                    PositionCase{"EmptyText", "", 5, 1, 1}, PositionCase{"CarriageReturnIsACharacter", "a\r\nb", 3, 2, 1},
                    PositionCase{"MultiByteCharacters", "\"\xC3\xBC\xE2\x86\x92\" x", 8, 1, 6},
                    PositionCase{"ByteOrderMarkIsNotShown", "\xEF\xBB\xBF{}", 4, 1, 2}),
    [](const testing::TestParamInfo<PositionCase>& test) { return std::string(test.param.name); });

TEST(JsonPositions, FindsValuesAndKeysByPointerWithEscapedKeys)
{
    const std::string text = R"({"a/b~c": [1, {"\u00e9": true}], "x": "s"})";
    const JsonPositions positions(text);
    EXPECT_EQ(positions.valueOffset(""), 0u);
    EXPECT_EQ(positions.valueOffset("/a~1b~0c"), text.find('['));
    EXPECT_EQ(positions.keyOffset("/a~1b~0c"), std::optional<std::size_t>(1));
    EXPECT_EQ(positions.valueOffset("/a~1b~0c/1/\xC3\xA9"), text.find("true"));
    EXPECT_EQ(positions.valueOffset("/x"), text.find("\"s\""));
    // A pointer that is not indexed falls back to its nearest indexed ancestor.
    EXPECT_EQ(positions.valueOffset("/a~1b~0c/7/q"), text.find('['));
    // Unlike valueOffset, keyOffset has no fallback and returns nothing.
    EXPECT_FALSE(positions.keyOffset("/nothing"));
}

TEST(JsonPositions, RecordsTheFirstRepeatedKeyOfEachObject)
{
    const std::string text = R"({"k": {"a": 1, "b": 2, "a": 3, "b": 4}, "k2": {}})";
    const JsonPositions positions(text);
    // "a" repeats before "b" does, so it alone is reported. The root has no repeated key of its
    // own and gives null.
    const JsonPositions::Duplicate* duplicate = positions.firstDuplicate("/k");
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(duplicate->key, "a");
    EXPECT_EQ(duplicate->firstOffset, text.find("\"a\""));
    EXPECT_EQ(duplicate->offset, text.find("\"a\"", duplicate->firstOffset + 1));
    EXPECT_EQ(positions.firstDuplicate(""), nullptr);
    EXPECT_EQ(positions.firstDuplicate("/k2"), nullptr);
}

TEST(JsonPositions, FindsKeysOfLargeObjectsAsTheDocumentKeepsThem)
{
    // Keys are compared as decoded: "\u0061" repeats "a". A repeated key's
    // value and key are those of its last occurrence, as in the document.
    std::string text = "{";
    for (int i = 0; i < 1000; ++i) {
        text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    }
    text += R"("a": 1, "k500": "again", "\u0061": [true], "k7": 7})";
    const JsonPositions positions(text);
    const JsonPositions::Duplicate* duplicate = positions.firstDuplicate("");
    ASSERT_NE(duplicate, nullptr);
    // "k500" is the first key to repeat in the order of the text, ahead of "a" and "k7".
    EXPECT_EQ(duplicate->key, "k500");
    EXPECT_EQ(duplicate->firstOffset, text.find("\"k500\""));
    EXPECT_EQ(duplicate->offset, text.rfind("\"k500\""));
    EXPECT_EQ(positions.valueOffset("/k500"), text.find("\"again\""));
    EXPECT_EQ(positions.valueOffset("/a/0"), text.find("true"));
    EXPECT_EQ(positions.keyOffset("/a"), std::optional<std::size_t>(text.find("\"\\u0061\"")));
    // Adding 2 skips the colon and the space.
    EXPECT_EQ(positions.valueOffset("/k999"), text.find(": 999,") + 2);
    EXPECT_EQ(positions.keyOffset("/k0"), std::optional<std::size_t>(1));
    EXPECT_FALSE(positions.keyOffset("/k1000"));
    EXPECT_FALSE(positions.keyOffset("/k0/x"));
}

TEST(JsonPositions, IndexesNoDeeperThanItsLimit)
{
    std::string text;
    const std::size_t depth = JsonPositions::MAX_DEPTH + 5;
    for (std::size_t i = 0; i < depth; ++i) {
        text += "[";
    }
    text += "7";
    for (std::size_t i = 0; i < depth; ++i) {
        text += "]";
    }
    const JsonPositions positions(text);
    std::string pointer;
    for (std::size_t i = 0; i < depth; ++i) {
        pointer += "/0";
    }
    // The value under n steps of "/0" starts at offset n. Steps beyond the limit fall back to the
    // deepest indexed value, at offset MAX_DEPTH.
    EXPECT_EQ(positions.valueOffset(pointer), JsonPositions::MAX_DEPTH);
}

} // namespace
