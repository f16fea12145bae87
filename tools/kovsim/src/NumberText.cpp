/*
 * Finds number texts that the library accepts but that may not mean what they seem to say, and
 * words a warning about them. The text first goes through the library's own conversion, whose
 * result is quoted in each warning. Then the text is scanned again by hand, in a hexadecimal
 * branch or a decimal one, for sign, range, fraction and trailing characters. The first finding is
 * returned; no result means that there is nothing to warn about.
 */
#include "kovsim/NumberText.hpp"

#include <cctype>
#include <exception>

#include "kovbase/Type.hpp"
#include "kovbase/Variant.hpp"
#include "kovsim/FileError.hpp"

namespace kovsim {

namespace {

// The limits are kept as text because the number to check may have more digits than the widest
// integer type can hold.
struct NumberType {
    std::size_t bits;
    bool isUnsigned;
    bool hexadecimal; // written in hexadecimal by the library
    const char* min;  // decimal magnitude of the least value (without its sign)
    const char* max;
};

std::optional<NumberType> numberType(kovbase::Type type)
{
    switch (type) {
    case kovbase::T_INT: return NumberType{32, false, false, "2147483648", "2147483647"};
    case kovbase::T_UINT: return NumberType{32, true, false, "0", "4294967295"};
    case kovbase::T_UINTHEX: return NumberType{32, true, true, "0", "4294967295"};
    case kovbase::T_LONGLONG: return NumberType{64, false, false, "9223372036854775808", "9223372036854775807"};
    case kovbase::T_ULONGLONG: return NumberType{64, true, false, "0", "18446744073709551615"};
    case kovbase::T_ULONGLONGHEX: return NumberType{64, true, true, "0", "18446744073709551615"};
    default: return std::nullopt;
    }
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    // The cast matters: a negative char passed to isxdigit is undefined behaviour.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Digits without their leading zeros ("" for zero).
std::string significant(const std::string& digits)
{
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string() : digits.substr(first);
}

// a > b for decimal magnitudes without leading zeros.
bool greater(const std::string& a, const std::string& b)
{
    // Without leading zeros the longer text is the larger number, and at equal length the
    // character order is the numeric order: "100" beats "99" by size, "42" beats "41" by
    // comparison.
    return a.size() != b.size() ? a.size() > b.size() : a > b;
}

std::string rangeText(const std::string& typeName, const NumberType& type)
{
    return typeName + " (" + (type.isUnsigned ? "0" : std::string("-") + type.min) + " to " + type.max + ")";
}

} // namespace

std::optional<std::string> lenientNumberWarning(const std::string& typeName, const std::string& text)
{
    kovbase::Type type;
    std::string reads;
    try {
        type = kovbase::getTypeFromString(typeName);
        const std::optional<NumberType> known = numberType(type);
        if (!known) {
            return std::nullopt;
        }
        // Throws for a text the library refuses, which ends in the handler below without a
        // warning.
        reads = kovbase::getVariantAsString(kovbase::getVariantFromString(type, text));
    } catch (const std::exception&) {
        return std::nullopt; // not read at all: reported as an error elsewhere
    }
    const NumberType number = *numberType(type);
    const std::string quoted = quoteText(text);
    const std::string readsAs = "the library reads it as " + reads;

    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::size_t end = 2;
        while (end < text.size() && isHexDigit(text[end])) {
            ++end;
        }
        const std::string digits = significant(text.substr(2, end - 2));
        // A hexadecimal digit holds four bits, so 32 bits allow 8 significant digits: 0x00000000FF
        // counts as 2 and passes, 0x1FFFFFFFF counts as 9 and is reported.
        if (digits.size() > number.bits / 4) {
            return quoted + " is beyond the " + std::to_string(number.bits) + " bits of " + typeName + ": " + readsAs;
        }
        if (end < text.size()) {
            return quoted + " has " + quoteText(text.substr(end)) + " after the number: " + readsAs +
                   "; write the number alone";
        }
        return std::nullopt;
    }

    // The decimal conversion skips white space, then takes a sign and digits.
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
    }
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        ++at;
    }
    const std::size_t digitsStart = at;
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    const std::string digits = significant(text.substr(digitsStart, at - digitsStart));
    const std::string rest = text.substr(at);

    // "-0" passes for an unsigned type, as its significant digits are empty.
    if (negative && number.isUnsigned && !digits.empty()) {
        return quoted + " is negative for " + typeName + ", which has no negative numbers: " + readsAs +
               "; write a number from 0 to " + number.max;
    }
    // The negative limit is one larger for signed types: for T_INT "-2147483648" passes while
    // "2147483648" is reported.
    if (greater(digits, negative ? number.min : number.max)) {
        return quoted + " is beyond the range of " + rangeText(typeName, number) + ": " + readsAs;
    }
    // A digit must follow the separator: "1.5" is a fraction, while "1." falls through to the
    // trailing text below.
    if (rest.size() > 1 && (rest[0] == '.' || rest[0] == ',') && isDigit(rest[1])) {
        return quoted + " has a fraction: " + readsAs + "; " + typeName + " holds whole numbers only";
    }
    if (!rest.empty()) {
        std::string hint = "write the number alone";
        // For " 0x10" the scan stops after the zero, with "x10" left over and digitsStart at 1. A
        // bare "x10" has digitsStart 0 and keeps the general hint.
        if ((rest[0] == 'x' || rest[0] == 'X') && digits.empty() && digitsStart > 0) {
            // "1F" is read as far as the 1, and the hint proposes "0x1F".
            hint = "the prefix \"0x\" counts only at the very start of the text";
        } else if (number.hexadecimal && isHexDigit(rest[0])) {
            hint = "hexadecimal needs the prefix \"0x\": write " + quoteText("0x" + text.substr(digitsStart));
        }
        return quoted + " has " + quoteText(rest) + " after the number: " + readsAs + "; " + hint;
    }
    return std::nullopt;
}

} // namespace kovsim
