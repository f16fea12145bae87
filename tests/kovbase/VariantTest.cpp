/*
 * Checks how kovbase turns text into a Variant, a Variant into text, and a Variant into an
 * integer. Single tests cover special cases, while the parameterised suites pass a list of case
 * structs through one test body, with a PrintTo overload showing the case when it fails. Values
 * are compared through their describe() texts. Failures are compared by exception type, source
 * file, a pattern for the function signature, and the message, so renaming a function or rewording
 * a message in the library breaks these tests. The tests share nothing but constants and can run
 * in any order.
 */
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.hpp"

#include "kovbase/Exception.hpp"
#include "kovbase/Type.hpp"
#include "kovbase/Variant.hpp"
#include "kovbase/types/Alert.hpp"

#include "ValueTestSupport.hpp"

namespace {

using kovbase::OptionalStringValue;
using kovbase::Type;
using kovbase::Variant;
using valuetest::describe;
using valuetest::failsWith;
using valuetest::failure;

// Expected as the origin of the failures raised by the Variant conversions; moving that source
// file means changing this path.
const std::string VARIANT_FILE = "kovbase/src/Variant.cpp";

// The trailing underscores keep these names apart from the macros of <climits>, which would
// otherwise be expanded inside the declarations.
constexpr int INT_MIN_ = std::numeric_limits<int>::min();
constexpr int INT_MAX_ = std::numeric_limits<int>::max();
constexpr unsigned int UINT_MAX_ = std::numeric_limits<unsigned int>::max();
constexpr long long LLONG_MIN_ = std::numeric_limits<long long>::min();
constexpr long long LLONG_MAX_ = std::numeric_limits<long long>::max();
constexpr unsigned long long ULLONG_MAX_ = std::numeric_limits<unsigned long long>::max();

// Six types share four alternatives: T_UINT and T_UINTHEX both hold an unsigned int, T_ULONGLONG
// and T_ULONGLONGHEX both hold an unsigned long long. A type added here also needs a look at the
// default branches of inAlternativeOf and readerArgument.
const Type DIGIT_TYPES[] = {kovbase::T_INT,       kovbase::T_UINT,        kovbase::T_UINTHEX,
                            kovbase::T_LONGLONG,  kovbase::T_ULONGLONG,   kovbase::T_ULONGLONGHEX};

// The number `number` in the alternative of the digit type `type`.
Variant inAlternativeOf(Type type, long long number)
{
    switch (type) {
    case kovbase::T_INT:
        // A number too wide for the alternative keeps its low 32 bits: 4294967295 becomes -1 here
        // and stays 4294967295 as unsigned int. RoundTrip relies on this to feed one list of
        // numbers to all the digit types.
        return Variant(static_cast<int>(number));
    case kovbase::T_UINT:
    case kovbase::T_UINTHEX:
        return Variant(static_cast<unsigned int>(number));
    case kovbase::T_LONGLONG:
        return Variant(number);
    // Takes T_ULONGLONG and T_ULONGLONGHEX, but also anything that is not a digit type, so callers
    // must pass a member of DIGIT_TYPES.
    default:
        return Variant(static_cast<unsigned long long>(number));
    }
}

// The template argument of the number reader of a digit type, as GCC writes it.
std::string readerArgument(Type type)
{
    // The result is spliced into the signature pattern of FailsNamingTheWholeText, so the spelling
    // and word order matter: "long long" without the final "int" would not match.
    switch (type) {
    case kovbase::T_INT:
        return "int";
    case kovbase::T_UINT:
    case kovbase::T_UINTHEX:
        return "unsigned int";
    case kovbase::T_LONGLONG:
        return "long long int";
    default:
        return "long long unsigned int";
    }
}

Variant read(Type type, const std::string& text)
{
    // The text is wrapped as present even when it is empty. That differs from boost::none: an
    // empty text read as T_INT fails, while an absent one gives 0.
    return kovbase::getVariantFromString(type, OptionalStringValue(text));
}

// ---------------------------------------------------------------------------
// Text to value
// ---------------------------------------------------------------------------

TEST(VariantFromString, AnAbsentTextGivesTheZeroValueOfTheTypesAlternative)
{
    // The suffix of each literal picks the alternative of the expected Variant: 0 is int, 0u
    // unsigned int, 0LL long long and 0ULL unsigned long long.
    EXPECT_EQ(describe(kovbase::getVariantFromString(kovbase::T_INT, boost::none)), describe(Variant(0)));
    EXPECT_EQ(describe(kovbase::getVariantFromString(kovbase::T_UINT, boost::none)), describe(Variant(0u)));
    EXPECT_EQ(describe(kovbase::getVariantFromString(kovbase::T_UINTHEX, boost::none)), describe(Variant(0u)));
    EXPECT_EQ(describe(kovbase::getVariantFromString(kovbase::T_LONGLONG, boost::none)), describe(Variant(0LL)));
    EXPECT_EQ(describe(kovbase::getVariantFromString(kovbase::T_ULONGLONG, boost::none)), describe(Variant(0ULL)));
    EXPECT_EQ(describe(kovbase::getVariantFromString(kovbase::T_ULONGLONGHEX, boost::none)),
              describe(Variant(0ULL)));
    EXPECT_EQ(describe(kovbase::getVariantFromString(kovbase::T_STRING, boost::none)),
              describe(Variant(std::string())));
    EXPECT_EQ(describe(kovbase::getVariantFromString(kovbase::T_ALERT, boost::none)),
              describe(Variant(kovbase::types::Alert())));
}

TEST(VariantFromString, TypesWithoutValuesFailWithTheirUnsignedNumber)
{
    struct Case {
        int type;
        const char* number;
    };
    // The message prints the type as an unsigned 32-bit number, so -1 appears as 2^32 - 1 =
    // 4294967295.
    for (const Case& c : {Case{8, "8"}, Case{9, "9"}, Case{-1, "4294967295"}}) {
        // Absent and present texts must fail alike: the shortcut that gives a zero value for an
        // absent text may not hide an unknown type.
        for (const OptionalStringValue& text : {OptionalStringValue(), OptionalStringValue("1")}) {
            EXPECT_TRUE(failsWith(
                [&] { kovbase::getVariantFromString(static_cast<Type>(c.type), text); },
                failure<kovbase::TypeNotFoundException>(
                    VARIANT_FILE, R"(kovbase::getVariantFromString\()",
                    std::string("string to kovbase::Variant conversion problem. unknown type: ") + c.number)))
                << c.type;
        }
    }
}

TEST(VariantFromString, TextsAreKeptUnchanged)
{
    // Blanks are not trimmed, and number-like or JSON-like texts are not interpreted when the type
    // is T_STRING.
    for (const std::string& text : {std::string(""), std::string("  a b  "), std::string("0x10"), std::string("{}")}) {
        EXPECT_EQ(describe(read(kovbase::T_STRING, text)), describe(Variant(text)));
    }
}

TEST(VariantFromString, AlertsAreReadFromTheirJsonText)
{
    // The text comes from toString() rather than being spelled out, so this checks that writing
    // and reading agree and does not fix the JSON layout.
    const kovbase::types::Alert alert(kovbase::types::NM_SMS, "ops", "alarm", "a1", 2);
    EXPECT_EQ(describe(read(kovbase::T_ALERT, alert.toString())), describe(Variant(alert)));
}

TEST(VariantFromString, AnUnreadableAlertTextFailsAsTheAlertDoes)
{
    for (const std::string& text : {std::string(""), std::string("not json")}) {
        // The expected message is taken from the Alert constructor itself, so the test demands
        // that the conversion passes the alert's own failure on without fixing its wording.
        std::string expected;
        try {
            // The braces matter: with parentheses this statement would declare a new variable
            // called text instead of constructing an alert from the text.
            kovbase::types::Alert{text};
        } catch (const kovbase::Exception& exception) {
            expected = exception.what();
        }
        // If the constructor accepted the text, expected would stay empty and the comparison below
        // would say nothing about the failure, so the test stops here.
        ASSERT_FALSE(expected.empty()) << "an alert reads \"" << text << '"';
        EXPECT_EQ(kovtest::messageOf<kovbase::Exception>([&] { read(kovbase::T_ALERT, text); }), expected);
    }
}

// Number texts: text -> type -> value.
struct NumberCase {
    std::string text;
    Type type;
    // Carries the alternative as well as the number: 42 for T_UINT is expected as Variant(42u),
    // not Variant(42).
    Variant expected;
};

// GoogleTest finds this overload through the namespace of NumberCase, so it must stay beside the
// struct; without it a failing case would be printed as raw bytes.
void PrintTo(const NumberCase& c, std::ostream* out)
{
    *out << '"' << c.text << "\" as " << static_cast<int>(c.type) << " -> " << describe(c.expected);
}

class NumberFromText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberFromText, GivesTheNumberInTheTypesAlternative)
{
    const NumberCase& c = GetParam();
    EXPECT_EQ(describe(read(c.type, c.text)), describe(c.expected));
}

