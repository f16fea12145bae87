#include "kovhost/VariableRegistry.hpp"

#include <algorithm>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "NameIndex.hpp"
#include "kovbase/Type.hpp"
#include "kovhost/Journal.hpp"

namespace kovhost {

// The variables in creation order, in blocks of BLOCK slots of whole cache
// lines; a variable keeps its address until the store is destroyed, which
// destroys them in reverse order. `index` finds them by name.
class VariableRegistry::Store {
public:
    Store() = default;
    ~Store()
    {
        for (std::size_t i = made; i-- > 0;) {
            at(i)->~HostVariable();
        }
    }

    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    HostVariable& make(const kovbase::VariableInfo& info, kovbase::VariableFlags flags, Journal* variableJournal)
    {
        if (made == blocks.size() * BLOCK) {
            blocks.push_back(std::unique_ptr<Block>(new Block)); // storage only, not zeroed
        }
        // A constructor that throws leaves the slot free.
        HostVariable* const variable = new (slot(made)) HostVariable(info, flags, variableJournal);
        ++made;
        return *variable;
    }

    // Makes the variable of a name that `place` (found after index.reserveOne())
    // shows to be new. A constructor that throws leaves the index unchanged.
    HostVariable& add(const NameIndex::Place& place, const kovbase::VariableInfo& info, kovbase::VariableFlags flags,
                      Journal* variableJournal)
    {
        HostVariable& variable = make(info, flags, variableJournal);
        index.put(place, variable);
        return variable;
    }

    NameIndex index;

private:
    static constexpr std::size_t LINE = 64;
    static constexpr std::size_t BLOCK = 64;
    struct alignas(LINE) Slot {
        unsigned char bytes[(sizeof(HostVariable) + LINE - 1) / LINE * LINE];
    };
    // Slots start one line into a pair of lines: processors that fetch lines in
    // aligned pairs then fetch a variable's first line (virtual table, type,
    // rights) together with the last line of the variable before it (value
    // source, the host's fields), both of which a cycle touches.
    struct alignas(2 * LINE) Block {
        unsigned char lead[LINE];
        Slot slots[BLOCK];
    };

    void* slot(std::size_t i) { return blocks[i / BLOCK]->slots[i % BLOCK].bytes; }
    HostVariable* at(std::size_t i) { return std::launder(reinterpret_cast<HostVariable*>(slot(i))); }

    std::vector<std::unique_ptr<Block>> blocks;
    std::size_t made = 0;
};

VariableRegistry::VariableRegistry(Journal* callJournal)
    : journal(callJournal), store(std::make_unique<Store>()), owner(std::thread::id()), lockCount(0),
      unlockCount(0)
{
}

VariableRegistry::~VariableRegistry() = default;

kovbase::Variable* VariableRegistry::createVariable(const kovbase::VariableInfo& info)
{
    if (journal != nullptr) {
        journal->record("registry.createVariable(" + info.name + ")");
    }
    const std::lock_guard<std::mutex> guard(storeMutex);
    // One lookup: it finds the variable or the place of a new one.
    store->index.reserveOne();
    const NameIndex::Place place = store->index.find(info.name);
    if (place.found != nullptr) {
        const kovbase::Type existing = place.found->getKovType();
        if (existing != info.type) {
            throw std::invalid_argument("variable " + info.name + " exists with type " + kovbase::getTypeAsString(existing) +
                                        ", requested with type " + kovbase::getTypeAsString(info.type));
        }
        return place.found;
    }
    return &store->add(place, info, 0, journal);
}

kovbase::Variable* VariableRegistry::findVariable(const std::string& name)
{
    if (journal != nullptr) {
        journal->record("registry.findVariable(" + name + ")");
    }
    return find(name);
}

// Only the thread that holds the lock writes `owner` and the counters, so a
// thread that reads its own id in `owner` holds the lock, and the counters need
// no read-modify-write; the stores are releases for the readers on other threads.
void VariableRegistry::lock()
{
    const std::thread::id self = std::this_thread::get_id();
    if (owner.load(std::memory_order_relaxed) == self) {
        throw std::logic_error("variable registry is already locked by this thread");
    }
    cycleMutex.lock();
    if (journal != nullptr) {
        recordLock();
    }
    owner.store(self, std::memory_order_release);
    lockCount.store(lockCount.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void VariableRegistry::unlock()
{
    if (owner.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
        return;
    }
    if (journal != nullptr) {
        recordUnlock();
    }
    unlockCount.store(unlockCount.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    owner.store(std::thread::id(), std::memory_order_release);
    cycleMutex.unlock();
}

void VariableRegistry::recordLock()
{
    try {
        journal->record("registry.lock()");
    } catch (...) {
        // The caller sees lock() fail and will not unlock.
        cycleMutex.unlock();
        throw;
    }
}

void VariableRegistry::recordUnlock() noexcept
{
    try {
        journal->record("registry.unlock()");
    } catch (...) {
        // Out of memory while journalling: the lock must still be released.
    }
}

HostVariable& VariableRegistry::add(const kovbase::VariableInfo& info, kovbase::VariableFlags flags)
{
    const std::lock_guard<std::mutex> guard(storeMutex);
    store->index.reserveOne();
    const NameIndex::Place place = store->index.find(info.name);
    if (place.found != nullptr) {
        throw std::invalid_argument("variable " + info.name + " exists already");
    }
    return store->add(place, info, flags, journal);
}

HostVariable* VariableRegistry::find(const std::string& name) const
{
    const std::lock_guard<std::mutex> guard(storeMutex);
    return store->index.at(name);
}

HostVariable& VariableRegistry::at(const std::string& name) const
{
    HostVariable* const variable = find(name);
    if (variable == nullptr) {
        throw std::out_of_range("no variable " + name);
    }
    return *variable;
}

std::vector<std::string> VariableRegistry::names() const
{
    const std::lock_guard<std::mutex> guard(storeMutex);
    std::vector<std::string> result;
    result.reserve(store->index.size());
    store->index.forEach([&result](const HostVariable& variable) { result.push_back(variable.getName()); });
    std::sort(result.begin(), result.end());
    return result;
}

std::size_t VariableRegistry::size() const
{
    const std::lock_guard<std::mutex> guard(storeMutex);
    return store->index.size();
}

std::size_t VariableRegistry::getLockCount() const
{
    return lockCount.load();
}

std::size_t VariableRegistry::getUnlockCount() const
{
    return unlockCount.load();
}

bool VariableRegistry::isLocked() const
{
    return owner.load() != std::thread::id();
}

} // namespace kovhost
