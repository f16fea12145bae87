/*
 * Checks one cycle of a control logic as started by callLogic(): fetch and lock the registry, copy
 * sources into local variables, call the logic, copy local variables to targets, unlock. The
 * fixture binds variables through host inputs and outputs, and the tests read the order of steps
 * from the journal and the results from the variables. The failure tests stop a cycle at different
 * steps and check that the lock is released, that earlier copies stay, and that the next cycle
 * still counts as the first call.
 */
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LogicFixture.hpp"
#include "kovbase/Exception.hpp"

namespace {

using ::testing::ElementsAre;
using kovtest::Definition;
using kovtest::describe;
using kovtest::Link;
using kovtest::ProbeLogic;

boost::optional<std::string> opt(const std::string& text)
{
    return text;
}

// Inputs and outputs are host variables registered apart from the logic variable, so each copy
// step can be observed on its own.
class CallCycle : public kovtest::HostFixture {
protected:
    // A logic variable `name` copied in from "NAME.in" and out to "NAME.out".
    void bindThrough(kovtest::Section& section, const std::string& key, const std::string& name,
                     kovbase::Type type = kovbase::T_INT)
    {
        // Must be registered before the logic is made; otherwise the binding would get a null
        // source or target and the cycle would skip the copy.
        hostVariable(name + ".in", type);
        hostVariable(name + ".out", type);
        section.variables.emplace(key, Definition(describe(name, type), opt(name + ".in"), opt(name + ".out")));
    }

    // The journal of one cycle, without the registry fetch.
    std::vector<std::string> cycle(ProbeLogic& logic)
    {
        // Drops the lines of construction and of earlier cycles, so the result describes this one
        // call only.
        journal.clear();
        logic.callLogic();
        return journal.lines();
    }

