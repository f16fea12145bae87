/*
 * Defines the exception type that makeFlutter raises when its switch matches no mode.
 */
#include "kovhelpers/FlutterException.hpp"

namespace kovhelpers {

KOVBASE_DEFINE_EXCEPTION(FlutterException);

} // namespace kovhelpers
