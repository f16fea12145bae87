// A configuration written on one line, as JSON writers without indentation
// write it, gets the same diagnostics as the same configuration indented:
// the same faults, fields, messages and library exceptions, each at the place
// of the same byte, on line 1. The configuration has 20,000 host variables, so
// that its faults stand far into the line and apart (2,000 where the library
// makes the instance and tries each setting by itself, each time with every
// host variable).
#include <cstddef>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "KovsimRun.hpp"
#include "ScratchDirectory.hpp"
#include "TestFiles.hpp"

namespace {

using kovsimtest::kovsim;
using kovsimtest::Outcome;
using kovsimtest::readFile;
using kovsimtest::ScratchDirectory;
using kovsimtest::writeFile;

// The fields of host variable `i`, indented as its place in the file is.
using HostVariableFields = std::function<std::string(std::size_t i)>;

// The tank example with `count` more host variables before its own, two
// blanks a level, each written by `fields`, and the tank's settings replaced
// by `settings`.
std::string indentedConfiguration(std::size_t count, const HostVariableFields& fields, const std::string& settings)
{
    std::string text = readFile(std::string(KOVSIM_EXAMPLES_DIR) + "/tank-level.json");
    std::string variables;
    for (std::size_t i = 1; i <= count; ++i) {
        variables += "    \"v." + std::to_string(i) + "\": {\n" + fields(i) + "\n    },\n";
    }
    const std::string hostVariables = "  \"hostVariables\": {\n";
    const std::size_t at = text.find(hostVariables);
    EXPECT_NE(at, std::string::npos);
    text.insert(at + hostVariables.size(), variables);
    const std::string tankSettings = R"("[95..100]": "2")";
    const std::size_t settingsAt = text.find(tankSettings);
    EXPECT_NE(settingsAt, std::string::npos);
    text.replace(settingsAt, tankSettings.size(), settings);
    return text;
}

// A JSON text on one line: each line break goes with the indentation after
// it. Strings hold no line breaks, so this changes no value. `moved[i]` is
// the offset in the result of byte `i` of `text` (of the next byte kept, for
// a byte left out).
std::string oneLine(const std::string& text, std::vector<std::size_t>& moved)
{
    std::string result;
    moved.assign(text.size() + 1, 0);
    bool indentation = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        moved[i] = result.size();
        if (text[i] == '\n') {
            indentation = true;
        } else if (!(indentation && text[i] == ' ')) {
            indentation = false;
            result += text[i];
        }
    }
    moved[text.size()] = result.size();
    return result;
}

bool startsCharacter(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
}

// The offset of the character at line `line`, column `column` (counted from 1,
// columns in characters).
std::size_t offsetAt(const std::string& text, std::size_t line, std::size_t column)
{
    std::size_t offset = 0;
    for (std::size_t l = 1; l < line; ++l) {
        offset = text.find('\n', offset) + 1;
    }
    for (std::size_t c = 1; c < column; ++c) {
        ++offset;
        while (offset < text.size() && !startsCharacter(text[offset])) {
            ++offset;
        }
    }
    return offset;
}

// The column of the byte at `offset` of a text of one line.
std::size_t columnOf(const std::string& text, std::size_t offset)
{
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (startsCharacter(text[i])) {
            ++column;
        }
    }
    return column;
}

struct OneLineCase {
    const char* name;
    std::size_t hostVariables;
    HostVariableFields fields;
    const char* settings;
    int status;
    std::size_t diagnostics;
};

void PrintTo(const OneLineCase& c, std::ostream* out)
{
    *out << c.name;
}

class OneLineFile : public testing::TestWithParam<OneLineCase> {};

