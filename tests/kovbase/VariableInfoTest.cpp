/*
 * Checks which variable descriptions kovbase::VariableInfo accepts, and which exception and
 * message it gives for the rest. A Description holds the arguments of one constructor call; with()
 * varies its type and values, parameter() its flags and external rights, and make() runs the
 * constructor. Two parameterized suites feed such descriptions through it, one expecting the
 * arguments back in the fields, the other expecting the failure of the rule that is tested first.
 * The last group builds descriptions from texts through makeVariableInfo, where the type name is
 * resolved first, then the texts are converted, and the constructor's own rules come last.
 */
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "CaseName.hpp"

#include "kovbase/Exception.hpp"
#include "kovbase/VariableInfo.hpp"

#include "ValueTestSupport.hpp"

namespace {

using kovbase::OptionalStringValue;
using kovbase::OptionalVariantValue;
using kovbase::Type;
using kovbase::Variant;
using kovbase::VariableInfo;
using valuetest::describe;
using valuetest::failsWith;
using valuetest::failure;

const std::string INFO_FILE = "kovbase/src/VariableInfo.cpp";
// A regular expression, hence the escaped parenthesis and the optional namespace before Type. It
// stops after the second parameter, so the rest of the constructor's signature can change without
// touching the tests.
const std::string CONSTRUCTOR = R"(kovbase::VariableInfo::VariableInfo\(const std::string&, (kovbase::)?Type, )";

// The arguments of one description; the defaults make a valid T_INT variable.
struct Description {
    Type type = kovbase::T_INT;
    bool externalReadable = true;
    bool externalWritable = true;
    OptionalVariantValue minValue;
    OptionalVariantValue maxValue;
    OptionalVariantValue defaultValue;
    kovbase::VariableInfoFlags flags = 0;

    // Name, internal rights, extra text and extra flag are fixed here because no rule under test
    // depends on them. A case can only fail through the type, the three values, the external
    // rights or the flags.
    VariableInfo make() const
    {
        return VariableInfo("level", type, true, false, externalReadable, externalWritable, minValue, maxValue,
                            defaultValue, "extra", true, flags);
    }
};

TEST(VariableInfo, TheConstructorCopiesEveryArgumentIntoItsField)
{
    // Neighbouring rights get opposite values and the three Variants differ, so two swapped
    // neighbours would show in the checks below. The flags 0x104 set bits 2 and 8 only, which
    // leaves the parameter rule out of play.
    const VariableInfo info("level", kovbase::T_UINTHEX, false, true, false, true, Variant(1u), Variant(9u),
                            Variant(5u), "extra text", true, 0x104u);
    EXPECT_EQ(info.name, "level");
    EXPECT_EQ(info.type, kovbase::T_UINTHEX);
    EXPECT_FALSE(info.readable);
    EXPECT_TRUE(info.writable);
    EXPECT_FALSE(info.externalReadable);
    EXPECT_TRUE(info.externalWritable);
    // This must be an ASSERT: the next lines dereference the optionals, and an EXPECT would carry
    // on into an empty one.
    ASSERT_TRUE(info.minValue && info.maxValue && info.defaultValue);
    EXPECT_EQ(describe(*info.minValue), describe(Variant(1u)));
    EXPECT_EQ(describe(*info.maxValue), describe(Variant(9u)));
    EXPECT_EQ(describe(*info.defaultValue), describe(Variant(5u)));
    EXPECT_EQ(info.extraText, "extra text");
    EXPECT_TRUE(info.extraFlag);
    EXPECT_EQ(info.flags, 0x104u);

    const VariableInfo copy = info;
    EXPECT_EQ(copy.name, "level");
    EXPECT_EQ(describe(*copy.defaultValue), describe(Variant(5u)));
}

struct ValidCase {
    const char* what;
    Description description;
};

void PrintTo(const ValidCase& c, std::ostream* out)
{
    *out << c.what;
}

// The fixture holds no state; everything a test needs comes from GetParam().
class ValidDescription : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidDescription, IsConstructedWithItsArguments)
{
    const Description& d = GetParam().description;
    const VariableInfo info = d.make();
    EXPECT_EQ(info.type, d.type);
    EXPECT_EQ(info.externalReadable, d.externalReadable);
    EXPECT_EQ(info.externalWritable, d.externalWritable);
    EXPECT_EQ(info.flags, d.flags);
    // Both sides become text before they are compared, so an absent value is simply "none". That
    // cannot be mistaken for a present one, because describe() starts with the alternative's index
    // and a colon.
    EXPECT_EQ(info.minValue ? describe(*info.minValue) : "none", d.minValue ? describe(*d.minValue) : "none");
    EXPECT_EQ(info.maxValue ? describe(*info.maxValue) : "none", d.maxValue ? describe(*d.maxValue) : "none");
    EXPECT_EQ(info.defaultValue ? describe(*info.defaultValue) : "none",
              d.defaultValue ? describe(*d.defaultValue) : "none");
}

