#pragma once

#include <exception>
#include <ios>
#include <istream>
#include <sstream>
#include <string>

namespace kovbase {
namespace detail {

// The string streams the library composes and reads its texts in.
//
// A standard stream catches what fails inside one of its operations (an
// allocation, when its buffer grows or a word is read) and only sets badbit:
// the text then ends where the failure struck, and reads as if it were the
// data's fault (a message cut short, a word that names nothing, a JSON writer's
// "write error"). These streams have badbit in their exception mask, so such a
// failure leaves the operation as that very exception, std::bad_alloc among
// them. Nothing else changes: a number or word that cannot be read still only
// sets failbit, and an exception thrown by an inserter of the library's own
// (an enumeration without a name) propagates as it always did.
class ThrowingOStringStream : public std::ostringstream {
public:
    ThrowingOStringStream() { exceptions(std::ios_base::badbit); }
};

// The same for reading a text.
class ThrowingIStringStream : public std::istringstream {
public:
    explicit ThrowingIStringStream(const std::string& text) : std::istringstream(text)
    {
        exceptions(std::ios_base::badbit);
    }
};

// `stream >> word`, except that a failure inside the extraction (memory
// exhausted while the word grows) leaves as itself whatever the stream's
// exception mask, instead of leaving a cut or empty word behind. The stream
// ends as the extraction leaves it (badbit set after such a failure) and keeps
// its mask.
void readWord(std::istream& stream, std::string& word);

// caught.what(), for a message that carries it whole. Boost's file parser
// errors (the JSON reader's) compose their text in a plain string stream: when
// memory ran out there, the text is cut short, and the exhaustion is passed on
// instead (std::bad_alloc) of a text that would blame the data.
const char* wholeWhat(const std::exception& caught);

} // namespace detail
} // namespace kovbase
