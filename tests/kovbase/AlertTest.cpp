/*
 * Exercises the text form of Alert: writing it as one compact JSON object, reading it back, and
 * comparing by value. The written text feeds the round-trip and stream tests, while the reading
 * tests start from handwritten JSON kept in tables, where each row carries its own label, input
 * and expected result. Failures are checked by exception type and by framed message, which ties
 * the text to a source file and a function signature. Two kinds of reading failure are kept apart:
 * an unknown method name surfaces as ArgumentException, and everything else as
 * TypeMarshallingException. The tests share constants and small helpers but no mutable state, so
 * they can run in any order.
 */
#include <iomanip>
#include <sstream>
#include <string>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "ExpectFramed.hpp"
#include "JsonReaderMessage.hpp"
#include "kovbase/Exception.hpp"
#include "kovbase/types/Alert.hpp"

namespace {

using kovtest::readerMessage;

using kovbase::types::Alert;
using kovbase::types::NM_EMAIL;
using kovbase::types::NM_SMS;
using kovbase::types::NM_UNKNOWN;
using kovbase::types::NotificationMethod;

// Place that a framed message from reading an alert must name. The tests compare it with the
// message, so moving the constructor to another source file means changing it here too.
const char* const ALERT_FILE = "kovbase/src/types/Alert.cpp";
// A regular expression, not plain text: the parentheses are escaped, and the optional "std::"
// accepts both spellings of the string type in the signature.
const char* const ALERT_CONSTRUCTOR = R"(kovbase::types::Alert::Alert\(const (std::)?string&\))";

// Expected text for a key that is absent and equally for a key whose value cannot be used, such as
// "prio":"high". The whole input is quoted at the end, so callers pass exactly the text they gave
// to Alert.
std::string missingItem(const std::string& key, const std::string& json)
{
    return "unable to find mandatory item: " + key + " in string describing Alert variable: " + json;
}

// --- value and equality ---------------------------------------------------------

TEST(Alert, DefaultIsUnknownMethodEmptyTextsAndLargestPriority)
{
    // The default priority is 4294967295, the largest 32-bit unsigned value, and not 0. The plain
    // number 2 below also pins the numeric value of NM_UNKNOWN, so reordering the enumerators
    // shows up here.
    const Alert alert;
    EXPECT_EQ(alert, Alert(NM_UNKNOWN, "", "", "", 4294967295u));
    EXPECT_EQ(alert.notificationMethod, 2);
    EXPECT_EQ(alert.priority, 4294967295u);
    EXPECT_EQ(alert.toString(), R"({"nm":"NM_UNKNOWN","rcp":"","txt":"","uuid":"","prio":"4294967295"})");
}

TEST(Alert, EqualOnlyWhenAllFiveFieldsAre)
{
    const Alert base(NM_SMS, "ops", "alarm", "a1", 2);
    EXPECT_EQ(base, Alert(NM_SMS, "ops", "alarm", "a1", 2));
    EXPECT_FALSE(base != Alert(NM_SMS, "ops", "alarm", "a1", 2));

    // Each entry departs from base in a single field, so a comparison that forgets one field fails
    // on exactly that entry. The differences are small on purpose: letter case, a trailing blank,
    // one digit.
    const Alert different[] = {
        Alert(NM_EMAIL, "ops", "alarm", "a1", 2),
        Alert(NM_SMS, "Ops", "alarm", "a1", 2),
        Alert(NM_SMS, "ops", "alarm ", "a1", 2),
        Alert(NM_SMS, "ops", "alarm", "a2", 2),
        Alert(NM_SMS, "ops", "alarm", "a1", 3),
        // Equal up to a zero byte: the lengths differ.
        Alert(NM_SMS, std::string("ops\0", 4), "alarm", "a1", 2),
    };
    // Both operators are checked for each entry, because EXPECT_NE uses only != and would not
    // notice a wrong ==.
    for (const Alert& other : different) {
        EXPECT_NE(base, other) << other.toString();
        EXPECT_FALSE(base == other) << other.toString();
    }
}

// --- writing --------------------------------------------------------------------

TEST(AlertWrite, CompactObjectInFixedMemberOrder)
{
    // The priority is written as a quoted string, "2" and not 2, and an empty text still gets its
    // member.
    EXPECT_EQ(Alert(NM_SMS, "ops", "alarm", "a1", 2).toString(),
              R"({"nm":"NM_SMS","rcp":"ops","txt":"alarm","uuid":"a1","prio":"2"})");
    EXPECT_EQ(Alert(NM_EMAIL, "a b", "", "x", 0).toString(),
              R"({"nm":"NM_EMAIL","rcp":"a b","txt":"","uuid":"x","prio":"0"})");
}

TEST(AlertWrite, WritersEscapingAndNonAsciiBytesPassThrough)
{
    const Alert alert(NM_SMS, "a\"b\\c/d", std::string("\n\t\r\b\f\x01\x1f\0", 8), "\xc3\xa9\x7f", 1);
    EXPECT_EQ(alert.toString(), "{\"nm\":\"NM_SMS\",\"rcp\":\"a\\\"b\\\\c\\/d\","
                                "\"txt\":\"\\n\\t\\r\\b\\f\\u0001\\u001F\\u0000\","
                                "\"uuid\":\"\xc3\xa9\x7f\",\"prio\":\"1\"}");
}

TEST(AlertWrite, LineBreaksInsideTextsAreKept)
{
    // Only the writer's own line break goes; texts ending in one keep it (escaped).
    const std::string json = Alert(NM_SMS, "\r\n", "\n", "\r", 1).toString();
    // In this raw string \r and \n are a backslash and a letter, that is, the escaped form and not
    // real line breaks.
    EXPECT_EQ(json, R"({"nm":"NM_SMS","rcp":"\r\n","txt":"\n","uuid":"\r","prio":"1"})");
}

TEST(AlertWrite, MethodWithoutNameThrowsArgumentException)
{
    // The value 3 lies just past NM_UNKNOWN, which is 2, so the name lookup finds nothing for it.
    // The alert can still be built; only writing it fails.
    const Alert alert(static_cast<NotificationMethod>(3), "ops", "alarm", "a1", 2);
    const std::string message = kovtest::messageOf<kovbase::ArgumentException>([&] { alert.toString(); });
    EXPECT_TRUE(kovtest::isFramed(message, "kovbase/src/LexicalCastHelpers.cpp", ".*getNameItem.*",
                                  "Unknown item: 3"));

    // The text must be complete before the stream is touched: after the exception nothing has been
    // written and the stream is still good. Sending the members to the stream one by one would
    // break this.
    std::ostringstream stream;
    EXPECT_THROW(stream << alert, kovbase::ArgumentException);
    EXPECT_EQ(stream.str(), "");
    EXPECT_TRUE(stream.good());
}

TEST(AlertWrite, StreamOperatorWritesTheTextWithWidthAndFill)
{
    const Alert alert(NM_SMS, "ops", "alarm", "a1", 2);
    std::ostringstream stream;
    // The width applies to the alert as a whole and is used up by the first output. The text has
    // 64 characters, so 70 gives six dots before the first alert and none before the second. The
    // width must stay above the text length, or the unsigned subtraction in the expectation wraps.
    stream << std::setw(70) << std::setfill('.') << alert << '|' << alert;
    const std::string json = alert.toString();
    EXPECT_EQ(stream.str(), std::string(70 - json.size(), '.') + json + '|' + json);
}

// --- round trips ----------------------------------------------------------------

struct RoundTrip {
    // Becomes part of the test name through the lambda at the end of the table, so it must be
    // unique there and hold only letters, digits and underscores.
    const char* label;
    Alert alert;
};

// Covers 0 to 127, including the zero byte, quote, backslash and all ASCII control characters. It
// stops at 127 because a lone byte above that is not valid UTF-8 and could not be read back.
std::string everyAsciiByte()
{
    std::string text;
    // The counter is an int because a signed char cannot reach 128, and the loop would never end.
    for (int c = 0; c < 128; ++c) {
        text += static_cast<char>(c);
    }
    return text;
}

class AlertRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(AlertRoundTrip, ReadingTheWrittenTextGivesAnEqualAlert)
{
    // Equality after reading shows that no field is lost. The second check adds that the text is
    // stable: writing the read alert gives the same bytes again.
    const Alert& alert = GetParam().alert;
    const std::string json = alert.toString();
    EXPECT_EQ(Alert(json), alert) << json;
    // Once more: the text of the read alert is the same text.
    EXPECT_EQ(Alert(json).toString(), json);
}

// The rows aim at texts that could break the JSON around them. In "JsonLookingTexts" the text is
// the sequence that would close "txt" and start a "prio" member if its quotes were written without
// escaping.
INSTANTIATE_TEST_SUITE_P(
    Table, AlertRoundTrip,
    ::testing::Values(RoundTrip{"Default", Alert()},
                      RoundTrip{"Sms", Alert(NM_SMS, "ops", "alarm", "a1", 2)},
                      RoundTrip{"EmailPriorityZero", Alert(NM_EMAIL, "ops@example.org", "Pump 3 stopped", "u-1", 0)},
                      RoundTrip{"EmptyTexts", Alert(NM_SMS, "", "", "", 7)},
                      RoundTrip{"Blanks", Alert(NM_EMAIL, " ", "  two  blanks  ", "\t", 1)},
                      RoundTrip{"QuotesBackslashesSlashes",
                                Alert(NM_SMS, R"("quoted")", R"(C:\dir\file \"x\" \\)", "a/b//c\\/", 5)},
                      RoundTrip{"JsonLookingTexts",
                                Alert(NM_SMS, R"({"nm":"NM_EMAIL"})", R"(","prio":"1)", "}", 9)},
                      RoundTrip{"ControlCharacters",
                                Alert(NM_EMAIL, "line1\nline2\r\n", "\b\f\t\x01\x1b[0m\x7f",
                                      std::string("zero\0inside", 11), 3)},
                      RoundTrip{"EveryAsciiByte", Alert(NM_SMS, everyAsciiByte(), everyAsciiByte(), "", 4)},
                      RoundTrip{"Utf8", Alert(NM_SMS, "J\xc3\xbcrgen", "\xe2\x82\xac 5 \xf0\x9f\x98\x80", "\xc3\xa9", 6)},
                      RoundTrip{"LargestPriority", Alert(NM_SMS, "a", "b", "c", 4294967295u)}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(AlertRoundTrip, TextsThatAreNotUtf8FailWithTheReadersMessage)
{
    // The writer passes bytes above 127 through unchecked; the reader wants UTF-8.
    const char* const texts[] = {"\xff", "a\x80", "\xc3", "\xe2\x82", "\xc3\xa9\xa9", "\xf8\x88\x80\x80\x80"};
    // The samples are a byte that never occurs in UTF-8, a stray continuation byte, sequences cut
    // short, a surplus continuation byte and a five-byte form. Writing succeeds for all of them;
    // only reading refuses.
    for (const char* text : texts) {
        const Alert alert(NM_SMS, "ops", text, "a1", 2);
        const std::string json = alert.toString();
        // The braces matter: Alert(json); as a statement would declare a new variable named json,
        // call the default constructor and throw nothing.
        const std::string message = kovtest::messageOf<kovbase::TypeMarshallingException>([&] { Alert{json}; });
        EXPECT_TRUE(kovtest::isFramed(message, ALERT_FILE, ALERT_CONSTRUCTOR,
                                      "Can not create Alert variable from string: " + json +
                                          ". Caught exception: " + readerMessage(json)));
    }
}

// --- reading --------------------------------------------------------------------

struct Accepted {
    const char* label;
    std::string json;
    Alert expected;
};

class AlertReadAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(AlertReadAccepted, Reads)
{
    // The JSON text is added to the output because the values alone would not show which input was
    // read.
    EXPECT_EQ(Alert(GetParam().json), GetParam().expected) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlertReadAccepted,
    ::testing::Values(
        Accepted{"PriorityAsJsonNumber", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":7})",
                 Alert(NM_SMS, "r", "t", "u", 7)},
        Accepted{"PriorityWithBlanksAround", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":" 7 "})",
                 Alert(NM_SMS, "r", "t", "u", 7)},
        Accepted{"PriorityWithPlusSign", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":"+7"})",
                 Alert(NM_SMS, "r", "t", "u", 7)},
        Accepted{"LargestPriority", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":"4294967295"})",
                 Alert(NM_SMS, "r", "t", "u", 4294967295u)},
        Accepted{"MethodFirstWordOnly", R"({"nm":"NM_SMS extra","rcp":"r","txt":"t","uuid":"u","prio":"1"})",
                 Alert(NM_SMS, "r", "t", "u", 1)},
        Accepted{"MethodAfterBlanks", R"({"nm":"  NM_EMAIL","rcp":"r","txt":"t","uuid":"u","prio":"1"})",
                 Alert(NM_EMAIL, "r", "t", "u", 1)},
        Accepted{"LiteralsAsTexts", R"({"nm":"NM_SMS","rcp":true,"txt":null,"uuid":-1.5e3,"prio":"1"})",
                 Alert(NM_SMS, "true", "null", "-1.5e3", 1)},
        Accepted{"AnyMemberOrder", R"({"prio":"3","uuid":"u","txt":"t","rcp":"r","nm":"NM_EMAIL"})",
                 Alert(NM_EMAIL, "r", "t", "u", 3)},
        Accepted{"OtherMembersIgnored",
                 R"({"x":1,"nm":"NM_SMS","extra":{"nm":"NM_EMAIL"},"rcp":"r","txt":"t","uuid":"u","prio":"1","z":[1,2]})",
                 Alert(NM_SMS, "r", "t", "u", 1)},
        Accepted{"WhiteSpaceBetweenTokens",
                 "\n { \"nm\" : \"NM_SMS\" ,\r\n\t\"rcp\":\"r\", \"txt\":\"t\", \"uuid\":\"u\", \"prio\":\"1\" } \n",
                 Alert(NM_SMS, "r", "t", "u", 1)},
        Accepted{"EscapesOfOtherWriters",
                 R"({"nm":"NM_SMS","rcp":"a/b\u00e9\ud83d\ude00","txt":"\"\\","uuid":"\u0041","prio":"1"})",
                 Alert(NM_SMS, "a/b\xc3\xa9\xf0\x9f\x98\x80", "\"\\", "A", 1)}),
    [](const auto& test) { return std::string(test.param.label); });

// A text whose failure is reported for key. This includes a key that is present with an unusable
// value, not just an absent one.
struct Missing {
    const char* label;
    std::string json;
    std::string key;
};

class AlertReadMissing : public ::testing::TestWithParam<Missing> {};

TEST_P(AlertReadMissing, NamesTheFirstFailingKeyAndTheWholeText)
{
    const Missing& item = GetParam();
    // With several faults only the first key in reading order is reported: the text without "nm"
    // and "uuid" names "nm".
    const std::string message =
        kovtest::messageOf<kovbase::TypeMarshallingException>([&] { Alert{item.json}; });
    EXPECT_TRUE(kovtest::isFramed(message, ALERT_FILE, ALERT_CONSTRUCTOR, missingItem(item.key, item.json)));
}

// The priority must be a plain decimal number as a whole and fit 32 bits, so 4294967296 is one too
// large. Partial reading would take 7 from 7.5, 1 from 1e3 and 0 from 0x10. Negative values need
// their own refusal, since unsigned stream extraction accepts a minus sign and wraps: -1 would
// become 4294967295, and -4294967295 would become 1. Keys match by exact case and only at the top
// level.
INSTANTIATE_TEST_SUITE_P(
    Table, AlertReadMissing,
    ::testing::Values(
        Missing{"NoUuid", R"({"nm":"NM_SMS","rcp":"r","txt":"t","prio":"1"})", "uuid"},
        Missing{"NoMethodNoUuid", R"({"rcp":"r","txt":"t","prio":"1"})", "nm"},
        Missing{"NoRecipient", R"({"nm":"NM_SMS","txt":"t","uuid":"u","prio":"1"})", "rcp"},
        Missing{"NoText", R"({"nm":"NM_SMS","rcp":"r","uuid":"u","prio":"1"})", "txt"},
        Missing{"NoPriority", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u"})", "prio"},
        Missing{"EmptyObject", "{}", "nm"},
        Missing{"KeyInUpperCase", R"({"NM":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":"1"})", "nm"},
        Missing{"KeyInMixedCase", R"({"Nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":"1"})", "nm"},
        Missing{"KeyOnlyNested", R"({"a":{"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":"1"}})", "nm"},
        Missing{"Array", R"(["NM_SMS","r","t","u","1"])", "nm"},
        Missing{"JsonString", R"("nm")", "nm"},
        Missing{"PriorityWord", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":"high"})", "prio"},
        Missing{"PriorityTooLarge", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":"4294967296"})", "prio"},
        Missing{"PriorityNegative", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":"-1"})", "prio"},
        Missing{"PriorityNegativeNumber", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":-4294967295})",
                "prio"},
        Missing{"PriorityFraction", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":7.5})", "prio"},
        Missing{"PriorityExponent", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":1e3})", "prio"},
        Missing{"PriorityHex", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":"0x10"})", "prio"},
        Missing{"PriorityTwoNumbers", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":"1 2"})", "prio"},
        Missing{"PriorityEmpty", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":""})", "prio"},
        Missing{"PriorityNull", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":null})", "prio"},
        // An object or array with members is no text; reading it as one would lose it.
        Missing{"RecipientObject", R"({"nm":"NM_SMS","rcp":{"to":"ops"},"txt":"t","uuid":"u","prio":"1"})", "rcp"},
        Missing{"TextArray", R"({"nm":"NM_SMS","rcp":"r","txt":["a","b"],"uuid":"u","prio":"1"})", "txt"},
        Missing{"UuidObject", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":{"id":"u"},"prio":"1"})", "uuid"},
        Missing{"MethodObject", R"({"nm":{"nm":"NM_SMS"},"rcp":"r","txt":"t","uuid":"u","prio":"1"})", "nm"},
        Missing{"PriorityArray", R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":[1]})", "prio"}),
    [](const auto& test) { return std::string(test.param.label); });

