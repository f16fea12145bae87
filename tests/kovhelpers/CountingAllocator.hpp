#pragma once

#include <cstddef>

namespace kovtest {

// Number of calls of the global operator new (every form but the aligned ones)
// in this program so far. CountingAllocator.cpp replaces the operators.
std::size_t allocationCount();

} // namespace kovtest
