/*
 * Condenses simulation cycles into figures per output and into HTML reports, for a single run and
 * for an old and a new run side by side. Each sink first gets begin() with the layout, which fixes
 * the column positions, and then one cycle() call after another. The summary sinks feed a builder
 * per output and hand over their results at the end, which the text and JSON writers print and the
 * reports take through setSummaries(). Instances are matched by position throughout, so the
 * layout, the records and the summaries must keep the same order.
 */
#include "kovsim/ReportOutput.hpp"

#include <algorithm>
#include <array>

#include "kovsim/ConfigAlerts.hpp"
#include "kovsim/MappingTable.hpp"
#include "kovsim/SimulationError.hpp"
#include "kovsim/TraceOutput.hpp"

namespace kovsim {

namespace {

// Columns are recognised by key, not by the name shown to the reader. The prefix includes the dot,
// so a key such as "outputs" does not count as an output.
const char* const INPUT_KEY = "input.value";
const char* const OUTPUT_PREFIX = "output.";

// A duration as the tables write times: "12.3 s"; "-" for none.
std::string durationText(const std::optional<long long>& ms)
{
    return ms ? formatSeconds(*ms) + " s" : std::string("-");
}

std::string timeAtValueText(const OutputSummary& s)
{
    std::string text;
    for (const auto& [value, ms] : s.timeAtValueMs) {
        text += (text.empty() ? "" : ", ") + (value.empty() ? std::string("(none)") : value) + ": " +
                formatSeconds(ms) + " s";
    }
    return text.empty() ? std::string("-") : text;
}

// The figures of one output as label/text lines, in the order the text shows them.
std::vector<std::pair<std::string, std::string>> summaryLines(const OutputSummary& s)
{
    // The number and order of the lines do not depend on the figures; missing durations become "-"
    // instead of dropping a line. writeCompareSummaryText relies on this when it pairs old and new
    // lines by index.
    return {
        {"switches", std::to_string(s.switches)},
        {"shortest dwell", durationText(s.shortestDwellMs)},
        {"median dwell", durationText(s.medianDwellMs) + " (" + std::to_string(s.dwells) +
                             (s.dwells == 1 ? " whole dwell)" : " whole dwells)")},
        {"time at each value", timeAtValueText(s)},
        {"median delay", durationText(s.medianDelayMs) + " (" + std::to_string(s.delays) +
                             (s.delays == 1 ? " delay" : " delays") + ", longest " + durationText(s.longestDelayMs) +
                             ")"},
        {"failed cycles", std::to_string(s.failedCycles)},
        {"manual time", formatSeconds(s.manualMs) + " s"},
    };
}

// The key is written even without a value, as null, so a reader of the JSON finds the same fields
// for every output.
void optionalMs(JsonWriter& json, const char* key, const std::optional<long long>& ms)
{
    json.key(key);
    if (ms) {
        json.number(*ms);
    } else {
        json.null();
    }
}

// Whether the variable an instance binds to `key` is `variable`, reads it or writes it.
bool bindsVariable(const SectionSpec& section, const SectionSpec& global, const std::string& key,
                   const std::string& variable)
{
    // The instance's own section goes first; the global section is asked only if that yields
    // neither a definition nor a link. A binding in the section therefore hides a global one for
    // the same key, even if only the global one names the variable.
    Binding binding = bindingOf(section, key);
    if (binding.definition == nullptr && binding.link == nullptr) {
        binding = bindingOf(global, key);
    }
    if (binding.definition != nullptr) {
        return binding.definition->output == variable || binding.definition->name == variable ||
               binding.definition->input == variable;
    }
    if (binding.link != nullptr) {
        return binding.link->output == variable || binding.link->name == variable || binding.link->input == variable;
    }
    return false;
}

// Countdowns get a chart of their own, so that their scale does not squeeze the other values.
std::string chartOf(const TraceColumn& column)
{
    return column.countdown ? "remaining time" : "values";
}

// The shade of an instance's index-th alert, as the plot colours it.
std::string alertColour(std::size_t index)
{
    static const std::array<const char*, 4> COLOURS = {"rgba(214, 39, 40, 0.18)", "rgba(255, 127, 14, 0.18)",
                                                       "rgba(148, 103, 189, 0.18)", "rgba(23, 190, 207, 0.18)"};
    // The colours repeat after four alerts: index 5 gets COLOURS[1] again. Both reports take their
    // alert shades from here, so an alert with the same position among the alerts looks the same
    // in each.
    return COLOURS[index % COLOURS.size()];
}

} // namespace

// ---------------------------------------------------------------------------
// Summaries

std::optional<std::size_t> inputColumn(const std::vector<TraceColumn>& columns)
{
    // The first matching column wins. No match is a normal result, and callers then work without
    // an input.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].key == INPUT_KEY) {
            return i;
        }
    }
    return std::nullopt;
}

