/*
 * Builds, ranks, caps and prints diagnostics. Diagnostics::add counts each one by severity, ranks
 * it by file, position and arrival, and keeps at most MAX_KEPT; kept_ and ranks_ run in parallel,
 * so an index means the same diagnostic in both. sortedDiagnostics puts the kept ones in rank
 * order, and writeDiagnostics prints them with a closing note on how many were left out.
 */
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
    // The severity is not set, so it stays at the default of Diagnostic.
    Diagnostic d;
    d.file = error.file();
    d.position = error.position();
    d.field = error.field();
    d.message = error.problem();
    return d;
}

const char* severityName(Severity severity)
{
    switch (severity) {
    case Severity::ERROR: return "error";
    case Severity::WARNING: return "warning";
    case Severity::NOTE: return "note";
    }
    // Reached only by a value that matches no case above.
    return "error";
}

std::string formatDiagnostic(const Diagnostic& d)
{
    std::string text;
    // The position is printed only behind a file name, as in a.json:3:5: error: limits: bad value.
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

Diagnostics::Rank Diagnostics::rankOf(const Diagnostic& d)
{
    std::size_t file = 0;
    while (file < files_.size() && files_[file] != d.file) {
        ++file;
    }
    if (file == files_.size()) {
        files_.push_back(d.file);
    }
    return Rank{file, d.position ? d.position->line : 0, d.position ? d.position->column : 0, added_++};
}

void Diagnostics::add(Diagnostic diagnostic)
{
    (diagnostic.severity == Severity::ERROR ? errors_ : diagnostic.severity == Severity::WARNING ? warnings_ : notes_) += 1;
    // Taken before the move below empties the diagnostic, and before the cap is tested, so that
    // files of omitted diagnostics get their number too.
    const Rank rank = rankOf(diagnostic);
    if (kept_.size() < MAX_KEPT) {
        kept_.push_back(std::move(diagnostic));
        ranks_.push_back(rank);
        return;
    }
    // Full: the diagnostics kept are the first in the file's order, so a new
    // one takes the place of the last kept when it comes before it.
    ++omitted_;
    const auto last = std::max_element(ranks_.begin(), ranks_.end());
    if (rank < *last) {
        const auto at = static_cast<std::size_t>(last - ranks_.begin());
        // Both lists change at the same index, or the ranks would no longer match the diagnostics.
        kept_[at] = std::move(diagnostic);
        ranks_[at] = rank;
    }
}

std::vector<Diagnostic> sortedDiagnostics(const Diagnostics& diagnostics)
{
    // Sorts indexes instead of the diagnostics, as ranks live in a separate list: if the ranks at
    // 0, 1, 2 order as middle, first, last, order becomes 1, 0, 2.
    std::vector<std::size_t> order(diagnostics.kept().size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    const std::vector<Diagnostics::Rank>& ranks = diagnostics.ranks();
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
    std::vector<Diagnostic> sorted;
    sorted.reserve(order.size());
    for (const std::size_t i : order) {
        sorted.push_back(diagnostics.kept()[i]);
    }
    return sorted;
}

void writeDiagnostics(std::ostream& out, const Diagnostics& diagnostics)
{
    for (const Diagnostic& d : sortedDiagnostics(diagnostics)) {
        out << formatDiagnostic(d);
    }
    if (diagnostics.omitted() > 0) {
        const std::string file = sortedDiagnostics(diagnostics).back().file;
        out << (file.empty() ? std::string() : file + ": ") << "note: " << diagnostics.omitted()
            << " more diagnostics not shown (" << Diagnostics::MAX_KEPT << " shown)\n";
    }
}

} // namespace kovsim
