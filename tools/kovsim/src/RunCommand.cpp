/*
 * Checks, executes and reports a simulation of one configuration, or a comparison of two, over a
 * scenario or a trace. A plan step checks the options, configurations and input and leaves
 * diagnostics and an exit status. The execute step does nothing unless that status is EXIT_OK, and
 * otherwise feeds the cycles into a set of sinks. The two command functions join these steps: they
 * register the sinks before executing, read them afterwards, put the output files in place, and
 * then write text or one JSON document. Bad options are thrown as UsageError, while files that
 * cannot be written become messages and turn the status to EXIT_FAILED.
 */
#include "kovsim/GithubAnnotation.hpp"
#include "kovsim/JUnitSink.hpp"
#include "kovsim/RunCommand.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include <unistd.h>

#include "kovsim/AlertSummary.hpp"
#include "kovsim/Comparison.hpp"
#include "kovsim/JsonReport.hpp"
#include "kovsim/OutputBuffer.hpp"
#include "kovsim/OutputFile.hpp"
#include "kovsim/PluginCatalog.hpp"
#include "kovsim/Plot.hpp"
#include "kovsim/RecordSpool.hpp"
#include "kovsim/ReportOutput.hpp"
#include "kovsim/RunLoop.hpp"
#include "kovsim/SignalCleanup.hpp"
#include "kovsim/TemporaryFile.hpp"
#include "kovsim/TraceOutput.hpp"

