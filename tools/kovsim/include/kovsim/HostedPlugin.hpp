#pragma once

#include <memory>
#include <string>

#include "kovhost/PluginLibrary.hpp"

namespace kovsim {

// The plug-in at `path`, loaded as the controller loads it, once its framework
// version is one kovsim hosts (major version HOSTED_FRAMEWORK_MAJOR) and it
// gives a logic factory. Throws SimulationError saying why not.
std::unique_ptr<kovhost::PluginLibrary> loadHostedPlugin(const std::string& path);

} // namespace kovsim
