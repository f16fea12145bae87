#include "kovsim/Diagnostic.hpp"

#include <algorithm>
#include <tuple>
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

std::vector<Diagnostic> sortedDiagnostics(const Diagnostics& diagnostics)
{
    std::vector<std::string> files;
    for (const Diagnostic& d : diagnostics.kept()) {
        if (std::find(files.begin(), files.end(), d.file) == files.end()) {
            files.push_back(d.file);
        }
    }
    const auto rank = [&](const Diagnostic& d) {
        const auto file = static_cast<std::size_t>(std::find(files.begin(), files.end(), d.file) - files.begin());
        return std::make_tuple(file, d.position ? d.position->line : 0, d.position ? d.position->column : 0);
    };
    std::vector<Diagnostic> sorted = diagnostics.kept();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const Diagnostic& a, const Diagnostic& b) { return rank(a) < rank(b); });
    return sorted;
}

void writeDiagnostics(std::ostream& out, const Diagnostics& diagnostics)
{
    for (const Diagnostic& d : sortedDiagnostics(diagnostics)) {
        out << formatDiagnostic(d);
    }
    if (diagnostics.omitted() > 0) {
        const std::string& file = diagnostics.kept().back().file;
        out << (file.empty() ? std::string() : file + ": ") << "note: " << diagnostics.omitted()
            << " more diagnostics not shown (" << Diagnostics::MAX_KEPT << " shown)\n";
    }
}

} // namespace kovsim
