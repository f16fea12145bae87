/*
 * Measures how many single-character edits separate two names and picks the candidate that is
 * closest to a given name without being equal to it.
 */
#include "kovsim/NameSuggestion.hpp"

#include <algorithm>

namespace kovsim {

// The rows belong to the prefixes of a with i-2, i-1 and i characters; a swap of neighbours counts
// as one edit, so "ab" and "ba" are 1 apart.
std::size_t editDistance(const std::string& a, const std::string& b)
{
    // Optimal string alignment: three rows of the distance matrix suffice.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        before.swap(previous);
        previous.swap(current);
    }
    // The last swap left the finished row here; for an empty a it is still the start row, giving
    // b.size().
    return previous[b.size()];
}

std::optional<std::string> nearestName(const std::string& name, const std::vector<std::string>& candidates,
                                       bool generous)
{
    std::optional<std::string> best;
    std::size_t bestDistance = 0;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = editDistance(name, candidate);
        const std::size_t length = std::max(name.size(), candidate.size());
        // For seven characters this allows 3 edits when generous, otherwise 1.
        const std::size_t allowed =
            generous ? std::max<std::size_t>(1, length / 2) : std::clamp<std::size_t>(length / 4, 1, 2);
        if (distance == 0 || distance > allowed) {
            continue;
        }
        // On a tie the earlier candidate stays.
        if (!best || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace kovsim
