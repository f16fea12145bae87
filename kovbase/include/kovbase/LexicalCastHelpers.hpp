#pragma once

#include <iosfwd>

#include "kovbase/Export.hpp"
#include "kovbase/Type.hpp"
#include "kovbase/VariableState.hpp"
#include "kovbase/VariableValueSource.hpp"
#include "kovbase/helpers/TextPresentation.hpp"
#include "kovbase/helpers/Week.hpp"
#include "kovbase/types/NotificationMethod.hpp"

// Stream operators of the enumerations: each writes or reads the name of a value
// from its name table.
//  - operator<< writes the name (the stream's width and fill apply); a value
//    without a name throws kovbase::ArgumentException "Unknown item: " + number
//    and writes nothing.
//  - operator>> reads one whitespace-delimited word and stores the value it names;
//    an unknown or empty word throws kovbase::ArgumentException "Unknown string: "
//    + word and leaves the target unchanged. Memory exhausted while the word is
//    read leaves as std::bad_alloc, whatever the stream's exception mask, and is
//    never taken for an unknown word.

KOVBASE_EXPORT std::ostream& operator<<(std::ostream& stream, kovbase::Type value);
KOVBASE_EXPORT std::istream& operator>>(std::istream& stream, kovbase::Type& value);

KOVBASE_EXPORT std::ostream& operator<<(std::ostream& stream, kovbase::VariableState value);
KOVBASE_EXPORT std::istream& operator>>(std::istream& stream, kovbase::VariableState& value);

KOVBASE_EXPORT std::ostream& operator<<(std::ostream& stream, kovbase::VariableValueSource value);
KOVBASE_EXPORT std::istream& operator>>(std::istream& stream, kovbase::VariableValueSource& value);

KOVBASE_EXPORT std::ostream& operator<<(std::ostream& stream, kovbase::types::NotificationMethod value);
KOVBASE_EXPORT std::istream& operator>>(std::istream& stream, kovbase::types::NotificationMethod& value);

KOVBASE_EXPORT std::ostream& operator<<(std::ostream& stream, kovbase::helpers::TextPresentation value);
KOVBASE_EXPORT std::istream& operator>>(std::istream& stream, kovbase::helpers::TextPresentation& value);

KOVBASE_EXPORT std::ostream& operator<<(std::ostream& stream, kovbase::helpers::Week value);
KOVBASE_EXPORT std::istream& operator>>(std::istream& stream, kovbase::helpers::Week& value);
