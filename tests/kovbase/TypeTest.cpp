/*
 * Checks the mapping between kovbase::Type and its text names in both directions, how much of a
 * text the name lookup reads, and which framed exception a name or number outside the table
 * raises.
 */
#include <string>

#include <gtest/gtest.h>

#include "kovbase/Exception.hpp"
#include "kovbase/Type.hpp"

#include "ValueTestSupport.hpp"

namespace {

using kovbase::Type;
using valuetest::failsWith;
using valuetest::failure;

// Indexed by the numeric value of Type, so the order must match the enumerators: NAMES[5] is the
// text expected of static_cast<Type>(5), T_ULONGLONGHEX.
const char* const NAMES[] = {"T_INT",         "T_UINT",         "T_UINTHEX", "T_LONGLONG", "T_ULONGLONG",
                             "T_ULONGLONGHEX", "T_STRING",      "T_ALERT",   "T_UNKNOWN"};

TEST(Type, EveryTypeHasItsFixedNameAndReadsBackFromIt)
{
    for (int number = 0; number <= 8; ++number) {
        const Type type = static_cast<Type>(number);
        EXPECT_EQ(kovbase::getTypeAsString(type), NAMES[number]);
        EXPECT_EQ(kovbase::getTypeFromString(NAMES[number]), type) << NAMES[number];
    }
}

TEST(Type, OnlyTheFirstWordIsRead)
{
    EXPECT_EQ(kovbase::getTypeFromString("T_ULONGLONGHEX"), kovbase::T_ULONGLONGHEX);
    EXPECT_EQ(kovbase::getTypeFromString("  T_INT trailing"), kovbase::T_INT);
    EXPECT_EQ(kovbase::getTypeFromString("\tT_ALERT\n"), kovbase::T_ALERT);
}

TEST(Type, UnknownOrEmptyNamesFail)
{
    const std::string file = "kovbase/src/LexicalCastHelpers.cpp";
    for (const std::string& text : {std::string("t_int"), std::string("T_INTX"), std::string(""), std::string("  ")}) {
        // The message quotes the extracted word, not the raw text. Two spaces hold no word, so the
        // expected message ends right after "Unknown string: ", just as for the empty text.
        std::string word = text == "  " ? "" : text;
        EXPECT_TRUE(failsWith([&] { kovbase::getTypeFromString(text); },
                              failure<kovbase::ArgumentException>(file, "getValueItem", "Unknown string: " + word)))
            << '"' << text << '"';
    }
}

TEST(Type, NumbersWithoutANameFail)
{
    const std::string file = "kovbase/src/LexicalCastHelpers.cpp";
    // 9 and -1 are the nearest numbers on either side of the named range 0 to 8.
    EXPECT_TRUE(failsWith([] { kovbase::getTypeAsString(static_cast<Type>(9)); },
                          failure<kovbase::ArgumentException>(file, "getNameItem", "Unknown item: 9")));
    EXPECT_TRUE(failsWith([] { kovbase::getTypeAsString(static_cast<Type>(-1)); },
                          failure<kovbase::ArgumentException>(file, "getNameItem", "Unknown item: -1")));
}

} // namespace
