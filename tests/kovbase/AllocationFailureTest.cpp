// Memory exhausted inside the value model reaches the caller as std::bad_alloc
// itself: never wrapped into a library exception, never as the JSON writer's
// "write error", never as a message cut short where a stream swallowed the
// failure. Each operation runs with each of its allocations failing in turn
// (the allocation hook of tests/support); after that it still does what it
// does without a failure.

#include <exception>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <typeinfo>

#include <boost/optional.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AllocationHook.hpp"
#include "JsonReaderMessage.hpp"
#include "RequireAllocationHook.hpp"
#include "ValueTestSupport.hpp"
#include "kovbase/Exception.hpp"
#include "kovbase/LexicalCastHelpers.hpp"
#include "kovbase/Type.hpp"
#include "kovbase/Variant.hpp"
#include "kovbase/types/Alert.hpp"

namespace {

using kovtest::readerMessage;

using kovbase::Variant;
using kovbase::types::Alert;
using kovbase::types::NM_EMAIL;
using kovbase::types::NM_SMS;
using testing::IsEmpty;
using valuetest::failsWith;
using valuetest::failure;

const char* const ALERT_FILE = "kovbase/src/types/Alert.cpp";
const char* const ALERT_CONSTRUCTOR = R"(kovbase::types::Alert::Alert\(const (std::)?string&\))";
const char* const HELPERS_FILE = "kovbase/src/LexicalCastHelpers.cpp";

// Texts long enough that every string and stream buffer they pass through
// leaves its inline storage and allocates.
const std::string LONG_RECIPIENT = "operations-shift-supervisor@plant.example";
const std::string LONG_TEXT = "tank-4-level-above-the-high-alarm-limit-for-longer-than-the-hold-time";
const std::string LONG_UUID = "6f1c2a0e-9d3b-4c55-8e7a-1b2c3d4e5f60";

class AllocationFailure : public testing::Test {
protected:
    void SetUp() override
    {
        KOV_REQUIRE_ALLOCATION_HOOK();
    }
};

// The sweep of an operation that returns normally once no allocation fails.
void expectOnlyBadAlloc(const kovtest::AllocationSweep& sweep)
{
    EXPECT_GT(sweep.failedAllocations, 0u) << "no allocation failed";
    EXPECT_THAT(sweep.wrongOutcomes, IsEmpty());
    EXPECT_EQ(kovtest::outcomeOf(sweep.lastThrown), "returned");
}

// --- alerts ---------------------------------------------------------------------

struct AlertText {
    const char* label;
    std::string json; // a text the alert is read from
    Alert alert;
    std::string written; // the text the alert writes
};

void PrintTo(const AlertText& item, std::ostream* out)
{
    *out << item.label;
}

const std::string LONG_JSON = R"({"nm":"NM_EMAIL","rcp":")" + LONG_RECIPIENT + R"(","txt":")" + LONG_TEXT +
                              R"(","uuid":")" + LONG_UUID + R"(","prio":"4294967295"})";

const AlertText ALERT_TEXTS[] = {
    {"Short", R"({"nm":"NM_SMS","rcp":"ops","txt":"alarm","uuid":"a1","prio":"2"})",
     Alert(NM_SMS, "ops", "alarm", "a1", 2), R"({"nm":"NM_SMS","rcp":"ops","txt":"alarm","uuid":"a1","prio":"2"})"},
    {"Long", LONG_JSON, Alert(NM_EMAIL, LONG_RECIPIENT, LONG_TEXT, LONG_UUID, 4294967295u), LONG_JSON},
    {"Escapes", R"({"prio":7,"uuid":"u","txt":"line1\nline2\t\u00e9","rcp":"a\"b\\c/d","nm":"NM_SMS"})",
     Alert(NM_SMS, "a\"b\\c/d", "line1\nline2\t\xc3\xa9", "u", 7),
     R"({"nm":"NM_SMS","rcp":"a\"b\\c\/d","txt":"line1\nline2\t)"
     "\xc3\xa9"
     R"(","uuid":"u","prio":"7"})"},
};

class AlertAllocationFailure : public AllocationFailure, public testing::WithParamInterface<AlertText> {};

TEST_P(AlertAllocationFailure, ReadingFromTheText)
{
    const AlertText& item = GetParam();
    boost::optional<Alert> read;
    expectOnlyBadAlloc(kovtest::failEachAllocation([&] { read = boost::none; }, [&] { read.emplace(item.json); }));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, item.alert);
    EXPECT_EQ(Alert(item.json), item.alert);
}

TEST_P(AlertAllocationFailure, WritingTheText)
{
    const AlertText& item = GetParam();
    std::string text;
    expectOnlyBadAlloc(kovtest::failEachAllocation([&] { text.clear(); }, [&] { text = item.alert.toString(); }));
    EXPECT_EQ(text, item.written);
    EXPECT_EQ(item.alert.toString(), item.written);
}

TEST_P(AlertAllocationFailure, ReadingOneWordFromACallersStream)
{
    // The caller's stream as it comes, without badbit in its mask: the word it
    // gives the alert is read whole or not at all.
    const AlertText& item = GetParam();
    std::istringstream stream;
    Alert read;
    expectOnlyBadAlloc(kovtest::failEachAllocation(
        [&] {
            stream.clear();
            stream.str(item.written + " rest");
            read = Alert();
        },
        [&] { stream >> read; }));
    EXPECT_EQ(read, item.alert);
    std::string rest;
    EXPECT_TRUE(stream >> rest);
    EXPECT_EQ(rest, "rest");
}

