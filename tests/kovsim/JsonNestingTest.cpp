// Arrays and objects nest at most 256 levels deep in kovsim's input files; a
// deeper file is refused at the bracket that opens the level too many.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "RepeatedText.hpp"
#include "TestDirectory.hpp"
#include "kovsim/Commands.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/JsonDocument.hpp"
#include "kovsim/SourceText.hpp"

namespace {

using kovsim::FileError;
using kovsim::JsonDocument;
using kovsim::SourceText;

using kovsimtest::nested;
using kovsimtest::repeated;

std::string readError(const std::string& text)
{
    try {
        const JsonDocument document(SourceText("f.json", text));
    } catch (const FileError& e) {
        return e.what();
    }
    return "(read)";
}

TEST(JsonNesting, TwoHundredFiftySixLevelsAreRead)
{
    const JsonDocument document(SourceText("f.json", nested(256)));
    EXPECT_TRUE(document.root().json().is_array());
    std::string objects = "0";
    for (int i = 0; i < 256; ++i) {
        objects = (i % 2 == 0 ? R"({"a":)" : "[") + objects + (i % 2 == 0 ? "}" : "]");
    }
    EXPECT_EQ(readError(objects), "(read)");
}

TEST(JsonNesting, TheLevelTooManyIsReportedAtItsBracket)
{
    const std::string message = "arrays and objects nested deeper than 256 levels";
    EXPECT_EQ(readError(nested(257)), "f.json:1:257: " + message);
    EXPECT_EQ(readError(repeated("[", 20000000)), "f.json:1:257: " + message) << "an unclosed file";
    // Objects count as levels; brackets inside strings do not; lines count.
    std::string mixed = "{\n \"s\": \"[[[{{{\\\"[[\",\n \"x\": ";
    for (int i = 0; i < 300; ++i) {
        mixed += i % 2 == 0 ? "[" : R"({"k":)";
    }
    // Level 257 is the 256th bracket of line 3, after 128 "[" and 127 {"k": and 6 characters.
    EXPECT_EQ(readError(mixed), "f.json:3:770: " + message);
}

TEST(JsonNesting, AnEarlierSyntaxErrorIsReportedFirst)
{
    const std::string message = readError("[1 2, " + nested(300));
    // At the place of the missing comma, after the "1".
    EXPECT_EQ(message.rfind("f.json:1:3: syntax error", 0), 0u) << message;
}

TEST(JsonNesting, KovsimRefusesTheFileWithExitStatusTwo)
{
    const std::filesystem::path file = kovtest::testPath("kovsim-deep.json");
    std::ofstream(file) << repeated("[", 1000);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(kovsim::kovsimMain({"check", file.string()}, out, err), 2);
    EXPECT_NE(err.str().find(file.string() + ":1:257: error: arrays and objects nested deeper than 256 levels"),
              std::string::npos)
        << err.str();
    std::filesystem::remove(file);
}

} // namespace
