#pragma once

#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "kovbase/kovlogic/ILogicFactory.hpp"
#include "kovhost/PluginLibrary.hpp"

namespace kovsim {

// Framework version kovsim hosts; a plug-in of another major version is refused.
constexpr int HOSTED_FRAMEWORK_MAJOR = 1;

// The plug-in at `path`, loaded as the controller loads it, whatever framework
// version it reports. Throws SimulationError saying why it cannot be loaded.
std::unique_ptr<kovhost::PluginLibrary> openPlugin(const std::string& path);

// The plug-in at `path`, loaded as openPlugin does, once its framework version
// is one kovsim hosts (major version HOSTED_FRAMEWORK_MAJOR). Throws
// SimulationError saying why not.
std::unique_ptr<kovhost::PluginLibrary> loadHostedPlugin(const std::string& path);

// The logic factory of `plugin`, loaded from `path`. Throws SimulationError
// when the plug-in gives none. The factory must be released before the plug-in.
boost::shared_ptr<kovbase::kovlogic::ILogicFactory> factoryOf(kovhost::PluginLibrary& plugin,
                                                              const std::string& path);

} // namespace kovsim
