/*
 * Runs the control logics of a plug-in on a simulated host and records, for each instance and
 * cycle, the texts of its variables, the states of its alerts and any failure. Constructing a
 * Simulation loads the plug-in and sets up the host; createInstances() then creates the logics and
 * works out what to trace, and has to come before the first cycle(). Each cycle() updates the
 * records in place, so a caller that wants to keep a cycle's values must copy them before the next
 * one. Only changed values are turned into text again.
 */
#include "kovsim/Simulation.hpp"

#include <memory>
#include <set>

#include <boost/shared_ptr.hpp>

#include <virtualclock/VirtualClock.hpp>
#include "Zorvik/Logic.hpp"
#include "kovbase/Variant.hpp"
#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovbase/kovlogic/ILogicFactory.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"
#include "kovhost/Manager.hpp"
#include "kovhost/PluginLibrary.hpp"
#include "kovsim/ConfigAlerts.hpp"
#include "kovsim/HostSetup.hpp"
#include "kovsim/HostedPlugin.hpp"
#include "kovsim/PluginCatalog.hpp"

namespace kovsim {

namespace {

using LogicPtr = boost::shared_ptr<kovbase::kovlogic::IControlLogic>;
using FactoryPtr = boost::shared_ptr<kovbase::kovlogic::ILogicFactory>;

// A plug-in with the instances of one configuration, on the reference host.
// Members are destroyed in reverse order: the logics first, then the host's
// records and variables they refer to, the factory, and the plug-in's code last.
class Session {
public:
    // Sets up the variables and alerts of the host but creates no logic yet, so host variables can
    // be given values between construction and createLogics().
    Session(const ConfigFile& file, const std::string& pluginPath)
        : plugin_(loadHostedPlugin(pluginPath)), factory_(factoryOf(*plugin_, pluginPath))
    {
        addHostVariables(file, manager_.registry());
        addAlerts(file, manager_);
        config_ = makeLogicConfig(file);
        // Asked before any logic is created, so that a plug-in that does not match the
        // configuration gets a message of its own rather than some failure during creation.
        if (!factory_->isSupported(config_)) {
            throw SimulationError("the plug-in " + describePlugin(identityOf(*plugin_, *factory_)) +
                                  " does not serve this configuration: " + describeHeader(config_.header));
        }
    }

    // Throws SimulationError with the library's exception.
    void createLogics()
    {
        try {
            logics_ = factory_->createLogicInstances(config_, manager_);
        } catch (const std::exception& e) {
            throw SimulationError("creating the instances with the plug-in " +
                                  describePlugin(identityOf(*plugin_, *factory_)) + " failed: " +
                                  exceptionClassName(e) + ": " + e.what());
        }
    }

    const std::vector<LogicPtr>& logics() const { return logics_; }
    kovhost::VariableRegistry& registry() { return manager_.registry(); }
    kovhost::Manager& manager() { return manager_; }
    const kovhost::Manager& manager() const { return manager_; }

private:
    std::unique_ptr<kovhost::PluginLibrary> plugin_;
    FactoryPtr factory_;
    kovhost::Manager manager_;
    kovbase::kovlogic::LogicConfig config_;
    std::vector<LogicPtr> logics_;
};

// Takes the keys of definitions and links alike. The set drops a key that was already added from
// another section.
void addKeys(std::set<std::string>& keys, const SectionSpec& section)
{
    const auto add = [&](const auto& map) {
        for (const auto& entry : map) {
            keys.insert(entry.first);
        }
    };
    forEachBindingMap(section, add, add);
}

// A variable an instance traces, with the value whose text its record holds.
struct Traced {
    const kovbase::Variable* variable = nullptr; // null: the key is not bound
    kovbase::Type type = kovbase::T_UNKNOWN;
    kovbase::Variant value;
    bool recorded = false; // `value`'s text is in the record
};

// An alert an instance shows, with what its record holds of it: the state
// and the proxy's counts after the cycle before (none before the first).
struct TracedAlert {
    std::size_t column = 0;
    const kovhost::AlertProxy* proxy = nullptr; // null: the host has none (it is configured for every id)
    bool active = false;
    std::size_t schedules = 0;
    std::size_t cancels = 0;
    bool recorded = false; // the state's text is in the record
};

} // namespace

class Simulation::Impl {
public:
    Impl(const ConfigFile& config, const SimulationOptions& options)
        : config_(config), options_(options), session_(config, options.pluginPath)
    {
    }

