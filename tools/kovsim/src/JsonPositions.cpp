#include "kovsim/JsonPositions.hpp"

#include <stdexcept>
#include <vector>

namespace kovsim {

namespace {

// Follows a well-formed JSON text value by value, without recursion, so that
// no nesting depth can exhaust the stack.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    std::size_t pos() const { return pos_; }

    char peek() const
    {
        if (atEnd()) {
            throw std::logic_error("unexpected end of JSON text");
        }
        return text_[pos_];
    }

    void expect(char c)
    {
        if (peek() != c) {
            throw std::logic_error(std::string("expected '") + c + "' in JSON text");
        }
        ++pos_;
    }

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
        return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    }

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

// One open object or array. Frames deeper than MAX_DEPTH keep no pointer and
// record nothing.
struct Frame {
    bool isObject;
    bool indexed;
    std::string pointer;
    std::size_t nextIndex = 0;
    std::map<std::string, std::size_t> keys; // key -> offset, for repeated keys
};

} // namespace

JsonPositions::JsonPositions(std::string_view text)
{
    Scanner scanner(text);
    scanner.skipByteOrderMark();
    std::vector<Frame> stack;

    // The member key at the scanner, then its colon; returns the member's pointer.
    auto readMember = [&](Frame& frame) {
        const std::size_t keyStart = scanner.pos();
        std::string key = scanner.readString();
        scanner.skipWhitespace();
        scanner.expect(':');
        if (!frame.indexed) {
            return std::string();
        }
        std::string pointer = child(frame.pointer, key);
        keys_[pointer] = keyStart;
        const auto [seen, inserted] = frame.keys.emplace(key, keyStart);
        if (!inserted && duplicates_.count(frame.pointer) == 0) {
            duplicates_.emplace(frame.pointer, Duplicate{key, keyStart, seen->second});
        }
        return pointer;
    };

    std::string pointer; // of the value to read next
    bool expectValue = true;
    for (;;) {
        scanner.skipWhitespace();
        if (expectValue) {
            const bool indexed = stack.size() <= MAX_DEPTH && (stack.empty() || stack.back().indexed);
            if (indexed) {
                values_[pointer] = scanner.pos();
            }
            const char c = scanner.peek();
            if (c == '{' || c == '[') {
                scanner.expect(c);
                stack.push_back(Frame{c == '{', indexed, indexed ? pointer : std::string(), 0, {}});
                scanner.skipWhitespace();
                if (scanner.peek() == (c == '{' ? '}' : ']')) {
                    scanner.expect(scanner.peek());
                    stack.pop_back();
                    expectValue = false;
                } else if (c == '{') {
                    pointer = readMember(stack.back());
                } else {
                    Frame& frame = stack.back();
                    pointer = frame.indexed ? child(frame.pointer, frame.nextIndex) : std::string();
                    ++frame.nextIndex;
                }
            } else {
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
        Frame& frame = stack.back();
        const char c = scanner.peek();
        if (c == ',') {
            scanner.expect(',');
            scanner.skipWhitespace();
            if (frame.isObject) {
                pointer = readMember(frame);
            } else {
                pointer = frame.indexed ? child(frame.pointer, frame.nextIndex) : std::string();
                ++frame.nextIndex;
            }
            expectValue = true;
        } else if (c == (frame.isObject ? '}' : ']')) {
            scanner.expect(c);
            stack.pop_back();
        } else {
            throw std::logic_error("unexpected character in JSON text");
        }
    }
}

std::size_t JsonPositions::valueOffset(const std::string& pointer) const
{
    std::string p = pointer;
    for (;;) {
        const auto found = values_.find(p);
        if (found != values_.end()) {
            return found->second;
        }
        const std::size_t slash = p.rfind('/');
        if (slash == std::string::npos) {
            return 0;
        }
        p.erase(slash);
    }
}

std::optional<std::size_t> JsonPositions::keyOffset(const std::string& pointer) const
{
    const auto found = keys_.find(pointer);
    if (found == keys_.end()) {
        return std::nullopt;
    }
    return found->second;
}

const JsonPositions::Duplicate* JsonPositions::firstDuplicate(const std::string& pointer) const
{
    const auto found = duplicates_.find(pointer);
    return found == duplicates_.end() ? nullptr : &found->second;
}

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

std::string JsonPositions::child(const std::string& pointer, std::size_t index)
{
    return pointer + "/" + std::to_string(index);
}

} // namespace kovsim
