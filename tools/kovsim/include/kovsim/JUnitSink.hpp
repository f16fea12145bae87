#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kovsim/JUnitReport.hpp"
#include "kovsim/RunSink.hpp"

namespace kovsim {

// A run's checks as a JUnit report (`kovsim run --junit FILE`): a test case
// per expectation of the scenario, or per recorded column of the trace, each
// check not met a failure at its place and time; with --fail-on-error, the
// failed cycles as an error of the run.
class JUnitSink : public RunSink {
public:
    JUnitSink(std::string suite, bool failOnError);

    void begin(const RunLayout& layout) override;
    void checked(const CheckResult& result) override;
    void end(const RunTotals& totals) override;

    const JUnitReport& report() const { return report_; }

private:
    JUnitReport report_;
    bool failOnError_;
    std::string file_;
    std::vector<std::size_t> cases_; // by expectation
};

} // namespace kovsim
