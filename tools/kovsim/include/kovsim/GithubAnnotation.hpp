#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "kovsim/Diagnostic.hpp"

namespace kovsim {

// A GitHub Actions workflow command that annotates a file in the run's
// summary and in the pull request:
//   ::error file=F,line=L,col=C,title=T::MESSAGE
// (`::warning` for a warning). Properties and message are escaped as the
// runner reads them, so that a newline, a comma or "::" in a text cannot end
// the command or start another one.
std::string githubAnnotation(Severity severity, const std::string& file, std::optional<std::size_t> line,
                             std::optional<std::size_t> column, const std::string& title, const std::string& message);

// A diagnostic as an annotation: its field as the title, its message with the
// library's exception on a second line.
std::string githubAnnotation(const Diagnostic& diagnostic);

// The kept diagnostics as annotations, one a line in the order of their
// places, and a notice of those not kept.
void writeGithubAnnotations(std::ostream& out, const Diagnostics& diagnostics);

} // namespace kovsim
