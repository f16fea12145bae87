/*
 * Supplies the input of a simulation run, from a scenario or from a recorded trace, behind one
 * interface. Before a cycle, changesBefore assigns the values due to host variables; after it,
 * checkAfter compares the resulting variables and alerts with what was expected, counts the
 * outcome in the totals and hands each result to the sink. The scenario input steps through
 * prepared lists by index, while the trace input reads row by row and queues recorded outputs
 * until the cycle has run. Both prepare steps have to come before the first cycle, and cycle times
 * must not go backwards.
 */
#include "kovsim/RunInput.hpp"

#include <exception>
#include <utility>
#include <vector>

#include "kovbase/Variant.hpp"
#include "kovbase/VariableValueSource.hpp"
#include "kovsim/ConfigAlerts.hpp"
#include "kovsim/FaultCollector.hpp"
#include "kovsim/HostSetup.hpp"
#include "kovsim/Spool.hpp"

namespace kovsim {

namespace {

// A trace's recorded values have no names of their own.
const std::string NO_NAME;

// The check of one expected value after a cycle; `got` only for a check not met.
bool checkValue(const kovbase::Variable& variable, const kovbase::Variant& expected, std::string& got)
{
    // Read once, so that the value compared is also the one shown in the message.
    const kovbase::Variant value = variable.get();
    if (value == expected) {
        return true;
    }
    // Turning the value into text can throw. The exception then becomes the text of `got`, so the
    // check counts as not met and the run goes on.
    try {
        got = kovbase::getVariantAsString(variable.getKovType(), value);
    } catch (const std::exception& e) {
        got = "no value (" + exceptionClassName(e) + ": " + e.what() + ")";
    }
    return false;
}

// ---------------------------------------------------------------------------

class ScenarioInput : public RunInput {
public:
    // Scenario and configuration are held by reference and pointed into by the checks, so both
    // must outlive this object.
    ScenarioInput(const Scenario& scenario, const ConfigFile& config, bool checks)
        : RunInput(scenario.file, scenario.cyclePeriodMs, scenario.durationMs, false), scenario_(scenario),
          config_(config), checks_(checks)
    {
        // Every expectation's alert, as the check before the run found it.
        for (const Expectation& e : scenario_.expectations) {
            // One entry for each expectation, so that targets_ and scenario_.expectations share
            // their indexes. An entry is also empty for an alert that could not be resolved;
            // alertCheck turns that into an error.
            targets_.push_back(e.alert ? resolveAlert(config_, *e.alert, e.instance).target : std::nullopt);
        }
    }

    std::vector<ExpectationLayout> expectations() const override
    {
        std::vector<ExpectationLayout> layout;
        // With checks off the layout stays empty, although expectationCount still gives the number
        // in the scenario.
        if (checks_) {
            for (std::size_t i = 0; i < scenario_.expectations.size(); ++i) {
                const Expectation& e = scenario_.expectations[i];
                ExpectationLayout item{e.origin, e.variable, e.value, e.timeMs, e.untilMs, e.name};
                if (const std::optional<AlertTarget>& target = targets_[i]) {
                    item.variable = target->description;
                    item.alert = e.alert;
                    // The largest std::size_t stands for "no instance", that is, a global alert.
                    item.alertInstance = target->instance.value_or(static_cast<std::size_t>(-1));
                }
                layout.push_back(std::move(item));
            }
        }
        return layout;
    }

    std::uint64_t expectationCount() const override { return scenario_.expectations.size(); }

    void prepareChanges(Simulation& simulation) override
    {
        for (const ScenarioChange& change : scenario_.changes) {
            // The run loop calls this before the instances are made, so a change can only name a
            // variable that the simulation knows by then.
            kovhost::HostVariable* variable = simulation.variable(change.variable);
            if (variable == nullptr) {
                throw errorAt(scenario_.file, change.variableOrigin,
                              "no host variable named " + quoteText(change.variable));
            }
            try {
                // Values are converted once, up front, so a bad one stops the run before its first
                // cycle. changes_ keeps the order of scenario_.changes, because changesBefore
                // takes the time from one and the value from the other at the same index.
                changes_.push_back(Change{variable, kovbase::getVariantFromString(variable->getKovType(), change.value)});
            } catch (const std::exception& e) {
                throw errorAt(scenario_.file, change.valueOrigin, exceptionClassName(e) + ": " + e.what());
            }
        }
    }