std::vector<std::size_t> outputColumns(const std::vector<TraceColumn>& columns)
{
    std::vector<std::size_t> outputs;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test: "output.a" passes, "x.output.a" does not.
        if (columns[i].key.rfind(OUTPUT_PREFIX, 0) == 0) {
            outputs.push_back(i);
        }
    }
    return outputs;
}

// outputs, names and builders run in parallel: entry k of each belongs to the same output. begin()
// fills them together, and they must stay equally long.
struct SummarySink::Instance {
    std::string name;
    std::optional<std::size_t> input;
    std::vector<std::size_t> outputs;
    std::vector<std::string> names;
    std::vector<TuningSummaryBuilder> builders;
};

// Constructor and destructor are defined here, below Instance, because creating and destroying the
// container of instances needs the complete type.
SummarySink::SummarySink() = default;
SummarySink::~SummarySink() = default;

// Starts afresh, so figures of an earlier run are dropped. The cycle period must be stored before
// the loop, since each builder is constructed with it.
void SummarySink::begin(const RunLayout& layout)
{
    cyclePeriodMs_ = layout.cyclePeriodMs;
    modes_ = layout.modes;
    // Guarantees an entry for every instance, so cycle() can index modes_ without a check;
    // instances the layout gives no mode get a null pointer.
    modes_.resize(layout.instances.size(), nullptr);
    instances_.clear();
    for (const InstanceLayout& layoutInstance : layout.instances) {
        Instance instance;
        instance.name = layoutInstance.name;
        instance.input = inputColumn(layoutInstance.columns);
        instance.outputs = outputColumns(layoutInstance.columns);
        for (const std::size_t column : instance.outputs) {
            instance.names.push_back(layoutInstance.columns[column].name);
            instance.builders.emplace_back(cyclePeriodMs_);
        }
        instances_.push_back(std::move(instance));
    }
}

// Passes one cycle to the builders of every instance. Input, failure and manual mode belong to the
// instance, so they are looked up once and shared by all its outputs.
void SummarySink::cycle(const CycleView& cycle)
{
    // Stands in for the input value of an instance that has no input column.
    static const std::optional<std::string> NONE;
    for (std::size_t i = 0; i < instances_.size() && i < cycle.records->size(); ++i) {
        Instance& instance = instances_[i];
        if (instance.builders.empty()) {
            continue;
        }
        const CycleRecord& record = (*cycle.records)[i];
        const std::optional<std::string>& input = instance.input ? valueAt(record, *instance.input) : NONE;
        const bool failed = record.failure.has_value();
        const bool manual = manualMode(modes_[i]);
        for (std::size_t k = 0; k < instance.builders.size(); ++k) {
            instance.builders[k].add(cycle.timeMs, input, valueAt(record, instance.outputs[k]), failed, manual);
        }
    }
}

// An instance without outputs still yields an entry with an empty list. Leaving it out would shift
// the later entries, and RunReport::setSummaries() pairs them with its instances by position.
std::vector<InstanceSummary> SummarySink::summaries() const
{
    std::vector<InstanceSummary> result;
    for (const Instance& instance : instances_) {
        InstanceSummary summary{instance.name, {}};
        for (std::size_t k = 0; k < instance.builders.size(); ++k) {
            summary.outputs.emplace_back(instance.names[k], instance.builders[k].summary());
        }
        result.push_back(std::move(summary));
    }
    return result;
}

