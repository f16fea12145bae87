/*
 * Answers clock_gettime for the program: CLOCK_MONOTONIC reads are counted and, while engaged is
 * set, served from virtualTime, and other calls go on to the real clock. VirtualClock objects hold
 * no current time of their own; they change this shared state under stateMutex and keep only what
 * they replaced. Nested objects must therefore end in the reverse order of their construction, or
 * a stale state comes back. Times given in milliseconds or nanoseconds pass through split before
 * they reach virtualTime.
 */
#include <virtualclock/VirtualClock.hpp>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <mutex>

namespace {

using ClockGettime = int (*)(clockid_t, struct timespec*);

// All constant-initialised: clock_gettime may be called before any constructor runs.
std::mutex stateMutex;
bool engaged = false;            // guarded by stateMutex
struct timespec virtualTime {};  // guarded by stateMutex
std::atomic<unsigned long long> monotonicReads{0};
std::atomic<ClockGettime> realClockGettime{nullptr};

constexpr long NS_PER_SECOND = 1000000000L;

int callRealClock(clockid_t id, struct timespec* moment)
{
    // Threads that find null together each do the lookup and store the same pointer, so no lock is
    // needed.
    ClockGettime real = realClockGettime.load(std::memory_order_acquire);
    if (real == nullptr) {
        // The next definition after the program's: the C library's, or a sanitizer's
        // interceptor in front of it.
        real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
        if (real == nullptr) {
            // With no further definition to call, the kernel is asked directly.
            return static_cast<int>(syscall(SYS_clock_gettime, id, moment));
        }
        realClockGettime.store(real, std::memory_order_release);
    }
    return real(id, moment);
}

// seconds + delta, saturated at the ends of time_t.
time_t addSeconds(time_t seconds, long long delta)
{
    time_t sum;
    // The sum can only overflow in the direction of delta, so the sign of delta picks the end to
    // saturate at.
    if (__builtin_add_overflow(seconds, delta, &sum)) {
        return delta < 0 ? std::numeric_limits<time_t>::min() : std::numeric_limits<time_t>::max();
    }
    return sum;
}

// `units` of `unitNs` nanoseconds each (unitNs divides one second), split into whole
// seconds (rounded down) and nanoseconds in [0, 1 s).
void split(long long units, long long unitsPerSecond, long long unitNs, long long& seconds, long& nanoseconds)
{
    // Division truncates towards zero, so a negative rest borrows a second: -1 ms gives 0 and -1,
    // then -1 s and 999 ms, or 999000000 ns.
    seconds = units / unitsPerSecond;
    long long rest = units % unitsPerSecond;
    if (rest < 0) {
        --seconds;
        rest += unitsPerSecond;
    }
    nanoseconds = static_cast<long>(rest * unitNs);
}

struct timespec makeTime(long long seconds, long nanoseconds)
{
    struct timespec moment {};
    // Adding to 0 saturates a count that does not fit time_t.
    moment.tv_sec = addSeconds(0, seconds);
    moment.tv_nsec = nanoseconds;
    return moment;
}

void setTime(long long seconds, long nanoseconds)
{
    const struct timespec moment = makeTime(seconds, nanoseconds);
    const std::lock_guard<std::mutex> lock(stateMutex);
    virtualTime = moment;
}

void advanceTime(long long seconds, long nanoseconds)
{
    const std::lock_guard<std::mutex> lock(stateMutex);
    // Normalise first, so the sum below stays within [0, 2 s).
    long long wholeSeconds;
    long rest;
    // set() may have left tv_nsec out of range: -1 becomes one second less and 999999999 ns. Both
    // parts are then below one second, so a single carry is enough.
    split(virtualTime.tv_nsec, NS_PER_SECOND, 1, wholeSeconds, rest);
    virtualTime.tv_sec = addSeconds(virtualTime.tv_sec, wholeSeconds);
    virtualTime.tv_nsec = rest + nanoseconds;
    if (virtualTime.tv_nsec >= NS_PER_SECOND) {
        virtualTime.tv_nsec -= NS_PER_SECOND;
        virtualTime.tv_sec = addSeconds(virtualTime.tv_sec, 1);
    }
    // At saturation only the seconds stop; tv_nsec still takes its new value.
    virtualTime.tv_sec = addSeconds(virtualTime.tv_sec, seconds);
}

} // namespace

// The program's clock_gettime: interposes the C library's for the whole program
// once it is exported (see the header).
extern "C" __attribute__((visibility("default"))) int clock_gettime(clockid_t id, struct timespec* moment) noexcept
{
    if (id != CLOCK_MONOTONIC) {
        return callRealClock(id, moment);
    }
    // Counted before the state is looked at, so real reads count too. Relaxed order is enough, as
    // the counter publishes no other data.
    monotonicReads.fetch_add(1, std::memory_order_relaxed);
    {
        // The lock ends with this block, so the real clock is called without holding it.
        const std::lock_guard<std::mutex> lock(stateMutex);
        if (engaged) {
            *moment = virtualTime;
            return 0;
        }
    }
    return callRealClock(id, moment);
}

namespace virtualclock {

VirtualClock::VirtualClock(long long startMs) : previousEngaged(false), previousTime{}, readsBase(0)
{
    long long seconds;
    long nanoseconds;
    split(startMs, 1000, 1000000, seconds, nanoseconds);
    const struct timespec start = makeTime(seconds, nanoseconds);
    {
        // Saving and replacing happen under one lock, so no reader sees the virtual clock engaged
        // with the old time.
        const std::lock_guard<std::mutex> lock(stateMutex);
        previousEngaged = engaged;
        previousTime = virtualTime;
        virtualTime = start;
        engaged = true;
    }
    resetReads();
}

VirtualClock::~VirtualClock()
{
    // The read counter is not rolled back, so an outer object's reads() includes those made while
    // an inner one lived.
    const std::lock_guard<std::mutex> lock(stateMutex);
    engaged = previousEngaged;
    virtualTime = previousTime;
}

void VirtualClock::setMs(long long milliseconds)
{
    long long seconds;
    long nanoseconds;
    split(milliseconds, 1000, 1000000, seconds, nanoseconds);
    setTime(seconds, nanoseconds);
}

void VirtualClock::setNs(long long nanoseconds)
{
    long long seconds;
    long rest;
    split(nanoseconds, NS_PER_SECOND, 1, seconds, rest);
    setTime(seconds, rest);
}

void VirtualClock::set(const struct timespec& moment)
{
    const std::lock_guard<std::mutex> lock(stateMutex);
    virtualTime = moment;
}

void VirtualClock::advanceMs(long long milliseconds)
{
    long long seconds;
    long nanoseconds;
    split(milliseconds, 1000, 1000000, seconds, nanoseconds);
    advanceTime(seconds, nanoseconds);
}

void VirtualClock::advanceNs(long long nanoseconds)
{
    long long seconds;
    long rest;
    split(nanoseconds, NS_PER_SECOND, 1, seconds, rest);
    advanceTime(seconds, rest);
}

struct timespec VirtualClock::now() const
{
    // This is the shared time, so an outer object reports the inner one's time while that lives.
    const std::lock_guard<std::mutex> lock(stateMutex);
    return virtualTime;
}

unsigned long long VirtualClock::reads() const
{
    return totalMonotonicReads() - readsBase;
}

void VirtualClock::resetReads()
{
    // Only this object's base moves; the program-wide total and other objects' counts stay as they
    // are.
    readsBase = totalMonotonicReads();
}

unsigned long long VirtualClock::totalMonotonicReads()
{
    return monotonicReads.load(std::memory_order_relaxed);
}

} // namespace virtualclock
