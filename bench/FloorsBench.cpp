// The call cycle against two floors, side by side in one run:
//
// - plain: the same work on plain integers: a real mutex, the copies, the six
//   readings, a debounce on two clock_gettime reads, a std::map lookup, the
//   four writes;
// - contract: the least the host contract forces, done the cheapest way: the
//   library's six-way value, every store a virtual call into a host variable
//   that assigns the value (6 copies in, 4 writes, 4 copies out), 6 integer
//   reads, the lock through virtual calls, a flat sorted table;
// - real: zorvik::Logic::callLogic on the reference host, all ten variables
//   bound (kovbench::addBoundInstance).
//
// Each comes as one cycle (1,000 mapping entries), as one cycle of each of
// 10,000 instances (the tank table) and as the creation of one instance. The
// real benchmarks report their time over each floor measured before them in
// the same run ("x_plain", "x_contract").

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>
#include <time.h>

#include "BenchLogic.hpp"
#include "ContractFloor.hpp"
#include "OperationCounts.hpp"

namespace {

using kovbase::kovlogic::LogicConfig;
using Clock = std::chrono::steady_clock;
using kovbench::ContractInstance;
using kovbench::contractInstance;
using kovbench::flatTable;
using kovbench::FlatTable;
using kovbench::monotonicMilliseconds;
using kovbench::MutexLock;

constexpr int SWEEP = 10000;

// Nanoseconds per iteration of each floor, by scenario, as measured in this run.
struct Floors {
    double plain = 0;
    double contract = 0;
};
std::map<std::string, Floors> measured;

double nanosecondsPerIteration(Clock::time_point start, const benchmark::State& state)
{
    const double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    return state.iterations() == 0 ? 0 : elapsed / static_cast<double>(state.iterations());
}

void reportRatios(benchmark::State& state, const std::string& scenario, double real)
{
    const Floors& floors = measured[scenario];
    if (floors.plain > 0) {
        state.counters["x_plain"] = real / floors.plain;
    }
    if (floors.contract > 0) {
        state.counters["x_contract"] = real / floors.contract;
    }
}

// Runs `step` once an iteration, with the operation counts reported, and gives
// the nanoseconds one iteration took.
template <class Step>
double timedLoop(benchmark::State& state, Step step)
{
    const auto start = Clock::now();
    const kovbench::OperationCounts counts;
    for (auto _ : state) {
        step();
    }
    counts.report(state);
    return nanosecondsPerIteration(start, state);
}

// One cycle of each instance, in order.
template <class Instances>
void cycleEach(const Instances& instances)
{
    for (const auto& instance : instances) {
        instance->cycle();
    }
}

// ---- plain floor ----------------------------------------------------------

struct PlainTable {
    std::map<long long, std::pair<long long, long long>> byGreatest; // greatest -> (least, number)

    long long lookup(long long x) const
    {
        const auto found = byGreatest.lower_bound(x);
        return found != byGreatest.end() && found->second.first <= x ? found->second.second : x;
    }
};

PlainTable plainTable(long long entries)
{
    PlainTable table;
    for (long long i = 0; i < entries; ++i) {
        table.byGreatest[10 * i + 4] = {10 * i, i};
    }
    return table;
}

struct PlainInstance {
    std::mutex* lock;
    const PlainTable* table;
    int hostIn[6];
    int local[10];
    int hostOut[4];
    long long lastInput = 5002;
    long long held = 5002;
    long long start = 0;

