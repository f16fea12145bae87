#pragma once
// The peak memory of kovsim run as a program, in a child process of its own,
// for tests that hold memory to a bound. Memory is measured in the builds
// without sanitizers (their shadow memory counts too) and without valgrind
// (which keeps freed memory aside).
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "UnderValgrind.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KOVSIM_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KOVSIM_TEST_SANITIZED 1
#endif
#endif

namespace kovsimtest {

// Whether peak memory can be measured here; else why not.
inline bool memoryMeasurable(std::string& why)
{
#ifdef KOVSIM_TEST_SANITIZED
    why = "memory is measured in the builds without sanitizers, whose shadow memory counts too";
    return false;
#endif
    if (kovtest::underValgrind()) {
        why = "memory is measured without valgrind, which keeps freed memory aside";
        return false;
    }
    return true;
}

struct ProgramRun {
    int status = -1;     // exit status, -1 when the program did not exit
    long peakBytes = 0;  // peak resident memory
};

// Runs `program` with `args`, standard output to /dev/null and standard error
// to `errors`, and returns its exit status and peak resident memory.
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& errors)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open("/dev/null", O_WRONLY);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) {
            ::_exit(100);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(101);
    }
    ProgramRun run;
    int status = 0;
    struct rusage usage {};
    if (child > 0 && ::wait4(child, &status, 0, &usage) == child) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.peakBytes = usage.ru_maxrss * 1024L;
    }
    return run;
}

} // namespace kovsimtest
