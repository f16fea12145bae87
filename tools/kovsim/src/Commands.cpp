#include "kovsim/Commands.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <unistd.h>

#include "Zorvik/Logic.hpp"

#include "kovsim/CheckCommand.hpp"
#include "kovsim/CommandLine.hpp"
#include "kovsim/ConfigCheck.hpp"
#include "kovsim/ConfigFile.hpp"
#include "kovsim/Diagnostic.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/JsonReport.hpp"
#include "kovsim/Plot.hpp"
#include "kovsim/Scenario.hpp"
#include "kovsim/Simulation.hpp"
#include "kovsim/TraceOutput.hpp"

namespace kovsim {

namespace {

const char* const PROGRAM = "kovsim";

// Writes an output file, or standard output for "-"; false when the file
// cannot be written.
template <typename Write>
bool writeOutput(const std::string& path, std::ostream& out, Write write)
{
    if (path == "-") {
        write(out);
        return static_cast<bool>(out);
    }
    std::ofstream file(path, std::ios::binary);
    write(file);
    file.close();
    return static_cast<bool>(file);
}

// The plot goes through a file for gnuplot; for "-" a temporary one, copied out.
void writePlotOutput(const std::vector<InstanceTrace>& traces, const std::string& path, std::ostream& out)
{
    if (path != "-") {
        writePlot(traces, path);
        return;
    }
    std::string temporary = (std::filesystem::temp_directory_path() / "kovsim-plot-XXXXXX").string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        throw PlotError("cannot make a temporary file for the plot");
    }
    ::close(fd);
    try {
        writePlot(traces, temporary);
        std::ifstream in(temporary, std::ios::binary);
        out << in.rdbuf();
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    ::unlink(temporary.c_str());
}

// The CSV file and the plot a run asked for; EXIT_FAILED when one could not be written.
int writeFiles(const RunOptions& options, const std::vector<InstanceTrace>& traces, std::ostream& out,
               std::ostream& err)
{
    int status = EXIT_OK;
    if (options.csv) {
        if (!writeOutput(*options.csv, out, [&](std::ostream& stream) { writeCsv(stream, traces); })) {
            err << PROGRAM << ": cannot write CSV file " << *options.csv << "\n";
            status = EXIT_FAILED;
        }
    }
    if (options.plot) {
        try {
            writePlotOutput(traces, *options.plot, out);
        } catch (const PlotError& e) {
            err << PROGRAM << ": no plot written to " << *options.plot << ": " << e.what() << "\n";
            status = EXIT_FAILED;
        }
    }
    return status;
}

int runCommand(const RunOptions& options, std::ostream& out, std::ostream& err)
{
    const std::string plugin = options.plugin.value_or(defaultPluginPath());
    CheckedConfig checked = checkConfigFile(options.config, plugin);
    Diagnostics& diagnostics = checked.diagnostics;
    int status = checked.status;
    std::optional<Scenario> scenario;
    try {
        scenario = options.scenario ? readScenario(*options.scenario) : defaultScenario();
        if (checked.config) {
            checkScenarioVariables(*scenario, *checked.config);
            const std::size_t errors = diagnostics.errors();
            checkScenarioValues(*scenario, *checked.config, diagnostics);
            if (diagnostics.errors() > errors) {
                status = std::max(status, EXIT_USAGE);
            }
        }
    } catch (const FileError& e) {
        diagnostics.add(diagnosticOf(e));
        status = std::max(status, EXIT_USAGE);
    }

    std::vector<InstanceTrace> traces;
    std::optional<std::string> failure = checked.failure;
    if (status == EXIT_OK) {
        try {
            traces = simulate(*checked.config, *scenario, plugin);
        } catch (const SimulationError& e) {
            failure = e.what();
            status = EXIT_FAILED;
        } catch (const FileError& e) {
            diagnostics.add(diagnosticOf(e));
            status = EXIT_USAGE;
        }
    }

    if (options.format == OutputFormat::JSON) {
        OrderedJson json = jsonDocumentHead("run");
        json["file"] = options.config;
        json["scenario"] = options.scenario ? OrderedJson(*options.scenario) : OrderedJson(nullptr);
        json["diagnostics"] = diagnosticsJson(diagnostics);
        json["omittedDiagnostics"] = diagnostics.omitted();
        json["failure"] = failure ? OrderedJson(*failure) : OrderedJson(nullptr);
        if (status == EXIT_OK) {
            OrderedJson instances = OrderedJson::array();
            for (const InstanceTrace& trace : traces) {
                instances.push_back(traceJson(trace, options.allRows));
            }
            json["instances"] = std::move(instances);
            // Files are written before the document, so that it tells whether they were.
            std::ostringstream problems;
            status = writeFiles(options, traces, out, problems);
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
    if (status != EXIT_OK) {
        return status;
    }
    if (options.csv != "-" && options.plot != "-") {
        TableOptions table;
        table.allRows = options.allRows;
        for (std::size_t i = 0; i < traces.size(); ++i) {
            if (i > 0) {
                out << "\n";
            }
            writeTable(out, traces[i], table);
        }
    }
    return writeFiles(options, traces, out, err);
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
        }
    } catch (const FileError& e) {
        err << formatDiagnostic(diagnosticOf(e));
        return EXIT_USAGE;
    }
    return EXIT_FAILED;
}

} // namespace kovsim
