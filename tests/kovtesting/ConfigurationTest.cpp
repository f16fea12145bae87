// kov::testing configurations: built in code, with the names and defaults of
// kovsim's files, and read from kovsim's configuration files by kovsim's reader.

#include <string>
#include <vector>

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include "../kovbase/ExpectFramed.hpp"
#include "kovbase/Type.hpp"
#include "kovbase/Variant.hpp"
#include "kovtesting/Configuration.hpp"

namespace {

using kovtesting::Configuration;
using kovtesting::ConfigurationError;
using kovtesting::Definition;
using LogicConfig = kovbase::kovlogic::LogicConfig;

// The message of the ConfigurationError `build` throws.
template <class Build>
std::string errorOf(Build build)
{
    // Catches ConfigurationError alone; an exception of another class leaves the helper and gtest
    // fails the test with it.
    try {
        build();
    } catch (const ConfigurationError& error) {
        return error.what();
    }
    // Reached when build returns without throwing. ADD_FAILURE records the failure and goes on,
    // which a function returning a string needs: the FAIL and ASSERT macros return void. The empty
    // string then also differs from the messages the callers expect.
    ADD_FAILURE() << "no ConfigurationError";
    return {};
}

TEST(ConfigurationInCode, DefinitionsTakeKovsimsDefaultsAndNamesFromLogicInstanceAndKey)
{
    // The third argument starts the default variable names: logic, instance and key give
    // "Pumps.pump1.input.value" below, while a global variable has no instance part and becomes
    // "Pumps.shared.limit". A name given with name(), such as "pump.out", replaces the whole of
    // it.
    Configuration config("Relay", "1.2.0.0", "Pumps");
    config.instance("pump1")
        .variable("input.value", Definition("T_INT").initial(7).input("tank.level"))
        .variable("output.value", Definition("T_UINT").name("pump.out").output("pump.contactor").externalReadable(true))
        .setting("gain", "2")
        .alert("high", "too high");
    // A Definition without a type is a T_LONGLONG, as checked below, so the texts "0" and "100"
    // are read into long long variants.
    config.global().variable("shared.limit", Definition().initial("50").min("0").max("100"));

    const LogicConfig& records = config.records();
    EXPECT_EQ(records.header.type, "Relay");
    EXPECT_EQ(records.header.version, "1.2.0.0");
    EXPECT_EQ(records.header.name, "Pumps");
    EXPECT_FALSE(records.header.qualifier);
    // An ASSERT, since the next line indexes the vector and would read past its end if no instance
    // had been made.
    ASSERT_EQ(records.instances.size(), 1u);
    const LogicConfig::ConfigSection& section = records.instances[0].section;

    const LogicConfig::VariableDefinition& input = section.variables.at("input.value");
    EXPECT_EQ(input.info.name, "Pumps.pump1.input.value");
    EXPECT_EQ(input.info.type, kovbase::T_INT);
    EXPECT_TRUE(input.info.readable);
    EXPECT_TRUE(input.info.writable);
    EXPECT_FALSE(input.info.externalReadable);
    EXPECT_FALSE(input.info.externalWritable);
    // The expected variant is made from the C++ type that goes with the variable's: int for T_INT
    // here, long long for the T_LONGLONG limits further down.
    EXPECT_TRUE(input.info.defaultValue == kovbase::OptionalVariantValue(kovbase::Variant(7)));
    EXPECT_EQ(input.input, boost::optional<std::string>("tank.level"));
    EXPECT_FALSE(input.output);

    const LogicConfig::VariableDefinition& output = section.variables.at("output.value");
    EXPECT_EQ(output.info.name, "pump.out");
    EXPECT_EQ(output.info.type, kovbase::T_UINT);
    EXPECT_TRUE(output.info.externalReadable);
    EXPECT_FALSE(output.info.defaultValue) << "no default: the host starts at the type's zero value";
    EXPECT_EQ(output.output, boost::optional<std::string>("pump.contactor"));

    EXPECT_EQ(section.settings, (LogicConfig::Settings{{"gain", "2"}}));
    EXPECT_EQ(section.alerts.at("high"), "too high");

    const LogicConfig::VariableDefinition& shared = records.section.variables.at("shared.limit");
    EXPECT_EQ(shared.info.name, "Pumps.shared.limit");
    EXPECT_EQ(shared.info.type, kovbase::T_LONGLONG);
    EXPECT_TRUE(shared.info.minValue == kovbase::OptionalVariantValue(kovbase::Variant(0LL)));
    EXPECT_TRUE(shared.info.maxValue == kovbase::OptionalVariantValue(kovbase::Variant(100LL)));
}

TEST(ConfigurationInCode, InstancesKeepTheirOrderAndAreFoundAgainByName)
{
    Configuration config("Relay", "1.2.0.0", "Pumps");
    const std::vector<std::string> keys = {"input.value", "output.value"};
    // One definition serves both keys, so its own name has to be dropped: kept, it would give two
    // variables the same name.
    config.instance("b").variables(keys, Definition("T_INT").name("ignored"));
    config.instance("a").variable("input.value");
    // The second call for "b" has to find the section made two lines above. The setting lands
    // beside its two variables, and the instances stay at two, with "b" still ahead of "a".
    config.instance("b").setting("gain", "3");
    config.qualifier("special");

    const LogicConfig& records = config.records();
    ASSERT_EQ(records.instances.size(), 2u);
    EXPECT_EQ(records.instances[0].name, "b");
    EXPECT_EQ(records.instances[1].name, "a");
    EXPECT_EQ(records.instances[0].section.variables.at("output.value").info.name, "Pumps.b.output.value")
        << "variables() names each variable after its key";
    EXPECT_EQ(records.instances[0].section.settings.at("gain"), "3");
    EXPECT_EQ(records.header.qualifier, boost::optional<std::string>("special"));
    EXPECT_EQ(config.instance("a").instanceName(), "a");
    EXPECT_EQ(config.global().instanceName(), "");
}

TEST(ConfigurationInCode, WithoutRemovesEveryBindingOfAKey)
{
    Configuration config("Relay", "1.2.0.0", "Pumps");
    // pump is an object of its own, yet what is added and removed through it is read back from
    // config.records() below: it works on the configuration's section, not on a copy.
    auto pump = config.instance("pump1");
    pump.variable("input.value").remoteVariable("input.value").importVariable("input.value", "tank.level");
    // Groups are maps within a map, filled here directly in the records. without() must therefore
    // look inside the groups as well as in the three plain maps.
    pump.records().variableGroups["g"].emplace("input.value", Definition().toRecord("grouped"));
    pump.variable("output.value");
    pump.without("input.value");

    const LogicConfig::ConfigSection& section = config.records().instances[0].section;
    EXPECT_EQ(section.variables.count("input.value"), 0u);
    EXPECT_EQ(section.remoteVariables.count("input.value"), 0u);
    EXPECT_EQ(section.importVariables.count("input.value"), 0u);
    // at() throws if the group itself is gone, so this also checks that without() takes out the
    // entry alone and leaves the group, even when it is empty.
    EXPECT_EQ(section.variableGroups.at("g").count("input.value"), 0u);
    EXPECT_EQ(section.variables.count("output.value"), 1u);
}

TEST(ConfigurationInCode, RefusedDescriptionsAndRepeatedHostVariablesAreErrors)
{
    Configuration config("Relay", "1.2.0.0", "Pumps");
    // The type's name is refused by variable(), not by Definition: the message names
    // Pumps.pump1.input.value, which is known only once instance and key are.
    const std::string refused =
        errorOf([&] { config.instance("pump1").variable("input.value", Definition("T_NUMBER")); });
    const std::string head =
        "the definition of variable Pumps.pump1.input.value (T_NUMBER) is refused: kovbase::ArgumentException: ";
    // Must hold before the next check: substr(head.size()) throws std::out_of_range when the
    // message is shorter than the head. The substr from 0 simply stops at the end of a short text.
    ASSERT_EQ(refused.substr(0, head.size()), head);
    EXPECT_TRUE(kovtest::isFramed(refused.substr(head.size()), "kovbase/src/LexicalCastHelpers.cpp",
                                  R"(T kovbase::\{anonymous\}::getValueItem\(.+\) \[with T = kovbase::Type\])",
                                  "Unknown string: T_NUMBER"))
        << refused;
    // The instance exists although its variable was refused: instance("pump1") had added it before
    // variable() threw, so index 0 is valid.
    EXPECT_TRUE(config.records().instances[0].section.variables.empty()) << "nothing is added";
    config.hostVariable("tank.level", "T_INT", std::string("5"));
    // The name alone decides: another type does not make it a different variable, and the first
    // definition stays as it was, with T_INT.
    EXPECT_EQ(errorOf([&] { config.hostVariable("tank.level", "T_UINT"); }),
              "host variable tank.level is already defined");
    ASSERT_EQ(config.hostVariables().size(), 1u);
    EXPECT_EQ(config.hostVariables()[0].type, "T_INT");
}

// ---- kovsim's files ----

const char* const RELAY_FILE = R"({
  "header": {"type": "Relay", "version": "1.2.0.0", "name": "Pumps", "qualifier": "q"},
  "hostVariables": {
    "tank.level": {"type": "T_INT", "value": "42"},
    "pump.contactor": {"type": "T_UINT"}
  },
  "global": {"alerts": {"started": "the relay started"}},
  "instances": [
    {
      "name": "pump1",
      "section": {
        "variables": {
          "input.value": {"name": "Pumps.pump1.input.value", "type": "T_INT", "input": "tank.level"},
          "output.value": {"name": "Pumps.pump1.output.value", "type": "T_UINT", "output": "pump.contactor"},
          "setting.limit": {"name": "Pumps.pump1.setting.limit", "type": "T_INT", "default": "80"}
        },
        "alerts": {"high": "above the limit"},
        "settings": {"gain": 2}
      }
    }
  ]
})";

