#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "kovbase/IAlertProxy.hpp"
#include "kovbase/IKovManager.hpp"
#include "kovbase/LogLevel.hpp"
#include "kovbase/Variable.hpp"
#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"

namespace kovbase {
namespace kovlogic {

// Base class of every logic. Construction binds the logic to the host: one
// alert proxy per configured alert id, and one binding (VarTriplet) per
// variable definition of the instance's section and of the global section.
// callLogic runs the cycle: under the registry's lock, copy bound inputs in,
// run onLogicCall, copy the logic's variables out to bound outputs.
//
// Host objects (manager, registry, variables, alert proxies, the configuration
// records) are held by reference or raw pointer and never released here; they
// must outlive the logic.
class ControlLogicBase : public IControlLogic {
public:
    // The host's configuration records (kovbase/kovlogic/LogicConfig.hpp).
    using ConfigSection = LogicConfig::ConfigSection;
    using InstanceDefinition = LogicConfig::InstanceDefinition;
    using HeaderInfo = LogicConfig::HeaderInfo;

    // One binding: the logic's own variable `local` (never null once stored),
    // the host variable `source` copied into it before each cycle and the host
    // variable `target` that receives it after each cycle (null for none).
    // `group` and `tag` are those of a grouped definition, empty for flat ones;
    // the framework carries them for derived logics and never reads them.
    struct VarTriplet {
        // The five fields in order; by default null pointers and empty optionals.
        explicit VarTriplet(Variable* local = nullptr, Variable* source = nullptr, Variable* target = nullptr,
                            boost::optional<std::string> group = boost::none,
                            boost::optional<std::string> tag = boost::none);

        Variable* local;                    // the logic's own variable
        Variable* source;                   // copied into `local` before each cycle, or null
        Variable* target;                   // receives `local` after each cycle, or null
        boost::optional<std::string> group; // the group of a grouped definition
        boost::optional<std::string> tag;   // the tag of a grouped definition
    };

    using VarTriplets = std::map<std::string, VarTriplet>;    // key -> binding
    using AlertProxies = std::map<std::string, IAlertProxy*>; // alert id -> the host's proxy, or null

    // Asks `manager` for the instance's alerts, then the global ones (each in id
    // order), then binds the instance's definitions, then the global ones.
    // Exceptions of the manager or the registry propagate; nothing created at
    // the host is released.
    ControlLogicBase(const ConfigSection& section, const InstanceDefinition& instance, IKovManager& manager,
                     const HeaderInfo& header);
    // Calls no host operation.
    ~ControlLogicBase() override;

    ControlLogicBase(const ControlLogicBase&) = delete;
    ControlLogicBase& operator=(const ControlLogicBase&) = delete;

    // One cycle: lock the registry; copy every bound source into its local
    // (instance bindings, then global, each in key order); onLogicCall(firstCall);
    // copy every local with a bound target out (same order); clear firstCall;
    // unlock. On an exception the registry is still unlocked, nothing more is
    // copied, firstCall keeps its value and the exception propagates unchanged.
    void callLogic() override;

    // Bindings by key, built from the instance's section and the global section.
    // Each map is made on its first request (safe from several threads at
    // once; memory exhaustion then throws std::bad_alloc and a later call tries
    // again) and stays the same afterwards.
    const VarTriplets& getInstanceVariables() const;
    const VarTriplets& getGlobalVariables() const;

    // Alert proxies by alert id, null where the host has none.
    const AlertProxies& getInstanceAlerts() const;
    const AlertProxies& getGlobalAlerts() const;

protected:
    // The logic's work of one cycle, run under the registry's lock. `firstCall`
    // is true until a cycle completes without an exception.
    virtual void onLogicCall(bool firstCall) = 0;

