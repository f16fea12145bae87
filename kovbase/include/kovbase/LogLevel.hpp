#pragma once

namespace kovbase {

// Severity of a message a logic writes to the host log (ControlLogicBase::log).
// The library passes the level through to the host unchanged and never reads it;
// the numbers are fixed so that a host can store and compare them. The fixed
// underlying type keeps every 32-bit value defined.
enum LogLevel : int {
    LL_TRACE = 0,
    LL_DEBUG = 1,
    LL_INFO = 2,
    LL_WARNING = 3,
    LL_ERROR = 4,
    LL_FATAL = 5,
};

} // namespace kovbase
