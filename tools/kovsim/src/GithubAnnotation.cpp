/*
 * Writes diagnostics as GitHub Actions workflow commands, one to a line. Each Diagnostic is split
 * into severity, place, title and message, which the longer overload of githubAnnotation escapes
 * and joins; writeGithubAnnotations does this in sorted order and ends with a notice when some
 * were omitted.
 */
#include "kovsim/GithubAnnotation.hpp"

namespace kovsim {

namespace {

// The runner decodes %25, %0D and %0A in a message, and %3A and %2C as well
// in a property.
std::string escaped(const std::string& text, bool property)
{
    // One pass over the input, so the percent signs it writes are not escaped again. The text
    // "50%, a:b" becomes "50%25%2C a%3Ab" as a property and "50%25, a:b" as a message.
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '%': result += "%25"; break;
        case '\r': result += "%0D"; break;
        case '\n': result += "%0A"; break;
        case ':': result += property ? "%3A" : ":"; break;
        case ',': result += property ? "%2C" : ","; break;
        default: result += c; break;
        }
    }
    return result;
}

} // namespace

std::string githubAnnotation(Severity severity, const std::string& file, std::optional<std::size_t> line,
                             std::optional<std::size_t> column, const std::string& title, const std::string& message)
{
    // GitHub's command for a note is "notice".
    std::string command = std::string("::") + (severity == Severity::NOTE ? "notice" : severityName(severity));
    std::string properties;
    const auto add = [&](const char* name, const std::string& value) {
        // A space parts the command from the first property and commas part the rest, as in
        // ::error file=a.json,line=3,col=5,title=limits::bad value.
        properties += (properties.empty() ? " " : ",") + std::string(name) + "=" + escaped(value, true);
    };
    if (!file.empty()) {
        add("file", file);
        // A line is given only with a file, and a column only with a line, since neither has
        // meaning alone.
        if (line) {
            add("line", std::to_string(*line));
            if (column) {
                add("col", std::to_string(*column));
            }
        }
    }
    if (!title.empty()) {
        add("title", title);
    }
    return command + properties + "::" + escaped(message, false);
}

std::string githubAnnotation(const Diagnostic& d)
{
    std::string message = d.message;
    if (d.exception) {
        // The line break is turned into %0A later by escaped, so the command itself stays on one
        // line.
        message += "\n" + d.exception->className + ": " + d.exception->message;
    }
    return githubAnnotation(d.severity, d.file, d.position ? std::optional<std::size_t>(d.position->line) : std::nullopt,
                            d.position ? std::optional<std::size_t>(d.position->column) : std::nullopt, d.field,
                            message);
}

void writeGithubAnnotations(std::ostream& out, const Diagnostics& diagnostics)
{
    const std::vector<Diagnostic> sorted = sortedDiagnostics(diagnostics);
    for (const Diagnostic& d : sorted) {
        out << githubAnnotation(d) << "\n";
    }
    if (diagnostics.omitted() > 0) {
        out << "::notice" << (sorted.empty() || sorted.back().file.empty() ? std::string() : " file=" + sorted.back().file)
            << "::" << diagnostics.omitted() << " more diagnostics not shown (" << Diagnostics::MAX_KEPT << " shown)\n";
    }
}

} // namespace kovsim
