#pragma once

#include <cstddef>
#include <set>
#include <vector>

#include <boost/icl/interval_map.hpp>

namespace zorvik {

// The segments of a mapping table laid out for lookup: a flat, read-only copy
// of the interval map a logic builds its table in, made once the map is
// complete. Each segment is kept as its least and greatest member and the
// number it maps to; the greatest members form an implicit binary search tree
// in breadth-first order (the root first, the children of node k at 2k and
// 2k+1), so a lookup walks one path from the root down, the first levels of
// every walk share a few cache lines, and the walk needs no branch on the data.
//
// lookup gives what a lookup in the interval map gives: the number of the
// segment that holds x, or x itself where no segment does.
class SegmentTable {
public:
    // Segments of the signed 64-bit number line, each carrying one number.
    using Mapping = boost::icl::interval_map<long long, std::set<long long>>;

    // The table of no segments: every number maps to itself.
    SegmentTable() = default;
    // The segments of `mapping`, each with the least number of its set (the
    // one number a logic stores there).
    explicit SegmentTable(const Mapping& mapping);

    long long lookup(long long x) const noexcept
    {
        // The first segment in ascending order whose greatest member is at
        // least x: walk down, going right past every segment that ends below x.
        const long long* const greatest = nodes.data();
        std::size_t node = 1;
        while (node <= count) {
            node = 2 * node + static_cast<std::size_t>(greatest[node] < x);
        }
        // Back up past the right turns taken at the end of the walk and the
        // last left turn: that node is the one found, 0 if every turn was right.
        node >>= trailingOnes(node) + 1;
        if (node != 0 && least()[node] <= x) {
            return numbers()[node];
        }
        return x;
    }

    // Number of segments.
    std::size_t size() const noexcept { return count; }

private:
    static unsigned trailingOnes(std::size_t n) noexcept
    {
        return static_cast<unsigned>(__builtin_ctzll(~static_cast<unsigned long long>(n)));
    }

    // Three rows of count + 1 entries in one block, node k at index k of
    // each (index 0 unused): greatest members, least members, numbers.
    const long long* least() const noexcept { return nodes.data() + (count + 1); }
    const long long* numbers() const noexcept { return nodes.data() + 2 * (count + 1); }

    std::size_t count = 0;
    std::vector<long long> nodes;
};

} // namespace zorvik
