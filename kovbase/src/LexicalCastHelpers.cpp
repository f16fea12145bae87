#include "kovbase/LexicalCastHelpers.hpp"

#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include "kovbase/Exception.hpp"
#include "kovbase/Raise.hpp"

namespace kovbase {

// Name tables: one row per value, scanned from the first row. The host exchanges
// the numbers and matches on the names, so neither may change.

constexpr std::pair<Type, const char*> TYPES[] = {
    {T_INT, "T_INT"},
    {T_UINT, "T_UINT"},
    {T_UINTHEX, "T_UINTHEX"},
    {T_LONGLONG, "T_LONGLONG"},
    {T_ULONGLONG, "T_ULONGLONG"},
    {T_ULONGLONGHEX, "T_ULONGLONGHEX"},
    {T_STRING, "T_STRING"},
    {T_ALERT, "T_ALERT"},
    {T_UNKNOWN, "T_UNKNOWN"},
};

constexpr std::pair<VariableState, const char*> VARIABLE_STATES[] = {
    {VS_EMPTY, "VS_EMPTY"},
    {VS_CREATED, "VS_CREATED"},
    {VS_CHANGED, "VS_CHANGED"},
    {VS_SYNCHRONIZED, "VS_SYNCHRONIZED"},
    {VS_DIRTY, "VS_DIRTY"},
    {VS_UPDATING, "VS_UPDATING"},
    {VS_ACKNOWLEDGED, "VS_ACKNOWLEDGED"},
    {VS_UPDATE_FAILED, "VS_UPDATE_FAILED"},
    {VS_RESTORED, "VS_RESTORED"},
};

constexpr std::pair<VariableValueSource, const char*> VARIABLE_VALUE_SOURCES[] = {
    {VVS_CONFIGURATION_FILE, "VVS_CONFIGURATION_FILE"},
    {VVS_KOVPROTOCOL_INTERFACE, "VVS_KOVPROTOCOL_INTERFACE"},
    {VVS_LOCAL_STORAGE, "VVS_LOCAL_STORAGE"},
    {VVS_LOGIC, "VVS_LOGIC"},
    {VVS_REMOTE_SRV, "VVS_REMOTE_SRV"},
    {VVS_UNKNOWN, "VVS_UNKNOWN"},
};

constexpr std::pair<types::NotificationMethod, const char*> NOTIFICATION_METHODS[] = {
    {types::NM_EMAIL, "NM_EMAIL"},
    {types::NM_SMS, "NM_SMS"},
    {types::NM_UNKNOWN, "NM_UNKNOWN"},
};

constexpr std::pair<helpers::TextPresentation, const char*> TEXT_PRESENTATIONS[] = {
    {helpers::TextPresentation::Decimal, "Decimal"},
    {helpers::TextPresentation::String, "String"},
    {helpers::TextPresentation::Temperature, "Temperature"},
    {helpers::TextPresentation::Raw, "Raw"},
    {helpers::TextPresentation::Unknown, "Unknown"},
};

constexpr std::pair<helpers::Week, const char*> WEEK[] = {
    {helpers::Week::Monday, "Monday"},
    {helpers::Week::Tuesday, "Tuesday"},
    {helpers::Week::Wednesday, "Wednesday"},
    {helpers::Week::Thursday, "Thursday"},
    {helpers::Week::Friday, "Friday"},
    {helpers::Week::Saturday, "Saturday"},
    {helpers::Week::Sunday, "Sunday"},
    {helpers::Week::Weekdays, "Weekdays"},
    {helpers::Week::Weekend, "Weekend"},
    {helpers::Week::Week, "Week"},
    {helpers::Week::Unknown, "Unknown"},
};

namespace {

// The name of `value` in the table [first, last).
template <class T>
const char* getNameItem(const std::pair<T, const char*>* first, const std::pair<T, const char*>* last, T value)
{
    for (const auto* row = first; row != last; ++row) {
        if (row->first == value) {
            return row->second;
        }
    }
    // Printed as a number: the value has no name to print.
    KOV_RAISE(ArgumentException, "Unknown item: " << static_cast<std::underlying_type_t<T>>(value));
}

// The value named exactly (case-sensitive, untrimmed) by `name` in the table [first, last).
template <class T>
T getValueItem(const std::pair<T, const char*>* first, const std::pair<T, const char*>* last, const char* name)
{
    for (const auto* row = first; row != last; ++row) {
        if (std::strcmp(row->second, name) == 0) {
            return row->first;
        }
    }
    KOV_RAISE(ArgumentException, "Unknown string: " << name);
}

template <class T, std::size_t N>
std::ostream& writeItem(std::ostream& stream, T value, const std::pair<T, const char*> (&table)[N])
{
    // Looked up before anything is written, so a value without a name leaves the stream as it was.
    const char* const name = getNameItem(table, table + N, value);
    return stream << name;
}

template <class T, std::size_t N>
std::istream& readItem(std::istream& stream, T& value, const std::pair<T, const char*> (&table)[N])
{
    const std::ios_base::iostate state = stream.rdstate();
    const std::istream::pos_type position = stream.tellg();

    std::string word;
    detail::readWord(stream, word);
    try {
        // Looked up whatever the extraction gave: an empty word is an unknown name too.
        // A word with a zero byte inside names nothing, yet as a zero-terminated text
        // it would read as its first part; it is looked up in no rows, so it fails.
        const auto* const last = word.find('\0') == std::string::npos ? table + N : table;
        value = getValueItem(table, last, word.c_str());
    } catch (...) {
        // Put the stream back as it was, so that a caller can still read the word
        // that was rejected. A stream that cannot seek gets back its state only.
        stream.clear();
        if (position != std::istream::pos_type(-1)) {
            stream.seekg(position);
        }
        stream.clear(state);
        throw;
    }
    return stream;
}

} // namespace
} // namespace kovbase