    void prepareChecks(Simulation& simulation) override
    {
        if (!checks_) {
            return;
        }
        // Expected values are read by the type of their variable, which for a
        // logic's own variable exists once the instances are made.
        for (std::size_t i = 0; i < scenario_.expectations.size(); ++i) {
            const Expectation& expectation = scenario_.expectations[i];
            if (expectation.alert) {
                // Every expectation adds exactly one check or throws, so a check's index is also
                // its place in the layout given to the sink.
                expectations_.push_back(alertCheck(i, simulation));
                continue;
            }
            const kovhost::HostVariable* variable = simulation.variable(expectation.variable);
            if (variable == nullptr) {
                throw errorAt(scenario_.file, expectation.variableOrigin,
                              "no variable named " + quoteText(expectation.variable) +
                                  " exists once the instances are made");
            }
            try {
                expectations_.push_back(Check{i, &expectation, variable,
                                              kovbase::getVariantFromString(variable->getKovType(), expectation.value)});
            } catch (const std::exception& e) {
                throw errorAt(scenario_.file, expectation.valueOrigin, exceptionClassName(e) + ": " + e.what());
            }
        }
    }

    void changesBefore(long long timeMs) override
    {
        // Changes are in time order, those of the same time in file order.
        while (nextChange_ < changes_.size() && scenario_.changes[nextChange_].timeMs <= timeMs) {
            // A change between two cycles takes effect at the later one: with a period of 100 ms,
            // a change at 250 is assigned before the cycle at 300. Of several due changes to one
            // variable, the last assigned is what the cycle sees.
            const Change& change = changes_[nextChange_++];
            change.variable->assign(change.value, kovbase::VVS_KOVPROTOCOL_INTERFACE);
        }
    }

    void checkAfter(long long timeMs, RunSink& sink, RunTotals& totals) override
    {
        // Moves the checks whose time has come to the active ones. The loop stops at the first
        // that is not due, so it relies on expectations being in time order. The pointers stay
        // valid because expectations_ no longer grows once prepareChecks is done.
        while (nextExpectation_ < expectations_.size() && expectations_[nextExpectation_].expectation->timeMs <= timeMs) {
            active_.push_back(&expectations_[nextExpectation_++]);
        }
        still_.clear();
        for (Check* check : active_) {
            // A check is dropped after its window only if it was made at least once. With cycles
            // every 100 ms, a window from 120 to 150 is still checked at 200; one from 100 to 250
            // is checked at 100 and 200 and dropped at 300.
            if (check->checked && timeMs > check->expectation->untilMs) {
                continue;
            }
            check->checked = true;
            CheckResult result;
            result.expectation = check->index;
            // The result points into the check and the scenario instead of copying their texts;
            // only `got` is its own string.
            result.origin = &check->expectation->origin;
            result.timeMs = timeMs;
            result.variable = &check->expectation->variable;
            result.expected = &check->expectation->value;
            result.name = &check->expectation->name;
            if (check->alert != nullptr) {
                result.variable = &check->description;
                result.alert = &*check->expectation->alert;
                result.alertInstance = check->instance;
                const bool active = check->alert->isActive();
                result.met = active == check->active;
                if (!result.met) {
                    result.got = active ? ALERT_ACTIVE : ALERT_INACTIVE;
                }
            } else {
                result.met = checkValue(*check->variable, check->value, result.got);
            }
            // Counts comparisons, not expectations: one with a window over three cycles adds
            // three.
            ++totals.checks;
            totals.mismatches += result.met ? 0 : 1;
            sink.checked(result);
            // A window that ends now or has already ended needs no further cycle, so the check is
            // not carried over.
            if (timeMs < check->expectation->untilMs) {
                still_.push_back(check);
            }
        }
        // Swapping keeps the memory of both lists for the next cycle.
        active_.swap(still_);
    }

private:
    // A scenario's change made ready to assign. Its time stays in scenario_.changes, at the same
    // index.
    struct Change {
        kovhost::HostVariable* variable;
        kovbase::Variant value;
    };
    // An expectation made ready to check: either `variable` and `value` are used, or, when `alert`
    // is set, the fields below it.
    struct Check {
        std::size_t index;
        const Expectation* expectation;
        const kovbase::Variable* variable;
        kovbase::Variant value;
        bool checked = false;
        // For an alert: its proxy, the state expected, what messages call it
        // and the instance whose own alert it is (null: a global one).
        const kovhost::AlertProxy* alert = nullptr;
        bool active = false;
        std::string description{};
        const std::string* instance = nullptr;
    };

