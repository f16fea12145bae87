#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kovsim {

// The edit distance between two names: insertions, deletions, substitutions
// and swaps of two neighbouring characters, each counting one.
std::size_t editDistance(const std::string& a, const std::string& b);

// The candidate nearest to `name`, if one is near enough to be a slip of the
// keyboard: at most a quarter of its length apart (at least one edit, at most
// two). `generous` allows up to half of the length, for candidates that are
// known to be wanted (keys that are missing). Ties go to the earlier candidate.
std::optional<std::string> nearestName(const std::string& name, const std::vector<std::string>& candidates,
                                       bool generous = false);

} // namespace kovsim
