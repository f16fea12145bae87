// The mapping tables check shows and its warnings, read from the logic itself.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Zorvik/Keys.hpp"
#include "kovsim/ConfigFile.hpp"
#include "kovsim/MappingReport.hpp"
#include "kovsim/MappingTable.hpp"
#include "kovsim/Simulation.hpp"

namespace {

using kovsim::ConfigFile;
using kovsim::MappingTable;

// A Zorvik configuration of one instance "i" with the given settings; its
// variables are unwired, all T_INT with default 0.
ConfigFile configWith(const std::map<std::string, std::string>& settings, const std::string& type = "Zorvik")
{
    ConfigFile config;
    config.file = "cfg.json";
    config.header.type = type;
    config.header.version = "0.6.15.1457";
    config.header.name = "L";
    kovsim::InstanceSpec instance;
    instance.name = "i";
    // Each key in ALL_KEYS gets a definition. The section's map uses the bare key, while the
    // definition's name puts the header name and the instance name before it, as in "L.i.", so the
    // three must change together.
    for (const char* key : zorvik::ALL_KEYS) {
        kovsim::VariableDefinitionSpec definition;
        definition.name = std::string("L.i.") + key;
        definition.type = "T_INT";
        definition.defaultValue = "0";
        instance.section.variables.emplace(key, definition);
    }
    instance.section.settings = settings;
    config.instances.push_back(instance);
    return config;
}

// EXPECT is used because ASSERT cannot return from a function with a result. When the result is
// missing or miscounted, the test is marked failed and goes on with an empty table, so front() is
// not called on an empty vector.
MappingTable tableOf(const std::map<std::string, std::string>& settings)
{
    const auto tables = kovsim::readMappingTables(configWith(settings));
    EXPECT_TRUE(tables && tables->size() == 1);
    return tables && tables->size() == 1 ? tables->front() : MappingTable{};
}

std::string tableText(const MappingTable& table)
{
    std::ostringstream out;
    kovsim::writeMappingTable(out, table);
    return out.str();
}

// An open end stops one short of the 64-bit extreme, so "[..]" spans -9223372036854775807 to
// 9223372036854775806. The two extremes then get lines of their own like these, unless a key names
// them or a neighbouring gap takes them in.
const std::string LOWEST_UNMAPPED = "  -9223372036854775808 (unmapped: maps to itself)\n";
const std::string HIGHEST_UNMAPPED = "  9223372036854775807 (unmapped: maps to itself)\n";

struct TableCase {
    const char* name;
    // The map sorts keys by byte: "-" comes before ".", then digits, then "[", and "default" last.
    // The logic applies them in that order except that the default goes first, and a later key
    // overwrites an earlier one. So "5" yields to "[0..10]", and "[-5..5]" yields to "[..]" but
    // "[10..20]" does not.
    std::map<std::string, std::string> settings;
    std::string table; // as written, without the lines of the two extremes when they are unmapped
    // Compared whole and in order. An overridden key is expected here only when nothing of it is
    // left: with "[0..10]" and then "[5..20]", the numbers 0 to 4 keep the first value, so there
    // is no warning.
    std::vector<std::string> warnings;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class Table : public testing::TestWithParam<TableCase> {};

TEST_P(Table, ShowsTheSegmentsAndWarnsWhereTheTableSurprises)
{
    const TableCase& c = GetParam();
    const MappingTable table = tableOf(c.settings);
    std::string text = tableText(table);
    // Only a separate line for the lowest number is cut. For {"default", "7"} the text is that
    // line, "  [..] -> 7" and the highest number's line, and just the middle one is compared. A
    // gap that starts at the extreme, as in NoSettings, begins with "  [" and stays.
    if (text.rfind(LOWEST_UNMAPPED, 0) == 0) {
        text.erase(0, LOWEST_UNMAPPED.size());
    }
    // The length is checked first because the unsigned subtraction would wrap on a shorter text,
    // and compare would then throw for a position past the end.
    if (text.size() >= HIGHEST_UNMAPPED.size() &&
        text.compare(text.size() - HIGHEST_UNMAPPED.size(), HIGHEST_UNMAPPED.size(), HIGHEST_UNMAPPED) == 0) {
        text.erase(text.size() - HIGHEST_UNMAPPED.size());
    }
    EXPECT_EQ(text, c.table);
    EXPECT_EQ(kovsim::mappingWarnings(table), c.warnings);
}

// RangeCoveredByLaterRanges, step by step: the default gives 9, "[0..10]" writes 1, "[0..5]"
// writes 2 over 0 to 5, "[3..4]" writes 4 and "[6..20]" writes 3. Nothing of the 1 is left, so its
// warning names all three later keys, while 2 survives at 0 to 2 and at 5. In
// SameNumberUnderARange "05" is reported only as a duplicate of "5", and the warning about the
// range names just the winner, "5".
INSTANTIATE_TEST_SUITE_P(
    Settings, Table,
    testing::Values(
        TableCase{"NoSettings", {}, "  [-9223372036854775808..9223372036854775807] (unmapped: maps to itself)\n", {}},
        TableCase{"OnlyTheDefault", {{"default", "7"}}, "  [..] -> 7\n", {}},
        TableCase{"DefaultAndRanges",
                  {{"default", "9"}, {"[0..9]", "-2"}, {"[10..24]", "-1"}, {"[30..40]", "+7"}},
                  "  [..-1] -> 9\n  [0..9] -> -2\n  [10..24] -> -1\n  [25..29] -> 9\n  [30..40] -> 7\n  [41..] -> 9\n",
                  {}},
        TableCase{"GapsAndASingleNumber",
                  {{"5", "50"}, {"[10..20]", "1"}},
                  "  [-9223372036854775808..4] (unmapped: maps to itself)\n  5 -> 50\n"
                  "  [6..9] (unmapped: maps to itself)\n  [10..20] -> 1\n"
                  "  [21..9223372036854775807] (unmapped: maps to itself)\n",
                  {}},
        TableCase{"TouchingRangesOfOneNumberAreOneSegment",
                  {{"[0..5]", "1"}, {"[6..10]", "1"}},
                  "  [-9223372036854775808..-1] (unmapped: maps to itself)\n  [0..10] -> 1\n"
                  "  [11..9223372036854775807] (unmapped: maps to itself)\n",
                  {}},
        TableCase{"PartlyOverriddenRangesAreNoSurprise",
                  {{"default", "0"}, {"[0..10]", "1"}, {"[5..20]", "2"}},
                  "  [..-1] -> 0\n  [0..4] -> 1\n  [5..20] -> 2\n  [21..] -> 0\n",
                  {}},
        TableCase{"SingleNumberUnderARange",
                  {{"5", "50"}, {"[0..10]", "100"}},
                  "  [-9223372036854775808..-1] (unmapped: maps to itself)\n  [0..10] -> 100\n"
                  "  [11..9223372036854775807] (unmapped: maps to itself)\n",
                  {R"("5": "50" is wholly overridden by the later key "[0..10]")"}},
        TableCase{"RangeCoveredByLaterRanges",
                  {{"default", "9"}, {"[0..10]", "1"}, {"[0..5]", "2"}, {"[6..20]", "3"}, {"[3..4]", "4"}},
                  "  [..-1] -> 9\n  [0..2] -> 2\n  [3..4] -> 4\n  5 -> 2\n  [6..20] -> 3\n  [21..] -> 9\n",
                  {R"("[0..10]": "1" is wholly overridden by the later keys "[0..5]", "[3..4]", "[6..20]")"}},
        TableCase{"DefaultCoveredByRanges",
                  {{"default", "1"}, {"[..0]", "2"}, {"[1..]", "3"}},
                  "  [..0] -> 2\n  [1..] -> 3\n",
                  {R"("default": "1" is wholly overridden by the later keys "[..0]", "[1..]")"}},
        TableCase{"NumberWrittenTwice",
                  {{"default", "0"}, {"5", "1"}, {"05", "2"}},
                  "  [..4] -> 0\n  5 -> 1\n  [6..] -> 0\n",
                  {R"("05" and "5" name the same number, 5; the later in key order, "5", wins)"}},
        TableCase{"ZeroWithAMinusSign",
                  {{"-0", "1"}, {"0", "2"}},
                  "  [-9223372036854775808..-1] (unmapped: maps to itself)\n  0 -> 2\n"
                  "  [1..9223372036854775807] (unmapped: maps to itself)\n",
                  {R"("-0" and "0" name the same number, 0; the later in key order, "0", wins)"}},
        TableCase{"NumberWrittenThriceOnceAsARange",
                  {{"5", "1"}, {"05", "2"}, {"[5..5]", "3"}},
                  "  [-9223372036854775808..4] (unmapped: maps to itself)\n  5 -> 3\n"
                  "  [6..9223372036854775807] (unmapped: maps to itself)\n",
                  {R"("05", "5" and "[5..5]" name the same number, 5; the last in key order, "[5..5]", wins)"}},
        TableCase{"SameNumberUnderARange",
                  {{"05", "1"}, {"5", "2"}, {"[0..10]", "3"}},
                  "  [-9223372036854775808..-1] (unmapped: maps to itself)\n  [0..10] -> 3\n"
                  "  [11..9223372036854775807] (unmapped: maps to itself)\n",
                  {R"("05" and "5" name the same number, 5; the later in key order, "5", wins)",
                   R"("5": "2" is wholly overridden by the later key "[0..10]")"}},
        TableCase{"SameSegment",
                  {{"[0..10]", "1"}, {"[00..10]", "2"}},
                  "  [-9223372036854775808..-1] (unmapped: maps to itself)\n  [0..10] -> 2\n"
                  "  [11..9223372036854775807] (unmapped: maps to itself)\n",
                  {R"("[0..10]" and "[00..10]" name the same segment, [0..10]; the later in key order, "[00..10]", wins)"}},
        TableCase{"EverythingAlone", {{"[..]", "3"}}, "  [..] -> 3\n",
                  {R"("[..]" covers every number, so it overrides every single-number key and the default, which apply before it)"}},
        TableCase{"EverythingOverDefaultNumbersAndANegativeRange",
                  {{"default", "1"}, {"5", "2"}, {"-5", "2"}, {"[-5..5]", "4"}, {"[..]", "3"}, {"[10..20]", "5"}},
                  "  [..9] -> 3\n  [10..20] -> 5\n  [21..] -> 3\n",
                  {R"("[..]" covers every number, so it overrides every single-number key and the default, which apply before it: here "default", "-5", "5", "[-5..5]")"}},
        TableCase{"EverythingWrittenOutAndEmpty",
                  {{"[-9223372036854775807..9223372036854775806]", "1"}, {"[..]", "2"}},
                  "  [..] -> 2\n",
                  {R"("[-9223372036854775807..9223372036854775806]" and "[..]" name the same segment, [..]; the later in key order, "[..]", wins)",
                   R"("[..]" covers every number, so it overrides every single-number key and the default, which apply before it: here "[-9223372036854775807..9223372036854775806]")"}},
        TableCase{"TheExtremesLieOutsideEverything",
                  {{"-9223372036854775808", "1"}, {"9223372036854775807", "2"}, {"[..]", "3"}},
                  "  -9223372036854775808 -> 1\n  [..] -> 3\n  9223372036854775807 -> 2\n",
                  {R"("[..]" covers every number, so it overrides every single-number key and the default, which apply before it)"}},
        TableCase{"WholeNumberLine",
                  {{"[-9223372036854775808..]", "1"}, {"9223372036854775807", "2"}},
                  "  [-9223372036854775808..] -> 1\n  9223372036854775807 -> 2\n",
                  {R"("[-9223372036854775808..]" covers every number, so it overrides every single-number key and the default, which apply before it)"}}),
    [](const testing::TestParamInfo<TableCase>& test) { return std::string(test.param.name); });

TEST(MappingTable, EntriesAreTheSettingsInTheOrderTheLogicAppliesThem)
{
    // The settings stand here in neither the map's order nor the order applied. Expected is the
    // default first, then "-3", "[..-1]" and "[5..]" by their bytes.
    const MappingTable table = tableOf({{"[5..]", "1"}, {"default", "+2"}, {"-3", "3"}, {"[..-1]", "4"}});
    EXPECT_EQ(table.instance, "i");
    EXPECT_EQ(table.openLower, -9223372036854775807LL);
    EXPECT_EQ(table.openUpper, 9223372036854775806LL);
    std::vector<std::string> keys;
    for (const kovsim::MappingEntry& entry : table.entries) {
        // valueText keeps the setting as written while value is the number read from it, so "+2"
        // stands beside 2. A single number has equal bounds, and an open end takes openLower or
        // openUpper.
        keys.push_back(entry.key + " " + entry.valueText + " [" + std::to_string(entry.lower) + ", " +
                       std::to_string(entry.upper) + "] " + std::to_string(entry.value));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"default +2 [-9223372036854775807, 9223372036854775806] 2",
                                              "-3 3 [-3, -3] 3", "[..-1] 4 [-9223372036854775807, -1] 4",
                                              "[5..] 1 [5, 9223372036854775806] 1"}));
}

