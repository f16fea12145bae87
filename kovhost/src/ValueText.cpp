/*
 * Turns a variant into text: a tag for the type it holds, a colon, then the value, so an int 5
 * gives "int:5" and an unsigned 5 "uint:5".
 */
#include "kovhost/ValueText.hpp"

#include <boost/variant/apply_visitor.hpp>
#include <boost/variant/static_visitor.hpp>

namespace kovhost {

namespace {

// A type added to the variant needs its own overload: a bool, say, would convert silently and
// print as "int:1".
struct Describe : boost::static_visitor<std::string> {
    std::string operator()(int value) const { return "int:" + std::to_string(value); }
    std::string operator()(unsigned int value) const { return "uint:" + std::to_string(value); }
    std::string operator()(long long value) const { return "longlong:" + std::to_string(value); }
    std::string operator()(unsigned long long value) const { return "ulonglong:" + std::to_string(value); }
    std::string operator()(const std::string& value) const { return "string:" + value; }
    std::string operator()(const kovbase::types::Alert& value) const { return "alert:" + value.toString(); }
};

} // namespace

std::string describeValue(const kovbase::Variant& value)
{
    return boost::apply_visitor(Describe(), value);
}

} // namespace kovhost
