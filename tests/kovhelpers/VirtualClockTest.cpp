/*
 * Checks that a VirtualClock object puts its own time in place of CLOCK_MONOTONIC for code calling
 * clock_gettime, including code in a library loaded at run time. One helper reads through
 * clock_gettime as ordinary code does; the other makes the system call directly and so still gets
 * real time while an object lives. The tests set and move the time, then compare readings, and the
 * scope of each object decides when the outer time or the real clock returns.
 */
#include <dlfcn.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <virtualclock/VirtualClock.hpp>

namespace {

long long monotonicNs()
{
    struct timespec now {};
    EXPECT_EQ(clock_gettime(CLOCK_MONOTONIC, &now), 0);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The kernel's own reading, past any clock_gettime of the program.
long long kernelNs(clockid_t id)
{
    struct timespec now {};
    EXPECT_EQ(syscall(SYS_clock_gettime, id, &now), 0);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

TEST(VirtualClock, MonotonicClockReadsTheTimeSetAndAdvanced)
{
    virtualclock::VirtualClock time(1500);
    EXPECT_EQ(monotonicNs(), 1500000000LL);
    time.advanceMs(250);
    EXPECT_EQ(monotonicNs(), 1750000000LL);
    time.advanceNs(999999999);
    EXPECT_EQ(monotonicNs(), 2749999999LL);
    time.advanceNs(-2749999999LL);
    EXPECT_EQ(monotonicNs(), 0);
    // From zero, one millisecond back is -1 s plus 999000000 ns: the seconds round down so that
    // tv_nsec stays non-negative.
    time.advanceMs(-1);
    EXPECT_EQ(time.now().tv_sec, -1);
    EXPECT_EQ(time.now().tv_nsec, 999000000);
    time.setNs(42);
    EXPECT_EQ(monotonicNs(), 42);
    // -2001 ms splits the same way, into -3 s plus 999 ms.
    time.setMs(-2001);
    EXPECT_EQ(time.now().tv_sec, -3);
    EXPECT_EQ(time.now().tv_nsec, 999000000);
}

TEST(VirtualClock, CountsMonotonicReadsOnly)
{
    virtualclock::VirtualClock time;
    EXPECT_EQ(time.reads(), 0u);
    monotonicNs();
    monotonicNs();
    struct timespec other {};
    clock_gettime(CLOCK_REALTIME, &other);
    EXPECT_EQ(time.reads(), 2u);
    time.resetReads();
    EXPECT_EQ(time.reads(), 0u);
}

TEST(VirtualClock, OtherClocksPassToTheRealOne)
{
    const virtualclock::VirtualClock time(7);
    // Kernel readings before and after bracket the one under test, so no tolerance is needed.
    const long long before = kernelNs(CLOCK_REALTIME);
    struct timespec now {};
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
    const long long realtime = static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
    EXPECT_LE(before, realtime);
    EXPECT_LE(realtime, kernelNs(CLOCK_REALTIME));
}

TEST(VirtualClock, WithoutAnObjectTheMonotonicClockIsTheRealOne)
{
    // The total is static and carries counts from earlier tests, so only its growth is checked.
    // The kernelNs calls add nothing to it.
    const unsigned long long readsBefore = virtualclock::VirtualClock::totalMonotonicReads();
    const long long before = kernelNs(CLOCK_MONOTONIC);
    const long long reading = monotonicNs();
    EXPECT_LE(before, reading);
    EXPECT_LE(reading, kernelNs(CLOCK_MONOTONIC));
    EXPECT_EQ(virtualclock::VirtualClock::totalMonotonicReads(), readsBefore + 1);
}

TEST(VirtualClock, NestedObjectsRestoreTheOuterTime)
{
    virtualclock::VirtualClock outer(100);
    {
        const virtualclock::VirtualClock inner(900);
        EXPECT_EQ(monotonicNs(), 900000000LL);
    }
    EXPECT_EQ(monotonicNs(), 100000000LL);
    outer.advanceMs(1);
    EXPECT_EQ(monotonicNs(), 101000000LL);
}

TEST(VirtualClock, ReachesASharedObjectLoadedWithDlopen)
{
    void* probe = dlopen(KOV_CLOCK_PROBE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(probe, nullptr) << dlerror();
    using Probe = long long (*)();
    const auto probeMs = reinterpret_cast<Probe>(dlsym(probe, "kovClockProbeMonotonicMs"));
    ASSERT_NE(probeMs, nullptr) << dlerror();
    {
        // The inner block ends the virtual time before the library is closed.
        virtualclock::VirtualClock time(123456);
        EXPECT_EQ(probeMs(), 123456);
        time.advanceMs(44);
        EXPECT_EQ(probeMs(), 123500);
        EXPECT_EQ(time.reads(), 2u);
    }
    EXPECT_EQ(dlclose(probe), 0);
}

} // namespace
