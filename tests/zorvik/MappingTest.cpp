/*
 * Builds a logic from key-value settings through a harness and checks either the numbers it maps
 * or the text of the error its construction throws. Most checks are table rows that a
 * parameterised test turns into tests of their own. Good rows send probes through transform; bad
 * rows go through failureOf, whose text is matched against a regular expression made of a fixed
 * frame and the escaped entry. The order in which settings are applied matters to both, as it
 * decides which entry overrides and which error is reported.
 */
#include <limits>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Zorvik/Logic.hpp"
#include "ZorvikHarness.hpp"
#include "kovbase/Exception.hpp"

namespace {

using Settings = kovbase::kovlogic::LogicConfig::Settings;
using zorviktest::ZorvikHarness;

constexpr long long MIN = std::numeric_limits<long long>::min();
constexpr long long MAX = std::numeric_limits<long long>::max();

struct MappingCase {
    const char* name;
    Settings settings;
    std::vector<std::pair<long long, long long>> probes; // input -> expected output
};

class MappingTable : public testing::TestWithParam<MappingCase> {};

TEST_P(MappingTable, MapsEveryProbe)
{
    const MappingCase& c = GetParam();
    ZorvikHarness zorvik(c.settings);
    for (const auto& [input, expected] : c.probes) {
        EXPECT_EQ(zorvik.logic->transform(input), expected) << "input " << input;
    }
}

// Entries take effect in byte order of their keys, not as written. In ByteOrderOfRangeKeys "[..5]"
// therefore overwrites "[-5..5]", so -5 gives 2, and "[2..3]" comes last and takes 2 and 3. "05"
// and "5" name the same number, and the later "5" wins. "default" sorts after the ranges yet only
// fills what other entries leave. An open end stops one short of the extreme, so MIN and MAX
// change only where a key spells them out.
const MappingCase MAPPING_CASES[] = {
    {"NoSettingsMapsNothing", {}, {{0, 0}, {-1, -1}, {MIN, MIN}, {MAX, MAX}}},
    {"DefaultCoversAllButTheExtremes",
     {{"default", "7"}},
     {{0, 7}, {MIN + 1, 7}, {MAX - 1, 7}, {MIN, MIN}, {MAX, MAX}}},
    {"SingleNumberOverridesDefault", {{"default", "7"}, {"5", "50"}}, {{5, 50}, {4, 7}, {6, 7}}},
    {"RangeIsAppliedAfterSingleNumber", {{"5", "50"}, {"[0..10]", "100"}}, {{5, 100}, {0, 100}, {10, 100}, {11, 11}}},
    {"LaterRangeOverridesOverlap",
     {{"[0..10]", "1"}, {"[5..20]", "2"}},
     {{-1, -1}, {4, 1}, {5, 2}, {7, 2}, {20, 2}, {21, 21}}},
    {"LeadingZeroKeySortsFirst", {{"5", "1"}, {"05", "2"}}, {{5, 1}}},
    {"OneNumberRange", {{"[5..5]", "9"}}, {{4, 4}, {5, 9}, {6, 6}}},
    {"OpenRangeOverridesSingleNumbers",
     {{"[..]", "3"}, {"5", "50"}, {"-5", "60"}},
     {{5, 3}, {-5, 3}, {0, 3}, {MIN, MIN}, {MAX, MAX}}},
    {"OpenLowerEnd", {{"[..0]", "1"}}, {{MIN, MIN}, {MIN + 1, 1}, {0, 1}, {1, 1}}},
    {"OpenUpperEnd", {{"[5..]", "1"}}, {{4, 4}, {5, 1}, {MAX - 1, 1}, {MAX, MAX}}},
    {"NegativeRanges", {{"[-10..-5]", "1"}, {"-7", "2"}}, {{-7, 1}, {-11, -11}, {-4, -4}}},
    {"ByteOrderOfRangeKeys",
     // "[-5..5]" < "[..5]" < "[10..20]" < "[2..3]"
     {{"[2..3]", "4"}, {"[10..20]", "3"}, {"[..5]", "2"}, {"[-5..5]", "1"}},
     {{-5, 2}, {0, 2}, {2, 4}, {3, 4}, {4, 2}, {10, 3}}},
    {"SmallestLongLongCanBeNamed", {{"[-9223372036854775808..]", "1"}}, {{MIN, 1}, {0, 1}, {MAX, MAX}}},
    {"LargestLongLongCanBeNamed", {{"9223372036854775807", "1"}}, {{MAX, 1}, {MAX - 1, MAX - 1}}},
    {"WholeLineRange", {{"[-9223372036854775808..9223372036854775807]", "1"}}, {{MIN, 1}, {0, 1}, {MAX, 1}}},
    {"SmallestAndLargestAsSingleNumbers",
     {{"-9223372036854775808", "1"}, {"9223372036854775807", "2"}, {"default", "3"}},
     {{MIN, 1}, {MAX, 2}, {0, 3}}},
    {"RangeOverExtremesThenInnerRange",
     {{"[-9223372036854775808..9223372036854775807]", "1"}, {"[..]", "2"}},
     {{MIN, 1}, {MAX, 1}, {0, 2}}},
    {"ValueSignsAndIntRange",
     {{"1", "+7"}, {"2", "-0"}, {"3", "2147483647"}, {"4", "-2147483648"}},
     {{1, 7}, {2, 0}, {3, 2147483647}, {4, -2147483648LL}}},
    {"DefaultKeyInWalkChangesNothing", {{"default", "7"}, {"[0..1]", "1"}}, {{0, 1}, {2, 7}}},
};

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, MappingTable, testing::ValuesIn(MAPPING_CASES),
                         [](const testing::TestParamInfo<MappingCase>& test) { return test.param.name; });

