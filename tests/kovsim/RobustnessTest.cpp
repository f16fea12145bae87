// Whatever an input file holds, reading it gives a configuration (or scenario)
// or a FileError: never another exception, a crash or undefined behaviour
// (the sanitizer build runs these too).
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kovsim/ConfigCheck.hpp"
#include "CaseName.hpp"

#include "kovsim/ConfigFile.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/Scenario.hpp"

namespace {

using kovsim::FileError;
using kovsim::SourceText;

using Reader = std::function<void(const SourceText&)>;

// The parsed result is dropped: the tests ask only whether reading throws. This calls the
// parseConfig that throws at the first fault, not the one that collects diagnostics. Both readers
// are named objects because ExampleFile keeps pointers to them.
const Reader READ_CONFIG = [](const SourceText& s) { kovsim::parseConfig(s); };
const Reader READ_SCENARIO = [](const SourceText& s) { kovsim::parseScenario(s); };

// Reads in binary mode, so that positions and lengths are those of the bytes in the file. A file
// that cannot be opened gives an empty string, which EveryTruncationFailsCleanly checks for.
std::string example(const std::string& name)
{
    std::ifstream in(std::string(KOVSIM_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// True when the text was read; false for a FileError. Anything else fails the test.
bool readsOrFailsCleanly(const Reader& read, const std::string& text)
{
    try {
        read(SourceText("f.json", text));
        return true;
    } catch (const FileError& e) {
        // rfind from position 0 tests for a prefix: a FileError has to begin with the name given
        // to SourceText and a colon.
        EXPECT_EQ(std::string(e.what()).rfind("f.json:", 0), 0u) << e.what();
        return false;
    } catch (const std::exception& e) {
        // Handlers are tried in order, so a FileError does not reach this one. ADD_FAILURE marks
        // the test as failed but does not leave the function.
        ADD_FAILURE() << "unexpected exception " << e.what() << " for:\n" << text;
    } catch (...) {
        ADD_FAILURE() << "unexpected exception for:\n" << text;
    }
    // Reached after an unexpected exception only. The caller sees the same false as for a
    // FileError, but the failure is already recorded.
    return false;
}

struct ExampleFile {
    const char* name;
    // Points to one of the readers above, which live as long as the program.
    const Reader* read;
    std::size_t stride; // truncate at every stride-th length: the configurations repeat one structure
};

class DamagedExample : public testing::TestWithParam<ExampleFile> {};

TEST_P(DamagedExample, EveryTruncationFailsCleanly)
{
    const std::string text = example(GetParam().name);
    ASSERT_FALSE(text.empty());
    // The undamaged text has to be readable, or a failure of its truncations would prove nothing.
    ASSERT_TRUE(readsOrFailsCleanly(*GetParam().read, text));
    // Each text tried lacks at least its last two characters. Length 0 gives the empty text, which
    // has to fail. For "{}\n\n" the lengths are 0, 1 and 2, and only at 2 is the rest blank, so
    // only there must reading succeed.
    for (std::size_t length = 0; length + 1 < text.size(); length += GetParam().stride) {
        // Only trailing white space may go without making the file unreadable.
        const bool blankTail = text.find_first_not_of(" \n", length) == std::string::npos;
        EXPECT_EQ(readsOrFailsCleanly(*GetParam().read, text.substr(0, length)), blankTail) << length;
    }
}

TEST_P(DamagedExample, GarbledBytesAndSpansFailCleanly)
{
    const std::string text = example(GetParam().name);
    // The NUL is added as a character, since a literal converted to std::string would end at it.
    // In the last literal, t has to follow \x80 directly: f is a hexadecimal digit and would
    // become part of the escape.
    const std::string bytes = std::string("{}[]\",:\\0-9eE.+ \n\t") + '\0' + "\xff\xc3\x80tfnu";
    // A fixed seed, so that a failure comes back in the next run.
    std::mt19937 random(20240611u);
    for (int round = 0; round < 1000; ++round) {
        // Starts from the whole text again, so a round has one damage and not the sum of those
        // before it.
        std::string damaged = text;
        const std::size_t at = random() % damaged.size();
        switch (round % 4) {
        case 0: damaged[at] = bytes[random() % bytes.size()]; break;
        case 1: damaged.insert(at, 1, bytes[random() % bytes.size()]); break;
        // Removes 1 to 40 bytes; erase stops at the end of the text if fewer are left.
        case 2: damaged.erase(at, 1 + random() % 40); break;
        // Copies 1 to 60 bytes of the text to another place in it. substr returns a string of its
        // own, so the insertion does not read from the text it is changing.
        default: damaged.insert(at, damaged.substr(random() % damaged.size(), 1 + random() % 60)); break;
        }
        // The result is not checked, because some damage leaves a readable text, such as one digit
        // in place of another. An exception other than FileError fails inside the call.
        readsOrFailsCleanly(*GetParam().read, damaged);
    }
}

// Read for all its faults, a damaged configuration gives errors exactly when
// reading it for the first fault throws, and the checks that follow take
// whatever was read, without any exception of their own.
TEST(DamagedConfiguration, ReadForAllFaultsAgreesWithReadForTheFirst)
{
    const std::string BYTES = "{}[]\",:0-9tx";
    for (const char* name : {"tank-level.json", "booster-pumps.json"}) {
        const std::string text = example(name);
        // Seeded anew for each file, so the damage to one does not depend on the rounds spent on
        // the other.
        std::mt19937 random(20261224u);
        for (int round = 0; round < 300; ++round) {
            std::string damaged = text;
            const std::size_t at = random() % damaged.size();
            switch (round % 3) {
            case 0: damaged[at] = BYTES[random() % BYTES.size()]; break;
            case 1: damaged.erase(at, 1 + random() % 40); break;
            default: damaged.insert(at, damaged.substr(random() % damaged.size(), 1 + random() % 60)); break;
            }
            const bool readsWhole = readsOrFailsCleanly(READ_CONFIG, damaged);
            // New in each round. The reader and both checks add to the same list, which is why
            // errors of form have to be picked out of it below.
            kovsim::Diagnostics diagnostics;
            try {
                const std::optional<kovsim::ConfigFile> config =
                    kovsim::parseConfig(SourceText("f.json", damaged), diagnostics);
                // Without a configuration there is nothing to check, and the diagnostics of the
                // reader stand alone.
                if (config) {
                    kovsim::checkValueTexts(*config, diagnostics);
                    kovsim::checkKeys(*config, diagnostics);
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << "unexpected exception " << e.what() << " for:\n" << damaged;
            }
            bool formErrors = false;
            for (const kovsim::Diagnostic& d : diagnostics.kept()) {
                // Errors of form come first; the library's refusals of texts only follow them.
                formErrors = formErrors || (d.severity == kovsim::Severity::ERROR && !d.exception);
            }
            // Tests both directions: an error of form where the first reading succeeded fails, and
            // so does a first reading that threw where no such error was kept.
            EXPECT_EQ(formErrors, !readsWhole) << name << " round " << round;
        }
    }
}

// googletest allows letters, digits and underscores in these names, so the file names, with their
// dots and hyphens, go through caseName.
INSTANTIATE_TEST_SUITE_P(Examples, DamagedExample,
                         testing::Values(ExampleFile{"tank-level.json", &READ_CONFIG, 5},
                                         ExampleFile{"tank-level.scenario.json", &READ_SCENARIO, 1},
                                         ExampleFile{"booster-pumps.json", &READ_CONFIG, 7},
                                         ExampleFile{"booster-pumps.scenario.json", &READ_SCENARIO, 1}),
                         [](const auto& test) { return kovtest::caseName(test.param.name); });

struct HostileCase {
    const char* name;
    // A std::string and not a C string, since a text may hold NUL bytes.
    std::string text;
};

class HostileFile : public testing::TestWithParam<HostileCase> {};

// The same text goes to both readers and both have to refuse it, whatever kind of file it was
// meant to be.
TEST_P(HostileFile, FailsCleanlyAsConfigurationAndAsScenario)
{
    EXPECT_FALSE(readsOrFailsCleanly(READ_CONFIG, GetParam().text));
    EXPECT_FALSE(readsOrFailsCleanly(READ_SCENARIO, GetParam().text));
}

// Deep enough that a reader which calls itself once per level, without a limit, would risk running
// out of stack.
const std::size_t DEEP = 200000;

// NulBytes gives its length, because the constructor from a literal alone would stop at the first
// NUL. In LoneSurrogate the raw string leaves the escape for the JSON reader to deal with.
// HugeNumber is beyond the range of a double, HugeInteger beyond that of a 64-bit integer.
INSTANTIATE_TEST_SUITE_P(
    Texts, HostileFile,
    testing::Values(HostileCase{"DeepNestingInAField", "{\"comment\": " + std::string(DEEP, '[') + std::string(DEEP, ']') + "}"},
                    HostileCase{"DeepNestingUnclosed", std::string(DEEP, '[')},
                    HostileCase{"DeepObjects", [] {
                                    // Opens DEEP / 4 = 50000 objects and closes as many, so the
                                    // text is well-formed and only its depth is unusual. The two
                                    // counts have to stay the same.
                                    std::string s;
                                    for (std::size_t i = 0; i < DEEP / 4; ++i) {
                                        s += "{\"a\":";
                                    }
                                    s += "1";
                                    return s + std::string(DEEP / 4, '}');
                                }()},
                    HostileCase{"NulBytes", std::string("{\"comment\": \"a\0b\"}", 19)},
                    HostileCase{"LoneSurrogate", R"({"comment": "\ud800"})"},
                    HostileCase{"HugeNumber", R"({"durationMs": 1e99999, "header": 1})"},
                    HostileCase{"HugeInteger", R"({"durationMs": 99999999999999999999999, "header": 1})"},
                    HostileCase{"ByteOrderMarkThenArray", "\xEF\xBB\xBF[1]"},
                    HostileCase{"OnlyGarbage", "\x01\x02\x03"}),
    [](const testing::TestParamInfo<HostileCase>& test) { return std::string(test.param.name); });

} // namespace
