/*
 * Maps JSON pointers to byte offsets in a JSON text and reports the first repeated key of an
 * object. The constructor scans the text once with Scanner and builds an index of nodes, whose
 * children lie in shared lists, one pair of lists per nesting level. The pointer queries go
 * through follow(), which splits the pointer and steps through that index from the root. Decoded
 * keys are not kept in the index: a member holds a hash and an offset, and keyAt() reads the key
 * again from text_ when hashes match.
 */
#include "kovsim/JsonPositions.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

namespace kovsim {

namespace {

// Follows a well-formed JSON text value by value, without recursion, so that
// no nesting depth can exhaust the stack.
class Scanner {
public:
    // A start position other than 0 lets keyAt() read a single key in the middle of the text.
    explicit Scanner(std::string_view text, std::size_t pos = 0) : text_(text), pos_(pos) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    std::size_t pos() const { return pos_; }

    char peek() const
    {
        if (atEnd()) {
            throw std::logic_error("unexpected end of JSON text");
        }
        return text_[pos_];
    }

    // Steps over one required character. On a mismatch it throws and leaves the position where it
    // was.
    void expect(char c)
    {
        if (peek() != c) {
            throw std::logic_error(std::string("expected '") + c + "' in JSON text");
        }
        ++pos_;
    }

    // Must run before anything is read, since it sets an absolute position. Offsets still count
    // from the start of the text, so after a mark the first value is at 3 or later.
    void skipByteOrderMark()
    {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
            pos_ = 3;
        }
    }

    void skipWhitespace()
    {
        while (!atEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    // A number or one of the literals true, false, null.
    void skipAtom()
    {
        // Takes the longest run of such characters without checking its grammar. An empty run
        // throws, so a caller never goes on without having moved forward.
        const std::size_t start = pos_;
        while (!atEnd()) {
            const char c = text_[pos_];
            const bool atomChar = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '+' ||
                                  c == '.' || c == 'E';
            if (!atomChar) {
                break;
            }
            ++pos_;
        }
        if (pos_ == start) {
            throw std::logic_error("unexpected character in JSON text");
        }
    }

    // Reads a string starting at its opening quote and returns its decoded
    // UTF-8 content, the same text the JSON library gives for it.
    std::string readString()
    {
        expect('"');
        std::string result;
        for (;;) {
            const char c = peek();
            ++pos_;
            if (c == '"') {
                return result;
            }
            // Bytes of a multi-byte UTF-8 character are 0x80 or above, so they cannot be taken for
            // a quote or backslash and are copied unchanged.
            if (c != '\\') {
                result += c;
                continue;
            }
            const char e = peek();
            ++pos_;
            switch (e) {
            case '"': result += '"'; break;
            case '\\': result += '\\'; break;
            case '/': result += '/'; break;
            case 'b': result += '\b'; break;
            case 'f': result += '\f'; break;
            case 'n': result += '\n'; break;
            case 'r': result += '\r'; break;
            case 't': result += '\t'; break;
            case 'u': appendUtf8(result, readCodePoint()); break;
            default: throw std::logic_error("bad escape in JSON text");
            }
        }
    }

private:
    // Reads exactly four hex digits, the highest first: "00e9" gives 0xE9.
    unsigned readHex4()
    {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = peek();
            ++pos_;
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                throw std::logic_error("bad \\u escape in JSON text");
            }
        }
        return value;
    }

    // After "\u": one code point, joining a surrogate pair.
    unsigned readCodePoint()
    {
        const unsigned first = readHex4();
        if (first < 0xD800 || first > 0xDBFF) {
            return first;
        }
        expect('\\');
        expect('u');
        const unsigned second = readHex4();
        if (second < 0xDC00 || second > 0xDFFF) {
            throw std::logic_error("bad surrogate pair in JSON text");
        }
        // Each half carries 10 bits above 0x10000. For D83D DE00 that is 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600.
        return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    }

