// kovsim's memory does not grow with the trace it replays: run on ten times
// the lines, each command and output takes about the same peak memory. The
// commands run as the program does, in a child process whose peak resident
// memory the test reads.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestDirectory.hpp"

#include "PeakMemory.hpp"
#include "TestFiles.hpp"

namespace {

const std::string EXAMPLES = KOVSIM_EXAMPLES_DIR;

// A tank level recorded every 100 ms with a logger's jitter, noise, empty
// fields and, every tenth line, the alarm the controller gave (which this
// configuration does not always give: the run has mismatches to keep too).
std::string writeTrace(const std::string& path, std::uint64_t lines)
{
    std::ofstream out(path, std::ios::binary);
    out << "time,tank.input,tank.output\n";
    std::uint64_t random = 12345;
    long long time = 1797494400000;
    std::string block;
    for (std::uint64_t i = 0; i < lines; ++i) {
        random = random * 6364136223846793005ULL + 1442695040888963407ULL;
        time += 100 + static_cast<long long>((random >> 33) % 21) - 10;
        const std::uint64_t level = 50 + (i / 3000) % 40 + (random >> 60) % 3;
        block += std::to_string(time) + ",";
        if ((random >> 40) % 100 != 0) {
            block += std::to_string(level);
        }
        block += ",";
        if (i % 10 == 0) {
            block += std::to_string((random >> 50) % 2);
        }
        block += "\n";
        if (block.size() > 65536) {
            out << block;
            block.clear();
        }
    }
    out << block;
    return path;
}

struct StreamCase {
    const char* name;
    std::vector<std::string> args; // TRACE, OUT and PLOT stand for the trace, a file and a plot to write
};

class StreamMemory : public testing::TestWithParam<StreamCase> {
protected:
    void SetUp() override
    {
        std::string why;
        if (!kovsimtest::memoryMeasurable(why)) {
            GTEST_SKIP() << why;
        }
    }

    kovsimtest::ProgramRun run(std::uint64_t lines)
    {
        const std::string base = kovtest::testPath("stream-" + std::string(GetParam().name) + "-" + std::to_string(lines));
        const std::string trace = writeTrace(base + ".trace.csv", lines);
        std::vector<std::string> args;
        for (const std::string& arg : GetParam().args) {
            args.push_back(arg == "TRACE" ? trace : arg == "OUT" ? base + ".out" : arg == "PLOT" ? base + ".png" : arg);
        }
        const kovsimtest::ProgramRun result = kovsimtest::runProgram(KOVSIM_PROGRAM, args, base + ".err");
        // The recorded alarms differ from what the logic gives: a run fails, a comparison does not.
        EXPECT_EQ(result.status, args[0] == "run" ? 1 : 0) << kovsimtest::readFile(base + ".err");
        // Standard error is no terminal: no progress line.
        EXPECT_EQ(kovsimtest::readFile(base + ".err").find('\r'), std::string::npos);
        ::unlink(trace.c_str());
        ::unlink((base + ".out").c_str());
        ::unlink((base + ".png").c_str());
        ::unlink((base + ".err").c_str());
        return result;
    }
};

TEST_P(StreamMemory, DoesNotGrowWithTheTrace)
{
    const kovsimtest::ProgramRun small = run(100000);
    const kovsimtest::ProgramRun large = run(1000000);
    RecordProperty("peak_kib_100000_lines", std::to_string(small.peakBytes / 1024));
    RecordProperty("peak_kib_1000000_lines", std::to_string(large.peakBytes / 1024));
    // A generous margin for the allocator's and the system's moods; reading
    // a trace whole took some 700 bytes per line.
    EXPECT_LE(large.peakBytes, small.peakBytes * 3 / 2 + 8L * 1024 * 1024)
        << "peak " << small.peakBytes / 1024 << " KiB for 100000 lines, " << large.peakBytes / 1024
        << " KiB for 1000000";
}

const std::string TANK = EXAMPLES + "/tank-level.json";
const std::string TANK_1S = EXAMPLES + "/tank-level-1s.json";

INSTANTIATE_TEST_SUITE_P(
    Commands, StreamMemory,
    testing::Values(StreamCase{"TablesAndCsv", {"run", TANK, "--trace", "TRACE", "--csv", "OUT"}},
                    StreamCase{"JsonEveryRowAndPlot",
                               {"run", TANK, "--trace", "TRACE", "--format", "json", "--all-rows", "--plot", "PLOT"}},
                    StreamCase{"Compare", {"compare", TANK, TANK_1S, "--trace", "TRACE", "--csv", "OUT"}},
                    StreamCase{"CompareJson", {"compare", TANK, TANK_1S, "--trace", "TRACE", "--format", "json"}}),
    [](const testing::TestParamInfo<StreamCase>& test) { return std::string(test.param.name); });

} // namespace