    // Binds every definition of `section` into `triplets`, in the order
    // variables, remoteVariables, importVariables, variableGroups,
    // remoteVariableGroups, importVariableGroups (maps in key order, groups in
    // group order). A later binding of the same key replaces an earlier one. A
    // link whose variable the registry does not know is skipped.
    void addTriplets(const ConfigSection& section, VarTriplets& triplets) const;

    // The logic's own variable bound under `key`, or null.
    Variable* getInstanceVariablePtr(const std::string& key);
    Variable* getGlobalVariablePtr(const std::string& key);
    // The same; throw kovbase::VariableNotFoundException when nothing is bound.
    Variable& getInstanceVariable(const std::string& key);
    Variable& getGlobalVariable(const std::string& key);

    // The host variable of this name, bypassing the bindings: null, or
    // kovbase::VariableNotFoundException from getVariable.
    Variable* findVariable(const std::string& name);
    Variable& getVariable(const std::string& name);

    // The host variable a definition of `key` names, asked of the registry on
    // every call: in the global section (`global`) or the instance's, the flat
    // map first, then the groups in group order. Null when no definition has
    // this key or the registry does not know the name.
    Variable* getVariable(const std::string& key, bool global);
    Variable* getRemoteVariable(const std::string& key, bool global);
    Variable* getImportVariable(const std::string& key, bool global);

    // Schedule or cancel a configured alert: in the instance's alerts, the
    // global ones, or the instance's and then the global ones. A null proxy is
    // skipped silently; an id in none of the searched maps throws
    // kovbase::kovlogic::AlertNotFoundException.
    void scheduleInstanceAlert(const std::string& id);
    void scheduleGlobalAlert(const std::string& id);
    void scheduleAlert(const std::string& id);
    void cancelInstanceAlert(const std::string& id);
    void cancelGlobalAlert(const std::string& id);
    void cancelAlert(const std::string& id);

    // Writes `message` to the host log with the logic and instance names.
    void log(LogLevel level, const std::string& message);

    // variable.getAsDigit(), with the integer alternatives read in place.
    static long long readDigit(const Variable& variable);
    // variable.set(Variant(number)): the one value setValue receives is built
    // right away in the alternative set() would convert `number` to (the
    // variable's own while it holds another than long long and is of a digit
    // type), so nothing is built twice. The same setValue call with the same
    // value, in every case.
    static void storeDigit(Variable& variable, long long number);

    const ConfigSection& section;       // the global section
    const InstanceDefinition& instance; // this instance's name and section
    const HeaderInfo& header;           // header.name is the logic name
    IKovManager& manager;               // the host's manager: registry, alert proxies, log

private:
    // One copy of the cycle: from a bound host variable into the logic's own
    // (copy in) or from the logic's own into a bound host variable (copy out).
    struct Copy {
        Variable* to;
        const Variable* from;
    };
    // The alert proxies and the bindings, read at construction and by the
    // lookups; kept apart so that what a cycle touches stays close. The
    // bindings are kept as flat arrays in key order; the maps of
    // getInstanceVariables() and getGlobalVariables() are made from them when
    // first asked for (kovbase/src/kovlogic/ControlLogicBase.cpp).
    struct Bindings;

    // One copy, with the effect of copy.to->set(copy.from->value).
    static void copyValue(const Copy& copy);
    // The copy between variables that hold different alternatives.
    static void copyConverted(Variable& to, const Variant& from);

    // Lists the cycle's copies in their order once the bindings are complete.
    void prepareCopies();

    // What a cycle reads, together: the firstCall flag (true until a cycle
    // completes; named apart from onLogicCall's parameter, which logics
    // declare as firstCall) and the copies, those copied in
    // (instance bindings, then global, each in key order) before `copiesIn`,
    // those copied out (the same order) after it. The bindings never change
    // after construction, so neither do the copies.
    bool firstCallPending;
    std::size_t copiesIn;
    std::vector<Copy> copies;
    std::unique_ptr<Bindings> bindings;
};

} // namespace kovlogic
} // namespace kovbase
