#pragma once

// The directory a test program writes its files into: one of its own, made on
// first use with mkdtemp under $TMPDIR (GoogleTest's temporary directory when
// TMPDIR is not set; ctest sets it to a directory of the build tree), so that
// two runs at once (two stages, two checkouts) never share a file. It is
// removed when the program ends with every test passed; when a test failed it
// stays, and its path is printed, so that what the failing test wrote can be
// looked at.
//
//   const std::string path = kovtest::testPath("broken.json");

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kovtest {

namespace detail {

// Removes the directory at the end of the program, or keeps it and says where.
class TestDirectoryCleanup : public testing::EmptyTestEventListener {
public:
    explicit TestDirectoryCleanup(std::string path) : path_(std::move(path)), owner_(::getpid()) {}

    void OnTestProgramEnd(const testing::UnitTest& unitTest) override
    {
        // A forked child that ends its own test run leaves its parent's files alone.
        if (::getpid() != owner_) {
            return;
        }
        if (!unitTest.Passed()) {
            std::cerr << "The test files are kept in " << path_ << "\n";
            return;
        }
        std::error_code error;
        std::filesystem::remove_all(path_, error);
        if (error) {
            std::cerr << "cannot remove the test directory " << path_ << ": " << error.message() << "\n";
        }
    }

private:
    std::string path_;
    pid_t owner_;
};

inline std::string makeTestDirectory()
{
    const char* tmpdir = std::getenv("TMPDIR");
    std::string base = tmpdir != nullptr && *tmpdir != '\0' ? std::string(tmpdir) : testing::TempDir();
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    // Absolute, so that paths made from it mean the same from every directory
    // (a symbolic link to one, say) whatever TMPDIR the caller gave.
    if (base.empty() || base[0] != '/') {
        base = std::filesystem::absolute(base.empty() ? "." : base).lexically_normal().string();
        while (base.size() > 1 && base.back() == '/') {
            base.pop_back();
        }
    }
    // The program's name first, so that a directory left by a failure is known by it.
    std::string path = base + "/" + program_invocation_short_name + "-XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) {
        throw std::runtime_error("cannot make the test directory " + path + ": " + std::strerror(errno));
    }
    // mkdtemp makes it for its owner alone; tests that drop their privileges
    // (to see a read-only directory as an ordinary user sees it) must still
    // reach the files inside. The name is unique and the directory exclusively
    // ours, so others may look in but cannot put anything there.
    if (::chmod(path.c_str(), 0755) != 0) {
        throw std::runtime_error("cannot open the test directory " + path + " to other users: " +
                                 std::strerror(errno));
    }
    testing::UnitTest::GetInstance()->listeners().Append(new TestDirectoryCleanup(path));
    return path;
}

} // namespace detail

// This program's test directory (made on the first call).
inline const std::string& testDirectory()
{
    static const std::string directory = detail::makeTestDirectory();
    return directory;
}

// The path of the file or directory `name` in this program's test directory.
inline std::string testPath(const std::string& name)
{
    return testDirectory() + "/" + name;
}

} // namespace kovtest
