// The directory a test program writes its files into
// (tests/support/TestDirectory.hpp). What a run leaves of it, passed or failed,
// two runs at once, is looked at from outside by tests/support/check-test-directory,
// which runs this program.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestDirectory.hpp"

namespace {

namespace fs = std::filesystem;

TEST(TestDirectory, IsOneDirectoryOfThisProcessUnderTmpdir)
{
    const std::string& directory = kovtest::testDirectory();
    std::cout << "test directory: " << directory << "\n";
    EXPECT_EQ(&kovtest::testDirectory(), &directory);
    struct stat info {};
    ASSERT_EQ(::stat(directory.c_str(), &info), 0) << directory;
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    EXPECT_EQ(info.st_uid, ::geteuid());

    const char* tmpdir = std::getenv("TMPDIR");
    const fs::path base = tmpdir != nullptr && *tmpdir != '\0' ? fs::path(tmpdir) : fs::path(testing::TempDir());
    EXPECT_TRUE(fs::equivalent(fs::path(directory).parent_path(), base)) << directory << " is not in " << base;
    const std::string name = fs::path(directory).filename().string();
    EXPECT_EQ(name.rfind(std::string(program_invocation_short_name) + "-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string(program_invocation_short_name).size() + 7) << name;

    EXPECT_EQ(kovtest::testPath("a.json"), directory + "/a.json");
}

TEST(TestDirectory, HoldsWhatATestWrites)
{
    const std::string path = kovtest::testPath("written.txt");
    std::ofstream(path) << "what the test wrote\n";
    std::ifstream in(path);
    std::ostringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "what the test wrote\n");
    // check-test-directory makes a run fail here to see what a failure keeps.
    if (std::getenv("KOV_TEST_DIRECTORY_FAIL") != nullptr) {
        ADD_FAILURE() << "failing as KOV_TEST_DIRECTORY_FAIL asks";
    }
}

} // namespace
