/*
 * Turns traces into a picture with gnuplot, one panel above the other for each instance. Points
 * come either from complete traces or cycle by cycle through the writer, and both feed the same
 * collector, which thins out long runs. From the resulting panels a script and a data file are
 * generated; the two must agree on block numbers, column numbers and time shift. gnuplot then runs
 * as a child process and writes to a temporary file, which takes the target's name after its
 * format has been checked.
 */
#include "kovsim/Plot.hpp"

#include "kovsim/ConfigAlerts.hpp"
#include "kovsim/OutputFile.hpp"
#include "kovsim/SignalCleanup.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to gnuplot at its start, so that it inherits this process's environment.
extern char** environ;

namespace kovsim {

namespace {

constexpr int PANEL_HEIGHT = 320;
// Besides the picture's width in pixels this is the number of stretches a reduced panel is divided
// into, about one per pixel column.
constexpr int WIDTH = 1000;

// The decimal text of an integer value text (decimal or 0x hexadecimal), or
// "?" (gnuplot's missing value) for anything else.
std::string plotNumber(const std::optional<std::string>& text)
{
    if (!text || text->empty()) {
        return "?";
    }
    const std::string& t = *text;
    // "0x1F" becomes "31". A bare "0x" is too short for this branch and fails the digit test
    // below, so it gives "?".
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        if (!std::all_of(t.begin() + 2, t.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
            return "?";
        }
        // strtoull sets errno on overflow but doesn't clear it on success, so an old ERANGE would
        // be mistaken for a new one.
        errno = 0;
        const unsigned long long value = std::strtoull(t.c_str() + 2, nullptr, 16);
        return errno == ERANGE ? "?" : std::to_string(value);
    }
    // A sign without digits counts as no number. Decimal texts are passed on as they are, without
    // a range limit, apart from a leading plus.
    const std::size_t digits = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (digits == t.size() ||
        !std::all_of(t.begin() + static_cast<std::ptrdiff_t>(digits), t.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
        return "?";
    }
    return t[0] == '+' ? t.substr(1) : t;
}

// A gnuplot single-quoted string: quotes doubled, control characters dropped.
std::string gnuplotString(const std::string& text)
{
    std::string result = "'";
    for (const char c : text) {
        if (c == '\'') {
            result += "''";
        } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
            result += c;
        }
    }
    result += '\'';
    return result;
}

std::string seconds(long long ms)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / 1000.0);
    return text;
}

bool hasPoint(const PlotSeries& series)
{
    // Used to leave out series that consist of missing values alone, since gnuplot can't draw
    // them.
    return std::any_of(series.values.begin(), series.values.end(),
                       [](const std::optional<std::string>& v) { return plotNumber(v) != "?"; });
}

// A private directory for the script and data, removed with its files.
class TemporaryDirectory {
public:
    TemporaryDirectory()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kovsim-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // mkdtemp writes the final name into the buffer and creates the directory with access for
        // its owner alone.
        if (::mkdtemp(buffer.data()) == nullptr) {
            throw PlotError(std::string("cannot make a temporary directory for the plot: ") + std::strerror(errno));
        }
        path_ = buffer.data();
        guards_.push_back(std::make_unique<CleanupGuard>(path_, true));
    }
    // The files go first, because rmdir removes just empty directories. For a name that was handed
    // out but not written, unlink fails without effect.
    ~TemporaryDirectory()
    {
        for (const std::string& file : files_) {
            ::unlink(file.c_str());
        }
        ::rmdir(path_.c_str());
    }
    // A copy would remove the same directory a second time.
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    std::string file(const std::string& name)
    {
        // This registers the name for removal without creating the file, so it has to be called
        // before anything is written there.
        files_.push_back(path_ + "/" + name);
        guards_.push_back(std::make_unique<CleanupGuard>(files_.back()));
        return files_.back();
    }

private:
    std::string path_;
    std::vector<std::string> files_;
    std::vector<std::unique_ptr<CleanupGuard>> guards_;
};

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    // Closing before the test brings out errors that appear when the last buffered bytes are
    // written.
    out.close();
    if (!out) {
        throw PlotError("cannot write " + path + ": " + std::strerror(errno));
    }
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // A file that can't be opened gives an empty text, just like an empty file; callers can't tell
    // the two apart.
    content << in.rdbuf();
    return content.str();
}

