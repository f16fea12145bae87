#pragma once

#include <string>

#include "kovbase/Variant.hpp"

namespace kovhost {

// A value with the alternative it holds, as the journal and the simulator show
// it: "int:5", "uint:5", "longlong:-5", "ulonglong:5", "string:abc" (the text
// as it is), "alert:" followed by the alert's JSON text.
std::string describeValue(const kovbase::Variant& value);

} // namespace kovhost
