#pragma once

#include <string>

#include "kovbase/LogLevel.hpp"

namespace kovhost {

// One message a logic wrote to the host log (kovbase::IKovManager::log).
struct LogRecord {
    kovbase::LogLevel level;  // the level the logic gave
    std::string logicName;    // the configuration header's name
    std::string instanceName; // the instance's name, empty for the global section
    std::string message;      // the text, as the logic gave it
};

// "TRACE", "DEBUG", "INFO", "WARNING", "ERROR", "FATAL"; "LEVEL(n)" for any
// other number.
std::string logLevelName(kovbase::LogLevel level);

// "LEVEL LOGIC/INSTANCE: MESSAGE", one line without a newline.
std::string formatLogRecord(const LogRecord& record);

} // namespace kovhost
