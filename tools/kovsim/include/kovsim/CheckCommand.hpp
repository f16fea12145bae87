#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "kovsim/CommandLine.hpp"
#include "kovsim/Diagnostic.hpp"

namespace kovsim {

// kovsim check: reads and checks every configuration the options name,
// writes a report per file to `out` and the diagnostics to `err` (or one JSON
// document to `out`), and returns the exit status: the highest of the files'
// (0 all passed; 1 an instance could not be made, the plug-in failed, or with
// --strict a warning; 2 a fault of form or text).
int checkCommand(const CheckOptions& options, std::ostream& out, std::ostream& err);

// The files that `paths` name: each file as given; each directory searched,
// its subdirectories too, for *.json files other than *.scenario.json, in
// name order (names starting with "." are skipped). A directory without any
// gets an error in `diagnostics`.
std::vector<std::string> configurationFiles(const std::vector<std::string>& paths, Diagnostics& diagnostics);

} // namespace kovsim