// Order is minimum, maximum, default, as in the constructor, while fromTexts() below takes the
// reverse. Flags stay 0 and both external rights stay open, so only the rules on type and values
// can refuse the result.
Description with(Type type, OptionalVariantValue minValue, OptionalVariantValue maxValue,
                 OptionalVariantValue defaultValue)
{
    Description description;
    description.type = type;
    description.minValue = minValue;
    description.maxValue = maxValue;
    description.defaultValue = defaultValue;
    return description;
}

// Type stays T_INT and no value is set, so only the access rule can refuse the result. Despite the
// name, the flags decide whether the variable counts as a parameter: 1 and 2 do, 0 and 4 do not.
Description parameter(kovbase::VariableInfoFlags flags, bool externalReadable, bool externalWritable)
{
    Description description;
    description.flags = flags;
    description.externalReadable = externalReadable;
    description.externalWritable = externalWritable;
    return description;
}

// A parameter must be external writable and not external readable; without bit 0 or 1 set, any
// rights pass, even none. The values must hold the alternative that belongs to the type: unsigned
// int for T_UINTHEX, unsigned long long for T_ULONGLONGHEX. An empty text is a valid default for
// T_STRING.
INSTANTIATE_TEST_SUITE_P(
    Rules, ValidDescription,
    ::testing::Values(
        ValidCase{"the placeholder", with(kovbase::T_UNKNOWN, boost::none, boost::none, boost::none)},
        ValidCase{"T_UNKNOWN ignores the parameter rule",
                  [] {
                      // With T_INT these rights would be refused twice over, as external readable
                      // and as not external writable. T_UNKNOWN makes the same flags and rights
                      // acceptable.
                      Description d = parameter(1, true, false);
                      d.type = kovbase::T_UNKNOWN;
                      return d;
                  }()},
        ValidCase{"T_UINTHEX with an unsigned int", with(kovbase::T_UINTHEX, boost::none, boost::none, Variant(5u))},
        ValidCase{"T_ULONGLONGHEX with all three values",
                  with(kovbase::T_ULONGLONGHEX, Variant(0ULL), Variant(9ULL), Variant(5ULL))},
        ValidCase{"T_STRING with texts", with(kovbase::T_STRING, Variant(std::string("a")), boost::none,
                                              Variant(std::string()))},
        ValidCase{"T_ALERT with an alert",
                  with(kovbase::T_ALERT, boost::none, boost::none, Variant(kovbase::types::Alert()))},
        ValidCase{"parameter, external writable only", parameter(1, false, true)},
        ValidCase{"parameter by bit 1", parameter(2, false, true)},
        ValidCase{"bit 2 is no parameter", parameter(4, true, false)},
        ValidCase{"no parameter", parameter(0, false, false)}), kovtest::PrintedCaseName());

