/*
 * Checks configuration files and reports on them as text, GitHub annotations or JSON, with an
 * optional HTML report of the mapping tables. The given paths are first expanded to a list of
 * files, then each file is checked into a FileReport, and the writers only read those reports. All
 * files are checked before any result is printed, and they share one plug-in catalog. The exit
 * status is the highest one met in the search, the files and the HTML report, so a later success
 * never hides an earlier problem.
 */
#include "kovsim/CheckCommand.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <system_error>

#include "Zorvik/Logic.hpp"

#include "kovsim/GithubAnnotation.hpp"
#include "kovsim/ConfigCheck.hpp"
#include "kovsim/ExitStatus.hpp"
#include "kovsim/HtmlReport.hpp"
#include "kovsim/JsonReport.hpp"
#include "kovsim/MappingReport.hpp"
#include "kovsim/MappingTable.hpp"
#include "kovsim/OutputFile.hpp"
#include "kovsim/PluginCatalog.hpp"
#include "kovsim/Simulation.hpp"

namespace kovsim {

namespace {

namespace fs = std::filesystem;

const char* const PROGRAM = "kovsim";

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Scenario files end in ".json" as well and have to be excluded by name: "tank.json" is taken,
// "tank.scenario.json" is not. This applies only to files found in a directory, not to a file
// named directly.
bool isConfigurationName(const std::string& name)
{
    return endsWith(name, ".json") && !endsWith(name, ".scenario.json");
}

// One file checked: what the checks found, and the tables of its instances.
struct FileReport {
    CheckedConfig checked;
    std::optional<std::vector<MappingTable>> tables; // none when kovsim's logic does not serve the file
    // One list per table, under the same index as in tables; of use only while tables is set.
    std::vector<std::vector<std::string>> tableWarnings;
    int status = EXIT_OK;
};

// The mapping tables of every file as one report of tables alone, written
// whole or not at all; the message of one that could not be written.
std::optional<std::string> writeTablesReport(const std::string& path, const std::vector<FileReport>& reports)
{
    const std::string title = reports.size() == 1 ? reports.front().checked.path
                                                  : std::to_string(reports.size()) + " configurations";
    HtmlReport report(title, "mapping tables", 100, std::nullopt);
    for (const FileReport& file : reports) {
        for (std::size_t i = 0; file.tables && i < file.tables->size(); ++i) {
            const MappingTable& table = (*file.tables)[i];
            // Different files may use the same instance name, so with several files the path goes
            // in front, as in "a.json: pump".
            const std::string name = reports.size() == 1 ? table.instance : file.checked.path + ": " + table.instance;
            report.setTable(report.addInstance(name, {}, {}), table.segments);
        }
    }
    try {
        // checkCommand turns "-" away before this is called, so this stream is only a placeholder
        // and its text is never read.
        std::ostringstream unused;
        writeOutput(path, unused, [&](std::ostream& out) { report.write(out); });
        return std::nullopt;
    } catch (const OutputError& e) {
        return std::string("kovsim: cannot write report ") + e.what();
    } catch (const std::runtime_error& e) {
        return "kovsim: cannot write report " + path + ": " + e.what();
    }
}

// Checks one file and, if its instances could be made, reads their mapping tables and adds the
// tables' warnings to the file's diagnostics. The status is worked out last, because strict mode
// has to count those warnings too.
FileReport checkOne(const std::string& path, const CheckOptions& options, PluginCatalog& plugins)
{
    FileReport report;
    report.checked = checkConfigFile(path, plugins);
    CheckedConfig& checked = report.checked;
    if (checked.made) {
        try {
            report.tables = readMappingTables(*checked.config);
            for (std::size_t i = 0; report.tables && i < report.tables->size(); ++i) {
                // Tables and instances are matched by index alone, so the tables must come in the
                // order of the configuration's instances.
                const InstanceSpec& instance = checked.config->instances[i];
                std::vector<std::string> texts;
                for (const MappingWarning& warning : mappingWarningsByKey((*report.tables)[i])) {
                    const auto origins = instance.section.settingOrigins.find(warning.key);
                    // The warning points at the setting's key in the file; a setting without a
                    // recorded origin is reported at the instance's section instead.
                    const Origin origin =
                        origins != instance.section.settingOrigins.end() ? origins->second.key : instance.section.origin;
                    checked.diagnostics.add(diagnosticAt(Severity::WARNING, checked.path, origin, warning.text));
                    // The text is kept a second time so that writeTextReport can repeat it below
                    // the table it belongs to.
                    texts.push_back(warning.text);
                }
                report.tableWarnings.push_back(std::move(texts));
            }
        } catch (const SimulationError& e) {
            checked.failure = e.what();
            // One failure drops the tables of all the file's instances, so no writer shows an
            // incomplete set. Warnings already added to the diagnostics stay.
            report.tables.reset();
        }
    }
    report.status = checked.status;
    if (checked.failure) {
        report.status = std::max(report.status, EXIT_FAILED);
    }
    // With strict, a file whose only finding is one warning goes from EXIT_OK to EXIT_FAILED; a
    // higher status is left as it is.
    if (options.strict && checked.diagnostics.warnings() > 0) {
        report.status = std::max(report.status, EXIT_FAILED);
    }
    return report;
}

// Diagnostics go to `annotations` or `err`, a failure to `err`, and only the account of created
// instances and tables to `out`. It stops at the first stage the file did not reach, so `out` may
// stay empty, which the caller uses to place blank lines.
void writeTextReport(const FileReport& report, std::ostream& out, std::ostream& err, std::ostream& annotations,
                     bool github)
{
    const CheckedConfig& checked = report.checked;
    if (github) {
        writeGithubAnnotations(annotations, checked.diagnostics);
    } else {
        writeDiagnostics(err, checked.diagnostics);
    }
    if (checked.failure) {
        err << PROGRAM << ": " << *checked.failure << "\n";
        return;
    }
    if (!checked.made) {
        return;
    }
    const ConfigFile& config = *checked.config;
    const std::vector<std::string>& made = *checked.made;
    out << config.file << ": " << made.size() << (made.size() == 1 ? " instance" : " instances") << " of "
        << config.header.type << " " << config.header.version << " created";
    for (std::size_t i = 0; i < made.size(); ++i) {
        // A colon comes before the first name and commas before the others; with no instances the
        // line ends after "created".
        out << (i == 0 ? ": " : ", ") << made[i];
    }
    out << "\n";
    if (!report.tables) {
        out << "no mapping tables shown: kovsim reads them with its own logic, " << zorvik::Logic::TYPE << " "
            << zorvik::Logic::VERSION << ", which does not serve this configuration\n";
        return;
    }
    for (std::size_t i = 0; i < report.tables->size(); ++i) {
        const MappingTable& table = (*report.tables)[i];
        out << "\ninstance " << table.instance << ": mapping table\n";
        writeMappingTable(out, table);
        for (const std::string& warning : report.tableWarnings[i]) {
            out << "  warning: " << warning << "\n";
        }
    }
    const std::uint64_t count = checked.diagnostics.warnings();
    // Zero takes the plural: "no warnings", "1 warning", "2 warnings".
    out << "\n" << (count == 0 ? std::string("no") : std::to_string(count)) << (count == 1 ? " warning" : " warnings")
        << "\n";
}

// Every key is written whatever the outcome, with null for a part that was not reached, so a
// reader can tell instances that were never made from an empty list.
OrderedJson jsonReport(const FileReport& report)
{
    const CheckedConfig& checked = report.checked;
    OrderedJson json;
    json["file"] = checked.path;
    json["status"] = report.status;
    if (checked.config) {
        OrderedJson logic;
        logic["type"] = checked.config->header.type;
        logic["version"] = checked.config->header.version;
        logic["name"] = checked.config->header.name;
        json["logic"] = std::move(logic);
    } else {
        json["logic"] = nullptr;
    }
    if (checked.plugin) {
        OrderedJson plugin;
        plugin["path"] = checked.plugin->path;
        // Both branches are wrapped because the conditional operator needs one common type for a
        // text and null.
        plugin["logicType"] = checked.plugin->logicType ? OrderedJson(*checked.plugin->logicType) : OrderedJson(nullptr);
        plugin["logicVersion"] = checked.plugin->logicVersion;
        plugin["framework"] = checked.plugin->framework;
        json["plugin"] = std::move(plugin);
    } else {
        json["plugin"] = nullptr;
    }
    json["instances"] = checked.made ? OrderedJson(*checked.made) : OrderedJson(nullptr);
    if (report.tables) {
        OrderedJson tables = OrderedJson::array();
        for (const MappingTable& table : *report.tables) {
            tables.push_back(mappingTableJson(table));
        }
        json["tables"] = std::move(tables);
    } else {
        json["tables"] = nullptr;
    }
    json["errors"] = checked.diagnostics.errors();
    json["warnings"] = checked.diagnostics.warnings();
    json["notes"] = checked.diagnostics.notes();
    json["diagnostics"] = diagnosticsJson(checked.diagnostics);
    json["omittedDiagnostics"] = checked.diagnostics.omitted();
    json["failure"] = checked.failure ? OrderedJson(*checked.failure) : OrderedJson(nullptr);
    return json;
}

} // namespace

// Replaces each directory by the configuration files below it and keeps the order of the given
// paths. Duplicates stay: a file named directly and also found in a directory is listed twice.
std::vector<std::string> configurationFiles(const std::vector<std::string>& paths, Diagnostics& diagnostics)
{
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        std::error_code error;
        // A path that does not exist is no directory either, so it is passed on and left to the
        // check of the file itself.
        if (!fs::is_directory(path, error)) {
            files.push_back(path);
            continue;
        }
        std::vector<std::string> found;
        fs::recursive_directory_iterator it(path, fs::directory_options::none, error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (!name.empty() && name[0] == '.') {
                if (it->is_directory(error)) {
                    // Has to happen before the iterator moves on, or the search would descend into
                    // the hidden directory.
                    it.disable_recursion_pending();
                }
                continue;
            }
            // A directory whose name ends in ".json" is not listed as a file, but the search still
            // goes into it.
            if (isConfigurationName(name) && !it->is_directory(error)) {
                found.push_back(it->path().string());
            }
        }
        if (error) {
            Diagnostic d;
            d.file = path;
            d.message = "cannot search the directory: " + error.message();
            diagnostics.add(d);
            // The files found before the error are dropped, so a directory is taken completely or
            // not at all.
            continue;
        }
        if (found.empty()) {
            Diagnostic d;
            d.file = path;
            d.message = "no configuration files (*.json other than *.scenario.json) in this directory";
            diagnostics.add(d);
        }
        // Directory iteration has no defined order; sorting gives the same output on each run.
        // Only the files of this one path are sorted among themselves.
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

int checkCommand(const CheckOptions& options, std::ostream& out, std::ostream& err)
{
    if (options.report == "-") {
        throw UsageError("check: option --report: give a file name (the report does not go to standard output)");
    }
    Diagnostics searching;
    const std::vector<std::string> files = configurationFiles(options.configs, searching);
    // A problem in the search sets the starting status but does not stop the command: the files
    // that were found are still checked.
    int status = searching.errors() > 0 ? EXIT_USAGE : EXIT_OK;
    std::vector<FileReport> reports;
    // Each file gets the first plug-in that serves it; they are loaded once.
    PluginCatalog plugins(PluginSearch{options.plugins, options.pluginDirs});
    for (const std::string& file : files) {
        reports.push_back(checkOne(file, options, plugins));
        status = std::max(status, reports.back().status);
    }
    // The report is written before the results are printed so that its failure is already part of
    // the status the JSON shows. The message itself waits until after the results.
    std::optional<std::string> reportProblem;
    if (options.report) {
        reportProblem = writeTablesReport(*options.report, reports);
        status = std::max(status, reportProblem ? EXIT_FAILED : EXIT_OK);
    }

    if (options.format == OutputFormat::JSON) {
        OrderedJson json = jsonDocumentHead("check");
        json["strict"] = options.strict;
        json["diagnostics"] = diagnosticsJson(searching);
        OrderedJson list = OrderedJson::array();
        std::uint64_t errors = searching.errors();
        std::uint64_t warnings = 0;
        std::uint64_t notes = searching.notes();
        for (const FileReport& report : reports) {
            list.push_back(jsonReport(report));
            errors += report.checked.diagnostics.errors();
            warnings += report.checked.diagnostics.warnings();
            notes += report.checked.diagnostics.notes();
        }
        json["files"] = std::move(list);
        json["errors"] = errors;
        json["warnings"] = warnings;
        json["notes"] = notes;
        json["exitStatus"] = status;
        // Paths and messages may hold bytes that are not valid UTF-8; with this handler they are
        // replaced, where the default would throw and lose the whole document.
        out << json.dump(2, ' ', false, OrderedJson::error_handler_t::replace) << "\n";
        if (reportProblem) {
            // Sent to `err`, so that `out` holds nothing but the one JSON document.
            err << *reportProblem << "\n";
        }
        return status;
    }

    const bool github = options.format == OutputFormat::GITHUB;
    if (github) {
        writeGithubAnnotations(out, searching);
    } else {
        writeDiagnostics(err, searching);
    }
    std::size_t failed = 0;
    bool written = false;
    for (const FileReport& report : reports) {
        // The text is buffered to see whether there is any: a blank line goes only between reports
        // that printed something. If the second of three files prints nothing, one blank line
        // separates the first and the third. Annotations bypass the buffer and come before their
        // file's text.
        std::ostringstream text;
        writeTextReport(report, text, err, out, github);
        if (!text.str().empty()) {
            out << (written ? "\n" : "") << text.str();
            written = true;
        }
        // Any status other than EXIT_OK counts, so a file that strict mode rejects for a warning
        // is among the failed ones.
        failed += report.status == EXIT_OK ? 0 : 1;
    }
    if (reports.size() > 1) {
        out << "\n" << reports.size() << " files checked, " << (failed == 0 ? std::string("none") : std::to_string(failed))
            << " failed\n";
    }
    if (reportProblem) {
        err << *reportProblem << "\n";
    }
    return status;
}

} // namespace kovsim