// One run's half of a compared instance. As in SummarySink::Instance, entry k of outputs, names
// and builders belongs to one output; the positions differ between the sides because each run's
// record has its own column order.
struct CompareSummarySink::Side {
    std::string name;
    const kovbase::Variable* mode = nullptr; // selects the side's manual mode
    std::optional<std::size_t> input; // in the side's record
    std::vector<std::size_t> outputs; // in the side's record
    std::vector<std::string> names;
    std::vector<TuningSummaryBuilder> builders;
};

CompareSummarySink::CompareSummarySink(long long cyclePeriodMs) : cyclePeriodMs_(cyclePeriodMs) {}
CompareSummarySink::~CompareSummarySink() = default;

// Input and outputs are found once in the shared column list and then translated for each side:
// shared column 2 may sit at position 5 of the old record and at position 3 of the new one. Both
// sides thus get the same outputs in the same order, which CompareReport::setSummaries() needs to
// pair them.
void CompareSummarySink::begin(const CompareLayout& layout)
{
    old_.clear();
    new_.clear();
    for (const ComparedInstance& compared : layout.instances) {
        Side oldSide;
        Side newSide;
        oldSide.name = newSide.name = compared.name;
        oldSide.mode = compared.oldMode;
        newSide.mode = compared.newMode;
        if (const std::optional<std::size_t> input = inputColumn(compared.columns)) {
            oldSide.input = compared.oldColumn[*input];
            newSide.input = compared.newColumn[*input];
        }
        for (const std::size_t column : outputColumns(compared.columns)) {
            for (Side* side : {&oldSide, &newSide}) {
                side->outputs.push_back(side == &oldSide ? compared.oldColumn[column] : compared.newColumn[column]);
                side->names.push_back(compared.columns[column].name);
                side->builders.emplace_back(cyclePeriodMs_);
            }
        }
        old_.push_back(std::move(oldSide));
        new_.push_back(std::move(newSide));
    }
}

// Handles one instance per call, unlike SummarySink::cycle(). Each side is judged by its own
// record and its own mode variable, so one run may be failed or manual while the other is not. An
// instance index outside the layout makes at() throw.
void CompareSummarySink::cycle(const ComparedCycle& cycle)
{
    static const std::optional<std::string> NONE;
    for (const bool isOld : {true, false}) {
        Side& side = (isOld ? old_ : new_).at(cycle.instance);
        const CycleRecord& record = isOld ? *cycle.oldRecord : *cycle.newRecord;
        const std::optional<std::string>& input = side.input ? valueAt(record, *side.input) : NONE;
        const bool manual = manualMode(side.mode);
        for (std::size_t k = 0; k < side.builders.size(); ++k) {
            side.builders[k].add(cycle.timeMs, input, valueAt(record, side.outputs[k]), record.failure.has_value(),
                                 manual);
        }
    }
}

std::vector<InstanceSummary> CompareSummarySink::oldSummaries() const
{
    std::vector<InstanceSummary> result;
    for (const Side& side : old_) {
        InstanceSummary summary{side.name, {}};
        for (std::size_t k = 0; k < side.builders.size(); ++k) {
            summary.outputs.emplace_back(side.names[k], side.builders[k].summary());
        }
        result.push_back(std::move(summary));
    }
    return result;
}

// Same order of instances and outputs as oldSummaries(), since begin() fills both sides in one
// loop.
std::vector<InstanceSummary> CompareSummarySink::newSummaries() const
{
    std::vector<InstanceSummary> result;
    for (const Side& side : new_) {
        InstanceSummary summary{side.name, {}};
        for (std::size_t k = 0; k < side.builders.size(); ++k) {
            summary.outputs.emplace_back(side.names[k], side.builders[k].summary());
        }
        result.push_back(std::move(summary));
    }
    return result;
}

// The instance's name is not printed; a caller that writes several instances has to tell them
// apart itself.
void writeSummaryText(std::ostream& out, const InstanceSummary& summary)
{
    for (const auto& [output, figures] : summary.outputs) {
        out << "summary of " << output << ":\n";
        for (const auto& [label, text] : summaryLines(figures)) {
            out << "  " << label << ": " << text << "\n";
        }
    }
}