// Runs gnuplot on the script; its output goes to `log`.
void runGnuplot(const PlotOptions& options, const std::string& script, const std::string& output,
                const std::string& data, const std::string& log)
{
    // The actions run in the child in this order: standard output is opened on the log first and
    // then duplicated, so that error messages land in the same file. Reading from /dev/null keeps
    // gnuplot from waiting for input.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    // With -c gnuplot passes the words after the script to it as ARG1 and ARG2, so output and data
    // must stay in this order.
    std::vector<std::string> args = {options.gnuplot, "-c", script, output, data};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which therefore must not be changed or resized
    // until the process has been started.
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, options.gnuplot.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself instead of setting errno.
    if (spawned == ENOENT) {
        throw PlotError("gnuplot was not found (looked for " + options.gnuplot +
                        "); install Debian's gnuplot-nox (scripts/setup does) to get plots");
    }
    if (spawned != 0) {
        throw PlotError("cannot start " + options.gnuplot + ": " + std::strerror(spawned));
    }
    // The process id is registered just for the time of the wait and reset on both ways out,
    // because the system may reuse the number once the child has been collected.
    SignalCleanup::setChild(pid);
    int status = 0;
    // A signal may interrupt the wait while the child still runs, so EINTR leads to another try.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            SignalCleanup::setChild(0);
            throw PlotError(std::string("cannot wait for gnuplot: ") + std::strerror(errno));
        }
    }
    SignalCleanup::setChild(0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return;
    }
    std::string said = readFile(log);
    // Trailing newlines and blanks are cut, so a log holding nothing else counts as empty and adds
    // no colon to the message.
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) {
        said.pop_back();
    }
    const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                              : "signal " + std::to_string(WTERMSIG(status));
    throw PlotError("gnuplot failed (" + how + ")" + (said.empty() ? "" : ":\n" + said));
}

std::string terminalLines(PlotFormat format, std::size_t panels)
{
    // Three panels give 1000 by 960 pixels, or 10.00 by 9.60 inches in a PDF, at 100 pixels to the
    // inch.
    const int height = PANEL_HEIGHT * static_cast<int>(panels);
    const std::string pixels = "size " + std::to_string(WIDTH) + "," + std::to_string(height);
    switch (format) {
    case PlotFormat::SVG: return "set terminal svg noenhanced " + pixels + " background rgb 'white'\n";
    case PlotFormat::PDF: {
        char size[64];
        std::snprintf(size, sizeof size, "size %.2fin,%.2fin", WIDTH / 100.0, height / 100.0);
        return std::string("set terminal pdfcairo noenhanced ") + size + "\n";
    }
    case PlotFormat::PNG: break;
    }
    // The choice between the two PNG terminals is left to the script, since just the running
    // gnuplot knows which terminals it was built with.
    return "if (strstrt(GPVAL_TERMINALS, 'pngcairo') > 0) {\n"
           "    set terminal pngcairo noenhanced " + pixels + "\n"
           "} else {\n"
           "    set terminal png noenhanced " + pixels + "\n"
           "}\n";
}

const char* formatName(PlotFormat format)
{
    switch (format) {
    case PlotFormat::SVG: return "SVG";
    case PlotFormat::PDF: return "PDF";
    case PlotFormat::PNG: break;
    }
    return "PNG";
}

std::string trimmedTail(const std::string& content)
{
    std::size_t end = content.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(content[end - 1]))) {
        --end;
    }
    return content.substr(0, end);
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::optional<PlotFormat> plotFormatOf(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: "run.d/plot" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::nullopt;
    }
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (extension == "png") {
        return PlotFormat::PNG;
    }
    if (extension == "svg") {
        return PlotFormat::SVG;
    }
    if (extension == "pdf") {
        return PlotFormat::PDF;
    }
    return std::nullopt;
}

std::string seriesStyle(TraceColumn::Axis axis, std::size_t index)
{
    // The styles repeat after four series: index 4 looks like index 0 again. Each axis has its own
    // set, so a left and a right series with the same index still differ.
    static const std::array<const char*, 4> LEFT = {"lw 1 lc rgb '#999999'", "lw 2 dt 2 lc rgb '#1f77b4'",
                                                    "lw 2 dt 3 lc rgb '#9467bd'", "lw 2 dt 4 lc rgb '#8c564b'"};
    static const std::array<const char*, 4> RIGHT = {"lw 2 lc rgb '#d62728'", "lw 2 dt 2 lc rgb '#2ca02c'",
                                                     "lw 2 dt 3 lc rgb '#ff7f0e'", "lw 2 dt 4 lc rgb '#17becf'"};
    return axis == TraceColumn::Axis::RIGHT ? RIGHT[index % RIGHT.size()] : LEFT[index % LEFT.size()];
}

