#pragma once

#include <stdexcept>

namespace kovsim {

// The plug-in could not be loaded, does not serve the configuration, or a
// library exception left the creation of the instances. The message says which
// (for a library exception: its class and framed message).
class SimulationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kovsim
