#pragma once

#include <stdexcept>
#include <string>

#include "kovbase/Export.hpp"

namespace kovbase {

// Root of every exception the library raises. The message is the whole framed
// text: "[line]: file function site-text" (see kovbase/Raise.hpp).
class KOVBASE_EXPORT Exception : public std::runtime_error {
public:
    // Takes the complete message; what() returns it unchanged.
    explicit Exception(const std::string& message);
    ~Exception() override;
};

// Declares one class of the family: derives directly from kovbase::Exception,
// takes the complete message, defines its destructor only (out of line, so
// that its type information has one home and a host catches it by class).
#define KOVBASE_DECLARE_EXCEPTION(Name)                                        \
    class KOVBASE_EXPORT Name : public ::kovbase::Exception {                  \
    public:                                                                    \
        explicit Name(const std::string& message);                             \
        ~Name() override;                                                      \
    }

// Defines the constructor and destructor declared by KOVBASE_DECLARE_EXCEPTION.
#define KOVBASE_DEFINE_EXCEPTION(Name)                                         \
    Name::Name(const std::string& message) : ::kovbase::Exception(message) {}  \
    Name::~Name() = default

// A logic's malformed settings or mode values it does not know.
KOVBASE_DECLARE_EXCEPTION(LogicException);
// An enumeration value or name without an entry in its name table; a variable
// description that breaks a rule on its arguments.
KOVBASE_DECLARE_EXCEPTION(ArgumentException);
// A typed read of a variable that holds another type.
KOVBASE_DECLARE_EXCEPTION(BadVariableTypeException);
// A read of a variable that is not readable.
KOVBASE_DECLARE_EXCEPTION(IsNotReadableException);
// A logic variable key or host variable name that is not bound or not known.
KOVBASE_DECLARE_EXCEPTION(VariableNotFoundException);
// An alert text that cannot be read.
KOVBASE_DECLARE_EXCEPTION(TypeMarshallingException);
// A text-to-value conversion asked for a type that has no conversion.
KOVBASE_DECLARE_EXCEPTION(TypeNotFoundException);
// A value of the wrong kind: not a string where text is required; a default,
// minimum or maximum of another kind than the described type.
KOVBASE_DECLARE_EXCEPTION(BadTypeException);
// A text that is not a number of the requested type.
KOVBASE_DECLARE_EXCEPTION(ValueLexicalCastException);
// A value-to-text or value-to-number conversion the type does not support.
KOVBASE_DECLARE_EXCEPTION(TypeNotSupportedException);
// A kovbase::VariableValueSource value without a short name.
KOVBASE_DECLARE_EXCEPTION(UnknownSourceException);
// A kovbase::VariableState value without a short name.
KOVBASE_DECLARE_EXCEPTION(UnknownStateException);
// Flag bits without a name.
KOVBASE_DECLARE_EXCEPTION(UnknownFlagException);

namespace kovlogic {
// An alert id the logic does not know.
KOVBASE_DECLARE_EXCEPTION(AlertNotFoundException);
} // namespace kovlogic

} // namespace kovbase
