#pragma once

namespace kovbase {
namespace helpers {

// How a value is meant to be shown. Names: "Decimal", "String", "Temperature", "Raw", "Unknown".
enum class TextPresentation : int {
    Unknown = 0,
    Temperature = 1,
    Decimal = 2,
    String = 3,
    Raw = 4,
};

} // namespace helpers
} // namespace kovbase
