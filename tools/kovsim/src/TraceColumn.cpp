#include "kovsim/TraceColumn.hpp"

#include "Zorvik/Keys.hpp"

namespace kovsim {

const std::vector<TraceColumn>& zorvikColumns()
{
    using Axis = TraceColumn::Axis;
    // The output is a mapped number (an alarm level, a count) of another scale
    // than the input: it has the plot's right-hand axis.
    static const std::vector<TraceColumn> COLUMNS = {
        {zorvik::keys::INPUT_VALUE, "input", "", Axis::LEFT, false},
        {zorvik::keys::COUNTER_FLUTTER_VALUE, "filtered", "", Axis::LEFT, false},
        {zorvik::keys::COUNTER_FLUTTER_TIME, "remaining", "0.1 s", Axis::NONE, true},
        {zorvik::keys::COUNTER_INTERMEDIATE_VALUE, "intermediate", "", Axis::NONE, false},
        {zorvik::keys::OUTPUT_VALUE, "output", "", Axis::RIGHT, false},
    };
    return COLUMNS;
}

} // namespace kovsim