// Expands one text into six cases, one for each digit type. The number must fit all the
// alternatives, because inAlternativeOf would otherwise cut it down without notice.
std::vector<NumberCase> everyDigitType(const std::string& text, long long number)
{
    std::vector<NumberCase> cases;
    for (Type type : DIGIT_TYPES) {
        cases.push_back({text, type, inAlternativeOf(type, number)});
    }
    return cases;
}

// Nine texts times six types give 54 cases. "042" is 42 and not octal 34, leading blanks are
// skipped, and in "0x  2a" the blanks after the prefix are skipped too, since the hexadecimal
// conversion starts behind the prefix.
INSTANTIATE_TEST_SUITE_P(DecimalAndPrefixedHexadecimal, NumberFromText,
                         ::testing::ValuesIn([] {
                             std::vector<NumberCase> cases;
                             for (const char* text : {"42", "0x2A", "0X2a", "0x2a", "+42", "042", "\t\n 42",
                                                      "42 and more", "0x  2a"}) {
                                 const auto more = everyDigitType(text, 42);
                                 cases.insert(cases.end(), more.begin(), more.end());
                             }
                             return cases;
                         }()), kovtest::NumberedCaseName());

// A leading "0x" selects the hexadecimal conversion for the rest of the text, and that conversion
// may meet a second prefix: "0x0x1f" leaves "0x1f", which is 31. A minus sign on an unsigned
// alternative wraps, so "-4294967295" becomes 2^32 - 4294967295 = 1. Leading zeros do not count
// towards overflow, however many there are.
INSTANTIATE_TEST_SUITE_P(
    FormattedInputRules, NumberFromText,
    ::testing::Values(
        // Unprefixed digits are decimal, also for the hexadecimal types; the number stops at the first non-digit.
        NumberCase{"2A", kovbase::T_UINTHEX, Variant(2u)},
        NumberCase{"12abc", kovbase::T_INT, Variant(12)},
        NumberCase{"7", kovbase::T_ULONGLONGHEX, Variant(7ULL)},
        // A leading blank hides the prefix: the decimal conversion stops at the x.
        NumberCase{" 7", kovbase::T_INT, Variant(7)},
        NumberCase{" 0x10", kovbase::T_INT, Variant(0)},
        NumberCase{" 0x10", kovbase::T_UINTHEX, Variant(0u)},
        NumberCase{"-0x10", kovbase::T_LONGLONG, Variant(0LL)},
        // The hexadecimal conversion takes a sign and its own optional prefix.
        NumberCase{"0x-10", kovbase::T_INT, Variant(-16)},
        NumberCase{"0x+ff", kovbase::T_UINT, Variant(255u)},
        NumberCase{"0x0x1f", kovbase::T_UINTHEX, Variant(31u)},
        NumberCase{"0x0xg", kovbase::T_ULONGLONG, Variant(0ULL)},
        NumberCase{"0xFFg", kovbase::T_UINTHEX, Variant(255u)},
        // Bit patterns and unsigned negation.
        NumberCase{"0xffffffff", kovbase::T_INT, Variant(-1)},
        NumberCase{"0x80000000", kovbase::T_INT, Variant(INT_MIN_)},
        NumberCase{"-1", kovbase::T_UINT, Variant(UINT_MAX_)},
        NumberCase{"-4294967295", kovbase::T_UINT, Variant(1u)},
        NumberCase{"0x-1", kovbase::T_UINTHEX, Variant(UINT_MAX_)},
        NumberCase{"-1", kovbase::T_ULONGLONG, Variant(ULLONG_MAX_)},
        NumberCase{"0x8000000000000000", kovbase::T_LONGLONG, Variant(LLONG_MIN_)},
        NumberCase{"0xffffffffffffffff", kovbase::T_LONGLONG, Variant(-1LL)},
        // The ends of every range.
        NumberCase{"2147483647", kovbase::T_INT, Variant(INT_MAX_)},
        NumberCase{"-2147483648", kovbase::T_INT, Variant(INT_MIN_)},
        NumberCase{"4294967295", kovbase::T_UINT, Variant(UINT_MAX_)},
        NumberCase{"0xFFFFFFFF", kovbase::T_UINTHEX, Variant(UINT_MAX_)},
        NumberCase{"9223372036854775807", kovbase::T_LONGLONG, Variant(LLONG_MAX_)},
        NumberCase{"-9223372036854775808", kovbase::T_LONGLONG, Variant(LLONG_MIN_)},
        NumberCase{"18446744073709551615", kovbase::T_ULONGLONG, Variant(ULLONG_MAX_)},
        NumberCase{"0xffffffffffffffff", kovbase::T_ULONGLONGHEX, Variant(ULLONG_MAX_)},
        NumberCase{"00000000000000000000000000000000000000042", kovbase::T_INT, Variant(42)}), kovtest::NumberedCaseName());

