#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "kovsim/ExitStatus.hpp"

namespace kovsim {

// The whole of kovsim: reads the command line (the arguments after the program
// name), runs the command, writes results to `out` and messages to `err`, and
// returns the exit status (EXIT_OK, EXIT_FAILED, EXIT_USAGE).
int kovsimMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace kovsim
