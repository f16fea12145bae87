#pragma once

// The contract floor of the call cycle: the least the host contract forces,
// done the cheapest way: the library's six-way value, every store a virtual
// call into a host variable that assigns the value (6 copies in, 4 writes, 4
// copies out), 6 integer reads, the lock through virtual calls, a flat sorted
// table. Timed beside the real cycle in FloorsBench.cpp, counted in
// instructions by instructions/FloorDriver.cpp.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/variant/get.hpp>
#include <time.h>

#include "kovbase/Variant.hpp"

namespace kovbench {

// CLOCK_MONOTONIC in milliseconds, the plain way.
inline long long monotonicMilliseconds()
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

class ILock {
public:
    virtual ~ILock() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

class MutexLock : public ILock {
public:
    void lock() override { mutex.lock(); }
    void unlock() override { mutex.unlock(); }

private:
    std::mutex mutex;
};

class ContractVariable {
public:
    template <class T>
    explicit ContractVariable(T initial) : value(initial)
    {
    }
    virtual ~ContractVariable() = default;
    // A real virtual call, as a host variable's is (never resolved at compile time).
    [[gnu::noinline]] virtual void store(const kovbase::Variant& newValue) { value = newValue; }

    long long digit() const
    {
        switch (value.which()) {
        case 0:
            return boost::get<int>(value);
        case 1:
            return boost::get<unsigned int>(value);
        case 2:
            return boost::get<long long>(value);
        default:
            return static_cast<long long>(boost::get<unsigned long long>(value));
        }
    }

    kovbase::Variant value;
};

struct FlatTable {
    struct Segment {
        long long least;
        long long greatest;
        long long number;
    };
    std::vector<Segment> segments;

    long long lookup(long long x) const
    {
        const auto found = std::lower_bound(segments.begin(), segments.end(), x,
                                            [](const Segment& s, long long v) { return s.greatest < v; });
        return found != segments.end() && found->least <= x ? found->number : x;
    }
};

inline FlatTable flatTable(long long entries)
{
    FlatTable table;
    for (long long i = 0; i < entries; ++i) {
        table.segments.push_back({10 * i, 10 * i + 4, i});
    }
    return table;
}

struct ContractInstance {
    ILock* lock;
    const FlatTable* table;
    std::vector<std::unique_ptr<ContractVariable>> host; // 6 in, 4 out
    std::vector<std::unique_ptr<ContractVariable>> local; // 10
    long long lastInput = 5002;
    long long held = 5002;
    long long start = 0;

    void cycle()
    {
        lock->lock();
        for (std::size_t i = 0; i < 6; ++i) {
            local[i]->store(host[i]->value);
        }
        const long long input = local[0]->digit();
        const long long mode = local[1]->digit();
        const long long manualMode = local[2]->digit();
        const long long manualValue = local[3]->digit();
        const long long flutterMode = local[4]->digit();
        const long long period = 100 * local[5]->digit() + flutterMode;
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
        local[6]->store(kovbase::Variant(static_cast<int>(held)));
        local[7]->store(kovbase::Variant(static_cast<int>(remaining < 100 ? 0 : remaining / 100)));
        local[8]->store(kovbase::Variant(static_cast<int>(output)));
        local[9]->store(kovbase::Variant(static_cast<int>(mode == 0 ? held : manualValue)));
        for (std::size_t i = 6; i < 10; ++i) {
            host[i]->store(local[i]->value);
        }
        lock->unlock();
    }
};

inline std::unique_ptr<ContractInstance> contractInstance(ILock& lock, const FlatTable& table)
{
    auto instance = std::make_unique<ContractInstance>();
    instance->lock = &lock;
    instance->table = &table;
    const int inputs[10] = {5002, 0, 0, 0, 0, 36000, 0, 0, 0, 0};
    for (int i = 0; i < 10; ++i) {
        instance->local.push_back(std::make_unique<ContractVariable>(inputs[i]));
        // The output is unsigned, as the real cycle's is.
        instance->host.push_back(i == 6 ? std::make_unique<ContractVariable>(0U)
                                        : std::make_unique<ContractVariable>(inputs[i]));
    }
    instance->start = monotonicMilliseconds();
    return instance;
}

} // namespace kovbench
