#pragma once

#include <string>
#include <sys/types.h>

namespace kovsim {

// What an interruption must undo while kovsim writes its output files: the
// temporary files it has not yet renamed into place and a gnuplot it runs.
// On SIGINT, SIGTERM or SIGHUP the handler kills the registered child, removes
// the registered files and directories, and ends the process by the signal as
// if it had not been caught. Signals the process ignores stay ignored.
class SignalCleanup {
public:
    // Registers a path to remove (a file, or an empty directory when
    // `directory`); the returned slot unregisters it. A slot of -1 means every
    // slot is taken: the path is then left behind by an interruption.
    static int addPath(const std::string& path, bool directory = false);
    static void removePath(int slot);

    static void setChild(pid_t pid); // 0: none
};

// Registers a path for the lifetime of the guard.
class CleanupGuard {
public:
    explicit CleanupGuard(const std::string& path, bool directory = false)
        : slot_(SignalCleanup::addPath(path, directory))
    {
    }
    ~CleanupGuard() { release(); }
    CleanupGuard(const CleanupGuard&) = delete;
    CleanupGuard& operator=(const CleanupGuard&) = delete;

    // The path no longer needs removing (renamed into place, or removed).
    void release()
    {
        SignalCleanup::removePath(slot_);
        slot_ = -1;
    }

private:
    int slot_;
};

} // namespace kovsim
