#include "NameIndex.hpp"

#include <functional>
#include <utility>

namespace kovhost {

namespace {

constexpr std::size_t FIRST_SIZE = 64;

} // namespace

std::size_t NameIndex::hashOf(std::string_view name) noexcept
{
    return std::hash<std::string_view>()(name);
}

NameIndex::Place NameIndex::find(std::string_view name) const
{
    const std::size_t hash = hashOf(name);
    if (slots.empty()) {
        return {hash, 0, nullptr};
    }
    const std::size_t mask = slots.size() - 1;
    // At least half of the slots are free, so every probe ends.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots[i];
        if (slot.variable == nullptr) {
            return {hash, i, nullptr};
        }
        if (slot.hash == hash && slot.variable->getName() == name) {
            return {hash, i, slot.variable};
        }
    }
}

void NameIndex::reserveOne()
{
    if (2 * (count + 1) <= slots.size()) {
        return;
    }
    std::vector<Slot> grown(slots.empty() ? FIRST_SIZE : 2 * slots.size()); // may throw; nothing changed yet
    const std::size_t mask = grown.size() - 1;
    for (const Slot& slot : slots) {
        if (slot.variable != nullptr) {
            std::size_t i = slot.hash & mask;
            while (grown[i].variable != nullptr) {
                i = (i + 1) & mask;
            }
            grown[i] = slot;
        }
    }
    slots = std::move(grown);
}

void NameIndex::put(const Place& place, HostVariable& variable) noexcept
{
    slots[place.slot] = Slot{place.hash, &variable};
    ++count;
}

} // namespace kovhost