// The word is what the message quotes, which may differ from the JSON value, for example where
// that is the number 1 or an empty object.
struct UnknownMethod {
    const char* label;
    std::string json;
    std::string word;
};

class AlertReadUnknownMethod : public ::testing::TestWithParam<UnknownMethod> {};

TEST_P(AlertReadUnknownMethod, IsTheArgumentExceptionOfTheNameLookup)
{
    const UnknownMethod& item = GetParam();
    // The exception of the lookup arrives unchanged. If the constructor wrapped it like its other
    // failures, the type asked for here would no longer match.
    const std::string message = kovtest::messageOf<kovbase::ArgumentException>([&] { Alert{item.json}; });
    // The pattern includes the template argument in the form GCC gives it in a function signature,
    // so the check also proves that the lookup ran for NotificationMethod.
    EXPECT_TRUE(kovtest::isFramed(message, "kovbase/src/LexicalCastHelpers.cpp",
                                  R"(.*getValueItem.*\[with T = kovbase::types::NotificationMethod\])",
                                  "Unknown string: " + item.word));
}

// An empty "nm" counts as present and fails in the lookup, not as a missing item. An empty object
// behaves the same because it reads as empty text, whereas an object with members is reported as
// missing.
INSTANTIATE_TEST_SUITE_P(
    Table, AlertReadUnknownMethod,
    ::testing::Values(
        UnknownMethod{"Fax", R"({"nm":"NM_FAX","rcp":"r","txt":"t","uuid":"u","prio":"1"})", "NM_FAX"},
        UnknownMethod{"LowerCase", R"({"nm":"nm_sms","rcp":"r","txt":"t","uuid":"u","prio":"1"})", "nm_sms"},
        UnknownMethod{"Number", R"({"nm":1,"rcp":"r","txt":"t","uuid":"u","prio":"1"})", "1"},
        UnknownMethod{"Empty", R"({"nm":"","rcp":"r","txt":"t","uuid":"u","prio":"1"})", ""},
        UnknownMethod{"EmptyObject", R"({"nm":{},"rcp":"r","txt":"t","uuid":"u","prio":"1"})", ""},
        // The method is looked up before "rcp" and "prio" are.
        UnknownMethod{"BeforeLaterFailures", R"({"nm":"SMS"})", "SMS"},
        // As a zero-terminated text the word would read as NM_SMS.
        UnknownMethod{"ZeroByteInside", R"({"nm":"NM_SMS\u0000","rcp":"r","txt":"t","uuid":"u","prio":"1"})",
                      "NM_SMS"}),
    [](const auto& test) { return std::string(test.param.label); });

