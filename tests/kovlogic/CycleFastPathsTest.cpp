// The cycle's prepared paths against the operations they stand for: the copies
// listed at construction against the bindings, readDigit against getAsDigit,
// storeDigit against set with a long long, a copy of the cycle against set.

#include <functional>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include <boost/optional.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LogicFixture.hpp"
#include "kovbase/Exception.hpp"
#include "kovhost/ValueText.hpp"

namespace {

using ::testing::ElementsAre;
using kovtest::Definition;
using kovtest::describe;
using kovtest::Link;

const boost::optional<std::string> NONE;

boost::optional<std::string> opt(const std::string& text)
{
    return text;
}

class PreparedCopies : public kovtest::HostFixture {};

// Bindings with a source only, a target only, both, neither, a link, a key
// bound again by a later group (whose binding alone counts), in both sections:
// the cycle copies exactly the bound ones, in key order, instance first.
TEST_F(PreparedCopies, FollowTheBindingsBoundOrNot)
{
    for (const char* name : {"h.a", "h.b", "h.c", "h.d", "h.e", "h.f", "h.g", "h.link"}) {
        hostVariable(name);
    }
    auto& own = instance.section;
    own.variables.emplace("d", Definition(describe("i.d"), opt("h.d"), NONE));
    own.variables.emplace("c", Definition(describe("i.c"), NONE, opt("h.c")));
    own.variables.emplace("b", Definition(describe("i.b"), opt("h.b"), opt("h.b")));
    own.variables.emplace("a", Definition(describe("i.a")));
    own.importVariables.emplace("e", Link("h.link", opt("h.e"), NONE));
    // "b" again in a group, bound to other host variables: the group's binding replaces the flat one.
    own.variableGroups["g"].emplace("b", Definition(describe("i.gb"), opt("h.f"), NONE));
    config.section.variables.emplace("z", Definition(describe("g.z"), opt("h.g"), opt("h.g")));
    config.section.variables.emplace("y", Definition(describe("g.y")));

    const auto logic = makeLogic();
    journal.clear();
    logic->callLogic();
    EXPECT_THAT(journal.lines(),
                ElementsAre("manager.getVariableRegistry()", "registry.lock()", "var:i.gb.setValue(int:0, true)",
                            "var:i.d.setValue(int:0, true)", "var:h.link.setValue(int:0, true)",
                            "var:g.z.setValue(int:0, true)", "logic:Inst1.onLogicCall(true)",
                            "var:h.c.setValue(int:0, true)", "var:h.g.setValue(int:0, true)", "registry.unlock()"));
}

// A copy in that fails stops the cycle: no later copy, no onLogicCall, no copy
// out; the copies made before it stay made.
TEST_F(PreparedCopies, StopAtTheFirstFailingCopy)
{
    hostVariable("h.a");
    hostVariable("h.b", kovbase::T_STRING, kovbase::Variant(std::string("x")));
    hostVariable("h.c");
    auto& own = instance.section;
    own.variables.emplace("a", Definition(describe("i.a"), opt("h.a"), opt("h.c")));
    own.variables.emplace("b", Definition(describe("i.b"), opt("h.b"), NONE));
    own.variables.emplace("c", Definition(describe("i.c"), opt("h.c"), NONE));
    const auto logic = makeLogic();
    journal.clear();
    EXPECT_THROW(logic->callLogic(), kovbase::TypeNotSupportedException);
    EXPECT_THAT(journal.lines(), ElementsAre("manager.getVariableRegistry()", "registry.lock()",
                                             "var:i.a.setValue(int:0, true)", "registry.unlock()"));
    EXPECT_TRUE(logic->calls.empty());
}

// A variable of `type` that holds `held` (assigned by the host, so it may hold
// another alternative than its type's).
kovhost::HostVariable& variableHolding(kovhost::Manager& manager, const std::string& name, kovbase::Type type,
                                       const kovbase::Variant& held)
{
    kovhost::HostVariable& variable = manager.registry().add(describe(name, type));
    variable.assign(held, kovbase::VVS_REMOTE_SRV);
    return variable;
}

constexpr long long MIN = std::numeric_limits<long long>::min();
constexpr long long MAX = std::numeric_limits<long long>::max();

const kovbase::Type TYPES[] = {kovbase::T_INT,         kovbase::T_UINT,     kovbase::T_UINTHEX,
                               kovbase::T_LONGLONG,    kovbase::T_ULONGLONG, kovbase::T_ULONGLONGHEX,
                               kovbase::T_STRING,      kovbase::T_ALERT,    kovbase::T_UNKNOWN};

const kovbase::Variant HELD[] = {kovbase::Variant(3), kovbase::Variant(3U), kovbase::Variant(3LL),
                                 kovbase::Variant(3ULL), kovbase::Variant(std::string("12")),
                                 kovbase::Variant(kovbase::types::Alert())};

const long long NUMBERS[] = {0, -1, 7, 4294967297LL, MIN, MAX};

class DigitPaths : public kovtest::HostFixture {};

TEST_F(DigitPaths, StoreDigitCallsSetValueWithWhatSetGivesIt)
{
    int made = 0;
    for (kovbase::Type type : TYPES) {
        for (const kovbase::Variant& held : HELD) {
            for (long long number : NUMBERS) {
                const std::string name = std::to_string(made++);
                auto& bySet = variableHolding(manager, "set." + name, type, held);
                auto& byStore = variableHolding(manager, "store." + name, type, held);
                journal.clear();
                bySet.set(kovbase::Variant(number));
                kovtest::ProbeLogic::storeDigit(byStore, number);
                const std::vector<std::string> lines = journal.lines();
                ASSERT_EQ(lines.size(), 2U);
                EXPECT_EQ(lines[1], "var:store." + name + lines[0].substr(lines[0].find(".setValue")))
                    << "type " << static_cast<int>(type) << ", held " << kovhost::describeValue(held) << ", "
                    << number;
                EXPECT_EQ(kovhost::describeValue(byStore.get()), kovhost::describeValue(bySet.get()));
            }
        }
    }
}

// The result of getAsDigit, or its exception's class and whole message.
std::string readWith(const std::function<long long()>& read)
{
    try {
        return std::to_string(read());
    } catch (const kovbase::Exception& e) {
        return typeid(e).name() + std::string(": ") + e.what();
    }
}

TEST_F(DigitPaths, ReadDigitGivesWhatGetAsDigitGives)
{
    std::vector<kovbase::Variant> values(std::begin(HELD), std::end(HELD));
    values.emplace_back(std::string("x"));
    values.emplace_back(-5);
    values.emplace_back(18446744073709551615ULL);
    int made = 0;
    for (bool readable : {true, false}) {
        for (const kovbase::Variant& held : values) {
            kovbase::VariableInfo info = describe("r." + std::to_string(made++), kovbase::T_INT);
            info.readable = readable;
            kovhost::HostVariable& variable = manager.registry().add(info);
            variable.assign(held, kovbase::VVS_REMOTE_SRV);
            EXPECT_EQ(readWith([&] { return kovtest::ProbeLogic::readDigit(variable); }),
                      readWith([&] { return variable.getAsDigit(); }))
                << kovhost::describeValue(held) << (readable ? "" : ", not readable");
        }
    }
}

// What a store leaves: the setValue call the journal shows (its text after the
// variable's name) and the value, or the exception's class and whole message.
std::string storedBy(kovhost::Journal& journal, const std::string& name, const kovhost::HostVariable& variable,
                     const std::function<void()>& store)
{
    journal.clear();
    try {
        store();
    } catch (const kovbase::Exception& e) {
        return typeid(e).name() + std::string(": ") + e.what();
    }
    std::string call = "no setValue";
    const std::string prefix = "var:" + name + ".setValue";
    for (const std::string& line : journal.lines()) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            call = line.substr(prefix.size());
        }
    }
    return call + " -> " + kovhost::describeValue(variable.get());
}

