#pragma once

// Where a logic under test comes from: linked into the test program, or made
// by the real plug-in library through its factory; and the names of the two
// cases of a suite run both ways.

#include <string>

#include <gtest/gtest.h>

namespace kovtest {

enum class LogicSource { Static, Plugin };

inline std::string logicSourceName(const testing::TestParamInfo<LogicSource>& info)
{
    return info.param == LogicSource::Static ? "Static" : "Plugin";
}

} // namespace kovtest
