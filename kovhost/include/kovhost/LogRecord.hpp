#pragma once

#include <string>

#include "kovbase/LogLevel.hpp"

namespace kovhost {

// One message a logic wrote to the host log (kovbase::IKovManager::log).
struct LogRecord {
    kovbase::LogLevel level;
    std::string logicName;
    std::string instanceName;
    std::string message;
};

// "TRACE", "DEBUG", "INFO", "WARNING", "ERROR", "FATAL"; "LEVEL(n)" for any
// other number.
std::string logLevelName(kovbase::LogLevel level);

// "LEVEL LOGIC/INSTANCE: MESSAGE", one line without a newline.
std::string formatLogRecord(const LogRecord& record);

} // namespace kovhost
