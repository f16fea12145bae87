#pragma once

// Helpers shared by the tests of values, variable descriptions and variables.

#include <exception>
#include <functional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>

#include <boost/core/demangle.hpp>
#include <gtest/gtest.h>

#include "kovbase/Variant.hpp"

namespace valuetest {

// A failure expected of an operation: the exception class, the source file that
// the frame names, a piece of the function text, and the site's own text.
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

inline std::string regexEscaped(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// The message has the form "[" line "]: " file " " function " " siteText, and
// its function piece contains `function`.
inline ::testing::AssertionResult isFramed(const std::string& message, const std::string& file,
                                           const std::string& function, const std::string& siteText)
{
    const std::regex head("^\\[[1-9][0-9]*\\]: " + regexEscaped(file) + " ");
    std::smatch match;
    if (!std::regex_search(message, match, head)) {
        return ::testing::AssertionFailure() << "frame does not name " << file << ": " << message;
    }
    const std::string tail = " " + siteText;
    const std::string rest = match.suffix().str();
    if (rest.size() <= tail.size() || rest.compare(rest.size() - tail.size(), tail.size(), tail) != 0) {
        return ::testing::AssertionFailure() << "message does not end in \"" << siteText << "\": " << message;
    }
    const std::string functionText = rest.substr(0, rest.size() - tail.size());
    if (functionText.find(function) == std::string::npos) {
        return ::testing::AssertionFailure() << "function text \"" << functionText << "\" lacks \"" << function
                                             << "\"";
    }
    return ::testing::AssertionSuccess();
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
        return isFramed(exception.what(), expected.file, expected.function, expected.siteText);
    } catch (...) {
        return ::testing::AssertionFailure() << "threw something that is not a std::exception";
    }
    return ::testing::AssertionFailure() << "nothing thrown";
}

// The message of the exception of class E that `action` throws ("" if none).
template <class E>
std::string messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const E& exception) {
        return exception.what();
    }
    ADD_FAILURE() << "nothing thrown";
    return std::string();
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
