#pragma once

#include <stdexcept>
#include <string>

#include "kovbase/Export.hpp"

namespace kovbase {

// Root of every exception the library raises. The message is the whole framed
// text: "[line]: file function site-text" (see kovbase/Raise.hpp).
class KOVBASE_EXPORT Exception : public std::runtime_error {
public:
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

KOVBASE_DECLARE_EXCEPTION(LogicException);
KOVBASE_DECLARE_EXCEPTION(ArgumentException);
KOVBASE_DECLARE_EXCEPTION(BadVariableTypeException);
KOVBASE_DECLARE_EXCEPTION(IsNotReadableException);
KOVBASE_DECLARE_EXCEPTION(VariableNotFoundException);
KOVBASE_DECLARE_EXCEPTION(TypeMarshallingException);
KOVBASE_DECLARE_EXCEPTION(TypeNotFoundException);
KOVBASE_DECLARE_EXCEPTION(BadTypeException);
KOVBASE_DECLARE_EXCEPTION(ValueLexicalCastException);
KOVBASE_DECLARE_EXCEPTION(TypeNotSupportedException);
KOVBASE_DECLARE_EXCEPTION(UnknownSourceException);
KOVBASE_DECLARE_EXCEPTION(UnknownStateException);
KOVBASE_DECLARE_EXCEPTION(UnknownFlagException);

namespace kovlogic {
KOVBASE_DECLARE_EXCEPTION(AlertNotFoundException);
} // namespace kovlogic

} // namespace kovbase
