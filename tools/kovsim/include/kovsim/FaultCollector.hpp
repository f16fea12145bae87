#pragma once

#include <set>
#include <string>
#include <vector>

#include "kovsim/Diagnostic.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/JsonDocument.hpp"

namespace kovsim {

// The faults a reader of an input file finds. Without a sink the first fault
// is thrown; with one, each item is read by itself and a fault in it is
// reported there and the item left out, so that one reading finds every fault
// of the file.
class FaultCollector {
public:
    explicit FaultCollector(Diagnostics* sink) : sink_(sink) {}

    // Runs `read`; with a sink, a fault it throws is reported and reading goes
    // on. True when `read` finished.
    template <typename Read>
    bool attempt(Read read)
    {
        if (sink_ == nullptr) {
            read();
            return true;
        }
        try {
            read();
            return true;
        } catch (const FileError& e) {
            reportCaught(e);
            return false;
        }
    }

    // Reports `fault`; without a sink, throws it.
    void report(const FileError& fault);

    // The fields of an object. With a sink, each unknown field is reported and
    // reading goes on; an unknown field that is a slip for a known field the
    // object lacks explains that field's absence, which is then not reported
    // as well ("required field is missing" would only repeat it).
    JsonFields fieldsOf(const JsonValue& value, std::vector<std::string> known);

private:
    void reportCaught(const FileError& fault);

    Diagnostics* sink_;
    std::set<std::string> misspelt_; // paths of fields an unknown field is a slip for
};

} // namespace kovsim