    // Lays out the columns of each instance, the variables first and its alerts after them, and
    // looks up what each column shows. The lookup comes after createLogics(), so that variables
    // registered while the logics are created are found too.
    void createInstances()
    {
        session_.createLogics();
        const std::size_t count = config_.instances.size();
        instances_.resize(count);
        records_.resize(count);
        traced_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            InstanceLayout& instance = instances_[i];
            instance.name = config_.instances[i].name;
            // Columns given in the options replace those of the configuration for every instance;
            // alert columns are added in either case.
            instance.columns = options_.columns ? *options_.columns : columnsOf(config_, config_.instances[i]);
            // Taken before the alert columns are appended: it is the number of variable columns
            // and also the index of the first alert column.
            const std::size_t variables = instance.columns.size();
            for (TraceColumn& column : alertColumns(config_, config_.instances[i])) {
                instance.columns.push_back(std::move(column));
            }
            records_[i].values.assign(instance.columns.size(), std::nullopt);
            for (std::size_t c = 0; c < variables; ++c) {
                const TraceColumn& column = instance.columns[c];
                // A binding of the instance itself takes precedence over a global one with the
                // same key.
                std::optional<std::string> name = boundVariableName(config_.instances[i].section, column.key);
                if (!name) {
                    name = boundVariableName(config_.global, column.key);
                }
                Traced traced;
                // An unbound key still gets an entry, with a null variable, so that traced_[i][c]
                // and values[c] go on meaning the same column.
                traced.variable = name ? session_.registry().find(*name) : nullptr;
                if (traced.variable != nullptr) {
                    traced.type = traced.variable->getKovType();
                }
                traced_[i].push_back(std::move(traced));
            }
            addTracedAlerts(i, variables);
        }
    }

    kovhost::HostVariable* variable(const std::string& name) { return session_.registry().find(name); }

    // Runs each logic once, in order. The i-th logic is paired with the i-th record, which relies
    // on the factory returning the logics in the order of config.instances.
    void cycle(long long timeMs)
    {
        const std::vector<LogicPtr>& logics = session_.logics();
        for (std::size_t i = 0; i < logics.size(); ++i) {
            CycleRecord& record = records_[i];
            record.timeMs = timeMs;
            try {
                logics[i]->callLogic();
                // Without this, a failure of an earlier cycle would still be shown after one that
                // succeeded.
                record.failure.reset();
            } catch (const std::exception& e) {
                record.failure = CycleFailure{exceptionClassName(e), e.what()};
                // Counts per instance, so two instances failing in the same cycle add 2. The other
                // instances still run.
                ++failed_;
            } catch (...) {
                record.failure = CycleFailure{"(not a std::exception)", ""};
                ++failed_;
            }
            // Variables are read right after their own logic, even when it failed, and before the
            // later logics run. A variable shared by two instances can therefore show different
            // values in their records of the same cycle.
            std::vector<Traced>& traced = traced_[i];
            for (std::size_t c = 0; c < traced.size(); ++c) {
                update(traced[c], record.values[c]);
            }
        }
        // The alerts' states after the whole cycle: a global alert is every instance's.
        for (std::size_t i = 0; i < alerts_.size(); ++i) {
            CycleRecord& record = records_[i];
            for (TracedAlert& alert : alerts_[i]) {
                updateAlert(alert, record);
            }
        }
    }

    const kovhost::AlertProxy* alert(const std::string& id, const std::optional<std::string>& instance) const
    {
        return session_.manager().findAlert(id, instance ? kovhost::Manager::OptionalString(*instance)
                                              : kovhost::Manager::OptionalString());
    }

    const std::vector<InstanceLayout>& instances() const { return instances_; }
    const std::vector<CycleRecord>& records() const { return records_; }
    std::uint64_t failedCycles() const { return failed_; }

private:
    // The alert columns of instance `i`, from column `first` on.
    void addTracedAlerts(std::size_t i, std::size_t first)
    {
        // Sized on every call, but only the first call changes anything, since records_ already
        // has its final size.
        alerts_.resize(records_.size());
        const InstanceLayout& instance = instances_[i];
        for (std::size_t c = first; c < instance.columns.size(); ++c) {
            const TraceColumn& column = instance.columns[c];
            TracedAlert alert;
            alert.column = c;
            // A column for an alert of the instance is looked up with the instance's name, any
            // other without one.
            alert.proxy = session_.manager().findAlert(
                column.key, column.alert == TraceColumn::Alert::INSTANCE
                                ? kovhost::Manager::OptionalString(instance.name)
                                : kovhost::Manager::OptionalString());
            alerts_[i].push_back(alert);
        }
        if (!alerts_[i].empty()) {
            // One flag per column, variables included, so that `pulsed` and `values` share their
            // indexes. An instance without alert columns does not get the flags.
            records_[i].pulsed.assign(instance.columns.size(), false);
        }
    }

