// A trace read line by line from its file, a block at a time: places as a
// text held whole gives them, a later reading that replays what the first one
// read, a pipe read twice, a file that changes between the check and the
// replay, many recorded values due after one cycle.
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestDirectory.hpp"
#include <unistd.h>

#include "KovsimRun.hpp"
#include "TestFiles.hpp"
#include "kovsim/ConfigFile.hpp"
#include "kovsim/FaultCollector.hpp"
#include "kovsim/RunCommand.hpp"
#include "kovsim/SourceText.hpp"
#include "kovsim/TraceFile.hpp"

namespace {

using kovsim::SourcePosition;
using kovsim::SourceText;
using kovsim::TraceReader;
using kovsim::TraceRow;
using kovsim::TraceText;

const std::string EXAMPLES = KOVSIM_EXAMPLES_DIR;
const std::string TANK = EXAMPLES + "/tank-level.json";

const kovsim::ConfigFile& config()
{
    static const kovsim::ConfigFile CONFIG = kovsim::parseConfig(SourceText("c.json", R"({
  "header": {"type": "Zorvik", "version": "0.6.15.1457", "name": "L"},
  "hostVariables": {"level": {"type": "T_STRING"}, "alarm": {"type": "T_STRING"}},
  "instances": []})"));
    return CONFIG;
}

std::string tempPath(const std::string& name)
{
    return kovtest::testPath("trace-stream-" + name);
}

// Every row of a reading, with the places of its fields.
struct ReadRow {
    std::string time;
    SourcePosition timePosition;
    std::vector<std::string> cells;
    std::vector<SourcePosition> positions;
};

std::vector<ReadRow> readAll(TraceText& text)
{
    kovsim::FaultCollector faults(nullptr);
    TraceReader reader(text, config(), faults);
    std::vector<ReadRow> rows;
    TraceRow row;
    while (reader.next(row)) {
        ReadRow read{row.timeText, row.timePosition, {}, {}};
        for (const kovsim::TraceCell& cell : row.cells) {
            read.cells.push_back(cell.text);
            read.positions.push_back(cell.position);
        }
        rows.push_back(std::move(read));
    }
    return rows;
}

bool samePlace(const SourcePosition& a, const SourcePosition& b)
{
    return a.line == b.line && a.column == b.column;
}

// Lines of every kind, several blocks long: characters of several bytes,
// quoted fields with quotes and line breaks, a field longer than a block,
// lines ending in "\r\n", blank lines; each field's offset noted.
struct BuiltTrace {
    std::string text;
    std::vector<std::vector<std::size_t>> offsets; // per line: time, level, alarm
};

BuiltTrace buildTrace()
{
    BuiltTrace built;
    built.text = "\xEF\xBB\xBFtime,level,alarm\n";
    const std::vector<std::string> levels = {"12", "\"é\"\"x\"\"\"", "\"two\nlines\"", "ünïcödé ✓", "", "\"a,b\""};
    const std::string huge(300000, 'x');
    for (std::size_t i = 0; i < 40000; ++i) {
        std::vector<std::size_t> offsets;
        offsets.push_back(built.text.size());
        built.text += std::to_string(i * 100) + ",";
        offsets.push_back(built.text.size());
        built.text += i == 1005 || i == 20000 ? huge : levels[i % levels.size()];
        built.text += ",";
        offsets.push_back(built.text.size());
        built.text += std::to_string(i % 3);
        built.text += i % 4 == 0 ? "\r\n" : i % 9 == 0 ? "\n\n" : "\n";
        built.offsets.push_back(offsets);
    }
    return built;
}

TEST(TraceStream, PlacesAreThoseOfTheWholeTextAcrossBlocks)
{
    const BuiltTrace built = buildTrace();
    ASSERT_GT(built.text.size(), 3u * 256u * 1024u);
    const std::string path = tempPath("places.csv");
    kovsimtest::writeFile(path, built.text);
    const SourceText whole(path, built.text);

    TraceText file(path);
    const std::vector<ReadRow> rows = readAll(file);
    ASSERT_EQ(rows.size(), built.offsets.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::size_t>& offsets = built.offsets[i];
        ASSERT_TRUE(samePlace(rows[i].timePosition, whole.position(offsets[0]))) << "line " << i;
        ASSERT_TRUE(samePlace(rows[i].positions[0], whole.position(offsets[1]))) << "line " << i;
        ASSERT_TRUE(samePlace(rows[i].positions[1], whole.position(offsets[2]))) << "line " << i;
    }
    EXPECT_EQ(rows[1].cells[0], "é\"x\"");
    EXPECT_EQ(rows[2].cells[0], "two\nlines");
    EXPECT_EQ(rows[5].cells[0], "a,b");
    EXPECT_EQ(rows[1005].cells[0], std::string(300000, 'x'));

    // Read from memory, the same rows.
    TraceText memory(whole);
    const std::vector<ReadRow> again = readAll(memory);
    ASSERT_EQ(again.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); i += 997) {
        EXPECT_EQ(again[i].cells, rows[i].cells);
        EXPECT_TRUE(samePlace(again[i].positions[1], rows[i].positions[1]));
    }
    ::unlink(path.c_str());
}