std::ostream& operator<<(std::ostream& stream, kovbase::Type value)
{
    return kovbase::writeItem(stream, value, kovbase::TYPES);
}

std::istream& operator>>(std::istream& stream, kovbase::Type& value)
{
    return kovbase::readItem(stream, value, kovbase::TYPES);
}

std::ostream& operator<<(std::ostream& stream, kovbase::VariableState value)
{
    return kovbase::writeItem(stream, value, kovbase::VARIABLE_STATES);
}

std::istream& operator>>(std::istream& stream, kovbase::VariableState& value)
{
    return kovbase::readItem(stream, value, kovbase::VARIABLE_STATES);
}

std::ostream& operator<<(std::ostream& stream, kovbase::VariableValueSource value)
{
    return kovbase::writeItem(stream, value, kovbase::VARIABLE_VALUE_SOURCES);
}

std::istream& operator>>(std::istream& stream, kovbase::VariableValueSource& value)
{
    return kovbase::readItem(stream, value, kovbase::VARIABLE_VALUE_SOURCES);
}

std::ostream& operator<<(std::ostream& stream, kovbase::types::NotificationMethod value)
{
    return kovbase::writeItem(stream, value, kovbase::NOTIFICATION_METHODS);
}

std::istream& operator>>(std::istream& stream, kovbase::types::NotificationMethod& value)
{
    return kovbase::readItem(stream, value, kovbase::NOTIFICATION_METHODS);
}

std::ostream& operator<<(std::ostream& stream, kovbase::helpers::TextPresentation value)
{
    return kovbase::writeItem(stream, value, kovbase::TEXT_PRESENTATIONS);
}

std::istream& operator>>(std::istream& stream, kovbase::helpers::TextPresentation& value)
{
    return kovbase::readItem(stream, value, kovbase::TEXT_PRESENTATIONS);
}

std::ostream& operator<<(std::ostream& stream, kovbase::helpers::Week value)
{
    return kovbase::writeItem(stream, value, kovbase::WEEK);
}

std::istream& operator>>(std::istream& stream, kovbase::helpers::Week& value)
{
    return kovbase::readItem(stream, value, kovbase::WEEK);
}
