/*
 * Turns a stream of compared cycles into counts, text tables, CSV and plot panels. Each writer is
 * a CompareSink: begin sizes its state to the layout, cycle tallies or stores one instance's
 * cycle, and the output is completed once all cycles are in. What a table or plot shows depends on
 * which columns differed anywhere in the run, so those two hold back their data until then, the
 * table in a spool. compareTraces builds a comparison from traces in memory, and feed replays it
 * through the same writers, so both routes share their formatting.
 */
#include "kovsim/Comparison.hpp"

#include <algorithm>

#include "kovsim/RecordSpool.hpp"

namespace kovsim {

namespace {

const char* const ABSENT = "-";

std::string valueText(const std::optional<std::string>& value)
{
    // An absent value becomes a dash, which keeps it apart from a value that is present but empty.
    return value ? *value : std::string(ABSENT);
}

std::string failureCell(const std::optional<CycleFailure>& failure)
{
    // No failure gives an empty text: the CSV writes it as an empty field, while the table
    // replaces it with a dash.
    return failure ? failureText(*failure) : std::string();
}

// The texts of one shown row: a cell per table column.
void rowCells(const ComparedInstance& c, const DifferenceCount& count, const CycleRecord& o, const CycleRecord& n,
              std::vector<std::string>& cells)
{
    cells.clear();
    // The order of cells must match the headings built in CompareTableWriter::write: time, the
    // columns, then the failures.
    cells.push_back(formatSeconds(o.timeMs));
    for (std::size_t k = 0; k < c.columns.size(); ++k) {
        cells.push_back(valueText(valueAt(o, c.oldColumn[k])));
        // A column gets a second cell if it differed in any cycle, not just in this one, so that
        // all rows have the same number of cells. Where it never differed, the old value stands
        // for both sides.
        if (count.columnDiffers[k]) {
            cells.push_back(valueText(valueAt(n, c.newColumn[k])));
        }
    }
    if (count.failureDiffers) {
        cells.push_back(failureCell(o.failure).empty() ? ABSENT : failureCell(o.failure));
        cells.push_back(failureCell(n.failure).empty() ? ABSENT : failureCell(n.failure));
    }
}

// A differing cycle as the table's spool keeps it.
struct SpooledCycle {
    // Position of the cycle in the run; a jump in it reveals that equal cycles, which are not
    // spooled, lay between.
    std::uint64_t index = 0;
    CycleRecord oldRecord;
    CycleRecord newRecord;
};

bool readCycle(Spool::Reader& reader, SpooledCycle& cycle)
{
    // Reads in exactly the order in which CompareTableWriter::cycle puts the parts. A failed read
    // counts as the end of the stream.
    return reader.varint(cycle.index) && getRecord(reader, cycle.oldRecord) && getRecord(reader, cycle.newRecord);
}

// The shown rows of one instance's table, in order, with a cycle of lookahead:
// the last cycle of a stretch of differing cycles is always shown.
class ShownRows {
public:
    // The count must already cover the whole run, because it decides which columns get two cells.
    // Instance and count are kept by reference and have to outlive this object.
    ShownRows(Spool::Reader reader, const ComparedInstance& instance, const DifferenceCount& count, bool allRows)
        : reader_(std::move(reader)), instance_(instance), count_(count), allRows_(allRows)
    {
        // Loads the lookahead, so that next can tell whether a successor exists before it judges
        // the first row.
        hasNext_ = readCycle(reader_, next_);
    }