// ---- failures ----

constexpr const char* BAD_CAST = "bad lexical cast: source type value could not be interpreted as target";
constexpr const char* BAD_KEY = "not expected Key format in KVSettings.";
constexpr const char* BAD_SPAN = "Key format error. min span is greater than max";

// "[" line "]: kovlogics/Zorvik/Logic.cpp " the constructor's function text " "
const std::string FRAME = R"(\[[1-9][0-9]*\]: kovlogics/Zorvik/Logic\.cpp zorvik::Logic::Logic\(.+\) )";

// Puts a backslash before each character with a meaning in a regular expression, so "[5..3]"
// becomes "\[5\.\.3\]" and matches only itself. In the replacement text $& stands for the matched
// character.
std::string quoteRegex(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// Another exception type passes through to the calling test. If nothing is thrown, the failure is
// recorded here, and the empty text returned then fails the caller's match too.
std::string failureOf(const Settings& settings)
{
    try {
        ZorvikHarness zorvik(settings);
    } catch (const kovbase::LogicException& exception) {
        return exception.what();
    }
    ADD_FAILURE() << "no kovbase::LogicException";
    return {};
}

struct FailureCase {
    const char* name;
    Settings settings;
    std::string key;   // the entry the message names
    std::string value;
    std::string inner; // the caught text; a framed inner error when it is ours
    // True where the inner text carries a frame of its own, as BAD_KEY and BAD_SPAN do; the
    // BAD_CAST text stands bare after the entry.
    bool innerFramed;
};

class MappingFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(MappingFailure, NamesTheFirstFailingEntry)
{
    const FailureCase& c = GetParam();
    const std::string inner = c.innerFramed ? FRAME + quoteRegex(c.inner) : quoteRegex(c.inner);
    // For "[5..3]" with value "1" this expects a frame, the words up to "([5..3], 1): ", a second
    // frame and BAD_SPAN. FRAME is not escaped because it is itself a pattern.
    const std::regex expected("^" + FRAME + quoteRegex("Logic: Zorvik.tank1 KVSetting have wrong format: (" + c.key +
                                                       ", " + c.value + "): ") +
                              inner + "$");
    const std::string message = failureOf(c.settings);
    EXPECT_TRUE(std::regex_match(message, expected)) << message;
}

// An entry's value is converted before its key is judged, so {"abc", "x"} reports the bad cast and
// not the key. Among entries the first in byte order wins: "1" comes before "[9..1]" and "abc". An
// open upper end means MAX - 1, which lies below the lower end in "[9223372036854775807..]".
const FailureCase FAILURE_CASES[] = {
    {"ReversedRange", {{"[5..3]", "1"}}, "[5..3]", "1", BAD_SPAN, true},
    {"EmptyUpperEndBelowLower", {{"[9223372036854775807..]", "1"}}, "[9223372036854775807..]", "1", BAD_SPAN, true},
    {"LoneMinus", {{"-", "1"}}, "-", "1", BAD_CAST, false},
    {"DoubleMinus", {{"--5", "1"}}, "--5", "1", BAD_CAST, false},
    {"MinusInside", {{"1-2", "1"}}, "1-2", "1", BAD_CAST, false},
    {"MinusAsLowerEnd", {{"[-..5]", "1"}}, "[-..5]", "1", BAD_CAST, false},
    {"KeyBeyondLongLong", {{"9223372036854775808", "1"}}, "9223372036854775808", "1", BAD_CAST, false},
    {"Letters", {{"abc", "1"}}, "abc", "1", BAD_KEY, true},
    {"PlusSign", {{"+5", "1"}}, "+5", "1", BAD_KEY, true},
    {"ThreeDots", {{"[1...2]", "1"}}, "[1...2]", "1", BAD_KEY, true},
    {"EmptyKey", {{"", "1"}}, "", "1", BAD_KEY, true},
    {"Blank", {{"1 ", "1"}}, "1 ", "1", BAD_KEY, true},
    {"UpperCaseDefault", {{"Default", "1"}}, "Default", "1", BAD_KEY, true},
    {"ValueNotANumber", {{"5", "abc"}}, "5", "abc", BAD_CAST, false},
    {"ValueBeyondInt", {{"5", "3000000000"}}, "5", "3000000000", BAD_CAST, false},
    {"EmptyValue", {{"5", ""}}, "5", "", BAD_CAST, false},
    {"EmptyKeyAndValueReportsTheValue", {{"", ""}}, "", "", BAD_CAST, false},
    {"BadValueBeforeBadKey", {{"abc", "x"}}, "abc", "x", BAD_CAST, false},
    {"DefaultBeyondInt", {{"default", "3000000000"}}, "default", "3000000000", BAD_CAST, false},
    {"FirstFailureInKeyOrderWins", {{"[9..1]", "1"}, {"abc", "1"}, {"1", "x"}}, "1", "x", BAD_CAST, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, MappingFailure, testing::ValuesIn(FAILURE_CASES),
                         [](const testing::TestParamInfo<FailureCase>& test) { return test.param.name; });

TEST(MappingFailure, DefaultThatIsNoIntegerIsReportedByItself)
{
    // Text that is no integer gets this message with a single frame and without the entry in
    // parentheses. A default of "3000000000" is reported in the entry form instead, as
    // DefaultBeyondInt shows.
    const std::string message = failureOf({{"default", "abc"}, {"5", "1"}});
    const std::regex expected("^" + FRAME + quoteRegex("KVSetting \"default\" is not an integer: abc") + "$");
    EXPECT_TRUE(std::regex_match(message, expected)) << message;
}

TEST(MappingFailure, DefaultIsConvertedBeforeEveryOtherEntry)
{
    // "-" sorts before "default" and is malformed as well; the default's own
    // error still comes first.
    const std::string message = failureOf({{"-", "1"}, {"default", "abc"}});
    const std::regex expected("^" + FRAME + quoteRegex("KVSetting \"default\" is not an integer: abc") + "$");
    EXPECT_TRUE(std::regex_match(message, expected)) << message;
}

TEST(MappingFailure, WrappedErrorCarriesTwoFrames)
{
    const std::string message = failureOf({{"[5..3]", "1"}});
    // This pattern stops before the function text: the .+ in FRAME is greedy and could run from
    // the first frame into the second, so that both would count as one match.
    const std::regex frame(R"(\[[0-9]+\]: kovlogics/Zorvik/Logic\.cpp )");
    EXPECT_EQ(std::distance(std::sregex_iterator(message.begin(), message.end(), frame), std::sregex_iterator()), 2)
        << message;
}

} // namespace
