#pragma once

#include <cstddef>
#include <string>

namespace zorvik {

// The three forms of a key of the mapping table, as the whole key must match
// them: the word "default"; a single number, one or more characters each a
// minus sign or a decimal digit; a range, "[" then zero or more minus signs
// and digits (the lower end), ".." and zero or more minus signs and digits
// (the upper end), then "]". Keys are case-sensitive and hold no blanks. This
// is the language of the pattern
//     ^(?P<default>default)|(?P<value>[\-0-9]+)|(\[(?P<lv>[\-0-9]*)(\.\.)(?P<rv>[\-0-9]*)\])$
// matched against the whole key (Boost.Xpressive, default options), read by
// hand: the three forms begin with different characters and no part can
// borrow a character of the next (none of them holds a point), so a key has at
// most one reading and nothing is ever backtracked.
struct MappingKey {
    enum Form { NONE, DEFAULT, VALUE, RANGE };

    Form form = NONE; // NONE: the key has none of the three forms
    // For VALUE the number's text in [first, first + firstLength); for RANGE
    // the lower end there and the upper end in [second, second + secondLength),
    // either possibly empty. Both point into the key read.
    const char* first = nullptr;
    std::size_t firstLength = 0;
    const char* second = nullptr;
    std::size_t secondLength = 0;
};

// The form and parts of `key`; never fails.
MappingKey readMappingKey(const std::string& key) noexcept;

} // namespace zorvik
