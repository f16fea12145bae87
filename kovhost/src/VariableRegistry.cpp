#include "kovhost/VariableRegistry.hpp"

#include <stdexcept>

#include "kovbase/Type.hpp"
#include "kovhost/Journal.hpp"

namespace kovhost {

VariableRegistry::VariableRegistry(Journal* journal)
    : journal(journal), owner(std::thread::id()), lockCount(0), unlockCount(0)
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
        return found->second.get();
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

void VariableRegistry::lock()
{
    if (owner.load() == std::this_thread::get_id()) {
        throw std::logic_error("variable registry is already locked by this thread");
    }
    cycleMutex.lock();
    if (journal != nullptr) {
        try {
            journal->record("registry.lock()");
        } catch (...) {
            // The caller sees lock() fail and will not unlock.
            cycleMutex.unlock();
            throw;
        }
    }
    owner.store(std::this_thread::get_id());
    ++lockCount;
}

void VariableRegistry::unlock()
{
    if (owner.load() != std::this_thread::get_id()) {
        return;
    }
    try {
        if (journal != nullptr) {
            journal->record("registry.unlock()");
        }
    } catch (...) {
        // Out of memory while journalling: the lock must still be released.
    }
    ++unlockCount;
    owner.store(std::thread::id());
    cycleMutex.unlock();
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
    return found == variables.end() ? nullptr : found->second.get();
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
    // Called with storeMutex held.
    auto variable = std::make_unique<HostVariable>(info, flags, journal);
    HostVariable& created = *variable;
    variables.emplace(info.name, std::move(variable));
    return created;
}

} // namespace kovhost
