/*
 * Exercises kovbase::Variable through TestVariable, a small subclass that supplies the virtual
 * methods, keeps a log of stored values and can be told to fail when asked for its status. The
 * tests cover the flag queries, the conversion that set() applies before it calls setValue(), the
 * typed reads with their readability and type checks, and the diagnostic text. A thread running
 * through them is that the alternative held by the value, and not the described type, often
 * decides the outcome. The diagnostic tests also check that failures come back as text instead of
 * leaving the call as exceptions.
 */
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.hpp"

#include "kovbase/Exception.hpp"
#include "kovbase/Variable.hpp"

#include "ValueTestSupport.hpp"

namespace {

using kovbase::Type;
using kovbase::Variant;
using kovbase::VariableInfo;
using valuetest::describe;
using valuetest::failsWith;
using valuetest::failure;

const std::string VARIABLE_FILE = "kovbase/src/Variable.cpp";

// Opens both external rights, sets no limits or default and keeps the flags at 0, so the
// VariableInfo constructor has nothing to refuse for the named types.
VariableInfo description(const std::string& name, Type type, bool readable = true, bool writable = true)
{
    return VariableInfo(name, type, readable, writable, true, true, boost::none, boost::none, boost::none, "",
                        false, 0);
}

// A host variable reduced to what the tests need: it records every store.
class TestVariable : public kovbase::Variable {
public:
    explicit TestVariable(kovbase::VariableFlags flags_ = 0) : Variable(flags_) {}

    // Assigns the inherited fields directly instead of calling setValue(), so the initial value
    // does not appear in stores. Nothing matches the value against the type, which lets tests pair
    // any alternative with any description.
    TestVariable(const VariableInfo& description, const Variant& initial, kovbase::VariableFlags flags_ = 0,
                 kovbase::VariableValueSource source = kovbase::VVS_LOGIC)
        : Variable(flags_)
    {
        info = description;
        value = initial;
        valueSource = source;
    }

    // Either simulated failure happens before status is returned. getDiagnosticString() calls this
    // method, so the switch lets a test break that call from inside.
    kovbase::VariableState getStatus() const override
    {
        if (statusFailure == StatusFailure::STANDARD) {
            throw std::runtime_error("status not available");
        }
        if (statusFailure == StatusFailure::OTHER) {
            // An int is not a std::exception, so only a catch-all handler can take it.
            throw 42;
        }
        return status;
    }

    void setStatus(kovbase::VariableState state) override { status = state; }
    void setSource(kovbase::VariableValueSource source) override { valueSource = source; }

    // Logs the alternative, the content and the flag of each call. A test can thus check what
    // set() converted a value to and that it passed true.
    void setValue(const Variant& newValue, bool flag) override
    {
        stores.push_back(describe(newValue) + (flag ? " (flag)" : ""));
        value = newValue;
    }

    // Returns the raw bits of the inherited flags, so tests can see changes that isRemote(),
    // isForced() and isTestMode() do not report.
    kovbase::VariableFlags flagBits() const { return flags; }
    // Changes the type after construction, past the checks of the VariableInfo constructor. This
    // is how a variable gets a number such as 9, which that constructor refuses.
    void setType(Type type) { info.type = type; }

