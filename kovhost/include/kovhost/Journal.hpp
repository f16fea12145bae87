#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace kovhost {

// An ordered record of the calls the library makes into the host, one text line
// per call, so that a test can assert their order. The host objects of this
// library (Manager, VariableRegistry, HostVariable, AlertProxy) record into the
// journal they were given, if any; calls made through their host-side
// operations are not recorded. Lines:
//
//   manager.getAlertProxy(ID, LOGIC, INSTANCE)   INSTANCE is "<none>" when absent
//   manager.getVariableRegistry()
//   manager.log(LEVEL, LOGIC, INSTANCE, MESSAGE) LEVEL as logLevelName gives it
//   registry.createVariable(NAME)
//   registry.findVariable(NAME)
//   registry.lock()                              recorded once the lock is held
//   registry.unlock()                            recorded while it is still held
//   alert:ID.schedule()
//   alert:ID.cancel()
//   var:NAME.setValue(VALUE, FLAG)               VALUE as describeValue gives it, FLAG true/false
//
// A call is recorded before its work is done, so a call that fails is recorded
// too. Safe to use from several threads.
class Journal {
public:
    // Text marking an absent optional argument.
    static const char* const NONE;

    void record(std::string line); // appends one line

    // Copies of the lines so far, in order; all of them or those that start
    // with `prefix` (e.g. "registry.", "var:out.").
    std::vector<std::string> lines() const;
    std::vector<std::string> linesStartingWith(const std::string& prefix) const;

    std::size_t size() const; // the number of lines so far
    void clear();             // forgets every line

private:
    mutable std::mutex mutex;
    std::vector<std::string> entries;
};

} // namespace kovhost
