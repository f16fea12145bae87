// Faults and surprises of a configuration, each reported at its place: the
// position, the field, what is wrong and how to fix it, the library's
// exception where it refused something, and the exit status.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KovsimRun.hpp"
#include "TestDirectory.hpp"
#include "TextPosition.hpp"
#include "kovsim/CommandLine.hpp"
#include "kovsim/Commands.hpp"
#include "kovsim/NameSuggestion.hpp"
#include "kovsim/NumberText.hpp"

namespace {

using kovsimtest::positionOf;

using kovsimtest::Outcome;
using kovsimtest::kovsim;

// Writes the content under a test path of its own and returns that path for kovsim's command line.
// A second call with the same name replaces the file, so tests that may run side by side need
// different names.
std::string writeFile(const std::string& name, const std::string& content)
{
    const std::string path = kovtest::testPath("kovsim-diag-" + name);
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before kovsim opens it. Binary mode keeps the line ends as they are in
    // the string; positions worked out from that string then hold for the file too.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// A small Zorvik configuration, one definition a line, so that every place is
// easy to find; each case below changes it in one place.
const char* const BASE = R"({"header": {"type": "Zorvik", "version": "0.6.15.1457", "name": "L"},
 "hostVariables": {"h.in": {"type": "T_INT", "value": "0"}, "h.time": {"type": "T_UINT", "value": "0"}, "h.spare": {"type": "T_UINT", "value": "0"}},
 "instances": [{"name": "i", "section": {
  "variables": {
   "input.value": {"name": "i.in", "type": "T_INT", "default": "0", "input": "h.in"},
   "output.value": {"name": "i.out", "type": "T_INT"},
   "setting.mode": {"name": "i.mode", "type": "T_UINT"},
   "setting.manual.mode": {"name": "i.mm", "type": "T_UINT"},
   "setting.manual.value": {"name": "i.mv", "type": "T_INT"},
   "setting.flutter.mode": {"name": "i.fm", "type": "T_UINT", "default": "0"},
   "setting.flutter.time": {"name": "i.ft", "type": "T_UINT", "default": "0", "input": "h.time"},
   "counter.flutter.value": {"name": "i.fv", "type": "T_INT"},
   "counter.flutter.time": {"name": "i.fti", "type": "T_UINT"},
   "counter.intermediate.value": {"name": "i.iv", "type": "T_INT"}},
  "settings": {"default": "9", "[0..10]": "1"}}}]}
)";

