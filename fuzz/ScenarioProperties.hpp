#pragma once
// Properties every scenario that kovsim's readers make must have, checked by
// its fuzzers: changes and expectations come in time order, an expectation
// holds from its time on, the run stays within its cycle limit.
#include <cstddef>
#include <cstdlib>

#include "kovsim/Scenario.hpp"

namespace kovfuzz {

inline void requireOrdered(const kovsim::Scenario& scenario)
{
    for (std::size_t i = 1; i < scenario.changes.size(); ++i) {
        if (scenario.changes[i].timeMs < scenario.changes[i - 1].timeMs) {
            std::abort();
        }
    }
    for (std::size_t i = 0; i < scenario.expectations.size(); ++i) {
        const kovsim::Expectation& expectation = scenario.expectations[i];
        if (expectation.untilMs < expectation.timeMs ||
            (i > 0 && expectation.timeMs < scenario.expectations[i - 1].timeMs)) {
            std::abort();
        }
    }
    if (kovsim::cycleCount(scenario) > kovsim::MAX_CYCLES) {
        std::abort();
    }
}

} // namespace kovfuzz