// Numbers too large for their conversion saturate as strtol/strtoul do at the
// width of the alternative, the same on every target.
INSTANTIATE_TEST_SUITE_P(
    OutOfRangeSaturates, NumberFromText,
    ::testing::Values(
        // Decimal conversion of a signed alternative: the nearer end of its range.
        NumberCase{"2147483648", kovbase::T_INT, Variant(INT_MAX_)},
        NumberCase{"99999999999", kovbase::T_INT, Variant(INT_MAX_)},
        NumberCase{"4294967297", kovbase::T_INT, Variant(INT_MAX_)},
        NumberCase{"-2147483649", kovbase::T_INT, Variant(INT_MIN_)},
        NumberCase{"-99999999999999999999999999", kovbase::T_INT, Variant(INT_MIN_)},
        NumberCase{"9223372036854775808", kovbase::T_LONGLONG, Variant(LLONG_MAX_)},
        NumberCase{"-9223372036854775809", kovbase::T_LONGLONG, Variant(LLONG_MIN_)},
        NumberCase{"123456789012345678901234567890", kovbase::T_LONGLONG, Variant(LLONG_MAX_)},
        // Unsigned and hexadecimal conversions: all bits set, whatever the sign.
        NumberCase{"4294967296", kovbase::T_UINT, Variant(UINT_MAX_)},
        NumberCase{"-4294967296", kovbase::T_UINT, Variant(UINT_MAX_)},
        NumberCase{"18446744073709551617", kovbase::T_UINTHEX, Variant(UINT_MAX_)},
        NumberCase{"0x100000000", kovbase::T_UINTHEX, Variant(UINT_MAX_)},
        NumberCase{"0x100000000", kovbase::T_INT, Variant(-1)},
        NumberCase{"0x-100000000", kovbase::T_INT, Variant(-1)},
        NumberCase{"0x123456789abcdef", kovbase::T_INT, Variant(-1)},
        NumberCase{"18446744073709551616", kovbase::T_ULONGLONG, Variant(ULLONG_MAX_)},
        NumberCase{"-18446744073709551616", kovbase::T_ULONGLONG, Variant(ULLONG_MAX_)},
        NumberCase{"0x10000000000000000", kovbase::T_ULONGLONGHEX, Variant(ULLONG_MAX_)},
        NumberCase{"0x10000000000000000", kovbase::T_LONGLONG, Variant(-1LL)},
        NumberCase{"0x000000000000000000000000000001", kovbase::T_INT, Variant(1)}), kovtest::NumberedCaseName());

