/*
 * Defines the out-of-line members of the framework's exception classes, whose root hands its
 * message to std::runtime_error, and builds the one-line text that puts a source position in front
 * of an error message.
 */
#include "kovbase/Exception.hpp"

#include "kovbase/Raise.hpp"

#include <cstdio>

namespace kovbase {

Exception::Exception(const std::string& message) : std::runtime_error(message) {}
Exception::~Exception() = default;

KOVBASE_DEFINE_EXCEPTION(LogicException);
KOVBASE_DEFINE_EXCEPTION(ArgumentException);
KOVBASE_DEFINE_EXCEPTION(BadVariableTypeException);
KOVBASE_DEFINE_EXCEPTION(IsNotReadableException);
KOVBASE_DEFINE_EXCEPTION(VariableNotFoundException);
KOVBASE_DEFINE_EXCEPTION(TypeMarshallingException);
KOVBASE_DEFINE_EXCEPTION(TypeNotFoundException);
KOVBASE_DEFINE_EXCEPTION(BadTypeException);
KOVBASE_DEFINE_EXCEPTION(ValueLexicalCastException);
KOVBASE_DEFINE_EXCEPTION(TypeNotSupportedException);
KOVBASE_DEFINE_EXCEPTION(UnknownSourceException);
KOVBASE_DEFINE_EXCEPTION(UnknownStateException);
KOVBASE_DEFINE_EXCEPTION(UnknownFlagException);

namespace kovlogic {
KOVBASE_DEFINE_EXCEPTION(AlertNotFoundException);
} // namespace kovlogic

namespace detail {

std::string frameMessage(unsigned line, const char* file, const char* function, const std::string& text)
{
    // snprintf, not std::to_string: the latter instantiates a unique-bound table
    // of libstdc++ that would keep a logic's shared object from ever unloading.
    char lineText[12];
    // The largest 32-bit line number, 4294967295, takes 10 digits and a terminator, 11 of the 12
    // bytes.
    std::snprintf(lineText, sizeof lineText, "%u", line);

    std::string message;
    // Only a size hint: longer file or function names make the string grow.
    message.reserve(32 + text.size());
    message += '[';
    message += lineText;
    message += "]: ";
    message += file;
    message += ' ';
    message += function;
    message += ' ';
    message += text;
    return message;
}

} // namespace detail
} // namespace kovbase