    // The next shown row's cells; false after the last.
    bool next(std::vector<std::string>& cells)
    {
        while (hasNext_) {
            std::swap(current_, next_);
            hasNext_ = readCycle(reader_, next_);
            // On the first cycle previousIndex_ has no meaning yet, so the check is skipped;
            // previous_ is empty then anyway.
            if (!first_ && current_.index != previousIndex_ + 1) {
                previous_.clear(); // a cycle that does not differ came between
            }
            first_ = false;
            previousIndex_ = current_.index;
            rowCells(instance_, count_, current_.oldRecord, current_.newRecord, cells);
            // With spooled cycles 3, 4, 5, 6 and 9 of equal values, 3 is shown as the first, 4 and
            // 5 are dropped as repeats, 6 is shown because 9 does not follow it directly, and 9 is
            // shown as a stretch of its own.
            const bool lastOfStretch = !hasNext_ || next_.index != current_.index + 1;
            // The comparison starts at the second cell, since the time changes in every row. The
            // empty test must come first: stepping past the start of an empty vector would be
            // undefined.
            const bool changed = previous_.empty() ||
                                 !std::equal(cells.begin() + 1, cells.end(), previous_.begin() + 1, previous_.end());
            // Remembered even if the row is not shown. A dropped row equals its predecessor, so
            // this still matches the last row shown.
            previous_ = cells;
            if (allRows_ || changed || lastOfStretch) {
                return true;
            }
        }
        return false;
    }

private:
    Spool::Reader reader_;
    const ComparedInstance& instance_;
    const DifferenceCount& count_;
    bool allRows_;
    SpooledCycle current_;
    SpooledCycle next_;
    bool hasNext_ = false;
    bool first_ = true;
    std::uint64_t previousIndex_ = 0;
    std::vector<std::string> previous_;
};

} // namespace

// Expects one instance's cycles in time order, because lastMs is simply overwritten. Differences
// at 200, 300 and 700 ms leave firstMs at 200 and lastMs at 700.
void DifferenceCount::count(const ComparedCycle& cycle)
{
    // Counted before the early return, so cycles includes the equal ones and can serve as the
    // total in "3 of 100".
    ++cycles;
    if (!cycle.differs) {
        return;
    }
    // Keeps the flags gathered so far; a flag once set stays set for the run.
    columnDiffers.resize(cycle.columnsDiffer->size());
    for (std::size_t k = 0; k < columnDiffers.size(); ++k) {
        if ((*cycle.columnsDiffer)[k]) {
            columnDiffers[k] = true;
        }
    }
    failureDiffers = failureDiffers || cycle.failureDiffers;
    ++differing;
    firstMs = firstMs.value_or(cycle.timeMs);
    lastMs = cycle.timeMs;
}

// ---------------------------------------------------------------------------
// Counts

void CompareCounter::begin(const CompareLayout& layout)
{
    layout_ = layout;
    counts_.assign(layout.instances.size(), DifferenceCount());
    for (std::size_t i = 0; i < layout.instances.size(); ++i) {
        // Sized here because count touches the flags only on a differing cycle; without this they
        // would stay empty for an instance that never differs.
        counts_[i].columnDiffers.assign(layout.instances[i].columns.size(), false);
    }
}

void CompareCounter::cycle(const ComparedCycle& cycle)
{
    counts_[cycle.instance].count(cycle);
}

// Sums over the instances, so 3 instances of 100 cycles each give 300, not 100.
std::uint64_t CompareCounter::cycles() const
{
    std::uint64_t cycles = 0;
    for (const DifferenceCount& count : counts_) {
        cycles += count.cycles;
    }
    return cycles;
}

std::uint64_t CompareCounter::differing() const
{
    std::uint64_t differing = 0;
    for (const DifferenceCount& count : counts_) {
        differing += count.differing;
    }
    return differing;
}

std::optional<long long> CompareCounter::firstMs() const
{
    std::optional<long long> first;
    for (const DifferenceCount& count : counts_) {
        if (count.firstMs) {
            // Instances without a difference are skipped, and value_or seeds the minimum with the
            // first time found: 500 followed by 200 yields 200. The result is empty if nothing
            // differs.
            first = std::min(first.value_or(*count.firstMs), *count.firstMs);
        }
    }
    return first;
}

std::optional<long long> CompareCounter::lastMs() const
{
    std::optional<long long> last;
    for (const DifferenceCount& count : counts_) {
        if (count.lastMs) {
            // Mirror image of firstMs: the latest time over the instances that have one.
            last = std::max(last.value_or(*count.lastMs), *count.lastMs);
        }
    }
    return last;
}

bool CompareCounter::anyDifference() const
{
    // An instance found on one side only counts as a difference, even when all paired cycles
    // agree.
    return differing() > 0 || !layout_.onlyOld.empty() || !layout_.onlyNew.empty();
}

// ---------------------------------------------------------------------------
// Tables

CompareTableWriter::CompareTableWriter(const TableOptions& options) : options_(options) {}

// Defined in this file because destroying the spool needs its complete type.
CompareTableWriter::~CompareTableWriter() = default;

void CompareTableWriter::begin(const CompareLayout& layout)
{
    layout_ = layout;
    counts_.assign(layout.instances.size(), DifferenceCount());
    for (std::size_t i = 0; i < layout.instances.size(); ++i) {
        counts_[i].columnDiffers.assign(layout.instances[i].columns.size(), false);
    }
    // One stream per instance: cycles may arrive interleaved across instances, but each table
    // reads only its own.
    spool_ = std::make_unique<Spool>(layout.instances.size());
}

void CompareTableWriter::cycle(const ComparedCycle& cycle)
{
    counts_[cycle.instance].count(cycle);
    if (!cycle.differs) {
        return;
    }
    // The buffer is reused from cycle to cycle, so it is emptied before the next entry is built.
    record_.clear();
    putVarint(record_, cycle.index);
    // Serialised at once, since the cycle holds mere pointers to records that the next cycle may
    // change.
    putRecord(record_, *cycle.oldRecord);
    putRecord(record_, *cycle.newRecord);
    spool_->write(cycle.instance, record_);
}

// Call it after the last cycle. It goes over the spooled rows twice, first to find the column
// widths and then to print, so the rows need not be held in memory.
void CompareTableWriter::write(std::size_t index, std::ostream& stream)
{
    const ComparedInstance& c = layout_.instances[index];
    const DifferenceCount& count = counts_[index];
    OutputBuffer out(stream);
    out.put("instance ");
    out.put(c.name);
    out.put(": ");
    // Returning here also protects the code below, which dereferences firstMs and lastMs; both are
    // set only once a cycle has differed.
    if (count.differing == 0) {
        out.put("no cycle of ");
        out.number(count.cycles);
        out.put(" differs\n");
        return;
    }
    out.number(count.differing);
    out.put(" of ");
    out.number(count.cycles);
    out.put(count.cycles == 1 ? " cycle" : " cycles");
    out.put(count.differing == 1 ? " differs" : " differ");
    out.put(", first at ");
    out.put(formatSeconds(*count.firstMs));
    out.put(" s, last at ");
    out.put(formatSeconds(*count.lastMs));
    out.put(" s\n");

    std::vector<std::string> headings{"time [s]"};
    for (std::size_t k = 0; k < c.columns.size(); ++k) {
        // The same test as in rowCells, so headings and cells split the same columns.
        if (count.columnDiffers[k]) {
            headings.push_back(c.columns[k].heading() + " old");
            headings.push_back(c.columns[k].heading() + " new");
        } else {
            headings.push_back(c.columns[k].heading());
        }
    }
    if (count.failureDiffers) {
        headings.push_back("error old");
        headings.push_back("error new");
    }

    // The failures stand last and unpadded, as in a run's table.
    const std::size_t padded = headings.size() - (count.failureDiffers ? 2 : 0);
    // Widths start from the headings, so a column is never narrower than its title.
    std::vector<std::size_t> widths;
    for (const std::string& heading : headings) {
        widths.push_back(displayWidth(heading));
    }
    std::vector<std::string> cells;
    std::uint64_t rows = 0;
    {
        // Must use the same options as the printing pass; otherwise a row could be printed that
        // was not measured.
        ShownRows shown(spool_->read(index), c, count, options_.allRows);
        while (shown.next(cells)) {
            ++rows;
            for (std::size_t k = 0; k < padded; ++k) {
                widths[k] = std::max(widths[k], displayWidth(cells[k]));
            }
        }
    }
    // Padding goes in front of the text, which aligns columns to the right. With one differing
    // column, one equal column and failures there are six cells: the first four are padded, and
    // the last two each follow a bar.
    auto writeRow = [&](const std::vector<std::string>& row) {
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (k > 0) {
                out.put(k < padded ? "  " : "  | ");
            }
            if (k < padded) {
                const std::size_t width = displayWidth(row[k]);
                // Subtracting only when the text is narrower keeps the unsigned difference from
                // wrapping around.
                if (width < widths[k]) {
                    out.blanks(widths[k] - width);
                }
            }
            out.put(row[k]);
        }
        out.put('\n');
    };
    writeRow(headings);
    // A second reader starts again from the beginning of the instance's stream.
    ShownRows shown(spool_->read(index), c, count, options_.allRows);
    while (shown.next(cells)) {
        writeRow(cells);
    }
    // Rows counts the shown cycles of the first pass. In the example of cycles 3, 4, 5, 6 and 9
    // this reports 3 of the 5; with allRows the two numbers match and the note is left out.
    if (rows < count.differing) {
        out.number(rows);
        out.put(" of the ");
        out.number(count.differing);
        out.put(" differing cycles shown (the others repeat the row above them)\n");
    }
}

