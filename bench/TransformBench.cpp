// zorvik::Logic::transform on tables of 1 to 1000 ranges. The numbers looked up
// are spread over the whole table and a little beyond, so that about half fall
// into a range and half between ranges or outside, in an order the branch
// predictor cannot learn.

#include <cstddef>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchLogic.hpp"
#include "OperationCounts.hpp"

namespace {

constexpr std::size_t INPUTS = 4096; // a power of two

void BM_Transform(benchmark::State& state)
{
    const long long entries = state.range(0);
    const auto config = zorviktest::makeZorvikConfig(kovbench::rangeTable(entries));
    kovhost::Manager manager;
    const auto logic = kovbench::makeLogic(config, manager);

    std::mt19937_64 random(1457);
    std::uniform_int_distribution<long long> number(-10, 10 * entries + 10);
    std::vector<long long> inputs(INPUTS);
    for (auto& input : inputs) {
        input = number(random);
    }

    std::size_t next = 0;
    const kovbench::OperationCounts counts;
    for (auto _ : state) {
        benchmark::DoNotOptimize(logic->transform(inputs[next]));
        next = (next + 1) & (INPUTS - 1);
    }
    counts.report(state);
    state.SetLabel(std::to_string(logic->getMapping().iterative_size()) + " segments");
}

BENCHMARK(BM_Transform)->ArgName("entries")->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

} // namespace
