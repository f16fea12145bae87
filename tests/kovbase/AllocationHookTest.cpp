// The allocation hook of the test support (tests/support/AllocationHook.hpp):
// it fails the armed allocation and that one only, in every form of operator
// new, and a sweep reports what an operation turns such a failure into.

#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "AllocationHook.hpp"
#include "RequireAllocationHook.hpp"

namespace {

class AllocationHook : public testing::Test {
protected:
    void SetUp() override
    {
        KOV_REQUIRE_ALLOCATION_HOOK();
    }
};

TEST_F(AllocationHook, FailsExactlyTheArmedAllocationInEveryForm)
{
    // Through a pointer, so that the compiler keeps every call.
    void* (*volatile allocate)(std::size_t) = &::operator new;
    void* (*volatile allocateNothrow)(std::size_t, const std::nothrow_t&) noexcept = &::operator new;
    void* (*volatile allocateAligned)(std::size_t, std::align_val_t) = &::operator new;

    kovtest::failAllocation(3);
    void* const first = allocate(8);
    void* const second = allocateAligned(8, std::align_val_t{64});
    void* third = nullptr;
    bool threw = false;
    try {
        third = allocate(8);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    void* const fourth = allocateNothrow(8, std::nothrow);
    EXPECT_TRUE(kovtest::disarmAllocationFailure());
    EXPECT_TRUE(threw);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(fourth, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % 64, 0u);
    ::operator delete(first);
    ::operator delete(second, std::align_val_t{64});
    ::operator delete(fourth);

    kovtest::failAllocation(1);
    EXPECT_EQ(allocateNothrow(8, std::nothrow), nullptr);
    EXPECT_TRUE(kovtest::disarmAllocationFailure());

    // Not reached: nothing failed.
    kovtest::failAllocation(1000000);
    void* const unfailed = allocate(8);
    EXPECT_FALSE(kovtest::disarmAllocationFailure());
    ::operator delete(unfailed);
}

TEST_F(AllocationHook, SweepReportsWhatIsNotBadAlloc)
{
    // Two allocations; the failure of the second is turned into another
    // exception, as a catch place that wraps every exception would.
    void* (*volatile allocate)(std::size_t) = &::operator new;
    const kovtest::AllocationSweep sweep = kovtest::failEachAllocation([&] {
        ::operator delete(allocate(8));
        try {
            ::operator delete(allocate(8));
        } catch (const std::exception& caught) {
            throw std::runtime_error(std::string("wrapped: ") + caught.what());
        }
    });
    EXPECT_EQ(sweep.failedAllocations, 2u);
    EXPECT_THAT(sweep.wrongOutcomes, testing::ElementsAre("allocation 2: std::runtime_error: wrapped: std::bad_alloc"));
    EXPECT_EQ(kovtest::outcomeOf(sweep.lastThrown), "returned");

    // A failure swallowed: the operation returns as if nothing had failed.
    void* (*volatile allocateNothrow)(std::size_t, const std::nothrow_t&) noexcept = &::operator new;
    const kovtest::AllocationSweep swallowed =
        kovtest::failEachAllocation([&] { ::operator delete(allocateNothrow(8, std::nothrow)); });
    EXPECT_EQ(swallowed.failedAllocations, 1u);
    EXPECT_THAT(swallowed.wrongOutcomes, testing::ElementsAre("allocation 1: returned"));
}

} // namespace
