#include "kovsim/CommandLine.hpp"

#include <functional>
#include <map>

namespace kovsim {

namespace {

// Reads the arguments of one command: one positional CONFIG and the options
// it knows, each at most once.
class ArgumentReader {
public:
    ArgumentReader(const std::string& command, const std::vector<std::string>& args) : command_(command), args_(args)
    {
    }

    void option(const std::string& name, std::optional<std::string>& target) { valued_[name] = &target; }
    void flag(const std::string& name, bool& target) { flags_[name] = &target; }

    std::string read()
    {
        std::optional<std::string> config;
        bool optionsEnded = false;
        for (std::size_t i = 1; i < args_.size(); ++i) {
            const std::string& arg = args_[i];
            if (!optionsEnded && arg == "--") {
                optionsEnded = true;
                continue;
            }
            if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
                if (config) {
                    throw UsageError(command_ + ": unexpected argument '" + arg + "' (one CONFIG only)");
                }
                config = arg;
                continue;
            }
            const std::size_t equals = arg.find('=');
            const std::string name = arg.substr(0, equals);
            if (const auto flag = flags_.find(name); flag != flags_.end()) {
                if (equals != std::string::npos) {
                    throw UsageError(command_ + ": option " + name + " takes no value");
                }
                *flag->second = true;
                continue;
            }
            const auto option = valued_.find(name);
            if (option == valued_.end()) {
                throw UsageError(command_ + ": unknown option '" + name + "'");
            }
            if (*option->second) {
                throw UsageError(command_ + ": option " + name + " given twice");
            }
            if (equals != std::string::npos) {
                *option->second = arg.substr(equals + 1);
            } else if (i + 1 < args_.size()) {
                *option->second = args_[++i];
            } else {
                throw UsageError(command_ + ": option " + name + " needs a value");
            }
            if (option->second->value().empty()) {
                throw UsageError(command_ + ": option " + name + " needs a non-empty value");
            }
        }
        if (!config) {
            throw UsageError(command_ + ": CONFIG is missing");
        }
        return *config;
    }

private:
    std::string command_;
    const std::vector<std::string>& args_;
    std::map<std::string, std::optional<std::string>*> valued_;
    std::map<std::string, bool*> flags_;
};

} // namespace

const std::string& synopsisText()
{
    static const std::string TEXT =
        "usage: kovsim run CONFIG [--scenario FILE] [--plugin PATH] [--csv FILE] [--plot FILE] [--all-rows]\n"
        "       kovsim check CONFIG [--plugin PATH]\n"
        "       kovsim --help\n";
    return TEXT;
}

const std::string& usageText()
{
    static const std::string TEXT = synopsisText() +
        "\n"
        "run    loads the plug-in, creates the configured instances and drives them\n"
        "       cycle by cycle through the scenario on a virtual clock; prints a table\n"
        "       per instance (rows where something changed, every row with --all-rows)\n"
        "  --scenario FILE  cycle period, duration and timed changes of host variables\n"
        "                   (default: 10 s in cycles of 100 ms, no changes)\n"
        "  --plugin PATH    the plug-in to load (default: libZorvik.so beside kovsim,\n"
        "                   else the one of kovsim's build tree)\n"
        "  --csv FILE       also write every cycle as CSV\n"
        "  --plot FILE      also plot input, filtered value and output as PNG (gnuplot)\n"
        "check  validates the configuration: reads it and creates the instances with\n"
        "       the plug-in, reporting the library's exception if one fails; then shows\n"
        "       each instance's mapping table as segments and warns where it surprises:\n"
        "       entries that later keys wholly override, keys of the same number or\n"
        "       segment (\"5\" and \"05\"), a range key that covers every number (\"[..]\")\n"
        "\n"
        "exit status: 0 done, 1 the run or check failed, 2 wrong usage or a faulty file\n";
    return TEXT;
}

Command parseCommandLine(const std::vector<std::string>& args)
{
    Command command;
    if (args.empty()) {
        throw UsageError("no command given");
    }
    const std::string& name = args[0];
    if (name == "--help" || name == "-h" || name == "help") {
        if (args.size() > 1) {
            throw UsageError(name + ": takes no arguments");
        }
        command.kind = Command::Kind::HELP;
        return command;
    }
    if (name == "run") {
        command.kind = Command::Kind::RUN;
        RunOptions& run = command.run;
        ArgumentReader reader("run", args);
        reader.option("--scenario", run.scenario);
        reader.option("--plugin", run.plugin);
        reader.option("--csv", run.csv);
        reader.option("--plot", run.plot);
        reader.flag("--all-rows", run.allRows);
        run.config = reader.read();
        return command;
    }
    if (name == "check") {
        command.kind = Command::Kind::CHECK;
        ArgumentReader reader("check", args);
        reader.option("--plugin", command.check.plugin);
        command.check.config = reader.read();
        return command;
    }
    throw UsageError("unknown command '" + name + "'");
}

} // namespace kovsim