// Compares the outputs that both summaries contain, matched by name and listed in the old
// summary's order. An output found on one side only is left out.
void writeCompareSummaryText(std::ostream& out, const InstanceSummary& oldSummary, const InstanceSummary& newSummary)
{
    for (const auto& entry : oldSummary.outputs) {
        const std::string& output = entry.first;
        const OutputSummary& oldFigures = entry.second;
        const auto other = std::find_if(newSummary.outputs.begin(), newSummary.outputs.end(),
                                        [&output](const auto& candidate) { return candidate.first == output; });
        if (other == newSummary.outputs.end()) {
            continue;
        }
        const auto oldLines = summaryLines(oldFigures);
        const auto newLines = summaryLines(other->second);
        std::size_t labelWidth = 0;
        // Starts at the width of the heading "old", so the heading fits whatever the figures are.
        std::size_t oldWidth = 3;
        for (std::size_t i = 0; i < oldLines.size(); ++i) {
            labelWidth = std::max(labelWidth, oldLines[i].first.size());
            oldWidth = std::max(oldWidth, oldLines[i].second.size());
        }
        const auto pad = [](const std::string& text, std::size_t width) {
            // A text longer than the width is returned whole. The comparison also keeps the
            // unsigned subtraction from wrapping round to a huge count.
            return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
        };
        out << "summary of " << output << ":\n";
        // The blank label cell puts the headings above their columns: two spaces, the label width,
        // two spaces, then "old", and "new" after the old width and two more. The last column
        // needs no padding.
        out << "  " << pad("", labelWidth) << "  " << pad("old", oldWidth) << "  new\n";
        for (std::size_t i = 0; i < oldLines.size(); ++i) {
            out << "  " << pad(oldLines[i].first, labelWidth) << "  " << pad(oldLines[i].second, oldWidth) << "  "
                << newLines[i].second << "\n";
        }
    }
}

// Writes one object keyed by output name. Durations stay in whole milliseconds, and the shortest
// delay is included, which the text form does not show.
void writeSummaryJson(JsonWriter& json, const InstanceSummary& summary)
{
    json.beginObject();
    for (const auto& [output, s] : summary.outputs) {
        json.key(output);
        json.beginObject();
        json.key("switches");
        json.number(s.switches);
        json.key("dwells");
        json.number(s.dwells);
        optionalMs(json, "shortestDwellMs", s.shortestDwellMs);
        optionalMs(json, "medianDwellMs", s.medianDwellMs);
        json.key("timeAtValueMs");
        // Values go into an array of value/ms objects instead of becoming keys. An empty value
        // stays an empty string here, whereas the text form writes "(none)".
        json.beginArray();
        for (const auto& [value, ms] : s.timeAtValueMs) {
            json.beginObject();
            json.key("value");
            json.string(value);
            json.key("ms");
            json.number(ms);
            json.end();
        }
        json.end();
        json.key("delays");
        json.number(s.delays);
        optionalMs(json, "shortestDelayMs", s.shortestDelayMs);
        optionalMs(json, "medianDelayMs", s.medianDelayMs);
        optionalMs(json, "longestDelayMs", s.longestDelayMs);
        json.key("failedCycles");
        json.number(s.failedCycles);
        json.key("manualMs");
        json.number(s.manualMs);
        json.end();
    }
    json.end();
}

// ---------------------------------------------------------------------------
// The report of a run

struct RunReport::Instance {
    std::size_t index = 0; // in the report
    std::vector<std::optional<std::string>> values; // the columns', then the recorded series'
    std::vector<std::size_t> columns;               // the record's column of each column's series
    std::vector<std::size_t> alerts;                // the alert columns, each a flag after the run's
    std::vector<bool> flags;                        // failed, manual, then each alert's: active
    std::optional<CycleFailure> lastFailure;        // of the previous cycle
};

// The default instance is the largest std::size_t, which fails every "less than instances_.size()"
// test and so marks an expectation without a recorded series.
struct RunReport::Recorded {
    std::size_t instance = static_cast<std::size_t>(-1);
    std::size_t slot = 0; // in the instance's values
};

// The HtmlReport itself is created in begin(), because the cycle period comes with the layout.
// setSummaries() and write() therefore need a begin() before them.
RunReport::RunReport(const ConfigFile& config, const std::string& description, std::optional<WallClock> wallClock)
    : config_(config), description_(description), wallClock_(wallClock)
{
}