// ---------------------------------------------------------------------------
// CSV

CompareCsvWriter::CompareCsvWriter(std::ostream& out) : out_(out) {}

CompareCsvWriter::~CompareCsvWriter() = default;

void CompareCsvWriter::begin(const CompareLayout& layout)
{
    // The union of all instances' column names in order of first appearance, so one header serves
    // every instance.
    std::vector<std::string> names;
    for (const ComparedInstance& c : layout.instances) {
        for (const TraceColumn& column : c.columns) {
            if (std::find(names.begin(), names.end(), column.name) == names.end()) {
                names.push_back(column.name);
            }
        }
    }
    fields_.clear();
    columnOfName_.clear();
    for (const ComparedInstance& c : layout.instances) {
        std::string field;
        appendCsvField(field, c.name);
        fields_.push_back(std::move(field));
        std::vector<int> columns;
        // Maps each header name to the instance's own column, or to -1 if it lacks one. If one
        // instance has x, y and another y, z, the names are x, y, z and the maps 0, 1, -1 and -1,
        // 0, 1.
        for (const std::string& name : names) {
            int found = -1;
            for (std::size_t k = 0; k < c.columns.size(); ++k) {
                if (c.columns[k].name == name) {
                    found = static_cast<int>(k);
                }
            }
            columns.push_back(found);
        }
        columnOfName_.push_back(std::move(columns));
    }
    line_ = "instance,time_ms,differs";
    for (const std::string& name : names) {
        line_ += ',';
        appendCsvField(line_, name + "_old");
        line_ += ',';
        appendCsvField(line_, name + "_new");
    }
    line_ += ",error_old,error_new\n";
    out_.put(line_);
    // Instance 0 needs no stream because its rows are written straight away. The empty case is
    // tested first, as 0 - 1 would wrap to a huge unsigned count.
    spool_ = std::make_unique<Spool>(layout.instances.empty() ? 0 : layout.instances.size() - 1);
    layout_ = layout;
    finished_ = false;
}