class AlertReadNotJson : public ::testing::TestWithParam<std::string> {};

TEST_P(AlertReadNotJson, WrapsTheReadersMessage)
{
    // The message holds the complete input followed by the reader's own explanation, so the
    // expected tail is made from the same text.
    const std::string& json = GetParam();
    const std::string message = kovtest::messageOf<kovbase::TypeMarshallingException>([&] { Alert{json}; });
    EXPECT_TRUE(kovtest::isFramed(message, ALERT_FILE, ALERT_CONSTRUCTOR,
                                  "Can not create Alert variable from string: " + json +
                                      ". Caught exception: " + readerMessage(json)));
}

// Smallest complete alert, used as the sound part of inputs that are spoiled only before or after
// it. It is a plain pointer, so one side of each concatenation has to be a std::string.
const char* const VALID_ALERT = R"({"nm":"NM_SMS","rcp":"r","txt":"t","uuid":"u","prio":"1"})";

// The inputs hold blanks, braces and quotes, which a test name may not contain, so the names come
// from this list.
std::string notJsonName(const ::testing::TestParamInfo<std::string>& info)
{
    // Matched to the inputs by position only. Both lists have twelve entries in the same order; an
    // input added without a name here would read past the end of the array.
    const char* const names[] = {"Word",         "Empty",         "Blanks",      "OpenBrace",
                                 "TrailingComma", "NoColon",      "WordAfter",   "SecondObject",
                                 "RawLineBreak", "UnknownEscape", "ShortEscape", "LoneSurrogate"};
    return names[info.index];
}

