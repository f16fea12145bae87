// zorvik::Logic::transform on tables of 1 to 100,000 ranges. The numbers looked up
// are spread over the whole table and a little beyond, so that about half fall
// into a range and half between ranges or outside, in an order the branch
// predictor cannot learn.

#include <cstddef>
#include <map>
#include <utility>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchLogic.hpp"
#include "OperationCounts.hpp"

namespace {

// A power of two, and many: with a few thousand inputs repeated, a branch
// predictor learns the sequence and the lookups measure that instead.
constexpr std::size_t INPUTS = std::size_t{1} << 20;

// INPUTS numbers spread over a table of `entries` ranges and a little beyond,
// the same for every run.
std::vector<long long> randomInputs(long long entries)
{
    std::mt19937_64 random(1457);
    std::uniform_int_distribution<long long> number(-10, 10 * entries + 10);
    std::vector<long long> inputs(INPUTS);
    for (auto& input : inputs) {
        input = number(random);
    }
    return inputs;
}

void BM_Transform(benchmark::State& state)
{
    const long long entries = state.range(0);
    const auto config = zorviktest::makeZorvikConfig(kovbench::rangeTable(entries));
    kovhost::Manager manager;
    const auto logic = kovbench::makeLogic(config, manager);

    const std::vector<long long> inputs = randomInputs(entries);

    std::size_t next = 0;
    const kovbench::OperationCounts counts;
    for (auto _ : state) {
        benchmark::DoNotOptimize(logic->transform(inputs[next]));
        next = (next + 1) & (INPUTS - 1);
    }
    counts.report(state);
    state.SetLabel(std::to_string(logic->getMapping().iterative_size()) + " segments");
}

// The same lookups in a std::map of the same ranges keyed by their greatest
// member, for scale: how much a larger table costs a plain ordered map.
void BM_TransformStdMap(benchmark::State& state)
{
    const long long entries = state.range(0);
    std::map<long long, std::pair<long long, long long>> table; // greatest -> (least, number)
    for (long long i = 0; i < entries; ++i) {
        table[10 * i + 4] = {10 * i, i};
    }
    const std::vector<long long> inputs = randomInputs(entries);
    std::size_t next = 0;
    const kovbench::OperationCounts counts;
    for (auto _ : state) {
        const long long x = inputs[next];
        const auto found = table.lower_bound(x);
        benchmark::DoNotOptimize(found != table.end() && found->second.first <= x ? found->second.second : x);
        next = (next + 1) & (INPUTS - 1);
    }
    counts.report(state);
}

BENCHMARK(BM_Transform)->ArgName("entries")->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_TransformStdMap)->ArgName("entries")->Arg(1000)->Arg(100000);

} // namespace