void CompareCsvWriter::cycle(const ComparedCycle& cycle)
{
    const ComparedInstance& c = layout_.instances[cycle.instance];
    const CycleRecord& o = *cycle.oldRecord;
    const CycleRecord& n = *cycle.newRecord;
    line_.clear();
    line_ += fields_[cycle.instance];
    line_ += ',';
    line_ += std::to_string(o.timeMs);
    line_ += cycle.differs ? ",1" : ",0";
    // The commas are written even where the instance has no such column, so every row has as many
    // fields as the header: with 3 names, 3 + 6 + 2 = 11.
    for (const int k : columnOfName_[cycle.instance]) {
        line_ += ',';
        if (k >= 0) {
            const std::optional<std::string>& value = valueAt(o, c.oldColumn[static_cast<std::size_t>(k)]);
            // An absent value becomes an empty field, so in the CSV it looks the same as an empty
            // value or a column the instance lacks.
            appendCsvField(line_, value ? *value : std::string());
        }
        line_ += ',';
        if (k >= 0) {
            const std::optional<std::string>& value = valueAt(n, c.newColumn[static_cast<std::size_t>(k)]);
            appendCsvField(line_, value ? *value : std::string());
        }
    }
    line_ += ',';
    appendCsvField(line_, failureCell(o.failure));
    line_ += ',';
    appendCsvField(line_, failureCell(n.failure));
    line_ += '\n';
    // Rows of the other instances wait in the spool until end, so that those of instance 0 come
    // out first and uninterrupted. Stream numbers are therefore one below instance numbers.
    if (cycle.instance == 0) {
        out_.put(line_);
    } else {
        spool_->write(cycle.instance - 1, line_);
    }
}

