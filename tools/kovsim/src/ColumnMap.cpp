/*
 * Reads and writes column mappings as text and applies their factor and offset to recorded values,
 * giving whole numbers as text. A mapping's factor and offset stay text once isDecimalNumber has
 * accepted them, and mappedValue reads them again through decimalOf. The arithmetic runs in big
 * integers over a power of ten, so nothing is rounded before the single rounding at the end. Text
 * that is no number gives an empty optional, and a faulty mapping gives a message beside it.
 */
#include "kovsim/ColumnMap.hpp"

#include <algorithm>

#include <boost/multiprecision/cpp_int.hpp>

namespace kovsim {

namespace {

using Integer = boost::multiprecision::cpp_int;

// A decimal number as mantissa * 10^-decimals.
struct Decimal {
    Integer mantissa;
    unsigned decimals = 0;
};

// Longer numbers than a log can hold are no numbers: it keeps the arithmetic
// small whatever a file holds.
constexpr std::size_t MAX_DIGITS = 40;

// isDecimalNumber settles the syntax first, so the loop meets only one leading sign, digits and at
// most one point. The point just switches on the counting of decimals: "-1.25" gives mantissa 125
// with 2 decimals, and the sign is applied last.
std::optional<Decimal> decimalOf(const std::string& text)
{
    if (!isDecimalNumber(text)) {
        return std::nullopt;
    }
    Decimal d;
    bool negative = false;
    bool fraction = false;
    for (const char c : text) {
        if (c == '-') {
            negative = true;
        } else if (c == '.') {
            fraction = true;
        } else if (c != '+') {
            d.mantissa = d.mantissa * 10 + (c - '0');
            d.decimals += fraction ? 1 : 0;
        }
    }
    if (negative) {
        d.mantissa = -d.mantissa;
    }
    return d;
}

Integer powerOfTen(unsigned exponent)
{
    Integer p = 1;
    for (unsigned i = 0; i < exponent; ++i) {
        p *= 10;
    }
    return p;
}

} // namespace

// A point needs a digit on both sides, so "5." and ".5" are refused, as are blanks and exponents.
// Leading zeros count towards MAX_DIGITS.
bool isDecimalNumber(const std::string& text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    bool point = false;
    bool digitAfterPoint = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            digitAfterPoint = digitAfterPoint || point;
        } else if (c == '.' && !point && digits > 0) {
            point = true;
        } else {
            return false;
        }
    }
    return digits > 0 && digits <= MAX_DIGITS && (!point || digitAfterPoint);
}

std::string mappingText(const ColumnMapping& mapping)
{
    if (!mapping.scaled) {
        return mapping.header + "=" + mapping.variable;
    }
    // An offset of "0" is left out, and an unsigned one gets back the "+" that parseColumnMapping
    // removes.
    return mapping.header + "=" + mapping.variable + "*" + mapping.factor +
           (mapping.offset == "0"      ? std::string()
            : mapping.offset[0] == '-' ? mapping.offset
                                       : "+" + mapping.offset);
}

ColumnMappingParse parseColumnMapping(const std::string& text)
{
    const std::string form = " (write HEADER=VARIABLE, or HEADER=VARIABLE*FACTOR with an optional +OFFSET or -OFFSET)";
    // The last '=' splits, so a header may contain one itself: "a=b=x" maps the header "a=b" to x.
    const std::size_t equals = text.rfind('=');
    if (equals == std::string::npos) {
        return {std::nullopt, "expected a mapping, found '" + text + "'" + form};
    }
    ColumnMapping mapping;
    mapping.header = text.substr(0, equals);
    if (mapping.header.empty()) {
        return {std::nullopt, "an empty header in '" + text + "'" + form};
    }
    const std::string target = text.substr(equals + 1);
    const std::size_t star = target.rfind('*');
    mapping.variable = target.substr(0, star);
    if (mapping.variable.empty()) {
        return {std::nullopt, "no variable in '" + text + "'" + form};
    }
    if (star == std::string::npos) {
        return {mapping, ""};
    }
    // FACTOR, then an optional signed OFFSET: the first sign after the
    // factor's own.
    mapping.scaled = true;
    const std::string scale = target.substr(star + 1);
    // Searching from index 1 passes over the factor's own sign: "-2+5" gives factor "-2" and
    // offset "+5". An empty scale has no sign to find and is then refused as a factor.
    const std::size_t sign = scale.find_first_of("+-", 1);
    mapping.factor = scale.substr(0, sign);
    if (!isDecimalNumber(mapping.factor)) {
        return {std::nullopt, "the factor '" + mapping.factor + "' in '" + text + "' is no decimal number" + form};
    }
    if (sign != std::string::npos) {
        mapping.offset = scale.substr(sign);
        if (!isDecimalNumber(mapping.offset)) {
            return {std::nullopt, "the offset '" + mapping.offset + "' in '" + text + "' is no decimal number" + form};
        }
        if (mapping.offset[0] == '+') {
            mapping.offset.erase(0, 1);
        }
    }
    return {mapping, ""};
}

std::optional<std::string> mappedValue(const ColumnMapping& mapping, const std::string& recorded)
{
    if (!mapping.scaled) {
        return recorded;
    }
    const std::optional<Decimal> value = decimalOf(recorded);
    const std::optional<Decimal> factor = decimalOf(mapping.factor);
    const std::optional<Decimal> offset = decimalOf(mapping.offset);
    if (!value || !factor || !offset) {
        return std::nullopt;
    }
    // value * factor + offset, over the common denominator 10^decimals.
    const unsigned productDecimals = value->decimals + factor->decimals;
    // Taking the larger count keeps both subtractions below from wrapping around in unsigned
    // arithmetic.
    const unsigned decimals = std::max(productDecimals, offset->decimals);
    const Integer numerator = value->mantissa * factor->mantissa * powerOfTen(decimals - productDecimals) +
                              offset->mantissa * powerOfTen(decimals - offset->decimals);
    const Integer denominator = powerOfTen(decimals);
    // Halves away from zero: (|n| * 2 + d) / (2 * d), with n's sign.
    const bool negative = numerator < 0;
    // For 2.5 * 0.1 - 1 the numerator is -75 over 100: (150 + 100) / 200 gives 1, so the result is
    // "-1". For -0.25 the magnitude is 0 and the sign is dropped.
    const Integer magnitude = (boost::multiprecision::abs(numerator) * 2 + denominator) / (denominator * 2);
    return (negative && magnitude != 0 ? "-" : "") + magnitude.str();
}

} // namespace kovsim