// Returns a copy of BASE with the first occurrence of one text replaced by another. The tests
// compute expected positions from this returned text, not from BASE, since a replacement of
// another length or with line breaks moves what follows.
std::string changed(const std::string& from, const std::string& to)
{
    std::string text = BASE;
    const std::size_t at = text.find(from);
    // A text that BASE does not hold fails the test here, with the text printed, and the copy is
    // returned unchanged. Without the check below, replace would throw std::out_of_range at npos
    // and hide which text was at fault.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// One row is one edit of BASE together with the complete diagnostic it must bring.
struct FaultCase {
    // Serves both as part of the file name and as the GoogleTest parameter name, so it must be
    // unique in its table and hold only letters, digits and underscores.
    const char* name;
    const char* from;
    const char* to;
    const char* at; // where the diagnostic points: the first occurrence in the changed file
    // The path of the field as kovsim prints it. Names that hold points or brackets are put in
    // quotes inside square brackets, as in settings["[0..10]"], while plain members are joined by
    // points.
    const char* field;
    const char* message;
    const char* exceptionClass; // empty: no exception line
    // In this table 1 goes with faults in the mapping settings and in what the logic needs when an
    // instance is made, and 2 with faults in the variable definitions themselves and in their
    // wiring to host variables.
    int status;
};

// The fixture has no state; it exists to bind the parameter type to the suite. Each row builds its
// own text and file, so the rows do not depend on each other or on their order.
class Fault : public testing::TestWithParam<FaultCase> {};

TEST_P(Fault, IsReportedAtItsFieldWithAHintTheLibrarysExceptionAndItsStatus)
{
    const FaultCase& c = GetParam();
    // The positions below are taken in this text, which is exactly what is written to the file.
    const std::string text = changed(c.from, c.to);
    const std::string path = writeFile(std::string(c.name) + ".json", text);
    const Outcome check = kovsim({"check", path});
    EXPECT_EQ(check.status, c.status) << check.err;
    // A check that finds a fault prints nothing on standard output; the diagnostics go to standard
    // error alone.
    EXPECT_EQ(check.out, "");
    std::istringstream lines(check.err);
    std::string first;
    std::getline(lines, first);
    // The whole line is compared, in the form path:line:column: error: field: message. Any change
    // of wording in kovsim, even of punctuation, therefore needs the same change in the table.
    EXPECT_EQ(first, path + ":" + positionOf(text, c.at) + ": error: " + c.field + ": " + c.message);
    // When there is no second line, getline leaves the string empty, which is just what rows
    // without an exception class expect.
    std::string second;
    std::getline(lines, second);
    // An exception line is indented by two blanks and goes on with the class name and ": [". The
    // search backwards from index 0 can match only at the very start, so it works as a test of the
    // prefix; the rest of the library's message is not compared.
    if (*c.exceptionClass == '\0') {
        EXPECT_EQ(second, "");
    } else {
        // The library's class and whole framed message.
        EXPECT_EQ(second.rfind(std::string("  ") + c.exceptionClass + ": [", 0), 0u) << second;
    }
}

// The rows go from mapping keys and mapped values to variable definitions, then to missing keys,
// duplicates and wiring. Many messages hold a corrected text worked out from the faulty one:
// "[50..100)" leaves out 100, so the inclusive form is "[50..99]", and "[0x0..0x13]" becomes
// "[0..19]", as 0x13 is 16 + 3. An empty upper end reaches 9223372036854775806, one below the
// largest number, which is why "[9223372036854775807..]" counts as upside down.
const FaultCase FAULT_CASES[] = {
    {"RangeUpsideDown", R"("[0..10]")", R"("[10..5]")", R"("[10..5]")", R"(instances[0].section.settings["[10..5]"])",
     R"(lower end 10 above upper end 5: write "[5..10]")", "kovbase::LogicException", 1},
    {"OpenUpperEndBelowTheLowerEnd", R"("[0..10]")", R"("[9223372036854775807..]")", R"("[92233)",
     R"(instances[0].section.settings["[9223372036854775807..]"])",
     R"(lower end 9223372036854775807 above 9223372036854775806, where the empty upper end reaches: write "9223372036854775807" for that number alone)",
     "kovbase::LogicException", 1},
    {"OpenLowerEndAboveTheUpperEnd", R"("[0..10]")", R"("[..-9223372036854775808]")", R"("[..-)",
     R"(instances[0].section.settings["[..-9223372036854775808]"])",
     R"(upper end -9223372036854775808 below -9223372036854775807, where the empty lower end reaches: write "-9223372036854775808" for that number alone)",
     "kovbase::LogicException", 1},
    {"KeyWithBlanks", R"("[0..10]")", R"("[0 .. 10]")", R"("[0 .. 10]")", R"(instances[0].section.settings["[0 .. 10]"])",
     R"(key "[0 .. 10]" holds blanks: write "[0..10]")", "kovbase::LogicException", 1},
    {"PlusSignInKey", R"("[0..10]")", R"("+5")", R"("+5")", R"(instances[0].section.settings["+5"])",
     R"(a plus sign is not allowed in keys: write "5")", "kovbase::LogicException", 1},
    {"CapitalDefault", R"("[0..10]")", R"("Default")", R"("Default")", R"(instances[0].section.settings["Default"])",
     R"(keys are case-sensitive: write "default")", "kovbase::LogicException", 1},
    {"ThreePoints", R"("[0..10]")", R"("[1...5]")", R"("[1...5]")", R"(instances[0].section.settings["[1...5]"])",
     R"(key "[1...5]" is neither a number ("5"), a range ("[0..10]", "[5..]") nor "default": write "[1..5]")",
     "kovbase::LogicException", 1},
    {"RangeWithoutBrackets", R"("[0..10]")", R"("1..5")", R"("1..5")", R"(instances[0].section.settings["1..5"])",
     R"(key "1..5" is neither a number ("5"), a range ("[0..10]", "[5..]") nor "default": write "[1..5]")",
     "kovbase::LogicException", 1},
    {"EmptyKey", R"("[0..10]")", R"("")", R"("": "1")", R"(instances[0].section.settings[""])",
     R"(an empty key is neither a number ("5"), a range ("[0..10]", "[5..]") nor "default")", "kovbase::LogicException",
     1},
    {"RangeWithADash", R"("[0..10]")", R"("[20-34]")", R"("[20-34]")", R"(instances[0].section.settings["[20-34]"])",
     R"(key "[20-34]" is neither a number ("5"), a range ("[0..10]", "[5..]") nor "default": a range's ends are joined by two points: write "[20..34]")",
     "kovbase::LogicException", 1},
    {"HalfOpenRange", R"("[0..10]")", R"k("[50..100)")k", R"k("[50..100)")k", R"k(instances[0].section.settings["[50..100)"])k",
     R"k(key "[50..100)" is neither a number ("5"), a range ("[0..10]", "[5..]") nor "default": ranges include both ends and are written in square brackets: write "[50..99]")k",
     "kovbase::LogicException", 1},
    {"HexadecimalRange", R"("[0..10]")", R"("[0x0..0x13]")", R"("[0x0..0x13]")",
     R"(instances[0].section.settings["[0x0..0x13]"])",
     R"(key "[0x0..0x13]" is neither a number ("5"), a range ("[0..10]", "[5..]") nor "default": keys are decimal numbers: write "[0..19]")",
     "kovbase::LogicException", 1},
    {"KeyOfTwoMinusSigns", R"("[0..10]")", R"("--5")", R"("--5")", R"(instances[0].section.settings["--5"])",
     R"(key "--5" is not a whole number: write decimal digits with an optional sign)", "kovbase::LogicException", 1},
    {"KeyBeyondTheNumberLine", R"("[0..10]")", R"("9223372036854775808")", R"("92233)",
     R"(instances[0].section.settings["9223372036854775808"])",
     "key 9223372036854775808 is beyond the range -9223372036854775808 to 9223372036854775807",
     "kovbase::LogicException", 1},
    {"ValueNoNumber", R"("[0..10]": "1")", R"("[0..10]": "abc")", R"("abc")", R"(instances[0].section.settings["[0..10]"])",
     R"(value "abc" is not a whole number: write decimal digits with an optional sign (mapped numbers are 32-bit integers))",
     "kovbase::LogicException", 1},
    {"ValueWithAFraction", R"("[0..10]": "1")", R"("[0..10]": "1.5")", R"("1.5")",
     R"(instances[0].section.settings["[0..10]"])",
     R"(value "1.5" has a fraction: write a whole number (mapped numbers are 32-bit integers))",
     "kovbase::LogicException", 1},
    {"ValueBeyondInt", R"("[0..10]": "1")", R"("[0..10]": 3000000000)", "3000000000",
     R"(instances[0].section.settings["[0..10]"])",
     "value 3000000000 is beyond the range -2147483648 to 2147483647 (mapped numbers are 32-bit integers)",
     "kovbase::LogicException", 1},
    {"EmptyValue", R"("[0..10]": "1")", R"("[0..10]": "")", R"("")", R"(instances[0].section.settings["[0..10]"])",
     R"(empty value: write a whole number, as "5" (mapped numbers are 32-bit integers))", "kovbase::LogicException", 1},
    {"DefaultNoNumber", R"("default": "9")", R"("default": "nine")", R"("nine")",
     R"(instances[0].section.settings["default"])",
     R"(value "nine" is not a whole number: write decimal digits with an optional sign (mapped numbers are 32-bit integers))",
     "kovbase::LogicException", 1},
    {"FlutterModeTwo", R"("i.fm", "type": "T_UINT", "default": "0")", R"("i.fm", "type": "T_UINT", "default": "2")",
     R"("2")", R"(instances[0].section.variables["setting.flutter.mode"].default)",
     R"(flutter mode 2 when the instance is made: the logic takes 0 (debounce) or 1 (hold); give "setting.flutter.mode" the value 0 or 1)",
     "kovhelpers::FlutterException", 1},
    {"InputNotReadable", R"("i.in", "type": "T_INT",)", R"("i.in", "type": "T_INT", "readable": false,)", "false",
     R"(instances[0].section.variables["input.value"].readable)",
     R"(the logic reads "input.value" when the instance is made, but its variable is not readable: remove "readable": false)",
     "kovbase::IsNotReadableException", 1},
    {"FlutterTimeAsText", R"("i.ft", "type": "T_UINT", "default": "0", "input": "h.time")",
     R"("i.ft", "type": "T_STRING", "default": "abc")", R"("T_STRING")",
     R"(instances[0].section.variables["setting.flutter.time"].type)",
     R"(the logic reads "setting.flutter.time" as a number when the instance is made, but its type is T_STRING: declare a number type such as T_INT)",
     "kovbase::TypeNotSupportedException", 1},
    {"ParameterReadableByOperators", R"("i.out", "type": "T_INT")",
     R"("i.out", "type": "T_INT", "flags": 1, "externalReadable": true)", "true",
     R"(instances[0].section.variables["output.value"].externalReadable)",
     R"(flags 1 mark a parameter variable, which the host's operators may not read: remove "externalReadable": true)",
     "kovbase::ArgumentException", 2},
    {"ParameterNotWritableByOperators", R"("i.out", "type": "T_INT")", R"("i.out", "type": "T_INT", "flags": 2)", "2}",
     R"(instances[0].section.variables["output.value"].flags)",
     R"(flags 2 mark a parameter variable, which must be external writable: add "externalWritable": true)",
     "kovbase::ArgumentException", 2},
    {"UnknownTypeWithADefault", R"("i.mode", "type": "T_UINT")", R"("i.mode", "type": "T_UNKNOWN", "default": "0")",
     R"("0"},
   "setting.manual.mode")",
     R"(instances[0].section.variables["setting.mode"].default)",
     R"(type T_UNKNOWN holds no value: remove "default" or declare another type)", "kovbase::TypeNotFoundException", 2},
    {"HostValueNoNumber", R"("value": "0"}, "h.time")", R"("value": "half"}, "h.time")", R"("half")",
     R"(hostVariables["h.in"].value)",
     R"("half" is not a number: T_INT takes decimal digits with an optional sign, or hexadecimal digits after "0x")",
     "kovbase::ValueLexicalCastException", 2},
    {"MissingKeys",
     R"(   "setting.mode": {"name": "i.mode", "type": "T_UINT"},
)",
     "", R"({
  "variables")", "instances[0].section",
     R"(missing key "setting.mode": a Zorvik instance needs all ten keys input.value, output.value, setting.mode, setting.manual.mode, setting.manual.value, setting.flutter.mode, setting.flutter.time, counter.flutter.value, counter.flutter.time, counter.intermediate.value; add a variable definition (or import) for it)",
     "kovbase::VariableNotFoundException", 1},
    {"HostVariableGivenTwice", R"("h.spare": {"type": "T_UINT", "value": "0"})",
     R"("h.spare": {"type": "T_UINT", "value": "0"}, "h\u002ein": {"type": "T_INT", "value": "0"})", R"("h\u002ein")",
     "hostVariables", R"(key "h.in" given twice (first at line 2, column 20))", "", 2},
    {"OutputWiredAsInput", R"("i.out", "type": "T_INT")", R"("i.out", "type": "T_INT", "input": "h\u002ein")",
     R"("h\u002ein")", R"(instances[0].section.variables["output.value"].input)",
     R"(the logic writes "output.value" in every cycle, but "input": "h.in" copies that host variable over it before each cycle (and a trace column of "h.in" would drive it instead of being checked against it): write "output": "h.in" instead)",
     "", 2},
    {"CounterWiredAsInputAndOutput", R"("i.iv", "type": "T_INT")",
     R"("i.iv", "type": "T_INT", "output": "h.in", "input": "h\u002ein")", R"("h\u002ein")",
     R"(instances[0].section.variables["counter.intermediate.value"].input)",
     R"(the logic writes "counter.intermediate.value" in every cycle, but "input": "h.in" copies that host variable over it before each cycle (and a trace column of "h.in" would drive it instead of being checked against it): remove "input")",
     "", 2},
    {"TwoOutputsToOneHostVariable",
     R"("i.fv", "type": "T_INT"},
   "counter.flutter.time": {"name": "i.fti", "type": "T_UINT"})",
     R"("i.fv", "type": "T_INT", "output": "h.in"},
   "counter.flutter.time": {"name": "i.fti", "type": "T_UINT", "output": "h\u002ein"})",
     R"("h\u002ein")", R"(instances[0].section.variables["counter.flutter.time"].output)",
     R"(host variable "h.in" is written by "counter.flutter.time" of instance "i" and already by "counter.flutter.value" of instance "i" (line 12): after each cycle one copy overwrites the other; give each output a host variable of its own)",
     "", 2},
};

