#include "kovsim/Simulation.hpp"

#include <array>
#include <set>
#include <climits>
#include <memory>

#include <boost/shared_ptr.hpp>
#include <unistd.h>

#include <virtualclock/VirtualClock.hpp>
#include "Zorvik/Keys.hpp"
#include "kovbase/Variant.hpp"
#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovbase/kovlogic/ILogicFactory.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"
#include "Zorvik/Logic.hpp"
#include "kovhost/Manager.hpp"
#include "kovhost/PluginLibrary.hpp"
#include "kovsim/Diagnostic.hpp"
#include "kovsim/HostSetup.hpp"
#include "kovsim/HostedPlugin.hpp"
#include "kovsim/TraceOutput.hpp"

namespace kovsim {

namespace {

using LogicPtr = boost::shared_ptr<kovbase::kovlogic::IControlLogic>;
using FactoryPtr = boost::shared_ptr<kovbase::kovlogic::ILogicFactory>;

std::string describeHeader(const kovbase::kovlogic::LogicConfig::HeaderInfo& header)
{
    return "type " + quoteText(header.type) + ", version " + quoteText(header.version) +
           (header.qualifier ? ", qualifier " + quoteText(*header.qualifier) : ", no qualifier");
}

// A plug-in with the instances of one configuration, on the reference host.
// Members are destroyed in reverse order: the logics first, then the host's
// records and variables they refer to, the factory, and the plug-in's code last.
class Session {
public:
    Session(const ConfigFile& file, const std::string& pluginPath)
        : plugin_(loadHostedPlugin(pluginPath)), factory_(factoryOf(*plugin_, pluginPath))
    {
        addHostVariables(file, manager_.registry());
        config_ = makeLogicConfig(file);
        if (!factory_->isSupported(config_)) {
            throw SimulationError("the plug-in " + pluginPath + " (logic version " + factory_->getVersion() +
                                  ") does not serve this configuration: " + describeHeader(config_.header));
        }
    }

    // Throws SimulationError with the library's exception.
    void createLogics()
    {
        try {
            logics_ = factory_->createLogicInstances(config_, manager_);
        } catch (const std::exception& e) {
            throw SimulationError("creating the instances failed: " + exceptionClassName(e) + ": " + e.what());
        }
    }

