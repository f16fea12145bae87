/*
 * Turns the exception being handled into a value holding its type name, message and library owner,
 * to be inspected later or thrown again.
 */
#include "kovtesting/Failure.hpp"

#include <cxxabi.h>

#include <ostream>
#include <typeinfo>
#include <utility>

#include <boost/core/demangle.hpp>

#include "kovtesting/LogicSource.hpp"

namespace kovtesting {

Failure Failure::current(std::shared_ptr<const void> library)
{
    Failure failure;
    failure.library_ = std::move(library);
    failure.exception_ = std::current_exception();
    if (!failure.exception_) {
        failure.type_ = "(no exception)";
        return failure;
    }
    // The exception's type information and message may lie in the library:
    // both are copied now.
    const std::type_info* const type = abi::__cxa_current_exception_type();
    failure.type_ = type != nullptr ? boost::core::demangle(type->name()) : "(unknown type)";
    try {
        // Rethrowing within the handler gives access to what(); an exception not derived from
        // std::exception adds no message.
        throw;
    } catch (const std::exception& e) {
        failure.what_ = e.what();
    } catch (...) {
    }
    return failure;
}

void Failure::rethrow() const
{
    // Must come first, as the next line does not return: the mark keeps the library loaded while
    // the exception travels on.
    LogicSource::noteEscapedException(library_);
    std::rethrow_exception(exception_);
}

std::ostream& operator<<(std::ostream& out, const Failure& failure)
{
    return out << failure.type() << ": " << failure.what();
}

} // namespace kovtesting
