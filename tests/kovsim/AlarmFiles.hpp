#pragma once

// The files of the Alarm test logic (tests/kovsim/alarm-logic): its plug-in,
// its example configuration and scenario, and variants of the configuration.

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "TestDirectory.hpp"
#include "TestFiles.hpp"

namespace kovsimtest {

inline const std::string ALARM_PLUGIN = KOVSIM_ALARM_PLUGIN;
inline const std::string ALARM_CONFIG = std::string(KOVSIM_ALARM_DIR) + "/alarms.json";
inline const std::string ALARM_SCENARIO = std::string(KOVSIM_ALARM_DIR) + "/alarms.scenario.json";

// The example configuration with every match of each pattern replaced (each
// must match), written as `fileName` in the test directory; its path.
inline std::string alarmConfigVariant(const std::string& fileName,
                                      const std::vector<std::pair<std::string, std::string>>& edits)
{
    std::string text = readFile(ALARM_CONFIG);
    for (const auto& [from, to] : edits) {
        const std::string replaced = std::regex_replace(text, std::regex(from), to);
        EXPECT_NE(replaced, text) << from;
        text = replaced;
    }
    const std::string path = kovtest::testPath(fileName);
    writeFile(path, text);
    return path;
}

} // namespace kovsimtest
