/*
 * Takes the two running totals at construction and reports their growth per iteration, so anything
 * run between construction and report() is counted too.
 */
#include "OperationCounts.hpp"

#include "AllocationHook.hpp"
#include <virtualclock/VirtualClock.hpp>

namespace kovbench {

namespace {

// CLOCK_MONOTONIC reads of the benchmark library's timer for one loop.
constexpr unsigned long long TIMER_READS = 2;

} // namespace

OperationCounts::OperationCounts()
    : allocations(kovtest::allocationCount()), clockReads(virtualclock::VirtualClock::totalMonotonicReads())
{
}

void OperationCounts::report(benchmark::State& state) const
{
    const std::size_t allocated = kovtest::allocationCount() - allocations;
    const unsigned long long allRead = virtualclock::VirtualClock::totalMonotonicReads() - clockReads;
    // The subtraction is unsigned, so 1 read must give 0 instead of wrapping; 2002 reads over 1000
    // iterations give 2 per iteration.
    const unsigned long long read = allRead < TIMER_READS ? 0 : allRead - TIMER_READS;
    state.counters["allocs/op"] = benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
    state.counters["clock_reads/op"] = benchmark::Counter(static_cast<double>(read), benchmark::Counter::kAvgIterations);
}

} // namespace kovbench