// The last argument names each test after its row instead of its index, so a failure shows at once
// which configuration brought it and a single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Configurations, Fault, testing::ValuesIn(FAULT_CASES),
                         [](const testing::TestParamInfo<FaultCase>& test) { return std::string(test.param.name); });

// Has the same first six fields as FaultCase, under the same rules. There is no exception class
// and no status, because a warning prints one line only and the status depends on --strict alone.
struct WarningCase {
    const char* name;
    const char* from;
    const char* to;
    const char* at;
    const char* field;
    const char* message;
};

// A fixture of its own, since a parameterised suite has exactly one parameter type.
class Warning : public testing::TestWithParam<WarningCase> {};

// A warning does not fail the check, except with --strict.
TEST_P(Warning, IsReportedAtItsFieldAndFailsOnlyAStrictCheck)
{
    const WarningCase& c = GetParam();
    const std::string text = changed(c.from, c.to);
    const std::string path = writeFile(std::string(c.name) + ".json", text);
    const Outcome check = kovsim({"check", path});
    EXPECT_EQ(check.status, kovsim::EXIT_OK) << check.err;
    // All of standard error is compared, not just its first line, so a row must bring exactly one
    // warning; an edit that sets off a second one fails here.
    EXPECT_EQ(check.err, path + ":" + positionOf(text, c.at) + ": warning: " + c.field + ": " + c.message + "\n");
    // The line breaks on both sides make sure that the count stands on a line of its own and is
    // not the tail of a larger one, as in "11 warning".
    EXPECT_NE(check.out.find("\n1 warning\n"), std::string::npos) << check.out;
    // The same file is checked again with --strict. Only the exit status may change: the
    // diagnostic is still called a warning and its text is identical.
    const Outcome strict = kovsim({"check", "--strict", path});
    EXPECT_EQ(strict.status, kovsim::EXIT_FAILED);
    EXPECT_EQ(strict.err, check.err);
}