std::string alertStyle(std::size_t index)
{
    static const std::array<const char*, 4> COLOURS = {"#d62728", "#ff7f0e", "#9467bd", "#17becf"};
    return COLOURS[index % COLOURS.size()];
}

// The result refers to a static object, so it outlives the call. A missing text stays missing, and
// a text other than ALERT_ACTIVE becomes "0".
const std::optional<std::string>& alertPlotValue(const std::optional<std::string>& text)
{
    static const std::optional<std::string> ACTIVE("1");
    static const std::optional<std::string> INACTIVE("0");
    static const std::optional<std::string> NONE;
    return !text ? NONE : *text == ALERT_ACTIVE ? ACTIVE : INACTIVE;
}

// The number of points must be known in advance, because it decides whether the panel is reduced
// and how wide its stretches are. The returned index is what point() expects.
std::size_t PlotData::addPanel(PlotPanel panel, std::uint64_t points)
{
    Panel state;
    state.points = points;
    state.reduced = points > EXACT_POINTS;
    state.stretch.low.resize(panel.series.size());
    state.stretch.high.resize(panel.series.size());
    panels_.push_back(std::move(panel));
    state_.push_back(std::move(state));
    return panels_.size() - 1;
}

// Starts a new point; value() must then be called once for each series of the panel, in the order
// of the series, as it finds its series by counting.
void PlotData::point(std::size_t panel, long long timeMs)
{
    current_ = panel;
    series_ = 0;
    Panel& state = state_[panel];
    const std::uint64_t order = state.seen++;
    if (!state.reduced) {
        panels_[panel].timesMs.push_back(timeMs);
        return;
    }
    // Maps the running number of the point to a stretch: in a reduced panel of 100000 points,
    // numbers 0 to 99 give index 0 and number 100 gives 1.
    const std::uint64_t index = order * WIDTH / state.points;
    Stretch& stretch = state.stretch;
    // A new index ends the running stretch, whose extremes must be written out before they are
    // reset below.
    if (stretch.open && stretch.index != index) {
        close(panel);
    }
    if (!stretch.open) {
        stretch.open = true;
        stretch.index = index;
        stretch.firstMs = timeMs;
        // Clearing the flag is enough, as the other fields are not used until a new value
        // overwrites them.
        for (Extreme& extreme : stretch.low) {
            extreme.present = false;
        }
        for (Extreme& extreme : stretch.high) {
            extreme.present = false;
        }
    }
    stretch.lastMs = timeMs;
}

void PlotData::value(const std::optional<std::string>& text)
{
    Panel& state = state_[current_];
    const std::size_t series = series_++;
    if (!state.reduced) {
        panels_[current_].series[series].values.push_back(text);
        return;
    }
    // In a reduced panel a missing value is passed over, so it leaves a gap just where a whole
    // stretch has no number.
    const std::string number = plotNumber(text);
    if (number == "?") {
        return;
    }
    const long double value = std::strtold(number.c_str(), nullptr);
    // point() has already advanced this counter, so all values of one point share the same order,
    // and later points have a higher one.
    const std::uint64_t order = state.seen;
    Extreme& low = state.stretch.low[series];
    // The strict comparison keeps the first of equal values. The number serves for comparing; the
    // text is what reaches the panel.
    if (!low.present || value < low.number) {
        low = Extreme{true, value, number, order};
    }
    Extreme& high = state.stretch.high[series];
    if (!high.present || value > high.number) {
        high = Extreme{true, value, number, order};
    }
}

void PlotData::close(std::size_t panel)
{
    Stretch& stretch = state_[panel].stretch;
    PlotPanel& out = panels_[panel];
    // The extreme that came first at the stretch's first time, the other at its last.
    out.timesMs.push_back(stretch.firstMs);
    // Each stretch adds two times for the whole panel, so each series has to add two values as
    // well, even if it has none to show.
    out.timesMs.push_back(stretch.lastMs);
    for (std::size_t s = 0; s < out.series.size(); ++s) {
        const Extreme& low = stretch.low[s];
        const Extreme& high = stretch.high[s];
        // Values 3, 9, 1 within a stretch become 9 and then 1, since the highest came before the
        // lowest. A single value is both extremes and is written twice.
        const bool lowFirst = low.order <= high.order;
        const Extreme& first = lowFirst ? low : high;
        const Extreme& second = lowFirst ? high : low;
        out.series[s].values.push_back(first.present ? std::optional<std::string>(first.text) : std::nullopt);
        out.series[s].values.push_back(second.present ? std::optional<std::string>(second.text) : std::nullopt);
    }
    stretch.open = false;
}

