#include "kovsim/Commands.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include <unistd.h>

#include "Zorvik/Logic.hpp"

#include "kovsim/CheckCommand.hpp"
#include "kovsim/CommandLine.hpp"
#include "kovsim/Comparison.hpp"
#include "kovsim/ConfigCheck.hpp"
#include "kovsim/ConfigFile.hpp"
#include "kovsim/Diagnostic.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/JsonReport.hpp"
#include "kovsim/OutputFile.hpp"
#include "kovsim/Plot.hpp"
#include "kovsim/Scenario.hpp"
#include "kovsim/Simulation.hpp"
#include "kovsim/SignalCleanup.hpp"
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
}

// The input of a run: the scenario, the trace, or the built-in scenario. The
// scenario's faults, the changes and expectations that name no variable of
// `config`, and the value texts the library refuses or reads leniently are
// reported to `diagnostics`; the input may run only when no error was.
std::optional<Scenario> inputOf(const std::optional<std::string>& scenarioFile,
                                const std::optional<std::string>& traceFile, long long cyclePeriodMs,
                                const ConfigFile& config, Diagnostics& diagnostics)
{
    std::optional<Scenario> scenario = traceFile      ? readTrace(*traceFile, config, cyclePeriodMs, diagnostics)
                                       : scenarioFile ? readScenario(*scenarioFile, diagnostics)
                                                      : defaultScenario();
    if (scenario) {
        checkScenarioVariables(*scenario, config, diagnostics);
        checkScenarioValues(*scenario, config, diagnostics);
    }
    return scenario;
}

void checkInputOptions(const std::string& command, const std::optional<std::string>& scenarioFile,
                       const std::optional<std::string>& traceFile)
{
    if (scenarioFile && traceFile) {
        usage(command, "give --scenario or --trace, not both");
    }
}

std::size_t failedCycles(const std::vector<InstanceTrace>& traces)
{
    std::size_t failed = 0;
    for (const InstanceTrace& trace : traces) {
        failed += static_cast<std::size_t>(std::count_if(trace.cycles.begin(), trace.cycles.end(),
                                                         [](const CycleRecord& r) { return r.failure.has_value(); }));
    }
    return failed;
}

// "3 expectations, 33 checks: 2 mismatches"
std::string expectationSummary(const Scenario& scenario, const SimulationResult& result)
{
    const std::size_t count = result.mismatches.size();
    return std::to_string(scenario.expectations.size()) +
           (scenario.expectations.size() == 1 ? " expectation" : " expectations") + ", " +
           std::to_string(result.checks) + (result.checks == 1 ? " check" : " checks") + ": " +
           (count == 0 ? std::string("all met") : std::to_string(count) + (count == 1 ? " mismatch" : " mismatches"));
}

