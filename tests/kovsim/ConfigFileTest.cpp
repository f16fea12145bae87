/*
 * Checks how kovsim reads a configuration, from the shipped examples to texts broken on purpose.
 * Text goes in as a SourceText named cfg.json, or from disk through readConfig, and comes back as
 * a ConfigFile whose values and positions are compared. parseConfig is used in two forms: one
 * throws the first fault as a FileError, the other collects faults in a Diagnostics and returns an
 * optional result; the broken cases go through both, which must agree. Those cases edit the shared
 * valid text BASE, so a change to its layout shifts the lines and columns they expect.
 */
#include <string>

#include <gtest/gtest.h>

#include "Zorvik/Keys.hpp"
#include "CaseName.hpp"

#include "kovsim/ConfigFile.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/Scenario.hpp"

namespace {

using kovsim::ConfigFile;
using kovsim::FileError;
using kovsim::parseConfig;
using kovsim::SourceText;

// The slash is added here, so name is a bare file name such as tank-level.json.
std::string examplePath(const std::string& name)
{
    return std::string(KOVSIM_EXAMPLES_DIR) + "/" + name;
}

// The examples are the documentation users copy from: they must read, bind all
// ten keys of the Zorvik logic to host variables, and fit their scenarios.
struct ExampleCase {
    const char* config;
    const char* scenario;
    // Together with instance this makes the prefix expected of each bound name: TankLevel and tank
    // put "TankLevel.tank." before the key.
    const char* logicName;
    const char* instance;
    // Entries expected in the settings of the single instance, so a setting added to or dropped
    // from an example has to be matched here.
    std::size_t settings;
};

class Example : public testing::TestWithParam<ExampleCase> {};

// Follows each key from the logic to the host: the binding in the section, the variable
// definition, then the host variable it is wired to. An example that cannot be read fails the test
// through the exception it raises.
TEST_P(Example, ReadsWithEveryKeyBoundAndItsScenarioFits)
{
    const ExampleCase& c = GetParam();
    const ConfigFile config = kovsim::readConfig(examplePath(c.config));
    EXPECT_EQ(config.header.type, "Zorvik");
    EXPECT_EQ(config.header.version, "0.6.15.1457");
    EXPECT_EQ(config.header.name, c.logicName);
    EXPECT_FALSE(config.header.qualifier);
    // Fatal, because the next line takes the first instance without asking whether there is one.
    ASSERT_EQ(config.instances.size(), 1u);
    const kovsim::InstanceSpec& instance = config.instances[0];
    EXPECT_EQ(instance.name, c.instance);
    EXPECT_EQ(instance.section.settings.size(), c.settings);
    for (const char* key : zorvik::ALL_KEYS) {
        const auto name = kovsim::boundVariableName(instance.section, key);
        ASSERT_TRUE(name) << key;
        EXPECT_EQ(*name, std::string(c.logicName) + "." + c.instance + "." + key);
        // at() throws for a key that is bound only through an import, so the examples have to
        // define each key among the section's own variables.
        const kovsim::VariableDefinitionSpec& definition = instance.section.variables.at(key);
        // A definition wired both ways is followed through its input; the output counts only where
        // there is no input.
        const std::optional<std::string>& wire = definition.input ? definition.input : definition.output;
        ASSERT_TRUE(wire) << key << " is wired to no host variable";
        // Stricter than the reader, whose error text also allows an input to name another variable
        // definition of the file: in the examples the wire has to end at a host variable.
        EXPECT_EQ(config.hostVariables.count(*wire), 1u) << *wire;
    }
    const kovsim::Scenario scenario = kovsim::readScenario(examplePath(c.scenario));
    EXPECT_NO_THROW(kovsim::checkScenarioVariables(scenario, config));
    // A scenario without changes would give the check above little to compare.
    EXPECT_FALSE(scenario.changes.empty());
}

// GoogleTest accepts only letters, digits and underscores in the name of a parameter, and the
// config names contain a hyphen and a dot, so they go through caseName first.
INSTANTIATE_TEST_SUITE_P(Examples, Example,
                         testing::Values(ExampleCase{"tank-level.json", "tank-level.scenario.json", "TankLevel",
                                                     "tank", 6},
                                         ExampleCase{"booster-pumps.json", "booster-pumps.scenario.json",
                                                     "BoosterPumps", "station", 4}),
                         [](const auto& test) { return kovtest::caseName(test.param.config); });

TEST(ConfigFile, ReadsEveryFieldOfADefinition)
{
    // The values are spread so that a mix-up shows: the two plain access rights are false and the
    // two external ones true, input and output name different variables, and numbers come both as
    // JSON integers and as text.
    const ConfigFile config = parseConfig(SourceText("cfg.json", R"({
  "header": {"type": "Zorvik", "version": "0.6.15.1457", "name": "L", "qualifier": ""},
  "hostVariables": {"in": {"type": "T_UINTHEX"}, "out": {"type": "T_INT", "value": -3}},
  "global": {"alerts": {"a.1": "tank overflow"}},
  "instances": [{"name": "i", "section": {
    "variables": {"k": {"name": "L.i.k", "type": "T_UINTHEX", "readable": false, "writable": false,
                        "externalReadable": true, "externalWritable": true, "default": "0x10", "min": 1,
                        "max": "0xFF", "flags": 4294967295, "input": "in", "output": "out", "tag": "t"}},
    "importVariableGroups": {"g": {"k": {"name": "in", "tag": "u"}}},
    "settings": {"[0..10]": 1, "default": "+7"}
  }}]
})"));
    // A qualifier that stands in the file is a set optional, in contrast to the unset one the
    // examples expect.
    EXPECT_EQ(config.header.qualifier, std::optional<std::string>(""));
    // Without a value in the file the optional stays unset; no zero is filled in for the type.
    EXPECT_FALSE(config.hostVariables.at("in").value);
    // An integer is held as text, so the JSON number -3 becomes "-3".
    EXPECT_EQ(config.hostVariables.at("out").value, std::optional<std::string>("-3"));
    EXPECT_EQ(config.global.alerts.at("a.1"), "tank overflow");
    const kovsim::SectionSpec& section = config.instances.at(0).section;
    const kovsim::VariableDefinitionSpec& k = section.variables.at("k");
    EXPECT_EQ(k.name, "L.i.k");
    EXPECT_EQ(k.type, "T_UINTHEX");
    EXPECT_FALSE(k.readable);
    EXPECT_FALSE(k.writable);
    EXPECT_TRUE(k.externalReadable);
    EXPECT_TRUE(k.externalWritable);
    // Text is kept as written: 0x10 is not turned into 16, nor "+7" into 7 among the settings
    // below.
    EXPECT_EQ(k.defaultValue, std::optional<std::string>("0x10"));
    EXPECT_EQ(k.minValue, std::optional<std::string>("1"));
    EXPECT_EQ(k.maxValue, std::optional<std::string>("0xFF"));
    // The largest number the field takes, 2 to the power 32 less 1; the case NegativeFlags covers
    // the other end of the range.
    EXPECT_EQ(k.flags, 4294967295u);
    EXPECT_EQ(k.input, std::optional<std::string>("in"));
    EXPECT_EQ(k.output, std::optional<std::string>("out"));
    EXPECT_EQ(k.tag, std::optional<std::string>("t"));
    // Array places count from 0 and map keys stand quoted in brackets, the same form in which the
    // error messages name a field.
    EXPECT_EQ(k.origin.path, "instances[0].section.variables[\"k\"]");
    EXPECT_EQ(k.origin.position.line, 6u);
    EXPECT_EQ(k.origin.position.column, 24u);
    EXPECT_EQ(section.importVariableGroups.at("g").at("k").tag, std::optional<std::string>("u"));
    // The range is not expanded at this stage: the setting is found under the exact spelling of
    // its key.
    EXPECT_EQ(section.settings.at("[0..10]"), "1");
    EXPECT_EQ(section.settings.at("default"), "+7");
    // The grouped import is bound last, so it wins the key.
    EXPECT_EQ(kovsim::boundVariableName(section, "k"), std::optional<std::string>("in"));
    // A key that nothing binds gives an unset optional, not an exception.
    EXPECT_FALSE(kovsim::boundVariableName(section, "nothing"));
}

// A small valid configuration; each case below breaks it in one place.
const char* const BASE = R"({
  "header": {"type": "Zorvik", "version": "0.6.15.1457", "name": "L"},
  "hostVariables": {"in": {"type": "T_INT", "value": "0"}},
  "instances": [
    {"name": "i", "section": {
      "variables": {
        "input.value": {"name": "L.i.input", "type": "T_INT", "input": "in"}
      },
      "settings": {"default": "7"}
    }}
  ]
})";

