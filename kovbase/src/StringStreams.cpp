#include "kovbase/StringStreams.hpp"

#include <cstring>
#include <new>

#include <boost/property_tree/detail/file_parser_error.hpp>

namespace kovbase {
namespace detail {

namespace {

// Puts back the caller's exception mask. Setting the mask tests the state
// against it; the extraction has already thrown for every bit of the mask it
// set, so that test finds nothing new to report.
void restoreMask(std::istream& stream, std::ios_base::iostate mask) noexcept
{
    try {
        stream.exceptions(mask);
    } catch (...) {
    }
}

} // namespace

void readWord(std::istream& stream, std::string& word)
{
    const std::ios_base::iostate mask = stream.exceptions();
    // A stream that passes failures on already, or whose state would make the
    // new mask throw at once, is read as it is.
    if ((mask & std::ios_base::badbit) != 0 || (stream.rdstate() & (mask | std::ios_base::badbit)) != 0) {
        stream >> word;
        return;
    }
    stream.exceptions(mask | std::ios_base::badbit);
    try {
        stream >> word;
    } catch (...) {
        restoreMask(stream, mask);
        throw;
    }
    restoreMask(stream, mask);
}

const char* wholeWhat(const std::exception& caught)
{
    const char* const text = caught.what();
    // Boost's text is the file, the line and then ": " and the message; a
    // stream that failed on the way has left out the end.
    if (const auto* const parserError = dynamic_cast<const boost::property_tree::file_parser_error*>(&caught)) {
        const std::string ending = ": " + parserError->message();
        const std::size_t length = std::strlen(text);
        if (length < ending.size() || ending.compare(text + (length - ending.size())) != 0) {
            throw std::bad_alloc();
        }
    }
    return text;
}

} // namespace detail
} // namespace kovbase
