/*
 * Looks up a trace column by a linear scan; the first match wins, -1 means none.
 */
#include "kovsim/CycleRecord.hpp"

namespace kovsim {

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