TEST_P(OneLineFile, GetsTheDiagnosticsOfTheIndentedFileAtTheSameBytes)
{
    const OneLineCase& c = GetParam();
    const ScratchDirectory directory("one-line");
    const std::string indented = indentedConfiguration(c.hostVariables, c.fields, c.settings);
    std::vector<std::size_t> moved;
    const std::string flat = oneLine(indented, moved);
    ASSERT_EQ(flat.find('\n'), std::string::npos);
    const std::string indentedPath = directory / "indented.json";
    const std::string flatPath = directory / "one-line.json";
    writeFile(indentedPath, indented);
    writeFile(flatPath, flat);

    const Outcome indentedCheck = kovsim({"check", "--format", "json", indentedPath});
    const Outcome flatCheck = kovsim({"check", "--format", "json", flatPath});
    EXPECT_EQ(indentedCheck.status, c.status) << indentedCheck.out;
    EXPECT_EQ(flatCheck.status, c.status) << flatCheck.out;
    const nlohmann::json indentedReport = nlohmann::json::parse(indentedCheck.out);
    const nlohmann::json flatReport = nlohmann::json::parse(flatCheck.out);
    const nlohmann::json& expected = indentedReport.at("files").at(0);
    const nlohmann::json& got = flatReport.at("files").at(0);
    EXPECT_EQ(got.at("errors"), expected.at("errors"));
    EXPECT_EQ(got.at("warnings"), expected.at("warnings"));
    EXPECT_EQ(got.at("omittedDiagnostics"), 0);
    ASSERT_EQ(expected.at("diagnostics").size(), c.diagnostics) << indentedCheck.out;
    ASSERT_EQ(got.at("diagnostics").size(), c.diagnostics) << flatCheck.out;

    // "(first at line L, column C)" names a place too.
    const std::regex firstAt(R"(\(first at line (\d+), column (\d+)\))");
    const auto onTheLine = [&](std::size_t line, std::size_t column) {
        const std::size_t at = moved[offsetAt(indented, line, column)];
        return std::make_pair(at, columnOf(flat, at));
    };
    for (std::size_t i = 0; i < c.diagnostics; ++i) {
        const nlohmann::json& e = expected.at("diagnostics").at(i);
        const nlohmann::json& g = got.at("diagnostics").at(i);
        SCOPED_TRACE(e.dump());
        EXPECT_EQ(g.at("file"), flatPath);
        EXPECT_EQ(g.at("severity"), e.at("severity"));
        EXPECT_EQ(g.at("field"), e.at("field"));
        EXPECT_EQ(g.at("exception"), e.at("exception"));
        const std::size_t line = e.at("line");
        const std::size_t column = e.at("column");
        const auto [at, flatColumn] = onTheLine(line, column);
        EXPECT_EQ(g.at("line"), 1);
        EXPECT_EQ(g.at("column"), flatColumn);
        // The position names the same token in both files.
        const std::size_t from = offsetAt(indented, line, column);
        const std::string token = indented.substr(from, indented.find_first_of("\n,", from) - from);
        EXPECT_FALSE(token.empty());
        EXPECT_EQ(flat.substr(at, token.size()), token);
        std::string message = e.at("message");
        std::smatch place;
        if (std::regex_search(message, place, firstAt)) {
            const std::size_t firstColumn = onTheLine(std::stoul(place[1]), std::stoul(place[2])).second;
            message = place.prefix().str() + "(first at line 1, column " + std::to_string(firstColumn) + ")" +
                      place.suffix().str();
        }
        EXPECT_EQ(g.at("message"), message);
    }
}

// Every 1000th host variable is faulty, in one of five ways; the others carry
// a comment with characters of two and three bytes, so that columns and byte
// offsets part more and more along the line.
std::string faultyInForm(std::size_t i)
{
    const std::string n = std::to_string(i);
    switch (i % 1000 == 0 ? (i / 1000) % 5 : 5) {
    case 0: return R"(      "type": "T_UINT",)" "\n" R"(      "value": "-5")"; // a warning
    case 1: return R"(      "tpye": "T_INT",)" "\n" R"(      "value": ")" + n + "\"";
    case 2: return R"(      "type": "T_FLOAT",)" "\n" R"(      "value": ")" + n + "\"";
    case 3: return R"(      "type": "T_INT",)" "\n" R"(      "value": ")" + n + "\",\n" R"(      "value": "0")";
    case 4: return R"(      "type": "T_INT",)" "\n" R"(      "value": "0.)" + n + "\""; // a warning
    default:
        return "      \"comment\": \"F\xC3\xBCllstand \xE2\x89\xA5 " + n + "\",\n" R"(      "type": "T_INT",)" "\n" +
               R"(      "value": ")" + n + "\"";
    }
}

// Host values the library cannot read, and negative ones for an unsigned
// type (a warning).
std::string unreadValues(std::size_t i)
{
    const std::string n = std::to_string(i);
    const bool faulty = i % 2000 == 0;
    const bool negative = i % 2000 == 1000;
    return "      \"comment\": \"\xC3\xBC\",\n" R"(      "type": ")" + std::string(negative ? "T_UINT" : "T_INT") +
           "\",\n" R"(      "value": ")" + (faulty ? "half" + n : negative ? "-" + n : n) + "\"";
}

// Host values the library reads otherwise than written, and no fault.
std::string surprisingValues(std::size_t i)
{
    const std::string n = std::to_string(i);
    return "      \"comment\": \"\xE2\x89\xA5\",\n" R"(      "type": "T_INT",)" "\n" R"(      "value": ")" + n +
           (i % 1000 == 0 ? "s" : "") + "\"";
}

const OneLineCase ONE_LINE_CASES[] = {
    {"FaultsOfForm", 20000, faultyInForm, R"("[95..100]": "2")", 2, 20},
    {"ValuesTheLibraryCannotRead", 20000, unreadValues, R"("[95..100]": "2")", 2, 20},
    // The instance is made; the library refuses settings, after all host variables.
    {"SettingsTheLibraryRefuses", 2000, surprisingValues,
     R"("[95..100]": "2", "[10..5]": "3", "+7": "4", "[0..1]": "x")", 1, 5},
};

INSTANTIATE_TEST_SUITE_P(Configurations, OneLineFile, testing::ValuesIn(ONE_LINE_CASES),
                         [](const testing::TestParamInfo<OneLineCase>& test) { return std::string(test.param.name); });

} // namespace