TEST_P(AlertAllocationFailure, TextOfTheVariantHoldingIt)
{
    const AlertText& item = GetParam();
    const Variant value(item.alert);
    std::string text;
    expectOnlyBadAlloc(
        kovtest::failEachAllocation([&] { text.clear(); }, [&] { text = kovbase::getVariantAsString(value); }));
    EXPECT_EQ(text, item.written);
    EXPECT_EQ(kovbase::getVariantAsString(value), item.written);
}

INSTANTIATE_TEST_SUITE_P(Texts, AlertAllocationFailure, testing::ValuesIn(ALERT_TEXTS),
                         [](const testing::TestParamInfo<AlertText>& test) { return std::string(test.param.label); });

// --- the library's own failures -------------------------------------------------

// The message of the library exception `action` throws.
std::string messageOf(const std::function<void()>& action)
{
    return kovtest::messageOf<kovbase::Exception>(action);
}

// An operation that fails with a framed message of the library: while one of
// its allocations fails it throws std::bad_alloc, and otherwise exactly its
// failure, the message whole.
struct Raising {
    const char* label;
    std::function<void()> action;
    std::function<valuetest::Failure()> expected; // made with no allocation failing
};

void PrintTo(const Raising& item, std::ostream* out)
{
    *out << item.label;
}

const std::string MISSING_PRIORITY =
    R"({"nm":"NM_SMS","rcp":")" + LONG_RECIPIENT + R"(","txt":")" + LONG_TEXT + R"(","uuid":"u"})";
const std::string NOT_JSON = R"({"nm":"NM_SMS","rcp":")" + LONG_RECIPIENT + R"(",})";
const std::string UNKNOWN_METHOD =
    R"({"nm":"NM_CARRIER_PIGEON_WITH_RECEIPT","rcp":"r","txt":"t","uuid":"u","prio":"1"})";
const Alert NAMELESS_METHOD(static_cast<kovbase::types::NotificationMethod>(9), LONG_RECIPIENT, LONG_TEXT, "u", 1);

const Raising RAISING[] = {
    {"AlertWithoutPriority", [] { Alert{MISSING_PRIORITY}; },
     [] {
         return failure<kovbase::TypeMarshallingException>(
             ALERT_FILE, ALERT_CONSTRUCTOR,
             "unable to find mandatory item: prio in string describing Alert variable: " + MISSING_PRIORITY);
     }},
    {"AlertTextNotJson", [] { Alert{NOT_JSON}; },
     [] {
         return failure<kovbase::TypeMarshallingException>(
             ALERT_FILE, ALERT_CONSTRUCTOR,
             "Can not create Alert variable from string: " + NOT_JSON + ". Caught exception: " + readerMessage(NOT_JSON));
     }},
    {"AlertOfAnUnknownMethod", [] { Alert{UNKNOWN_METHOD}; },
     [] {
         return failure<kovbase::ArgumentException>(HELPERS_FILE,
                                                    R"(getValueItem.*\[with T = kovbase::types::NotificationMethod\])",
                                                    "Unknown string: NM_CARRIER_PIGEON_WITH_RECEIPT");
     }},
    {"AlertOfAMethodWithoutName", [] { NAMELESS_METHOD.toString(); },
     [] {
         return failure<kovbase::ArgumentException>(
             HELPERS_FILE, R"(getNameItem.*\[with T = kovbase::types::NotificationMethod\])", "Unknown item: 9");
     }},
    {"VariantTextOfAnAlertWithoutMethodName", [] { kovbase::getVariantAsString(Variant(NAMELESS_METHOD)); },
     [] {
         return failure<kovbase::BadTypeException>(
             "kovbase/src/Variant.cpp", R"(kovbase::getVariantAsString\(const (kovbase::)?Variant&\))",
             std::string("kovbase::Variant to string conversion problem. is not a string: ") +
                 typeid(Alert).name() + "(error: " + messageOf([] { NAMELESS_METHOD.toString(); }) + ")");
     }},
    {"TypeOfAnUnknownName", [] { kovbase::getTypeFromString("T_QUADRUPLE_PRECISION_FLOAT"); },
     [] {
         return failure<kovbase::ArgumentException>(HELPERS_FILE, R"(getValueItem.*\[with T = kovbase::Type\])",
                                                    "Unknown string: T_QUADRUPLE_PRECISION_FLOAT");
     }},
    {"NameOfATypeWithoutOne", [] { kovbase::getTypeAsString(static_cast<kovbase::Type>(-123456789)); },
     [] {
         return failure<kovbase::ArgumentException>(HELPERS_FILE, R"(getNameItem.*\[with T = kovbase::Type\])",
                                                    "Unknown item: -123456789");
     }},
};

class RaisingAllocationFailure : public AllocationFailure, public testing::WithParamInterface<Raising> {};

TEST_P(RaisingAllocationFailure, ComposingTheMessage)
{
    const Raising& item = GetParam();
    const valuetest::Failure expected = item.expected();
    const kovtest::AllocationSweep sweep = kovtest::failEachAllocation(item.action);
    EXPECT_GT(sweep.failedAllocations, 0u) << "no allocation failed";
    EXPECT_THAT(sweep.wrongOutcomes, IsEmpty());
    EXPECT_TRUE(failsWith([&] { std::rethrow_exception(sweep.lastThrown); }, expected));
    EXPECT_TRUE(failsWith(item.action, expected));
}

INSTANTIATE_TEST_SUITE_P(Sites, RaisingAllocationFailure, testing::ValuesIn(RAISING),
                         [](const testing::TestParamInfo<Raising>& test) { return std::string(test.param.label); });

} // namespace
