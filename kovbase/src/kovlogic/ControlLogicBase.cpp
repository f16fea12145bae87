#include "kovbase/kovlogic/ControlLogicBase.hpp"

#include <utility>

#include "../DigitValue.hpp"
#include "FlatBindings.hpp"
#include "kovbase/Exception.hpp"
#include "kovbase/Raise.hpp"

namespace kovbase {
namespace kovlogic {

namespace {

using OptionalString = boost::optional<std::string>;

// storeDigit hands its long long on unchanged to a variable that holds one
// (index VI_LONGLONG of the table in kovbase/Variant.hpp).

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

using flat::findNamed;
using flat::localOf;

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

Variable* localOf(const flat::Bindings& bindings, const std::string& key)
{
    const flat::Binding* const binding = flat::find(bindings, key);
    return binding == nullptr ? nullptr : binding->local;
}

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
      copiesIn(0),
      bindings(std::make_unique<Bindings>())
{
    const OptionalString instanceName(instance.name);
    for (const auto& alert : instance.section.alerts) {
        bindings->instanceAlerts.emplace(alert.first, manager.getAlertProxy(alert.first, header.name, instanceName));
    }
    const OptionalString noInstance;
    for (const auto& alert : section.alerts) {
        bindings->globalAlerts.emplace(alert.first, manager.getAlertProxy(alert.first, header.name, noInstance));
    }
    bindings->instanceVariables.bind(manager, instance.section); // as addTriplets into instanceVariables
    bindings->globalVariables.bind(manager, section);            // and into globalVariables
    prepareCopies();
}

ControlLogicBase::~ControlLogicBase() = default;

void ControlLogicBase::prepareCopies()
{
    const flat::Bindings* const inOrder[] = {&bindings->instanceVariables.flat(), &bindings->globalVariables.flat()};
    std::size_t in = 0;
    std::size_t out = 0;
    for (const flat::Bindings* bound : inOrder) {
        for (const flat::Binding& binding : bound->entries) {
            in += binding.source != nullptr ? 1U : 0U;
            out += binding.target != nullptr ? 1U : 0U;
        }
    }
    copies.resize(in + out); // the copies in at the front, the copies out after them
    copiesIn = in;
    Copy* copyIn = copies.data();
    Copy* copyOut = copyIn + in;
    for (const flat::Bindings* bound : inOrder) {
        for (const flat::Binding& binding : bound->entries) {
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

// to.set(from) when `from` holds another alternative than `to`: set()'s other
// two cases, a variable of no digit type given the value unchanged, a digit
// type the value converted to its alternative. A text that is no number, or an
// alert, into a digit type raises the conversion's error and stores nothing
// (the host's setValue is not called).
void ControlLogicBase::copyConverted(Variable& to, const Variant& from)
{
    if (detail::isDigitType(to.info.type)) {
        detail::setConverted(to, to.info.type, from);
    } else {
        to.setValue(from, true);
    }
}

// to->set(from->value): set()'s first case, a value of the alternative the
// variable holds passed on unchanged, taken here without the call; the
// conversion between alternatives in copyConverted.
inline void ControlLogicBase::copyValue(const Copy& copy)
{
    if (copy.from->value.which() == copy.to->value.which()) {
        copy.to->setValue(copy.from->value, true);
    } else {
        copyConverted(*copy.to, copy.from->value);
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

// The line of each throw statement below is part of its message ("[" line
// "]: " ...), which hosts and their operators see and match on: code added
// above these statements moves them, so keep their lines where they are.
Variable* ControlLogicBase::getInstanceVariablePtr(const std::string& key)
{
    return localOf(bindings->instanceVariables.flat(), key);
}

Variable* ControlLogicBase::getGlobalVariablePtr(const std::string& key)
{
    return localOf(bindings->globalVariables.flat(), key);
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
    if (variable.value.which() == VI_LONGLONG || !detail::isDigitType(variable.info.type)) {
        variable.setValue(detail::IntegerVariant(number).get(), true);
    } else {
        detail::setDigitOfType(variable, variable.info.type, number);
    }
}

} // namespace kovlogic
} // namespace kovbase