    // The check of the expectation `i` of an alert. Throws FileError when
    // the alert is not the configuration's (the check before the run tells).
    Check alertCheck(std::size_t i, const Simulation& simulation) const
    {
        const Expectation& expectation = scenario_.expectations[i];
        const std::optional<AlertTarget>& target = targets_[i];
        if (!target) {
            // Only the target was kept by the constructor, so the alert is resolved again to get
            // the text of the problem.
            throw errorAt(scenario_.file, expectation.variableOrigin,
                          resolveAlert(config_, *expectation.alert, expectation.instance).problem);
        }
        Check check{i, &expectation, nullptr, kovbase::Variant(), false};
        if (target->instance) {
            // Points at the name inside the configuration, which is why config_ must stay
            // unchanged during the run.
            check.instance = &config_.instances[*target->instance].name;
        }
        check.alert = simulation.alert(*expectation.alert, check.instance ? std::optional<std::string>(*check.instance)
                                                                          : std::nullopt);
        if (check.alert == nullptr) {
            throw errorAt(scenario_.file, expectation.variableOrigin,
                          "the host has no proxy of the " + target->description);
        }
        // Any text other than ALERT_ACTIVE counts here as expecting the alert to be inactive.
        check.active = expectation.value == ALERT_ACTIVE;
        check.description = target->description;
        return check;
    }

    const Scenario& scenario_;
    const ConfigFile& config_;
    std::vector<std::optional<AlertTarget>> targets_; // per expectation; none for a variable's
    bool checks_;
    std::vector<Change> changes_;
    // The first change not yet assigned. It only moves forward, so a change is assigned once.
    std::size_t nextChange_ = 0;
    std::vector<Check> expectations_;
    std::size_t nextExpectation_ = 0;
    // Checks whose window is open, pointing into expectations_; still_ gathers those to keep for
    // the next cycle.
    std::vector<Check*> active_;
    std::vector<Check*> still_;
};

// ---------------------------------------------------------------------------

// The recorded values due after one cycle, in the order of their lines: held
// in memory, and beyond a limit (a cycle of a day over a log of 100 ms has
// hundreds of thousands) kept aside in a spool until the cycle has run.
class DueValues {
public:
    struct Value {
        std::size_t column = 0;
        std::string text;
        SourcePosition position;
    };

    void push(std::size_t column, const std::string& text, const SourcePosition& position)
    {
        // Slots of earlier cycles are reused: count_ says how many are in use, while values_ keeps
        // its size, so the strings in it can keep their memory. A new slot is added only when all
        // are taken.
        if (count_ < MEMORY) {
            if (count_ == values_.size()) {
                values_.emplace_back();
            }
            Value& value = values_[count_++];
            value.column = column;
            value.text = text;
            value.position = position;
            return;
        }
        // Reached from the 1025th value of a cycle on. count_ then stays at the limit until drain,
        // so all later values go to the spool as well and the order holds.
        if (!spill_) {
            spill_ = std::make_unique<Spool>(1);
        }
        // The fields must be written in the order in which drain reads them: column, line,
        // character, text.
        record_.clear();
        putVarint(record_, column);
        putVarint(record_, position.line);
        putVarint(record_, position.column);
        putText(record_, text);
        spill_->write(0, record_);
    }

    // Hands every value to `check`, in order, and forgets them.
    template <typename Check>
    void drain(Check check)
    {
        // Values in memory were pushed before those in the spool, so they go first.
        for (std::size_t i = 0; i < count_; ++i) {
            check(values_[i]);
        }
        count_ = 0;
        if (spill_) {
            Spool::Reader reader = spill_->read(0);
            Value value;
            std::uint64_t column = 0;
            std::uint64_t line = 0;
            std::uint64_t characters = 0;
            // One Value is refilled for every record, so `check` must not keep a pointer to it
            // after returning. The loop ends when no further record can be read.
            while (reader.varint(column) && reader.varint(line) && reader.varint(characters) && reader.text(value.text)) {
                value.column = static_cast<std::size_t>(column);
                value.position = SourcePosition{line, static_cast<std::size_t>(characters)};
                check(value);
            }
            // Dropping the spool lets the next cycle that passes the limit start with an empty
            // one.
            spill_.reset();
        }
    }

private:
    static constexpr std::size_t MEMORY = 1024;

