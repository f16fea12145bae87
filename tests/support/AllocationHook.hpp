#pragma once

// The allocation hook of a test program: AllocationHook.cpp replaces the
// global operator new and delete (every form) with ones that count the
// allocations and, when armed, fail one of them, as if memory were exhausted
// right there. A program gets the hook by linking kov_test_allocation_hook.
//
// Valgrind replaces the program's operator new by its own: neither the count
// nor the failure works there (allocationHookActive tells, for a skip).

#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

#include <boost/core/demangle.hpp>

namespace kovtest {

// Number of calls of the global operator new (every form) in this program so far.
std::size_t allocationCount();

// Arms the hook: the k-th allocation from now (k >= 1) fails, throwing
// std::bad_alloc (a nothrow form returns null). Only that one: the allocations
// after it succeed again.
void failAllocation(std::size_t k);

// Disarms the hook; true when the armed allocation was reached and failed.
bool disarmAllocationFailure();

// Whether this program's allocations reach the hook.
bool allocationHookActive();

// What a run of an operation gave: nothing thrown, std::bad_alloc itself (not
// a class derived from it), or any other exception by its class and what().
inline std::string outcomeOf(const std::exception_ptr& thrown)
{
    if (!thrown) {
        return "returned";
    }
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& exception) {
        if (typeid(exception) == typeid(std::bad_alloc)) {
            return "std::bad_alloc";
        }
        return boost::core::demangle(typeid(exception).name()) + ": " + exception.what();
    } catch (...) {
        return "an exception of no standard class";
    }
}

// The runs of an operation with each of its allocations failing in turn.
struct AllocationSweep {
    // Runs in which an allocation failed: the allocations the operation makes.
    std::size_t failedAllocations = 0;
    // "allocation k: outcome" of every run in which allocation k failed and
    // anything but std::bad_alloc came out, a normal return included.
    std::vector<std::string> wrongOutcomes;
    // What the last run threw, the one that reached no failing allocation
    // (null when it returned).
    std::exception_ptr lastThrown;
};

// Runs `operation` with its 1st, 2nd, 3rd ... allocation failing, until a run
// ends without reaching the failing allocation. `prepare` runs before each
// run with the hook disarmed: it sets up what the run needs afresh, so that
// every run starts from the same state. Neither may use GoogleTest's
// assertions, whose reports allocate. Stops with a wrong outcome after
// `limit` failing runs.
template <class Prepare, class Operation>
AllocationSweep failEachAllocation(Prepare&& prepare, Operation&& operation, std::size_t limit = 100000)
{
    AllocationSweep sweep;
    for (std::size_t k = 1;; ++k) {
        prepare();
        std::exception_ptr thrown;
        failAllocation(k);
        try {
            operation();
        } catch (...) {
            thrown = std::current_exception();
        }
        if (!disarmAllocationFailure()) {
            sweep.lastThrown = thrown;
            return sweep;
        }
        ++sweep.failedAllocations;
        const std::string outcome = outcomeOf(thrown);
        if (outcome != "std::bad_alloc") {
            sweep.wrongOutcomes.push_back("allocation " + std::to_string(k) + ": " + outcome);
        }
        if (k == limit) {
            sweep.wrongOutcomes.push_back("still allocating after " + std::to_string(limit) + " allocations");
            return sweep;
        }
    }
}

// The same for an operation that needs nothing set up afresh.
template <class Operation>
AllocationSweep failEachAllocation(Operation&& operation)
{
    return failEachAllocation([] {}, operation);
}

} // namespace kovtest
