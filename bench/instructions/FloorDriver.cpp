// Runs the cycle of the contract floor (ContractFloor.hpp: the least the host
// contract forces, 1,000 mapping entries) a given number of times, for
// counting its instructions as CycleDriver.cpp's cycle is counted
// (scripts/check-cycle-instructions prints both): the floor the real cycle is
// measured against, on each compiler and target.
//
// Usage: kov_floor_driver CYCLES

#include <cstdio>
#include <cstdlib>

#include "../ContractFloor.hpp"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CYCLES\n", argv[0]);
        return 2;
    }
    const long cycles = std::strtol(argv[1], nullptr, 10);

    kovbench::MutexLock lock;
    const kovbench::FlatTable table = kovbench::flatTable(1000);
    const auto instance = kovbench::contractInstance(lock, table);
    for (long i = 0; i < cycles; ++i) {
        instance->cycle();
    }
    // The steady input, 5002, lies in [5000..5004], which maps to 500.
    const long long output = instance->host[8]->digit();
    if (output != 500) {
        std::fprintf(stderr, "unexpected output %lld\n", output);
        return 1;
    }
    return 0;
}
