// Runs the steady call cycle of one Zorvik instance a given number of times, for
// counting instructions with callgrind (scripts/check-cycle-instructions): the
// reference host, all ten variables bound to host variables (six copied in,
// four copied out), a mapping table of 1,000 ranges, on the real clock with a
// flutter period far longer than any run, so that every cycle takes the same
// path: two clock reads, no restart of the period, no allocation.
//
// Usage: kov_cycle_driver CYCLES
// The difference of two runs (e.g. 101,000 and 1,000 cycles) divided by the
// difference of their cycles is the cost of one steady cycle; set-up and
// tear-down cancel out.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <boost/make_shared.hpp>

#include "Zorvik/Logic.hpp"
#include "ZorvikConfig.hpp"
#include "kovbase/VariableInfo.hpp"
#include "kovhost/Manager.hpp"

namespace {

using kovbase::kovlogic::LogicConfig;

// Host variables feeding the six inputs and receiving the four outputs.
const char* const INPUT_KEYS[] = {"input.value",          "setting.mode",         "setting.manual.mode",
                                  "setting.manual.value", "setting.flutter.mode", "setting.flutter.time"};
const char* const OUTPUT_KEYS[] = {"output.value", "counter.flutter.value", "counter.flutter.time",
                                   "counter.intermediate.value"};

// [10i..10i+4] maps to i, for i from 0 to 999.
LogicConfig::Settings rangeTable()
{
    LogicConfig::Settings settings;
    for (long long i = 0; i < 1000; ++i) {
        settings["[" + std::to_string(10 * i) + ".." + std::to_string(10 * i + 4) + "]"] = std::to_string(i);
    }
    return settings;
}

std::string hostName(const char* key)
{
    return std::string("host.") + key;
}

void addHostVariable(kovhost::Manager& manager, const char* key, const char* type, const std::string& value)
{
    manager.registry().add(kovbase::makeVariableInfo(hostName(key), type, true, true, true, true, value, boost::none,
                                                     boost::none, "", false, 0));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CYCLES\n", argv[0]);
        return 2;
    }
    const long cycles = std::strtol(argv[1], nullptr, 10);

    kovhost::Manager manager;
    // Controller variables are 32-bit integers; the alarm output is unsigned.
    addHostVariable(manager, "input.value", "T_INT", "5002");
    addHostVariable(manager, "setting.mode", "T_INT", "0");
    addHostVariable(manager, "setting.manual.mode", "T_INT", "0");
    addHostVariable(manager, "setting.manual.value", "T_INT", "0");
    addHostVariable(manager, "setting.flutter.mode", "T_INT", "0");
    addHostVariable(manager, "setting.flutter.time", "T_INT", "36000"); // one hour
    addHostVariable(manager, "output.value", "T_UINT", "0");
    addHostVariable(manager, "counter.flutter.value", "T_INT", "0");
    addHostVariable(manager, "counter.flutter.time", "T_INT", "0");
    addHostVariable(manager, "counter.intermediate.value", "T_INT", "0");

    zorviktest::TypeNames types;
    for (const char* key : zorviktest::ZORVIK_KEYS) {
        types[key] = "T_INT";
    }
    LogicConfig config = zorviktest::makeZorvikHeaderOnly();
    config.instances.push_back(zorviktest::makeZorvikInstance("tank1", rangeTable(), {{"input.value", "5002"}}, types));
    auto& variables = config.instances[0].section.variables;
    for (const char* key : INPUT_KEYS) {
        variables.at(key).input = hostName(key);
    }
    for (const char* key : OUTPUT_KEYS) {
        variables.at(key).output = hostName(key);
    }

    const auto logic = boost::make_shared<zorvik::Logic>(config.section, config.instances[0], manager, config.header);
    for (long i = 0; i < cycles; ++i) {
        logic->callLogic();
    }
    const long long output = manager.registry().at(hostName("output.value")).getAsDigit();
    if (output != 500) {
        std::fprintf(stderr, "unexpected output %lld\n", output);
        return 1;
    }
    return 0;
}
