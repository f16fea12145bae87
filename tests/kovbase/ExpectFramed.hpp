#pragma once

#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace kovtest {

// Checks a library exception message: the frame "[" line "]: " file " " function " "
// by its form (line and function text are the toolchain's), the site's own text exactly.
// `file` is the repo-relative source path, `functionPattern` a regular expression the
// whole function text must match.
inline ::testing::AssertionResult isFramed(const std::string& message, const std::string& file,
                                           const std::string& functionPattern, const std::string& siteText)
{
    if (message.size() < siteText.size() ||
        message.compare(message.size() - siteText.size(), siteText.size(), siteText) != 0) {
        return ::testing::AssertionFailure() << "message does not end in \"" << siteText << "\": " << message;
    }
    const std::string frame = message.substr(0, message.size() - siteText.size());
    const std::string escapedFile = std::regex_replace(file, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    const std::regex form("^\\[[1-9][0-9]*\\]: " + escapedFile + " (" + functionPattern + ") $");
    if (!std::regex_match(frame, form)) {
        return ::testing::AssertionFailure() << "frame \"" << frame << "\" is not of the form [line]: " << file
                                             << " <" << functionPattern << "> ";
    }
    return ::testing::AssertionSuccess();
}

// Runs `action`, which must throw exactly E (caught as E), and returns its message.
// Fails the test when nothing or something else is thrown.
template <class E, class Action>
std::string messageOf(Action&& action)
{
    try {
        action();
    } catch (const E& exception) {
        return exception.what();
    } catch (const std::exception& other) {
        ADD_FAILURE() << "unexpected exception: " << other.what();
        return {};
    } catch (...) {
        ADD_FAILURE() << "unexpected non-standard exception";
        return {};
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

} // namespace kovtest
