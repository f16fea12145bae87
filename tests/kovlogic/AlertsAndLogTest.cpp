/*
 * Tests how a logic schedules and cancels alerts and how it writes log messages, seen from the
 * host's side. Each parameter set names one operation and its expected outcome; the fixture
 * configures a logic with its instance and a manager, the operation runs, and then proxy counters,
 * journal lines or log records show what reached the host. The alert cases separate two situations
 * that are easily confused: an id that is not configured, which throws, and a configured id
 * without a proxy, which does nothing. The fixture's sections and proxies must be complete before
 * makeLogic() is called.
 */
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CaseName.hpp"

#include "LogicFixture.hpp"
#include "kovbase/Exception.hpp"
#include "kovbase/LogLevel.hpp"
#include "../kovbase/ExpectFramed.hpp"

namespace {

using ::testing::ElementsAre;
using kovtest::ControlLogicBase;
using kovtest::ProbeLogic;

using AlertOperation = void (ControlLogicBase::*)(const std::string&);

// Nobody covers both the silent case and the failing one; the message in AlertCase tells them
// apart.
enum class Served { Instance, Global, Nobody };

// One operation applied to one id. The function and message are either both null, when the call
// must return normally, or both set, when it must throw.
struct AlertCase {
    const char* name;
    AlertOperation operation;
    bool schedules; // else cancels
    const char* id;
    Served served;
    const char* function; // for a failure: the throwing function's name
    const char* message;  // for a failure: the site's own text
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AlertCase. Without it a case would be printed as raw bytes.
void PrintTo(const AlertCase& c, std::ostream* os)
{
    *os << c.name << "(" << c.id << ")";
}

// Instance alerts "inst", "both", "bothNullInstance", "nullInstance"; global
// alerts "glob", "both", "bothNullInstance", "nullGlobal". The host has a
// proxy for each, except for the instance's "bothNullInstance" and
// "nullInstance" and the global "nullGlobal".
class Alerts : public kovtest::HostFixture, public ::testing::WithParamInterface<AlertCase> {
protected:
    // The sections decide which ids the logic knows, and the proxies added to the manager decide
    // which of those have something behind them. An id in a section without a matching proxy is
    // what produces a null entry.
    Alerts()
    {
        instance.section.alerts = {{"inst", ""}, {"both", ""}, {"bothNullInstance", ""}, {"nullInstance", ""}};
        config.section.alerts = {{"glob", ""}, {"both", ""}, {"bothNullInstance", ""}, {"nullGlobal", ""}};
        for (const char* id : {"inst", "both"}) {
            // The scope has to equal the name of the fixture's instance, or the lookup for that
            // instance finds nothing.
            manager.addAlert(id, std::string("Inst1"));
        }
        for (const char* id : {"glob", "both", "bothNullInstance"}) {
            // The explicit boost::none matters: a proxy added without a scope would also answer
            // for Inst1, and "bothNullInstance" would then no longer be null on the instance's
            // side.
            manager.addAlert(id, boost::none);
        }
    }

