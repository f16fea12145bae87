/*
 * Holds one variable's description, flag bits, current value and value source, and gives typed
 * access to the value. A store goes through set(), which converts where needed and leaves the
 * storing to setValue. Reads take one of two ways: getValue and the getters built on it demand
 * exactly the held alternative, while getAsDigit converts. Both first require the description to
 * be readable, which get() and getDiagnosticString do not check.
 */
#include "kovbase/Variable.hpp"

#include <exception>
#include <type_traits>
#include <utility>

#include "DigitValue.hpp"
#include "kovbase/Exception.hpp"
#include "kovbase/Raise.hpp"

namespace kovbase {

namespace {

// The flag bits this class tests or changes itself.
constexpr VariableFlags REMOTE = VF_RV;
constexpr VariableFlags FORCED = VF_FC;
constexpr VariableFlags TEST_MODE = VF_TM;

// The index of T among the alternatives of Variant, from the table VariantIndex.
template <class T>
constexpr int alternativeIndex()
{
    if constexpr (std::is_same<T, VariantAlternative<VI_INT>>::value) {
        return VI_INT;
    } else if constexpr (std::is_same<T, VariantAlternative<VI_UINT>>::value) {
        return VI_UINT;
    } else if constexpr (std::is_same<T, VariantAlternative<VI_LONGLONG>>::value) {
        return VI_LONGLONG;
    } else if constexpr (std::is_same<T, VariantAlternative<VI_ULONGLONG>>::value) {
        return VI_ULONGLONG;
    } else if constexpr (std::is_same<T, VariantAlternative<VI_STRING>>::value) {
        return VI_STRING;
    } else {
        static_assert(std::is_same<T, VariantAlternative<VI_ALERT>>::value, "not an alternative of kovbase::Variant");
        return VI_ALERT;
    }
}

// The text returned when the diagnostic text cannot be built. Building it may
// fail for want of memory too; then the empty text is all there is.
std::string diagnosticFailure(const std::string& name, const char* reason, const char* what) noexcept
{
    try {
        std::string text = "Unable to get diagnostic string for variable: ";
        text += name;
        text += reason;
        text += what;
        return text;
    } catch (...) {
        return std::string();
    }
}

} // namespace

// With T_UNKNOWN and no default or limits, the VariableInfo constructor returns early without
// raising. The value is an int from the start, so getValue<int> gives 0 on a new variable, while
// getValue<std::string> raises.
Variable::Variable(VariableFlags initialFlags)
    : flags(initialFlags),
      info(std::string(), T_UNKNOWN, true, true, true, true, boost::none, boost::none, boost::none, std::string(),
           false, 0),
      value(0),
      valueSource(VVS_UNKNOWN)
{
}

Variable::~Variable() = default;

const std::string& Variable::getName() const
{
    return info.name;
}

Type Variable::getKovType() const
{
    return info.type;
}

bool Variable::isDigit() const
{
    return detail::isDigitType(info.type);
}

bool Variable::isReadable() const
{
    return info.readable;
}

bool Variable::isWritable() const
{
    return info.writable;
}

bool Variable::isRemote() const
{
    return (flags & REMOTE) != 0;
}

bool Variable::isForced() const
{
    return (flags & FORCED) != 0;
}

bool Variable::isTestMode() const
{
    return (flags & TEST_MODE) != 0;
}

VariableValueSource Variable::getSource() const
{
    return valueSource;
}

void Variable::force()
{
    flags |= FORCED;
}

void Variable::unforce()
{
    flags &= ~FORCED;
}

Variant Variable::get() const
{
    return value;
}

void Variable::set(const Variant& newValue)
{
    // Neither the access rights nor the forced bit are consulted: the host's
    // setValue decides what a store means. The fields are read directly: the
    // exported accessors are not inlined.
    if (newValue.which() == value.which() || !detail::isDigitType(info.type)) {
        // The comparison is with the alternative now held, not with the type. A variable of no
        // digit type gets the value unchanged even if the alternatives differ.
        setValue(newValue, true);
    } else {
        // A T_INT variable holding 5 and given the text "12" comes here and passes on the int 12;
        // a text without a number raises and stores nothing.
        detail::setConverted(*this, info.type, newValue);
    }
}

long long Variable::getAsDigit() const
{
    if (!info.readable) {
        KOV_RAISE(IsNotReadableException, "Variable " << getName() << " is not readable");
    }
    long long number = 0;
    if (detail::heldInteger(value, number)) {
        return number;
    }
    // A held text is read as decimal up to the first character that cannot continue the number:
    // "12abc" gives 12, "0x1F" gives 0. A text that does not start with a number, or an alert,
    // raises TypeNotSupportedException.
    return getVariantAsDigit(value);
}

// Neither this nor the typed getters below convert: a held unsigned int 7 raises
// BadVariableTypeException here, where getAsDigit returns 7.
int Variable::getAsInt() const
{
    return getValue<int>(*this);
}

unsigned int Variable::getAsUInt() const
{
    return getValue<unsigned int>(*this);
}

long long Variable::getAsLongLong() const
{
    return getValue<long long>(*this);
}

unsigned long long Variable::getAsULongLong() const
{
    return getValue<unsigned long long>(*this);
}

std::string Variable::getAsString() const
{
    return getValue<std::string>(*this);
}

types::Alert Variable::getAsAlert() const
{
    return getValue<types::Alert>(*this);
}

std::string Variable::getDiagnosticString() const
{
    try {
        std::string text = "NAME: ";
        text += getName();
        text += ", VAL: ";
        // The type picks the number format: a T_UINTHEX variable holding 31 shows 0x0000001f. If
        // any helper raises, the handlers replace the whole text, not just that part.
        text += getVariantAsString(getKovType(), value);
        text += ", TYPE: ";
        text += getTypeAsString(getKovType());
        text += ", FLAGS: ";
        text += getFlagsAsString(flags);
        text += ", STATUS: ";
        text += getStatusAsString(getStatus());
        text += ", VSRC: ";
        text += getVariableValueSourceAsString(valueSource);
        return text;
    } catch (const std::exception& exception) {
        return diagnosticFailure(getName(), ". Error occurred: ", exception.what());
    } catch (...) {
        return diagnosticFailure(getName(), ". Unknown error occurred: ", "");
    }
}

template <class T>
T getValue(const Variable& variable)
{
    if (!variable.isReadable()) {
        KOV_RAISE(IsNotReadableException, "Variable " << variable.getName() << " is not readable");
    }
    Variant value = variable.get();
    // The pointer form of boost::get yields null on a mismatch, so the exception below can report
    // both indexes. Moving is harmless to the variable because get() returned a copy.
    if (T* held = boost::get<T>(&value)) {
        return std::move(*held);
    }
    KOV_RAISE(BadVariableTypeException, "Variable is initialized by kov-type id "
                                            << value.which() << " but called get operation with "
                                            << alternativeIndex<T>() << " type");
}

// The template's body is in this source file, so other files link against these instantiations; a
// new alternative needs a line here and a branch in alternativeIndex.
template KOVBASE_EXPORT int getValue<int>(const Variable&);
template KOVBASE_EXPORT unsigned int getValue<unsigned int>(const Variable&);
template KOVBASE_EXPORT long long getValue<long long>(const Variable&);
template KOVBASE_EXPORT unsigned long long getValue<unsigned long long>(const Variable&);
template KOVBASE_EXPORT std::string getValue<std::string>(const Variable&);
template KOVBASE_EXPORT types::Alert getValue<types::Alert>(const Variable&);

} // namespace kovbase
