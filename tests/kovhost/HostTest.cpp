/*
 * Exercises the host side that logics run against: variables, their registry, alert proxies and
 * the manager that holds them, together with the texts used to describe values and log levels.
 * Most tests hand a Journal to the object under test, act on it, then compare both the resulting
 * state and the exact journal lines. That pins down which calls are recorded as a logic's doing
 * and which are the host's own and leave no trace. The journal is passed by pointer, so it is
 * declared before the objects that write to it and outlives them.
 */
#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/optional.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CaseName.hpp"

#include "kovbase/Type.hpp"
#include "kovbase/VariableInfo.hpp"
#include "kovbase/Variant.hpp"
#include "kovhost/AlertProxy.hpp"
#include "kovhost/HostVariable.hpp"
#include "kovhost/Journal.hpp"
#include "kovhost/LogRecord.hpp"
#include "kovhost/Manager.hpp"
#include "kovhost/ValueText.hpp"
#include "kovhost/VariableRegistry.hpp"

namespace {

using ::testing::ElementsAre;

// Builds a description in which only name, type and default vary. Two calls with the same
// arguments describe the same variable, which the registry tests use to ask for a name again.
kovbase::VariableInfo describe(const std::string& name, kovbase::Type type = kovbase::T_INT,
                               const kovbase::OptionalVariantValue& defaultValue = boost::none)
{
    return kovbase::VariableInfo(name, type, true, true, false, false, boost::none, boost::none, defaultValue, "",
                                 false, 0);
}

// Values are compared by their described text: it names the alternative too.
std::string valueOf(const kovbase::Variable& variable)
{
    return kovhost::describeValue(variable.get());
}

// The value is written as describeValue gives it, so a case fixes the alternative held as well as
// the number: "uint:0" and "int:0" are different results.
struct InitialCase {
    kovbase::Type type;
    const char* value;
};

class InitialValue : public ::testing::TestWithParam<InitialCase> {};

// Without a default, a variable must already hold the alternative of its type, with an unknown
// source and the created status, before anything is written.
TEST_P(InitialValue, IsTheZeroOfTheTypesAlternative)
{
    const kovhost::HostVariable variable(describe("v", GetParam().type));
    EXPECT_EQ(valueOf(variable), GetParam().value);
    EXPECT_EQ(variable.getSource(), kovbase::VVS_UNKNOWN);
    EXPECT_EQ(variable.getStatus(), kovbase::VS_CREATED);
    EXPECT_EQ(variable.getKovType(), GetParam().type);
}

// The hexadecimal types share the alternative of their plain counterparts, and T_UNKNOWN falls
// back to int.
INSTANTIATE_TEST_SUITE_P(
    Types, InitialValue,
    ::testing::Values(InitialCase{kovbase::T_INT, "int:0"}, InitialCase{kovbase::T_UINT, "uint:0"},
                      InitialCase{kovbase::T_UINTHEX, "uint:0"}, InitialCase{kovbase::T_LONGLONG, "longlong:0"},
                      InitialCase{kovbase::T_ULONGLONG, "ulonglong:0"},
                      InitialCase{kovbase::T_ULONGLONGHEX, "ulonglong:0"}, InitialCase{kovbase::T_STRING, "string:"},
                      InitialCase{kovbase::T_UNKNOWN, "int:0"}),
    [](const auto& test) { return kovtest::caseName(kovbase::getTypeAsString(test.param.type)); });

TEST(HostVariable, AlertVariableStartsWithAnEmptyAlert)
{
    const kovhost::HostVariable variable(describe("v", kovbase::T_ALERT));
    EXPECT_TRUE(variable.getAsAlert() == kovbase::types::Alert());
}

TEST(HostVariable, StartsWithTheDefaultFromTheConfiguration)
{
    // A default changes two things against the cases above: the value, here 16 instead of 0, and
    // the source, which becomes the configuration file. The VF_RV flag alone makes the variable
    // remote.
    const kovhost::HostVariable variable(describe("v", kovbase::T_UINT, kovbase::Variant(16u)), kovbase::VF_RV);
    EXPECT_EQ(variable.getName(), "v");
    EXPECT_EQ(valueOf(variable), "uint:16");
    EXPECT_EQ(variable.getSource(), kovbase::VVS_CONFIGURATION_FILE);
    EXPECT_EQ(variable.getFlags(), kovbase::VF_RV);
    EXPECT_TRUE(variable.isRemote());
}

TEST(HostVariable, SetValueStoresWithTheWriteSourceAndIsJournalled)
{
    kovhost::Journal journal;
    kovhost::HostVariable variable(describe("v"), 0, &journal);

    // set converts to the variable's type: the long long 5 arrives as int, in the value and in the
    // journal line. setValue further down does not convert, and leaves a string in this T_INT
    // variable.
    variable.set(kovbase::Variant(5LL));
    EXPECT_EQ(valueOf(variable), "int:5");
    EXPECT_EQ(variable.getSource(), kovbase::VVS_LOGIC);
    EXPECT_EQ(variable.getStatus(), kovbase::VS_CHANGED);

    // The status is CHANGED after the first write, so it is moved to another value here; otherwise
    // a kept status could not be told from one set again.
    variable.setStatus(kovbase::VS_SYNCHRONIZED);
    variable.setWriteSource(kovbase::VVS_KOVPROTOCOL_INTERFACE);
    variable.setValue(kovbase::Variant(std::string("as given")), false);
    EXPECT_EQ(valueOf(variable), "string:as given");
    EXPECT_EQ(variable.getSource(), kovbase::VVS_KOVPROTOCOL_INTERFACE);
    EXPECT_EQ(variable.getStatus(), kovbase::VS_SYNCHRONIZED); // flag false keeps the state

    EXPECT_EQ(variable.getWriteCount(), 2u);
    EXPECT_THAT(journal.lines(),
                ElementsAre("var:v.setValue(int:5, true)", "var:v.setValue(string:as given, false)"));
}

TEST(HostVariable, HostOperationsAreNeitherCountedNorJournalled)
{
    kovhost::Journal journal;
    kovhost::HostVariable variable(describe("v"), 0, &journal);
    // assign takes the source as an argument and marks the variable changed as setValue does, but
    // it leaves the write count and the journal alone, so these keep showing the logic's writes
    // only.
    variable.assign(kovbase::Variant(9), kovbase::VVS_REMOTE_SRV);
    EXPECT_EQ(valueOf(variable), "int:9");
    EXPECT_EQ(variable.getSource(), kovbase::VVS_REMOTE_SRV);
    EXPECT_EQ(variable.getStatus(), kovbase::VS_CHANGED);
    variable.setSource(kovbase::VVS_LOCAL_STORAGE);
    variable.setStatus(kovbase::VS_RESTORED);
    EXPECT_EQ(variable.getSource(), kovbase::VVS_LOCAL_STORAGE);
    EXPECT_EQ(variable.getStatus(), kovbase::VS_RESTORED);
    EXPECT_EQ(valueOf(variable), "int:9");
    EXPECT_EQ(variable.getWriteCount(), 0u);
    EXPECT_EQ(journal.size(), 0u);
}

TEST(DescribeValue, NamesTheAlternative)
{
    // The largest unsigned values would show as -1 if they went through a signed type of the same
    // width on their way to text.
    EXPECT_EQ(kovhost::describeValue(kovbase::Variant(-1)), "int:-1");
    EXPECT_EQ(kovhost::describeValue(kovbase::Variant(4294967295u)), "uint:4294967295");
    EXPECT_EQ(kovhost::describeValue(kovbase::Variant(-5LL)), "longlong:-5");
    EXPECT_EQ(kovhost::describeValue(kovbase::Variant(18446744073709551615ULL)), "ulonglong:18446744073709551615");
    EXPECT_EQ(kovhost::describeValue(kovbase::Variant(std::string("a b"))), "string:a b");
    const kovbase::types::Alert alert(kovbase::types::NM_SMS, "ops", "alarm", "a1", 2);
    EXPECT_EQ(kovhost::describeValue(kovbase::Variant(alert)), "alert:" + alert.toString());
}

// The registry keeps the journal's address, so the journal must stay the first member: members are
// built in order and destroyed in reverse.
class Registry : public ::testing::Test {
protected:
    kovhost::Journal journal;
    kovhost::VariableRegistry registry{&journal};
};

TEST_F(Registry, CreateVariableReturnsTheExistingVariableOfTheSameName)
{
    // A second request with the same type is no error and yields the same pointer, so callers may
    // share a variable by name. Of the lookups, findVariable is journalled even when it finds
    // nothing, while find and size are not.
    kovbase::Variable* const created = registry.createVariable(describe("v"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->getName(), "v");
    EXPECT_EQ(registry.createVariable(describe("v")), created);
    EXPECT_EQ(registry.findVariable("v"), created);
    EXPECT_EQ(registry.find("v"), created);
    EXPECT_EQ(registry.findVariable("w"), nullptr);
    EXPECT_EQ(registry.size(), 1u);
    EXPECT_THAT(journal.lines(), ElementsAre("registry.createVariable(v)", "registry.createVariable(v)",
                                             "registry.findVariable(v)", "registry.findVariable(w)"));
}

TEST_F(Registry, ConflictingTypesAndDuplicateNamesAreRejected)
{
    // The two ways in differ on a known name: createVariable throws only when the type conflicts,
    // add throws even when the type agrees. A missing name gives an exception from at but null
    // from find. The checks at the end show that the rejected calls left the first variable as it
    // was.
    registry.add(describe("v"));
    EXPECT_THROW(registry.createVariable(describe("v", kovbase::T_STRING)), std::invalid_argument);
    EXPECT_THROW(registry.add(describe("v")), std::invalid_argument);
    EXPECT_THROW(registry.at("w"), std::out_of_range);
    EXPECT_EQ(registry.find("w"), nullptr);
    EXPECT_EQ(registry.at("v").getKovType(), kovbase::T_INT);
    EXPECT_THAT(registry.names(), ElementsAre("v"));
}

// Enough names for the index by name to grow several times: every variable is
// found afterwards under its own name only, keeps its address, and a name
// given again is recognised whichever way it comes.
TEST(RegistryIndex, ManyNamesAreAllFoundAfterTheIndexGrows)
{
    kovhost::VariableRegistry registry;
    constexpr std::size_t COUNT = 1000;
    std::vector<kovbase::Variable*> made;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < COUNT; ++i) {
        // Long names alike but for their end, and short ones.
        const std::string name = i % 2 == 0 ? "tank.level.sensor." + std::to_string(i) : std::to_string(i);
        names.push_back(name);
        // Every third variable comes through add and the others through createVariable, so both
        // ways fill the same index. The pointers are kept to show later that growth moved no
        // variable.
        made.push_back(i % 3 == 0 ? &registry.add(describe(name)) : registry.createVariable(describe(name)));
    }
    ASSERT_EQ(registry.size(), COUNT);
    for (std::size_t i = 0; i < COUNT; ++i) {
        EXPECT_EQ(registry.findVariable(names[i]), made[i]) << names[i];
        EXPECT_EQ(registry.createVariable(describe(names[i])), made[i]) << names[i];
        EXPECT_EQ(made[i]->getName(), names[i]);
    }
    // Near misses: odd numbers were registered under their short names only, so
    // "tank.level.sensor.1" does not exist though "1" and "tank.level.sensor.10" do. The bare
    // prefix and the empty name must not match either.
    EXPECT_EQ(registry.findVariable("tank.level.sensor.1"), nullptr);
    EXPECT_EQ(registry.findVariable("tank.level.sensor."), nullptr);
    EXPECT_EQ(registry.findVariable(""), nullptr);
    EXPECT_THROW(registry.add(describe(names[COUNT - 1])), std::invalid_argument);
    EXPECT_THROW(registry.createVariable(describe(names[0], kovbase::T_UINT)), std::invalid_argument);
    EXPECT_EQ(registry.size(), COUNT);

    // names() comes back in string order, not in order of creation or of number: "101" stands
    // before "11".
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(registry.names(), sorted);
}

TEST_F(Registry, LockAndUnlockPairAndAreCounted)
{
    EXPECT_FALSE(registry.isLocked());
    registry.lock();
    EXPECT_TRUE(registry.isLocked());
    // Locking again from the same thread is an error instead of a deadlock.
    EXPECT_THROW(registry.lock(), std::logic_error);
    EXPECT_TRUE(registry.isLocked());
    registry.unlock();
    EXPECT_FALSE(registry.isLocked());
    // Unlocking what this thread does not hold does nothing.
    registry.unlock();
    // Only the pair that took effect counts: the lock that threw and the second unlock appear
    // neither in the counters nor in the journal.
    EXPECT_EQ(registry.getLockCount(), 1u);
    EXPECT_EQ(registry.getUnlockCount(), 1u);
    EXPECT_THAT(journal.lines(), ElementsAre("registry.lock()", "registry.unlock()"));
}

TEST_F(Registry, UnlockFromAnotherThreadDoesNotReleaseTheLock)
{
    registry.lock();
    // The lock belongs to the thread that took it. An unlock from elsewhere returns without
    // effect, and is not counted: the totals of 2 below are one pair from this thread and one from
    // the taker.
    std::thread other([this] { registry.unlock(); });
    other.join();
    EXPECT_TRUE(registry.isLocked());
    registry.unlock();

    // Once free, another thread may take it.
    std::thread taker([this] {
        // Taken and released within the same thread, since nobody else could release it
        // afterwards.
        registry.lock();
        registry.unlock();
    });
    taker.join();
    EXPECT_EQ(registry.getLockCount(), 2u);
    EXPECT_EQ(registry.getUnlockCount(), 2u);
}

TEST(AlertProxy, CountsAndReportsActivation)
{
    kovhost::Journal journal;
    kovhost::AlertProxy proxy("a1", &journal);
    // The return value tells whether the state changed, so a repeated schedule or cancel gives
    // false. The counters and the journal still record each call, which is why both counts reach
    // 2.
    EXPECT_TRUE(proxy.schedule());
    EXPECT_FALSE(proxy.schedule());
    EXPECT_TRUE(proxy.isActive());
    EXPECT_TRUE(proxy.cancel());
    EXPECT_FALSE(proxy.cancel());
    EXPECT_FALSE(proxy.isActive());
    EXPECT_EQ(proxy.getScheduleCount(), 2u);
    EXPECT_EQ(proxy.getCancelCount(), 2u);
    EXPECT_EQ(proxy.getId(), "a1");
    EXPECT_THAT(journal.lines(), ElementsAre("alert:a1.schedule()", "alert:a1.schedule()", "alert:a1.cancel()",
                                             "alert:a1.cancel()"));
}

// The instance may be absent, empty or named, and absent and empty are different requests: for "g"
// the first finds the global proxy and the second finds nothing.
struct ScopeCase {
    const char* id;
    boost::optional<std::string> instance;
    const char* expected; // "any", "scoped", "global" or nullptr
};

class AlertScopes : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(AlertScopes, ScopedProxyFirstThenTheIdsProxyElseNull)
{
    kovhost::Manager manager;
    // Three kinds of registration: without a scope the proxy answers for any instance that has
    // none of its own, with a name it answers for that instance, and with boost::none only for
    // requests without an instance. Thus "a" in "i2" falls back to "any", but "g" in "i1" gets
    // null. The map holds addresses, so adding a later proxy must not move an earlier one.
    const std::map<std::string, kovbase::IAlertProxy*> proxies = {
        {"any", &manager.addAlert("a")},
        {"scoped", &manager.addAlert("a", std::string("i1"))},
        {"global", &manager.addAlert("g", boost::none)},
    };
    const ScopeCase& c = GetParam();
    kovbase::IAlertProxy* const found = manager.getAlertProxy(c.id, "L", c.instance);
    EXPECT_EQ(found, c.expected == nullptr ? nullptr : proxies.at(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Requests, AlertScopes,
                         ::testing::Values(ScopeCase{"a", std::string("i1"), "scoped"},
                                           ScopeCase{"a", std::string("i2"), "any"},
                                           ScopeCase{"a", boost::none, "any"},
                                           ScopeCase{"g", boost::none, "global"},
                                           ScopeCase{"g", std::string("i1"), nullptr},
                                           ScopeCase{"g", std::string(), nullptr},
                                           ScopeCase{"unknown", boost::none, nullptr}),
                         [](const auto& test) {
                             // The text for an absent instance keeps that case's name apart from
                             // the one with an empty instance.
                             return kovtest::caseName(std::string(test.param.id) + " in " +
                                                      test.param.instance.value_or("no instance"));
                         });

TEST(Manager, AddAlertReturnsTheSameProxyForTheSameIdAndScope)
{
    kovhost::Manager manager;
    EXPECT_EQ(&manager.addAlert("a"), &manager.addAlert("a"));
    EXPECT_EQ(&manager.addAlert("a", std::string("i")), &manager.addAlert("a", std::string("i")));
    // The scope is part of the key, so one id can have several proxies.
    EXPECT_NE(&manager.addAlert("a"), &manager.addAlert("a", std::string("i")));
    EXPECT_EQ(manager.findAlert("b"), nullptr);
}

TEST(Manager, LogKeepsRecordsAndWritesThemToTheStream)
{
    kovhost::Journal journal;
    kovhost::Manager manager(&journal);
    std::ostringstream stream;
    manager.setLogStream(&stream);
    EXPECT_TRUE(manager.log(kovbase::LL_WARNING, "L", "I", "careful"));
    // Taking the stream away stops the output but not the records: the second message is missing
    // from the stream text below, yet is kept and journalled.
    manager.setLogStream(nullptr);
    EXPECT_TRUE(manager.log(kovbase::LL_DEBUG, "L", "", "quiet"));

    const auto records = manager.getLogRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].level, kovbase::LL_DEBUG);
    EXPECT_EQ(records[1].instanceName, "");
    EXPECT_EQ(stream.str(), "WARNING L/I: careful\n");
    EXPECT_THAT(journal.lines(),
                ElementsAre("manager.log(WARNING, L, I, careful)", "manager.log(DEBUG, L, , quiet)"));
}

TEST(Manager, OwnsTheRegistryItHandsOut)
{
    kovhost::Journal journal;
    kovhost::Manager manager(&journal);
    // Both accessors give the same registry, but only getVariableRegistry leaves a journal line.
    // The registry writes to the manager's journal, so its entries follow in the order of the
    // calls.
    EXPECT_EQ(&manager.getVariableRegistry(), &manager.registry());
    manager.registry().createVariable(describe("v"));
    EXPECT_THAT(journal.lines(), ElementsAre("manager.getVariableRegistry()", "registry.createVariable(v)"));
    EXPECT_NE(manager.registry().find("v"), nullptr);
}

TEST(LogLevelName, NamesEveryLevelAndNumbersTheRest)
{
    EXPECT_EQ(kovhost::logLevelName(kovbase::LL_TRACE), "TRACE");
    EXPECT_EQ(kovhost::logLevelName(kovbase::LL_FATAL), "FATAL");
    // A level outside the enumeration keeps its number in the text, so a log line never loses it.
    EXPECT_EQ(kovhost::logLevelName(static_cast<kovbase::LogLevel>(-1)), "LEVEL(-1)");
}

} // namespace
