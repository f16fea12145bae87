#pragma once

#include <string>

#include "kovbase/Export.hpp"

namespace kovbase {

class Variable;
class VariableInfo;

// The host's store of process variables. The host owns every variable; the
// library keeps raw pointers and never deletes one, so variables must outlive
// the logics bound to them.
class KOVBASE_EXPORT IVariableRegistry {
public:
    // Never called by the library.
    virtual ~IVariableRegistry() = default;

    // The variable described by `info`; never null. Afterwards findVariable
    // finds it by info.name.
    virtual Variable* createVariable(const VariableInfo& info) = 0;

    // The variable of this name, or null when there is none.
    virtual Variable* findVariable(const std::string& name) = 0;

    // Held around one whole call cycle of a logic, including everything the
    // logic does in it. unlock() is called from a destructor while an exception
    // may be propagating: it must not throw.
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

} // namespace kovbase
