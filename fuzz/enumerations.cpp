// The enumerations' stream operators, name lookups and short names, for any
// 32-bit value and any text. Writing a value either gives a name that reads
// back to the value, or fails with "Unknown item: " and the value, writing
// nothing; reading a text either gives a value whose name is the text's first
// word, or fails with "Unknown string: " and that word, leaving the target as
// it was; the short names exist exactly for their tables' values.
//
// Input: one byte selecting the enumeration, four bytes of a value (little
// endian), then the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "kovbase/Exception.hpp"
#include "kovbase/LexicalCastHelpers.hpp"
#include "kovbase/Type.hpp"
#include "kovbase/VariableFlags.hpp"
#include "kovbase/VariableState.hpp"
#include "kovbase/VariableValueSource.hpp"
#include "kovbase/helpers/TextPresentation.hpp"
#include "kovbase/helpers/Week.hpp"
#include "kovbase/types/NotificationMethod.hpp"

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

template <class E>
void writeAndReadBack(std::int32_t number)
{
    const auto value = static_cast<E>(number);
    std::ostringstream out;
    try {
        ::operator<<(out, value);
    } catch (const kovbase::ArgumentException& e) {
        require(out.str().empty() && out.good());
        require(endsWith(e.what(), "Unknown item: " + std::to_string(number)));
        return;
    }
    std::istringstream in(out.str());
    E read = static_cast<E>(number == 0 ? 1 : 0);
    ::operator>>(in, read);
    require(read == value);
}

template <class E>
void readAndWriteBack(const std::string& text, std::int32_t number)
{
    std::istringstream in(text);
    const auto before = static_cast<E>(number);
    E value = before;
    std::istringstream words(text);
    std::string first;
    words >> first;
    try {
        ::operator>>(in, value);
    } catch (const kovbase::ArgumentException& e) {
        require(value == before);
        // The name is looked up as a zero-terminated text: the message ends at a zero byte.
        require(endsWith(e.what(), "Unknown string: " + first.substr(0, first.find('\0'))));
        return;
    }
    std::ostringstream out;
    ::operator<<(out, value);
    require(out.str() == first);
}

template <class E>
void both(const std::string& text, std::int32_t number)
{
    writeAndReadBack<E>(number);
    readAndWriteBack<E>(text, number);
}

template <class Call>
void shortName(Call call, bool known)
{
    try {
        const std::string name = call();
        require(known && !name.empty());
    } catch (const kovbase::Exception&) {
        require(!known);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5) {
        return 0;
    }
    std::uint32_t bits = 0;
    for (int i = 4; i >= 1; --i) {
        bits = (bits << 8) | data[i];
    }
    std::int32_t number = 0;
    std::memcpy(&number, &bits, sizeof number);
    const std::string text(reinterpret_cast<const char*>(data + 5), size - 5);

    switch (data[0] % 9) {
    case 0: both<kovbase::Type>(text, number); break;
    case 1: both<kovbase::VariableState>(text, number); break;
    case 2: both<kovbase::VariableValueSource>(text, number); break;
    case 3: both<kovbase::types::NotificationMethod>(text, number); break;
    case 4: both<kovbase::helpers::TextPresentation>(text, number); break;
    case 5: both<kovbase::helpers::Week>(text, number); break;
    case 6:
        shortName([&] { return kovbase::getStatusAsString(static_cast<kovbase::VariableState>(number)); }, bits <= 8);
        shortName(
            [&] { return kovbase::getVariableValueSourceAsString(static_cast<kovbase::VariableValueSource>(number)); },
            bits <= 5);
        break;
    case 7:
        try {
            const std::string flags = kovbase::getFlagsAsString(bits);
            require(bits <= 63);
            std::size_t separators = 0;
            for (const char c : flags) {
                separators += c == '|' ? 1 : 0;
            }
            require(bits == 0 ? flags == "NF" : separators + 1 == static_cast<std::size_t>(__builtin_popcount(bits)));
        } catch (const kovbase::UnknownFlagException&) {
            require(bits > 63);
        }
        break;
    default:
        try {
            const kovbase::Type type = kovbase::getTypeFromString(text);
            require(kovbase::getTypeFromString(kovbase::getTypeAsString(type)) == type);
        } catch (const kovbase::ArgumentException&) {
        }
        try {
            require(kovbase::getTypeFromString(kovbase::getTypeAsString(static_cast<kovbase::Type>(number))) ==
                    static_cast<kovbase::Type>(number));
        } catch (const kovbase::ArgumentException&) {
            require(bits > 8);
        }
        break;
    }
    return 0;
}
