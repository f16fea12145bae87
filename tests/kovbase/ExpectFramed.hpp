#pragma once

#include <cctype>
#include <cstddef>
#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace kovtest {

// The function text of a frame in GCC's form, the one the patterns below are
// written for. The text is the compiler's own (pretty-function): clang writes
// "const std::string &" for "const string&", "long long" for "long long int",
// "(anonymous namespace)" for "{anonymous}", "[T = int]" for "[with T = int]"
// and a member of a class template with its arguments ("Flutter<long long>::")
// where GCC keeps the parameter ("Flutter<T>::"). GCC's text is left as it is.
inline std::string inGccForm(std::string text)
{
#if defined(__clang__)
    const auto replaceAll = [&text](const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    };
    replaceAll("(anonymous namespace)", "{anonymous}");
    // "T &x" and "T *x" become "T& x" and "T* x"; "T &)" becomes "T&)".
    for (const char mark : {'&', '*'}) {
        for (std::size_t at = text.find(std::string(" ") + mark); at != std::string::npos;
             at = text.find(std::string(" ") + mark, at)) {
            text.erase(at, 1);
            const std::size_t next = at + 1;
            if (next < text.size() && (std::isalpha(static_cast<unsigned char>(text[next])) != 0 || text[next] == '_')) {
                text.insert(next, " ");
            }
        }
    }
    // Integer types by GCC's names.
    std::string spelled;
    for (std::size_t i = 0; i < text.size();) {
        const auto wordAt = [&](const char* word) {
            const std::size_t n = std::char_traits<char>::length(word);
            const bool before = i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_');
            const bool after = i + n >= text.size() ||
                               !(std::isalnum(static_cast<unsigned char>(text[i + n])) || text[i + n] == '_');
            return text.compare(i, n, word) == 0 && before && after ? n : 0;
        };
        if (const std::size_t n = wordAt("unsigned long long")) {
            spelled += "long long unsigned int";
            i += n;
        } else if (const std::size_t m = wordAt("long long")) {
            spelled += text.compare(i + m, 4, " int") == 0 ? "long long" : "long long int";
            i += m;
        } else {
            spelled += text[i++];
        }
    }
    text = spelled;
    replaceAll("std::basic_string<char>", "std::__cxx11::basic_string<char>");
    // Template arguments: "[T = X]" as "[with T = X]", and a class template's
    // member named by its parameter.
    const std::size_t with = text.rfind(" [T = ");
    if (with != std::string::npos && text.back() == ']') {
        const std::string argument = text.substr(with + 6, text.size() - with - 7);
        text.insert(with + 2, "with ");
        const std::string member = "<" + argument + ">::";
        const std::size_t at = text.find(member);
        if (at != std::string::npos && at < with) {
            text.replace(at, member.size(), "<T>::");
        }
        // The member's return type names the class with its parameter too.
        replaceAll("Flutter::FlutterImplPtr", "Flutter<T>::FlutterImplPtr");
    }
#endif
    return text;
}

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
    std::string frame = message.substr(0, message.size() - siteText.size());
    if (!frame.empty() && frame.back() == ' ') {
        frame = inGccForm(frame.substr(0, frame.size() - 1)) + " ";
    }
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
