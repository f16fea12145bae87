#include "kovsim/SignalCleanup.hpp"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>

#include <limits.h>
#include <unistd.h>

namespace kovsim {

namespace {

// Plain storage the handler can read at any moment: a slot is filled before
// it is marked used, and marked unused before it is changed.
struct Slot {
    volatile sig_atomic_t used = 0;
    volatile sig_atomic_t directory = 0;
    char path[PATH_MAX] = {};
};

constexpr std::size_t SLOTS = 16;
std::array<Slot, SLOTS> slots;
volatile pid_t child = 0;

const std::array<int, 3> SIGNALS = {SIGINT, SIGTERM, SIGHUP};

extern "C" void cleanUpAndDie(int signal)
{
    if (child > 0) {
        ::kill(child, SIGKILL);
    }
    // Files first, then the directories that held them.
    for (const int pass : {0, 1}) {
        for (Slot& slot : slots) {
            if (slot.used && slot.directory == pass) {
                if (pass == 0) {
                    ::unlink(slot.path);
                } else {
                    ::rmdir(slot.path);
                }
            }
        }
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

// Takes every signal whose action is the default one (looked at anew each
// time, so that a process that restores the default gets the cleanup again).
void install()
{
    for (const int signal : SIGNALS) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
            old.sa_handler != SIG_DFL) {
            continue; // ours already, ignored, or handled by someone else: leave it so
        }
        struct sigaction action {};
        action.sa_handler = cleanUpAndDie;
        sigemptyset(&action.sa_mask);
        for (const int other : SIGNALS) {
            sigaddset(&action.sa_mask, other);
        }
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace

int SignalCleanup::addPath(const std::string& path, bool directory)
{
    install();
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    for (std::size_t i = 0; i < SLOTS; ++i) {
        Slot& slot = slots[i];
        if (!slot.used) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.directory = directory ? 1 : 0;
            std::atomic_signal_fence(std::memory_order_seq_cst);
            slot.used = 1;
            return static_cast<int>(i);
        }
    }
    return -1;
}

void SignalCleanup::removePath(int slot)
{
    if (slot >= 0 && static_cast<std::size_t>(slot) < SLOTS) {
        slots[static_cast<std::size_t>(slot)].used = 0;
    }
}

void SignalCleanup::setChild(pid_t pid)
{
    install();
    child = pid;
}

} // namespace kovsim
