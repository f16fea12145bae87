#pragma once

// Helpers shared by the tests of values, variable descriptions and variables.

#include <exception>
#include <functional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>

#include <boost/core/demangle.hpp>
#include <gtest/gtest.h>

#include "kovbase/Variant.hpp"

#include "ExpectFramed.hpp"

namespace valuetest {

// A failure expected of an operation: the exception class, the source file that
// the frame names, a regular expression found in the function text (the
// compiler's own text, so only its telling pieces are matched), and the site's
// own text.
struct Failure {
    const std::type_info* exceptionClass;
    std::string file;
    std::string function;
    std::string siteText;
};

template <class E>
Failure failure(std::string file, std::string function, std::string siteText)
{
    return Failure{&typeid(E), std::move(file), std::move(function), std::move(siteText)};
}

// A pattern for kovtest::isFramed: a function text in which `pattern` is found.
inline std::string functionContaining(const std::string& pattern)
{
    return ".*(?:" + pattern + ").*";
}

// Runs `action` and checks that it throws exactly the expected failure.
inline ::testing::AssertionResult failsWith(const std::function<void()>& action, const Failure& expected)
{
    try {
        action();
    } catch (const std::exception& exception) {
        if (typeid(exception) != *expected.exceptionClass) {
            return ::testing::AssertionFailure()
                   << "threw " << boost::core::demangle(typeid(exception).name()) << " instead of "
                   << boost::core::demangle(expected.exceptionClass->name()) << ": " << exception.what();
        }
        return kovtest::isFramed(exception.what(), expected.file, functionContaining(expected.function),
                                 expected.siteText);
    } catch (...) {
        return ::testing::AssertionFailure() << "threw something that is not a std::exception";
    }
    return ::testing::AssertionFailure() << "nothing thrown";
}

// A readable, exact description of a value: its alternative index and content.
// Values are compared through it, so a mismatch of alternative shows plainly.
inline std::string describe(const kovbase::Variant& value)
{
    std::ostringstream text;
    text << value.which() << ':';
    switch (value.which()) {
    case 0:
        text << boost::get<int>(value);
        break;
    case 1:
        text << boost::get<unsigned int>(value);
        break;
    case 2:
        text << boost::get<long long>(value);
        break;
    case 3:
        text << boost::get<unsigned long long>(value);
        break;
    case 4:
        text << '"' << boost::get<std::string>(value) << '"';
        break;
    default: {
        const kovbase::types::Alert& alert = boost::get<kovbase::types::Alert>(value);
        text << "Alert{" << static_cast<int>(alert.notificationMethod) << ',' << alert.recipient << ','
             << alert.text << ',' << alert.uuid << ',' << alert.priority << '}';
        break;
    }
    }
    return text.str();
}

} // namespace valuetest
