/*
 * The stream operators of the enumerations are held to tables of numbers and names in both
 * directions, and the functions that give short names and flag texts to tables of their own. Good
 * values go through an in-memory stream and are compared with their row. Bad ones must throw the
 * library's exception, whose message messageOf fetches and isFramed takes apart into frame and
 * site text. A rejected value or word must also leave the stream, and the variable being read
 * into, as they were before the call. The numbers are written out here rather than taken from the
 * enumerators, so renumbering an enumerator fails a test.
 */
#include <iomanip>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectFramed.hpp"
#include "kovbase/Exception.hpp"
#include "kovbase/LexicalCastHelpers.hpp"
#include "kovbase/VariableFlags.hpp"
#include "kovbase/VariableState.hpp"
#include "kovbase/VariableValueSource.hpp"

namespace {

using kovbase::helpers::TextPresentation;
using kovbase::helpers::Week;
using kovbase::types::NotificationMethod;

// Both lookups, getNameItem for writing and getValueItem for reading, are expected to raise from
// this source, so the tables of unknown values and unknown words share the path. isFramed escapes
// it before putting it into its pattern, so it is plain text here.
const char* const HELPERS_FILE = "kovbase/src/LexicalCastHelpers.cpp";

// --- every name and number ------------------------------------------------------

using Rows = std::vector<std::pair<int, std::string>>;

template <class E>
std::string written(E value)
{
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

// The value starts as zero, so an operator that stored nothing would still pass for the row
// numbered 0, but fail for every other row.
template <class E>
E readFrom(const std::string& text)
{
    std::istringstream stream(text);
    E value{};
    stream >> value;
    return value;
}

// Each row's value writes its name and its name reads back as the value.
template <class E>
void expectNames(const Rows& rows)
{
    // The casts to and from int let scoped and unscoped enumerations share this loop. Each row
    // carries its own number, so the order of rows is free: the value sources start with 5. A
    // failed row does not stop the rest, and the streamed text tells which row it was.
    for (const auto& [number, name] : rows) {
        EXPECT_EQ(written(static_cast<E>(number)), name) << "value " << number;
        EXPECT_EQ(static_cast<int>(readFrom<E>(name)), number) << "name " << name;
    }
}

TEST(EnumerationNames, Types)
{
    expectNames<kovbase::Type>({{0, "T_INT"},
                                {1, "T_UINT"},
                                {2, "T_UINTHEX"},
                                {3, "T_LONGLONG"},
                                {4, "T_ULONGLONG"},
                                {5, "T_ULONGLONGHEX"},
                                {6, "T_STRING"},
                                {7, "T_ALERT"},
                                {8, "T_UNKNOWN"}});
}

TEST(EnumerationNames, VariableStates)
{
    expectNames<kovbase::VariableState>({{0, "VS_EMPTY"},
                                         {1, "VS_CREATED"},
                                         {2, "VS_CHANGED"},
                                         {3, "VS_SYNCHRONIZED"},
                                         {4, "VS_DIRTY"},
                                         {5, "VS_UPDATING"},
                                         {6, "VS_ACKNOWLEDGED"},
                                         {7, "VS_UPDATE_FAILED"},
                                         {8, "VS_RESTORED"}});
}

TEST(EnumerationNames, VariableValueSources)
{
    expectNames<kovbase::VariableValueSource>({{5, "VVS_CONFIGURATION_FILE"},
                                               {3, "VVS_KOVPROTOCOL_INTERFACE"},
                                               {4, "VVS_LOCAL_STORAGE"},
                                               {1, "VVS_LOGIC"},
                                               {2, "VVS_REMOTE_SRV"},
                                               {0, "VVS_UNKNOWN"}});
}

TEST(EnumerationNames, NotificationMethods)
{
    expectNames<NotificationMethod>({{0, "NM_EMAIL"}, {1, "NM_SMS"}, {2, "NM_UNKNOWN"}});
}

TEST(EnumerationNames, TextPresentations)
{
    expectNames<TextPresentation>({{2, "Decimal"}, {3, "String"}, {1, "Temperature"}, {4, "Raw"}, {0, "Unknown"}});
}

TEST(EnumerationNames, Week)
{
    expectNames<Week>({{1, "Monday"},
                       {2, "Tuesday"},
                       {3, "Wednesday"},
                       {4, "Thursday"},
                       {5, "Friday"},
                       {6, "Saturday"},
                       {0, "Sunday"},
                       {7, "Weekdays"},
                       {8, "Weekend"},
                       {9, "Week"},
                       {10, "Unknown"}});
}

TEST(EnumerationNames, EnumeratorsCarryTheirNumbers)
{
    // Checked while compiling: a changed number stops the build here before any test runs.
    static_assert(kovbase::T_ALERT == 7 && kovbase::T_UNKNOWN == 8);
    static_assert(kovbase::VS_EMPTY == 0 && kovbase::VS_RESTORED == 8);
    static_assert(kovbase::VVS_LOGIC == 1 && kovbase::VVS_CONFIGURATION_FILE == 5);
    static_assert(kovbase::types::NM_SMS == 1 && kovbase::types::NM_UNKNOWN == 2);
    static_assert(sizeof(kovbase::Type) == sizeof(int) && sizeof(NotificationMethod) == sizeof(int));
}

// --- writing --------------------------------------------------------------------

TEST(EnumerationWrite, WidthAndFillApplyAsForText)
{
    std::ostringstream stream;
    // A width holds for the next output only, so it is set once for each name, while the fill
    // stays. NM_SMS has 6 characters: width 9 puts three stars before it. Friday also has 6: width
    // 8 with left adjustment puts two stars after it. The bars come out bare because the name
    // before them has used up the width.
    stream << std::setw(9) << std::setfill('*') << kovbase::types::NM_SMS << '|' << std::left << std::setw(8)
           << Week::Friday << '|';
    EXPECT_EQ(stream.str(), "***NM_SMS|Friday**|");
}

// One row of the table of unknown numbers. The plain function pointer hides the enumeration, so
// rows for different enumerations fit one parameter type. typeArgument goes into a regular
// expression unescaped, whereas number is compared as exact text.
struct UnknownItem {
    const char* label;
    void (*write)(std::ostream&);
    std::string typeArgument; // the [with T = ...] of the lookup
    std::string number;
};

// The number is a template argument, not a captured value, so each instantiation is an ordinary
// function that fits UnknownItem::write.
template <class E, int N>
void writeNumber(std::ostream& stream)
{
    stream << static_cast<E>(N);
}

class EnumerationUnknownItem : public ::testing::TestWithParam<UnknownItem> {};

TEST_P(EnumerationUnknownItem, ThrowsArgumentExceptionAndWritesNothing)
{
    const UnknownItem& item = GetParam();
    std::ostringstream stream;
    stream << "before";
    // Set after "before" is written, since that output would reset the width to 0. Finding 12
    // again at the end shows that the throw came before any formatted output used it up.
    stream.width(12);

    const std::string message = kovtest::messageOf<kovbase::ArgumentException>([&] { item.write(stream); });

    // The parameter list is left open by the pattern, but the template argument is not: it shows
    // that the lookup ran for the right enumeration. The pattern is in GCC's form, and isFramed
    // converts clang's text to it first.
    EXPECT_TRUE(kovtest::isFramed(message, HELPERS_FILE,
                                  R"(const char\* kovbase::\{anonymous\}::getNameItem\(.*\) \[with T = )" +
                                      item.typeArgument + R"(\])",
                                  "Unknown item: " + item.number));
    EXPECT_EQ(stream.str(), "before");
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(stream.width(), 12);
}

// The rows take the first number past the last name, such as 9 for Type, and for some enumerations
// also a negative one, which must be printed with its sign. The lowest int is spelled as a
// subtraction because 2147483648 alone does not fit an int. The labels become parts of test names,
// so they must be unique and hold no minus sign or other punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, EnumerationUnknownItem,
    ::testing::Values(UnknownItem{"Type9", writeNumber<kovbase::Type, 9>, "kovbase::Type", "9"},
                      UnknownItem{"TypeMinus1", writeNumber<kovbase::Type, -1>, "kovbase::Type", "-1"},
                      UnknownItem{"State9", writeNumber<kovbase::VariableState, 9>, "kovbase::VariableState", "9"},
                      UnknownItem{"StateMinus1", writeNumber<kovbase::VariableState, -1>, "kovbase::VariableState",
                                  "-1"},
                      UnknownItem{"Source6", writeNumber<kovbase::VariableValueSource, 6>,
                                  "kovbase::VariableValueSource", "6"},
                      UnknownItem{"Method3", writeNumber<NotificationMethod, 3>, "kovbase::types::NotificationMethod",
                                  "3"},
                      UnknownItem{"MethodLowest", writeNumber<NotificationMethod, -2147483647 - 1>,
                                  "kovbase::types::NotificationMethod", "-2147483648"},
                      UnknownItem{"Presentation5", writeNumber<TextPresentation, 5>,
                                  "kovbase::helpers::TextPresentation", "5"},
                      UnknownItem{"Week11", writeNumber<Week, 11>, "kovbase::helpers::Week", "11"},
                      UnknownItem{"WeekMinus1", writeNumber<Week, -1>, "kovbase::helpers::Week", "-1"}),
    [](const auto& test) { return std::string(test.param.label); });

// --- reading --------------------------------------------------------------------

TEST(EnumerationRead, ReadsOneWordAndLeavesTheRest)
{
    // White space before the word is skipped, and reading stops at the blank after it, so "extra"
    // is left for the next read.
    std::istringstream stream("  NM_SMS extra");
    NotificationMethod method = kovbase::types::NM_UNKNOWN;
    stream >> method;
    EXPECT_EQ(method, kovbase::types::NM_SMS);
    std::string rest;
    stream >> rest;
    EXPECT_EQ(rest, "extra");
}

TEST(EnumerationRead, ReadsSeveralWordsInARow)
{
    // A tab and a line break separate words as a blank does. The last word ends with the text, so
    // the end of the stream is seen, but that alone must not count as a failed read.
    std::istringstream stream("VS_DIRTY\tVVS_LOGIC\nT_ALERT");
    kovbase::VariableState state = kovbase::VS_EMPTY;
    kovbase::VariableValueSource source = kovbase::VVS_UNKNOWN;
    kovbase::Type type = kovbase::T_UNKNOWN;
    stream >> state >> source >> type;
    EXPECT_EQ(state, kovbase::VS_DIRTY);
    EXPECT_EQ(source, kovbase::VVS_LOGIC);
    EXPECT_EQ(type, kovbase::T_ALERT);
    EXPECT_TRUE(stream.eof());
    EXPECT_FALSE(stream.fail());
}

// One row of the table of rejected texts. word can be shorter than input: leading white space is
// dropped, a text of white space alone gives an empty word, and a zero byte ends the message,
// because messageOf takes it from what(), a C text.
struct UnknownString {
    const char* label;
    std::string input;
    std::string word; // as it follows "Unknown string: "
};

class EnumerationUnknownString : public ::testing::TestWithParam<UnknownString> {};

TEST_P(EnumerationUnknownString, ThrowsAndLeavesStreamAndTargetUnchanged)
{
    const UnknownString& item = GetParam();
    std::istringstream stream(item.input);
    // Not the enumerator numbered 0, so a target reset to zero on failure would be noticed.
    kovbase::VariableState state = kovbase::VS_DIRTY;

    const std::string message = kovtest::messageOf<kovbase::ArgumentException>([&] { stream >> state; });

    EXPECT_TRUE(kovtest::isFramed(
        message, HELPERS_FILE,
        R"(T kovbase::\{anonymous\}::getValueItem\(.*\) \[with T = kovbase::VariableState\])",
        "Unknown string: " + item.word));
    EXPECT_EQ(state, kovbase::VS_DIRTY);
    // The stream is where it was: good, and the rejected text still to be read.
    EXPECT_TRUE(stream.good());
    // Position 0 lies before any leading white space: for "  NM_SMS" the stream must return to the
    // first blank, not to the N at position 2.
    EXPECT_EQ(stream.tellg(), std::istream::pos_type(0));
    // Buffer iterators take every character as it stands, where >> would skip the white space that
    // this comparison needs.
    std::string all(std::istreambuf_iterator<char>(stream), {});
    EXPECT_EQ(all, item.input);
}

// The zero byte row gives its length, 10, because a string built from the bare literal would stop
// at that byte and become the valid name VS_EMPTY.
INSTANTIATE_TEST_SUITE_P(Table, EnumerationUnknownString,
                         ::testing::Values(UnknownString{"LowerCase", "vs_empty", "vs_empty"},
                                           UnknownString{"LongerName", "VS_EMPTYX rest", "VS_EMPTYX"},
                                           UnknownString{"ShortShortName", "EMPTY", "EMPTY"},
                                           UnknownString{"NameOfAnotherTable", "  NM_SMS", "NM_SMS"},
                                           UnknownString{"Empty", "", ""},
                                           UnknownString{"OnlyWhiteSpace", " \t\n ", ""},
                                           // As a C text it would read as VS_EMPTY.
                                           UnknownString{"ZeroByteInside", std::string("VS_EMPTY\0x", 10),
                                                         "VS_EMPTY"}),
                         [](const auto& test) { return std::string(test.param.label); });

// Only the failed read is undone: Monday stays consumed, and Someday is the next word again. It
// has to be taken out as plain text before Friday can be read.
TEST(EnumerationRead, FailureLaterInAStreamRewindsToTheRejectedWord)
{
    std::istringstream stream("Monday Someday Friday");
    Week first = Week::Unknown;
    Week second = Week::Unknown;
    stream >> first;
    EXPECT_THROW(stream >> second, kovbase::ArgumentException);
    EXPECT_EQ(first, Week::Monday);
    EXPECT_EQ(second, Week::Unknown);
    std::string word;
    stream >> word;
    EXPECT_EQ(word, "Someday");
    stream >> second;
    EXPECT_EQ(second, Week::Friday);
}

// A stream without seeking, like a pipe.
class ForwardOnlyBuffer : public std::streambuf {
public:
    // The read area points into the member text_, not into the parameter, which has been moved
    // from by then. No seek function is overridden, so the ones of std::streambuf apply, and they
    // report failure.
    explicit ForwardOnlyBuffer(std::string text) : text_(std::move(text))
    {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

private:
    std::string text_;
};

// Blanks alone give an empty word and run into the end of the text. The position cannot be
// restored in such a stream, so only the target and the state flags are checked.
TEST(EnumerationRead, StreamThatCannotSeekGetsBackItsState)
{
    ForwardOnlyBuffer buffer("   ");
    std::istream stream(&buffer);
    TextPresentation presentation = TextPresentation::Raw;
    EXPECT_THROW(stream >> presentation, kovbase::ArgumentException);
    EXPECT_EQ(presentation, TextPresentation::Raw);
    EXPECT_TRUE(stream.good());
}

// --- short names ----------------------------------------------------------------

TEST(ShortNames, StatusOfEveryState)
{
    // The index is the number of the state, and each text is its name without "VS_". A new state
    // needs both an entry here and a higher loop bound.
    const char* const expected[] = {"EMPTY",    "CREATED",      "CHANGED",       "SYNCHRONIZED", "DIRTY",
                                    "UPDATING", "ACKNOWLEDGED", "UPDATE_FAILED", "RESTORED"};
    for (int value = 0; value < 9; ++value) {
        EXPECT_EQ(kovbase::getStatusAsString(static_cast<kovbase::VariableState>(value)), expected[value]);
    }
}

TEST(ShortNames, UnknownStatusIsPrintedAsSignedNumber)
{
    // One past the last state, a negative number and the largest int. The -1 has to appear as
    // "-1", not as 4294967295.
    for (const int value : {9, -1, 2147483647}) {
        const std::string message = kovtest::messageOf<kovbase::UnknownStateException>(
            [&] { kovbase::getStatusAsString(static_cast<kovbase::VariableState>(value)); });
        // The pattern accepts the parameter type with or without its namespace, and any return
        // type before the function name.
        EXPECT_TRUE(kovtest::isFramed(message, "kovbase/src/VariableState.cpp",
                                      R"(.*kovbase::getStatusAsString\((kovbase::)?VariableState\))",
                                      "Not known variable status: " + std::to_string(value)));
    }
}

TEST(ShortNames, ValueSourceOfEverySource)
{
    // In the order of the numbers, unlike the rows of the VariableValueSources test, because the
    // index is the value.
    const char* const expected[] = {"UNKNOWN",  "LOGIC", "REMOTE_SRV", "KOVPROTOCOL_INTERFACE", "LOCAL_STORAGE",
                                    "CONFIGURATION_FILE"};
    for (int value = 0; value < 6; ++value) {
        EXPECT_EQ(kovbase::getVariableValueSourceAsString(static_cast<kovbase::VariableValueSource>(value)),
                  expected[value]);
    }
}

TEST(ShortNames, UnknownValueSourceIsPrintedAsSignedNumber)
{
    for (const int value : {6, -1}) {
        const std::string message = kovtest::messageOf<kovbase::UnknownSourceException>(
            [&] { kovbase::getVariableValueSourceAsString(static_cast<kovbase::VariableValueSource>(value)); });
        EXPECT_TRUE(kovtest::isFramed(
            message, "kovbase/src/VariableValueSource.cpp",
            R"(.*kovbase::getVariableValueSourceAsString\((kovbase::)?VariableValueSource\))",
            "Not known variable value source: " + std::to_string(value)));
    }
}

TEST(ShortNames, FlagsInBitOrder)
{
    // The texts are joined from the lowest bit upwards: 5 is 1 + 4 and gives RV|FC, 48 is 16 + 32
    // and gives RE|RR, and 63 sets all six bits. The empty set has a text of its own, NF.
    const std::pair<kovbase::VariableFlags, const char*> cases[] = {
        {0, "NF"},         {1, "RV"},      {2, "LV"},    {4, "FC"},
        {8, "TM"},         {16, "RE"},     {32, "RR"},   {5, "RV|FC"},
        {48, "RE|RR"},     {63, "RV|LV|FC|TM|RE|RR"},
    };
    for (const auto& [flags, text] : cases) {
        EXPECT_EQ(kovbase::getFlagsAsString(flags), text) << flags;
    }
}

TEST(ShortNames, UnknownFlagBitsAreRejectedWithTheWholeSet)
{
    // 64 is the first bit without a name. 65 adds the known bit 1, and the message must still give
    // 65, the whole set, not just the unknown part. The last two values have the top bit set and
    // must be printed unsigned.
    for (const kovbase::VariableFlags flags : {64u, 65u, 127u, 2147483648u, 4294967295u}) {
        const std::string message =
            kovtest::messageOf<kovbase::UnknownFlagException>([&] { kovbase::getFlagsAsString(flags); });
        EXPECT_TRUE(kovtest::isFramed(message, "kovbase/src/VariableFlags.cpp",
                                      R"(.*kovbase::getFlagsAsString\(.*\))",
                                      "Flags variable " + std::to_string(flags) +
                                          " contains at least one not known flag"));
    }
}

} // namespace
