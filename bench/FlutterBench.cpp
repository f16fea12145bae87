// getValue of both flutter generators, on the virtual clock (frozen, so a
// running period never ends) and on the real one. Four feeds:
//   steady      the input stays at the initial value, the period runs
//   fluttering  the input alternates at every call, the period runs
//   over        the input alternates, the period (negative) is always over
//   zero        the input alternates, the period is zero
// The clock reads per call show which paths read the clock once and which
// twice. The ClockRead benchmarks give the cost of one read as the program
// makes it, through the virtual clock library's clock_gettime (virtual, or
// passed on to the real clock), and of the C library's own, whose reads are
// not counted.

#include <time.h>

#include <string>

#include <benchmark/benchmark.h>

#include "CLibraryClock.hpp"
#include "OperationCounts.hpp"
#include <virtualclock/VirtualClock.hpp>
#include "kovhelpers/Flutter.hpp"

namespace {

using kovhelpers::FlutterMode;

struct Feed {
    const char* name;
    long long period;
    bool alternating;
};

constexpr Feed FEEDS[] = {
    {"steady", 1000000000, false},
    {"fluttering", 1000000000, true},
    {"over", -1, true},
    {"zero", 0, true},
};

void getValueOnVirtualClock(benchmark::State& state, FlutterMode mode, const Feed& feed)
{
    const virtualclock::VirtualClock clock(0);
    const auto flutter = kovhelpers::Flutter<long long>().makeFlutter(feed.period, 0, mode);
    const long long step = feed.alternating ? 1 : 0;
    long long input = 0;

    const kovbench::OperationCounts counts;
    kovbench::runOnCLibraryTime(state, [&] {
        input ^= step;
        benchmark::DoNotOptimize(flutter->getValue(input));
    });
    counts.report(state);
}

void getValueOnRealClock(benchmark::State& state, FlutterMode mode, const Feed& feed)
{
    const auto flutter = kovhelpers::Flutter<long long>().makeFlutter(feed.period, 0, mode);
    const long long step = feed.alternating ? 1 : 0;
    long long input = 0;

    const kovbench::OperationCounts counts;
    for (auto _ : state) {
        input ^= step;
        benchmark::DoNotOptimize(flutter->getValue(input));
    }
    counts.report(state);
}

void readClock(benchmark::State& state, kovbench::ClockGettime read)
{
    struct timespec moment {};
    const kovbench::OperationCounts counts;
    for (auto _ : state) {
        read(CLOCK_MONOTONIC, &moment);
        benchmark::DoNotOptimize(moment);
    }
    counts.report(state);
}

void readVirtualClock(benchmark::State& state)
{
    const virtualclock::VirtualClock clock(0);
    struct timespec moment {};
    const kovbench::OperationCounts counts;
    kovbench::runOnCLibraryTime(state, [&] {
        clock_gettime(CLOCK_MONOTONIC, &moment);
        benchmark::DoNotOptimize(moment);
    });
    counts.report(state);
}

void readRealClock(benchmark::State& state)
{
    readClock(state, clock_gettime);
}

void readCLibraryClock(benchmark::State& state)
{
    const kovbench::ClockGettime read = kovbench::cLibraryClockGettime();
    if (read == nullptr) {
        state.SkipWithError("no clock_gettime after the program's");
        return;
    }
    readClock(state, read);
}

const bool registered = [] {
    const struct {
        const char* name;
        FlutterMode mode;
    } kinds[] = {{"normal", kovhelpers::FM_NORMAL}, {"min_period", kovhelpers::FM_MIN_PERIOD}};
    for (const auto& kind : kinds) {
        for (const Feed& feed : FEEDS) {
            const std::string name = std::string("BM_FlutterGetValue/") + kind.name + "/" + feed.name;
            benchmark::RegisterBenchmark((name + "/virtualclock").c_str(), getValueOnVirtualClock, kind.mode, feed)
                ->UseManualTime();
            benchmark::RegisterBenchmark((name + "/real_clock").c_str(), getValueOnRealClock, kind.mode, feed);
        }
    }
    benchmark::RegisterBenchmark("BM_ClockRead/virtualclock", readVirtualClock)->UseManualTime();
    benchmark::RegisterBenchmark("BM_ClockRead/real_clock", readRealClock);
    benchmark::RegisterBenchmark("BM_ClockRead/c_library", readCLibraryClock);
    return true;
}();

} // namespace