struct BrokenCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    const char* from; // replaced in BASE; empty: `to` is the whole file
    const char* to;
    // The whole of what(), with file, line and column in front, compared character by character.
    const char* message;
};

class BrokenConfig : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenConfig, NamesFilePositionFieldAndProblem)
{
    const BrokenCase& c = GetParam();
    std::string text = c.to;
    if (*c.from != '\0') {
        text = BASE;
        const std::size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::string(c.from).size(), c.to);
    }
    // Only a FileError is caught, so an exception of another type fails the test as well.
    try {
        parseConfig(SourceText("cfg.json", text));
        // FAIL returns from the test, so the second half does not run on a text that raised no
        // error.
        FAIL() << "no error for:\n" << text;
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
    // Read for all its faults, the file reports this one first.
    kovsim::Diagnostics diagnostics;
    parseConfig(SourceText("cfg.json", text), diagnostics);
    ASSERT_FALSE(diagnostics.kept().empty());
    std::string line = kovsim::formatDiagnostic(diagnostics.kept()[0]);
    // The formatted line carries the severity between position and field, which what() does not.
    // Cutting the seven characters of "error: " brings both to the same form. The words "syntax
    // error while" are not matched, since no colon follows them.
    const std::size_t severity = line.find("error: ");
    ASSERT_NE(severity, std::string::npos) << line;
    line.erase(severity, 7);
    // formatDiagnostic ends its line itself, hence the newline added to the expected text.
    EXPECT_EQ(line, std::string(c.message) + "\n");
}