void CompareCsvWriter::end()
{
    // Guards against a second call, which would append the spooled rows again.
    if (finished_) {
        return;
    }
    finished_ = true;
    // There is no spool if begin was never called; then only the flush remains.
    if (spool_) {
        spool_->copyStreams([this](std::string_view block) { out_.put(block); });
    }
    out_.flush();
}

// ---------------------------------------------------------------------------
// Plots

void ComparePlotWriter::begin(const CompareLayout& layout)
{
    layout_ = layout;
    data_ = PlotData();
    counts_.assign(layout.instances.size(), DifferenceCount());
    plotted_.assign(layout.instances.size(), {});
    for (std::size_t i = 0; i < layout.instances.size(); ++i) {
        const ComparedInstance& c = layout.instances[i];
        counts_[i].columnDiffers.assign(c.columns.size(), false);
        // Both sides of every plotted column and alert; the end decides which to draw.
        PlotPanel panel;
        for (std::size_t k = 0; k < c.columns.size(); ++k) {
            if (c.columns[k].axis != TraceColumn::Axis::NONE || c.columns[k].isAlert()) {
                // Position p in this list owns series 2p for the old side and 2p + 1 for the new
                // one. If columns 0 and 3 are plotted, the two sides of column 3 are series 2 and
                // 3.
                plotted_[i].push_back(k);
                panel.series.emplace_back();
                panel.series.emplace_back();
            }
        }
        panel.range = window_.range;
        data_.addPanel(std::move(panel), window_.points(layout.cycles, cyclePeriodMs_));
    }
}

void ComparePlotWriter::cycle(const ComparedCycle& cycle)
{
    // Counted before the window test, so the title's numbers and the choice between one series and
    // two cover the whole run, not just the plotted range.
    counts_[cycle.instance].count(cycle);
    if (!window_.holds(cycle.timeMs)) {
        return;
    }
    const ComparedInstance& c = layout_.instances[cycle.instance];
    // The point comes first and its values follow without naming their series, so they must be
    // added in the order in which begin created them: old, then new, for each plotted column.
    data_.point(cycle.instance, cycle.timeMs);
    for (const std::size_t k : plotted_[cycle.instance]) {
        if (c.columns[k].isAlert()) {
            data_.value(alertPlotValue(valueAt(*cycle.oldRecord, c.oldColumn[k])));
            data_.value(alertPlotValue(valueAt(*cycle.newRecord, c.newColumn[k])));
        } else {
            data_.value(valueAt(*cycle.oldRecord, c.oldColumn[k]));
            data_.value(valueAt(*cycle.newRecord, c.newColumn[k]));
        }
    }
}

