#include "kovsim/Commands.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

#include "Zorvik/Logic.hpp"

#include "kovsim/CommandLine.hpp"
#include "kovsim/Comparison.hpp"
#include "kovsim/ConfigFile.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/MappingReport.hpp"
#include "kovsim/MappingTable.hpp"
#include "kovsim/OutputFile.hpp"
#include "kovsim/Plot.hpp"
#include "kovsim/Scenario.hpp"
#include "kovsim/Simulation.hpp"
#include "kovsim/TraceFile.hpp"
#include "kovsim/TraceOutput.hpp"

namespace kovsim {

namespace {

const char* const PROGRAM = "kovsim";

// A command line that is well-formed but asks for what cannot be: exit status 2.
[[noreturn]] void usage(const std::string& command, const std::string& problem)
{
    throw UsageError(command + ": " + problem);
}

long long cyclePeriodOf(const std::string& command, const std::optional<std::string>& text, bool trace)
{
    if (!text) {
        return 100;
    }
    if (!trace) {
        usage(command, "option --cycle-ms applies to a --trace run only (a scenario gives its own cyclePeriodMs)");
    }
    const bool digits = !text->empty() && text->size() <= 9 &&
                        std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; });
    const long long value = digits ? std::stoll(*text) : 0;
    if (value < 1 || value > MAX_CYCLE_PERIOD_MS) {
        usage(command, "option --cycle-ms: expected milliseconds from 1 to " + std::to_string(MAX_CYCLE_PERIOD_MS) +
                           ", found '" + *text + "'");
    }
    return value;
}

// "KEY[=NAME],..." as columns; a key of Zorvik's columns keeps its unit, axis and countdown.
std::optional<std::vector<TraceColumn>> columnsOption(const std::string& command, const std::optional<std::string>& text)
{
    if (!text) {
        return std::nullopt;
    }
    std::vector<TraceColumn> columns;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text->find(',', start);
        const std::string item = text->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t equals = item.find('=');
        const std::string key = item.substr(0, equals);
        if (key.empty()) {
            usage(command, "option --columns: an empty key in '" + *text + "' (write KEY[=NAME],...)");
        }
        TraceColumn column{key, key, "", TraceColumn::Axis::LEFT, false};
        for (const TraceColumn& known : zorvikColumns()) {
            if (known.key == key) {
                column = known;
            }
        }
        if (equals != std::string::npos) {
            column.name = item.substr(equals + 1);
            if (column.name.empty()) {
                usage(command, "option --columns: an empty name for " + key + " (write KEY[=NAME],...)");
            }
        }
        for (const TraceColumn& earlier : columns) {
            if (earlier.name == column.name) {
                usage(command, "option --columns: the column name " + column.name + " is given twice");
            }
        }
        columns.push_back(column);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return columns;
}

void checkPlotName(const std::string& command, const std::optional<std::string>& plot)
{
    if (plot && *plot != "-" && !plotFormatOf(*plot)) {
        usage(command, "option --plot: unknown plot format of '" + *plot +
                           "': the file name must end in .png, .svg or .pdf");
    }
    if (plot && *plot == "-") {
        usage(command, "option --plot: a plot is written to a file, not to standard output");
    }
}

// The input of a run: the scenario, the trace, or the built-in scenario.
Scenario inputOf(const std::string& command, const std::optional<std::string>& scenarioFile,
                 const std::optional<std::string>& traceFile, long long cyclePeriodMs, const ConfigFile& config)
{
    if (scenarioFile && traceFile) {
        usage(command, "give --scenario or --trace, not both");
    }
    Scenario scenario = traceFile      ? readTrace(*traceFile, config, cyclePeriodMs)
                        : scenarioFile ? readScenario(*scenarioFile)
                                       : defaultScenario();
    checkScenarioVariables(scenario, config);
    return scenario;
}

// Writes the CSV; false (with the message) when it cannot be written.
bool writeCsvFile(const std::string& path, std::ostream& out, std::ostream& err,
                  const std::function<void(std::ostream&)>& write)
{
    try {
        writeOutput(path, out, write);
        return true;
    } catch (const OutputError& e) {
        err << PROGRAM << ": cannot write CSV file " << e.what() << "\n";
        return false;
    }
}

bool writePlotFile(const std::vector<PlotPanel>& panels, const std::string& path, std::ostream& err)
{
    try {
        writePlot(panels, path);
        return true;
    } catch (const PlotError& e) {
        err << PROGRAM << ": no plot written to " << path << ": " << e.what() << "\n";
        return false;
    }
}

