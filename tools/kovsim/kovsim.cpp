// kovsim: runs logic configurations on the reference host, as a controller would.
#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "kovsim/Commands.hpp"

int main(int argc, char** argv)
{
    // A write beyond the file size limit (ulimit -f) then fails with EFBIG and
    // is reported like any other failed write, instead of killing kovsim
    // before it can remove its temporary file. gnuplot inherits the setting.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        // Progress only on a terminal: never into a file, a pipe or a CI log.
        const int progressFd = ::isatty(STDERR_FILENO) == 1 ? STDERR_FILENO : -1;
        return kovsim::kovsimMain(args, std::cout, std::cerr, progressFd);
    } catch (const std::exception& e) {
        std::cerr << "kovsim: " << e.what() << "\n";
        return kovsim::EXIT_FAILED;
    }
}
