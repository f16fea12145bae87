#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "kovsim/FileError.hpp"
#include "kovsim/SourcePosition.hpp"

namespace kovsim {

// A fault or surprise kovsim found in an input file, at its place:
//   FILE:LINE:COLUMN: error: FIELD: MESSAGE
//     CLASS: LIBRARY MESSAGE            (when the library refused something)
// MESSAGE says in one line what is wrong and, where kovsim knows, how to fix it.
// A note is neither: it tells what kovsim did not check, fails nothing, and is
// counted neither as an error nor as a warning.
enum class Severity { ERROR, WARNING, NOTE };

// An exception of the library, as it left the call: its class name
// ("kovbase::LogicException") and its whole message.
struct LibraryException {
    std::string className;
    std::string message;
};

struct Diagnostic {
    Severity severity = Severity::ERROR;
    std::string file; // empty when no file is at fault (the plug-in, say)
    std::optional<SourcePosition> position;
    std::string field; // field path; empty for a syntax error or the whole file
    std::string message;
    std::optional<LibraryException> exception;
};

// A diagnostic of `severity` at `origin` of `file`.
Diagnostic diagnosticAt(Severity severity, const std::string& file, const Origin& origin, const std::string& message,
                        std::optional<LibraryException> exception = std::nullopt);

// A FileError as an error diagnostic.
Diagnostic diagnosticOf(const FileError& error);

// The diagnostic in its usual form, one line, and the library's exception on
// a second line indented by two blanks; each line ends in a newline.
std::string formatDiagnostic(const Diagnostic& diagnostic);

const char* severityName(Severity severity); // "error", "warning", "note"

// The diagnostics of a command's input files. Only the first MAX_KEPT in the
// order of their places (file by file as they first appear, then line and
// column, then the order they were found) are kept, whatever order the checks
// find them in; the others are counted, so that a file broken throughout
// gives a readable list of its first faults.
class Diagnostics {
public:
    static constexpr std::size_t MAX_KEPT = 50;

    // A diagnostic's place in that order.
    struct Rank {
        std::size_t file;
        std::uint64_t line;
        std::size_t column;
        std::uint64_t found;
        bool operator<(const Rank& other) const
        {
            return std::tie(file, line, column, found) < std::tie(other.file, other.line, other.column, other.found);
        }
    };

    void add(Diagnostic diagnostic);

    // The kept diagnostics, in no particular order, and the rank of each.
    const std::vector<Diagnostic>& kept() const { return kept_; }
    const std::vector<Rank>& ranks() const { return ranks_; }
    // Counted in 64 bits: a long trace may hold more faults than a 32-bit count can number.
    std::uint64_t omitted() const { return omitted_; }
    std::uint64_t errors() const { return errors_; }
    std::uint64_t warnings() const { return warnings_; }
    std::uint64_t notes() const { return notes_; }

private:
    Rank rankOf(const Diagnostic& diagnostic);

    std::vector<Diagnostic> kept_;
    std::vector<Rank> ranks_;
    std::vector<std::string> files_; // in the order they first appear
    std::uint64_t added_ = 0;
    std::uint64_t omitted_ = 0;
    std::uint64_t errors_ = 0;
    std::uint64_t warnings_ = 0;
    std::uint64_t notes_ = 0;
};

// The kept diagnostics in the usual form, in the order of their places (file
// by file as they first appear, then line and column), and a note on those
// not kept.
void writeDiagnostics(std::ostream& out, const Diagnostics& diagnostics);

// The kept diagnostics in that order.
std::vector<Diagnostic> sortedDiagnostics(const Diagnostics& diagnostics);

} // namespace kovsim
