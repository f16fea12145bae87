/*
 * Checks how a control logic turns the definitions in its instance section and its global section
 * into bindings, each made of a local, a source and a target variable plus an optional group and
 * tag. A test fills the sections and the host's registry first and calls makeLogic() afterwards,
 * because the bindings and alert proxies are settled during construction. It then compares the
 * resulting maps and key lookups with the registry's variables by address, and often the journal
 * of manager and registry calls line by line. Later tests cover the lookups that bypass the
 * bindings, either by variable name or by searching the definitions again.
 */
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/optional.hpp>
#include <boost/optional/optional_io.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LogicFixture.hpp"
#include "kovbase/Exception.hpp"
#include "../kovbase/ExpectFramed.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using kovbase::kovlogic::ControlLogicBase;
using kovtest::Definition;
using kovtest::describe;
using kovtest::Link;
using kovtest::ProbeLogic;
using kovtest::Section;

// Stands for an absent input, output, tag or group, both when building definitions and when
// comparing results.
const boost::optional<std::string> NONE;

// The text must not be null, since it goes straight into a std::string. opt("") is a present but
// empty value and so differs from NONE, a difference that the tag and group tests rely on.
boost::optional<std::string> opt(const char* text)
{
    return std::string(text);
}

// Adds a list of expected journal lines to the host fixture. GoogleTest builds a new fixture
// object for each test, so sections, journal and list start afresh.
class Bindings : public kovtest::HostFixture {
protected:
    // The two journal lines of one registry call: the registry fetched, then the call.
    void expectRegistryCall(const std::string& call)
    {
        // The fetch is journaled again for each call, so one registry call accounts for two lines.
        // The journal is compared as a whole, so a fetch that was saved or repeated would fail the
        // test.
        expected.push_back("manager.getVariableRegistry()");
        expected.push_back("registry." + call);
    }

    // Assign the leading lines before using expectRegistryCall, which only appends; a later
    // assignment would drop what was collected.
    std::vector<std::string> expected;
};

