#pragma once

// For the SetUp of a fixture whose tests fail allocations through the
// allocation hook (AllocationHook.hpp): under valgrind, which replaces the
// program's operator new, the test is skipped; a program whose allocations do
// not reach the hook fails, instead of passing without testing anything.

#include <gtest/gtest.h>

#include "AllocationHook.hpp"
#include "UnderValgrind.hpp"

#define KOV_REQUIRE_ALLOCATION_HOOK()                                                                                 \
    do {                                                                                                              \
        if (!::kovtest::allocationHookActive()) {                                                                     \
            if (::kovtest::underValgrind()) {                                                                         \
                GTEST_SKIP() << "valgrind replaces the program's operator new, which fails the allocations";         \
            }                                                                                                         \
            FAIL() << "the program's allocations do not reach the allocation hook";                                   \
        }                                                                                                             \
    } while (false)
