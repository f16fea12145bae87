/*
 * Runs control logic against a simulated host. The constructor registers the host variables and
 * alert proxies of the configuration and fetches the factory; create() then makes the instances,
 * and the cycle functions call them, with a virtual clock if the options ask for one. Tests reach
 * variables by host name through Harness, or by configuration key through Instance, which resolves
 * the key first. Calls into logic code go through intoLibrary(), which marks the library when an
 * exception leaves, so that its code stays loaded as long as the exception may live.
 */
#include "kovtesting/Harness.hpp"

#include <climits>
#include <exception>
#include <new>
#include <utility>

#include <boost/none.hpp>
#include <boost/optional.hpp>

#include "kovbase/Type.hpp"
#include "kovbase/VariableInfo.hpp"
#include "kovbase/Variant.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/HostSetup.hpp"
#include "kovsim/NameSuggestion.hpp"

namespace kovtesting {

namespace {

using kovbase::kovlogic::LogicConfig;

// "; did you mean "NEAR"?" for a candidate near `name`, else nothing.
std::string suggestion(const std::string& name, const std::vector<std::string>& candidates)
{
    const std::optional<std::string> near = kovsim::nearestName(name, candidates);
    return near ? "; did you mean " + kovsim::quoteText(*near) + "?" : std::string();
}

// "type "T", version "V", no qualifier", as kovsim describes a header.
std::string describeHeader(const LogicConfig::HeaderInfo& header)
{
    return "type " + kovsim::quoteText(header.type) + ", version " + kovsim::quoteText(header.version) +
           (header.qualifier ? ", qualifier " + kovsim::quoteText(*header.qualifier) : ", no qualifier");
}

// The name of the variable `section` binds to `key`, as ControlLogicBase binds
// it: variables, remoteVariables, importVariables, then the groups of each
// kind in group order, a later binding of the key replacing an earlier one; a
// link whose variable the registry does not know binds nothing.
std::optional<std::string> boundIn(const LogicConfig::ConfigSection& section, const std::string& key,
                                   const kovhost::VariableRegistry& registry)
{
    std::optional<std::string> name;
    // Definitions count without asking the registry, so a key can resolve before its variable
    // exists; the later lookup by name then reports it.
    const auto definitions = [&](const LogicConfig::VariableDefinitions& map) {
        const auto found = map.find(key);
        if (found != map.end()) {
            name = found->second.info.name;
        }
    };
    const auto links = [&](const LogicConfig::VariableLinks& map) {
        const auto found = map.find(key);
        // Say variables binds "level" to "Pump.level" and importVariables links it to
        // "Tank.level". The result is "Tank.level" if the registry knows that name; otherwise the
        // earlier "Pump.level" stands.
        if (found != map.end() && registry.find(found->second.name) != nullptr) {
            name = found->second.name;
        }
    };
    definitions(section.variables);
    definitions(section.remoteVariables);
    links(section.importVariables);
    for (const auto& group : section.variableGroups) {
        definitions(group.second);
    }
    for (const auto& group : section.remoteVariableGroups) {
        definitions(group.second);
    }
    for (const auto& group : section.importVariableGroups) {
        links(group.second);
    }
    return name;
}

// Every key a section binds, in key order per map.
void addKeys(std::vector<std::string>& keys, const LogicConfig::ConfigSection& section)
{
    // Generic because definitions and links are different map types. A key bound in several maps
    // is listed several times, which does no harm as the list just feeds a suggestion.
    const auto add = [&](const auto& map) {
        for (const auto& entry : map) {
            keys.push_back(entry.first);
        }
    };
    add(section.variables);
    add(section.remoteVariables);
    add(section.importVariables);
    for (const auto& group : section.variableGroups) {
        add(group.second);
    }
    for (const auto& group : section.remoteVariableGroups) {
        add(group.second);
    }
    for (const auto& group : section.importVariableGroups) {
        add(group.second);
    }
}

// The smallest and largest number a digit type holds as it is.
bool fits(kovbase::Type type, long long number)
{
    switch (type) {
    case kovbase::T_INT:
        return number >= INT_MIN && number <= INT_MAX;
    case kovbase::T_UINT:
    case kovbase::T_UINTHEX:
        // Without this range a value would wrap silently on conversion: -1 would turn into
        // UINT_MAX.
        return number >= 0 && number <= static_cast<long long>(UINT_MAX);
    case kovbase::T_ULONGLONG:
    case kovbase::T_ULONGLONGHEX:
        // The upper limit needs no test, because the largest long long is below the largest
        // unsigned long long.
        return number >= 0;
    default:
        return true;
    }
}

long long readNumber(const kovhost::HostVariable& variable) { return kovbase::getVariantAsDigit(variable.get()); }

std::string readText(const kovhost::HostVariable& variable)
{
    return kovbase::getVariantAsString(variable.getKovType(), variable.get());
}

void storeNumber(kovhost::HostVariable& variable, long long number, kovbase::VariableValueSource source)
{
    const kovbase::Type type = variable.getKovType();
    // Has to precede the range test, since fits() accepts any number for a type it does not list.
    if (!variable.isDigit()) {
        throw HarnessError("variable " + variable.getName() + " is " + kovbase::getTypeAsString(type) +
                           ", not an integer type: give its value as text (setText)");
    }
    if (!fits(type, number)) {
        throw HarnessError(std::to_string(number) + " does not fit variable " + variable.getName() + " of type " +
                           kovbase::getTypeAsString(type));
    }
    // The number starts as a long long and is converted to the variable's own type before it is
    // assigned; the checks above make sure the value survives that.
    variable.assign(kovbase::getVariantAsDigit(type, kovbase::Variant(number)), source);
}

// Takes variables of non-integer types too. What the conversion throws reaches the caller as it
// is, not as a HarnessError.
void storeText(kovhost::HostVariable& variable, const std::string& text, kovbase::VariableValueSource source)
{
    variable.assign(kovbase::getVariantFromString(variable.getKovType(), text), source);
}

} // namespace

// ---- calls into the library ----

template <class Call>
void Harness::intoLibrary(Call&& call) const
{
    try {
        std::forward<Call>(call)();
    } catch (...) {
        // Marks the library before unwinding goes on, because unwinding may release its last user
        // and so decide whether it is unloaded.
        noteEscape();
        throw;
    }
}

void Harness::noteEscape() const noexcept
{
    // While a capture is running, the exception does not count as escaped: the Failure made from
    // it shares ownership of the library, and Failure::rethrow() sets the mark if the exception is
    // thrown on after all.
    if (capturing_ == 0) {
        source_.noteEscapedException();
    }
}

// ---- Instance ----

Instance::Instance(Harness& harness, std::size_t index, boost::shared_ptr<kovbase::kovlogic::IControlLogic> logic)
    : harness_(&harness), index_(index), name_(harness.records().instances[index].name), logic_(std::move(logic))
{
}

// An exception from the logic reaches the caller unchanged, with the library already marked unless
// it is being captured.
void Instance::cycle()
{
    harness_->intoLibrary([&] { logic_->callLogic(); });
}

kovhost::HostVariable& Instance::variable(const std::string& key) const
{
    // Two steps: the key becomes a host variable name through this instance's bindings, then the
    // registry finds the variable. Nothing is cached, so each call sees the current registry.
    return harness_->variable(harness_->boundName(index_, key));
}

long long Instance::get(const std::string& key) const { return readNumber(variable(key)); }

std::string Instance::text(const std::string& key) const { return readText(variable(key)); }

// Const because the value is stored in the host's variable; the instance itself does not change.
void Instance::set(const std::string& key, long long number) const
{
    storeNumber(variable(key), number, harness_->options_.valueSource);
}

void Instance::setText(const std::string& key, const std::string& text) const
{
    storeText(variable(key), text, harness_->options_.valueSource);
}

// Searches this instance's own alerts and does not fall back to the global section, unlike
// variable keys.
kovhost::AlertProxy& Instance::alert(const std::string& id) const { return harness_->scopedAlert(id, name_); }

// ---- Harness ----

Harness::Harness(LogicSource source, Configuration configuration, const HarnessOptions& options)
    : source_(std::move(source)),
      options_(options),
      clock_(options.virtualClock ? std::make_unique<virtualclock::VirtualClock>(options.startMs) : nullptr),
      configuration_(std::move(configuration)),
      manager_(options.journal ? &journal_ : nullptr)
{
    // Runs before any logic exists, so that import links can find their host variables when the
    // instances are created.
    for (const Configuration::HostVariable& variable : configuration_.hostVariables()) {
        try {
            // As kovsim makes them: every right, the value text read as the description's default.
            manager_.registry().add(kovbase::makeVariableInfo(
                variable.name, variable.type, true, true, true, true,
                variable.value ? boost::optional<std::string>(*variable.value) : boost::none, boost::none,
                boost::none, std::string(), false, 0));
        } catch (const std::bad_alloc&) {
            throw; // memory exhaustion is no fault of the configuration
        } catch (const std::exception& e) {
            throw ConfigurationError("host variable " + variable.name + " (" + variable.type +
                                     ") is refused: " + kovsim::exceptionClassName(e) + ": " + e.what());
        }
    }
    // One proxy per alert id of each section, of that section's scope.
    for (const auto& alert : records().section.alerts) {
        manager_.addAlert(alert.first, boost::none);
    }
    for (const LogicConfig::InstanceDefinition& instance : records().instances) {
        for (const auto& alert : instance.section.alerts) {
            // The scope keeps equal ids apart: alert "low" in instances "A" and "B" gets two
            // proxies.
            manager_.addAlert(alert.first, instance.name);
        }
    }
    // Fetched once and used for both isSupported() and create(). The call may run plug-in code,
    // hence the wrapper.
    intoLibrary([&] { factory_ = source_.factory(); });
}

Harness::~Harness() = default;

bool Harness::isSupported() const
{
    // intoLibrary() returns nothing, so results of library calls are carried out through a
    // captured variable, here and in create().
    bool supported = false;
    intoLibrary([&] { supported = factory_->isSupported(records()); });
    return supported;
}

void Harness::create()
{
    if (created_) {
        throw HarnessError("the instances of " + records().header.name + " exist already: create() makes them once");
    }
    // Checked up front so that a mismatch of type, version or qualifier is reported with both
    // sides named, before any instance is made.
    if (!isSupported()) {
        std::string version;
        // Asking for the version is a library call as well and can throw, so it is wrapped like
        // the others.
        intoLibrary([&] { version = factory_->getVersion(); });
        throw HarnessError(source_.description() + " (logic version " + version +
                           ") does not serve this configuration: " + describeHeader(records().header));
    }
    std::vector<boost::shared_ptr<kovbase::kovlogic::IControlLogic>> logics;
    intoLibrary([&] { logics = factory_->createLogicInstances(records(), manager_); });
    instances_.reserve(logics.size());
    for (std::size_t i = 0; i < logics.size(); ++i) {
        // Position i links a logic to entry i of the configured instances, from which Instance
        // takes its name. The factory therefore has to return the logics in configuration order.
        // keepLoaded() ties the library's lifetime to the logic pointer.
        instances_.push_back(Instance(*this, i, source_.keepLoaded(std::move(logics[i]))));
    }
    // Set last, so that after a failed creation cycle() still refuses to run.
    created_ = true;
}

Instance& Harness::instance()
{
    // Zero instances fail as well as several. Before create() the count is 0 and the message adds
    // the hint to call it.
    if (instances_.size() != 1) {
        throw HarnessError("instance() names the only instance, but there are " + std::to_string(instances_.size()) +
                           (created_ ? "" : " (call create() first)"));
    }
    return instances_.front();
}

Instance& Harness::instance(const std::string& name)
{
    std::vector<std::string> names;
    for (Instance& candidate : instances_) {
        if (candidate.name() == name) {
            return candidate;
        }
        // Collected while searching, so the names are at hand for the suggestion if no instance
        // matches.
        names.push_back(candidate.name());
    }
    throw HarnessError("no instance named " + kovsim::quoteText(name) + suggestion(name, names) +
                       (created_ ? "" : " (call create() first)"));
}

Instance& Harness::instanceAt(std::size_t index)
{
    // Valid indexes run from 0 to size - 1; with two instances, instanceAt(2) throws.
    if (index >= instances_.size()) {
        throw HarnessError("no instance " + std::to_string(index) + ": there are " +
                           std::to_string(instances_.size()) + (created_ ? "" : " (call create() first)"));
    }
    return instances_[index];
}

void Harness::cycle()
{
    // Without this test the loop over an empty list would do nothing, and a test that forgot
    // create() would seem to run.
    if (!created_) {
        throw HarnessError("no instances to cycle: call create() first");
    }
    // Runs the instances in configuration order. An exception from one ends the round, and those
    // after it are not called.
    for (Instance& instance : instances_) {
        instance.cycle();
    }
}

void Harness::cycleAt(long long ms)
{
    // The clock is moved first so that the logic sees the new time during this very cycle.
    setMs(ms);
    cycle();
}

// The first cycle comes one period after the start, and a remainder shorter than a period is
// dropped. From 1000 ms, runFor(250, 100) cycles at 1100 and 1200 and leaves the clock at 1200;
// runFor(50, 100) runs no cycle and leaves the clock alone.
void Harness::runFor(long long durationMs, long long periodMs)
{
    if (periodMs <= 0 || durationMs < 0) {
        throw HarnessError("runFor(" + std::to_string(durationMs) + ", " + std::to_string(periodMs) +
                           "): the period must be positive and the duration not negative");
    }
    const long long start = nowMs();
    // Written as a subtraction because start + durationMs could itself overflow. The check above
    // rules out a negative duration, which would make the subtraction overflow instead. It also
    // bounds start + elapsed in the loop.
    if (start > LLONG_MAX - durationMs) {
        throw HarnessError("runFor: " + std::to_string(start) + " ms + " + std::to_string(durationMs) +
                           " ms is beyond the clock");
    }
    for (long long elapsed = periodMs; elapsed <= durationMs; elapsed += periodMs) {
        // Counted from the fixed start, not from the current time, so the schedule does not drift
        // if something moves the clock during a cycle.
        cycleAt(start + elapsed);
        // With a duration near LLONG_MAX the loop's own increment could overflow, which is
        // undefined for signed numbers. Leaving here skips no cycle, as the next time would lie
        // beyond the duration anyway.
        if (elapsed > LLONG_MAX - periodMs) {
            break;
        }
    }
}

virtualclock::VirtualClock& Harness::clock()
{
    // setMs() and advanceMs() come through here, so without a virtual clock they fail with the
    // same message.
    if (!clock_) {
        throw HarnessError("this harness has no virtual clock (HarnessOptions::virtualClock is false)");
    }
    return *clock_;
}

long long Harness::nowMs() const
{
    if (!clock_) {
        throw HarnessError("this harness has no virtual clock (HarnessOptions::virtualClock is false)");
    }
    const struct timespec now = clock_->now();
    // Parts of a millisecond are cut off: 5 s and 1999999 ns give 5001.
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void Harness::setMs(long long ms) { clock().setMs(ms); }

// Moves the time without running the logic; the instances notice it at their next cycle.
void Harness::advanceMs(long long ms) { clock().advanceMs(ms); }

// Expects the full host name, not a configuration key. The hint about create() is there because
// the constructor registers no more than the configuration's host variables.
kovhost::HostVariable& Harness::variable(const std::string& name) const
{
    kovhost::HostVariable* const found = manager_.registry().find(name);
    if (found == nullptr) {
        throw HarnessError("no host variable named " + kovsim::quoteText(name) +
                           suggestion(name, manager_.registry().names()) + (created_ ? "" : " (call create() first)"));
    }
    return *found;
}

long long Harness::get(const std::string& name) const { return readNumber(variable(name)); }

std::string Harness::text(const std::string& name) const { return readText(variable(name)); }

void Harness::set(const std::string& name, long long number) const
{
    storeNumber(variable(name), number, options_.valueSource);
}

void Harness::setText(const std::string& name, const std::string& text) const
{
    storeText(variable(name), text, options_.valueSource);
}

// No instance name means the alerts of the global section.
kovhost::AlertProxy& Harness::alert(const std::string& id) const { return scopedAlert(id, std::nullopt); }

std::vector<kovhost::LogRecord> Harness::log() const { return manager_.getLogRecords(); }

kovhost::AlertProxy& Harness::scopedAlert(const std::string& id, const std::optional<std::string>& instance) const
{
    const LogicConfig::ConfigSection* section = &records().section;
    if (instance) {
        for (const LogicConfig::InstanceDefinition& definition : records().instances) {
            if (definition.name == *instance) {
                section = &definition.section;
            }
        }
    }
    // The constructor added a proxy for each id in this section under the same scope, so an id
    // that passes this test has one to dereference below. It also turns a misspelt id into a
    // message with a suggestion.
    if (section->alerts.count(id) == 0) {
        std::vector<std::string> ids;
        for (const auto& alert : section->alerts) {
            ids.push_back(alert.first);
        }
        throw HarnessError((instance ? "instance " + *instance : std::string("the global section")) +
                           " has no alert " + kovsim::quoteText(id) + suggestion(id, ids));
    }
    // Must match the scope given to addAlert(): none for global alerts, the instance name
    // otherwise.
    const boost::optional<std::string> scope = instance ? boost::optional<std::string>(*instance) : boost::none;
    return *manager_.findAlert(id, scope);
}

std::string Harness::boundName(std::size_t instance, const std::string& key) const
{
    const LogicConfig::InstanceDefinition& definition = records().instances[instance];
    std::optional<std::string> name = boundIn(definition.section, key, manager_.registry());
    // The instance's own binding wins, and the global section is asked only when there is none. An
    // own link to an unregistered variable counts as none, so a global binding of the key applies
    // then.
    if (!name) {
        name = boundIn(records().section, key, manager_.registry());
    }
    if (!name) {
        // Gathers the keys of both sections, since a misspelt key may have been meant for either.
        std::vector<std::string> keys;
        addKeys(keys, definition.section);
        addKeys(keys, records().section);
        throw HarnessError("instance " + definition.name + " binds no variable to key " + kovsim::quoteText(key) +
                           suggestion(key, keys));
    }
    return *name;
}

} // namespace kovtesting