RunReport::~RunReport() = default;

void RunReport::begin(const RunLayout& layout)
{
    layout_ = layout;
    layout_.modes.resize(layout.instances.size(), nullptr);
    report_ = std::make_unique<HtmlReport>(config_.file, description_, layout.cyclePeriodMs, wallClock_);
    recorded_.assign(layout.expectations.size(), Recorded{});
    // Three states: -1 not checked yet, 0 missed at least once, 1 met at every check so far.
    expectationMet_.assign(layout.expectations.size(), -1);
    // Expectations that match no instance below keep index 0, so their events and marks land on
    // the first instance.
    expectationInstance_.assign(layout.expectations.size(), 0);
    instances_.clear();
    for (std::size_t i = 0; i < layout.instances.size(); ++i) {
        const InstanceLayout& layoutInstance = layout.instances[i];
        // An instance beyond those in the configuration is looked up in the global section
        // instead.
        const SectionSpec* section = i < config_.instances.size() ? &config_.instances[i].section : &config_.global;
        Instance instance;
        std::vector<HtmlReport::SeriesLayout> series;
        // An alert is no series but a flag, shaded while it is active.
        std::vector<HtmlReport::FlagLayout> flags = HtmlReport::runFlags();
        for (std::size_t c = 0; c < layoutInstance.columns.size(); ++c) {
            const TraceColumn& column = layoutInstance.columns[c];
            if (column.isAlert()) {
                instance.alerts.push_back(c);
                // The alert was pushed just before, so size() - 1 is its index among this
                // instance's alerts; the first one gets colour 0.
                flags.push_back(HtmlReport::FlagLayout{column.name, true, alertColour(instance.alerts.size() - 1)});
                continue;
            }
            instance.columns.push_back(c);
            series.push_back(HtmlReport::SeriesLayout{column.name, column.unit, chartOf(column), false});
        }
        // Runs after the column loop so that recorded series follow all plotted columns. With
        // three plotted columns and two recorded ones, the recorded slots are 3 and 4, and cycle()
        // can refresh slots 0 to 2 without touching them.
        for (std::size_t e = 0; e < layout.expectations.size(); ++e) {
            const ExpectationLayout& expectation = layout.expectations[e];
            for (std::size_t c = 0; c < layoutInstance.columns.size(); ++c) {
                const TraceColumn& column = layoutInstance.columns[c];
                if (expectation.recordsInstance == i && expectation.recordsColumn == c) {
                    // The slot must be taken before the push, while series.size() is still the
                    // index the new series will get.
                    recorded_[e] = Recorded{i, series.size()};
                    series.push_back(HtmlReport::SeriesLayout{column.name + " (recorded)", column.unit,
                                                            chartOf(column), true});
                }
                // Ties a plain variable to the instance that binds it, so that a mismatch is
                // listed with that instance. Alerts are excluded here and assigned by
                // alertInstance below.
                if (!column.isAlert() && !expectation.alert &&
                    bindsVariable(*section, config_.global, column.key, expectation.variable)) {
                    expectationInstance_[e] = i;
                }
            }
            if (recorded_[e].instance == i || (expectation.alert && expectation.alertInstance == i)) {
                expectationInstance_[e] = i;
            }
        }
        instance.index = report_->addInstance(layoutInstance.name, series, flags);
        // Both vectors take their size from what was announced to the report, recorded series
        // included. All flags start as false, which makes an alert active in the very first cycle
        // count as raised.
        instance.values.assign(series.size(), std::nullopt);
        instance.flags.assign(flags.size(), false);
        instances_.push_back(std::move(instance));
    }
    // The instances exist in the report by now, so the tables are attached to them and none are
    // added. It must stay after the loop.
    addMappingTables(*report_, config_, false);
}

// Hands the held cycle to the report. A cycle is held back because its checks arrive after cycle()
// and may still change the recorded values; without the delay they would appear one cycle late.
// Calling this with nothing pending does nothing.
void RunReport::flushCycle()
{
    if (!pending_) {
        return;
    }
    for (Instance& instance : instances_) {
        report_->addCycle(instance.index, instance.values, instance.flags);
    }
    pending_ = false;
}

