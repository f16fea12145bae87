/*
 * Reads kovsim's command line into a Command and writes its usage texts, both from the same
 * definitions, so an option defined once is parsed and listed alike. Each definition is bound by
 * reference to the fields of one options struct. CLI11 splits the arguments into collected values,
 * and then finishers, run in the order they were registered, check the values and store them in
 * the bound fields. Flags are the exception, as CLI11 writes those directly. Wrong usage leaves as
 * a UsageError, while a request for help ends the parse early and comes back as a Command holding
 * the text. The texts are built on first use and kept.
 */
#include "kovsim/CommandLine.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

#include <CLI/CLI.hpp>

namespace kovsim {

namespace {

// One command of kovsim ("run", "check", "--version") as CLI11 reads it, with
// the rules kovsim keeps on top: every option at most once and with a
// non-empty value, "--" ending the options, and kovsim's own messages for a
// wrong command line ("run: option --csv given twice"). Each command is an
// application of its own, so CLI11 never sees another command's options.
class CommandDefinition {
public:
    // An empty `positional` defines a command without positional arguments: CLI11 is then given
    // none, help() leaves out their row, and parse() refuses any word that turns up.
    CommandDefinition(std::string name, std::string positional, std::string description,
                      std::string positionalDescription = "the configuration file")
        : name_(std::move(name)), positional_(std::move(positional)),
          positionalDescription_(std::move(positionalDescription)), description_(std::move(description)),
          app_(std::make_unique<CLI::App>(description_, "kovsim " + name_))
    {
        // Unknown options are collected and reported by kovsim, naming the
        // option as it was written.
        app_->allow_extras();
        // CLI11 only signals that help was asked for, by the CallForHelp that parse() catches; the
        // text shown comes from help().
        app_->set_help_flag("-h,--help", "show the options of this command and exit");
        if (!positional_.empty()) {
            // CLI11 names a positional by one word: "OLD NEW" becomes OLD_NEW.
            std::string word = positional_;
            std::replace(word.begin(), word.end(), ' ', '_');
            // The vector takes any number of words; whether the count is right is decided by the
            // finisher that single(), pair() or several() registers.
            app_->add_option(word, positionalValues_);
        }
    }

    // The options' checks refer to this definition: it stays where it was made.
    CommandDefinition(const CommandDefinition&) = delete;
    CommandDefinition& operator=(const CommandDefinition&) = delete;

    const std::string& name() const { return name_; }

    // Every value an option is given, in order; the finishers check how many.
    std::shared_ptr<std::vector<std::string>> addValues(const std::string& name, const std::string& valueName,
                                                        const std::string& description)
    {
        // CLI11 keeps a reference to this vector and fills it during the parse, long after this
        // method has returned. The caller's finisher has to hold the shared pointer, or that
        // reference would dangle.
        auto values = std::make_shared<std::vector<std::string>>();
        // Exactly one value per occurrence keeps an option from swallowing what follows: in
        // "--plugin a.so config.json" the second word stays positional. TakeAll hands over every
        // occurrence, so that the finishers can tell a repeated option and word the message
        // themselves.
        app_->add_option(name, *values, description)
            ->type_name(valueName)
            ->expected(1)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        options_.push_back(OptionInfo{name, valueName, description, {}});
        return values;
    }

    // An option with a value, "--csv FILE" or "--csv=FILE".
    void option(const std::string& name, const std::string& valueName, const std::string& description,
                std::optional<std::string>& target)
    {
        const auto values = addValues(name, valueName, description);
        // The finisher keeps `this` and a reference to `target`, so the definition must not move
        // and the target must outlive the parse. When the option is absent the target is left as
        // it was.
        finishers_.push_back([this, name, values, &target] {
            if (values->size() > 1) {
                throw UsageError(name_ + ": option " + name + " given twice");
            }
            if (values->size() == 1) {
                // Reached by an empty argument of its own, as in --csv "". What CLI11 itself
                // rejects as a missing value is worded in mismatchMessage().
                if (values->front().empty()) {
                    throw UsageError(name_ + ": option " + name + " needs a non-empty value");
                }
                target = values->front();
            }
        });
    }

