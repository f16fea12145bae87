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

    std::string name;
    Type type;
    bool readable;
    bool writable;
    bool externalReadable;
    bool externalWritable;
    OptionalVariantValue defaultValue;
    OptionalVariantValue minValue;
    OptionalVariantValue maxValue;
    std::string extraText;
    bool extraFlag;
    VariableInfoFlags flags;
};

// Builds a description from texts, as configuration gives them. Note the order of
// the value texts: default, maximum, minimum (the minimum is read first).
KOVBASE_EXPORT VariableInfo makeVariableInfo(const std::string& name, const std::string& typeName, bool readable,
                                             bool writable, bool externalReadable, bool externalWritable,
                                             const OptionalStringValue& defaultText,
                                             const OptionalStringValue& maxText, const OptionalStringValue& minText,
                                             const std::string& extraText, bool extraFlag, VariableInfoFlags flags);

} // namespace kovbase