// A valid object followed by anything but white space is refused as well, whether that is a word
// or a second object.
INSTANTIATE_TEST_SUITE_P(Table, AlertReadNotJson,
                         ::testing::Values("hello", "", "   ", "{", R"({"nm":"NM_SMS",})", R"({"nm" "NM_SMS"})",
                                           std::string(VALID_ALERT) + " x", std::string(VALID_ALERT) + "{}",
                                           // Raw control character and bad escapes inside a string.
                                           "{\"nm\":\"NM_SMS\",\"rcp\":\"a\nb\"}", R"({"rcp":"\x41"})",
                                           R"({"rcp":"\u12"})", R"({"rcp":"\ud83d"})"),
                         notJsonName);

// Only the whole three-byte mark counts as a byte-order mark; the JSON reader
// would take any leading 0xEF and the two bytes after it for one.
TEST(AlertByteOrderMark, WholeMarkBeforeTheObjectIsAccepted)
{
    // The mark is skipped and adds nothing to the fields, so the result equals the alert read
    // without it.
    EXPECT_EQ(Alert(std::string("\xEF\xBB\xBF") + VALID_ALERT), Alert(NM_SMS, "r", "t", "u", 1));
}

TEST(AlertByteOrderMark, AnyOtherLeadingEfByteIsRefused)
{
    // The "ab" is a separate operand because a hex escape takes every hex digit that follows:
    // "\xEFab" in one literal would be a single escape. The entries cover a mark with one, two or
    // three bytes right or wrong, a repeated mark and a mark after a blank.
    const std::string texts[] = {
        std::string("\xEF") + "ab" + VALID_ALERT,
        std::string("\xEF\xBB") + " " + VALID_ALERT,
        std::string("\xEF\xBB\xBE") + VALID_ALERT,
        std::string("\xEF\xBB\xBF\xEF\xBB\xBF") + VALID_ALERT, // one mark only
        std::string("\xEF\xBB\xBF\xEF") + "ab" + VALID_ALERT,
        std::string("\xEF"),
        std::string(" \xEF\xBB\xBF") + VALID_ALERT, // the mark only at the very start
    };
    for (const std::string& json : texts) {
        const std::string message = kovtest::messageOf<kovbase::TypeMarshallingException>([&] { Alert{json}; });
        // Ends where the reader's explanation begins. That explanation is left open here; only the
        // type, the place and the quoted input are fixed.
        const std::string site = "Can not create Alert variable from string: " + json + ". Caught exception: ";
        // Cuts the message right after the expected part. If that part is absent, find returns
        // npos and the sum wraps to one less than the length of site; the shortened message still
        // lacks the expected text, so the check fails as it should.
        EXPECT_TRUE(kovtest::isFramed(message.substr(0, message.find(site) + site.size()), ALERT_FILE,
                                      ALERT_CONSTRUCTOR, site))
            << message;
    }
}