void RunReport::cycle(const CycleView& cycle)
{
    // Must come first: the code below overwrites the values and flags that the previous cycle
    // still needs.
    flushCycle();
    for (std::size_t i = 0; i < instances_.size() && i < cycle.records->size(); ++i) {
        Instance& instance = instances_[i];
        const CycleRecord& record = (*cycle.records)[i];
        // Covers the columns' slots only. The recorded slots behind them keep their last value
        // until checked() sets another.
        for (std::size_t k = 0; k < instance.columns.size(); ++k) {
            instance.values[k] = valueAt(record, instance.columns[k]);
        }
        instance.flags[0] = record.failure.has_value();
        instance.flags[1] = manualMode(layout_.modes[i]);
        // Each alert raised or cleared is listed, and shaded while active.
        for (std::size_t a = 0; a < instance.alerts.size(); ++a) {
            const std::optional<std::string>& text = valueAt(record, instance.alerts[a]);
            const bool active = text && *text == ALERT_ACTIVE;
            // The flag still holds the previous cycle's state, so a difference is a change. Alert
            // a sits at 2 + a, behind the failed and manual flags.
            if (active != instance.flags[2 + a]) {
                report_->addEvent(instance.index, cycle.timeMs, HtmlReport::EventKind::ALERT,
                                  layout_.instances[i].columns[instance.alerts[a]].name +
                                      (active ? " raised" : " cleared"));
            }
            instance.flags[2 + a] = active;
        }
        // A failure is listed where it starts or its text changes; each failed cycle is marked.
        if (!(record.failure == instance.lastFailure)) {
            if (record.failure) {
                report_->addEvent(instance.index, cycle.timeMs, true, failureText(*record.failure));
            }
            instance.lastFailure = record.failure;
        }
    }
    pending_ = true;
    pendingMs_ = cycle.timeMs;
}

// Applies one check to the cycle being held. Results for an expectation index unknown to the
// layout are ignored.
void RunReport::checked(const CheckResult& result)
{
    const std::size_t e = result.expectation;
    if (e >= recorded_.size()) {
        return;
    }
    const Recorded& recorded = recorded_[e];
    if (recorded.instance < instances_.size()) {
        // The recorded value of the line holds until the next line's.
        instances_[recorded.instance].values[recorded.slot] = *result.expected;
    }
    // A miss is final: from -1 a met check gives 1, a later miss gives 0, and further met checks
    // leave it at 0.
    expectationMet_[e] = (expectationMet_[e] != 0 && result.met) ? 1 : 0;
    if (!result.met) {
        const std::size_t instance = expectationInstance_[e] < instances_.size() ? expectationInstance_[e] : 0;
        if (instance < instances_.size()) {
            report_->addEvent(instances_[instance].index, result.timeMs, false,
                              mismatchMessage(layout_.inputFile, *result.origin, result.timeMs, *result.variable,
                                              *result.expected, result.got));
        }
    }
}

// Releases the last cycle, which no further cycle() would flush. Then it marks the expectations
// that carry a value and were checked at least once; those the run never reached stay at -1 and
// are left out.
void RunReport::end(const RunTotals&)
{
    flushCycle();
    for (std::size_t e = 0; e < layout_.expectations.size(); ++e) {
        const ExpectationLayout& expectation = layout_.expectations[e];
        if (!expectation.value || expectationMet_[e] < 0 || instances_.empty()) {
            continue;
        }
        const std::size_t instance = expectationInstance_[e] < instances_.size() ? expectationInstance_[e] : 0;
        report_->addExpectation(instances_[instance].index, expectation.timeMs,
                                expectation.variable + " = " + *expectation.value, expectationMet_[e] == 1);
    }
}

// Summaries are paired with instances by position, as SummarySink::summaries() returns them;
// surplus entries on either side are ignored.
void RunReport::setSummaries(const std::vector<InstanceSummary>& summaries)
{
    for (std::size_t i = 0; i < summaries.size() && i < instances_.size(); ++i) {
        report_->setSummary(instances_[i].index, summaries[i].outputs);
    }
}

