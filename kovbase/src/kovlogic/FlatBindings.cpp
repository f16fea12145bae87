#include "FlatBindings.hpp"

#include <algorithm>
#include <utility>

#include "kovbase/Assert.hpp"
#include "kovbase/IVariableRegistry.hpp"

namespace kovbase {
namespace kovlogic {
namespace flat {

namespace {

using OptionalString = boost::optional<std::string>;

bool keyLess(const Binding& left, const Binding& right) { return left.key < right.key; }

// Appends the bindings of one section and keeps whether they are still in
// strictly ascending key order. The keys of one map ascend, so only the first
// binding of each map is compared with the one before it.
//
// The block of texts is sized by the counting code (Room, below) before the
// first text is copied: every text counted is either copied into it or, for a
// definition the registry has no variable for, passed over, and in the end the
// two together fill it exactly.
class SectionBinder {
public:
    explicit SectionBinder(std::size_t textSize, std::size_t count)
        : texts(textSize == 0 ? nullptr : new char[textSize]), next(texts.get()), end(next + textSize)
    {
        bindings.reserve(count);
    }

    // A copy of `text` in the block, sized for it beforehand.
    std::string_view keep(const std::string& text)
    {
        KOV_ASSERT(text.size() <= static_cast<std::size_t>(end - next), "a text kept fits the room counted for it");
        char* const start = next;
        next = std::copy(text.begin(), text.end(), next);
        return std::string_view(start, text.size());
    }

    std::size_t mark() const { return bindings.size(); }

    // Binds one definition or link as bindOne does, with the same host calls
    // in the same order.
    template <class Definition>
    void bind(IKovManager& manager, const std::string& key, const Definition& definition, const std::string_view* group)
    {
        Variable* const local = localOf(manager, definition);
        if (local == nullptr) {
            passed += key.size() + (group != nullptr && definition.tag ? definition.tag->size() : 0);
            return;
        }
        Variable* const source = findNamed(manager, definition.input);
        Variable* const target = findNamed(manager, definition.output);
        Binding binding{keep(key), {}, {}, group != nullptr, false, local, source, target};
        if (group != nullptr) {
            binding.group = *group;
            if (definition.tag) {
                binding.tagged = true;
                binding.tag = keep(*definition.tag);
            }
        }
        bindings.push_back(binding);
    }

    // After the bindings of one map, appended from `start` on.
    void joined(std::size_t start)
    {
        if (ascending && start != 0 && start != bindings.size()) {
            ascending = keyLess(bindings[start - 1], bindings[start]);
        }
    }

    bool inOrder() const { return ascending; }

