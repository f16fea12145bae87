// Every throw site of the logic libraries with the frame its message carries
// (file, line, function text), against the golden file throw-sites.golden.
// Messages carry the line of their throw statement and operators match whole
// texts, so a statement that moves changes a message: this test holds the
// lines where they are. After a change meant to move a throw statement (or to
// change its function's signature), rewrite the golden file from a native GCC
// build and review the diff:
//
//     KOV_UPDATE_GOLDEN=1 build/dev/tests/throw_sites_tests
//     git diff tests/throwsites/throw-sites.golden
//
// The program links the whole of kovbase, kovhelpers and the two logics'
// static libraries, as the logic plug-ins do, so it holds every site they hold.
//
// Function texts are the toolchain's: GCC and clang write them differently,
// and a 32-bit target spells std::size_t and std::int64_t otherwise. The
// golden file holds GCC's texts on x86-64, compared exactly in native GCC
// builds; every other build (clang, the ARM target) compares the sites' files
// and lines. A line is the first of its statement: GCC's __LINE__ of a macro
// spanning several lines; clang gives the last, which is mapped to the first.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "ThrowSites.hpp"
#include "kovbase/Exception.hpp"
#include "kovbase/Type.hpp"

namespace {

using throwsites::Site;
using throwsites::Statement;

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
constexpr bool GOLDEN_TOOLCHAIN = true; // the toolchain whose function texts the golden file holds
#else
constexpr bool GOLDEN_TOOLCHAIN = false;
#endif

// The directories of the libraries that raise, relative to the source root.
const char* const LIBRARY_DIRS[] = {"kovbase", "kovhelpers", "kovlogics", "examples/threshold-logic"};

const char* const GOLDEN_HEADER =
    "# Every throw site linked into the logic libraries: file:line: the function\n"
    "# text of its frame (GCC, x86-64). Checked by tests/throwsites; rewrite it\n"
    "# with KOV_UPDATE_GOLDEN=1 build/dev/tests/throw_sites_tests after a change\n"
    "# meant to move a throw statement, and name the changed messages in\n"
    "# CHANGELOG.md.\n";

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::vector<Site>& linked()
{
    static const std::vector<Site> sites = throwsites::linkedSites();
    return sites;
}

// The throw statements of the libraries' sources, by file.
const std::map<std::string, std::vector<Statement>>& statements()
{
    static const std::map<std::string, std::vector<Statement>> byFile = [] {
        std::map<std::string, std::vector<Statement>> found;
        for (const char* dir : LIBRARY_DIRS) {
            const std::filesystem::path root = std::filesystem::path(KOV_SOURCE_DIR) / dir;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
                const std::string extension = entry.path().extension().string();
                if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) {
                    continue;
                }
                const std::string file = std::filesystem::relative(entry.path(), KOV_SOURCE_DIR).generic_string();
                for (const Statement& statement : throwsites::statementsIn(file, readFile(entry.path().string()))) {
                    found[file].push_back(statement);
                }
            }
        }
        return found;
    }();
    return byFile;
}

// The statement a site's line lies in, or null.
const Statement* statementOf(const Site& site)
{
    const auto file = statements().find(site.file);
    if (file == statements().end()) {
        return nullptr;
    }
    for (const Statement& statement : file->second) {
        if (statement.first <= site.line && site.line <= statement.last) {
            return &statement;
        }
    }
    return nullptr;
}

std::string placeOf(const std::string& file, unsigned line)
{
    return file + ":" + std::to_string(line);
}

// The golden file's text for `sites`.
std::string goldenText(const std::vector<Site>& sites)
{
    std::string text = GOLDEN_HEADER;
    for (const Site& site : sites) {
        text += placeOf(site.file, site.line) + ": " + site.function + "\n";
    }
    return text;
}

// The site lines of a golden file's text (its comment lines left out).
std::multiset<std::string> siteLines(const std::string& text)
{
    std::multiset<std::string> sites;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#') {
            sites.insert(line);
        }
    }
    return sites;
}

// The lines of `golden` that `actual` lacks ("- ") and those it adds ("+ "),
// empty where the two hold the same lines.
std::string difference(const std::multiset<std::string>& golden, const std::multiset<std::string>& actual)
{
    std::string text;
    const auto lacking = [&text](const std::multiset<std::string>& from, const std::multiset<std::string>& in,
                                 const char* mark) {
        for (auto line = from.begin(); line != from.end(); line = from.upper_bound(*line)) {
            if (in.count(*line) < from.count(*line)) {
                text += mark + *line + "\n";
            }
        }
    };
    lacking(golden, actual, "- ");
    lacking(actual, golden, "+ ");
    return text;
}

