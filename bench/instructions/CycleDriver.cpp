// Runs the steady call cycle of one Zorvik instance a given number of times, for
// counting instructions with callgrind, or under qemu-arm where it is built for
// the target (scripts/check-cycle-instructions): the
// reference host, all ten variables bound to host variables (six copied in,
// four copied out), a mapping table of 1,000 ranges, on the real clock with a
// flutter period far longer than any run, so that every cycle takes the same
// path: two clock reads, no restart of the period, no allocation.
//
// Usage: kov_cycle_driver CYCLES [--input-output-only]
// With --input-output-only just "input.value" and "output.value" are bound.
// The difference of two runs (e.g. 101,000 and 1,000 cycles) divided by the
// difference of their cycles is the cost of one steady cycle; set-up and
// tear-down cancel out.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <boost/make_shared.hpp>

#include "../BenchLogic.hpp"
#include "Zorvik/Logic.hpp"

using kovbase::kovlogic::LogicConfig;

int main(int argc, char** argv)
{
    const bool inputOutputOnly = argc == 3 && std::strcmp(argv[2], "--input-output-only") == 0;
    if (argc != 2 && !inputOutputOnly) {
        std::fprintf(stderr, "usage: %s CYCLES [--input-output-only]\n", argv[0]);
        return 2;
    }
    const long cycles = std::strtol(argv[1], nullptr, 10);

    kovhost::Manager manager;
    LogicConfig config = zorviktest::makeZorvikHeaderOnly();
    config.instances.push_back(kovbench::addBoundInstance(manager, "tank1", kovbench::rangeTable(1000)));
    if (inputOutputOnly) {
        // Only the input copied in and the output copied out, as in a small
        // controller whose settings are the logic's own.
        for (auto& entry : config.instances[0].section.variables) {
            if (entry.first != "input.value") {
                entry.second.input = boost::none;
            }
            if (entry.first != "output.value") {
                entry.second.output = boost::none;
            }
        }
        // The hour of debounce, then, is the logic's own setting.
        config.instances[0].section.variables.at("setting.flutter.time").info.defaultValue = kovbase::Variant(36000);
    }

    const auto logic = boost::make_shared<zorvik::Logic>(config.section, config.instances[0], manager, config.header);
    for (long i = 0; i < cycles; ++i) {
        logic->callLogic();
    }
    const long long output = manager.registry().at("tank1.host.output.value").getAsDigit();
    if (output != 500) {
        std::fprintf(stderr, "unexpected output %lld\n", output);
        return 1;
    }
    return 0;
}
