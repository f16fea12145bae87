// kovsim: runs logic configurations on the reference host, as a controller would.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "kovhost/sim/Commands.hpp"
#include "kovhost/sim/CommandLine.hpp"

int main(int argc, char** argv)
{
    try {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        return kovhost::sim::kovsimMain(args, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "kovsim: " << e.what() << "\n";
        return kovhost::sim::EXIT_FAILED;
    }
}