// Belongs after end(), since until then the last cycle is still held back and would be absent from
// the page.
void RunReport::write(std::ostream& out)
{
    report_->write(out);
}

// ---------------------------------------------------------------------------
// The report of a comparison

namespace {

// The order is fixed: cycle() writes "runs differ" to flag 0 and "failed cycle" to flag 1, and the
// alert pairs start at 2. A flag added here shifts those indexes.
std::vector<HtmlReport::FlagLayout> compareFlags()
{
    return {HtmlReport::FlagLayout{"runs differ", true, "rgba(160, 0, 200, 0.15)"},
            HtmlReport::FlagLayout{"failed cycle", false, "rgba(200, 0, 0, 0.8)"}};
}

std::string optionalText(const std::optional<std::string>& text)
{
    return text ? *text : std::string("-");
}

} // namespace

CompareReport::CompareReport(const std::string& title, const std::string& description, long long cyclePeriodMs,
                             std::optional<WallClock> wallClock)
    : report_(title, description, cyclePeriodMs, wallClock)
{
}

CompareReport::~CompareReport() = default;

// Records for each instance which columns are drawn as series and which are alerts, both as
// positions in the shared column list. Instances are added in layout order, because cycle() and
// setSummaries() use the layout's index as the report's index.
void CompareReport::begin(const CompareLayout& layout)
{
    layout_ = layout;
    differed_.assign(layout.instances.size(), false);
    drawn_.assign(layout.instances.size(), {});
    alerts_.assign(layout.instances.size(), {});
    for (std::size_t i = 0; i < layout.instances.size(); ++i) {
        const ComparedInstance& instance = layout.instances[i];
        std::vector<HtmlReport::SeriesLayout> series;
        std::vector<HtmlReport::FlagLayout> flags = compareFlags();
        for (std::size_t k = 0; k < instance.columns.size(); ++k) {
            const TraceColumn& column = instance.columns[k];
            if (column.isAlert()) {
                // Shaded while active, as a run's report shades it, each run over its own half.
                const std::string colour = alertColour(alerts_[i].size());
                alerts_[i].push_back(k);
                flags.push_back(HtmlReport::FlagLayout{column.name + " (old)", true, colour,
                                                       HtmlReport::FlagLayout::Band::UPPER});
                flags.push_back(HtmlReport::FlagLayout{column.name + " (new)", true, colour,
                                                       HtmlReport::FlagLayout::Band::LOWER});
                continue;
            }
            drawn_[i].push_back(k);
            // Old comes directly before new for every drawn column; cycle() fills numbers_ in the
            // same alternation.
            series.push_back(HtmlReport::SeriesLayout{column.name + " (old)", column.unit, chartOf(column), false});
            series.push_back(HtmlReport::SeriesLayout{column.name + " (new)", column.unit, chartOf(column), false});
        }
        report_.addInstance(instance.name, series, flags);
    }
}

