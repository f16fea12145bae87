#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/icl/interval_map.hpp>
#include <gtest/gtest.h>

#include "Zorvik/Logic.hpp"
#include "Zorvik/SegmentTable.hpp"
#include "ZorvikHarness.hpp"

namespace {

using zorvik::SegmentTable;
using Mapping = SegmentTable::Mapping;

constexpr long long MIN = std::numeric_limits<long long>::min();
constexpr long long MAX = std::numeric_limits<long long>::max();

// What a lookup in the interval map itself gives.
long long lookupInMap(const Mapping& mapping, long long x)
{
    const auto segment = mapping.find(x);
    return segment == mapping.end() ? x : *segment->second.begin();
}

// A table as a logic builds one: segments cleared, then added with one number,
// later ones overriding earlier ones; ends of every kind, also the extremes.
Mapping randomMapping(std::mt19937_64& random, int entries, long long span)
{
    std::uniform_int_distribution<long long> end(-span, span);
    std::uniform_int_distribution<long long> number(-1000, 1000);
    std::uniform_int_distribution<int> kind(0, 9);
    Mapping mapping;
    for (int i = 0; i < entries; ++i) {
        long long lower = end(random);
        long long upper = lower + end(random) % 8;
        switch (kind(random)) {
        case 0:
            lower = MIN;
            break;
        case 1:
            upper = MAX;
            break;
        case 2:
            upper = lower; // one number
            break;
        default:
            break;
        }
        if (upper < lower) {
            std::swap(lower, upper);
        }
        const auto segment = boost::icl::interval<long long>::closed(lower, upper);
        mapping.erase(segment);
        mapping.add(std::make_pair(segment, std::set<long long>{number(random)}));
    }
    return mapping;
}

// Every segment end, its neighbours, the extremes and random numbers.
std::vector<long long> probesOf(const Mapping& mapping, std::mt19937_64& random, long long span)
{
    std::vector<long long> probes{MIN, MIN + 1, -1, 0, 1, MAX - 1, MAX};
    for (const auto& segment : mapping) {
        for (long long end : {boost::icl::first(segment.first), boost::icl::last(segment.first)}) {
            probes.push_back(end);
            if (end != MIN) {
                probes.push_back(end - 1);
            }
            if (end != MAX) {
                probes.push_back(end + 1);
            }
        }
    }
    std::uniform_int_distribution<long long> any(-span - 10, span + 10);
    for (int i = 0; i < 200; ++i) {
        probes.push_back(any(random));
    }
    return probes;
}

TEST(SegmentTable, LooksUpWhatTheIntervalMapGivesOnRandomTables)
{
    std::mt19937_64 random(1457);
    // Sizes around the powers of two, where the implicit tree is full or has one node more.
    for (int entries : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 100, 1000}) {
        for (long long span : {20LL, 100000LL}) {
            const Mapping mapping = randomMapping(random, entries, span);
            const SegmentTable table(mapping);
            ASSERT_EQ(table.size(), mapping.iterative_size());
            for (long long x : probesOf(mapping, random, span)) {
                ASSERT_EQ(table.lookup(x), lookupInMap(mapping, x))
                    << "x " << x << ", " << entries << " entries, span " << span;
            }
        }
    }
}

// n segments, each with its own number: single numbers, short ranges and
// ranges that touch the next one; with `extremes` the first reaches down to
// the smallest long long and the last up to the largest.
Mapping segmentsOf(std::size_t n, bool extremes)
{
    Mapping mapping;
    for (std::size_t i = 0; i < n; ++i) {
        const long long index = static_cast<long long>(i);
        long long lower = 10 * index - 5 * static_cast<long long>(n);
        long long upper = lower + (i % 3 == 0 ? 0 : (i % 3 == 1 ? 4 : 9));
        if (extremes && i == 0) {
            lower = MIN;
        }
        if (extremes && i + 1 == n) {
            upper = MAX;
        }
        mapping.add(std::make_pair(boost::icl::interval<long long>::closed(lower, upper), std::set<long long>{index}));
    }
    return mapping;
}

