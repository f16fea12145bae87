#pragma once

#include "kovbase/Export.hpp"

namespace kovbase {
namespace kovlogic {

// A logic instance as the host holds it (through boost::shared_ptr).
class KOVBASE_EXPORT IControlLogic {
public:
    virtual ~IControlLogic() = default;

    // Runs one cycle of the logic. The host calls it again and again; any
    // exception reaches the host unchanged.
    virtual void callLogic() = 0;
};

} // namespace kovlogic
} // namespace kovbase
