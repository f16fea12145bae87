#include "kovsim/Simulation.hpp"

#include <array>
#include <climits>
#include <memory>

#include <boost/shared_ptr.hpp>
#include <unistd.h>

#include <kovclock/VirtualClock.hpp>
#include "kovbase/Variant.hpp"
#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovbase/kovlogic/ILogicFactory.hpp"
#include "kovbase/kovlogic/LogicConfig.hpp"
#include "Zorvik/Logic.hpp"
#include "kovhost/Manager.hpp"
#include "kovhost/PluginLibrary.hpp"
#include "kovsim/HostSetup.hpp"

namespace kovsim {

namespace {

using LogicPtr = boost::shared_ptr<kovbase::kovlogic::IControlLogic>;
using FactoryPtr = boost::shared_ptr<kovbase::kovlogic::ILogicFactory>;

// The plug-in, loaded as the controller loads it; load failures as the
// simulator's own errors.
std::unique_ptr<kovhost::PluginLibrary> loadPlugin(const std::string& path)
{
    try {
        return std::make_unique<kovhost::PluginLibrary>(path);
    } catch (const kovhost::PluginLoadError& error) {
        throw SimulationError(error.what());
    }
}

std::string describeHeader(const kovbase::kovlogic::LogicConfig::HeaderInfo& header)
{
    return "type " + quoteText(header.type) + ", version " + quoteText(header.version) +
           (header.qualifier ? ", qualifier " + quoteText(*header.qualifier) : ", no qualifier");
}

// A plug-in with the instances of one configuration, on the reference host.
// Members are destroyed in reverse order: the logics first, then the factory,
// the host's records and variables they refer to, and the plug-in's code last.
class Session {
public:
    Session(const ConfigFile& file, const std::string& pluginPath) : plugin_(loadPlugin(pluginPath))
    {
        addHostVariables(file, manager_.registry());
        config_ = makeLogicConfig(file);

        const kovhost::PluginLibrary::Version version = plugin_->getKovbaseVersion();
        if (version.major != HOSTED_FRAMEWORK_MAJOR) {
            throw SimulationError("the plug-in " + pluginPath + " is built against framework version " +
                                  std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                                  std::to_string(version.patch) + "; kovsim hosts version " +
                                  std::to_string(HOSTED_FRAMEWORK_MAJOR) + ".x");
        }
        factory_ = plugin_->getLogicFactory();
        if (!factory_) {
            throw SimulationError("the plug-in " + pluginPath + " gave no logic factory");
        }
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
    kovhost::Manager manager_;
    kovbase::kovlogic::LogicConfig config_;
    FactoryPtr factory_;
    std::vector<LogicPtr> logics_;
};

// A scenario change ready to be made: its host variable and converted value.
struct PreparedChange {
    kovhost::HostVariable* variable;
    kovbase::Variant value;
};

// The host variables the instances show in their rows, by the keys of the
// Zorvik logic; null where a key is not bound.
struct Columns {
    std::array<const kovhost::HostVariable*, 5> variables{};
};

const std::array<const char*, 5> COLUMN_KEYS = {"input.value", "counter.flutter.value", "counter.flutter.time",
                                                "counter.intermediate.value", "output.value"};

std::optional<std::string> textOf(const kovhost::HostVariable* variable)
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

CycleRecord recordOf(long long timeMs, const Columns& columns)
{
    CycleRecord r;
    r.timeMs = timeMs;
    r.input = textOf(columns.variables[0]);
    r.filtered = textOf(columns.variables[1]);
    r.remaining = textOf(columns.variables[2]);
    r.intermediate = textOf(columns.variables[3]);
    r.output = textOf(columns.variables[4]);
    return r;
}

} // namespace

std::vector<InstanceTrace> simulate(const ConfigFile& config, const Scenario& scenario, const std::string& pluginPath)
{
    const long long cycles = cycleCount(scenario);
    if (!config.instances.empty() &&
        cycles > MAX_CYCLES / static_cast<long long>(config.instances.size())) {
        throw SimulationError("the run would record " + std::to_string(cycles) + " cycles of " +
                              std::to_string(config.instances.size()) + " instances, more than " +
                              std::to_string(MAX_CYCLES) + " cycles in all");
    }

    // The logics' timers start when they are made: the virtual clock runs from then on.
    kovtest::VirtualClock clock(0);
    Session session(config, pluginPath);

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

    std::vector<InstanceTrace> traces(config.instances.size());
    std::vector<Columns> columns(config.instances.size());
    for (std::size_t i = 0; i < config.instances.size(); ++i) {
        traces[i].instance = config.instances[i].name;
        traces[i].cycles.reserve(static_cast<std::size_t>(cycles));
        for (std::size_t c = 0; c < COLUMN_KEYS.size(); ++c) {
            const std::optional<std::string> name = boundVariableName(config.instances[i].section, COLUMN_KEYS[c]);
            columns[i].variables[c] = name ? session.registry().find(*name) : nullptr;
        }
    }

    ScenarioPlayer player(scenario);
    CycleStep step;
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
            CycleRecord record = recordOf(step.timeMs, columns[i]);
            record.failure = std::move(failure);
            traces[i].cycles.push_back(std::move(record));
        }
    }
    return traces;
}

std::vector<std::string> createInstances(const ConfigFile& config, const std::string& pluginPath)
{
    kovtest::VirtualClock clock(0);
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
    const std::unique_ptr<kovhost::PluginLibrary> plugin = loadPlugin(pluginPath);
    const kovhost::PluginLibrary::Version framework = plugin->getKovbaseVersion();
    PluginVersions result;
    result.path = pluginPath;
    result.framework = std::to_string(framework.major) + "." + std::to_string(framework.minor) + "." +
                       std::to_string(framework.patch);
    const FactoryPtr factory = plugin->getLogicFactory();
    if (!factory) {
        throw SimulationError("the plug-in " + pluginPath + " gave no logic factory");
    }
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
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0) {
        const std::string self(buffer, static_cast<std::size_t>(length));
        const std::size_t slash = self.rfind('/');
        const std::string beside = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) +
                                   "/libZorvik.so";
        if (::access(beside.c_str(), F_OK) == 0) {
            return beside;
        }
    }
#ifdef KOVSIM_BUILT_PLUGIN
    return KOVSIM_BUILT_PLUGIN;
#else
    return "libZorvik.so";
#endif
}

} // namespace kovsim