    void cycle()
    {
        const std::lock_guard<std::mutex> guard(*lock);
        for (int i = 0; i < 6; ++i) {
            local[i] = hostIn[i];
        }
        const long long input = local[0];
        const long long mode = local[1];
        const long long manualMode = local[2];
        const long long manualValue = local[3];
        const long long period = 100LL * local[5];
        // The debounce, with the cycle's two clock reads: one to test the
        // period, one for the time left.
        if (input != lastInput) {
            start = monotonicMilliseconds();
            lastInput = input;
        }
        if (period - (monotonicMilliseconds() - start) < 0) {
            held = input;
        }
        const long long remaining = period - (monotonicMilliseconds() - start);
        long long output = mode == 0 ? table->lookup(held) : manualMode == 0 ? manualValue : table->lookup(manualValue);
        local[6] = static_cast<int>(held);
        local[7] = static_cast<int>(remaining < 100 ? 0 : remaining / 100);
        local[8] = static_cast<int>(output);
        local[9] = static_cast<int>(mode == 0 ? held : manualValue);
        for (int i = 0; i < 4; ++i) {
            hostOut[i] = local[6 + i];
        }
    }
};

std::unique_ptr<PlainInstance> plainInstance(std::mutex& lock, const PlainTable& table)
{
    auto instance = std::make_unique<PlainInstance>();
    instance->lock = &lock;
    instance->table = &table;
    const int inputs[6] = {5002, 0, 0, 0, 0, 36000};
    std::copy(std::begin(inputs), std::end(inputs), instance->hostIn);
    std::fill(std::begin(instance->local), std::end(instance->local), 0);
    std::copy(std::begin(inputs), std::end(inputs), instance->local);
    instance->start = monotonicMilliseconds();
    return instance;
}

// ---- one cycle ------------------------------------------------------------

void BM_Floor_Cycle_Plain(benchmark::State& state)
{
    std::mutex lock;
    const PlainTable table = plainTable(1000);
    const auto instance = plainInstance(lock, table);
    measured["cycle"].plain = timedLoop(state, [&] { instance->cycle(); });
    benchmark::DoNotOptimize(instance->hostOut[2]);
}

void BM_Floor_Cycle_Contract(benchmark::State& state)
{
    MutexLock lock;
    const FlatTable table = flatTable(1000);
    const auto instance = contractInstance(lock, table);
    measured["cycle"].contract = timedLoop(state, [&] { instance->cycle(); });
}

void BM_Floor_Cycle_Real(benchmark::State& state)
{
    kovhost::Manager manager;
    LogicConfig config = zorviktest::makeZorvikHeaderOnly();
    config.instances.push_back(kovbench::addBoundInstance(manager, "tank1", kovbench::rangeTable(1000)));
    const auto logic = kovbench::makeLogic(config, manager);
    logic->callLogic();
    reportRatios(state, "cycle", timedLoop(state, [&] { logic->callLogic(); }));
}

// ---- 10,000 instances -----------------------------------------------------

void BM_Floor_Sweep_Plain(benchmark::State& state)
{
    std::mutex lock;
    const PlainTable table = plainTable(3);
    std::vector<std::unique_ptr<PlainInstance>> instances;
    for (int i = 0; i < SWEEP; ++i) {
        instances.push_back(plainInstance(lock, table));
    }
    measured["sweep"].plain = timedLoop(state, [&] { cycleEach(instances); });
}

void BM_Floor_Sweep_Contract(benchmark::State& state)
{
    MutexLock lock;
    const FlatTable table = flatTable(3);
    std::vector<std::unique_ptr<ContractInstance>> instances;
    for (int i = 0; i < SWEEP; ++i) {
        instances.push_back(contractInstance(lock, table));
    }
    measured["sweep"].contract = timedLoop(state, [&] { cycleEach(instances); });
}

void BM_Floor_Sweep_Real(benchmark::State& state)
{
    kovhost::Manager manager;
    LogicConfig config = zorviktest::makeZorvikHeaderOnly();
    for (int i = 0; i < SWEEP; ++i) {
        config.instances.push_back(kovbench::addBoundInstance(manager, "tank" + std::to_string(i), kovbench::rangeTable(3)));
    }
    std::vector<boost::shared_ptr<zorvik::Logic>> logics;
    for (const auto& instance : config.instances) {
        logics.push_back(boost::make_shared<zorvik::Logic>(config.section, instance, manager, config.header));
    }
    reportRatios(state, "sweep", timedLoop(state, [&] {
                     for (const auto& logic : logics) {
                         logic->callLogic();
                     }
                 }));
}

// ---- creation -------------------------------------------------------------

void BM_Floor_Create_Plain(benchmark::State& state)
{
    std::mutex lock;
    const auto start = Clock::now();
    for (auto _ : state) {
        const PlainTable table = plainTable(3);
        benchmark::DoNotOptimize(plainInstance(lock, table));
    }
    measured["create"].plain = nanosecondsPerIteration(start, state);
}

void BM_Floor_Create_Contract(benchmark::State& state)
{
    MutexLock lock;
    const auto start = Clock::now();
    for (auto _ : state) {
        const FlatTable table = flatTable(3);
        benchmark::DoNotOptimize(contractInstance(lock, table));
    }
    measured["create"].contract = nanosecondsPerIteration(start, state);
}

// One Zorvik instance of the tank configuration made as the factory makes it,
// its twenty host variables created by the reference host as it binds them.
void BM_Floor_Create_Real(benchmark::State& state)
{
    constexpr std::size_t BATCH = 1000;
    LogicConfig config = zorviktest::makeZorvikHeaderOnly();
    std::unique_ptr<kovhost::Manager> manager;
    std::vector<boost::shared_ptr<zorvik::Logic>> logics;
    std::size_t made = BATCH;
    double paused = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        if (made == BATCH) {
            const auto pauseStart = Clock::now();
            state.PauseTiming();
            logics.clear();
            manager = std::make_unique<kovhost::Manager>();
            config.instances.clear();
            for (std::size_t i = 0; i < BATCH; ++i) {
                config.instances.push_back(
                    kovbench::addBoundInstance(*manager, "tank" + std::to_string(i), kovbench::tankTable()));
            }
            made = 0;
            state.ResumeTiming();
            paused += std::chrono::duration<double, std::nano>(Clock::now() - pauseStart).count();
        }
        logics.push_back(boost::make_shared<zorvik::Logic>(config.section, config.instances[made], *manager,
                                                           config.header));
        ++made;
    }
    const double total = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    reportRatios(state, "create", state.iterations() == 0 ? 0 : (total - paused) / static_cast<double>(state.iterations()));
    logics.clear();
}

BENCHMARK(BM_Floor_Cycle_Plain);
BENCHMARK(BM_Floor_Cycle_Contract);
BENCHMARK(BM_Floor_Cycle_Real);
BENCHMARK(BM_Floor_Sweep_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_Sweep_Contract)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_Sweep_Real)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_Create_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor_Create_Contract)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor_Create_Real)->Unit(benchmark::kMicrosecond);

} // namespace
