/*
 * Forwards the events of a run to a list of sinks and decides whether a mode variable means manual
 * mode. Each event reaches the sinks in list order, so an exception from one keeps it from those
 * after it.
 */
#include "kovsim/RunSink.hpp"

#include <exception>

#include "kovbase/Variable.hpp"

namespace kovsim {

bool manualMode(const kovbase::Variable* mode)
{
    if (mode == nullptr) {
        return false;
    }
    try {
        // Only the low 32 bits count: 1 and 0x100000001 both mean manual, 2 does not.
        return (static_cast<unsigned long long>(mode->getAsDigit()) & 0xffffffffULL) == 1;
    } catch (const std::exception&) {
        return false;
    }
}

void RunSink::begin(const RunLayout&) {}

void RunSink::cycle(const CycleView&) {}

void RunSink::checked(const CheckResult&) {}

void RunSink::end(const RunTotals&) {}

void RunSinks::begin(const RunLayout& layout)
{
    for (RunSink* sink : sinks_) {
        sink->begin(layout);
    }
}

void RunSinks::cycle(const CycleView& cycle)
{
    for (RunSink* sink : sinks_) {
        sink->cycle(cycle);
    }
}

void RunSinks::checked(const CheckResult& result)
{
    for (RunSink* sink : sinks_) {
        sink->checked(result);
    }
}

void RunSinks::end(const RunTotals& totals)
{
    for (RunSink* sink : sinks_) {
        sink->end(totals);
    }
}

} // namespace kovsim