// Call it once, after the last cycle: times and values are moved out of the gathered data, so a
// second call would find them gone.
std::vector<PlotPanel> ComparePlotWriter::panels()
{
    std::vector<PlotPanel>& gathered = data_.panels();
    std::vector<PlotPanel> panels;
    for (std::size_t i = 0; i < layout_.instances.size(); ++i) {
        const ComparedInstance& c = layout_.instances[i];
        const DifferenceCount& count = counts_[i];
        PlotPanel& both = gathered[i];
        PlotPanel panel;
        panel.title = "instance " + c.name + ": " + std::to_string(count.differing) + " of " +
                      std::to_string(count.cycles) + " cycles differ";
        panel.timesMs = std::move(both.timesMs);
        panel.range = both.range;
        std::size_t left = 0;
        std::size_t right = 0;
        std::size_t alerts = 0;
        for (std::size_t p = 0; p < plotted_[i].size(); ++p) {
            const TraceColumn& column = c.columns[plotted_[i][p]];
            if (column.isAlert()) {
                // Shaded while active as a run's plot shades it; where the sides
                // differ somewhere, the old side over the upper half, the new
                // side over the lower one, so that a half left bare shows where
                // only one side raised it.
                const std::string colour = alertStyle(alerts++);
                auto addAlert = [&](const std::string& title, PlotSeries::Band band, PlotSeries& from) {
                    PlotSeries series;
                    series.title = title;
                    series.axis = TraceColumn::Axis::NONE;
                    series.style = colour;
                    series.event = true;
                    series.band = band;
                    series.values = std::move(from.values);
                    panel.series.push_back(std::move(series));
                };
                if (count.columnDiffers[plotted_[i][p]]) {
                    addAlert(column.name + " active (old, upper half)", PlotSeries::Band::UPPER, both.series[2 * p]);
                    addAlert(column.name + " active (new, lower half)", PlotSeries::Band::LOWER,
                             both.series[2 * p + 1]);
                } else {
                    // The sides never differed for this alert, so the old values alone are drawn
                    // over the full height.
                    addAlert(column.name + " active", PlotSeries::Band::WHOLE, both.series[2 * p]);
                }
                continue;
            }
            const bool isRight = column.axis == TraceColumn::Axis::RIGHT;
            const std::string axisNote = isRight ? ", right axis" : "";
            auto addSeries = [&](const std::string& title, PlotSeries& from) {
                PlotSeries series;
                series.title = title;
                series.axis = column.axis;
                // Each axis has its own counter, which advances once per series. A differing left
                // column takes left styles 0 and 1, a following right column right style 0, and
                // the next left column left style 2.
                series.style = seriesStyle(column.axis, isRight ? right++ : left++);
                series.values = std::move(from.values);
                panel.series.push_back(std::move(series));
            };
            if (count.columnDiffers[plotted_[i][p]]) {
                addSeries(column.heading() + " (old" + axisNote + ")", both.series[2 * p]);
                addSeries(column.heading() + " (new" + axisNote + ")", both.series[2 * p + 1]);
            } else {
                addSeries(column.heading() + (isRight ? " (right axis)" : ""), both.series[2 * p]);
            }
        }
        panels.push_back(std::move(panel));
    }
    return panels;
}

// ---------------------------------------------------------------------------
// Comparisons held in memory

std::uint64_t Comparison::differing() const
{
    std::uint64_t count = 0;
    for (const InstanceComparison& instance : instances) {
        count += instance.differing;
    }
    return count;
}

