#pragma once

// Integer values without the generic conversions, for the paths every call
// cycle takes: the integer an integer alternative holds, and the value of a
// digit type's alternative made from an integer. Internal to kovbase.

#include <string>

#include <boost/variant/static_visitor.hpp>

#include "kovbase/Type.hpp"
#include "kovbase/Variant.hpp"
#include "kovbase/types/Alert.hpp"

namespace kovbase {
namespace detail {

// Gives the integer an integer alternative holds, as getVariantAsDigit(value)
// does, and reports true; reports false for a text or an alert, whose
// conversion may fail and is left to getVariantAsDigit with its own errors.
class HeldInteger : public boost::static_visitor<bool> {
public:
    explicit HeldInteger(long long& result) : number(result) {}

    bool operator()(int held) const { return give(held); }
    bool operator()(unsigned int held) const { return give(held); }
    bool operator()(long long held) const { return give(held); }
    // The same 64 bits read as signed.
    bool operator()(unsigned long long held) const { return give(static_cast<long long>(held)); }
    bool operator()(const std::string&) const { return false; }
    bool operator()(const types::Alert&) const { return false; }

private:
    bool give(long long held) const
    {
        number = held;
        return true;
    }

    long long& number;
};

// Whether `type` is a digit type, 0 to 5, tested as unsigned (Variable::isDigit).
inline bool isDigitType(Type type)
{
    return static_cast<unsigned int>(type) <= static_cast<unsigned int>(T_ULONGLONGHEX);
}

// The integer `value` holds when it holds an integer alternative.
inline bool heldInteger(const Variant& value, long long& number)
{
    const HeldInteger visitor(number);
    return value.apply_visitor(visitor);
}

// getVariantAsDigit(type, number) for a digit type (0 to 5), built directly in
// the type's alternative: the low 32 bits for the 32-bit types.
inline Variant digitOfType(Type type, long long number)
{
    switch (type) {
    case T_INT:
        return Variant(static_cast<int>(number));
    case T_UINT:
    case T_UINTHEX:
        return Variant(static_cast<unsigned int>(number));
    case T_LONGLONG:
        return Variant(number);
    default: // T_ULONGLONG, T_ULONGLONGHEX
        return Variant(static_cast<unsigned long long>(number));
    }
}

} // namespace detail
} // namespace kovbase