struct InvalidCase {
    const char* what;
    Description description;
    valuetest::Failure expected;
};

void PrintTo(const InvalidCase& c, std::ostream* out)
{
    *out << c.what;
}

class InvalidDescription : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidDescription, FailsWithTheFirstBrokenRule)
{
    // The lambda captures nothing and can still call GetParam(), since that is a static member of
    // the fixture. The built object is dropped; only the exception counts.
    EXPECT_TRUE(failsWith([] { GetParam().description.make(); }, GetParam().expected));
}

valuetest::Failure badType(const std::string& text)
{
    return failure<kovbase::BadTypeException>(INFO_FILE, CONSTRUCTOR, text);
}

valuetest::Failure badArgument(const std::string& text)
{
    return failure<kovbase::ArgumentException>(INFO_FILE, CONSTRUCTOR, text);
}

// Both numbers are alternative indexes of Variant, as in describe(), not Type numbers. A T_STRING
// variable with an int minimum gives discrepancy(4, "min", 0), although T_STRING itself is number
// 6.
valuetest::Failure discrepancy(int required, const char* which, int held)
{
    return badType("Variable Variant type discrepancy, required type is " + std::to_string(required) + ", but " +
                   which + " value is initialized to " + std::to_string(held));
}

// Cases with several broken rules fix the order of the tests: default, then minimum, then maximum.
// T_UNKNOWN with all three values reports the default, and with minimum and maximum it reports the
// minimum. Among the access rules, "external readable" is reported before "must be external
// writable", as flags 3 with rights true and false show. Type number 9 fails with an exception
// framed in Variant.cpp instead of the constructor.
INSTANTIATE_TEST_SUITE_P(
    Rules, InvalidDescription,
    ::testing::Values(
        InvalidCase{"T_UNKNOWN with a default",
                    with(kovbase::T_UNKNOWN, boost::none, boost::none, Variant(1)),
                    badType("Initialized default value for type T_UNKNOWN")},
        InvalidCase{"T_UNKNOWN with a minimum and a maximum",
                    with(kovbase::T_UNKNOWN, Variant(1), Variant(2), boost::none),
                    badType("Initialized min value for type T_UNKNOWN")},
        InvalidCase{"T_UNKNOWN with all three", with(kovbase::T_UNKNOWN, Variant(1), Variant(2), Variant(3)),
                    badType("Initialized default value for type T_UNKNOWN")},
        InvalidCase{"T_UNKNOWN with a maximum", with(kovbase::T_UNKNOWN, boost::none, Variant(2), boost::none),
                    badType("Initialized max value for type T_UNKNOWN")},
        InvalidCase{"T_UINTHEX with an int default", with(kovbase::T_UINTHEX, boost::none, boost::none, Variant(5)),
                    discrepancy(1, "default", 0)},
        InvalidCase{"T_STRING with an int minimum",
                    with(kovbase::T_STRING, Variant(3), boost::none, boost::none), discrepancy(4, "min", 0)},
        InvalidCase{"T_ALERT with a text default",
                    with(kovbase::T_ALERT, boost::none, boost::none, Variant(std::string("x"))),
                    discrepancy(5, "default", 4)},
        InvalidCase{"T_LONGLONG with an unsigned long long maximum",
                    with(kovbase::T_LONGLONG, Variant(1LL), Variant(2ULL), Variant(1LL)), discrepancy(2, "max", 3)},
        InvalidCase{"mismatching default and maximum",
                    with(kovbase::T_INT, boost::none, Variant(2u), Variant(1LL)), discrepancy(0, "default", 2)},
        InvalidCase{"mismatching minimum and maximum",
                    with(kovbase::T_ULONGLONG, Variant(1), Variant(2u), Variant(3ULL)), discrepancy(3, "min", 0)},
        InvalidCase{"parameter by bit 1, external readable", parameter(2, true, true),
                    badArgument("parameter variable can not be external readable")},
        InvalidCase{"parameter, external readable and not writable", parameter(3, true, false),
                    badArgument("parameter variable can not be external readable")},
        InvalidCase{"parameter, no external right", parameter(1, false, false),
                    badArgument("parameter variable must be external writable")},
        InvalidCase{"parameter with a mismatching default",
                    [] {
                        // Breaks the access rule and the value rule at once: an unsigned int
                        // default for T_INT. The expected text is the discrepancy, so value types
                        // are tested before access rights.
                        Description d = parameter(1, true, false);
                        d.defaultValue = Variant(1u);
                        return d;
                    }(),
                    discrepancy(0, "default", 1)},
        InvalidCase{"type number 9", with(static_cast<Type>(9), boost::none, boost::none, boost::none),
                    failure<kovbase::TypeNotFoundException>(
                        "kovbase/src/Variant.cpp", R"(kovbase::getVariantFromString\()",
                        "string to kovbase::Variant conversion problem. unknown type: 9")}), kovtest::PrintedCaseName());