    // An option that may be given again, each value kept: "--map A=a --map B=b".
    void repeated(const std::string& name, const std::string& valueName, const std::string& description,
                  std::vector<std::string>& target)
    {
        const auto values = addValues(name, valueName, description);
        // Values are stored in the order they were written, and one empty value refuses the whole
        // option before the target changes. Unlike in option(), an absent option still assigns,
        // which leaves the target empty.
        finishers_.push_back([this, name, values, &target] {
            for (const std::string& value : *values) {
                if (value.empty()) {
                    throw UsageError(name_ + ": option " + name + " needs a non-empty value");
                }
            }
            target = *values;
        });
    }

    // An option whose value is one of a few words, "--format json".
    template <typename Value>
    void choice(const std::string& name, const std::string& description,
                const std::vector<std::pair<std::string, Value>>& choices, Value& target)
    {
        std::vector<std::string> words;
        std::string valueName;
        for (const auto& item : choices) {
            words.push_back(item.first);
            valueName += (valueName.empty() ? "" : "|") + item.first;
        }
        // option() keeps only a reference to this optional; the shared pointer captured by the
        // second finisher below is what keeps it alive until the parse.
        auto value = std::make_shared<std::optional<std::string>>();
        option(name, valueName, description, *value);
        // option() has just appended this option's entry, so back() is the right one; nothing may
        // be registered in between.
        options_.back().choices = words;
        // Registered after the finisher of option(), so the word is already stored, and known to
        // be given once and not empty, when this one looks it up. An absent option keeps the
        // target's default.
        finishers_.push_back([this, name, value, choices, words, &target] {
            if (!*value) {
                return;
            }
            for (const auto& item : choices) {
                if (item.first == **value) {
                    target = item.second;
                    return;
                }
            }
            std::string list;
            for (std::size_t i = 0; i < words.size(); ++i) {
                // Joins the words as a sentence would: with three of them the separators are "",
                // ", " and " or ", giving "text, json or github".
                list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
            }
            throw UsageError(name_ + ": option " + name + " takes " + list + ", not '" + **value + "'");
        });
    }

    // An option without a value, "--all-rows".
    void flag(const std::string& name, const std::string& description, bool& target)
    {
        // CLI11 sets the target itself during the parse, so there is no finisher. Without
        // disable_flag_override a text such as "--all-rows=false" would be accepted; with it,
        // CLI11 raises the mismatch that mismatchMessage() turns into "takes no value".
        app_->add_flag(name, target, description)->disable_flag_override();
        options_.push_back(OptionInfo{name, std::nullopt, description, {}});
    }

    // The one positional argument of the command.
    void single(std::string& target)
    {
        // The count can only be checked here, after parse() has added the words CLI11 left over
        // and those behind "--".
        finishers_.push_back([this, &target] {
            if (positionalValues_.empty()) {
                throw UsageError(name_ + ": " + positional_ + " is missing");
            }
            if (positionalValues_.size() > 1) {
                throw UsageError(name_ + ": unexpected argument '" + positionalValues_[1] + "' (one " + positional_ +
                                 " only)");
            }
            target = positionalValues_.front();
        });
    }

    // The two positional arguments of the command ("OLD NEW").
    void pair(std::string& first, std::string& second)
    {
        // Both targets are written only once exactly two values are there. A surplus is reported
        // by its first word, the third value.
        finishers_.push_back([this, &first, &second] {
            if (positionalValues_.size() < 2) {
                throw UsageError(name_ + ": " + positional_ + (positionalValues_.empty() ? " are" : " is") +
                                 " missing" + (positionalValues_.empty() ? "" : " (the second configuration)"));
            }
            if (positionalValues_.size() > 2) {
                throw UsageError(name_ + ": unexpected argument '" + positionalValues_[2] + "' (" + positional_ +
                                 " only)");
            }
            first = positionalValues_[0];
            second = positionalValues_[1];
        });
    }

    // A rule between options, checked once all are read; throws UsageError.
    void rule(std::function<void()> check) { finishers_.push_back(std::move(check)); }

