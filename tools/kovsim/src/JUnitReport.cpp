/*
 * Collects test cases with their checks and failures, and writes them as JUnit XML. addCase
 * returns the index that addCheck and addFailure need; errors are kept apart and written as test
 * cases of their own after the others. write computes the totals from the collected data and
 * leaves the report unchanged. Text that comes from outside passes through xmlEscaped, which
 * replaces bytes that XML or UTF-8 does not allow.
 */
#include "kovsim/JUnitReport.hpp"

#include <utility>

namespace kovsim {

namespace {

const char* const REPLACEMENT = "\xEF\xBF\xBD"; // U+FFFD

// Length of the well-formed UTF-8 sequence at `i`, or 0.
std::size_t sequenceLength(const std::string& s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    // The range allowed for the second byte. Some first bytes narrow it below; the third and
    // fourth bytes always use 0x80 to 0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        // After 0xE0 a smaller second byte would be an overlong form, and after 0xED a larger one
        // a surrogate. ED A0 80, which would be U+D800, fails because 0xA0 is above 0x9F.
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        // The same for four bytes: after 0xF0 this excludes overlong forms, after 0xF4 values
        // above U+10FFFF.
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        // ASCII also ends here, so the caller has to handle bytes below 0x80 itself.
        return 0;
    }
    // A sequence cut off by the end of the text is malformed; this test also keeps the loop below
    // inside the string.
    if (i + length > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(s[i + k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    // U+FFFE and U+FFFF are no XML characters.
    if (length == 3 && c == 0xEF && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
        static_cast<unsigned char>(s[i + 2]) >= 0xBE) {
        return 0;
    }
    return length;
}

void attribute(std::ostream& out, const char* name, const std::string& value)
{
    out << ' ' << name << "=\"" << xmlEscaped(value) << '"';
}

} // namespace

// Serves both attribute values and element text, so both kinds of quotes are escaped.
std::string xmlEscaped(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&apos;"; break;
            // Written as references because an XML parser turns a plain tab or line break inside
            // an attribute value into a space.
            case '\t': escaped += "&#9;"; break;
            case '\n': escaped += "&#10;"; break;
            case '\r': escaped += "&#13;"; break;
            // XML 1.0 does not allow the other control characters even as references, so they are
            // replaced.
            default: escaped += c < 0x20 || c == 0x7F ? REPLACEMENT : std::string(1, static_cast<char>(c)); break;
            }
            ++i;
            continue;
        }
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) {
            escaped += REPLACEMENT;
            // Moves on by one byte only, so a valid character right after a bad byte is kept. The
            // three bytes ED A0 80 give three replacement characters.
            ++i;
            continue;
        }
        escaped.append(text, i, length);
        i += length;
    }
    return escaped;
}

JUnitReport::JUnitReport(std::string suite) : suite_(std::move(suite)) {}

std::size_t JUnitReport::addCase(std::string name, std::string file, std::size_t line)
{
    Case added;
    added.name = std::move(name);
    added.file = std::move(file);
    added.line = line;
    cases_.push_back(std::move(added));
    // Cases are only ever appended, so an index stays valid for the life of the report.
    return cases_.size() - 1;
}

void JUnitReport::addCheck(std::size_t index)
{
    ++cases_.at(index).checks;
}

void JUnitReport::addFailure(std::size_t index, const std::string& file, std::size_t line, std::size_t column,
                             const std::string& time, const std::string& message)
{
    Case& failed = cases_.at(index);
    // Counted even when the details are full; write takes the number of failures not shown from
    // the difference.
    ++failed.failures;
    if (failed.details.size() < MAX_DETAILS) {
        failed.details.push_back(Failure{file, line, column, time, message});
    }
}

void JUnitReport::addError(std::string name, std::string message)
{
    errors_.push_back(Error{std::move(name), std::move(message)});
}

void JUnitReport::write(std::ostream& out) const
{
    std::size_t failed = 0;
    for (const Case& c : cases_) {
        // Counts failed cases, not failures: a case with 5 failures adds 1.
        failed += c.failures > 0 ? 1 : 0;
    }
    // Each error is written as a test case, so it counts as a test: 3 cases and 1 error give 4.
    const std::string tests = std::to_string(cases_.size() + errors_.size());
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites";
    attribute(out, "name", "kovsim");
    attribute(out, "tests", tests);
    attribute(out, "failures", std::to_string(failed));
    attribute(out, "errors", std::to_string(errors_.size()));
    out << ">\n  <testsuite";
    attribute(out, "name", suite_);
    attribute(out, "tests", tests);
    attribute(out, "failures", std::to_string(failed));
    attribute(out, "errors", std::to_string(errors_.size()));
    out << ">\n";
    for (const Case& c : cases_) {
        out << "    <testcase";
        attribute(out, "classname", suite_);
        attribute(out, "name", c.name);
        attribute(out, "file", c.file);
        attribute(out, "line", std::to_string(c.line));
        attribute(out, "assertions", std::to_string(c.checks));
        if (c.failures == 0) {
            out << "/>\n";
            continue;
        }
        out << ">\n      <failure";
        // Present whenever failures is above 0, since addFailure stores the first detail; this
        // needs MAX_DETAILS to be at least 1.
        const Failure& first = c.details.front();
        // With 3 failures the message is the first one's text followed by " (and 2 more)".
        attribute(out, "message", first.message +
                                      (c.failures > 1 ? " (and " + std::to_string(c.failures - 1) + " more)" : ""));
        attribute(out, "type", "mismatch");
        out << ">";
        for (const Failure& f : c.details) {
            out << xmlEscaped(f.file + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": at " +
                              f.time + " s: " + f.message)
                << "\n";
        }
        // If 20 details were kept of 25 failures, this reports 5.
        if (c.failures > c.details.size()) {
            out << xmlEscaped(std::to_string(c.failures - c.details.size()) + " more failures not shown");
        }
        out << "</failure>\n    </testcase>\n";
    }
    for (const Error& e : errors_) {
        out << "    <testcase";
        attribute(out, "classname", suite_);
        attribute(out, "name", e.name);
        out << ">\n      <error";
        attribute(out, "message", e.message);
        out << "/>\n    </testcase>\n";
    }
    out << "  </testsuite>\n</testsuites>\n";
}

} // namespace kovsim