int runCommand(const RunOptions& options, std::ostream& out, std::ostream& err)
{
    const long long cyclePeriodMs = cyclePeriodOf("run", options.cycleMs, options.trace.has_value());
    SimulationOptions simulation;
    simulation.columns = columnsOption("run", options.columns);
    simulation.pluginPath = options.plugin.value_or(defaultPluginPath());
    checkPlotName("run", options.plot);
    const ConfigFile config = readConfig(options.config);
    const Scenario scenario = inputOf("run", options.scenario, options.trace, cyclePeriodMs, config);

    SimulationResult result;
    try {
        result = simulate(config, scenario, simulation);
    } catch (const SimulationError& e) {
        err << PROGRAM << ": " << e.what() << "\n";
        return EXIT_FAILED;
    }
    const std::vector<InstanceTrace>& traces = result.traces;

    // CSV on standard output stands alone, without the tables.
    const bool tables = !(options.csv && *options.csv == "-");
    if (tables) {
        TableOptions table;
        table.allRows = options.allRows;
        table.noCountdown = options.noCountdown;
        for (std::size_t i = 0; i < traces.size(); ++i) {
            if (i > 0) {
                out << "\n";
            }
            writeTable(out, traces[i], table);
        }
    }

    int status = EXIT_OK;
    for (const Mismatch& mismatch : result.mismatches) {
        err << PROGRAM << ": " << mismatch.message() << "\n";
    }
    if (!scenario.expectations.empty()) {
        const std::size_t count = result.mismatches.size();
        (tables ? out : err) << (tables && !traces.empty() ? "\n" : "") << scenario.expectations.size()
                             << (scenario.expectations.size() == 1 ? " expectation" : " expectations") << ", "
                             << result.checks << (result.checks == 1 ? " check" : " checks") << ": "
                             << (count == 0 ? std::string("all met")
                                            : std::to_string(count) + (count == 1 ? " mismatch" : " mismatches"))
                             << "\n";
        if (count > 0) {
            status = EXIT_FAILED;
        }
    }
    if (options.failOnError) {
        std::size_t failed = 0;
        for (const InstanceTrace& trace : traces) {
            failed += static_cast<std::size_t>(std::count_if(trace.cycles.begin(), trace.cycles.end(),
                                                             [](const CycleRecord& r) { return r.failure.has_value(); }));
        }
        if (failed > 0) {
            err << PROGRAM << ": " << failed << (failed == 1 ? " cycle" : " cycles") << " failed (--fail-on-error)\n";
            status = EXIT_FAILED;
        }
    }
    if (options.csv && !writeCsvFile(*options.csv, out, err, [&](std::ostream& s) { writeCsv(s, traces); })) {
        status = EXIT_FAILED;
    }
    if (options.plot && !writePlotFile(tracePanels(traces), *options.plot, err)) {
        status = EXIT_FAILED;
    }
    return status;
}

int compareCommand(const CompareOptions& options, std::ostream& out, std::ostream& err)
{
    const long long cyclePeriodMs = cyclePeriodOf("compare", options.cycleMs, options.trace.has_value());
    SimulationOptions simulation;
    simulation.columns = columnsOption("compare", options.columns);
    simulation.pluginPath = options.plugin.value_or(defaultPluginPath());
    checkPlotName("compare", options.plot);
    const ConfigFile oldConfig = readConfig(options.oldConfig);
    const ConfigFile newConfig = readConfig(options.newConfig);
    const Scenario oldInput = inputOf("compare", options.scenario, options.trace, cyclePeriodMs, oldConfig);
    const Scenario newInput = inputOf("compare", options.scenario, options.trace, cyclePeriodMs, newConfig);

    SimulationResult oldRun;
    SimulationResult newRun;
    try {
        oldRun = simulate(oldConfig, oldInput, simulation);
        newRun = simulate(newConfig, newInput, simulation);
    } catch (const SimulationError& e) {
        err << PROGRAM << ": " << e.what() << "\n";
        return EXIT_FAILED;
    }
    const Comparison comparison = compareTraces(oldRun.traces, newRun.traces, options.noCountdown);

    if (!(options.csv && *options.csv == "-")) {
        out << "old: " << oldConfig.file << "\nnew: " << newConfig.file << "\n";
        TableOptions table;
        table.allRows = options.allRows;
        for (const InstanceComparison& instance : comparison.instances) {
            out << "\n";
            writeComparisonTable(out, instance, table);
        }
        for (const std::string& name : comparison.onlyOld) {
            out << "\ninstance " << name << ": only in the old configuration\n";
        }
        for (const std::string& name : comparison.onlyNew) {
            out << "\ninstance " << name << ": only in the new configuration\n";
        }
        std::size_t cycles = 0;
        for (const InstanceComparison& instance : comparison.instances) {
            cycles += instance.differs.size();
        }
        out << "\n" << comparison.differing() << " of " << cycles << " cycles differ";
        std::optional<long long> first;
        std::optional<long long> last;
        for (const InstanceComparison& instance : comparison.instances) {
            if (instance.firstMs) {
                first = std::min(first.value_or(*instance.firstMs), *instance.firstMs);
                last = std::max(last.value_or(*instance.lastMs), *instance.lastMs);
            }
        }
        if (first) {
            out << ", first at " << formatSeconds(*first) << " s, last at " << formatSeconds(*last) << " s";
        }
        out << "\n";
    }

    int status = EXIT_OK;
    if (options.failOnDifference &&
        (comparison.differing() > 0 || !comparison.onlyOld.empty() || !comparison.onlyNew.empty())) {
        status = EXIT_FAILED;
    }
    if (options.csv &&
        !writeCsvFile(*options.csv, out, err, [&](std::ostream& s) { writeComparisonCsv(s, comparison); })) {
        status = EXIT_FAILED;
    }
    if (options.plot && !writePlotFile(comparisonPanels(comparison), *options.plot, err)) {
        status = EXIT_FAILED;
    }
    return status;
}