    // The counts run over the registry's whole life, so pass the number of all cycles so far,
    // including failed ones. Equal counts alone could hide a missing cycle, hence the exact
    // number.
    void expectUnlockedAfter(std::size_t cycles)
    {
        EXPECT_FALSE(manager.registry().isLocked());
        EXPECT_EQ(manager.registry().getLockCount(), cycles);
        EXPECT_EQ(manager.registry().getUnlockCount(), cycles);
    }
};

// The flag passed to the logic is true in the first cycle and false in later ones. The lock is
// taken even when there is nothing to copy.
TEST_F(CallCycle, WithoutBindingsLocksCallsAndUnlocks)
{
    const auto logic = makeLogic();
    EXPECT_THAT(cycle(*logic), ElementsAre("manager.getVariableRegistry()", "registry.lock()",
                                           "logic:Inst1.onLogicCall(true)", "registry.unlock()"));
    EXPECT_THAT(cycle(*logic), ElementsAre("manager.getVariableRegistry()", "registry.lock()",
                                           "logic:Inst1.onLogicCall(false)", "registry.unlock()"));
    logic->callLogic();
    EXPECT_THAT(logic->calls, ElementsAre(true, false, false));
    expectUnlockedAfter(3);
}

// Keys are bound in reverse order on purpose. Both copy steps go through the instance bindings by
// key and then the global ones, so the global "a" still comes after the instance "b".
TEST_F(CallCycle, CopiesInThenCallsThenCopiesOutInKeyOrderInstanceBeforeGlobal)
{
    bindThrough(instance.section, "b", "i.b");
    bindThrough(instance.section, "a", "i.a");
    bindThrough(config.section, "c", "g.c");
    bindThrough(config.section, "a", "g.a");
    const auto logic = makeLogic();
    for (const char* name : {"i.a.in", "i.b.in", "g.a.in", "g.c.in"}) {
        // Gives each input the length of its name as value: "i.a.in" has six characters, so the
        // journal shows int:6.
        variable(name).assign(static_cast<int>(std::string(name).size()), kovbase::VVS_REMOTE_SRV);
    }

    EXPECT_THAT(cycle(*logic),
                ElementsAre("manager.getVariableRegistry()", "registry.lock()", "var:i.a.setValue(int:6, true)",
                            "var:i.b.setValue(int:6, true)", "var:g.a.setValue(int:6, true)",
                            "var:g.c.setValue(int:6, true)", "logic:Inst1.onLogicCall(true)",
                            "var:i.a.out.setValue(int:6, true)", "var:i.b.out.setValue(int:6, true)",
                            "var:g.a.out.setValue(int:6, true)", "var:g.c.out.setValue(int:6, true)",
                            "registry.unlock()"));
}

// The value 41 goes from i.pass.in to i.pass and on to i.pass.out within one cycle. For "changed"
// the logic replaces the copied 1 before the copy out, so the target gets 99.
TEST_F(CallCycle, SourceValueReachesTargetThroughLocalUnlessTheLogicChangesIt)
{
    bindThrough(instance.section, "pass", "i.pass");
    bindThrough(instance.section, "changed", "i.changed");
    const auto logic = makeLogic();
    variable("i.pass.in").assign(41, kovbase::VVS_REMOTE_SRV);
    variable("i.changed.in").assign(1, kovbase::VVS_REMOTE_SRV);
    logic->onCall = [](ProbeLogic& self) { self.getInstanceVariable("changed").set(kovbase::Variant(99LL)); };

    logic->callLogic();

    EXPECT_EQ(variable("i.pass").getAsInt(), 41);
    EXPECT_EQ(variable("i.pass.out").getAsInt(), 41);
    // The input was assigned with a remote source, but the copied value is marked as written by
    // the logic.
    EXPECT_EQ(variable("i.pass.out").getSource(), kovbase::VVS_LOGIC);
    // set converts the long long to the int of the variables' type.
    EXPECT_EQ(variable("i.changed.out").getAsInt(), 99);
}

// The inputs do not change between the cycles, yet there are three writes on each side: copying
// does not depend on a change. "alone" has no source and is never written.
TEST_F(CallCycle, CopiesEveryBindingOnEveryCycle)
{
    bindThrough(instance.section, "k", "i.k");
    instance.section.variables.emplace("alone", Definition(describe("i.alone")));
    const auto logic = makeLogic();
    for (int i = 0; i < 3; ++i) {
        logic->callLogic();
    }
    EXPECT_EQ(variable("i.k").getWriteCount(), 3u);
    EXPECT_EQ(variable("i.k.out").getWriteCount(), 3u);
    EXPECT_EQ(variable("i.alone").getWriteCount(), 0u);
}

// The local variable of a link is the host's own h.shared, so the copy in writes directly to a
// variable that others may use.
TEST_F(CallCycle, ImportedHostVariableIsCopiedLikeAnOwnOne)
{
    hostVariable("h.shared");
    hostVariable("h.in");
    instance.section.importVariables.emplace("k", Link("h.shared", opt("h.in")));
    const auto logic = makeLogic();
    variable("h.in").assign(5, kovbase::VVS_REMOTE_SRV);
    logic->callLogic();
    EXPECT_EQ(variable("h.shared").getAsInt(), 5);
}

// The step of the cycle that is made to throw.
enum class FailAt { OnLogicCall, CopyIn, CopyOut };

struct FailureCase {
    const char* name;
    FailAt where;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class CycleFailure : public CallCycle, public ::testing::WithParamInterface<FailureCase> {};

// One body serves all three steps. Key "a" precedes "b", so its copy is already made when "b"
// fails, while the global "g" comes after it.
TEST_P(CycleFailure, UnlocksCopiesNothingOutAndKeepsFirstCall)
{
    const FailAt where = GetParam().where;
    // "a" copies normally; "b" fails to copy in or out when asked to.
    bindThrough(instance.section, "a", "i.a");
    hostVariable("i.b.in", kovbase::T_STRING);
    // The text "abc" fails only where it meets an int. For CopyOut that is this output; for CopyIn
    // it is the local variable i.b; for OnLogicCall all three are strings and the copies succeed.
    hostVariable("i.b.out", where == FailAt::CopyOut ? kovbase::T_INT : kovbase::T_STRING);
    instance.section.variables.emplace(
        "b", Definition(describe("i.b", where == FailAt::CopyIn ? kovbase::T_INT : kovbase::T_STRING),
                        opt("i.b.in"), opt("i.b.out")));
    bindThrough(config.section, "g", "g.g");
    const auto logic = makeLogic();
    variable("i.a.in").assign(3, kovbase::VVS_REMOTE_SRV);
    variable("i.b.in").assign(std::string("abc"), kovbase::VVS_REMOTE_SRV);
    variable("g.g.in").assign(4, kovbase::VVS_REMOTE_SRV);
    if (where == FailAt::OnLogicCall) {
        logic->onCall = [](ProbeLogic&) { throw std::range_error("logic failed"); };
    }

    journal.clear();
    if (where == FailAt::OnLogicCall) {
        EXPECT_THROW(logic->callLogic(), std::range_error);
    } else {
        // The text "abc" is not a number for the int variable.
        EXPECT_THROW(logic->callLogic(), kovbase::TypeNotSupportedException);
    }

    const std::vector<std::string> lines = journal.lines();
    // Has to stop the test, since back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "registry.unlock()");
    expectUnlockedAfter(1);
    if (where != FailAt::CopyOut) {
        EXPECT_THAT(journal.linesStartingWith("var:i.a.out"), ::testing::IsEmpty());
        EXPECT_THAT(journal.linesStartingWith("var:g.g.out"), ::testing::IsEmpty());
    } else {
        // Copies before the failure stay made; the global ones come after it.
        EXPECT_EQ(variable("i.a.out").getAsInt(), 3);
        EXPECT_THAT(journal.linesStartingWith("var:g.g.out"), ::testing::IsEmpty());
    }
    // A failed copy in ends the cycle before the logic is called and before the global bindings
    // are reached.
    if (where == FailAt::CopyIn) {
        EXPECT_TRUE(logic->calls.empty());
        EXPECT_THAT(journal.linesStartingWith("var:g.g."), ::testing::IsEmpty());
        // The copy made before the failing one stays made.
        EXPECT_EQ(variable("i.a").getAsInt(), 3);
    } else {
        // Every copy-in was made before the failure and stays made.
        EXPECT_EQ(variable("i.a").getAsInt(), 3);
        EXPECT_EQ(variable("g.g").getAsInt(), 4);
    }

    // The next cycle is a first call again.
    logic->onCall = nullptr;
    // "7" converts to an int, so the same bindings now copy without error in all three cases.
    variable("i.b.in").assign(std::string("7"), kovbase::VVS_REMOTE_SRV);
    logic->callLogic();
    // With CopyOut the failed cycle had already passed true to the logic, and it gets true again.
    // Only a completed cycle ends the first-call state.
    EXPECT_EQ(logic->calls.back(), true);
    expectUnlockedAfter(2);
    logic->callLogic();
    EXPECT_EQ(logic->calls.back(), false);
}

INSTANTIATE_TEST_SUITE_P(Steps, CycleFailure,
                         ::testing::Values(FailureCase{"OnLogicCall", FailAt::OnLogicCall},
                                           FailureCase{"CopyIn", FailAt::CopyIn},
                                           FailureCase{"CopyOut", FailAt::CopyOut}),
                         [](const ::testing::TestParamInfo<FailureCase>& test) {
                             return std::string(test.param.name);
                         });

// The inner cycle fetches the registry and fails at the lock, so its logic is not called. The
// exception then passes through the outer logic and ends the outer cycle too.
TEST_F(CallCycle, FailingLockLeavesBeforeAnythingElse)
{
    // A second logic on the same registry, called from inside the first one's
    // cycle: the reference registry refuses to be locked twice by one thread.
    bindThrough(instance.section, "k", "i.k");
    const auto outer = makeLogic();
    const auto inner = makeLogic();
    outer->onCall = [&](ProbeLogic&) { inner->callLogic(); };

    journal.clear();
    EXPECT_THROW(outer->callLogic(), std::logic_error);
    EXPECT_TRUE(inner->calls.empty());
    // There is a single unlock, the outer one. An inner cycle that unlocked without holding the
    // lock would add a second line and release the outer lock too early.
    EXPECT_THAT(journal.lines(),
                ElementsAre("manager.getVariableRegistry()", "registry.lock()", "var:i.k.setValue(int:0, true)",
                            "logic:Inst1.onLogicCall(true)", "manager.getVariableRegistry()", "registry.unlock()"));
    // The refused attempt is not counted as a lock.
    expectUnlockedAfter(1);
}

} // namespace
