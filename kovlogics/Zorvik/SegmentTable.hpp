#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include <boost/icl/interval_map.hpp>

namespace zorvik {

// The segments of a mapping table laid out for lookup: a flat, read-only copy
// of the interval map a logic builds its table in, made once the map is
// complete.
//
// The greatest members of the segments form a complete implicit binary search
// tree in breadth-first order (the root at 1, the children of node k at 2k and
// 2k+1), so a lookup walks one path from the root down and the first levels of
// every walk share a few cache lines. Segments [MAX..MAX] -> MAX (MAX the
// largest long long) fill the tree up after the real ones, so that every walk
// takes the same number of steps; such a segment is found only for MAX itself,
// and maps it to itself. The members are kept with their sign bit flipped, so
// that one unsigned comparison orders them as signed numbers and each step is
// a comparison and an add, without a branch.
//
// A walk of `depth` steps ends at node 2^depth + i, where i is the number of
// greatest members below x: the position of the first segment that may hold x
// in ascending order. The least member and number of that segment sit in a
// row of their own, i after the tree, so nothing is walked back.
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

    // The number of the segment that holds x, or x. Does not allocate and does
    // not fail.
    long long lookup(long long x) const noexcept { return walk(*this, x); }

    // Number of segments (without the filling).
    std::size_t size() const noexcept { return segments; }

private:
    using Walk = long long (*)(const SegmentTable&, long long) noexcept;

    // The lookup in a tree of `Depth` levels: the walk unrolled, the row found
    // at a fixed offset from the node the walk ends at.
    template <unsigned Depth>
    static long long walkDown(const SegmentTable& table, long long x) noexcept;
    // walkDown<depth>, for the depths of `Depths`.
    template <std::size_t... Depths>
    static Walk walkOf(unsigned depth, std::index_sequence<Depths...>) noexcept;

    Walk walk = nullptr;      // walkDown of the tree's depth
    std::size_t segments = 0; // the table's
    // One block: node k of the tree at index k (index 0 unused), the greatest
    // members with their sign bit flipped; then 2^depth rows of two numbers,
    // the least member and the number of each segment in ascending order, of
    // the filling, and last [MAX..MAX] -> MAX for numbers above every
    // greatest member. A table of at least one segment has an even number of
    // elements before its rows, so where the allocator aligns blocks to 16
    // bytes (x86-64) every row starts at a multiple of 16 bytes and none
    // straddles two cache lines. The empty table is three elements, the
    // unused index 0 and its one row, which starts 8 bytes into the block and
    // may straddle two lines.
    std::vector<unsigned long long> nodes;
    // On 32-bit targets, node k of the tree at index k again, each greatest
    // member brought into the 32-bit range and its sign bit flipped: lookups
    // of numbers inside that range (but its least) walk this tree, one 32-bit
    // comparison a level, and read the rows of `nodes`. Empty elsewhere.
    std::vector<std::uint32_t> narrow;

    // Makes `narrow` for a tree of `leaves` leaves, on 32-bit targets.
    void makeNarrow(std::size_t leaves);
};

} // namespace zorvik
