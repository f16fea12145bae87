#pragma once

// The bindings of a logic as its construction makes them: flat arrays in key
// order, one per section, that the lookups by key search and the call cycle's
// copies are listed from; the maps of bindings a logic hands out are made from
// them when first asked for.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/optional.hpp>

#include "kovbase/IKovManager.hpp"
#include "kovbase/IVariableRegistry.hpp"
#include "kovbase/Variable.hpp"
#include "kovbase/kovlogic/ControlLogicBase.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"

namespace kovbase {
namespace kovlogic {
namespace flat {

// One binding: the key, the group key and the tag of the definition (texts
// kept by the bindings of the section, Bindings) and the three variables.
struct Binding {
    std::string_view key;
    std::string_view group; // a grouped definition's group key
    std::string_view tag;   // a grouped definition's tag, when it has one
    bool grouped;
    bool tagged;
    Variable* local;
    Variable* source;
    Variable* target;
};

// The bindings of one section in key order, and the texts their views show:
// one block, sized before the first text is copied, so the views stay valid
// as long as the bindings and do not depend on the configuration records.
struct Bindings {
    std::unique_ptr<char[]> texts;
    std::vector<Binding> entries;
};

// The host variable an optional name refers to; null when the name is absent
// or unknown to the registry.
Variable* findNamed(IKovManager& manager, const boost::optional<std::string>& name);
// The logic's own variable of a definition (created by the registry) or of a
// link (found by name); null when the registry has none.
Variable* localOf(IKovManager& manager, const LogicConfig::VariableDefinition& definition);
Variable* localOf(IKovManager& manager, const LogicConfig::VariableLink& link);

// The bindings of `section` in key order, as ControlLogicBase::addTriplets
// would leave them in an empty map: the same host calls in the same order, a
// later binding of a key replacing an earlier one. Exceptions of the manager
// or the registry propagate.
Bindings bindSection(IKovManager& manager, const LogicConfig::ConfigSection& section);

// The binding of `key`, or null.
const Binding* find(const Bindings& bindings, const std::string& key);

// The map of bindings by key, as addTriplets makes it.
ControlLogicBase::VarTriplets mapOf(const Bindings& bindings);

// The bindings of a section, and their map, made on its first request. The
// first requests may come from several threads at once: one makes the map
// under `making`, the others wait for it; once `made` is set the map is only
// read. (Not std::call_once: its pthread_once is newer than the oldest C
// library the plug-in runs with.)
class LazyMap {
public:
    LazyMap() : made(false) {}

    // Binds `section` (bindSection), once, before any other use.
    void bind(IKovManager& manager, const LogicConfig::ConfigSection& section)
    {
        bindings = bindSection(manager, section);
    }

    const Bindings& flat() const { return bindings; }
    // Memory exhaustion throws std::bad_alloc and keeps nothing; a later
    // request tries again.
    const ControlLogicBase::VarTriplets& map() const;

private:
    Bindings bindings;
    mutable std::mutex making;
    mutable std::atomic<bool> made;
    mutable ControlLogicBase::VarTriplets triplets;
};

} // namespace flat

// The alert proxies and the bindings of a logic (ControlLogicBase.hpp).
struct ControlLogicBase::Bindings {
    AlertProxies globalAlerts;
    AlertProxies instanceAlerts;
    flat::LazyMap instanceVariables;
    flat::LazyMap globalVariables;
};

} // namespace kovlogic
} // namespace kovbase
