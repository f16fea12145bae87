#include "kovbase/kovlogic/ControlLogicBase.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "../DigitValue.hpp"
#include "kovbase/Exception.hpp"
#include "kovbase/IVariableRegistry.hpp"
#include "kovbase/Raise.hpp"

namespace kovbase {
namespace kovlogic {

namespace {

using OptionalString = boost::optional<std::string>;

// The index of long long among the alternatives of Variant.
constexpr int LONG_LONG_ALTERNATIVE = 2;

// Releases the registry's lock when a cycle ends, also by an exception.
class RegistryUnlock {
public:
    explicit RegistryUnlock(IVariableRegistry& locked) : registry(locked) {}
    ~RegistryUnlock() { registry.unlock(); }

    RegistryUnlock(const RegistryUnlock&) = delete;
    RegistryUnlock& operator=(const RegistryUnlock&) = delete;

private:
    IVariableRegistry& registry;
};

// The host variable an optional name refers to; null when the name is absent or
// unknown to the registry.
Variable* findNamed(IKovManager& manager, const OptionalString& name)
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

// Binds one definition or link under `key`. Flat entries carry no group and no
// tag; grouped ones their group key and tag.
template <class Definition>
void bindOne(IKovManager& manager, const std::string& key, const Definition& definition, const OptionalString& group,
          ControlLogicBase::VarTriplets& triplets)
{
    Variable* const local = localOf(manager, definition);
    if (local == nullptr) {
        return;
    }
    Variable* const source = findNamed(manager, definition.input);
    Variable* const target = findNamed(manager, definition.output);
    const OptionalString tag = group ? definition.tag : boost::none;
    // Keys arrive in order within a map, so the end is the place of a new one
    // nearly always; a key bound before is found and replaced all the same.
    triplets.insert_or_assign(triplets.end(), key, ControlLogicBase::VarTriplet(local, source, target, group, tag));
}

template <class Definitions>
void bindFlat(IKovManager& manager, const Definitions& definitions, ControlLogicBase::VarTriplets& triplets)
{
    for (const auto& entry : definitions) {
        bindOne(manager, entry.first, entry.second, boost::none, triplets);
    }
}

template <class Groups>
void bindGrouped(IKovManager& manager, const Groups& groups, ControlLogicBase::VarTriplets& triplets)
{
    for (const auto& group : groups) {
        const OptionalString groupKey(group.first);
        for (const auto& entry : group.second) {
            bindOne(manager, entry.first, entry.second, groupKey, triplets);
        }
    }
}

// One binding as construction makes it: the key, the group key and the tag
// of the definition (texts kept by the bindings of the section, FlatBindings)
// and the three variables.
struct FlatBinding {
    std::string_view key;
    std::string_view group; // a grouped definition's group key
    std::string_view tag;   // a grouped definition's tag, when it has one
    bool grouped;
    bool tagged;
    Variable* local;
    Variable* source;
    Variable* target;
};

bool keyLess(const FlatBinding& left, const FlatBinding& right) { return left.key < right.key; }

// The bindings of one section in key order, and the texts their views show:
// one block, sized before the first text is copied, so the views stay valid
// as long as the bindings and do not depend on the configuration records.
struct FlatBindings {
    std::unique_ptr<char[]> texts;
    std::vector<FlatBinding> entries;
};

// Appends the bindings of one section and keeps whether they are still in
// strictly ascending key order. The keys of one map ascend, so only the first
// binding of each map is compared with the one before it.
class SectionBinder {
public:
    explicit SectionBinder(std::size_t textSize, std::size_t count)
        : texts(textSize == 0 ? nullptr : new char[textSize]), next(texts.get())
    {
        bindings.reserve(count);
    }

    // A copy of `text` in the block, sized for it beforehand.
    std::string_view keep(const std::string& text)
    {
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
            return;
        }
        Variable* const source = findNamed(manager, definition.input);
        Variable* const target = findNamed(manager, definition.output);
        FlatBinding binding{keep(key), {}, {}, group != nullptr, false, local, source, target};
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

