#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kovsim/ConfigFile.hpp"

namespace kovsim {

// The mapping table of a Zorvik instance, read from the logic itself: what it
// maps, and each key/value setting it was built from.

// The closed range lower..upper of the number line, mapped to `value`.
struct MappedSegment {
    long long lower;
    long long upper;
    long long value;

    bool operator==(const MappedSegment& other) const
    {
        return lower == other.lower && upper == other.upper && value == other.value;
    }
};

// One key/value setting as the logic reads it: the numbers its key covers and
// the number it maps them to.
struct MappingEntry {
    std::string key;
    std::string valueText; // as written in the configuration
    long long lower;
    long long upper;
    long long value;
};

struct MappingTable {
    std::string instance;
    // The table the logic built, in ascending order; numbers it does not cover
    // map to themselves. Touching segments that map to the same number are one.
    std::vector<MappedSegment> segments;
    // The settings in the order the logic applies them: "default" first, then
    // the other keys in byte order, each overriding the earlier ones where they
    // overlap.
    std::vector<MappingEntry> entries;
    // The ends of the default's segment, which a range key with an empty end
    // reaches too.
    long long openLower;
    long long openUpper;
};

// Appends `segment` to `segments` (ascending), joining it to the last one when
// the two touch and map to the same number.
void appendSegment(std::vector<MappedSegment>& segments, const MappedSegment& segment);

// The mapping table of every instance of `config`, in order, as kovsim's own
// Zorvik logic builds it: the instances are made on a reference host of their
// own from the same configuration records as a run's, and the segment and
// number of each setting are read from a logic made with that setting alone.
// No tables (nullopt) when kovsim's logic does not serve the configuration's
// header, which another plug-in may serve. Throws SimulationError for a library exception.
std::optional<std::vector<MappingTable>> readMappingTables(const ConfigFile& config);

} // namespace kovsim
