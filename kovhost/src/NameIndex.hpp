#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "kovhost/HostVariable.hpp"

namespace kovhost {

// The registry's variables by name: an open-addressing hash table (linear
// probing, a power-of-two number of slots, at most half of them used) whose
// keys are the variables' own names. It copies no name and allocates nothing
// per variable, only when it grows. A variable keeps its name and its address
// as long as the registry lives, and entries are never removed, so a stored
// pointer stays valid as the key of its slot.
//
// Making a variable of a new name takes one hash of the name and one probe:
// `find` gives the free slot, `put` fills it once the variable exists.
class NameIndex {
public:
    // Where a name is, or the free slot where it goes.
    struct Place {
        std::size_t hash;
        std::size_t slot;
        HostVariable* found; // null when the name is not in the index
    };

    NameIndex() = default;

    // The variable of `name`, or null.
    HostVariable* at(std::string_view name) const { return find(name).found; }

    // The place of `name`. Call reserveOne() first when the name may be put.
    Place find(std::string_view name) const;

    // Grows the table, if need be, so that one more name fits. Throws
    // std::bad_alloc and then changes nothing; a place found before a growth
    // is stale, so find after this.
    void reserveOne();

    // Stores `variable` at the free place `place` found for its name.
    void put(const Place& place, HostVariable& variable) noexcept;

    std::size_t size() const noexcept { return count; }

    // Calls f(HostVariable&) for each variable, in no particular order.
    template <class F>
    void forEach(F f) const
    {
        for (const Slot& slot : slots) {
            if (slot.variable != nullptr) {
                f(*slot.variable);
            }
        }
    }

private:
    struct Slot {
        std::size_t hash = 0;
        HostVariable* variable = nullptr; // null for a free slot
    };

    static std::size_t hashOf(std::string_view name) noexcept;

    std::vector<Slot> slots; // empty, or a power of two in size
    std::size_t count = 0;
};

} // namespace kovhost
