#pragma once
// Golden files of kovsim's tests. Where kovsim's output changes on purpose,
// rewrite them with KOVSIM_UPDATE_GOLDEN=1 (e.g.
// `KOVSIM_UPDATE_GOLDEN=1 build/dev/tests/kovsim_tests`) and review the diff.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "TestFiles.hpp"

namespace kovsimtest {

// Compares `actual` with the golden file `name` of tests/kovsim/golden, or rewrites it.
inline void expectGolden(const std::string& actual, const std::string& name)
{
    const std::string path = std::string(KOVSIM_GOLDEN_DIR) + "/" + name;
    const char* update = std::getenv("KOVSIM_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    EXPECT_EQ(actual, readFile(path)) << "golden file " << name
                                        << " (rewrite with KOVSIM_UPDATE_GOLDEN=1 if the change is meant)";
}

} // namespace kovsimtest