// ---------------------------------------------------------------------------
// Descriptions from texts
// ---------------------------------------------------------------------------

VariableInfo fromTexts(const std::string& typeName, OptionalStringValue defaultText, OptionalStringValue maxText,
                       OptionalStringValue minText, kovbase::VariableInfoFlags flags = 0)
{
    // The external rights are fixed to not readable and writable, which satisfies the parameter
    // rule whatever flags a caller passes. The three texts go in the order default, maximum,
    // minimum.
    return kovbase::makeVariableInfo("setpoint", typeName, true, true, false, true, defaultText, maxText, minText,
                                     "extra", false, flags);
}

TEST(MakeVariableInfo, TakesTheDefaultFirstAndTheMinimumLast)
{
    // Leaving out the middle text makes a reversed order visible: default 0x10 must arrive as 16
    // and minimum 1 as 1, both as unsigned int because the type is T_UINTHEX.
    const VariableInfo info = fromTexts("T_UINTHEX", std::string("0x10"), boost::none, std::string("1"));
    EXPECT_EQ(info.name, "setpoint");
    EXPECT_EQ(info.type, kovbase::T_UINTHEX);
    ASSERT_TRUE(info.defaultValue);
    EXPECT_EQ(describe(*info.defaultValue), describe(Variant(16u)));
    EXPECT_FALSE(info.maxValue);
    ASSERT_TRUE(info.minValue);
    EXPECT_EQ(describe(*info.minValue), describe(Variant(1u)));
    EXPECT_TRUE(info.readable && info.writable && !info.externalReadable && info.externalWritable);
    EXPECT_EQ(info.extraText, "extra");
    EXPECT_FALSE(info.extraFlag);
}

TEST(MakeVariableInfo, ReadsEachTextInTheTypesAlternative)
{
    // The type name is cut down to its first word, but the value texts are kept whole: " d " keeps
    // its blanks and "9" stays a text. An empty text is a present, empty value, unlike
    // boost::none.
    const VariableInfo info = fromTexts(" T_STRING more", std::string(" d "), std::string("9"), std::string(""));
    EXPECT_EQ(info.type, kovbase::T_STRING);
    EXPECT_EQ(describe(*info.defaultValue), describe(Variant(std::string(" d "))));
    EXPECT_EQ(describe(*info.maxValue), describe(Variant(std::string("9"))));
    EXPECT_EQ(describe(*info.minValue), describe(Variant(std::string(""))));

    // Covers both ends of the long long range, with the upper one written in hexadecimal to show
    // that this form is read for a type without HEX in its name.
    const VariableInfo wide = fromTexts("T_LONGLONG", std::string("-5"), std::string("0x7fffffffffffffff"),
                                        std::string("-9223372036854775808"));
    EXPECT_EQ(describe(*wide.defaultValue), describe(Variant(-5LL)));
    EXPECT_EQ(describe(*wide.maxValue), describe(Variant(9223372036854775807LL)));
    // The lowest long long is written as a subtraction because 9223372036854775808 does not fit
    // the type, and the minus sign is applied only after the literal is read.
    EXPECT_EQ(describe(*wide.minValue), describe(Variant(-9223372036854775807LL - 1)));
}

