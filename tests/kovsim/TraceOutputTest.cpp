/*
 * Compares what writeTable, writeCsv and formatSeconds write with whole expected texts, so
 * spacing, order and line ends all count. Traces are built by hand from row(), with no simulation
 * behind them; a test then clears a value or sets a failure where it needs one. tankTrace() serves
 * both the table and the CSV test, which shows the difference between them: the table leaves out
 * repeated rows by default, the CSV writes each cycle.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kovsim/CycleRecord.hpp"
#include "kovsim/TraceOutput.hpp"

namespace {

using kovsim::CycleFailure;
using kovsim::CycleRecord;
using kovsim::InstanceTrace;

// The values go in the order of zorvikColumns(), which the headings in the expected texts follow.
// They must not be null, as each is made into a std::string; for a missing value, reset the entry
// afterwards. The cycle starts without a failure.
CycleRecord row(long long t, const char* in, const char* filtered, const char* remaining, const char* intermediate,
                const char* out)
{
    CycleRecord r;
    r.timeMs = t;
    r.values = {std::string(in), std::string(filtered), std::string(remaining), std::string(intermediate),
                std::string(out)};
    return r;
}

const char* const MODE_ERROR =
    "[222]: kovlogics/Zorvik/Logic.cpp virtual void zorvik::Logic::onLogicCall(bool) Not known Auto/Manual mode: 2";

// Eight cycles: a change of input, a count-down, two failing cycles, the output following.
InstanceTrace tankTrace()
{
    InstanceTrace trace;
    trace.instance = "tank";
    trace.columns = kovsim::zorvikColumns();
    // Cycle 1 repeats cycle 0, and cycles 4 and 5 have the values of cycle 3, so only the failure
    // set below tells cycle 4 from the one before it. Cycle 7 repeats cycle 6 but is the last.
    trace.cycles = {row(0, "50", "50", "0", "50", "0"),    row(100, "50", "50", "0", "50", "0"),
                    row(200, "82", "50", "20", "50", "0"), row(300, "82", "50", "19", "50", "0"),
                    row(400, "82", "50", "19", "50", "0"), row(500, "82", "50", "19", "50", "0"),
                    row(600, "82", "82", "0", "82", "1"),  row(700, "82", "82", "0", "82", "1")};
    trace.cycles[4].failure = CycleFailure{"kovbase::LogicException", MODE_ERROR};
    trace.cycles[5].failure = trace.cycles[4].failure;
    return trace;
}

TEST(Table, ShowsFirstLastAndChangedRowsWithTheFailureOfAFailedCycle)
{
    std::ostringstream out;
    kovsim::writeTable(out, tankTrace());
    // Rows 100 and 500 are left out: each equals the row above it, failure included. Row 400 stays
    // for its failure alone, and row 700 because it is the last. The summary still counts the
    // hidden failure: 8 cycles, 2 failed, 6 shown.
    EXPECT_EQ(out.str(), std::string("instance tank\n"
                                     "time [s]  input  filtered  remaining [0.1 s]  intermediate  output  error\n"
                                     "   0.000     50        50                  0            50       0\n"
                                     "   0.200     82        50                 20            50       0\n"
                                     "   0.300     82        50                 19            50       0\n"
                                     "   0.400     82        50                 19            50       0  "
                                     "kovbase::LogicException: ") +
                             MODE_ERROR +
                             "\n"
                             "   0.600     82        82                  0            82       1\n"
                             "   0.700     82        82                  0            82       1\n"
                             "8 cycles from 0.000 s to 0.700 s, 2 failed; 6 shown (the others repeat the row "
                             "above them)\n");
}

TEST(Table, ShowsEveryRowOnRequestAndWidensColumnsForLongValues)
{
    InstanceTrace trace;
    trace.instance = "pumps";
    trace.columns = kovsim::zorvikColumns();
    trace.cycles = {row(0, "0x1F", "-9223372036854775807", "0", "1", "2"), row(100000, "0x1F", "-9223372036854775807", "0", "1", "2")};
    // A value that is missing, as opposed to empty text, is shown as "-" in the table.
    trace.cycles[1].values[0].reset();
    kovsim::TableOptions options;
    options.allRows = true;
    std::ostringstream out;
    kovsim::writeTable(out, trace, options);
    // The 20 characters of the long number set the width of its column, heading included. Without
    // a failure there is no error column, and with all rows asked for the summary says nothing of
    // rows shown.
    EXPECT_EQ(out.str(), "instance pumps\n"
                         "time [s]  input              filtered  remaining [0.1 s]  intermediate  output\n"
                         "   0.000   0x1F  -9223372036854775807                  0             1       2\n"
                         " 100.000      -  -9223372036854775807                  0             1       2\n"
                         "2 cycles from 0.000 s to 100.000 s, 0 failed\n");
}

TEST(Table, AnInstanceWithoutCyclesSaysSo)
{
    std::ostringstream out;
    // The headings are still written, so the columns must be set even when there are no cycles.
    kovsim::writeTable(out, InstanceTrace{"idle", kovsim::zorvikColumns(), {}});
    EXPECT_EQ(out.str(), "instance idle\n"
                         "time [s]  input  filtered  remaining [0.1 s]  intermediate  output\n"
                         "no cycles\n");
}

TEST(Csv, HasEveryCycleOfEveryInstanceWithQuotedFields)
{
    InstanceTrace first = tankTrace();
    // Keeps cycles 0 to 4, which ends the instance on its first failing cycle.
    first.cycles.resize(5);
    InstanceTrace second;
    // A comma and quotes in one name: the field has to be quoted and its inner quotes doubled.
    second.instance = "a,\"b\"";
    second.columns = kovsim::zorvikColumns();
    second.cycles = {row(0, "1", "1", "0", "1", "7")};
    second.cycles[0].values[4].reset();
    second.cycles[0].failure = CycleFailure{"kovbase::IsNotReadableException", "x, \"y\""};
    std::ostringstream out;
    kovsim::writeCsv(out, {first, second});
    // One header serves both instances. The repeated row at 100 ms is there, the missing output is
    // an empty field rather than "-", and cycles without a failure end in two empty fields.
    // MODE_ERROR has no comma, quote or line break and so stays unquoted.
    EXPECT_EQ(out.str(), std::string("instance,time_ms,input,filtered,remaining,intermediate,output,error_class,"
                                     "error_message\n"
                                     "tank,0,50,50,0,50,0,,\n"
                                     "tank,100,50,50,0,50,0,,\n"
                                     "tank,200,82,50,20,50,0,,\n"
                                     "tank,300,82,50,19,50,0,,\n"
                                     "tank,400,82,50,19,50,0,kovbase::LogicException,") +
                             MODE_ERROR +
                             "\n"
                             "\"a,\"\"b\"\"\",0,1,1,0,1,,kovbase::IsNotReadableException,\"x, \"\"y\"\"\"\n");
}

TEST(FormatSeconds, WritesMillisecondsAsSecondsWithThreeDecimals)
{
    EXPECT_EQ(kovsim::formatSeconds(0), "0.000");
    EXPECT_EQ(kovsim::formatSeconds(1500), "1.500");
    EXPECT_EQ(kovsim::formatSeconds(600001), "600.001");
    // Whole seconds are 0 here and integer division drops the sign, so a plain split into seconds
    // and rest would not give "-0.020".
    EXPECT_EQ(kovsim::formatSeconds(-20), "-0.020");
}

} // namespace
