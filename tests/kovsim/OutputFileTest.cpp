// Every file kovsim writes is written whole or not at all: a failure or an
// interruption leaves the previous file as it was, names the file and the
// cause, and leaves no temporary file behind.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "KovsimRun.hpp"
#include "TestDirectory.hpp"
#include "TestFiles.hpp"
#include "kovsim/CommandLine.hpp"
#include "kovsim/Commands.hpp"
#include "kovsim/OutputFile.hpp"
#include "kovsim/Plot.hpp"

namespace {

using kovsimtest::entriesOf;

using kovsim::OutputError;
using kovsim::OutputFile;

const std::string EXAMPLES = KOVSIM_EXAMPLES_DIR;

using kovsimtest::readFile;
using kovsimtest::writeFile;

// A fresh directory of its own for each test.
std::string freshDirectory(const std::string& name)
{
    // mkdir fails on a directory that exists, so whatever stands at the path is removed first. The
    // quotes keep a path with blanks one word for the shell.
    const std::string path = kovtest::testPath("kovsim-out-" + name);
    const std::string command = "rm -rf '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
    return path;
}

struct ChildResult {
    // False when a signal ended the child, and also when no pipe could be made, in which case code
    // is 0.
    bool exited;
    int code;   // exit status, or the signal that ended the child
    std::string said; // what the child's body returned
};

// Runs `body` in a child process (for limits, privileges and signals that
// must not touch the test process) and returns what it returned.
ChildResult inChild(const std::function<std::string()>& body)
{
    int pipeFds[2];
    // Close-on-exec: a program the child starts must not hold the pipe open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {false, 0, ""};
    }
    const pid_t pid = ::fork();
    // The child reports through the pipe alone: a googletest failure recorded in it would be lost
    // with the process. It leaves by _exit, so it neither returns into the copied test runner nor
    // runs its exit handlers, and its status is 0 whether body returned or threw a std::exception.
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string said;
        try {
            said = body();
        } catch (const std::exception& e) {
            said = std::string("exception: ") + e.what();
        }
        const char* data = said.data();
        std::size_t left = said.size();
        // write may take only part of the text, so the loop goes on from where it stopped.
        while (left > 0) {
            const ssize_t n = ::write(pipeFds[1], data, left);
            if (n <= 0) {
                break;
            }
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string said;
    char buffer[4096];
    ssize_t n = 0;
    // Reading goes on until the pipe's last write end is closed, which is why the parent has
    // closed its own. It comes before waitpid: a child with more to say than the pipe holds would
    // otherwise block while the parent waits for it to end.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        return {false, WTERMSIG(status), said};
    }
    return {true, WEXITSTATUS(status), said};
}

using kovsimtest::Outcome;
using kovsimtest::kovsim;

std::vector<std::string> tankRun(const std::vector<std::string>& more)
{
    std::vector<std::string> args = {"run", EXAMPLES + "/tank-level.json", "--scenario",
                                     EXAMPLES + "/tank-level.scenario.json"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(OutputFile, ReplacesTheFileWholeKeepingItsModeAndLeavesNothingElse)
{
    const std::string dir = freshDirectory("replace");
    const std::string target = dir + "/out.csv";
    writeFile(target, "old\n");
    // A mode unlike the usual 0644 of a new file shows that it is carried over from the old one.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    {
        OutputFile file(target);
        file.stream() << "new\n";
        EXPECT_EQ(readFile(target), "old\n"); // nothing changes before the commit
        file.commit();
    }
    EXPECT_EQ(readFile(target), "new\n");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"out.csv"});
}

TEST(OutputFile, WithoutCommitOrWithAFailedCheckThePreviousFileStays)
{
    const std::string dir = freshDirectory("abandon");
    const std::string target = dir + "/plot.png";
    writeFile(target, "old");
    {
        OutputFile file(target);
        file.stream() << "half";
    }
    EXPECT_EQ(readFile(target), "old");
    try {
        OutputFile file(target);
        file.stream() << "bad";
        // A non-empty string from the check refuses the file: commit throws it as an OutputError
        // with the target's name in front.
        file.commit([](const std::string&) { return std::string("not an image"); });
        FAIL();
    } catch (const OutputError& e) {
        EXPECT_EQ(std::string(e.what()), target + ": not an image");
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"plot.png"});
}