    const std::vector<LogicPtr>& logics() const { return logics_; }
    kovhost::VariableRegistry& registry() { return manager_.registry(); }

private:
    std::unique_ptr<kovhost::PluginLibrary> plugin_;
    FactoryPtr factory_;
    kovhost::Manager manager_;
    kovbase::kovlogic::LogicConfig config_;
    std::vector<LogicPtr> logics_;
};

// A scenario change ready to be made: its host variable and converted value.
struct PreparedChange {
    kovhost::HostVariable* variable;
    kovbase::Variant value;
};

std::optional<std::string> textOf(const kovbase::Variable* variable)
{
    if (variable == nullptr) {
        return std::nullopt;
    }
    try {
        return kovbase::getVariantAsString(variable->getKovType(), variable->get());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void addKeys(std::set<std::string>& keys, const SectionSpec& section)
{
    const auto add = [&](const auto& map) {
        for (const auto& entry : map) {
            keys.insert(entry.first);
        }
    };
    forEachBindingMap(section, add, add);
}

// An expectation ready to be checked: its variable and expected value.
struct PreparedExpectation {
    const Expectation* expectation;
    const kovbase::Variable* variable;
    kovbase::Variant value;
    bool checked = false;
};

} // namespace

std::string Mismatch::message() const
{
    // A trace's field is already named by its variable.
    const std::string variable =
        expectation->origin.path == expectation->variable ? std::string() : expectation->variable + ": ";
    std::string text = formatDiagnostic(diagnosticAt(Severity::ERROR, file, expectation->origin,
                                                     "at " + formatSeconds(timeMs) + " s, " + variable + "expected " +
                                                         expectation->value + ", got " + got));
    text.pop_back(); // the newline
    return text;
}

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

SimulationResult simulate(const ConfigFile& config, const Scenario& scenario, const SimulationOptions& options)
{
    const long long cycles = cycleCount(scenario);
    if (!config.instances.empty() &&
        cycles > MAX_CYCLES / static_cast<long long>(config.instances.size())) {
        throw SimulationError("the run would record " + std::to_string(cycles) + " cycles of " +
                              std::to_string(config.instances.size()) + " instances, more than " +
                              std::to_string(MAX_CYCLES) + " cycles in all");
    }

    // The logics' timers start when they are made: the virtual clock runs from then on.
    virtualclock::VirtualClock clock(0);
    Session session(config, options.pluginPath);

    std::vector<PreparedChange> changes;
    for (const ScenarioChange& change : scenario.changes) {
        kovhost::HostVariable& variable = session.registry().at(change.variable);
        kovbase::Variant value;
        try {
            value = kovbase::getVariantFromString(variable.getKovType(), change.value);
        } catch (const std::exception& e) {
            throw errorAt(scenario.file, change.valueOrigin, exceptionClassName(e) + ": " + e.what());
        }
        changes.push_back(PreparedChange{&variable, value});
    }

    session.createLogics();

    // Expected values are read by the type of their variable, which for a
    // logic's own variable exists once the instances are made.
    std::vector<PreparedExpectation> expectations;
    for (const Expectation& expectation : scenario.expectations) {
        const kovhost::HostVariable* variable = session.registry().find(expectation.variable);
        if (variable == nullptr) {
            throw errorAt(scenario.file, expectation.variableOrigin,
                          "no variable named " + quoteText(expectation.variable) + " exists once the instances are made");
        }
        try {
            expectations.push_back(PreparedExpectation{
                &expectation, variable, kovbase::getVariantFromString(variable->getKovType(), expectation.value)});
        } catch (const std::exception& e) {
            throw errorAt(scenario.file, expectation.valueOrigin, exceptionClassName(e) + ": " + e.what());
        }
    }

    SimulationResult result;
    std::vector<std::vector<const kovbase::Variable*>> traced(config.instances.size());
    result.traces.resize(config.instances.size());
    for (std::size_t i = 0; i < config.instances.size(); ++i) {
        InstanceTrace& trace = result.traces[i];
        trace.instance = config.instances[i].name;
        trace.columns = options.columns ? *options.columns : columnsOf(config, config.instances[i]);
        trace.cycles.reserve(static_cast<std::size_t>(cycles));
        for (const TraceColumn& column : trace.columns) {
            std::optional<std::string> name = boundVariableName(config.instances[i].section, column.key);
            if (!name) {
                name = boundVariableName(config.global, column.key);
            }
            traced[i].push_back(name ? session.registry().find(*name) : nullptr);
        }
    }

    ScenarioPlayer player(scenario);
    CycleStep step;
    std::size_t nextExpectation = 0;
    std::vector<PreparedExpectation*> active;
    while (player.next(step)) {
        clock.setMs(step.timeMs);
        for (const ScenarioChange* change : step.changes) {
            const PreparedChange& prepared = changes[static_cast<std::size_t>(change - scenario.changes.data())];
            prepared.variable->assign(prepared.value, kovbase::VVS_KOVPROTOCOL_INTERFACE);
        }
        for (std::size_t i = 0; i < session.logics().size(); ++i) {
            std::optional<CycleFailure> failure;
            try {
                session.logics()[i]->callLogic();
            } catch (const std::exception& e) {
                failure = CycleFailure{exceptionClassName(e), e.what()};
            } catch (...) {
                failure = CycleFailure{"(not a std::exception)", ""};
            }
            CycleRecord record;
            record.timeMs = step.timeMs;
            for (const kovbase::Variable* variable : traced[i]) {
                record.values.push_back(textOf(variable));
            }
            record.failure = std::move(failure);
            result.traces[i].cycles.push_back(std::move(record));
        }

        while (nextExpectation < expectations.size() &&
               expectations[nextExpectation].expectation->timeMs <= step.timeMs) {
            active.push_back(&expectations[nextExpectation++]);
        }
        std::vector<PreparedExpectation*> still;
        for (PreparedExpectation* prepared : active) {
            if (prepared->checked && step.timeMs > prepared->expectation->untilMs) {
                continue;
            }
            prepared->checked = true;
            ++result.checks;
            bool met = false;
            std::string got;
            try {
                const kovbase::Variant value = prepared->variable->get();
                met = value == prepared->value;
                got = kovbase::getVariantAsString(prepared->variable->getKovType(), value);
            } catch (const std::exception& e) {
                got = "no value (" + exceptionClassName(e) + ": " + e.what() + ")";
            }
            if (!met) {
                result.mismatches.push_back(Mismatch{scenario.file, prepared->expectation, step.timeMs, got});
            }
            if (step.timeMs < prepared->expectation->untilMs) {
                still.push_back(prepared);
            }
        }
        active.swap(still);
    }
    return result;
}

std::vector<InstanceTrace> simulate(const ConfigFile& config, const Scenario& scenario, const std::string& pluginPath)
{
    SimulationOptions options;
    options.pluginPath = pluginPath;
    return simulate(config, scenario, options).traces;
}

std::vector<std::string> createInstances(const ConfigFile& config, const std::string& pluginPath)
{
    virtualclock::VirtualClock clock(0);
    Session session(config, pluginPath);
    session.createLogics();
    std::vector<std::string> names;
    for (const InstanceSpec& instance : config.instances) {
        names.push_back(instance.name);
    }
    return names;
}

PluginVersions pluginVersions(const std::string& pluginPath)
{
    const std::unique_ptr<kovhost::PluginLibrary> plugin = openPlugin(pluginPath);
    const kovhost::PluginLibrary::Version framework = plugin->getKovbaseVersion();
    PluginVersions result;
    result.path = pluginPath;
    result.framework = std::to_string(framework.major) + "." + std::to_string(framework.minor) + "." +
                       std::to_string(framework.patch);
    const FactoryPtr factory = factoryOf(*plugin, pluginPath);
    result.logicVersion = factory->getVersion();
    kovbase::kovlogic::LogicConfig probe;
    probe.header.type = zorvik::Logic::TYPE;
    probe.header.version = result.logicVersion;
    probe.header.name = "kovsim";
    if (factory->isSupported(probe)) {
        result.logicType = zorvik::Logic::TYPE;
    }
    return result;
}

std::string defaultPluginPath()
{
    // The libZorvik.so in kovsim's own directory: installed, a link to the
    // installed plug-in; in a build tree, a link to that tree's plug-in. A
    // missing one is reported under this path, so the user sees where kovsim
    // looked.
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return "libZorvik.so";
    }
    const std::string self(buffer, static_cast<std::size_t>(length));
    const std::size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/libZorvik.so";
}

} // namespace kovsim