    // The alert's text after the cycle, assigned only when its state changed,
    // and whether it went and came back within the cycle: its state is the
    // one before, but the proxy was scheduled while inactive (and cancelled
    // again) or cancelled while active (and scheduled again).
    static void updateAlert(TracedAlert& alert, CycleRecord& record)
    {
        if (alert.proxy == nullptr) {
            return; // stays absent
        }
        const bool active = alert.proxy->isActive();
        const std::size_t schedules = alert.proxy->getScheduleCount();
        const std::size_t cancels = alert.proxy->getCancelCount();
        // An inactive alert whose schedule count goes from 2 to 3 and which is inactive again has
        // pulsed; a further cancel while inactive does not count. The counts compared start at 0,
        // so a schedule and cancel during creation show up as a pulse in the first cycle.
        record.pulsed[alert.column] =
            active == alert.active && (active ? cancels != alert.cancels : schedules != alert.schedules);
        // `recorded` forces the text in the first cycle, where an inactive alert would otherwise
        // look unchanged and stay absent.
        if (!alert.recorded || active != alert.active) {
            record.values[alert.column] = active ? ALERT_ACTIVE : ALERT_INACTIVE;
        }
        alert.active = active;
        alert.schedules = schedules;
        alert.cancels = cancels;
        alert.recorded = true;
    }

    // The variable's text after the cycle; made again only when its value changed.
    static void update(Traced& traced, std::optional<std::string>& text)
    {
        if (traced.variable == nullptr) {
            return; // stays absent
        }
        kovbase::Variant value = traced.variable->get();
        // Comparing values is enough, because the type used for the text is fixed in
        // createInstances().
        if (traced.recorded && value == traced.value) {
            return;
        }
        try {
            text = kovbase::getVariantAsString(traced.type, value);
        } catch (const std::exception&) {
            // A value that cannot be turned into text is shown as absent. It still counts as
            // recorded below, so the conversion is not tried again until the value changes.
            text.reset();
        }
        traced.value = std::move(value);
        traced.recorded = true;
    }

    // Only a reference, which createInstances() reads again, so the configuration must still exist
    // then.
    const ConfigFile& config_;
    SimulationOptions options_;
    // Declared before the traces, which hold pointers to its variables and alerts and so are
    // destroyed before it.
    Session session_;
    std::vector<InstanceLayout> instances_;
    std::vector<CycleRecord> records_;
    std::vector<std::vector<Traced>> traced_;
    std::vector<std::vector<TracedAlert>> alerts_; // per instance
    std::uint64_t failed_ = 0;
};

Simulation::Simulation(const ConfigFile& config, const SimulationOptions& options)
    : impl_(std::make_unique<Impl>(config, options))
{
}

// Defined here, where Impl is complete, as std::unique_ptr needs for deleting it.
Simulation::~Simulation() = default;

void Simulation::createInstances()
{
    impl_->createInstances();
}

kovhost::HostVariable* Simulation::variable(const std::string& name)
{
    return impl_->variable(name);
}

const std::vector<InstanceLayout>& Simulation::instances() const
{
    return impl_->instances();
}

void Simulation::cycle(long long timeMs)
{
    impl_->cycle(timeMs);
}

const std::vector<CycleRecord>& Simulation::records() const
{
    return impl_->records();
}

std::uint64_t Simulation::failedCycles() const
{
    return impl_->failedCycles();
}

const kovhost::AlertProxy* Simulation::alert(const std::string& id, const std::optional<std::string>& instance) const
{
    return impl_->alert(id, instance);
}

// Chooses the columns by precedence: those of the configuration, then the fixed set for the Zorvik
// logic type, then one for each key bound in the instance or the global section, sorted by key. A
// key bound in both gives one column.
std::vector<TraceColumn> columnsOf(const ConfigFile& config, const InstanceSpec& instance)
{
    if (config.columns) {
        return *config.columns;
    }
    if (config.header.type == zorvik::Logic::TYPE) {
        return zorvikColumns();
    }
    std::set<std::string> keys;
    addKeys(keys, instance.section);
    addKeys(keys, config.global);
    std::vector<TraceColumn> columns;
    for (const std::string& key : keys) {
        columns.push_back(TraceColumn{key, key, "", TraceColumn::Axis::LEFT, false});
    }
    return columns;
}

// Creates the instances once without running a cycle and lets them go again on return; a failure
// comes out as an exception. The names returned are those of the configuration, in its order.
std::vector<std::string> createInstances(const ConfigFile& config, const std::string& pluginPath)
{
    // Declared before the session, so that it exists while the plug-in is loaded and is destroyed
    // after the logics.
    virtualclock::VirtualClock clock(0);
    Session session(config, pluginPath);
    session.createLogics();
    std::vector<std::string> names;
    for (const InstanceSpec& instance : config.instances) {
        names.push_back(instance.name);
    }
    return names;
}

} // namespace kovsim
