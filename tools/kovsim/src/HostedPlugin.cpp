/*
 * Opens a plug-in library, checks that its framework version fits and fetches its logic factory,
 * with each refusal reported as a SimulationError. loadHostedPlugin opens the library through
 * openPlugin; factoryOf then works on the library that the caller holds.
 */
#include "kovsim/HostedPlugin.hpp"

#include "kovsim/SimulationError.hpp"

namespace kovsim {

std::unique_ptr<kovhost::PluginLibrary> openPlugin(const std::string& path)
{
    try {
        return std::make_unique<kovhost::PluginLibrary>(path);
    } catch (const kovhost::PluginLoadError& error) {
        throw SimulationError(error.what());
    }
}

std::unique_ptr<kovhost::PluginLibrary> loadHostedPlugin(const std::string& path)
{
    std::unique_ptr<kovhost::PluginLibrary> plugin = openPlugin(path);
    const kovhost::PluginLibrary::Version version = plugin->getKovbaseVersion();
    // Only the major number decides; minor and patch appear just in the message. When this throws,
    // the unique_ptr destroys the library object on the way out.
    if (version.major != HOSTED_FRAMEWORK_MAJOR) {
        throw SimulationError("the plug-in " + path + " is built against framework version " +
                              std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                              std::to_string(version.patch) + "; kovsim hosts version " +
                              std::to_string(HOSTED_FRAMEWORK_MAJOR) + ".x");
    }
    return plugin;
}

boost::shared_ptr<kovbase::kovlogic::ILogicFactory> factoryOf(kovhost::PluginLibrary& plugin,
                                                              const std::string& path)
{
    boost::shared_ptr<kovbase::kovlogic::ILogicFactory> factory = plugin.getLogicFactory();
    // A null factory is refused here, so callers can use the result without testing it.
    if (!factory) {
        throw SimulationError("the plug-in " + path + " gave no logic factory");
    }
    return factory;
}

} // namespace kovsim