const BrokenCase BROKEN_CASES[] = {
    {"EmptyFile", "", "",
     "cfg.json:1:1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
    {"TrailingComma", R"({"default": "7"})", R"({"default": "7",})",
     "cfg.json:9:35: syntax error while parsing object key - unexpected '}'; expected string literal"},
    {"BadByteInText", R"("name": "L")", "\"name\": \"L\xff\"",
     "cfg.json:2:68: syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read: "
     "'\"L\\xff'"},
    {"MissingCommaBetweenMembers", R"("name": "L"},)", R"("name": "L"})",
     "cfg.json:2:70: syntax error while parsing object - unexpected string literal; expected '}': a comma is "
     "missing here, before the next member at line 3, column 3"},
    {"MissingCommaBetweenElements", R"({"default": "7"}
    }})", R"({"default": "7"}
    }}
    {"name": "j"})",
     "cfg.json:10:7: syntax error while parsing array - unexpected '{'; expected ']': a comma is missing here, "
     "before the next element at line 11, column 5"},
    {"LineComment", R"(  "instances": [)", R"(  // the one instance
  "instances": [)",
     "cfg.json:4:3: JSON has no comments: put the text in a \"comment\" field instead"},
    {"BlockComment", R"("type": "T_INT", "input")", R"("type": /* signed */ "T_INT", "input")",
     "cfg.json:7:54: JSON has no comments: put the text in a \"comment\" field instead"},
    {"NumberTooLarge", R"("value": "0")", R"("value": "1e999", "x": 1e999)",
     "cfg.json:3:68: number 1e999 is too large"},
    {"TopLevelArray", "", "\n  []", "cfg.json:2:3: top level: expected an object, found an array"},
    {"MissingHeader", R"("header": {"type": "Zorvik", "version": "0.6.15.1457", "name": "L"},)", "",
     "cfg.json:1:1: header: required field is missing"},
    {"UnknownTopLevelField", R"("instances": [)", R"("instance": [)",
     "cfg.json:4:3: instance: unknown field; did you mean \"instances\"? (known fields: comment, header, hostVariables, global, instances, columns)"},
    {"VersionAsNumber", R"("0.6.15.1457")", "0.6", "cfg.json:2:43: header.version: expected a text, found a number "
                                                    "with a fraction or exponent"},
    {"QualifierNull", R"("name": "L"})", R"("name": "L", "qualifier": null})",
     "cfg.json:2:84: header.qualifier: expected a text, found null"},
    {"UnknownType", R"("type": "T_INT", "input")", R"("type": "T_FLOAT", "input")",
     "cfg.json:7:54: instances[0].section.variables[\"input.value\"].type: unknown type \"T_FLOAT\" (types: T_INT, "
     "T_UINT, T_UINTHEX, T_LONGLONG, T_ULONGLONG, T_ULONGLONGHEX, T_STRING, T_ALERT, T_UNKNOWN)"},
    {"TypeInLowerCase", R"("type": "T_INT", "input")", R"("type": "t_int", "input")",
     "cfg.json:7:54: instances[0].section.variables[\"input.value\"].type: unknown type \"t_int\": type names are "
     "upper case: write \"T_INT\""},
    {"UnknownDefinitionField", R"("input": "in")", R"("inptu": "in")",
     "cfg.json:7:63: instances[0].section.variables[\"input.value\"].inptu: unknown field; did you mean \"input\"? (known fields: comment, "
     "name, type, readable, writable, externalReadable, externalWritable, default, min, max, flags, input, output, "
     "tag)"},
    {"MissingDefinitionName", R"("name": "L.i.input", )", "",
     "cfg.json:7:24: instances[0].section.variables[\"input.value\"].name: required field is missing"},
    {"AccessRightAsText", R"("input": "in")", R"("input": "in", "readable": "yes")",
     "cfg.json:7:90: instances[0].section.variables[\"input.value\"].readable: expected true or false, found a "
     "text"},
    {"DefaultWithFraction", R"("input": "in")", R"("input": "in", "default": 1.5)",
     "cfg.json:7:89: instances[0].section.variables[\"input.value\"].default: expected a text or an integer, found "
     "a number with a fraction or exponent"},
    {"NegativeFlags", R"("input": "in")", R"("input": "in", "flags": -1)",
     "cfg.json:7:87: instances[0].section.variables[\"input.value\"].flags: expected an integer from 0 to "
     "4294967295, found -1"},
    {"InputNamesNoVariable", R"("input": "in")", R"("input": "ni")",
     "cfg.json:7:72: instances[0].section.variables[\"input.value\"].input: no variable named \"ni\"; did you mean \"in\"? (name a host "
     "variable or a variable definition of this file)"},
    {"ImportNamesNoVariable", R"("settings")", R"("importVariables": {"k": {"name": "nowhere"}}, "settings")",
     "cfg.json:9:41: instances[0].section.importVariables[\"k\"].name: no variable named \"nowhere\" (name a host "
     "variable or a variable definition of this file)"},
    {"DefinitionNamedAsHostVariable", R"("L.i.input")", R"("in")",
     "cfg.json:7:33: instances[0].section.variables[\"input.value\"].name: variable name \"in\" is already used by "
     "hostVariables[\"in\"]"},
    {"TwoDefinitionsOfOneName", R"("settings")",
     R"("remoteVariables": {"x": {"name": "L.i.input", "type": "T_INT"}}, "settings")",
     "cfg.json:9:41: instances[0].section.remoteVariables[\"x\"].name: variable name \"L.i.input\" is already used "
     "by instances[0].section.variables[\"input.value\"]"},
    {"SettingGivenTwice", R"({"default": "7"})", R"({"5": "1", "default": "7", "5": "2"})",
     "cfg.json:9:46: instances[0].section.settings: key \"5\" given twice (first at line 9, column 20)"},
    {"SettingValueNull", R"({"default": "7"})", R"({"default": null})",
     "cfg.json:9:31: instances[0].section.settings[\"default\"]: expected a text or an integer, found null"},
    {"KeyWithQuoteAndNewline", R"("input.value": {"name")", R"("a\"b\n": 5, "input.value": {"name")",
     "cfg.json:7:19: instances[0].section.variables[\"a\\\"b\\n\"]: expected an object, found an integer"},
    {"ColumnsCountCharacters", R"({"in": {"type": "T_INT", "value": "0"}})",
     R"({"Füllstand→": {"type": "T_INT", "value": true}})",
     "cfg.json:3:62: hostVariables[\"Füllstand→\"].value: expected a text or an integer, found true"},
    {"InstancesAsObject", "", R"({"header": {"type": "Zorvik", "version": "1.0", "name": "L"}, "instances": {}})",
     "cfg.json:1:76: instances: expected an array, found an object"},
    {"SecondInstanceOfOneName", R"(}}
  ])", R"(}}, {"name": "i"}
  ])",
     "cfg.json:10:18: instances[1].name: instance name \"i\" is already used by instances[0]"},
    {"InstanceWithoutName", R"("name": "i", )", "", "cfg.json:5:5: instances[0].name: required field is missing"},
};

