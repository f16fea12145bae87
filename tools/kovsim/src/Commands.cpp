/*
 * Turns an argument list into one command, runs it and maps the outcome to an exit status.
 * kovsimMain parses first and then dispatches on the command's kind: help and version are answered
 * here, while run, check and compare go to their own functions together with the output streams. A
 * UsageError or FileError raised by a command ends here as text on the error stream plus a status.
 */
#include "kovsim/Commands.hpp"

#include "kovsim/CheckCommand.hpp"
#include "kovsim/CommandLine.hpp"
#include "kovsim/Diagnostic.hpp"
#include "kovsim/FileError.hpp"
#include "kovsim/PluginCatalog.hpp"
#include "kovsim/Progress.hpp"
#include "kovsim/RunCommand.hpp"
#include "kovsim/Simulation.hpp"

namespace kovsim {

namespace {

const char* const PROGRAM = "kovsim";

// kovsim's version, then each plug-in it would choose from: its path, logic
// type and version, and framework version; a plug-in of a directory that
// does not load, with why. Fails when a --plugin file cannot be loaded or no
// plug-in loads at all.
int versionCommand(const RunOptions& options, std::ostream& out, std::ostream& err)
{
    out << PROGRAM << " " << KOVSIM_VERSION << "\n";
    PluginCatalog catalog(PluginSearch{options.plugins, options.pluginDirs});
    int status = EXIT_OK;
    bool loaded = false;
    for (const PluginCandidate& candidate : catalog.candidates()) {
        if (!candidate.problem) {
            const PluginIdentity& plugin = candidate.identity;
            out << "plug-in " << plugin.path << ": " << describeLogic(plugin) << ", framework " << plugin.framework
                << "\n";
            loaded = true;
        } else if (candidate.named) {
            err << PROGRAM << ": " << *candidate.problem << "\n";
            status = EXIT_FAILED;
        } else {
            out << "plug-in " << candidate.identity.path << ": not loaded: " << *candidate.problem << "\n";
        }
    }
    for (const std::string& note : catalog.directoryNotes()) {
        err << PROGRAM << ": " << note << "\n";
    }
    // Without a loaded plug-in the result is EXIT_FAILED whatever status holds, so an empty
    // catalog fails too. With one, status still carries the failure of a named file.
    return loaded ? status : EXIT_FAILED;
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
    // Built after parsing, so a usage error returns before any progress object exists. A negative
    // descriptor selects the default-constructed one.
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
        // Shares EXIT_USAGE with bad arguments, so only the text tells the two apart.
        err << formatDiagnostic(diagnosticOf(e));
        return EXIT_USAGE;
    }
    // Reached only when kind matches none of the cases, since each case returns.
    return EXIT_FAILED;
}

} // namespace kovsim