TEST(MakeVariableInfo, AbsentTextsStayAbsent)
{
    const VariableInfo info = fromTexts("T_INT", boost::none, boost::none, boost::none);
    EXPECT_FALSE(info.defaultValue);
    EXPECT_FALSE(info.maxValue);
    EXPECT_FALSE(info.minValue);
    // With no text there is nothing to convert, so T_UNKNOWN passes here, whereas a single text
    // makes it fail in the test of TUnknownWithATextFailsInTheConversion.
    const VariableInfo unknown = fromTexts("T_UNKNOWN", boost::none, boost::none, boost::none);
    EXPECT_EQ(unknown.type, kovbase::T_UNKNOWN);
}

TEST(MakeVariableInfo, AnUnknownTypeNameFailsBeforeAnyTextIsRead)
{
    // Three texts are supplied, yet the error names T_FLOAT: the type must be known before any
    // text can be converted.
    EXPECT_TRUE(failsWith([] { fromTexts("T_FLOAT", std::string("x"), std::string("y"), std::string("z")); },
                          failure<kovbase::ArgumentException>("kovbase/src/LexicalCastHelpers.cpp", "getValueItem",
                                                              "Unknown string: T_FLOAT")));
}

TEST(MakeVariableInfo, TUnknownWithATextFailsInTheConversion)
{
    // The constructor would answer with "Initialized max value for type T_UNKNOWN". The expected
    // exception is the conversion's instead, with type number 8, which proves that the texts are
    // converted before the constructor runs.
    EXPECT_TRUE(failsWith([] { fromTexts("T_UNKNOWN", boost::none, std::string("1"), boost::none); },
                          failure<kovbase::TypeNotFoundException>(
                              "kovbase/src/Variant.cpp", R"(kovbase::getVariantFromString\()",
                              "string to kovbase::Variant conversion problem. unknown type: 8")));
}

TEST(MakeVariableInfo, TheMinimumTextIsReadFirst)
{
    // With every text unreadable, the message names the minimum. The end of the pattern accepts
    // either a semicolon or a closing bracket after int, so further template arguments in the
    // function text do no harm.
    EXPECT_TRUE(failsWith([] { fromTexts("T_INT", std::string("bad default"), std::string("bad max"),
                                         std::string("bad min")); },
                          failure<kovbase::ValueLexicalCastException>(
                              "kovbase/src/Variant.cpp", R"(::getVariant\(.*\[with T = int[;\]])",
                              "casting problem from string: bad min to kovbase::Variant")));
    // With the minimum absent, the maximum is reported and not the default, which leaves the
    // default as the last text to be read.
    EXPECT_TRUE(failsWith([] { fromTexts("T_INT", std::string("bad default"), std::string("bad max"),
                                         boost::none); },
                          failure<kovbase::ValueLexicalCastException>(
                              "kovbase/src/Variant.cpp", R"(::getVariant\(.*\[with T = int[;\]])",
                              "casting problem from string: bad max to kovbase::Variant")));
}

TEST(MakeVariableInfo, TheConstructorsAccessRuleStillApplies)
{
    EXPECT_TRUE(failsWith(
        [] {
            // Called directly because fromTexts() fixes the external rights. Flags 2 mark a
            // parameter, both external rights are off, and the default "1" converts, so the
            // missing write right is the only broken rule.
            kovbase::makeVariableInfo("p", "T_INT", true, true, false, false, std::string("1"), boost::none,
                                      boost::none, "", false, 2);
        },
        failure<kovbase::ArgumentException>(INFO_FILE, CONSTRUCTOR, "parameter variable must be external writable")));
}

} // namespace
