#include "kovtesting/LogicSource.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

#include <boost/make_shared.hpp>

#include "kovbase/Version.hpp"

namespace kovtesting {

// A loaded plug-in, shared by everything that may hold code of it. Released
// by unload() (the shared pointer's deleter), which unloads it or keeps it.
struct LogicSource::Library {
    explicit Library(const std::string& path) : plugin(path) {}

    // Unloads the library unless one of its exceptions may still be alive: one
    // is propagating now, or one has left kov::testing. Such a library is kept
    // loaded to the end of the program, and the first of each path is reported.
    static void unload(Library* library) noexcept;

    kovhost::PluginLibrary plugin;
    // An exception from a call into the library has left kov::testing.
    mutable std::atomic<bool> escaped{false};
    // The next of the libraries kept to the end of the program.
    Library* nextKept = nullptr;

    // The libraries kept loaded to the end of the program, linked through their
    // own nodes, so that keeping one needs no memory (it happens in
    // destructors, during stack unwinding). Reachable from here to the end:
    // leak checkers see them as kept, not lost.
    static std::mutex keptMutex;
    static Library* kept;
};

std::mutex LogicSource::Library::keptMutex;
LogicSource::Library* LogicSource::Library::kept = nullptr;

void LogicSource::Library::unload(Library* library) noexcept
{
    const bool propagating = std::uncaught_exceptions() > 0;
    if (!propagating && !library->escaped.load()) {
        delete library;
        return;
    }
    const std::lock_guard<std::mutex> lock(keptMutex);
    bool reported = false;
    for (const Library* other = kept; other != nullptr; other = other->nextKept) {
        reported = reported || std::strcmp(other->plugin.getPath().c_str(), library->plugin.getPath().c_str()) == 0;
    }
    library->nextKept = kept;
    kept = library;
    if (!reported) {
        std::fprintf(stderr,
                     "kov::testing: %s stays loaded to the end of the program: %s, and an exception object "
                     "of the library's code must not outlive the library (Harness::failureOf catches such "
                     "exceptions and keeps the library loaded only while the Failure lives)\n",
                     library->plugin.getPath().c_str(),
                     propagating ? "the last of its users went while an exception was propagating"
                                 : "an exception from a call into it left kov::testing");
    }
}

LogicSource LogicSource::plugin(const std::string& path)
{
    LogicSource source;
    source.library_ = std::shared_ptr<Library>(new Library(path), &Library::unload);
    source.description_ = "plug-in " + path;
    return source;
}

LogicSource LogicSource::linked(const std::string& type, const std::string& version,
                                const kovbase::kovlogic::LogicCreator& creator)
{
    LogicSource source;
    source.description_ = "linked logic " + type + " " + version;
    source.type_ = type;
    source.version_ = version;
    source.creator_ = creator;
    return source;
}

LogicSource::Version LogicSource::frameworkVersion() const
{
    if (library_) {
        return library_->plugin.getKovbaseVersion();
    }
    return Version{KOVBASE_VERSION_MAJOR, KOVBASE_VERSION_MINOR, KOVBASE_VERSION_PATCH};
}

boost::shared_ptr<kovbase::kovlogic::ILogicFactory> LogicSource::factory() const
{
    if (library_) {
        return keepLoaded(library_->plugin.getLogicFactory());
    }
    return boost::make_shared<kovbase::kovlogic::LogicFactory>(type_, version_, creator_);
}

std::shared_ptr<const void> LogicSource::owner() const { return library_; }

void LogicSource::noteEscapedException() const noexcept { noteEscapedException(owner()); }

void LogicSource::noteEscapedException(const std::shared_ptr<const void>& owner) noexcept
{
    if (owner) {
        static_cast<const Library*>(owner.get())->escaped.store(true);
    }
}

} // namespace kovtesting
