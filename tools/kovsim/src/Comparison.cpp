#include "kovsim/Comparison.hpp"

#include <algorithm>

namespace kovsim {

namespace {

const char* const ABSENT = "-";

std::string valueText(const std::optional<std::string>& value)
{
    return value ? *value : std::string(ABSENT);
}

std::optional<std::string> valueAt(const CycleRecord& record, std::size_t column)
{
    return column < record.values.size() ? record.values[column] : std::nullopt;
}

std::string failureCell(const std::optional<CycleFailure>& failure)
{
    return failure ? failureText(*failure) : std::string();
}

// The texts of one shown row: a cell per table column.
std::vector<std::string> rowCells(const InstanceComparison& c, std::size_t cycle)
{
    const CycleRecord& o = c.oldTrace->cycles[cycle];
    const CycleRecord& n = c.newTrace->cycles[cycle];
    std::vector<std::string> cells{formatSeconds(o.timeMs)};
    for (std::size_t k = 0; k < c.columns.size(); ++k) {
        cells.push_back(valueText(valueAt(o, c.oldColumn[k])));
        if (c.columnDiffers[k]) {
            cells.push_back(valueText(valueAt(n, c.newColumn[k])));
        }
    }
    if (c.failureDiffers) {
        cells.push_back(failureCell(o.failure).empty() ? ABSENT : failureCell(o.failure));
        cells.push_back(failureCell(n.failure).empty() ? ABSENT : failureCell(n.failure));
    }
    return cells;
}

} // namespace

std::size_t Comparison::differing() const
{
    std::size_t count = 0;
    for (const InstanceComparison& instance : instances) {
        count += instance.differing;
    }
    return count;
}

Comparison compareTraces(const std::vector<InstanceTrace>& oldTraces, const std::vector<InstanceTrace>& newTraces,
                         bool ignoreCountdowns)
{
    Comparison result;
    for (const InstanceTrace& trace : newTraces) {
        const bool inOld = std::any_of(oldTraces.begin(), oldTraces.end(),
                                       [&](const InstanceTrace& o) { return o.instance == trace.instance; });
        if (!inOld) {
            result.onlyNew.push_back(trace.instance);
        }
    }
    for (const InstanceTrace& oldTrace : oldTraces) {
        const auto match = std::find_if(newTraces.begin(), newTraces.end(),
                                        [&](const InstanceTrace& n) { return n.instance == oldTrace.instance; });
        if (match == newTraces.end()) {
            result.onlyOld.push_back(oldTrace.instance);
            continue;
        }
        InstanceComparison c;
        c.instance = oldTrace.instance;
        c.oldTrace = &oldTrace;
        c.newTrace = &*match;
        for (std::size_t k = 0; k < oldTrace.columns.size(); ++k) {
            const TraceColumn& column = oldTrace.columns[k];
            const int other = match->columnIndex(column.name);
            if (other < 0 || (ignoreCountdowns && column.countdown)) {
                continue;
            }
            c.columns.push_back(column);
            c.oldColumn.push_back(k);
            c.newColumn.push_back(static_cast<std::size_t>(other));
            c.columnDiffers.push_back(false);
        }
        const std::size_t cycles = std::min(oldTrace.cycles.size(), match->cycles.size());
        for (std::size_t i = 0; i < cycles; ++i) {
            const CycleRecord& o = oldTrace.cycles[i];
            const CycleRecord& n = match->cycles[i];
            bool differs = false;
            for (std::size_t k = 0; k < c.columns.size(); ++k) {
                if (valueAt(o, c.oldColumn[k]) != valueAt(n, c.newColumn[k])) {
                    c.columnDiffers[k] = true;
                    differs = true;
                }
            }
            if (!(o.failure == n.failure)) {
                c.failureDiffers = true;
                differs = true;
            }
            c.differs.push_back(differs);
            if (differs) {
                ++c.differing;
                c.firstMs = c.firstMs.value_or(o.timeMs);
                c.lastMs = o.timeMs;
            }
        }
        result.instances.push_back(std::move(c));
    }
    return result;
}

void writeComparisonTable(std::ostream& out, const InstanceComparison& c, const TableOptions& options)
{
    out << "instance " << c.instance << ": ";
    if (c.differing == 0) {
        out << "no cycle of " << c.differs.size() << " differs\n";
        return;
    }
    out << c.differing << " of " << c.differs.size() << (c.differs.size() == 1 ? " cycle" : " cycles")
        << (c.differing == 1 ? " differs" : " differ") << ", first at " << formatSeconds(*c.firstMs) << " s, last at "
        << formatSeconds(*c.lastMs) << " s\n";

    std::vector<std::string> headings{"time [s]"};
    for (std::size_t k = 0; k < c.columns.size(); ++k) {
        if (c.columnDiffers[k]) {
            headings.push_back(c.columns[k].heading() + " old");
            headings.push_back(c.columns[k].heading() + " new");
        } else {
            headings.push_back(c.columns[k].heading());
        }
    }
    if (c.failureDiffers) {
        headings.push_back("error old");
        headings.push_back("error new");
    }

    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> previous;
    for (std::size_t i = 0; i < c.differs.size(); ++i) {
        if (!c.differs[i]) {
            previous.clear();
            continue;
        }
        std::vector<std::string> cells = rowCells(c, i);
        const bool lastOfStretch = i + 1 == c.differs.size() || !c.differs[i + 1];
        const bool changed = previous.empty() || !std::equal(cells.begin() + 1, cells.end(), previous.begin() + 1,
                                                             previous.end());
        if (options.allRows || changed || lastOfStretch) {
            rows.push_back(cells);
        }
        previous = std::move(cells);
    }

    // The failures stand last and unpadded, as in a run's table.
    const std::size_t padded = headings.size() - (c.failureDiffers ? 2 : 0);
    std::vector<std::size_t> widths;
    for (const std::string& heading : headings) {
        widths.push_back(displayWidth(heading));
    }
    for (const auto& row : rows) {
        for (std::size_t k = 0; k < padded; ++k) {
            widths[k] = std::max(widths[k], displayWidth(row[k]));
        }
    }
    auto writeRow = [&](const std::vector<std::string>& cells) {
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (k > 0) {
                out << (k < padded ? "  " : "  | ");
            }
            if (k < padded) {
                padLeft(out, cells[k], widths[k]);
            } else {
                out << cells[k];
            }
        }
        out << "\n";
    };
    writeRow(headings);
    for (const auto& row : rows) {
        writeRow(row);
    }
    if (rows.size() < c.differing) {
        out << rows.size() << " of the " << c.differing << " differing cycles shown (the others repeat the row above them)\n";
    }
}

