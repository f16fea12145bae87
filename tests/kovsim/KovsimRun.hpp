#pragma once
// kovsim run as a user runs it, inside the test program: its exit status and
// what it printed.
#include <sstream>
#include <string>
#include <vector>

#include "kovsim/Commands.hpp"

namespace kovsimtest {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

inline Outcome kovsim(const std::vector<std::string>& args)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = kovsim::kovsimMain(args, out, err);
    return Outcome{status, out.str(), err.str()};
}

} // namespace kovsimtest
