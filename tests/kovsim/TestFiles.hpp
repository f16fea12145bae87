#pragma once

// Reading and writing whole files in kovsim's tests.

#include <fstream>
#include <sstream>
#include <string>

namespace kovsimtest {

// The whole content of the file at `path`; empty when it cannot be read.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

} // namespace kovsimtest