// Texts without a number: text -> type, failing in the number reader.
struct BadNumberCase {
    // The text is repeated unshortened in the expected message, including blanks and any prefix.
    std::string text;
    Type type;
};

void PrintTo(const BadNumberCase& c, std::ostream* out)
{
    *out << '"' << c.text << "\" as " << static_cast<int>(c.type);
}

class NumberFromBadText : public ::testing::TestWithParam<BadNumberCase> {};

TEST_P(NumberFromBadText, FailsNamingTheWholeText)
{
    const BadNumberCase& c = GetParam();
    // The pattern pins the template argument, which shows that the reader of the right alternative
    // was chosen. The closing "[;\\]]" accepts either a semicolon or a bracket after the argument,
    // because GCC may list further names such as std::string behind it.
    EXPECT_TRUE(failsWith([&] { read(c.type, c.text); },
                          failure<kovbase::ValueLexicalCastException>(
                              VARIANT_FILE, R"(kovbase::\{anonymous\}::getVariant\(const std::string&\) \[with T = )" + readerArgument(c.type) + "[;\\]]",
                              "casting problem from string: " + c.text + " to kovbase::Variant")));
}

// Twelve texts times six types give 72 cases. "ff" fails for the hexadecimal types too, as digits
// without a prefix are decimal. "- 5" fails because no blank may stand between sign and digits.
// "0xg" has no digit after its prefix, unlike "0x0xg" above, whose second zero counts as the
// number 0.
INSTANTIATE_TEST_SUITE_P(EveryDigitType, NumberFromBadText, ::testing::ValuesIn([] {
                             std::vector<BadNumberCase> cases;
                             for (const char* text : {"", " ", "0x", "0X", "abc", "-", "+", "- 5", "0xg", "0x ",
                                                      "x10", "ff"}) {
                                 for (Type type : DIGIT_TYPES) {
                                     cases.push_back({text, type});
                                 }
                             }
                             return cases;
                         }()), kovtest::NumberedCaseName());