// Each row can be run alone by its name, as in
// Fields/BrokenConfig.NamesFilePositionFieldAndProblem/EmptyFile.
INSTANTIATE_TEST_SUITE_P(Fields, BrokenConfig, testing::ValuesIn(BROKEN_CASES),
                         [](const testing::TestParamInfo<BrokenCase>& test) { return std::string(test.param.name); });

TEST(ConfigFile, EveryFaultOfAFileIsReportedAtItsPlaceInFileOrder)
{
    std::string text = BASE;
    // A failed ASSERT_NE returns from the lambda only, so the test goes on with that edit left out
    // and the list of faults compared below comes out wrong too.
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace(R"("name": "L"})", R"("name": "L", "descripton": "x"})");
    // One edit, two faults: an unknown type for "in", and a new variable "b" whose value is fine
    // but whose type is missing. The second is placed at the opening brace of "b", column 69.
    replace(R"({"type": "T_INT", "value": "0"})", R"({"type": "T_INTEGER", "value": "0"}, "b": {"value": 1})");
    replace(R"("input": "in")", R"("input": "in", "readable": 1)");
    replace(R"({"default": "7"})", R"({"default": "7", "5": null, "6": "2"})");
    kovsim::Diagnostics diagnostics;
    const std::optional<ConfigFile> config = parseConfig(SourceText("cfg.json", text), diagnostics);
    std::vector<std::string> found;
    for (const kovsim::Diagnostic& d : diagnostics.kept()) {
        EXPECT_EQ(d.severity, kovsim::Severity::ERROR);
        found.push_back(std::to_string(d.position->line) + ":" + std::to_string(d.position->column) + " " + d.field);
    }
    // The definition's input does not appear here: "in" still counts as a known host variable
    // although its type is wrong, so one fault does not bring on another.
    EXPECT_EQ(found, (std::vector<std::string>{
                         "2:71 header.descripton",
                         "3:36 hostVariables[\"in\"].type",
                         "3:69 hostVariables[\"b\"].type",
                         "7:90 instances[0].section.variables[\"input.value\"].readable",
                         "9:41 instances[0].section.settings[\"5\"]",
                     }));
    // What could be read is there: the valid setting beside the faulty one.
    ASSERT_TRUE(config);
    EXPECT_EQ(config->instances.at(0).section.settings.count("6"), 1u);
    // The setting with null is left out of the map, not stored with an empty text.
    EXPECT_EQ(config->instances.at(0).section.settings.count("5"), 0u);
}