void writeComparisonCsv(std::ostream& out, const Comparison& comparison)
{
    std::vector<std::string> names;
    for (const InstanceComparison& c : comparison.instances) {
        for (const TraceColumn& column : c.columns) {
            if (std::find(names.begin(), names.end(), column.name) == names.end()) {
                names.push_back(column.name);
            }
        }
    }
    out << "instance,time_ms,differs";
    for (const std::string& name : names) {
        out << ',' << csvField(name + "_old") << ',' << csvField(name + "_new");
    }
    out << ",error_old,error_new\n";
    for (const InstanceComparison& c : comparison.instances) {
        for (std::size_t i = 0; i < c.differs.size(); ++i) {
            const CycleRecord& o = c.oldTrace->cycles[i];
            const CycleRecord& n = c.newTrace->cycles[i];
            out << csvField(c.instance) << ',' << o.timeMs << ',' << (c.differs[i] ? 1 : 0);
            for (const std::string& name : names) {
                std::string oldText;
                std::string newText;
                for (std::size_t k = 0; k < c.columns.size(); ++k) {
                    if (c.columns[k].name == name) {
                        oldText = valueAt(o, c.oldColumn[k]).value_or("");
                        newText = valueAt(n, c.newColumn[k]).value_or("");
                    }
                }
                out << ',' << csvField(oldText) << ',' << csvField(newText);
            }
            out << ',' << csvField(failureCell(o.failure)) << ',' << csvField(failureCell(n.failure)) << "\n";
        }
    }
}

std::vector<PlotPanel> comparisonPanels(const Comparison& comparison)
{
    std::vector<PlotPanel> panels;
    for (const InstanceComparison& c : comparison.instances) {
        PlotPanel panel;
        panel.title = "instance " + c.instance + ": " + std::to_string(c.differing) + " of " +
                      std::to_string(c.differs.size()) + " cycles differ";
        const std::size_t cycles = c.differs.size();
        for (std::size_t i = 0; i < cycles; ++i) {
            panel.timesMs.push_back(c.oldTrace->cycles[i].timeMs);
        }
        std::size_t left = 0;
        std::size_t right = 0;
        for (std::size_t k = 0; k < c.columns.size(); ++k) {
            const TraceColumn& column = c.columns[k];
            if (column.axis == TraceColumn::Axis::NONE) {
                continue;
            }
            const bool isRight = column.axis == TraceColumn::Axis::RIGHT;
            const std::string axisNote = isRight ? ", right axis" : "";
            auto addSeries = [&](const std::string& title, const InstanceTrace& trace, std::size_t index) {
                PlotSeries series;
                series.title = title;
                series.axis = column.axis;
                series.style = seriesStyle(column.axis, isRight ? right++ : left++);
                for (std::size_t i = 0; i < cycles; ++i) {
                    series.values.push_back(valueAt(trace.cycles[i], index));
                }
                panel.series.push_back(std::move(series));
            };
            if (c.columnDiffers[k]) {
                addSeries(column.heading() + " (old" + axisNote + ")", *c.oldTrace, c.oldColumn[k]);
                addSeries(column.heading() + " (new" + axisNote + ")", *c.newTrace, c.newColumn[k]);
            } else {
                addSeries(column.heading() + (isRight ? " (right axis)" : ""), *c.oldTrace, c.oldColumn[k]);
            }
        }
        panels.push_back(std::move(panel));
    }
    return panels;
}

} // namespace kovsim
