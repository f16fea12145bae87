#include "kovhost/sim/Simulation.hpp"

#include <climits>
#include <unistd.h>

namespace kovhost {
namespace sim {

std::vector<InstanceTrace> simulate(const ConfigFile&, const Scenario&, const std::string& pluginPath)
{
    // The run loop comes with the reference host's registry and the plug-in.
    throw SimulationError("cannot run " + pluginPath + ": running the plug-in is not built into this kovsim yet");
}

std::string defaultPluginPath()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return "libZorvik.so";
    }
    const std::string self(buffer, static_cast<std::size_t>(length));
    const std::size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/libZorvik.so";
}

} // namespace sim
} // namespace kovhost
