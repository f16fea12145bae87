#include "Zorvik/SegmentTable.hpp"

#include <limits>

namespace zorvik {

namespace {

struct Segment {
    long long least;
    long long greatest;
    long long number;
};

// Places the sorted segments from `next` on in the subtree of `node`, in
// order: left subtree, the node, right subtree.
void place(const std::vector<Segment>& sorted, std::size_t& next, std::size_t node, std::size_t count,
           long long* greatest, long long* least, long long* numbers)
{
    if (node > count) {
        return;
    }
    place(sorted, next, 2 * node, count, greatest, least, numbers);
    const Segment& segment = sorted[next++];
    greatest[node] = segment.greatest;
    least[node] = segment.least;
    numbers[node] = segment.number;
    place(sorted, next, 2 * node + 1, count, greatest, least, numbers);
}

} // namespace

SegmentTable::SegmentTable() : SegmentTable(Mapping()) {}

SegmentTable::SegmentTable(const Mapping& mapping)
{
    std::vector<Segment> sorted;
    sorted.reserve(mapping.iterative_size());
    for (const auto& segment : mapping) {
        // The interval library may keep either end open; first and last are
        // the least and greatest numbers inside the segment.
        sorted.push_back(Segment{boost::icl::first(segment.first), boost::icl::last(segment.first),
                                 *segment.second.begin()});
    }
    segments = sorted.size();
    while (count < segments) {
        ++depth;
        count = 2 * count + 1;
    }
    constexpr long long MAX = std::numeric_limits<long long>::max();
    sorted.resize(count, Segment{MAX, MAX, MAX});
    nodes.assign(3 * (count + 1), MAX); // node 0 included
    long long* const greatest = nodes.data();
    std::size_t next = 0;
    place(sorted, next, 1, count, greatest, greatest + (count + 1), greatest + 2 * (count + 1));
}

} // namespace zorvik