// The expected order is instance alerts, global alerts, the instance section's variables, remote
// variables, imports, variable groups, remote groups and import groups, and last the global
// section. Within a map the key order counts, not the order of insertion.
TEST_F(Bindings, ConstructionAsksForAlertsThenBindsTheSixMapsInOrder)
{
    // Only these two names exist beforehand. "h.missing" and "h.unknown" are left out on purpose,
    // to show what a failed lookup does to a definition and to a link.
    for (const char* name : {"h.in", "h.out"}) {
        hostVariable(name);
    }
    Section& own = instance.section;
    own.alerts = {{"b", ""}, {"a", ""}};
    // "v2" goes in before "v1", yet the journal must show "v1" first.
    own.variables.emplace("v2", Definition(describe("i.v2"), opt("h.in"), opt("h.out")));
    own.variables.emplace("v1", Definition(describe("i.v1")));
    own.remoteVariables.emplace("r", Definition(describe("i.r"), opt("h.missing")));
    own.importVariables.emplace("x", Link("h.in", NONE, opt("h.out")));
    own.importVariables.emplace("y", Link("h.unknown", opt("h.in"), opt("h.out")));
    // Both groups define "k". "g1" is handled first although it is added second, so the definition
    // in "g2" is the later one and wins.
    own.variableGroups["g2"].emplace("k", Definition(describe("i.g2k")));
    own.variableGroups["g1"].emplace("k", Definition(describe("i.g1k"), NONE, opt("h.out")));
    own.remoteVariableGroups["rg"].emplace("k2", Definition(describe("i.rgk2")));
    own.importVariableGroups["ig"].emplace("k3", Link("h.in"));
    config.section.alerts = {{"g", ""}};
    config.section.variables.emplace("gv", Definition(describe("g.gv"), opt("h.in")));

    const auto logic = makeLogic();

    expected = {"manager.getAlertProxy(a, Logic1, Inst1)", "manager.getAlertProxy(b, Logic1, Inst1)",
                "manager.getAlertProxy(g, Logic1, <none>)"};
    expectRegistryCall("createVariable(i.v1)");
    // The variable is created first, then its input is looked up, then its output. "v1" has
    // neither, so it causes one call only.
    expectRegistryCall("createVariable(i.v2)");
    expectRegistryCall("findVariable(h.in)");
    expectRegistryCall("findVariable(h.out)");
    expectRegistryCall("createVariable(i.r)");
    expectRegistryCall("findVariable(h.missing)");
    // For the link "x" the first lookup is the linked host variable itself. Its input is absent
    // and costs no call, so the output lookup follows directly.
    expectRegistryCall("findVariable(h.in)");
    expectRegistryCall("findVariable(h.out)");
    expectRegistryCall("findVariable(h.unknown)"); // not found: nothing more for "y"
    expectRegistryCall("createVariable(i.g1k)");
    expectRegistryCall("findVariable(h.out)");
    expectRegistryCall("createVariable(i.g2k)");
    expectRegistryCall("createVariable(i.rgk2)");
    expectRegistryCall("findVariable(h.in)");
    // The global section starts only after the last import group of the instance section.
    expectRegistryCall("createVariable(g.gv)");
    expectRegistryCall("findVariable(h.in)");
    EXPECT_EQ(journal.lines(), expected);

    const auto& bindings = logic->getInstanceVariables();
    std::vector<std::string> keys;
    for (const auto& entry : bindings) {
        keys.push_back(entry.first);
    }
    // Nine instance entries give seven bindings: "y" is dropped because its link was not found,
    // and the two "k" entries share one key.
    EXPECT_THAT(keys, ElementsAre("k", "k2", "k3", "r", "v1", "v2", "x"));
    const auto& v2 = bindings.at("v2");
    EXPECT_EQ(v2.local, &variable("i.v2"));
    EXPECT_EQ(v2.source, &variable("h.in"));
    EXPECT_EQ(v2.target, &variable("h.out"));
    // An import creates nothing; its local variable is the host's own object, hence the comparison
    // by address.
    EXPECT_EQ(bindings.at("x").local, &variable("h.in"));
    EXPECT_EQ(bindings.at("x").source, nullptr);
    EXPECT_EQ(bindings.at("x").target, &variable("h.out"));
    EXPECT_EQ(bindings.at("k").local, &variable("i.g2k"));
    EXPECT_EQ(bindings.at("k").group, opt("g2"));
    // The overridden "k" of "g1" had h.out as its target. A null here shows that the later
    // definition replaces the whole binding instead of merging with the earlier one.
    EXPECT_EQ(bindings.at("k").target, nullptr);
    EXPECT_EQ(bindings.at("k3").local, &variable("h.in"));
    // An input that is not found costs "r" only its source; the binding itself remains.
    EXPECT_EQ(bindings.at("r").source, nullptr);
    EXPECT_THAT(logic->getGlobalVariables(), ElementsAre(Pair("gv", ::testing::_)));
    EXPECT_EQ(logic->getGlobalVariables().at("gv").source, &variable("h.in"));
}

// Settings and attributes are filled so that the sections are not simply empty, yet they must not
// cause a manager call. The registry is not even fetched when there is nothing to bind.
TEST_F(Bindings, WithoutDefinitionsAndAlertsTheManagerIsNotCalled)
{
    instance.section.settings = {{"default", "1"}};
    config.section.attributes = {{"note", "x"}};
    const auto logic = makeLogic();
    EXPECT_EQ(journal.size(), 0u);
    EXPECT_TRUE(logic->getInstanceVariables().empty());
    EXPECT_TRUE(logic->getGlobalVariables().empty());
    EXPECT_TRUE(logic->getInstanceAlerts().empty());
    EXPECT_TRUE(logic->getGlobalAlerts().empty());
}

// One case in which key "k" is defined twice in the instance section. The test needs the name of
// the variable that must end up bound, the group that binding must carry, and the variables that
// must exist whichever definition wins.
struct OverrideCase {
    const char* name;
    // Runs on the fixture's instance section before the logic is made, so the definitions are in
    // place at construction.
    std::function<void(Section&)> configure;
    const char* boundTo;
    boost::optional<std::string> group;
    // Lists overridden variables too: losing the key does not undo the creation. "host" is not
    // listed because the test registers it itself.
    std::vector<std::string> created;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const OverrideCase& c, std::ostream* os)
{
    *os << c.name;
}

class LaterDefinitionWins : public Bindings, public ::testing::WithParamInterface<OverrideCase> {};