// The rows cover numbers the library reads differently from how they are written, keys the logic
// does not read, and starting values that lead to trouble later. For "-5" as T_UINT the value
// wraps at 32 bits: 4294967296 - 5 = 4294967291. An unread key gets a suggestion when a known one
// is close ("tme" lacks one letter of "time"); otherwise all ten known keys are listed.
// ManualModeStartsAtSevenInManualMode also sets "setting.mode" to 1, so that the manual mode is in
// use from the start.
const WarningCase WARNING_CASES[] = {
    {"NegativeForUnsigned", R"("h.spare": {"type": "T_UINT", "value": "0"})", R"("h.spare": {"type": "T_UINT", "value": "-5"})",
     R"("-5")", R"(hostVariables["h.spare"].value)",
     R"("-5" is negative for T_UINT, which has no negative numbers: the library reads it as 4294967291; write a number from 0 to 4294967295)"},
    {"Fraction", R"("i.ft", "type": "T_UINT", "default": "0")", R"("i.ft", "type": "T_UINT", "default": "0.5")",
     R"("0.5")", R"(instances[0].section.variables["setting.flutter.time"].default)",
     R"("0.5" has a fraction: the library reads it as 0; T_UINT holds whole numbers only)"},
    {"TrailingCharacters", R"("i.fm", "type": "T_UINT", "default": "0")", R"("i.fm", "type": "T_UINT", "default": "0s")",
     R"("0s")", R"(instances[0].section.variables["setting.flutter.mode"].default)",
     R"("0s" has "s" after the number: the library reads it as 0; write the number alone)"},
    {"UnreadKeyNearAKnownOne", R"("counter.intermediate.value": {"name": "i.iv", "type": "T_INT"}})",
     R"("counter.intermediate.value": {"name": "i.iv", "type": "T_INT"}, "setting.flutter.tme": {"name": "i.x", "type": "T_INT"}})",
     R"("setting.flutter.tme")", R"(instances[0].section.variables["setting.flutter.tme"])",
     R"(key "setting.flutter.tme" is not one the Zorvik logic reads; did you mean "setting.flutter.time"?)"},
    {"UnreadKeyFarFromAnyKnown", R"("counter.intermediate.value": {"name": "i.iv", "type": "T_INT"}})",
     R"("counter.intermediate.value": {"name": "i.iv", "type": "T_INT"}, "alarm.level": {"name": "i.x", "type": "T_INT"}})",
     R"("alarm.level")", R"(instances[0].section.variables["alarm.level"])",
     R"(key "alarm.level" is not one the Zorvik logic reads (it reads input.value, output.value, setting.mode, setting.manual.mode, setting.manual.value, setting.flutter.mode, setting.flutter.time, counter.flutter.value, counter.flutter.time, counter.intermediate.value))"},
    {"KeyOfTheGlobalSection", R"( "instances": [)",
     R"( "global": {"variables": {"setting.mode": {"name": "g.mode", "type": "T_UINT"}}},
 "instances": [)",
     R"("setting.mode": {"name": "g)", R"(global.variables["setting.mode"])",
     "the Zorvik logic reads no key of the global section: the variable is made but never read; move it into each "
     "instance's section"},
    {"MappingTableInTheGlobalSection", R"( "instances": [)", R"( "global": {"settings": {"[0..5]": "3"}},
 "instances": [)",
     R"("[0..5]")", R"(global.settings["[0..5]"])",
     R"(the Zorvik logic reads its mapping table from the "settings" of each instance's section; the global section's settings are ignored: move "[0..5]" into the sections of the instances that map with it)"},
    {"DefaultOfAnInputReadAtCreation", R"("i.in", "type": "T_INT", "default": "0")",
     R"("i.in", "type": "T_INT", "default": "7")", R"("7")", R"(instances[0].section.variables["input.value"].default)",
     R"(the logic reads "input.value" when instance "i" is made, before the first cycle copies its input in: it sees the default "7", not the "0" that "h.in" starts with, and the first cycles differ from a host that starts there; write "default": "0")"},
    {"ModeStartsAtTwo", R"("i.mode", "type": "T_UINT")", R"("i.mode", "type": "T_UINT", "default": "2")", R"("2")",
     R"(instances[0].section.variables["setting.mode"].default)",
     R"("setting.mode" of instance "i" starts at 2 (its default): every cycle fails with "Not known Auto/Manual mode: 2" until it is changed; give it 0 (automatic) or 1 (manual))"},
    {"ManualModeStartsAtSevenInManualMode",
     R"("i.mode", "type": "T_UINT"},
   "setting.manual.mode": {"name": "i.mm", "type": "T_UINT"})",
     R"("i.mode", "type": "T_UINT", "default": "1"},
   "setting.manual.mode": {"name": "i.mm", "type": "T_UINT", "default": "7"})",
     R"("7")", R"(instances[0].section.variables["setting.manual.mode"].default)",
     R"("setting.manual.mode" of instance "i" starts at 7 (its default): every cycle fails with "Not known Zorvik manual mode: 7" until it is changed; give it 0 (the manual value) or 1 (the manual value through the table))"},
};

