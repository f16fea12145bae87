#pragma once

#include <stdexcept>
#include <string>

#include <boost/shared_ptr.hpp>

#include "kovbase/kovlogic/EntryPoints.hpp"
#include "kovbase/kovlogic/ILogicFactory.hpp"

namespace kovhost {

// Failure to load a logic library or to find one of its entry points.
class PluginLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A logic library loaded as the controller loads it: dlopen with RTLD_NOW |
// RTLD_LOCAL, the two entry points looked up by their unmangled names.
// Destroying the object unloads the library: every factory and logic it made
// must have been released before.
class PluginLibrary {
public:
    // Throws PluginLoadError with the loader's message.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();

    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& getPath() const { return path; }

    struct Version {
        int major;
        int minor;
        int patch;
    };
    // The framework version the library was built against.
    Version getKovbaseVersion() const;
    // A new factory of the library's logic type.
    boost::shared_ptr<kovbase::kovlogic::ILogicFactory> getLogicFactory() const;

private:
    std::string path;
    void* handle;
    kovbase::kovlogic::GetKovbaseVersionFunction getVersionEntry;
    kovbase::kovlogic::GetLogicFactoryFunction getFactoryEntry;
};

} // namespace kovhost
