/*
 * Formats log records as one line of text, such as "INFO pump/a: started" for logic pump and
 * instance a.
 */
#include "kovhost/LogRecord.hpp"

namespace kovhost {

std::string logLevelName(kovbase::LogLevel level)
{
    switch (level) {
    case kovbase::LL_TRACE:
        return "TRACE";
    case kovbase::LL_DEBUG:
        return "DEBUG";
    case kovbase::LL_INFO:
        return "INFO";
    case kovbase::LL_WARNING:
        return "WARNING";
    case kovbase::LL_ERROR:
        return "ERROR";
    case kovbase::LL_FATAL:
        return "FATAL";
    }
    // Reached by a value without a case above, which is shown by its number, as in "LEVEL(42)".
    return "LEVEL(" + std::to_string(static_cast<int>(level)) + ")";
}

std::string formatLogRecord(const LogRecord& record)
{
    return logLevelName(record.level) + " " + record.logicName + "/" + record.instanceName + ": " + record.message;
}

} // namespace kovhost
