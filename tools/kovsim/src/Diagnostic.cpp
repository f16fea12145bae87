#include "kovsim/Diagnostic.hpp"

#include <utility>

namespace kovsim {

Diagnostic diagnosticAt(Severity severity, const std::string& file, const Origin& origin, const std::string& message,
                        std::optional<LibraryException> exception)
{
    Diagnostic d;
    d.severity = severity;
    d.file = file;
    d.position = origin.position;
    d.field = origin.path.empty() ? "top level" : origin.path;
    d.message = message;
    d.exception = std::move(exception);
    return d;
}

Diagnostic diagnosticOf(const FileError& error)
{
    Diagnostic d;
    d.file = error.file();
    d.position = error.position();
    d.field = error.field();
    d.message = error.problem();
    return d;
}

const char* severityName(Severity severity)
{
    return severity == Severity::ERROR ? "error" : "warning";
}

std::string formatDiagnostic(const Diagnostic& d)
{
    std::string text;
    if (!d.file.empty()) {
        text += d.file;
        if (d.position) {
            text += ":" + std::to_string(d.position->line) + ":" + std::to_string(d.position->column);
        }
        text += ": ";
    }
    text += std::string(severityName(d.severity)) + ": ";
    if (!d.field.empty()) {
        text += d.field + ": ";
    }
    text += d.message + "\n";
    if (d.exception) {
        text += "  " + d.exception->className + ": " + d.exception->message + "\n";
    }
    return text;
}

void Diagnostics::add(Diagnostic diagnostic)
{
    (diagnostic.severity == Severity::ERROR ? errors_ : warnings_) += 1;
    if (kept_.size() < MAX_KEPT) {
        kept_.push_back(std::move(diagnostic));
    } else {
        ++omitted_;
    }
}

} // namespace kovsim
