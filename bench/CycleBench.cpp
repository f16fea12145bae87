// One full callLogic cycle of a Zorvik logic as the host drives it: lock,
// copy the sensor (T_INT) into the logic's input, onLogicCall, copy the output
// to the alarm level (T_UINT), unlock; on the real clock. Once with the logic
// linked into this program and once through libZorvik.so loaded as the
// controller loads it. The sensor either stays put or changes at every cycle
// (the host's write of it is inside the measured loop then); a changing input
// restarts the debounce period each time, which reads the clock twice.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/shared_ptr.hpp>

#include "BenchLogic.hpp"
#include "OperationCounts.hpp"
#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovhost/PluginLibrary.hpp"

namespace {

using kovbase::kovlogic::IControlLogic;

void runCycles(benchmark::State& state, kovhost::Manager& manager, IControlLogic& logic)
{
    auto& sensor = manager.registry().at("sensor.level");
    const bool changing = state.range(0) != 0;
    int level = 85;
    sensor.assign(kovbase::Variant(level), kovbase::VVS_REMOTE_SRV);
    logic.callLogic();

    const kovbench::OperationCounts counts;
    for (auto _ : state) {
        if (changing) {
            level ^= 1;
            sensor.assign(kovbase::Variant(level), kovbase::VVS_REMOTE_SRV);
        }
        logic.callLogic();
    }
    counts.report(state);
    benchmark::DoNotOptimize(manager.registry().at("alarm.level").getAsDigit());
}

void BM_CallLogicStatic(benchmark::State& state)
{
    kovhost::Manager manager;
    kovbench::addTankVariables(manager);
    const auto config = kovbench::tankConfig();
    const auto logic = kovbench::makeLogic(config, manager);
    runCycles(state, manager, *logic);
}

void BM_CallLogicPlugin(benchmark::State& state)
{
    kovhost::PluginLibrary library(KOV_PLUGIN_PATH);
    kovhost::Manager manager;
    kovbench::addTankVariables(manager);
    const auto config = kovbench::tankConfig();
    const auto factory = library.getLogicFactory();
    const std::vector<boost::shared_ptr<IControlLogic>> logics = factory->createLogicInstances(config, manager);
    runCycles(state, manager, *logics.at(0));
}

BENCHMARK(BM_CallLogicStatic)->ArgName("changing")->Arg(0)->Arg(1);
BENCHMARK(BM_CallLogicPlugin)->ArgName("changing")->Arg(0)->Arg(1);

} // namespace