// --- reading one word from a stream ---------------------------------------------

TEST(AlertStreamRead, ReadsOneWordPerAlert)
{
    const Alert first(NM_SMS, "ops", "alarm", "a1", 2);
    const Alert second(NM_EMAIL, "x@y", "ok", "a2", 0);
    // Works because none of these texts contains a blank, which makes each written alert a single
    // word. Leading blanks and the line break between the two are skipped.
    std::istringstream stream("  " + first.toString() + "\n" + second.toString() + " rest");
    Alert a;
    Alert b;
    stream >> a >> b;
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, second);
    // Reading stops right after the second alert, so the stream stays usable for what follows.
    std::string rest;
    stream >> rest;
    EXPECT_EQ(rest, "rest");
}

TEST(AlertStreamRead, TextWithBlanksIsCutAndLeavesTheTargetUnchanged)
{
    const Alert withBlank(NM_SMS, "ops", "pump stopped", "a1", 2);
    const std::string json = withBlank.toString();
    // The first blank is inside "txt", so the word ends with "txt":"pump and is not valid JSON.
    // The message quotes this cut piece and not the whole text.
    const std::string cut = json.substr(0, json.find(' '));

    std::istringstream stream(json);
    const Alert before(NM_EMAIL, "keep", "me", "k", 1);
    // A copy, so that the target can be compared with its earlier value after the failure.
    Alert target = before;
    const std::string message = kovtest::messageOf<kovbase::TypeMarshallingException>([&] { stream >> target; });
    EXPECT_TRUE(kovtest::isFramed(message, ALERT_FILE, ALERT_CONSTRUCTOR,
                                  "Can not create Alert variable from string: " + cut +
                                      ". Caught exception: " + readerMessage(cut)));
    // The new alert must be built completely before it is assigned; the exception then leaves
    // every field of the target alone.
    EXPECT_EQ(target, before);

    // The same text read whole.
    EXPECT_EQ(Alert(json), withBlank);
}