// Checks the winner through both the map of bindings and the lookup by key, which must not
// disagree when a key is defined more than once.
TEST_P(LaterDefinitionWins, BindsTheLastMapOrGroupWhileEveryVariableIsCreated)
{
    const OverrideCase& c = GetParam();
    // Registered for each case, including those without a link, and before construction, because a
    // link is resolved at that point.
    hostVariable("host");
    c.configure(instance.section);

    const auto logic = makeLogic();

    const auto& binding = logic->getInstanceVariables().at("k");
    EXPECT_EQ(binding.local, &variable(c.boundTo));
    EXPECT_EQ(binding.group, c.group);
    EXPECT_EQ(logic->getInstanceVariablePtr("k"), &variable(c.boundTo));
    for (const std::string& name : c.created) {
        EXPECT_NE(manager.registry().find(name), nullptr) << name;
    }
}

// Each case sets two neighbours of the binding order against each other, or two groups of one map.
// The expected values are the bound variable, its group and the created variables, in that order.
INSTANTIATE_TEST_SUITE_P(
    Maps, LaterDefinitionWins,
    ::testing::Values(
        OverrideCase{"VariablesThenRemote",
                     [](Section& s) {
                         s.variables.emplace("k", Definition(describe("a")));
                         s.remoteVariables.emplace("k", Definition(describe("b")));
                     },
                     "b", NONE, {"a", "b"}},
        OverrideCase{"VariablesThenGroup",
                     [](Section& s) {
                         // The group comes with the winning definition: "b" is bound and the
                         // binding carries "g", although the first definition had no group.
                         s.variables.emplace("k", Definition(describe("a")));
                         s.variableGroups["g"].emplace("k", Definition(describe("b")));
                     },
                     "b", std::string("g"), {"a", "b"}},
        OverrideCase{"FirstGroupThenSecondGroup",
                     [](Section& s) {
                         // Groups of one map are taken in the order of their keys, so "g2" comes
                         // after "g1" and wins.
                         s.variableGroups["g1"].emplace("k", Definition(describe("a")));
                         s.variableGroups["g2"].emplace("k", Definition(describe("b")));
                     },
                     "b", std::string("g2"), {"a", "b"}},
        OverrideCase{"VariablesThenFoundImport",
                     [](Section& s) {
                         s.variables.emplace("k", Definition(describe("a")));
                         s.importVariables.emplace("k", Link("host"));
                     },
                     "host", NONE, {"a"}},
        OverrideCase{"VariablesThenUnknownImport",
                     [](Section& s) {
                         // A link that is not found does not count as a later definition. It
                         // neither removes nor empties the binding to "a" made before it.
                         s.variables.emplace("k", Definition(describe("a")));
                         s.importVariables.emplace("k", Link("nohost"));
                     },
                     "a", NONE, {"a"}},
        OverrideCase{"ImportThenRemoteGroup",
                     [](Section& s) {
                         // Flat imports come before all groups, so the link is found and bound
                         // first and then loses to the remote group.
                         s.importVariables.emplace("k", Link("host"));
                         s.remoteVariableGroups["g"].emplace("k", Definition(describe("b")));
                     },
                     "b", std::string("g"), {"b"}},
        OverrideCase{"RemoteGroupThenImportGroup",
                     [](Section& s) {
                         s.remoteVariableGroups["g"].emplace("k", Definition(describe("a")));
                         // This group key sorts before "g", yet its link wins. The order of the
                         // maps comes first, and group keys are compared only within one map.
                         s.importVariableGroups["a-first-group"].emplace("k", Link("host"));
                     },
                     "host", std::string("a-first-group"), {"a"}}),
    [](const ::testing::TestParamInfo<OverrideCase>& test) { return std::string(test.param.name); });