    std::vector<Value> values_;
    std::size_t count_ = 0;
    std::unique_ptr<Spool> spill_;
    std::string record_;
};

class TraceInput : public RunInput {
public:
    TraceInput(TraceText& text, const ConfigFile& config, const TraceSummary& summary, bool checks)
        : RunInput(text.name(), summary.cyclePeriodMs, summary.durationMs, true), summary_(summary), config_(config),
          checks_(checks), faults_(nullptr), reader_(text, config, faults_, summary.mappings)
    {
        const std::vector<TraceHeaderColumn>& header = reader_.columns();
        columns_.resize(header.size());
        for (std::size_t c = 0; c < header.size(); ++c) {
            Column& column = columns_[c];
            // Points into the reader's own list of columns, which has to stay in place as long as
            // this object is used.
            column.header = &header[c];
            column.origin = Origin{header[c].variable, SourcePosition{}};
            // A column drives or is checked, never both. One that is not known does neither, and
            // with checks off the recorded outputs are passed over.
            column.drives = header[c].known && !header[c].output;
            column.checked = header[c].known && header[c].output && checks_;
            if (column.checked) {
                // Numbers the checked columns only, in the order expectations() lists them: for
                // input, output, input, output, the two outputs get 0 and 1.
                column.expectation = checkedColumns_++;
            }
        }
    }

    std::vector<ExpectationLayout> expectations() const override
    {
        std::vector<ExpectationLayout> layout;
        for (const Column& column : columns_) {
            if (column.checked) {
                // A column has no single expected value, so the value is left out and the time
                // spans the whole run. The run loop recognises recorded columns by that missing
                // value.
                ExpectationLayout item{column.header->origin, column.header->variable, std::nullopt, 0, durationMs(),
                                       std::string()};
                if (const std::optional<TraceAlertColumn>& alert = column.header->alert) {
                    item.variable = alert->target.description;
                    item.alert = alert->id;
                    item.alertInstance = alert->target.instance.value_or(static_cast<std::size_t>(-1));
                }
                layout.push_back(std::move(item));
            }
        }
        return layout;
    }

    // Counts recorded values, not columns, so it is usually far larger than the layout's list of
    // expectations.
    std::uint64_t expectationCount() const override { return summary_.recordedValues; }
    std::optional<WallClock> wallClock() const override { return summary_.wallClock; }

    void prepareChanges(Simulation& simulation) override { findVariables(simulation, false); }

    void prepareChecks(Simulation& simulation) override { findVariables(simulation, true); }

    void changesBefore(long long timeMs) override
    {
        // Takes every row up to this cycle, as a cycle can be longer than the interval of the log.
        // With rows every 100 ms and cycles every 300, the cycle at 300 takes the rows at 100, 200
        // and 300. A later row stays in row_ for a coming cycle.
        while (pending() && row_.atMs <= timeMs) {
            for (std::size_t c = 0; c < columns_.size(); ++c) {
                const TraceCell& cell = row_.cells[c];
                Column& column = columns_[c];
                if (cell.text.empty()) {
                    continue;
                }
                // An input not marked as changed is not assigned again. Recorded outputs below are
                // queued whether changed or not.
                if (column.drives && cell.changed) {
                    column.variable->assign(valueOf(column, cell.text, cell.position),
                                            kovbase::VVS_KOVPROTOCOL_INTERFACE);
                } else if (column.checked) {
                    // Queued rather than compared, since the cycle that has to produce the output
                    // has not run yet.
                    due_.push(c, cell.text, cell.position);
                }
            }
            // Marks the row as used, so that pending() reads the next one.
            hasRow_ = false;
        }
    }

    void checkAfter(long long timeMs, RunSink& sink, RunTotals& totals) override
    {
        due_.drain([&](const DueValues::Value& value) {
            Column& column = columns_[value.column];
            // Text is converted only when it differs from the column's last one, as recorded
            // outputs often repeat. Alerts skip this: they have no variable whose type could be
            // used and are compared by their text.
            if (column.alert == nullptr && (!column.hasExpected || column.expectedText != value.text)) {
                column.expected = valueOf(column, value.text, value.position);
                column.expectedText = value.text;
                column.hasExpected = true;
            }
            // The result holds only a pointer to the origin, so it is kept in the column. The
            // column's next value overwrites the position, so the sink has to use it during the
            // call.
            column.origin.position = value.position;
            CheckResult result;
            result.expectation = column.expectation;
            result.origin = &column.origin;
            result.timeMs = timeMs;
            result.variable = &column.header->variable;
            result.expected = &value.text;
            result.name = &NO_NAME;
            if (column.alert != nullptr) {
                // The reader gave the field as ALERT_ACTIVE or ALERT_INACTIVE.
                const std::optional<TraceAlertColumn>& alert = column.header->alert;
                result.variable = &alert->target.description;
                result.alert = &alert->id;
                result.alertInstance = column.instance;
                const bool active = column.alert->isActive();
                result.met = active == (value.text == ALERT_ACTIVE);
                if (!result.met) {
                    result.got = active ? ALERT_ACTIVE : ALERT_INACTIVE;
                }
            } else {
                result.met = checkValue(*column.variable, column.expected, result.got);
            }
            ++totals.checks;
            totals.mismatches += result.met ? 0 : 1;
            sink.checked(result);
        });
    }