TEST(AlertStreamRead, EmptyStreamFailsAndLeavesTheTargetUnchanged)
{
    // With nothing but white space the word stays empty. It still goes through the constructor, so
    // the caller gets an exception and not just a failed stream state.
    std::istringstream stream(" \n");
    const Alert before(NM_SMS, "keep", "me", "k", 1);
    Alert target = before;
    const std::string message = kovtest::messageOf<kovbase::TypeMarshallingException>([&] { stream >> target; });
    EXPECT_TRUE(kovtest::isFramed(message, ALERT_FILE, ALERT_CONSTRUCTOR,
                                  "Can not create Alert variable from string: . Caught exception: " +
                                      readerMessage("")));
    EXPECT_EQ(target, before);
}

TEST(AlertStreamRead, MissingItemLeavesTheTargetUnchanged)
{
    // Valid JSON without blanks, so the word is read whole and only "prio" is absent. The other
    // four fields are usable and differ from those of the target, so filling the target field by
    // field would show in the comparison.
    std::istringstream stream(R"({"nm":"NM_EMAIL","rcp":"r","txt":"t","uuid":"u"})");
    const Alert before(NM_SMS, "keep", "me", "k", 1);
    Alert target = before;
    EXPECT_THROW(stream >> target, kovbase::TypeMarshallingException);
    EXPECT_EQ(target, before);
}

} // namespace