TEST(MappingTable, EveryInstanceHasItsTableAndAnotherLogicTypeNone)
{
    ConfigFile config = configWith({{"1", "10"}});
    kovsim::InstanceSpec second = config.instances[0];
    second.name = "j";
    for (auto& [key, definition] : second.section.variables) {
        definition.name = "L.j." + key;
    }
    second.section.settings = {{"2", "20"}};
    config.instances.push_back(second);
    const auto tables = kovsim::readMappingTables(config);
    // Both checks must stop the test, since the lines after them dereference the result and index
    // two tables.
    ASSERT_TRUE(tables);
    ASSERT_EQ(tables->size(), 2u);
    EXPECT_EQ((*tables)[0].instance, "i");
    // A segment is lower bound, upper bound and value, and exists only for mapped numbers. The
    // gaps around 1 do not appear here; the written table shows them as unmapped lines.
    EXPECT_EQ((*tables)[0].segments, (std::vector<kovsim::MappedSegment>{{1, 1, 10}}));
    EXPECT_EQ((*tables)[1].instance, "j");
    EXPECT_EQ((*tables)[1].segments, (std::vector<kovsim::MappedSegment>{{2, 2, 20}}));

    // A logic type without mapping tables gives no result at all, which differs from a list with
    // no tables in it.
    EXPECT_FALSE(kovsim::readMappingTables(configWith({}, "Other")));
}

TEST(MappingTable, ALibraryExceptionIsNamed)
{
    try {
        kovsim::readMappingTables(configWith({{"[5..3]", "1"}}));
        FAIL() << "no exception";
    } catch (const kovsim::SimulationError& e) {
        // The range's bounds are reversed, 5 above 3. Only the start of the message is compared:
        // rfind with position 0 matches nowhere else, and what follows the bracket is left open.
        EXPECT_EQ(std::string(e.what()).rfind("reading the mapping tables failed: kovbase::LogicException: [", 0), 0u)
            << e.what();
    }
}

TEST(MappingWarnings, EntriesThatDoNotGiveTheTableAreRefused)
{
    MappingTable table = tableOf({{"[0..10]", "1"}, {"5", "2"}});
    // In key order "5" comes first and "[0..10]" covers it, so the entries give the single segment
    // {0, 10, 1}. These segments put 2 at 5, which the entries cannot produce, and mappingWarnings
    // has to notice the contradiction instead of drawing warnings from it.
    table.segments = {{0, 4, 1}, {5, 5, 2}, {6, 10, 1}}; // as if "5" were applied after the range
    EXPECT_THROW(kovsim::mappingWarnings(table), kovsim::SimulationError);
}

} // namespace