    // One or more positional arguments.
    void several(std::vector<std::string>& target)
    {
        finishers_.push_back([this, &target] {
            if (positionalValues_.empty()) {
                throw UsageError(name_ + ": " + positional_ + " is missing");
            }
            target = positionalValues_;
        });
        // Only affects how info() shows the positional: "CONFIG" becomes "CONFIG..." in the
        // synopsis and help.
        several_ = true;
    }

    // The arguments of this command (without its name). Throws UsageError;
    // returns false when help was asked for, which `help()` then gives.
    bool parse(const std::vector<std::string>& args)
    {
        // Everything after "--" is positional, whatever it looks like; CLI11
        // only sees what comes before.
        const auto dashes = std::find(args.begin(), args.end(), "--");
        std::vector<std::string> reversed(args.begin(), dashes);
        // CLI11's parse() for a vector takes the arguments from its back, so they must be handed
        // over in reverse order.
        std::reverse(reversed.begin(), reversed.end());
        try {
            app_->parse(reversed);
        } catch (const CLI::CallForHelp&) {
            // Returns before any finisher runs, so "run --help" works without a CONFIG.
            // CallForHelp and ArgumentMismatch both derive from ParseError, so the general handler
            // has to stay last.
            return false;
        } catch (const CLI::ArgumentMismatch& e) {
            throw UsageError(mismatchMessage(e.what(), args));
        } catch (const CLI::ParseError& e) {
            throw UsageError(name_ + ": " + e.what());
        }
        for (const std::string& extra : app_->remaining()) {
            // A lone "-" is kept as a positional value. For an unknown option only the part before
            // '=' is named: "--foo=1" is reported as '--foo'.
            if (extra.size() > 1 && extra[0] == '-') {
                throw UsageError(name_ + ": unknown option '" + extra.substr(0, extra.find('=')) + "'");
            }
            positionalValues_.push_back(extra);
        }
        // Appended last, so these words follow the ones before "--" in the order they were
        // written.
        if (dashes != args.end()) {
            positionalValues_.insert(positionalValues_.end(), dashes + 1, args.end());
        }
        // Finishers check the count for commands with positionals; a command without them has no
        // such finisher, so surplus words are caught here.
        if (positional_.empty() && !positionalValues_.empty()) {
            throw UsageError(name_ + ": unexpected argument '" + positionalValues_.front() + "'");
        }
        // The first finisher that throws ends the parse, and targets filled by earlier ones keep
        // their new values. The bound options are therefore complete only when this method returns
        // true.
        for (const auto& finish : finishers_) {
            finish();
        }
        return true;
    }

    std::string help() const;

    CommandInfo info() const
    {
        // Returned by value, so callers can go on using the result after the definition is gone,
        // as programOptions() does.
        return CommandInfo{name_, positional_ + (several_ ? "..." : ""), description_, options_};
    }

private:
    // CLI11 reports a missing or unwanted value as "--plot: 1 required FILE
    // missing" or "all-rows was given a disallowed flag override"; kovsim says
    // which option and what it needs in its own words.
    std::string mismatchMessage(const std::string& what, const std::vector<std::string>& args) const
    {
        // Matches CLI11's text by its beginning and falls back to that text when nothing fits. A
        // change of CLI11's wording would thus lose only kovsim's phrasing, not the error.
        for (const OptionInfo& option : options_) {
            // Strips the leading "--", which every option name has to start with.
            const std::string bare = option.name.substr(2);
            if (!option.valueName && what.rfind(bare + " was given a disallowed flag override", 0) == 0) {
                return name_ + ": option " + option.name + " takes no value";
            }
            // The colon belongs to the comparison: without it "--plugin" would also match a
            // message about "--plugin-dir".
            if (option.valueName && what.rfind(option.name + ": ", 0) == 0) {
                // The arguments as written tell "--csv=" (an empty value) from a bare "--csv" (no
                // value at all).
                const bool emptyValue = std::find(args.begin(), args.end(), option.name + "=") != args.end();
                return name_ + ": option " + option.name + (emptyValue ? " needs a non-empty value" : " needs a value");
            }
        }
        return name_ + ": " + what;
    }

