#include "kovhost/VariableRegistry.hpp"

#include <cstddef>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "kovbase/Type.hpp"
#include "kovhost/Journal.hpp"

namespace kovhost {

// The variables in creation order, in blocks of BLOCK slots of whole cache
// lines; a variable keeps its address until the store is destroyed, which
// destroys them in reverse order.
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

    HostVariable& make(const kovbase::VariableInfo& info, kovbase::VariableFlags flags, Journal* callJournal)
    {
        if (made == blocks.size() * BLOCK) {
            blocks.push_back(std::unique_ptr<Block>(new Block)); // storage only, not zeroed
        }
        // A constructor that throws leaves the slot free.
        HostVariable* const variable = new (slot(made)) HostVariable(info, flags, callJournal);
        ++made;
        return *variable;
    }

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
    const auto found = variables.find(info.name);
    if (found != variables.end()) {
        const kovbase::Type existing = found->second->getKovType();
        if (existing != info.type) {
            throw std::invalid_argument("variable " + info.name + " exists with type " + kovbase::getTypeAsString(existing) +
                                        ", requested with type " + kovbase::getTypeAsString(info.type));
        }
        return found->second;
    }
    return &insert(info, 0);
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
    if (variables.count(info.name) != 0) {
        throw std::invalid_argument("variable " + info.name + " exists already");
    }
    return insert(info, flags);
}

HostVariable* VariableRegistry::find(const std::string& name) const
{
    const std::lock_guard<std::mutex> guard(storeMutex);
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second;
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
    result.reserve(variables.size());
    for (const auto& entry : variables) {
        result.push_back(entry.first);
    }
    return result;
}

std::size_t VariableRegistry::size() const
{
    const std::lock_guard<std::mutex> guard(storeMutex);
    return variables.size();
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

HostVariable& VariableRegistry::insert(const kovbase::VariableInfo& info, kovbase::VariableFlags flags)
{
    // Called with storeMutex held. The map's node is made first, so that a
    // failure leaves no variable without a name.
    const auto slot = variables.emplace(info.name, nullptr).first;
    try {
        slot->second = &store->make(info, flags, journal);
    } catch (...) {
        variables.erase(slot);
        throw;
    }
    return *slot->second;
}

} // namespace kovhost
