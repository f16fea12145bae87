/*
 * Reads a mapping key in one forward pass without copying: the first character after the "default"
 * test picks the form, and any mismatch returns at once with the form still NONE.
 */
#include "Zorvik/MappingKey.hpp"

namespace zorvik {

namespace {

bool isMinusOrDigit(char c) noexcept { return c == '-' || (c >= '0' && c <= '9'); }

// The end of the run of minus signs and digits that starts at `from`.
const char* skipNumber(const char* from, const char* end) noexcept
{
    while (from != end && isMinusOrDigit(*from)) {
        ++from;
    }
    return from;
}

} // namespace

MappingKey readMappingKey(const std::string& key) noexcept
{
    MappingKey read;
    const char* const begin = key.data();
    const char* const end = begin + key.size();
    if (key == "default") {
        read.form = MappingKey::DEFAULT;
        return read;
    }
    if (begin == end) {
        return read;
    }
    if (isMinusOrDigit(*begin)) {
        // Only the characters are checked, not their order: "5-3" passes as VALUE and fails later
        // in the caller's lexical_cast.
        if (skipNumber(begin, end) == end) {
            read.form = MappingKey::VALUE;
            read.first = begin;
            read.firstLength = key.size();
        }
        return read;
    }
    if (*begin != '[') {
        return read;
    }
    const char* const lower = begin + 1;
    const char* const lowerEnd = skipNumber(lower, end);
    // The length test comes first so that both points can be read: "[5." has one character left
    // and stops here.
    if (end - lowerEnd < 2 || lowerEnd[0] != '.' || lowerEnd[1] != '.') {
        return read;
    }
    const char* const upper = lowerEnd + 2;
    const char* const upperEnd = skipNumber(upper, end);
    if (upperEnd == end || *upperEnd != ']' || upperEnd + 1 != end) {
        return read;
    }
    // Parts are set only after the whole key matched; "[..10]" gives lengths 0 and 2.
    read.form = MappingKey::RANGE;
    read.first = lower;
    read.firstLength = static_cast<std::size_t>(lowerEnd - lower);
    read.second = upper;
    read.secondLength = static_cast<std::size_t>(upperEnd - upper);
    return read;
}

} // namespace zorvik
