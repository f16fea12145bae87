#pragma once

namespace kovsim {

// Exit statuses of kovsim, for every command.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1; // the run or check failed: plug-in, instances, output files
constexpr int EXIT_USAGE = 2;  // a wrong command line or a faulty configuration or scenario file

} // namespace kovsim
