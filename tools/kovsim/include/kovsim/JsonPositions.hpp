#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovsim {

// Byte offsets of the values and member keys of a well-formed JSON text, found
// by JSON pointer ("" for the root, "/instances/0/name", with "~" written "~0"
// and "/" written "~1" in keys). The JSON library's document does not keep
// positions, and it keeps only the last of repeated keys; this index gives both.
//
// The index is compact, a few bytes per value: each array or object keeps its
// children's offsets side by side, and keys are not copied but read again from
// the text when looked up. So the text must outlive the index.
//
// Only values down to MAX_DEPTH levels are indexed: input files have a shallow
// schema, and deeper values are never looked up. Each object's first repeated
// key is recorded. Texts of 2 GiB and more are refused (std::length_error).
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
    // A value is the offset of a scalar (or of an array or object whose
    // children are not indexed), or NODE with the number of the node of an
    // array or object whose children are.
    using Value = std::uint32_t;
    static constexpr Value NODE = 0x80000000u;

    struct Node {
        std::uint32_t offset; // of its opening bracket
        std::uint32_t first;  // of its children in the list of their level
        std::uint32_t count;
        std::uint8_t level;   // the depth of its children
        bool isObject;
    };

    // An object's members are ordered by the hash of their key, then by key,
    // then in file order, so that a key is found by binary search.
    struct Member {
        std::uint32_t hash;
        std::uint32_t keyOffset;
        Value value;
    };

    // Where following a pointer ended.
    struct Reached {
        Value value;                    // the last value reached
        const Member* member = nullptr; // its member entry, if it is an object's member
        bool complete = false;          // the whole pointer was followed
    };

    Reached follow(const std::string& pointer) const;
    const Member* findMember(const Node& node, const std::string& key) const;
    void closeObject(std::uint32_t node);
    std::uint32_t offsetOf(Value value) const;
    std::string keyAt(std::uint32_t offset) const;

    std::string_view text_;
    Value root_ = 0;
    std::vector<Node> nodes_;
    std::vector<std::vector<Value>> elements_; // per level, the elements of arrays
    std::vector<std::vector<Member>> members_; // per level, the members of objects
    std::vector<std::pair<std::uint32_t, Duplicate>> duplicates_; // by node
};

} // namespace kovsim