// Every depth of the tree has a walk of its own: tables that fill their tree
// exactly (2^d - 1 segments, no filling) and tables one segment larger (a
// level more, almost all filling), with and without segments at the extremes.
TEST(SegmentTable, LooksUpWhatTheIntervalMapGivesAtEveryDepth)
{
    std::mt19937_64 random(2026);
    for (unsigned depth = 0; depth <= 13; ++depth) {
        const std::size_t full = (std::size_t{1} << depth) - 1;
        for (std::size_t n : {full, full + 1}) {
            for (bool extremes : {false, true}) {
                const Mapping mapping = segmentsOf(n, extremes);
                ASSERT_EQ(mapping.iterative_size(), n);
                const SegmentTable table(mapping);
                ASSERT_EQ(table.size(), n);
                for (long long x : probesOf(mapping, random, 10 * static_cast<long long>(n))) {
                    ASSERT_EQ(table.lookup(x), lookupInMap(mapping, x))
                        << "x " << x << ", " << n << " segments" << (extremes ? " reaching the extremes" : "");
                }
            }
        }
    }
}

// Numbers above every segment, up to the largest, with a table that fills its
// tree and one that does not: they map to themselves, as does the largest
// long long, unless a segment holds it.
TEST(SegmentTable, NumbersAboveEverySegmentMapToThemselves)
{
    for (std::size_t n : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{1023}, std::size_t{1024}}) {
        const Mapping mapping = segmentsOf(n, false);
        const SegmentTable table(mapping);
        const long long last = boost::icl::last(mapping.rbegin()->first);
        for (long long x : {last + 1, last + 1000, MAX - 1, MAX}) {
            EXPECT_EQ(table.lookup(x), x) << "x " << x << ", " << n << " segments";
        }
        const SegmentTable reaching(segmentsOf(n, true));
        EXPECT_EQ(reaching.lookup(MAX), static_cast<long long>(n - 1)) << n << " segments";
        EXPECT_EQ(reaching.lookup(MIN), 0) << n << " segments";
    }
}

TEST(SegmentTable, EmptyTableMapsEveryNumberToItself)
{
    const SegmentTable table;
    for (long long x : {MIN, -1LL, 0LL, 1LL, MAX}) {
        EXPECT_EQ(table.lookup(x), x);
    }
    EXPECT_EQ(SegmentTable(Mapping()).lookup(7), 7);
}

// On 32-bit targets numbers above the least 32-bit number, up to the
// greatest, walk a 32-bit copy of the tree, with the segment ends brought into
// that range. Segments that end at, beside and beyond the ends of the range,
// alone and among others, probed there, give what the interval map gives.
TEST(SegmentTable, LooksUpWhatTheIntervalMapGivesAroundThe32BitEnds)
{
    constexpr long long LOW = std::numeric_limits<std::int32_t>::min();
    constexpr long long HIGH = std::numeric_limits<std::int32_t>::max();
    const long long ends[] = {MIN,  LOW - 2,  LOW - 1, LOW,      LOW + 1,  -1, 0,
                              1,    HIGH - 1, HIGH,    HIGH + 1, HIGH + 2, MAX};
    std::vector<long long> probes{5002};
    for (long long end : ends) {
        probes.push_back(end);
        if (end != MIN) {
            probes.push_back(end - 1);
        }
        if (end != MAX) {
            probes.push_back(end + 1);
        }
    }
    // Segments of their own around the range's ends, which the tested one
    // clears where it overlaps them.
    const std::pair<long long, long long> others[] = {{LOW - 100, LOW - 2}, {LOW + 1, LOW + 3}, {-20, -10},
                                                      {HIGH - 3, HIGH - 1}, {HIGH + 2, HIGH + 100}};
    for (long long lower : ends) {
        for (long long upper : ends) {
            if (upper < lower) {
                continue;
            }
            for (bool among : {false, true}) {
                Mapping mapping;
                long long number = 1;
                for (const auto& [from, to] : others) {
                    if (among) {
                        mapping.add(std::make_pair(boost::icl::interval<long long>::closed(from, to),
                                                   std::set<long long>{number++}));
                    }
                }
                const auto segment = boost::icl::interval<long long>::closed(lower, upper);
                mapping.erase(segment);
                mapping.add(std::make_pair(segment, std::set<long long>{-7}));
                const SegmentTable table(mapping);
                for (long long x : probes) {
                    ASSERT_EQ(table.lookup(x), lookupInMap(mapping, x))
                        << "x " << x << ", segment [" << lower << ".." << upper << "]"
                        << (among ? " among others" : "");
                }
            }
        }
    }
}