    FlatBindings finish() { return FlatBindings{std::move(texts), std::move(bindings)}; }

private:
    std::unique_ptr<char[]> texts;
    char* next;
    std::vector<FlatBinding> bindings;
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

// The bindings of `section` in key order, as addTriplets would leave them in
// an empty map: definitions walked in the same order, a later binding of a key
// replacing an earlier one.
FlatBindings bindSection(IKovManager& manager, const LogicConfig::ConfigSection& section)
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
    FlatBindings flat = binder.finish();
    if (inOrder) {
        return flat;
    }
    // Otherwise: in key order, keeping the walk's order among equal keys, then
    // the last binding of each key.
    std::vector<FlatBinding>& bindings = flat.entries;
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

// A few bindings are searched from the front, comparing lengths before
// characters, which settles most keys without reading them; more by halving.
constexpr std::size_t FEW_BINDINGS = 16;

const FlatBinding* findBinding(const FlatBindings& flat, const std::string& key)
{
    const std::vector<FlatBinding>& bindings = flat.entries;
    const std::string_view wanted(key);
    if (bindings.size() <= FEW_BINDINGS) {
        for (const FlatBinding& binding : bindings) {
            if (binding.key == wanted) {
                return &binding;
            }
        }
        return nullptr;
    }
    const auto found = std::lower_bound(bindings.begin(), bindings.end(), wanted,
                                        [](const FlatBinding& binding, std::string_view text) {
                                            return binding.key < text;
                                        });
    return found != bindings.end() && found->key == wanted ? &*found : nullptr;
}

// The map of bindings by key, as addTriplets makes it.
ControlLogicBase::VarTriplets mapOf(const FlatBindings& flat)
{
    ControlLogicBase::VarTriplets triplets;
    for (const FlatBinding& binding : flat.entries) {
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

// A map of bindings made from the flat ones on its first request. The first
// requests may come from several threads at once: one makes the map under
// `making`, the others wait for it; once `made` is set the map is only read.
// (Not std::call_once: its pthread_once is newer than the oldest C library
// the plug-in runs with.)
class LazyTriplets {
public:
    explicit LazyTriplets(FlatBindings flat) : bindings(std::move(flat)), made(false) {}

    const FlatBindings& flat() const { return bindings; }

    const ControlLogicBase::VarTriplets& map() const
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

private:
    FlatBindings bindings;
    mutable std::mutex making;
    mutable std::atomic<bool> made;
    mutable ControlLogicBase::VarTriplets triplets;
};

// The definition of `key` in a flat map, then in the groups in group order.
template <class Definitions, class Groups>
const typename Definitions::mapped_type* findDefinition(const Definitions& flat, const Groups& groups,
                                                        const std::string& key)
{
    const auto found = flat.find(key);
    if (found != flat.end()) {
        return &found->second;
    }
    for (const auto& group : groups) {
        const auto inGroup = group.second.find(key);
        if (inGroup != group.second.end()) {
            return &inGroup->second;
        }
    }
    return nullptr;
}

// The proxy stored for `id`: found (possibly null) or not.
using AlertLookup = std::pair<bool, IAlertProxy*>;

AlertLookup findAlert(const ControlLogicBase::AlertProxies& alerts, const std::string& id)
{
    const auto found = alerts.find(id);
    if (found == alerts.end()) {
        return {false, nullptr};
    }
    return {true, found->second};
}

void scheduleIfAny(IAlertProxy* proxy)
{
    if (proxy != nullptr) {
        proxy->schedule();
    }
}

void cancelIfAny(IAlertProxy* proxy)
{
    if (proxy != nullptr) {
        proxy->cancel();
    }
}

} // namespace

struct ControlLogicBase::Bindings {
    Bindings(FlatBindings instanceBindings, FlatBindings globalBindings)
        : instanceVariables(std::move(instanceBindings)), globalVariables(std::move(globalBindings))
    {
    }

    AlertProxies globalAlerts;
    AlertProxies instanceAlerts;
    LazyTriplets instanceVariables;
    LazyTriplets globalVariables;
};

ControlLogicBase::VarTriplet::VarTriplet(Variable* localVariable, Variable* sourceVariable, Variable* targetVariable,
                                         boost::optional<std::string> groupKey, boost::optional<std::string> tagText)
    : local(localVariable),
      source(sourceVariable),
      target(targetVariable),
      group(std::move(groupKey)),
      tag(std::move(tagText))
{
}

ControlLogicBase::ControlLogicBase(const ConfigSection& globalSection, const InstanceDefinition& instanceDefinition,
                                   IKovManager& hostManager, const HeaderInfo& headerInfo)
    : section(globalSection),
      instance(instanceDefinition),
      header(headerInfo),
      manager(hostManager),
      firstCallPending(true),
      copiesIn(0)
{
    const OptionalString instanceName(instance.name);
    AlertProxies instanceAlerts;
    for (const auto& alert : instance.section.alerts) {
        instanceAlerts.emplace_hint(instanceAlerts.end(), alert.first,
                                    manager.getAlertProxy(alert.first, header.name, instanceName));
    }
    const OptionalString noInstance;
    AlertProxies globalAlerts;
    for (const auto& alert : section.alerts) {
        globalAlerts.emplace_hint(globalAlerts.end(), alert.first,
                                  manager.getAlertProxy(alert.first, header.name, noInstance));
    }
    // What addTriplets of the instance's section and then of the global section
    // would bind, as flat arrays; the maps are made when first asked for.
    FlatBindings instanceBindings = bindSection(manager, instance.section);
    FlatBindings globalBindings = bindSection(manager, section);
    bindings = std::make_unique<Bindings>(std::move(instanceBindings), std::move(globalBindings));
    bindings->instanceAlerts = std::move(instanceAlerts);
    bindings->globalAlerts = std::move(globalAlerts);
    prepareCopies();
}

ControlLogicBase::~ControlLogicBase() = default;

void ControlLogicBase::prepareCopies()
{
    const FlatBindings* const inCycleOrder[] = {&bindings->instanceVariables.flat(),
                                                &bindings->globalVariables.flat()};
    std::size_t in = 0;
    std::size_t out = 0;
    for (const FlatBindings* flat : inCycleOrder) {
        for (const FlatBinding& binding : flat->entries) {
            in += binding.source != nullptr ? 1U : 0U;
            out += binding.target != nullptr ? 1U : 0U;
        }
    }
    // The copies in fill the front, the copies out the back, each in order.
    copies.resize(in + out);
    copiesIn = in;
    Copy* copyIn = copies.data();
    Copy* copyOut = copyIn + in;
    for (const FlatBindings* flat : inCycleOrder) {
        for (const FlatBinding& binding : flat->entries) {
            if (binding.source != nullptr) {
                *copyIn++ = Copy{binding.local, binding.source};
            }
            if (binding.target != nullptr) {
                *copyOut++ = Copy{binding.target, binding.local};
            }
        }
    }
}

void ControlLogicBase::addTriplets(const ConfigSection& definitions, VarTriplets& triplets) const
{
    bindFlat(manager, definitions.variables, triplets);
    bindFlat(manager, definitions.remoteVariables, triplets);
    bindFlat(manager, definitions.importVariables, triplets);
    bindGrouped(manager, definitions.variableGroups, triplets);
    bindGrouped(manager, definitions.remoteVariableGroups, triplets);
    bindGrouped(manager, definitions.importVariableGroups, triplets);
}

const ControlLogicBase::VarTriplets& ControlLogicBase::getInstanceVariables() const
{
    return bindings->instanceVariables.map();
}

const ControlLogicBase::VarTriplets& ControlLogicBase::getGlobalVariables() const
{
    return bindings->globalVariables.map();
}

const ControlLogicBase::AlertProxies& ControlLogicBase::getInstanceAlerts() const
{
    return bindings->instanceAlerts;
}

const ControlLogicBase::AlertProxies& ControlLogicBase::getGlobalAlerts() const
{
    return bindings->globalAlerts;
}

// to->set(from->value): set()'s first case, a value of the alternative the
// variable holds passed on unchanged, taken here without the call; set() does
// the rest (the conversion between alternatives).
inline void ControlLogicBase::copyValue(const Copy& copy)
{
    if (copy.from->value.which() == copy.to->value.which()) {
        copy.to->setValue(copy.from->value, true);
    } else {
        copy.to->set(copy.from->value);
    }
}

// Asks for the cache lines of the cycle's variables: for a variable stored
// to, its virtual table pointer and description, its value, and its value
// source with the fields a host keeps after it; for a source of a copy in,
// its value. Every variable of the cycle is known up front; asking for all of
// their lines at once lets the memory fetch them side by side, where a sweep
// over many logics would otherwise wait for one after the other. A hint
// only: nothing is read or written. (Inlined into callLogic: a call of a
// function that only prefetches may be dropped as having no effect.)
#define KOV_PREFETCH_STORED(variable)                                                                           \
    do {                                                                                                         \
        __builtin_prefetch(variable);                                                                            \
        __builtin_prefetch(&(variable)->value);                                                                  \
        __builtin_prefetch(&(variable)->valueSource);                                                            \
    } while (false)

void ControlLogicBase::callLogic()
{
    {
        const Copy* copy = copies.data();
        const Copy* const copiedIn = copy + copiesIn;
        const Copy* const end = copy + copies.size();
        for (; copy != copiedIn; ++copy) {
            __builtin_prefetch(&copy->from->value);
            KOV_PREFETCH_STORED(copy->to);
        }
        for (; copy != end; ++copy) {
            KOV_PREFETCH_STORED(copy->from);
            KOV_PREFETCH_STORED(copy->to);
        }
    }
    IVariableRegistry& registry = manager.getVariableRegistry();
    registry.lock();
    const RegistryUnlock unlock(registry);

    // Each copy reads the source's value in place and stores it as set() does.
    const Copy* copy = copies.data();
    const Copy* const copiedIn = copy + copiesIn;
    const Copy* const end = copy + copies.size();
    for (; copy != copiedIn; ++copy) {
        copyValue(*copy);
    }
    onLogicCall(firstCallPending);
    for (; copy != end; ++copy) {
        copyValue(*copy);
    }
    firstCallPending = false;
}

Variable* ControlLogicBase::getInstanceVariablePtr(const std::string& key)
{
    const FlatBinding* const binding = findBinding(bindings->instanceVariables.flat(), key);
    return binding == nullptr ? nullptr : binding->local;
}

Variable* ControlLogicBase::getGlobalVariablePtr(const std::string& key)
{
    const FlatBinding* const binding = findBinding(bindings->globalVariables.flat(), key);
    return binding == nullptr ? nullptr : binding->local;
}

Variable& ControlLogicBase::getInstanceVariable(const std::string& key)
{
    Variable* const variable = getInstanceVariablePtr(key);
    if (variable == nullptr) {
        KOV_RAISE(VariableNotFoundException, "Unable to find instance variable with key = "
                                                 << key << " in logic " << header.name
                                                 << " (instance: " << instance.name << ")");
    }
    return *variable;
}

Variable& ControlLogicBase::getGlobalVariable(const std::string& key)
{
    Variable* const variable = getGlobalVariablePtr(key);
    if (variable == nullptr) {
        KOV_RAISE(VariableNotFoundException, "Unable to find global variable with key = "
                                                 << key << " in logic " << header.name
                                                 << " (instance: " << instance.name << ")");
    }
    return *variable;
}

Variable* ControlLogicBase::findVariable(const std::string& name)
{
    return manager.getVariableRegistry().findVariable(name);
}

Variable& ControlLogicBase::getVariable(const std::string& name)
{
    Variable* const variable = findVariable(name);
    if (variable == nullptr) {
        KOV_RAISE(VariableNotFoundException, "Unable to find variable with name = "
                                                 << name << " in logic " << header.name
                                                 << " (instance: " << instance.name << ")");
    }
    return *variable;
}

Variable* ControlLogicBase::getVariable(const std::string& key, bool global)
{
    const ConfigSection& searched = global ? section : instance.section;
    const LogicConfig::VariableDefinition* const definition =
        findDefinition(searched.variables, searched.variableGroups, key);
    return definition == nullptr ? nullptr : findVariable(definition->info.name);
}

Variable* ControlLogicBase::getRemoteVariable(const std::string& key, bool global)
{
    const ConfigSection& searched = global ? section : instance.section;
    const LogicConfig::VariableDefinition* const definition =
        findDefinition(searched.remoteVariables, searched.remoteVariableGroups, key);
    return definition == nullptr ? nullptr : findVariable(definition->info.name);
}

Variable* ControlLogicBase::getImportVariable(const std::string& key, bool global)
{
    const ConfigSection& searched = global ? section : instance.section;
    const LogicConfig::VariableLink* const link =
        findDefinition(searched.importVariables, searched.importVariableGroups, key);
    return link == nullptr ? nullptr : findVariable(link->name);
}

void ControlLogicBase::scheduleInstanceAlert(const std::string& id)
{
    const AlertLookup alert = findAlert(bindings->instanceAlerts, id);
    if (!alert.first) {
        KOV_RAISE(AlertNotFoundException, "Unable to find instance alert with id:  = "
                                              << id << " in logic " << header.name << " (instance: "
                                              << instance.name << ")");
    }
    scheduleIfAny(alert.second);
}

void ControlLogicBase::scheduleGlobalAlert(const std::string& id)
{
    const AlertLookup alert = findAlert(bindings->globalAlerts, id);
    if (!alert.first) {
        KOV_RAISE(AlertNotFoundException, "Unable to find global alert with id:  = " << id << " in logic "
                                                                                     << header.name);
    }
    scheduleIfAny(alert.second);
}

void ControlLogicBase::scheduleAlert(const std::string& id)
{
    AlertLookup alert = findAlert(bindings->instanceAlerts, id);
    if (!alert.first) {
        alert = findAlert(bindings->globalAlerts, id);
    }
    if (!alert.first) {
        KOV_RAISE(AlertNotFoundException, "Neither global nor instance alert found with id:  = "
                                              << id << " in logic " << header.name);
    }
    scheduleIfAny(alert.second);
}

void ControlLogicBase::cancelInstanceAlert(const std::string& id)
{
    const AlertLookup alert = findAlert(bindings->instanceAlerts, id);
    if (!alert.first) {
        KOV_RAISE(AlertNotFoundException, "Unable to find instance alert with id:  = "
                                              << id << " in logic " << header.name << " (instance: "
                                              << instance.name << ")");
    }
    cancelIfAny(alert.second);
}

void ControlLogicBase::cancelGlobalAlert(const std::string& id)
{
    const AlertLookup alert = findAlert(bindings->globalAlerts, id);
    if (!alert.first) {
        KOV_RAISE(AlertNotFoundException, "Unable to find global alert with id:  = " << id << " in logic "
                                                                                     << header.name);
    }
    cancelIfAny(alert.second);
}

void ControlLogicBase::cancelAlert(const std::string& id)
{
    AlertLookup alert = findAlert(bindings->instanceAlerts, id);
    if (!alert.first) {
        alert = findAlert(bindings->globalAlerts, id);
    }
    if (!alert.first) {
        KOV_RAISE(AlertNotFoundException, "Neither global nor instance alert found with id:  = "
                                              << id << " in logic " << header.name);
    }
    cancelIfAny(alert.second);
}

void ControlLogicBase::log(LogLevel level, const std::string& message)
{
    manager.log(level, header.name, instance.name, message);
}

long long ControlLogicBase::readDigit(const Variable& variable)
{
    long long number = 0;
    if (variable.info.readable && detail::heldInteger(variable.value, number)) {
        return number;
    }
    return variable.getAsDigit(); // raises what getAsDigit raises
}

void ControlLogicBase::storeDigit(Variable& variable, long long number)
{
    // set() passes a long long on unchanged when the variable holds a long long
    // or is of no digit type, and otherwise converts it to the type's alternative.
    if (variable.value.which() == LONG_LONG_ALTERNATIVE || !detail::isDigitType(variable.info.type)) {
        variable.setValue(detail::IntegerVariant(number).get(), true);
    } else {
        detail::setDigitOfType(variable, variable.info.type, number);
    }
}

} // namespace kovlogic
} // namespace kovbase
