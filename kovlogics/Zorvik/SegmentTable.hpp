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
// The tree is complete: segments [MAX..MAX] -> MAX (MAX the largest long long)
// fill it up after the real ones, so that every walk takes the same number of
// steps; such a segment is found only for MAX itself, and maps it to itself.
//
// lookup gives what a lookup in the interval map gives: the number of the
// segment that holds x, or x itself where no segment does.
class SegmentTable {
public:
    // Segments of the signed 64-bit number line, each carrying one number.
    using Mapping = boost::icl::interval_map<long long, std::set<long long>>;

    // The table of no segments: every number maps to itself.
    SegmentTable();
    // The segments of `mapping`, each with the least number of its set (the
    // one number a logic stores there).
    explicit SegmentTable(const Mapping& mapping);

    long long lookup(long long x) const noexcept
    {
        // The first segment in ascending order whose greatest member is at
        // least x: walk down, going right past every segment that ends below x.
        // Four levels a round, the levels beyond a multiple of four first.
        const long long* const greatest = nodes.data();
        std::size_t node = 1;
        const auto step = [&] { node = 2 * node + static_cast<std::size_t>(greatest[node] < x); };
        switch (depth % 4) {
        case 3:
            step();
            [[fallthrough]];
        case 2:
            step();
            [[fallthrough]];
        case 1:
            step();
            break;
        default:
            break;
        }
        for (unsigned rounds = depth / 4; rounds != 0; --rounds) {
            step();
            step();
            step();
            step();
        }
        // Back up past the right turns taken at the end of the walk and the
        // last left turn: that node is the one found, 0 if every turn was
        // right. Node 0 holds [MAX..MAX] -> MAX too, so no branch is needed
        // for it either.
        node >>= trailingOnes(node) + 1;
        const long long number = numbers()[node];
        return least()[node] <= x ? number : x;
    }

    // Number of segments (without the filling).
    std::size_t size() const noexcept { return segments; }

private:
    static unsigned trailingOnes(std::size_t n) noexcept
    {
        return static_cast<unsigned>(__builtin_ctzll(~static_cast<unsigned long long>(n)));
    }

    // Three rows of count + 1 entries in one block, node k at index k of
    // each: greatest members, least members, numbers.
    const long long* least() const noexcept { return nodes.data() + (count + 1); }
    const long long* numbers() const noexcept { return nodes.data() + 2 * (count + 1); }

    std::size_t segments = 0; // the table's
    unsigned depth = 0;       // levels of the tree
    std::size_t count = 0;    // nodes, 2^depth - 1
    std::vector<long long> nodes;
};

} // namespace zorvik
