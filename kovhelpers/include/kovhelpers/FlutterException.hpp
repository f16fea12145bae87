#pragma once

#include "kovbase/Exception.hpp"

namespace kovhelpers {

// A flutter mode other than the known kinds.
KOVBASE_DECLARE_EXCEPTION(FlutterException);

} // namespace kovhelpers