namespace {

std::vector<InstanceLayout> layoutsOf(const std::vector<InstanceTrace>& traces)
{
    std::vector<InstanceLayout> layouts;
    for (const InstanceTrace& trace : traces) {
        layouts.push_back(InstanceLayout{trace.instance, trace.columns});
    }
    return layouts;
}

ComparedInstance comparedOf(const InstanceComparison& c)
{
    // Both indices can stay 0 because feed reaches the traces through pointers and not by
    // position.
    return ComparedInstance{c.instance, 0, 0, c.columns, c.oldColumn, c.newColumn};
}

// Feeds the compared instances' cycles to `sink`, one instance after the other.
void feed(const std::vector<const InstanceComparison*>& instances, CompareSink& sink)
{
    CompareLayout layout;
    for (const InstanceComparison* c : instances) {
        layout.instances.push_back(comparedOf(*c));
        // Instances may have been compared over different lengths, so the layout carries the
        // longest.
        layout.cycles = std::max<std::uint64_t>(layout.cycles, c->differs.size());
    }
    sink.begin(layout);
    std::vector<bool> columnsDiffer;
    ComparedCycle cycle;
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const InstanceComparison& c = *instances[i];
        cycle.instance = i;
        // Bounded by differs, whose length is that of the shorter trace, so neither side is read
        // past its end. The cycles of one instance come in one run here, unlike in
        // compareSimulations, where the instances alternate.
        for (std::size_t k = 0; k < c.differs.size(); ++k) {
            cycle.index = k;
            compareRecords(layout.instances[i], c.oldTrace->cycles[k], c.newTrace->cycles[k], columnsDiffer, cycle);
            sink.cycle(cycle);
        }
    }
    sink.end();
}

// The pointers refer into the comparison, which must outlive them unchanged.
std::vector<const InstanceComparison*> allOf(const Comparison& comparison)
{
    std::vector<const InstanceComparison*> instances;
    for (const InstanceComparison& c : comparison.instances) {
        instances.push_back(&c);
    }
    return instances;
}

} // namespace

// The result points into both trace vectors instead of copying them, so the caller has to keep
// these alive and unresized for as long as the comparison is used.
Comparison compareTraces(const std::vector<InstanceTrace>& oldTraces, const std::vector<InstanceTrace>& newTraces,
                         bool ignoreCountdowns)
{
    const CompareLayout layout = pairInstances(layoutsOf(oldTraces), layoutsOf(newTraces), ignoreCountdowns);
    Comparison result;
    result.onlyOld = layout.onlyOld;
    result.onlyNew = layout.onlyNew;
    std::vector<bool> columnsDiffer;
    ComparedCycle cycle;
    for (const ComparedInstance& compared : layout.instances) {
        InstanceComparison c;
        c.instance = compared.name;
        c.oldTrace = &oldTraces[compared.oldIndex];
        c.newTrace = &newTraces[compared.newIndex];
        c.columns = compared.columns;
        c.oldColumn = compared.oldColumn;
        c.newColumn = compared.newColumn;
        DifferenceCount count;
        count.columnDiffers.assign(c.columns.size(), false);
        // Only the common length is compared: traces of 100 and 80 cycles give 80 entries, and the
        // surplus 20 are not reported as differences.
        const std::size_t cycles = std::min(c.oldTrace->cycles.size(), c.newTrace->cycles.size());
        for (std::size_t i = 0; i < cycles; ++i) {
            // Index and instance stay unset in this cycle, which works because
            // DifferenceCount::count reads neither.
            compareRecords(compared, c.oldTrace->cycles[i], c.newTrace->cycles[i], columnsDiffer, cycle);
            count.count(cycle);
            c.differs.push_back(cycle.differs);
        }
        c.columnDiffers = count.columnDiffers;
        c.failureDiffers = count.failureDiffers;
        c.differing = count.differing;
        c.firstMs = count.firstMs;
        c.lastMs = count.lastMs;
        result.instances.push_back(std::move(c));
    }
    return result;
}

void writeComparisonTable(std::ostream& out, const InstanceComparison& comparison, const TableOptions& options)
{
    CompareTableWriter writer(options);
    feed({&comparison}, writer);
    // The writer was fed this one instance alone, so its index is 0.
    writer.write(0, out);
}

void writeComparisonCsv(std::ostream& out, const Comparison& comparison)
{
    CompareCsvWriter writer(out);
    feed(allOf(comparison), writer);
}

std::vector<PlotPanel> comparisonPanels(const Comparison& comparison)
{
    ComparePlotWriter writer;
    feed(allOf(comparison), writer);
    return writer.panels();
}

} // namespace kovsim