// The prefix can be the same as for Fault, because GoogleTest joins it with the fixture's name:
// Configurations/Warning.
INSTANTIATE_TEST_SUITE_P(Configurations, Warning, testing::ValuesIn(WARNING_CASES),
                         [](const testing::TestParamInfo<WarningCase>& test) { return std::string(test.param.name); });

TEST(Diagnostics, EveryFaultOfAFileIsReportedInOneCheckInTheOrderOfTheFile)
{
    // Puts three faults into one settings object: a value that is no number, a range upside down
    // and a key with a plus sign. A check that stopped at the first fault would miss the other
    // two.
    std::string text = changed(R"("default": "9", "[0..10]": "1")", R"("default": "9", "[0..10]": "x", "[5..1]": "2", "+3": "4")");
    const std::string from = R"("h.spare": {"type": "T_UINT", "value": "0"})";
    // The position is used unchecked: this definition is in BASE, and the change above touched
    // only the settings.
    text.replace(text.find(from), from.size(), R"("h.spare": {"type": "T_UINT", "value": "-1"})");
    const std::string path = writeFile("many.json", text);
    const Outcome check = kovsim({"check", path});
    EXPECT_EQ(check.status, kovsim::EXIT_FAILED);
    std::vector<std::string> places;
    std::istringstream lines(check.err);
    // Collects the place and the severity of each diagnostic. The exception lines between them
    // begin with two blanks instead of the path and are passed over.
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(path + ":", 0) == 0) {
            // The inner search finds the end of the position, as the colons before line and column
            // have no blank after them; the outer one starts behind it and finds the end of the
            // severity. From "path:15:30: error: field: ..." the next line thus keeps "15:30:
            // error".
            const std::size_t severityEnd = line.find(": ", line.find(": ", path.size()) + 2);
            places.push_back(line.substr(path.size() + 1, severityEnd - path.size() - 1));
        }
    }
    EXPECT_EQ(places, (std::vector<std::string>{positionOf(text, R"("-1")") + ": warning",
                                                positionOf(text, R"("x")") + ": error",
                                                positionOf(text, R"("[5..1]")") + ": error",
                                                positionOf(text, R"("+3")") + ": error"}))
        << check.err;
}

