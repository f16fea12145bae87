// The soak run of scripts/soak (not a test of the test command): many cycles
// of one instance of the real plug-in, then many rounds of loading the
// plug-in, creating and cycling instances and unloading it again. Prints the
// resident memory and the open file descriptors at the start, after a warm-up
// and at the end of each part, and fails when either grew after the warm-up.
// Usage: kov_soak PLUGIN [CYCLES [ROUNDS]]   (default 10000000 and 10000)
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "ZorvikConfig.hpp"
#include "kovbase/Variant.hpp"
#include "kovbase/kovlogic/IControlLogic.hpp"
#include "kovhost/HostVariable.hpp"
#include "kovhost/Manager.hpp"
#include "kovhost/PluginLibrary.hpp"
#include <virtualclock/VirtualClock.hpp>

namespace {

// Growth of the resident memory allowed after the warm-up: the allocator may
// keep a few pages more or less; a leak of even a few bytes per cycle or
// round shows far beyond it.
constexpr long ALLOWED_GROWTH_KIB = 1024;

struct Usage {
    long residentKib;
    long descriptors;
};

Usage usageNow()
{
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    long descriptors = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            descriptors += entry->d_name[0] != '.' ? 1 : 0;
        }
        ::closedir(dir);
        --descriptors; // the directory's own
    }
    return Usage{resident * (::sysconf(_SC_PAGESIZE) / 1024), descriptors};
}

void print(const char* part, const char* when, const Usage& usage)
{
    std::printf("%-7s %-14s resident %7ld KiB   descriptors %3ld\n", part, when, usage.residentKib, usage.descriptors);
    std::fflush(stdout);
}

bool grew(const char* part, const Usage& warm, const Usage& end)
{
    bool failed = false;
    if (end.residentKib - warm.residentKib > ALLOWED_GROWTH_KIB) {
        std::printf("%s: resident memory grew by %ld KiB after the warm-up\n", part, end.residentKib - warm.residentKib);
        failed = true;
    }
    if (end.descriptors > warm.descriptors) {
        std::printf("%s: %ld more descriptors open after the warm-up\n", part, end.descriptors - warm.descriptors);
        failed = true;
    }
    return failed;
}

kovbase::kovlogic::LogicConfig tankConfig()
{
    return zorviktest::makeZorvikConfig({{"default", "9"}, {"[0..49]", "0"}, {"[50..99]", "1"}, {"[100..]", "2"}},
                                        {{"setting.flutter.time", "5"}});
}

void setValue(kovhost::Manager& manager, const std::string& name, long long value)
{
    manager.registry().at(name).assign(kovbase::Variant(value), kovbase::VVS_REMOTE_SRV);
}

// One instance; the input changes every cycle, the settings now and then.
bool soakCycles(const char* plugin, long long cycles)
{
    virtualclock::VirtualClock time{0};
    kovhost::PluginLibrary library(plugin);
    const auto config = tankConfig();
    kovhost::Manager manager;
    const auto logics = library.getLogicFactory()->createLogicInstances(config, manager);
    // Long enough to have run every path once (the failing cycles among them).
    const long long warmUp = std::min(cycles, std::max(cycles / 100, 10000LL));
    print("cycles", "start", usageNow());
    Usage warm{};
    long long failed = 0;
    for (long long i = 0; i < cycles; ++i) {
        if (i == warmUp) {
            warm = usageNow();
            print("cycles", "after warm-up", warm);
        }
        setValue(manager, "tank1.input.value", i % 150);
        if (i % 500 == 0) {
            setValue(manager, "tank1.setting.flutter.mode", (i / 500) % 2);
            setValue(manager, "tank1.setting.mode", (i / 1000) % 3); // 2: each such cycle fails
        }
        try {
            logics[0]->callLogic();
        } catch (const std::exception&) {
            ++failed;
        }
        time.advanceMs(100);
    }
    const Usage end = usageNow();
    print("cycles", "end", end);
    std::printf("cycles: %lld cycles, %lld failed as configured\n", cycles, failed);
    return grew("cycles", warm, end);
}

// Load, create, cycle, destroy, unload.
bool soakRounds(const char* plugin, long rounds)
{
    virtualclock::VirtualClock time{0};
    const auto config = tankConfig();
    const long warmUp = rounds / 100;
    print("rounds", "start", usageNow());
    Usage warm{};
    for (long round = 0; round < rounds; ++round) {
        if (round == warmUp) {
            warm = usageNow();
            print("rounds", "after warm-up", warm);
        }
        kovhost::PluginLibrary library(plugin);
        kovhost::Manager manager;
        {
            const auto logics = library.getLogicFactory()->createLogicInstances(config, manager);
            for (int cycle = 0; cycle < 3; ++cycle) {
                setValue(manager, "tank1.input.value", round % 150 + cycle);
                logics[0]->callLogic();
                time.advanceMs(100);
            }
        }
    }
    const Usage end = usageNow();
    print("rounds", "end", end);
    std::printf("rounds: %ld load/unload rounds\n", rounds);
    return grew("rounds", warm, end);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kov_soak PLUGIN [CYCLES [ROUNDS]]\n");
        return 2;
    }
    const long long cycles = argc > 2 ? std::atoll(argv[2]) : 10000000LL;
    const long rounds = argc > 3 ? std::atol(argv[3]) : 10000L;
    bool failed = false;
    try {
        failed = soakCycles(argv[1], cycles) || failed;
        failed = soakRounds(argv[1], rounds) || failed;
    } catch (const std::exception& e) {
        std::printf("soak: %s\n", e.what());
        return 1;
    }
    std::printf(failed ? "soak: FAILED\n" : "soak: memory and descriptors flat after the warm-up\n");
    return failed ? 1 : 0;
}
