// A logic's description as kovsim reads it, and the faults of a description
// itself that kovsim reports at the configuration's header.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kovbase/kovlogic/LogicDescription.hpp"
#include "kovsim/DescribedLogic.hpp"

namespace {

using kovbase::kovlogic::LOGIC_ALERT_GLOBAL;
using kovbase::kovlogic::LOGIC_KEY_GLOBAL;
using kovbase::kovlogic::LOGIC_KEY_OPTIONAL;
using kovbase::kovlogic::LogicAlertDescription;
using kovbase::kovlogic::LogicDescription;
using kovbase::kovlogic::LogicKeyDescription;

// Turns each name into one string, so that a whole list compares in a single EXPECT_EQ and a
// mismatch prints readable text. The flags are appended in a fixed order, " global" before "
// optional", and the expected texts have to keep it: a key with both reads "shared.y global
// optional".
std::vector<std::string> asText(const std::vector<kovsim::DescribedName>& names)
{
    std::vector<std::string> text;
    for (const kovsim::DescribedName& name : names) {
        text.push_back(name.name + (name.global ? " global" : "") + (name.optional ? " optional" : ""));
    }
    return text;
}

TEST(DescribedLogic, FlagsBecomeTheSectionAndWhetherTheLogicNeedsTheKey)
{
    // The four keys go through every combination of the two flags: none, global alone, optional
    // alone, and both joined by a bitwise or. The second text "s" of "shared.limit" does not show
    // in the result, because asText prints only the name and its flags.
    static constexpr LogicKeyDescription KEYS[] = {{"input.value", nullptr, 0},
                                                   {"shared.limit", "s", LOGIC_KEY_GLOBAL},
                                                   {"counter.x", nullptr, LOGIC_KEY_OPTIONAL},
                                                   {"shared.y", nullptr, LOGIC_KEY_GLOBAL | LOGIC_KEY_OPTIONAL}};
    static constexpr LogicAlertDescription ALERTS[] = {{"high", nullptr, 0}, {"started", nullptr, LOGIC_ALERT_GLOBAL}};
    const kovsim::DescribedLogic logic =
        kovsim::describedLogic(kovbase::kovlogic::describeLogic("L", "1.0", KEYS, ALERTS));
    EXPECT_EQ(logic.type, "L");
    EXPECT_EQ(logic.version, "1.0");
    // An assertion, not an expectation, because the next line dereferences the optional list; the
    // test must stop here when it is not set.
    ASSERT_TRUE(logic.keys);
    EXPECT_EQ(asText(*logic.keys), (std::vector<std::string>{"input.value", "shared.limit global", "counter.x optional",
                                                             "shared.y global optional"}));
    ASSERT_TRUE(logic.alerts);
    EXPECT_EQ(asText(*logic.alerts), (std::vector<std::string>{"high", "started global"}));
    EXPECT_TRUE(kovsim::descriptionFaults(logic).empty());

    // No alerts, and alerts not said.
    const kovsim::DescribedLogic none =
        kovsim::describedLogic(kovbase::kovlogic::describeLogic("L", "1.0", KEYS, kovbase::kovlogic::NO_ALERTS));
    // NO_ALERTS yields a list that is set but empty, while leaving the argument out yields no list
    // at all. A caller must therefore check that the list is set before it asks whether it is
    // empty.
    ASSERT_TRUE(none.alerts);
    EXPECT_TRUE(none.alerts->empty());
    EXPECT_FALSE(kovsim::describedLogic(kovbase::kovlogic::describeLogic("L", "1.0", KEYS)).alerts);
}

TEST(DescribedLogic, EmptyNamesAndNamesListedTwiceAreFaultsOfTheDescription)
{
    // "a" stands here three times and "" twice, yet each brings a single fault: a repeated name is
    // reported once, however often it recurs, and a repeated empty name only as empty. The faults
    // of the keys come before those of the alerts.
    static constexpr LogicKeyDescription KEYS[] = {{"a", nullptr, 0}, {"", nullptr, 0}, {"a", nullptr, LOGIC_KEY_GLOBAL},
                                                   {"a", nullptr, 0}, {"", nullptr, 0}};
    static constexpr LogicAlertDescription ALERTS[] = {{"high", nullptr, 0}, {"high", nullptr, 0}};
    EXPECT_EQ(kovsim::descriptionFaults(kovsim::describedLogic(kovbase::kovlogic::describeLogic("L", "1", KEYS, ALERTS))),
              (std::vector<std::string>{R"(it lists the key "a" more than once)", "it lists an empty key",
                                        R"(it lists the alert id "high" more than once)"}));
}

// The words of a missing-key error: which keys, and those the logic needs in
// that section ("all N keys" when it needs every key it looks up there).
TEST(DescribedLogic, MissingKeysAreNamedWithTheKeysTheLogicNeedsInThatSection)
{
    // Two keys belong to the instance section and three to the global one, where "shared.extra" is
    // optional. An optional key is not among those needed, so the global message names only
    // shared.limit and shared.mode.
    static constexpr LogicKeyDescription KEYS[] = {{"input.value", nullptr, 0},
                                                   {"output.value", nullptr, 0},
                                                   {"shared.limit", nullptr, LOGIC_KEY_GLOBAL},
                                                   {"shared.mode", nullptr, LOGIC_KEY_GLOBAL},
                                                   {"shared.extra", nullptr, LOGIC_KEY_GLOBAL | LOGIC_KEY_OPTIONAL}};
    const kovsim::DescribedLogic logic = kovsim::describedLogic(kovbase::kovlogic::describeLogic("Alarm", "1", KEYS));
    struct Case {
        std::vector<std::string> missing;
        bool global;
        const char* message;
    };
    // The wording follows the numbers: one missing key gives "key" and "for it", two give "keys"
    // and "for each". "both keys" appears where the two needed keys are all that the logic has in
    // that section; the global section has a third, optional one, so its message says just "the
    // global keys".
    const Case cases[] = {
        {{"output.value"}, false,
         R"(missing key "output.value": an Alarm instance needs both keys input.value, output.value; add a variable definition (or import) for it)"},
        {{"input.value", "output.value"}, false,
         R"(missing keys "input.value", "output.value": an Alarm instance needs both keys input.value, output.value; add a variable definition (or import) for each)"},
        {{"shared.mode"}, true,
         R"(missing global key "shared.mode": the Alarm logic needs the global keys shared.limit, shared.mode; add a variable definition (or import) for it)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kovsim::missingKeysMessage(c.missing, logic, c.global), c.message);
    }

    kovsim::SectionSpec section;
    // Only the map key "shared.limit" decides that the key is present; the variable's own name
    // "g.limit" differs from it and plays no part.
    section.variables["shared.limit"].name = "g.limit";
    EXPECT_EQ(kovsim::missingKeys(section, logic, true), std::vector<std::string>{"shared.mode"});
    // The same section is now judged as an instance's: the flag selects which keys are expected,
    // so the global keys drop out and both instance keys are missing.
    EXPECT_EQ(kovsim::missingKeys(section, logic, false), (std::vector<std::string>{"input.value", "output.value"}));
}

} // namespace