TEST(Diagnostics, ARunStopsAtTheFaultsOfItsConfigurationAndWarnsOfItsScenario)
{
    // The same edit as the row RangeUpsideDown, now given to the run command: it must refuse the
    // configuration as check does and print nothing on standard output.
    const std::string faulty = writeFile("run-faulty.json", changed(R"("[0..10]")", R"("[10..5]")"));
    const Outcome refused = kovsim({"run", faulty});
    EXPECT_EQ(refused.status, kovsim::EXIT_FAILED);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind(faulty + ":15:"), 0u) << refused.err;

    const std::string config = writeFile("run.json", BASE);
    // The expected position 2:62 below is the opening quote of "5s", counted from 1 with the two
    // leading blanks included. Any change to the layout of this text moves it.
    const std::string scenario = writeFile("run.scenario.json", R"({"durationMs": 200,
  "changes": [{"timeMs": 100, "variable": "h.time", "value": "5s"}]})");
    const Outcome run = kovsim({"run", config, "--scenario", scenario});
    // The questionable value lies in the scenario, not in the configuration, and it is only a
    // warning: it is reported at its place in the scenario file, and the run still goes through to
    // the end.
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    EXPECT_EQ(run.err, scenario + R"(:2:62: warning: changes[0].value: "5s" has "s" after the number: the library reads it as 5; write the number alone)" "\n");
    EXPECT_NE(run.out.find("3 cycles"), std::string::npos) << run.out;
}