// A copy in, whatever the alternatives of source and target, stores what set()
// stores, or fails as set() fails: the same alternative passed on, another
// converted to a digit type's alternative, a text or an alert given unchanged
// to a variable of no digit type, a text that is no number refused.
TEST_F(DigitPaths, CopiesStoreWhatSetStores)
{
    std::vector<kovbase::Variant> sources(std::begin(HELD), std::end(HELD));
    sources.emplace_back(std::string("abc"));
    sources.emplace_back(-5);
    sources.emplace_back(18446744073709551615ULL);
    int made = 0;
    for (kovbase::Type type : TYPES) {
        for (const kovbase::Variant& held : HELD) {
            for (const kovbase::Variant& source : sources) {
                const std::string name = std::to_string(made++);
                variableHolding(manager, "from." + name, kovbase::T_STRING, source);
                auto& bySet = variableHolding(manager, "set." + name, type, held);
                instance.section.variables.clear();
                instance.section.variables.emplace("k", Definition(describe("copy." + name, type), opt("from." + name),
                                                                   NONE));
                const auto logic = makeLogic();
                kovhost::HostVariable& byCopy = variable("copy." + name);
                byCopy.assign(held, kovbase::VVS_REMOTE_SRV);
                EXPECT_EQ(storedBy(journal, "copy." + name, byCopy, [&] { logic->callLogic(); }),
                          storedBy(journal, "set." + name, bySet, [&] { bySet.set(source); }))
                    << "type " << static_cast<int>(type) << ", held " << kovhost::describeValue(held) << ", source "
                    << kovhost::describeValue(source);
            }
        }
    }
}

} // namespace