OrderedJson mismatchesJson(const SimulationResult& result)
{
    OrderedJson list = OrderedJson::array();
    for (const Mismatch& m : result.mismatches) {
        OrderedJson item;
        item["file"] = m.file;
        item["line"] = m.expectation->origin.position.line;
        item["column"] = m.expectation->origin.position.column;
        item["field"] = m.expectation->origin.path;
        item["timeMs"] = m.timeMs;
        item["variable"] = m.expectation->variable;
        item["expected"] = m.expectation->value;
        item["got"] = m.got;
        list.push_back(std::move(item));
    }
    return list;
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

// The plot goes through a file for gnuplot; for "-" a temporary PNG, copied
// to standard output once it is complete.
void writePlotOutput(const std::vector<PlotPanel>& panels, const std::string& path, std::ostream& out)
{
    if (path != "-") {
        writePlot(panels, path);
        return;
    }
    const char* base = std::getenv("TMPDIR");
    std::string temporary = std::string(base && *base ? base : "/tmp") + "/kovsim-plot-XXXXXX.png";
    const int fd = ::mkstemps(temporary.data(), 4);
    if (fd < 0) {
        throw PlotError(std::string("cannot make a temporary file for the plot: ") + std::strerror(errno));
    }
    ::close(fd);
    CleanupGuard guard(temporary);
    try {
        writePlot(panels, temporary);
        std::ifstream in(temporary, std::ios::binary);
        errno = 0;
        out << in.rdbuf();
        out.flush();
        if (!out) {
            throw PlotError(errno != 0 ? std::strerror(errno) : "write failed");
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    ::unlink(temporary.c_str());
}

bool writePlotFile(const std::vector<PlotPanel>& panels, const std::string& path, std::ostream& out,
                   std::ostream& err)
{
    try {
        writePlotOutput(panels, path, out);
        return true;
    } catch (const PlotError& e) {
        err << PROGRAM << ": no plot written to " << (path == "-" ? std::string("standard output") : path) << ": "
            << e.what() << "\n";
        return false;
    }
}

// The CSV file and the plot a run asked for; EXIT_FAILED when one could not be written.
int writeFiles(const RunOptions& options, const std::vector<InstanceTrace>& traces, std::ostream& out,
               std::ostream& err)
{
    int status = EXIT_OK;
    if (options.csv && !writeCsvFile(*options.csv, out, err, [&](std::ostream& s) { writeCsv(s, traces); })) {
        status = EXIT_FAILED;
    }
    if (options.plot && !writePlotFile(tracePanels(traces), *options.plot, out, err)) {
        status = EXIT_FAILED;
    }
    return status;
}

// What run and compare take from the options they share, each checked: the
// input files, the cycle period, the columns, the plug-in, the plot's name.
struct CheckedOptions {
    long long cyclePeriodMs;
    SimulationOptions simulation;
};

template <class Options>
CheckedOptions checkSimulationOptions(const std::string& command, const Options& options)
{
    checkInputOptions(command, options.scenario, options.trace);
    CheckedOptions checked;
    checked.cyclePeriodMs = cyclePeriodOf(command, options.cycleMs, options.trace.has_value());
    checked.simulation.columns = columnsOption(command, options.columns);
    checked.simulation.pluginPath = options.plugin.value_or(defaultPluginPath());
    checkPlotName(command, options.plot);
    return checked;
}

int runCommand(const RunOptions& options, std::ostream& out, std::ostream& err)
{
    const CheckedOptions checkedOptions = checkSimulationOptions("run", options);
    const long long cyclePeriodMs = checkedOptions.cyclePeriodMs;
    const SimulationOptions& simulation = checkedOptions.simulation;

    CheckedConfig checked = checkConfigFile(options.config, simulation.pluginPath);
    Diagnostics& diagnostics = checked.diagnostics;
    int status = checked.status;
    std::optional<Scenario> scenario;
    try {
        const std::size_t errors = diagnostics.errors();
        if (checked.config) {
            scenario = inputOf(options.scenario, options.trace, cyclePeriodMs, *checked.config, diagnostics);
        } else if (options.scenario) {
            readScenario(*options.scenario, diagnostics); // its own faults are reported too
        }
        if (diagnostics.errors() > errors) {
            status = std::max(status, EXIT_USAGE);
        }
    } catch (const FileError& e) {
        diagnostics.add(diagnosticOf(e));
        status = std::max(status, EXIT_USAGE);
    }

    SimulationResult result;
    std::optional<std::string> failure = checked.failure;
    bool ran = false;
    if (status == EXIT_OK) {
        try {
            result = simulate(*checked.config, *scenario, simulation);
            ran = true;
        } catch (const SimulationError& e) {
            failure = e.what();
            status = EXIT_FAILED;
        } catch (const FileError& e) {
            diagnostics.add(diagnosticOf(e));
            status = EXIT_USAGE;
        }
    }
    const std::vector<InstanceTrace>& traces = result.traces;
    if (status == EXIT_OK && !result.mismatches.empty()) {
        status = EXIT_FAILED;
    }
    const std::size_t failed = failedCycles(traces);
    if (status == EXIT_OK && options.failOnError && failed > 0) {
        status = EXIT_FAILED;
    }

    if (options.format == OutputFormat::JSON) {
        OrderedJson json = jsonDocumentHead("run");
        json["file"] = options.config;
        json["scenario"] = options.scenario ? OrderedJson(*options.scenario) : OrderedJson(nullptr);
        json["trace"] = options.trace ? OrderedJson(*options.trace) : OrderedJson(nullptr);
        json["diagnostics"] = diagnosticsJson(diagnostics);
        json["omittedDiagnostics"] = diagnostics.omitted();
        json["failure"] = failure ? OrderedJson(*failure) : OrderedJson(nullptr);
        if (ran) {
            OrderedJson instances = OrderedJson::array();
            for (const InstanceTrace& trace : traces) {
                instances.push_back(traceJson(trace, options.allRows));
            }
            json["instances"] = std::move(instances);
            json["expectations"] = scenario->expectations.size();
            json["checks"] = result.checks;
            json["mismatches"] = mismatchesJson(result);
            json["failedCycles"] = failed;
            // Files are written before the document, so that it tells whether they were.
            std::ostringstream problems;
            if (writeFiles(options, traces, out, problems) != EXIT_OK) {
                status = EXIT_FAILED;
            }
            if (!problems.str().empty()) {
                // "kovsim: cannot write CSV file out.csv\n" as "cannot write CSV file out.csv"
                const std::string prefix = std::string(PROGRAM) + ": ";
                std::string text = problems.str();
                text.pop_back();
                json["failure"] = text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
            }
        } else {
            json["instances"] = nullptr;
        }
        json["exitStatus"] = status;
        out << json.dump(2, ' ', false, OrderedJson::error_handler_t::replace) << "\n";
        return status;
    }

    writeDiagnostics(err, diagnostics);
    if (failure) {
        err << PROGRAM << ": " << *failure << "\n";
    }
    if (!ran) {
        return status;
    }

    // CSV or a plot on standard output stands alone, without the tables.
    const bool tables = options.csv != "-" && options.plot != "-";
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
    for (const Mismatch& mismatch : result.mismatches) {
        err << mismatch.message() << "\n";
    }
    if (!scenario->expectations.empty()) {
        (tables ? out : err) << (tables && !traces.empty() ? "\n" : "") << expectationSummary(*scenario, result)
                             << "\n";
    }
    if (options.failOnError && failed > 0) {
        err << PROGRAM << ": " << failed << (failed == 1 ? " cycle" : " cycles") << " failed (--fail-on-error)\n";
    }
    if (writeFiles(options, traces, out, err) != EXIT_OK) {
        status = EXIT_FAILED;
    }
    return status;
}

int compareCommand(const CompareOptions& options, std::ostream& out, std::ostream& err)
{
    const CheckedOptions checkedOptions = checkSimulationOptions("compare", options);
    const long long cyclePeriodMs = checkedOptions.cyclePeriodMs;
    const SimulationOptions& simulation = checkedOptions.simulation;

    // Diagnostics and failures go to standard error, or with --format json
    // into the document, which is written at every end.
    const bool json = options.format == OutputFormat::JSON;
    Diagnostics reported;
    std::size_t omitted = 0;
    std::optional<std::string> failure;
    const auto report = [&](const Diagnostics& diagnostics) {
        if (!json) {
            writeDiagnostics(err, diagnostics);
            return;
        }
        for (const Diagnostic& diagnostic : sortedDiagnostics(diagnostics)) {
            reported.add(diagnostic);
        }
        omitted += diagnostics.omitted();
    };
    const auto fail = [&](const std::string& text) {
        if (json) {
            failure = failure ? *failure + "; " + text : text;
        } else {
            err << PROGRAM << ": " << text << "\n";
        }
    };
    const auto finish = [&](int status, const Comparison* comparison) {
        if (json) {
            OrderedJson document = jsonDocumentHead("compare");
            document["old"] = options.oldConfig;
            document["new"] = options.newConfig;
            document["scenario"] = options.scenario ? OrderedJson(*options.scenario) : OrderedJson(nullptr);
            document["trace"] = options.trace ? OrderedJson(*options.trace) : OrderedJson(nullptr);
            document["diagnostics"] = diagnosticsJson(reported);
            document["omittedDiagnostics"] = omitted + reported.omitted();
            document["failure"] = failure ? OrderedJson(*failure) : OrderedJson(nullptr);
            if (comparison != nullptr) {
                comparisonJson(*comparison, document);
            } else {
                document["instances"] = nullptr;
            }
            document["exitStatus"] = status;
            out << document.dump(2, ' ', false, OrderedJson::error_handler_t::replace) << "\n";
        }
        return status;
    };
    // Both configurations are checked as run checks one: every fault at its
    // place, and where the library refuses to make an instance.
    const CheckedConfig oldChecked = checkConfigFile(options.oldConfig, simulation.pluginPath);
    const CheckedConfig newChecked = checkConfigFile(options.newConfig, simulation.pluginPath);
    int status = std::max(oldChecked.status, newChecked.status);
    report(oldChecked.diagnostics);
    report(newChecked.diagnostics);
    for (const CheckedConfig* checked : {&oldChecked, &newChecked}) {
        if (checked->failure) {
            fail(*checked->failure);
        }
    }
    if (status != EXIT_OK) {
        if (options.scenario && !options.trace) {
            Diagnostics own;
            readScenario(*options.scenario, own); // its own faults are reported too
            report(own);
            status = std::max(status, own.errors() > 0 ? EXIT_USAGE : EXIT_OK);
        }
        return finish(status, nullptr);
    }
    const ConfigFile& oldConfig = *oldChecked.config;
    const ConfigFile& newConfig = *newChecked.config;

    Diagnostics diagnostics;
    std::optional<Scenario> oldInput;
    std::optional<Scenario> newInput;
    if (options.trace) {
        // Read for each, since which columns are recorded outputs depends on
        // the configuration; its faults and values are told of once, but a
        // column that names no variable of the new one, for it.
        oldInput = inputOf(std::nullopt, options.trace, cyclePeriodMs, oldConfig, diagnostics);
        if (diagnostics.errors() == 0) {
            newInput = readTrace(*options.trace, newConfig, cyclePeriodMs, diagnostics);
        }
    } else {
        // One scenario for both: its own faults are reported once, the
        // variables it names in each configuration.
        const std::optional<Scenario> scenario =
            options.scenario ? readScenario(*options.scenario, diagnostics) : defaultScenario();
        if (scenario) {
            checkScenarioVariables(*scenario, oldConfig, diagnostics);
            checkScenarioValues(*scenario, oldConfig, diagnostics);
            checkScenarioVariables(*scenario, newConfig, diagnostics);
            oldInput = scenario;
            newInput = scenario;
        }
    }
    report(diagnostics);
    if (diagnostics.errors() > 0) {
        return finish(EXIT_USAGE, nullptr);
    }

    SimulationResult oldRun;
    SimulationResult newRun;
    try {
        oldRun = simulate(oldConfig, *oldInput, simulation);
        newRun = simulate(newConfig, *newInput, simulation);
    } catch (const SimulationError& e) {
        fail(e.what());
        return finish(EXIT_FAILED, nullptr);
    }
    const Comparison comparison = compareTraces(oldRun.traces, newRun.traces, options.noCountdown);

    if (!json && options.csv != "-" && options.plot != "-") {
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

    if (options.failOnDifference &&
        (comparison.differing() > 0 || !comparison.onlyOld.empty() || !comparison.onlyNew.empty())) {
        status = EXIT_FAILED;
    }
    // With --format json, a file that cannot be written is told in the document.
    std::ostringstream problems;
    std::ostream& fileErrors = json ? problems : err;
    if (options.csv &&
        !writeCsvFile(*options.csv, out, fileErrors, [&](std::ostream& s) { writeComparisonCsv(s, comparison); })) {
        status = EXIT_FAILED;
    }
    if (options.plot && !writePlotFile(comparisonPanels(comparison), *options.plot, out, fileErrors)) {
        status = EXIT_FAILED;
    }
    std::istringstream lines(problems.str());
    const std::string prefix = std::string(PROGRAM) + ": ";
    for (std::string line; std::getline(lines, line);) {
        fail(line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line);
    }
    return finish(status, &comparison);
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
        err << formatDiagnostic(diagnosticOf(e));
        return EXIT_USAGE;
    }
    return EXIT_FAILED;
}

} // namespace kovsim