std::vector<PlotPanel>& PlotData::panels()
{
    // The last stretch has no following point to end it, so it is closed here; without this the
    // end of the run would be missing. To be called after the last value.
    for (std::size_t panel = 0; panel < state_.size(); ++panel) {
        if (state_[panel].reduced && state_[panel].stretch.open) {
            close(panel);
        }
    }
    return panels_;
}

namespace {

// A panel with a series per column that has an axis, and the column of each.
PlotPanel instancePanel(const std::string& instance, const std::vector<TraceColumn>& columns,
                        std::vector<std::size_t>& seriesColumns)
{
    PlotPanel panel;
    panel.title = "instance " + instance;
    std::size_t left = 0;
    std::size_t right = 0;
    std::size_t alerts = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const TraceColumn& column = columns[c];
        // Alerts get a series whatever axis their column has. The series itself has no axis, which
        // keeps it out of the lines, and the event flag makes it a shaded span instead.
        if (column.isAlert()) {
            PlotSeries series;
            series.title = column.name + " active";
            series.axis = TraceColumn::Axis::NONE;
            series.style = alertStyle(alerts++);
            series.event = true;
            panel.series.push_back(std::move(series));
            // Entry k of this list is the column of series k, so both lists must grow together.
            seriesColumns.push_back(c);
            continue;
        }
        if (column.axis == TraceColumn::Axis::NONE) {
            continue;
        }
        PlotSeries series;
        const bool isRight = column.axis == TraceColumn::Axis::RIGHT;
        series.title = column.heading() + (isRight ? " (right axis)" : "");
        series.axis = column.axis;
        // Left and right are counted separately, so the first series on either axis gets the first
        // style of that axis.
        series.style = seriesStyle(column.axis, isRight ? right++ : left++);
        panel.series.push_back(std::move(series));
        seriesColumns.push_back(c);
    }
    return panel;
}

const std::optional<std::string>& columnValue(const CycleRecord& record, std::size_t column)
{
    static const std::optional<std::string> NONE;
    // A record with fewer values than columns gives a missing value. The static object keeps the
    // returned reference valid.
    return column < record.values.size() ? record.values[column] : NONE;
}

// The value of the series of `column`: an alert's as a number.
const std::optional<std::string>& seriesValue(const CycleRecord& record, std::size_t column, bool alert)
{
    return alert ? alertPlotValue(columnValue(record, column)) : columnValue(record, column);
}

// The shaded spans of a panel's alerts: a rectangle over the alert's band of
// the height from each point where the alert is 1 to the next point (x in the
// data's seconds), and a key entry of each alert.
std::string alertSpans(const PlotPanel& panel, long long shiftMs, std::vector<std::string>& keys)
{
    std::string s;
    std::size_t object = 0;
    for (const PlotSeries& series : panel.series) {
        if (!series.event) {
            continue;
        }
        // The lower band hatched, so that it stays apart from the upper one where both touch.
        const std::string fill = "fc rgb '" + series.style + "' fs transparent " +
                                 (series.band == PlotSeries::Band::LOWER ? "pattern 4" : "solid 0.25") + " noborder";
        // A series that is bound to neither band covers the full height of the graph.
        const char* const bottom = series.band == PlotSeries::Band::UPPER ? "graph 0.5" : "graph 0";
        const char* const top = series.band == PlotSeries::Band::LOWER ? "graph 0.5" : "graph 1";
        keys.push_back("keyentry with boxes " + fill + " title " + gnuplotString(series.title));
        for (std::size_t t = 0; t < panel.timesMs.size() && t < series.values.size(); ++t) {
            if (plotNumber(series.values[t]) != "1") {
                continue;
            }
            // Consecutive active points are joined into one rectangle. With the values 0, 1, 1, 0
            // at 0, 100, 200 and 300 ms it reaches from 0.100 to 0.300.
            std::size_t end = t + 1;
            while (end < panel.timesMs.size() && end < series.values.size() && plotNumber(series.values[end]) == "1") {
                ++end;
            }
            const long long fromMs = panel.timesMs[t];
            // An alert still active at the last point has no point after it, so its rectangle ends
            // at the last time.
            const long long toMs = panel.timesMs[std::min(end, panel.timesMs.size() - 1)];
            s += "set object " + std::to_string(++object) + " rect from first " + seconds(fromMs + shiftMs) + ", " +
                 bottom + " to first " + seconds(toMs + shiftMs) + ", " + top + " behind " + fill + "\n";
            // The loop's own increment then moves on to the first point after the run.
            t = end - 1;
        }
    }
    return s;
}

} // namespace