TEST(OutputFile, ASymbolicLinkKeepsPointingAtTheReplacedFile)
{
    const std::string dir = freshDirectory("link");
    writeFile(dir + "/real.csv", "old");
    // A relative link target is looked up from the link's own directory, so "real.csv" means the
    // file just written there.
    ASSERT_EQ(::symlink("real.csv", (dir + "/link.csv").c_str()), 0);
    kovsim::writeOutput(dir + "/link.csv", std::cout, [](std::ostream& s) { s << "new"; });
    EXPECT_EQ(readFile(dir + "/real.csv"), "new");
    struct stat info {};
    // lstat examines the link itself; stat would follow it to the regular file, and S_ISLNK could
    // not hold.
    ASSERT_EQ(::lstat((dir + "/link.csv").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST(OutputFile, ADeviceIsWrittenInPlaceAndItsErrorNamed)
{
    try {
        // Opening /dev/full succeeds and writing to it fails with ENOSPC. A few buffered bytes
        // meet that error only when they are flushed, so a check made straight after the insertion
        // would come too early.
        kovsim::writeOutput("/dev/full", std::cout, [](std::ostream& s) { s << "a,b\n"; });
        FAIL();
    } catch (const OutputError& e) {
        EXPECT_EQ(std::string(e.what()), "/dev/full: No space left on device");
    }
    struct stat info {};
    ASSERT_EQ(::stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)); // not replaced by a regular file
    kovsim::writeOutput("/dev/null", std::cout, [](std::ostream& s) { s << "a,b\n"; });
}

TEST(OutputFile, StandardOutputIsDash)
{
    std::ostringstream out;
    kovsim::writeOutput("-", out, [](std::ostream& s) { s << "x\n"; });
    EXPECT_EQ(out.str(), "x\n");
    std::ostringstream broken;
    // With badbit set, insertions write nothing and throw nothing by default, so the failure shows
    // only in the stream's state.
    broken.setstate(std::ios::badbit);
    EXPECT_THROW(kovsim::writeOutput("-", broken, [](std::ostream& s) { s << "x\n"; }), OutputError);
}

TEST(OutputFile, AReadOnlyDirectoryIsNamedWithItsCause)
{
    const std::string dir = freshDirectory("readonly");
    const std::string target = dir + "/out.csv";
    writeFile(target, "old");
    // Creating a file needs write permission on its directory, so the temporary file fails
    // although out.csv itself exists.
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    // Dropping privileges cannot be undone, hence the child. The group is changed first, because a
    // process that has given up root may no longer change it.
    const ChildResult child = inChild([&] {
        // root may write anywhere: drop to an unprivileged user first
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return std::string("cannot drop privileges");
        }
        try {
            kovsim::writeOutput(target, std::cout, [](std::ostream& s) { s << "new"; });
        } catch (const OutputError& e) {
            return std::string(e.what());
        }
        return std::string("written");
    });
    ::chmod(dir.c_str(), 0755);
    // The directory is writable again by now; otherwise an ordinary user could not remove its
    // entries when the directory is next made afresh.
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.said, target + ": cannot create a temporary file in " + dir + ": Permission denied");
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"out.csv"});
}

// The file size limit stops the write part-way (SIGXFSZ ignored: the write fails with EFBIG).
std::string underFileSizeLimit(rlim_t bytes, const std::function<std::string()>& body)
{
    const ChildResult child = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // The hard limit is lowered too, and an ordinary process cannot raise it again, so this
        // must stay in the child. The limit counts for files, not for pipes, so the child's report
        // still gets through.
        const struct rlimit limit = {bytes, bytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return std::string("setrlimit failed");
        }
        return body();
    });
    EXPECT_TRUE(child.exited);
    return child.said;
}

TEST(OutputFile, ACsvCutByTheFileSizeLimitLeavesThePreviousCsv)
{
    const std::string dir = freshDirectory("fsize-csv");
    const std::string csv = dir + "/tank.csv";
    writeFile(csv, "previous\n");
    // The CSV must be longer than 4096 bytes for the limit to cut it. Status and error text are
    // joined because the child hands back a single string.
    const std::string said = underFileSizeLimit(4096, [&] {
        const Outcome run = kovsim(tankRun({"--csv", csv}));
        return std::to_string(run.status) + " " + run.err;
    });
    EXPECT_EQ(said, "1 kovsim: cannot write CSV file " + csv + ": File too large\n");
    EXPECT_EQ(readFile(csv), "previous\n");
    EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"tank.csv"});
}

TEST(OutputFile, APlotCutByTheFileSizeLimitLeavesThePreviousPlot)
{
    const std::string dir = freshDirectory("fsize-plot");
    const std::string png = dir + "/tank.png";
    writeFile(png, "previous");
    // A gnuplot started from here inherits both the limit and the ignored signal, so it too meets
    // the limit as a failed write.
    const std::string said = underFileSizeLimit(20000, [&] {
        const Outcome run = kovsim(tankRun({"--plot", png}));
        return std::to_string(run.status) + " " + run.err;
    });
    EXPECT_EQ(said.rfind("1 kovsim: no plot written to " + png + ": ", 0), 0u) << said;
    EXPECT_EQ(readFile(png), "previous");
    EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"tank.png"});
}