// Keys spread over the six maps out of order, some in several maps or groups,
// links found and not: the lookups by key and the map of bindings agree with
// what addTriplets binds the same section to, key by key.
TEST_F(Bindings, LookupsAndMapAgreeWithAddTripletsOnAMixedSection)
{
    for (const char* name : {"h.in", "h.out", "h.link"}) {
        hostVariable(name);
    }
    Section& own = instance.section;
    // "m" appears in three maps. The remote definition overrides this one, and the link in the
    // import group is not found, so i.rm stays bound.
    own.variables.emplace("m", Definition(describe("i.m"), opt("h.in")));
    own.variables.emplace("b", Definition(describe("i.b"), NONE, opt("h.out")));
    own.variables.emplace("z", Definition(describe("i.z")));
    own.remoteVariables.emplace("a", Definition(describe("i.ra"), opt("h.in"), opt("h.out")));
    own.remoteVariables.emplace("m", Definition(describe("i.rm")));
    own.importVariables.emplace("c", Link("h.link", opt("h.in")));
    // "h.none" is not registered, so "z" keeps the variable i.z from the first map.
    own.importVariables.emplace("z", Link("h.none"));
    own.importVariables.emplace("y", Link("h.link", NONE, opt("h.out")));
    // Added before "g1" but handled after it, so tag "t2" must survive and "t1" must not.
    own.variableGroups["g2"].emplace("b", Definition(describe("i.g2b"), NONE, NONE, opt("t2")));
    own.variableGroups["g1"].emplace("b", Definition(describe("i.g1b"), NONE, NONE, opt("t1")));
    own.variableGroups["g1"].emplace("d", Definition(describe("i.g1d")));
    own.remoteVariableGroups["r"].emplace("a", Definition(describe("i.rga"), NONE, NONE, NONE));
    own.importVariableGroups["i"].emplace("e", Link("h.link", NONE, NONE, opt("te")));
    own.importVariableGroups["i"].emplace("m", Link("h.none"));

    const auto logic = makeLogic();
    // Binding the section a second time asks for variables that already exist. The pointers can
    // match only because the registry hands back the existing variable for the same definition.
    ControlLogicBase::VarTriplets byAddTriplets;
    logic->addTriplets(own, byAddTriplets);

    const auto& bound = logic->getInstanceVariables();
    // Equal sizes, together with finding each wanted key below, prove that the two key sets are
    // the same. Without this check an extra binding would go unnoticed.
    ASSERT_EQ(bound.size(), byAddTriplets.size());
    for (const auto& [key, want] : byAddTriplets) {
        SCOPED_TRACE(key);
        const auto found = bound.find(key);
        // Has to stop the test, because the iterator is dereferenced right after.
        ASSERT_NE(found, bound.end());
        EXPECT_EQ(found->second.local, want.local);
        EXPECT_EQ(found->second.source, want.source);
        EXPECT_EQ(found->second.target, want.target);
        EXPECT_EQ(found->second.group, want.group);
        EXPECT_EQ(found->second.tag, want.tag);
        EXPECT_EQ(logic->getInstanceVariablePtr(key), want.local);
    }
    EXPECT_EQ(bound.at("b").local, &variable("i.g2b"));
    EXPECT_EQ(bound.at("b").tag, opt("t2"));
    EXPECT_EQ(bound.at("z").local, &variable("i.z"));
    EXPECT_EQ(bound.at("m").local, &variable("i.rm"));
    // The bound keys are a, b, c, d, e, m, y and z. The absent ones fall before the first key,
    // between neighbours ("aa" between a and b, "f" between e and m) and after the last, so a
    // search that stops at the nearest key would be noticed.
    for (const char* absent : {"", "0", "aa", "f", "zz"}) {
        EXPECT_EQ(logic->getInstanceVariablePtr(absent), nullptr) << absent;
    }
    // Asked again, the same map.
    EXPECT_EQ(&logic->getInstanceVariables(), &bound);
}

// The bindings keep their own keys, group keys and tags: what the records
// held at construction, also after the host changed them. An absent tag stays
// absent and an empty one empty; an empty group key is still a group.
TEST_F(Bindings, BindingsKeepTheTextsTheRecordsHeldAtConstruction)
{
    Section& own = instance.section;
    // The tag is given but must not appear in the binding, because this definition belongs to no
    // group.
    own.variables.emplace("flat", Definition(describe("i.flat"), NONE, NONE, opt("ignored")));
    own.variableGroups["g"].emplace("tagged", Definition(describe("i.tagged"), NONE, NONE, opt("t")));
    own.variableGroups["g"].emplace("emptyTag", Definition(describe("i.emptyTag"), NONE, NONE, opt("")));
    own.variableGroups[""].emplace("untagged", Definition(describe("i.untagged")));
    const auto logic = makeLogic();

    // Clearing destroys the strings in the records, so the lookups below can only work on copies
    // held by the logic.
    own.variables.clear();
    own.variableGroups.clear();
    // A record added after construction must stay unknown to the logic; sections are not read
    // again.
    own.variables.emplace("other", Definition(describe("i.other")));

    for (const char* key : {"flat", "tagged", "emptyTag", "untagged"}) {
        EXPECT_EQ(logic->getInstanceVariablePtr(key), &variable(std::string("i.") + key)) << key;
    }
    EXPECT_EQ(logic->getInstanceVariablePtr("other"), nullptr);
    // The map is requested here for the first time, after the section has changed, so it must be
    // built from the kept texts and not from the current records.
    const auto& bindings = logic->getInstanceVariables();
    EXPECT_THAT(bindings, ElementsAre(Pair("emptyTag", ::testing::_), Pair("flat", ::testing::_),
                                      Pair("tagged", ::testing::_), Pair("untagged", ::testing::_)));
    EXPECT_EQ(bindings.at("flat").group, NONE);
    EXPECT_EQ(bindings.at("flat").tag, NONE);
    EXPECT_EQ(bindings.at("tagged").group, opt("g"));
    EXPECT_EQ(bindings.at("tagged").tag, opt("t"));
    EXPECT_EQ(bindings.at("emptyTag").tag, opt(""));
    // The expected group is present and empty. Comparing with NONE would be wrong here, as
    // "untagged" sits in a group whose key is the empty string.
    EXPECT_EQ(bindings.at("untagged").group, opt(""));
    EXPECT_EQ(bindings.at("untagged").tag, NONE);
}