int checkCommand(const CheckOptions& options, std::ostream& out, std::ostream& err)
{
    const ConfigFile config = readConfig(options.config);
    std::vector<std::string> made;
    std::optional<std::vector<MappingTable>> tables;
    std::vector<std::vector<std::string>> warnings;
    try {
        made = createInstances(config, options.plugin.value_or(defaultPluginPath()));
        tables = readMappingTables(config);
        for (const MappingTable& table : tables.value_or(std::vector<MappingTable>())) {
            warnings.push_back(mappingWarnings(table));
        }
    } catch (const SimulationError& e) {
        err << PROGRAM << ": " << e.what() << "\n";
        return EXIT_FAILED;
    }
    out << config.file << ": " << made.size() << (made.size() == 1 ? " instance" : " instances") << " of "
        << config.header.type << " " << config.header.version << " created";
    for (std::size_t i = 0; i < made.size(); ++i) {
        out << (i == 0 ? ": " : ", ") << made[i];
    }
    out << "\n";
    if (!tables) {
        out << "no mapping tables shown: kovsim reads them with its own logic, " << zorvik::Logic::TYPE << " "
            << zorvik::Logic::VERSION << ", which does not serve this configuration\n";
        return EXIT_OK;
    }

    std::size_t count = 0;
    for (std::size_t i = 0; i < tables->size(); ++i) {
        const MappingTable& table = (*tables)[i];
        out << "\ninstance " << table.instance << ": mapping table\n";
        writeMappingTable(out, table);
        for (const std::string& warning : warnings[i]) {
            out << "  warning: " << warning << "\n";
        }
        count += warnings[i].size();
    }
    out << "\n" << (count == 0 ? std::string("no") : std::to_string(count)) << (count == 1 ? " warning" : " warnings")
        << "\n";
    return EXIT_OK;
}

// kovsim's version, then the logic type and version and the framework version
// of the plug-in it would run.
int versionCommand(const RunOptions& options, std::ostream& out, std::ostream& err)
{
    out << PROGRAM << " " << KOVSIM_VERSION << "\n";
    try {
        const PluginVersions plugin = pluginVersions(options.plugin.value_or(defaultPluginPath()));
        out << "plug-in " << plugin.path << ": logic "
            << (plugin.logicType ? *plugin.logicType : std::string("of a type other than ") + zorvik::Logic::TYPE) << " "
            << plugin.logicVersion << ", framework " << plugin.framework << "\n";
    } catch (const SimulationError& e) {
        err << PROGRAM << ": " << e.what() << "\n";
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

} // namespace

int kovsimMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Command command;
    try {
        command = parseCommandLine(args);
    } catch (const UsageError& e) {
        err << PROGRAM << ": " << e.what() << "\n" << synopsisText();
        return EXIT_USAGE;
    }
    try {
        switch (command.kind) {
        case Command::Kind::HELP: out << command.helpText; return EXIT_OK;
        case Command::Kind::VERSION: return versionCommand(command.run, out, err);
        case Command::Kind::RUN: return runCommand(command.run, out, err);
        case Command::Kind::CHECK: return checkCommand(command.check, out, err);
        case Command::Kind::COMPARE: return compareCommand(command.compare, out, err);
        }
    } catch (const UsageError& e) {
        err << PROGRAM << ": " << e.what() << "\n" << synopsisText();
        return EXIT_USAGE;
    } catch (const FileError& e) {
        err << PROGRAM << ": " << e.what() << "\n";
        return EXIT_USAGE;
    }
    return EXIT_FAILED;
}

} // namespace kovsim
