#pragma once

#include <string>
#include <type_traits>

#include <boost/mpl/at.hpp>
#include <boost/mpl/size.hpp>
#include <boost/optional.hpp>
#include <boost/variant.hpp>

#include "kovbase/Export.hpp"
#include "kovbase/Type.hpp"
#include "kovbase/types/Alert.hpp"

namespace kovbase {

// The value of a process variable. The order of the alternatives is part of the
// interface: messages print the index of the held alternative (VariantIndex).
using Variant = boost::variant<int, unsigned int, long long, unsigned long long, std::string, types::Alert>;

// The index of each alternative of Variant, as which() reports it: the one
// table of these numbers. The integers come first, the 32-bit ones before the
// 64-bit ones; the alert is the last alternative.
enum VariantIndex : int {
    VI_INT = 0,       // int
    VI_UINT = 1,      // unsigned int
    VI_LONGLONG = 2,  // long long
    VI_ULONGLONG = 3, // unsigned long long
    VI_STRING = 4,    // std::string
    VI_ALERT = 5,     // types::Alert
};

// The alternative of Variant at `Index`.
template <int Index>
using VariantAlternative = typename boost::mpl::at_c<Variant::types, Index>::type;

// Each index names the type Variant has there, and there are no others.
static_assert(std::is_same<VariantAlternative<VI_INT>, int>::value, "VI_INT is the index of int");
static_assert(std::is_same<VariantAlternative<VI_UINT>, unsigned int>::value, "VI_UINT is the index of unsigned int");
static_assert(std::is_same<VariantAlternative<VI_LONGLONG>, long long>::value, "VI_LONGLONG is the index of long long");
static_assert(std::is_same<VariantAlternative<VI_ULONGLONG>, unsigned long long>::value,
              "VI_ULONGLONG is the index of unsigned long long");
static_assert(std::is_same<VariantAlternative<VI_STRING>, std::string>::value, "VI_STRING is the index of std::string");
static_assert(std::is_same<VariantAlternative<VI_ALERT>, types::Alert>::value, "VI_ALERT is the index of types::Alert");
static_assert(boost::mpl::size<Variant::types>::value == VI_ALERT + 1, "VI_ALERT is the last alternative");

using OptionalStringValue = boost::optional<std::string>; // a text that may be absent
using OptionalVariantValue = boost::optional<Variant>; // a value that may be absent

// Reads a value of `type` from `text`: the zero value of the type's alternative
// when `text` is absent; the text itself for T_STRING; an alert's JSON for
// T_ALERT; a number ("0x"/"0X" prefix for hexadecimal) for the digit types.
//
// Numbers are read as sscanf reads them ("%d", "%u", "%lld", "%llu"; "%x" and
// "%llx" after the prefix): leading white space skipped, a sign accepted, the
// rest of the text after the number ignored; a text without a number throws
// kovbase::ValueLexicalCastException.
//
// A number too large for its conversion saturates, on every target alike, as
// the C library's strtol/strtoul family does at the width of the alternative:
//  - the decimal conversion of int and long long gives the least or greatest
//    value of the alternative, by the sign ("99999999999" as T_INT gives
//    2147483647, "-99999999999" gives -2147483648);
//  - every other conversion reads an unsigned number of the alternative's width
//    and gives all bits set when its magnitude does not fit, whatever the sign
//    ("4294967296" and "-4294967296" as T_UINT give 4294967295, "0x100000000"
//    as T_INT gives -1). A negative number that fits is taken modulo 2 to the
//    width ("-1" as T_UINT gives 4294967295).
// The same rule applies where getVariantAsDigit reads a text ("%lld").
KOVBASE_EXPORT Variant getVariantFromString(Type type, const OptionalStringValue& text);

// The text of `value`: hexadecimal for T_UINTHEX and T_ULONGLONGHEX, decimal for
// the other types; the form follows the alternative `value` holds.
KOVBASE_EXPORT std::string getVariantAsString(Type type, const Variant& value);

// The decimal text of `value`. A failure of the conversion (an alert whose
// method has no name) becomes kovbase::BadTypeException; memory exhaustion
// leaves as std::bad_alloc.
KOVBASE_EXPORT std::string getVariantAsString(const Variant& value);

// The integer of `value` as a signed 64-bit number.
KOVBASE_EXPORT long long getVariantAsDigit(const Variant& value);

// The integer of `value` in the alternative of the digit type `type`.
KOVBASE_EXPORT Variant getVariantAsDigit(Type type, const Variant& value);

} // namespace kovbase
