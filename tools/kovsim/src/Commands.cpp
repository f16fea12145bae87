#include "kovsim/Commands.hpp"

#include "Zorvik/Logic.hpp"

#include "kovsim/CheckCommand.hpp"
#include "kovsim/CommandLine.hpp"
#include "kovsim/Diagnostic.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/Progress.hpp"
#include "kovsim/RunCommand.hpp"
#include "kovsim/Simulation.hpp"

namespace kovsim {

namespace {

const char* const PROGRAM = "kovsim";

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

int kovsimMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, int progressFd)
{
    Command command;
    try {
        command = parseCommandLine(args);
    } catch (const UsageError& e) {
        err << PROGRAM << ": " << e.what() << "\n" << synopsisText();
        return EXIT_USAGE;
    }
    Progress progress = progressFd >= 0 ? Progress(progressFd) : Progress();
    try {
        switch (command.kind) {
        case Command::Kind::HELP: out << command.helpText; return EXIT_OK;
        case Command::Kind::VERSION: return versionCommand(command.run, out, err);
        case Command::Kind::RUN: return runCommand(command.run, out, err, progress);
        case Command::Kind::CHECK: return checkCommand(command.check, out, err);
        case Command::Kind::COMPARE: return compareCommand(command.compare, out, err, progress);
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
