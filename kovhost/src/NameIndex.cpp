#include "NameIndex.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

namespace kovhost {

namespace {

constexpr std::size_t FIRST_SIZE = 64;

} // namespace

// The name eight bytes at a time, each word mixed in by a multiplication; the
// last word is the name's last eight bytes, overlapping the one before, and a
// name shorter than a word is one word padded with zeros. Names of a registry
// differ mostly in a few characters (numbers of instances, ends of keys), and
// every byte reaches the low bits the table is indexed by.
std::size_t NameIndex::hashOf(std::string_view name) noexcept
{
    constexpr std::uint64_t MULTIPLIER = 0x9e3779b97f4a7c15ULL;
    const auto mix = [](std::uint64_t hash, std::uint64_t word) {
        hash = (hash ^ word) * MULTIPLIER;
        return hash ^ (hash >> 29);
    };
    const auto wordAt = [](const char* at) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    const char* at = name.data();
    std::size_t left = name.size();
    std::uint64_t hash = mix(0, left);
    if (left < sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        if (left != 0) {
            std::memcpy(&word, at, left);
        }
        hash = mix(hash, word);
    } else {
        for (; left > sizeof(std::uint64_t); at += sizeof(std::uint64_t), left -= sizeof(std::uint64_t)) {
            hash = mix(hash, wordAt(at));
        }
        hash = mix(hash, wordAt(at + left - sizeof(std::uint64_t)));
    }
    hash = mix(hash, hash >> 32);
    return static_cast<std::size_t>(hash ^ (hash >> 32));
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
