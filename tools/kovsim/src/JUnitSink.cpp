/*
 * Turns the events of a run into a JUnitReport: begin makes one test case per expectation, checked
 * records each result on its case, and end may add an error for failed cycles. begin has to come
 * before checked, because it fills cases_, which leads from an expectation's number to its case in
 * the report.
 */
#include "kovsim/JUnitSink.hpp"

#include <utility>

#include "kovsim/FileError.hpp"
#include "kovsim/TraceOutput.hpp"

namespace kovsim {

JUnitSink::JUnitSink(std::string suite, bool failOnError) : report_(std::move(suite)), failOnError_(failOnError) {}

void JUnitSink::begin(const RunLayout& layout)
{
    file_ = layout.inputFile;
    // report_ keeps its cases when a new run begins, so the two numberings can differ: after a
    // first run with 3 cases, expectation 0 of the next run is case 3.
    cases_.clear();
    for (const ExpectationLayout& e : layout.expectations) {
        std::string name;
        if (e.value) {
            // "expectations[1] "alarm": tank.output = 1 from 3.000 s"
            name = e.origin.path + (e.name.empty() ? std::string() : " " + quoteText(e.name)) + ": " + e.variable +
                   " = " + *e.value + " at " + formatSeconds(e.timeMs) + " s" +
                   (e.untilMs > e.timeMs ? " to " + formatSeconds(e.untilMs) + " s" : std::string());
        } else {
            // "recorded column tank.output"; an alert column's header, then
            // its alert: "recorded column alert:any: global alert any".
            name = "recorded column " + e.origin.path + (e.origin.path == e.variable ? "" : ": " + e.variable);
        }
        cases_.push_back(report_.addCase(name, file_, e.origin.position.line));
    }
}

void JUnitSink::checked(const CheckResult& result)
{
    // A result without a case from begin is ignored.
    if (result.expectation >= cases_.size()) {
        return;
    }
    const std::size_t index = cases_[result.expectation];
    report_.addCheck(index);
    // The origin, variable and expected value are dereferenced only here, so they must be set for
    // a result that is not met.
    if (!result.met) {
        report_.addFailure(index, file_, result.origin->position.line, result.origin->position.column,
                           formatSeconds(result.timeMs),
                           *result.variable + ": expected " + *result.expected + ", got " + result.got);
    }
}

void JUnitSink::end(const RunTotals& totals)
{
    // However many cycles failed, this adds a single error.
    if (failOnError_ && totals.failedCycles > 0) {
        report_.addError("cycles", std::to_string(totals.failedCycles) +
                                       (totals.failedCycles == 1 ? " cycle" : " cycles") + " failed (--fail-on-error)");
    }
}

} // namespace kovsim