    // Writes one to four bytes: the lead byte tells the length and each following byte carries 6
    // bits. 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
    static void appendUtf8(std::string& out, unsigned cp)
    {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// FNV-1a of a decoded key.
std::uint32_t hashOf(const std::string& key)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : key) {
        // Without the cast, a byte of 0x80 or above would be sign-extended where char is signed
        // and would change the upper bits of the hash too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

// One open array or object. `node` is NONE for one whose children are not
// indexed.
constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

// isObject is held here as well as in the node because a frame with NONE has no node to ask, yet
// its closing bracket must still be matched.
struct Frame {
    bool isObject;
    std::uint32_t node;
};

// The segments of a JSON pointer, "~1" and "~0" decoded. Returns false for a
// pointer that is neither empty nor starts with "/".
bool splitPointer(const std::string& pointer, std::vector<std::string>& segments)
{
    if (pointer.empty()) {
        return true;
    }
    if (pointer[0] != '/') {
        return false;
    }
    std::string segment;
    // Runs one step past the last character so that the final segment is stored too. "/a~1b/"
    // gives "a/b" and an empty segment. A "~" not followed by 0 or 1 is kept as it stands.
    for (std::size_t i = 1; i <= pointer.size(); ++i) {
        if (i == pointer.size() || pointer[i] == '/') {
            segments.push_back(std::move(segment));
            segment.clear();
        } else if (pointer[i] == '~' && i + 1 < pointer.size() && (pointer[i + 1] == '0' || pointer[i + 1] == '1')) {
            segment += pointer[i + 1] == '0' ? '~' : '/';
            ++i;
        } else {
            segment += pointer[i];
        }
    }
    return true;
}

// An array index as JSON pointers and child() write it: decimal, no sign.
std::optional<std::size_t> indexOf(const std::string& segment)
{
    // A child count is held in 32 bits, so no valid index needs more than ten digits. "0" is
    // accepted, but "01" is not, so each index has one spelling.
    if (segment.empty() || segment.size() > 10 || (segment.size() > 1 && segment[0] == '0')) {
        return std::nullopt;
    }
    std::size_t index = 0;
    for (const char c : segment) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    return index;
}

} // namespace

JsonPositions::JsonPositions(std::string_view text) : text_(text)
{
    // Offsets stay below NODE, which leaves that bit free to mark a value as a node index. Each
    // node takes at least one character of the text, so node indices stay below NODE too.
    if (text.size() >= NODE) {
        throw std::length_error("JSON text too large to index");
    }
    Scanner scanner(text);
    scanner.skipByteOrderMark();
    std::vector<Frame> stack;

    // Records the value that starts at the scanner, read next as a child of the
    // innermost open frame (or as the root), and returns where it went.
    Value* slot = &root_;
    auto startValue = [&](bool container) {
        const auto offset = static_cast<std::uint32_t>(scanner.pos());
        const bool isObject = text[offset] == '{';
        // Its children are indexed if it stands above MAX_DEPTH and its
        // parent's are.
        const bool indexed = container && stack.size() < MAX_DEPTH && (stack.empty() || stack.back().node != NONE);
        const std::uint32_t node = indexed ? static_cast<std::uint32_t>(nodes_.size()) : NONE;
        // The slot is written before any list grows.
        if (slot != nullptr) {
            *slot = indexed ? (NODE | node) : offset;
        }
        if (!container) {
            return;
        }
        if (indexed) {
            // The root container has level 1. Only one container per level is open at a time, so
            // the children of a node end up side by side in the list of its level. In [[1,2],[3]]
            // the elements of level 2 are the offsets 2, 4, 8: the first inner array has first 0
            // and count 2, the second has first 2 and count 1.
            const std::size_t level = stack.size() + 1;
            if (elements_.size() <= level) {
                elements_.resize(level + 1);
                members_.resize(level + 1);
            }
            const std::size_t first = isObject ? members_[level].size() : elements_[level].size();
            nodes_.push_back(Node{offset, static_cast<std::uint32_t>(first), 0, static_cast<std::uint8_t>(level),
                                  isObject});
        }
        stack.push_back(Frame{isObject, node});
    };

    // The slot of the next child of the innermost frame, which is an array.
    auto nextElement = [&]() -> Value* {
        const Frame& frame = stack.back();
        // With no list to write to, a null slot tells startValue() to skip the store while the
        // scan goes on.
        if (frame.node == NONE) {
            return nullptr;
        }
        std::vector<Value>& level = elements_[nodes_[frame.node].level];
        // The 0 is a placeholder until startValue() fills it. The returned pointer holds only
        // until this list grows again, so the value must be started before another element is
        // added.
        level.push_back(0);
        return &level.back();
    };

    // The member key at the scanner, then its colon; returns the slot of the
    // member's value.
    auto readMember = [&]() -> Value* {
        const Frame& frame = stack.back();
        // Taken before the string is read, so it points at the opening quote, where keyAt() has to
        // start.
        const auto keyStart = static_cast<std::uint32_t>(scanner.pos());
        const std::string key = scanner.readString();
        scanner.skipWhitespace();
        scanner.expect(':');
        if (frame.node == NONE) {
            return nullptr;
        }
        std::vector<Member>& level = members_[nodes_[frame.node].level];
        level.push_back(Member{hashOf(key), keyStart, 0});
        return &level.back().value;
    };

    // Sets the child count, which is known only now that the last child is in the list. It must be
    // set before closeObject(), which uses it to find the object's range of members.
    auto close = [&]() {
        const Frame frame = stack.back();
        stack.pop_back();
        if (frame.node == NONE) {
            return;
        }
        Node& node = nodes_[frame.node];
        const std::size_t size = frame.isObject ? members_[node.level].size() : elements_[node.level].size();
        node.count = static_cast<std::uint32_t>(size - node.first);
        if (frame.isObject) {
            closeObject(frame.node);
        }
    };

    // True while a value must come next, false after one has ended, when a comma or closing
    // bracket must follow. With false and no open frame, the root itself is finished.
    bool expectValue = true;
    for (;;) {
        scanner.skipWhitespace();
        if (expectValue) {
            const char c = scanner.peek();
            if (c == '{' || c == '[') {
                startValue(true);
                scanner.expect(c);
                scanner.skipWhitespace();
                if (scanner.peek() == (c == '{' ? '}' : ']')) {
                    scanner.expect(scanner.peek());
                    close();
                    expectValue = false;
                } else {
                    // expectValue stays true: the container has a first child, and the next round
                    // reads its value into this slot.
                    slot = c == '{' ? readMember() : nextElement();
                }
            } else {
                startValue(false);
                if (c == '"') {
                    scanner.readString();
                } else {
                    scanner.skipAtom();
                }
                expectValue = false;
            }
            continue;
        }
        if (stack.empty()) {
            break;
        }
        const Frame& frame = stack.back();
        const char c = scanner.peek();
        if (c == ',') {
            scanner.expect(',');
            scanner.skipWhitespace();
            slot = frame.isObject ? readMember() : nextElement();
            expectValue = true;
        } else if (c == (frame.isObject ? '}' : ']')) {
            scanner.expect(c);
            close();
        } else {
            throw std::logic_error("unexpected character in JSON text");
        }
    }
    // Nodes are numbered when they open but objects are recorded when they close, so an inner
    // object comes before the outer one with the lower number. firstDuplicate() searches by binary
    // search and needs them in node order.
    std::sort(duplicates_.begin(), duplicates_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Orders the members of a closed object for lookup and records its first
// repeated key.
void JsonPositions::closeObject(std::uint32_t nodeIndex)
{
    const Node& node = nodes_[nodeIndex];
    const auto begin = members_[node.level].begin() + static_cast<std::ptrdiff_t>(node.first);
    const auto end = begin + static_cast<std::ptrdiff_t>(node.count);
    // Only this object's range is reordered. It is the tail of its level's list, and no slot into
    // it is still waiting to be filled.
    std::sort(begin, end, [](const Member& a, const Member& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.keyOffset < b.keyOffset;
    });
    std::optional<Duplicate> first;
    for (auto group = begin; group != end;) {
        auto groupEnd = group + 1;
        while (groupEnd != end && groupEnd->hash == group->hash) {
            ++groupEnd;
        }
        // Members of one hash may be repeated keys or different keys that collide, so only here
        // are the key texts decoded and compared.
        if (groupEnd - group > 1) {
            // Keys of one hash: by key, then in file order.
            std::vector<std::pair<std::string, Member>> keyed;
            keyed.reserve(static_cast<std::size_t>(groupEnd - group));
            for (auto m = group; m != groupEnd; ++m) {
                keyed.emplace_back(keyAt(m->keyOffset), *m);
            }
            std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
                return a.first != b.first ? a.first < b.first : a.second.keyOffset < b.second.keyOffset;
            });
            for (std::size_t i = 0; i < keyed.size(); ++i) {
                group[static_cast<std::ptrdiff_t>(i)] = keyed[i].second;
            }
            // In each run of one key, the second occurrence is its first repetition.
            for (std::size_t run = 0; run < keyed.size();) {
                std::size_t runEnd = run + 1;
                while (runEnd < keyed.size() && keyed[runEnd].first == keyed[run].first) {
                    ++runEnd;
                }
                // Groups are visited in hash order, not file order, so the smallest offset of a
                // repetition has to be sought. In {"a":1,"b":2,"b":3,"a":4} the repetitions stand
                // at 13 for "b" and 19 for "a", so "b" is recorded, with 7 as its first
                // occurrence.
                if (runEnd - run > 1 && (!first || keyed[run + 1].second.keyOffset < first->offset)) {
                    first = Duplicate{keyed[run].first, keyed[run + 1].second.keyOffset, keyed[run].second.keyOffset};
                }
                run = runEnd;
            }
        }
        group = groupEnd;
    }
    if (first) {
        duplicates_.emplace_back(nodeIndex, std::move(*first));
    }
}

std::string JsonPositions::keyAt(std::uint32_t offset) const
{
    Scanner scanner(text_, offset);
    return scanner.readString();
}

std::uint32_t JsonPositions::offsetOf(Value value) const
{
    return (value & NODE) != 0 ? nodes_[value & ~NODE].offset : value;
}

const JsonPositions::Member* JsonPositions::findMember(const Node& node, const std::string& key) const
{
    const Member* begin = members_[node.level].data() + node.first;
    const Member* end = begin + node.count;
    const std::uint32_t hash = hashOf(key);
    // Compares hashes alone, so the zeros in the probe play no part. An empty object gives an
    // empty range and the result is null.
    const auto [low, high] = std::equal_range(begin, end, Member{hash, 0, 0},
                                              [](const Member& a, const Member& b) { return a.hash < b.hash; });
    // Keys of one hash stand by key, then in file order: the last equal one is
    // the one whose value the document keeps.
    const Member* found = nullptr;
    const Member* lo = low;
    const Member* hi = high;
    // Finds the end of the keys not greater than the wanted one, so the only candidate is the
    // member just before lo. It relies on the string order that closeObject() sorted by.
    while (lo < hi) {
        const Member* mid = lo + (hi - lo) / 2;
        if (keyAt(mid->keyOffset) <= key) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // Needed because the member before lo may be a different, smaller key with the same hash.
    if (lo != low && keyAt((lo - 1)->keyOffset) == key) {
        found = lo - 1;
    }
    return found;
}

// Goes as deep as the pointer matches. When a segment finds nothing, it returns the last value
// reached with complete false; a malformed pointer yields the root.
JsonPositions::Reached JsonPositions::follow(const std::string& pointer) const
{
    Reached reached{root_};
    std::vector<std::string> segments;
    if (!splitPointer(pointer, segments)) {
        return reached;
    }
    for (const std::string& segment : segments) {
        if ((reached.value & NODE) == 0) {
            return reached;
        }
        const Node& node = nodes_[reached.value & ~NODE];
        if (node.isObject) {
            const Member* member = findMember(node, segment);
            if (member == nullptr) {
                return reached;
            }
            reached.value = member->value;
            reached.member = member;
        } else {
            const std::optional<std::size_t> index = indexOf(segment);
            if (!index || *index >= node.count) {
                return reached;
            }
            reached.value = elements_[node.level][node.first + *index];
            // An array element has no key, so the member from an earlier step must not linger.
            reached.member = nullptr;
        }
    }
    reached.complete = true;
    return reached;
}

// A pointer that matches only in part gives the offset of the deepest value reached. For
// {"a":[1,2]} and "/a/9" that is 5, the start of the array.
std::size_t JsonPositions::valueOffset(const std::string& pointer) const
{
    return offsetOf(follow(pointer).value);
}

std::optional<std::size_t> JsonPositions::keyOffset(const std::string& pointer) const
{
    const Reached reached = follow(pointer);
    // An incomplete walk may still carry the member of an enclosing value, so complete is checked
    // as well. The root and array elements have no key and give nullopt.
    if (!reached.complete || reached.member == nullptr) {
        return std::nullopt;
    }
    return reached.member->keyOffset;
}

const JsonPositions::Duplicate* JsonPositions::firstDuplicate(const std::string& pointer) const
{
    const Reached reached = follow(pointer);
    // Plain values and containers that are not indexed lack the NODE bit. They have no entry in
    // duplicates_, so the answer is null, as it is for arrays.
    if (!reached.complete || (reached.value & NODE) == 0) {
        return nullptr;
    }
    const std::uint32_t node = reached.value & ~NODE;
    const auto found = std::lower_bound(duplicates_.begin(), duplicates_.end(), node,
                                        [](const auto& entry, std::uint32_t n) { return entry.first < n; });
    // lower_bound gives the first entry not below the node, which may belong to a later object,
    // hence the check for equality.
    return found != duplicates_.end() && found->first == node ? &found->second : nullptr;
}

// The inverse of splitPointer() for one segment. Each character is escaped once in a single pass,
// so the "~" of an added "~1" is not escaped again: "a/b~c" becomes "a~1b~0c".
std::string JsonPositions::child(const std::string& pointer, const std::string& key)
{
    std::string result = pointer;
    result += '/';
    for (const char c : key) {
        if (c == '~') {
            result += "~0";
        } else if (c == '/') {
            result += "~1";
        } else {
            result += c;
        }
    }
    return result;
}

// Digits need no escaping, and to_string() writes no leading zeros, which is the form indexOf()
// accepts.
std::string JsonPositions::child(const std::string& pointer, std::size_t index)
{
    return pointer + "/" + std::to_string(index);
}

} // namespace kovsim
