// Replaces the global operator new and delete of the program with ones that
// count allocations and, when armed, fail one of them (AllocationHook.hpp).
// Every form is replaced, the aligned and nothrow ones too, so that whatever
// the program allocates passes through here and malloc and free pair up.
#include "AllocationHook.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> allocations{0};
// Allocations left until the one that fails, that one included; 0: disarmed.
std::atomic<std::size_t> countdown{0};
std::atomic<bool> failed{false};

// Counts the allocation and tells whether it is the one to fail.
bool countAndFail() noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t left = countdown.load(std::memory_order_relaxed);
    while (left != 0 && !countdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    if (left == 1) {
        failed.store(true, std::memory_order_relaxed);
        return true;
    }
    return false;
}

void* allocate(std::size_t size) noexcept
{
    if (countAndFail()) {
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) noexcept
{
    if (countAndFail()) {
        return nullptr;
    }
    // posix_memalign takes any size and needs an alignment of at least a pointer's.
    const std::size_t align = static_cast<std::size_t>(alignment) < sizeof(void*) ? sizeof(void*)
                                                                                    : static_cast<std::size_t>(alignment);
    void* memory = nullptr;
    return ::posix_memalign(&memory, align, size == 0 ? 1 : size) == 0 ? memory : nullptr;
}

void* orThrow(void* memory)
{
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

} // namespace

namespace kovtest {

std::size_t allocationCount()
{
    return allocations.load(std::memory_order_relaxed);
}

void failAllocation(std::size_t k)
{
    failed.store(false, std::memory_order_relaxed);
    countdown.store(k, std::memory_order_relaxed);
}

bool disarmAllocationFailure()
{
    countdown.store(0, std::memory_order_relaxed);
    return failed.exchange(false, std::memory_order_relaxed);
}

bool allocationHookActive()
{
    // Called through a pointer that the compiler cannot see through, so that the
    // call reaches whatever operator new the program runs with (valgrind's, when
    // it replaces this one), not a copy of the one above inlined here.
    void* (*volatile allocateNothrow)(std::size_t, const std::nothrow_t&) noexcept = &::operator new;
    failAllocation(1);
    void* const memory = allocateNothrow(1, std::nothrow);
    const bool hooked = disarmAllocationFailure();
    ::operator delete(memory);
    return hooked && memory == nullptr;
}

} // namespace kovtest

void* operator new(std::size_t size)
{
    return orThrow(allocate(size));
}

void* operator new[](std::size_t size)
{
    return orThrow(allocate(size));
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return orThrow(allocateAligned(size, alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return orThrow(allocateAligned(size, alignment));
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, alignment);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