    void finish() override
    {
        // pending() comes first because it tries to read one more row: it finds rows beyond the
        // last cycle, and otherwise leaves the line count final for the comparison, which catches
        // a trace that became shorter.
        if (pending() || reader_.lines() != summary_.lines) {
            throw FileError(file(), "changed while kovsim read it (" + std::to_string(summary_.lines) +
                                        " lines after the header when checked, " +
                                        std::to_string(reader_.lines()) + (pending() ? " and more" : "") +
                                        " when replayed); run kovsim again on a trace that is not being written");
        }
    }

    std::uint64_t bytesRead() const override { return reader_.bytesRead(); }
    std::optional<std::uint64_t> size() const override { return reader_.size(); }

private:
    // What the run needs to know of one trace column, at the same index as the cell in each row.
    struct Column {
        const TraceHeaderColumn* header = nullptr;
        bool drives = false;  // sets its host variable
        bool checked = false; // recorded output, checked
        std::size_t expectation = 0;
        kovhost::HostVariable* variable = nullptr;
        // For an alert column: the alert's proxy, and the instance whose own
        // alert it is (null: a global one).
        const kovhost::AlertProxy* alert = nullptr;
        const std::string* instance = nullptr;
        Origin origin; // of the value checked last: the variable's name and the field's place
        // The last expected value read, for the fields that repeat it.
        bool hasExpected = false;
        std::string expectedText;
        kovbase::Variant expected;
    };

    // Makes sure that row_ holds the next unused row, reading at most one ahead. After the end has
    // been met, the reader is not asked again, so repeated calls are harmless.
    bool pending()
    {
        if (!hasRow_ && !ended_) {
            hasRow_ = reader_.next(row_);
            ended_ = !hasRow_;
        }
        return hasRow_;
    }

    // Runs twice: before the instances are made for the driving columns, and afterwards for the
    // checked ones, whose variables or alerts may exist only then.
    void findVariables(Simulation& simulation, bool checked)
    {
        for (Column& column : columns_) {
            if (checked && column.checked && column.header->alert) {
                findAlert(simulation, column);
                continue;
            }
            if (checked ? column.checked : column.drives) {
                column.variable = simulation.variable(column.header->variable);
                if (column.variable == nullptr) {
                    throw errorAt(file(), column.header->origin,
                                  "no variable named " + quoteText(column.header->variable));
                }
            }
        }
    }

    // The proxy of the alert an alert column records, as the check before
    // the run found it.
    void findAlert(const Simulation& simulation, Column& column) const
    {
        const AlertTarget& target = column.header->alert->target;
        if (target.instance) {
            column.instance = &config_.instances[*target.instance].name;
        }
        column.alert = simulation.alert(column.header->alert->id, column.instance != nullptr
                                                                      ? std::optional<std::string>(*column.instance)
                                                                      : std::nullopt);
        if (column.alert == nullptr) {
            throw errorAt(file(), column.header->origin, "the host has no proxy of the " + target.description);
        }
    }

    // Needs column.variable, so findVariables must have run for the column. A text that does not
    // fit the type is reported at the place of its field.
    kovbase::Variant valueOf(const Column& column, const std::string& text, const SourcePosition& position) const
    {
        try {
            return kovbase::getVariantFromString(column.variable->getKovType(), text);
        } catch (const std::exception& e) {
            throw errorAt(file(), Origin{column.header->variable, position}, exceptionClassName(e) + ": " + e.what());
        }
    }

    TraceSummary summary_;
    const ConfigFile& config_;
    bool checks_;
    FaultCollector faults_; // without a sink: a fault now is thrown
    // Declared after faults_, which its constructor is given; members are built in the order of
    // declaration.
    TraceReader reader_;
    std::vector<Column> columns_;
    std::size_t checkedColumns_ = 0;
    TraceRow row_;
    bool hasRow_ = false;
    bool ended_ = false;
    DueValues due_;
};

} // namespace

std::unique_ptr<RunInput> scenarioInput(const Scenario& scenario, const ConfigFile& config, bool checks)
{
    return std::make_unique<ScenarioInput>(scenario, config, checks);
}

// The summary is copied, but the configuration is held by reference and must outlive the returned
// input.
std::unique_ptr<RunInput> traceInput(TraceText& text, const ConfigFile& config, const TraceSummary& summary,
                                     bool checks)
{
    return std::make_unique<TraceInput>(text, config, summary, checks);
}

} // namespace kovsim
