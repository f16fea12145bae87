#pragma once

#include <stdexcept>
#include <string>

#include <boost/shared_ptr.hpp>

#include "kovbase/kovlogic/EntryPoints.hpp"
#include "kovbase/kovlogic/ILogicFactory.hpp"
#include "kovbase/kovlogic/LogicDescription.hpp"

namespace kovhost {

// Failure to load a logic library or to find one of its entry points.
class PluginLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A logic library loaded as the controller loads it: dlopen with RTLD_NOW and
// RTLD_LOCAL (or RTLD_GLOBAL when asked), the two entry points looked up by
// their unmangled names. Destroying the object unloads the library: every
// factory and logic it made must have been released before.
//
// Several logic libraries may be loaded at once, each with its own copy of the
// framework. They are linked so that each binds its calls into the framework
// to its own copy (kov_add_logic), so even with RTLD_GLOBAL none runs another
// library's framework code, and unloading one leaves the others intact.
class PluginLibrary {
public:
    // Where the library's exported symbols go: RTLD_LOCAL keeps them to the
    // library (the default, and what a controller does); RTLD_GLOBAL makes them
    // available to libraries loaded later.
    enum class SymbolScope { LOCAL, GLOBAL };

    // Throws PluginLoadError with the loader's message.
    explicit PluginLibrary(const std::string& path, SymbolScope scope = SymbolScope::LOCAL);
    ~PluginLibrary();

    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // The path it was loaded from.
    const std::string& getPath() const { return path; }

    // A framework version, as getKovbaseVersion reports it.
    struct Version {
        int major; // a change a logic built against an older one cannot live with
        int minor; // compatible additions
        int patch; // fixes
    };
    // The framework version the library was built against.
    Version getKovbaseVersion() const;
    // A new factory of the library's logic type.
    boost::shared_ptr<kovbase::kovlogic::ILogicFactory> getLogicFactory() const;
    // What the library says of its logic through its optional entry point
    // getLogicDescription, or null when it has none (or its entry point gives
    // null). A copy of the library's record as this framework reads it: the
    // fields a record of an older framework lacks are null and zero, those a
    // newer one appends are left out; `size` stays the library's. Its texts and
    // lists are the library's, valid while it is loaded. The constructor
    // refuses a record too short to hold the type and version, without them,
    // or with a key or alert id that is null.
    const kovbase::kovlogic::LogicDescription* getLogicDescription() const
    {
        return described ? &description : nullptr;
    }

private:
    std::string path;
    void* handle;
    kovbase::kovlogic::GetKovbaseVersionFunction getVersionEntry;
    kovbase::kovlogic::GetLogicFactoryFunction getFactoryEntry;
    bool described;
    kovbase::kovlogic::LogicDescription description;
};

} // namespace kovhost