// Every text whose number fits its conversion reads exactly as the C library's
// formatted input reads it with the conversion's format.
TEST(VariantFromString, FittingNumbersReadAsTheCLibraryReadsThem)
{
    // Leads and bodies are joined in every combination, which also yields odd texts such as "-"
    // followed by "abc" or "00" followed by "x". The C library decides for each one whether it
    // holds a number.
    const char* const leads[] = {"", " ", "\t", "+", "-", " -", "00"};
    // Every body fits all four conversions in both bases, with either sign.
    const char* const bodies[] = {"0",        "1",         "9",        "10",        "255",      "80000000",
                                  "12345678", "1234x",     "77 1",     "0x1f",      "0Xab",     "7fffffff",
                                  "ffffffff", "abc",       "x",        "",          "99999999", "00000000000000000001"};
    // The prefix is left out of what sscanf sees and only chooses its format, while read() gets
    // the whole text. This mirrors a reader that strips one prefix and then converts the rest.
    for (const char* prefix : {"", "0x", "0X"}) {
        const bool hexadecimal = *prefix != '\0';
        for (const char* lead : leads) {
            for (const char* body : bodies) {
                const std::string rest = std::string(lead) + body;
                const std::string text = prefix + rest;
                // Applies to the bodies "0x1f" and "0Xab" with the empty lead. For them read()
                // would convert in hexadecimal, while sscanf with %d would stop at the x and give
                // 0. With another lead, as in " 0x1f", both sides stay decimal and the text is
                // kept.
                if (!hexadecimal && rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
                    continue; // a prefixed text: read as hexadecimal, covered by its own prefix loop
                }
                int asInt = 0;
                unsigned int asUInt = 0;
                long long asLongLong = 0;
                unsigned long long asULongLong = 0;
                // The hexadecimal format fills the signed targets with a bit pattern, so
                // "ffffffff" leaves -1 in asInt, in line with the "0xffffffff" case of
                // FormattedInputRules.
                const int intItems = std::sscanf(rest.c_str(), hexadecimal ? "%x" : "%d", &asInt);
                const int uintItems = std::sscanf(rest.c_str(), hexadecimal ? "%x" : "%u", &asUInt);
                const int longLongItems = std::sscanf(rest.c_str(), hexadecimal ? "%llx" : "%lld", &asLongLong);
                const int ulongLongItems = std::sscanf(rest.c_str(), hexadecimal ? "%llx" : "%llu", &asULongLong);
                // One type stands for each of the four alternatives. The hexadecimal types are
                // used for the unsigned ones, which also shows that they read unprefixed digits as
                // decimal.
                const struct {
                    Type type;
                    int items;
                    Variant expected;
                } expectations[] = {{kovbase::T_INT, intItems, Variant(asInt)},
                                    {kovbase::T_UINTHEX, uintItems, Variant(asUInt)},
                                    {kovbase::T_LONGLONG, longLongItems, Variant(asLongLong)},
                                    {kovbase::T_ULONGLONGHEX, ulongLongItems, Variant(asULongLong)}};
                for (const auto& expectation : expectations) {
                    // Compared with 1 and not just tested for non-zero, because sscanf returns the
                    // negative EOF for an empty or blank rest and 0 when the first characters do
                    // not match.
                    if (expectation.items == 1) {
                        EXPECT_EQ(describe(read(expectation.type, text)), describe(expectation.expected))
                            << '"' << text << "\" as " << static_cast<int>(expectation.type);
                    } else {
                        // The exception type is enough here; NumberFromBadText checks the message
                        // and the signature.
                        EXPECT_THROW(read(expectation.type, text), kovbase::ValueLexicalCastException)
                            << '"' << text << "\" as " << static_cast<int>(expectation.type);
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Value to text
// ---------------------------------------------------------------------------

struct TextCase {
    // Independent of the alternative held by value: the cases deliberately combine a type with a
    // value that would not normally belong to it.
    Type type;
    Variant value;
    std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << describe(c.value) << " as " << static_cast<int>(c.type) << " -> \"" << c.expected << '"';
}

class VariantAsText : public ::testing::TestWithParam<TextCase> {};

TEST_P(VariantAsText, FollowsTheTypesBaseAndTheHeldAlternativesForm)
{
    const TextCase& c = GetParam();
    // For integers the type decides between decimal and hexadecimal, while the held alternative
    // decides the sign and the number of digits.
    EXPECT_EQ(kovbase::getVariantAsString(c.type, c.value), c.expected);
}

// Hexadecimal texts are padded to the width of the alternative: Variant(1LL) gives 16 digits even
// as T_UINTHEX, and Variant(0xABu) gives 8 even as T_ULONGLONGHEX. A held string is returned
// unchanged whatever the type, and integers under T_STRING or T_ALERT come out in decimal.
INSTANTIATE_TEST_SUITE_P(
    Forms, VariantAsText,
    ::testing::Values(TextCase{kovbase::T_UINTHEX, Variant(255u), "0x000000ff"},
                      TextCase{kovbase::T_UINTHEX, Variant(-1), "0xffffffff"},
                      TextCase{kovbase::T_ULONGLONGHEX, Variant(255ULL), "0x00000000000000ff"},
                      TextCase{kovbase::T_ULONGLONGHEX, Variant(LLONG_MIN_), "0x8000000000000000"},
                      TextCase{kovbase::T_UINTHEX, Variant(1LL), "0x0000000000000001"},
                      TextCase{kovbase::T_ULONGLONGHEX, Variant(0xABu), "0x000000ab"},
                      TextCase{kovbase::T_UINT, Variant(255u), "255"},
                      TextCase{kovbase::T_INT, Variant(INT_MIN_), "-2147483648"},
                      TextCase{kovbase::T_INT, Variant(UINT_MAX_), "4294967295"},
                      TextCase{kovbase::T_LONGLONG, Variant(LLONG_MIN_), "-9223372036854775808"},
                      TextCase{kovbase::T_ULONGLONG, Variant(ULLONG_MAX_), "18446744073709551615"},
                      TextCase{kovbase::T_INT, Variant(std::string("abc")), "abc"},
                      TextCase{kovbase::T_UINTHEX, Variant(std::string(" 12 ")), " 12 "},
                      TextCase{kovbase::T_STRING, Variant(-5), "-5"},
                      TextCase{kovbase::T_ALERT, Variant(7ULL), "7"}), kovtest::NumberedCaseName());

TEST(VariantAsText, AlertsAreWrittenAsTheirJsonText)
{
    // The same JSON text is expected with the matching type, with a digit type and with no type at
    // all, so the type has no influence on a held alert.
    const kovbase::types::Alert alert(kovbase::types::NM_EMAIL, "ops@example.org", "tank full", "u-1", 3);
    EXPECT_EQ(kovbase::getVariantAsString(kovbase::T_ALERT, Variant(alert)), alert.toString());
    EXPECT_EQ(kovbase::getVariantAsString(kovbase::T_INT, Variant(alert)), alert.toString());
    EXPECT_EQ(kovbase::getVariantAsString(Variant(alert)), alert.toString());
}

TEST(VariantAsText, TypesWithoutATextFormFail)
{
    struct Case {
        int type;
        const char* number;
    };
    for (const Case& c : {Case{8, "8"}, Case{9, "9"}, Case{-1, "4294967295"}}) {
        // The string value would need no number base, yet it must fail as well: the type is
        // checked whatever the value holds.
        for (const Variant& value : {Variant(5), Variant(std::string("x"))}) {
            EXPECT_TRUE(failsWith(
                [&] { kovbase::getVariantAsString(static_cast<Type>(c.type), value); },
                failure<kovbase::TypeNotSupportedException>(
                    VARIANT_FILE, R"(kovbase::getVariantAsString\((kovbase::)?Type, const (kovbase::)?Variant&\))",
                    std::string("kovbase::Variant to string conversion problem. not supported type type: ") +
                        c.number)))
                << c.type;
        }
    }
}

TEST(VariantAsText, TheDecimalTextOfAValueIgnoresNoAlternative)
{
    // The overload without a type writes integers in decimal, in the signedness of their
    // alternative: all 32 bits set give "-1" from an int and "4294967295" from an unsigned int.
    EXPECT_EQ(kovbase::getVariantAsString(Variant(-1)), "-1");
    EXPECT_EQ(kovbase::getVariantAsString(Variant(UINT_MAX_)), "4294967295");
    EXPECT_EQ(kovbase::getVariantAsString(Variant(LLONG_MIN_)), "-9223372036854775808");
    EXPECT_EQ(kovbase::getVariantAsString(Variant(ULLONG_MAX_)), "18446744073709551615");
    EXPECT_EQ(kovbase::getVariantAsString(Variant(std::string("0x10"))), "0x10");
}

TEST(VariantAsText, AnAlertThatCannotBeWrittenFailsAsNotAString)
{
    // The value 9 is used as a notification method that toString() cannot write; the remaining
    // fields are arbitrary.
    const kovbase::types::Alert alert(static_cast<kovbase::types::NotificationMethod>(9), "r", "t", "u", 1);
    // The alert's own message is captured first because it must reappear inside the message of the
    // BadTypeException. The check that follows makes sure that toString() really failed.
    const std::string caught = kovtest::messageOf<kovbase::Exception>([&] { alert.toString(); });
    ASSERT_FALSE(caught.empty());
    EXPECT_TRUE(failsWith([&] { kovbase::getVariantAsString(Variant(alert)); },
                          failure<kovbase::BadTypeException>(
                              VARIANT_FILE, R"(kovbase::getVariantAsString\(const (kovbase::)?Variant&\))",
                              std::string("kovbase::Variant to string conversion problem. is not a string: ") +
                                  typeid(kovbase::types::Alert).name() + "(error: " + caught + ")")));
}

// ---------------------------------------------------------------------------
// Round trips: a number held in its type's alternative, written in decimal or
// hexadecimal, reads back to the same number for every type of that alternative.
// ---------------------------------------------------------------------------

class RoundTrip : public ::testing::TestWithParam<Type> {};

TEST_P(RoundTrip, DecimalAndHexadecimalTextsReadBackToTheSameNumber)
{
    const Type type = GetParam();
    // Chooses the pair of forms by the width of the type's alternative. The forms serve to select
    // the base, since width and sign of the text follow the held value: 4294967295 held as
    // unsigned int is written "4294967295" even with T_INT.
    const bool wide = type == kovbase::T_LONGLONG || type == kovbase::T_ULONGLONG || type == kovbase::T_ULONGLONGHEX;
    const Type decimalForm = wide ? kovbase::T_LONGLONG : kovbase::T_INT;
    const Type hexadecimalForm = wide ? kovbase::T_ULONGLONGHEX : kovbase::T_UINTHEX;
    for (long long number : {0LL, 1LL, -1LL, 42LL, 255LL, static_cast<long long>(INT_MIN_),
                             static_cast<long long>(INT_MAX_), static_cast<long long>(UINT_MAX_), LLONG_MIN_,
                             LLONG_MAX_, 0x0123456789abcdefLL}) {
        // The comparison is made with this value and not with number, which may have been cut
        // down: LLONG_MIN_ becomes 0 in a 32-bit alternative, and LLONG_MAX_ becomes -1 as int.
        const Variant value = inAlternativeOf(type, number);
        for (Type form : {type, decimalForm, hexadecimalForm}) {
            // Negative numbers survive the hexadecimal form through their bit pattern: -1 held as
            // int is written "0xffffffff" and read back as -1.
            const std::string text = kovbase::getVariantAsString(form, value);
            EXPECT_EQ(describe(read(type, text)), describe(value)) << '"' << text << "\" as " << static_cast<int>(type);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDigitType, RoundTrip, ::testing::ValuesIn(DIGIT_TYPES), kovtest::NumberedCaseName());

// ---------------------------------------------------------------------------
// Value to integer
// ---------------------------------------------------------------------------

TEST(VariantAsDigit, IntegersWidenToSixtyFourBits)
{
    // The result is a signed long long. A 32-bit unsigned value keeps its number, but a 64-bit
    // unsigned value above LLONG_MAX_ wraps: 2^64 - 1 gives -1 and 2^63 gives LLONG_MIN_.
    EXPECT_EQ(kovbase::getVariantAsDigit(Variant(-5)), -5);
    EXPECT_EQ(kovbase::getVariantAsDigit(Variant(INT_MIN_)), INT_MIN_);
    EXPECT_EQ(kovbase::getVariantAsDigit(Variant(UINT_MAX_)), 4294967295LL);
    EXPECT_EQ(kovbase::getVariantAsDigit(Variant(LLONG_MIN_)), LLONG_MIN_);
    EXPECT_EQ(kovbase::getVariantAsDigit(Variant(ULLONG_MAX_)), -1);
    EXPECT_EQ(kovbase::getVariantAsDigit(Variant(9223372036854775808ULL)), LLONG_MIN_);
}

TEST(VariantAsDigit, TextsAreReadAsDecimalNumbers)
{
    struct Case {
        const char* text;
        long long expected;
    };
    // A held text is read in decimal without regard to a prefix, so "0x10" stops at the x and
    // gives 0. Overflow saturates: the text "18446744073709551615" gives LLONG_MAX_, whereas the
    // same number held as unsigned long long gives -1 in the test above.
    for (const Case& c : {Case{"-17", -17}, Case{"0x10", 0}, Case{" 12 ", 12}, Case{"+3abc", 3},
                          Case{"-9223372036854775808", LLONG_MIN_}, Case{"18446744073709551615", LLONG_MAX_},
                          Case{"99999999999999999999", LLONG_MAX_}, Case{"-99999999999999999999", LLONG_MIN_}}) {
        EXPECT_EQ(kovbase::getVariantAsDigit(Variant(std::string(c.text))), c.expected) << c.text;
    }
}

TEST(VariantAsDigit, TextsWithoutANumberFail)
{
    // This path throws TypeNotSupportedException, not the ValueLexicalCastException that
    // getVariantFromString throws for the same kind of text. The message ends with the text as
    // given, so for an empty text it ends right after the colon and blank.
    for (const char* text : {"x", "", "  ", "-", "abc"}) {
        EXPECT_TRUE(failsWith([&] { kovbase::getVariantAsDigit(Variant(std::string(text))); },
                              failure<kovbase::TypeNotSupportedException>(
                                  VARIANT_FILE, R"(long long int kovbase::getVariantAsDigit\(const (kovbase::)?Variant&\))",
                                  std::string("kovbase::Variant to digit conversion problem: ") + text)))
            << '"' << text << '"';
    }
}

TEST(VariantAsDigit, AlertsHaveNoInteger)
{
    // The message spells out the readable type name, unlike the BadTypeException for alerts, which
    // uses the name given by typeid.
    EXPECT_TRUE(failsWith(
        [] { kovbase::getVariantAsDigit(Variant(kovbase::types::Alert())); },
        failure<kovbase::TypeNotSupportedException>(
            VARIANT_FILE, R"(long long int kovbase::getVariantAsDigit\(const (kovbase::)?Variant&\))",
            "kovbase::Variant to digit conversion problem. not supported type type: kovbase::types::Alert")));
}

struct DigitCase {
    Type type;
    Variant value;
    // Must be built in the alternative that belongs to type, whatever alternative value holds.
    Variant expected;
};

void PrintTo(const DigitCase& c, std::ostream* out)
{
    *out << describe(c.value) << " to " << static_cast<int>(c.type) << " -> " << describe(c.expected);
}

class VariantToDigitType : public ::testing::TestWithParam<DigitCase> {};

TEST_P(VariantToDigitType, GivesTheIntegerInTheTypesAlternative)
{
    const DigitCase& c = GetParam();
    // The overload with a type returns a Variant again, not a plain integer, so the alternative is
    // part of what is checked.
    EXPECT_EQ(describe(kovbase::getVariantAsDigit(c.type, c.value)), describe(c.expected));
}

// The value is first widened to 64 bits and then cut to the type's alternative. 4294967297 is 2^32
// + 1 and leaves 1, and 0x123456789 loses its top digit. Variant(-1) is widened with its sign and
// so gives ULLONG_MAX_, while UINT_MAX_ as T_LONGLONG stays 4294967295. The text "-2" is read as
// -2 and then wraps to ULLONG_MAX_ - 1.
INSTANTIATE_TEST_SUITE_P(
    Truncations, VariantToDigitType,
    ::testing::Values(DigitCase{kovbase::T_INT, Variant(4294967297LL), Variant(1)},
                      DigitCase{kovbase::T_INT, Variant(UINT_MAX_), Variant(-1)},
                      DigitCase{kovbase::T_INT, Variant(2147483648ULL), Variant(INT_MIN_)},
                      DigitCase{kovbase::T_UINT, Variant(-1), Variant(UINT_MAX_)},
                      DigitCase{kovbase::T_UINTHEX, Variant(std::string("12")), Variant(12u)},
                      DigitCase{kovbase::T_UINTHEX, Variant(0x123456789LL), Variant(0x23456789u)},
                      DigitCase{kovbase::T_LONGLONG, Variant(ULLONG_MAX_), Variant(-1LL)},
                      DigitCase{kovbase::T_LONGLONG, Variant(UINT_MAX_), Variant(4294967295LL)},
                      DigitCase{kovbase::T_ULONGLONG, Variant(-1), Variant(ULLONG_MAX_)},
                      DigitCase{kovbase::T_ULONGLONGHEX, Variant(std::string("-2")), Variant(ULLONG_MAX_ - 1)},
                      DigitCase{kovbase::T_ULONGLONG, Variant(7ULL), Variant(7ULL)}), kovtest::NumberedCaseName());

TEST(VariantToDigitType, OtherTypesAreNotDigitTypes)
{
    // The value 5 converts without trouble, so the failure must come from the type. T_UNKNOWN
    // belongs here because it has a name that the message can use.
    for (Type type : {kovbase::T_STRING, kovbase::T_ALERT, kovbase::T_UNKNOWN}) {
        EXPECT_TRUE(failsWith([&] { kovbase::getVariantAsDigit(type, Variant(5)); },
                              failure<kovbase::TypeNotSupportedException>(
                                  VARIANT_FILE, R"(kovbase::getVariantAsDigit\((kovbase::)?Type, const (kovbase::)?Variant&\))",
                                  kovbase::getTypeAsString(type) + " is not digit type")));
    }
}

TEST(VariantToDigitType, ATypeWithoutANameFailsInItsName)
{
    // The number 9 has no type name, so the lookup of the name fails before the "is not digit
    // type" message can be thrown, and callers get an ArgumentException from the helper instead.
    EXPECT_TRUE(failsWith([] { kovbase::getVariantAsDigit(static_cast<Type>(9), Variant(5)); },
                          failure<kovbase::ArgumentException>("kovbase/src/LexicalCastHelpers.cpp", "getNameItem",
                                                              "Unknown item: 9")));
}

TEST(VariantToDigitType, TheValuesOwnFailureComesFirst)
{
    // Both the value and the type are unusable here. The expected signature is that of the
    // overload without a type, which shows that the value is converted before the type is looked
    // at.
    EXPECT_TRUE(failsWith(
        [] { kovbase::getVariantAsDigit(kovbase::T_STRING, Variant(kovbase::types::Alert())); },
        failure<kovbase::TypeNotSupportedException>(
            VARIANT_FILE, R"(long long int kovbase::getVariantAsDigit\(const (kovbase::)?Variant&\))",
            "kovbase::Variant to digit conversion problem. not supported type type: kovbase::types::Alert")));
    // The same order with a type that has no name: the unreadable text "x" is reported, not the
    // unknown item 9.
    EXPECT_TRUE(failsWith([] { kovbase::getVariantAsDigit(static_cast<Type>(9), Variant(std::string("x"))); },
                          failure<kovbase::TypeNotSupportedException>(
                              VARIANT_FILE, R"(long long int kovbase::getVariantAsDigit\(const (kovbase::)?Variant&\))",
                              "kovbase::Variant to digit conversion problem: x")));
}

} // namespace
