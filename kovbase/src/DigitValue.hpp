#pragma once

// Integer values without the generic conversions, for the paths every call
// cycle takes: the integer an integer alternative holds, and the value of a
// digit type's alternative made from an integer. Internal to kovbase.

#include <new>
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

// A Variant holding one of the four integer alternatives, made in place on
// the caller's stack. An integer alternative owns nothing, so the variant's
// destructor (a visitation that does nothing for these alternatives) is not
// run: the storage is simply given up when the holder goes out of scope, as
// the language allows for an object whose destruction has no effect the
// program depends on. Only integer alternatives can be made here.
class IntegerVariant {
public:
    explicit IntegerVariant(int number) { new (storage) Variant(number); }
    explicit IntegerVariant(unsigned int number) { new (storage) Variant(number); }
    explicit IntegerVariant(long long number) { new (storage) Variant(number); }
    explicit IntegerVariant(unsigned long long number) { new (storage) Variant(number); }

    IntegerVariant(const IntegerVariant&) = delete;
    IntegerVariant& operator=(const IntegerVariant&) = delete;

    const Variant& get() const { return *std::launder(reinterpret_cast<const Variant*>(storage)); }

private:
    alignas(Variant) unsigned char storage[sizeof(Variant)];
};

// variable.setValue(getVariantAsDigit(type, number), true) for a digit type
// (0 to 5), the value made directly in the type's alternative as an
// IntegerVariant: the low 32 bits for the 32-bit types.
template <class Target>
inline void setDigitOfType(Target& variable, Type type, long long number)
{
    switch (type) {
    case T_INT:
        variable.setValue(IntegerVariant(static_cast<int>(number)).get(), true);
        return;
    case T_UINT:
    case T_UINTHEX:
        variable.setValue(IntegerVariant(static_cast<unsigned int>(number)).get(), true);
        return;
    case T_LONGLONG:
        variable.setValue(IntegerVariant(number).get(), true);
        return;
    default: // T_ULONGLONG, T_ULONGLONGHEX
        variable.setValue(IntegerVariant(static_cast<unsigned long long>(number)).get(), true);
        return;
    }
}

// variable.setValue(getVariantAsDigit(type, value), true) for a digit type
// (0 to 5): the integer alternatives read directly, a text or an alert
// through getVariantAsDigit, which raises the conversion's errors (and then
// setValue is not called). Not inlined, so that its callers stay a test and a
// call.
template <class Target>
[[gnu::noinline]] void setConverted(Target& variable, Type type, const Variant& value)
{
    long long number = 0;
    if (!heldInteger(value, number)) {
        number = getVariantAsDigit(value);
    }
    setDigitOfType(variable, type, number);
}

} // namespace detail
} // namespace kovbase
