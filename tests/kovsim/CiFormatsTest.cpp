// The forms CI servers read: JUnit XML and GitHub workflow annotations.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kovsim/ColumnMap.hpp"
#include "kovsim/GithubAnnotation.hpp"
#include "kovsim/JUnitReport.hpp"
#include "kovsim/WallClock.hpp"

namespace {

using kovsim::JUnitReport;
using kovsim::Severity;

// A case is added first, and the number that addCase returns ties later checks and failures to it.
// The second case gets two checks, both failed: its assertions are 2, but the totals count it as
// one failure because they count cases.
TEST(JUnitReport, ACaseForEachCheckWithItsFailuresAtTheirPlaces)
{
    JUnitReport report("tank.json with tank.scenario.json");
    const std::size_t met = report.addCase("expectations[0]: tank.output", "tank.scenario.json", 4);
    const std::size_t missed = report.addCase("expectations[1] \"high\": tank.output", "tank.scenario.json", 5);
    report.addCheck(met);
    // A check is counted apart from its failure: addFailure does not raise the assertions, so a
    // failed check needs both calls.
    report.addCheck(missed);
    // The time is passed as finished text, and the report puts "at" and "s" around it. The first
    // failure's message also becomes the message attribute, followed by the number of further
    // ones.
    report.addFailure(missed, "tank.scenario.json", 5, 5, "3.000", "tank.output: expected 1, got 0");
    report.addCheck(missed);
    report.addFailure(missed, "tank.scenario.json", 5, 5, "3.100", "tank.output: expected 1, got <0>");
    std::ostringstream out;
    report.write(out);
    EXPECT_EQ(out.str(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites name=\"kovsim\" tests=\"2\" failures=\"1\" errors=\"0\">\n"
              "  <testsuite name=\"tank.json with tank.scenario.json\" tests=\"2\" failures=\"1\" errors=\"0\">\n"
              "    <testcase classname=\"tank.json with tank.scenario.json\" name=\"expectations[0]: tank.output\" "
              "file=\"tank.scenario.json\" line=\"4\" assertions=\"1\"/>\n"
              "    <testcase classname=\"tank.json with tank.scenario.json\" name=\"expectations[1] &quot;high&quot;: "
              "tank.output\" file=\"tank.scenario.json\" line=\"5\" assertions=\"2\">\n"
              "      <failure message=\"tank.output: expected 1, got 0 (and 1 more)\" type=\"mismatch\">"
              "tank.scenario.json:5:5: at 3.000 s: tank.output: expected 1, got 0\n"
              "tank.scenario.json:5:5: at 3.100 s: tank.output: expected 1, got &lt;0&gt;\n"
              "</failure>\n"
              "    </testcase>\n"
              "  </testsuite>\n"
              "</testsuites>\n");
}

// The details of a case are limited so that a long run of mismatches cannot swell the report,
// while the counts stay complete: 25 failures are counted, 20 are listed and 5 are summed up in
// the last line.
TEST(JUnitReport, KeepsTheFirstFailuresOfACaseAndCountsTheRest)
{
    JUnitReport report("run");
    const std::size_t column = report.addCase("tank.output", "t.csv", 1);
    const std::size_t failures = JUnitReport::MAX_DETAILS + 5;
    for (std::size_t i = 0; i < failures; ++i) {
        report.addCheck(column);
        report.addFailure(column, "t.csv", i + 2, 9, std::to_string(i), "expected 1, got 0");
    }
    // An error becomes a case of its own, without file or assertions. It raises the tests to 2 and
    // is counted under errors, not failures.
    report.addError("cycles", "3 cycles failed (--fail-on-error)");
    std::ostringstream out;
    report.write(out);
    const std::string xml = out.str();
    EXPECT_NE(xml.find("tests=\"2\" failures=\"1\" errors=\"1\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("assertions=\"25\""), std::string::npos);
    EXPECT_NE(xml.find("message=\"expected 1, got 0 (and 24 more)\""), std::string::npos);
    EXPECT_NE(xml.find("t.csv:21:9: at 19 s"), std::string::npos);
    EXPECT_EQ(xml.find("t.csv:22:9:"), std::string::npos);
    EXPECT_NE(xml.find("5 more failures not shown</failure>"), std::string::npos);
    EXPECT_NE(xml.find("<testcase classname=\"run\" name=\"cycles\">\n      <error message=\"3 cycles failed "
                       "(--fail-on-error)\"/>\n    </testcase>\n"),
              std::string::npos)
        << xml;
}

// Line breaks and tabs are written as character references because an XML parser turns plain ones
// in an attribute into spaces. What XML 1.0 does not allow even as a reference is replaced by
// U+FFFD, one for each byte: the three bytes of an encoded surrogate give three.
TEST(JUnitReport, EscapesWhatXmlCannotHoldAsItIs)
{
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
        {"line\nnext\tcell\r", "line&#10;next&#9;cell&#13;"},
        {"bell\x07", "bell\xEF\xBF\xBD"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},            // UTF-8 stays
        {"cut \xC3", "cut \xEF\xBF\xBD"},                       // a sequence cut short
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate is no character
        {"\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // nor U+FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kovsim::xmlEscaped(c.text), c.escaped) << c.text;
    }
}

// Commas and colons are escaped only in the properties, where they separate; in the message just
// the percent sign and the line break are. Without the escaped percent sign, a text that holds
// "%0A" itself would be read as a line break. A missing file, line, column or title is left out
// together with its key.
TEST(GithubAnnotation, NamesTheFileLineAndColumnAndEscapesWhatWouldEndTheCommand)
{
    EXPECT_EQ(kovsim::githubAnnotation(Severity::ERROR, "tank.json", 137, 11, "instances[0].section.settings",
                                       "lower end 10 above upper end 5"),
              "::error file=tank.json,line=137,col=11,title=instances[0].section.settings::lower end 10 above upper "
              "end 5");
    EXPECT_EQ(kovsim::githubAnnotation(Severity::WARNING, "a,b:c.json", 1, std::nullopt, "", "50% done\nnext::x"),
              "::warning file=a%2Cb%3Ac.json,line=1::50%25 done%0Anext::x");
    EXPECT_EQ(kovsim::githubAnnotation(Severity::ERROR, "", std::nullopt, std::nullopt, "", "no plug-in"),
              "::error::no plug-in");
}

// The overload for a diagnostic appends the exception's type and text on a second line. That line
// break is written as %0A, since a workflow command ends at the end of its line.
TEST(GithubAnnotation, ADiagnosticKeepsItsFieldAndTheLibrarysException)
{
    kovsim::Diagnostic d;
    d.severity = Severity::ERROR;
    d.file = "tank.json";
    d.position = kovsim::SourcePosition{58, 18};
    d.field = "instances[0].section";
    d.message = "missing key \"setting.mode\"";
    d.exception = kovsim::LibraryException{"kovbase::VariableNotFoundException", "[238]: f.cpp g() text"};
    EXPECT_EQ(kovsim::githubAnnotation(d), "::error file=tank.json,line=58,col=18,title=instances[0].section::missing "
                                           "key \"setting.mode\"%0Akovbase::VariableNotFoundException: [238]: f.cpp "
                                           "g() text");
}

} // namespace

namespace {

// The header ends at the last equals sign, so "a=b=c" maps the header "a=b". A minus sign counts
// as an offset only after a factor, which leaves "pump-1.stage" a plain name, and one directly
// after the asterisk is the factor's own sign, as in "*-1+2.5". Factor and offset stay text, which
// keeps them exact; an offset keeps its minus sign but loses its plus sign.
TEST(ColumnMap, ReadsAHeaderAVariableAndAnOptionalLinearScale)
{
    const struct {
        const char* text;
        const char* header;
        const char* variable;
        bool scaled;
        const char* factor;
        const char* offset;
    } cases[] = {
        {"Pressure [bar]=pump.pressure*10", "Pressure [bar]", "pump.pressure", true, "10", "0"},
        {"Temp=boiler.temp*0.1-40", "Temp", "boiler.temp", true, "0.1", "-40"},
        {"Temp=boiler.temp*-1+2.5", "Temp", "boiler.temp", true, "-1", "2.5"},
        {"Stage=pump-1.stage", "Stage", "pump-1.stage", false, "1", "0"},
        {"a=b=c", "a=b", "c", false, "1", "0"},
    };
    for (const auto& c : cases) {
        const kovsim::ColumnMappingParse parsed = kovsim::parseColumnMapping(c.text);
        // Stops at a mapping that was not read, since the lines below look into it; the problem
        // text then says why.
        ASSERT_TRUE(parsed.mapping) << c.text << ": " << parsed.problem;
        EXPECT_EQ(parsed.mapping->header, c.header) << c.text;
        EXPECT_EQ(parsed.mapping->variable, c.variable) << c.text;
        EXPECT_EQ(parsed.mapping->scaled, c.scaled) << c.text;
        EXPECT_EQ(parsed.mapping->factor, c.factor) << c.text;
        EXPECT_EQ(parsed.mapping->offset, c.offset) << c.text;
    }
}

// Each problem quotes the whole mapping and ends with the accepted form. A missing variable is
// reported before the factor is looked at, as in "P=*10". Exponents are refused, so "1e3" is no
// decimal number here.
TEST(ColumnMap, SaysWhatIsWrongWithAMapping)
{
    const std::string form =
        " (write HEADER=VARIABLE, or HEADER=VARIABLE*FACTOR with an optional +OFFSET or -OFFSET)";
    const struct {
        const char* text;
        std::string problem;
    } cases[] = {
        {"pump.pressure", "expected a mapping, found 'pump.pressure'" + form},
        {"=pump.pressure", "an empty header in '=pump.pressure'" + form},
        {"P=", "no variable in 'P='" + form},
        {"P=*10", "no variable in 'P=*10'" + form},
        {"P=p*ten", "the factor 'ten' in 'P=p*ten' is no decimal number" + form},
        {"P=p*", "the factor '' in 'P=p*' is no decimal number" + form},
        {"P=p*10+x", "the offset '+x' in 'P=p*10+x' is no decimal number" + form},
        {"P=p*1e3", "the factor '1e3' in 'P=p*1e3' is no decimal number" + form},
    };
    for (const auto& c : cases) {
        const kovsim::ColumnMappingParse parsed = kovsim::parseColumnMapping(c.text);
        EXPECT_FALSE(parsed.mapping) << c.text;
        EXPECT_EQ(parsed.problem, c.problem) << c.text;
    }
}

// Halves go away from zero on both sides: 1.25 * 10 = 12.5 gives 13 and -12.5 gives -13. The
// offset is added before rounding: 655 * 0.1 - 40 = 25.5 gives 26. A result that rounds to zero
// has no sign, so -0.4 gives "0". A double could not hold the twenty digits of the large case.
// Without a factor the recorded text passes unchanged, number or not.
TEST(ColumnMap, ScalesExactlyAndRoundsHalvesAwayFromZero)
{
    const struct {
        const char* mapping;
        const char* recorded;
        const char* value; // empty: no number
    } cases[] = {
        {"P=p*10", "1.25", "13"},       {"P=p*10", "-1.25", "-13"},    {"P=p*10", "1.24", "12"},
        {"P=p*10", "0.04", "0"},        {"P=p*10", "-0.04", "0"},      {"P=p*10", "-0.05", "-1"},
        {"P=p*0.1", "25", "3"},         {"P=p*0.1", "24", "2"},        {"P=p*0.1-40", "655", "26"},
        {"P=p*3", "0.1", "0"},          {"P=p*1+0.5", "2", "3"},       {"P=p*1-0.5", "-2", "-3"},
        {"P=p*1", "+7", "7"},           {"P=p*10", "12.", ""},         {"P=p*10", ".5", ""},
        {"P=p*10", "", ""},             {"P=p*10", "abc", ""},         {"P=p*10", "1e3", ""},
        // Beyond 64 bits stays exact: the variable's type decides what it holds.
        {"P=p*1000", "18446744073709551.615", "18446744073709551615"},
        {"P=p", "any text", "any text"},
    };
    for (const auto& c : cases) {
        const kovsim::ColumnMappingParse parsed = kovsim::parseColumnMapping(c.mapping);
        ASSERT_TRUE(parsed.mapping) << c.mapping;
        const std::optional<std::string> value = kovsim::mappedValue(*parsed.mapping, c.recorded);
        // An empty expected text stands for no value at all: a scaled field has to be a plain
        // decimal with digits on both sides of its point, so "12." and ".5" are refused.
        if (*c.value == '\0') {
            EXPECT_FALSE(value) << c.mapping << " of " << c.recorded << ": " << value.value_or("");
        } else {
            EXPECT_EQ(value.value_or("(none)"), c.value) << c.mapping << " of " << c.recorded;
        }
    }
}

} // namespace

namespace {

// The offset is in minutes and shifts the shown time: 08:00 UTC becomes 09:00 with 60 and 06:30
// with -90. The flag matters only for offset zero, where it chooses between Z and +00:00. A time
// of -1 ms has to round down to the day before, not towards zero, and 2000 is a leap year although
// 2100 is not.
TEST(WallClock, ShowsARunsTimeInTheTracesOwnOffset)
{
    const struct {
        long long epochMs;
        int offset;
        bool utcAsZ;
        const char* text;
    } cases[] = {
        {0, 0, true, "1970-01-01T00:00:00.000Z"},
        {0, 0, false, "1970-01-01T00:00:00.000+00:00"},
        {1797494400250, 60, true, "2026-12-17T09:00:00.250+01:00"},
        {1797494400250, -90, true, "2026-12-17T06:30:00.250-01:30"},
        {951782400000, 0, true, "2000-02-29T00:00:00.000Z"},
        {-1, 0, true, "1969-12-31T23:59:59.999Z"},
        {1798761599999, 0, true, "2026-12-31T23:59:59.999Z"},
        {1798761599999, 60, true, "2027-01-01T00:59:59.999+01:00"}, // the new year in the trace's zone
        {4102444800000, 0, true, "2100-01-01T00:00:00.000Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kovsim::formatIsoTime(c.epochMs, c.offset, c.utcAsZ), c.text) << c.epochMs;
    }
    // Holds the start time, the offset and the flag; format takes the milliseconds since that
    // start. One day and 1500 ms after 09:00 gives 09:00:01.500 on the next day, in the same
    // offset.
    const kovsim::WallClock clock{1797494400000, 60, true};
    EXPECT_EQ(clock.format(86400000 + 1500), "2026-12-18T09:00:01.500+01:00");
}

// Digits are needed on both sides of exactly one point, so a whole number such as "12" is not read
// as seconds, nor is a signed value. Sixteen digits before the point are refused although their
// milliseconds would still fit in 64 bits. A refused text gives no value rather than zero, which
// is a valid time.
TEST(WallClock, ReadsSecondsWithAFraction)
{
    const struct {
        const char* text;
        std::optional<long long> ms;
    } cases[] = {
        {"12.5", 12500},       {"0.001", 1},          {"0.0019", 1}, // below a millisecond: cut
        {"1797494400.250", 1797494400250}, {"3.", std::nullopt}, {".5", std::nullopt},
        {"12", std::nullopt},  {"-1.5", std::nullopt}, {"1.2.3", std::nullopt},
        {"1,5", std::nullopt}, {"1234567890123456.0", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kovsim::parseSecondsTime(c.text), c.ms) << c.text;
    }
}

} // namespace