std::vector<PlotPanel> tracePanels(const std::vector<InstanceTrace>& traces)
{
    PlotData data;
    for (const InstanceTrace& trace : traces) {
        std::vector<std::size_t> columns;
        // The columns are filled while the panel is built, and the loop below reads the values in
        // just that order.
        const std::size_t panel = data.addPanel(instancePanel(trace.instance, trace.columns, columns), trace.cycles.size());
        for (const CycleRecord& record : trace.cycles) {
            data.point(panel, record.timeMs);
            for (const std::size_t c : columns) {
                data.value(seriesValue(record, c, c < trace.columns.size() && trace.columns[c].isAlert()));
            }
        }
    }
    // The panels belong to the local collector, so they are moved out before it goes away.
    return std::move(data.panels());
}

std::uint64_t PlotWindow::points(std::uint64_t cycles, long long periodMs) const
{
    // Without a usable period no times can be computed, so the full number of cycles is returned.
    if (cycles == 0 || periodMs <= 0) {
        return cycles;
    }
    const long long lastMs = static_cast<long long>(cycles - 1) * periodMs;
    const long long from = std::max(0LL, fromMs.value_or(0));
    const long long to = std::min(lastMs, toMs.value_or(lastMs));
    if (to < from) {
        return 0;
    }
    // Rounds the start up and the end down to whole periods. With a period of 100 ms, a window
    // from 150 to 420 and cycles up to 900 ms, this is 4 - 2 + 1 = 3, for the cycles at 200, 300
    // and 400. A window between two cycles, such as 150 to 180, gives 1 - 2 + 1 = 0.
    return static_cast<std::uint64_t>(to / periodMs - (from + periodMs - 1) / periodMs + 1);
}

// Has to run before the first cycle: it discards the state of an earlier run and sizes all lists
// by the layout. In each panel the plotted columns come first and the recorded series after them,
// so the slots of the columns match columns_ and alerts_ by position.
void PlotWriter::begin(const RunLayout& layout)
{
    data_ = PlotData();
    columns_.assign(layout.instances.size(), {});
    alerts_.assign(layout.instances.size(), {});
    pending_.assign(layout.instances.size(), {});
    // The largest index marks an expectation without a recorded series; checked() recognises it
    // because it is beyond the number of instances.
    recorded_.assign(layout.expectations.size(), {static_cast<std::size_t>(-1), 0});
    havePending_ = false;
    for (std::size_t i = 0; i < layout.instances.size(); ++i) {
        PlotPanel panel = instancePanel(layout.instances[i].name, layout.instances[i].columns, columns_[i]);
        for (const PlotSeries& series : panel.series) {
            alerts_[i].push_back(series.event);
        }
        panel.range = window_.range;
        panel.wallClock = layout.wallClock;
        for (std::size_t e = 0; e < layout.expectations.size(); ++e) {
            const ExpectationLayout& expectation = layout.expectations[e];
            if (expectation.recordsInstance != i) {
                continue;
            }
            for (std::size_t k = 0; k < columns_[i].size(); ++k) {
                // A recorded series is added just if its column is plotted itself. It takes the
                // same axis, so that the two lines can be compared directly.
                if (columns_[i][k] == expectation.recordsColumn) {
                    PlotSeries series;
                    const TraceColumn& column = layout.instances[i].columns[columns_[i][k]];
                    series.title = column.heading() + " recorded" +
                                   (column.axis == TraceColumn::Axis::RIGHT ? " (right axis)" : "");
                    series.axis = panel.series[k].axis;
                    series.style = "lw 1 dt 3 lc rgb '#000000'";
                    // Noted before the push, when the size is still the index the new series will
                    // get.
                    recorded_[e] = {i, panel.series.size()};
                    panel.series.push_back(std::move(series));
                    break;
                }
            }
        }
        pending_[i].assign(panel.series.size(), std::nullopt);
        // One panel is added per instance in the same order, so that flush() can use the
        // instance's index as the panel's. The announced points are those inside the window,
        // matching the cycles flush() lets through.
        data_.addPanel(std::move(panel), window_.points(layout.cycles, layout.cyclePeriodMs));
    }
}