    std::string name_;
    std::string positional_;
    std::string positionalDescription_;
    std::string description_;
    // The constructor builds this from name_ and description_, because its parameters have been
    // moved from by then. Members are initialised in the order of declaration, so this one must
    // stay below both.
    std::unique_ptr<CLI::App> app_;
    bool several_ = false;
    // Collected from three sources in turn: the positionals CLI11 recognised, its leftovers that
    // are no options, and everything after "--".
    std::vector<std::string> positionalValues_;
    // In the order of definition, which is also the order in the synopsis and the help tables;
    // mismatchMessage() searches it too.
    std::vector<OptionInfo> options_;
    std::vector<std::function<void()>> finishers_;
};

// The commands and their options. To add an option to a command, add a field
// to its options struct and one line here; to add a command, a Kind, an
// options struct and a define function, and its case in kovsimMain.
const std::vector<std::pair<std::string, OutputFormat>> FORMATS = {
    {"text", OutputFormat::TEXT}, {"json", OutputFormat::JSON}, {"github", OutputFormat::GITHUB}};

// The plot's window, the same options for run and compare.
template <typename Options>
void definePlotWindow(CommandDefinition& d, Options& options)
{
    d.option("--from", "TIME",
             "the plot starts at this time: milliseconds from the start, or a time as the trace writes it",
             options.plotFrom);
    d.option("--to", "TIME", "the plot ends at this time (as --from)", options.plotTo);
    d.option("--range", "MIN:MAX", "the plot's value range of the left axis, e.g. 0:70 (values beyond it are cut)",
             options.plotRange);
}

// The order of the calls is the order in which help lists the options and in which their finishers
// run.
void defineRun(CommandDefinition& d, RunOptions& run)
{
    d.single(run.config);
    d.option("--scenario", "FILE", "cycle period, duration, timed changes of host variables and expected "
                                   "values (default: 10 s in cycles of 100 ms, no changes)",
             run.scenario);
    d.repeated("--plugin", "PATH",
               "a plug-in to choose from (repeatable): the configuration runs on the first, in order, that serves "
               "it; with --plugin or --plugin-dir, kovsim searches nothing else (default: the plug-ins of the logic "
               "directory beside kovsim)",
               run.plugins);
    d.repeated("--plugin-dir", "DIR",
               "a directory of plug-ins to choose from, its files lib*.so in name order, after the --plugin files "
               "(repeatable)",
               run.pluginDirs);
    d.option("--trace", "FILE", "replay a recorded CSV trace instead of a scenario: its columns drive the host "
                                "variables at their recorded times, recorded outputs and alert states (columns "
                                "alert:ID, alert:INSTANCE:ID) are compared",
             run.trace);
    d.option("--cycle-ms", "MS", "cycle period of a trace run (default 100)", run.cycleMs);
    d.repeated("--map", "HEADER=VARIABLE[*FACTOR][+OFFSET]",
               "a trace column named by the log's own header drives or records VARIABLE, its values times FACTOR "
               "plus OFFSET, rounded half away from zero (repeatable)",
               run.maps);
    d.option("--csv", "FILE", "also write every cycle as CSV (\"-\": to standard output, instead of the tables)",
             run.csv);
    d.option("--plot", "FILE",
             "also plot the traced variables with gnuplot, as PNG, SVG or PDF by the file's extension (\"-\": PNG "
             "to standard output)",
             run.plot);
    d.option("--report", "FILE",
             "also write the interactive HTML report: charts of every instance with zoom and pan, events, the "
             "mapping table and the tuning summary; opens offline",
             run.report);
    definePlotWindow(d, run);
    d.option("--columns", "KEYS", "trace these variable keys, KEY[=NAME],... (default: the configuration's "
                                  "columns, else the logic's)",
             run.columns);
    d.flag("--all-rows", "print every cycle, not only the rows where something changed", run.allRows);
    d.flag("--no-countdown", "leave the remaining-time countdown out of the tables, so that only real changes make "
                             "rows",
           run.noCountdown);
    d.flag("--fail-on-error", "exit with status 1 when a cycle failed", run.failOnError);
    d.option("--junit", "FILE", "also write the checks as JUnit XML: a test case per expectation or recorded column",
             run.junit);
    d.choice("--format", "the tables and messages as text, as one JSON document on standard output, or as text "
                         "with GitHub Actions annotations (github)",
             FORMATS, run.format);
    // Counts the outputs sent to standard output, since two of them would mix in one stream.
    // "--csv - --format json" counts 2 and is refused, while one alone passes. It is registered
    // last because it reads csv, plot, junit and format, which the finishers above fill.
    d.rule([&run] {
        const int toStandardOutput = (run.csv == "-" ? 1 : 0) + (run.plot == "-" ? 1 : 0) +
                                     (run.junit == "-" ? 1 : 0) + (run.format == OutputFormat::JSON ? 1 : 0);
        if (toStandardOutput > 1) {
            throw UsageError(
                "run: only one of --csv -, --plot -, --junit - and --format json can write to standard output");
        }
    });
}

void defineCompare(CommandDefinition& d, CompareOptions& compare)
{
    d.pair(compare.oldConfig, compare.newConfig);
    d.option("--scenario", "FILE", "the input both configurations run (default: 10 s in cycles of 100 ms)",
             compare.scenario);
    d.option("--trace", "FILE", "a recorded CSV trace as the input both configurations run", compare.trace);
    d.option("--cycle-ms", "MS", "cycle period of a trace run (default 100)", compare.cycleMs);
    d.repeated("--map", "HEADER=VARIABLE[*FACTOR][+OFFSET]", "a trace column by the log's own header (as for run)",
               compare.maps);
    d.repeated("--plugin", "PATH", "a plug-in to choose from, for each configuration by itself (as for run)",
               compare.plugins);
    d.repeated("--plugin-dir", "DIR", "a directory of plug-ins to choose from (as for run)", compare.pluginDirs);
    d.option("--csv", "FILE",
             "also write every cycle of both runs side by side as CSV (\"-\": to standard output, instead of the "
             "tables)",
             compare.csv);
    d.option("--plot", "FILE",
             "also plot both runs' traced variables, PNG, SVG or PDF by the extension (\"-\": PNG to standard output)",
             compare.plot);
    d.option("--report", "FILE",
             "also write the interactive HTML report: both runs overlaid, the cycles where they differ shaded and "
             "listed, both tuning summaries",
             compare.report);
    definePlotWindow(d, compare);
    d.option("--columns", "KEYS", "compare these variable keys, KEY[=NAME],... (default as for run)",
             compare.columns);
    d.flag("--all-rows", "print every differing cycle, not only those where the values change", compare.allRows);
    d.flag("--no-countdown", "do not compare the remaining-time countdown", compare.noCountdown);
    d.flag("--fail-on-difference", "exit with status 1 when a cycle differs or an instance is in one configuration only",
           compare.failOnDifference);
    d.choice("--format", "the comparison and messages as text, as one JSON document on standard output, or as "
                         "text with GitHub Actions annotations (github)",
             FORMATS, compare.format);
    // The same rule as for run without --junit, which compare does not have; it too must follow
    // the options it reads.
    d.rule([&compare] {
        const int toStandardOutput = (compare.csv == "-" ? 1 : 0) + (compare.plot == "-" ? 1 : 0) +
                                     (compare.format == OutputFormat::JSON ? 1 : 0);
        if (toStandardOutput > 1) {
            throw UsageError("compare: only one of --csv -, --plot - and --format json can write to standard output");
        }
    });
}

void defineCheck(CommandDefinition& d, CheckOptions& check)
{
    // Takes one or more paths, so the finisher refuses an empty list but sets no upper limit.
    d.several(check.configs);
    d.repeated("--plugin", "PATH", "a plug-in to choose from, for each configuration by itself (as for run)",
               check.plugins);
    d.repeated("--plugin-dir", "DIR", "a directory of plug-ins to choose from (as for run)", check.pluginDirs);
    d.flag("--strict", "warnings fail the check (exit status 1)", check.strict);
    d.option("--report", "FILE", "also write each instance's mapping table as a step chart to an HTML report",
             check.report);
    d.choice("--format", "the report and messages as text, as one JSON document on standard output, or as text "
                         "with GitHub Actions annotations (github)",
             FORMATS, check.format);
}

// Stores into RunOptions, the struct the run command uses, so the caller finds the plug-ins of
// "--version" in command.run.
void defineVersion(CommandDefinition& d, RunOptions& run)
{
    d.repeated("--plugin", "PATH",
               "a plug-in whose logic and framework versions to show (repeatable; default: every plug-in of the "
               "logic directory beside kovsim)",
               run.plugins);
    d.repeated("--plugin-dir", "DIR", "a directory whose plug-ins to show (repeatable)", run.pluginDirs);
}

// The help texts pass through wrap(), which breaks lines anew, so the line breaks in these
// literals are free. Adjacent literals are joined without a blank, so each piece needs its own at
// the seam.
const char* const RUN_DESCRIPTION =
    "loads the plug-in that serves the configuration, creates the configured instances and drives them cycle by "
    "cycle through the scenario on a virtual clock; prints a table per instance (rows where something changed, every row with --all-rows)";
const char* const CHECK_DESCRIPTION =
    "validates configurations (files, or directories searched for *.json files other than *.scenario.json): reads "
    "each, reporting every fault at its place, and creates the instances with the plug-in that serves it, reporting "
    "where and why the library refuses one; then shows each instance's mapping table as segments and warns where it "
    "surprises: entries that later keys wholly override, keys of the same number or segment (\"5\" and \"05\"), a range key "
    "that covers every number (\"[..]\"); warns too of keys the logic does not read and of number texts the "
    "library reads otherwise than written (\"-5\" for T_UINT)";
const char* const COMPARE_DESCRIPTION =
    "runs two configurations (old and new) on the same scenario or trace and shows where their traced variables "
    "differ: a summary per instance (cycles that differ, first and last difference) and a table of the differing "
    "cycles";
const char* const VERSION_DESCRIPTION =
    "shows kovsim's version and, for each plug-in it would choose from, its path, logic type, logic version and "
    "framework version";

// The definitions of every command, bound to the fields of `command`.
struct CommandSet {
    // The definitions keep references into `command`, which therefore has to outlive this set. The
    // order of the add() calls is the order of the commands in the usage text.
    explicit CommandSet(Command& command)
    {
        add(Command::Kind::RUN, "run", "CONFIG", "the configuration file", RUN_DESCRIPTION,
            [&](CommandDefinition& d) { defineRun(d, command.run); });
        add(Command::Kind::CHECK, "check", "CONFIG", "configuration files, and directories to search for them",
            CHECK_DESCRIPTION, [&](CommandDefinition& d) { defineCheck(d, command.check); });
        add(Command::Kind::COMPARE, "compare", "OLD NEW", "the old and the new configuration", COMPARE_DESCRIPTION,
            [&](CommandDefinition& d) { defineCompare(d, command.compare); });
    }