// Warnings beyond the number kept do not keep the instances from being made.
TEST(Diagnostics, ManyWarningsAreCountedAndTheCheckGoesOn)
{
    std::string hostVariables;
    // Each variable gives exactly one warning, "-1" for an unsigned type. Sixty of them are ten
    // more than the fifty that are shown, which is where the 10 in the note below comes from.
    for (int i = 0; i < 60; ++i) {
        hostVariables += ", \"w" + std::to_string(i) + "\": {\"type\": \"T_UINT\", \"value\": \"-1\"}";
    }
    // The text replaced is the end of the last host variable together with the end of the whole
    // object. The first brace is put back, the new members follow, each with its leading comma,
    // and "}," closes the object again.
    const std::string path = writeFile("many-warnings.json", changed(R"("value": "0"}},)", R"("value": "0"})" + hostVariables + "},"));
    const Outcome check = kovsim({"check", path});
    EXPECT_EQ(check.status, kovsim::EXIT_OK) << check.err;
    EXPECT_NE(check.out.find(": 1 instance of Zorvik 0.6.15.1457 created: i\n"), std::string::npos) << check.out;
    // The summary on standard output counts all 60 warnings, including the ten that standard error
    // leaves out.
    EXPECT_NE(check.out.find("\n60 warnings\n"), std::string::npos);
    // The note names the file without line or column, because it stands for no single place.
    EXPECT_NE(check.err.find(path + ": note: 10 more diagnostics not shown (50 shown)\n"), std::string::npos)
        << check.err;
}

// The diagnostics kept are the first of the file, whatever order the checks
// find them in: host variables are checked in name order, here the reverse
// of the file's.
TEST(Diagnostics, TheDiagnosticsKeptAreTheFirstInTheFile)
{
    std::string hostVariables;
    for (int i = 59; i >= 0; --i) {
        hostVariables += ",\n  \"w" + std::to_string(i) + "\": {\"type\": \"T_UINT\", \"value\": \"-1\"}";
    }
    const std::string text = changed(R"("value": "0"}},)", R"("value": "0"})" + hostVariables + "},");
    const std::string path = writeFile("first-in-file.json", text);
    const Outcome check = kovsim({"check", path});
    EXPECT_EQ(check.status, kovsim::EXIT_OK) << check.err;
    std::vector<std::string> places;
    std::istringstream lines(check.err);
    for (std::string line; std::getline(lines, line);) {
        // The note about diagnostics not shown also begins with the path, so the severity is
        // checked as well to keep it out of the list.
        if (line.rfind(path + ":", 0) == 0 && line.find(": warning: ") != std::string::npos) {
            places.push_back(line.substr(path.size() + 1, line.find(": warning: ") - path.size() - 1));
        }
    }
    // Each host variable is on a line of its own: the lines of w59 to w10.
    std::vector<std::string> expected;
    for (int i = 59; i >= 10; --i) {
        // The closing quote is part of the search, so that "w5" cannot match inside "w59". This
        // finds the name, whereas the warning points at the value further along the line, which is
        // why only the line numbers are compared.
        const std::string at = positionOf(text, "\"w" + std::to_string(i) + "\"");
        expected.push_back(at.substr(0, at.find(':')));
    }
    std::vector<std::string> lineNumbers;
    for (const std::string& place : places) {
        lineNumbers.push_back(place.substr(0, place.find(':')));
    }
    // Compares number, order and lines together: a missing, additional or misplaced warning fails
    // the test.
    EXPECT_EQ(lineNumbers, expected) << check.err;
    EXPECT_NE(check.err.find(path + ": note: 10 more diagnostics not shown (50 shown)\n"), std::string::npos)
        << check.err;
}

// One number text read as one type, with the warning it must bring; no configuration file is
// involved.
struct LenientCase {
    const char* type;
    const char* text;
    const char* warning; // empty: none
};