void CompareReport::cycle(const ComparedCycle& cycle)
{
    const ComparedInstance& instance = layout_.instances.at(cycle.instance);
    // Two slots per column, old at 2k and new at 2k + 1. The buffer is shared by all instances, so
    // it is resized on each call, and the loop then overwrites every slot.
    values_.resize(instance.columns.size() * 2);
    for (std::size_t k = 0; k < instance.columns.size(); ++k) {
        values_[2 * k] = valueAt(*cycle.oldRecord, instance.oldColumn[k]);
        values_[2 * k + 1] = valueAt(*cycle.newRecord, instance.newColumn[k]);
    }
    const std::vector<std::size_t>& drawn = drawn_[cycle.instance];
    numbers_.resize(drawn.size() * 2);
    for (std::size_t d = 0; d < drawn.size(); ++d) {
        // Picks the drawn columns out of values_. With columns 0 and 2 drawn and column 1 an
        // alert, numbers_ gets values_ 0, 1, 4 and 5, while the alert's flags 2 and 3 come from
        // values_ 2 and 3.
        numbers_[2 * d] = values_[2 * drawn[d]];
        numbers_[2 * d + 1] = values_[2 * drawn[d] + 1];
    }
    const std::vector<std::size_t>& alerts = alerts_[cycle.instance];
    flags_.resize(2 + alerts.size() * 2);
    flags_[0] = cycle.differs;
    // A failure in either run marks the cycle; the flag does not tell which run it was.
    flags_[1] = cycle.oldRecord->failure.has_value() || cycle.newRecord->failure.has_value();
    for (std::size_t a = 0; a < alerts.size(); ++a) {
        const std::optional<std::string>& oldText = values_[2 * alerts[a]];
        const std::optional<std::string>& newText = values_[2 * alerts[a] + 1];
        flags_[2 + 2 * a] = oldText && *oldText == ALERT_ACTIVE;
        flags_[3 + 2 * a] = newText && *newText == ALERT_ACTIVE;
    }
    report_.addCycle(cycle.instance, numbers_, flags_);
    // A stretch of differences is listed where it starts, with what differs then.
    if (cycle.differs && !differed_[cycle.instance]) {
        std::string text;
        for (std::size_t k = 0; k < instance.columns.size(); ++k) {
            // The list of differing columns may be null or shorter than the columns; a column it
            // does not cover is not named.
            if (cycle.columnsDiffer != nullptr && k < cycle.columnsDiffer->size() && (*cycle.columnsDiffer)[k]) {
                text += (text.empty() ? "" : "; ") + instance.columns[k].name + ": old " +
                        optionalText(values_[2 * k]) + ", new " + optionalText(values_[2 * k + 1]);
            }
        }
        if (cycle.failureDiffers) {
            // The explicit std::string is needed because two character literals cannot be joined
            // with +.
            text += (text.empty() ? "" : "; ") + std::string("failure: old ") +
                    (cycle.oldRecord->failure ? failureText(*cycle.oldRecord->failure) : std::string("-")) +
                    ", new " + (cycle.newRecord->failure ? failureText(*cycle.newRecord->failure) : std::string("-"));
        }
        report_.addEvent(cycle.instance, cycle.timeMs, HtmlReport::EventKind::DIFFERENCE, "the runs differ: " + text);
    }
    // Updated on every cycle, so that a stretch yields one event and the next stretch another:
    // same, differ, differ, same, differ gives events at the second and the fifth cycle.
    differed_[cycle.instance] = cycle.differs;
}

void CompareReport::setSummaries(const std::vector<InstanceSummary>& oldSummaries,
                                 const std::vector<InstanceSummary>& newSummaries)
{
    // Old and new outputs are paired by position and alternate in the table, so both lists must
    // come from the same layout, as CompareSummarySink builds them. Whatever one side has in
    // excess is dropped.
    for (std::size_t i = 0; i < oldSummaries.size() && i < newSummaries.size(); ++i) {
        std::vector<std::pair<std::string, OutputSummary>> both;
        for (std::size_t k = 0; k < oldSummaries[i].outputs.size() && k < newSummaries[i].outputs.size(); ++k) {
            both.emplace_back(oldSummaries[i].outputs[k].first + " (old)", oldSummaries[i].outputs[k].second);
            both.emplace_back(newSummaries[i].outputs[k].first + " (new)", newSummaries[i].outputs[k].second);
        }
        report_.setSummary(i, both);
    }
}

void CompareReport::write(std::ostream& out)
{
    report_.write(out);
}

// ---------------------------------------------------------------------------
// Mapping tables

void addMappingTables(HtmlReport& report, const ConfigFile& config, bool addInstances)
{
    // Attaches the configuration's mapping tables to the report, and leaves the report untouched
    // if there are none or they cannot be read.
    std::optional<std::vector<MappingTable>> tables;
    try {
        tables = readMappingTables(config);
    } catch (const SimulationError&) {
        return; // the run or check tells of the library's refusal itself
    }
    if (!tables) {
        return;
    }
    for (std::size_t i = 0; i < tables->size(); ++i) {
        // With addInstances, each table gets a new instance without series or flags, for a report
        // that holds no run. Otherwise table i goes to instance i, so the instances must already
        // have been added in the order of the tables.
        const std::size_t index = addInstances ? report.addInstance((*tables)[i].instance, {}, {}) : i;
        report.setTable(index, (*tables)[i].segments);
    }
}

} // namespace kovsim