// Sections of few and of many bindings are searched differently.
TEST_F(Bindings, EveryKeyOfSmallAndLargeSectionsIsFound)
{
    for (const int count : {1, 2, 15, 16, 17, 40}) {
        SCOPED_TRACE(count);
        // The section belongs to the fixture and outlives each round's logic, so the keys of the
        // previous round must go first. The registry still holds their variables, which are then
        // bound again.
        instance.section.variables.clear();
        for (int i = 0; i < count; ++i) {
            // Starting at 100 keeps three digits in each key, so text order equals number order: a
            // count of 40 gives k100 to k139.
            const std::string key = "k" + std::to_string(100 + i);
            instance.section.variables.emplace(key, Definition(describe("i." + key)));
        }
        const auto logic = makeLogic();
        for (int i = 0; i < count; ++i) {
            const std::string key = "k" + std::to_string(100 + i);
            EXPECT_EQ(logic->getInstanceVariablePtr(key), &variable("i." + key)) << key;
        }
        // These keys are near misses: "k10" is a prefix of k100, "k1000" extends it, "k099" sorts
        // just before it, and "k999" and "l" sort after the last key.
        for (const char* absent : {"", "k", "k0", "k099", "k1000", "k10", "k99", "k999", "l"}) {
            EXPECT_EQ(logic->getInstanceVariablePtr(absent), nullptr) << absent;
        }
    }
}

// The maps are made on their first request; several threads asking at once
// all get the one complete map (the thread sanitizer stage checks the rest).
TEST_F(Bindings, FirstRequestsFromSeveralThreadsGetOneMap)
{
    for (int i = 0; i < 20; ++i) {
        instance.section.variables.emplace("k" + std::to_string(i), Definition(describe("i.k" + std::to_string(i))));
        config.section.variables.emplace("g" + std::to_string(i), Definition(describe("g.g" + std::to_string(i))));
    }
    const auto logic = makeLogic();
    constexpr std::size_t THREADS = 4;
    // The vectors have their full size before the threads start, and thread t writes only element
    // t. No lock is needed and no element moves.
    std::vector<const ControlLogicBase::VarTriplets*> instanceMaps(THREADS);
    std::vector<const ControlLogicBase::VarTriplets*> globalMaps(THREADS);
    std::vector<std::size_t> sizes(THREADS);
    {
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < THREADS; ++t) {
            // The index is captured by value because the loop goes on changing it. The rest is
            // captured by reference and outlives the threads, which are joined below.
            threads.emplace_back([&, t] {
                instanceMaps[t] = &logic->getInstanceVariables();
                globalMaps[t] = &logic->getGlobalVariables();
                // Taken inside the thread, so it records how complete the maps were at the moment
                // this thread received them.
                sizes[t] = instanceMaps[t]->size() + globalMaps[t]->size();
            });
        }
        // The results may be read only after the join, and destroying a thread that is still
        // joinable would end the program.
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    for (std::size_t t = 0; t < THREADS; ++t) {
        EXPECT_EQ(instanceMaps[t], &logic->getInstanceVariables());
        EXPECT_EQ(globalMaps[t], &logic->getGlobalVariables());
        // 20 instance bindings plus 20 global ones; a smaller sum would mean that a thread saw a
        // map still being filled.
        EXPECT_EQ(sizes[t], 40U);
    }
}