// The program itself under the file size limit, with the signal's default
// action as a shell leaves it: the write fails, kovsim says why and exits 1
// instead of being killed by SIGXFSZ with its temporary file left behind.
TEST(OutputFile, TheProgramReportsTheFileSizeLimitAndLeavesThePreviousCsv)
{
    const std::string dir = freshDirectory("fsize-program");
    const std::string csv = dir + "/tank.csv";
    // The error file has a directory of its own so that the listing of dir shows only what the
    // program left beside the CSV.
    const std::string errors = freshDirectory("fsize-program-err") + "/stderr";
    writeFile(csv, "previous\n");
    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        // An ignored signal stays ignored across exec, so the default action is set before the
        // program starts; the limit carries over as well.
        const struct rlimit limit = {4096, 4096};
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 100 marks a failed setup and 101 a failed exec, so neither can pass for the expected
        // status 1.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || err < 0 || ::dup2(err, STDERR_FILENO) < 0) {
            ::_exit(100);
        }
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        const std::vector<std::string> args = tankRun({"--csv", csv});
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(KOVSIM_PROGRAM));
        for (const std::string& arg : args) {
            // argv points into the strings of args, which must therefore stay alive and unchanged
            // until execv. The cast only fits execv's signature, which does not take const char*.
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(KOVSIM_PROGRAM, argv.data());
        ::_exit(101);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readFile(errors), "kovsim: cannot write CSV file " + csv + ": File too large\n");
    EXPECT_EQ(readFile(csv), "previous\n");
    EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"tank.csv"});
}

TEST(OutputFile, AnInterruptionLeavesThePreviousFileAndNoTemporaryFile)
{
    const std::string dir = freshDirectory("sigint");
    const std::string target = dir + "/out.csv";
    writeFile(target, "previous");
    const ChildResult child = inChild([&] {
        ::signal(SIGINT, SIG_DFL);
        // The default action is restored before the file is made, so that this cannot undo
        // anything OutputFile may set up for the signal.
        OutputFile file(target);
        file.stream() << std::string(100000, 'x');
        // Flushed so that unfinished data has left the stream when the signal comes.
        file.stream().flush();
        ::raise(SIGINT);
        return std::string("not interrupted");
    });
    EXPECT_FALSE(child.exited) << child.said;
    // Dying of SIGINT, instead of exiting normally after a cleanup, lets a shell that started the
    // program see the interruption.
    EXPECT_EQ(child.code, SIGINT);
    EXPECT_EQ(readFile(target), "previous");
    EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"out.csv"});
}

// gnuplot stand-ins: a script that writes $3 (the output file) as told and exits.
std::string fakeGnuplot(const std::string& name, const std::string& body);

TEST(OutputFile, AnInterruptionWhileGnuplotRunsKillsItAndLeavesNothingBehind)
{
    const std::string dir = freshDirectory("sigint-plot");
    const std::string tmp = freshDirectory("sigint-plot-tmp");
    const std::string target = dir + "/plot.svg";
    writeFile(target, "previous");
    // Half an image written, then the user presses Ctrl-C; this gnuplot would
    // go on until it is killed.
    const std::string gnuplot =
        fakeGnuplot("interrupted", R"(printf '<svg>' > "$3"; kill -INT $PPID; exec tail -f /dev/null)");
    // $PPID in the script is the process that started it, here the child running writePlot. exec
    // makes tail take over the shell's process, so killing that one process is enough. TMPDIR
    // moves the plot's script and data files into tmp, where the listing below would show any left
    // over.
    const ChildResult child = inChild([&] {
        ::signal(SIGINT, SIG_DFL);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        kovsim::PlotOptions options;
        options.gnuplot = gnuplot;
        kovsim::writePlot(std::vector<kovsim::PlotPanel>{}, target, options);
        return std::string("not interrupted");
    });
    EXPECT_FALSE(child.exited) << child.said;
    EXPECT_EQ(child.code, SIGINT);
    EXPECT_EQ(readFile(target), "previous");
    EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"plot.svg"});
    EXPECT_EQ(entriesOf(tmp), std::vector<std::string>{}); // the script and data are gone too
}

