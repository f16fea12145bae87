// kovsim: runs logic configurations on the reference host, as a controller would.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "kovsim/Commands.hpp"
#include "kovsim/CommandLine.hpp"

int main(int argc, char** argv)
{
    try {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        return kovsim::kovsimMain(args, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "kovsim: " << e.what() << "\n";
        return kovsim::EXIT_FAILED;
    }
}
