#include "kovsim/Commands.hpp"

#include <fstream>
#include <optional>

#include "Zorvik/Logic.hpp"

#include "kovsim/CommandLine.hpp"
#include "kovsim/ConfigFile.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/MappingReport.hpp"
#include "kovsim/MappingTable.hpp"
#include "kovsim/Plot.hpp"
#include "kovsim/Scenario.hpp"
#include "kovsim/Simulation.hpp"
#include "kovsim/TraceOutput.hpp"

namespace kovsim {

namespace {

const char* const PROGRAM = "kovsim";

int runCommand(const RunOptions& options, std::ostream& out, std::ostream& err)
{
    const ConfigFile config = readConfig(options.config);
    const Scenario scenario = options.scenario ? readScenario(*options.scenario) : defaultScenario();
    checkScenarioVariables(scenario, config);

    std::vector<InstanceTrace> traces;
    try {
        traces = simulate(config, scenario, options.plugin.value_or(defaultPluginPath()));
    } catch (const SimulationError& e) {
        err << PROGRAM << ": " << e.what() << "\n";
        return EXIT_FAILED;
    }

    TableOptions table;
    table.allRows = options.allRows;
    for (std::size_t i = 0; i < traces.size(); ++i) {
        if (i > 0) {
            out << "\n";
        }
        writeTable(out, traces[i], table);
    }

    int status = EXIT_OK;
    if (options.csv) {
        std::ofstream csv(*options.csv, std::ios::binary);
        writeCsv(csv, traces);
        csv.close();
        if (!csv) {
            err << PROGRAM << ": cannot write CSV file " << *options.csv << "\n";
            status = EXIT_FAILED;
        }
    }
    if (options.plot) {
        try {
            writePlot(traces, *options.plot);
        } catch (const PlotError& e) {
            err << PROGRAM << ": no plot written to " << *options.plot << ": " << e.what() << "\n";
            status = EXIT_FAILED;
        }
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
        }
    } catch (const FileError& e) {
        err << PROGRAM << ": " << e.what() << "\n";
        return EXIT_USAGE;
    }
    return EXIT_FAILED;
}

} // namespace kovsim