TEST(EndToEndOutput, CsvToAFullDeviceFailsWithTheCause)
{
    const Outcome run = kovsim(tankRun({"--csv", "/dev/full"}));
    EXPECT_EQ(run.status, kovsim::EXIT_FAILED);
    EXPECT_EQ(run.err, "kovsim: cannot write CSV file /dev/full: No space left on device\n");
}

TEST(EndToEndOutput, APlotToAFullDeviceFailsWithTheCause)
{
    const std::string dir = freshDirectory("full-plot");
    // The link gives the device a name ending in .png. The message is expected to name the link as
    // it was given, not the device behind it.
    ASSERT_EQ(::symlink("/dev/full", (dir + "/full.png").c_str()), 0);
    const Outcome run = kovsim(tankRun({"--plot", dir + "/full.png"}));
    EXPECT_EQ(run.status, kovsim::EXIT_FAILED);
    EXPECT_EQ(run.err, "kovsim: no plot written to " + dir + "/full.png: No space left on device\n");
}

// gnuplot stand-ins: a script that writes $3 (the output file) as told and exits.
std::string fakeGnuplot(const std::string& name, const std::string& body)
{
    const std::string path = kovtest::testPath("kovsim-fake-gnuplot-" + name);
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
    return path;
}

struct FailingGnuplotCase {
    const char* name;
    const char* extension;
    // Each script ends with status 0, so the fault has to be found in the image it wrote or failed
    // to write.
    const char* script;
    const char* message;
};

class FailingGnuplot : public testing::TestWithParam<FailingGnuplotCase> {};

TEST_P(FailingGnuplot, LeavesThePreviousPlot)
{
    const FailingGnuplotCase& c = GetParam();
    const std::string dir = freshDirectory(std::string("gnuplot-") + c.name);
    const std::string target = dir + "/plot." + c.extension;
    writeFile(target, "previous");
    kovsim::PlotOptions options;
    options.gnuplot = fakeGnuplot(c.name, c.script);
    try {
        kovsim::writePlot(std::vector<kovsim::PlotPanel>{}, target, options);
        FAIL();
    } catch (const kovsim::PlotError& e) {
        // This message carries no file name; the plot command puts "no plot written to" and the
        // name in front of the cause.
        EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(readFile(target), "previous");
    EXPECT_EQ(entriesOf(dir), std::vector<std::string>{std::string("plot.") + c.extension});
}

// The raw strings leave the backslashes to the shell's printf, which turns \211 into one byte and
// %% into one percent sign. The first PNG script writes the signature and the start of a header
// but no IEND. The expected messages are plain text, not formats, so %%EOF there means two percent
// signs.
INSTANTIATE_TEST_SUITE_P(
    Outputs, FailingGnuplot,
    testing::Values(
        FailingGnuplotCase{"WritesNothing", "png", "exit 0", "gnuplot wrote no image"},
        FailingGnuplotCase{"PngWithoutEnd", "png", R"(printf '\211PNG\r\n\032\nIHDR' > "$3")",
                           "gnuplot's PNG image is incomplete (no IEND chunk at its end)"},
        FailingGnuplotCase{"NotAPng", "png", R"(echo text > "$3")", "gnuplot's output is not a PNG image"},
        FailingGnuplotCase{"SvgWithoutEnd", "svg", R"(printf '<svg width="1">\n<g>' > "$3")",
                           "gnuplot's SVG image is incomplete (no closing </svg> tag)"},
        FailingGnuplotCase{"PdfWithoutEnd", "pdf", R"(printf '%%PDF-1.5\nstream' > "$3")",
                           "gnuplot's PDF document is incomplete (no %%EOF at its end)"}),
    [](const testing::TestParamInfo<FailingGnuplotCase>& test) { return std::string(test.param.name); });

TEST(FailingGnuplotExit, IsReportedWithWhatItSaid)
{
    const std::string dir = freshDirectory("gnuplot-exit");
    const std::string target = dir + "/plot.png";
    writeFile(target, "previous");
    kovsim::PlotOptions options;
    // The image is cut short as well, but the exit status is what gets reported. What the script
    // said on standard error follows it, without the line break that echo adds.
    options.gnuplot = fakeGnuplot("exit", R"(printf '\211PNG' > "$3"; echo 'out of memory' >&2; exit 1)");
    try {
        kovsim::writePlot(std::vector<kovsim::PlotPanel>{}, target, options);
        FAIL();
    } catch (const kovsim::PlotError& e) {
        EXPECT_EQ(std::string(e.what()), "gnuplot failed (exit status 1):\nout of memory");
    }
    EXPECT_EQ(readFile(target), "previous");
    EXPECT_EQ(entriesOf(dir), std::vector<std::string>{"plot.png"});
}

} // namespace
