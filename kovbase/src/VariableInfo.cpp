/*
 * Builds the description of a variable and refuses inconsistent ones by throwing from the
 * constructor, so an object that exists has passed the checks. makeVariableInfo is the way in from
 * configuration-like text: it resolves the type name, converts the given texts to that type and
 * hands the results to the constructor, which applies the same rules to values passed directly.
 */
#include "kovbase/VariableInfo.hpp"

#include "kovbase/Exception.hpp"
#include "kovbase/Raise.hpp"

namespace kovbase {

namespace {

// Bit 0 or bit 1 of the description flags marks a parameter variable.
constexpr VariableInfoFlags PARAMETER_FLAGS = 3u;

} // namespace

VariableInfo::VariableInfo(const std::string& name_, Type type_, bool readable_, bool writable_,
                           bool externalReadable_, bool externalWritable_, const OptionalVariantValue& minValue_,
                           const OptionalVariantValue& maxValue_, const OptionalVariantValue& defaultValue_,
                           const std::string& extraText_, bool extraFlag_, VariableInfoFlags flags_)
    : name(name_), type(type_), readable(readable_), writable(writable_), externalReadable(externalReadable_),
      externalWritable(externalWritable_), defaultValue(defaultValue_), minValue(minValue_), maxValue(maxValue_),
      extraText(extraText_), extraFlag(extraFlag_), flags(flags_)
{
    // A type without values takes none; the access rules do not apply to it.
    if (type == T_UNKNOWN) {
        // The test is whether a value is present, not what it is: even a default of 0 is refused.
        if (defaultValue) {
            KOV_RAISE(BadTypeException, "Initialized default value for type T_UNKNOWN");
        }
        if (minValue) {
            KOV_RAISE(BadTypeException, "Initialized min value for type T_UNKNOWN");
        }
        if (maxValue) {
            KOV_RAISE(BadTypeException, "Initialized max value for type T_UNKNOWN");
        }
        return;
    }

    // The alternative the type requires is the one of its zero value; a type
    // number without one throws kovbase::TypeNotFoundException here.
    const int required = getVariantFromString(type, boost::none).which();
    // Only the alternatives are compared, with no conversion: T_UINTHEX requires unsigned int, so
    // a default of int 5 is refused although the number would fit.
    if (defaultValue && defaultValue->which() != required) {
        KOV_RAISE(BadTypeException, "Variable Variant type discrepancy, required type is "
                                        << required << ", but default value is initialized to "
                                        << defaultValue->which());
    }
    if (minValue && minValue->which() != required) {
        KOV_RAISE(BadTypeException, "Variable Variant type discrepancy, required type is "
                                        << required << ", but min value is initialized to " << minValue->which());
    }
    if (maxValue && maxValue->which() != required) {
        KOV_RAISE(BadTypeException, "Variable Variant type discrepancy, required type is "
                                        << required << ", but max value is initialized to " << maxValue->which());
    }

    // Flags 1, 2 and 3 mark a parameter, 4 alone does not. Only the external access rights are
    // tested; readable and writable may have either value.
    if ((flags & PARAMETER_FLAGS) != 0) {
        if (externalReadable) {
            KOV_RAISE(ArgumentException, "parameter variable can not be external readable");
        }
        if (!externalWritable) {
            KOV_RAISE(ArgumentException, "parameter variable must be external writable");
        }
    }
}

VariableInfo makeVariableInfo(const std::string& name, const std::string& typeName, bool readable, bool writable,
                              bool externalReadable, bool externalWritable, const OptionalStringValue& defaultText,
                              const OptionalStringValue& maxText, const OptionalStringValue& minText,
                              const std::string& extraText, bool extraFlag, VariableInfoFlags flags)
{
    const Type type = getTypeFromString(typeName);
    // The minimum is read first, so its failure is the one reported.
    OptionalVariantValue minValue;
    OptionalVariantValue maxValue;
    OptionalVariantValue defaultValue;
    // An absent text must skip the conversion, since getVariantFromString turns it into the type's
    // zero and a missing minimum would become a limit of 0. A present but empty text is converted,
    // which raises for a number type. With T_INT, "0x10" gives 16.
    if (minText) {
        minValue = getVariantFromString(type, minText);
    }
    if (maxText) {
        maxValue = getVariantFromString(type, maxText);
    }
    if (defaultText) {
        defaultValue = getVariantFromString(type, defaultText);
    }
    // The texts arrive as default, maximum, minimum, but the constructor takes minimum, maximum,
    // default. All three have the same type, so the compiler would accept a swap. The converted
    // values already have the required alternative; the parameter rules can still raise here.
    return VariableInfo(name, type, readable, writable, externalReadable, externalWritable, minValue, maxValue,
                        defaultValue, extraText, extraFlag, flags);
}

} // namespace kovbase