// A misspelt required field is one fault, not also a missing field.
TEST(ConfigFile, AMisspeltRequiredFieldIsNotAlsoMissing)
{
    kovsim::Diagnostics diagnostics;
    parseConfig(SourceText("cfg.json", R"({"header": {"type": "Zorvik", "versoin": "1", "name": "L"}, "instance": []})"),
                diagnostics);
    // Reporting header.version and instances as missing too would make four. The check is fatal
    // because both entries are indexed next.
    ASSERT_EQ(diagnostics.kept().size(), 2u);
    // The top-level field comes first although header.versoin stands earlier in the text, so
    // kept() is not sorted by position here.
    EXPECT_EQ(diagnostics.kept()[0].field, "instance");
    EXPECT_EQ(diagnostics.kept()[1].field, "header.versoin");
}

TEST(ConfigFile, AFileBrokenThroughoutKeepsTheFirstFaultsAndCountsTheRest)
{
    std::string hostVariables;
    for (int i = 0; i < 80; ++i) {
        // Each variable has exactly one fault, its unknown type, so 80 variables make 80 errors.
        // The first gets no comma in front, which keeps the text valid JSON.
        hostVariables += std::string(i == 0 ? "" : ", ") + "\"v" + std::to_string(i) + "\": {\"type\": \"T_FLOAT\"}";
    }
    kovsim::Diagnostics diagnostics;
    parseConfig(SourceText("cfg.json", R"({"header": {"type": "Zorvik", "version": "0.6.15.1457", "name": "L"},
  "hostVariables": {)" + hostVariables + R"(}, "instances": []})"),
                diagnostics);
    // Counting goes on after the list is full. The test needs MAX_KEPT below 80 to show this; with
    // a limit above 80 the unsigned subtraction further down would wrap.
    EXPECT_EQ(diagnostics.errors(), 80u);
    EXPECT_EQ(diagnostics.kept().size(), kovsim::Diagnostics::MAX_KEPT);
    EXPECT_EQ(diagnostics.omitted(), 80u - kovsim::Diagnostics::MAX_KEPT);
}

TEST(ConfigFile, FileThatCannotBeReadIsNamed)
{
    try {
        // The path must not exist where the test runs; the end of the expected message is the
        // system's wording for a missing file.
        kovsim::readConfig("/nonexistent/kovsim.json");
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "/nonexistent/kovsim.json: cannot open: No such file or directory");
        // No text was read, so there is no position, and the message goes from the path straight
        // to the problem.
        EXPECT_FALSE(e.position());
    }
}

} // namespace