TEST(ConfigurationFromKovsimFile, GivesTheRecordsAndHostVariablesKovsimMakes)
{
    // The second argument only names the text, as the place shown in error messages does with
    // "bad.json" below; the content comes from the string.
    const Configuration config = Configuration::fromText(RELAY_FILE, "relay.json");
    const LogicConfig& records = config.records();
    EXPECT_EQ(records.header.type, "Relay");
    EXPECT_EQ(records.header.name, "Pumps");
    EXPECT_EQ(records.header.qualifier, boost::optional<std::string>("q"));
    // The file's "global" part becomes the section of the records themselves, next to the list of
    // instances.
    EXPECT_EQ(records.section.alerts.count("started"), 1u);
    ASSERT_EQ(records.instances.size(), 1u);
    const LogicConfig::ConfigSection& section = records.instances[0].section;
    EXPECT_EQ(section.variables.at("input.value").input, boost::optional<std::string>("tank.level"));
    EXPECT_TRUE(section.variables.at("setting.limit").info.defaultValue == kovbase::OptionalVariantValue(kovbase::Variant(80)));
    EXPECT_EQ(section.settings.at("gain"), "2") << "an integer stands for its decimal text";

    ASSERT_EQ(config.hostVariables().size(), 2u);
    // In name order, as kovsim creates them.
    EXPECT_EQ(config.hostVariables()[0].name, "pump.contactor");
    // The file gives this variable no "value", and that stays visible as an empty optional instead
    // of being filled with a zero.
    EXPECT_FALSE(config.hostVariables()[0].value);
    EXPECT_EQ(config.hostVariables()[1].name, "tank.level");
    EXPECT_EQ(config.hostVariables()[1].type, "T_INT");
    // Still the file's text, not a number: the type is kept beside it as text too.
    EXPECT_EQ(config.hostVariables()[1].value, std::optional<std::string>("42"));
}

