#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "kovsim/MappingTable.hpp"

namespace kovsim {

// How `kovsim check` shows a mapping table and where it warns its author.

// The closed range lower..upper as a key of the table names it: "5" for one
// number, "[0..10]" for more, an end the default's segment reaches left empty
// ("[..-1]", "[101..]", "[..]").
std::string segmentText(const MappingTable& table, long long lower, long long upper);

// The surprises of the table, one text each, in the order of the entries they
// concern:
// - an entry that later entries override wherever it applies, so that it maps
//   nothing (naming the keys that took its numbers);
// - keys that name the same number or segment ("5" and "05"), saying which one
//   wins;
// - a range key that covers every number: it overrides every single-number
//   key and the default (naming the entries it overrides).
// The entries are replayed in their order and must give the table the logic
// built; throws SimulationError if they do not.
std::vector<std::string> mappingWarnings(const MappingTable& table);

// The same warnings, each with the key of the entry it concerns (the first
// of keys that name the same numbers), so that it can be shown at that key.
struct MappingWarning {
    std::string key;
    std::string text;
};
std::vector<MappingWarning> mappingWarningsByKey(const MappingTable& table);

// The table over the whole number line, a line per segment in ascending order,
// "[0..10] -> 1", and a line per stretch that no segment covers,
// "[11..19] (unmapped: maps to itself)". Each line is indented by two blanks.
void writeMappingTable(std::ostream& out, const MappingTable& table);

} // namespace kovsim