namespace kovsim {

namespace {

// Starts the failure lines on standard error; withoutProgram() builds its prefix from the same
// constant, so the two stay in step.
const char* const PROGRAM = "kovsim";

// ---------------------------------------------------------------------------
// The options run and compare share

// A command line that is well-formed but asks for what cannot be: exit status 2.
[[noreturn]] void usage(const std::string& command, const std::string& problem)
{
    throw UsageError(command + ": " + problem);
}

long long cyclePeriodOf(const std::string& command, const std::optional<std::string>& text, bool trace)
{
    // An absent option gives 100 for a scenario too; planRun() hands the value to checkTrace()
    // alone, and compareCommand() prefers the scenario's own period.
    if (!text) {
        return 100;
    }
    if (!trace) {
        usage(command, "option --cycle-ms applies to a --trace run only (a scenario gives its own cyclePeriodMs)");
    }
    // Nine digits at most keep stoll from overflowing. Any other text becomes 0, which the range
    // test below refuses, so "abc", "-5" and "0" end in the same message, while "0250" is taken as
    // 250.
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
    // Absent and empty differ: no option leaves the columns unset, whereas an empty text is one
    // item with an empty key and is refused.
    if (!text) {
        return std::nullopt;
    }
    std::vector<TraceColumn> columns;
    std::size_t start = 0;
    // Takes one item per round up to the next comma. For "a=X,b" the first item is "a=X" and start
    // moves to 4; the second is "b", no comma follows, and the loop ends. A trailing comma leaves
    // an empty last item, which is refused.
    for (;;) {
        const std::size_t comma = text->find(',', start);
        const std::string item = text->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t equals = item.find('=');
        // Without an equals sign, npos makes the whole item the key. The first sign splits the
        // item, so "a=b=c" means key "a" with the name "b=c".
        const std::string key = item.substr(0, equals);
        if (key.empty()) {
            usage(command, "option --columns: an empty key in '" + *text + "' (write KEY[=NAME],...)");
        }
        // The key doubles as the column's name until a known column or an explicit name replaces
        // it.
        TraceColumn column{key, key, "", TraceColumn::Axis::LEFT, false};
        for (const TraceColumn& known : zorvikColumns()) {
            if (known.key == key) {
                column = known;
            }
        }
        // Comes after the lookup of known columns, so that a given name replaces the known one
        // while the rest of the known column stays.
        if (equals != std::string::npos) {
            column.name = item.substr(equals + 1);
            if (column.name.empty()) {
                usage(command, "option --columns: an empty name for " + key + " (write KEY[=NAME],...)");
            }
        }
        // Names have to differ, keys need not: "a=X,a=Y" gives one key two columns, while
        // "a=X,b=X" is refused. The test uses the final name, so a clash with a known column's
        // name is found too.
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
    // "-" has no ending to judge and is let through; writePlotOutput() makes a PNG for it.
    if (plot && *plot != "-" && !plotFormatOf(*plot)) {
        usage(command, "option --plot: unknown plot format of '" + *plot +
                           "': the file name must end in .png, .svg or .pdf");
    }
}

void checkInputOptions(const std::string& command, const std::optional<std::string>& scenarioFile,
                       const std::optional<std::string>& traceFile)
{
    // Neither of the two is fine as well: planRun() and planCompare() then take the default
    // scenario.
    if (scenarioFile && traceFile) {
        usage(command, "give --scenario or --trace, not both");
    }
}

// Declared ahead of its definition because checkSimulationOptions() calls it first.
PlotWindow plotWindowOf(const std::string& command, const std::optional<std::string>& plot,
                        const std::optional<std::string>& from, const std::optional<std::string>& to,
                        const std::optional<std::string>& range, const std::optional<WallClock>& clock);

// What run and compare take from the options they share, each checked: the
// input files, the cycle period, the columns, the plot's name.
template <class Options>
void checkSimulationOptions(const std::string& command, const Options& options, SimulationOptions& simulation,
                            long long& cyclePeriodMs)
{
    checkInputOptions(command, options.scenario, options.trace);
    // Throws on a bad value, like the other checks here, so a caller that gets past this function
    // has a period from 1 to MAX_CYCLE_PERIOD_MS.
    cyclePeriodMs = cyclePeriodOf(command, options.cycleMs, options.trace.has_value());
    simulation.columns = columnsOption(command, options.columns);
    checkPlotName(command, options.plot);
    if (!options.maps.empty() && !options.trace) {
        usage(command, "option --map applies to a --trace run only");
    }
    for (const std::string& text : options.maps) {
        const ColumnMappingParse parsed = parseColumnMapping(text);
        if (!parsed.mapping) {
            usage(command, "option --map: " + parsed.problem);
        }
        // Compares with the mappings accepted so far, so the second use of a header is the one
        // refused. Two different headers mapped to the same variable are not compared here.
        for (const ColumnMapping& earlier : simulation.mappings) {
            if (earlier.header == parsed.mapping->header) {
                usage(command, "option --map: the header " + quoteText(earlier.header) + " is mapped twice");
            }
        }
        simulation.mappings.push_back(*parsed.mapping);
    }
    if (!options.plot) {
        // --from, --to and --range without a plot are refused here; with one, once the trace's clock is known.
        plotWindowOf(command, options.plot, options.plotFrom, options.plotTo, options.plotRange, std::nullopt);
    }
}

// The diagnostics of several reports in one, as a document lists them.
void merge(Diagnostics& into, std::uint64_t& omitted, const Diagnostics& diagnostics)
{
    for (const Diagnostic& diagnostic : sortedDiagnostics(diagnostics)) {
        into.add(diagnostic);
    }
    // The count of what each source had already dropped is kept apart from the merged list.
    // compareCommand() adds what the merged list drops itself, so the total covers both.
    omitted += diagnostics.omitted();
}

// "kovsim: cannot write CSV file out.csv: ..." as "cannot write CSV file out.csv: ...".
std::string withoutProgram(const std::string& line)
{
    // Looks at position 0 only, so a text without the prefix comes back unchanged and a prefix
    // further along stays.
    const std::string prefix = std::string(PROGRAM) + ": ";
    return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line;
}

// ---------------------------------------------------------------------------
// Output files

// The CSV file of a run or comparison, written as the run goes into a
// temporary file beside the target (standard output for "-"), and put in
// place by commit() once the run is over.
class CsvTarget {
public:
    // Keeps a reference to the stream, which therefore has to outlive this object. Nothing is
    // opened before open() is called.
    explicit CsvTarget(std::string path, std::ostream& out) : path_(std::move(path)), out_(out) {}

    // The stream to write to, or null when the file cannot be made.
    std::ostream* open()
    {
        if (path_ == "-") {
            return &out_;
        }
        try {
            file_ = std::make_unique<OutputFile>(path_);
            return &file_->stream();
        } catch (const OutputError& e) {
            // The failure is stored instead of thrown, so the run goes on without its CSV and the
            // message appears when commit() is called.
            problem_ = e.what();
            return nullptr;
        }
    }

    // The message of a file that could not be written, or nothing.
    std::optional<std::string> commit(int writeError)
    {
        try {
            // A failure stored by open() is thrown again so that it takes the same way to the
            // "cannot write CSV file" message as one found here.
            if (problem_) {
                throw OutputError(*problem_, "");
            }
            if (path_ == "-") {
                // Flushing first brings out errors of text still in the stream's buffer; testing
                // the state before that could miss them. writeError is an errno value from the
                // writer, with 0 meaning that it has none to give.
                out_.flush();
                if (!out_) {
                    throw OutputError("standard output",
                                      writeError != 0 ? std::strerror(writeError) : std::string("write failed"));
                }
            } else if (file_) {
                file_->commit();
            }
            return std::nullopt;
        } catch (const OutputError& e) {
            // A file that could not even be made carries its whole message already.
            const std::string what = problem_ ? *problem_ : std::string(e.what());
            return std::string(PROGRAM) + ": cannot write CSV file " + what;
        }
    }

private:
    std::string path_;
    std::ostream& out_;
    // Null for "-", before open(), and after an open() that failed.
    std::unique_ptr<OutputFile> file_;
    // Set when open() fails; commit() then reports it whatever writeError says.
    std::optional<std::string> problem_;
};

// The CSV of a run: a CsvWriter into its target.
class CsvOutput : public RunSink {
public:
    CsvOutput(const std::string& path, std::ostream& out) : target_(path, out) {}

    void begin(const RunLayout& layout) override
    {
        // The writer exists only if the target gave a stream. After a failed open, cycle() and
        // end() do nothing, and commit() delivers the reason.
        if (std::ostream* stream = target_.open()) {
            writer_ = std::make_unique<CsvWriter>(*stream);
            writer_->begin(layout);
        }
    }
    void cycle(const CycleView& cycle) override
    {
        if (writer_) {
            writer_->cycle(cycle);
        }
    }
    void end(const RunTotals& totals) override
    {
        if (writer_) {
            writer_->end(totals);
        }
    }

    // Meant to follow end(), when the writer has seen everything. Without a writer the error is 0,
    // and the target's stored problem supplies the message.
    std::optional<std::string> commit() { return target_.commit(writer_ ? writer_->error() : 0); }

private:
    // Declared before the writer, and so destroyed after it: the writer was given a stream that
    // the target may own.
    CsvTarget target_;
    std::unique_ptr<CsvWriter> writer_;
};

// The CSV of a comparison, following the same pattern as CsvOutput: a target that fails to open
// leaves writer_ null, the cycles pass by unused, and commit() tells why.
class CompareCsvOutput : public CompareSink {
public:
    CompareCsvOutput(const std::string& path, std::ostream& out) : target_(path, out) {}

    void begin(const CompareLayout& layout) override
    {
        if (std::ostream* stream = target_.open()) {
            writer_ = std::make_unique<CompareCsvWriter>(*stream);
            writer_->begin(layout);
        }
    }
    void cycle(const ComparedCycle& cycle) override
    {
        if (writer_) {
            writer_->cycle(cycle);
        }
    }
    void end() override
    {
        if (writer_) {
            writer_->end();
        }
    }

    std::optional<std::string> commit() { return target_.commit(writer_ ? writer_->error() : 0); }

private:
    CsvTarget target_;
    std::unique_ptr<CompareCsvWriter> writer_;
};

// The plot goes through a file for gnuplot; for "-" a temporary PNG, copied
// to standard output once it is complete.
void writePlotOutput(const std::vector<PlotPanel>& panels, const std::string& path, std::ostream& out)
{
    if (path != "-") {
        writePlot(panels, path);
        return;
    }
    // An unset and an empty TMPDIR both lead to /tmp.
    const char* base = std::getenv("TMPDIR");
    std::string temporary = std::string(base && *base ? base : "/tmp") + "/kovsim-plot-XXXXXX.png";
    // mkstemps replaces the six X in place, hence the modifiable data(). The 4 is the length of
    // ".png", which it leaves alone. The call creates the file, but only its name is needed later,
    // so the descriptor is closed again.
    const int fd = ::mkstemps(temporary.data(), 4);
    if (fd < 0) {
        throw PlotError(std::string("cannot make a temporary file for the plot: ") + std::strerror(errno));
    }
    ::close(fd);
    CleanupGuard guard(temporary);
    // The temporary file is unlinked on both ways out: in the handler, whatever the type of the
    // exception, which is then passed on, and after the block on success.
    try {
        writePlot(panels, temporary);
        std::ifstream in(temporary, std::ios::binary);
        // Cleared so that a value found after a failed copy does not stem from some earlier call.
        // Inserting a buffer that yields no characters sets failbit too, so an empty or unreadable
        // PNG also ends in a PlotError, as "write failed" if errno is still 0.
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

// The message of a plot that could not be written, or nothing.
std::optional<std::string> plotFile(const std::vector<PlotPanel>& panels, const std::string& path, std::ostream& out)
{
    // Turns a PlotError into a message, so that the caller can go on with its other files.
    // Exceptions of other types pass through.
    try {
        writePlotOutput(panels, path, out);
        return std::nullopt;
    } catch (const PlotError& e) {
        return std::string(PROGRAM) + ": no plot written to " + (path == "-" ? std::string("standard output") : path) +
               ": " + e.what();
    }
}

// ---------------------------------------------------------------------------
// Text

// "3 expectations, 33 checks: 2 mismatches"
std::string expectationSummary(const RunTotals& totals)
{
    const std::uint64_t count = totals.mismatches;
    // The singular is for exactly 1. With 1 expectation, 12 checks and no mismatch this gives "1
    // expectation, 12 checks: all met"; a count of 0 expectations takes the plural.
    return std::to_string(totals.expectations) + (totals.expectations == 1 ? " expectation" : " expectations") +
           ", " + std::to_string(totals.checks) + (totals.checks == 1 ? " check" : " checks") + ": " +
           (count == 0 ? std::string("all met") : std::to_string(count) + (count == 1 ? " mismatch" : " mismatches"));
}

void writeOptionalText(JsonWriter& json, const char* key, const std::optional<std::string>& text)
{
    // The key is written even when there is no text, so a reader of the document finds the member
    // in either case.
    json.key(key);
    json.optionalString(text);
}

// ---------------------------------------------------------------------------
// The report and the tuning summary

void checkReportName(const std::string& command, const std::optional<std::string>& report)
{
    // An absent option compares unequal to "-" and passes.
    if (report == "-") {
        usage(command, "option --report: give a file name (the report does not go to standard output)");
    }
}

// The report written whole or not at all; the message of one that could not be.
std::optional<std::string> reportFile(const std::string& path, const std::function<void(std::ostream&)>& write)
{
    try {
        // writeOutput() takes a stream to use for "-", but checkReportName() has refused that name
        // before a report is made, so this one stays empty.
        std::ostringstream unused;
        writeOutput(path, unused, write);
        return std::nullopt;
    } catch (const OutputError& e) {
        // This message names its target already, whereas the one of a plain runtime_error below
        // does not, so the path is added there.
        return std::string(PROGRAM) + ": cannot write report " + e.what();
    } catch (const std::runtime_error& e) {
        return std::string(PROGRAM) + ": cannot write report " + path + ": " + e.what();
    }
}

// --from, --to and --range of a plot; a time as a trace writes it needs the
// trace's wall clock.
PlotWindow plotWindowOf(const std::string& command, const std::optional<std::string>& plot,
                        const std::optional<std::string>& from, const std::optional<std::string>& to,
                        const std::optional<std::string>& range, const std::optional<WallClock>& clock)
{
    PlotWindow window;
    // Digits alone count milliseconds from the start. Other text needs the trace's clock: if that
    // puts zero at epoch 1700000000000 and the text parses to 1700000005000, the result is 5000. A
    // time before the zero point gives a negative value.
    const auto time = [&](const std::string& option, const std::string& text) {
        // Fifteen digits fit a long long, so stoll cannot overflow; a longer number is not taken
        // as milliseconds.
        const bool digits = text.size() <= 15 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        long long epochMs = 0;
        if (digits) {
            return std::stoll(text);
        }
        if (clock && parseIsoTime(text, epochMs)) {
            return epochMs - clock->epochMsAtZero;
        }
        usage(command, "option " + option + ": expected milliseconds from the start" +
                           std::string(clock ? " or a time as the trace writes it" : "") + ", found '" + text + "'");
    };
    // Pointers to the three options let one loop test them. It runs before any value is parsed, so
    // an option without --plot is refused for that reason and not for its text.
    for (const auto& [option, given] : {std::pair<const char*, const std::optional<std::string>*>{"--from", &from},
                                        {"--to", &to}, {"--range", &range}}) {
        if (*given && !plot) {
            usage(command, std::string("option ") + option + " applies to --plot only");
        }
    }
    if (from) {
        window.fromMs = time("--from", *from);
    }
    if (to) {
        window.toMs = time("--to", *to);
    }
    // Equal times are accepted; only an end before the start is refused. Both are milliseconds
    // from the start by now, so a plain count can be compared with a written time.
    if (window.fromMs && window.toMs && *window.toMs < *window.fromMs) {
        usage(command, "option --to: " + *to + " is before --from " + *from);
    }
    if (range) {
        // Eighteen digits at most keep stoll within a long long, and the || calls it only once the
        // form has matched. "-5:10" becomes the pair -5 and 10, while "3:3" is refused because MIN
        // has to be below MAX.
        static const std::regex FORM("(-?[0-9]{1,18}):(-?[0-9]{1,18})");
        std::smatch match;
        if (!std::regex_match(*range, match, FORM) || std::stoll(match[1].str()) >= std::stoll(match[2].str())) {
            usage(command, "option --range: expected MIN:MAX, whole numbers with MIN below MAX, found '" + *range + "'");
        }
        window.range = std::make_pair(std::stoll(match[1].str()), std::stoll(match[2].str()));
    }
    return window;
}

std::string inputDescription(const std::optional<std::string>& scenario, const std::optional<std::string>& trace)
{
    // The trace is asked first, then the scenario; with neither, the text names the built-in one.
    return trace ? "trace " + *trace : scenario ? "scenario " + *scenario : std::string("the built-in scenario");
}

// The wall clock the check of a trace found (none for a scenario).
std::optional<WallClock> wallClockOf(const CheckedInput& input, const ConfigFile&)
{
    return input.traceSummary ? input.traceSummary->wallClock : std::nullopt;
}

} // namespace

// ---------------------------------------------------------------------------
// Plans and runs

std::unique_ptr<RunInput> CheckedInput::open(const ConfigFile& config, bool checks) const
{
    // Needs a plan that ended with EXIT_OK: a trace is used together with its summary, and
    // otherwise the scenario is dereferenced without a test. The object is left unchanged, so
    // executeCompare() can open the same input twice, once for each side.
    if (trace) {
        return traceInput(*trace, config, *traceSummary, checks);
    }
    return scenarioInput(*scenario, config, checks);
}

RunPlan planRun(const RunOptions& options, Progress& progress)
{
    RunPlan plan;
    // Comes first, so a mistake in the options is thrown before a configuration or input file is
    // looked at.
    checkSimulationOptions("run", options, plan.simulation, plan.cyclePeriodMs);
    PluginCatalog plugins(PluginSearch{options.plugins, options.pluginDirs});
    plan.checked = checkConfigFile(options.config, plugins);
    if (plan.checked.plugin) {
        plan.simulation.pluginPath = plan.checked.plugin->path;
    }
    Diagnostics& diagnostics = plan.checked.diagnostics;
    plan.status = plan.checked.status;
    try {
        // The errors of the configuration have already shaped the status. Counting them here lets
        // the test further down react to those of the input alone: with 2 before and 3 after, the
        // input added one.
        const std::uint64_t errors = diagnostics.errors();
        if (plan.checked.config) {
            const ConfigFile& config = *plan.checked.config;
            if (options.trace) {
                // The text is kept in the plan because CheckedInput::open() reads it again for the
                // run itself.
                plan.input.trace = std::make_unique<TraceText>(*options.trace);
                plan.input.traceSummary =
                    checkTrace(*plan.input.trace, config, plan.cyclePeriodMs, diagnostics, true, progress,
                               plan.simulation.mappings);
            } else {
                plan.input.scenario =
                    options.scenario ? readScenario(*options.scenario, diagnostics) : defaultScenario();
                // Reading may yield no scenario; the reasons are then among the diagnostics, and
                // the checks against the configuration are skipped.
                if (plan.input.scenario) {
                    checkScenarioVariables(*plan.input.scenario, config, diagnostics);
                    checkScenarioValues(*plan.input.scenario, config, diagnostics);
                }
            }
        } else if (options.scenario) {
            // The result is dropped: without a configuration there are no variables to check it
            // against. A trace is not looked at in this case, as checkTrace() needs the
            // configuration.
            readScenario(*options.scenario, diagnostics); // its own faults are reported too
        }
        if (diagnostics.errors() > errors) {
            // Taking the larger value keeps a higher status that the configuration check may have
            // set.
            plan.status = std::max(plan.status, EXIT_USAGE);
        }
    } catch (const FileError& e) {
        // A file that cannot be used joins the other diagnostics, so callers get a plan back in
        // this case too.
        diagnostics.add(diagnosticOf(e));
        plan.status = std::max(plan.status, EXIT_USAGE);
    }
    return plan;
}

RunOutcome executeRun(RunPlan& plan, const RunOptions& options, RunSink& sink, Progress& progress)
{
    RunOutcome outcome;
    // Moved out of the plan: from here on the diagnostics belong to the outcome and must not be
    // read from the plan. The failure is copied, which is why runCommand() notes beforehand
    // whether it has been printed.
    outcome.diagnostics = std::move(plan.checked.diagnostics);
    outcome.failure = plan.checked.failure;
    outcome.status = plan.status;
    if (plan.status != EXIT_OK) {
        return outcome;
    }
    try {
        // The last argument turns the input's checks on; a comparison opens its inputs with false.
        const std::unique_ptr<RunInput> input = plan.input.open(*plan.checked.config, true);
        outcome.inputFile = input->file();
        outcome.totals = runSimulation(*plan.checked.config, plan.simulation, *input, sink, progress);
    } catch (const SimulationError& e) {
        // The status separates the causes: a simulation or temporary file that failed gives
        // EXIT_FAILED, a fault in an input file gives EXIT_USAGE.
        outcome.failure = e.what();
        outcome.status = EXIT_FAILED;
    } catch (const TemporaryFileError& e) {
        outcome.failure = e.what();
        outcome.status = EXIT_FAILED;
    } catch (const FileError& e) {
        // Recorded twice on purpose: in the diagnostics for the JSON document, and alone in
        // runFault, since the text output has printed the earlier diagnostics by now and must add
        // just this one.
        outcome.runFault = diagnosticOf(e);
        outcome.diagnostics.add(*outcome.runFault);
        outcome.status = EXIT_USAGE;
    }
    // Done after success and failure alike, before the caller prints anything.
    progress.clear();
    if (outcome.status != EXIT_OK) {
        // Totals are present exactly when the run came to its end; runCommand() relies on this to
        // decide whether to write files and results.
        outcome.totals.reset();
        return outcome;
    }
    // Mismatches fail the run in any case, failed cycles only if the option asks for it. The
    // totals stay, so the results are still written although the status is EXIT_FAILED.
    if (outcome.totals->mismatches > 0 || (options.failOnError && outcome.totals->failedCycles > 0)) {
        outcome.status = EXIT_FAILED;
    }
    return outcome;
}

ComparePlan planCompare(const CompareOptions& options, Progress& progress)
{
    ComparePlan plan;
    checkSimulationOptions("compare", options, plan.simulation, plan.cyclePeriodMs);
    // Both configurations are checked as run checks one: every fault at its
    // place, and where the library refuses to make an instance. Each runs on
    // the first plug-in that serves it.
    PluginCatalog plugins(PluginSearch{options.plugins, options.pluginDirs});
    plan.oldChecked = checkConfigFile(options.oldConfig, plugins);
    plan.newChecked = checkConfigFile(options.newConfig, plugins);
    // The larger status counts, so one faulty configuration is enough to stop the comparison, yet
    // both have been checked and reported.
    plan.status = std::max(plan.oldChecked.status, plan.newChecked.status);
    for (const CheckedConfig* checked : {&plan.oldChecked, &plan.newChecked}) {
        if (checked->failure) {
            plan.failures.push_back(*checked->failure);
        }
    }
    Diagnostics& diagnostics = plan.inputDiagnostics;
    if (plan.status != EXIT_OK) {
        // With a faulty configuration the scenario is still read for its own faults, but not
        // checked against variables.
        if (options.scenario && !options.trace) {
            readScenario(*options.scenario, diagnostics); // its own faults are reported too
            plan.status = std::max(plan.status, diagnostics.errors() > 0 ? EXIT_USAGE : EXIT_OK);
        }
        return plan;
    }
    const ConfigFile& oldConfig = *plan.oldChecked.config;
    const ConfigFile& newConfig = *plan.newChecked.config;
    if (options.trace) {
        // Read for each, since which columns are recorded outputs depends on
        // the configuration; its faults and values are told of once, but a
        // column that names no variable of the new one, for it.
        plan.input.trace = std::make_unique<TraceText>(*options.trace);
        plan.input.traceSummary =
            checkTrace(*plan.input.trace, oldConfig, plan.cyclePeriodMs, diagnostics, true, progress,
                       plan.simulation.mappings);
        // Skipped when the first check found errors, so that a fault in the trace is not reported
        // a second time.
        if (diagnostics.errors() == 0) {
            FaultCollector faults(&diagnostics);
            try {
                // Built for the faults its construction reports against the new configuration; no
                // cycle is read from it.
                TraceReader header(*plan.input.trace, newConfig, faults, plan.simulation.mappings);
            } catch (const FileError& e) {
                diagnostics.add(diagnosticOf(e));
            }
        }
    } else {
        // One scenario for both: its own faults are reported once, the
        // variables it names in each configuration.
        plan.input.scenario = options.scenario ? readScenario(*options.scenario, diagnostics) : defaultScenario();
        if (plan.input.scenario) {
            checkScenarioVariables(*plan.input.scenario, oldConfig, diagnostics);
            checkScenarioValues(*plan.input.scenario, oldConfig, diagnostics);
            checkScenarioVariables(*plan.input.scenario, newConfig, diagnostics);
        }
    }
    // Nothing was added to these diagnostics before the input was checked, so any error is the
    // input's and no earlier count is needed, unlike in planRun().
    if (diagnostics.errors() > 0) {
        plan.status = EXIT_USAGE;
    }
    return plan;
}

CompareOutcome executeCompare(ComparePlan& plan, const CompareOptions& options, CompareSink& sink,
                              Progress& progress)
{
    CompareOutcome outcome;
    outcome.status = plan.status;
    if (plan.status != EXIT_OK) {
        return outcome;
    }
    try {
        // Each side gets an input of its own, opened with its own configuration, and both with the
        // checks turned off: a comparison reports differences, not unmet expectations.
        const std::unique_ptr<RunInput> oldInput = plan.input.open(*plan.oldChecked.config, false);
        const std::unique_ptr<RunInput> newInput = plan.input.open(*plan.newChecked.config, false);
        // Both sides start from the same shared options and differ in the plug-in alone. The
        // plug-ins are dereferenced without a test, which relies on the status checked above.
        SimulationOptions oldOptions = plan.simulation;
        oldOptions.pluginPath = plan.oldChecked.plugin->path;
        SimulationOptions newOptions = plan.simulation;
        newOptions.pluginPath = plan.newChecked.plugin->path;
        compareSimulations(*plan.oldChecked.config, oldOptions, *plan.newChecked.config, newOptions, *oldInput,
                           *newInput, options.noCountdown, sink, progress);
        // Set after the whole comparison has returned, so an exception part of the way leaves it
        // as it was and compareCommand() writes no results or files.
        outcome.compared = true;
    } catch (const SimulationError& e) {
        outcome.failures.push_back(e.what());
        outcome.status = EXIT_FAILED;
    } catch (const TemporaryFileError& e) {
        outcome.failures.push_back(e.what());
        outcome.status = EXIT_FAILED;
    } catch (const FileError& e) {
        // Kept in runFault alone, as the outcome has no list of diagnostics here; compareCommand()
        // adds it to the merged list for JSON.
        outcome.runFault = diagnosticOf(e);
        outcome.status = EXIT_USAGE;
    }
    progress.clear();
    return outcome;
}

// ---------------------------------------------------------------------------
// kovsim run

int runCommand(const RunOptions& options, std::ostream& out, std::ostream& err, Progress& progress)
{
    const bool json = options.format == OutputFormat::JSON;
    const bool github = options.format == OutputFormat::GITHUB;
    RunPlan plan = planRun(options, progress);
    // JSON prints nothing at this point: its diagnostics and failure wait for the document, so
    // that standard output holds a single object.
    if (github) {
        writeGithubAnnotations(out, plan.checked.diagnostics);
        if (plan.checked.failure) {
            err << PROGRAM << ": " << *plan.checked.failure << "\n";
        }
    } else if (!json) {
        // The faults and warnings before anything runs: a long run's come first.
        writeDiagnostics(err, plan.checked.diagnostics);
        if (plan.checked.failure) {
            err << PROGRAM << ": " << *plan.checked.failure << "\n";
        }
    }
    // executeRun() copies the plan's failure into the outcome; without this note it would be
    // printed a second time after the run.
    const bool toldFailure = plan.checked.failure.has_value();

    // The outputs the options ask for, fed as the run goes. CSV or a plot on
    // standard output stands alone, without the tables.
    const bool tables = !json && options.csv != "-" && options.plot != "-" && options.junit != "-";
    // The sinks are fed during executeRun() and read after it, so they live in this function's
    // scope and not inside the branches that add them.
    RunSinks sinks;
    TableOptions tableOptions;
    tableOptions.allRows = options.allRows;
    tableOptions.noCountdown = options.noCountdown;
    TableWriter table(tableOptions);
    MismatchList mismatches;
    RunJsonRecords records(options.allRows);
    std::optional<CsvOutput> csv;
    std::optional<PlotWriter> plot;
    // The JSON records also hold the mismatches. The other formats collect them separately, even
    // without tables, since they are reported when CSV or a plot has standard output to itself.
    if (json) {
        sinks.add(records);
    } else {
        if (tables) {
            sinks.add(table);
        }
        sinks.add(mismatches);
    }
    if (options.csv) {
        csv.emplace(*options.csv, out);
        sinks.add(*csv);
    }
    if (options.plot) {
        // The configuration is dereferenced only if the plan succeeded. Otherwise there is no
        // clock, and plotWindowOf() then accepts plain milliseconds only.
        plot.emplace(plotWindowOf("run", options.plot, options.plotFrom, options.plotTo, options.plotRange,
                                  plan.status == EXIT_OK ? wallClockOf(plan.input, *plan.checked.config) : std::nullopt));
        sinks.add(*plot);
    }
    // The checks as JUnit XML, for CI servers.
    std::optional<JUnitSink> junit;
    if (options.junit) {
        const std::string input = options.trace ? *options.trace : options.scenario.value_or("the built-in scenario");
        junit.emplace(options.config + " with " + input, options.failOnError);
        sinks.add(*junit);
    }
    // The tuning summary of every output, and the report.
    checkReportName("run", options.report);
    // Added whether or not a report is asked for, because the text tables and the JSON document
    // use the same summaries.
    SummarySink summary;
    sinks.add(summary);
    // The alerts' figures and events, for the text and the document.
    AlertSink alerts;
    sinks.add(alerts);
    std::unique_ptr<RunReport> report;
    // A report is built from the checked configuration, which a failed plan may not have.
    if (options.report && plan.status == EXIT_OK) {
        report = std::make_unique<RunReport>(*plan.checked.config, "run on " + inputDescription(options.scenario, options.trace),
                                             wallClockOf(plan.input, *plan.checked.config));
        sinks.add(*report);
    }

    RunOutcome outcome = executeRun(plan, options, sinks, progress);
    const bool ran = outcome.totals.has_value();

    // Files first, so that a document tells whether they were written.
    std::vector<std::string> problems;
    // A run that broke off puts no file in place: the CSV written so far is not committed, and
    // plot, JUnit file and report are not started.
    if (ran) {
        if (csv) {
            // Each problem is collected and the next file is still tried, so one bad path does not
            // cost the others.
            if (const std::optional<std::string> problem = csv->commit()) {
                problems.push_back(*problem);
            }
        }
        if (plot) {
            if (const std::optional<std::string> problem = plotFile(plot->panels(), *options.plot, out)) {
                problems.push_back(*problem);
            }
        }
        if (junit) {
            try {
                writeOutput(*options.junit, out, [&](std::ostream& s) { junit->report().write(s); });
            } catch (const OutputError& e) {
                problems.push_back(std::string(PROGRAM) + ": cannot write JUnit file " + e.what());
            }
        }
        if (report) {
            // The summaries come from another sink and are complete only now, so they have to be
            // handed over before the report is written.
            report->setSummaries(summary.summaries());
            if (const std::optional<std::string> problem =
                    reportFile(*options.report, [&](std::ostream& stream) { report->write(stream); })) {
                problems.push_back(*problem);
            }
        }
        if (!problems.empty()) {
            // Set before the output below, so that the document's exitStatus and the returned
            // value agree.
            outcome.status = EXIT_FAILED;
        }
    }

    if (json) {
        OutputBuffer buffer(out);
        JsonWriter document(buffer);
        document.beginObject();
        document.key("kovsim");
        document.string("run");
        document.key("formatVersion");
        document.number(JSON_FORMAT_VERSION);
        document.key("file");
        document.string(options.config);
        writeOptionalText(document, "scenario", options.scenario);
        writeOptionalText(document, "trace", options.trace);
        document.key("diagnostics");
        document.value(diagnosticsJson(outcome.diagnostics));
        document.key("omittedDiagnostics");
        document.number(outcome.diagnostics.omitted());
        std::optional<std::string> failure = outcome.failure;
        if (ran && !problems.empty()) {
            // The files' problems, one a line, as they were written.
            std::string text;
            for (const std::string& problem : problems) {
                text += problem + "\n";
            }
            // Removes the line break after the last problem; the test above ensures that there is
            // at least one line.
            text.pop_back();
            failure = withoutProgram(text);
        }
        document.key("failure");
        document.optionalString(failure);
        document.key("instances");
        // Null tells a run that did not finish from one without instances. The members for
        // expectations, checks, mismatches and failed cycles are then left out.
        if (ran) {
            const std::vector<InstanceSummary> summaries = summary.summaries();
            // One index serves the records, the summaries and the alerts, so these sinks have to
            // list the instances in the same order. at() throws if one of the lists is shorter.
            records.writeInstances(document, [&](std::size_t i, JsonWriter& member) {
                member.key("summary");
                writeSummaryJson(member, summaries.at(i));
                // The member is left out for an instance without alerts instead of being written
                // empty.
                if (!alerts.summaries().at(i).alerts.empty()) {
                    member.key("alerts");
                    writeAlertsJson(member, alerts, i);
                }
            });
            document.key("expectations");
            document.number(outcome.totals->expectations);
            document.key("checks");
            document.number(outcome.totals->checks);
            document.key("mismatches");
            records.writeMismatches(document, outcome.inputFile);
            document.key("failedCycles");
            document.number(outcome.totals->failedCycles);
        } else {
            document.null();
        }
        document.key("exitStatus");
        document.number(outcome.status);
        document.end();
        buffer.put('\n');
        // The text has to leave the buffer before the function returns.
        buffer.flush();
        return outcome.status;
    }

    // What came up after the checks: a library's refusal while preparing the run, its failure.
    if (outcome.runFault) {
        if (github) {
            out << githubAnnotation(*outcome.runFault) << "\n";
        } else {
            err << formatDiagnostic(*outcome.runFault);
        }
    }
    if (outcome.failure && !toldFailure) {
        err << PROGRAM << ": " << *outcome.failure << "\n";
    }
    if (!ran) {
        return outcome.status;
    }
    const RunTotals& totals = *outcome.totals;
    if (tables) {
        const std::vector<InstanceSummary> summaries = summary.summaries();
        // Called with each instance's index and stream to add blocks to its table. An instance
        // without outputs or alerts gets no block and no blank line either.
        table.write(out, [&](std::size_t i, std::ostream& stream) {
            if (i < summaries.size() && !summaries[i].outputs.empty()) {
                stream << "\n";
                writeSummaryText(stream, summaries[i]);
            }
            if (i < alerts.summaries().size() && !alerts.summaries()[i].alerts.empty()) {
                stream << "\n";
                writeAlertSummaryText(stream, alerts.summaries()[i]);
            }
        });
    }
    const std::optional<WallClock> wallClock =
        plan.input.traceSummary ? plan.input.traceSummary->wallClock : std::nullopt;
    mismatches.forEach([&](const MismatchRecord& m) {
        if (github) {
            // The variable is named only where it differs from the origin's path: path "a" with
            // variable "b" reads "b: expected 1, got 2", while equal names give just "expected 1,
            // got 2".
            const std::string named = m.origin.path == m.variable ? std::string() : m.variable + ": ";
            out << githubAnnotation(Severity::ERROR, outcome.inputFile, m.origin.position.line, m.origin.position.column,
                                    m.name.empty() ? m.origin.path : m.name,
                                    "at " + formatSeconds(m.timeMs) + " s, " + named + "expected " + m.expected +
                                        ", got " + m.got)
                << "\n";
        } else {
            err << mismatchMessage(outcome.inputFile, m.origin, m.timeMs, m.variable, m.expected, m.got, m.name,
                                   wallClock)
                << "\n";
        }
    });
    if (totals.expectations > 0) {
        const bool instances = !plan.checked.config->instances.empty();
        (tables ? out : err) << (tables && instances ? "\n" : "") << expectationSummary(totals) << "\n";
    }
    // Explains a status that executeRun() has already set; nothing is decided here.
    if (options.failOnError && totals.failedCycles > 0) {
        err << PROGRAM << ": " << totals.failedCycles << (totals.failedCycles == 1 ? " cycle" : " cycles")
            << " failed (--fail-on-error)\n";
    }
    for (const std::string& problem : problems) {
        err << problem << "\n";
    }
    return outcome.status;
}

// ---------------------------------------------------------------------------
// kovsim compare

int compareCommand(const CompareOptions& options, std::ostream& out, std::ostream& err, Progress& progress)
{
    const bool json = options.format == OutputFormat::JSON;
    ComparePlan plan = planCompare(options, progress);
    // For JSON the diagnostics of all three sources are merged into the document at the end
    // instead.
    if (!json) {
        if (options.format == OutputFormat::GITHUB) {
            writeGithubAnnotations(out, plan.oldChecked.diagnostics);
            writeGithubAnnotations(out, plan.newChecked.diagnostics);
        } else {
            writeDiagnostics(err, plan.oldChecked.diagnostics);
            writeDiagnostics(err, plan.newChecked.diagnostics);
        }
        for (const std::string& failure : plan.failures) {
            err << PROGRAM << ": " << failure << "\n";
        }
        if (options.format == OutputFormat::GITHUB) {
            writeGithubAnnotations(out, plan.inputDiagnostics);
        } else {
            writeDiagnostics(err, plan.inputDiagnostics);
        }
    }

    const bool tables = !json && options.csv != "-" && options.plot != "-";
    CompareSinks sinks;
    CompareCounter counter;
    // Added for every format: it supplies the layout and the counts for the text, and decides
    // about --fail-on-difference.
    sinks.add(counter);
    TableOptions tableOptions;
    tableOptions.allRows = options.allRows;
    CompareTableWriter table(tableOptions);
    CompareJsonRecords records;
    std::optional<CompareCsvOutput> csv;
    std::optional<ComparePlotWriter> plot;
    // A scenario brings its own period. Without one, as for a trace or a failed plan, the value
    // from the options is used, 100 if none was given.
    const long long comparePeriodMs = plan.input.scenario ? plan.input.scenario->cyclePeriodMs : plan.cyclePeriodMs;
    if (json) {
        sinks.add(records);
    } else if (tables) {
        sinks.add(table);
    }
    if (options.csv) {
        csv.emplace(*options.csv, out);
        sinks.add(*csv);
    }
    if (options.plot) {
        // The clock comes from the one trace that both sides share, so asking through the old
        // configuration is enough. It is asked for only if the plan succeeded, since the
        // configuration may otherwise be missing.
        plot.emplace(plotWindowOf("compare", options.plot, options.plotFrom, options.plotTo, options.plotRange,
                                  plan.status == EXIT_OK ? wallClockOf(plan.input, *plan.oldChecked.config) : std::nullopt),
                     comparePeriodMs);
        sinks.add(*plot);
    }
    // Both sides' tuning summaries, and the report.
    checkReportName("compare", options.report);
    CompareSummarySink summary(comparePeriodMs);
    sinks.add(summary);
    std::unique_ptr<CompareReport> report;
    if (options.report && plan.status == EXIT_OK) {
        report = std::make_unique<CompareReport>(
            plan.oldChecked.config->file + " against " + plan.newChecked.config->file,
            "comparison on " + inputDescription(options.scenario, options.trace), comparePeriodMs,
            wallClockOf(plan.input, *plan.oldChecked.config));
        sinks.add(*report);
    }

    CompareOutcome outcome = executeCompare(plan, options, sinks, progress);
    if (!json) {
        if (outcome.runFault) {
            err << formatDiagnostic(*outcome.runFault);
        }
        // These came up while comparing; the plan's failures were printed above and are kept in a
        // list of their own, so nothing appears twice.
        for (const std::string& failure : outcome.failures) {
            err << PROGRAM << ": " << failure << "\n";
        }
    }

    std::vector<std::string> problems;
    if (outcome.compared) {
        if (tables) {
            out << "old: " << plan.oldChecked.config->file << "\nnew: " << plan.newChecked.config->file << "\n";
            const CompareLayout& layout = counter.layout();
            const std::vector<InstanceSummary> oldSummaries = summary.oldSummaries();
            const std::vector<InstanceSummary> newSummaries = summary.newSummaries();
            // The layout, the table and both lists of summaries are used with the same index.
            // Instances found in one configuration only are not among these and are named after
            // the loop.
            for (std::size_t i = 0; i < layout.instances.size(); ++i) {
                out << "\n";
                table.write(i, out);
                if (!oldSummaries[i].outputs.empty()) {
                    out << "\n";
                    writeCompareSummaryText(out, oldSummaries[i], newSummaries[i]);
                }
            }
            for (const std::string& name : layout.onlyOld) {
                out << "\ninstance " << name << ": only in the old configuration\n";
            }
            for (const std::string& name : layout.onlyNew) {
                out << "\ninstance " << name << ": only in the new configuration\n";
            }
            out << "\n" << counter.differing() << " of " << counter.cycles() << " cycles differ";
            // Empty when no cycle differed. The last time is read only if there is a first one.
            if (const std::optional<long long> first = counter.firstMs()) {
                out << ", first at " << formatSeconds(*first) << " s, last at " << formatSeconds(*counter.lastMs())
                    << " s";
            }
            out << "\n";
        }
        // Without the option, differences are shown but leave the status alone.
        if (options.failOnDifference && counter.anyDifference()) {
            outcome.status = EXIT_FAILED;
        }
        if (csv) {
            if (const std::optional<std::string> problem = csv->commit()) {
                problems.push_back(*problem);
                // A file that failed changes the status even when no cycle differed, and before
                // exitStatus is written.
                outcome.status = EXIT_FAILED;
            }
        }
        if (plot) {
            if (const std::optional<std::string> problem = plotFile(plot->panels(), *options.plot, out)) {
                problems.push_back(*problem);
                outcome.status = EXIT_FAILED;
            }
        }
        if (report) {
            report->setSummaries(summary.oldSummaries(), summary.newSummaries());
            if (const std::optional<std::string> problem =
                    reportFile(*options.report, [&](std::ostream& stream) { report->write(stream); })) {
                problems.push_back(*problem);
                outcome.status = EXIT_FAILED;
            }
        }
    }

    if (!json) {
        for (const std::string& problem : problems) {
            err << problem << "\n";
        }
        // The text formats end here; what follows builds the JSON document.
        return outcome.status;
    }
    Diagnostics reported;
    // Adds up what the three sources left out. If they dropped 2, 1 and 0 and the merged list
    // drops 3 more, the document reports 6.
    std::uint64_t omitted = 0;
    merge(reported, omitted, plan.oldChecked.diagnostics);
    merge(reported, omitted, plan.newChecked.diagnostics);
    merge(reported, omitted, plan.inputDiagnostics);
    if (outcome.runFault) {
        reported.add(*outcome.runFault);
    }
    // Kept in the order in which things happened: planning, comparing, then the output files.
    std::vector<std::string> failures = plan.failures;
    failures.insert(failures.end(), outcome.failures.begin(), outcome.failures.end());
    for (const std::string& problem : problems) {
        failures.push_back(withoutProgram(problem));
    }
    std::optional<std::string> failure;
    for (const std::string& text : failures) {
        // Joins the texts with "; ", so "a" and "b" become "a; b". Without any failure the value
        // stays unset.
        failure = failure ? *failure + "; " + text : text;
    }

    OutputBuffer buffer(out);
    JsonWriter document(buffer);
    document.beginObject();
    document.key("kovsim");
    document.string("compare");
    document.key("formatVersion");
    document.number(JSON_FORMAT_VERSION);
    document.key("old");
    document.string(options.oldConfig);
    document.key("new");
    document.string(options.newConfig);
    writeOptionalText(document, "scenario", options.scenario);
    writeOptionalText(document, "trace", options.trace);
    document.key("diagnostics");
    document.value(diagnosticsJson(reported));
    document.key("omittedDiagnostics");
    document.number(omitted + reported.omitted());
    document.key("failure");
    document.optionalString(failure);
    if (outcome.compared) {
        const std::vector<InstanceSummary> oldSummaries = summary.oldSummaries();
        const std::vector<InstanceSummary> newSummaries = summary.newSummaries();
        // Adds both sides' summaries to each instance. at() throws if the records and the
        // summaries do not list the same number of instances.
        records.writeMembers(document, [&](std::size_t i, JsonWriter& member) {
            member.key("summary");
            member.beginObject();
            member.key("old");
            writeSummaryJson(member, oldSummaries.at(i));
            member.key("new");
            writeSummaryJson(member, newSummaries.at(i));
            member.end();
        });
    } else {
        document.key("instances");
        // Null marks a comparison that did not finish, as in the document of a run.
        document.null();
    }
    document.key("exitStatus");
    document.number(outcome.status);
    document.end();
    buffer.put('\n');
    buffer.flush();
    return outcome.status;
}

} // namespace kovsim