// Passes on the cycle that was held back. It waits until the next cycle or the end of the run, so
// that recorded values reported by checked() after the cycle can still be filled in.
void PlotWriter::flush()
{
    if (!havePending_) {
        return;
    }
    // Reset before the window test, so that a cycle outside the window is dropped and not looked
    // at again.
    havePending_ = false;
    if (!window_.holds(pendingMs_)) {
        return;
    }
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        data_.point(i, pendingMs_);
        for (const std::optional<std::string>& value : pending_[i]) {
            data_.value(value);
        }
    }
}

void PlotWriter::cycle(const CycleView& cycle)
{
    // The previous cycle must leave before its slots are overwritten below.
    flush();
    const std::vector<CycleRecord>& records = *cycle.records;
    for (std::size_t i = 0; i < records.size() && i < pending_.size(); ++i) {
        // Just the slots of the columns are set here; a recorded slot keeps its value until
        // checked() replaces it.
        for (std::size_t k = 0; k < columns_[i].size(); ++k) {
            pending_[i][k] = seriesValue(records[i], columns_[i][k], alerts_[i][k]);
        }
    }
    havePending_ = true;
    pendingMs_ = cycle.timeMs;
}

void PlotWriter::checked(const CheckResult& result)
{
    // The first test covers the expectation's number, the second filters out expectations that
    // have no series in a panel.
    if (result.expectation < recorded_.size() && recorded_[result.expectation].first < pending_.size()) {
        const auto [instance, slot] = recorded_[result.expectation];
        pending_[instance][slot] = *result.expected;
    }
}

void PlotWriter::end(const RunTotals&)
{
    // No further cycle follows to push out the last one.
    flush();
}

std::string plotData(const std::vector<PlotPanel>& panels)
{
    std::string data;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const PlotPanel& panel = panels[i];
        if (i > 0) {
            data += "\n\n"; // two blank lines end a block: gnuplot's "index"
        }
        // Time is column 1 and series k is column k + 2, a numbering the script relies on. Alerts
        // get their column too, although no line is drawn from it.
        data += "# " + std::to_string(i) + ": time_s";
        for (const PlotSeries& series : panel.series) {
            std::string title;
            for (const char c : series.title) {
                // A blank in a title would make it look like two columns, so it becomes an
                // underscore.
                title += c == ' ' || static_cast<unsigned char>(c) < 0x20 ? '_' : c;
            }
            data += ' ' + title;
        }
        data += '\n';
        // A wall clock's x is the local time as seconds since 1970, for gnuplot's time axis.
        const long long shiftMs = panel.wallClock ? panel.wallClock->epochMsAtZero +
                                                        static_cast<long long>(panel.wallClock->offsetMinutes) * 60000
                                                  : 0;
        for (std::size_t t = 0; t < panel.timesMs.size(); ++t) {
            // With offsetMinutes 60 the shift is epochMsAtZero plus 3600000, so a cycle at 0 ms
            // appears one hour later than in UTC.
            data += seconds(panel.timesMs[t] + shiftMs);
            for (const PlotSeries& series : panel.series) {
                // Series shorter than the list of times are filled up with "?", which keeps the
                // number of columns the same in each row.
                data += ' ' + plotNumber(t < series.values.size() ? series.values[t] : std::nullopt);
            }
            data += '\n';
        }
    }
    return data;
}

std::string plotData(const std::vector<InstanceTrace>& traces)
{
    return plotData(tracePanels(traces));
}

