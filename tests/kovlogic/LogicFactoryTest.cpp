/*
 * Checks how a LogicFactory decides whether it serves a configuration and how it turns the
 * configured instances into logics. A table of cases drives the first part, pairing a factory
 * version and qualifier rule with a header. In the second part the tests pass in their own
 * creator, which the factory calls for one instance after another, and follow the results through
 * weak pointers, reference counts and the host's journal. Those show that the returned vector
 * alone owns the logics and that a failure part-way releases the ones already made.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/make_shared.hpp>
#include <boost/optional.hpp>
#include <boost/weak_ptr.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CaseName.hpp"

#include "LogicFixture.hpp"
#include "kovbase/kovlogic/LogicFactory.hpp"

namespace {

using kovbase::kovlogic::IControlLogic;
using kovbase::kovlogic::LogicCreator;
using kovbase::kovlogic::LogicFactory;
using kovtest::Header;
using kovtest::Instance;
using kovtest::LogicConfig;
using kovtest::ProbeLogic;
using kovtest::Section;

struct SupportCase {
    const char* factoryVersion;
    bool requiresQualifier;
    const char* headerType;
    const char* headerVersion;
    boost::optional<std::string> qualifier;
    bool supported;
};

// googletest finds this overload through the parameter's namespace and uses it to print a failing
// case. The quotes keep an empty qualifier ("") apart from an absent one (none).
void PrintTo(const SupportCase& c, std::ostream* os)
{
    *os << "factory " << c.factoryVersion << (c.requiresQualifier ? " (qualified)" : "") << ", header "
        << c.headerType << " " << c.headerVersion << " qualifier "
        << (c.qualifier ? "\"" + *c.qualifier + "\"" : std::string("none"));
}

const boost::optional<std::string> NO_QUALIFIER;

class IsSupported : public ::testing::TestWithParam<SupportCase> {};

TEST_P(IsSupported, ComparesTypeVersionPrefixAndQualifier)
{
    const SupportCase& c = GetParam();
    // Each row runs with an empty and with a callable creator and expects the same answer. Calling
    // the empty one would throw, so isSupported must neither call the creator nor judge by whether
    // there is one.
    for (const bool emptyCreator : {false, true}) {
        const LogicCreator creator =
            emptyCreator ? LogicCreator()
                         : LogicCreator([](const Section&, const Instance&, const Header&, kovbase::IKovManager&) {
                               return boost::shared_ptr<IControlLogic>();
                           });
        const LogicFactory factory("Zorvik", c.factoryVersion, creator, c.requiresQualifier);
        LogicConfig config;
        config.header.type = c.headerType;
        config.header.version = c.headerVersion;
        config.header.qualifier = c.qualifier;
        EXPECT_EQ(factory.isSupported(config), c.supported) << (emptyCreator ? "empty creator" : "with creator");
    }
}

// The version rows fit a comparison of the text before the last dot: "0.6.15.1457" and "0.6.15."
// both leave "0.6.15" and match, whereas "0.6.15" leaves "0.6" and "0.6.15.1457.1" leaves
// "0.6.15.1457". A version without a dot matches nothing, not even its equal, as "1457" against
// "1457" shows.
INSTANTIATE_TEST_SUITE_P(
    Matrix, IsSupported,
    ::testing::Values(
        // Only the last version component is ignored.
        SupportCase{"0.6.15.1457", false, "Zorvik", "0.6.15.1457", NO_QUALIFIER, true},
        SupportCase{"0.6.15.1457", false, "Zorvik", "0.6.15.9", NO_QUALIFIER, true},
        SupportCase{"0.6.15.1457", false, "Zorvik", "0.6.15.2000", NO_QUALIFIER, true},
        SupportCase{"0.6.15.1457", false, "Zorvik", "0.6.15.", NO_QUALIFIER, true},
        SupportCase{"0.6.15.1457", false, "Zorvik", "0.6.15", NO_QUALIFIER, false},
        SupportCase{"0.6.15.1457", false, "Zorvik", "0.6.16.1457", NO_QUALIFIER, false},
        SupportCase{"0.6.15.1457", false, "Zorvik", "0.6.15.1457.1", NO_QUALIFIER, false},
        SupportCase{"0.6.15.1457", false, "Zorvik", "", NO_QUALIFIER, false},
        SupportCase{"0.6.15.1457", false, "Zorvik", "0615", NO_QUALIFIER, false},
        // Both versions need a dot.
        SupportCase{"1457", false, "Zorvik", "1457", NO_QUALIFIER, false},
        SupportCase{"1457", false, "Zorvik", ".1457", NO_QUALIFIER, false},
        SupportCase{"1.", false, "Zorvik", "1.2", NO_QUALIFIER, true},
        // The type byte for byte.
        SupportCase{"0.6.15.1457", false, "ZORVIK", "0.6.15.1457", NO_QUALIFIER, false},
        SupportCase{"0.6.15.1457", false, "zorvik", "0.6.15.1457", NO_QUALIFIER, false},
        SupportCase{"0.6.15.1457", false, "Zorvik ", "0.6.15.1457", NO_QUALIFIER, false},
        SupportCase{"0.6.15.1457", false, "", "0.6.15.1457", NO_QUALIFIER, false},
        // Without requiresQualifier any present qualifier rejects.
        SupportCase{"0.6.15.1457", false, "Zorvik", "0.6.15.1457", std::string(), false},
        SupportCase{"0.6.15.1457", false, "Zorvik", "0.6.15.1457", std::string("q"), false},
        // With requiresQualifier it must be present and non-empty.
        SupportCase{"0.6.15.1457", true, "Zorvik", "0.6.15.1457", NO_QUALIFIER, false},
        SupportCase{"0.6.15.1457", true, "Zorvik", "0.6.15.1457", std::string(), false},
        SupportCase{"0.6.15.1457", true, "Zorvik", "0.6.15.1457", std::string("q"), true},
        SupportCase{"0.6.15.1457", true, "Zorvik", "0.6.15.3", std::string("any text"), true},
        SupportCase{"0.6.15.1457", true, "zorvik", "0.6.15.1457", std::string("q"), false},
        SupportCase{"0.6.15.1457", true, "Zorvik", "0.6.16.1457", std::string("q"), false}), kovtest::NumberedCaseName());

TEST(LogicFactory, GetVersionReturnsTheFactoryVersion)
{
    const LogicFactory factory("Zorvik", "0.6.15.1457", LogicCreator());
    EXPECT_EQ(factory.getVersion(), "0.6.15.1457");
}

class CreateLogicInstances : public kovtest::HostFixture {
protected:
    // A creator that makes probe logics and keeps a weak pointer to each; it
    // throws instead of making the logic of `failingInstance`.
    LogicCreator probeCreator(const std::string& failingInstance = std::string())
    {
        // failingInstance is captured by value because the parameter is gone by the time the
        // factory calls the function; this is captured as a pointer, so the fixture must outlive
        // the factory. With the default empty name the throw is not reached for the named
        // instances used here.
        return [this, failingInstance](const Section& section, const Instance& definition, const Header& header,
                                       kovbase::IKovManager& host) -> boost::shared_ptr<IControlLogic> {
            if (definition.name == failingInstance) {
                // The state is taken before the throw, while the factory's partial result still
                // exists. Once the exception has unwound it the same pointers are expired, so a
                // later check could not show that the logics were alive until then.
                for (const auto& earlier : made) {
                    aliveWhenThrown.push_back(!earlier.expired());
                }
                throw std::domain_error("constructor of " + definition.name);
            }
            const auto logic = boost::make_shared<ProbeLogic>(section, definition, host, header);
            made.push_back(logic);
            return logic;
        };
    }

    // Instance "A" gets the key "own" described as the host variable "A.own", "B" gets "B.own" and
    // so on. The key is the same everywhere, and the differing variable shows which instance a
    // logic was built from.
    void addInstances(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            Instance definition;
            definition.name = name;
            definition.section.variables.emplace("own", kovtest::Definition(kovtest::describe(std::string(name) + ".own")));
            config.instances.push_back(definition);
        }
    }

    // Filled by the creator while the factory runs and read by the tests afterwards. A shared
    // pointer here would raise use_count and keep a logic alive that the factory has already
    // dropped.
    std::vector<boost::weak_ptr<ProbeLogic>> made;
    std::vector<bool> aliveWhenThrown;
};

TEST_F(CreateLogicInstances, MakesOneLogicPerInstanceInOrderWithTheSharedSectionAndHeader)
{
    addInstances({"A", "B", "C"});
    config.section.variables.emplace("shared", kovtest::Definition(kovtest::describe("global.shared")));
    std::vector<std::string> seen;
    const LogicFactory factory("Zorvik", "0.6.15.1457",
                               [&](const Section& section, const Instance& definition, const Header& header,
                                   kovbase::IKovManager& host) -> boost::shared_ptr<IControlLogic> {
                                   EXPECT_EQ(&section, &config.section);
                                   EXPECT_EQ(&header, &config.header);
                                   EXPECT_EQ(&host, &manager);
                                   seen.push_back(definition.name);
                                   return boost::make_shared<ProbeLogic>(section, definition, host, header);
                               });

    const auto logics = factory.createLogicInstances(config, manager);

    ASSERT_EQ(logics.size(), 3u);
    EXPECT_THAT(seen, ::testing::ElementsAre("A", "B", "C"));
    for (std::size_t i = 0; i < logics.size(); ++i) {
        EXPECT_EQ(logics[i].use_count(), 1);
        auto& logic = dynamic_cast<ProbeLogic&>(*logics[i]);
        // "own" leads each logic to its own variable, while "shared" leads all three to the one
        // "global.shared": asking again for a name with the same description yields the existing
        // variable.
        EXPECT_EQ(&logic.getInstanceVariable("own"), &variable(config.instances[i].name + ".own"));
        EXPECT_EQ(&logic.getGlobalVariable("shared"), &variable("global.shared"));
    }
}

TEST_F(CreateLogicInstances, EmptyInstanceListCallsNeitherCreatorNorManager)
{
    bool called = false;
    const LogicFactory factory("Zorvik", "0.6.15.1457",
                               [&](const Section&, const Instance&, const Header&, kovbase::IKovManager&) {
                                   called = true;
                                   return boost::shared_ptr<IControlLogic>();
                               });
    // With a shared variable to set up, work done ahead of the instance loop would show in the
    // journal; the empty journal rules it out.
    config.section.alerts.emplace("alert", "");
    config.section.variables.emplace("shared", kovtest::Definition(kovtest::describe("global.shared")));

    EXPECT_TRUE(factory.createLogicInstances(config, manager).empty());
    EXPECT_FALSE(called);
    EXPECT_EQ(journal.size(), 0u);
}

TEST_F(CreateLogicInstances, AnEmptyPointerFromTheCreatorIsAppendedInItsPlace)
{
    addInstances({"A", "B", "C"});
    // The return type is spelled out because the two returns differ in type, and a lambda without
    // it would not compile.
    const LogicFactory factory("Zorvik", "0.6.15.1457",
                               [](const Section& section, const Instance& definition, const Header& header,
                                  kovbase::IKovManager& host) -> boost::shared_ptr<IControlLogic> {
                                   if (definition.name == "B") {
                                       return boost::shared_ptr<IControlLogic>();
                                   }
                                   return boost::make_shared<ProbeLogic>(section, definition, host, header);
                               });

    const auto logics = factory.createLogicInstances(config, manager);

    // The null keeps its place, so logics[i] still belongs to config.instances[i], and a caller
    // has to check an element before using it.
    ASSERT_EQ(logics.size(), 3u);
    EXPECT_NE(logics[0], nullptr);
    EXPECT_EQ(logics[1], nullptr);
    ASSERT_NE(logics[2], nullptr);
    EXPECT_EQ(&dynamic_cast<ProbeLogic&>(*logics[2]).getInstanceVariable("own"), &variable("C.own"));
}

TEST_F(CreateLogicInstances, EmptyCreatorThrowsBadFunctionCallForAnyInstance)
{
    const LogicFactory factory("Zorvik", "0.6.15.1457", LogicCreator());
    // With no instances the creator is not called, so even an empty one raises nothing; the throw
    // comes with the first instance.
    EXPECT_TRUE(factory.createLogicInstances(config, manager).empty());

    addInstances({"A"});
    try {
        factory.createLogicInstances(config, manager);
        FAIL() << "nothing thrown";
    } catch (const boost::bad_function_call& error) {
        EXPECT_STREQ(error.what(), "call to empty boost::function");
    }
    EXPECT_THROW(factory.createLogic(config.section, config.instances[0], manager, config.header),
                 boost::bad_function_call);
    EXPECT_EQ(journal.size(), 0u);
}

TEST_F(CreateLogicInstances, FailingConstructorLeavesUnchangedAfterEarlierLogicsAreReleased)
{
    addInstances({"A", "B", "C"});
    const LogicFactory factory("Zorvik", "0.6.15.1457", probeCreator("B"));

    try {
        factory.createLogicInstances(config, manager);
        FAIL() << "nothing thrown";
    } catch (const std::domain_error& error) {
        EXPECT_STREQ(error.what(), "constructor of B");
    }
    // The creator held no reference: the first logic belonged to the result alone.
    EXPECT_THAT(aliveWhenThrown, ::testing::ElementsAre(true));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0].expired());
}

TEST_F(CreateLogicInstances, FailingFrameworkConstructorPropagatesTheHostsException)
{
    addInstances({"A", "B"});
    // The second instance asks the registry for an existing name with another type.
    config.instances[1].section.variables.emplace("clash", kovtest::Definition(kovtest::describe("A.own", kovbase::T_STRING)));
    const LogicFactory factory("Zorvik", "0.6.15.1457", probeCreator());

    EXPECT_THROW(factory.createLogicInstances(config, manager), std::invalid_argument);
    // The constructor of B threw inside make_shared, before the push_back, so made holds A alone,
    // and A expired when the partial result was unwound.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0].expired());
}

TEST_F(CreateLogicInstances, EveryCallBuildsAnIndependentSet)
{
    addInstances({"A", "B"});
    hostVariable("in");
    // Gives the first instance a source, so that a cycle of its logic copies "in" to "A.own";
    // "B.own" has none. at() throws if the key is missing, so a renamed key fails here.
    config.instances[0].section.variables.at("own").input = std::string("in");
    const LogicFactory factory("Zorvik", "0.6.15.1457", probeCreator());

    auto first = factory.createLogicInstances(config, manager);
    const auto second = factory.createLogicInstances(config, manager);

    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    // Both sets are alive during this comparison, so unequal pointers mean separate objects and
    // not a reused address.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NE(first[i], second[i]);
        EXPECT_EQ(second[i].use_count(), 1);
    }
    first.clear();
    // The second set works on its own after the first is gone.
    variable("in").assign(7, kovbase::VVS_REMOTE_SRV);
    // The cycle copies the 7 from "in" to "A.own" before it reaches onLogicCall. calls then holds
    // a single true, because this is the first cycle of this logic.
    second[0]->callLogic();
    EXPECT_EQ(variable("A.own").getAsInt(), 7);
    EXPECT_THAT(dynamic_cast<ProbeLogic&>(*second[0]).calls, ::testing::ElementsAre(true));
}

} // namespace