TEST(NumberText, WarnsWhereTheLibraryReadsOtherwiseThanWritten)
{
    // The readings can be traced: "1e3" stops at the letter and gives 1, and "0x1fz" gives 0x1f =
    // 31. " 0x10" gives 0, since the blank keeps the prefix from being recognised and reading
    // stops at "x". Numbers too large end at the limit of the type, so 5000000000 becomes
    // 4294967295, while negative ones wrap for unsigned types. "0xffffffff" is silent for T_INT
    // although it exceeds 2147483647, because hexadecimal digits are measured by the 32 bits of
    // the type.
    const LenientCase cases[] = {
        {"T_UINT", "-5", R"("-5" is negative for T_UINT, which has no negative numbers: the library reads it as 4294967291; write a number from 0 to 4294967295)"},
        {"T_ULONGLONG", "-1", R"("-1" is negative for T_ULONGLONG, which has no negative numbers: the library reads it as 18446744073709551615; write a number from 0 to 18446744073709551615)"},
        {"T_UINT", "0.5", R"("0.5" has a fraction: the library reads it as 0; T_UINT holds whole numbers only)"},
        {"T_INT", "12abc", R"("12abc" has "abc" after the number: the library reads it as 12; write the number alone)"},
        {"T_UINT", "1e3", R"("1e3" has "e3" after the number: the library reads it as 1; write the number alone)"},
        {"T_UINTHEX", "2A", R"("2A" has "A" after the number: the library reads it as 2; hexadecimal needs the prefix "0x": write "0x2A")"},
        {"T_INT", " 0x10", R"(" 0x10" has "x10" after the number: the library reads it as 0; the prefix "0x" counts only at the very start of the text)"},
        {"T_UINTHEX", "0x1fz", R"("0x1fz" has "z" after the number: the library reads it as 31; write the number alone)"},
        {"T_UINT", "5000000000", R"("5000000000" is beyond the range of T_UINT (0 to 4294967295): the library reads it as 4294967295)"},
        {"T_INT", "2147483648", R"("2147483648" is beyond the range of T_INT (-2147483648 to 2147483647): the library reads it as 2147483647)"},
        {"T_INT", "-2147483649", R"("-2147483649" is beyond the range of T_INT (-2147483648 to 2147483647): the library reads it as -2147483648)"},
        {"T_LONGLONG", "9223372036854775808", R"("9223372036854775808" is beyond the range of T_LONGLONG (-9223372036854775808 to 9223372036854775807): the library reads it as 9223372036854775807)"},
        {"T_UINT", "0x1ffffffff", R"("0x1ffffffff" is beyond the 32 bits of T_UINT: the library reads it as 4294967295)"},
        // Read as written: nothing to say.
        {"T_INT", "-5", ""}, {"T_UINT", "+5", ""}, {"T_UINT", " 7", ""}, {"T_UINT", "-0", ""},
        {"T_INT", "0xffffffff", ""}, {"T_ULONGLONGHEX", "0x00000000000000ff", ""},
        {"T_LONGLONG", "-9223372036854775808", ""}, {"T_ULONGLONG", "18446744073709551615", ""},
        // Not numbers, or refused (an error of its own).
        {"T_STRING", "-5", ""}, {"T_UINT", "abc", ""}, {"T_UINT", "", ""},
    };
    for (const LenientCase& c : cases) {
        // No warning is returned as an empty optional, which value_or turns into the empty text
        // that the silent rows hold.
        const std::optional<std::string> warning = kovsim::lenientNumberWarning(c.type, c.text);
        EXPECT_EQ(warning.value_or(""), c.warning) << c.type << " " << c.text;
    }
}

TEST(NameSuggestion, OffersTheNearestNameOnlyForASlip)
{
    // The first two names differ only in their last part, so a suggestion has to pick the nearer
    // one and not just any that shares a long beginning.
    const std::vector<std::string> keys = {"setting.flutter.time", "setting.flutter.mode", "input.value"};
    EXPECT_EQ(kovsim::nearestName("setting.flutter.tme", keys), std::optional<std::string>("setting.flutter.time"));
    EXPECT_EQ(kovsim::nearestName("inptu.value", keys), std::optional<std::string>("input.value")); // a swap is one slip
    // "kind" is three changed letters away from "time" and four away from "mode", too much for a
    // slip although the rest of the name agrees. The next call shows that passing true as the last
    // argument lets even the name at four changes through.
    EXPECT_EQ(kovsim::nearestName("setting.flutter.kind", keys), std::nullopt);
    EXPECT_EQ(kovsim::nearestName("setting.flutter.kind", {"setting.flutter.mode"}, true),
              std::optional<std::string>("setting.flutter.mode"));
    EXPECT_EQ(kovsim::nearestName("input.value", keys), std::nullopt); // the name itself is no suggestion
    // From an empty text each letter has to be inserted, so the distance is the length of the
    // other text.
    EXPECT_EQ(kovsim::editDistance("", "abc"), 3u);
    // Two neighbouring letters swapped count as one step, where insertions, deletions and
    // substitutions alone would need two. The suggestion for "inptu.value" above rests on this.
    EXPECT_EQ(kovsim::editDistance("ab", "ba"), 1u);
}

} // namespace