std::string plotScript(const std::vector<PlotPanel>& panels, PlotFormat format)
{
    // At least one, so that picture height and layout stay valid without panels.
    const std::size_t count = std::max<std::size_t>(panels.size(), 1);
    std::string s;
    s += std::string("# Made by kovsim. ARG1: the ") + formatName(format) + " to write, ARG2: the data file.\n";
    s += terminalLines(format, count);
    s += "set output ARG1\n";
    s += "set datafile missing '?'\n";
    s += "set grid\n";
    s += "set ytics nomirror\n";
    s += "set offsets 0, 0, graph 0.05, graph 0.05\n";
    s += "set key below horizontal\n";
    s += "set xlabel 'time [s]'\n";
    s += "set multiplot layout " + std::to_string(count) + ",1\n";
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const PlotPanel& panel = panels[i];
        s += "set title " + gnuplotString(panel.title) + "\n";
        long long first = panel.timesMs.empty() ? 0 : panel.timesMs.front();
        long long last = panel.timesMs.empty() ? 0 : panel.timesMs.back();
        // A range needs two different ends: a single point at 2000 ms gets 1.500 to 2.500.
        if (first == last) {
            first -= 500;
            last += 500;
        }
        if (panel.wallClock) {
            const long long shiftMs =
                panel.wallClock->epochMsAtZero + static_cast<long long>(panel.wallClock->offsetMinutes) * 60000;
            const int offset = panel.wallClock->offsetMinutes;
            char zone[32];
            // The sign is written separately because the division would lose it: -30 minutes gives
            // 0 hours, yet has to read UTC-00:30.
            std::snprintf(zone, sizeof zone, "UTC%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                          std::abs(offset) % 60);
            s += "set xdata time\nset timefmt '%s'\n";
            // Beyond one day, 86400000 ms, the time of day alone would be ambiguous, so the date
            // is added.
            s += last - first > 86400000LL ? "set format x '%Y-%m-%d\\n%H:%M'\n" : "set format x '%H:%M:%S'\n";
            s += "set xlabel " + gnuplotString(std::string("time (") + (offset == 0 ? "UTC" : zone) + ")") + "\n";
            // The range has to move by the same amount as the data, or the points would lie
            // outside it.
            first += shiftMs;
            last += shiftMs;
        }
        s += "set xrange [" + seconds(first) + ":" + seconds(last) + "]\n";
        std::vector<std::string> keys; // of the alerts, after the lines
        const std::string spans = alertSpans(
            panel,
            panel.wallClock ? panel.wallClock->epochMsAtZero + static_cast<long long>(panel.wallClock->offsetMinutes) * 60000
                            : 0,
            keys);
        // The rectangles must be set before the plot command, which draws the objects defined by
        // then.
        s += spans;
        std::vector<std::string> plots;
        bool anyRight = false;
        long double low = 0;
        long double high = 0;
        for (std::size_t k = 0; k < panel.series.size(); ++k) {
            const PlotSeries& series = panel.series[k];
            if (series.axis == TraceColumn::Axis::NONE || !hasPoint(series)) {
                continue;
            }
            const bool isRight = series.axis == TraceColumn::Axis::RIGHT;
            // The first entry names the data file and the others use '' for the same file again.
            // The column comes from k, which also counts series that are skipped, so it still
            // matches the data.
            plots.push_back(std::string(plots.empty() ? "ARG2" : "''") + " index " + std::to_string(i) +
                            " using 1:" + std::to_string(k + 2) + (isRight ? " axes x1y2" : " axes x1y1") +
                            " with steps " + series.style + " title " + gnuplotString(series.title));
            if (isRight) {
                // Whole numbers: a margin of half a step, and a tic per number when they are few.
                for (const std::optional<std::string>& v : series.values) {
                    const std::string number = plotNumber(v);
                    if (number != "?") {
                        const long double value = std::strtold(number.c_str(), nullptr);
                        // The first number sets both limits; starting from 0 would stretch the
                        // axis for values that are all far from it.
                        low = anyRight ? std::min(low, value) : value;
                        high = anyRight ? std::max(high, value) : value;
                        anyRight = true;
                    }
                }
            }
        }
        if (anyRight) {
            char range[128];
            // Values from 0 to 3 give the range -0.5 to 3.5, with a tic at each number. A span
            // above 20 leaves the spacing to gnuplot.
            std::snprintf(range, sizeof range, "set y2range [%.1Lf:%.1Lf]\n", low - 0.5L, high + 0.5L);
            s += range;
            s += high - low <= 20 ? "set y2tics 1\n" : "set y2tics\n";
        } else {
            // Settings carry over from panel to panel, so the tics of an earlier right axis have
            // to be turned off.
            s += "unset y2tics\n";
        }
        std::string keyText;
        for (const std::string& key : keys) {
            keyText += ", \\\n     " + key;
        }
        // Without this the rectangles of this panel would appear again in the next one.
        const std::string unsetSpans = keys.empty() ? std::string() : std::string("unset object\n");
        if (plots.empty()) {
            // gnuplot refuses a panel without points: draw an empty frame instead.
            s += "set yrange [0:1]\n";
            s += "set label 1 'no numeric values' at graph 0.5, graph 0.5 center\n";
            // The constant 2 lies outside the range from 0 to 1, so no line shows, while the key
            // entries of the alerts still do.
            s += "plot 2 notitle" + keyText + "\n";
            s += "unset label 1\n";
            s += "set yrange [*:*]\n";
            s += unsetSpans;
            continue;
        }
        if (panel.range) {
            // A fixed range is taken back after the plot, so that the next panel scales by its own
            // values again.
            s += "set yrange [" + std::to_string(panel.range->first) + ":" + std::to_string(panel.range->second) + "]\n";
        }
        s += "plot ";
        for (std::size_t k = 0; k < plots.size(); ++k) {
            s += (k == 0 ? "" : ", \\\n     ") + plots[k];
        }
        s += keyText + "\n";
        s += unsetSpans;
        if (panel.range) {
            s += "set yrange [*:*]\n";
        }
    }
    // gnuplot still has to produce a complete picture, so an empty frame with a title is drawn.
    if (panels.empty()) {
        s += "set title 'no instances'\nset xrange [0:1]\nset yrange [0:1]\nplot 2 notitle\n";
    }
    s += "unset multiplot\n";
    // Closes the picture file, after the multiplot has ended and its last part is drawn.
    s += "unset output\n";
    return s;
}