    enum class StatusFailure { NONE, STANDARD, OTHER };
    StatusFailure statusFailure = StatusFailure::NONE;
    // The default matters: diagnostic tests that do not set a status expect "STATUS: CHANGED".
    kovbase::VariableState status = kovbase::VS_CHANGED;
    std::vector<std::string> stores;
};

// Start of the text that getDiagnosticString() gives when it fails; the variable name and the kind
// of error follow.
const char* const DIAGNOSTIC_FAILURE = "Unable to get diagnostic string for variable: ";

// ---------------------------------------------------------------------------
// Construction, description and flags
// ---------------------------------------------------------------------------

TEST(Variable, TheBaseConstructorLeavesThePlaceholder)
{
    // Only flags are passed, so every other answer comes from the base class. The value is an int
    // 0 even though the type is T_UNKNOWN, and the variable starts out readable and writable.
    const TestVariable variable(kovbase::VF_TM);
    EXPECT_EQ(variable.getName(), "");
    EXPECT_EQ(variable.getKovType(), kovbase::T_UNKNOWN);
    EXPECT_FALSE(variable.isDigit());
    EXPECT_TRUE(variable.isReadable());
    EXPECT_TRUE(variable.isWritable());
    EXPECT_EQ(describe(variable.get()), describe(Variant(0)));
    EXPECT_EQ(variable.getSource(), kovbase::VVS_UNKNOWN);
    EXPECT_EQ(variable.flagBits(), kovbase::VF_TM);
}

TEST(Variable, AnswersFromItsDescription)
{
    const TestVariable variable(description("level", kovbase::T_ULONGLONG, false, false), Variant(3ULL), 0,
                                kovbase::VVS_LOCAL_STORAGE);
    EXPECT_EQ(variable.getName(), "level");
    EXPECT_EQ(variable.getKovType(), kovbase::T_ULONGLONG);
    EXPECT_FALSE(variable.isReadable());
    EXPECT_FALSE(variable.isWritable());
    EXPECT_EQ(variable.getSource(), kovbase::VVS_LOCAL_STORAGE);
}

TEST(Variable, DigitTypesAreExactlyZeroToFive)
{
    TestVariable variable;
    // Runs one step past the named types on both sides. Numbers 0 to 5 are the integer types with
    // their HEX forms; text, alert, unknown and the numbers outside must all answer false.
    for (int type = -1; type <= 9; ++type) {
        variable.setType(static_cast<Type>(type));
        EXPECT_EQ(variable.isDigit(), type >= 0 && type <= 5) << type;
    }
}

TEST(Variable, FlagBitsZeroTwoAndThreeAreRemoteForcedAndTestMode)
{
    // Each query is also tried with a flag that must not satisfy it: VF_LV does not make a
    // variable remote, and VF_RE does not mean test mode.
    EXPECT_TRUE(TestVariable(kovbase::VF_RV).isRemote());
    EXPECT_FALSE(TestVariable(kovbase::VF_LV).isRemote());
    EXPECT_TRUE(TestVariable(kovbase::VF_TM).isTestMode());
    EXPECT_FALSE(TestVariable(kovbase::VF_RE).isTestMode());
    EXPECT_TRUE(TestVariable(kovbase::VF_FC).isForced());
    EXPECT_FALSE(TestVariable(0).isForced());
}

TEST(Variable, ForcingChangesOnlyTheForcedBit)
{
    // The top bit stands for no named flag. Including it shows that force() and unforce() keep
    // even bits they do not know.
    const kovbase::VariableFlags others = kovbase::VF_RV | kovbase::VF_TM | kovbase::VF_RR | 0x80000000u;
    TestVariable variable(others);
    variable.force();
    EXPECT_TRUE(variable.isForced());
    EXPECT_EQ(variable.flagBits(), others | kovbase::VF_FC);
    // Forcing twice must leave the bit set, which a toggle would fail.
    variable.force();
    EXPECT_EQ(variable.flagBits(), others | kovbase::VF_FC);
    variable.unforce();
    EXPECT_FALSE(variable.isForced());
    EXPECT_EQ(variable.flagBits(), others);
    // Forcing only marks the variable and must not store a value.
    EXPECT_TRUE(variable.stores.empty());
}

// ---------------------------------------------------------------------------
// Storing
// ---------------------------------------------------------------------------

struct SetCase {
    const char* what;
    Type type;
    // Chosen separately from the type, because the alternative held before the call is the target
    // of the conversion.
    Variant held;
    Variant stored;
    std::string expected; // what setValue receives
};

void PrintTo(const SetCase& c, std::ostream* out)
{
    *out << c.what;
}

class VariableSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(VariableSet, PassesTheValueToSetValue)
{
    const SetCase& c = GetParam();
    TestVariable variable(description("out", c.type), c.held);
    variable.set(c.stored);
    // Comparing the whole log checks three things at once: exactly one store took place, it had
    // the expected alternative and content, and the flag was true.
    EXPECT_EQ(variable.stores, std::vector<std::string>{c.expected + " (flag)"});
}

// Numbers are converted to the held integer alternative by keeping the low bits: 4294967297 is
// 2^32 + 1 and becomes int 1, -1 becomes 4294967295 as unsigned int, and -2 becomes 2^64 - 2 as
// unsigned long long. A T_UINT variable that holds an int receives an int. For T_STRING, T_ALERT
// and T_UNKNOWN the value passes unchanged, even if its alternative differs from the held one.
INSTANTIATE_TEST_SUITE_P(
    Conversions, VariableSet,
    ::testing::Values(
        SetCase{"long long into T_INT", kovbase::T_INT, Variant(0), Variant(5LL), describe(Variant(5))},
        SetCase{"text into T_UINT", kovbase::T_UINT, Variant(0u), Variant(std::string("12")), describe(Variant(12u))},
        SetCase{"negative into T_UINTHEX", kovbase::T_UINTHEX, Variant(0u), Variant(-1LL),
                describe(Variant(4294967295u))},
        SetCase{"wide into T_INT truncates", kovbase::T_INT, Variant(0), Variant(4294967297ULL),
                describe(Variant(1))},
        SetCase{"int into T_ULONGLONGHEX", kovbase::T_ULONGLONGHEX, Variant(0ULL), Variant(-2),
                describe(Variant(18446744073709551614ULL))},
        SetCase{"same alternative", kovbase::T_LONGLONG, Variant(1LL), Variant(-9LL), describe(Variant(-9LL))},
        SetCase{"int into T_STRING unchanged", kovbase::T_STRING, Variant(std::string("a")), Variant(5),
                describe(Variant(5))},
        SetCase{"text into T_ALERT unchanged", kovbase::T_ALERT, Variant(kovbase::types::Alert()),
                Variant(std::string("x")), describe(Variant(std::string("x")))},
        SetCase{"anything into T_UNKNOWN unchanged", kovbase::T_UNKNOWN, Variant(0u), Variant(7LL),
                describe(Variant(7LL))},
        SetCase{"held alternative decides, not the type's", kovbase::T_UINT, Variant(0), Variant(7),
                describe(Variant(7))},
        SetCase{"a text held by a digit type takes a text", kovbase::T_INT, Variant(std::string("1")),
                Variant(std::string("abc")), describe(Variant(std::string("abc")))}), kovtest::PrintedCaseName());

// The parameterized cases run under "Conversions/VariableSet", so a plain TEST can share the suite
// name without mixing fixture classes.
TEST(VariableSet, AFailedConversionStoresNothing)
{
    TestVariable variable(description("out", kovbase::T_UINT), Variant(0u));
    EXPECT_TRUE(failsWith([&] { variable.set(Variant(std::string("abc"))); },
                          failure<kovbase::TypeNotSupportedException>(
                              "kovbase/src/Variant.cpp", R"(kovbase::getVariantAsDigit\()",
                              "kovbase::Variant to digit conversion problem: abc")));
    EXPECT_TRUE(failsWith([&] { variable.set(Variant(kovbase::types::Alert())); },
                          failure<kovbase::TypeNotSupportedException>(
                              "kovbase/src/Variant.cpp", R"(kovbase::getVariantAsDigit\()",
                              "kovbase::Variant to digit conversion problem. not supported type type: "
                              "kovbase::types::Alert")));
    // The conversion throws before setValue() is reached, so after both failures the log is empty
    // and the old value is still held.
    EXPECT_TRUE(variable.stores.empty());
    EXPECT_EQ(describe(variable.get()), describe(Variant(0u)));
}

TEST(VariableSet, NeitherWritableNorForcedIsConsulted)
{
    // The variable is not writable and is forced, yet both stores go through. A caller that wants
    // these states respected has to test them before calling set().
    TestVariable variable(description("out", kovbase::T_INT, true, false), Variant(0), kovbase::VF_FC);
    variable.set(Variant(3));
    // The second store passes an unsigned int 4 but is logged as int 4, since the variable holds
    // an int.
    variable.set(Variant(4u));
    EXPECT_EQ(variable.stores, (std::vector<std::string>{describe(Variant(3)) + " (flag)",
                                                          describe(Variant(4)) + " (flag)"}));
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

TEST(VariableGetAsDigit, GivesTheValueAsASixtyFourBitInteger)
{
    struct Case {
        Variant held;
        long long expected;
    };
    // The description says T_STRING for every case, so the held alternative alone decides.
    // 18446744073709551615 is 2^64 - 1 and comes back as -1, the same 64 bits read as signed. The
    // text "0x10" gives 0 and not 16: hexadecimal texts are not understood here, and the rest
    // after the zero raises no error.
    for (const Case& c : {Case{Variant(-5), -5}, Case{Variant(4294967295u), 4294967295LL},
                          Case{Variant(18446744073709551615ULL), -1}, Case{Variant(std::string("-17")), -17},
                          Case{Variant(std::string("0x10")), 0}}) {
        const TestVariable variable(description("in", kovbase::T_STRING), c.held);
        EXPECT_EQ(variable.getAsDigit(), c.expected) << describe(c.held);
    }
}

TEST(VariableGetAsDigit, ConversionFailuresPassThrough)
{
    const TestVariable alert(description("in", kovbase::T_ALERT), Variant(kovbase::types::Alert()));
    EXPECT_TRUE(failsWith([&] { alert.getAsDigit(); },
                          failure<kovbase::TypeNotSupportedException>(
                              "kovbase/src/Variant.cpp", R"(kovbase::getVariantAsDigit\()",
                              "kovbase::Variant to digit conversion problem. not supported type type: "
                              "kovbase::types::Alert")));
    // A text that does not start with a number fails, unlike "0x10" above, and the message quotes
    // the text itself.
    const TestVariable text(description("in", kovbase::T_STRING), Variant(std::string("x")));
    EXPECT_TRUE(failsWith([&] { text.getAsDigit(); },
                          failure<kovbase::TypeNotSupportedException>(
                              "kovbase/src/Variant.cpp", R"(kovbase::getVariantAsDigit\()",
                              "kovbase::Variant to digit conversion problem: x")));
}

TEST(VariableReads, AVariableThatIsNotReadableFailsBeforeAnyTypeTest)
{
    const TestVariable variable(description("secret", kovbase::T_UINT, false), Variant(5u));
    const std::string text = "Variable secret is not readable";
    EXPECT_TRUE(failsWith([&] { variable.getAsDigit(); },
                          failure<kovbase::IsNotReadableException>(VARIABLE_FILE,
                                                                   R"(kovbase::Variable::getAsDigit\(\) const)", text)));
    // The held value is an unsigned int, so this read would succeed if the variable were readable.
    // The next two ask for other alternatives and still get the readability error, which shows
    // that this test comes before the type test.
    EXPECT_TRUE(failsWith([&] { variable.getAsUInt(); },
                          failure<kovbase::IsNotReadableException>(VARIABLE_FILE, R"(kovbase::getValue\()", text)));
    EXPECT_TRUE(failsWith([&] { variable.getAsInt(); },
                          failure<kovbase::IsNotReadableException>(VARIABLE_FILE, R"(kovbase::getValue\()", text)));
    EXPECT_TRUE(failsWith([&] { kovbase::getValue<kovbase::types::Alert>(variable); },
                          failure<kovbase::IsNotReadableException>(VARIABLE_FILE, R"(kovbase::getValue\()", text)));
    // get() does not look at the readable flag and returns the value all the same.
    EXPECT_EQ(describe(variable.get()), describe(Variant(5u)));
}

// Every typed read of every held alternative: the held one is returned, the others fail.
const Variant HELD[] = {Variant(-7), Variant(7u), Variant(-7LL), Variant(7ULL), Variant(std::string("seven")),
                        Variant(kovbase::types::Alert(kovbase::types::NM_SMS, "r", "t", "u", 7))};

// The template argument of getValue in the function text, as a regular expression.
const char* const TEMPLATE_ARGUMENTS[] = {"int",
                                          "unsigned int",
                                          "long long int",
                                          "long long unsigned int",
                                          R"(std::(__cxx11::)?(basic_)?string(<char>)?)",
                                          "(kovbase::)?types::Alert"};

// Maps an alternative index to the matching getAs method. Wrapping the result in a Variant again
// lets describe() show the alternative as well as the content, so a read that returned the wrong
// integer type would not go unnoticed.
std::string typedRead(const kovbase::Variable& variable, int alternative)
{
    switch (alternative) {
    case 0:
        return describe(Variant(variable.getAsInt()));
    case 1:
        return describe(Variant(variable.getAsUInt()));
    case 2:
        return describe(Variant(variable.getAsLongLong()));
    case 3:
        return describe(Variant(variable.getAsULongLong()));
    case 4:
        return describe(Variant(variable.getAsString()));
    default:
        return describe(Variant(variable.getAsAlert()));
    }
}

// Has the same signature and the same index order as typedRead(), so that one loop can run both
// and expect the same results and errors.
std::string templateRead(const kovbase::Variable& variable, int alternative)
{
    switch (alternative) {
    case 0:
        return describe(Variant(kovbase::getValue<int>(variable)));
    case 1:
        return describe(Variant(kovbase::getValue<unsigned int>(variable)));
    case 2:
        return describe(Variant(kovbase::getValue<long long>(variable)));
    case 3:
        return describe(Variant(kovbase::getValue<unsigned long long>(variable)));
    case 4:
        return describe(Variant(kovbase::getValue<std::string>(variable)));
    default:
        return describe(Variant(kovbase::getValue<kovbase::types::Alert>(variable)));
    }
}

TEST(VariableReads, TypedReadsReturnOnlyTheHeldAlternative)
{
    // Covers 6 held by 6 asked alternatives through 2 readers, 72 reads in all: the 12 where both
    // indexes agree return the value, the other 60 must throw.
    for (int held = 0; held < 6; ++held) {
        const TestVariable variable(description("v", kovbase::T_STRING), HELD[held]);
        for (int asked = 0; asked < 6; ++asked) {
            for (auto reader : {typedRead, templateRead}) {
                if (held == asked) {
                    EXPECT_EQ(reader(variable, asked), describe(HELD[held]));
                    continue;
                }
                // The frame names getValue for both readers, so the getAs methods report from
                // there too. The closing bracket in the pattern pins the whole template argument.
                // The "kov-type id" in the message is the alternative index: the text value counts
                // as 4 here, although its type T_STRING is number 6.
                EXPECT_TRUE(failsWith([&] { reader(variable, asked); },
                                      failure<kovbase::BadVariableTypeException>(
                                          VARIABLE_FILE,
                                          std::string(R"(T kovbase::getValue\(const (kovbase::)?Variable&\) \[with T = )") +
                                              TEMPLATE_ARGUMENTS[asked] + "\\]",
                                          "Variable is initialized by kov-type id " + std::to_string(held) +
                                              " but called get operation with " + std::to_string(asked) +
                                              " type")))
                    << "held " << held << ", asked " << asked;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Diagnostic text
// ---------------------------------------------------------------------------

TEST(VariableDiagnostic, DescribesNameValueTypeFlagsStatusAndSource)
{
    // 255 is held as an unsigned int and written with eight hexadecimal digits, because the type
    // is a HEX one. Flags are joined by a bar.
    TestVariable variable(description("temp", kovbase::T_UINTHEX), Variant(255u), kovbase::VF_RV | kovbase::VF_FC,
                          kovbase::VVS_REMOTE_SRV);
    variable.status = kovbase::VS_CHANGED;
    EXPECT_EQ(variable.getDiagnosticString(),
              "NAME: temp, VAL: 0x000000ff, TYPE: T_UINTHEX, FLAGS: RV|FC, STATUS: CHANGED, VSRC: REMOTE_SRV");
}

TEST(VariableDiagnostic, WritesTheValueInTheFormOfTheHeldAlternative)
{
    // Flags 0 are written as NF, not as an empty text.
    TestVariable variable(description("count", kovbase::T_INT), Variant(-3), 0, kovbase::VVS_LOGIC);
    variable.status = kovbase::VS_RESTORED;
    EXPECT_EQ(variable.getDiagnosticString(),
              "NAME: count, VAL: -3, TYPE: T_INT, FLAGS: NF, STATUS: RESTORED, VSRC: LOGIC");

    // The type is the 64-bit HEX one but the value is an int, so it is written with eight digits:
    // the width follows the held alternative. 63 sets the six lowest bits, which gives all six
    // flag names.
    TestVariable wide(description("big", kovbase::T_ULONGLONGHEX), Variant(1), 63, kovbase::VVS_CONFIGURATION_FILE);
    wide.status = kovbase::VS_EMPTY;
    EXPECT_EQ(wide.getDiagnosticString(), "NAME: big, VAL: 0x00000001, TYPE: T_ULONGLONGHEX, FLAGS: RV|LV|FC|TM|RE|RR, "
                                          "STATUS: EMPTY, VSRC: CONFIGURATION_FILE");

    const kovbase::types::Alert alert(kovbase::types::NM_EMAIL, "ops", "full", "id", 1);
    TestVariable alerting(description("a", kovbase::T_ALERT), Variant(alert), 0, kovbase::VVS_UNKNOWN);
    // The expected text takes the alert's part from its own toString(), so this test stays valid
    // if that form changes.
    EXPECT_EQ(alerting.getDiagnosticString(),
              "NAME: a, VAL: " + alert.toString() + ", TYPE: T_ALERT, FLAGS: NF, STATUS: CHANGED, VSRC: UNKNOWN");
}

// The diagnostic text of a variable whose text cannot be built: the fixed
// start, the variable name, ". Error occurred: " and the framed message caught.
void expectCaughtFailure(const TestVariable& variable, const std::string& file, const std::string& function,
                         const std::string& siteText)
{
    std::string text;
    ASSERT_NO_THROW(text = variable.getDiagnosticString());
    const std::string start = DIAGNOSTIC_FAILURE + variable.getName() + ". Error occurred: ";
    // Must stop the helper on a mismatch, since substr() below throws if the text is shorter than
    // the start. As an ASSERT it leaves only this function, and the calling test goes on.
    ASSERT_EQ(text.compare(0, start.size(), start), 0) << text;
    const std::string caught = text.substr(start.size());
    EXPECT_EQ(caught.front(), '[') << text;
    EXPECT_TRUE(kovtest::isFramed(caught, file, valuetest::functionContaining(function), siteText));
}

TEST(VariableDiagnostic, APlaceholderVariableHasNoTextForm)
{
    // The type is T_UNKNOWN, number 8, which has no text form even though the value is a plain int
    // 0.
    const TestVariable variable;
    expectCaughtFailure(variable, "kovbase/src/Variant.cpp", R"(kovbase::getVariantAsString\()",
                        "kovbase::Variant to string conversion problem. not supported type type: 8");
}

TEST(VariableDiagnostic, FailuresOfEveryPieceBecomeText)
{
    // Each block breaks one piece and keeps the others valid, so the caught message can only come
    // from that piece: status 9, source 6, flags 64 and type 9 are all numbers without a name. 64
    // is the bit right above the six named ones.
    TestVariable state(description("s", kovbase::T_INT), Variant(1));
    state.status = static_cast<kovbase::VariableState>(9);
    expectCaughtFailure(state, "kovbase/src/VariableState.cpp", R"(kovbase::getStatusAsString\()",
                        "Not known variable status: 9");

    const TestVariable source(description("src", kovbase::T_INT), Variant(1), 0,
                              static_cast<kovbase::VariableValueSource>(6));
    expectCaughtFailure(source, "kovbase/src/VariableValueSource.cpp", R"(kovbase::getVariableValueSourceAsString\()",
                        "Not known variable value source: 6");

    const TestVariable flags(description("f", kovbase::T_INT), Variant(1), 64);
    expectCaughtFailure(flags, "kovbase/src/VariableFlags.cpp", R"(kovbase::getFlagsAsString\()",
                        "Flags variable 64 contains at least one not known flag");

    TestVariable type(description("t", kovbase::T_INT), Variant(1));
    // The type is changed afterwards because description() could not build it: the VariableInfo
    // constructor throws for number 9.
    type.setType(static_cast<Type>(9));
    expectCaughtFailure(type, "kovbase/src/Variant.cpp", R"(kovbase::getVariantAsString\()",
                        "kovbase::Variant to string conversion problem. not supported type type: 9");
}

TEST(VariableDiagnostic, ANameLookupFailureBecomesText)
{
    const kovbase::types::Alert alert(static_cast<kovbase::types::NotificationMethod>(9), "r", "t", "u", 1);
    const TestVariable variable(description("al", kovbase::T_ALERT), Variant(alert));
    std::string text;
    ASSERT_NO_THROW(text = variable.getDiagnosticString());
    // Provokes the same failure directly and takes its message as the expected one, so the full
    // framed text can be compared without spelling it out.
    const std::string caught = kovtest::messageOf<kovbase::Exception>([&] { alert.toString(); });
    EXPECT_EQ(text, DIAGNOSTIC_FAILURE + std::string("al. Error occurred: ") + caught);
}

TEST(VariableDiagnostic, OtherExceptionsOfTheHostBecomeText)
{
    TestVariable standard(description("temp", kovbase::T_INT), Variant(1));
    // An exception from outside kovbase has no frame, so its bare what() text follows "Error
    // occurred: ".
    standard.statusFailure = TestVariable::StatusFailure::STANDARD;
    EXPECT_EQ(standard.getDiagnosticString(), DIAGNOSTIC_FAILURE + std::string("temp. Error occurred: status not available"));

    TestVariable other(description("temp", kovbase::T_INT), Variant(1));
    // The thrown int carries no message, so the text uses the other wording and ends after the
    // colon and the space.
    other.statusFailure = TestVariable::StatusFailure::OTHER;
    EXPECT_EQ(other.getDiagnosticString(), DIAGNOSTIC_FAILURE + std::string("temp. Unknown error occurred: "));
}

} // namespace