TEST(SegmentTable, LogicTransformsAsItsIntervalMapOnRandomSettings)
{
    std::mt19937_64 random(2718);
    std::uniform_int_distribution<int> end(-50, 50);
    std::uniform_int_distribution<int> length(0, 50);
    std::uniform_int_distribution<int> form(0, 3);
    for (int round = 0; round < 20; ++round) {
        kovbase::kovlogic::LogicConfig::Settings settings;
        for (int i = 0; i < 12; ++i) {
            const int from = end(random);
            const std::string lower = std::to_string(from);
            const std::string upper = std::to_string(from + length(random));
            switch (form(random)) {
            case 0:
                settings[lower] = std::to_string(i);
                break;
            case 1:
                settings["[" + lower + ".." + upper + "]"] = std::to_string(i);
                break;
            case 2:
                settings["[.." + lower + "]"] = std::to_string(i);
                break;
            default:
                settings["[" + upper + "..]"] = std::to_string(i);
                break;
            }
        }
        if (round % 2 == 0) {
            settings["default"] = "-7";
        }
        zorviktest::ZorvikHarness zorvik(settings);
        for (long long x = -120; x <= 120; ++x) {
            ASSERT_EQ(zorvik.logic->transform(x), lookupInMap(zorvik.logic->getMapping(), x)) << "x " << x;
        }
        for (long long x : {MIN, MIN + 1, MAX - 1, MAX}) {
            ASSERT_EQ(zorvik.logic->transform(x), lookupInMap(zorvik.logic->getMapping(), x)) << "x " << x;
        }
    }
}

// The key pattern is compiled once and shared by every logic: logics made on
// several threads at once all get their whole table, and malformed keys fail
// on every thread with the same message.
TEST(SharedKeyPattern, LogicsMadeOnSeveralThreadsAtOnceGetTheirTables)
{
    const kovbase::kovlogic::LogicConfig::Settings settings{
        {"default", "7"}, {"5", "50"}, {"[10..20]", "1"}, {"[..-3]", "2"}, {"[30..]", "3"}};
    const std::vector<std::pair<long long, long long>> expected{{5, 50}, {15, 1}, {-3, 2}, {-100, 2}, {30, 3},
                                                                {29, 7}, {0, 7}, {MAX, MAX}};
    constexpr std::size_t THREADS = 4;
    constexpr int LOGICS = 50;
    std::vector<int> good(THREADS, 0);
    std::vector<int> rejected(THREADS, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < LOGICS; ++i) {
                zorviktest::ZorvikHarness zorvik(settings);
                bool all = true;
                for (const auto& [input, output] : expected) {
                    all = all && zorvik.logic->transform(input) == output;
                }
                good[t] += all ? 1 : 0;
                try {
                    zorviktest::ZorvikHarness bad(kovbase::kovlogic::LogicConfig::Settings{{"5", "1"}, {"[1...2]", "2"}});
                } catch (const kovbase::LogicException& e) {
                    const std::string what = e.what();
                    rejected[t] += what.find("not expected Key format in KVSettings.") != std::string::npos ? 1 : 0;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (std::size_t t = 0; t < THREADS; ++t) {
        EXPECT_EQ(good[t], LOGICS) << "thread " << t;
        EXPECT_EQ(rejected[t], LOGICS) << "thread " << t;
    }
}

} // namespace
