/*
 * Describes a mapping table as text and finds keys that have no effect or share their segment with
 * another key. The warnings rest on a replay: the entries are applied again, in order, to an
 * interval map that records which entry owns a number, and the resulting values must equal the
 * table's segments before anything is explained. Entries that own nothing in the end are explained
 * by a later key of the same segment, by a range that covers everything, or by the keys that took
 * their numbers. writeMappingTable prints the segments with the unmapped gaps between them.
 */
#include "kovsim/MappingReport.hpp"

#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <boost/icl/interval_map.hpp>

#include "kovsim/FileError.hpp"
#include "kovsim/SimulationError.hpp"

namespace kovsim {

namespace {

constexpr long long LOWEST = std::numeric_limits<long long>::min();
constexpr long long HIGHEST = std::numeric_limits<long long>::max();

const char* const DEFAULT_KEY = "default";

// For every number, the entry (by its index) that gave it its value.
using Provenance = boost::icl::interval_map<long long, std::set<std::size_t>>;

boost::icl::discrete_interval<long long> rangeOf(const MappingEntry& entry)
{
    return boost::icl::interval<long long>::closed(entry.lower, entry.upper);
}

// The entries applied as the logic applies them: each clears its segment and
// then fills it.
Provenance replay(const std::vector<MappingEntry>& entries)
{
    Provenance provenance;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // add unites the sets where ranges overlap, so without the erase a number would keep its
        // earlier owners too. With it a segment holds one index: "[0..10]" as entry 0 and
        // "[5..20]" as entry 1 leave 0 to 4 with entry 0 and 5 to 20 with entry 1.
        provenance.erase(rangeOf(entries[i]));
        provenance.add(std::make_pair(rangeOf(entries[i]), std::set<std::size_t>{i}));
    }
    return provenance;
}

std::vector<MappedSegment> valuesOf(const Provenance& provenance, const std::vector<MappingEntry>& entries)
{
    std::vector<MappedSegment> segments;
    for (const auto& segment : provenance) {
        appendSegment(segments, MappedSegment{boost::icl::first(segment.first), boost::icl::last(segment.first),
                                              entries[*segment.second.begin()].value});
    }
    return segments;
}

// "a", "b", "c" (separator ", ") or "a", "b" and "c" (lastSeparator " and ").
std::string keyList(const std::vector<MappingEntry>& entries, const std::vector<std::size_t>& indices,
                    const char* lastSeparator)
{
    std::string text;
    for (std::size_t n = 0; n < indices.size(); ++n) {
        if (n > 0) {
            text += n + 1 == indices.size() ? lastSeparator : ", ";
        }
        text += quoteText(entries[indices[n]].key);
    }
    return text;
}

bool isDefault(const MappingEntry& entry) { return entry.key == DEFAULT_KEY; }

bool contains(const MappingEntry& outer, const MappingEntry& inner)
{
    return outer.lower <= inner.lower && inner.upper <= outer.upper;
}

} // namespace

// An end at the table's open limit is left empty, as in "[..10]"; a single number has no brackets.
std::string segmentText(const MappingTable& table, long long lower, long long upper)
{
    if (lower == upper) {
        return std::to_string(lower);
    }
    return "[" + (lower == table.openLower ? std::string() : std::to_string(lower)) + ".." +
           (upper == table.openUpper ? std::string() : std::to_string(upper)) + "]";
}

std::vector<std::string> mappingWarnings(const MappingTable& table)
{
    std::vector<std::string> texts;
    for (const MappingWarning& warning : mappingWarningsByKey(table)) {
        texts.push_back(warning.text);
    }
    return texts;
}

