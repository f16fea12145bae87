#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kovsim {

// A run's checks as JUnit XML, the form CI servers show as test results: one
// test suite for the run, one test case per expectation of a scenario (or per
// recorded column of a trace), each failed check a failure of its case with
// the file, line and time where it failed.
//
// A case keeps the details of its first MAX_DETAILS failures and counts the
// rest, so the report stays small whatever the length of the run.
class JUnitReport {
public:
    static constexpr std::size_t MAX_DETAILS = 20;

    // `suite` names the run (the configuration and its input).
    explicit JUnitReport(std::string suite);

    // A test case; its index for addCheck and addFailure. `file` and `line`
    // are where it is given (the expectation, the trace's header cell).
    std::size_t addCase(std::string name, std::string file, std::size_t line);

    // One check of the case, met or not.
    void addCheck(std::size_t index);
    // A check of the case that failed: where (file, line, column), when (the
    // cycle's time, as the messages show it) and the message.
    void addFailure(std::size_t index, const std::string& file, std::size_t line, std::size_t column,
                    const std::string& time, const std::string& message);

    // A failure of the run itself (the plug-in, failed cycles under
    // --fail-on-error): a case of its own, with its message.
    void addError(std::string name, std::string message);

    // The XML document, UTF-8, with a final newline.
    void write(std::ostream& out) const;

private:
    struct Failure {
        std::string file;
        std::size_t line;
        std::size_t column;
        std::string time;
        std::string message;
    };
    struct Case {
        std::string name;
        std::string file;
        std::size_t line;
        std::uint64_t checks = 0;
        std::uint64_t failures = 0;
        std::vector<Failure> details;
    };
    struct Error {
        std::string name;
        std::string message;
    };

    std::string suite_;
    std::vector<Case> cases_;
    std::vector<Error> errors_;
};

// `text` escaped for XML character data and attribute values; characters XML
// cannot hold (control characters, malformed UTF-8) become U+FFFD.
std::string xmlEscaped(const std::string& text);

} // namespace kovsim
