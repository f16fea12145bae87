#include "kovsim/CycleRecord.hpp"

namespace kovsim {

const std::vector<TraceColumn>& zorvikColumns()
{
    using Axis = TraceColumn::Axis;
    // The output is a mapped number (an alarm level, a count) of another scale
    // than the input: it has the plot's right-hand axis.
    static const std::vector<TraceColumn> COLUMNS = {
        {"input.value", "input", "", Axis::LEFT, false},
        {"counter.flutter.value", "filtered", "", Axis::LEFT, false},
        {"counter.flutter.time", "remaining", "0.1 s", Axis::NONE, true},
        {"counter.intermediate.value", "intermediate", "", Axis::NONE, false},
        {"output.value", "output", "", Axis::RIGHT, false},
    };
    return COLUMNS;
}

int InstanceTrace::columnIndex(const std::string& name) const
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace kovsim