// Too few fields: the place is the end of the last field's text, counted
// into its quoted form, as a reader of the whole text counts it.
TEST(TraceStream, TooFewFieldsArePlacedAfterTheLastFieldsText)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"time,level,alarm\n0,1\n", "t.csv:2:4: expected 3 fields as in the header, found 2"},
        {"time,level,alarm\n0,\"a\nb\"\n", "t.csv:3:1: expected 3 fields as in the header, found 2"},
        {"time,level,alarm\n0,\"a\"\"b\"\n", "t.csv:2:6: expected 3 fields as in the header, found 2"},
    };
    for (const Case& c : cases) {
        try {
            kovsim::parseTrace(SourceText("t.csv", c.text), config(), 100);
            ADD_FAILURE() << c.text;
        } catch (const kovsim::FileError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(TraceStream, ALaterReadingReplaysWhatTheFirstOneRead)
{
    const std::string path = tempPath("growing.csv");
    kovsimtest::writeFile(path, "time,level,alarm\n0,1,2\n100,3,4\n");
    TraceText text(path);
    EXPECT_EQ(readAll(text).size(), 2u);
    // The logger writes on.
    std::ofstream(path, std::ios::app) << "200,5,6\n300,7,8\n";
    EXPECT_EQ(readAll(text).size(), 2u);
    EXPECT_EQ(readAll(text).size(), 2u);
    ::unlink(path.c_str());
}

TEST(TraceStream, APipeIsReadTwice)
{
    std::string content = "time,level,alarm\n";
    for (int i = 0; i < 50000; ++i) {
        content += std::to_string(i) + "," + std::to_string(i % 7) + ",\n";
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::thread writer([&] {
        const char* data = content.data();
        std::size_t left = content.size();
        while (left > 0) {
            const ssize_t written = ::write(fds[1], data, left);
            if (written <= 0) {
                break;
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        ::close(fds[1]);
    });
    TraceText text("/dev/fd/" + std::to_string(fds[0]));
    const std::vector<ReadRow> first = readAll(text);
    writer.join();
    ::close(fds[0]);
    const std::vector<ReadRow> second = readAll(text);
    ASSERT_EQ(first.size(), 50000u);
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(second.back().time, "49999");
    EXPECT_EQ(second[1234].cells, first[1234].cells);
}

// A trace that changes between its check and its replay is a fault of the
// file: the replay stops and says so, and the run gives nothing.
TEST(TraceStream, ATraceThatChangesAfterItsCheckIsNamed)
{
    const std::string path = tempPath("changing.csv");
    kovsimtest::writeFile(path, "time,tank.input\n0,50\n100,51\n200,52\n300,53\n");
    kovsim::RunOptions options;
    options.config = TANK;
    options.trace = path;
    kovsim::Progress progress;
    kovsim::RunPlan plan = kovsim::planRun(options, progress);
    ASSERT_EQ(plan.status, kovsim::EXIT_OK);
    kovsimtest::writeFile(path, "time,tank.input\n0,50\n100,51\n");
    kovsim::RunSink sink;
    const kovsim::RunOutcome outcome = kovsim::executeRun(plan, options, sink, progress);
    EXPECT_EQ(outcome.status, kovsim::EXIT_USAGE);
    EXPECT_FALSE(outcome.totals.has_value());
    ASSERT_TRUE(outcome.runFault.has_value());
    EXPECT_EQ(kovsim::formatDiagnostic(*outcome.runFault),
              path + ": error: changed while kovsim read it (4 lines after the header when checked, 2 when "
                     "replayed); run kovsim again on a trace that is not being written\n");
    ::unlink(path.c_str());
}

// A cycle of a day over a log of milliseconds: thousands of recorded values
// are due after one cycle, and each is checked, in the order of the lines.
TEST(TraceStream, ThousandsOfValuesDueAfterOneCycleAreCheckedInOrder)
{
    std::string text = "time,tank.input,tank.output\n";
    for (int i = 0; i < 3000; ++i) {
        text += std::to_string(i + 1) + ",50," + (i % 1000 == 999 ? "1" : "0") + "\n";
    }
    const std::string path = tempPath("dense.csv");
    kovsimtest::writeFile(path, text);
    const kovsimtest::Outcome run = kovsimtest::kovsim({"run", TANK, "--trace", path, "--cycle-ms", "86400000"});
    EXPECT_EQ(run.status, kovsim::EXIT_FAILED);
    EXPECT_EQ(run.err, path + ":1001:9: error: tank.output: at 86400.000 s, expected 1, got 0\n" + path +
                           ":2001:9: error: tank.output: at 86400.000 s, expected 1, got 0\n" + path +
                           ":3001:9: error: tank.output: at 86400.000 s, expected 1, got 0\n");
    EXPECT_NE(run.out.find("\n3000 expectations, 3000 checks: 3 mismatches\n"), std::string::npos) << run.out;
    ::unlink(path.c_str());
}

} // namespace
