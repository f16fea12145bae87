#include "kovhost/PluginLibrary.hpp"

#include <cstddef>

#include <dlfcn.h>

namespace kovhost {

namespace {

std::string loaderMessage()
{
    const char* message = dlerror();
    return message != nullptr ? message : "unknown error";
}

template <class Function>
Function lookUp(void* handle, const char* name, const std::string& path)
{
    dlerror();
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        dlclose(handle);
        throw PluginLoadError(path + " is not a logic plug-in: it has no entry point " + name);
    }
    return reinterpret_cast<Function>(symbol);
}

// The description the optional entry point gives, or null without one. A
// record too short to hold the type and version, or without them, is refused:
// a reader could not tell what it describes.
const kovbase::kovlogic::LogicDescription* describedBy(void* handle, const std::string& path)
{
    dlerror();
    void* symbol = dlsym(handle, kovbase::kovlogic::GET_LOGIC_DESCRIPTION_SYMBOL);
    if (symbol == nullptr) {
        return nullptr;
    }
    const auto entry = reinterpret_cast<kovbase::kovlogic::GetLogicDescriptionFunction>(symbol);
    const kovbase::kovlogic::LogicDescription* description = entry();
    constexpr std::size_t NAMED = offsetof(kovbase::kovlogic::LogicDescription, version) + sizeof(const char*);
    if (description != nullptr &&
        (description->size < NAMED || description->type == nullptr || description->version == nullptr)) {
        dlclose(handle);
        throw PluginLoadError(path + " gives a logic description without its type and version");
    }
    return description;
}

} // namespace

PluginLibrary::PluginLibrary(const std::string& libraryPath, SymbolScope scope)
    : path(libraryPath),
      handle(dlopen(libraryPath.c_str(), RTLD_NOW | (scope == SymbolScope::GLOBAL ? RTLD_GLOBAL : RTLD_LOCAL))),
      getVersionEntry(nullptr), getFactoryEntry(nullptr), description(nullptr)
{
    if (handle == nullptr) {
        throw PluginLoadError("cannot load the plug-in " + path + ": " + loaderMessage());
    }
    getVersionEntry =
        lookUp<kovbase::kovlogic::GetKovbaseVersionFunction>(handle, kovbase::kovlogic::GET_KOVBASE_VERSION_SYMBOL, path);
    getFactoryEntry =
        lookUp<kovbase::kovlogic::GetLogicFactoryFunction>(handle, kovbase::kovlogic::GET_LOGIC_FACTORY_SYMBOL, path);
    description = describedBy(handle, path);
}

PluginLibrary::~PluginLibrary() { dlclose(handle); }

PluginLibrary::Version PluginLibrary::getKovbaseVersion() const
{
    Version version{-1, -1, -1};
    getVersionEntry(&version.major, &version.minor, &version.patch);
    return version;
}

boost::shared_ptr<kovbase::kovlogic::ILogicFactory> PluginLibrary::getLogicFactory() const
{
    return getFactoryEntry();
}

} // namespace kovhost