// Writes the golden file whole or not at all: a temporary file beside it,
// renamed over it.
void rewriteGolden(const std::string& text)
{
    const std::string path = KOV_THROW_SITES_GOLDEN;
    const std::string temporary = path + ".new-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary);
        out << text;
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            FAIL() << "cannot write " << temporary;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        FAIL() << "cannot rename " << temporary << " to " << path;
    }
}

bool updating()
{
    const char* update = std::getenv("KOV_UPDATE_GOLDEN");
    return update != nullptr && std::string(update) == "1";
}

TEST(ThrowSites, EachRecordStandsAtAThrowStatementOfTheLibraries)
{
    ASSERT_FALSE(linked().empty()) << "no throw site found in the program's symbol table";
    for (const Site& site : linked()) {
        EXPECT_FALSE(site.function.empty()) << placeOf(site.file, site.line);
        EXPECT_NE(statementOf(site), nullptr)
            << placeOf(site.file, site.line) << " (" << site.function
            << ") is not at a KOV_RAISE or KOV_THROW_SITE of the libraries' sources";
    }
}

TEST(ThrowSites, EveryThrowStatementOfTheLibrariesIsLinked)
{
    std::set<std::string> recorded;
    for (const Site& site : linked()) {
        if (const Statement* statement = statementOf(site)) {
            recorded.insert(placeOf(statement->file, statement->first));
        }
    }
    ASSERT_FALSE(statements().empty());
    for (const auto& file : statements()) {
        for (const Statement& statement : file.second) {
            EXPECT_EQ(recorded.count(placeOf(statement.file, statement.first)), 1u)
                << placeOf(statement.file, statement.first)
                << ": a throw statement without a record in the program (not linked, or a template never "
                   "instantiated in the libraries)";
        }
    }
}

// A record is the frame of its site's message, as the message shows it.
TEST(ThrowSites, ARecordIsTheFrameOfItsMessage)
{
    const std::string siteText = "Unknown string: T_NONE";
    std::string message;
    try {
        kovbase::getTypeFromString("T_NONE");
    } catch (const kovbase::ArgumentException& exception) {
        message = exception.what();
    }
    std::vector<std::string> frames;
    for (const Site& site : linked()) {
        const std::string framed =
            "[" + std::to_string(site.line) + "]: " + site.file + " " + site.function + " " + siteText;
        if (framed == message) {
            frames.push_back(placeOf(site.file, site.line));
        }
    }
    EXPECT_EQ(frames.size(), 1u) << "records framing the message \"" << message << "\"";
}

TEST(ThrowSites, MatchTheGoldenFile)
{
    const std::vector<Site>& sites = linked();
    if (updating()) {
        if (!GOLDEN_TOOLCHAIN) {
            FAIL() << "the golden file holds the function texts of GCC on x86-64: rewrite it from a native GCC "
                      "build (build/dev or build/ci)";
        }
        rewriteGolden(goldenText(sites));
        return;
    }
    const std::string golden = readFile(KOV_THROW_SITES_GOLDEN);
    ASSERT_FALSE(golden.empty()) << "cannot read " << KOV_THROW_SITES_GOLDEN;
    if (GOLDEN_TOOLCHAIN) {
        const std::string changed = difference(siteLines(golden), siteLines(goldenText(sites)));
        EXPECT_EQ(changed, "") << "throw sites differ from " << KOV_THROW_SITES_GOLDEN
                               << " (- golden, + linked): rewrite it with KOV_UPDATE_GOLDEN=1 if the change is "
                                  "meant, and name the changed messages in CHANGELOG.md";
        if (changed.empty()) {
            EXPECT_TRUE(golden == goldenText(sites))
                << KOV_THROW_SITES_GOLDEN << " holds the right sites, but not in the form this test writes "
                << "(rewrite it with KOV_UPDATE_GOLDEN=1)";
        }
        return;
    }
    // Elsewhere the places (file:line) alone, each site once, at the first
    // line of its statement.
    std::set<std::string> goldenPlaces;
    for (const std::string& line : siteLines(golden)) {
        goldenPlaces.insert(line.substr(0, line.find(": ")));
    }
    std::set<std::string> places;
    for (const Site& site : sites) {
        const Statement* statement = statementOf(site);
        places.insert(placeOf(site.file, statement != nullptr ? statement->first : site.line));
    }
    EXPECT_EQ(difference({goldenPlaces.begin(), goldenPlaces.end()}, {places.begin(), places.end()}), "")
        << "throw sites (file:line) differ from " << KOV_THROW_SITES_GOLDEN << " (- golden, + linked)";
}

} // namespace