TEST(ConfigurationFromKovsimFile, FaultsCarryKovsimsMessageWithTheirPlace)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Places are file:line:column, counted from 1. The early end is reported just past the lone
    // brace, at 1:2; the unknown field at the opening quote of its key, column 77; the bad
    // reference at its value, not its key, column 102 of the second line.
    const Case cases[] = {
        {"{", "bad.json:1:2: syntax error while parsing object key - unexpected end of input; expected string literal"},
        {R"({"header": {"type": "Relay", "version": "1", "name": "P"}, "instances": [], "extra": 1})",
         "bad.json:1:77: extra: unknown field (known fields: comment, header, hostVariables, global, instances, "
         "columns)"},
        {R"({"header": {"type": "Relay", "version": "1", "name": "P"},
  "instances": [{"name": "a", "section": {"variables": {"k": {"name": "v", "type": "T_INT", "input": "nowhere"}}}}]})",
         "bad.json:2:102: instances[0].section.variables[\"k\"].input: no variable named \"nowhere\" (name a host "
         "variable or a variable definition of this file)"},
    };
    for (const Case& c : cases) {
        // The cases share one loop, so the text is added to tell which of them failed; EXPECT lets
        // the others still run.
        EXPECT_EQ(errorOf([&] { Configuration::fromText(c.text, "bad.json"); }), c.message) << c.text;
    }
}

TEST(ConfigurationFromKovsimFile, ReadsTheExamplesFileAndNamesAMissingOne)
{
    // KOV_EXAMPLES_DIR has to be a string literal, since it is joined to the path by the compiler.
    // The counts below follow the example file and change with it.
    const Configuration config = Configuration::fromFile(KOV_EXAMPLES_DIR "/threshold-logic/sump-pump.json");
    EXPECT_EQ(config.records().header.type, "Threshold");
    ASSERT_EQ(config.records().instances.size(), 1u);
    EXPECT_EQ(config.records().instances[0].section.variables.size(), 11u);
    EXPECT_EQ(config.hostVariables().size(), 4u);

    const std::string missing = KOV_EXAMPLES_DIR "/no-such-file.json";
    // The message has no line or column, as no text was read; the path is followed by the system's
    // own wording for a missing file.
    EXPECT_EQ(errorOf([&] { Configuration::fromFile(missing); }),
              missing + ": cannot open: No such file or directory");
}

} // namespace
