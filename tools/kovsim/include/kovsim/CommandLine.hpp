#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovsim {

// A command line that kovsim does not understand; the message says what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The forms of output: tables and messages for people, one JSON document, or
// the tables with every diagnostic and mismatch as a GitHub Actions workflow
// annotation on standard output.
enum class OutputFormat { TEXT, JSON, GITHUB };

struct RunOptions {
    std::string config;
    std::optional<std::string> scenario;
    std::optional<std::string> trace;   // a recorded CSV trace instead of a scenario
    std::optional<std::string> cycleMs; // the cycle period of a trace run
    std::vector<std::string> plugins;    // --plugin PATH, each, in order
    std::vector<std::string> pluginDirs; // --plugin-dir DIR, each, in order
    std::optional<std::string> csv;  // "-": standard output
    std::optional<std::string> plot; // "-": standard output (PNG)
    std::optional<std::string> report; // the interactive HTML report
    std::optional<std::string> plotFrom;  // the plot's window: milliseconds, or a time of the trace
    std::optional<std::string> plotTo;
    std::optional<std::string> plotRange; // MIN:MAX of the plot's left axis
    std::optional<std::string> columns; // KEY[=NAME],...
    std::optional<std::string> junit;   // JUnit XML of the checks
    std::vector<std::string> maps;      // --map HEADER=VARIABLE[*FACTOR][+OFFSET], each
    bool allRows = false;
    bool noCountdown = false;
    bool failOnError = false;
    OutputFormat format = OutputFormat::TEXT;
};

struct CompareOptions {
    std::string oldConfig;
    std::string newConfig;
    std::optional<std::string> scenario;
    std::optional<std::string> trace;
    std::optional<std::string> cycleMs;
    std::vector<std::string> plugins;    // --plugin PATH, each, in order
    std::vector<std::string> pluginDirs; // --plugin-dir DIR, each, in order
    std::optional<std::string> csv;  // "-": standard output
    std::optional<std::string> plot; // "-": standard output (PNG)
    std::optional<std::string> report; // the interactive HTML report
    std::optional<std::string> plotFrom;
    std::optional<std::string> plotTo;
    std::optional<std::string> plotRange;
    std::optional<std::string> columns;
    std::vector<std::string> maps; // --map, each
    bool allRows = false;
    bool noCountdown = false;
    bool failOnDifference = false;
    OutputFormat format = OutputFormat::TEXT;
};

struct CheckOptions {
    std::vector<std::string> configs; // files and directories
    std::vector<std::string> plugins;    // --plugin PATH, each, in order
    std::vector<std::string> pluginDirs; // --plugin-dir DIR, each, in order
    bool strict = false; // warnings fail the check
    std::optional<std::string> report; // the mapping tables as an HTML report
    OutputFormat format = OutputFormat::TEXT;
};

struct Command {
    enum class Kind { HELP, VERSION, RUN, CHECK, COMPARE };
    Kind kind = Kind::HELP;
    std::string helpText; // for HELP: the whole text to print
    RunOptions run;       // for RUN
    CheckOptions check;   // for CHECK
    CompareOptions compare; // for COMPARE
};

// The arguments after the program name. Options take their value as the next
// argument or after "=" (--csv=FILE); "--" ends the options. "COMMAND --help"
// asks for the help of one command. Throws UsageError.
Command parseCommandLine(const std::vector<std::string>& args);

// The usage lines, and the whole usage text with what the commands and options
// do; both end in a newline.
const std::string& synopsisText();
const std::string& usageText();

// What the command line offers, for documentation kept beside the program
// (manual page, shell completion) and the tests that keep them complete.
struct OptionInfo {
    std::string name;                     // "--csv"
    std::optional<std::string> valueName; // "FILE"; none for a flag
    std::string description;
    std::vector<std::string> choices;     // the values it takes, when they are few
};

struct CommandInfo {
    std::string name;       // "run"
    std::string positional; // "CONFIG", "OLD NEW", or "CONFIG..." for one or more
    std::string description;
    std::vector<OptionInfo> options; // without --help
};

// Every command with its options, in the order of the help; and the options
// kovsim takes without a command (--help, --version).
const std::vector<CommandInfo>& commandInfos();
const std::vector<OptionInfo>& programOptions();

} // namespace kovsim