    // A missing proxy counts as zero calls, so the test can ask about both scopes for every id
    // without treating the null cases apart.
    std::size_t countOf(const kovhost::AlertProxy* proxy, bool schedules) const
    {
        if (proxy == nullptr) {
            return 0;
        }
        return schedules ? proxy->getScheduleCount() : proxy->getCancelCount();
    }
};

TEST_P(Alerts, UseTheFirstMapHoldingTheIdAndSkipNullProxies)
{
    const AlertCase& c = GetParam();
    const auto logic = makeLogic();
    // Drops what building the logic wrote, so that the journal's size at the end is that of the
    // operation alone.
    journal.clear();
    ProbeLogic& probe = *logic;

    if (c.message == nullptr) {
        (probe.*c.operation)(c.id);
    } else {
        const std::string message =
            kovtest::messageOf<kovbase::kovlogic::AlertNotFoundException>([&] { (probe.*c.operation)(c.id); });
        // The signature is a pattern, hence the escaped parentheses, and it accepts the parameter
        // type with or without its namespace. The function name comes from the case, so an
        // exception raised in another operation's name fails here.
        EXPECT_TRUE(kovtest::isFramed(message, "kovbase/src/kovlogic/ControlLogicBase.cpp",
                                      std::string("void kovbase::kovlogic::ControlLogicBase::") + c.function +
                                          "\\(const (std::)?string&\\)",
                                      c.message));
    }

    // Both scopes are checked whatever the operation, so a call that reached the wrong proxy shows
    // as a count of 1 where 0 is expected.
    const kovhost::AlertProxy* const instanceProxy = manager.findAlert(c.id, std::string("Inst1"));
    const kovhost::AlertProxy* const globalProxy = manager.findAlert(c.id, boost::none);
    EXPECT_EQ(countOf(instanceProxy, c.schedules), c.served == Served::Instance ? 1u : 0u);
    EXPECT_EQ(countOf(globalProxy, c.schedules), c.served == Served::Global ? 1u : 0u);
    // The opposite counter must stay at zero on both proxies: a schedule may not cancel anything,
    // nor the reverse.
    EXPECT_EQ(countOf(instanceProxy, !c.schedules) + countOf(globalProxy, !c.schedules), 0u);
    // The operations touch nothing but the one proxy.
    EXPECT_EQ(journal.size(), c.served == Served::Nobody ? 0u : 1u);
}

// These texts contain the id, so each fits only the rows using it: "glob" for a missing instance
// alert, "inst" for a missing global one and "unknown" for neither.
const char* const INSTANCE_MISSING = "Unable to find instance alert with id:  = glob in logic Logic1 (instance: Inst1)";
const char* const GLOBAL_MISSING = "Unable to find global alert with id:  = inst in logic Logic1";
const char* const NEITHER = "Neither global nor instance alert found with id:  = unknown in logic Logic1";

// The combined operations look for the id in the instance's map first and use the global one only
// if it is absent there. So "glob" reaches the global proxy, while "bothNullInstance" stops at the
// instance's null entry and serves nobody, although a global proxy with that id exists.
INSTANTIATE_TEST_SUITE_P(
    Operations, Alerts,
    ::testing::Values(
        AlertCase{"scheduleInstanceAlert", &ProbeLogic::scheduleInstanceAlert, true, "inst", Served::Instance, nullptr, nullptr},
        AlertCase{"scheduleInstanceAlert", &ProbeLogic::scheduleInstanceAlert, true, "both", Served::Instance, nullptr, nullptr},
        AlertCase{"scheduleInstanceAlert", &ProbeLogic::scheduleInstanceAlert, true, "nullInstance", Served::Nobody, nullptr, nullptr},
        AlertCase{"scheduleInstanceAlert", &ProbeLogic::scheduleInstanceAlert, true, "glob", Served::Nobody, "scheduleInstanceAlert", INSTANCE_MISSING},
        AlertCase{"scheduleGlobalAlert", &ProbeLogic::scheduleGlobalAlert, true, "glob", Served::Global, nullptr, nullptr},
        AlertCase{"scheduleGlobalAlert", &ProbeLogic::scheduleGlobalAlert, true, "both", Served::Global, nullptr, nullptr},
        AlertCase{"scheduleGlobalAlert", &ProbeLogic::scheduleGlobalAlert, true, "nullGlobal", Served::Nobody, nullptr, nullptr},
        AlertCase{"scheduleGlobalAlert", &ProbeLogic::scheduleGlobalAlert, true, "inst", Served::Nobody, "scheduleGlobalAlert", GLOBAL_MISSING},
        AlertCase{"scheduleAlert", &ProbeLogic::scheduleAlert, true, "both", Served::Instance, nullptr, nullptr},
        AlertCase{"scheduleAlert", &ProbeLogic::scheduleAlert, true, "bothNullInstance", Served::Nobody, nullptr, nullptr},
        AlertCase{"scheduleAlert", &ProbeLogic::scheduleAlert, true, "glob", Served::Global, nullptr, nullptr},
        AlertCase{"scheduleAlert", &ProbeLogic::scheduleAlert, true, "nullGlobal", Served::Nobody, nullptr, nullptr},
        AlertCase{"scheduleAlert", &ProbeLogic::scheduleAlert, true, "unknown", Served::Nobody, "scheduleAlert", NEITHER},
        AlertCase{"cancelInstanceAlert", &ProbeLogic::cancelInstanceAlert, false, "inst", Served::Instance, nullptr, nullptr},
        AlertCase{"cancelInstanceAlert", &ProbeLogic::cancelInstanceAlert, false, "nullInstance", Served::Nobody, nullptr, nullptr},
        AlertCase{"cancelInstanceAlert", &ProbeLogic::cancelInstanceAlert, false, "glob", Served::Nobody, "cancelInstanceAlert", INSTANCE_MISSING},
        AlertCase{"cancelGlobalAlert", &ProbeLogic::cancelGlobalAlert, false, "both", Served::Global, nullptr, nullptr},
        AlertCase{"cancelGlobalAlert", &ProbeLogic::cancelGlobalAlert, false, "nullGlobal", Served::Nobody, nullptr, nullptr},
        AlertCase{"cancelGlobalAlert", &ProbeLogic::cancelGlobalAlert, false, "inst", Served::Nobody, "cancelGlobalAlert", GLOBAL_MISSING},
        AlertCase{"cancelAlert", &ProbeLogic::cancelAlert, false, "both", Served::Instance, nullptr, nullptr},
        AlertCase{"cancelAlert", &ProbeLogic::cancelAlert, false, "bothNullInstance", Served::Nobody, nullptr, nullptr},
        AlertCase{"cancelAlert", &ProbeLogic::cancelAlert, false, "glob", Served::Global, nullptr, nullptr},
        AlertCase{"cancelAlert", &ProbeLogic::cancelAlert, false, "unknown", Served::Nobody, "cancelAlert", NEITHER}), kovtest::PrintedCaseName());

TEST(AlertMessages, GlobalAndCombinedMessagesEndWithTheLogicName)
{
    // No alert is configured and no proxy added, so each call fails on the id itself. The objects
    // given to the logic are declared before it and outlive it.
    kovhost::Manager manager;
    kovtest::LogicConfig config;
    config.header.name = "Named Logic";
    kovtest::Instance instance;
    // An empty instance name still leaves its parentheses in the message, as an empty id leaves
    // its place blank in the global one below.
    instance.name = "";
    ProbeLogic logic(config.section, instance, manager, config.header);

    EXPECT_THAT(kovtest::messageOf<kovbase::kovlogic::AlertNotFoundException>([&] { logic.scheduleInstanceAlert("x y"); }),
                ::testing::EndsWith("Unable to find instance alert with id:  = x y in logic Named Logic (instance: )"));
    EXPECT_THAT(kovtest::messageOf<kovbase::kovlogic::AlertNotFoundException>([&] { logic.cancelGlobalAlert(""); }),
                ::testing::EndsWith("Unable to find global alert with id:  =  in logic Named Logic"));
    EXPECT_THAT(kovtest::messageOf<kovbase::kovlogic::AlertNotFoundException>([&] { logic.scheduleAlert("a"); }),
                ::testing::EndsWith("Neither global nor instance alert found with id:  = a in logic Named Logic"));
}

// The line is the whole journal entry, in which a level without a name appears as its number.
struct LogCase {
    kovbase::LogLevel level;
    const char* message;
    const char* line;
};

class Log : public kovtest::HostFixture, public ::testing::WithParamInterface<LogCase> {};

TEST_P(Log, PassesLevelLogicInstanceAndMessageUnchanged)
{
    const LogCase& c = GetParam();
    // The journal is not cleared here as it is in the alert test, so an entry left from building
    // the logic would break the match on a single line.
    const auto logic = makeLogic();
    logic->log(c.level, c.message);

    const std::vector<kovhost::LogRecord> records = manager.getLogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, c.level);
    EXPECT_EQ(records[0].logicName, "Logic1");
    EXPECT_EQ(records[0].instanceName, "Inst1");
    EXPECT_EQ(records[0].message, c.message);
    EXPECT_THAT(journal.lines(), ElementsAre(c.line));
}

// The odd cases are an empty message, which is still logged, and the level 42, which must arrive
// as 42 and not be replaced by a known level.
INSTANTIATE_TEST_SUITE_P(
    Levels, Log,
    ::testing::Values(LogCase{kovbase::LL_INFO, "started", "manager.log(INFO, Logic1, Inst1, started)"},
                      LogCase{kovbase::LL_ERROR, "", "manager.log(ERROR, Logic1, Inst1, )"},
                      LogCase{static_cast<kovbase::LogLevel>(42), "odd level",
                              "manager.log(LEVEL(42), Logic1, Inst1, odd level)"}), [](const auto& test) { return kovtest::caseName(test.param.message); });

} // namespace