    Bindings finish()
    {
        KOV_ASSERT(static_cast<std::size_t>(end - next) == passed,
                   "the texts kept and passed over fill the block the counting code sized");
        return Bindings{std::move(texts), std::move(bindings)};
    }

private:
    std::unique_ptr<char[]> texts;
    char* next;
    char* const end;
    std::size_t passed = 0; // the texts counted for definitions left unbound
    std::vector<Binding> bindings;
    bool ascending = true;
};

template <class Definitions>
void bindAllFlat(IKovManager& manager, const Definitions& definitions, SectionBinder& binder)
{
    const std::size_t start = binder.mark();
    for (const auto& entry : definitions) {
        binder.bind(manager, entry.first, entry.second, nullptr);
    }
    binder.joined(start);
}

template <class Groups>
void bindAllGrouped(IKovManager& manager, const Groups& groups, SectionBinder& binder)
{
    for (const auto& group : groups) {
        const std::string_view groupKey = binder.keep(group.first);
        const std::size_t start = binder.mark();
        for (const auto& entry : group.second) {
            binder.bind(manager, entry.first, entry.second, &groupKey);
        }
        binder.joined(start);
    }
}

// The room for the texts and the number of the definitions of one map.
struct Room {
    std::size_t texts = 0;
    std::size_t count = 0;
};

template <class Definitions>
void addFlatRoom(const Definitions& definitions, Room& room)
{
    for (const auto& entry : definitions) {
        room.texts += entry.first.size();
    }
    room.count += definitions.size();
}

template <class Groups>
void addGroupedRoom(const Groups& groups, Room& room)
{
    for (const auto& group : groups) {
        room.texts += group.first.size();
        for (const auto& entry : group.second) {
            room.texts += entry.first.size() + (entry.second.tag ? entry.second.tag->size() : 0);
        }
        room.count += group.second.size();
    }
}

// A few bindings are searched from the front, comparing lengths before
// characters, which settles most keys without reading them; more by halving.
constexpr std::size_t FEW_BINDINGS = 16;

} // namespace

Variable* findNamed(IKovManager& manager, const boost::optional<std::string>& name)
{
    if (!name) {
        return nullptr;
    }
    return manager.getVariableRegistry().findVariable(*name);
}

Variable* localOf(IKovManager& manager, const LogicConfig::VariableDefinition& definition)
{
    return manager.getVariableRegistry().createVariable(definition.info);
}

Variable* localOf(IKovManager& manager, const LogicConfig::VariableLink& link)
{
    return manager.getVariableRegistry().findVariable(link.name);
}

Bindings bindSection(IKovManager& manager, const LogicConfig::ConfigSection& section)
{
    Room room;
    addFlatRoom(section.variables, room);
    addFlatRoom(section.remoteVariables, room);
    addFlatRoom(section.importVariables, room);
    addGroupedRoom(section.variableGroups, room);
    addGroupedRoom(section.remoteVariableGroups, room);
    addGroupedRoom(section.importVariableGroups, room);

    SectionBinder binder(room.texts, room.count);
    bindAllFlat(manager, section.variables, binder);
    bindAllFlat(manager, section.remoteVariables, binder);
    bindAllFlat(manager, section.importVariables, binder);
    bindAllGrouped(manager, section.variableGroups, binder);
    bindAllGrouped(manager, section.remoteVariableGroups, binder);
    bindAllGrouped(manager, section.importVariableGroups, binder);

    // Usually one map holds every definition, and then its keys are in order.
    const bool inOrder = binder.inOrder();
    Bindings flat = binder.finish();
    if (inOrder) {
        return flat;
    }
    // Otherwise: in key order, keeping the walk's order among equal keys, then
    // the last binding of each key.
    std::vector<Binding>& bindings = flat.entries;
    std::stable_sort(bindings.begin(), bindings.end(), keyLess);
    auto kept = bindings.begin();
    for (auto next = bindings.begin(); next != bindings.end(); ++next) {
        const bool last = next + 1 == bindings.end() || keyLess(*next, *(next + 1));
        if (last) {
            *kept++ = *next;
        }
    }
    bindings.erase(kept, bindings.end());
    return flat;
}

const Binding* find(const Bindings& flat, const std::string& key)
{
    const std::vector<Binding>& bindings = flat.entries;
    const std::string_view wanted(key);
    if (bindings.size() <= FEW_BINDINGS) {
        for (const Binding& binding : bindings) {
            if (binding.key == wanted) {
                return &binding;
            }
        }
        return nullptr;
    }
    const auto found = std::lower_bound(bindings.begin(), bindings.end(), wanted,
                                        [](const Binding& binding, std::string_view text) {
                                            return binding.key < text;
                                        });
    return found != bindings.end() && found->key == wanted ? &*found : nullptr;
}

ControlLogicBase::VarTriplets mapOf(const Bindings& flat)
{
    ControlLogicBase::VarTriplets triplets;
    for (const Binding& binding : flat.entries) {
        OptionalString group;
        OptionalString tag;
        if (binding.grouped) {
            group = std::string(binding.group);
            if (binding.tagged) {
                tag = std::string(binding.tag);
            }
        }
        triplets.emplace_hint(triplets.end(), std::string(binding.key),
                              ControlLogicBase::VarTriplet(binding.local, binding.source, binding.target,
                                                           std::move(group), std::move(tag)));
    }
    return triplets;
}

const ControlLogicBase::VarTriplets& LazyMap::map() const
{
    if (!made.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> guard(making);
        if (!made.load(std::memory_order_relaxed)) {
            triplets = mapOf(bindings); // on an exception nothing is kept
            made.store(true, std::memory_order_release);
        }
    }
    return triplets;
}

} // namespace flat
} // namespace kovlogic
} // namespace kovbase
