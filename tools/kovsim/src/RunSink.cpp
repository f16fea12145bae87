#include "kovsim/RunSink.hpp"

namespace kovsim {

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
