#include "kovsim/Plot.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kovsim {

namespace {

struct Series {
    const char* title;
    std::optional<std::string> CycleRecord::*value;
    const char* style;
};

// The output is a mapped number (an alarm level, a count) of another scale than
// the input: it has the right-hand axis.
const std::array<Series, 3> SERIES = {{
    {"input", &CycleRecord::input, "axes x1y1 with steps lw 1 lc rgb '#999999'"},
    {"filtered", &CycleRecord::filtered, "axes x1y1 with steps lw 2 dt 2 lc rgb '#1f77b4'"},
    {"output (right axis)", &CycleRecord::output, "axes x1y2 with steps lw 2 lc rgb '#d62728'"},
}};

constexpr int PANEL_HEIGHT = 320;
constexpr int WIDTH = 1000;

// The decimal text of an integer value text (decimal or 0x hexadecimal), or
// "?" (gnuplot's missing value) for anything else.
std::string plotNumber(const std::optional<std::string>& text)
{
    if (!text || text->empty()) {
        return "?";
    }
    const std::string& t = *text;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        if (!std::all_of(t.begin() + 2, t.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
            return "?";
        }
        errno = 0;
        const unsigned long long value = std::strtoull(t.c_str() + 2, nullptr, 16);
        return errno == ERANGE ? "?" : std::to_string(value);
    }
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

bool hasPoint(const InstanceTrace& trace, const Series& series)
{
    return std::any_of(trace.cycles.begin(), trace.cycles.end(),
                       [&](const CycleRecord& r) { return plotNumber(r.*series.value) != "?"; });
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
        if (::mkdtemp(buffer.data()) == nullptr) {
            throw PlotError(std::string("cannot make a temporary directory for the plot: ") + std::strerror(errno));
        }
        path_ = buffer.data();
    }
    ~TemporaryDirectory()
    {
        for (const std::string& file : files_) {
            ::unlink(file.c_str());
        }
        ::rmdir(path_.c_str());
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    std::string file(const std::string& name)
    {
        files_.push_back(path_ + "/" + name);
        return files_.back();
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    out.close();
    if (!out) {
        throw PlotError("cannot write " + path);
    }
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Runs gnuplot on the script; its output goes to `log`.
void runGnuplot(const PlotOptions& options, const std::string& script, const std::string& png,
                const std::string& data, const std::string& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

    std::vector<std::string> args = {options.gnuplot, "-c", script, png, data};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, options.gnuplot.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == ENOENT) {
        throw PlotError("gnuplot was not found (looked for " + options.gnuplot +
                        "); install Debian's gnuplot-nox (scripts/setup does) to get plots");
    }
    if (spawned != 0) {
        throw PlotError("cannot start " + options.gnuplot + ": " + std::strerror(spawned));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw PlotError(std::string("cannot wait for gnuplot: ") + std::strerror(errno));
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return;
    }
    std::string said = readFile(log);
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) {
        said.pop_back();
    }
    const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                              : "signal " + std::to_string(WTERMSIG(status));
    throw PlotError("gnuplot failed (" + how + ")" + (said.empty() ? "" : ":\n" + said));
}

} // namespace

std::string plotData(const std::vector<InstanceTrace>& traces)
{
    std::string data;
    for (std::size_t i = 0; i < traces.size(); ++i) {
        if (i > 0) {
            data += "\n\n"; // two blank lines end a block: gnuplot's "index"
        }
        data += "# " + std::to_string(i) + ": time_s input filtered output\n";
        for (const CycleRecord& r : traces[i].cycles) {
            data += seconds(r.timeMs);
            for (const Series& series : SERIES) {
                data += ' ' + plotNumber(r.*series.value);
            }
            data += '\n';
        }
    }
    return data;
}

std::string plotScript(const std::vector<InstanceTrace>& traces)
{
    const std::size_t panels = std::max<std::size_t>(traces.size(), 1);
    const std::string size = "size " + std::to_string(WIDTH) + "," + std::to_string(PANEL_HEIGHT * panels);
    std::string s;
    s += "# Made by kovsim. ARG1: the PNG to write, ARG2: the data file.\n";
    s += "if (strstrt(GPVAL_TERMINALS, 'pngcairo') > 0) {\n";
    s += "    set terminal pngcairo noenhanced " + size + "\n";
    s += "} else {\n";
    s += "    set terminal png noenhanced " + size + "\n";
    s += "}\n";
    s += "set output ARG1\n";
    s += "set datafile missing '?'\n";
    s += "set grid\n";
    s += "set ytics nomirror\n";
    s += "set offsets 0, 0, graph 0.05, graph 0.05\n";
    s += "set key below horizontal\n";
    s += "set xlabel 'time [s]'\n";
    s += "set multiplot layout " + std::to_string(panels) + ",1\n";
    for (std::size_t i = 0; i < traces.size(); ++i) {
        const InstanceTrace& trace = traces[i];
        s += "set title " + gnuplotString("instance " + trace.instance) + "\n";
        long long first = trace.cycles.empty() ? 0 : trace.cycles.front().timeMs;
        long long last = trace.cycles.empty() ? 0 : trace.cycles.back().timeMs;
        if (first == last) {
            first -= 500;
            last += 500;
        }
        s += "set xrange [" + seconds(first) + ":" + seconds(last) + "]\n";
        std::vector<std::string> plots;
        for (std::size_t k = 0; k < SERIES.size(); ++k) {
            if (hasPoint(trace, SERIES[k])) {
                plots.push_back(std::string(plots.empty() ? "ARG2" : "''") + " index " + std::to_string(i) +
                                " using 1:" + std::to_string(k + 2) + " " + SERIES[k].style + " title '" +
                                SERIES[k].title + "'");
            }
        }
        if (hasPoint(trace, SERIES[2])) {
            // Whole numbers: a margin of half a step, and a tic per number when they are few.
            long double low = 0;
            long double high = 0;
            bool firstNumber = true;
            for (const CycleRecord& r : trace.cycles) {
                const std::string number = plotNumber(r.output);
                if (number != "?") {
                    const long double value = std::strtold(number.c_str(), nullptr);
                    low = firstNumber ? value : std::min(low, value);
                    high = firstNumber ? value : std::max(high, value);
                    firstNumber = false;
                }
            }
            char range[128];
            std::snprintf(range, sizeof range, "set y2range [%.1Lf:%.1Lf]\n", low - 0.5L, high + 0.5L);
            s += range;
            s += high - low <= 20 ? "set y2tics 1\n" : "set y2tics\n";
        } else {
            s += "unset y2tics\n";
        }
        if (plots.empty()) {
            // gnuplot refuses a panel without points: draw an empty frame instead.
            s += "set yrange [0:1]\n";
            s += "set label 1 'no numeric values' at graph 0.5, graph 0.5 center\n";
            s += "plot 2 notitle\n";
            s += "unset label 1\n";
            s += "set yrange [*:*]\n";
            continue;
        }
        s += "plot ";
        for (std::size_t k = 0; k < plots.size(); ++k) {
            s += (k == 0 ? "" : ", \\\n     ") + plots[k];
        }
        s += "\n";
    }
    if (traces.empty()) {
        s += "set title 'no instances'\nset xrange [0:1]\nset yrange [0:1]\nplot 2 notitle\n";
    }
    s += "unset multiplot\n";
    return s;
}

void writePlot(const std::vector<InstanceTrace>& traces, const std::string& path, const PlotOptions& options)
{
    TemporaryDirectory directory;
    const std::string script = directory.file("plot.gp");
    const std::string data = directory.file("plot.dat");
    const std::string log = directory.file("gnuplot.log");
    writeFile(script, plotScript(traces));
    writeFile(data, plotData(traces));
    runGnuplot(options, script, path, data, log);
}

} // namespace kovsim