// The input and output of a link are not looked up once the link itself fails, so the journal has
// a single lookup. It is read after the key lookups, which shows that those do not reach the
// registry either.
TEST_F(Bindings, UnknownImportLeavesNoBinding)
{
    instance.section.importVariables.emplace("k", Link("nohost", opt("nohost.in"), opt("nohost.out")));
    const auto logic = makeLogic();
    EXPECT_TRUE(logic->getInstanceVariables().empty());
    EXPECT_EQ(logic->getInstanceVariablePtr("k"), nullptr);
    EXPECT_THROW(logic->getInstanceVariable("k"), kovbase::VariableNotFoundException);
    EXPECT_THAT(journal.lines(),
                ElementsAre("manager.getVariableRegistry()", "registry.findVariable(nohost)"));
}

// An input or output that is not named and one that the registry does not know lead to the same
// binding: a valid local variable with null on both sides.
TEST_F(Bindings, MissingOrUnknownInputAndOutputGiveNullSourceAndTarget)
{
    instance.section.variables.emplace("absent", Definition(describe("i.absent")));
    instance.section.variables.emplace("unknown",
                                       Definition(describe("i.unknown"), opt("no.such.in"), opt("no.such.out")));
    const auto logic = makeLogic();

    for (const char* key : {"absent", "unknown"}) {
        const auto& binding = logic->getInstanceVariables().at(key);
        EXPECT_NE(binding.local, nullptr) << key;
        EXPECT_EQ(binding.source, nullptr) << key;
        EXPECT_EQ(binding.target, nullptr) << key;
    }
    // A cycle must skip null sources and targets. The counts of zero also show that creating a
    // variable is not counted as a write.
    logic->callLogic();
    EXPECT_EQ(variable("i.absent").getWriteCount(), 0u);
    EXPECT_EQ(variable("i.unknown").getWriteCount(), 0u);
}

// Tags "t1" and "t2" belong to flat entries and are dropped, while "t3" is carried with its group.
// A grouped entry without a tag keeps the tag absent.
TEST_F(Bindings, GroupAndTagAreCarriedForGroupedDefinitionsOnly)
{
    hostVariable("host");
    instance.section.variables.emplace("flat", Definition(describe("i.flat"), NONE, NONE, opt("t1")));
    instance.section.importVariables.emplace("flatLink", Link("host", NONE, NONE, opt("t2")));
    instance.section.variableGroups["g"].emplace("grouped", Definition(describe("i.grouped"), NONE, NONE, opt("t3")));
    instance.section.importVariableGroups["h"].emplace("groupedLink", Link("host"));
    const auto logic = makeLogic();

    const auto& bindings = logic->getInstanceVariables();
    EXPECT_EQ(bindings.at("flat").group, NONE);
    EXPECT_EQ(bindings.at("flat").tag, NONE);
    EXPECT_EQ(bindings.at("flatLink").tag, NONE);
    EXPECT_EQ(bindings.at("grouped").group, opt("g"));
    EXPECT_EQ(bindings.at("grouped").tag, opt("t3"));
    EXPECT_EQ(bindings.at("groupedLink").group, opt("h"));
    EXPECT_EQ(bindings.at("groupedLink").tag, NONE);
}

// The two sections are bound separately, so the same key does not override across them, and a
// lookup in one never falls back to the other.
TEST_F(Bindings, SameKeyInInstanceAndGlobalSectionGivesTwoBindings)
{
    instance.section.variables.emplace("k", Definition(describe("i.k")));
    config.section.variables.emplace("k", Definition(describe("g.k")));
    config.section.variables.emplace("onlyGlobal", Definition(describe("g.only")));
    const auto logic = makeLogic();

    EXPECT_EQ(&logic->getInstanceVariable("k"), &variable("i.k"));
    EXPECT_EQ(&logic->getGlobalVariable("k"), &variable("g.k"));
    EXPECT_EQ(logic->getInstanceVariablePtr("onlyGlobal"), nullptr);
    EXPECT_EQ(logic->getGlobalVariablePtr("onlyGlobal"), &variable("g.only"));
}

// Both logics define g.k from the same global section. The second creation yields the variable
// made by the first, so the logics share one object.
TEST_F(Bindings, GlobalDefinitionsOfSeveralLogicsBindOneHostVariable)
{
    config.section.variables.emplace("k", Definition(describe("g.k")));
    const auto first = makeLogic();
    const auto second = makeLogic();
    EXPECT_EQ(&first->getGlobalVariable("k"), &second->getGlobalVariable("k"));
}