// Returns an empty text for an image that passes, as commit() expects from its check. Beginning
// and end are tested, so a picture that was cut short is noticed as well as a wrong format.
std::string imageProblem(const std::string& path, PlotFormat format)
{
    const std::string content = readFile(path);
    if (content.empty()) {
        return "gnuplot wrote no image";
    }
    switch (format) {
    case PlotFormat::PNG: {
        static const std::string SIGNATURE("\x89PNG\r\n\x1a\n", 8);
        // The length is given because the literal starts with zero bytes, which would otherwise
        // end the string at once.
        static const std::string IEND("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
        if (content.compare(0, SIGNATURE.size(), SIGNATURE) != 0) {
            return "gnuplot's output is not a PNG image";
        }
        if (!endsWith(content, IEND)) {
            return "gnuplot's PNG image is incomplete (no IEND chunk at its end)";
        }
        return "";
    }
    case PlotFormat::SVG:
        if (content.find("<svg") == std::string::npos) {
            return "gnuplot's output is not an SVG image";
        }
        // The closing tag may be followed by a newline, so white space at the end is ignored.
        if (!endsWith(trimmedTail(content), "</svg>")) {
            return "gnuplot's SVG image is incomplete (no closing </svg> tag)";
        }
        return "";
    case PlotFormat::PDF:
        if (content.compare(0, 5, "%PDF-") != 0) {
            return "gnuplot's output is not a PDF document";
        }
        if (!endsWith(trimmedTail(content), "%%EOF")) {
            return "gnuplot's PDF document is incomplete (no %%EOF at its end)";
        }
        return "";
    }
    return "";
}

void writePlot(const std::vector<PlotPanel>& panels, const std::string& path, const PlotOptions& options)
{
    const std::optional<PlotFormat> format = plotFormatOf(path);
    if (!format) {
        throw PlotError("unknown plot format: the file name must end in .png, .svg or .pdf");
    }
    // Declared before the output file and therefore destroyed after it; script, data and log exist
    // as long as gnuplot needs them.
    TemporaryDirectory directory;
    const std::string script = directory.file("plot.gp");
    const std::string data = directory.file("plot.dat");
    const std::string log = directory.file("gnuplot.log");
    writeFile(script, plotScript(panels, *format));
    writeFile(data, plotData(panels));
    try {
        OutputFile output(path);
        // gnuplot writes to the temporary file by its path and not through the stream. If it
        // fails, the exception skips the commit and an existing picture stays as it was.
        runGnuplot(options, script, output.temporaryPath(), data, log);
        output.commit([&](const std::string& written) { return imageProblem(written, *format); });
    } catch (const OutputError& e) {
        // Callers thus get one kind of error for both plotting and file problems; the cause is
        // passed on without the target's name being added here.
        throw PlotError(e.cause());
    }
}

void writePlot(const std::vector<InstanceTrace>& traces, const std::string& path, const PlotOptions& options)
{
    // For complete traces in memory; a run collected cycle by cycle hands its panels to the other
    // overload.
    writePlot(tracePanels(traces), path, options);
}

} // namespace kovsim
