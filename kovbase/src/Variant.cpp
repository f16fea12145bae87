#include "kovbase/Variant.hpp"

#include <cctype>
#include <cstdio>
#include <limits>
#include <type_traits>

#include <boost/type_index.hpp>

#include "kovbase/Exception.hpp"
#include "kovbase/LexicalCastHelpers.hpp"
#include "kovbase/Raise.hpp"

namespace kovbase {
namespace {

// ---------------------------------------------------------------------------
// Reading numbers
//
// Numbers are read with the C library's formatted input. Its result is left
// undefined for a number that does not fit the object it is stored into, and
// glibc really differs there between our targets (on x86_64 "%d" converts
// through a 64-bit long and truncates, on 32-bit ARM it saturates). So every
// text is first scanned here with the same rules as the conversion (white
// space, sign, optional "0x" of the hexadecimal conversion, digits up to the
// first character that cannot continue the number); a number too large for
// the conversion gets the saturated value of Variant.hpp, every other text is
// handed to sscanf with the conversion's own format.
// ---------------------------------------------------------------------------

// The number that the conversion would match at the start of a text.
struct ScannedNumber {
    bool matched = false;  // at least one digit: the conversion converts one item
    bool negative = false;
    unsigned long long magnitude = 0; // saturated at the greatest unsigned long long
};

int digitValue(unsigned char character, int base)
{
    if (character >= '0' && character <= '9') {
        return character - '0';
    }
    if (base == 16 && character >= 'a' && character <= 'f') {
        return character - 'a' + 10;
    }
    if (base == 16 && character >= 'A' && character <= 'F') {
        return character - 'A' + 10;
    }
    return -1;
}

ScannedNumber scanNumber(const char* text, int base)
{
    constexpr unsigned long long greatest = std::numeric_limits<unsigned long long>::max();
    ScannedNumber number;
    auto position = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*position)) {
        ++position;
    }
    if (*position == '-' || *position == '+') {
        number.negative = *position == '-';
        ++position;
    }
    // The hexadecimal conversion takes its own optional prefix after the sign;
    // its "0" alone is already a number.
    if (base == 16 && position[0] == '0' && (position[1] == 'x' || position[1] == 'X')) {
        number.matched = true;
        position += 2;
    }
    for (int digit = digitValue(*position, base); digit >= 0; digit = digitValue(*++position, base)) {
        number.matched = true;
        const auto value = static_cast<unsigned long long>(digit);
        if (number.magnitude > (greatest - value) / static_cast<unsigned long long>(base)) {
            number.magnitude = greatest;
        } else {
            number.magnitude = number.magnitude * static_cast<unsigned long long>(base) + value;
        }
    }
    return number;
}

// The decimal conversion of a signed T reads a signed number, every other
// conversion an unsigned one of T's width (whose bit pattern a signed T keeps).
template <class T>
bool fitsConversion(const ScannedNumber& number, bool signedConversion)
{
    using Pattern = std::make_unsigned_t<T>;
    if (!signedConversion) {
        return number.magnitude <= std::numeric_limits<Pattern>::max();
    }
    const auto greatest = static_cast<unsigned long long>(std::numeric_limits<T>::max());
    return number.magnitude <= (number.negative ? greatest + 1 : greatest);
}

template <class T>
T saturated(const ScannedNumber& number, bool signedConversion)
{
    using Pattern = std::make_unsigned_t<T>;
    if (!signedConversion) {
        return static_cast<T>(std::numeric_limits<Pattern>::max());
    }
    return number.negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

int scanDecimal(const char* text, int& number)
{
    return std::sscanf(text, "%d", &number);
}

int scanDecimal(const char* text, unsigned int& number)
{
    return std::sscanf(text, "%u", &number);
}

int scanDecimal(const char* text, long long& number)
{
    return std::sscanf(text, "%lld", &number);
}

int scanDecimal(const char* text, unsigned long long& number)
{
    return std::sscanf(text, "%llu", &number);
}

int scanHexadecimal(const char* text, unsigned int& number)
{
    return std::sscanf(text, "%x", &number);
}

int scanHexadecimal(const char* text, unsigned long long& number)
{
    return std::sscanf(text, "%llx", &number);
}

// Reads a number from `text` into `number` with the decimal ("%d", "%u",
// "%lld", "%llu") or hexadecimal ("%x", "%llx") conversion of T. Returns the
// number of converted items, as sscanf does; `number` is set only when it is 1.
template <class T>
int readNumber(const char* text, bool hexadecimal, T& number)
{
    const bool signedConversion = std::is_signed<T>::value && !hexadecimal;
    const ScannedNumber scanned = scanNumber(text, hexadecimal ? 16 : 10);
    if (scanned.matched && !fitsConversion<T>(scanned, signedConversion)) {
        number = saturated<T>(scanned, signedConversion);
        return 1;
    }
    if (hexadecimal) {
        std::make_unsigned_t<T> pattern = 0;
        const int items = scanHexadecimal(text, pattern);
        if (items == 1) {
            number = static_cast<T>(pattern);
        }
        return items;
    }
    return scanDecimal(text, number);
}

template <class T>
Variant getVariant(const std::string& text)
{
    T number = 0;
    const bool prefixed = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = text.c_str() + (prefixed ? 2 : 0);
    if (readNumber(digits, prefixed, number) != 1) {
        KOV_RAISE(ValueLexicalCastException, "casting problem from string: " << text << " to kovbase::Variant");
    }
    return Variant(number);
}

// ---------------------------------------------------------------------------
// Writing numbers: snprintf into a buffer just long enough for the longest form.
// ---------------------------------------------------------------------------

std::string formatNumber(int number, bool hexadecimal)
{
    char buffer[12];
    if (hexadecimal) {
        std::snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned int>(number));
    } else {
        std::snprintf(buffer, sizeof buffer, "%d", number);
    }
    return buffer;
}

