// Runs cycles of many Zorvik instances one after the other, as a controller's
// scan does, for counting with cachegrind the cache lines a sweep touches: the
// reference host, each instance's ten variables bound to host variables (the
// host variables of all instances added first, then the instances made, as in
// the floors benchmark's sweep), the tank table.
//
// Usage: kov_sweep_driver INSTANCES SWEEPS
// The difference of two runs with the same INSTANCES (e.g. 1 and 3 SWEEPS),
// divided by the difference of SWEEPS and by INSTANCES, is what one cycle in a
// sweep costs: instructions, and with --cache-sim=yes, first-level and
// last-level data misses. With more instances than the last-level cache holds,
// the last-level misses of a cycle are the cache lines it touches.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "../BenchLogic.hpp"
#include "Zorvik/Logic.hpp"

using kovbase::kovlogic::LogicConfig;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INSTANCES SWEEPS\n", argv[0]);
        return 2;
    }
    const long instances = std::strtol(argv[1], nullptr, 10);
    const long sweeps = std::strtol(argv[2], nullptr, 10);

    kovhost::Manager manager;
    LogicConfig config = zorviktest::makeZorvikHeaderOnly();
    for (long i = 0; i < instances; ++i) {
        config.instances.push_back(
            kovbench::addBoundInstance(manager, "tank" + std::to_string(i), kovbench::rangeTable(3)));
    }
    std::vector<boost::shared_ptr<zorvik::Logic>> logics;
    logics.reserve(config.instances.size());
    for (const auto& instance : config.instances) {
        logics.push_back(boost::make_shared<zorvik::Logic>(config.section, instance, manager, config.header));
    }
    for (long sweep = 0; sweep < sweeps; ++sweep) {
        for (const auto& logic : logics) {
            logic->callLogic();
        }
    }
    return 0;
}