    void add(Command::Kind kind, const std::string& name, const std::string& positional,
             const std::string& positionalDescription, const std::string& description,
             const std::function<void(CommandDefinition&)>& define)
    {
        commands.push_back(
            Entry{kind, std::make_unique<CommandDefinition>(name, positional, description, positionalDescription)});
        // The options are defined only once the definition is at its final address, since the
        // finishers registered here capture its `this`.
        define(*commands.back().definition);
    }

    struct Entry {
        Command::Kind kind;
        // Held by pointer so that the vector can grow and move its entries while the definitions,
        // which can be neither copied nor moved, stay in place.
        std::unique_ptr<CommandDefinition> definition;
    };
    std::vector<Entry> commands;
};

// "--version [--plugin PATH] [--plugin-dir DIR]": a command spelt as an option.
std::unique_ptr<CommandDefinition> makeVersionDefinition(RunOptions& run)
{
    // The name doubles as the prefix of messages, so an error reads "--version: unknown option
    // ...". The empty positional makes any further word an error.
    auto d = std::make_unique<CommandDefinition>("--version", "", VERSION_DESCRIPTION, "");
    defineVersion(*d, run);
    return d;
}

// `text` broken into lines of at most `width` characters (words longer than
// that stand alone), each line after the first indented by `indent` blanks.
std::string wrap(const std::string& text, std::size_t indent, std::size_t width)
{
    std::istringstream words(text);
    std::string word;
    std::string result;
    // The first line is taken to begin at `indent` as well, because the caller has already written
    // the text to its left.
    std::size_t lineLength = indent;
    bool lineEmpty = true;
    while (words >> word) {
        // With indent 4 and width 10, "ab cde f" puts "ab" up to 6 and "cde" up to 10, which still
        // fits; "f" would need 12 and starts a new line. Testing lineEmpty keeps an overlong word
        // from leaving an empty line before it.
        if (!lineEmpty && lineLength + 1 + word.size() > width) {
            result += "\n" + std::string(indent, ' ');
            lineLength = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            result += ' ';
            ++lineLength;
        }
        result += word;
        lineLength += word.size();
        lineEmpty = false;
    }
    return result;
}

// The positional stands bare because it is required, and each option in brackets because it may be
// left out: "kovsim run CONFIG [--scenario FILE] ...".
std::string synopsisOf(const std::string& command, const CommandInfo& info)
{
    std::string line = "kovsim " + command;
    if (!info.positional.empty()) {
        line += " " + info.positional;
    }
    for (const OptionInfo& option : info.options) {
        line += " [" + option.name + (option.valueName ? " " + *option.valueName : std::string()) + "]";
    }
    return line;
}

// Used both to measure the column and to fill it; the two must agree or the descriptions no longer
// line up.
std::string optionColumn(const OptionInfo& option)
{
    return option.name + (option.valueName ? " " + *option.valueName : std::string());
}

constexpr std::size_t WIDTH = 79;

// The options as a table of two columns, the descriptions wrapped.
std::string optionTable(const std::vector<OptionInfo>& options, std::size_t column)
{
    std::string text;
    for (const OptionInfo& option : options) {
        const std::string left = "  " + optionColumn(option);
        // Pads the left part to column + 4, where wrap() also indents the following lines. With
        // column 12, "  --csv FILE" is 12 wide and gets 4 blanks. The min() leaves at least one
        // blank when the text is wider than the column, and keeps the unsigned subtraction from
        // wrapping around.
        text += left + std::string(column + 4 - std::min(left.size(), column + 3), ' ') +
                wrap(option.description, column + 4, WIDTH) + "\n";
    }
    return text;
}

std::size_t optionWidth(const std::vector<OptionInfo>& options)
{
    std::size_t column = 0;
    for (const OptionInfo& option : options) {
        column = std::max(column, optionColumn(option).size());
    }
    return column;
}

std::string CommandDefinition::help() const
{
    std::vector<OptionInfo> options = options_;
    // Added to a copy for display only: CLI11 handles the help flag itself, so options_ has no
    // entry for it.
    options.push_back(OptionInfo{"--help", std::nullopt, "show this text and exit", {}});
    // One width covers the options and the positional, so the two tables printed below share their
    // description column.
    const std::size_t column = std::max(optionWidth(options), info().positional.size());
    std::string text = "usage: " + synopsisOf(name_, info()) + "\n\n" + wrap(description_, 0, WIDTH) + "\n\n";
    if (!positional_.empty()) {
        // The positional is shown as a row of its own by dressing it up as an option without a
        // value.
        text += optionTable({OptionInfo{info().positional, std::nullopt, positionalDescription_, {}}}, column);
    }
    return text + optionTable(options, column);
}

} // namespace

const std::vector<CommandInfo>& commandInfos()
{
    static const std::vector<CommandInfo> INFOS = [] {
        // Exists only to give the definitions fields to bind to; nothing is parsed here. It is
        // declared before the set so that it is destroyed after it.
        Command command;
        const CommandSet set(command);
        std::vector<CommandInfo> infos;
        for (const auto& entry : set.commands) {
            infos.push_back(entry.definition->info());
        }
        return infos;
    }();
    return INFOS;
}

const std::vector<OptionInfo>& programOptions()
{
    static const std::vector<OptionInfo> OPTIONS = [] {
        RunOptions run;
        std::vector<OptionInfo> options{OptionInfo{"--help", std::nullopt, "show this text and exit", {}},
                                        OptionInfo{"--version", std::nullopt, VERSION_DESCRIPTION, {}}};
        // The definition is already destroyed when the first iteration starts. The loop works
        // because info() returns a value, and binding to its member keeps that temporary alive
        // until the loop ends.
        for (const OptionInfo& option : makeVersionDefinition(run)->info().options) {
            options.push_back(option);
        }
        return options;
    }();
    return OPTIONS;
}

const std::string& synopsisText()
{
    static const std::string TEXT = [] {
        std::string text;
        const char* prefix = "usage: ";
        for (const CommandInfo& info : commandInfos()) {
            text += prefix + synopsisOf(info.name, info) + "\n";
            // Seven blanks, the length of "usage: ", so the further lines align under the first.
            prefix = "       ";
        }
        RunOptions run;
        text += prefix + synopsisOf("--version", makeVersionDefinition(run)->info()) + "\n";
        text += std::string(prefix) + "kovsim COMMAND --help\n";
        text += std::string(prefix) + "kovsim --help\n";
        return text;
    }();
    return TEXT;
}

const std::string& usageText()
{
    static const std::string TEXT = [] {
        std::string text = synopsisText();
        // The widest option of all commands sets one column, so the tables of the whole text line
        // up; help() measures its own command only.
        std::size_t column = 0;
        for (const CommandInfo& info : commandInfos()) {
            column = std::max(column, optionWidth(info.options));
        }
        for (const CommandInfo& info : commandInfos()) {
            // Short names are filled up to 7 characters, where wrap() continues the description:
            // "run" gets 4 blanks. A name of 7 or more gets one blank, which also avoids a
            // negative count.
            text += "\n" + info.name + std::string(info.name.size() < 7 ? 7 - info.name.size() : 1, ' ') +
                    wrap(info.description, 7, WIDTH) + "\n" + optionTable(info.options, column);
        }
        // The indent of 11 is the length of "--version  ", so the continuation lines start under
        // the description.
        text += "\n--version  " + wrap(VERSION_DESCRIPTION, 11, WIDTH) + "\n";
        text += "\nkovsim COMMAND --help shows the options of one command.\n";
        text += "exit status: 0 done, 1 the run or check failed, 2 wrong usage or a faulty file\n";
        return text;
    }();
    return TEXT;
}

// Expects the arguments without the program's name, so args[0] is the command. Returns either a
// fully checked command or one of kind HELP with its text; everything else throws UsageError.
Command parseCommandLine(const std::vector<std::string>& args)
{
    Command command;
    if (args.empty()) {
        throw UsageError("no command given");
    }
    const std::string& name = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (name == "--help" || name == "-h" || name == "help") {
        // The general help stands alone: "help run" is refused, and "run --help" is the way to one
        // command's options.
        if (!rest.empty()) {
            throw UsageError(name + ": takes no arguments");
        }
        command.kind = Command::Kind::HELP;
        command.helpText = usageText();
        return command;
    }
    if (name == "--version") {
        const auto definition = makeVersionDefinition(command.run);
        command.kind = Command::Kind::VERSION;
        // A false result means that help was asked for, and the kind set just before is replaced.
        if (!definition->parse(rest)) {
            command.kind = Command::Kind::HELP;
            command.helpText = definition->help();
        }
        return command;
    }
    // Defines all commands but parses only the one named, so the option structs of the others keep
    // their defaults. The set refers to the local `command` and must not be used once that has
    // been returned.
    CommandSet set(command);
    for (auto& entry : set.commands) {
        if (entry.definition->name() == name) {
            command.kind = entry.kind;
            if (!entry.definition->parse(rest)) {
                command.kind = Command::Kind::HELP;
                command.helpText = entry.definition->help();
            }
            return command;
        }
    }
    throw UsageError("unknown command '" + name + "'");
}

} // namespace kovsim