// An alert the manager does not know still gets its entry, with a null proxy. Code that reads
// these maps has to check the pointer, not just the presence of the key.
TEST_F(Bindings, AlertProxiesAreStoredAlsoWhenNull)
{
    kovhost::AlertProxy& configured = manager.addAlert("known");
    instance.section.alerts = {{"known", ""}, {"unknownInstance", ""}};
    config.section.alerts = {{"unknownGlobal", ""}};
    const auto logic = makeLogic();

    EXPECT_THAT(logic->getInstanceAlerts(),
                ElementsAre(Pair("known", &configured), Pair("unknownInstance", nullptr)));
    EXPECT_THAT(logic->getGlobalAlerts(), ElementsAre(Pair("unknownGlobal", nullptr)));
}

TEST_F(Bindings, EmptyInstanceNameIsPassedPresentForInstanceAlerts)
{
    instance.name = "";
    instance.section.alerts = {{"a", ""}};
    makeLogic();
    EXPECT_THAT(journal.lines(), ElementsAre("manager.getAlertProxy(a, Logic1, )"));
}

// The name is already registered as a string, so creating it as an int is refused. The registry's
// exception must leave the constructor with its type unchanged.
TEST_F(Bindings, ConstructionFailureOfTheHostPropagates)
{
    hostVariable("taken", kovbase::T_STRING);
    instance.section.variables.emplace("k", Definition(describe("taken", kovbase::T_INT)));
    EXPECT_THROW(makeLogic(), std::invalid_argument);
}

// One lookup that must fail, with the function signature and the text that its exception message
// has to contain.
struct NotFoundCase {
    const char* operation;
    std::function<void(ProbeLogic&)> call;
    // A regular expression: the parentheses of the signature are escaped, and "(std::)?" accepts
    // the string type with or without its namespace.
    const char* function;
    const char* message;
};

void PrintTo(const NotFoundCase& c, std::ostream* os)
{
    *os << c.operation;
}

class NotFound : public Bindings, public ::testing::WithParamInterface<NotFoundCase> {};

TEST_P(NotFound, ThrowsVariableNotFoundWithTheFramedMessage)
{
    const NotFoundCase& c = GetParam();
    hostVariable("host");
    // Bound elsewhere, or known to the registry under another key: still not found.
    instance.section.importVariables.emplace("globalKey", Link("host"));
    // The keys are crossed: "globalKey" is bound only in the instance section and "instanceKey"
    // only in the global one. Each lookup therefore misses a key that the other section does have.
    config.section.importVariables.emplace("instanceKey", Link("host"));
    const auto logic = makeLogic();

    const std::string message =
        kovtest::messageOf<kovbase::VariableNotFoundException>([&] { c.call(*logic); });
    EXPECT_TRUE(kovtest::isFramed(message, "kovbase/src/kovlogic/ControlLogicBase.cpp", c.function, c.message));
}

// The third case passes a key to a lookup by variable name. The registry knows the linked variable
// as "host", so "instanceKey" is not found there.
INSTANTIATE_TEST_SUITE_P(
    Lookups, NotFound,
    ::testing::Values(
        NotFoundCase{"getInstanceVariable", [](ProbeLogic& l) { l.getInstanceVariable("instanceKey"); },
                     R"(kovbase::Variable& kovbase::kovlogic::ControlLogicBase::getInstanceVariable\(const (std::)?string&\))",
                     "Unable to find instance variable with key = instanceKey in logic Logic1 (instance: Inst1)"},
        NotFoundCase{"getGlobalVariable", [](ProbeLogic& l) { l.getGlobalVariable("globalKey"); },
                     R"(kovbase::Variable& kovbase::kovlogic::ControlLogicBase::getGlobalVariable\(const (std::)?string&\))",
                     "Unable to find global variable with key = globalKey in logic Logic1 (instance: Inst1)"},
        NotFoundCase{"getVariable", [](ProbeLogic& l) { l.getVariable("instanceKey"); },
                     R"(kovbase::Variable& kovbase::kovlogic::ControlLogicBase::getVariable\(const (std::)?string&\))",
                     "Unable to find variable with name = instanceKey in logic Logic1 (instance: Inst1)"}),
    [](const ::testing::TestParamInfo<NotFoundCase>& test) { return std::string(test.param.operation); });

