#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "kovsim/ExitStatus.hpp"

namespace kovsim {

// The whole of kovsim: reads the command line (the arguments after the program
// name), runs the command, writes results to `out` and messages to `err`, and
// returns the exit status (EXIT_OK, EXIT_FAILED, EXIT_USAGE). A long run or
// reading shows its progress on `progressFd`, a terminal (the program passes
// its standard error when it is one), and on nothing when it is -1.
int kovsimMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, int progressFd = -1);

} // namespace kovsim