std::string formatNumber(unsigned int number, bool hexadecimal)
{
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, hexadecimal ? "0x%08x" : "%u", number);
    return buffer;
}

std::string formatNumber(long long number, bool hexadecimal)
{
    char buffer[21];
    if (hexadecimal) {
        std::snprintf(buffer, sizeof buffer, "0x%016llx", static_cast<unsigned long long>(number));
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld", number);
    }
    return buffer;
}

std::string formatNumber(unsigned long long number, bool hexadecimal)
{
    char buffer[21];
    std::snprintf(buffer, sizeof buffer, hexadecimal ? "0x%016llx" : "%llu", number);
    return buffer;
}

// The switches on which() below name the alternatives by VariantIndex, the
// one table of their indexes (kovbase/Variant.hpp, where each index is tied to
// the type Variant has there), and leave the last alternative to their default
// branch, which reads it as an alert. What that default relies on, once more
// beside it:
static_assert(VI_ALERT + 1 == boost::mpl::size<Variant::types>::value,
              "the alert is the last alternative");
static_assert(std::is_same<VariantAlternative<VI_ALERT>, types::Alert>::value,
              "the last alternative is the alert");

} // namespace

Variant getVariantFromString(Type type, const OptionalStringValue& text)
{
    if (static_cast<unsigned int>(type) > static_cast<unsigned int>(T_ALERT)) {
        KOV_RAISE(TypeNotFoundException,
                  "string to kovbase::Variant conversion problem. unknown type: " << static_cast<unsigned int>(type));
    }
    if (!text) {
        switch (type) {
        case T_INT:
            return Variant(0);
        case T_UINT:
        case T_UINTHEX:
            return Variant(0u);
        case T_LONGLONG:
            return Variant(0LL);
        case T_ULONGLONG:
        case T_ULONGLONGHEX:
            return Variant(0ULL);
        case T_STRING:
            return Variant(std::string());
        default:
            return Variant(types::Alert());
        }
    }
    switch (type) {
    case T_INT:
        return getVariant<int>(*text);
    case T_UINT:
    case T_UINTHEX:
        return getVariant<unsigned int>(*text);
    case T_LONGLONG:
        return getVariant<long long>(*text);
    case T_ULONGLONG:
    case T_ULONGLONGHEX:
        return getVariant<unsigned long long>(*text);
    case T_STRING:
        return Variant(*text);
    default:
        return Variant(types::Alert(*text));
    }
}

std::string getVariantAsString(Type type, const Variant& value)
{
    if (static_cast<unsigned int>(type) > static_cast<unsigned int>(T_ALERT)) {
        KOV_RAISE(TypeNotSupportedException, "kovbase::Variant to string conversion problem. not supported type type: "
                                                  << static_cast<unsigned int>(type));
    }
    // The type picks decimal or hexadecimal; the held alternative picks the form.
    const bool hexadecimal = type == T_UINTHEX || type == T_ULONGLONGHEX;
    switch (value.which()) {
    case VI_INT:
        return formatNumber(boost::get<int>(value), hexadecimal);
    case VI_UINT:
        return formatNumber(boost::get<unsigned int>(value), hexadecimal);
    case VI_LONGLONG:
        return formatNumber(boost::get<long long>(value), hexadecimal);
    case VI_ULONGLONG:
        return formatNumber(boost::get<unsigned long long>(value), hexadecimal);
    case VI_STRING:
        return boost::get<std::string>(value);
    default:
        return boost::get<types::Alert>(value).toString();
    }
}

std::string getVariantAsString(const Variant& value)
{
    try {
        return getVariantAsString(T_STRING, value);
    } catch (const std::bad_alloc&) { throw; } catch (const std::exception& exception) {
        KOV_RAISE(BadTypeException, "kovbase::Variant to string conversion problem. is not a string: "
                                        << value.type().name() << "(error: " << exception.what() << ")");
    }
}

long long getVariantAsDigit(const Variant& value)
{
    switch (value.which()) {
    case VI_INT:
        return boost::get<int>(value);
    case VI_UINT:
        return boost::get<unsigned int>(value);
    case VI_LONGLONG:
        return boost::get<long long>(value);
    case VI_ULONGLONG:
        // The same 64 bits read as signed.
        return static_cast<long long>(boost::get<unsigned long long>(value));
    case VI_STRING: {
        const std::string& text = boost::get<std::string>(value);
        long long number = 0;
        if (readNumber(text.c_str(), false, number) != 1) {
            KOV_RAISE(TypeNotSupportedException, "kovbase::Variant to digit conversion problem: " << text);
        }
        return number;
    }
    default:
        KOV_RAISE(TypeNotSupportedException, "kovbase::Variant to digit conversion problem. not supported type type: "
                                                  << boost::typeindex::type_id<types::Alert>().pretty_name());
    }
}

Variant getVariantAsDigit(Type type, const Variant& value)
{
    const long long number = getVariantAsDigit(value);
    switch (type) {
    case T_INT:
        return Variant(static_cast<int>(number)); // the low 32 bits, two's complement
    case T_UINT:
    case T_UINTHEX:
        return Variant(static_cast<unsigned int>(number));
    case T_LONGLONG:
        return Variant(number);
    case T_ULONGLONG:
    case T_ULONGLONGHEX:
        return Variant(static_cast<unsigned long long>(number));
    default:
        KOV_RAISE(TypeNotSupportedException, type << " is not digit type");
    }
}

} // namespace kovbase
