#include "kovhost/PluginLibrary.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Whether `count` entries of `list` each have a name (`name` of the entry).
template <class Entry>
bool allNamed(const Entry* list, std::uint32_t count, const char* Entry::*name)
{
    if (count > 0 && list == nullptr) {
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (list[i].*name == nullptr) {
            return false;
        }
    }
    return true;
}

// Reads the description the optional entry point gives into `into`; false
// without one. A record too short to hold the type and version, or without
// them, is refused: a reader could not tell what it describes. So is one with
// a null key or alert id, which every reader would have to step round.
bool readDescription(void* handle, const std::string& path, kovbase::kovlogic::LogicDescription& into)
{
    dlerror();
    void* symbol = dlsym(handle, kovbase::kovlogic::GET_LOGIC_DESCRIPTION_SYMBOL);
    if (symbol == nullptr) {
        dlerror(); // an entry point it may lack: no error left behind for the next caller
        return false;
    }
    const auto entry = reinterpret_cast<kovbase::kovlogic::GetLogicDescriptionFunction>(symbol);
    const kovbase::kovlogic::LogicDescription* given = entry();
    if (given == nullptr) {
        return false;
    }
    constexpr std::size_t NAMED = offsetof(kovbase::kovlogic::LogicDescription, version) + sizeof(const char*);
    if (given->size < NAMED || given->type == nullptr || given->version == nullptr) {
        dlclose(handle);
        throw PluginLoadError(path + " gives a logic description without its type and version");
    }
    // The fields this framework knows that the record covers; the others stay
    // null and zero. The record is plain data, so its bytes are its fields.
    into = kovbase::kovlogic::LogicDescription{};
    std::memcpy(&into, given, std::min<std::size_t>(given->size, sizeof into));
    if (!allNamed(into.keys, into.keyCount, &kovbase::kovlogic::LogicKeyDescription::key) ||
        !allNamed(into.alerts, into.alertCount, &kovbase::kovlogic::LogicAlertDescription::id)) {
        dlclose(handle);
        throw PluginLoadError(path + " gives a logic description with a null key or alert id");
    }
    return true;
}

} // namespace

PluginLibrary::PluginLibrary(const std::string& libraryPath, SymbolScope scope)
    : path(libraryPath),
      handle(dlopen(libraryPath.c_str(), RTLD_NOW | (scope == SymbolScope::GLOBAL ? RTLD_GLOBAL : RTLD_LOCAL))),
      getVersionEntry(nullptr), getFactoryEntry(nullptr), described(false), description{}
{
    if (handle == nullptr) {
        throw PluginLoadError("cannot load the plug-in " + path + ": " + loaderMessage());
    }
    getVersionEntry =
        lookUp<kovbase::kovlogic::GetKovbaseVersionFunction>(handle, kovbase::kovlogic::GET_KOVBASE_VERSION_SYMBOL, path);
    getFactoryEntry =
        lookUp<kovbase::kovlogic::GetLogicFactoryFunction>(handle, kovbase::kovlogic::GET_LOGIC_FACTORY_SYMBOL, path);
    described = readDescription(handle, path, description);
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
