#pragma once

// Names for the cases of parameterised suites, so that a failing case is known
// by what it tests and not by its index: the case as gtest prints it (its
// PrintTo or operator<<), made into an identifier ("period 1000 after 0 ms"
// gives Period1000After0Ms, "-5" Minus5, "0.6.15" 0_6_15). Characters that cannot stand in a name are left
// out, words start upper case.

#include <cctype>
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

namespace kovtest {

inline std::string caseName(const std::string& text)
{
    std::string name;
    bool wordStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digitNext = i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0;
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0 && u < 0x80) {
            name += wordStart ? static_cast<char>(std::toupper(u)) : c;
            wordStart = false;
        } else {
            if (c == '-' && digitNext) {
                name += "Minus";
            } else if (c == '+') {
                name += "Plus";
            } else if (c == '.' && digitNext) {
                name += '_';
            }
            wordStart = true;
        }
    }
    return name.empty() ? "Empty" : name;
}

// For INSTANTIATE_TEST_SUITE_P: each case named by how it prints.
struct PrintedCaseName {
    template <class Param>
    std::string operator()(const testing::TestParamInfo<Param>& info) const
    {
        return caseName(testing::PrintToString(info.param));
    }
};

// The same, numbered, for tables whose cases differ in what their names leave
// out (white space, quotes): "Hex0x2aAs2_17".
struct NumberedCaseName {
    template <class Param>
    std::string operator()(const testing::TestParamInfo<Param>& info) const
    {
        return caseName(testing::PrintToString(info.param)) + "_" + std::to_string(info.index);
    }
};

} // namespace kovtest
