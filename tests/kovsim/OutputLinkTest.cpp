// An output file named through a symbolic link: the file at the end of the
// link's chain is written, whole or not at all, whether it exists or not, its
// temporary file beside it; the links stay as they are. A relative link names
// a path from its own directory.
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "KovsimRun.hpp"
#include "ScratchDirectory.hpp"
#include "TestFiles.hpp"
#include "kovsim/CommandLine.hpp"
#include "kovsim/Commands.hpp"
#include "kovsim/OutputFile.hpp"

namespace {

using kovsim::OutputError;
using kovsim::OutputFile;
using kovsimtest::readFile;
using kovsimtest::ScratchDirectory;
using kovsimtest::writeFile;

// Every entry below `directory`, as paths relative to it, symbolic links not
// followed.
std::vector<std::string> treeOf(const std::string& directory)
{
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        entries.push_back(entry.path().lexically_relative(directory).string());
    }
    // The iterator gives entries in no specified order, and the lists are compared with ==.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Reads one link without following it. A failure becomes text instead of an exception: if a write
// had replaced the link by a regular file, the comparison would show "(no link: ...)" beside the
// expected content.
std::string linkContent(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path content = std::filesystem::read_symlink(path, error);
    return error ? "(no link: " + error.message() + ")" : content.string();
}

// "$DIR" in a link's content stands for the test's directory.
std::string expanded(const std::string& text, const std::string& directory)
{
    // Replaces one occurrence and skips its four characters: with the directory /tmp/t,
    // "$DIR/data/new.csv" becomes "/tmp/t/data/new.csv".
    const std::size_t at = text.find("$DIR");
    return at == std::string::npos ? text : text.substr(0, at) + directory + text.substr(at + 4);
}

// Paths are relative to the scratch directory of the test, except that a link's content is stored
// as it is written here, after "$DIR" is expanded.
struct LinkCase {
    const char* name;
    // Made in this order, one level each, so a parent has to precede its child, as "links" does
    // "links/data".
    std::vector<std::string> directories;
    std::vector<std::pair<std::string, std::string>> files; // path, content
    std::vector<std::pair<std::string, std::string>> links; // path, content
    const char* target;  // the path written to
    const char* written; // the file written; empty: the write fails
    const char* error;   // the failure's cause
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure;
// without it, it would print the bytes of the struct.
void PrintTo(const LinkCase& c, std::ostream* out)
{
    *out << c.name;
}

class OutputThroughALink : public testing::TestWithParam<LinkCase> {};

TEST_P(OutputThroughALink, WritesTheFileAtTheEndOfTheChainAndKeepsTheLinks)
{
    const LinkCase& c = GetParam();
    const ScratchDirectory directory("output-link");
    for (const std::string& sub : c.directories) {
        ASSERT_EQ(::mkdir((directory / sub).c_str(), 0755), 0) << sub;
    }
    for (const auto& [path, content] : c.files) {
        writeFile(directory / path, content);
    }
    for (const auto& [path, content] : c.links) {
        // The first argument is the content, the second the link to create. symlink does not check
        // that the content leads anywhere, which the dangling cases rely on.
        ASSERT_EQ(::symlink(expanded(content, directory.path()).c_str(), (directory / path).c_str()), 0) << path;
    }
    // Taken after the setup and before the write, so that each difference found later comes from
    // OutputFile.
    const std::vector<std::string> before = treeOf(directory.path());
    const std::string target = directory / c.target;

    // The try block spans opening, writing and committing, so the test does not fix which step
    // throws. Reaching ADD_FAILURE means that none did.
    if (*c.written == '\0') {
        try {
            OutputFile file(target);
            file.stream() << "new";
            file.commit();
            ADD_FAILURE() << "written";
        } catch (const OutputError& e) {
            // The message begins with the path as the caller named it, not with the end of the
            // chain.
            EXPECT_EQ(std::string(e.what()), target + ": " + expanded(c.error, directory.path()));
        }
        EXPECT_EQ(treeOf(directory.path()), before);
    } else {
        const std::string written = directory / c.written;
        const std::string beside = std::filesystem::path(written).parent_path().string();
        const std::string name = std::filesystem::path(written).filename().string();
        {
            // The inner block destroys the OutputFile before the tree is listed, so the last
            // comparison also covers what its destructor leaves.
            OutputFile file(target);
            file.stream() << "new";
            // The temporary file stands beside the file written, so that the
            // rename stays in one directory.
            std::vector<std::string> temporary;
            for (const auto& entry : std::filesystem::directory_iterator(beside)) {
                const std::string entryName = entry.path().filename().string();
                if (entryName.rfind("." + name + ".kovsim-", 0) == 0) {
                    temporary.push_back(entryName);
                }
            }
            ASSERT_EQ(temporary.size(), 1u);
            // For "real.csv" the name is ".real.csv.kovsim-" and six more characters: 8 + 15 = 23.
            EXPECT_EQ(temporary[0].size(), name.size() + std::string("..kovsim-XXXXXX").size());
            file.commit();
        }
        EXPECT_EQ(readFile(written), "new");
        struct stat info {};
        // lstat does not follow links, so this shows that the written path is itself a regular
        // file.
        ASSERT_EQ(::lstat(written.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        // The expected tree is the earlier one plus the written file if it is new. "ToAFile" adds
        // nothing; "Dangling" turns out.csv into new.csv and out.csv, sorted again because treeOf
        // sorts.
        std::vector<std::string> after = before;
        const std::string writtenEntry = std::filesystem::path(written).lexically_relative(directory.path()).string();
        if (std::find(after.begin(), after.end(), writtenEntry) == after.end()) {
            after.push_back(writtenEntry);
            std::sort(after.begin(), after.end());
        }
        EXPECT_EQ(treeOf(directory.path()), after); // no temporary file is left
    }
    // Runs after both branches, so a failed write must leave the links unchanged too.
    for (const auto& [path, content] : c.links) {
        EXPECT_EQ(linkContent(directory / path), expanded(content, directory.path())) << path;
    }
}

// In "Chain", out.csv leads to a/one.csv; "../b/two.csv" read from a is b/two.csv; "three.csv"
// read from b is b/three.csv. In "RelativeToTheLinksDirectory", data/out.csv exists at the top as
// a wrong candidate, while the right file, links/data/out.csv, is new.
const LinkCase LINK_CASES[] = {
    {"ToAFile", {}, {{"real.csv", "old"}}, {{"out.csv", "real.csv"}}, "out.csv", "real.csv", ""},
    {"Dangling", {}, {}, {{"out.csv", "new.csv"}}, "out.csv", "new.csv", ""},
    {"DanglingAbsolute", {"data"}, {}, {{"out.csv", "$DIR/data/new.csv"}}, "out.csv", "data/new.csv", ""},
    // Each link of the chain is read from its own directory.
    {"Chain", {"a", "b"}, {}, {{"out.csv", "a/one.csv"}, {"a/one.csv", "../b/two.csv"}, {"b/two.csv", "three.csv"}},
     "out.csv", "b/three.csv", ""},
    {"RelativeToTheLinksDirectory", {"links", "links/data", "data"}, {{"data/out.csv", "other"}},
     {{"links/out.csv", "data/out.csv"}}, "links/out.csv", "links/data/out.csv", ""},
    {"ToADirectory", {"data"}, {}, {{"out.csv", "data"}}, "out.csv", "", "is a directory"},
    {"Loop", {}, {}, {{"out.csv", "again.csv"}, {"again.csv", "out.csv"}}, "out.csv", "",
     "Too many levels of symbolic links"},
    {"DanglingIntoAMissingDirectory", {}, {}, {{"out.csv", "missing/new.csv"}}, "out.csv", "",
     "cannot create a temporary file in $DIR/missing: No such file or directory"},
};

// The case names become part of the test names, so they have to be unique and without spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Links, OutputThroughALink, testing::ValuesIn(LINK_CASES),
                         [](const testing::TestParamInfo<LinkCase>& test) { return std::string(test.param.name); });

// A plain TEST that shares the suite's name but not its parameter; the cases above run under the
// prefix "Links/".
TEST(OutputThroughALink, AFileMadeThroughADanglingLinkGetsTheModeOfANewFile)
{
    const ScratchDirectory directory("output-link-mode");
    ASSERT_EQ(::symlink("new.csv", (directory / "out.csv").c_str()), 0);
    // The mask belongs to the whole process, so the old one is kept and put back after the write.
    const mode_t mask = ::umask(027);
    kovsim::writeOutput(directory / "out.csv", std::cout, [](std::ostream& s) { s << "new"; });
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat((directory / "new.csv").c_str(), &info), 0);
    // A new file's 0666 without the bits of 027 is 0640. The 0600 that mkstemp gives a temporary
    // file would fail here.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(OutputThroughALink, ARunWritesItsCsvThroughADanglingLink)
{
    const ScratchDirectory directory("output-link-run");
    ASSERT_EQ(::symlink("tank.csv", (directory / "latest.csv").c_str()), 0);
    const std::string examples = KOVSIM_EXAMPLES_DIR;
    // Takes the same path through the whole run command: the CSV arrives in tank.csv, and
    // latest.csv is still a link to it.
    const kovsimtest::Outcome run =
        kovsimtest::kovsim({"run", examples + "/tank-level.json", "--scenario", examples + "/tank-level.scenario.json",
                            "--csv", directory / "latest.csv"});
    EXPECT_EQ(run.status, kovsim::EXIT_OK) << run.err;
    EXPECT_EQ(readFile(directory / "tank.csv").rfind("instance,time_ms,", 0), 0u);
    EXPECT_EQ(linkContent(directory / "latest.csv"), "tank.csv");
}

} // namespace