std::vector<MappingWarning> mappingWarningsByKey(const MappingTable& table)
{
    const std::vector<MappingEntry>& entries = table.entries;
    const Provenance provenance = replay(entries);
    // If the replay differs from the real table, the explanations below would be wrong, so this
    // fails first.
    if (valuesOf(provenance, entries) != table.segments) {
        throw SimulationError("the mapping table of instance " + table.instance +
                              " is not the one its settings give when applied in order; kovsim cannot explain it");
    }

    // True for an entry that still owns some number; a partly overridden entry counts as applied.
    std::vector<bool> applies(entries.size(), false);
    for (const auto& segment : provenance) {
        applies[*segment.second.begin()] = true;
    }

    // Keys of the same segment, the default aside (a covering key names it).
    std::map<std::pair<long long, long long>, std::vector<std::size_t>> sameSegment;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!isDefault(entries[i])) {
            sameSegment[{entries[i].lower, entries[i].upper}].push_back(i);
        }
    }
    // Must not be called for the default, which is not in the map and would make at() throw;
    // `grouped` tests for that first.
    const auto groupOf = [&](std::size_t i) -> const std::vector<std::size_t>& {
        return sameSegment.at({entries[i].lower, entries[i].upper});
    };

    // The last range key that covers all the default covers: it overrides
    // everything applied before it that lies inside it.
    std::optional<std::size_t> covering;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!isDefault(entries[i]) && entries[i].lower <= table.openLower && entries[i].upper >= table.openUpper) {
            covering = i;
        }
    }
    // Such entries are listed in the covering key's own warning and need no separate one.
    const auto coveredByCovering = [&](std::size_t i) {
        return covering && i < *covering && contains(entries[*covering], entries[i]);
    };

    std::vector<MappingWarning> warnings;
    const auto warn = [&](std::size_t i, std::string text) {
        warnings.push_back(MappingWarning{entries[i].key, std::move(text)});
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MappingEntry& entry = entries[i];
        const bool grouped = !isDefault(entry) && groupOf(i).size() > 1;

        // One warning for the group, given at its first member. Indices were added in rising
        // order, so the back is the entry applied last: of "05" and "5", applied in this order,
        // "5" wins.
        if (grouped && groupOf(i).front() == i) {
            const std::vector<std::size_t>& group = groupOf(i);
            warn(i, keyList(entries, group, " and ") + " name the same " +
                        (entry.lower == entry.upper ? "number, " : "segment, ") +
                        segmentText(table, entry.lower, entry.upper) + "; the " + (group.size() == 2 ? "later" : "last") +
                        " in key order, " + quoteText(entries[group.back()].key) + ", wins");
        }

        // The last of a group is not explained by it, as a different range may have overridden the
        // winner.
        const bool explainedByGroup = grouped && groupOf(i).back() != i;
        if (!applies[i] && !explainedByGroup && !coveredByCovering(i)) {
            // The entry once filled its whole range, so whoever holds parts of it now came later.
            // The set names a taker once even if it holds several segments: "5" followed by
            // "[0..10]" gives just "[0..10]".
            std::set<std::size_t> takers;
            const auto overlapping = provenance.equal_range(rangeOf(entry));
            for (auto segment = overlapping.first; segment != overlapping.second; ++segment) {
                takers.insert(*segment->second.begin());
            }
            const std::vector<std::size_t> later(takers.begin(), takers.end());
            warn(i, quoteText(entry.key) + ": " + quoteText(entry.valueText) + " is wholly overridden by the later " +
                        (later.size() == 1 ? "key " : "keys ") + keyList(entries, later, ", "));
        }

        if (covering && i == *covering) {
            std::vector<std::size_t> overridden;
            for (std::size_t j = 0; j < i; ++j) {
                if (coveredByCovering(j)) {
                    overridden.push_back(j);
                }
            }
            warn(i, quoteText(entry.key) +
                        " covers every number, so it overrides every single-number key and the default,"
                        " which apply before it" +
                        (overridden.empty() ? std::string() : ": here " + keyList(entries, overridden, ", ")));
        }
    }
    return warnings;
}

// Expects ascending segments without overlap, since a gap is found from the end of the segment
// before. Segments 0 to 10 and 20 to 30 get an unmapped line for 11 to 19 between them; a table
// without segments gives one line for the whole range.
void writeMappingTable(std::ostream& out, const MappingTable& table)
{
    const auto unmapped = [&](long long lower, long long upper) {
        out << "  " << segmentText(table, lower, upper) << " (unmapped: maps to itself)\n";
    };
    long long next = LOWEST; // the least number not shown yet
    bool shownAll = false;
    for (const MappedSegment& segment : table.segments) {
        if (segment.lower > next) {
            unmapped(next, segment.lower - 1);
        }
        out << "  " << segmentText(table, segment.lower, segment.upper) << " -> " << segment.value << "\n";
        // Stops before upper + 1 would overflow; no number can follow this segment.
        if (segment.upper == HIGHEST) {
            shownAll = true;
            break;
        }
        next = segment.upper + 1;
    }
    if (!shownAll) {
        unmapped(next, HIGHEST);
    }
}

} // namespace kovsim
