// Arrays and objects nest at most 256 levels deep in kovsim's input files; a
// deeper file is refused at the bracket that opens the level too many, and
// reading any file takes memory in proportion to its size.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "UnderValgrind.hpp"
#include "kovsim/Commands.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/JsonDocument.hpp"
#include "kovsim/SourceText.hpp"

// Sanitizers keep shadow memory and hold freed memory back: memory is measured
// in the builds without them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KOV_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KOV_TEST_SANITIZED 1
#endif
#endif

namespace {

using kovsim::FileError;
using kovsim::JsonDocument;
using kovsim::SourceText;

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// `levels` arrays one in another around `inner`.
std::string nested(std::size_t levels, const std::string& inner = "0")
{
    return repeated("[", levels) + inner + repeated("]", levels);
}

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
    EXPECT_EQ(message.rfind("f.json:1:4: syntax error", 0), 0u) << message;
}

TEST(JsonNesting, KovsimRefusesTheFileWithExitStatusTwo)
{
    const std::filesystem::path file =
        std::filesystem::path(testing::TempDir()) / ("kovsim-deep-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << repeated("[", 1000);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(kovsim::kovsimMain({"check", file.string()}, out, err), 2);
    EXPECT_NE(err.str().find(file.string() + ":1:257: error: arrays and objects nested deeper than 256 levels"),
              std::string::npos)
        << err.str();
    std::filesystem::remove(file);
}

// The peak resident memory, in bytes, of a child process that builds `text`
// and reads it as a JSON document, less that of a child that only builds it.
long peakOf(std::string (*make)(), bool read)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string text = make();
        if (read) {
            try {
                const JsonDocument document(SourceText("f.json", text));
            } catch (const FileError&) {
            }
        }
        ::_exit(0);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) {
        ADD_FAILURE() << "the child process failed";
        return 0;
    }
    return usage.ru_maxrss * 1024L;
}

class JsonMemory : public testing::Test {
protected:
    void SetUp() override
    {
#ifdef KOV_TEST_SANITIZED
        GTEST_SKIP() << "memory is measured in the builds without sanitizers, whose shadow memory counts too";
#endif
        if (kovtest::underValgrind()) {
            GTEST_SKIP() << "memory is measured without valgrind, which keeps freed memory aside";
        }
    }

    // Peak memory of reading the text that `make` builds, beyond the text itself.
    static long readingCost(std::string (*make)()) { return peakOf(make, true) - peakOf(make, false); }
};

constexpr std::size_t LARGE = 8u * 1024u * 1024u;

std::string unclosed() { return repeated("[", LARGE); }

// Deep but within the limit, repeated until the file is large: each element
// 200 arrays deep.
std::string deepElements()
{
    const std::string element = nested(200) + ",";
    return "[" + repeated(element, LARGE / element.size()) + "0]";
}

TEST_F(JsonMemory, UnclosedFileIsRefusedWithoutMemoryBeyondItsText)
{
    EXPECT_LT(readingCost(unclosed), static_cast<long>(2 * LARGE));
}

TEST_F(JsonMemory, LargeNestedFileTakesASmallMultipleOfItsSize)
{
    const long cost = readingCost(deepElements);
    RecordProperty("bytes_per_input_byte", std::to_string(cost / static_cast<long>(LARGE)));
    EXPECT_LT(cost, static_cast<long>(12 * LARGE)) << cost / static_cast<long>(LARGE) << " bytes per byte";
}

} // namespace
