#pragma once

#include <string>

#include "kovbase/Export.hpp"
#include "kovbase/Type.hpp"
#include "kovbase/Variant.hpp"

namespace kovbase {

// Description flags. Bit 0 or bit 1 marks a parameter variable; the other bits
// are stored and not interpreted.
using VariableInfoFlags = unsigned int;

// Static description of a process variable. Fields are read directly.
class KOVBASE_EXPORT VariableInfo {
public:
    // Note the order of the values: minimum, maximum, default.
    // Throws kovbase::BadTypeException or kovbase::ArgumentException for a
    // description that breaks its rules.
    VariableInfo(const std::string& name, Type type, bool readable, bool writable, bool externalReadable,
                 bool externalWritable, const OptionalVariantValue& minValue, const OptionalVariantValue& maxValue,
                 const OptionalVariantValue& defaultValue, const std::string& extraText, bool extraFlag,
                 VariableInfoFlags flags);

    std::string name;                  // the host variable's name
    Type type;                         // the value's type
    bool readable;                     // the logic may read the value
    bool writable;                     // the logic may write the value
    bool externalReadable;             // other controllers may read it
    bool externalWritable;             // other controllers may write it
    OptionalVariantValue defaultValue; // the initial value, of the type's alternative
    OptionalVariantValue minValue;     // the smallest value allowed, of the type's alternative
    OptionalVariantValue maxValue;     // the largest value allowed, of the type's alternative
    std::string extraText;             // stored for the host, not interpreted
    bool extraFlag;                    // stored for the host, not interpreted
    VariableInfoFlags flags;           // description flags (see VariableInfoFlags)
};

// Builds a description from texts, as configuration gives them. Note the order of
// the value texts: default, maximum, minimum (the minimum is read first).
KOVBASE_EXPORT VariableInfo makeVariableInfo(const std::string& name, const std::string& typeName, bool readable,
                                             bool writable, bool externalReadable, bool externalWritable,
                                             const OptionalStringValue& defaultText,
                                             const OptionalStringValue& maxText, const OptionalStringValue& minText,
                                             const std::string& extraText, bool extraFlag, VariableInfoFlags flags);

} // namespace kovbase
