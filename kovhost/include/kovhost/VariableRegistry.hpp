#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kovbase/IVariableRegistry.hpp"
#include "kovbase/VariableFlags.hpp"
#include "kovbase/VariableInfo.hpp"
#include "kovhost/HostVariable.hpp"

namespace kovhost {

class Journal;

// The reference host's variable registry. It owns its variables (one per name,
// at a stable address until the registry is destroyed) and holds a real
// std::mutex behind lock() and unlock().
//
// - createVariable (library) creates the variable of info.name with flags 0,
//   or returns the one that exists: the global section's definitions are
//   created once by every instance's logic and must all bind the same variable.
//   An existing variable of another type is a configuration error and throws
//   std::invalid_argument.
// - findVariable (library) finds by name, null when there is none.
// - lock() blocks until the registry is free; locking again from the thread
//   that holds it throws std::logic_error instead of deadlocking. unlock() from
//   a thread that does not hold the lock does nothing (it never throws).
// - add, find, at, names, size (host) create and inspect variables without
//   being journalled; add refuses a name that exists.
//
// Variables are stored in creation order, packed in blocks, each at a cache
// line boundary: the variables of one logic lie together, so a cycle over many
// logics touches few cache lines and pages.
//
// Library calls are journalled when a journal is given. The variable store has
// its own internal mutex, so logics may be created on several threads; the
// variables themselves are serialised by the cycle lock.
class VariableRegistry : public kovbase::IVariableRegistry {
public:
    // An empty registry, journalled into `journal` if one is given.
    explicit VariableRegistry(Journal* journal = nullptr);
    ~VariableRegistry() override;

    VariableRegistry(const VariableRegistry&) = delete;
    VariableRegistry& operator=(const VariableRegistry&) = delete;

    kovbase::Variable* createVariable(const kovbase::VariableInfo& info) override;
    kovbase::Variable* findVariable(const std::string& name) override;
    void lock() override;
    void unlock() override;

    // A new variable; throws std::invalid_argument when the name exists.
    HostVariable& add(const kovbase::VariableInfo& info, kovbase::VariableFlags flags = 0);
    // The variable of this name: null, or std::out_of_range from at().
    HostVariable* find(const std::string& name) const;
    HostVariable& at(const std::string& name) const;
    // Names of all variables, in order.
    std::vector<std::string> names() const;
    std::size_t size() const;

    // Completed lock() and unlock() calls so far, and whether a thread holds
    // the lock now.
    std::size_t getLockCount() const;
    std::size_t getUnlockCount() const;
    bool isLocked() const;

private:
    // The journal lines of lock() and unlock(), apart from the cycle's path.
    [[gnu::noinline]] void recordLock();
    [[gnu::noinline]] void recordUnlock() noexcept;

    class Store;

    Journal* journal;
    mutable std::mutex storeMutex;
    // Owns the variables and finds them by name through a hash index keyed by
    // the variables' own names (no tree of long names is walked and no name
    // copied); names() sorts them.
    std::unique_ptr<Store> store;

    std::mutex cycleMutex;
    std::atomic<std::thread::id> owner;
    std::atomic<std::size_t> lockCount;
    std::atomic<std::size_t> unlockCount;
};

} // namespace kovhost
