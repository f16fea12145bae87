#include "Zorvik/SegmentTable.hpp"

#include <limits>
#include <stdexcept>
#include <utility>

#include "kovbase/Assert.hpp"
namespace zorvik {

namespace {

constexpr long long MAX = std::numeric_limits<long long>::max();
constexpr unsigned long long SIGN = 1ULL << 63;

// A number with its sign bit flipped: unsigned comparison of such numbers
// orders them as the signed numbers they come from.
inline unsigned long long flipped(long long x) noexcept
{
    return static_cast<unsigned long long>(x) ^ SIGN;
}

// One step down from `node`: right if the node's segment ends below `key`.
template <class Key>
inline std::size_t down(const Key* tree, Key key, std::size_t node) noexcept
{
    return 2 * node + static_cast<std::size_t>(tree[node] < key);
}

// `Levels` steps down from `node`, unrolled.
template <class Key, unsigned... Levels>
inline void walkLevels(const Key* tree, Key key, std::size_t& node,
                       std::integer_sequence<unsigned, Levels...>) noexcept
{
    static_cast<void>(tree); // unused for a tree of no levels
    static_cast<void>(key);
    ((node = down(tree, key, node), static_cast<void>(Levels)), ...);
}

// Deeper trees than this do not fit in memory: 2^MAX_DEPTH greatest members
// alone would fill the address space.
constexpr unsigned MAX_DEPTH = sizeof(void*) >= 8 ? 48 : 29;

// The number a row maps x to: the row's number if its segment holds x, else
// x, without a branch on the data (x is as likely between segments as inside
// one). The row is read as the signed numbers it holds (a signed view of
// unsigned storage, which the language allows).
inline long long mapped(const unsigned long long* stored, long long x) noexcept
{
    const long long* const row = reinterpret_cast<const long long*>(stored);
    const auto bits = [](long long n) { return static_cast<unsigned long long>(n); };
    const unsigned long long inside = 0ULL - static_cast<unsigned long long>(row[0] <= x);
    return static_cast<long long>(bits(x) ^ ((bits(x) ^ bits(row[1])) & inside));
}

struct Segment {
    long long least;
    long long greatest;
    long long number;
};

// Places the greatest members of the sorted segments from `next` on in the
// subtree of `node`, in order: left subtree, the node, right subtree.
void place(const std::vector<Segment>& sorted, std::size_t& next, std::size_t node, std::size_t nodes,
           unsigned long long* greatest)
{
    if (node > nodes) {
        return;
    }
    place(sorted, next, 2 * node, nodes, greatest);
    greatest[node] = flipped(sorted[next++].greatest);
    place(sorted, next, 2 * node + 1, nodes, greatest);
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
    unsigned depth = 0;     // levels of the tree
    std::size_t inner = 0;  // its nodes, 2^depth - 1
    while (inner < segments) {
        ++depth;
        inner = 2 * inner + 1;
    }
    if (depth > MAX_DEPTH) {
        throw std::length_error("zorvik::SegmentTable: too many segments");
    }
    walk = walkOf(depth, std::make_index_sequence<MAX_DEPTH + 1>());
    sorted.resize(inner, Segment{MAX, MAX, MAX});
    const std::size_t leaves = inner + 1; // 2^depth
    nodes.assign(3 * leaves, flipped(MAX));
    // Row i starts at element leaves + 2 i: at a multiple of 16 bytes from the
    // block's start where the tree has a level (leaves is even), 8 bytes from
    // it in the empty table, whose one row is elements 1 and 2.
    KOV_ASSERT(segments == 0 ? depth == 0 && leaves == 1 && nodes.size() == 3 : leaves % 2 == 0,
               "the rows start at an even element, but for the empty table's one row at element 1");
    std::size_t next = 0;
    place(sorted, next, 1, inner, nodes.data());
    unsigned long long* row = nodes.data() + leaves;
    for (const Segment& segment : sorted) {
        row[0] = static_cast<unsigned long long>(segment.least);
        row[1] = static_cast<unsigned long long>(segment.number);
        row += 2;
    }
    row[0] = static_cast<unsigned long long>(MAX);
    row[1] = static_cast<unsigned long long>(MAX);
    makeNarrow(leaves);
}

namespace {

// Where registers are 32 bits wide, a comparison of two 64-bit numbers takes
// several instructions: numbers above NARROW_MIN, up to NARROW_MAX, walk a copy
// of the tree in 32 bits instead (SegmentTable::narrow).
constexpr bool NARROW_WALK = sizeof(std::size_t) < sizeof(unsigned long long);
constexpr long long NARROW_MIN = std::numeric_limits<std::int32_t>::min();
constexpr long long NARROW_MAX = std::numeric_limits<std::int32_t>::max();

// The bits of a 32-bit number with its sign bit flipped, as flipped() for 64 bits.
inline std::uint32_t flippedNarrow(std::uint32_t bits) noexcept
{
    return bits ^ (std::uint32_t{1} << 31);
}

} // namespace

void SegmentTable::makeNarrow(std::size_t leaves)
{
    if (!NARROW_WALK) {
        return;
    }
    // Each greatest member brought into NARROW_MIN to NARROW_MAX. For x above
    // NARROW_MIN, up to NARROW_MAX, the clamped member is below x exactly when
    // the member is: a member beyond either end compares as that end does.
    narrow.assign(leaves, 0);
    for (std::size_t node = 1; node < leaves; ++node) {
        const long long greatest = static_cast<long long>(nodes[node] ^ SIGN);
        const long long clamped = greatest < NARROW_MIN ? NARROW_MIN : (greatest > NARROW_MAX ? NARROW_MAX : greatest);
        narrow[node] = flippedNarrow(static_cast<std::uint32_t>(clamped));
    }
}

template <unsigned Depth>
long long SegmentTable::walkDown(const SegmentTable& table, long long x) noexcept
{
    // The first segment in ascending order whose greatest member is at least
    // x: walk down, going right past every node whose segment ends below x.
    const unsigned long long* const tree = table.nodes.data();
    std::size_t node = 1;
    // x lies above NARROW_MIN, up to NARROW_MAX, when its high half is the sign
    // of its low half (0 or all ones) and the low half is not NARROW_MIN's.
    const auto low = static_cast<std::uint32_t>(x);
    const auto high = static_cast<std::uint32_t>(static_cast<unsigned long long>(x) >> 32);
    const auto least = static_cast<std::uint32_t>(NARROW_MIN);
    if (NARROW_WALK && ((high + (low >> 31)) | static_cast<std::uint32_t>(low == least)) == 0) {
        walkLevels(table.narrow.data(), flippedNarrow(low), node, std::make_integer_sequence<unsigned, Depth>());
    } else {
        walkLevels(tree, flipped(x), node, std::make_integer_sequence<unsigned, Depth>());
    }
    // node is 2^Depth + the number of greatest members below x, i; row i
    // starts at 2^Depth + 2 i.
    constexpr std::size_t LEAVES = std::size_t{1} << Depth;
    return mapped(tree + LEAVES + 2 * (node - LEAVES), x);
}

template <std::size_t... Depths>
SegmentTable::Walk SegmentTable::walkOf(unsigned depth, std::index_sequence<Depths...>) noexcept
{
    static constexpr Walk WALKS[] = {&walkDown<Depths>...};
    return WALKS[depth];
}

} // namespace zorvik
