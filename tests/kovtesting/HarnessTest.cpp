// The kov::testing harness: instances from a linked logic and from the real
// plug-ins, cycles on its virtual clock, the host's variables, alerts, log and
// journal, and its errors. The Relay cases run on the logic linked into this
// program and on libRelay.so.

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../kovbase/ExpectFramed.hpp"
#include "RelayLogic.hpp"
#include "kovbase/Exception.hpp"
#include "kovtesting/Harness.hpp"

namespace {

using kovtesting::Configuration;
using kovtesting::Definition;
using kovtesting::Harness;
using kovtesting::HarnessError;
using kovtesting::LogicSource;
using ::testing::ElementsAre;

enum class Made { LINKED, PLUGIN };

// Tests name no source themselves, so the same body checks both ways of loading. The linked logic
// is chosen by its class, the plug-in by a path that the build defines.
LogicSource relaySource(Made made)
{
    return made == Made::LINKED ? LogicSource::linked<relay::Logic>() : LogicSource::plugin(KOV_RELAY_PLUGIN_PATH);
}

class RelayHarness : public ::testing::TestWithParam<Made> {
protected:
    LogicSource source() const { return relaySource(GetParam()); }
};

// Each TEST_P runs once for each value. The lambda gives the runs names ending in "/Linked" and
// "/Plugin"; without it gtest would number them 0 and 1.
INSTANTIATE_TEST_SUITE_P(Relay, RelayHarness, ::testing::Values(Made::LINKED, Made::PLUGIN),
                         [](const ::testing::TestParamInfo<Made>& test) {
                             return test.param == Made::LINKED ? "Linked" : "Plugin";
                         });

// One Relay instance "pump1" of logic "Pumps": its input wired to the host's
// "tank.level", its output to "pump.contactor", the limit 80 by default.
Configuration relayConfiguration(int instances = 1)
{
    // Type and version come from the linked class for the plug-in too, so libRelay.so must be
    // built with the same ones or create() refuses the configuration.
    Configuration config(relay::Logic::TYPE, relay::Logic::VERSION, "Pumps");
    config.hostVariable("tank.level", "T_INT", std::string("0"));
    config.global().alert("started");
    for (int i = 1; i <= instances; ++i) {
        // Numbered from 1: "pump1", "pump2". All instances read the one "tank.level" but each
        // drives a contactor of its own, so tests tell them apart by giving them different limits.
        const std::string name = "pump" + std::to_string(i);
        config.hostVariable(name + ".contactor", "T_UINT");
        config.instance(name)
            .variable("input.value", Definition("T_INT").input("tank.level"))
            .variable("output.value", Definition("T_UINT").output(name + ".contactor"))
            .variable("setting.limit", Definition("T_INT").initial(80))
            .variable("counter.elapsed")
            .alert("high");
    }
    return config;
}

// The message of the HarnessError `action` throws.
template <class Action>
std::string harnessErrorOf(Action action)
{
    // Only a HarnessError is turned into text; an exception of the logic or of kovbase passes
    // through and fails the test.
    try {
        action();
    } catch (const HarnessError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no HarnessError";
    return {};
}

TEST_P(RelayHarness, DrivesALinkedLogicThroughItsBindingsOnTheVirtualClock)
{
    Harness harness(source(), relayConfiguration());
    ASSERT_TRUE(harness.isSupported());
    harness.create();
    kovtesting::Instance& pump = harness.instance();
    EXPECT_EQ(pump.name(), "pump1");
    // Only in the linked case is the object asked for as this program's own relay::Logic. The
    // ASSERT guards the pointer used on the next line.
    if (GetParam() == Made::LINKED) {
        ASSERT_NE(pump.as<relay::Logic>(), nullptr);
        EXPECT_EQ(pump.as<relay::Logic>()->initialLimit(), 80) << "the constructor reads the definition's default";
    }

    harness.set("tank.level", 30);
    // cycleAt takes a time on the clock, not a step: it runs the cycle at 250 ms. The counter also
    // shows 250, so it has counted from the clock's start at 0.
    harness.cycleAt(250);
    EXPECT_EQ(pump.get("input.value"), 30) << "copied in from the host";
    EXPECT_EQ(harness.get("pump1.contactor"), 30) << "copied out to the host";
    EXPECT_EQ(pump.get("counter.elapsed"), 250);
    EXPECT_EQ(harness.nowMs(), 250);

    pump.set("setting.limit", 20);
    // advanceMs is a step from now, so the next cycle is at 250 + 50 = 300 ms, the counter's next
    // value.
    harness.advanceMs(50);
    pump.cycle();
    EXPECT_EQ(pump.get("counter.elapsed"), 300);
    EXPECT_EQ(pump.text("output.value"), "30");
    EXPECT_EQ(pump.variable("output.value").getName(), "Pumps.pump1.output.value");
}

TEST_P(RelayHarness, RunForCyclesEveryPeriodAfterNow)
{
    // The clock starts at 1000 ms, which keeps clock time and elapsed time apart: after 300 ms
    // nowMs() is 1300 while the counter is 300.
    Harness harness(source(), relayConfiguration(), kovtesting::HarnessOptions{true, 1000});
    harness.create();
    // A duration of 0 is allowed and runs no cycle; the lock count of 3 below leaves no room for
    // one.
    harness.runFor(0, 100);
    // Three whole periods fit into 350 ms. The remaining 50 ms are not waited out: the clock stops
    // at the last cycle, 1300, not at 1350.
    harness.runFor(350, 100);
    EXPECT_EQ(harness.nowMs(), 1300);
    EXPECT_EQ(harness.instance().get("counter.elapsed"), 300);
    EXPECT_EQ(harness.manager().registry().getLockCount(), 3u) << "cycles at 1100, 1200 and 1300";
    EXPECT_EQ(harnessErrorOf([&] { harness.runFor(100, 0); }),
              "runFor(100, 0): the period must be positive and the duration not negative");
}

TEST_P(RelayHarness, AlertsOfEachSectionHaveProxiesOfTheirScope)
{
    Harness harness(source(), relayConfiguration(2));
    harness.create();
    harness.set("tank.level", 90);
    // Possible only after create(), as the instance's variables are reached through it. At a level
    // of 90, pump1 is above its default limit of 80 and pump2 below 95, so just one "high" goes
    // active.
    harness.instance("pump2").set("setting.limit", 95);
    harness.cycle();
    EXPECT_TRUE(harness.instance("pump1").alert("high").isActive());
    EXPECT_FALSE(harness.instance("pump2").alert("high").isActive());
    EXPECT_TRUE(harness.alert("started").isActive());
    EXPECT_EQ(harness.alert("started").getScheduleCount(), 2u) << "both instances schedule the global alert";

    harness.set("tank.level", 10);
    harness.cycle();
    EXPECT_FALSE(harness.instance("pump1").alert("high").isActive());
    // Exactly one: the first cycle, above the limit, cancelled nothing, and the second cancelled
    // once.
    EXPECT_EQ(harness.instance("pump1").alert("high").getCancelCount(), 1u);

    EXPECT_EQ(harnessErrorOf([&] { harness.instance("pump1").alert("hihg"); }),
              "instance pump1 has no alert \"hihg\"; did you mean \"high\"?");
    // An alert is looked up in its own section only, so the instances' "high" is not found here.
    // The sole global alert, "started", is too unlike it to be suggested, so the message ends
    // without a hint.
    EXPECT_EQ(harnessErrorOf([&] { harness.alert("high"); }), "the global section has no alert \"high\"");
}

TEST_P(RelayHarness, LogAndJournalShowWhatTheLibraryAskedOfTheHost)
{
    Harness harness(source(), relayConfiguration());
    harness.create();
    // Drops what create() recorded, leaving the lines of the single cycle below. The log is not
    // cleared, so its size of 1 also shows that creation logged nothing.
    harness.journal().clear();
    harness.set("tank.level", 85);
    harness.cycle();

    const std::vector<kovhost::LogRecord> log = harness.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(kovhost::formatLogRecord(log[0]), "WARNING Pumps/pump1: input 85 above the limit");
    // ElementsAre checks the order too: the instance's alert is scheduled before the global one.
    // Filtering by prefix keeps other journal lines from mattering.
    EXPECT_THAT(harness.journal().linesStartingWith("alert:"), ElementsAre("alert:high.schedule()", "alert:started.schedule()"));
    EXPECT_THAT(harness.journal().linesStartingWith("registry."), ElementsAre("registry.lock()", "registry.unlock()"));

    // The third option turns the journal off, so even creation and a cycle leave it empty.
    Harness quiet(source(), relayConfiguration(), kovtesting::HarnessOptions{true, 0, false});
    quiet.create();
    quiet.cycle();
    EXPECT_EQ(quiet.journal().size(), 0u);
}

TEST_P(RelayHarness, ValuesAreStoredInTheirVariablesTypeOrRefused)
{
    Configuration config = relayConfiguration();
    // Added before the configuration is moved into the harness, which makes the host's variables
    // from it.
    config.hostVariable("note", "T_STRING", std::string("hello"));
    Harness harness(source(), std::move(config));
    harness.create();
    kovtesting::Instance& pump = harness.instance();

    // 4294967295 is the largest 32-bit unsigned value and does not fit an int, hence the LL.
    // Below, -1 is refused instead of wrapping round to this same number.
    pump.set("output.value", 4294967295LL);
    EXPECT_EQ(pump.variable("output.value").getAsUInt(), 4294967295u);
    EXPECT_EQ(pump.variable("output.value").getSource(), kovbase::VVS_REMOTE_SRV);
    pump.setText("setting.limit", "-12");
    EXPECT_EQ(pump.variable("setting.limit").getAsInt(), -12);
    harness.setText("note", "bye");
    EXPECT_EQ(harness.text("note"), "bye");

    EXPECT_EQ(harnessErrorOf([&] { pump.set("output.value", -1); }),
              "-1 does not fit variable Pumps.pump1.output.value of type T_UINT");
    // One more than the largest T_INT, 2147483647.
    EXPECT_EQ(harnessErrorOf([&] { pump.set("input.value", 2147483648LL); }),
              "2147483648 does not fit variable Pumps.pump1.input.value of type T_INT");
    EXPECT_EQ(harnessErrorOf([&] { harness.set("note", 1); }),
              "variable note is T_STRING, not an integer type: give its value as text (setText)");
}

TEST_P(RelayHarness, MisnamedVariablesKeysAndInstancesAreErrorsWithSuggestions)
{
    Harness harness(source(), relayConfiguration(2));
    // Asked before create(), so there are no instances yet and the message adds the hint; with two
    // instances the same call fails further down because it would be ambiguous.
    EXPECT_EQ(harnessErrorOf([&] { harness.instance(); }), "instance() names the only instance, but there are 0 "
                                                             "(call create() first)");
    EXPECT_EQ(harnessErrorOf([&] { harness.cycle(); }), "no instances to cycle: call create() first");
    harness.create();
    EXPECT_EQ(harnessErrorOf([&] { harness.instance(); }), "instance() names the only instance, but there are 2");
    // "pump3" is one letter away from both names; the first of them is suggested.
    EXPECT_EQ(harnessErrorOf([&] { harness.instance("pump3"); }), "no instance named \"pump3\"; did you mean \"pump1\"?");
    // Indexes start at 0, so with two instances 2 is the first one out of range.
    EXPECT_EQ(harnessErrorOf([&] { harness.instanceAt(2); }), "no instance 2: there are 2");
    EXPECT_EQ(harnessErrorOf([&] { harness.variable("tank.levle"); }),
              "no host variable named \"tank.levle\"; did you mean \"tank.level\"?");
    EXPECT_EQ(harnessErrorOf([&] { harness.instanceAt(1).variable("input.valeu"); }),
              "instance pump2 binds no variable to key \"input.valeu\"; did you mean \"input.value\"?");
    EXPECT_EQ(harnessErrorOf([&] { harness.create(); }),
              "the instances of Pumps exist already: create() makes them once");
}

TEST_P(RelayHarness, AConfigurationTheFactoryDoesNotServeIsNotCreated)
{
    Configuration config = relayConfiguration();
    config.records().header.version = "1.3.0.0";
    Harness harness(source(), std::move(config));
    EXPECT_EQ(harness.source().description(),
              GetParam() == Made::LINKED ? "linked logic Relay 1.2.0.0" : "plug-in " KOV_RELAY_PLUGIN_PATH);
    EXPECT_FALSE(harness.isSupported());
    // create() makes the check itself, so a test need not call isSupported() first. A refusal
    // leaves the harness without instances.
    EXPECT_EQ(harnessErrorOf([&] { harness.create(); }),
              harness.source().description() +
                  " (logic version 1.2.0.0) does not serve this configuration: type \"Relay\", version \"1.3.0.0\", "
                  "no qualifier");
    EXPECT_FALSE(harness.created());
    EXPECT_EQ(harness.size(), 0u);
}

TEST_P(RelayHarness, FailureOfGivesTheExceptionsClassAndMessage)
{
    Harness harness(source(), relayConfiguration());
    harness.create();
    // Nothing was thrown, so the result is empty. The level is still 0 here, which the logic
    // accepts; only a negative input makes it throw.
    EXPECT_FALSE(harness.failureOf([&] { harness.cycle(); }));

    harness.set("tank.level", -3);
    const auto failure = harness.failureOf([&] { harness.cycle(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->type(), "kovbase::LogicException");
    // The file and function are the same for both sources, as the plug-in is built from the same
    // header. The function is given as a pattern, hence the escaped brackets.
    EXPECT_TRUE(kovtest::isFramed(failure->what(), "tests/kovtesting/RelayLogic.hpp",
                                  R"(virtual void relay::Logic::onLogicCall\(bool\))",
                                  "Logic Pumps.pump1: negative input -3"))
        << failure->what();
    // is<> accepts the thrown class and its bases, but not a sibling such as
    // VariableNotFoundException.
    EXPECT_TRUE(failure->is<kovbase::LogicException>());
    EXPECT_TRUE(failure->is<kovbase::Exception>());
    EXPECT_FALSE(failure->is<kovbase::VariableNotFoundException>());
    EXPECT_THROW(failure->rethrow(), kovbase::LogicException);

    // Values that are no exceptions at all are caught as well: the type is still named, but there
    // is no message to give.
    const auto other = harness.failureOf([] { throw 42; });
    ASSERT_TRUE(other);
    EXPECT_EQ(other->type(), "int");
    EXPECT_EQ(other->what(), "");
}

TEST_P(RelayHarness, WithoutItsClockTheTestKeepsTheTime)
{
    // Declared before the harness, so that the clock is already running at creation and outlives
    // the harness. The counter later shows 40, not 5040: it counts from creation at 5000 ms.
    virtualclock::VirtualClock time(5000);
    Harness harness(source(), relayConfiguration(), kovtesting::HarnessOptions{false});
    harness.create();
    time.advanceMs(40);
    harness.cycle();
    EXPECT_EQ(harness.instance().get("counter.elapsed"), 40);
    EXPECT_EQ(harnessErrorOf([&] { harness.nowMs(); }),
              "this harness has no virtual clock (HarnessOptions::virtualClock is false)");
}

// ---- the real plug-ins ----

TEST(HarnessOnPlugins, RunsKovsimsExampleConfigurationsOnTheirPlugins)
{
    // The sump pump: on at 80 %, at least 30 s off after start-up.
    Harness pump(LogicSource::plugin(KOV_THRESHOLD_PLUGIN_PATH),
                 Configuration::fromFile(KOV_EXAMPLES_DIR "/threshold-logic/sump-pump.json"));
    pump.create();
    pump.set("tank.level", 85);
    // 299 cycles, the last at 29.9 s: the level of 85 is above 80 all along, but the start-up
    // delay still holds the pump off. The single cycle after it, at 30.0 s, switches it on.
    pump.runFor(29900, 100);
    EXPECT_EQ(pump.get("pump.contactor"), 0);
    pump.runFor(100, 100);
    EXPECT_EQ(pump.get("pump.contactor"), 1);
    EXPECT_EQ(pump.instance("pump").get("counter.switch.count"), 1);

    // The tank: a reading of 95 % passes the 2 s debounce once it has stood
    // unchanged for longer (seen at 0.1 s, through at 2.2 s), and maps to high-high.
    Harness tank(LogicSource::plugin(KOV_PLUGIN_PATH), Configuration::fromFile(KOV_EXAMPLES_DIR "/tank-level.json"));
    EXPECT_EQ(tank.factory()->getVersion(), "0.6.15.1457");
    EXPECT_EQ(tank.source().frameworkVersion().major, 1);
    tank.create();
    // Runs at time 0 with the file's starting level, so that the 95 seen at 0.1 s is a change of
    // the input.
    tank.cycle();
    tank.set("tank.input", 95);
    // The last of these cycles is at 2.1 s, when 95 has stood for exactly 2.0 s, which is not yet
    // longer than the debounce. One more cycle makes it 2.1 s and lets it through.
    tank.runFor(2100, 100);
    EXPECT_EQ(tank.get("tank.output"), 0);
    EXPECT_EQ(tank.instance().get("counter.flutter.time"), 0);
    tank.runFor(100, 100);
    EXPECT_EQ(tank.get("tank.output"), 2);
    EXPECT_EQ(tank.get("tank.filtered"), 95);
}

TEST(HarnessOnPlugins, ThePluginsExceptionsKeepTheirClassAndMessage)
{
    Configuration config("Threshold", "1.0.0.0", "Pumps");
    // Binds the input alone. The logic also needs "output.value" and throws while it is being
    // created, so the failure comes from inside the plug-in.
    config.instance("pump1").variable("input.value");
    Harness harness(LogicSource::plugin(KOV_THRESHOLD_PLUGIN_PATH), std::move(config));
    const auto failure = harness.failureOf([&] { harness.create(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->type(), "kovbase::VariableNotFoundException");
    // Holds only if the plug-in and this program agree on the exception's class, since it was
    // thrown in one and is recognised in the other.
    EXPECT_TRUE(failure->is<kovbase::VariableNotFoundException>());
    // EndsWith, because other text comes before the message proper.
    EXPECT_THAT(failure->what(), ::testing::EndsWith("Unable to find instance variable with key = output.value in "
                                                     "logic Pumps (instance: pump1)"));
    EXPECT_FALSE(harness.created());
}

} // namespace
