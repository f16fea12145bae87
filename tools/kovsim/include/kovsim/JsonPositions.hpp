#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kovsim {

// Byte offsets of the values and member keys of a well-formed JSON text, found
// by JSON pointer ("" for the root, "/instances/0/name", with "~" written "~0"
// and "/" written "~1" in keys). The JSON library's document does not keep
// positions, and it keeps only the last of repeated keys; this index gives both.
//
// Only values down to MAX_DEPTH levels are indexed: input files have a shallow
// schema, and deeper values are never looked up (this bounds the index for any
// text). Each object's first repeated key is recorded.
class JsonPositions {
public:
    static constexpr std::size_t MAX_DEPTH = 16;

    struct Duplicate {
        std::string key;
        std::size_t offset;      // of the repeated key
        std::size_t firstOffset; // of its first occurrence
    };

    // `text` must have been accepted by the JSON parser. Throws std::logic_error
    // for a text it cannot follow.
    explicit JsonPositions(std::string_view text);

    // Offset of the value at `pointer`, or of its nearest indexed ancestor.
    std::size_t valueOffset(const std::string& pointer) const;
    // Offset of the key of the member at `pointer`, if it is an indexed member.
    std::optional<std::size_t> keyOffset(const std::string& pointer) const;
    // The first key repeated in the object at `pointer`, in file order.
    const Duplicate* firstDuplicate(const std::string& pointer) const;

    static std::string child(const std::string& pointer, const std::string& key);
    static std::string child(const std::string& pointer, std::size_t index);

private:
    std::unordered_map<std::string, std::size_t> values_;
    std::unordered_map<std::string, std::size_t> keys_;
    std::unordered_map<std::string, Duplicate> duplicates_;
};

} // namespace kovsim
