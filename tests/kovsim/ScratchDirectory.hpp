#pragma once

// A directory of a test's own files, made fresh in the program's test
// directory (unique per process and test), and removed with its files when
// the test passes; a failed test leaves it for a look.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestDirectory.hpp"

namespace kovsimtest {

class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& name)
    {
        std::string pattern = kovtest::testPath(name + "-XXXXXX");
        std::vector<char> path(pattern.begin(), pattern.end());
        path.push_back('\0');
        if (::mkdtemp(path.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a directory like " << pattern;
        } else {
            path_ = path.data();
        }
    }

    ~ScratchDirectory()
    {
        if (!path_.empty() && !testing::Test::HasFailure()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }

    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` in the directory.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace kovsimtest