// No section defines anything here, so a lookup through the bindings would find nothing. An
// unknown name gives null from findVariable, while getVariable throws, as the cases above show.
TEST_F(Bindings, NameLookupsAskTheRegistryAndBypassTheBindings)
{
    hostVariable("host");
    const auto logic = makeLogic();
    EXPECT_EQ(logic->findVariable("host"), &variable("host"));
    EXPECT_EQ(&logic->getVariable("host"), &variable("host"));
    EXPECT_EQ(logic->findVariable("nothing"), nullptr);
    EXPECT_THAT(journal.linesStartingWith("registry."),
                ElementsAre("registry.findVariable(host)", "registry.findVariable(host)",
                            "registry.findVariable(nothing)"));
}

// Provides definitions whose variables are already registered, with keys repeated across flat
// maps, groups and sections, so that the order of a search shows in its result.
class DefinitionLookups : public Bindings {
protected:
    DefinitionLookups()
    {
        // "nohost" is not registered, which leaves "unknownLink" as a definition without a
        // variable.
        for (const char* name : {"i.flat", "i.g1", "i.g2", "i.remote", "i.rgroup", "g.flat", "host1", "host2"}) {
            hostVariable(name);
        }
        Section& own = instance.section;
        own.variables.emplace("flat", Definition(describe("i.flat")));
        own.variableGroups["g1"].emplace("grouped", Definition(describe("i.g1")));
        own.variableGroups["g2"].emplace("grouped", Definition(describe("i.g2")));
        // Repeats a key of the flat map inside a group, so that a search starting with the groups
        // would return i.g2 instead of i.flat.
        own.variableGroups["g2"].emplace("flat", Definition(describe("i.g2")));
        own.remoteVariables.emplace("remote", Definition(describe("i.remote")));
        own.remoteVariableGroups["r"].emplace("rgrouped", Definition(describe("i.rgroup")));
        own.importVariables.emplace("imported", Link("host1"));
        own.importVariableGroups["x"].emplace("igrouped", Link("host2"));
        own.importVariableGroups["y"].emplace("unknownLink", Link("nohost"));
        config.section.variables.emplace("flat", Definition(describe("g.flat")));
    }
};

// The flag selects the section: false for instance, true for global. Each function searches only
// its own kind of map, so "remote" is invisible to getVariable, and any miss gives null instead of
// an exception.
TEST_F(DefinitionLookups, SearchFlatMapThenGroupsInOrder)
{
    const auto logic = makeLogic();
    kovbase::Variable* const none = nullptr;
    EXPECT_EQ(logic->getVariable("flat", false), &variable("i.flat"));
    EXPECT_EQ(logic->getVariable("flat", true), &variable("g.flat"));
    // The first group decides the lookup while the last group decides the binding.
    EXPECT_EQ(logic->getVariable("grouped", false), &variable("i.g1"));
    EXPECT_EQ(logic->getInstanceVariablePtr("grouped"), &variable("i.g2"));
    EXPECT_EQ(logic->getVariable("grouped", true), none);
    EXPECT_EQ(logic->getVariable("remote", false), none);
    EXPECT_EQ(logic->getRemoteVariable("remote", false), &variable("i.remote"));
    EXPECT_EQ(logic->getRemoteVariable("rgrouped", false), &variable("i.rgroup"));
    EXPECT_EQ(logic->getRemoteVariable("flat", false), none);
    EXPECT_EQ(logic->getImportVariable("imported", false), &variable("host1"));
    EXPECT_EQ(logic->getImportVariable("igrouped", false), &variable("host2"));
    // The definition exists but its host variable does not, which gives null just like a missing
    // definition.
    EXPECT_EQ(logic->getImportVariable("unknownLink", false), none);
    EXPECT_EQ(logic->getImportVariable("imported", true), none);
}

TEST_F(DefinitionLookups, AskTheRegistryAfreshOnEveryCall)
{
    const auto logic = makeLogic();
    // Drops the lines from construction, so that only the four lookups below are compared.
    journal.clear();
    logic->getVariable("grouped", false);
    logic->getVariable("grouped", false);
    logic->getImportVariable("unknownLink", false);
    // Without a definition there is no name to ask for, so this call leaves no line: four lookups
    // give three pairs of lines. The repeated "grouped" gives two of them, so results are not
    // cached.
    logic->getVariable("nothing", false);
    EXPECT_THAT(journal.lines(),
                ElementsAre("manager.getVariableRegistry()", "registry.findVariable(i.g1)",
                            "manager.getVariableRegistry()", "registry.findVariable(i.g1)",
                            "manager.getVariableRegistry()", "registry.findVariable(nohost)"));
}

} // namespace
