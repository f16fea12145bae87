#pragma once

#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "kovbase/kovlogic/ILogicFactory.hpp"
#include "kovbase/kovlogic/LogicDefinition.hpp"
#include "kovbase/kovlogic/LogicFactory.hpp"
#include "kovhost/PluginLibrary.hpp"

namespace kovtesting {

class Failure;
class Harness;

// Where a harness's logics come from: a logic plug-in, loaded as a controller
// loads it (kovhost::PluginLibrary: dlopen with RTLD_NOW | RTLD_LOCAL, the
// entry points by name), or a logic linked into the test program, made by its
// creator. Copies share the one loaded library.
//
// The library's lifetime. The code of everything a plug-in makes (factories,
// logics, exception objects) lies in the library, so it is unloaded only once
// nothing of it can be alive: it stays loaded while any copy of its source,
// any harness, any factory from factory() and any Failure of it lives. It is
// not unloaded at all, but kept to the end of the program, when the last of
// these goes
//  - while an exception is propagating (a fixture whose constructor threw, say:
//    the exception may be the library's, and its handler is still to run), or
//  - after an exception from a call into the library has left a harness
//    (Harness::create, Harness::cycle, Instance::cycle) or Failure::rethrow:
//    it may still be alive anywhere, in a handler or a std::exception_ptr.
// kov::testing says so on standard error, once per library. Harness::failureOf
// catches the exceptions of a call and keeps the library only while the
// Failure lives.
class LogicSource {
public:
    // The framework version a library reports through getKovbaseVersion.
    using Version = kovhost::PluginLibrary::Version;

    // Loads the plug-in at `path`. Throws kovhost::PluginLoadError with the
    // loader's message, or when an entry point is missing.
    static LogicSource plugin(const std::string& path);

    // A logic linked into the program: a kovbase::kovlogic::LogicFactory of
    // `type` and `version` holding `creator`, as a library's getLogicFactory
    // makes it.
    static LogicSource linked(const std::string& type, const std::string& version,
                              const kovbase::kovlogic::LogicCreator& creator);
    // The same for a logic class with TYPE and VERSION, made by
    // kovbase::kovlogic::CreatorOf<Logic> (kovbase/kovlogic/LogicDefinition.hpp).
    template <class Logic>
    static LogicSource linked()
    {
        return linked(Logic::TYPE, Logic::VERSION, kovbase::kovlogic::makeLogicCreator<Logic>());
    }

    // True for a plug-in, false for a logic linked into the program.
    bool isPlugin() const noexcept { return library_ != nullptr; }
    // "plug-in PATH" or "linked logic TYPE VERSION", for messages.
    const std::string& description() const noexcept { return description_; }
    // The framework version: reported by the plug-in, or the one this program
    // is built against.
    Version frameworkVersion() const;

    // A new factory: the plug-in's getLogicFactory, or a LogicFactory of the
    // linked logic. A plug-in's factory keeps the library loaded while it lives.
    boost::shared_ptr<kovbase::kovlogic::ILogicFactory> factory() const;

    // `object`, made by the plug-in's code, as a pointer that keeps the library
    // loaded as long as it or a copy lives: the object is destroyed first, then
    // the library released. For a linked logic, `object` itself.
    template <class T>
    boost::shared_ptr<T> keepLoaded(boost::shared_ptr<T> object) const
    {
        if (!library_ || !object) {
            return object;
        }
        T* const raw = object.get();
        return boost::shared_ptr<T>(raw, Release<T>{owner(), std::move(object)});
    }

private:
    friend class Failure;
    friend class Harness;

    struct Library;

    // Destroys `object` before it releases `library`.
    template <class T>
    struct Release {
        std::shared_ptr<const void> library;
        boost::shared_ptr<T> object;

        void operator()(T*) noexcept
        {
            object.reset();
            library.reset();
        }
    };

    LogicSource() = default;

    // A reference to the loaded library (null for a linked logic).
    std::shared_ptr<const void> owner() const;
    // Notes that an exception from a call into the library has left
    // kov::testing: the library then stays loaded to the end of the program.
    void noteEscapedException() const noexcept;
    static void noteEscapedException(const std::shared_ptr<const void>& owner) noexcept;

    std::shared_ptr<Library> library_;
    std::string description_;
    std::string type_;
    std::string version_;
    kovbase::kovlogic::LogicCreator creator_;
};

} // namespace kovtesting
